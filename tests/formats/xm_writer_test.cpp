// Modules from the XM writer, loaded and played by libopenmpt.
#include "formats/xm_writer.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <stdexcept>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A sine of `period` frames, looped forever.
xm::Instrument sineInstrument(bool sixteenBit, int period = 64) {
    xm::Instrument ins;
    ins.name = "sine";
    xm::Sample s;
    s.sixteenBit = sixteenBit;
    // The loop spans the whole sample (for period 64 that is 1024 frames, sixteen whole cycles),
    // so the cycle stays unbroken at the wrap; the amplitude of 20000 fits in 16 bits, and in
    // 8-bit mode its scaling is left to the writer.
    for (int i = 0; i < period * 16; ++i) s.data.push_back(int16_t(std::lround(20000.0 * std::sin(2 * kPi * i / period))));
    s.loop = xm::Loop::Forward;
    s.loopStart = 0;
    s.loopLength = uint32_t(s.data.size());
    ins.samples.push_back(s);
    return ins;
}

xm::Module smallModule(bool sixteenBit) {
    xm::Module m;
    m.name = "test";
    m.channels = 4;
    m.speed = 6;
    m.bpm = 125;
    // Pattern(rows, channels): 64 and 32 rows, each with the module's 4 channels, which is the
    // width the writer requires of every pattern.
    xm::Pattern a(64, 4), b(32, 4);
    // The last two fields are the effect and its parameter, as the read-back test checks with C 20
    // and F 03.
    a.at(0, 0) = {xm::noteFromName("C-4"), 1, 0x50, 0, 0};
    a.at(16, 2) = {xm::kNoteOff, 0, 0, 0, 0};
    a.at(20, 3) = {0, 0, 0, 0xC, 0x20};
    b.at(0, 1) = {xm::noteFromName("A-4"), 1, 0, 0, 0};
    // Effect F with parameter 03 sets speed 3, which halves the row time from 0.12 s to 0.06 s for
    // the rest of the song.
    b.at(31, 3) = {xm::noteFromName("G#5"), 1, 0x30, 0xF, 0x03};   // every field: the unpacked form
    m.patterns = {a, b};
    // Five orders, with pattern 1 at order 2. Restart position 3 points at the second pattern 0;
    // the rejection test moves it to 5, past the last order.
    m.orders = {0, 1, 1, 0, 1};
    m.restartPosition = 3;
    m.instruments.push_back(sineInstrument(sixteenBit));
    return m;
}

openmpt::module load(const std::string& bytes) {
    return openmpt::module(bytes.data(), bytes.size());
}

// Zero crossings per second of a mono render at `rate`.
double crossingsPerSecond(const std::vector<float>& pcm, int rate) {
    int n = 0;
    for (size_t i = 1; i < pcm.size(); ++i)
        if ((pcm[i - 1] < 0) != (pcm[i] < 0)) ++n;
    // A sine of f Hz crosses zero 2f times a second, so the count is scaled by the render's length
    // in seconds.
    return n * double(rate) / double(pcm.size());
}

TEST(XmWriter, LoadsWithLayoutAndCellsIntact) {
    for (bool sixteen : {true, false}) {
        // Both the 8-bit and 16-bit sample encodings go through every check.
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        openmpt::module mod = load(xm::writeXm(smallModule(sixteen)));
        EXPECT_EQ(mod.get_num_orders(), 5);
        EXPECT_EQ(mod.get_num_channels(), 4);
        EXPECT_EQ(mod.get_num_patterns(), 2);
        EXPECT_EQ(mod.get_num_instruments(), 1);
        EXPECT_EQ(mod.get_num_samples(), 1);
        EXPECT_EQ(mod.get_order_pattern(2), 1);
        EXPECT_EQ(mod.get_pattern_num_rows(0), 64);
        EXPECT_EQ(mod.get_pattern_num_rows(1), 32);
        EXPECT_EQ(mod.get_metadata("type"), "xm");

        using C = openmpt::module;
        // libopenmpt names notes one octave above FastTracker: our C-4 (49) shows as C-5.
        EXPECT_EQ(mod.format_pattern_row_channel_command(0, 0, 0, C::command_note), "C-5");
        EXPECT_EQ(mod.get_pattern_row_channel_command(0, 0, 0, C::command_instrument), 1);
        EXPECT_EQ(mod.format_pattern_row_channel_command(0, 16, 2, C::command_note), "===");
        EXPECT_EQ(mod.format_pattern_row_channel_command(0, 20, 3, C::command_effect), "C");
        EXPECT_EQ(mod.format_pattern_row_channel_command(0, 20, 3, C::command_parameter), "20");
        EXPECT_EQ(mod.format_pattern_row_channel_command(1, 31, 3, C::command_note), "G#6");
        EXPECT_EQ(mod.format_pattern_row_channel_command(1, 31, 3, C::command_effect), "F");
        EXPECT_EQ(mod.format_pattern_row_channel_command(1, 31, 3, C::command_parameter), "03");
        EXPECT_EQ(mod.format_pattern_row_channel_command(1, 0, 0, C::command_note), "...");
        // Row 31 of pattern 1 sets speed 3 from its own row on: order 1 lasts 31 rows at
        // 0.12 s plus one at 0.06 s, every later row 0.06 s.
        const double expected = 64 * 0.12 + (31 * 0.12 + 0.06) + 32 * 0.06 + 64 * 0.06 + 32 * 0.06;
        EXPECT_NEAR(mod.get_duration_seconds(), expected, 0.01);
    }
}

TEST(XmWriter, SamplesDecodeToTheWaveThatWasWritten) {
    // A C-4 on a linear-frequency module plays the sample at 8363 frames a second; a
    // 64-frame sine therefore sounds at 130.7 Hz, about 261 zero crossings a second.
    // Broken delta coding turns the sine into noise or a ramp.
    for (bool sixteen : {true, false}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        openmpt::module mod = load(xm::writeXm(smallModule(sixteen)));
        const int rate = 44100;
        // Pattern 0 lasts 7.68 s (64 rows at 0.12 s), so the A-4 of pattern 1 cannot sound within
        // this first second.
        std::vector<float> pcm(rate);   // first second: only the C-4 plays
        ASSERT_EQ(mod.read(rate, pcm.size(), pcm.data()), pcm.size());
        float peak = 0;
        for (float v : pcm) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.05f);
        EXPECT_NEAR(crossingsPerSecond(pcm, rate), 2 * 8363.0 / 64, 6.0);
    }
}

TEST(XmWriter, SongLoopsToItsRestartPosition) {
    openmpt::module mod = load(xm::writeXm(smallModule(true)));
    // With endless repeats, read fills the whole buffer. Half a second past one full pass,
    // playback has wrapped to the restart order and is inside pattern 0.
    mod.set_repeat_count(-1);
    const double length = mod.get_duration_seconds();
    const int rate = 8000;
    std::vector<float> pcm(size_t(rate * (length + 0.5)));
    ASSERT_EQ(mod.read(rate, pcm.size(), pcm.data()), pcm.size());
    EXPECT_EQ(mod.get_current_order(), 3);
}

TEST(XmWriter, EnvelopesAndKeymapSurvive) {
    // Renders the first second of `m` and measures only frames 30000 onward, about 0.68 s in, well
    // after the envelope has reached its sustain point.
    auto tailPeak = [](const xm::Module& m, double* crossings) {
        openmpt::module mod = load(xm::writeXm(m));
        std::vector<float> pcm(44100);
        mod.read(44100, pcm.size(), pcm.data());
        std::vector<float> tail(pcm.begin() + 30000, pcm.end());
        float peak = 0;
        for (float v : tail) peak = std::max(peak, std::fabs(v));
        if (crossings) *crossings = crossingsPerSecond(tail, 44100);
        return peak;
    };
    const xm::Module plain = smallModule(true);
    xm::Module m = plain;
    xm::Instrument& ins = m.instruments[0];
    // The 32-frame sine becomes sample 1, at twice the pitch of sample 0.
    ins.samples.push_back(sineInstrument(true, 32).samples[0]);   // an octave up
    // Keys 48 to 95 (C-4 and above) play sample 1, so the test's C-4 now sounds near 2 * 8363 / 32
    // = 523 crossings a second.
    for (int k = 48; k < 96; ++k) ins.keymap[k] = 1;             // C-4 is key 48
    ins.volume.on = true;
    // At 0.02 s a tick (speed 6, bpm 125), point 1 is reached after 0.2 s. Sustain holds it at 32
    // of 64, which is why the tail peak is half that of the plain module.
    ins.volume.points = {{0, 64}, {10, 32}, {40, 0}};
    ins.volume.sustain = 1;                                       // holds at half volume
    double crossings = 0;
    const float full = tailPeak(plain, nullptr);
    const float held = tailPeak(m, &crossings);
    EXPECT_NEAR(held / full, 0.5f, 0.1f);
    EXPECT_NEAR(crossings, 2 * 8363.0 / 32, 10.0);
}

TEST(XmWriter, RejectsUnwritableModules) {
    // Each case breaks an otherwise writable module in exactly one way.
    struct Case { const char* what; void (*spoil)(xm::Module&); };
    const Case cases[] = {
        {"order names a missing pattern", [](xm::Module& m) { m.orders.push_back(7); }},
        {"no orders", [](xm::Module& m) { m.orders.clear(); }},
        {"restart outside the orders", [](xm::Module& m) { m.restartPosition = 5; }},
        {"33 channels", [](xm::Module& m) { m.channels = 33; }},
        {"pattern channels differ", [](xm::Module& m) { m.patterns[1] = xm::Pattern(32, 3); }},
        {"257 rows", [](xm::Module& m) { m.patterns[1] = xm::Pattern(257, 4); }},
        {"speed 0", [](xm::Module& m) { m.speed = 0; }},
        {"loop past the end", [](xm::Module& m) { m.instruments[0].samples[0].loopLength += 1; }},
        {"keymap names a missing sample", [](xm::Module& m) { m.instruments[0].keymap[3] = 1; }},
        {"13 envelope points", [](xm::Module& m) {
             auto& e = m.instruments[0].volume;
             e.on = true;
             // The points are 2 ticks apart and increasing, so only their count is at fault.
             for (uint16_t i = 0; i < 13; ++i) e.points.push_back({uint16_t(i * 2), 10});
         }},
    };
    for (const Case& c : cases) {
        // A fresh module for each case keeps one fault from masking another.
        xm::Module m = smallModule(true);
        c.spoil(m);
        EXPECT_THROW(xm::writeXm(m), std::invalid_argument) << c.what;
    }
    // Note letters run from A to G, so H is rejected. Notes are numbered from 1 at C-0 to 96 at
    // B-7, and lowercase names are accepted.
    EXPECT_THROW(xm::noteFromName("H-4"), std::invalid_argument);
    EXPECT_EQ(xm::noteFromName("C-0"), 1);
    EXPECT_EQ(xm::noteFromName("b-7"), 96);
}

}  // namespace
