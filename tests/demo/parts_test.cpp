// The scene and picture parts, the fan scene and the credits: their tick
// hooks, their frame pieces and the bounds of what they read and write.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "demo/parts.h"
#include "display/post_effects.h"
#include "effects/credits.h"
#include "effects/ventilo.h"
#include "engine/fades.h"
#include "engine/random.h"
#include "engine/state.h"
#include "scene/scene.h"

namespace {

constexpr int W = 320, H = 240;

// Each test gets a fresh engine state drawing into its own zeroed 320x240 frame, a scene of 100
// frames and idle fade channels with fades enabled; TearDown clears the fades and engine state
// again so no test sees another's globals.
class Parts : public ::testing::Test {
protected:
    std::vector<Pixel15> frame = std::vector<Pixel15>(W * H, 0);
    SceneState emptyScene{};

    void SetUp() override
    {
        pyx_resetEngineState();
        E.xres = W;
        E.yres = H;
        // The hooks draw through this pointer into the fixture's vector, so tests read their
        // output straight from `frame`.
        E.frameBuffer = frame.data();
        emptyScene.nbrframe = 100;
        S = &emptyScene;
        for (auto& ch : fadeChannel)
            ch = FadeChannel{};
        fadesEnabled = 1;
    }
    void TearDown() override
    {
        fadesEnabled = 0;
        for (auto& ch : fadeChannel)
            ch = FadeChannel{};
        pyx_resetEngineState();
    }

    // One tick of the clock as the hooks see it.
    void tick(void (*hook)(), int position, int row)
    {
        E.musicPosition = position;
        E.musicRow = row;
        // The tick count goes up before the hook runs, so a hook sees a new count on every call;
        // the strip test samples on `E.tickCount % 12` and relies on this order.
        ++E.tickCount;
        hook();
    }
};

// ---------------------------------------------------------------- end scroller

TEST_F(Parts, EndScrollRowsStayInsideTheTextPictureOverAWholePass)
{
    constexpr int rows = kEndScrollRows;
    endScroll = 0;
    int highest = 0;
    // Two whole passes of 3452 steps: the scroll must wrap to 0 and never leave [0, 3452).
    for (int t = 0; t < 2 * 3452; ++t) {
        endScrollTick();
        ASSERT_GE(endScroll, 0);
        ASSERT_LT(endScroll, 3452);
        highest = std::max(highest, endScroll);
        // The text: 240 rows from its row, shifted by up to 2 + 15 columns.
        const int row = pyx_endScrollRow(endScroll);
        // Copying 240 rows starting at `row`, with up to 17 columns of shift, must end within the
        // text picture's rows * W pixels.
        EXPECT_LE(row * W + 17 + W * H, rows * W) << endScroll;
        for (int k = 0; k < 8; ++k) {
            const int ghost = pyx_endScrollGhostRow(endScroll, k);
            EXPECT_LE(ghost + 238, rows) << endScroll << " k " << k;
            // Ghost rows follow (scroll + k) / 2 only while 238 rows from there fit; past that
            // they are held at the last row that fits, so (3451 + 7) / 2 = 1729 would need row
            // 1967 and gives 1728, while (3451 + 5) / 2 = 1728 fits as it is.
            if ((endScroll + k) / 2 + 238 <= rows) {
                EXPECT_EQ(ghost, (endScroll + k) / 2) << endScroll << " k " << k;
            }
        }
    }
    // The scroll reaches its last step, 3451, before wrapping, so the clamped case above is
    // exercised.
    EXPECT_EQ(highest, 3451);
    EXPECT_EQ(pyx_endScrollGhostRow(3451, 7), 1728);
    EXPECT_EQ(pyx_endScrollGhostRow(3451, 5), 1728);
    EXPECT_EQ(pyx_endScrollGhostRow(3450, 4), 1727);
    endScroll = 0;
}

TEST_F(Parts, EndScrollFrameNeverReadsPastTheTextAtTheLastScrollStep)
{
    pyx_initPostEffects();  // the noise adds onto the frame buffer set above
    // The text picture is followed by two rows of pure red: any copy that
    // reads past its 1966 rows brings red the grey noise cannot explain.
    std::vector<Pixel15> text((kEndScrollRows + 2) * W, 0x0001);
    for (int i = kEndScrollRows * W; i < (kEndScrollRows + 2) * W; ++i)
        text[i] = 0x7C00;
    std::vector<Pixel15> image03(W * 200, 0);
    endScrollPicture = text.data();
    image03Picture = image03.data();
    endScroll = 3451;
    pyx_srand(7);
    for (int round = 0; round < 600; ++round) {
        // Rows cycle 0..15, so both the jittered and unjittered draws are checked at the last
        // scroll step.
        E.musicRow = round % 16;  // half the rows add the sideways jitter
        pyx_endScrollDraw();
        int bad = -1;
        // The first pixel with red above green or blue below 1 is recorded; red from the two extra
        // rows trips the first test.
        for (int i = 0; i < W * H && bad < 0; ++i) {
            const int red = frame[i] >> 10 & 31, green = frame[i] >> 5 & 31, blue = frame[i] & 31;
            if (red > green || blue < 1)
                bad = i;
        }
        // The message indexes pixel 0 when nothing is bad, so it never reads frame[-1].
        ASSERT_EQ(bad, -1) << "round " << round << " pixel " << std::hex << frame[bad < 0 ? 0 : bad];
    }
    endScrollPicture = image03Picture = nullptr;
    endScroll = 0;
}

// ---------------------------------------------------------------- incubator

TEST_F(Parts, GreetsStripAdvancesOnEveryFrameOfItsRowAndWraps)
{
    greetIndex = 0;
    E.musicPosition = 6;
    // Twelve frames on this row move the index 12 strips; with ten strips it wraps to 2.
    E.musicRow = 2;  // (row + 2) mod 4 = 0, and no strip drawn on this row
    for (int f = 0; f < 12; ++f)
        pyx_incubOverlays();
    EXPECT_EQ(greetIndex, 2);
    // Row 1 is not a strip row: the index must not move.
    E.musicRow = 1;
    pyx_incubOverlays();
    EXPECT_EQ(greetIndex, 2);
    greetIndex = 0;
}

TEST_F(Parts, GreetsStripIsCutAtTheRightEdge)
{
    // 400 rows of one colour make ten strips of 40 rows; index 9 is the last, the one nearest the
    // picture's end.
    std::vector<Pixel15> greets(W * 400, 0x0421);
    greetsPicture = greets.data();
    greetIndex = 9;  // the last strip: rows 360..399
    E.musicPosition = 7;
    E.musicRow = 3;
    // A fixed seed makes the 200 rounds, and so any failure, repeat from run to run.
    pyx_srand(3);
    for (int round = 0; round < 200; ++round) {
        std::fill(frame.begin(), frame.end(), 0);
        pyx_incubOverlays();
        // The strip is one rectangle: 39 rows from its top, from its left
        // column to the frame's right edge (or 319 wide from column 0).
        int top = -1, left = -1;
        // The first lit pixel in scan order is the strip's top-left corner.
        for (int i = 0; i < W * H && top < 0; ++i)
            if (frame[i]) {
                top = i / W;
                left = i % W;
            }
        ASSERT_GE(top, 0);
        const int right = left == 0 ? 319 : W;
        int bad = -1;
        for (int i = 0; i < W * H && bad < 0; ++i) {
            const int x = i % W, y = i / W;
            // Only the 39-row rectangle from that corner to `right` may be lit, and only in the
            // strip's colour.
            const bool inside = y >= top && y < top + 39 && x >= left && x < right;
            if (frame[i] != (inside ? 0x0421 : 0))
                bad = i;
        }
        ASSERT_EQ(bad, -1) << "round " << round << " at " << bad % W << "," << bad / W;
    }
    greetsPicture = nullptr;
    greetIndex = 0;
}

// ---------------------------------------------------------------- new scene

TEST_F(Parts, NewSceneGreyKeepsBlueInEveryChannelWithAColouredBand)
{
    std::vector<Pixel15> funda2(W * 200, 0x0400);  // red 1
    funda2Picture = funda2.data();
    for (int i = 0; i < W * H; ++i)
        frame[i] = static_cast<Pixel15>((i * 2654435761u) >> 17 & 0x7FFF);
    const std::vector<Pixel15> before = frame;
    pyx_nouvoGrey();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int b = before[y * W + x] & 31;
            // Outside the band the grey is the old blue copied into all three channels: blue 12
            // gives 12 | 12 << 5 | 12 << 10.
            int expected = b | b << 5 | b << 10;
            // Inside the 93-row band from row 106, left of column 263, red is one above blue, held
            // at 31: blue 31 stays red 31.
            if (y >= 106 && y < 106 + 93 && x < 263)
                expected = (std::min(b + 1, 31) << 10) | b << 5 | b;
            ASSERT_EQ(frame[y * W + x], expected) << x << "," << y;
        }
    funda2Picture = nullptr;
}

TEST_F(Parts, NewSceneTickShowsGreyOnlyFromPositionFive)
{
    greyCount = 0;
    nouvoFadeStarted = 0;
    // Fifty ticks at position 4 on any row must never show grey.
    for (int t = 0; t < 50; ++t)
        tick(nouvoTick, 4, t);
    EXPECT_LE(greyCount, 0);
    tick(nouvoTick, 5, 29);
    EXPECT_EQ(greyCount, 9);
    int greyTicks = 0;
    // After row 29 of position 5 sets the count to 9, the count is positive on exactly 8 of the
    // next 30 ticks.
    for (int t = 0; t < 30; ++t) {
        tick(nouvoTick, 5, 30);
        greyTicks += greyCount > 0;
    }
    EXPECT_EQ(greyTicks, 8);
    // The closing fade starts once, past row 64 of position 7.
    tick(nouvoTick, 7, 64);
    EXPECT_EQ(fadeChannel[FADE_TO_BLACK].active, 0);
    tick(nouvoTick, 7, 65);
    EXPECT_EQ(fadeChannel[FADE_TO_BLACK].active, 1);
    EXPECT_EQ(fadeChannel[FADE_TO_BLACK].period, 11);
    // A marker level: if the hook started the fade again the level would no longer read 5.
    fadeChannel[FADE_TO_BLACK].level = 5;
    tick(nouvoTick, 7, 70);
    EXPECT_EQ(fadeChannel[FADE_TO_BLACK].level, 5) << "the fade was started again";
    greyCount = 0;
    nouvoFadeStarted = 0;
}

// ---------------------------------------------------------------- access, eye, final

TEST_F(Parts, AccessFlashStagesFollowPositionsThirtyToThirtyThree)
{
    accesFlashStage = maladeOn = maladeTimer = fundaOn = 0;
    struct Change {
        int position, row, stage;
    };
    std::vector<Change> changes;
    // Positions 26 to 34, 32 rows each, three ticks a row, so a stage change can be pinned to one
    // row.
    for (int pos = 26; pos <= 34; ++pos)
        for (int row = 0; row < 32; ++row)
            for (int frameTick = 0; frameTick < 3; ++frameTick) {
                const int stage = accesFlashStage;
                // Cleared before each tick so an active flash after the tick means this tick
                // started it.
                fadeChannel[FADE_FROM_WHITE].active = 0;
                tick(accesTick, pos, row);
                EXPECT_EQ(fundaOn, pos >= 27 && pos <= 29 && row < 8) << pos << "/" << row;
                if (accesFlashStage != stage) {
                    changes.push_back({pos, row, accesFlashStage});
                    EXPECT_EQ(fadeChannel[FADE_FROM_WHITE].active, 1);
                    EXPECT_EQ(fadeChannel[FADE_FROM_WHITE].period, 1);
                    EXPECT_EQ(maladeTimer, 1);
                    EXPECT_EQ(maladeOn, 1);
                }
            }
    // Eight stages, two per position 30 to 33, at rows 1 and 7, numbered 1 to 8 in order.
    ASSERT_EQ(changes.size(), 8u);
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(changes[s].position, 30 + s / 2);
        EXPECT_EQ(changes[s].row, s % 2 == 0 ? 1 : 7);
        EXPECT_EQ(changes[s].stage, s + 1);
    }
    accesFlashStage = maladeOn = maladeTimer = fundaOn = 0;
}

TEST_F(Parts, EyeAndFinalHooksFireTheirFadesOnce)
{
    oeilFlashDone = finalFlashDone = finalFadeStarted = 0;
    struct Case {
        void (*hook)();
        int position, row, channel, period;
    } cases[] = {
        {oeilTick, 9, 0, FADE_FROM_WHITE, 1},
        {finalTick, 9, 0, FADE_FROM_WHITE, 1},
        {finalTick, 6, 6, FADE_TO_BLACK, 4},
    };
    for (const Case& c : cases) {
        for (auto& ch : fadeChannel)
            ch = FadeChannel{};
        // The tick before the target row; for a row-0 target the clamp makes this tick the target
        // row itself, so the fade is already on and the check below is skipped.
        tick(c.hook, c.position - 1, 63);
        tick(c.hook, c.position, c.row - 1 < 0 ? 0 : c.row - 1);
        if (c.row > 0) {
            EXPECT_EQ(fadeChannel[c.channel].active, 0);
        }
        tick(c.hook, c.position, c.row);
        EXPECT_EQ(fadeChannel[c.channel].active, 1);
        EXPECT_EQ(fadeChannel[c.channel].period, c.period);
        // Marker: a second start on the next row would reset the level.
        fadeChannel[c.channel].level = 7;
        tick(c.hook, c.position, c.row + 1);
        EXPECT_EQ(fadeChannel[c.channel].level, 7) << "started twice";
    }
    // Only the third case sets this flag, and it stays set after the loop.
    EXPECT_EQ(finalFadeStarted, 1);
    oeilFlashDone = finalFlashDone = finalFadeStarted = 0;
}

// ---------------------------------------------------------------- fan scene

TEST_F(Parts, FanCounterCountsFromTheEndOfRowZeroOfPositionSeven)
{
    fanCounter = 0;
    for (int t = 0; t < 100; ++t)
        tick(ventiloTick, 6, 63);
    EXPECT_EQ(fanCounter, 100);
    // Ticks on row 0 of position 7 leave the counter at 1, so counting starts afresh after that
    // row: ten ticks on row 1 reach 11.
    for (int t = 0; t < 5; ++t)
        tick(ventiloTick, 7, 0);
    EXPECT_EQ(fanCounter, 1);
    for (int t = 0; t < 10; ++t)
        tick(ventiloTick, 7, 1);
    EXPECT_EQ(fanCounter, 11);
    fanCounter = 0;
}

TEST_F(Parts, FanFlashRows)
{
    const int flash[] = {3, 4, 11, 12, 19, 20, 24, 25, 27, 28, 35, 36, 43, 44, 51, 52, 57, 58, 59, 60};
    int count = 0;
    for (int row = 0; row < 64; ++row) {
        const bool expected = std::find(std::begin(flash), std::end(flash), row) != std::end(flash);
        EXPECT_EQ(pyx_isFanFlashRow(row), expected) << row;
        count += pyx_isFanFlashRow(row);
    }
    // Twenty flash rows out of 64.
    EXPECT_EQ(count, 20);
}

// ---------------------------------------------------------------- credits

TEST_F(Parts, CreditStretches)
{
    struct Case {
        int position, row, credit;
    } cases[] = {
        {2, 0, -1}, {3, 0, 0},  {3, 15, 0},  {3, 16, -1}, {3, 31, -1}, {3, 32, 1}, {3, 48, 1},
        {3, 49, -1}, {4, 0, 2}, {4, 15, 2},  {4, 20, -1}, {4, 32, 3},  {4, 48, 3}, {4, 63, -1},
        {5, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pyx_creditAt(c.position, c.row), c.credit) << c.position << "/" << c.row;
}

TEST_F(Parts, StripsStartOnTheirRowsAndRunSeventeenStepsOfTwelveTicks)
{
    stripFrameA = stripFrameB = 0;
    E.tickCount = 0;
    // While the start row lasts the step is held at 1.
    for (int t = 0; t < 40; ++t)
        tick(creditsTick, 1, 32);
    EXPECT_EQ(stripFrameA, 1);
    EXPECT_EQ(stripFrameB, 0);
    std::vector<int> pictures;
    // The counter stands at 40 here, so the 228 ticks sample at 48, 60, ..., 264: 19 pictures,
    // sixteen of them the run and three 0 once the steps are over.
    for (int t = 0; t < 17 * 12 + 24; ++t) {
        tick(creditsTick, 1, 33);
        if (E.tickCount % 12 == 0)
            pictures.push_back(pyx_stripPicture(stripFrameA));
    }
    const std::vector<int> expected = {2, 3, 4, 5, 4, 3, 2, 1, 1, 1, 1, 1, 2, 3, 4, 5, 0, 0, 0};
    EXPECT_EQ(pictures, expected);
    EXPECT_EQ(stripFrameB, 0);
    // Row 0 of position 2 starts strip B; a later start row of A leaves B as it is.
    tick(creditsTick, 2, 0);
    EXPECT_EQ(stripFrameB, 1);
    tick(creditsTick, 2, 32);
    EXPECT_EQ(stripFrameA, 1);
    EXPECT_EQ(stripFrameB, 1);
    // Step 0 shows no picture.
    EXPECT_EQ(pyx_stripPicture(0), 0);
    stripFrameA = stripFrameB = 0;
}

TEST_F(Parts, CreditWobbleIsTruncatedAndRepeatsEveryFortyFiveTicks)
{
    int lowest = 1000, highest = -1000;
    for (int t = 0; t < 45 * 4; ++t) {
        const int top = pyx_creditTop(t);
        lowest = std::min(lowest, top);
        highest = std::max(highest, top);
        // 45 ticks of 8 degrees make 360, so the top repeats every 45 ticks.
        EXPECT_EQ(top, pyx_creditTop(t + 45)) << t;
    }
    // Steps of 8 degrees never reach 90 or 270: the peaks are 10 sin 88
    // degrees, 9.99, which truncates to 9 (rounding would give 10).
    EXPECT_EQ(pyx_creditTop(0), 20);
    // Centre 20, with peaks of 20 plus or minus 9 after truncation.
    EXPECT_EQ(lowest, 11);
    EXPECT_EQ(highest, 29);
    // 200 rows from the lowest point the credit can be drawn, plus 2 pixels, still end inside the
    // frame.
    EXPECT_LE((highest + 200) * W + 2, W * H);
}

}  // namespace
