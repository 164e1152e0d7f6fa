// types.h: the pixel type shared by every subsystem.
#pragma once
#include <cstdint>

// One RGB555 pixel: red in bits 10-14, green 5-9, blue 0-4, bit 15 unused.
using Pixel15 = std::uint16_t;

inline constexpr Pixel15 pyx_rgb15(int r8, int g8, int b8)
{
    return static_cast<Pixel15>(((r8 >> 3) << 10) | ((g8 >> 3) << 5) | (b8 >> 3));
}
