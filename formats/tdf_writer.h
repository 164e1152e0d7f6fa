// tdf_writer.h: .3DF texture files, the 3dfx card's textures.
//
//   "3df v1.1\n"
//   format name ("rgb565\n", "p8\n", ...)
//   "lod range: S L\n"       longer side of the smallest and the largest level
//   "aspect ratio: W H\n"    width : height, 8 1 to 1 8
//   table                    yiq, ayiq8422: NCC table, 40 big-endian 16-bit words
//                            p8, ap88: palette, 256 big-endian words 0x00RRGGBB
//   texels                   every level from L down to S, row by row; a level
//                            of longer side n has max(1, n / ratio) on the other;
//                            one byte a texel, or a big-endian word for 16-bit formats
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tdf {

enum class Format { rgb332, yiq, a8, i8, ai44, p8, argb8332, ayiq8422, rgb565, argb1555, argb4444, ai88, ap88 };

// The name the header gives the format ("rgb565").
const char* formatName(Format f);
// Bytes the format's table takes: 80, 1024 or 0.
int tableBytes(Format f);

// A whole file. levels[0] is the largest; 8-bit formats take texels up to 255.
// Throws std::invalid_argument when a level of detail is not a power of two in
// 1..256 or out of order, the aspect ratio is not one of the seven, the table
// has the wrong size, or the levels are not exactly those the header describes.
std::string write(Format format, int lodSmall, int lodLarge, int aspectW, int aspectH, const std::string& table,
                  const std::vector<std::vector<std::uint16_t>>& levels);

// A square RGB565 texture of side `size` with its levels down to side
// `smallestSize`, each level a 2 x 2 box filter of the one above (each 5:6:5
// channel averaged, rounded).
std::vector<std::vector<std::uint16_t>> mipmaps565(int size, const std::vector<std::uint16_t>& largest, int smallestSize);
std::string rgb565(int size, const std::vector<std::uint16_t>& largest, int smallestSize);

// 8-bit components to RGB565 by dropping the low bits.
inline std::uint16_t pack565(int r, int g, int b) {
    return std::uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The p8 / ap88 table of a 768-byte r, g, b palette.
std::string paletteTable(const std::array<std::uint8_t, 768>& palette);

}  // namespace tdf
