// image_fx.cpp: the image-effect library's tables and its whole-picture
// effects.
#include "effects/image_fx.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/fatal.h"
#include "engine/state.h"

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
// for AVX2 as well, chosen at load time where the processor has it.
// (Not under ThreadSanitizer: the clones' resolver runs while the program is
// being relocated, before the sanitizer's run-time exists, and crashes.)
#if !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void crossFadeProducts(const Pixel32* first, const Pixel32* second, Pixel32* out, std::uint32_t ka, int count)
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
            float t = std::atan2(fy, fx) * 180.0f / 3.14159265359f;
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
        const float s = std::sin(radians(static_cast<float>(a)));
        const float c = std::cos(radians(static_cast<float>(a)));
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
        twirlAmount[j] = j < 824 ? 64 - static_cast<std::int32_t>(64.0f * std::sin(radians(static_cast<float>(j)))) : 0;
    twirlWidth = w;
    twirlHeight = h;
    twirlMaxDistance = maxDistance;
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

void Twirl(Pixel15* out, const Pixel15* source, const std::int32_t* polar, const std::int32_t* amounts,
           const std::int32_t* wrap, const std::int32_t* offsets, int count)
{
    for (int k = 0; k < count; ++k) {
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
