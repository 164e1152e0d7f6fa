// credits.cpp: the credits part. The strips run 17 steps of 12 ticks each
// from their start rows; the credits replace the scene's solid faces with
// wire lines over a credit picture during four stretches of positions 3, 4.
#include "effects/credits.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/frame_loop.h"
#include "effects/part_common.h"
#include "engine/trig.h"
#include "scene/scene.h"

SceneState creditsScene;
Pixel15* creditPictures[4];
Pixel15* stripA[5];
Pixel15* stripB[5];
int stripFrameA = 0, stripFrameB = 0;
Pixel15* stripImageA = nullptr;
Pixel15* stripImageB = nullptr;
int creditShown[4];

namespace {
constexpr int framePixels = 320 * 240;
constexpr int stripSequence[17] = {1, 2, 3, 4, 5, 4, 3, 2, 1, 1, 1, 1, 1, 2, 3, 4, 5};
}

int pyx_creditAt(int position, int row)
{
    if (position != 3 && position != 4)
        return -1;
    const int first = position == 3 ? 0 : 2;
    if (row <= 15)
        return first;
    if (row >= 32 && row <= 48)
        return first + 1;
    return -1;
}

int pyx_stripPicture(int step) { return step >= 1 && step <= 17 ? stripSequence[step - 1] : 0; }

int pyx_creditTop(int tick)
{
    // Whole degrees, reduced first so that a long run keeps its precision.
    const int degrees = static_cast<int>((8u * static_cast<unsigned>(tick)) % 360u);
    const float radians = static_cast<float>(degrees) * 3.14159265359f * (1.0f / 180.0f);
    return 20 + static_cast<int>(10.0f * trig::sin(radians));
}

void initCredits()
{
    char name[32];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(name, sizeof name, "datas\\cred%d.gpk", i + 1);
        pyx_loadPackedRaw_15bpp(&creditPictures[i], name, 128000);
    }
    for (int i = 0; i < 5; ++i) {
        std::snprintf(name, sizeof name, "datas\\im16_%02d.gpk", i + 1);
        pyx_loadPackedRaw_15bpp(&stripA[i], name, 80000);
    }
    for (int i = 0; i < 5; ++i) {
        std::snprintf(name, sizeof name, "datas\\im17_%02d.gpk", i + 1);
        pyx_loadPackedRaw_15bpp(&stripB[i], name, 80000);
    }
    fx::loadPartScene(creditsScene, "scenes\\intro\\introm27.3ds", "scenes\\intro\\introm27.tex",
                      "SCENES\\INTRO\\INTROM27.GPK");
}

void creditsTick()
{
    if (E.tickCount % 12 == 0) {
        if (stripFrameA > 0)
            ++stripFrameA;
        if (stripFrameB > 0)
            ++stripFrameB;
    }
    if (E.musicPosition == 1 && E.musicRow == 32)
        stripFrameA = 1;
    if (E.musicPosition == 2 && E.musicRow == 0)
        stripFrameB = 1;
    if (E.musicPosition == 2 && E.musicRow == 32)
        stripFrameA = stripFrameB = 1;
}

void runCredits()
{
    E.timerFrame = E.currentFrame = 0;
    E.tickCount = 0;
    S = &creditsScene;
    E.tickHook = creditsTick;
    pyx_startFadeFromWhite(3);

    while (!fx::escape() && E.musicPosition < 5) {
        pyx_frameBegin(FRAME_CLEAR);

        const int credit = pyx_creditAt(E.musicPosition, E.musicRow);
        const bool draw = pyx_drawing();
        if (credit >= 0) {
            // Drawn or not, the frame draws its random number.
            const int shift = pyx_rand() % 3;
            if (draw) {
                std::memset(E.frameBuffer, 0, framePixels * sizeof(Pixel15));
                const int top = pyx_creditTop(E.tickCount);
                // 200 rows copied as one run, so the shift carries each
                // row's last pixels onto the start of the next.
                std::memcpy(E.frameBuffer + top * 320 + shift, creditPictures[credit], 128000);
            }
            if (!creditShown[credit]) {
                pyx_startFadeFromWhite(1);
                creditShown[credit] = 1;
            }
            E.overrideType = 0;
            E.wireIntensity = 2;
            E.renderOverride = 1;
        } else {
            E.viewXMin = 0.0f;
            E.viewXMax = 320.0f;
            E.viewYMin = 0.0f;
            E.viewYMax = 240.0f;
            pyx_updateCenter();
            E.renderOverride = 0;
        }

        if (draw)
            pyx_renderScene();

        if (const int p = pyx_stripPicture(stripFrameA)) {
            stripImageA = stripA[p - 1];
            if (draw)
                pyx_addBlitRect(E.frameBuffer, stripImageA, 320, 240, 200, 200, 120, 60, 0, 0, 199, 179);
        }
        if (const int p = pyx_stripPicture(stripFrameB)) {
            stripImageB = stripB[p - 1];
            if (draw)
                pyx_addBlitRect(E.frameBuffer, stripImageB, 320, 240, 200, 200, 0, 0, 0, 10, 199, 189);
        }

        pyx_frameEnd(FRAME_OVERLAY_LATE);
    }
    // A run left on a credit frame must not hand wire lines to the next scene.
    E.renderOverride = 0;
}

void freeCredits()
{
    pyx_freeScene(creditsScene);
    for (Pixel15*& p : creditPictures) {
        std::free(p);
        p = nullptr;
    }
    for (Pixel15*& p : stripA) {
        std::free(p);
        p = nullptr;
    }
    for (Pixel15*& p : stripB) {
        std::free(p);
        p = nullptr;
    }
    stripImageA = stripImageB = nullptr;
}
