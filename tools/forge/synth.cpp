// synth.cpp: additive, FM and noise synthesis of the module instruments.
#include "tools/forge/synth.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace forge {
namespace {

constexpr double kTwoPi = 6.28318530717958647692;
constexpr int kCycle = 128;   // frames per cycle of a tonal sample at C-4

// Scales a float signal so its peak is `peak` of full scale and stores it.
xm::Sample toSample(const std::vector<float>& sig, const char* name, float peak = 0.9f) {
    // Starting the peak at a tiny positive value keeps the division below finite: an empty or
    // silent signal comes out as zeros instead of dividing by zero.
    float m = 1e-9f;
    for (float v : sig) m = std::max(m, std::fabs(v));
    xm::Sample s;
    s.name = name;
    // 8363 × 2^(24/12) = 33452 = kSynthRate, so note C-4 plays these frames at the rate they were
    // generated.
    s.relativeNote = 24;
    s.data.reserve(sig.size());
    // The loudest frame lands at peak of full scale: with peak 0.9 it becomes round(0.9 × 32767) =
    // 29490; the clamp only guards rounding at ±1.
    for (float v : sig) s.data.push_back(int16_t(std::lround(std::clamp(v / m * peak, -1.0f, 1.0f) * 32767.0f)));
    return s;
}

xm::Instrument oneSample(const char* name, xm::Sample s) {
    xm::Instrument ins;
    ins.name = name;
    ins.samples.push_back(std::move(s));
    return ins;
}

// One-pole filters for noise shaping.
struct LowPass {
    float a, y = 0;
    // Coefficient of a one-pole smoother at kSynthRate: for 900 Hz, 2π·900/33452 ≈ 0.169, so a ≈ 1
    // − e^−0.169 ≈ 0.155. The state y starts at 0 and persists, so each signal needs its own
    // filter object.
    explicit LowPass(float cutoffHz) : a(float(1.0 - std::exp(-kTwoPi * cutoffHz / kSynthRate))) {}
    float operator()(float x) { y += a * (x - y); return y; }
};
struct HighPass {
    LowPass lp;
    explicit HighPass(float cutoffHz) : lp(cutoffHz) {}
    // Input minus its own low-passed part, so it keeps what lies above the cutoff.
    float operator()(float x) { return x - lp(x); }
};

// The six square oscillators of a classic analogue cymbal, summed.
float metal(double t) {
    static const double f[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    float s = 0;
    // The sign of each sine is a ±1 square wave, at 2.1 times the listed frequency; dividing the
    // six by 6 keeps the sum within −1..1.
    for (double fr : f) s += std::sin(kTwoPi * fr * 2.1 * t) >= 0 ? 1.0f : -1.0f;
    return s / 6.0f;
}

// Additive wave of one 128-frame cycle: harmonic amplitudes given by amp(h).
template <class F>
float additive(int frame, int maxHarmonic, F amp) {
    // Built once on first use and shared by every call and every instantiation: one sine cycle in
    // kCycle entries.
    static std::vector<float> table = [] {
        std::vector<float> t(kCycle);
        for (int i = 0; i < kCycle; ++i) t[size_t(i)] = float(std::sin(kTwoPi * i / kCycle));
        return t;
    }();
    float s = 0;
    // Harmonic h reads the table at h × frame mod 128, so the sum repeats every kCycle frames for
    // any frame index; h must stay below 64 to stay under half the sample rate, which 40 and 48
    // do.
    for (int h = 1; h <= maxHarmonic; ++h) s += amp(h) * table[size_t((h * frame) % kCycle)];
    return s;
}

}  // namespace

xm::Instrument makeKick() {
    const int n = int(0.5 * kSynthRate);
    std::vector<float> sig(static_cast<size_t>(n));
    double phase = 0;
    Noise noise(7);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSynthRate;
        // Pitch falls from 168 Hz at t = 0 towards 48 Hz with a 35 ms time constant.
        const double f = 48.0 + 120.0 * std::exp(-t / 0.035);
        // Phase is accumulated rather than computed as f·t, so the sweep stays continuous as f
        // changes.
        phase += kTwoPi * f / kSynthRate;
        const double body = std::sin(phase) * std::exp(-t / 0.20);
        const double click = noise.next() * std::exp(-t / 0.003) * 0.3;
        // tanh saturates body plus click, driven by 1.6, rounding off the peaks.
        sig[size_t(i)] = float(std::tanh(1.6 * (body + click)));
    }
    return oneSample("kick", toSample(sig, "kick"));
}

xm::Instrument makeSnare() {
    const int n = int(0.35 * kSynthRate);
    std::vector<float> sig(static_cast<size_t>(n));
    Noise noise(11);
    HighPass hp(900);
    LowPass lp(7000);
    double p1 = 0, p2 = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSynthRate;
        // The main tone glides from 240 Hz down to 180 Hz over the first few tens of milliseconds.
        p1 += kTwoPi * (180.0 + 60 * std::exp(-t / 0.02)) / kSynthRate;
        p2 += kTwoPi * 330.0 / kSynthRate;
        const double tone = (0.7 * std::sin(p1) + 0.3 * std::sin(p2)) * std::exp(-t / 0.045);
        // Noise kept between 900 Hz and 7 kHz, with a longer decay than the tone.
        const double rattle = lp(hp(noise.next())) * std::exp(-t / 0.085);
        sig[size_t(i)] = float(0.55 * tone + 1.1 * rattle);
    }
    return oneSample("snare", toSample(sig, "snare"));
}

xm::Instrument makeClosedHat() {
    const int n = int(0.09 * kSynthRate);
    std::vector<float> sig(static_cast<size_t>(n));
    Noise noise(13);
    HighPass hp(6500);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSynthRate;
        // The filter runs before the 18 ms decay is applied.
        sig[size_t(i)] = float(hp(0.6f * noise.next() + 0.5f * metal(t)) * std::exp(-t / 0.018));
    }
    return oneSample("closed hat", toSample(sig, "closed hat"));
}

xm::Instrument makeOpenHat() {
    const int n = int(0.55 * kSynthRate);
    std::vector<float> sig(static_cast<size_t>(n));
    Noise noise(17);
    HighPass hp(6000);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSynthRate;
        sig[size_t(i)] = float(hp(0.6f * noise.next() + 0.5f * metal(t)) * std::exp(-t / 0.13));
    }
    return oneSample("open hat", toSample(sig, "open hat"));
}

xm::Instrument makeCrash() {
    const int n = int(2.2 * kSynthRate);
    std::vector<float> sig(static_cast<size_t>(n));
    Noise noise(19);
    HighPass hp(3000);
    LowPass lp(12000);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSynthRate;
        // A 2 ms rise times a 0.55 s decay, so the crash starts without a click.
        const double env = std::exp(-t / 0.55) * (1.0 - std::exp(-t / 0.002));
        sig[size_t(i)] = float(lp(hp(0.7f * noise.next() + 0.4f * metal(t * 1.37))) * env);
    }
    return oneSample("crash", toSample(sig, "crash", 0.8f));
}

xm::Instrument makeClap() {
    const int n = int(0.3 * kSynthRate);
    std::vector<float> sig(static_cast<size_t>(n));
    Noise noise(23);
    HighPass hp(1000);
    LowPass lp(4500);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSynthRate;
        // This holds at 1 until 21 ms, then decays with a 70 ms time constant.
        double env = std::exp(-std::max(0.0, t - 0.021) / 0.07);
        for (double burst : {0.0, 0.009, 0.017})
            if (t >= burst && t < burst + 0.008) env = std::max(env, std::exp(-(t - burst) / 0.003));
        sig[size_t(i)] = float(lp(hp(noise.next())) * env);
    }
    return oneSample("clap", toSample(sig, "clap"));
}

xm::Instrument makeBass(float brightness) {
    // A saw through a closing low-pass: the filter sweep is baked into the first
    // 0.35 s, then eight identical cycles loop at the settled tone.
    const int attack = (int(0.35 * kSynthRate) / kCycle) * kCycle;
    const int n = attack + 8 * kCycle;
    std::vector<float> sig(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Time stops at the attack, so the cutoff is fixed and all eight looped cycles are
        // identical.
        const double t = double(std::min(i, attack)) / kSynthRate;
        // Cutoff in harmonic numbers: brightness 0 sweeps from 6.5 to 2.5, brightness 1 from 20.5
        // to 6.5.
        const double cut = 2.5 + brightness * 4 + (4 + 10 * brightness) * std::exp(-t / 0.09);
        sig[size_t(i)] = additive(i, 40, [&](int h) {
            const double r = h / cut;
            // Saw amplitudes 1/h under a fourth-order roll-off above the cutoff, with the
            // fundamental raised by 1.4.
            return float((1.0 / h) / std::sqrt(1.0 + r * r * r * r) * (h == 1 ? 1.4 : 1.0));
        });
    }
    xm::Sample s = toSample(sig, "bass");
    s.loop = xm::Loop::Forward;
    s.loopStart = uint32_t(attack);
    s.loopLength = uint32_t(8 * kCycle);
    xm::Instrument ins = oneSample("bass", s);
    ins.volume.on = true;
    // Standard XM envelope points (tick, volume 0..64); the note holds at sustain point 2 (volume
    // 40) until released, then fades out.
    ins.volume.points = {{0, 64}, {6, 56}, {40, 40}};
    ins.volume.sustain = 2;
    ins.fadeout = 2048;
    return ins;
}

xm::Instrument makePad(float brightness, uint32_t seed) {
    // Five saws at whole numbers of cycles in a 32768-frame loop, so the detuned
    // ensemble loops seamlessly: 256 cycles is the nominal pitch.
    constexpr int L = 32768;
    // Cycles per 32768-frame loop: 256 gives 128 frames a cycle, the kCycle pitch; 255 and 257
    // detune it, 512 and 128 add octaves above and below.
    const int k[5] = {256, 255, 257, 512, 128};
    const float gain[5] = {1.0f, 0.8f, 0.8f, 0.25f, 0.35f};
    std::vector<float> sine(L);
    for (int i = 0; i < L; ++i) sine[size_t(i)] = float(std::sin(kTwoPi * i / L));
    std::vector<float> sig(L, 0.0f);
    Noise noise(seed);
    const double cut = 4.0 + 6.0 * brightness;
    for (int o = 0; o < 5; ++o) {
        // Each oscillator starts at a phase drawn from the seeded noise, mapped from −1..1 to
        // 0..L.
        const int offset = int((noise.next() * 0.5f + 0.5f) * L);
        // Partials stop below half the sample rate or at 48: for k = 512 that means h up to 31.
        for (int h = 1; h * k[o] < L / 2 && h <= 48; ++h) {
            const double r = h * k[o] / 256.0 / cut;
            const float a = float(gain[o] / h / (1.0 + r * r));
            const int64_t step = int64_t(h) * k[o];
            // Indexing modulo L gives each partial a whole number of cycles in the loop, so its
            // end meets its start.
            for (int i = 0; i < L; ++i) sig[size_t(i)] += a * sine[size_t((step * (i + offset)) % L)];
        }
    }
    xm::Sample s = toSample(sig, "pad", 0.85f);
    s.loop = xm::Loop::Forward;
    s.loopStart = 0;
    s.loopLength = L;
    xm::Instrument ins = oneSample("pad", s);
    ins.volume.on = true;
    // Rises from silence over 30 ticks, reaching full volume at tick 70 and holding there.
    ins.volume.points = {{0, 0}, {30, 52}, {70, 64}};
    ins.volume.sustain = 2;
    ins.fadeout = 400;
    return ins;
}

xm::Instrument makeLead(float brightness) {
    const int n = 16 * kCycle;
    std::vector<float> sig(static_cast<size_t>(n));
    const double cut = 5.0 + 8.0 * brightness;
    for (int i = 0; i < n; ++i) {
        sig[size_t(i)] = additive(i, 48, [&](int h) {
            const double r = h / cut;
            // Even harmonics at 0.35 of their saw level give the hollow, pulse-like tone.
            const double odd = (h % 2) ? 1.0 : 0.35;
            return float(odd / h / std::sqrt(1.0 + r * r * r * r));
        });
    }
    xm::Sample s = toSample(sig, "lead", 0.8f);
    s.loop = xm::Loop::Forward;
    s.loopStart = 0;
    s.loopLength = uint32_t(n);
    xm::Instrument ins = oneSample("lead", s);
    ins.volume.on = true;
    ins.volume.points = {{0, 20}, {2, 64}, {14, 50}, {60, 42}};
    ins.volume.sustain = 3;
    ins.fadeout = 1200;
    ins.vibratoType = 0;
    // The sweep brings the vibrato in gradually after the note starts.
    ins.vibratoSweep = 60;
    ins.vibratoDepth = 5;
    ins.vibratoRate = 14;
    return ins;
}

xm::Instrument makePluck(float fmRatio, float decaySeconds) {
    // 33452 / 128 ≈ 261.3 Hz, the same pitch as the additive cycles.
    const double f = double(kSynthRate) / kCycle;
    // Four decay times plus 0.1 s: a 0.5 s decay gives 2.1 s, 70249 frames.
    const int n = int((decaySeconds * 4.0 + 0.1) * kSynthRate);
    std::vector<float> sig(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSynthRate;
        // The modulation index fades faster than the amplitude, so the tone darkens as it decays.
        const double index = 2.2 * std::exp(-t / (decaySeconds * 0.35));
        const double mod = std::sin(kTwoPi * f * fmRatio * t);
        const double env = std::exp(-t / decaySeconds) * (1.0 - std::exp(-t / 0.002));
        sig[size_t(i)] = float(std::sin(kTwoPi * f * t + index * mod) * env);
    }
    // The instrument name is "pluck" only for a ratio of exactly 1; the sample is named "pluck" in
    // either case.
    return oneSample(fmRatio == 1.0f ? "pluck" : "bell", toSample(sig, "pluck"));
}

xm::Instrument makeRiser() {
    const int n = int(3.0 * kSynthRate);
    std::vector<float> sig(static_cast<size_t>(n));
    Noise noise(29);
    float y1 = 0, y2 = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSynthRate;
        // A resonant band sweeping up through the noise.
        const double fc = 300.0 * std::pow(20.0, t / 3.0);
        const float a = float(2.0 * std::sin(kTwoPi * fc / (2.0 * kSynthRate)));
        const float x = noise.next();
        // A state-variable filter: y1 low-pass, y2 band-pass, with 0.25 damping giving the
        // resonance.
        y1 += a * y2;
        y2 += a * (x - y1 - 0.25f * y2);
        // Squared linear ramp, so the sweep swells towards its end.
        const double env = t / 3.0;
        sig[size_t(i)] = float(y2 * env * env);
    }
    return oneSample("riser", toSample(sig, "riser", 0.7f));
}

xm::Instrument makeSubBoom() {
    const int n = int(3.5 * kSynthRate);
    std::vector<float> sig(static_cast<size_t>(n));
    double phase = 0;
    Noise noise(31);
    LowPass lp(900);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSynthRate;
        phase += kTwoPi * (40.0 + 50.0 * std::exp(-t / 0.08)) / kSynthRate;
        // The tone glides from 90 Hz to 40 Hz, under a 900 Hz low-passed noise thump.
        sig[size_t(i)] = float(std::sin(phase) * std::exp(-t / 0.9) + lp(noise.next()) * 0.6 * std::exp(-t / 0.5));
    }
    return oneSample("boom", toSample(sig, "boom"));
}

}  // namespace forge
