// grid.cpp: the grid texture mapper: clut and camera-path files, the 8-pixel
// span, the 8 x 8 block fill, the whole-frame fill and the camera rays.
#include "effects/grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/cpu.h"
#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/lookup8.h"
#include "engine/state.h"
#include "engine/trig.h"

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

namespace {

#if defined(__x86_64__) || defined(__i386__)
#define PYX_HAVE_GRID_AVX512 1
#define PYX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// Texture rows r and r + 1 (mod 256), 32 bytes each from row's column.
PYX_AVX512 inline __m512i windowRows(const std::uint8_t* row, unsigned r)
{
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + ((r & 255u) << 8)));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + (((r + 1) & 255u) << 8)));
    return _mm512_mask_broadcast_i64x4(_mm512_castsi256_si512(first), 0xF0, second);
}

// The clut with its two indices swapped, entry level * 256 + texel, built
// during one drawGrid call for the levels its pixels use: one pixel row's
// look-ups then stay within a few kilobytes.
struct ClutByLevel {
    alignas(64) Pixel15 colour[256 * 256];
    bool built[8];  // levels 32b to 32b + 31
    const Pixel15& operator[](unsigned i) const { return colour[i]; }
};

// Levels 32b to 32b + 31: 32 x 32 squares of the clut (texels by levels)
// transposed in registers by swapping ever smaller off-diagonal blocks.
PYX_AVX512 void buildByLevel(ClutByLevel& byLevel, const Pixel15* clut, unsigned b)
{
    __m512i first[5], second[5];
    for (int s = 16, n = 0; s >= 1; s /= 2, ++n) {
        alignas(64) std::uint16_t lanesA[32], lanesB[32];
        for (int c = 0; c < 32; ++c) {
            lanesA[c] = static_cast<std::uint16_t>((c & s) ? 32 + c - s : c);
            lanesB[c] = static_cast<std::uint16_t>((c & s) ? 32 + c : c + s);
        }
        first[n] = _mm512_load_si512(lanesA);
        second[n] = _mm512_load_si512(lanesB);
    }
    for (unsigned t0 = 0; t0 < 256; t0 += 32) {
        __m512i r[32];
        for (int i = 0; i < 32; ++i)
            r[i] = _mm512_loadu_si512(clut + (t0 + i) * 256 + 32 * b);
        for (int s = 16, n = 0; s >= 1; s /= 2, ++n)
            for (int i = 0; i < 32; ++i)
                if ((i & s) == 0) {
                    const __m512i x = r[i], y = r[i + s];
                    r[i] = _mm512_permutex2var_epi16(x, first[n], y);
                    r[i + s] = _mm512_permutex2var_epi16(x, second[n], y);
                }
        for (int i = 0; i < 32; ++i)
            _mm512_store_si512(byLevel.colour + (32 * b + i) * 256 + t0, r[i]);
    }
    byLevel.built[b] = true;
}

// One row of 40 blocks (grid row j), the same pixels as fillGridBlock gives
// them. Each pixel row's left edges (all 41 grid columns, one 32-bit lane
// each) step down by their eighths; the span steps between neighbouring
// edges are taken in vector registers. Only the low 16 bits of u, v, w reach
// a pixel, so the pixels' coordinates are then worked out in 16-bit lanes,
// 32 pixels a register: the texture index (v & 0xFF00) | (u >> 8) and the
// level byte w >> 8 of all 2560 pixels.
//
// The texels are then read 64 pixels at a time (32 pixels of two pixel
// rows): when all 64 texture indices lie in one window of 8 texture rows by
// 32 columns (rows counted mod 256), the window's 256 bytes are loaded into
// four registers and two byte permutes pick the texels. The window starts at
// the smallest row and column among the four corner pixels; every lane is
// checked against it, and a set with any lane outside reads its texels one
// at a time. The clut is then read one pixel at a time.
PYX_AVX512 void gridRowAvx512(const Grid& grid, int j, Pixel15* out, const std::uint8_t* texture,
                              const Pixel15* clut, ClutByLevel& byLevel)
{
    // Per component: the edges of the current pixel row and their steps
    // down (lanes past column 40 stay zero).
    alignas(64) std::int32_t edge[3][64] = {}, down[3][64] = {};
    for (int i = 0; i < kGridColumns; ++i) {
        const GridPoint& t = grid.at(i, j);
        const GridPoint& b = grid.at(i, j + 1);
        edge[0][i] = t.u;
        edge[1][i] = t.v;
        edge[2][i] = t.w;
        down[0][i] = eighth(t.u, b.u);
        down[1][i] = eighth(t.v, b.v);
        down[2][i] = eighth(t.w, b.w);
    }
    // Lane l of group g picks block 4g + l / 8; its pixel in the block is l % 8.
    __m512i pick[10];
    for (int g = 0; g < 10; ++g) {
        alignas(64) std::uint16_t lanes[32];
        for (int l = 0; l < 32; ++l)
            lanes[l] = static_cast<std::uint16_t>((4 * g + l / 8) % 32);
        pick[g] = _mm512_load_si512(lanes);
    }
    alignas(64) std::uint16_t columnLanes[32];
    for (int l = 0; l < 32; ++l)
        columnLanes[l] = static_cast<std::uint16_t>(l % 8);
    const __m512i column = _mm512_load_si512(columnLanes);
    const __m512i seven = _mm512_set1_epi32(7);
    const __m512i high = _mm512_set1_epi16(static_cast<short>(0xFF00));
    alignas(64) std::uint16_t lowWordLanes[32];
    for (int i = 0; i < 32; ++i)
        lowWordLanes[i] = static_cast<std::uint16_t>(2 * i);
    const __m512i lowWords = _mm512_load_si512(lowWordLanes);

    // Texture index and level of each pixel, then its clut index.
    alignas(64) std::uint16_t index[8 * 320], level[8 * 320], entry[8 * 320];
    __m512i ed[3][3], dn[3][3];
    for (int c = 0; c < 3; ++c)
        for (int q = 0; q < 3; ++q) {
            ed[c][q] = _mm512_load_si512(edge[c] + 16 * q);
            dn[c][q] = _mm512_load_si512(down[c] + 16 * q);
        }
    __m512i lowest = _mm512_set1_epi16(255), highest = _mm512_setzero_si512();
    for (int y = 0; y < 8; ++y) {
        // Low 16 bits of each block's left edge and span step, per component.
        __m512i start[3][2], step[3][2];
        for (int c = 0; c < 3; ++c) {
            __m512i spans[3];
            for (int q = 0; q < 3; ++q) {
                const __m512i a = ed[c][q];
                const __m512i next = q < 2 ? ed[c][q + 1] : _mm512_setzero_si512();
                const __m512i b = _mm512_maskz_alignr_epi32(0xFFFF, next, a, 1);
                // (b - a) / 8 toward zero: the difference is negative
                // exactly when b < a; its low bits are those of b - a.
                const __mmask16 negative = _mm512_cmplt_epi32_mask(b, a);
                const __m512i diff = _mm512_mask_add_epi32(_mm512_sub_epi32(b, a), negative,
                                                           _mm512_sub_epi32(b, a), seven);
                spans[q] = _mm512_maskz_srli_epi32(0xFFFF, diff, 3);
            }
            // The low words of the 32-bit lanes, blocks 0..31 and 32..47.
            start[c][0] = _mm512_permutex2var_epi16(ed[c][0], lowWords, ed[c][1]);
            start[c][1] = _mm512_permutexvar_epi16(lowWords, ed[c][2]);
            step[c][0] = _mm512_permutex2var_epi16(spans[0], lowWords, spans[1]);
            step[c][1] = _mm512_permutexvar_epi16(lowWords, spans[2]);
        }
        for (int g = 0; g < 10; ++g) {
            __m512i value[3];
            for (int c = 0; c < 3; ++c) {
                // Groups 0..7 pick from blocks 0..31, groups 8 and 9 from 32..47.
                const __m512i e = _mm512_permutexvar_epi16(pick[g], start[c][g / 8]);
                const __m512i s = _mm512_permutexvar_epi16(pick[g], step[c][g / 8]);
                value[c] = _mm512_add_epi16(e, _mm512_mullo_epi16(s, column));
            }
            // (v & 0xFF00) | (u >> 8)
            const __m512i t = _mm512_ternarylogic_epi32(value[1], _mm512_srli_epi16(value[0], 8), high, 0xEC);
            _mm512_store_si512(index + 320 * y + 32 * g, t);
            const __m512i l = _mm512_srli_epi16(value[2], 8);
            _mm512_store_si512(level + 320 * y + 32 * g, l);
            lowest = _mm512_min_epu16(lowest, l);
            highest = _mm512_max_epu16(highest, l);
        }
        for (int c = 0; c < 3; ++c)
            for (int q = 0; q < 3; ++q)
                ed[c][q] = _mm512_add_epi32(ed[c][q], dn[c][q]);
    }

    // The clut by level for all levels between the lowest and the highest.
    {
        alignas(64) std::uint16_t lo[32], hi[32];
        _mm512_store_si512(lo, lowest);
        _mm512_store_si512(hi, highest);
        unsigned first = 255, last = 0;
        for (int i = 0; i < 32; ++i) {
            first = std::min<unsigned>(first, lo[i]);
            last = std::max<unsigned>(last, hi[i]);
        }
        for (unsigned b = first / 32; b <= last / 32; ++b)
            if (!byLevel.built[b])
                buildByLevel(byLevel, clut, b);
    }

    // Byte 2i of word lane i (packs 2 x 32 words into 64 bytes).
    alignas(64) std::uint8_t evenLanes[64], entryLanes[2][64];
    for (int i = 0; i < 64; ++i) {
        evenLanes[i] = static_cast<std::uint8_t>(2 * i);
        // Word i: the texel (byte i or 32 + i of the second source) below
        // the level (byte 2i of the first).
        for (int h = 0; h < 2; ++h)
            entryLanes[h][i] = static_cast<std::uint8_t>(i % 2 == 1 ? i - 1 : 64 + 32 * h + i / 2);
    }
    const __m512i even = _mm512_load_si512(evenLanes);
    const __m512i entryLow = _mm512_load_si512(entryLanes[0]), entryHigh = _mm512_load_si512(entryLanes[1]);
    const __m512i outside = _mm512_set1_epi16(static_cast<short>(0xF8E0));  // row >= 8 or column >= 32
    const __m512i low5 = _mm512_set1_epi16(0x1F);
    for (int y = 0; y < 8; y += 2)
        for (int g = 0; g < 10; ++g) {
            const int k0 = 320 * y + 32 * g, k1 = k0 + 320;
            const unsigned a = index[k0], b = index[k0 + 31], c = index[k1], d = index[k1 + 31];
            // Corner rows and columns relative to the first corner.
            const int rb = static_cast<std::int8_t>((b >> 8) - (a >> 8)), rc = static_cast<std::int8_t>((c >> 8) - (a >> 8)),
                      rd = static_cast<std::int8_t>((d >> 8) - (a >> 8));
            const int cb = static_cast<std::int8_t>(b - a), cc = static_cast<std::int8_t>(c - a),
                      cd = static_cast<std::int8_t>(d - a);
            const int rLow = std::min(std::min(0, rb), std::min(rc, rd)),
                      rHigh = std::max(std::max(0, rb), std::max(rc, rd));
            const int cLow = std::min(std::min(0, cb), std::min(cc, cd)),
                      cHigh = std::max(std::max(0, cb), std::max(cc, cd));
            bool inside = rHigh - rLow < 8 && cHigh - cLow < 32;
            if (inside) {
                const unsigned r0 = ((a >> 8) + static_cast<unsigned>(rLow)) & 255u;
                const unsigned c0 = std::min(((a & 255u) + static_cast<unsigned>(cLow)) & 255u, 224u);
                const __m512i base = _mm512_set1_epi16(static_cast<short>(r0 << 8 | c0));
                // Row and column offsets from the window's corner, each mod 256.
                const __m512i w0 = _mm512_sub_epi8(_mm512_load_si512(index + k0), base);
                const __m512i w1 = _mm512_sub_epi8(_mm512_load_si512(index + k1), base);
                inside = _mm512_test_epi16_mask(_mm512_or_si512(w0, w1), outside) == 0;
                if (inside) {
                    // Window byte 32 * row + column.
                    const __m512i i0 = _mm512_ternarylogic_epi32(_mm512_srli_epi16(w0, 3), w0, low5, 0xD8);
                    const __m512i i1 = _mm512_ternarylogic_epi32(_mm512_srli_epi16(w1, 3), w1, low5, 0xD8);
                    const __m512i at = _mm512_permutex2var_epi8(i0, even, i1);
                    const std::uint8_t* row = texture + c0;
                    const __m512i texels =
                        _mm512_mask_blend_epi8(_mm512_movepi8_mask(at), _mm512_permutex2var_epi8(windowRows(row, r0), at, windowRows(row, r0 + 2)),
                                               _mm512_permutex2var_epi8(windowRows(row, r0 + 4), at, windowRows(row, r0 + 6)));
                    _mm512_store_si512(entry + k0,
                                       _mm512_permutex2var_epi8(_mm512_load_si512(level + k0), entryLow, texels));
                    _mm512_store_si512(entry + k1,
                                       _mm512_permutex2var_epi8(_mm512_load_si512(level + k1), entryHigh, texels));
                    continue;
                }
            }
            for (int k = 0; k < 32; ++k) {
                entry[k0 + k] = static_cast<std::uint16_t>(level[k0 + k] << 8 | texture[index[k0 + k]]);
                entry[k1 + k] = static_cast<std::uint16_t>(level[k1 + k] << 8 | texture[index[k1 + k]]);
            }
        }

    for (int k = 0; k < 8 * 320; k += 8)
        pyx_lookup8(out + k, entry + k, byLevel);
}
#endif

}  // namespace

void drawGrid(const Grid& grid, const std::uint8_t* texture, const Pixel15* clut)
{
    Pixel15* frame = E.frameBuffer;
    if (!frame)
        return;
#if defined(PYX_HAVE_GRID_AVX512)
    // The frame must not share a byte with what the blocks read: the plain
    // fill reads them block by block between its writes.
    const std::size_t frameBytes = 320 * 240 * sizeof(Pixel15);
    if (pyx_cpuHasAvx512() && !pyx_rangesOverlap(frame, frameBytes, &grid, sizeof grid) &&
        !pyx_rangesOverlap(frame, frameBytes, texture, 65536) &&
        !pyx_rangesOverlap(frame, frameBytes, clut, kClutEntries * sizeof(Pixel15))) {
        // Scratch for this call only (drawGrid draws into the one frame buffer,
        // from the main thread).
        static ClutByLevel byLevel;
        std::memset(byLevel.built, 0, sizeof byLevel.built);
        for (int j = 0; j < 30; ++j)
            gridRowAvx512(grid, j, frame + 8 * j * 320, texture, clut, byLevel);
        return;
    }
#endif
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
        pitch = trig::asin(s) * 180.0f / 3.14159265359f;
        yaw = -trig::atan2(d0 / len, d2 / len) * 180.0f / 3.14159265359f;
    }
    float ay = yaw + 180.0f, ap = pitch + 180.0f, ar = roll + 180.0f;
    if (ay > 360.0f)
        ay -= 360.0f;
    if (ap > 360.0f)
        ap -= 360.0f;
    if (ar > 360.0f)
        ar -= 360.0f;
    const float sa = trig::sin(radians(ay)), ca = trig::cos(radians(ay));
    const float sb = trig::sin(radians(ap)), cb = trig::cos(radians(ap));
    const float sc = trig::sin(radians(ar)), cc = trig::cos(radians(ar));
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
