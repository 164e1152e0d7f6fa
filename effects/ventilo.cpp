// ventilo.cpp: the fan scene. Phase 1 draws the fan with three kinds of
// frame chosen by the music (normal, flash, twirl); phases 2 to 4 show the
// still picture, fade it to black and hold black, timed by fanCounter.
#include "effects/ventilo.h"

#include <cstdlib>
#include <cstring>

#include "effects/image_fx.h"
#include "display/frame_loop.h"
#include "effects/part_common.h"
#include "engine/fades.h"
#include "scene/scene.h"

SceneState ventiloScene;
Pixel15* mentalPicture = nullptr;
Pixel15* madamePicture = nullptr;
Pixel15* secondBuffer = nullptr;
int fanCounter = 0;

namespace {
constexpr int framePixels = 320 * 240;

void copyFrame(Pixel15* dst, const Pixel15* src) { std::memcpy(dst, src, framePixels * sizeof(Pixel15)); }

// Where the twist wave stands: fanCounter modulo 824, kept in 0..823 even
// for a counter below zero, so the amounts never start before twirlAmount.
int twistOffset()
{
    const int m = fanCounter % 824;
    return m < 0 ? m + 824 : m;
}

// Phases 2 and 3: the still picture.
void pictureFrame() { copyFrame(E.frameBuffer, madamePicture); }
}

bool pyx_isFanFlashRow(int row)
{
    static const int rows[] = {3, 4, 11, 12, 19, 20, 24, 25, 27, 28, 35, 36, 43, 44, 51, 52, 57, 58, 59, 60};
    for (int r : rows)
        if (r == row)
            return true;
    return false;
}

void initVentilo()
{
    fx::loadPartScene(ventiloScene, "scenes\\vent\\ventil2b.3ds", "scenes\\vent\\ventil2b.tex",
                      "SCENES\\vent\\ventil2b.gpk");
    pyx_loadPackedRaw_15bpp(&mentalPicture, "datas\\mental.gpk", 131072);
    pyx_loadPackedRaw_15bpp(&madamePicture, "datas\\madame.gpk", 153600);
    // Zeroed, so a flash before any normal frame starts from black.
    secondBuffer = static_cast<Pixel15*>(std::calloc(framePixels, sizeof(Pixel15)));
    if (!secondBuffer)
        pyx_fatalError("malloc failure - secondBuffer in initVentilo\n");
}

void ventiloTick()
{
    if (E.musicPosition == 7 && E.musicRow == 0)
        fanCounter = 0;
    ++fanCounter;
}

void pyx_ventiloSceneFrame(float kx, float ky, bool draw)
{
    E.centerX = kx;
    E.centerY = ky;
    S = &ventiloScene;

    const int pos = E.musicPosition;
    const int row = E.musicRow;
    const bool beats = pos == 5 || pos == 6;
    if (beats && (row % 16 == 0 || (row + 1) % 16 == 0)) {
        E.centerX = kx + static_cast<float>(pyx_rand() % 32);
        E.centerY = ky + static_cast<float>(pyx_rand() % 8);
    }

    if (beats && pyx_isFanFlashRow(row)) {
        // Every flash frame starts from the last normal frame.
        if (draw)
            copyFrame(E.frameBuffer, secondBuffer);
        const int darkness = 8 + pyx_rand() % 15;
        if (draw)
            pyx_darken(E.frameBuffer, framePixels, darkness);
        E.centerX = kx + static_cast<float>(pyx_rand() % 32);
        E.centerY = ky + static_cast<float>(pyx_rand() % 8);
        E.overrideType = 0;
        E.renderOverride = 1;
        E.wireIntensity = 2;
        if (draw)
            pyx_renderScene();
        const int y = 65 + pyx_rand() % 8;
        const int x = 32 + pyx_rand() % 4;
        if (draw)
            pyx_addBlitRect(E.frameBuffer, mentalPicture, 320, 240, 256, 256, x, y, 0, 71, 255, 109);
    } else if ((pos == 7 || (pos == 8 && fanCounter < 816)) && pyx_twirlFits(320, 240, twistOffset())) {
        E.renderOverride = 0;
        if (draw) {
            pyx_renderScene();
            Twirl(secondBuffer, E.frameBuffer, polarTable, twirlAmount + twistOffset(), angleWrap, twirlOffsets,
                  framePixels);
            AverageRuns(E.frameBuffer, secondBuffer, E.frameBuffer, framePixels);
        }
    } else {
        E.renderOverride = 0;
        if (draw) {
            pyx_renderScene();
            copyFrame(secondBuffer, E.frameBuffer);
        }
    }
}

void runVentilo()
{
    const float kx = E.centerX, ky = E.centerY;
    E.timerFrame = E.currentFrame = 0;
    S = &ventiloScene;
    E.tickHook = ventiloTick;
    pyx_startFadeFromWhite(2);

    while (!fx::escape() && E.musicPosition < 9) {
        pyx_frameBegin(FRAME_CLEAR);
        // What the frame sets beyond itself (centre, render override) the
        // run puts back at its end.
        pyx_ventiloSceneFrame(kx, ky, pyx_drawing());
        pyx_frameEnd(FRAME_OVERLAY);
    }

    pyx_startFadeFromWhite(4);
    pyx_runFrameLoop([] { return E.musicPosition >= 11 || fanCounter >= 1760; }, pictureFrame, FRAME_OVERLAY);

    pyx_startFadeToBlack(4);
    pyx_runFrameLoop([] {
        return E.musicPosition >= 11 || fanCounter >= 1950 || !fadeChannel[FADE_TO_BLACK].active;
    }, pictureFrame, FRAME_OVERLAY);

    pyx_runFrameLoop([] { return fanCounter >= 2100; }, [] {
        std::memset(E.frameBuffer, 0, framePixels * sizeof(Pixel15));
    }, FRAME_OVERLAY);

    E.centerX = kx;
    E.centerY = ky;
    // A run left on a flash frame must not hand wire lines to the next scene.
    E.renderOverride = 0;
}

void freeVentilo()
{
    pyx_freeScene(ventiloScene);
    std::free(mentalPicture);
    std::free(secondBuffer);
    std::free(madamePicture);
    mentalPicture = secondBuffer = madamePicture = nullptr;
}
