// frame_loop.cpp: the frame loop every part runs.
#include "display/frame_loop.h"

#include "display/display.h"
#include "display/overlay.h"
#include "display/post_effects.h"
#include "engine/clock.h"
#include "engine/keyboard.h"
#include "engine/state.h"
#include "scene/scene.h"

// The scene stage starts null, so a pass draws no scene until pyx_runDemo plugs pyx_renderScene
// in, even with FRAME_SCENE set.
FrameStages pyx_frameStages = {nullptr, pyx_drawOverlay, pyx_applyFades};

namespace {
bool escapeHeld() { return keyState[KEY_ESC] != 0; }

void overlay()
{
    // Runs only while Backspace is held and a stage is plugged in; pyx_frameEnd calls this once,
    // before or after the fades depending on the flag.
    if (keyState[KEY_BACKSPACE] && pyx_frameStages.drawOverlay)
        pyx_frameStages.drawOverlay();
}
}

void pyx_takeCurrentFrame()
{
    int f = E.timerFrame;
    // Wrapping is a single step, not a modulo: with nbrframe 100, timerFrame -1 gives 99 and both
    // 100 and 250 give 0. Without a scene, or with no frames, timerFrame passes through unchanged.
    if (S && S->nbrframe > 0) {
        if (f < 0)
            f = S->nbrframe - 1;
        else if (f >= S->nbrframe)
            f = 0;
    }
    E.currentFrame = f;
}

bool pyx_drawing() { return !pyx_skipping() || pyx_skipDraws(); }

void pyx_frameBegin(int flags)
{
    // Read once, so the clear and the scene agree within the pass; music polling and the frame
    // number run even when nothing is drawn, keeping the state of a straight run.
    const bool draw = pyx_drawing();
    if (draw && (flags & FRAME_CLEAR))
        pyx_clearFrame();
    pyx_pollMusic();
    pyx_takeCurrentFrame();
    if (draw && (flags & FRAME_SCENE) && pyx_frameStages.renderScene)
        pyx_frameStages.renderScene();
}

void pyx_frameEnd(int flags)
{
    // Frames passed over apply no fades and no overlay, yet every pass still waits for the retrace
    // and presents.
    if (pyx_drawing()) {
        if (flags & FRAME_OVERLAY)
            overlay();
        if (pyx_frameStages.applyFades)
            pyx_frameStages.applyFades();
        if (flags & FRAME_OVERLAY_LATE)
            overlay();
    }
    pyx_waitRetrace();
    pyx_present();
}

bool pyx_runFrameLoop(const FrameCondition& endCondition, const FrameDraw& drawFrame, int flags)
{
    // Escape already held returns true before any pass runs.
    if (escapeHeld())
        return true;
    // An empty endCondition never ends the loop, so only Escape stops it.
    while (!(endCondition && endCondition())) {
        pyx_frameBegin(flags);
        if (drawFrame && pyx_drawing())
            drawFrame();
        pyx_frameEnd(flags);
        if (escapeHeld())
            return true;
    }
    return false;
}

FrameCondition pyx_untilPosition(int position)
{
    return [position] { return E.musicPosition >= position; };
}

FrameCondition pyx_untilPositionRow(int position, int row)
{
    return [position, row] {
        // For position 3, row 16: (3, 15) is false, while (3, 16) and (4, 0) are true.
        return E.musicPosition > position || (E.musicPosition == position && E.musicRow >= row);
    };
}

FrameCondition pyx_untilFrame(int frame)
{
    return [frame] { return E.currentFrame >= frame; };
}

FrameCondition pyx_untilTicks(int ticks)
{
    return [ticks] { return E.tickCount >= ticks; };
}
