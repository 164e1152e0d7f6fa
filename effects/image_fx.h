// image_fx.h: the image-effect library: cross-fades through a product table
// (Transparence), mask-driven cross-fade and fade to white (MaskTransparence,
// DisparitionSaturation), the radial twist (Twirl) and the half-and-half mix
// of two RGB555 runs (AverageRuns). The tables are built once at engine
// start-up and live until the process ends.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/types.h"

// One pixel of a 32-bit picture: blue, green, red as 0..255, a zero byte.
struct Pixel32 {
    std::uint8_t blue, green, red, zero;
};
static_assert(sizeof(Pixel32) == 4, "Pixel32 is four bytes");

inline Pixel32 pyx_toPixel32(Pixel15 p)
{
    return Pixel32{static_cast<std::uint8_t>((p & 31) << 3), static_cast<std::uint8_t>(((p >> 5) & 31) << 3),
                   static_cast<std::uint8_t>(((p >> 10) & 31) << 3), 0};
}
inline Pixel15 pyx_fromPixel32(Pixel32 p)
{
    return static_cast<Pixel15>(((p.red >> 3) << 10) | ((p.green >> 3) << 5) | (p.blue >> 3));
}
// Whole pictures of count pixels in each direction.
void pyx_convertTo32(Pixel32* out, const Pixel15* in, int count);
void pyx_convertFrom32(Pixel15* out, const Pixel32* in, int count);

// The library's tables. The allocated ones are null until built.
extern std::uint8_t* productTable;   // 256 x 256: [a][b] = a * b / 256
extern std::uint8_t* clampTable;     // 512: min(i, 255)
extern std::uint8_t* fadeState;      // one byte per display pixel
extern std::int32_t* polarTable;     // per display pixel: distance, angle (degrees)
extern std::int32_t* twirlOffsets;   // 360 x 256 pixel indices
extern std::int32_t angleWrap[1440];  // (k mod 360) * 256
extern std::int32_t twirlAmount[1024];  // twist in degrees by distance

inline constexpr int kTwirlOffsetsCount = 360 * 256;

// Sets the tables to none and builds them for the display (xres x yres);
// any failure is fatal ("Init failure - <initializer>\n").
void InitializeImageEffects();
// Each returns 0, or -1 when an allocation fails; a table that already
// exists is reused.
int InitializeTransparence();
int InitializeDisparitionSaturation(int n);
int InitializeMaskTransparence(int n);
int InitializeTwirl(int w, int h);
// True when Twirl may run over a w x h picture with amounts = twirlAmount +
// offset: the tables exist, were built for that size, and every distance they
// hold plus the offset stays inside twirlAmount (and each distance inside a
// row of twirlOffsets). A display whose corner lies more than 200 pixels from
// its centre, such as the 640 x 480 of the 3dfx device, never fits 320 x 240.
bool pyx_twirlFits(int w, int h, int offset);

// out = table[first][level] + table[second][255 - level], per byte.
void Transparence(const Pixel32* first, const Pixel32* second, Pixel32* out, int level, int count,
                  const std::uint8_t* table);
// Masked cross-fade from second to first; mask is stepped in place.
void MaskTransparence(const Pixel32* first, const Pixel32* second, std::uint8_t* mask, Pixel32* out,
                      int count);
// Masked fade to white; mask is stepped in place.
void DisparitionSaturation(const Pixel32* source, std::uint8_t* mask, Pixel32* out, int count);
// Radial twist of an RGB555 picture of count pixels.
void Twirl(Pixel15* out, const Pixel15* source, const std::int32_t* polar, const std::int32_t* amounts,
           const std::int32_t* wrap, const std::int32_t* offsets, int count);
// out = half of first + half of second, two pixels per 32-bit word; out may
// be first or second. With an odd count the last pixel is left as it was.
void AverageRuns(const Pixel15* first, const Pixel15* second, Pixel15* out, int count);

// Test support: the allocator the initializers use (malloc by default), and
// releasing every table so a test can build them again.
void pyx_setImageFxAllocator(void* (*allocate)(std::size_t));
void pyx_releaseImageEffects();
