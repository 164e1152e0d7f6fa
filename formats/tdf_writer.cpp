// tdf_writer.cpp: .3DF texture files: text header, table, mip levels.
#include "formats/tdf_writer.h"

#include <algorithm>
#include <stdexcept>

namespace tdf {
namespace {

// n & (n - 1) clears the lowest set bit, so the result is zero only when exactly one bit is set.
// 64 passes; 96 (binary 1100000) leaves 64 and fails; 512 is refused by the range.
bool powerOfTwoLod(int n) { return n >= 1 && n <= 256 && (n & (n - 1)) == 0; }

void bad(const std::string& what) { throw std::invalid_argument("3df: " + what); }

// This depends on the enumerator order: argb8332 and every enumerator after it are the 16-bit
// formats.
bool sixteenBits(Format f) { return f >= Format::argb8332; }

}  // namespace

// The array is indexed by the enumerator's value, so the names must keep the order of Format.
const char* formatName(Format f) {
    static const char* const names[] = {"rgb332", "yiq", "a8", "i8", "ai44", "p8", "argb8332",
                                        "ayiq8422", "rgb565", "argb1555", "argb4444", "ai88", "ap88"};
    return names[int(f)];
}

int tableBytes(Format f) {
    if (f == Format::yiq || f == Format::ayiq8422) return 80;
    if (f == Format::p8 || f == Format::ap88) return 1024;
    return 0;
}

std::string write(Format format, int lodSmall, int lodLarge, int aspectW, int aspectH, const std::string& table,
                  const std::vector<std::vector<std::uint16_t>>& levels) {
    // All checks run before any byte is produced, so a call either returns a complete file or
    // throws.
    if (!powerOfTwoLod(lodSmall) || !powerOfTwoLod(lodLarge) || lodSmall > lodLarge)
        bad("lod range " + std::to_string(lodSmall) + " " + std::to_string(lodLarge));
    // One side is 1, the other 1, 2, 4 or 8.
    const int ratio = aspectW == 1 ? aspectH : aspectH == 1 ? aspectW : 0;
    // ratio is the longer side over the shorter. It stays 0 when neither side is 1 (for example 2
    // by 4), and 3 is refused too.
    if (ratio != 1 && ratio != 2 && ratio != 4 && ratio != 8)
        bad("aspect ratio " + std::to_string(aspectW) + " " + std::to_string(aspectH));
    if (int(table.size()) != tableBytes(format))
        bad(std::string(formatName(format)) + " table of " + std::to_string(table.size()) + " bytes");
    size_t count = 0;
    // Counts the levels by halving from the largest to the smallest. With lodLarge 256 and
    // lodSmall 8 this gives 256, 128, 64, 32, 16 and 8, which is 6 levels.
    for (int n = lodLarge; n >= lodSmall; n /= 2) ++count;
    if (levels.size() != count) bad(std::to_string(levels.size()) + " levels for " + std::to_string(count));

    std::string o = "3df v1.1\n" + std::string(formatName(format)) + "\nlod range: " + std::to_string(lodSmall) + " " +
                    std::to_string(lodLarge) + "\naspect ratio: " + std::to_string(aspectW) + " " + std::to_string(aspectH) +
                    "\n" + table;
    const bool wide = sixteenBits(format);
    int n = lodLarge;
    for (const std::vector<std::uint16_t>& level : levels) {
        // The short side is floored at 1. With ratio 8 and n 4, n / ratio is 0, so the level holds
        // 4 texels, not 0. The count is the same for W:H and H:W.
        const size_t texels = size_t(n) * size_t(std::max(1, n / ratio));
        if (level.size() != texels)
            bad("level " + std::to_string(n) + " of " + std::to_string(level.size()) + " texels, not " + std::to_string(texels));
        for (std::uint16_t t : level) {
            if (wide) {
                // A 16-bit texel is written high byte first, making it big-endian.
                o += char(t >> 8);
                o += char(t & 0xFF);
            } else {
                // A value above 255 is refused rather than truncated, because only one byte per
                // texel is written.
                if (t > 0xFF) bad("texel above 255 in an 8-bit format");
                o += char(t);
            }
        }
        n /= 2;
    }
    return o;
}

std::vector<std::vector<std::uint16_t>> mipmaps565(int size, const std::vector<std::uint16_t>& largest, int smallestSize) {
    if (!powerOfTwoLod(size) || !powerOfTwoLod(smallestSize) || smallestSize > size)
        bad("levels " + std::to_string(size) + " down to " + std::to_string(smallestSize));
    if (largest.size() != size_t(size) * size_t(size)) bad("largest level of " + std::to_string(largest.size()) + " texels");
    std::vector<std::vector<std::uint16_t>> levels{largest};
    // Each pass reads the previous level, of side 2n, and appends a level of side n until
    // smallestSize is reached. So 64 down to 16 yields levels of side 64, 32 and 16.
    for (int n = size / 2; n >= smallestSize; n /= 2) {
        const std::vector<std::uint16_t>& up = levels.back();
        std::vector<std::uint16_t> level(size_t(n) * size_t(n));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Index of the top-left texel of the 2 x 2 block in the level of side 2n: row 2y
                // times the width 2n, plus column 2x.
                const size_t at = size_t(2 * y) * size_t(2 * n) + size_t(2 * x);
                const std::uint16_t q[4] = {up[at], up[at + 1], up[at + size_t(2 * n)], up[at + size_t(2 * n) + 1]};
                // Starting each sum at 2 makes the division by 4 round to nearest. Red fields 1,
                // 1, 1 and 2 give 7, so 1. Fields 1, 2, 2 and 2 give 9, so 2. The largest sums,
                // 126 and 254, still divide back to 31 and 63.
                int r = 2, g = 2, b = 2;
                for (std::uint16_t t : q) {
                    r += t >> 11;
                    g += (t >> 5) & 63;
                    b += t & 31;
                }
                level[size_t(y * n + x)] = std::uint16_t(((r / 4) << 11) | ((g / 4) << 5) | (b / 4));
            }
        levels.push_back(std::move(level));
    }
    return levels;
}

std::string rgb565(int size, const std::vector<std::uint16_t>& largest, int smallestSize) {
    // The texture is square, so the aspect is 1:1, and rgb565 takes an empty table.
    return write(Format::rgb565, smallestSize, size, 1, 1, "", mipmaps565(size, largest, smallestSize));
}

std::string paletteTable(const std::array<std::uint8_t, 768>& palette) {
    std::string o;
    for (size_t i = 0; i < 256; ++i) {
        // Each entry becomes the bytes 0, r, g, b, which is the big-endian word 0x00RRGGBB. 256
        // entries give the 1024 bytes that tableBytes requires for p8 and ap88.
        o += '\0';
        o += char(palette[3 * i]);
        o += char(palette[3 * i + 1]);
        o += char(palette[3 * i + 2]);
    }
    return o;
}

}  // namespace tdf
