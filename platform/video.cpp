// video.cpp: the display calls, sent to the machine's display or, in
// headless runs, to the null one.
#include "platform/video.h"

#include "platform/display.h"

namespace {
// Read at each open, so the display in use is fixed then; changing it later affects only the next
// open.
bool headless = false;
bool windowed = false;
const PlatDisplay* display = nullptr;  // the one opened
volatile std::uint8_t* keySink = nullptr;
}

void plat_setHeadless(bool h) { headless = h; }
bool plat_isHeadless() { return headless; }
void plat_setWindowed(bool w) { windowed = w; }

bool plat_videoOpen(int width, int height, int depth)
{
    const PlatDisplay* d = headless ? &plat_nullDisplay : &plat_machineDisplay;
    if (!d->open(width, height, depth, windowed))
        return false;
    display = d;
    return true;
}

bool plat_videoIsOpen() { return display != nullptr; }

void plat_videoPresent(const std::uint16_t* pixels, int width, int height)
{
    if (display)
        display->present(pixels, width, height);
}

void plat_videoClose()
{
    if (display)
        display->close();
    // Cleared even when nothing was open, so a repeated close, or a close after a failed open,
    // does nothing.
    display = nullptr;
}

void plat_setKeySink(volatile std::uint8_t* keys) { keySink = keys; }

// keySink may be null; the window's pump then ignores key and quit events.
void plat_pumpEvents()
{
    if (display)
        display->pump(keySink);
}
