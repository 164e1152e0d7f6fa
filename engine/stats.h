// stats.h: --stats: where the time of each part of the show goes.
//
// For every part that drew a frame, printed at exit: the frames drawn, the
// mean and the worst CPU time of one frame's work and the clock step of the
// worst frame, and, for parts that render a 3D scene, the faces drawn per
// frame. A frame's work runs from the end of the previous present (or the
// part's start) to the retrace wait or the present, whichever comes first:
// the scene, the part's own drawing and the fades, not the pacing wait nor
// the presentation. It is thread CPU time, so it means the same headless.
//
// Every hook below is called only when pyx_statsOn is true; with the option
// off the engine pays one test of that flag at each call site.
#pragma once
#include <cstdio>

extern bool pyx_statsOn;

// The parts of a run are keyed by label; two runs with the same label (a
// part in two loops) add up in one row. number orders and names the row.
void pyx_statsBeginPart(int number, const char* label);
void pyx_statsEndPart();
// The frame's work is done (retrace wait or present).
void pyx_statsFrameWorkEnd();
// The frame was presented: the next frame's work starts.
void pyx_statsFramePresented();
// A scene was rendered into the current frame, with this many faces drawn.
void pyx_statsSceneDrawn(int faces);

// With a file open, every frame also writes one line to it: the clock step,
// the part's number, the frame's work in milliseconds and the faces drawn (-1
// when no scene was rendered). Runs of a headless show step the clock the
// same way every time, so the lines of several runs pair up by step: the
// fastest of a step's times is its cost without the noise of the machine.
// Returns false when the file cannot be written.
bool pyx_statsOpenFrameLog(const char* path);
void pyx_statsCloseFrameLog();

// The table, one row per part that drew at least one frame, after a line
// that says how long after the program's start its first frame was shown
// (wall clock and CPU time: for a show started late, what getting there cost).
void pyx_statsPrint(std::FILE* out);
// Forgets every row (tests).
void pyx_statsReset();
