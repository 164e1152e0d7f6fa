// The twist over the library's tables against the loop that defines it: the
// vector path must give the same pixels for every amount offset, partial
// counts, caller amounts and offsets tables, and must leave the cases it does
// not cover (foreign tables, changed wrap table, overlapping pictures) to the
// plain loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "effects/image_fx.h"
#include "engine/state.h"

namespace {

constexpr int kPixels = 320 * 240;

// The definition, pixel after pixel.
void plainTwirl(Pixel15* out, const Pixel15* source, const std::int32_t* polar, const std::int32_t* amounts,
                const std::int32_t* wrap, const std::int32_t* offsets, int count)
{
    for (int k = 0; k < count; ++k)
        out[k] = source[offsets[wrap[polar[2 * k + 1] + amounts[polar[2 * k]]] + polar[2 * k]]];
}

struct TwirlPaths : ::testing::Test {
    std::mt19937 rng{1234};
    std::vector<Pixel15> source = std::vector<Pixel15>(kPixels);
    void SetUp() override
    {
        pyx_releaseImageEffects();
        E.xres = 320;
        E.yres = 240;
        InitializeImageEffects();
        for (auto& p : source)
            p = static_cast<Pixel15>(rng() & 0x7FFF);
    }
    void TearDown() override { pyx_releaseImageEffects(); }

    // Twirl and the definition over the same inputs give the same pixels; the
    // pixels after count are left alone by both.
    void expectSame(const std::int32_t* polar, const std::int32_t* amounts, const std::int32_t* wrap,
                    const std::int32_t* offsets, int count, const char* what)
    {
        std::vector<Pixel15> got(kPixels + 8, 0x1111), want(kPixels + 8, 0x1111);
        Twirl(got.data(), source.data(), polar, amounts, wrap, offsets, count);
        plainTwirl(want.data(), source.data(), polar, amounts, wrap, offsets, count);
        for (int k = 0; k < kPixels + 8; ++k)
            ASSERT_EQ(got[k], want[k]) << what << ", count " << count << ", pixel " << k;
    }
};

TEST_F(TwirlPaths, LibraryTablesAtEveryKindOfOffsetAndCount)
{
    for (int p : {0, 1, 90, 270, 411, 700, 822, 823})
        expectSame(polarTable, twirlAmount + p, angleWrap, twirlOffsets, kPixels, "offset");
    // Whole rows, a part row after them, fewer pixels than a row, none.
    for (int count : {kPixels - 1, kPixels - 319, 320 * 100 + 17, 320 * 7 + 63, 321, 320, 319, 64, 63, 1, 0})
        expectSame(polarTable, twirlAmount + 37, angleWrap, twirlOffsets, count, "count");
}

TEST_F(TwirlPaths, CallerAmountsAndOffsetsAreReadAsPassed)
{
    // Random amounts over the whole byte range (turned angles up to 614) and
    // a random offsets table, built again between calls: nothing may be kept
    // from one call to the next.
    std::vector<std::int32_t> amounts(256), offsets(kTwirlOffsetsCount);
    for (int round = 0; round < 3; ++round) {
        for (auto& m : amounts)
            m = static_cast<std::int32_t>(rng() % (round == 0 ? 129 : 256));
        for (auto& o : offsets)
            o = static_cast<std::int32_t>(rng() % kPixels);
        expectSame(polarTable, amounts.data(), angleWrap, offsets.data(), kPixels, "random tables");
        expectSame(polarTable, amounts.data(), angleWrap, offsets.data(), 320 * 200 + 5, "random tables");
    }
    // Amounts the vector path does not take (above a byte) still twist.
    amounts[17] = 700;
    expectSame(polarTable, amounts.data(), angleWrap, offsets.data(), kPixels, "large amount");
}

TEST_F(TwirlPaths, ForeignOrChangedTablesFallBack)
{
    // A copy of the polar table, a copy of the wrap table with other values
    // and the library's wrap table changed in place.
    const std::vector<std::int32_t> polar(polarTable, polarTable + 2 * kPixels);
    expectSame(polar.data(), twirlAmount + 5, angleWrap, twirlOffsets, kPixels, "polar copy");
    std::vector<std::int32_t> wrap(angleWrap, angleWrap + 1440);
    for (int k = 0; k < 1440; ++k)
        wrap[k] = ((k + 3) % 360) * 256;
    expectSame(polarTable, twirlAmount + 5, wrap.data(), twirlOffsets, kPixels, "wrap copy");
    const std::int32_t kept = angleWrap[400];
    angleWrap[400] = 12 * 256;
    expectSame(polarTable, twirlAmount + 5, angleWrap, twirlOffsets, kPixels, "wrap changed");
    angleWrap[400] = kept;
}

TEST_F(TwirlPaths, OverlappingPicturesKeepRasterOrder)
{
    // In place, and with out one row and three pixels after source in the
    // same buffer: each pixel may read pixels written before it.
    for (int shift : {0, 323, -641}) {
        std::vector<Pixel15> got(2 * kPixels), want(2 * kPixels);
        for (std::size_t i = 0; i < got.size(); ++i)
            got[i] = want[i] = static_cast<Pixel15>(rng() & 0x7FFF);
        const int base = kPixels / 2;
        Twirl(got.data() + base + shift, got.data() + base, polarTable, twirlAmount + 200, angleWrap, twirlOffsets,
              kPixels);
        plainTwirl(want.data() + base + shift, want.data() + base, polarTable, twirlAmount + 200, angleWrap,
                   twirlOffsets, kPixels);
        ASSERT_EQ(got, want) << "shift " << shift;
    }
}

TEST_F(TwirlPaths, RebuiltTablesForAnotherPicture)
{
    // Tables built for 256 x 160 (still inside the twist's reach): the twist
    // of that picture, then back to the display's.
    pyx_releaseImageEffects();
    ASSERT_EQ(InitializeTwirl(256, 160), 0);
    ASSERT_TRUE(pyx_twirlFits(256, 160, 300));
    expectSame(polarTable, twirlAmount + 300, angleWrap, twirlOffsets, 256 * 160, "256 x 160");
    expectSame(polarTable, twirlAmount + 300, angleWrap, twirlOffsets, 256 * 3 + 100, "256 x 160 part");
}

}  // namespace
