// grid.h: the grid texture mapper shared by the tunnel, the sphere and the
// rippled plane: texture coordinates and a light level at the corners of
// 8 x 8 blocks, filled by interpolation from an 8-bit texture through a clut;
// the clut and camera-path readers and the camera rays cast through the grid.
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/types.h"

// Texture column, row and light level, 8.8 fixed point; only bits 8..15 are
// used when a pixel is drawn.
struct GridPoint {
    std::int32_t u, v, w;
};

inline constexpr int kGridColumns = 41;  // points per row, pixel x = 8i
inline constexpr int kGridRows = 31;     // rows of points, pixel y = 8j
inline constexpr int kGridPoints = kGridColumns * kGridRows;

struct Grid {
    GridPoint point[kGridPoints];
    GridPoint& at(int i, int j) { return point[j * kGridColumns + i]; }
    const GridPoint& at(int i, int j) const { return point[j * kGridColumns + i]; }
};

// A clut: entry texel * 256 + level is the colour of that texel at that level.
inline constexpr int kClutEntries = 65536;

// One camera-path record: eye x, y, z; target x, y, z; roll in degrees, in
// the file's axes. Ray space is (x, z, -y).
inline constexpr int kPathRecordFloats = 7;

// Reads the 65536 little-endian RGB555 entries of a clut file.
void readClut(Pixel15* table, const char* name);
// Reads a camera-path file: allocates the records (malloc) and stores their
// address and count. Only whole records present in the file are kept.
void readCameraPath(float** records, int* count, const char* name);
// The same layout with floatsPerRecord floats a record (the tunnel's lights).
// A missing file, a count below 1 or a file without one whole record is fatal.
void readCountedRecords(float** records, int* count, const char* name, int floatsPerRecord);

// Eight pixels of a span: texel (v, u) at level w, then u, v, w step.
void drawSpan8(Pixel15* out, const std::uint8_t* texture, const Pixel15* clut, std::int32_t u, std::int32_t v,
               std::int32_t w, std::int32_t du, std::int32_t dv, std::int32_t dw);
// The 8 x 8 block of grid cell (column, row); out is its top-left pixel in a
// frame 320 pixels wide.
void fillGridBlock(const Grid& grid, int column, int row, Pixel15* out, const std::uint8_t* texture,
                   const Pixel15* clut);
// All 40 x 30 blocks of the frame (frameBuffer, 320 x 240).
void drawGrid(const Grid& grid, const std::uint8_t* texture, const Pixel15* clut);

// The corner rays of a camera-path record and the steps that walk them over
// the grid: per grid row the left and right edges step by their own steps,
// within a row the ray steps by (right - left) / 41 per point.
struct CameraRays {
    double corner[4][3];  // top left, bottom left, top right, bottom right
    double left[3], leftStep[3];
    double right[3], rightStep[3];
};
CameraRays castCameraRays(const float* record);

// Calls f(i, j, ray) for every grid point, rows top to bottom and points left
// to right, stepping the rays by additions.
template <typename F>
void walkCameraRays(const CameraRays& rays, F&& f)
{
    double left[3] = {rays.left[0], rays.left[1], rays.left[2]};
    double right[3] = {rays.right[0], rays.right[1], rays.right[2]};
    for (int j = 0; j < kGridRows; ++j) {
        double d[3] = {left[0], left[1], left[2]};
        const double step[3] = {(right[0] - left[0]) / 41.0, (right[1] - left[1]) / 41.0,
                                (right[2] - left[2]) / 41.0};
        for (int i = 0; i < kGridColumns; ++i) {
            f(i, j, d);
            for (int c = 0; c < 3; ++c)
                d[c] += step[c];
        }
        for (int c = 0; c < 3; ++c) {
            left[c] += rays.leftStep[c];
            right[c] += rays.rightStep[c];
        }
    }
}

// A record's eye and target in ray space.
inline void pyx_pathEye(const float* record, float e[3])
{
    e[0] = record[0];
    e[1] = record[2];
    e[2] = -record[1];
}
inline void pyx_pathTarget(const float* record, float t[3])
{
    t[0] = record[3];
    t[1] = record[5];
    t[2] = -record[4];
}

// Truncation toward zero of a computed coordinate into 32 bits: out-of-range
// values saturate and NaN gives 0, so a degenerate ray never turns into an
// undefined conversion.
inline std::int32_t pyx_truncToInt(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(x);
}
