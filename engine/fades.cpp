// fades.cpp: stepping the fade channels on the 70 Hz tick.
#include "engine/fades.h"

#include "engine/state.h"

FadeChannel fadeChannel[4];
int fadesEnabled = 0;

void pyx_stepFades()
{
    if (!fadesEnabled)
        return;
    for (auto& ch : fadeChannel) {
        if (ch.active && ch.period > 0 && E.tickCount % ch.period == 0) {
            --ch.level;
            if (ch.level <= -1)
                ch.active = 0;
        }
    }
}
