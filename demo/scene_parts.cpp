// scene_parts.cpp: the five 3D scene parts of the show: incubator, eye,
// access, final and new scene. Each renders its own scene with the shared
// frame order and adds its small overlays.
#include <cstdlib>

#include "display/frame_loop.h"
#include "demo/parts.h"
#include "effects/part_common.h"
#include "engine/fades.h"
#include "scene/scene.h"

int greetIndex = 0;
int oeilFlashDone = 0, oeilFaded = 0;
int maladeOn = 0, maladeTimer = 0, fundaOn = 0, accesFlashStage = 0;
int finalFlashDone = 0, finalFadeStarted = 0;
int nouvoFadeStarted = 0, greyCount = 0;

SceneState incubScene, oeilScene, accesScene, finalScene, nouvoScene;
Pixel15* greetsPicture = nullptr;
Pixel15* lab2Picture = nullptr;
Pixel15* maladePicture = nullptr;
Pixel15* fundaPicture = nullptr;
Pixel15* funda2Picture = nullptr;

namespace {
constexpr int framePixels = 320 * 240;

void freePicture(Pixel15*& picture)
{
    std::free(picture);
    picture = nullptr;
}

// Frame steps 1 to 4 (clear, poll, take the step, render) and the overlay,
// for the parts that draw after it.
void beginSceneFrame()
{
    pyx_frameBegin(FRAME_CLEAR | FRAME_SCENE);
    fx::overlayIfHeld();
}

// What a 3D run sets before its loop.
void startScene(SceneState* scene, int firstStep)
{
    E.timerFrame = firstStep;
    E.currentFrame = 0;
    S = scene;
}

void darkScene(int red, int green, int blue)
{
    E.fogDistance = 512000.0f;
    pyx_setBackgroundColor(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}
}

// ---------------------------------------------------------------- incubator

void initIncub()
{
    fx::loadPartScene(incubScene, "scenes\\incub\\incub3.3ds", "scenes\\incub\\incub3.tex", "NONE");
    pyx_loadPackedRaw_15bpp(&greetsPicture, "datas\\greets.gpk", 256000);
    pyx_loadPackedRaw_15bpp(&lab2Picture, "datas\\lab2.gpk", 83520);
}

void pyx_incubOverlays(bool draw)
{
    Pixel15* frame = E.frameBuffer;
    const int row = E.musicRow;
    if (E.musicPosition < 6) {
        if (draw)
            pyx_addBlitRect(frame, lab2Picture, 320, 240, 174, 240, 0, 0, 0, 0, 173, 239);
        if (pyx_rand() % 7 == 0) {
            const int x = pyx_rand() % 24;
            if (draw)
                pyx_addBlitRect(frame, lab2Picture, 320, 240, 174, 240, x, 0, 0, 0, 173, 239);
        }
        return;
    }
    if (row % 4 == 0 || (row + 1) % 4 == 0) {
        const int y = pyx_rand() % 128;
        const int x = pyx_rand() % 32;
        // The strip is cut at the frame's right edge instead of running on
        // into the next row.
        const int width = x + 319 <= 320 ? 319 : 320 - x;
        if (draw)
            pyx_addBlitRect(frame, greetsPicture, 320, 240, 320, 400, x, y, 0, 40 * greetIndex, width, 39);
    }
    if ((row + 2) % 4 == 0)
        greetIndex = (greetIndex + 1) % 10;
}

void runIncub()
{
    pyx_startFadeFromBlack(4);
    startScene(&incubScene, 0);
    while (!fx::escape() && E.musicPosition < 8) {
        beginSceneFrame();
        pyx_incubOverlays(pyx_drawing());
        pyx_frameEnd(0);
    }
}

void freeIncub()
{
    pyx_freeScene(incubScene);
    freePicture(greetsPicture);
    freePicture(lab2Picture);
}

// ---------------------------------------------------------------- eye

void initOeil()
{
    fx::loadPartScene(oeilScene, "SCENES\\OEIL\\OEILOPT2.3DS", "SCENES\\OEIL\\OEILOPT2.TEX", "NONE");
}

void oeilTick()
{
    pyx_animateLensFlares(E.tickCount);
    if (E.musicPosition == 9 && oeilFlashDone == 0) {
        pyx_startFadeFromWhite(1);
        oeilFlashDone = 1;
    }
}

void runOeil()
{
    pyx_startFadeFromWhite(4);
    startScene(&oeilScene, 0);
    E.tickHook = oeilTick;
    darkScene(128, 0, 0);
    pyx_runFrameLoop(pyx_untilPosition(10), nullptr, FRAME_3D);

    // The closing fade to black: at least one frame, whatever the music.
    pyx_startFadeToBlack(3);
    oeilFaded = 0;
    do {
        pyx_frameBegin(FRAME_CLEAR | FRAME_SCENE);
        pyx_frameEnd(FRAME_OVERLAY);
        if (!fadeChannel[FADE_TO_BLACK].active)
            oeilFaded = 1;
    } while (!fx::escape() && E.musicPosition < 11 && E.musicRow < 20 && oeilFaded == 0);
}

void freeOeil() { pyx_freeScene(oeilScene); }

// ---------------------------------------------------------------- access

void initAcces()
{
    fx::loadPartScene(accesScene, "scenes\\acces\\accesa3.3ds", "scenes\\acces\\accesa2.tex",
                      "scenes\\acces\\accesa3.gpk");
    pyx_loadPackedRaw_15bpp(&maladePicture, "datas\\malade.gpk", 153600);
    pyx_loadPackedRaw_15bpp(&fundaPicture, "datas\\funda.gpk", 171520);
}

void accesTick()
{
    pyx_animateLensFlares(E.tickCount);
    const int pos = E.musicPosition, row = E.musicRow;
    fundaOn = (pos >= 27 && pos <= 29 && row < 8) ? 1 : 0;
    // Stage s (0..7) moves on at position 30 + s / 2, past row 0 for the
    // even stages and past row 6 for the odd ones; the stages are tried in
    // order, so a late start catches up within one tick.
    for (int s = 0; s < 8; ++s) {
        if (accesFlashStage == s && pos == 30 + s / 2 && row > (s % 2 == 0 ? 0 : 6)) {
            accesFlashStage = s + 1;
            pyx_startFadeFromWhite(1);
            maladeTimer = 0;
            if (accesFlashStage % 2 == 1)
                maladeOn = 1;
        }
    }
    ++maladeTimer;
}

void runAcces()
{
    startScene(&accesScene, 1000);
    E.tickHook = accesTick;
    pyx_startFadeFromWhite(4);
    darkScene(0, 0, 0);
    pyx_runFrameLoop(pyx_untilPosition(34), [] {
        if (maladeOn == 1 && maladeTimer < 38)
            addSaturate(E.frameBuffer, maladePicture, framePixels);
        if (fundaOn)
            addSaturate(E.frameBuffer, fundaPicture, 320 * 200);
    }, FRAME_3D);
}

void freeAcces()
{
    pyx_freeScene(accesScene);
    freePicture(maladePicture);
    freePicture(fundaPicture);
}

// ---------------------------------------------------------------- final

void initFinal()
{
    fx::loadPartScene(finalScene, "scenes\\final2\\final2cc.3ds", "scenes\\final2\\final2c.tex",
                      "scenes\\final2\\final2cc.gpk");
}

void finalTick()
{
    pyx_animateLensFlares(E.tickCount);
    if (E.musicPosition == 9 && finalFlashDone == 0) {
        pyx_startFadeFromWhite(1);
        finalFlashDone = 1;
    }
    if (E.musicPosition == 6 && E.musicRow > 5 && finalFadeStarted == 0) {
        finalFadeStarted = 1;
        pyx_startFadeToBlack(4);
    }
}

void runFinal()
{
    pyx_startFadeFromBlack(4);
    startScene(&finalScene, 0);
    E.tickHook = finalTick;
    darkScene(0, 0, 0);
    while (!fx::escape()) {
        beginSceneFrame();
        // The part ends on its own fade, before that frame is shown.
        if (finalFadeStarted == 1 && !fadeChannel[FADE_TO_BLACK].active)
            break;
        pyx_frameEnd(0);
    }
}

void freeFinal() { pyx_freeScene(finalScene); }

// ---------------------------------------------------------------- new scene

void initNouvo()
{
    fx::loadPartScene(nouvoScene, "scenes\\nouvo\\nouvoa2.3ds", "scenes\\nouvo\\nouvoa2.tex",
                      "scenes\\nouvo\\nouvoa2.gpk");
    pyx_loadPackedRaw_15bpp(&funda2Picture, "datas\\funda2.gpk", 128000);
}

void nouvoTick()
{
    if (E.musicPosition == 7 && E.musicRow > 64 && nouvoFadeStarted == 0) {
        nouvoFadeStarted = 1;
        pyx_startFadeToBlack(11);
    }
    if (E.musicPosition == 5 && E.musicRow < 30)
        greyCount = 10;
    --greyCount;
}

void pyx_nouvoGrey()
{
    Pixel15* frame = E.frameBuffer;
    // The 5-bit blue value copied into all three channels.
    for (int i = 0; i < framePixels; ++i)
        frame[i] = static_cast<Pixel15>((frame[i] & 0x1F) * 1057);
    pyx_addBlitRect(frame, funda2Picture, 320, 240, 320, 200, 0, 106, 0, 106, 263, 93);
}

void runNouvo()
{
    pyx_startFadeFromWhite(4);
    startScene(&nouvoScene, 0);
    E.tickHook = nouvoTick;
    darkScene(0, 0, 0);
    while (!fx::escape() && E.musicPosition < 8) {
        beginSceneFrame();
        if (greyCount > 0 && pyx_drawing())
            pyx_nouvoGrey();
        pyx_frameEnd(0);
    }
}

void freeNouvo()
{
    pyx_freeScene(nouvoScene);
    freePicture(funda2Picture);
}
