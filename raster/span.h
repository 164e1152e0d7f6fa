// span.h: the texel span loops shared by the affine, perspective and fog
// fills. Coordinates are 16.16 with wrap-around: the texel of (s, t) is
// column (s >> 16) & 255, row (t >> 16) & 255.
#pragma once
#include <cstdint>
#include <cstddef>

#include "engine/types.h"

namespace raster {

inline std::uint32_t texelIndex(std::uint32_t s, std::uint32_t t)
{
    return ((t >> 8) & 0xFF00u) | ((s >> 16) & 0xFFu);
}

// A span of one colour in 32-byte stores (span_avx2.cpp).
void spanFillAvx2(Pixel15* d, int n, Pixel15 color);

// Eight-pixel versions (span_avx2.cpp): each returns how many pixels it drew
// (a multiple of 8); the caller finishes the rest.
bool haveAvx2();
int spanReplaceAvx2(Pixel15* d, int n, const Pixel15* tex, std::uint32_t s, std::uint32_t ds, std::uint32_t t,
                    std::uint32_t dt);
// The affine fogged span in one pass (texel, level and fog-table look-up per
// pixel): the same pixels as the index, level and combine passes.
int fogSpanAvx2(Pixel15* d, int n, const std::uint8_t* tex, std::uint32_t s, std::uint32_t ds, std::uint32_t t,
                std::uint32_t dt, std::uint32_t f, std::uint32_t df, const Pixel15* table);

// The 32-pixel versions (span_avx512.cpp), used before the eight-pixel
// ones where the processor has AVX-512.
bool haveAvx512();
int spanReplaceAvx512(Pixel15* d, int n, const Pixel15* tex, std::uint32_t s, std::uint32_t ds, std::uint32_t t,
                      std::uint32_t dt);
int fogSpanAvx512(Pixel15* d, int n, const std::uint8_t* tex, std::uint32_t s, std::uint32_t ds, std::uint32_t t,
                  std::uint32_t dt, std::uint32_t f, std::uint32_t df, const Pixel15* table);

// On when the processor has the eight-pixel loops; tests switch it off to
// run the plain loops on the same cases. widestSpans likewise selects the
// 32-pixel loops while wideSpans is on.
extern bool wideSpans;
extern bool widestSpans;

// Whether the eight-pixel loops are used for a span of n pixels.
inline bool wide(int n) { return n >= 8 && wideSpans; }

inline void spanReplace(Pixel15* d, int n, const Pixel15* tex, std::uint32_t s, std::uint32_t ds,
                        std::uint32_t t, std::uint32_t dt)
{
    int i = 0;
    if (wide(n)) {
        if (widestSpans)
            i = spanReplaceAvx512(d, n, tex, s, ds, t, dt);
        const std::uint32_t k = static_cast<std::uint32_t>(i);
        i += spanReplaceAvx2(d + i, n - i, tex, s + ds * k, ds, t + dt * k, dt);
        s += ds * static_cast<std::uint32_t>(i);
        t += dt * static_cast<std::uint32_t>(i);
    }
    for (; i < n; ++i) {
        d[i] = tex[texelIndex(s, t)];
        s += ds;
        t += dt;
    }
}

inline void spanMask(Pixel15* d, int n, const Pixel15* tex, const Pixel15* mask, std::uint32_t s,
                     std::uint32_t ds, std::uint32_t t, std::uint32_t dt)
{
    for (int i = 0; i < n; ++i) {
        const std::uint32_t k = texelIndex(s, t);
        if (mask[k] != 0)
            d[i] = tex[k];
        s += ds;
        t += dt;
    }
}

inline void spanIndex8(std::uint8_t* d, int n, const std::uint8_t* tex, std::uint32_t s, std::uint32_t ds,
                       std::uint32_t t, std::uint32_t dt)
{
    for (int i = 0; i < n; ++i) {
        d[i] = tex[texelIndex(s, t)];
        s += ds;
        t += dt;
    }
}

// The rows of an affine triangle gathered for drawing together
// (rows_avx512.cpp; only while widestSpans is on): each row's left and
// right edge x and coordinate pairs as the walk reached them, and the row's
// first pixel. Each row is drawn exactly as the fill's span routine draws
// it (width rule, steps, cut at the frame's edges, pixel operation), the
// rows' spans formed side by side in vector lanes.
constexpr int kRowBatch = 16;
struct AffineRowBatch {
    alignas(64) std::int32_t lx[kRowBatch], rx[kRowBatch];
    alignas(64) std::int32_t ls[2][kRowBatch], lt[2][kRowBatch], rs[2][kRowBatch], rt[2][kRowBatch];
    Pixel15* row[kRowBatch];
    int rows;

    // Only the count is set: a triangle's walk does not clear the arrays.
    AffineRowBatch() : rows(0) {}
};
// Replace: the plain width rule, the first pair's texels. Add: the
// additive rule, the first pair's texels added onto the frame.
// TextureEnvAdd: the additive rule, the first pair's texels plus the second
// pair's of the second texture.
enum class AffineRows { Replace, Add, TextureEnvAdd };
// Draws the batch's rows and empties it.
void affineBatchAvx512(AffineRowBatch& b, AffineRows op, const Pixel15* tex, const Pixel15* second, int xres,
                       int viewRight);

// Scratch rows: the additive fills' line buffer and the fog fills' index and
// level buffers.
constexpr int LINE_BUFFER = 2048;
constexpr int FOG_BUFFER = 4096;
extern Pixel15 lineBuffer[LINE_BUFFER];
extern std::uint8_t fogIndexBuffer[FOG_BUFFER];
extern std::uint8_t fogLevelBuffer[FOG_BUFFER];

}  // namespace raster
