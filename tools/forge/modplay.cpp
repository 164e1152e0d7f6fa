// modplay.cpp: libopenmpt playback for the forge's own checks.
#include "tools/forge/modplay.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace forge {
namespace {

// Writes the value low byte first, the little-endian order of the WAV header and samples.
void put16(std::ofstream& f, unsigned v) { const char b[2] = {char(v & 0xFF), char(v >> 8)}; f.write(b, 2); }
void put32(std::ofstream& f, uint32_t v) { put16(f, v & 0xFFFF); put16(f, v >> 16); }

}  // namespace

// Renders the whole song into memory as interleaved float samples first. The levels are then
// measured on that buffer, and the WAV is written from it.
Levels renderModule(const std::string& bytes, const std::string& wavPath, float gain) {
    std::unique_ptr<openmpt::module> mod;
    try {
        mod = std::make_unique<openmpt::module>(bytes.data(), bytes.size());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("libopenmpt cannot load the module: ") + e.what());
    }
    // A repeat count of 0 plays the order list once, so reading ends with a zero count at the
    // song's end.
    mod->set_repeat_count(0);
    const int rate = 44100;
    std::vector<float> pcm;
    std::vector<float> buf(2 * 4096);
    for (;;) {
        // The return value is a count of stereo frames; the buffer holds 4096 of them, which is
        // 8192 floats.
        const size_t n = mod->read_interleaved_stereo(rate, 4096, buf.data());
        if (n == 0) break;
        pcm.insert(pcm.end(), buf.begin(), buf.begin() + std::ptrdiff_t(2 * n));
    }
    Levels lv;
    lv.seconds = double(pcm.size() / 2) / rate;
    double sum = 0, secSum = 0;
    size_t secCount = 0;
    for (float v : pcm) {
        lv.peak = std::max(lv.peak, std::fabs(v));
        sum += double(v) * v;
        secSum += double(v) * v;
        // A window holds one second of both channels, 88200 values. A trailing part-second adds to
        // rms but never to rmsPerSecond.
        if (++secCount == size_t(2 * rate)) {
            lv.rmsPerSecond.push_back(float(std::sqrt(secSum / double(secCount))));
            secSum = 0;
            secCount = 0;
        }
    }
    // RMS is taken over both channels together and is 0 for a song with no samples.
    lv.rms = pcm.empty() ? 0.0f : float(std::sqrt(sum / double(pcm.size())));
    if (!wavPath.empty()) {
        std::ofstream f(wavPath, std::ios::binary);
        if (!f) throw std::runtime_error("cannot create " + wavPath);
        // Two bytes per 16-bit value; the RIFF size adds the 36 header bytes that follow it.
        const uint32_t dataBytes = uint32_t(pcm.size() * 2);
        f.write("RIFF", 4); put32(f, 36 + dataBytes); f.write("WAVE", 4);
        // PCM format 1, 2 channels, byte rate rate * 4, block align 4, 16 bits per sample.
        f.write("fmt ", 4); put32(f, 16); put16(f, 1); put16(f, 2); put32(f, rate); put32(f, rate * 4); put16(f, 4); put16(f, 16);
        f.write("data", 4); put32(f, dataBytes);
        // Gain scales only the WAV samples, not the measured levels. Samples are clipped to full
        // scale before conversion.
        for (float v : pcm) put16(f, uint16_t(int16_t(std::lround(std::clamp(v * gain, -1.0f, 1.0f) * 32767.0f))));
    }
    return lv;
}

}  // namespace forge
