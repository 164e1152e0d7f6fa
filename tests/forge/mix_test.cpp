// The mix figures pyx-forge --levels prints, measured on signals whose answer
// is known (the show's modules are held to the targets in modules_test.cpp).
#include "tools/forge/music/mix.h"
#include "tools/forge/music/synth/dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int kRate = 44100;

// Interleaved stereo: `seconds` of left and right as functions of the frame.
std::vector<float> stereo(double seconds, const std::function<float(size_t)>& left,
                          const std::function<float(size_t)>& right) {
    std::vector<float> pcm;
    const size_t n = size_t(seconds * kRate);
    pcm.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        pcm.push_back(left(i));
        pcm.push_back(right(i));
    }
    return pcm;
}

float tone(double hz, size_t i, double amp = 0.3) { return float(amp * std::sin(forge::kTwoPi * hz * double(i) / kRate)); }

TEST(MixFigures, MeasureBandsAndWidthOfKnownSignals) {
    struct Case {
        const char* what;
        std::vector<float> pcm;
        double low, presence, correlation;   // expected, each within its tolerance below
    };
    forge::Noise a(3), b(5);
    const Case cases[] = {
        {"a 60 Hz hum in the middle", stereo(10, [](size_t i) { return tone(60, i); }, [](size_t i) { return tone(60, i); }),
         1.0, 0.0, 1.0},
        {"a 4 kHz whistle in the middle", stereo(10, [](size_t i) { return tone(4000, i); }, [](size_t i) { return tone(4000, i); }),
         0.0, 1.0, 1.0},
        // White noise spreads evenly: 150 of 22050 Hz below 150 Hz, 5500 from 2.5 to 8 kHz.
        {"a different white noise on each side", stereo(10, [&](size_t) { return 0.2f * a.next(); }, [&](size_t) { return 0.2f * b.next(); }),
         150.0 / 22050, 5500.0 / 22050, 0.0},
        {"a hum on the left, a whistle on the right", stereo(10, [](size_t i) { return tone(60, i); }, [](size_t i) { return tone(4000, i); }),
         0.5, 0.5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const forge::MixFigures f = forge::mixFigures(c.pcm);
        EXPECT_NEAR(f.lowShare, c.low, 0.02);
        EXPECT_NEAR(f.presenceShare, c.presence, 0.02);
        EXPECT_NEAR(f.correlation, c.correlation, 0.03);
    }
}

TEST(MixFigures, FindTheRangeAndTheFlattestStretchOfTheLevel) {
    // 100 s of noise: steady for its first 70 s, then 10 dB louder.
    forge::Noise n(11);
    const std::vector<float> pcm = stereo(100, [&](size_t i) { return (i < size_t(70 * kRate) ? 0.05f : 0.158f) * n.next(); },
                                          [&](size_t i) { return (i < size_t(70 * kRate) ? 0.05f : 0.158f) * n.next(); });
    const forge::MixFigures f = forge::mixFigures(pcm);
    EXPECT_NEAR(f.rangeDb, 10.0, 0.3);
    EXPECT_NEAR(f.flatSeconds, 70.0, 1.0);
    EXPECT_EQ(f.flatAt, 0);
    ASSERT_FALSE(forge::mixFaults(f).empty());
    EXPECT_NE(forge::mixFaults(f).back().find("within 1 dB for 70 s"), std::string::npos) << forge::mixFaults(f).back();
}

}  // namespace
