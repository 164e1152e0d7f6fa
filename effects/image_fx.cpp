// image_fx.cpp: the image-effect library's tables and its whole-picture
// effects.
#include "effects/image_fx.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/cpu.h"
#include "engine/fatal.h"
#include "engine/state.h"
#include "engine/trig.h"

std::uint8_t* productTable = nullptr;
std::uint8_t* clampTable = nullptr;
std::uint8_t* fadeState = nullptr;
std::int32_t* polarTable = nullptr;
std::int32_t* twirlOffsets = nullptr;
std::int32_t angleWrap[1440];
std::int32_t twirlAmount[1024];

namespace {
// The picture the twist tables were built for and the largest distance they
// hold; 0 while there are none.
int twirlWidth = 0, twirlHeight = 0, twirlMaxDistance = 0;

void* (*fxAllocate)(std::size_t) = std::malloc;

// The twist's per-pixel distance and angle again, one byte and one 16-bit
// word a pixel instead of two 32-bit words, for the vector twist. Built with
// the polar table when every distance fits a byte and every distance from 0
// to the largest occurs; null otherwise (the twist then runs its plain loop).
std::uint8_t* twirlRing = nullptr;
std::uint16_t* twirlTurn = nullptr;
int twirlCompactPixels = 0;

void releaseTwirlCompact()
{
    std::free(twirlRing);
    std::free(twirlTurn);
    twirlRing = nullptr;
    twirlTurn = nullptr;
    twirlCompactPixels = 0;
}

void buildTwirlCompact(const std::int32_t* polar, int pixels, int maxDistance)
{
    releaseTwirlCompact();
    if (pixels <= 0 || maxDistance > 255)
        return;
    bool seen[256] = {};
    for (int k = 0; k < pixels; ++k) {
        const std::int32_t d = polar[2 * k], a = polar[2 * k + 1];
        if (d < 0 || d > 255 || a < 0 || a >= 360)
            return;
        seen[d] = true;
    }
    for (int d = 0; d <= maxDistance; ++d)
        if (!seen[d])
            return;
    // Optional data: failing to get it only leaves the plain loop.
    twirlRing = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(pixels)));
    twirlTurn = static_cast<std::uint16_t*>(std::malloc(2 * static_cast<std::size_t>(pixels)));
    if (!twirlRing || !twirlTurn) {
        releaseTwirlCompact();
        return;
    }
    for (int k = 0; k < pixels; ++k) {
        twirlRing[k] = static_cast<std::uint8_t>(polar[2 * k]);
        twirlTurn[k] = static_cast<std::uint16_t>(polar[2 * k + 1]);
    }
    twirlCompactPixels = pixels;
}

// Degrees to radians the way the library has always done it.
inline float radians(float degrees) { return degrees * 3.14159265359f * (1.0f / 180.0f); }

void fillProductTable()
{
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            productTable[a * 256 + b] = static_cast<std::uint8_t>((a * b) / 256);
}

void fillClampTable()
{
    for (int i = 0; i < 512; ++i)
        clampTable[i] = static_cast<std::uint8_t>(i < 256 ? i : 255);
}

template <typename T>
bool allocateIfNone(T*& table, std::size_t bytes)
{
    if (!table)
        table = static_cast<T*>(fxAllocate(bytes));
    return table != nullptr;
}

// The fade progress of a pixel: where its mask has reached 255 the progress
// steps on; masks below 255 step towards it. Pass 1 sees the mask as it was
// before pass 2 of the same call.
void stepMask(std::uint8_t* mask, int count, int step)
{
    for (int i = 0; i < count; ++i)
        if (mask[i] == 255 && fadeState[i] < 255)
            fadeState[i] = clampTable[fadeState[i] + step];
    for (int i = 0; i < count; ++i)
        if (mask[i] < 255)
            mask[i] = clampTable[mask[i] + step];
}
}

namespace {
// Transparence through the product table, whose entries are exactly
// a * b / 256: the look-ups are done as the products, two channels at a
// time in one 32-bit word (each product stays below 65536, so the lanes
// never carry into each other; the two halves never sum past 255). Built
// for AVX2 as well, chosen at run time where the processor has it.
[[gnu::always_inline]] inline void crossFadeLoop(const Pixel32* first, const Pixel32* second, Pixel32* out,
                                                 std::uint32_t ka, int count)
{
    const std::uint32_t kb = 255 - ka;
    for (int i = 0; i < count; ++i) {
        std::uint32_t x, y;
        std::memcpy(&x, first + i, 4);
        std::memcpy(&y, second + i, 4);
        const std::uint32_t xs = (((x & 0x00FF00FFu) * ka >> 8) & 0x00FF00FFu) | (((x >> 8) & 0xFFu) * ka & 0xFF00u);
        const std::uint32_t ys = (((y & 0x00FF00FFu) * kb >> 8) & 0x00FF00FFu) | (((y >> 8) & 0xFFu) * kb & 0xFF00u);
        const std::uint32_t o = xs + ys;
        std::memcpy(out + i, &o, 4);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void crossFadeProductsAvx2(const Pixel32* first, const Pixel32* second, Pixel32* out,
                                                           std::uint32_t ka, int count)
{
    crossFadeLoop(first, second, out, ka, count);
}
#endif

void crossFadeProducts(const Pixel32* first, const Pixel32* second, Pixel32* out, std::uint32_t ka, int count)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (pyx_cpuHasAvx2())
        return crossFadeProductsAvx2(first, second, out, ka, count);
#endif
    crossFadeLoop(first, second, out, ka, count);
}
}  // namespace

void pyx_setImageFxAllocator(void* (*allocate)(std::size_t)) { fxAllocate = allocate ? allocate : std::malloc; }

void pyx_releaseImageEffects()
{
    std::free(productTable);
    std::free(clampTable);
    std::free(fadeState);
    std::free(polarTable);
    std::free(twirlOffsets);
    productTable = clampTable = fadeState = nullptr;
    polarTable = twirlOffsets = nullptr;
    twirlWidth = twirlHeight = twirlMaxDistance = 0;
    releaseTwirlCompact();
}

void pyx_convertTo32(Pixel32* out, const Pixel15* in, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = pyx_toPixel32(in[i]);
}

void pyx_convertFrom32(Pixel15* out, const Pixel32* in, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = pyx_fromPixel32(in[i]);
}

int InitializeTransparence()
{
    if (!allocateIfNone(productTable, 65536))
        return -1;
    fillProductTable();
    return 0;
}

int InitializeDisparitionSaturation(int n)
{
    if (!allocateIfNone(clampTable, 512) || !allocateIfNone(fadeState, static_cast<std::size_t>(n)))
        return -1;
    fillClampTable();
    std::memset(fadeState, 0, static_cast<std::size_t>(n));
    return 0;
}

int InitializeMaskTransparence(int n)
{
    if (!allocateIfNone(productTable, 65536) || !allocateIfNone(clampTable, 512) ||
        !allocateIfNone(fadeState, static_cast<std::size_t>(n)))
        return -1;
    fillClampTable();
    std::memset(fadeState, 0, static_cast<std::size_t>(n));
    fillProductTable();
    return 0;
}

int InitializeTwirl(int w, int h)
{
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (!allocateIfNone(polarTable, 8 * pixels) ||
        !allocateIfNone(twirlOffsets, sizeof(std::int32_t) * kTwirlOffsetsCount))
        return -1;

    // Distance and angle (clockwise on screen, y pointing down) of every
    // pixel around the centre, in row order from the top-left pixel.
    std::int32_t* polar = polarTable;
    std::int32_t maxDistance = 0;
    for (int y = -h / 2; y <= h / 2 - 1; ++y) {
        for (int x = -w / 2; x <= w / 2 - 1; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            float t = trig::atan2(fy, fx) * 180.0f / 3.14159265359f;
            if (t < 0.0f)
                t += 360.0f;
            const float d = std::sqrt(fx * fx + fy * fy);
            *polar++ = static_cast<std::int32_t>(d);
            if (polar[-1] > maxDistance)
                maxDistance = polar[-1];
            // 359.99... + nothing never rounds up to 360 in single precision
            // for these small integers, but keep the angle a valid row.
            const std::int32_t a = static_cast<std::int32_t>(t);
            *polar++ = a >= 360 ? a - 360 : a;
        }
    }

    // The pixel r away from the centre in direction a, wrapping around the
    // picture where that falls outside.
    const std::int64_t area = static_cast<std::int64_t>(w) * h;
    for (int a = 0; a < 360; ++a) {
        const float s = trig::sin(radians(static_cast<float>(a)));
        const float c = trig::cos(radians(static_cast<float>(a)));
        for (int r = 0; r < 256; ++r) {
            const std::int64_t dy = static_cast<std::int32_t>(static_cast<float>(r) * s);
            const std::int64_t dx = static_cast<std::int32_t>(static_cast<float>(r) * c);
            std::int64_t index = (w * dy + dx + area / 2 + w / 2 + area) % area;
            if (index < 0)
                index += area;
            twirlOffsets[a * 256 + r] = static_cast<std::int32_t>(index);
        }
    }

    for (int k = 0; k < 1440; ++k)
        angleWrap[k] = (k % 360) * 256;
    for (int j = 0; j < 1024; ++j)
        twirlAmount[j] = j < 824 ? 64 - static_cast<std::int32_t>(64.0f * trig::sin(radians(static_cast<float>(j)))) : 0;
    twirlWidth = w;
    twirlHeight = h;
    twirlMaxDistance = maxDistance;
    buildTwirlCompact(polarTable, static_cast<int>(pixels), maxDistance);
    return 0;
}

bool pyx_twirlFits(int w, int h, int offset)
{
    return polarTable && twirlOffsets && twirlWidth == w && twirlHeight == h && offset >= 0 &&
           twirlMaxDistance < 256 && offset + twirlMaxDistance < 1024;
}

void InitializeImageEffects()
{
    productTable = clampTable = fadeState = nullptr;
    polarTable = twirlOffsets = nullptr;
    twirlWidth = twirlHeight = twirlMaxDistance = 0;
    releaseTwirlCompact();
    const int n = E.xres * E.yres;
    if (InitializeTransparence() == -1)
        pyx_fatalError("Init failure - InitializeTransparence\n");
    if (InitializeDisparitionSaturation(n) == -1)
        pyx_fatalError("Init failure - InitializeDisparitionSaturation\n");
    if (InitializeMaskTransparence(n) == -1)
        pyx_fatalError("Init failure - InitializeMaskTransparence\n");
    if (InitializeTwirl(E.xres, E.yres) == -1)
        pyx_fatalError("Init failure - InitializeTwirl\n");
}

void Transparence(const Pixel32* first, const Pixel32* second, Pixel32* out, int level, int count,
                  const std::uint8_t* table)
{
    // Levels outside 0..255 would index outside the table.
    level = level < 0 ? 0 : (level > 255 ? 255 : level);
    if (table == productTable) {
        crossFadeProducts(first, second, out, static_cast<std::uint32_t>(level), count);
        return;
    }
    const std::uint8_t* ta = table + level;
    const std::uint8_t* tb = table + 255 - level;
    for (int i = 0; i < count; ++i) {
        const Pixel32 f = first[i], s = second[i];
        out[i] = Pixel32{static_cast<std::uint8_t>(ta[f.blue * 256] + tb[s.blue * 256]),
                         static_cast<std::uint8_t>(ta[f.green * 256] + tb[s.green * 256]),
                         static_cast<std::uint8_t>(ta[f.red * 256] + tb[s.red * 256]), 0};
    }
}

void MaskTransparence(const Pixel32* first, const Pixel32* second, std::uint8_t* mask, Pixel32* out, int count)
{
    stepMask(mask, count, 12);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* ta = productTable + fadeState[i];
        const std::uint8_t* tb = productTable + 255 - fadeState[i];
        const Pixel32 f = first[i], s = second[i];
        out[i] = Pixel32{static_cast<std::uint8_t>(ta[f.blue * 256] + tb[s.blue * 256]),
                         static_cast<std::uint8_t>(ta[f.green * 256] + tb[s.green * 256]),
                         static_cast<std::uint8_t>(ta[f.red * 256] + tb[s.red * 256]), 0};
    }
}

void DisparitionSaturation(const Pixel32* source, std::uint8_t* mask, Pixel32* out, int count)
{
    stepMask(mask, count, 4);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* c = clampTable + fadeState[i];
        const Pixel32 s = source[i];
        out[i] = Pixel32{c[s.blue], c[s.green], c[s.red], 0};
    }
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
#define PYX_HAVE_TWIRL_AVX512 1
#define PYX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// The offsets-table index ((a + amount) mod 360) * 256 + d of n >= 64
// pixels, 64 at a time in vector registers (the last 64 overlap the ones
// before when n is no multiple of 64): the amounts of a pixel's distance
// come from four registers of byte amounts, the turned angle is taken
// back below 360, and the distance and angle bytes are put together into
// 32-bit indices by byte permutes.
struct TwirlLanes {
    __m512i t0, t1, t2, t3;  // the amount of each distance
    __m512i p0, p1, p2, p3;  // distance and angle bytes into 32-bit indices
    __m512i w0, w1;          // amount bytes into 16-bit lanes
};

PYX_AVX512 TwirlLanes twirlLanes(const std::uint8_t* amount)
{
    TwirlLanes l;
    l.t0 = _mm512_loadu_si512(amount);
    l.t1 = _mm512_loadu_si512(amount + 64);
    l.t2 = _mm512_loadu_si512(amount + 128);
    l.t3 = _mm512_loadu_si512(amount + 192);
    // Byte b of 32-bit lane i of group g: 0 takes distance 16g + i (first
    // source), 1 and 2 the angle's bytes (second source: the 32 angles of
    // that half, word i + 16 (g & 1)), 3 is zero (masked).
    alignas(64) std::uint8_t pattern[4][64] = {};
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 16; ++i) {
            pattern[g][4 * i] = static_cast<std::uint8_t>(16 * g + i);
            pattern[g][4 * i + 1] = static_cast<std::uint8_t>(64 + 2 * (i + 16 * (g & 1)));
            pattern[g][4 * i + 2] = static_cast<std::uint8_t>(64 + 2 * (i + 16 * (g & 1)) + 1);
        }
    // Byte 2i of 16-bit lane i: the amount of pixel i (the high byte is masked).
    alignas(64) std::uint8_t widen[2][64] = {};
    for (int h = 0; h < 2; ++h)
        for (int i = 0; i < 32; ++i)
            widen[h][2 * i] = static_cast<std::uint8_t>(32 * h + i);
    l.p0 = _mm512_load_si512(pattern[0]);
    l.p1 = _mm512_load_si512(pattern[1]);
    l.p2 = _mm512_load_si512(pattern[2]);
    l.p3 = _mm512_load_si512(pattern[3]);
    l.w0 = _mm512_load_si512(widen[0]);
    l.w1 = _mm512_load_si512(widen[1]);
    return l;
}

PYX_AVX512 inline void twirlIndices64(std::uint32_t* index, const std::uint8_t* ring, const std::uint16_t* turn,
                                      const TwirlLanes& l)
{
    const __m512i full = _mm512_set1_epi16(360);
    const __mmask64 low3 = 0x7777777777777777ull, lowByte = 0x5555555555555555ull;
    const __m512i d = _mm512_loadu_si512(ring);
    const __m512i lo = _mm512_permutex2var_epi8(l.t0, d, l.t1);
    const __m512i hi = _mm512_permutex2var_epi8(l.t2, d, l.t3);
    const __m512i m = _mm512_mask_blend_epi8(_mm512_movepi8_mask(d), lo, hi);
    __m512i a0 = _mm512_loadu_si512(turn);
    __m512i a1 = _mm512_loadu_si512(turn + 32);
    a0 = _mm512_add_epi16(a0, _mm512_maskz_permutexvar_epi8(lowByte, l.w0, m));
    a1 = _mm512_add_epi16(a1, _mm512_maskz_permutexvar_epi8(lowByte, l.w1, m));
    a0 = _mm512_min_epu16(a0, _mm512_sub_epi16(a0, full));
    a1 = _mm512_min_epu16(a1, _mm512_sub_epi16(a1, full));
    _mm512_storeu_si512(index, _mm512_maskz_permutex2var_epi8(low3, d, l.p0, a0));
    _mm512_storeu_si512(index + 16, _mm512_maskz_permutex2var_epi8(low3, d, l.p1, a0));
    _mm512_storeu_si512(index + 32, _mm512_maskz_permutex2var_epi8(low3, d, l.p2, a1));
    _mm512_storeu_si512(index + 48, _mm512_maskz_permutex2var_epi8(low3, d, l.p3, a1));
}

// out[i] = source[offsets[index[i]]] for n pixels; eight pixels gathered
// into one register (each source pixel loaded straight into its lane) and
// stored together.
PYX_AVX512 inline void twirlLookups(Pixel15* out, const Pixel15* source, const std::int32_t* offsets,
                                    const std::uint32_t* index, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y, z, w;
        std::memcpy(&x, index + i, 8);
        std::memcpy(&y, index + i + 2, 8);
        std::memcpy(&z, index + i + 4, 8);
        std::memcpy(&w, index + i + 6, 8);
        __m128i v = _mm_cvtsi32_si128(source[offsets[static_cast<std::uint32_t>(x)]]);
        v = _mm_insert_epi16(v, source[offsets[x >> 32]], 1);
        v = _mm_insert_epi16(v, source[offsets[static_cast<std::uint32_t>(y)]], 2);
        v = _mm_insert_epi16(v, source[offsets[y >> 32]], 3);
        v = _mm_insert_epi16(v, source[offsets[static_cast<std::uint32_t>(z)]], 4);
        v = _mm_insert_epi16(v, source[offsets[z >> 32]], 5);
        v = _mm_insert_epi16(v, source[offsets[static_cast<std::uint32_t>(w)]], 6);
        v = _mm_insert_epi16(v, source[offsets[w >> 32]], 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    for (; i < n; ++i)
        out[i] = source[offsets[index[i]]];
}

// The widest run of one row done at a time: the picture is twisted in
// vertical strips no wider than this, strip after strip, which keeps the
// part of the source and of the offsets table in use small enough to stay
// in the cache.
constexpr int kTwirlStrip = 256;

// The twist of the first rows whole rows of a picture w pixels wide from the
// compact tables (see twirlVectorFits for what it relies on), strip by
// strip, each run of a row: its offsets-table indices in vector registers,
// then the two dependent look-ups.
PYX_AVX512 void twirlAvx512(Pixel15* out, const Pixel15* source, const std::uint8_t* ring, const std::uint16_t* turn,
                            const std::uint8_t* amount, const std::int32_t* offsets, int w, int rows)
{
    const TwirlLanes l = twirlLanes(amount);
    alignas(64) std::uint32_t index[kTwirlStrip];
    const int strips = (w + kTwirlStrip - 1) / kTwirlStrip;
    for (int s = 0; s < strips; ++s) {
        const int x0 = w * s / strips, n = w * (s + 1) / strips - x0;
        for (int r = 0; r < rows; ++r) {
            const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + x0;
            for (int i = 0;; i += 64) {
                const int j = i + 64 <= n ? i : n - 64;
                twirlIndices64(index + j, ring + at + j, turn + at + j, l);
                if (j + 64 >= n)
                    break;
            }
            twirlLookups(out + at, source, offsets, index, n);
        }
    }
}

// The vector twist's preconditions, and its amounts as bytes: the library's
// polar table with its compact copy covering count pixels, amounts 0..255
// for every distance the table holds, the library's wrap table still holding
// (k mod 360) * 256 where the turned angles reach, and out sharing no byte
// with anything the plain loop reads.
bool twirlVectorFits(const Pixel15* out, const Pixel15* source, const std::int32_t* polar,
                     const std::int32_t* amounts, const std::int32_t* wrap, const std::int32_t* offsets, int count,
                     std::uint8_t amount[256])
{
    if (polar != polarTable || !twirlRing || twirlWidth < 64 || count < twirlWidth || count > twirlCompactPixels ||
        wrap != angleWrap || !pyx_cpuHasAvx512())
        return false;
    const std::size_t outBytes = 2 * static_cast<std::size_t>(count);
    const int distances = twirlMaxDistance + 1;
    if (pyx_rangesOverlap(out, outBytes, source, 2 * static_cast<std::size_t>(twirlCompactPixels)) ||
        pyx_rangesOverlap(out, outBytes, amounts, 4 * static_cast<std::size_t>(distances)) ||
        pyx_rangesOverlap(out, outBytes, offsets, 4 * static_cast<std::size_t>(kTwirlOffsetsCount)) ||
        pyx_rangesOverlap(out, outBytes, angleWrap, sizeof angleWrap) ||
        pyx_rangesOverlap(out, outBytes, polarTable, 8 * static_cast<std::size_t>(twirlCompactPixels)))
        return false;
    std::int32_t most = 0;
    for (int d = 0; d < distances; ++d) {
        const std::int32_t m = amounts[d];
        if (m < 0 || m > 255)
            return false;
        amount[d] = static_cast<std::uint8_t>(m);
        most = m > most ? m : most;
    }
    for (int d = distances; d < 256; ++d)
        amount[d] = 0;
    for (int k = 0; k < 360 + most; ++k)
        if (angleWrap[k] != (k % 360) * 256)
            return false;
    return true;
}
#endif

}  // namespace

void Twirl(Pixel15* out, const Pixel15* source, const std::int32_t* polar, const std::int32_t* amounts,
           const std::int32_t* wrap, const std::int32_t* offsets, int count)
{
    int k = 0;
#if defined(PYX_HAVE_TWIRL_AVX512)
    std::uint8_t amount[256];
    if (twirlVectorFits(out, source, polar, amounts, wrap, offsets, count, amount)) {
        const int rows = count / twirlWidth;
        twirlAvx512(out, source, twirlRing, twirlTurn, amount, offsets, twirlWidth, rows);
        k = rows * twirlWidth;
    }
#endif
    for (; k < count; ++k) {
        const std::int32_t d = polar[2 * k];
        const std::int32_t a = polar[2 * k + 1];
        const std::int32_t b = wrap[a + amounts[d]];
        out[k] = source[offsets[b + d]];
    }
}

void AverageRuns(const Pixel15* first, const Pixel15* second, Pixel15* out, int count)
{
    const int words = count / 2;
    for (int i = 0; i < words; ++i) {
        std::uint32_t a, b;
        std::memcpy(&a, first + 2 * i, 4);
        std::memcpy(&b, second + 2 * i, 4);
        const std::uint32_t o = ((a >> 1) & 0x3DEF3DEFu) + ((b >> 1) & 0x3DEF3DEFu);
        std::memcpy(out + 2 * i, &o, 4);
    }
}
