// modplay.h: the forge's view of a module as it plays (libopenmpt underneath):
// rendering to WAV, levels, and the song position over time.
#pragma once
#include <cmath>
#include <string>
#include <vector>

namespace forge {

struct Levels {
    double seconds = 0;   // length of one pass through the order list
    float peak = 0;       // largest absolute sample after the gain, full scale 1
    double peakAt = 0;    // where it is, in seconds
    float rms = 0;
    std::vector<float> rmsPerSecond;
    std::vector<float> rms8;   // RMS of the 8 s starting at each whole second
    float highShare = 0;  // share of the energy above 12 kHz
};

// Renders one pass of a module (bytes) at 44100 Hz stereo, scaled by `gain` (the
// show plays at 4), optionally writing a 16-bit WAV file. With channels in `solo`
// (0-based), only those play. Throws std::runtime_error when it cannot load.
Levels renderModule(const std::string& bytes, const std::string& wavPath = "", float gain = 1.0f,
                    const std::vector<int>& solo = {});
// The same rendering's samples, interleaved left and right, scaled by `gain`.
std::vector<float> renderPcm(const std::string& bytes, float gain = 1.0f, const std::vector<int>& solo = {});
// Levels of interleaved stereo samples at 44100 Hz, optionally written as a WAV file.
Levels levelsOf(const std::vector<float>& pcm, const std::string& wavPath = "");

// The loudest and the quietest 8-second stretch of a rendering, leaving out its
// first and last 8 seconds, in dB of full scale.
struct Contrast {
    double loudDb = -200, quietDb = 0;
    int loudAt = -1, quietAt = -1;   // the stretches' first seconds
};
Contrast contrast(const Levels& lv);

inline double toDb(double v) { return v > 1e-10 ? 20.0 * std::log10(v) : -200.0; }

// The song position after each tick of 1/70 s of playback, from the start.
struct TickStatus {
    int order = 0, row = 0;
};
std::vector<TickStatus> simulateTicks(const std::string& bytes, int ticks);

}  // namespace forge
