// intro4.cpp: the fourth module's opening: a first picture from black,
// a cross-fade into a second, growing bursts of noise over it, then a third
// picture under thinning noise while a slow fade to white runs.
#include "effects/part_common.h"
#include "effects/parts.h"

int crossCounter = 0;
int noiseStep = 0;
int whiteStarted = 0;

namespace {
Pixel15* introPart4Pics[3] = {};  // suicide, necro, cyborg
Pixel32* introPart4Pic1_32 = nullptr;
Pixel32* introPart4Pic2_32 = nullptr;
Pixel32* introPart4ConvertBuffer = nullptr;

// The phase's picture has been drawn: overlay, the phase's extras, fades,
// retrace, present. The extras are told whether the frame is drawn: one
// passed over draws their random numbers all the same.
template <typename Extras>
void endFrame(Extras extras)
{
    const bool draw = pyx_drawing();
    if (draw)
        fx::overlayIfHeld();
    extras(draw);
    if (draw)
        pyx_applyFades();
    pyx_waitRetrace();
    pyx_present();
}

void noExtras(bool) {}

void noise(int rowDivisor, int columnDivisor, bool draw)
{
    if (draw)
        pyx_addNoise(rowDivisor, columnDivisor);
    else
        pyx_skipNoise(rowDivisor, columnDivisor);
}

// One phase: while more() holds, the picture is shown with the phase's
// extras drawn over it.
template <typename Condition, typename Extras>
void picturePhase(Pixel15* frame, const Pixel15* picture, Condition more, Extras extras)
{
    while (!fx::escape() && more()) {
        pyx_pollMusic();
        if (pyx_drawing())
            fx::copyPicture(frame, picture, fx::kFramePixels);
        endFrame(extras);
    }
}

// A phase showing the second picture with noise of divisors 1 + rand() % n.
template <typename Condition>
void noisePhase(Pixel15* frame, int n, Condition more)
{
    picturePhase(frame, introPart4Pics[1], more, [n](bool draw) {
        const int column = 1 + fx::randMod(n);
        const int row = 1 + fx::randMod(n);
        noise(row, column, draw);
    });
}
}

void initIntroPart4()
{
    // The 32-bit pictures outlive the part's free; a second init replaces them.
    fx::release(introPart4Pics[0], introPart4Pics[1], introPart4Pics[2], introPart4Pic1_32, introPart4Pic2_32,
                introPart4ConvertBuffer);
    introPart4Pics[0] = fx::loadPicture("datas\\suicide.gpk", 153600);
    introPart4Pics[1] = fx::loadPicture("datas\\necro.gpk", 153600);
    introPart4Pics[2] = fx::loadPicture("datas\\cyborg.gpk", 153600);
    introPart4Pic1_32 = static_cast<Pixel32*>(fx::allocateOrDie(307200, "malloc failure - introPart4Pic1_32\n"));
    introPart4Pic2_32 = static_cast<Pixel32*>(fx::allocateOrDie(307200, "malloc failure - introPart4Pic2_32\n"));
    introPart4ConvertBuffer =
        static_cast<Pixel32*>(fx::allocateOrDie(307200, "malloc failure - introPart4ConvertBuffer\n"));
    pyx_convertTo32(introPart4Pic1_32, introPart4Pics[0], fx::kFramePixels);
    pyx_convertTo32(introPart4Pic2_32, introPart4Pics[1], fx::kFramePixels);
}

void introPart4Tick()
{
    ++crossCounter;
    if (E.tickCount % 6 == 0)
        ++noiseStep;
    if (whiteStarted == 0 && E.musicPosition == 1 && E.musicRow > 26) {
        pyx_startFadeToWhite(10);
        whiteStarted = 1;
    }
}

void runIntroPart4()
{
    Pixel15* frame = E.frameBuffer;
    E.tickHook = introPart4Tick;
    pyx_startFadeFromBlack(8);

    picturePhase(frame, introPart4Pics[0], [] { return fadeChannel[FADE_FROM_BLACK].active != 0; }, noExtras);
    pyx_waitRetrace();
    picturePhase(frame, introPart4Pics[0], [] { return E.musicRow < 42; }, noExtras);

    crossCounter = 1;
    pyx_waitRetrace();
    while (!fx::escape() && crossCounter < 255) {
        // The counter is below 255 here (ticks run only at the service
        // points), so the level stays within 2..255.
        const int level = 256 - (crossCounter % 256);
        if (pyx_drawing()) {
            Transparence(introPart4Pic1_32, introPart4Pic2_32, introPart4ConvertBuffer, level, fx::kFramePixels,
                         productTable);
            pyx_convertFrom32(frame, introPart4ConvertBuffer, fx::kFramePixels);
        }
        pyx_pollMusic();
        endFrame(noExtras);
    }

    pyx_waitRetrace();
    picturePhase(frame, introPart4Pics[1], [] { return E.musicRow < 46; }, noExtras);
    pyx_waitRetrace();
    noisePhase(frame, 20, [] { return E.musicRow < 52; });
    noisePhase(frame, 10, [] { return E.musicRow < 62; });
    pyx_waitRetrace();
    noisePhase(frame, 5, [] { return E.musicPosition < 1; });

    noiseStep = 0;
    pyx_waitRetrace();
    picturePhase(frame, introPart4Pics[2], [] { return E.musicPosition < 2; }, [frame](bool draw) {
        noise(noiseStep + 1 + fx::randMod(3), noiseStep + 1, draw);
        const int darkness = 26 + fx::randMod(4);
        if (draw)
            pyx_darken(frame, fx::kFramePixels, darkness);
    });
}

void freeIntroPart4()
{
    for (Pixel15*& p : introPart4Pics) {
        std::free(p);
        p = nullptr;
    }
    std::free(introPart4ConvertBuffer);
    introPart4ConvertBuffer = nullptr;
}
