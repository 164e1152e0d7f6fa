// intro.cpp: the opening part: backgrounds with a long text scrolled over
// them by saturating addition, a one-off phrase, a change of background and
// direction, then cut-outs of a small picture, under a pulsing darkening.
#include <cmath>

#include "effects/part_common.h"
#include "effects/parts.h"
#include "engine/trig.h"

int introCount = -25;
int introScroll = 0;
int introStep = 0;
int introBackground = 0;
int introScrollStopped = 0;
int introCssOn = 0;
int introEnd = 0;

namespace {
Pixel15* introBackgrounds[3] = {};  // pic001, introcss, crame
Pixel15* phrasePicture = nullptr;
Pixel15* introText = nullptr;       // 320 x 2400
Pixel15* cssPicture = nullptr;      // 160 x 120

constexpr int kTextRows = 2400;
// The furthest the text can be read from: its last screenful.
constexpr int kLastScroll = (kTextRows - 240) * 320;
}

void initIntro()
{
    fx::release(introBackgrounds[0], introBackgrounds[1], introBackgrounds[2], phrasePicture, introText, cssPicture);
    introBackgrounds[0] = fx::loadPicture("datas\\pic001.gpk", 153600);
    introBackgrounds[1] = fx::loadPicture("datas\\introcss.gpk", 153600);
    introBackgrounds[2] = fx::loadPicture("datas\\crame.gpk", 153600);
    phrasePicture = fx::loadPicture("datas\\phrase1.gpk", 153600);
    introText = fx::loadPicture("datas\\introtxt.gpk", 1536000);
    cssPicture = fx::loadPicture("datas\\css.gpk", 38400);
}

void introTick()
{
    ++introCount;
    if (introCount % 2 == 0)
        introScroll += introStep;
    if (introCount == 980) {
        introBackground = 2;
        introStep = -320;
    }
    if (introCount == 1330) {
        introScrollStopped = 1;
        introCssOn = 1;
        introBackground = 1;
    }
    if (introCount == 1680)
        introEnd = 1;
}

void runIntro()
{
    pyx_startFadeFromBlack(8);
    E.tickHook = introTick;
    E.tickCount = 0;
    Pixel15* frame = E.frameBuffer;
    while (!fx::escape() && introEnd == 0) {
        if (E.musicPosition == 0 && E.musicRow == 13)
            introStep = 320;
        // A frame passed over draws the same random numbers.
        const bool draw = pyx_drawing();
        if (draw)
            fx::copyPicture(frame, introBackgrounds[introBackground], fx::kFramePixels);
        if (introCssOn) {
            int y = 148 + fx::randMod(2);
            int x = 22 + fx::randMod(3);
            if (draw)
                pyx_addBlitRect(frame, cssPicture, 320, 240, 160, 120, x, y, 53, 7, 60, 16);
            y = 180 + fx::randMod(3);
            x = 31 + fx::randMod(2);
            if (draw)
                pyx_addBlitRect(frame, cssPicture, 320, 240, 160, 120, x, y, 36, 30, 93, 25);
            y = 145 + fx::randMod(3);
            x = fx::randMod(2);
            if (draw)
                pyx_addBlitRect(frame, cssPicture, 320, 240, 160, 120, x, y, 29, 63, 110, 51);
        }
        if (E.musicPosition == 0 && E.musicRow == 10) {
            const int line = fx::randMod(6);
            if (draw)
                addSaturate(frame + 10 * 320, phrasePicture + line * 320, 64000);
        } else if (introScrollStopped == 0 && draw) {
            // The scroll is read within the text: before its top the text
            // holds at its first screenful, past its end at its last.
            const int offset = introScroll < 0 ? 0 : (introScroll > kLastScroll ? kLastScroll : introScroll);
            addSaturate(frame, introText + offset, fx::kFramePixels);
        }
        if (draw && E.musicPosition == 0 && E.musicRow < 22) {
            pyx_applyFades();
        } else if (draw) {
            const float pulse = 15.0f * trig::sin(fx::radians(static_cast<float>(introCount))) + 16.0f;
            pyx_darken(frame, fx::kFramePixels, static_cast<int>(pulse));
        }
        pyx_pollMusic();
        if (draw)
            fx::overlayIfHeld();
        pyx_waitRetrace();
        pyx_present();
    }
    for (Pixel15*& p : introBackgrounds) {
        std::free(p);
        p = nullptr;
    }
    std::free(phrasePicture);
    std::free(introText);
    std::free(cssPicture);
    phrasePicture = introText = cssPicture = nullptr;
}
