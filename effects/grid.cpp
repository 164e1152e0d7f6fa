// grid.cpp: the grid texture mapper: clut and camera-path files, the 8-pixel
// span, the 8 x 8 block fill, the whole-frame fill and the camera rays.
#include "effects/grid.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/state.h"

namespace {

long fileSize(FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long n = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    return n;
}

inline float radians(float degrees) { return degrees * 3.14159265359f * (1.0f / 180.0f); }

// One component of (b - a) / 8 with the difference taken without overflow.
inline std::int32_t eighth(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>((static_cast<std::int64_t>(b) - a) / 8);
}

inline std::int32_t add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

void readClut(Pixel15* table, const char* name)
{
    FILE* f = pyx_fopen(name, "rb");
    if (!f)
        pyx_fatalError("unable to open clut file\n");
    std::vector<unsigned char> bytes(2 * kClutEntries);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (got != bytes.size())
        pyx_fatalErrorf("clut file too short - %s\n", name);
    for (int i = 0; i < kClutEntries; ++i)
        table[i] = static_cast<Pixel15>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

void readCountedRecords(float** records, int* count, const char* name, int floatsPerRecord)
{
    FILE* f = pyx_fopen(name, "rb");
    if (!f)
        pyx_fatalErrorf("fopen failure - %s\n", name);
    const long size = fileSize(f);
    float header = 0.0f;
    if (size < 4 || std::fread(&header, 4, 1, f) != 1) {
        std::fclose(f);
        pyx_fatalErrorf("file without records - %s\n", name);
    }
    // The count is stored as a float and truncated; a file shorter than its
    // count keeps the whole records it has.
    const long present = (size - 4) / (floatsPerRecord * 4);
    long n = 0;
    if (header >= 1.0f)
        n = header >= static_cast<float>(present) ? present : static_cast<long>(header);
    if (n < 1) {
        std::fclose(f);
        pyx_fatalErrorf("file without records - %s\n", name);
    }
    const std::size_t want = static_cast<std::size_t>(n) * static_cast<std::size_t>(floatsPerRecord);
    float* data = static_cast<float*>(std::malloc(want * 4));
    if (!data) {
        std::fclose(f);
        pyx_fatalErrorf("malloc failure - records of %s\n", name);
    }
    const std::size_t got = std::fread(data, 4, want, f);
    std::fclose(f);
    if (got != want) {
        std::free(data);
        pyx_fatalErrorf("file too short - %s\n", name);
    }
    *records = data;
    *count = static_cast<int>(n);
}

void readCameraPath(float** records, int* count, const char* name)
{
    readCountedRecords(records, count, name, kPathRecordFloats);
}

void drawSpan8(Pixel15* out, const std::uint8_t* texture, const Pixel15* clut, std::int32_t u, std::int32_t v,
               std::int32_t w, std::int32_t du, std::int32_t dv, std::int32_t dw)
{
    std::uint32_t uu = static_cast<std::uint32_t>(u), vv = static_cast<std::uint32_t>(v),
                  ww = static_cast<std::uint32_t>(w);
    const std::uint32_t su = static_cast<std::uint32_t>(du), sv = static_cast<std::uint32_t>(dv),
                        sw = static_cast<std::uint32_t>(dw);
    for (int k = 0; k < 8; ++k) {
        const std::uint8_t texel = texture[(vv & 0xFF00u) | ((uu >> 8) & 255u)];
        out[k] = clut[(static_cast<std::uint32_t>(texel) << 8) | ((ww >> 8) & 255u)];
        uu += su;
        vv += sv;
        ww += sw;
    }
}

void fillGridBlock(const Grid& grid, int column, int row, Pixel15* out, const std::uint8_t* texture,
                   const Pixel15* clut)
{
    const GridPoint& tl = grid.at(column, row);
    const GridPoint& tr = grid.at(column + 1, row);
    const GridPoint& bl = grid.at(column, row + 1);
    const GridPoint& br = grid.at(column + 1, row + 1);
    std::int32_t lu = tl.u, lv = tl.v, lw = tl.w;
    std::int32_t ru = tr.u, rv = tr.v, rw = tr.w;
    const std::int32_t dlu = eighth(tl.u, bl.u), dlv = eighth(tl.v, bl.v), dlw = eighth(tl.w, bl.w);
    const std::int32_t dru = eighth(tr.u, br.u), drv = eighth(tr.v, br.v), drw = eighth(tr.w, br.w);
    for (int y = 0; y < 8; ++y) {
        drawSpan8(out, texture, clut, lu, lv, lw, eighth(lu, ru), eighth(lv, rv), eighth(lw, rw));
        out += 320;
        lu = add(lu, dlu);
        lv = add(lv, dlv);
        lw = add(lw, dlw);
        ru = add(ru, dru);
        rv = add(rv, drv);
        rw = add(rw, drw);
    }
}

void drawGrid(const Grid& grid, const std::uint8_t* texture, const Pixel15* clut)
{
    Pixel15* frame = E.frameBuffer;
    if (!frame)
        return;
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 40; ++i)
            fillGridBlock(grid, i, j, frame + (8 * j) * 320 + 8 * i, texture, clut);
}

CameraRays castCameraRays(const float* record)
{
    float e[3], t[3];
    pyx_pathEye(record, e);
    pyx_pathTarget(record, t);
    const float roll = record[6];

    const float d0 = t[0] - e[0], d1 = t[1] - e[1], d2 = t[2] - e[2];
    const float len = std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
    float pitch = 0.0f, yaw = 0.0f;
    // A camera at its own target (or a path holding non-numbers) has no
    // direction: it looks along ray component 2, unpitched.
    if (len > 0.0f && std::isfinite(len)) {
        float s = d1 / len;
        s = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
        pitch = std::asin(s) * 180.0f / 3.14159265359f;
        yaw = -std::atan2(d0 / len, d2 / len) * 180.0f / 3.14159265359f;
    }
    float ay = yaw + 180.0f, ap = pitch + 180.0f, ar = roll + 180.0f;
    if (ay > 360.0f)
        ay -= 360.0f;
    if (ap > 360.0f)
        ap -= 360.0f;
    if (ar > 360.0f)
        ar -= 360.0f;
    const float sa = std::sin(radians(ay)), ca = std::cos(radians(ay));
    const float sb = std::sin(radians(ap)), cb = std::cos(radians(ap));
    const float sc = std::sin(radians(ar)), cc = std::cos(radians(ar));
    const float m[9] = {sa * sb * sc + ca * cc, cb * sc,  sa * cc - ca * sb * sc,
                        sa * sb * cc - ca * sc, cb * cc,  -ca * sb * cc - sa * sc,
                        -sa * cb,               sb,       ca * cb};

    static const double corners[4][3] = {{-160, -120, 128}, {-160, 120, 128}, {160, -120, 128}, {160, 120, 128}};
    CameraRays rays{};
    for (int k = 0; k < 4; ++k) {
        const double x = corners[k][0], y = corners[k][1], z = corners[k][2];
        double c[3] = {m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z,
                       m[6] * x + m[7] * y + m[8] * z};
        c[2] = -c[2];
        const double l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        for (int a = 0; a < 3; ++a)
            rays.corner[k][a] = c[a] / l;
    }
    for (int a = 0; a < 3; ++a) {
        rays.left[a] = rays.corner[0][a];
        rays.leftStep[a] = (rays.corner[1][a] - rays.corner[0][a]) / 31.0;
        rays.right[a] = rays.corner[2][a];
        rays.rightStep[a] = (rays.corner[3][a] - rays.corner[2][a]) / 31.0;
    }
    return rays;
}
