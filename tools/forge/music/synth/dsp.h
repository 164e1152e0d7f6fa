// dsp.h: the building blocks of the forge's synthesiser: deterministic noise,
// filters, and the conversion of a float signal into an XM sample.
//
// Every sample is generated at kSynthRate frames a second and tuned so that the
// note C-4 plays it at that rate; tonal samples hold a pitch of kCycle frames a
// cycle there (about C-4), so every instrument is in tune with the others.
#pragma once
#include "formats/xm_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace forge {

constexpr int kSynthRate = 8363 * 4;   // C-4 with relative note +24
constexpr int kCycle = 128;            // frames per cycle of a tonal sample at C-4
constexpr double kTwoPi = 6.28318530717958647692;

// The frequency a tonal sample sounds at when played as XM note n (C-4 = 49).
inline double noteHz(int note) { return double(kSynthRate) / kCycle * std::pow(2.0, (note - 49) / 12.0); }

// Deterministic white noise in -1..1.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return float(int32_t(state_)) / 2147483648.0f;
    }
private:
    uint32_t state_;
};

// One-pole filters.
struct LowPass {
    double a, y = 0;
    explicit LowPass(double cutoffHz) : a(1.0 - std::exp(-kTwoPi * cutoffHz / kSynthRate)) {}
    double operator()(double x) { y += a * (x - y); return y; }
};
struct HighPass {
    LowPass lp;
    explicit HighPass(double cutoffHz) : lp(cutoffHz) {}
    double operator()(double x) { return x - lp(x); }
};

// A second-order section (the usual cookbook forms), direct form I.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    static Biquad lowPass(double hz, double q, double rate = kSynthRate);
    static Biquad highPass(double hz, double q, double rate = kSynthRate);
    static Biquad bandPass(double hz, double q, double rate = kSynthRate);   // peak gain 1
    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

// A resonant state-variable filter whose cutoff may move every frame; run twice
// a frame so that it stays stable up to a third of the sample rate.
struct Svf {
    double low = 0, band = 0;
    // Returns the low-pass output; band() and the high-pass are left in the state.
    double operator()(double x, double cutoffHz, double q) {
        const double f = 2.0 * std::sin(kTwoPi * 0.5 * std::min(cutoffHz, kSynthRate / 3.0) / (2.0 * kSynthRate));
        for (int k = 0; k < 2; ++k) {
            low += f * band;
            const double high = x - low - band / q;
            band += f * high;
        }
        return low;
    }
};

// A sixth-order Butterworth low-pass over the whole signal: what a sample keeps
// when it must not carry anything above cutoffHz.
void bandLimit(std::vector<float>& sig, double cutoffHz);

// Scales a signal so its peak is `peak` of full scale and stores it as a sample
// that C-4 plays at kSynthRate.
xm::Sample toSample(const std::vector<float>& sig, const char* name, float peak = 0.9f);

}  // namespace forge
