// lapin.cpp: the rippled plane: a flickering still picture, then a texture
// seen as a plane rippling in rings around a centre that circles the screen,
// drawn with the grid texture mapper, with a jittering picture and noise.
#include <cmath>

#include "effects/part_common.h"
#include "effects/parts.h"
#include "engine/trig.h"

// Runs the rippled-plane part, which initLapin must load first. A tick hook steps an angle and a
// time and moves the texture drift. It also switches the ripple and the option overlay at fixed
// music rows. The run loop first shows a flickering darkened still picture. Then each drawn frame
// rebuilds the grid's texture coordinates from a plane that ripples in rings around a centre
// circling the screen, draws the grid, and adds the overlay and noise.
int lapinAngle = 0;
int lapinTime = 0;
int lapinDriftScale = 0;
int lapinDriftU = 0;
int lapinDriftV = 0;
int lapinRipple = 0;
int lapinOptionMode = 0;
Grid lapinGrid;

namespace {
unsigned char* lapinTexture = nullptr;  // 256 x 256, 8-bit
Pixel15* lapinClut = nullptr;
Pixel15* lapinPicture = nullptr;   // 320 x 240
Pixel15* optionPicture = nullptr;  // 320 x 200

// The plane coordinates of each grid point, kept as scratch.
struct PlanePoint {
    double x, y, w;
};
PlanePoint lapinPlane[kGridPoints];

void computePlane()
{
    const double a = fx::radiansD(lapinAngle);
    const int cx = 160 + static_cast<int>(80.0 * trig::cos(a));
    const int cy = 120 + static_cast<int>(60.0 * trig::sin(a));
    // Ring height is |lapinRipple * sin(360 - angle)| and pulses with the angle. While lapinRipple
    // is 0 (before row 42) rings is 0, so z stays 1 and the plane is flat.
    const double rings = std::fabs(lapinRipple * trig::sin(fx::radiansD(360 - lapinAngle)));
    for (int j = 0; j < kGridRows; ++j) {
        for (int i = 0; i < kGridColumns; ++i) {
            const int px = 8 * i, py = 8 * j;
            PlanePoint& p = lapinPlane[j * kGridColumns + i];
            p.x = px - 160;
            p.y = py - 120;
            const double dx = px - cx, dy = py - cy;
            // Distance from the circling centre plus time, so the rings move outward as lapinTime
            // grows.
            double e = std::sqrt(dx * dx + dy * dy) + lapinTime;
            if (e > 360.0)
                e -= 360.0;
            const double z = 1.0 + rings * trig::sin(fx::radiansD(4.0 * e));
            // Depth grows with the ripple: a flat point has z = 1 and so w = 128 + 256 = 384.
            p.w = 128.0 * z + 256.0;
            GridPoint& g = lapinGrid.at(i, j);
            // Projects the plane point by dividing by depth, then shifts by the drift. With drift
            // 128 the shift is 256 - 256 * 128 = -32512.
            g.u = pyx_truncToInt(65536.0 * p.x / p.w) + 256 - 256 * lapinDriftU;
            g.v = pyx_truncToInt(65536.0 * p.y / p.w) + 256 - 256 * lapinDriftV;
            g.w = pyx_truncToInt(255.0 - 255.0 * (p.w - 255.0));
        }
    }
}
}

void initLapin()
{
    fx::release(lapinTexture, lapinClut, lapinPicture, optionPicture);
    pyx_setBackgroundColor(0.0f, 0.0f, 0.0f);
    unsigned char* palette = nullptr;
    pyx_loadPackedRaw_8bpp(&palette, &lapinTexture, "datas\\lapin3.gpk", 65536);
    RawTexture texture{};
    texture.width = texture.height = 256;
    texture.indexed = 1;
    texture.palette = palette;
    pyx_buildFadeTable(texture);
    // The fade table is copied into a buffer of its own, so the texture's fog table and the
    // palette can be freed just after.
    lapinClut = static_cast<Pixel15*>(fx::allocateOrDie(kClutEntries * sizeof(Pixel15), "malloc failure - lapinClut\n"));
    std::memcpy(lapinClut, texture.fogTable, kClutEntries * sizeof(Pixel15));
    std::free(texture.fogTable);
    std::free(palette);
    lapinPicture = fx::loadPicture("datas\\lapin2.gpk", 153600);
    optionPicture = fx::loadPicture("datas\\option.gpk", 128000);
}

void lapinTick()
{
    // Angle stays in 0..359. With drift scale 0 both drifts sit at 128; with scale 2 at angle 0,
    // driftU = 128 - 64 = 64 and driftV stays 128.
    lapinAngle = (lapinAngle + 1) % 360;
    const float a = fx::radians(static_cast<float>(lapinAngle));
    lapinDriftU = 128 - lapinDriftScale * static_cast<int>(32.0f * trig::cos(a));
    lapinDriftV = 128 - lapinDriftScale * static_cast<int>(48.0f * trig::sin(a));
    lapinTime += 2;
    // These fire on every tick while the row matches, so they set the same values again.
    if (E.musicPosition == 0 && E.musicRow == 42) {
        lapinDriftScale = 0;
        lapinOptionMode = 1;
        lapinRipple = 1;
    }
    if (E.musicPosition == 1 && E.musicRow == 0) {
        pyx_startFadeFromWhite(1);
        lapinDriftScale = 2;
        lapinOptionMode = 2;
    }
}

void runLapin()
{
    Pixel15* frame = E.frameBuffer;
    // Holds the drift centred until the first tick sets it.
    lapinDriftU = lapinDriftV = 128;
    E.tickHook = lapinTick;
    pyx_startFadeFromBlack(4);
    // A frame passed over draws the same random numbers as one drawn.
    while (E.musicPosition < 1 && E.musicRow < 9 && !fx::escape()) {
        const bool draw = pyx_drawing();
        if (draw)
            fx::copyPicture(frame, lapinPicture, fx::kFramePixels);
        // Darkness falls in 8..22, which makes the flicker.
        const int darkness = 8 + fx::randMod(15);
        if (draw)
            pyx_darken(frame, fx::kFramePixels, darkness);
        pyx_pollMusic();
        if (draw) {
            fx::overlayIfHeld();
            pyx_applyFades();
        }
        pyx_waitRetrace();
        pyx_present();
    }
    pyx_startFadeFromWhite(2);
    // A do-while, so at least one grid frame runs even when escape is already held.
    do {
        const bool draw = pyx_drawing();
        if (draw) {
            computePlane();
            drawGrid(lapinGrid, lapinTexture, lapinClut);
        }
        pyx_pollMusic();
        if (lapinOptionMode == 1 && draw) {
            pyx_addBlitRect(frame, optionPicture, 320, 240, 320, 200, 0, 52, 18, 61, 228, 134);
        } else if (lapinOptionMode == 2) {
            for (int k = 0; k < 3; ++k) {
                const int y = 52 + fx::randMod(16);
                const int x = fx::randMod(8);
                if (draw)
                    pyx_addBlitRect(frame, optionPicture, 320, 240, 320, 200, x, y, 18, 61, 228, 134);
            }
        }
        // Noise on every third row up to 44, whatever the music position.
        if (E.musicRow % 3 == 0 && E.musicRow <= 44) {
            if (draw)
                pyx_addNoise(3, 5);
            else
                pyx_skipNoise(3, 5);
        }
        if (draw) {
            fx::overlayIfHeld();
            pyx_applyFades();
        }
        pyx_waitRetrace();
        pyx_present();
    } while (!fx::escape() && E.musicPosition < 2);
}
