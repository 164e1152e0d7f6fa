// video.h: the display surface and keyboard events of the machine. Two
// backends stand behind it: an SDL2 window and a headless null display.
#pragma once
#include <cstdint>

// Headless: no window is ever opened, video calls succeed and show nothing.
void plat_setHeadless(bool headless);
bool plat_isHeadless();
// Windowed instead of full screen (for development).
void plat_setWindowed(bool windowed);

// Opens a width x height surface of the given depth (15: RGB555, 16: RGB565),
// scaled by the largest whole factor with black borders. False when no
// display can be opened.
bool plat_videoOpen(int width, int height, int depth);
bool plat_videoIsOpen();
// Shows one frame of width x height 16-bit pixels in the opened depth.
void plat_videoPresent(const std::uint16_t* pixels, int width, int height);
// Closes the window (the return to "text mode").
void plat_videoClose();

// Key events fill keys[scan code] (PC set 1) with 1 on press, 0 on release.
void plat_setKeySink(volatile std::uint8_t* keys);
void plat_pumpEvents();
// A part the machine's page asked to start the show at (its chapter list,
// its address), or 0: a browser's page; on other machines always 0.
int plat_takePartRequest();
// Tells the machine's page which part of the show is on screen (its chapter
// list marks it); nothing on other machines.
void plat_showingPart(int part);
// Maps an SDL scancode to its PC set-1 code, 0 when it has none.
int plat_sdlToSet1(int sdlScancode);

// Microseconds on a steady clock, and a sleep that does not spin.
std::int64_t plat_microseconds();
void plat_sleepMicroseconds(std::int64_t us);
