// display.h: the back buffer, the video mode, clearing, presenting and
// screenshots.
#pragma once
#include "engine/types.h"

void pyx_initDisplay();
void pyx_setVideoMode(int width, int height, int depth);
void pyx_updateCenter();
// A back buffer of width x height pixels (black) as the frame, without
// touching the video mode.
void pyx_allocateBackBuffer(int width, int height);
void pyx_setBackgroundColor(float red, float green, float blue);
void pyx_clearFrame();
void pyx_waitRetrace();
void pyx_present();
void pyx_screenshot();

// The 3dfx device's clear and present, set by its layer when it opens: the
// present shows the card's next picture and gives it as RGB555 pixels of
// xres x yres (for the recorder), or null.
extern void (*pyx_fxClearFrame)();
extern const Pixel15* (*pyx_fxPresent)();
// The 320 x 240 RGB555 picture the card showed last, for screenshots, or null.
extern const Pixel15* (*pyx_fxScreenshotPicture)();

// RGB555 to RGB565: red and green up one bit, the lowest green bit 0.
void pyx_convert565(const Pixel15* src, Pixel15* dst, int count);

// Number of the next screenshot file ("shot%d.raw").
int pyx_screenshotCounter();
// A program started again goes on with the numbers where it left them.
void pyx_setScreenshotCounter(int next);
