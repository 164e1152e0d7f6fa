// fades.h: the four fade channels the tick steps (applied by display/post_effects).
#pragma once

struct FadeChannel {
    int active;  // 0 or 1
    int period;  // ticks per step, at least 1
    int level;   // 31 down to -1
};

enum { FADE_TO_WHITE = 0, FADE_FROM_WHITE = 1, FADE_FROM_BLACK = 2, FADE_TO_BLACK = 3 };

extern FadeChannel fadeChannel[4];
extern int fadesEnabled;

// One tick's step of every active channel (after tickCount has advanced).
void pyx_stepFades();
