// real_modules_test.cpp: modules written by others load, play to the end of
// their song and loop back where the module says.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "clock/clock_fixture.h"
#include "engine/clock.h"
#include "engine/state.h"
#include "platform/player.h"
#include "support/test_support.h"

namespace {
int read16(const std::string& b, std::size_t at)
{
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

struct RealModule {
    const char* file;
    int loopsTo;  // where the song goes on after its end
};

// Most loop to the restart position of their header; grass_near_the_house
// has restart 0 but ends on a B01 jump, so it goes on at order 1.
const RealModule modules[] = {
    {"sv_ttt.xm", 2},        {"roadblas.xm", 3},  {"grass_near_the_house.xm", 1},
    {"rhino_sting.xm", 0},   {"theday.xm", 0},    {"universalnetwork2_real.xm", 0},
};
}

class RealModuleTest : public ClockTest, public ::testing::WithParamInterface<RealModule> {};

TEST_P(RealModuleTest, PlaysThroughItsOrderListAndLoopsBack)
{
    const RealModule m = GetParam();
    const std::string path = std::string(PYX_SHARED_DIR) + "/xm/" + m.file;
    const std::string bytes = testsupport::readFile(path);
    ASSERT_GT(bytes.size(), 80u) << path;
    const int songLength = read16(bytes, 64);
    const int headerRestart = read16(bytes, 66);
    if (std::string(m.file) != "grass_near_the_house.xm") {
        EXPECT_EQ(headerRestart, m.loopsTo) << "the table disagrees with the module header";
    }

    std::string error;
    PlatModule* probe = plat_moduleLoad(bytes.data(), bytes.size(), error);
    ASSERT_NE(probe, nullptr) << error;
    const double seconds = plat_moduleDuration(probe);
    plat_moduleFree(probe);
    ASSERT_GT(seconds, 10.0);

    play(path);
    // The first step back in the order list is the loop: it comes when the
    // song's length has played, and lands where the module says.
    const int endTick = static_cast<int>(seconds * 70.0);
    int highest = 0, previous = 0, loopTick = -1;
    for (int tick = 1; tick <= endTick + 70 && loopTick < 0; ++tick) {
        presentHeadless();
        pyx_pollMusic();
        ASSERT_GE(E.musicPosition, 0);
        ASSERT_LT(E.musicPosition, songLength);
        ASSERT_GE(E.musicRow, 0);
        if (E.musicPosition < previous)
            loopTick = tick;
        else
            highest = std::max(highest, E.musicPosition);
        previous = E.musicPosition;
    }
    ASSERT_GE(loopTick, 0) << "the song never looped";
    EXPECT_EQ(highest, songLength - 1) << "the last order was never reported";
    EXPECT_NEAR(loopTick, endTick, 14) << "the loop came away from the song's end";
    EXPECT_EQ(E.musicPosition, m.loopsTo);
    EXPECT_EQ(E.musicRow, 0);
}

INSTANTIATE_TEST_SUITE_P(SharedModules, RealModuleTest, ::testing::ValuesIn(modules),
                         [](const auto& info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

namespace {
// Renders ticks ticks of a module's sound (630 frames each) onto out.
void renderTicks(PlatModule* module, int ticks, std::vector<std::int16_t>& out)
{
    std::vector<std::int16_t> tick(630 * 2);
    for (int i = 0; i < ticks; ++i) {
        ASSERT_EQ(plat_moduleRender(module, 630, tick.data()), 630u);
        out.insert(out.end(), tick.begin(), tick.end());
    }
}

bool silent(const std::vector<std::int16_t>& samples)
{
    for (const std::int16_t s : samples)
        if (s != 0)
            return false;
    return true;
}
}

TEST(RealModuleSound, AModulePlayedMutedThenHeardSoundsAsOneNeverMuted)
{
    // A show started late passes its music over muted, then hears it: from
    // there the samples must be those of the module played all along. A
    // channel muted in the mix loses where its samples stood, so unmuting
    // alone does not give them (the muted stretch is long enough for that
    // to show in every module).
    constexpr int kMuted = 1500, kHeard = 300;
    for (const RealModule& m : modules) {
        SCOPED_TRACE(m.file);
        const std::string bytes = testsupport::readFile(std::string(PYX_SHARED_DIR) + "/xm/" + m.file);
        std::string error;
        PlatModule* plain = plat_moduleLoad(bytes.data(), bytes.size(), error);
        PlatModule* muted = plat_moduleLoad(bytes.data(), bytes.size(), error);
        ASSERT_TRUE(plain && muted) << error;
        for (PlatModule* p : {plain, muted}) {
            plat_moduleSetLooping(p, true);
            plat_moduleSetGain(p, 1204);
        }
        plat_moduleSetMuted(muted, true);
        std::vector<std::int16_t> reference, quiet, heard, after;
        renderTicks(plain, kMuted, reference);
        renderTicks(muted, kMuted, quiet);
        EXPECT_TRUE(silent(quiet));
        EXPECT_FALSE(silent(reference));
        EXPECT_EQ(plat_moduleStatus(muted).order, plat_moduleStatus(plain).order);
        EXPECT_EQ(plat_moduleStatus(muted).row, plat_moduleStatus(plain).row);
        plat_moduleSetMuted(muted, false);
        renderTicks(plain, kHeard, after);
        renderTicks(muted, kHeard, heard);
        EXPECT_FALSE(silent(after));
        EXPECT_TRUE(heard == after) << "the sound after unmuting is not the module's own";
        plat_moduleFree(plain);
        plat_moduleFree(muted);
    }
}
