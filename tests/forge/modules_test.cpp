// The show's four modules: the positions and rows the parts wait for exist and
// come at the times the show is timed on, and the levels leave room for the
// engine's fourfold amplification.
#include "formats/xm_writer.h"
#include "tools/forge/music/compose.h"
#include "tools/forge/music/mix.h"
#include "tools/forge/music/modplay.h"
#include "tools/forge/music/music.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <libopenmpt/libopenmpt.hpp>

namespace {

struct Built {
    std::string bytes;
    xm::Module module;
};

const Built& built(int n) {
    static Built mods[4];
    static bool done[4] = {};
    if (!done[n - 1]) {
        xm::Module (*make[4])() = {forge::makeVorn1, forge::makeVorn2, forge::makeVorn3, forge::makeVorn4};
        mods[n - 1].module = make[n - 1]();
        mods[n - 1].bytes = xm::writeXm(mods[n - 1].module);
        done[n - 1] = true;
    }
    return mods[n - 1];
}

TEST(ShowModules, OrderListsAndRowsTheTimelineNeeds) {
    struct Layout { int module, orders, restart; };
    for (Layout l : {Layout{1, 10, 9}, Layout{2, 36, 35}, Layout{3, 7, 6}, Layout{4, 12, 8}}) {
        SCOPED_TRACE(l.module);
        const xm::Module& m = built(l.module).module;
        EXPECT_EQ(int(m.orders.size()), l.orders);
        EXPECT_EQ(m.restartPosition, l.restart);
    }
    // (module, order, fewest rows, most rows)
    struct Rows { int module, order, least, most; };
    const Rows rows[] = {
        {1, 0, 159, 159}, {1, 1, 33, 256}, {1, 2, 33, 256}, {1, 3, 49, 256}, {1, 4, 49, 256},
        {1, 5, 61, 256}, {1, 6, 61, 256}, {1, 7, 48, 48}, {1, 9, 52, 256},
        {2, 0, 43, 256}, {2, 14, 47, 256}, {2, 17, 47, 256}, {2, 30, 8, 256}, {2, 33, 8, 256},
        {3, 6, 22, 256},
        {4, 0, 63, 256}, {4, 1, 55, 56}, {4, 5, 30, 256}, {4, 7, 96, 97},
    };
    for (const Rows& r : rows) {
        const xm::Module& m = built(r.module).module;
        const int n = m.patterns[m.orders[size_t(r.order)]].rows;
        EXPECT_GE(n, r.least) << "module " << r.module << " order " << r.order;
        EXPECT_LE(n, r.most) << "module " << r.module << " order " << r.order;
    }
}

TEST(ShowModules, PositionsComeWhenTheShowExpectsThem) {
    struct When { int module, order, row; double seconds; };
    const When table[] = {
        {1, 0, 13, 5.2}, {1, 0, 101, 40.37}, {1, 0, 120, 47.33}, {1, 0, 141, 52.23}, {1, 1, 0, 56.43},
        {1, 5, 0, 107.63}, {1, 7, 0, 133.23}, {1, 9, 0, 153.23}, {1, 9, 51, 163.43},
        {2, 0, 9, 3.6}, {2, 0, 42, 6.08}, {2, 1, 0, 9.38}, {2, 2, 0, 23.78}, {2, 10, 0, 90.98}, {2, 14, 0, 97.58},
        {2, 22, 0, 145.58}, {2, 26, 0, 164.78}, {2, 34, 0, 203.18}, {2, 35, 0, 209.18},
        {3, 6, 0, 46.08}, {3, 6, 6, 46.8},
        {4, 0, 42, 4.6}, {4, 0, 46, 9.6}, {4, 1, 0, 14.7}, {4, 1, 27, 18.75}, {4, 2, 0, 23.1},
        {4, 7, 65, 71.25}, {4, 8, 0, 75.9},
    };
    for (const When& w : table) {
        const std::string& bytes = built(w.module).bytes;
        openmpt::module mod(bytes.data(), bytes.size());
        EXPECT_NEAR(mod.set_position_order_row(w.order, w.row), w.seconds, 0.02)
            << "module " << w.module << " order " << w.order << " row " << w.row;
    }
    // The end scroller's loop: order 8 row 0 restores the tempo, so every pass lasts 38.4 s.
    const std::string& four = built(4).bytes;
    openmpt::module mod(four.data(), four.size());
    EXPECT_NEAR(mod.get_duration_seconds(), 114.3, 0.05);
}

// Ticks of 70 Hz that each (order, row) of a module plays for, from its start.
std::map<std::pair<int, int>, int> ticksPerRow(const std::string& bytes, int seconds) {
    std::map<std::pair<int, int>, int> n;
    for (const forge::TickStatus& s : forge::simulateTicks(bytes, 70 * seconds)) ++n[{s.order, s.row}];
    return n;
}

TEST(ShowModules, TheScenePartsKeepTheirLengths) {
    // The 3D parts' positions are paced by their scenes: each of these orders
    // lasts as many ticks as the scenes were made for (to a tick, as the
    // order's start falls between two ticks).
    struct Length { int module, first, last; double seconds; };
    const Length lengths[] = {
        {2, 2, 3, 9.6}, {2, 4, 7, 7.2}, {2, 8, 9, 9.6}, {2, 14, 17, 7.2}, {2, 18, 33, 4.8},
        {3, 0, 5, 7.68},
        {4, 2, 4, 7.2}, {4, 5, 5, 9.6}, {4, 6, 6, 7.2}, {4, 7, 7, 14.4},
    };
    std::map<int, std::map<int, int>> perOrder;
    for (int n : {2, 3, 4})
        for (const auto& [at, ticks] : ticksPerRow(built(n).bytes, 240)) perOrder[n][at.first] += ticks;
    for (const Length& l : lengths)
        for (int o = l.first; o <= l.last; ++o)
            EXPECT_NEAR(perOrder[l.module][o], l.seconds * 70, 1.0) << "module " << l.module << " order " << o;
}

TEST(ShowModules, GreetingsRowsMoveTheStripOnOnceATurn) {
    // Orders 6 and 7 of module 2: each beat of four rows lasts 42 ticks
    // (0.6 s), and the row with row mod 4 = 2, on every frame of which the
    // greetings strip moves on, lasts 10 or 11: a strip a turn or none. Nine
    // turns pass over the two orders, so each of the ten names shows once.
    const xm::Module& m = built(2).module;
    const auto ticks = ticksPerRow(built(2).bytes, 120);
    int turns = 0;
    for (int o : {6, 7}) {
        const int rows = m.patterns[m.orders[size_t(o)]].rows;
        ASSERT_EQ(rows % 4, 0);
        for (int r = 0; r < rows; r += 4) {
            int beat = 0;
            for (int k = 0; k < 4; ++k) beat += ticks.at({o, r + k});
            EXPECT_EQ(beat, 42) << "order " << o << " row " << r;
            const int strip = ticks.at({o, r + 2});
            EXPECT_TRUE(strip == 10 || strip == 11) << "order " << o << " row " << r + 2 << ": " << strip << " ticks";
            turns += strip == 11;
        }
    }
    EXPECT_EQ(turns, 9);
}

TEST(ShowModules, LevelsStayUnderFullScaleWithLoudAndQuietStretches) {
    // At the show's gain (four times), peaks at most -1 dBFS; the loudest and the
    // quietest 8 s (away from the ends) at least 6 dB apart; no silent stretch
    // longer than a few seconds except in module 1's coda.
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const forge::Levels lv = forge::renderModule(built(n).bytes, "", 4.0f);
        EXPECT_LE(forge::toDb(lv.peak), -1.0);
        EXPECT_GT(lv.rms, 0.08f);
        const forge::Contrast c = forge::contrast(lv);
        EXPECT_GE(c.loudDb - c.quietDb, 6.0) << "loudest from " << c.loudAt << " s, quietest from " << c.quietAt << " s";
        int quiet = 0, longestQuiet = 0;
        for (size_t s = 0; s + 3 < lv.rmsPerSecond.size(); ++s) {   // the last seconds may die away
            quiet = lv.rmsPerSecond[s] < 0.016f ? quiet + 1 : 0;
            longestQuiet = std::max(longestQuiet, quiet);
        }
        EXPECT_LE(longestQuiet, n == 1 ? 16 : 2);   // module 1's coda dies away in the black
    }
}

TEST(ShowModules, TheMixMeetsItsTargets) {
    // At the show's gain: peaks under -1 dBFS, at most half the energy below
    // 150 Hz, at least 4 % from 2.5 to 8 kHz, left and right apart (correlation
    // at most 0.9), 8 s levels at least 6 dB apart and never within 1 dB for a
    // minute, and the four modules within 1.5 dB of each other.
    double lo = 0, hi = -200;
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const forge::MixFigures f = forge::mixFigures(forge::renderPcm(built(n).bytes, 4.0f));
        for (const std::string& why : forge::mixFaults(f)) ADD_FAILURE() << why;
        lo = n == 1 ? f.rmsDb : std::min(lo, f.rmsDb);
        hi = std::max(hi, f.rmsDb);
    }
    EXPECT_LE(hi - lo, forge::MixTargets{}.levelSpreadDb);
}

TEST(ShowModules, LeadsAreSmoothNotBuzzy) {
    // The lead and its two echo channels alone: under a ten-thousandth of their
    // energy above 12 kHz.
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const forge::Levels lv = forge::renderModule(built(n).bytes, "", 4.0f, {forge::C_LEAD, forge::C_ECHO, forge::C_ECHO2});
        EXPECT_GT(lv.rms, 0.005f) << "the lead plays";
        EXPECT_LT(lv.highShare, 1e-4f);
    }
}

TEST(ShowModules, EachModuleHasItsOwnInstruments) {
    // Two instruments are the same when their samples hold the same frames; no two
    // modules share more than a third of their instruments.
    auto same = [](const xm::Instrument& a, const xm::Instrument& b) {
        if (a.samples.size() != b.samples.size()) return false;
        for (size_t k = 0; k < a.samples.size(); ++k)
            if (a.samples[k].data != b.samples[k].data) return false;
        return true;
    };
    for (int a = 1; a <= 4; ++a)
        for (int b = a + 1; b <= 4; ++b) {
            const auto& ia = built(a).module.instruments;
            const auto& ib = built(b).module.instruments;
            int shared = 0;
            for (const xm::Instrument& x : ia)
                for (const xm::Instrument& y : ib)
                    if (same(x, y)) { ++shared; break; }
            EXPECT_LE(shared * 3, int(std::min(ia.size(), ib.size()))) << "modules " << a << " and " << b;
        }
}

}  // namespace
