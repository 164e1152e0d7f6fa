// display.h: the back buffer, the video mode, clearing, presenting and
// screenshots.
#pragma once
#include "engine/types.h"

void pyx_initDisplay();
void pyx_setVideoMode(int width, int height, int depth);
void pyx_updateCenter();
void pyx_setBackgroundColor(float red, float green, float blue);
void pyx_clearFrame();
void pyx_waitRetrace();
void pyx_present();
void pyx_screenshot();

// Number of the next screenshot file ("shot%d.raw").
int pyx_screenshotCounter();
