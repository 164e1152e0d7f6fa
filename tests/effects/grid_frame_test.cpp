// The whole-frame grid fill against its definition, the 40 x 30 blocks of
// fillGridBlock: the same pixels for grids of every kind (small steps, wide
// random coordinates, corners at the ends of the 32-bit range whose
// differences overflow 32 bits), and the block fill again when the frame
// shares memory with what it reads.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "effects/grid.h"
#include "engine/state.h"

namespace {

struct GridFrame : ::testing::Test {
    std::mt19937 rng{99};
    std::vector<std::uint8_t> texture = std::vector<std::uint8_t>(65536);
    std::vector<Pixel15> clut = std::vector<Pixel15>(kClutEntries);
    std::vector<Pixel15> frame = std::vector<Pixel15>(320 * 240);
    Pixel15* savedFrame = nullptr;
    void SetUp() override
    {
        savedFrame = E.frameBuffer;
        for (auto& t : texture)
            t = static_cast<std::uint8_t>(rng());
        for (auto& c : clut)
            c = static_cast<Pixel15>(rng());
    }
    void TearDown() override { E.frameBuffer = savedFrame; }

    std::vector<Pixel15> blockByBlock(const Grid& grid, const std::uint8_t* tex, const Pixel15* cl)
    {
        std::vector<Pixel15> want(320 * 240, 0x5A5A);
        for (int j = 0; j < 30; ++j)
            for (int i = 0; i < 40; ++i)
                fillGridBlock(grid, i, j, want.data() + 8 * j * 320 + 8 * i, tex, cl);
        return want;
    }
    void expectSameAsBlocks(const Grid& grid, const char* what)
    {
        std::fill(frame.begin(), frame.end(), 0x5A5A);
        E.frameBuffer = frame.data();
        drawGrid(grid, texture.data(), clut.data());
        const std::vector<Pixel15> want = blockByBlock(grid, texture.data(), clut.data());
        for (int k = 0; k < 320 * 240; ++k)
            ASSERT_EQ(frame[k], want[k]) << what << ": pixel (" << k % 320 << ", " << k / 320 << ")";
    }
};

TEST_F(GridFrame, SamePixelsAsTheBlockFill)
{
    Grid grid{};
    // A smooth tunnel-like grid.
    for (int j = 0; j < kGridRows; ++j)
        for (int i = 0; i < kGridColumns; ++i)
            grid.at(i, j) = GridPoint{i * 1500 + j * 300, j * 1700 - i * 200, 20000 + i * 300 - j * 250};
    expectSameAsBlocks(grid, "smooth");
    // Small random steps around negative coordinates: steps that truncate
    // toward zero both ways.
    for (auto& p : grid.point)
        p = GridPoint{-70000 + static_cast<std::int32_t>(rng() % 4001) - 2000,
                      static_cast<std::int32_t>(rng() % 63) - 31, -static_cast<std::int32_t>(rng() % 100000)};
    expectSameAsBlocks(grid, "small steps");
    // Any 32-bit values: differences up to 33 bits, edges that wrap.
    for (int round = 0; round < 3; ++round) {
        for (auto& p : grid.point)
            p = GridPoint{static_cast<std::int32_t>(rng()), static_cast<std::int32_t>(rng()),
                          static_cast<std::int32_t>(rng())};
        expectSameAsBlocks(grid, "random");
    }
    // Corners at the ends of the range, alternating.
    for (int j = 0; j < kGridRows; ++j)
        for (int i = 0; i < kGridColumns; ++i) {
            const bool odd = ((i + j) & 1) != 0;
            grid.at(i, j) = GridPoint{odd ? INT_MAX : INT_MIN, odd ? INT_MIN : INT_MAX - 7,
                                      (i % 3 == 0) ? INT_MIN + 3 : INT_MAX};
        }
    expectSameAsBlocks(grid, "extremes");
}

// Grids whose 64-pixel sets (32 pixels of two rows) read texels from a
// small texture window, and grids that leave the window in places: rows and
// columns crossing 255 -> 0, windows at the right edge of the texture,
// corners that fit while pixels between them do not, and steep blocks next
// to smooth ones.
TEST_F(GridFrame, TexelWindowsMatchTheBlockFill)
{
    struct Case {
        const char* what;
        GridPoint (*point)(int i, int j);
    };
    static const Case cases[] = {
        {"gentle slope", [](int i, int j) { return GridPoint{i * 1100 + j * 90, j * 400 - i * 30, 9000 + i * 64}; }},
        {"rows wrap 255 -> 0",
         [](int i, int j) { return GridPoint{i * 700, 0xFF00 - 3 * 256 + j * 300 + i * 20, 40000 - j * 500}; }},
        {"columns wrap 255 -> 0",
         [](int i, int j) { return GridPoint{0xF000 + i * 900 + j * 40, j * 500, 1000 + i * 900}; }},
        {"both wrap, going down and left",
         [](int i, int j) { return GridPoint{0x10200 - i * 800 - j * 60, 0x300 - j * 350 - i * 25, -i * 700}; }},
        {"right edge of the texture",
         [](int i, int j) { return GridPoint{0xE800 + (i % 4) * 1200 + j * 8, 0x5000 + j * 150, 0x7700}; }},
        {"corners fit, pixels between do not",
         [](int i, int j) { return GridPoint{0x4000 + (i % 2) * 0x1400 + j * 10, 0x2000 + ((i / 2) % 2) * 0x600 + j * 200, i}; }},
        {"rows exactly 8 apart",
         [](int i, int j) { return GridPoint{i * 512, j * 8 * 256 / 8 * 8 + (i % 2) * 0x100, j}; }},
        {"steep next to smooth",
         [](int i, int j) {
             return (i / 5 + j) % 3 == 0 ? GridPoint{i * 40000 + j * 7777, j * 30000 - i * 9000, i * j * 999}
                                         : GridPoint{i * 1500 + j * 300, j * 1700 - i * 200, 20000 + i * 300};
         }},
        {"magnified", [](int i, int j) { return GridPoint{i * 100 + j * 30, j * 90 - i * 10, 0xFFFF - i * 256}; }},
        {"rotated quarter turn", [](int i, int j) { return GridPoint{j * 1600 + 0x7F00, -i * 1400 + 0x80, i * j * 50}; }},
    };
    for (const Case& c : cases) {
        Grid grid{};
        for (int j = 0; j < kGridRows; ++j)
            for (int i = 0; i < kGridColumns; ++i)
                grid.at(i, j) = c.point(i, j);
        expectSameAsBlocks(grid, c.what);
        // The same shape moved by a random offset: every window position,
        // including those that cross the texture's edges.
        for (int round = 0; round < 8; ++round) {
            const std::int32_t du = static_cast<std::int32_t>(rng()), dv = static_cast<std::int32_t>(rng());
            for (auto& p : grid.point) {
                p.u = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.u) + static_cast<std::uint32_t>(du));
                p.v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.v) + static_cast<std::uint32_t>(dv));
            }
            expectSameAsBlocks(grid, c.what);
        }
    }
}

TEST_F(GridFrame, FrameSharingMemoryWithItsInputsKeepsBlockOrder)
{
    // The texture and the clut inside the frame's buffer: blocks drawn
    // first change what later blocks read.
    Grid grid{};
    for (auto& p : grid.point)
        p = GridPoint{static_cast<std::int32_t>(rng()), static_cast<std::int32_t>(rng()),
                      static_cast<std::int32_t>(rng())};
    std::vector<Pixel15> buffer(320 * 240 + kClutEntries), copy;
    for (auto& b : buffer)
        b = static_cast<Pixel15>(rng());
    copy = buffer;
    E.frameBuffer = buffer.data();
    drawGrid(grid, reinterpret_cast<const std::uint8_t*>(buffer.data() + 1000), buffer.data() + 20000);
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 40; ++i)
            fillGridBlock(grid, i, j, copy.data() + 8 * j * 320 + 8 * i,
                          reinterpret_cast<const std::uint8_t*>(copy.data() + 1000), copy.data() + 20000);
    EXPECT_EQ(buffer, copy);
}

}  // namespace
