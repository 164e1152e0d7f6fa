// sphere.cpp: a camera path inside or around a textured ball of radius 255,
// drawn with the grid texture mapper, with a moving displacement picture, a
// background chosen by the camera step and a flickering darkening.
#include <cmath>

#include "effects/part_common.h"
#include "effects/parts.h"
#include "engine/trig.h"

// The index of the camera path record, advanced every second tick and copied into E.currentFrame,
// which runSphere reads to pick a background.
int sphereStep = 0;
int ballScroll = 0;
int spherePathCount = 0;
Grid sphereGrid;

namespace {
// The side of sphereTable. With the offsets from wave, the largest row is 180 + 319 = 499 and the
// largest column is 200 + 239 = 439, both under 512.
constexpr int kMapSide = 512;

Pixel15* sphereWork = nullptr;
Pixel15* sphereBackgrounds[3] = {};  // sphbck1, sphbck4, sphbck2
unsigned char* sphereTexture = nullptr;
Pixel15* sphereClut = nullptr;
float* spherePath = nullptr;
// Each entry packs a y8 byte above an x8 byte: a 16-bit index into ballMap.
std::uint32_t* sphereTable = nullptr;
// 131072 bytes are 65536 Pixel15, so the 0xFFFF mask in drawDisplacement covers exactly the whole
// map.
Pixel15* ballMap = nullptr;

// The angle is in degrees and the result is truncated toward zero, e.g. amplitude 20, angle 90,
// sine, centre 160 gives 180.
int wave(float amplitude, int angle, bool cosine, float centre)
{
    const float a = fx::radians(static_cast<float>(angle));
    return static_cast<int>(amplitude * (cosine ? trig::cos(a) : trig::sin(a)) + centre);
}

// Fills sphereWork column by column. Each pixel sums three table entries, whose rows are shifted
// by the column and whose columns are shifted by the screen row, plus ballScroll. The mask wraps
// the sum to 16 bits.
void drawDisplacement(int x1, int y1, int x2, int y2, int x4, int y4)
{
    const std::uint32_t scroll = static_cast<std::uint32_t>(ballScroll);
    for (int x = 0; x < 320; ++x) {
        const std::uint32_t* r1 = sphereTable + (y1 + x) * kMapSide + x1;
        const std::uint32_t* r2 = sphereTable + (y2 + x) * kMapSide + x2;
        const std::uint32_t* r4 = sphereTable + (y4 + x) * kMapSide + x4;
        for (int y = 0; y < 240; ++y)
            sphereWork[y * 320 + x] = ballMap[(r1[y] + r2[y] + r4[y] + scroll) & 0xFFFFu];
    }
}
}

void initSphere()
{
    // Frees whatever an earlier init left, so running init again does not keep the old buffers.
    fx::release(sphereWork, sphereBackgrounds[0], sphereBackgrounds[1], sphereBackgrounds[2], sphereTexture,
                sphereClut, spherePath, sphereTable, ballMap);
    sphereWork = static_cast<Pixel15*>(fx::allocateOrDie(153600, "malloc failure - sphereWork\n"));
    sphereBackgrounds[2] = fx::loadPicture("datas\\sphbck2.gpk", 153600);
    sphereBackgrounds[1] = fx::loadPicture("datas\\sphbck4.gpk", 153600);
    sphereBackgrounds[0] = fx::loadPicture("datas\\sphbck1.gpk", 153600);
    sphereTexture = fx::readRawFile("datas\\nasty.raw", 65536);
    sphereClut = static_cast<Pixel15*>(fx::allocateOrDie(131072, "malloc failure - clut sphere\n"));
    readClut(sphereClut, "datas\\nasty.DAT");
    readCameraPath(&spherePath, &spherePathCount, "datas\\sphere.mvt");
    unsigned char* x8 = fx::loadPixels8("datas\\x8.gpk", 262144);
    unsigned char* y8 = fx::loadPixels8("datas\\y8.gpk", 262144);
    // 1048576 bytes hold one uint32 for each of the 262144 x8/y8 pixels.
    sphereTable = static_cast<std::uint32_t*>(fx::allocateOrDie(1048576, "malloc failure - sphere_table1\n"));
    for (int i = 0; i < kMapSide * kMapSide; ++i)
        sphereTable[i] = (static_cast<std::uint32_t>(y8[i]) << 8) | x8[i];
    std::free(x8);
    std::free(y8);
    ballMap = fx::loadPicture("datas\\boulemap.gpk", 131072);
}

void sphereTick()
{
    // Advances only on even ticks, so the path plays at half the tick rate.
    if (E.tickCount % 2 == 0) {
        ++sphereStep;
        if (sphereStep >= spherePathCount)
            sphereStep = 0;
    }
    E.currentFrame = sphereStep;
    static const int steps[8] = {1, 2, 2, 1, 2, 1, 2, 1};
    for (int k = 0; k < 8; ++k)
        waveAngles[k] += steps[k];
    ++ballScroll;
}

// Solves |e + t·d|² = 255² with qb as half the linear term, taking the smaller root. u and v are
// |z| and |x| of the hit in 8.8 fixed point. For w, a z distance of 100 gives (128 − 8)·256 =
// 30720, and 1600 or more clamps to 0.
GridPoint sphereGridPoint(const float eye[3], const double* d)
{
    const double e0 = eye[0], e1 = eye[1], e2 = eye[2];
    const double qa = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double qb = e0 * d[0] + e1 * d[1] + e2 * d[2];
    const double qc = e0 * e0 + e1 * e1 + e2 * e2 - 255.0 * 255.0;
    const double disc = (2.0 * qb) * (2.0 * qb) - 4.0 * qa * qc;
    // A ray that misses the ball (from an eye outside it): texel (0, 0) at
    // level 0, the far end of the light range.
    if (!(qa > 0.0) || !(disc >= 0.0))
        return GridPoint{0, 0, 0};
    const double t = (-2.0 * qb - std::sqrt(disc)) / (2.0 * qa);
    const double p0 = e0 + t * d[0], p2 = e2 + t * d[2];
    GridPoint g;
    g.u = pyx_truncToInt(256.0 * std::fabs(p2));
    g.v = pyx_truncToInt(256.0 * std::fabs(p0));
    const std::int64_t w = (128 - static_cast<std::int64_t>(pyx_truncToInt(0.08 * std::fabs(p2 - e2)))) * 256;
    g.w = w < 0 ? 0 : static_cast<std::int32_t>(w);
    return g;
}

void drawSphere()
{
    // The path holds at least one record (its reader refuses fewer); a step
    // outside it reads the nearest record.
    int step = sphereStep;
    // Clamping keeps the record pointer inside the path even if sphereStep was set from elsewhere.
    step = step < 0 ? 0 : (step >= spherePathCount ? spherePathCount - 1 : step);
    const float* record = spherePath + step * kPathRecordFloats;
    float e[3];
    pyx_pathEye(record, e);
    const CameraRays rays = castCameraRays(record);
    walkCameraRays(rays, [&](int i, int j, const double* d) { sphereGrid.at(i, j) = sphereGridPoint(e, d); });
    drawGrid(sphereGrid, sphereTexture, sphereClut);
}

void runSphere()
{
    Pixel15* frame = E.frameBuffer;
    // Restarts the frame counters and installs the tick hook before the fade starts.
    E.timerFrame = E.currentFrame = 0;
    E.tickHook = sphereTick;
    pyx_startFadeFromBlack(4);
    const int* a = waveAngles;
    while (!fx::escape() && E.musicPosition < 18) {
        const int x1 = wave(20, a[0], false, 160), y1 = wave(50, a[1], true, 120);
        const int x2 = wave(20, a[2], false, 160), y2 = wave(30, a[3], true, 120);
        const int x4 = wave(40, a[6], false, 160), y4 = wave(60, a[7], true, 120);
        // A frame passed over draws the same random numbers as one drawn.
        const bool draw = pyx_drawing();
        pyx_pollMusic();
        if (draw)
            drawSphere();
        // The displacement picture is added only during music rows 1 to 15, and only on frames
        // drawn.
        if (E.musicRow > 0 && E.musicRow < 16 && draw) {
            drawDisplacement(x1, y1, x2, y2, x4, y4);
            addSaturate(frame, sphereWork, fx::kFramePixels);
        }
        if (E.musicRow > 31 && E.musicRow < 47) {
            const int f = E.currentFrame;
            const Pixel15* picture = nullptr;
            // A step of exactly 0, 200 or 400, or 600 and above, picks no picture and makes no
            // random draws.
            if (f > 0 && f < 200)
                picture = sphereBackgrounds[0];
            else if (f > 200 && f < 400)
                picture = sphereBackgrounds[1];
            else if (f > 400 && f < 600)
                picture = sphereBackgrounds[2];
            if (picture) {
                const int pixels = fx::randMod(4);
                const int rows = fx::randMod(2);
                if (draw)
                    addSaturate(frame, picture + rows * 320 + pixels, 76160);
            }
        }
        // The darkness level is drawn from 28 to 31 on every frame, drawn or passed over.
        const int darkness = 28 + fx::randMod(4);
        if (draw) {
            pyx_darken(frame, fx::kFramePixels, darkness);
            fx::overlayIfHeld();
        }
        // Presents on every frame, even when nothing was drawn.
        pyx_present();
    }
}
