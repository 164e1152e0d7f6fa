// dsp.cpp: filters and sample conversion for the synthesiser.
#include "tools/forge/music/synth/dsp.h"

#include <algorithm>

namespace forge {
namespace {

// w is the clamped angular frequency, and alpha = sin(w) / (2q), both shared by the three cookbook
// forms below.
struct Coeffs { double w, cs, alpha; };
Coeffs prewarp(double hz, double q, double rate) {
    // Clamping at 0.49 of the rate keeps w below pi; at 33452 frames a second, a 20000 Hz request
    // becomes about 16391 Hz.
    const double w = kTwoPi * std::min(hz, 0.49 * rate) / rate;
    return {w, std::cos(w), std::sin(w) / (2.0 * q)};
}
Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    Biquad f;
    // Dividing everything by a0 lets operator() run without an a0 term.
    f.b0 = b0 / a0; f.b1 = b1 / a0; f.b2 = b2 / a0; f.a1 = a1 / a0; f.a2 = a2 / a0;
    return f;
}

}  // namespace

Biquad Biquad::lowPass(double hz, double q, double rate) {
    const Coeffs c = prewarp(hz, q, rate);
    return normalised((1 - c.cs) / 2, 1 - c.cs, (1 - c.cs) / 2, 1 + c.alpha, -2 * c.cs, 1 - c.alpha);
}
Biquad Biquad::highPass(double hz, double q, double rate) {
    const Coeffs c = prewarp(hz, q, rate);
    return normalised((1 + c.cs) / 2, -(1 + c.cs), (1 + c.cs) / 2, 1 + c.alpha, -2 * c.cs, 1 - c.alpha);
}
Biquad Biquad::bandPass(double hz, double q, double rate) {
    const Coeffs c = prewarp(hz, q, rate);
    return normalised(c.alpha, 0, -c.alpha, 1 + c.alpha, -2 * c.cs, 1 - c.alpha);
}

void bandLimit(std::vector<float>& sig, double cutoffHz) {
    // At or above 0.45 of the rate (about 15053 Hz) the signal is left as it is.
    if (cutoffHz >= 0.45 * kSynthRate) return;
    // These three Qs are those of a sixth-order Butterworth; each fresh section starts from zero
    // state and runs over the whole signal in turn.
    for (double q : {0.5176, 0.7071, 1.9319}) {
        Biquad f = Biquad::lowPass(cutoffHz, q);
        for (float& v : sig) v = float(f(v));
    }
}

xm::Sample toSample(const std::vector<float>& sig, const char* name, float peak) {
    // Starting from a tiny peak avoids dividing by zero, so a silent signal stays at zeros.
    float m = 1e-9f;
    for (float v : sig) m = std::max(m, std::fabs(v));
    xm::Sample s;
    s.name = name;
    s.relativeNote = 24;
    s.data.reserve(sig.size());
    // The clamp keeps a peak above 1 from wrapping the int16 conversion.
    for (float v : sig) s.data.push_back(int16_t(std::lround(std::clamp(v / m * peak, -1.0f, 1.0f) * 32767.0f)));
    return s;
}

}  // namespace forge
