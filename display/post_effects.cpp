// post_effects.cpp: fades, darken/lighten tables, saturating add and noise.
#include "engine/cpu.h"
#include "display/post_effects.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/fatal.h"
#include "engine/random.h"
#include "engine/state.h"

namespace {
// Component tables indexed by v * 32 + k, the result already in place for
// red (<< 10), green (<< 5) and blue (<< 0).
Pixel15 darkenRed[1024], darkenGreen[1024], darkenBlue[1024];
Pixel15 lightenRed[1024], lightenGreen[1024], lightenBlue[1024];
bool tablesBuilt = false;

unsigned char* noise8 = nullptr;
Pixel15* noise15 = nullptr;
Pixel15* noiseTarget = nullptr;
std::size_t noisePixels = 0;
std::size_t noiseWidth = 0;

// v / (31 / k) in single precision, truncated; k = 0 gives 0.
int scaledDown(int v, int k)
{
    if (k == 0)
        return 0;
    const float step = 31.0f / static_cast<float>(k);
    return static_cast<int>(static_cast<float>(v) / step);
}

void buildTables()
{
    for (int v = 0; v < 32; ++v) {
        for (int k = 0; k < 32; ++k) {
            const int i = v * 32 + k;
            const auto d = static_cast<unsigned>(scaledDown(v, k));
            const auto l = static_cast<unsigned>(v + scaledDown(31 - v, k));
            darkenRed[i] = static_cast<Pixel15>(d << 10);
            darkenGreen[i] = static_cast<Pixel15>(d << 5);
            darkenBlue[i] = static_cast<Pixel15>(d);
            lightenRed[i] = static_cast<Pixel15>(l << 10);
            lightenGreen[i] = static_cast<Pixel15>(l << 5);
            lightenBlue[i] = static_cast<Pixel15>(l);
        }
    }
    tablesBuilt = true;
}

int clampLevel(int level) { return level < 0 ? 0 : (level > 31 ? 31 : level); }

// Three look-ups per pixel: the tables' column for this level, rows by component.
void convertScalar(Pixel15* p, std::size_t count, int k, const Pixel15* red, const Pixel15* green,
                   const Pixel15* blue)
{
    red += k;
    green += k;
    blue += k;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned v = p[i];
        p[i] = static_cast<Pixel15>(red[(v >> 5) & 0x3E0] | green[v & 0x3E0] | blue[(v & 0x1F) << 5]);
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define PYX_HAVE_AVX2_PATH 1
// The same look-ups 32 pixels at a time: the level's column of the table
// (32 component values) sits in two byte-shuffle registers, and each byte of
// an index vector picks its entry. Blue (low byte) and red (high byte) of a
// pixel are looked up together, green apart.
#define PYX_AVX2 __attribute__((target("avx2")))

PYX_AVX2 inline __m256i lookup32(__m256i x, __m256i low, __m256i high)
{
    // Bytes 0..15 index the low half, 16..31 the high half; the other shuffle
    // sees the top bit set and gives 0.
    const __m256i a = _mm256_shuffle_epi8(low, _mm256_adds_epu8(x, _mm256_set1_epi8(0x70)));
    const __m256i b = _mm256_shuffle_epi8(high, _mm256_sub_epi8(x, _mm256_set1_epi8(0x10)));
    return _mm256_or_si256(a, b);
}

PYX_AVX2 inline __m256i redBlueIndex(__m256i p)
{
    return _mm256_or_si256(_mm256_and_si256(p, _mm256_set1_epi16(0x001F)),
                           _mm256_and_si256(_mm256_srli_epi16(p, 2), _mm256_set1_epi16(0x1F00)));
}

PYX_AVX2 inline __m256i redBlueResult(__m256i v)
{
    return _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi16(0x001F)),
                           _mm256_and_si256(_mm256_slli_epi16(v, 2), _mm256_set1_epi16(0x7C00)));
}

PYX_AVX2 std::size_t convertAvx2(Pixel15* p, std::size_t count, const unsigned char* column)
{
    const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(column)));
    const __m256i high =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 16)));
    const __m256i five = _mm256_set1_epi16(0x1F);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        auto* a = reinterpret_cast<__m256i*>(p + i);
        auto* b = reinterpret_cast<__m256i*>(p + i + 16);
        const __m256i pa = _mm256_loadu_si256(a);
        const __m256i pb = _mm256_loadu_si256(b);
        const __m256i rbA = redBlueResult(lookup32(redBlueIndex(pa), low, high));
        const __m256i rbB = redBlueResult(lookup32(redBlueIndex(pb), low, high));
        const __m256i greens = _mm256_packus_epi16(_mm256_and_si256(_mm256_srli_epi16(pa, 5), five),
                                                   _mm256_and_si256(_mm256_srli_epi16(pb, 5), five));
        const __m256i g = lookup32(greens, low, high);
        const __m256i gA = _mm256_slli_epi16(_mm256_unpacklo_epi8(g, zero), 5);
        const __m256i gB = _mm256_slli_epi16(_mm256_unpackhi_epi8(g, zero), 5);
        _mm256_storeu_si256(a, _mm256_or_si256(rbA, gA));
        _mm256_storeu_si256(b, _mm256_or_si256(rbB, gB));
    }
    return i;
}

bool haveAvx2() { return pyx_cpuHasAvx2(); }
#endif

void convert(Pixel15* p, int count, int level, const Pixel15* red, const Pixel15* green, const Pixel15* blue)
{
    if (!tablesBuilt)
        buildTables();
    if (count <= 0)
        return;
    const int k = clampLevel(level);
    std::size_t done = 0;
#ifdef PYX_HAVE_AVX2_PATH
    if (haveAvx2()) {
        // The blue table holds the plain component values.
        unsigned char column[32];
        for (int v = 0; v < 32; ++v)
            column[v] = static_cast<unsigned char>(blue[v * 32 + k]);
        done = convertAvx2(p, static_cast<std::size_t>(count), column);
    }
#endif
    convertScalar(p + done, static_cast<std::size_t>(count) - done, k, red, green, blue);
}

void startFade(int channel, int period)
{
    FadeChannel& ch = fadeChannel[channel];
    ch.active = 0;  // never seen half-restarted by a step
    ch.period = period < 1 ? 1 : period;  // a period below one tick would never step
    ch.level = 31;
    ch.active = 1;
}

// Saturating add of packed RGB555 lanes in one machine word: red and blue of
// every lane are summed together, green apart; a carry out of a channel lands
// on the bit just above it and is spread back into an all-ones channel mask.
template <typename Word>
inline Word addSaturateWord(Word a, Word b, Word rbMask, Word gMask, Word rbCarry, Word gCarry)
{
    Word rb = (a & rbMask) + (b & rbMask);
    Word g = (a & gMask) + (b & gMask);
    Word c = (rb & rbCarry) >> 5;  // carries of bits 5 and 15 down to bits 0 and 10
    rb |= (c << 5) - c;            // each carry bit times 31
    c = (g & gCarry) >> 5;         // carry of bit 10 down to bit 5
    g |= (c << 5) - c;
    return (rb & rbMask) | (g & gMask);
}

// Four pixels per 64-bit word (memcpy loads: runs need no alignment). Built
// also for AVX2, where the compiler packs several such words per register.
// Not under ThreadSanitizer: the clones' resolver runs while the program is
// being relocated, before the sanitizer's run-time exists, and crashes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void addSaturateWords(unsigned char* d, const unsigned char* s, std::size_t words)
{
    for (std::size_t i = 0; i < words; ++i) {
        std::uint64_t a, b;
        std::memcpy(&a, d + 8 * i, 8);
        std::memcpy(&b, s + 8 * i, 8);
        a = addSaturateWord<std::uint64_t>(a, b, 0x7C1F7C1F7C1F7C1FULL, 0x03E003E003E003E0ULL,
                                           0x8020802080208020ULL, 0x0400040004000400ULL);
        std::memcpy(d + 8 * i, &a, 8);
    }
}

bool multipleOf(int x, int d) { return d == 0 ? x == 0 : x % d == 0; }

// The random draws of one noise picture, written into out (w x rows bytes,
// zeroed) when it is not null.
void drawNoise(int rowDivisor, int colDivisor, unsigned char* out, std::size_t w, std::size_t rows)
{
    for (std::size_t y = 0; y < rows; ++y) {
        if (!multipleOf(pyx_rand(), rowDivisor))
            continue;
        for (std::size_t x = 0; x < w; ++x)
            if (multipleOf(pyx_rand(), colDivisor)) {
                const int v = pyx_rand();
                if (out)
                    out[y * w + x] = static_cast<unsigned char>((v % 255) / 2 + 128);
            }
    }
}
}  // namespace

int pyx_darkenValue(int v, int k) { return scaledDown(v, k); }
int pyx_lightenValue(int v, int k) { return v + scaledDown(31 - v, k); }

void pyx_initPostEffects()
{
    buildTables();
    fadesEnabled = 1;
    std::free(noise8);
    std::free(noise15);
    noise8 = nullptr;
    noise15 = nullptr;
    noisePixels = E.xres > 0 && E.yres > 0 ? static_cast<std::size_t>(E.xres) * static_cast<std::size_t>(E.yres) : 0;
    noiseWidth = noisePixels > 0 ? static_cast<std::size_t>(E.xres) : 0;
    const std::size_t blocks = noisePixels > 0 ? noisePixels : 1;
    noise8 = static_cast<unsigned char*>(std::malloc(blocks));
    noise15 = static_cast<Pixel15*>(std::malloc(blocks * sizeof(Pixel15)));
    if (!noise8 || !noise15)
        pyx_fatalError("malloc failure - noisbufer in init a la con\n");
    noiseTarget = E.frameBuffer;
}

void pyx_startFadeToWhite(int period) { startFade(FADE_TO_WHITE, period); }
void pyx_startFadeFromWhite(int period) { startFade(FADE_FROM_WHITE, period); }
void pyx_startFadeFromBlack(int period) { startFade(FADE_FROM_BLACK, period); }
void pyx_startFadeToBlack(int period) { startFade(FADE_TO_BLACK, period); }

void pyx_applyFades()
{
    // The 3dfx device has no back buffer to fade, except the one the
    // sequence gives it.
    if (!E.frameBuffer || E.xres <= 0 || E.yres <= 0)
        return;
    const int n = E.xres * E.yres;
    Pixel15* f = E.frameBuffer;
    if (fadeChannel[FADE_TO_WHITE].active)
        pyx_lighten(f, n, 31 - fadeChannel[FADE_TO_WHITE].level);
    if (fadeChannel[FADE_FROM_WHITE].active)
        pyx_lighten(f, n, fadeChannel[FADE_FROM_WHITE].level);
    if (fadeChannel[FADE_FROM_BLACK].active)
        pyx_darken(f, n, 31 - fadeChannel[FADE_FROM_BLACK].level);
    if (fadeChannel[FADE_TO_BLACK].active)
        pyx_darken(f, n, fadeChannel[FADE_TO_BLACK].level);
}

void pyx_darken(Pixel15* pixels, int count, int level)
{
    convert(pixels, count, level, darkenRed, darkenGreen, darkenBlue);
}

void pyx_lighten(Pixel15* pixels, int count, int level)
{
    convert(pixels, count, level, lightenRed, lightenGreen, lightenBlue);
}

void addSaturate(Pixel15* dst, const Pixel15* src, int count)
{
    if (count <= 0)
        return;
    std::size_t n = static_cast<std::size_t>(count);
    auto* d = reinterpret_cast<unsigned char*>(dst);
    auto* s = reinterpret_cast<const unsigned char*>(src);

    // Four pixels per 64-bit word.
    const std::size_t words = n / 4;
    addSaturateWords(d, s, words);
    n -= words * 4;
    d += words * 8;
    s += words * 8;
    // Then two per 32-bit word, then the odd last pixel alone.
    if (n >= 2) {
        std::uint32_t a, b;
        std::memcpy(&a, d, 4);
        std::memcpy(&b, s, 4);
        a = addSaturateWord<std::uint32_t>(a, b, 0x7C1F7C1Fu, 0x03E003E0u, 0x80208020u, 0x04000400u);
        std::memcpy(d, &a, 4);
        n -= 2;
        d += 4;
        s += 4;
    }
    if (n == 1) {
        std::uint16_t a, b;
        std::memcpy(&a, d, 2);
        std::memcpy(&b, s, 2);
        a = static_cast<std::uint16_t>(addSaturateWord<std::uint32_t>(a, b, 0x7C1Fu, 0x03E0u, 0x8020u, 0x0400u));
        std::memcpy(d, &a, 2);
    }
}

void pyx_addBlitRect(Pixel15* dst, const Pixel15* src, int dstWidth, int /*dstHeight*/, int srcWidth,
                     int /*srcHeight*/, int dstX, int dstY, int srcX, int srcY, int width, int height)
{
    for (int r = 0; r < height; ++r) {
        Pixel15* to = dst + static_cast<std::ptrdiff_t>(dstY + r) * dstWidth + dstX;
        const Pixel15* from = src + static_cast<std::ptrdiff_t>(srcY + r) * srcWidth + srcX;
        addSaturate(to, from, width);
    }
}

void pyx_skipNoise(int rowDivisor, int colDivisor)
{
    if (!noise8 || !noise15 || !noiseTarget || noisePixels == 0)
        return;
    drawNoise(rowDivisor, colDivisor, nullptr, noiseWidth, noisePixels / noiseWidth);
}

void pyx_addNoise(int rowDivisor, int colDivisor)
{
    if (!noise8 || !noise15 || !noiseTarget || noisePixels == 0)
        return;
    const std::size_t w = noiseWidth;
    const std::size_t rows = noisePixels / w;

    std::memset(noise8, 0, noisePixels);
    drawNoise(rowDivisor, colDivisor, noise8, w, rows);

    // Box blur over the buffer as one long line: the window i-4 .. i+3, kept
    // as a running sum; bytes outside the buffer count as 0.
    unsigned sum = 0;
    for (std::size_t i = 0; i < 3 && i < noisePixels; ++i)
        sum += noise8[i];
    for (std::size_t i = 0; i < noisePixels; ++i) {
        if (i + 3 < noisePixels)
            sum += noise8[i + 3];
        if (i >= 5)
            sum -= noise8[i - 5];
        const unsigned v = sum >> 6;
        noise15[i] = static_cast<Pixel15>(v | (v << 5) | (v << 10));
    }
    addSaturate(noiseTarget, noise15, static_cast<int>(noisePixels));
}
