// modplay.h: the forge's view of a module as it plays (libopenmpt underneath):
// rendering to WAV, levels, and the song position over time.
#pragma once
#include <string>
#include <vector>

namespace forge {

struct Levels {
    double seconds = 0;   // length of one pass through the order list
    float peak = 0;       // largest absolute sample, full scale 1
    float rms = 0;
    std::vector<float> rmsPerSecond;
};

// Renders one pass of a module (bytes) at 44100 Hz stereo, optionally writing a
// 16-bit WAV file scaled by `gain`. Throws std::runtime_error when it cannot load.
Levels renderModule(const std::string& bytes, const std::string& wavPath = "", float gain = 1.0f);

}  // namespace forge
