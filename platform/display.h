// display.h: the two displays behind video.h, each in a file of its own:
// the machine's (an SDL2 window, or a browser's canvas) and the null
// display of headless runs. video.cpp chooses between them.
#pragma once
#include <cstdint>

struct PlatDisplay {
    // Opens a width x height surface of the given depth (15: RGB555, 16:
    // RGB565); false when there is no such display.
    bool (*open)(int width, int height, int depth, bool windowed);
    void (*present)(const std::uint16_t* pixels, int width, int height);
    void (*close)();
    // Turns pending key events into keys[scan code] (keys may be nullptr:
    // the events are then dropped).
    void (*pump)(volatile std::uint8_t* keys);
};

extern const PlatDisplay plat_machineDisplay;
extern const PlatDisplay plat_nullDisplay;
