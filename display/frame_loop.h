// frame_loop.h: the frame loop every part runs, in one place. It sits with
// the display services it calls so that the effect parts and the demo parts
// above can both use it; the scene renderer, which lives above, is plugged in
// through pyx_frameStages.
//
// One pass, in this order:
//   1. pyx_clearFrame                  (FRAME_CLEAR)
//   2. pyx_pollMusic
//   3. currentFrame = timerFrame, wrapped on S->nbrframe
//   4. the scene renderer              (FRAME_SCENE; pyx_frameStages.renderScene)
//   5. the part's own drawing          (the draw function)
//   6. the overlay while Backspace is held (FRAME_OVERLAY, before the fades;
//      FRAME_OVERLAY_LATE draws it after the fades instead)
//   7. the fades                       (pyx_frameStages.applyFades)
//   8. pyx_waitRetrace
//   9. pyx_present
// Escape is tested before the first pass and after each present; the end
// condition at the top of each pass, so it sees the status polled during the
// previous pass (or before the loop, on the first one).
#pragma once
#include <functional>

enum : int {
    FRAME_CLEAR = 1,         // clear the viewport first (parts that do not cover the frame)
    FRAME_SCENE = 2,         // render the current scene S at currentFrame
    FRAME_OVERLAY = 4,       // overlay while Backspace is held, before the fades
    FRAME_OVERLAY_LATE = 8,  // the same, after the fades
    FRAME_3D = FRAME_CLEAR | FRAME_SCENE | FRAME_OVERLAY,
};

// Stages that live in other subsystems, called through pointers so that
// each can be plugged in or replaced: the overlay and the fades start as
// pyx_drawOverlay and pyx_applyFades; renderScene starts empty (the scene
// code sits above display) and pyx_runDemo sets it to pyx_renderScene. A
// stage left null is skipped.
struct FrameStages {
    void (*renderScene)();
    void (*drawOverlay)();
    void (*applyFades)();
};
extern FrameStages pyx_frameStages;

// True when the part's loop should end (tested at the top of each pass).
using FrameCondition = std::function<bool()>;
// The part's own drawing for one pass (may be empty).
using FrameDraw = std::function<void()>;

// Runs passes until Escape is held or endCondition holds. Returns true when
// Escape ended the loop.
bool pyx_runFrameLoop(const FrameCondition& endCondition, const FrameDraw& drawFrame, int flags);

// The two halves of a pass, for loops that put their own drawing in between:
// pyx_frameBegin does steps 1 to 4, pyx_frameEnd steps 6 to 9.
void pyx_frameBegin(int flags);
void pyx_frameEnd(int flags);

// False while the parts before the one a show starts at are passed over:
// their loops then run every step, tick hooks, counters and fades as in a
// straight run, but draw nothing. A part's own drawing tests it; what the
// frame keeps beyond the frame (counters, flags, render settings) is set
// whether it draws or not, and it draws the same random numbers, so that a
// show started in the middle of a part (--start) goes on from the state a
// straight run has there. Close before a start step the frames are drawn
// again, though not shown (pyx_skipDraws).
bool pyx_drawing();

// Step 3 alone: currentFrame from timerFrame, wrapped on the current scene.
void pyx_takeCurrentFrame();

// Common end conditions.
FrameCondition pyx_untilPosition(int position);            // musicPosition >= position
FrameCondition pyx_untilPositionRow(int position, int row);  // at position, row >= row, or past it
FrameCondition pyx_untilFrame(int frame);                  // currentFrame >= frame
FrameCondition pyx_untilTicks(int ticks);                  // tickCount >= ticks
