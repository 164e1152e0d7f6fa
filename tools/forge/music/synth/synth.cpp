// synth.cpp: drums from noise and resonances, tonal instruments from additive
// synthesis, plucked strings and FM.
#include "tools/forge/music/synth/synth.h"

#include "tools/forge/music/synth/dsp.h"

#include <algorithm>
#include <cmath>

namespace forge {
namespace {

// The length truncates: 0.35 s gives 11708 frames at 33452 a second.
std::vector<float> frames(double seconds) { return std::vector<float>(size_t(seconds * kSynthRate)); }
double timeOf(size_t i) { return double(i) / kSynthRate; }

xm::Instrument oneSample(const std::string& name, xm::Sample s) {
    xm::Instrument ins;
    ins.name = name;
    ins.samples.push_back(std::move(s));
    return ins;
}

// The six square oscillators of a classic analogue cymbal, summed.
double metalPartials(double t, double scale) {
    // The six fixed frequencies, each scaled by `scale`, are squared by taking the sign of a sine.
    static const double f[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double s = 0;
    for (double fr : f) s += std::sin(kTwoPi * fr * scale * t) >= 0 ? 1.0 : -1.0;
    return s / 6.0;
}

// Stores several zone signals scaled together, so the zones keep their balance.
std::vector<xm::Sample> jointSamples(const std::vector<std::vector<float>>& sigs, const char* name, float peak) {
    // One peak is taken over every zone, so a quiet zone is not raised to match a loud one.
    float m = 1e-9f;
    for (const auto& s : sigs)
        for (float v : s) m = std::max(m, std::fabs(v));
    std::vector<xm::Sample> out;
    for (const auto& s : sigs) {
        // toSample supplies the name, relative note and sizing; its data is then overwritten with
        // the shared scaling.
        xm::Sample smp = toSample(s, name, 1.0f);
        for (size_t i = 0; i < s.size(); ++i)
            smp.data[i] = int16_t(std::lround(std::clamp(s[i] / m * peak, -1.0f, 1.0f) * 32767.0f));
        out.push_back(std::move(smp));
    }
    return out;
}

// How far a zone's top note raises a C-4 sample's frequencies.
double zoneRaise(int top) { return std::pow(2.0, (top - 49) / 12.0); }

// Stores a zone at a half, a quarter or an eighth of the synthesis rate when all
// it holds lies below limitHz, with `margin` to spare under the lower rate's
// Nyquist frequency: the sample shrinks and still plays at the same pitch (an
// octave of relative note for each halving).
void shrink(xm::Sample& s, double limitHz, double margin) {
    // k counts the halvings made so far, and f is the factor after the next one. Worked example
    // for boom: 1800 Hz times margin 2 is 3600; halving leaves a Nyquist of 8363, a quarter 4181,
    // an eighth 2091, so k stops at 2.
    int k = 0;
    while (k < 3) {
        const int f = 2 << k;
        if (limitHz * margin > kSynthRate / 2.0 / f) break;
        // A looped sample halves only when its loop points divide by f, so the loop keeps whole
        // frames.
        if (s.loop != xm::Loop::None && (s.loopStart % uint32_t(f) || s.loopLength % uint32_t(f))) break;
        ++k;
    }
    if (k == 0) return;
    const size_t f = size_t(1) << k;
    std::vector<int16_t> kept;
    // Decimation keeps every f-th frame with no filtering of its own, so callers band-limit first.
    for (size_t i = 0; i < s.data.size(); i += f) kept.push_back(s.data[i]);
    s.data = std::move(kept);
    // Each halving plays an octave lower, so twelve semitones of relative note restore the pitch:
    // 24 becomes 0 at k = 2.
    s.relativeNote = int8_t(s.relativeNote - 12 * k);
    s.loopStart /= uint32_t(f);
    s.loopLength /= uint32_t(f);
}

// One signal made into zone samples, each low-passed so that the top note of
// its zone carries nothing above maxHz, scaled together.
std::vector<xm::Sample> bandLimitedZones(const std::vector<float>& sig, double maxHz, const std::vector<int>& zoneTops,
                                         const char* name, float peak) {
    std::vector<std::vector<float>> sigs;
    for (int top : zoneTops) {
        std::vector<float> z = sig;
        // The cutoff is lowered by how far the zone's top note raises the sample: with maxHz 10000
        // and top 72 (a raise of about 3.78), the cutoff is about 2649 Hz.
        bandLimit(z, maxHz / zoneRaise(top));
        sigs.push_back(std::move(z));
    }
    return jointSamples(sigs, name, peak);
}

// Additive zones hold nothing above their limit; filtered ones keep a tail.
constexpr double kExactMargin = 1.05, kFilteredMargin = 2.0;

}  // namespace

// ---------------------------------------------------------------- drums

xm::Instrument kick(const std::string& name, const KickSpec& k) {
    std::vector<float> sig = frames(k.seconds);
    double phase = 0;
    Noise noise(k.seed);
    LowPass clickTone(3000);
    for (size_t i = 0; i < sig.size(); ++i) {
        const double t = timeOf(i);
        // The pitch glides exponentially from startHz toward endHz, with `sweep` as its time
        // constant.
        const double f = k.endHz + (k.startHz - k.endHz) * std::exp(-t / k.sweep);
        // Accumulating the phase keeps the wave continuous while its frequency changes.
        phase += kTwoPi * f / kSynthRate;
        // The last 20 ms ramp to zero, so the truncated end does not click.
        const double fadeOut = std::min(1.0, (k.seconds - t) / 0.02);
        const double body = std::sin(phase) * std::exp(-t / k.decay) * fadeOut;
        // The click is 3 kHz low-passed noise, gone after a few 4 ms time constants.
        const double click = clickTone(noise.next()) * std::exp(-t / 0.004) * k.click * 3.0;
        // tanh saturates body plus click by `drive` and bounds them to -1..1 before normalising.
        sig[i] = float(std::tanh(k.drive * (body + click)));
    }
    return oneSample(name, toSample(sig, name.c_str()));
}

xm::Instrument snare(const std::string& name, const SnareSpec& s) {
    std::vector<float> sig = frames(s.seconds);
    Noise noise(s.seed);
    HighPass hp(s.noiseLow);
    Biquad lp = Biquad::lowPass(s.noiseHigh, 0.7);
    // With ringHz at zero the filter is built at 1000 Hz but is never run.
    Biquad ring = Biquad::bandPass(s.ringHz > 0 ? s.ringHz : 1000, s.ringQ);
    double p1 = 0, p2 = 0;
    for (size_t i = 0; i < sig.size(); ++i) {
        const double t = timeOf(i);
        // The first mode starts 35% sharp and settles within about 20 ms; the second sits at 1.83
        // times the tone.
        p1 += kTwoPi * (s.toneHz * (1.0 + 0.35 * std::exp(-t / 0.02))) / kSynthRate;
        p2 += kTwoPi * s.toneHz * 1.83 / kSynthRate;
        const double tone = (0.75 * std::sin(p1) + 0.25 * std::sin(p2)) * std::exp(-t / s.toneDecay);
        const double n = lp(hp(noise.next()));
        const double rattle = (s.ringHz > 0 ? 0.6 * n + 2.0 * ring(n) : n) * std::exp(-t / s.noiseDecay);
        const double fadeOut = std::min(1.0, (s.seconds - t) / 0.02);
        sig[i] = float((s.toneMix * tone + s.noiseMix * rattle) * fadeOut);
    }
    return oneSample(name, toSample(sig, name.c_str()));
}

xm::Instrument metal(const std::string& name, const MetalSpec& m) {
    std::vector<float> sig = frames(m.seconds);
    Noise noise(m.seed);
    // The two low-pass Qs (0.54, 1.31) are the fourth-order Butterworth pair; the high-pass pair
    // is two equal sections.
    Biquad hp1 = Biquad::highPass(m.highPass, 0.7), hp2 = Biquad::highPass(m.highPass, 0.7);
    Biquad lp1 = Biquad::lowPass(m.lowPass, 0.54), lp2 = Biquad::lowPass(m.lowPass, 1.31);
    Biquad band = Biquad::bandPass(m.bandHz > 0 ? m.bandHz : 8000, m.bandQ);
    for (size_t i = 0; i < sig.size(); ++i) {
        const double t = timeOf(i);
        const double src = m.noise * noise.next() + m.metal * metalPartials(t, m.metalScale);
        const double coloured = src + (m.bandHz > 0 ? m.bandMix * band(src) : 0.0);
        // The envelope multiplies an attack rise, an exponential decay and a 10 ms ramp to zero at
        // the end.
        const double env = (1.0 - std::exp(-t / m.attack)) * std::exp(-t / m.decay) * std::min(1.0, (m.seconds - t) / 0.01);
        sig[i] = float(lp2(lp1(hp2(hp1(coloured)))) * env);
    }
    return oneSample(name, toSample(sig, name.c_str(), 0.85f));
}

xm::Instrument clap(const std::string& name, const ClapSpec& c) {
    std::vector<float> sig = frames(0.35);
    Noise noise(c.seed);
    // The band is centred on the geometric mean of lowHz and highHz, and its Q is the centre over
    // the width, times 1.5: 900-6000 Hz gives about 2324 Hz at Q 0.68.
    Biquad bp = Biquad::bandPass(std::sqrt(c.lowHz * c.highHz), std::sqrt(c.lowHz * c.highHz) / (c.highHz - c.lowHz) * 1.5);
    // The tail starts at the last burst's onset: four bursts 9 ms apart put it at 27 ms.
    const double last = c.spacing * (c.bursts - 1);
    for (size_t i = 0; i < sig.size(); ++i) {
        const double t = timeOf(i);
        double env = t >= last ? std::exp(-(t - last) / c.tail) : 0.0;
        for (int b = 0; b < c.bursts; ++b) {
            const double s = b * c.spacing;
            // Each burst sharply decays inside its own window; the max lets the tail take over
            // when it is louder.
            if (t >= s && t < s + c.spacing) env = std::max(env, std::exp(-(t - s) / 0.0025));
        }
        sig[i] = float(bp(noise.next()) * env * std::min(1.0, (0.35 - t) / 0.02));
    }
    return oneSample(name, toSample(sig, name.c_str()));
}

xm::Instrument rim(const std::string& name, double hz1, double hz2, double decay, uint32_t seed) {
    // Six decay constants plus 10 ms, so the body has fallen to about 0.25% of its start.
    std::vector<float> sig = frames(decay * 6 + 0.01);
    Noise noise(seed);
    HighPass hp(2000);
    for (size_t i = 0; i < sig.size(); ++i) {
        const double t = timeOf(i);
        // The second mode decays at 0.6 of the first's time constant.
        const double body = std::sin(kTwoPi * hz1 * t) * std::exp(-t / decay) + 0.6 * std::sin(kTwoPi * hz2 * t) * std::exp(-t / (decay * 0.6));
        const double click = hp(noise.next()) * std::exp(-t / 0.0015);
        sig[i] = float(body + 0.8 * click);
    }
    return oneSample(name, toSample(sig, name.c_str()));
}

xm::Instrument tom(const std::string& name, double sweepRatio, double decay, double noiseMix, uint32_t seed) {
    std::vector<float> sig = frames(decay * 5);
    Noise noise(seed);
    LowPass lp(2500);
    // 33452 / 128 / 2 ≈ 130.7 Hz.
    const double f0 = double(kSynthRate) / kCycle * 0.5;   // an octave under C-4: toms sit low
    double phase = 0;
    for (size_t i = 0; i < sig.size(); ++i) {
        const double t = timeOf(i);
        // The pitch starts at sweepRatio times f0 and falls back to f0 within about 40 ms.
        phase += kTwoPi * f0 * (1.0 + (sweepRatio - 1.0) * std::exp(-t / 0.04)) / kSynthRate;
        const double body = std::sin(phase) * std::exp(-t / decay);
        const double skin = lp(noise.next()) * std::exp(-t / 0.03) * noiseMix;
        sig[i] = float(std::tanh(1.3 * (body + skin)) * std::min(1.0, (decay * 5 - t) / 0.02));
    }
    return oneSample(name, toSample(sig, name.c_str()));
}

xm::Instrument riser(const std::string& name, double seconds, double fromHz, double toHz, double q, uint32_t seed) {
    std::vector<float> sig = frames(seconds);
    Noise noise(seed);
    Svf svf;
    Biquad lp = Biquad::lowPass(10000, 0.7);
    for (size_t i = 0; i < sig.size(); ++i) {
        // The time is normalised to 0..1 over the riser.
        const double t = timeOf(i) / seconds;
        // A geometric sweep: halfway from 150 to 9000 Hz the centre is about 1162 Hz.
        const double fc = fromHz * std::pow(toHz / fromHz, t);
        svf(noise.next(), fc, q);
        // The band output is taken from the state left by svf, and t squared swells the level
        // toward the end.
        sig[i] = float(lp(svf.band) * t * t);
    }
    return oneSample(name, toSample(sig, name.c_str(), 0.7f));
}

xm::Instrument boom(const std::string& name, double hz, double decay, double noiseMix, uint32_t seed) {
    std::vector<float> sig = frames(decay * 4);
    double phase = 0;
    Noise noise(seed);
    LowPass lp(700);
    for (size_t i = 0; i < sig.size(); ++i) {
        const double t = timeOf(i);
        // The pitch starts at 2.2 times hz and settles in tens of milliseconds.
        phase += kTwoPi * (hz + hz * 1.2 * std::exp(-t / 0.08)) / kSynthRate;
        const double fadeOut = std::min(1.0, (decay * 4 - t) / 0.05);
        sig[i] = float((std::sin(phase) * std::exp(-t / decay) + lp(noise.next()) * noiseMix * std::exp(-t / (decay * 0.5))) * fadeOut);
    }
    // All of a boom lies low (a sweep of a few tens of hertz and a muffled
    // thump): kept at a quarter of the synthesis rate, it is a quarter of the
    // bytes the page has to fetch.
    constexpr double kBoomTopHz = 1800;
    bandLimit(sig, kBoomTopHz);
    xm::Sample smp = toSample(sig, name.c_str());
    shrink(smp, kBoomTopHz, kFilteredMargin);
    return oneSample(name, std::move(smp));
}

// ---------------------------------------------------------------- tonal

double sawWave(int h) { return 1.0 / h; }
// Odd harmonics only, at 1/h.
double squareWave(int h) { return h % 2 ? 1.0 / h : 0.0; }
// Odd harmonics at 1/h² with alternating signs: +1, -1/9, +1/25, and so on.
double triangleWave(int h) { return h % 2 ? ((h / 2) % 2 ? -1.0 : 1.0) / (double(h) * h) : 0.0; }
std::function<double(int)> pulseWave(double duty) {
    // A duty of 0.5 zeroes the even harmonics, as in a square.
    return [duty](int h) { return std::sin(3.14159265358979323846 * h * duty) / h; };
}
std::function<double(int)> mixWave(std::function<double(int)> a, std::function<double(int)> b, double bShare) {
    // The blend is taken harmonic by harmonic, linear in bShare.
    return [a, b, bShare](int h) { return (1.0 - bShare) * a(h) + bShare * b(h); };
}

std::vector<xm::Sample> toneSamples(const ToneSpec& t, const char* name) {
    const int L = t.loopFrames;
    // The fundamental's cycles per loop, so loopFrames should be a multiple of kCycle: 4096 gives
    // 32.
    const int nominal = L / kCycle;
    std::vector<float> sine(static_cast<size_t>(L));
    // A single-cycle table over the whole loop: a partial with `step` cycles per loop reads it at
    // (step × i + offset) mod L, so every partial closes the loop exactly.
    for (int i = 0; i < L; ++i) sine[size_t(i)] = float(std::sin(kTwoPi * i / L));
    // The attack is rounded down to a multiple of 8, so the loop start divides for shrink down to
    // an eighth rate: 0.3 s gives 10035 frames, stored as 10032.
    const int attack = int(t.attackSeconds * kSynthRate) / 8 * 8;
    const int total = attack + L;

    auto lowPass = [&](double r) {
        // The gain is the magnitude of a resonant two-pole low-pass at r = ratio / cutoff; for
        // four poles it is divided by √(1 + r⁴) as well, since a² + 2r² equals 1 + r⁴.
        const double a = (1 - r * r), b = r / t.q;
        double g = 1.0 / std::sqrt(a * a + b * b);
        if (t.poles >= 4) g /= std::sqrt(a * a + 2.0 * r * r);
        return g;
    };
    // The cutoff moves from cutStart to cutEnd multiples of the fundamental, with time constant
    // cutTime.
    auto cutoffAt = [&](double sec) { return t.cutEnd + (t.cutStart - t.cutEnd) * std::exp(-sec / t.cutTime); };

    struct Part { int64_t step, offset; double ratio, amp; };
    std::vector<std::vector<float>> sigs;
    int bottom = 0;
    for (int top : t.zoneTops) {
        // The zone's middle note sets where formants are weighed: the zone 49-60 uses note 54.
        const double center = noteHz((bottom + 1 + top) / 2);
        const double hzTop = noteHz(top);
        std::vector<Part> parts;
        // Reseeding for every zone gives each zone the same random voice phases.
        Noise phases(t.phaseSeed);
        for (size_t v = 0; v < t.voices.size(); ++v) {
            const int oct = v < t.octaves.size() ? t.octaves[v] : 0;
            // An octave up doubles the cycle count, and an octave down halves it with integer
            // division.
            const int cycles = oct > 0 ? (nominal + t.voices[v]) * 2 : oct < 0 ? (nominal + t.voices[v]) / 2 : nominal + t.voices[v];
            // The first voice starts at the firstPhase fraction of the loop; the rest start at
            // random points, mapped from -1..1 into 0..L.
            const int64_t offset = v == 0 ? int64_t(t.firstPhase * L) : int64_t((phases.next() * 0.5f + 0.5f) * float(L));
            const double gain = v < t.voiceGains.size() ? t.voiceGains[v] : 1.0;
            for (int h = 1;; ++h) {
                // For example, nominal 256 and voice +1 give 257 cycles, so harmonic 2 has a ratio
                // of about 2.008.
                const double ratio = double(h) * cycles / nominal;
                // A voice's harmonics stop at the first one that would pass maxHz at the zone's
                // top note, or that reaches half the loop's frames.
                if (ratio * hzTop > t.maxHz || int64_t(h) * cycles >= L / 2) break;
                double amp = t.wave(h) * gain;
                if (!t.formants.empty()) {
                    // The body has a base of 0.15 plus a resonance peak for each formant, taken at
                    // the zone's middle note.
                    double body = 0.15;
                    for (const Formant& f : t.formants) {
                        const double d = (ratio * center - f.hz) / f.width;
                        body += f.gain / (1.0 + d * d);
                    }
                    amp *= body;
                }
                // Scaling the offset by h gives every harmonic of a voice the same time shift.
                if (amp != 0.0) parts.push_back({int64_t(h) * cycles, int64_t(h) * offset, ratio, amp});
            }
        }
        std::vector<float> sig(static_cast<size_t>(total));
        std::vector<double> amps(parts.size());
        constexpr int kBlock = 32;
        for (int i0 = 0; i0 < total; i0 += kBlock) {
            // The time stops advancing at the attack, so the filter is frozen through the loop and
            // every pass sounds the same.
            const double sec = double(std::min(i0, attack)) / kSynthRate;
            const double cut = cutoffAt(sec);
            // Amplitudes are refreshed once every 32-frame block, not every frame.
            for (size_t k = 0; k < parts.size(); ++k) amps[k] = parts[k].amp * lowPass(parts[k].ratio / cut);
            const int i1 = std::min(total, i0 + kBlock);
            for (size_t k = 0; k < parts.size(); ++k) {
                const double a = amps[k];
                if (std::fabs(a) < 1e-5) continue;
                for (int i = i0; i < i1; ++i)
                    sig[size_t(i)] += float(a) * sine[size_t((parts[k].step * i + parts[k].offset) % L)];
            }
        }
        sigs.push_back(std::move(sig));
        bottom = top;
    }
    std::vector<xm::Sample> out = jointSamples(sigs, name, 0.85f);
    for (size_t z = 0; z < out.size(); ++z) {
        out[z].loop = xm::Loop::Forward;
        // The loop is the last L frames, after the attack.
        out[z].loopStart = uint32_t(attack);
        out[z].loopLength = uint32_t(L);
        shrink(out[z], t.maxHz / zoneRaise(t.zoneTops[z]), kExactMargin);
    }
    return out;
}

std::vector<xm::Sample> pluckSamples(double brightness, double seconds, double maxHz, std::vector<int> zoneTops, uint32_t seed) {
    std::vector<float> sig = frames(seconds);
    Noise noise(seed);
    // The excitation: one period of noise, darker for a softer pick.
    std::vector<double> line(kCycle);
    LowPass pick(1500 + 9000 * brightness);
    // Three passes over a 128-frame line let the pick filter settle; only the last pass remains.
    for (int k = 0; k < 3 * kCycle; ++k) line[size_t(k % kCycle)] = pick(noise.next());
    // y[n] = g * (c y[n-127] + (1 - 2c) y[n-128] + c y[n-129]): a symmetric damping
    // filter, so the loop delays every harmonic by exactly one period of 128 frames.
    const double c = 0.25 - 0.2 * brightness;
    // g makes the string fall to 0.001 of its level after 0.6 of `seconds`: for 1 s that is about
    // 157 periods.
    const double g = std::pow(0.001, 1.0 / (seconds * 0.6 * kSynthRate / kCycle));
    std::vector<double> y(1, 0.0);
    y.insert(y.end(), line.begin(), line.end());
    // y[0] stays zero, so the first step's y[n - 129] reads silence.
    y.resize(sig.size() + kCycle + 1, 0.0);
    for (size_t n = kCycle + 1; n < y.size(); ++n) y[n] = g * (c * y[n - 127] + (1 - 2 * c) * y[n - 128] + c * y[n - 129]);
    HighPass dc(30);
    for (size_t i = 0; i < sig.size(); ++i) {
        const double t = timeOf(i);
        // The output starts after the excitation; a 30 Hz high-pass removes DC, with a 1 ms fade
        // in and a 50 ms fade out.
        sig[i] = float(dc(y[i + kCycle + 1]) * std::min(1.0, (seconds - t) / 0.05) * std::min(1.0, t / 0.001));
    }
    std::vector<xm::Sample> out = bandLimitedZones(sig, maxHz, zoneTops, "pluck", 0.9f);
    for (size_t z = 0; z < out.size(); ++z) shrink(out[z], maxHz / zoneRaise(zoneTops[z]), kFilteredMargin);
    return out;
}

std::vector<xm::Sample> pianoSamples(double index, double tine, double maxHz, std::vector<int> zoneTops) {
    // The attack is rounded down to whole cycles: 0.45 s gives 15053 frames, which becomes 117 ×
    // 128 = 14976.
    const int attack = (int(0.45 * kSynthRate) / kCycle) * kCycle;
    const int total = attack + 8 * kCycle;
    std::vector<float> sig(static_cast<size_t>(total));
    const double settled = 0.35, tau = 0.12;
    const double endW = std::exp(-double(attack) / kSynthRate / tau);
    for (int i = 0; i < total; ++i) {
        const double t = double(std::min(i, attack)) / kSynthRate;
        // w falls from 1 at the start to exactly 0 at the loop start, so the looped cycles have a
        // constant index.
        const double w = std::max(0.0, (std::exp(-t / tau) - endW) / (1.0 - endW));
        const double theta = kTwoPi * i / kCycle;
        // The modulation index glides from `index` down to a settled 0.35.
        const double idx = settled + (index - settled) * w;
        const double body = std::sin(theta + idx * std::sin(theta));
        // The 14th-multiple tine dies with a 12 ms constant, long gone by the loop.
        const double bark = tine * std::sin(14.0 * theta) * std::exp(-double(i) / kSynthRate / 0.012);
        const double level = 0.75 + 0.25 * w;
        sig[size_t(i)] = float(body * level + bark);
    }
    std::vector<xm::Sample> out = bandLimitedZones(sig, maxHz, zoneTops, "piano", 0.85f);
    for (size_t z = 0; z < out.size(); ++z) {
        out[z].loop = xm::Loop::Forward;
        out[z].loopStart = uint32_t(attack);
        out[z].loopLength = uint32_t(8 * kCycle);
        shrink(out[z], maxHz / zoneRaise(zoneTops[z]), kFilteredMargin);
    }
    return out;
}

std::vector<xm::Sample> bellSamples(const std::vector<Partial>& partials, double seconds, double maxHz,
                                    std::vector<int> zoneTops) {
    const double f = double(kSynthRate) / kCycle;
    std::vector<std::vector<float>> sigs;
    for (int top : zoneTops) {
        std::vector<float> sig = frames(seconds);
        const double limit = maxHz / zoneRaise(top);
        for (const Partial& p : partials) {
            // A partial is dropped when it lies above the zone's limit or above 0.45 of the rate.
            if (p.ratio * f > limit || p.ratio * f > 0.45 * kSynthRate) continue;
            for (size_t i = 0; i < sig.size(); ++i) {
                const double t = timeOf(i);
                sig[i] += float(p.gain * std::sin(kTwoPi * p.ratio * f * t) * std::exp(-t / p.decay) * std::min(1.0, t / 0.0015));
            }
        }
        // A 0.1 s ramp to zero at the end, since the bell does not loop.
        for (size_t i = 0; i < sig.size(); ++i) sig[i] *= float(std::min(1.0, (seconds - timeOf(i)) / 0.1));
        sigs.push_back(std::move(sig));
    }
    std::vector<xm::Sample> out = jointSamples(sigs, "bell", 0.9f);
    for (size_t z = 0; z < out.size(); ++z) shrink(out[z], maxHz / zoneRaise(zoneTops[z]), kExactMargin);
    return out;
}

xm::Instrument zoned(const std::string& name, std::vector<xm::Sample> samples, const std::vector<int>& zoneTops) {
    xm::Instrument ins;
    ins.name = name;
    ins.samples = std::move(samples);
    for (int n = 1; n <= 96; ++n) {
        size_t z = 0;
        while (z + 1 < zoneTops.size() && n > zoneTops[z]) ++z;
        ins.keymap[n - 1] = uint8_t(z);
    }
    return ins;
}

PadPair widePad(const std::string& name, ToneSpec tone, const std::vector<int>& zoneTops, xm::Envelope volume,
                uint16_t fadeout, int spread) {
    PadPair pair;
    pair.left = placed(zoned(name, toneSamples(tone, name.c_str()), zoneTops), uint8_t(128 - spread), volume, fadeout);
    // The right copy gets a new seed and a shifted first phase, so the two sides are not
    // identical.
    tone.phaseSeed = tone.phaseSeed * 7919u + 13u;
    tone.firstPhase += 0.37;
    const std::string right = name + " right";
    pair.right = placed(zoned(right, toneSamples(tone, right.c_str()), zoneTops), uint8_t(127 + spread), volume, fadeout);
    return pair;
}

xm::Instrument placed(xm::Instrument ins, uint8_t pan, xm::Envelope volume, uint16_t fadeout) {
    for (xm::Sample& s : ins.samples) s.panning = pan;
    // An empty envelope leaves the instrument's existing volume envelope in place.
    if (!volume.points.empty()) ins.volume = std::move(volume);
    ins.fadeout = fadeout;
    return ins;
}

xm::Instrument trimmed(xm::Instrument ins, int volume) {
    for (xm::Sample& s : ins.samples)
        for (int16_t& v : s.data) v = int16_t(v * volume / 64);
    return ins;
}

xm::Envelope envelope(std::vector<std::pair<uint16_t, uint16_t>> points, int sustain) {
    xm::Envelope e;
    e.on = true;
    e.points = std::move(points);
    // sustain is an index into points.
    e.sustain = sustain;
    return e;
}

}  // namespace forge
