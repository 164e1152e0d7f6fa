// clock.h: the 70 Hz tick, the play-status poll and the service points where
// pending ticks run on the main thread.
#pragma once

// One tick: wraps timerFrame on S->nbrframe, advances tickCount and vblCount,
// steps the fades, calls tickHook.
void pyx_tick();

// Reads the play status of the latest tick into the four music fields.
void pyx_pollMusic();

// Runs every pending tick (service points: poll, retrace wait, present).
void pyx_serviceTicks();

// Called by pyx_present once the frame has been shown; in a headless run
// each presented frame is one tick of the virtual clock.
void pyx_framePresented(const unsigned short* frame, int width, int height);

// Ticks run since the program started (scripted keys count in these).
long pyx_ticksSinceStart();
