// post_effects.h: whole-frame operations on RGB555 pictures: the four
// clock-driven fades, darken and lighten by a level 0..31, the saturating
// add (runs and rectangles) and the additive grey noise.
#pragma once
#include "engine/fades.h"
#include "engine/types.h"

// Builds the darken and lighten tables, enables the fades, allocates the two
// noise buffers (xres x yres) and takes the current frameBuffer as the noise
// target. Software device only.
void pyx_initPostEffects();

// Start (or restart) a fade channel: level 31, active, one step every `period`
// ticks. A fade lasts 32 steps.
void pyx_startFadeToWhite(int period);
void pyx_startFadeFromWhite(int period);
void pyx_startFadeFromBlack(int period);
void pyx_startFadeToBlack(int period);

// Applies the active channels, in channel order, to the whole frameBuffer.
void pyx_applyFades();

// In place over `count` pixels: each component v becomes darken(v, level) or
// lighten(v, level) (level 0..31; darken 31 and lighten 0 leave the picture).
void pyx_darken(Pixel15* pixels, int count, int level);
void pyx_lighten(Pixel15* pixels, int count, int level);

// The component tables themselves: darken(v, k) and lighten(v, k), v and k
// from 0 to 31 (the values the pixel operations use).
int pyx_darkenValue(int v, int k);
int pyx_lightenValue(int v, int k);

// dst[i] = dst[i] + src[i] per channel, each channel stopping at 31; bit 15 of
// every result is 0. Any count; dst and src may be the same run.
void addSaturate(Pixel15* dst, const Pixel15* src, int count);

// addSaturate of a width x height rectangle of src (rows srcWidth pixels long)
// at (srcX, srcY) onto dst (rows dstWidth long) at (dstX, dstY). The heights
// are not used; the rectangle must lie inside both pictures.
void pyx_addBlitRect(Pixel15* dst, const Pixel15* src, int dstWidth, int dstHeight, int srcWidth,
                     int srcHeight, int dstX, int dstY, int srcX, int srcY, int width, int height);

// Adds a fresh grey noise picture to the noise target: a row gets noise when
// a draw is a multiple of rowDivisor, a pixel of it when a draw is a multiple
// of colDivisor; the noise is blurred horizontally over 8 pixels.
void pyx_addNoise(int rowDivisor, int colDivisor);
// Draws the random numbers pyx_addNoise would, and nothing else (a frame
// passed over).
void pyx_skipNoise(int rowDivisor, int colDivisor);
