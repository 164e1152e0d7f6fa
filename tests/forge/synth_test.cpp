// The forge's synthesiser and song kit: tonal samples stay band-limited in every
// key zone and loop seamlessly, plucked strings are in tune, and the song kit's
// moving hats and echoes land where a listener expects them.
#include "formats/xm_writer.h"
#include "tools/forge/music/compose.h"
#include "tools/forge/music/synth/dsp.h"
#include "tools/forge/music/synth/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// The rate note C-4 plays a sample at.
double rateOf(const xm::Sample& s) { return 8363.0 * std::pow(2.0, s.relativeNote / 12.0); }

// Energy of the loop above `hz` (as played at `note`) over its whole energy, by a
// direct DFT: the loop holds whole cycles of every voice, so no window is needed.
double shareAbove(const xm::Sample& s, int note, double hz) {
    const size_t n = s.loopLength, start = s.loopStart;
    const double raise = std::pow(2.0, (note - 49) / 12.0);
    double above = 0, all = 0;
    for (size_t k = 1; k < n / 2; ++k) {
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            const double a = forge::kTwoPi * double(k) * double(i) / double(n);
            re += s.data[start + i] * std::cos(a);
            im += s.data[start + i] * std::sin(a);
        }
        const double e = re * re + im * im;
        all += e;
        if (double(k) * rateOf(s) / double(n) * raise > hz) above += e;
    }
    return above / all;
}

TEST(Synth, TonesCarryNothingAboveTheirLimitAtTheTopOfEachZone) {
    forge::ToneSpec t;
    t.voices = {0, -1, 1};
    t.loopFrames = 1024;   // 8 cycles in tune, 7 and 9 detuned
    t.cutStart = t.cutEnd = 40;
    t.maxHz = 6000;
    t.zoneTops = {48, 72, 96};
    const std::vector<xm::Sample> zones = forge::toneSamples(t, "test");
    ASSERT_EQ(zones.size(), 3u);
    for (size_t z = 0; z < zones.size(); ++z) {
        SCOPED_TRACE(z);
        EXPECT_LT(shareAbove(zones[z], t.zoneTops[z], 6000), 1e-5);
        // A saw this bright does reach close to the limit: the zone is not dull.
        EXPECT_GT(shareAbove(zones[z], t.zoneTops[z], 3000), 1e-3);
    }
    // Upper zones are stored at lower rates, and every zone still sounds in tune:
    // its loop (whole cycles) lasts as long.
    EXPECT_LT(zones[2].relativeNote, zones[0].relativeNote);
    for (const xm::Sample& z : zones) EXPECT_NEAR(z.loopLength / rateOf(z), 1024.0 / forge::kSynthRate, 1e-9);
    // The lower zone keeps more harmonics than the upper ones.
    EXPECT_GT(shareAbove(zones[0], 48, 2000), shareAbove(zones[2], 48, 2000));
}

TEST(Synth, LoopsJoinWithoutAStep) {
    forge::ToneSpec t;
    t.voices = {0, -2, 2};
    t.loopFrames = 2048;
    t.cutStart = 20; t.cutEnd = 4; t.cutTime = 0.05; t.q = 2; t.poles = 4;
    t.attackSeconds = 0.3;
    for (const xm::Sample& s : forge::toneSamples(t, "test")) {
        ASSERT_EQ(s.loop, xm::Loop::Forward);
        ASSERT_EQ(s.loopStart + s.loopLength, s.data.size());
        // Played on, the loop's last frame leads into its first as the frame before
        // the loop led into it: the same step in both places.
        const int end = s.data[s.loopStart + s.loopLength - 1], before = s.data[s.loopStart - 1];
        int largestStep = 0;
        for (size_t i = s.loopStart + 1; i < s.data.size(); ++i) largestStep = std::max(largestStep, std::abs(s.data[i] - s.data[i - 1]));
        EXPECT_LE(std::abs(end - before), largestStep / 8);
    }
}

TEST(Synth, PluckedStringsAreInTuneWithTheTones) {
    // A period of 128 frames at C-4, like every tonal sample: the autocorrelation
    // peaks at lag 128, not a frame either side.
    const xm::Sample s = forge::pluckSamples(0.5, 0.6, 11000, {49}, 3)[0];
    auto corr = [&](size_t lag) {
        double c = 0;
        for (size_t i = 2000; i + lag < 12000; ++i) c += double(s.data[i]) * s.data[i + lag];
        return c;
    };
    EXPECT_GT(corr(128), corr(127));
    EXPECT_GT(corr(128), corr(129));
    EXPECT_GT(corr(128), 0.9 * corr(0));
}

TEST(Synth, ZonesMapTheKeysToTheirSamples) {
    std::vector<xm::Sample> three(3);
    const xm::Instrument ins = forge::zoned("z", three, {36, 60, 96});
    struct Key { int note, zone; };
    for (Key k : {Key{1, 0}, Key{36, 0}, Key{37, 1}, Key{60, 1}, Key{61, 2}, Key{96, 2}})
        EXPECT_EQ(ins.keymap[k.note - 1], k.zone) << "note " << k.note;
}

// A song of one-sample instruments, enough for the kit's cells.
forge::Song tinySong() {
    forge::Palette p(forge::I_COUNT);
    for (auto& ins : p) ins.samples.push_back(forge::toSample(std::vector<float>(64, 0.5f), "s"));
    return forge::Song("t", 6, 125, 0, false, p);
}

TEST(SongKit, MovingHatsVaryFromBarToBarTheSameWayEveryTime) {
    forge::Style st;
    st.chords = {"C"};
    st.hat = {"..o...o...o...o."};
    st.hatMotion = true;
    auto render = [&] {
        forge::Song song = tinySong();
        const xm::Pattern& p = song.section(128, st);
        std::vector<std::string> bars;
        std::set<int> pans;
        for (int b = 0; b < 8; ++b) {
            std::string s;
            for (int i = 0; i < 16; ++i) {
                const xm::Cell& c = p.at(b * 16 + i, forge::C_HAT);
                s += c.note ? (c.instrument == forge::I_OHAT ? 'O' : char('a' + (c.volume - 0x10) / 8)) : '.';
                if (c.note) pans.insert(c.param);
            }
            bars.push_back(s);
        }
        EXPECT_GT(pans.size(), 4u) << "the hats drift across the stereo field";
        return bars;
    };
    const std::vector<std::string> once = render();
    EXPECT_EQ(once, render());
    EXPECT_GT(std::set<std::string>(once.begin(), once.end()).size(), 3u);
    for (int b = 1; b < 8; b += 2) EXPECT_EQ(once[size_t(b)][14], 'O') << "bar " << b;
}

TEST(SongKit, LeadEchoesRepeatQuieterOnBothSides) {
    forge::Style st;
    st.chords = {"C"};
    st.melody = {"1..............-"};
    st.leadVolume = 40;
    st.echoRows = 3;
    forge::Song song = tinySong();
    const xm::Pattern& p = song.section(16, st);
    const xm::Cell& lead = p.at(0, forge::C_LEAD);
    const xm::Cell& first = p.at(3, forge::C_ECHO);
    const xm::Cell& second = p.at(6, forge::C_ECHO2);
    ASSERT_TRUE(lead.note && first.note && second.note);
    EXPECT_EQ(first.note, lead.note);
    EXPECT_EQ(second.note, lead.note);
    EXPECT_GT(lead.volume, first.volume);
    EXPECT_GT(first.volume, second.volume);
    EXPECT_EQ(first.effect, 0x8);
    EXPECT_EQ(second.effect, 0x8);
    EXPECT_LT(first.param, 0x80);
    EXPECT_GT(second.param, 0x80);
    // The key off reaches the echoes too.
    EXPECT_EQ(p.at(15, forge::C_LEAD).note, xm::kNoteOff);
}

TEST(Synth, AWidePadsSidesSoundAlikeButDoNotMoveTogether) {
    forge::ToneSpec t;
    t.voices = {0, -1, 1, -2, 2};
    t.voiceGains = {1, 0.8, 0.8, 0.5, 0.5};
    t.loopFrames = 8192;
    t.zoneTops = {96};
    const forge::PadPair pad = forge::widePad("pad", t, t.zoneTops, {}, 300, 90);
    EXPECT_EQ(pad.left.samples[0].panning, 128 - 90);
    EXPECT_EQ(pad.right.samples[0].panning, 127 + 90);
    const xm::Sample& l = pad.left.samples[0];
    const xm::Sample& r = pad.right.samples[0];
    ASSERT_EQ(l.loopLength, r.loopLength);
    double ll = 0, rr = 0, lr = 0;
    for (size_t i = 0; i < l.loopLength; ++i) {
        const double a = l.data[l.loopStart + i], b = r.data[r.loopStart + i];
        ll += a * a;
        rr += b * b;
        lr += a * b;
    }
    EXPECT_NEAR(10 * std::log10(ll / rr), 0.0, 1.5) << "both sides as loud";
    EXPECT_LT(std::fabs(lr / std::sqrt(ll * rr)), 0.3) << "the sides' voices in other phases";
    // The same partials on both sides: the same share above the fifth harmonic.
    EXPECT_NEAR(shareAbove(l, 49, 5 * forge::noteHz(49)), shareAbove(r, 49, 5 * forge::noteHz(49)), 0.02);
}

TEST(SongKit, PadsSoundOnBothSidesAndArpeggiosAnswerFromTheOther) {
    forge::Style st;
    st.chords = {"C", "F"};
    st.pad = true;
    st.arp = "x...............";
    st.arpSpread = true;
    st.echoRows = 3;
    forge::Song song = tinySong();
    const xm::Pattern& p = song.section(32, st);
    for (int bar : {0, 16})
        for (int k = 0; k < 3; ++k) {
            const xm::Cell& left = p.at(bar, forge::C_PAD0 + k);
            const xm::Cell& right = p.at(bar, forge::C_PADR0 + k);
            ASSERT_TRUE(left.note) << "bar row " << bar << " voice " << k;
            EXPECT_EQ(left.instrument, forge::I_PAD);
            EXPECT_EQ(right.instrument, forge::I_PAD_RIGHT);
            EXPECT_EQ(right.note, left.note);
            EXPECT_EQ(right.volume, left.volume);
        }
    const xm::Cell& arp = p.at(0, forge::C_ARP);
    const xm::Cell& echo = p.at(3, forge::C_ARP_ECHO);
    ASSERT_TRUE(arp.note && echo.note);
    EXPECT_EQ(echo.note, arp.note);
    EXPECT_LT(echo.volume, arp.volume);
    ASSERT_EQ(arp.effect, 0x8);
    ASSERT_EQ(echo.effect, 0x8);
    EXPECT_EQ(int(arp.param) + int(echo.param), 255) << "the echo stands opposite the note";
}

TEST(SongKit, APaletteNeedsOneInstrumentPerRole) {
    EXPECT_THROW(forge::Song("t", 6, 125, 0, false, forge::Palette(3)), std::invalid_argument);
}

}  // namespace
