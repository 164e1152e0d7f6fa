// modplay.cpp: libopenmpt playback for the forge's own checks.
#include "tools/forge/music/modplay.h"

#include "tools/forge/music/synth/dsp.h"

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace forge {
namespace {

// WAV fields are little-endian, so the low byte is written first.
void put16(std::ofstream& f, unsigned v) { const char b[2] = {char(v & 0xFF), char(v >> 8)}; f.write(b, 2); }
void put32(std::ofstream& f, uint32_t v) { put16(f, v & 0xFFFF); put16(f, v >> 16); }

}  // namespace

std::vector<float> renderPcm(const std::string& bytes, float gain, const std::vector<int>& solo) {
    std::unique_ptr<openmpt::module_ext> mod;
    try {
        // libopenmpt throws on data it cannot parse. The error is rethrown as std::runtime_error
        // with the library's reason attached.
        mod = std::make_unique<openmpt::module_ext>(bytes.data(), bytes.size());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("libopenmpt cannot load the module: ") + e.what());
    }
    // A repeat count of 0 plays one pass, after which read_interleaved_stereo returns 0 and the
    // loop below ends.
    mod->set_repeat_count(0);
    if (!solo.empty()) {
        auto* play = static_cast<openmpt::ext::interactive*>(mod->get_interface(openmpt::ext::interactive_id));
        // Every channel not listed in solo is muted.
        for (int c = 0; c < mod->get_num_channels(); ++c)
            play->set_channel_mute_status(c, std::find(solo.begin(), solo.end(), c) == solo.end());
    }
    const int rate = 44100;
    std::vector<float> pcm;
    std::vector<float> buf(2 * 4096);
    for (;;) {
        // n counts frames, and each frame holds two interleaved floats.
        const size_t n = mod->read_interleaved_stereo(rate, 4096, buf.data());
        if (n == 0) break;
        pcm.insert(pcm.end(), buf.begin(), buf.begin() + std::ptrdiff_t(2 * n));
    }
    // Gain is applied after rendering and nothing clips here, so peak can exceed 1.
    for (float& v : pcm) v *= gain;
    return pcm;
}

Levels renderModule(const std::string& bytes, const std::string& wavPath, float gain, const std::vector<int>& solo) {
    return levelsOf(renderPcm(bytes, gain, solo), wavPath);
}

Levels levelsOf(const std::vector<float>& pcm, const std::string& wavPath) {
    const int rate = 44100;
    Levels lv;
    lv.seconds = double(pcm.size() / 2) / rate;
    double sum = 0, secSum = 0;
    size_t secCount = 0;
    std::vector<double> perSecond;
    for (size_t i = 0; i < pcm.size(); ++i) {
        const float v = pcm[i];
        if (std::fabs(v) > lv.peak) {
            lv.peak = std::fabs(v);
            lv.peakAt = double(i / 2) / rate;
        }
        sum += double(v) * v;
        secSum += double(v) * v;
        // secCount counts samples of both sides, so 88200 samples make one second. A final partial
        // second is left out of rmsPerSecond and rms8.
        if (++secCount == size_t(2 * rate)) {
            lv.rmsPerSecond.push_back(float(std::sqrt(secSum / double(secCount))));
            perSecond.push_back(secSum);
            secSum = 0;
            secCount = 0;
        }
    }
    // Each window sums eight seconds of energy and divides by 16 * rate samples (8 s times 2
    // sides). Fewer than 8 whole seconds leaves rms8 empty.
    for (size_t s = 0; s + 8 <= perSecond.size(); ++s) {
        double e = 0;
        for (size_t k = s; k < s + 8; ++k) e += perSecond[k];
        lv.rms8.push_back(float(std::sqrt(e / (16.0 * rate))));
    }
    lv.rms = pcm.empty() ? 0.0f : float(std::sqrt(sum / double(pcm.size())));
    // Energy above 12 kHz: an eighth-order Butterworth high-pass on each side.
    double high = 0;
    for (int side = 0; side < 2; ++side) {
        std::vector<Biquad> hp;
        // Four cascaded biquads with these Q values form the eighth-order Butterworth filter. Each
        // side gets new filters, so no filter state carries from left to right.
        for (double q : {0.5098, 0.6013, 0.9000, 2.5629}) hp.push_back(Biquad::highPass(12000, q, rate));
        for (size_t i = size_t(side); i < pcm.size(); i += 2) {
            double v = pcm[i];
            for (Biquad& f : hp) v = f(v);
            high += v * v;
        }
    }
    lv.highShare = sum > 0 ? float(high / sum) : 0.0f;
    if (!wavPath.empty()) {
        std::ofstream f(wavPath, std::ios::binary);
        if (!f) throw std::runtime_error("cannot create " + wavPath);
        const uint32_t dataBytes = uint32_t(pcm.size() * 2);
        f.write("RIFF", 4); put32(f, 36 + dataBytes); f.write("WAVE", 4);
        // The fmt chunk holds PCM format 1, 2 channels, a byte rate of rate * 4, a block align of
        // 4 and 16 bits per sample.
        f.write("fmt ", 4); put32(f, 16); put16(f, 1); put16(f, 2); put32(f, rate); put32(f, rate * 4); put16(f, 4); put16(f, 16);
        f.write("data", 4); put32(f, dataBytes);
        // Samples are clamped only for the file; the Levels figures keep the unclamped values.
        for (float v : pcm) put16(f, uint16_t(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
    }
    return lv;
}

Contrast contrast(const Levels& lv) {
    Contrast c;
    c.quietDb = 200;
    // A stretch starting at s ends at s + 8, so s ≤ seconds - 16 keeps its end at least 8 s from
    // the end. For example, 163.4 s gives a last start of 147.
    const int last = int(lv.seconds) - 16;   // the last stretch ends 8 s before the end
    // Starting at 8 skips the first 8 s. When no s qualifies, both positions stay at -1.
    for (int s = 8; s <= last && s < int(lv.rms8.size()); ++s) {
        const double db = toDb(lv.rms8[size_t(s)]);
        if (db > c.loudDb) { c.loudDb = db; c.loudAt = s; }
        if (db < c.quietDb) { c.quietDb = db; c.quietAt = s; }
    }
    return c;
}

std::vector<TickStatus> simulateTicks(const std::string& bytes, int ticks) {
    openmpt::module mod(bytes.data(), bytes.size());
    // A repeat count of -1 loops forever, so any number of ticks can be simulated past the
    // module's end.
    mod.set_repeat_count(-1);
    // At 14000 Hz, one tick of 1/70 s is 200 frames.
    const int rate = 14000, perTick = rate / 70;
    std::vector<float> buf(size_t(perTick) * 2);
    std::vector<TickStatus> out;
    out.reserve(size_t(ticks));
    for (int t = 0; t < ticks; ++t) {
        // The position is recorded before each tick is rendered, so entry 0 is the start position.
        out.push_back({mod.get_current_order(), mod.get_current_row()});
        mod.read_interleaved_stereo(rate, size_t(perTick), buf.data());
    }
    return out;
}

}  // namespace forge
