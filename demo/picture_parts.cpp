// picture_parts.cpp: the still pictures (serial, mixed) and the end
// scroller, the show's last part, which runs until Escape.
#include <cstdlib>
#include <cstring>

#include "display/frame_loop.h"
#include "demo/parts.h"
#include "effects/part_common.h"
#include "engine/fades.h"

Pixel15* serialPicture = nullptr;
Pixel15* mixiPicture = nullptr;
Pixel15* endScrollPicture = nullptr;
Pixel15* image03Picture = nullptr;
int endScroll = 0;

namespace {
constexpr int framePixels = 320 * 240;
constexpr int ghostRows = 238;

void freePicture(Pixel15*& picture)
{
    std::free(picture);
    picture = nullptr;
}

// The serial picture's frame: the picture, the fades, then the overlay.
void serialFrames(const FrameCondition& until)
{
    pyx_runFrameLoop(until, [] { std::memcpy(E.frameBuffer, serialPicture, framePixels * sizeof(Pixel15)); },
                     FRAME_OVERLAY_LATE);
}
}

// ---------------------------------------------------------------- serial

void initSerial() { pyx_loadPackedRaw_15bpp(&serialPicture, "datas\\serial.gpk", 153600); }

void runSerialFadeIn()
{
    pyx_startFadeFromBlack(4);
    serialFrames([] { return !fadeChannel[FADE_FROM_BLACK].active; });
}

void runSerial()
{
    serialFrames(pyx_untilPosition(14));
    freePicture(serialPicture);
}

// ---------------------------------------------------------------- mixed picture

void initMixi() { pyx_loadPackedRaw_15bpp(&mixiPicture, "datas\\mixi.gpk", 128000); }

void runMixi()
{
    pyx_startFadeFromWhite(5);
    pyx_runFrameLoop(pyx_untilPosition(35), [] {
        std::memset(E.frameBuffer, 0, framePixels * sizeof(Pixel15));
        std::memcpy(E.frameBuffer + 10 * 320, mixiPicture, 128000);
    }, FRAME_OVERLAY);
}

void freeMixi() { freePicture(mixiPicture); }

// ---------------------------------------------------------------- end scroller

void initEndScroll()
{
    pyx_loadPackedRaw_15bpp(&endScrollPicture, "datas\\endscrbk.gpk", 1258240);
    pyx_loadPackedRaw_15bpp(&image03Picture, "datas\\image03.gpk", 128000);
}

void endScrollTick() { endScroll = (endScroll + 1) % kEndScrollPeriod; }

int pyx_endScrollRow(int scroll) { return scroll / 2; }

int pyx_endScrollGhostRow(int scroll, int k)
{
    // (3451 + 7) / 2 would start one row too low for 238 rows to fit.
    const int row = (scroll + k) / 2;
    const int last = kEndScrollRows - ghostRows;
    return row < last ? row : last;
}

void pyx_endScrollDraw(bool draw)
{
    Pixel15* frame = E.frameBuffer;
    int j = 0;
    if (E.musicRow % 8 == 0)
        j = pyx_rand() % 16;

    if (draw) {
        std::memset(frame, 0, framePixels * sizeof(Pixel15));
        std::memcpy(frame, image03Picture, 128000);
    }

    // Row at most 1725 and column at most 17: the 240 rows stay inside.
    const int column = pyx_rand() % 3 + j;
    if (draw)
        addSaturate(frame, endScrollPicture + pyx_endScrollRow(endScroll) * 320 + column, framePixels);

    if (pyx_rand() % 7 == 0) {
        const int k = pyx_rand() % 8;
        if (draw)
            addSaturate(frame, endScrollPicture + pyx_endScrollGhostRow(endScroll, k) * 320, ghostRows * 320);
    }

    if (pyx_rand() % 15 == 0) {
        const int columnDivisor = 2 + pyx_rand() % 5;
        const int rowDivisor = 3 + pyx_rand() % 3;
        if (draw)
            pyx_addNoise(rowDivisor, columnDivisor);
        else
            pyx_skipNoise(rowDivisor, columnDivisor);
    }
}

void runEndScroll()
{
    E.tickHook = endScrollTick;
    // Drawn before the poll, as the row jitter reads the status of the
    // previous frame; no overlay. A frame passed over draws the same random
    // numbers as one drawn.
    while (!fx::escape()) {
        const bool draw = pyx_drawing();
        pyx_endScrollDraw(draw);
        pyx_pollMusic();
        const int light = pyx_rand() % 4;
        if (draw) {
            pyx_lighten(E.frameBuffer, framePixels, light);
            pyx_applyFades();
        }
        pyx_waitRetrace();
        pyx_present();
    }
}

void freeEndScroll()
{
    freePicture(endScrollPicture);
    freePicture(image03Picture);
}
