// logos.cpp: a first logo from white, the makers' logo from black, then the
// makers' logo turned into the title logo pixel by pixel in the order of a
// grey mask.
#include "effects/part_common.h"
#include "effects/parts.h"

namespace {
unsigned char* logoMask = nullptr;  // 320 x 240, 8-bit
Pixel15* logoFirst = nullptr;
Pixel15* logoPellucid = nullptr;
Pixel15* logoVorn = nullptr;
Pixel32* logoPellucid_32 = nullptr;
Pixel32* logoVorn_32 = nullptr;
Pixel32* logoBuffer_32 = nullptr;

// Poll, fades, overlay, retrace, present: the end of every frame here.
void endFrame()
{
    pyx_pollMusic();
    if (pyx_drawing()) {
        pyx_applyFades();
        fx::overlayIfHeld();
    }
    pyx_waitRetrace();
    pyx_present();
}
}

void initLogos()
{
    fx::release(logoMask, logoFirst, logoPellucid, logoVorn, logoPellucid_32, logoVorn_32, logoBuffer_32);
    logoMask = fx::loadPixels8("datas\\logomask.gpk", 76800);
    logoFirst = fx::loadPicture("datas\\logoc4.gpk", 153600);
    logoPellucid = fx::loadPicture("datas\\lucid2.gpk", 153600);
    logoVorn = fx::loadPicture("datas\\vorn6.gpk", 153600);
    logoPellucid_32 = static_cast<Pixel32*>(fx::allocateOrDie(307200, "malloc failure - logoPellucid_32\n"));
    logoVorn_32 = static_cast<Pixel32*>(fx::allocateOrDie(307200, "malloc failure - logoVorn_32\n"));
    logoBuffer_32 = static_cast<Pixel32*>(fx::allocateOrDie(307200, "malloc failure - logoBuffer_32\n"));
    pyx_convertTo32(logoPellucid_32, logoPellucid, fx::kFramePixels);
    pyx_convertTo32(logoVorn_32, logoVorn, fx::kFramePixels);
}

void runLogos()
{
    Pixel15* frame = E.frameBuffer;
    pyx_startFadeFromWhite(4);
    while (!fx::escape() && !fx::held(KEY_Q) && E.musicRow < 120) {
        if (pyx_drawing()) {
            std::memset(frame + 200 * 320, 0, 40 * 320 * sizeof(Pixel15));
            fx::copyPicture(frame, logoFirst, 200 * 320);
        }
        endFrame();
    }
    pyx_startFadeFromBlack(4);
    while (!fx::escape() && !fx::held(KEY_W) && E.musicRow < 141) {
        if (pyx_drawing())
            fx::copyPicture(frame, logoPellucid, fx::kFramePixels);
        endFrame();
    }
    while (!fx::escape() && E.musicPosition == 0) {
        if (pyx_drawing()) {
            MaskTransparence(logoVorn_32, logoPellucid_32, logoMask, logoBuffer_32, fx::kFramePixels);
            pyx_convertFrom32(frame, logoBuffer_32, fx::kFramePixels);
        }
        endFrame();
    }
}
