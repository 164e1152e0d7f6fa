// .3DF texture files: the exact bytes of small files, the mip levels of the
// 565 box filter, palettes, non-square level sizes and refused arguments.
#include "formats/tdf_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using Levels = std::vector<std::vector<std::uint16_t>>;

// Each int becomes one char, so values above 127 keep their low eight bits as the byte.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += char(v);
    return s;
}

// High byte first: 0xA0B0 becomes A0 then B0.
std::string bigEndian(const std::vector<std::uint16_t>& words) {
    std::string s;
    for (std::uint16_t w : words) s += bytes({w >> 8, w & 0xFF});
    return s;
}

// Red takes the top 5 bits, green the middle 6 and blue the low 5, so c565(31, 63, 0) is 0xFFE0.
std::uint16_t c565(int r, int g, int b) { return std::uint16_t(r << 11 | g << 5 | b); }

TEST(TdfWriter, SmallRgb565FileByteForByte) {
    std::vector<std::uint16_t> top(16);
    for (int i = 0; i < 16; ++i) top[size_t(i)] = std::uint16_t(0x0100 + i);
    const std::string file =
        tdf::write(tdf::Format::rgb565, 1, 4, 1, 1, "", {top, {0xA0B0, 0xA1B1, 0xA2B2, 0xA3B3}, {0xFFFE}});
    // Four header lines come first, then each level's texels as big-endian words in the order
    // given.
    const std::string expected = "3df v1.1\nrgb565\nlod range: 1 4\naspect ratio: 1 1\n" +
                                 bytes({1, 0, 1, 1, 1, 2, 1, 3, 1, 4, 1, 5, 1, 6, 1, 7,
                                        1, 8, 1, 9, 1, 10, 1, 11, 1, 12, 1, 13, 1, 14, 1, 15}) +
                                 bytes({0xA0, 0xB0, 0xA1, 0xB1, 0xA2, 0xB2, 0xA3, 0xB3}) + bytes({0xFF, 0xFE});
    EXPECT_EQ(file, expected);
}

TEST(TdfWriter, Rgb565LevelsAreRoundedBoxFiltersPerChannel) {
    // Four 2 x 2 blocks: sums that round up (7/4, 3/4, 2/4) and down (1/4),
    // full-scale channels that must not spill into their neighbours, and one
    // red of 31 among zeros.
    const std::uint16_t W = 0xFFFF;
    const std::vector<std::uint16_t> top = {
        c565(1, 0, 1),   c565(2, 0, 1),  W,               W,
        c565(2, 0, 1),   c565(2, 1, 0),  W,               W,
        c565(31, 63, 0), c565(0, 63, 0), c565(0, 1, 31),  c565(0, 1, 31),
        c565(0, 0, 0),   c565(0, 0, 1),  c565(0, 0, 31),  c565(0, 0, 30),
    };
    // Block sums divided by 4 and rounded half up: the top-left block has red 7/4 giving 2, green
    // 1/4 giving 0 and blue 3/4 giving 1; the bottom-left has red 31/4 giving 8, green 126/4
    // giving 32 and blue 1/4 giving 0; the bottom-right has green 2/4 giving 1 and blue 123/4
    // giving 31; the all-ones block stays 0xFFFF.
    const std::vector<std::uint16_t> mid = {c565(2, 0, 1), W, c565(8, 32, 0), c565(0, 1, 31)};
    // The mid level filtered again: red 41/4 gives 10, green 96/4 gives 24 and blue 63/4 gives 16.
    const std::vector<std::uint16_t> one = {c565(10, 24, 16)};
    // The last argument is the smallest LOD kept; 1 filters all the way down to a single texel.
    EXPECT_EQ(tdf::rgb565(4, top, 1),
              "3df v1.1\nrgb565\nlod range: 1 4\naspect ratio: 1 1\n" + bigEndian(top) + bigEndian(mid) + bigEndian(one));
    // Stopping early keeps only the levels asked for.
    EXPECT_EQ(tdf::rgb565(4, top, 2), "3df v1.1\nrgb565\nlod range: 2 4\naspect ratio: 1 1\n" + bigEndian(top) + bigEndian(mid));

    // A full 256 texture has nine levels; a flat colour stays that colour in all.
    const std::uint16_t flat = c565(17, 40, 9);
    // Side 256 down to 1 makes nine levels, level k holding 65536 >> 2k texels.
    const Levels all = tdf::mipmaps565(256, std::vector<std::uint16_t>(65536, flat), 1);
    ASSERT_EQ(all.size(), 9u);
    for (size_t k = 0; k < all.size(); ++k) EXPECT_EQ(all[k], std::vector<std::uint16_t>(size_t(65536 >> (2 * k)), flat)) << k;
    const std::string header = "3df v1.1\nrgb565\nlod range: 1 256\naspect ratio: 1 1\n";
    // 65536 + 16384 + ... + 1 = 87381 texels, two bytes each.
    EXPECT_EQ(tdf::rgb565(256, all[0], 1).size(), header.size() + 2 * 87381);
}

TEST(TdfWriter, PalettedFileCarriesItsPaletteAsBigEndianWords) {
    std::array<std::uint8_t, 768> pal{};
    for (int i = 0; i < 256; ++i) {
        pal[size_t(3 * i)] = std::uint8_t(i);
        pal[size_t(3 * i + 1)] = std::uint8_t(255 - i);
        pal[size_t(3 * i + 2)] = std::uint8_t(i * 7);
    }
    std::vector<std::uint16_t> top(16);
    for (int i = 0; i < 16; ++i) top[size_t(i)] = std::uint16_t(i * 17);
    // LOD 2 to 4 means two levels: 16 texels and then 4.
    const std::string file = tdf::write(tdf::Format::p8, 2, 4, 1, 1, tdf::paletteTable(pal), {top, {255, 0, 128, 7}});
    const std::string header = "3df v1.1\np8\nlod range: 2 4\naspect ratio: 1 1\n";
    // The palette table is 256 entries of four bytes, and each p8 texel is one byte.
    ASSERT_EQ(file.size(), header.size() + 1024 + 16 + 4);
    EXPECT_EQ(file.substr(0, header.size()), header);
    // Each entry is a zero byte and then r, g, b: entry 0 is (0, 255, 0) and entry 1 is (1, 254,
    // 7).
    EXPECT_EQ(file.substr(header.size(), 8), bytes({0, 0, 255, 0, 0, 1, 254, 7}));
    // The last entry is 255, 0 and 255 * 7 modulo 256 = 249.
    EXPECT_EQ(file.substr(header.size() + 1020, 4), bytes({0, 255, 0, 249}));
    EXPECT_EQ(file.substr(header.size() + 1024),
              bytes({0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255, 255, 0, 128, 7}));
}

// The short side stops at one texel while the long side keeps halving: at 8:1 the levels are 16x2,
// 8x1, 4x1, 2x1 and 1x1.
TEST(TdfWriter, NonSquareLevelsKeepTheirAspectDownToOneTexel) {
    struct Case { int w, h, small, large; std::vector<int> texels; };
    const Case cases[] = {
        {2, 1, 1, 8, {8 * 4, 4 * 2, 2 * 1, 1}},
        {1, 2, 1, 8, {4 * 8, 2 * 4, 1 * 2, 1}},
        {8, 1, 1, 16, {16 * 2, 8 * 1, 4 * 1, 2 * 1, 1}},
        {1, 4, 2, 4, {1 * 4, 1 * 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + ":" + std::to_string(c.h));
        Levels levels;
        size_t total = 0;
        for (int n : c.texels) {
            // Each level is filled with its 1-based index, so the output shows the order the
            // levels were written in.
            levels.emplace_back(size_t(n), std::uint16_t(levels.size() + 1));
            total += size_t(n);
        }
        const auto header = [&c](const std::string& format) {
            return "3df v1.1\n" + format + "\nlod range: " + std::to_string(c.small) + " " + std::to_string(c.large) +
                   "\naspect ratio: " + std::to_string(c.w) + " " + std::to_string(c.h) + "\n";
        };
        const std::string wide = tdf::write(tdf::Format::argb4444, c.small, c.large, c.w, c.h, "", levels);
        EXPECT_EQ(wide.substr(0, header("argb4444").size()), header("argb4444"));
        // argb4444 stores two bytes per texel.
        EXPECT_EQ(wide.size(), header("argb4444").size() + 2 * total);
        // The last level is the smallest, its texels last.
        EXPECT_EQ(wide.back(), char(levels.size()));
        EXPECT_EQ(tdf::write(tdf::Format::i8, c.small, c.large, c.w, c.h, "", levels), header("i8") + [&] {
            std::string texels;
            // &level - &levels[0] is the level's index, so each i8 level is a run of single bytes
            // holding its index plus 1.
            for (const auto& level : levels) texels += std::string(level.size(), char(&level - &levels[0] + 1));
            return texels;
        }());
        // One texel too many in the largest level no longer matches the aspect and LOD, so the
        // writer refuses it.
        levels.front().push_back(0);
        EXPECT_THROW(tdf::write(tdf::Format::i8, c.small, c.large, c.w, c.h, "", levels), std::invalid_argument);
    }
}

TEST(TdfWriter, InconsistentArgumentsAreRefused) {
    // 4x4, 2x2 and 1x1 levels, which match LOD 1 to 4 at 1:1.
    const Levels square = {std::vector<std::uint16_t>(16), std::vector<std::uint16_t>(4), std::vector<std::uint16_t>(1)};
    const std::string palette(1024, '\0');
    using tdf::Format;
    struct Case { const char* what; std::function<void()> call; };
    // Each call below changes one argument or level list from a call that would otherwise be
    // accepted.
    const Case cases[] = {
        {"smallest level of 3", [&] { tdf::write(Format::rgb565, 3, 4, 1, 1, "", {square[0], square[1]}); }},
        {"smallest level of 0", [&] { tdf::write(Format::rgb565, 0, 4, 1, 1, "", square); }},
        {"largest level of 512", [&] { tdf::write(Format::rgb565, 256, 512, 1, 1, "", {}); }},
        {"smallest above largest", [&] { tdf::write(Format::rgb565, 8, 4, 1, 1, "", square); }},
        {"aspect 3 1", [&] { tdf::write(Format::rgb565, 1, 4, 3, 1, "", square); }},
        {"aspect 2 2", [&] { tdf::write(Format::rgb565, 1, 4, 2, 2, "", square); }},
        {"aspect 16 1", [&] { tdf::write(Format::rgb565, 1, 4, 16, 1, "", square); }},
        {"aspect 0 1", [&] { tdf::write(Format::rgb565, 1, 4, 0, 1, "", square); }},
        {"p8 without palette", [&] { tdf::write(Format::p8, 1, 4, 1, 1, "", square); }},
        {"ap88 with an NCC table", [&] { tdf::write(Format::ap88, 1, 4, 1, 1, std::string(80, '\0'), square); }},
        {"yiq with a palette", [&] { tdf::write(Format::yiq, 1, 4, 1, 1, palette, square); }},
        {"rgb565 with a palette", [&] { tdf::write(Format::rgb565, 1, 4, 1, 1, palette, square); }},
        {"a level missing", [&] { tdf::write(Format::rgb565, 1, 4, 1, 1, "", {square[0], square[1]}); }},
        {"a level too many", [&] { tdf::write(Format::rgb565, 2, 4, 1, 1, "", square); }},
        {"levels in the wrong order", [&] { tdf::write(Format::rgb565, 1, 4, 1, 1, "", {square[2], square[1], square[0]}); }},
        {"8-bit texel of 256", [&] { tdf::write(Format::i8, 1, 1, 1, 1, "", Levels{std::vector<std::uint16_t>{256}}); }},
        {"filtered side of 3", [] { tdf::rgb565(3, std::vector<std::uint16_t>(9), 1); }},
        {"filtered largest level short", [] { tdf::rgb565(4, std::vector<std::uint16_t>(15), 1); }},
        {"filtered down past the top", [] { tdf::rgb565(4, std::vector<std::uint16_t>(16), 8); }},
        {"filtered down to 0", [] { tdf::rgb565(4, std::vector<std::uint16_t>(16), 0); }},
    };
    // Every case must throw std::invalid_argument; the label names the case that did not.
    for (const Case& c : cases) EXPECT_THROW(c.call(), std::invalid_argument) << c.what;
    // The same arguments in order are accepted.
    EXPECT_NO_THROW(tdf::write(Format::p8, 1, 4, 1, 1, palette, square));
    EXPECT_NO_THROW(tdf::write(Format::ayiq8422, 1, 4, 1, 1, std::string(80, '\0'), square));
    EXPECT_NO_THROW(tdf::write(Format::i8, 1, 1, 1, 1, "", Levels{std::vector<std::uint16_t>{255}}));
}

}  // namespace
