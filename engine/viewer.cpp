// viewer.cpp: the viewer's keys: pause, next part, previous part, ten seconds
// back or forward, mute.
#include "engine/viewer.h"

#include "engine/clock.h"
#include "engine/keyboard.h"
#include "platform/video.h"

namespace {
int currentPart = 0;
bool nextPart = false;  // Escape is held for the viewer until the run ends
void (*restartHandler)(int) = nullptr;
void (*seekHandler)(long) = nullptr;
// How far J and L go back and forward: ten seconds of clock steps.
constexpr long kSeekSteps = 700;
std::uint8_t seen[128] = {};

// True when the key is down now and was not at the last look.
bool pressed(int code)
{
    const bool down = keyState[code] != 0;
    const bool was = seen[code] != 0;
    seen[code] = down ? 1 : 0;
    return down && !was;
}
}

void pyx_setCurrentPart(int part)
{
    currentPart = part;
    if (!pyx_skipping())
        plat_showingPart(part);
}
int pyx_currentPart() { return currentPart; }

void pyx_watchViewerKeys()
{
    // Every key is looked at, so that each one's last state is kept.
    const bool space = pressed(KEY_SPACE);
    const bool right = pressed(KEY_RIGHT), pageDown = pressed(KEY_PAGEDOWN);
    const bool left = pressed(KEY_LEFT), pageUp = pressed(KEY_PAGEUP);
    const bool mute = pressed(KEY_M), back = pressed(KEY_J), forward = pressed(KEY_L);
    const bool next = right || pageDown, previous = left || pageUp;
    if (space)
        pyx_setPaused(!pyx_paused());
    if (mute)
        pyx_setSoundMuted(!pyx_soundMuted());
    if ((back || forward) && seekHandler && currentPart > 0) {
        pyx_setPaused(false);
        seekHandler(pyx_ticksSinceStart() + (forward ? kSeekSteps : -kSeekSteps));
    }
    if (next)
        nextPart = true;
    if (previous && restartHandler && currentPart > 0) {
        pyx_setPaused(false);
        restartHandler(currentPart > 1 ? currentPart - 1 : 1);
    }
    // A part chosen in the page's chapter list: started again the same way.
    if (const int part = plat_takePartRequest(); part > 0 && restartHandler) {
        pyx_setPaused(false);
        restartHandler(part);
    }
    if (nextPart)
        keyState[KEY_ESC] = 1;
    // Escape (or the window closed) while paused: the show goes on to end
    // the part, as it would have unpaused.
    if (keyState[KEY_ESC] && pyx_paused())
        pyx_setPaused(false);
}

void pyx_forgetViewerKeys()
{
    for (int c = 0; c < 128; ++c)
        seen[c] = keyState[c] ? 1 : 0;
}

void pyx_runEnded()
{
    if (nextPart)
        keyState[KEY_ESC] = 0;
    nextPart = false;
}

void pyx_setRestartHandler(void (*restart)(int part)) { restartHandler = restart; }

void pyx_setSeekHandler(void (*seek)(long step)) { seekHandler = seek; }
