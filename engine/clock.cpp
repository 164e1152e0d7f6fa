// clock.cpp: the tick and its clock sources. Ticks always run on the main
// thread at the service points; a headless run advances one tick per frame.
#include "engine/clock.h"

#include "engine/fades.h"
#include "engine/keyboard.h"
// The tick wraps the step on the current scene: only the record layout is
// needed here, no scene code.
#include "scene/scene.h"
#include "engine/state.h"
#include "platform/video.h"

namespace {
long ticksRun = 0;
std::int64_t wallStart = -1;
}

void pyx_tick()
{
    ++E.timerFrame;
    if (const int n = S ? S->nbrframe : 0; n > 0) {
        if (E.timerFrame < 0)
            E.timerFrame = n - 1;
        else if (E.timerFrame >= n)
            E.timerFrame = 0;
    }
    ++E.tickCount;
    ++E.vblCount;
    pyx_stepFades();
    ++ticksRun;
    pyx_applyScriptedKeys(ticksRun);
    E.tickHook();
}

void pyx_pollMusic() { pyx_serviceTicks(); }

void pyx_serviceTicks()
{
    pyx_pumpKeys();
    if (plat_isHeadless())
        return;
    const std::int64_t now = plat_microseconds();
    if (wallStart < 0)
        wallStart = now;
    const long due = static_cast<long>((now - wallStart) * 70 / 1000000);
    while (ticksRun < due)
        pyx_tick();
}

void pyx_framePresented(const unsigned short*, int, int)
{
    if (plat_isHeadless())
        pyx_tick();
    else
        pyx_serviceTicks();
}

long pyx_ticksSinceStart() { return ticksRun; }
