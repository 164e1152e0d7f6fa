// harness.h: running effect parts headless in tests: a scripted music
// status, a hook on every presented frame, generated data files and PNGs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/types.h"

namespace harness {

// The music status the part reads at each poll, from the ticks presented
// since the run began.
using MusicScript = std::function<void(long tick, int& position, int& row)>;

// A fresh headless engine: 320 x 240 back buffer, fades, noise target,
// image-effect tables, empty hook, no keys; ticks counted from 0.
void startEngine();
void setMusic(MusicScript script);
// Called with the frame number (from 0) and the frame just before it is
// presented. The run is ended with Escape after `limit` frames (a runaway).
void onFrame(std::function<void(long frame, const Pixel15* pixels)> hook);
void setFrameLimit(long limit);
long framesPresented();
bool ranAway();

// A music script: `rowTicks` ticks a row, `rows` rows a position.
MusicScript steadySong(int rowTicks, int rows);

// A temporary data directory made current for the test's lifetime.
struct DataDir {
    std::string path;
    std::string previous;
    explicit DataDir(const std::string& tag);
    ~DataDir();
};

// Data files, written relative to the current directory (forward slashes).
void writeBytes(const std::string& name, const std::string& bytes);
// A plain packed 15-bit picture: 32-byte header then the pixels.
void writePicture15(const std::string& name, int width, int height,
                    const std::function<Pixel15(int x, int y)>& pixel);
// A plain packed 8-bit picture: header, palette, pixels.
void writePicture8(const std::string& name, int width, int height,
                   const std::function<void(int index, int& r, int& g, int& b)>& palette,
                   const std::function<int(int x, int y)>& pixel);
void writeFloats(const std::string& name, const std::vector<float>& values);
// A clut in which level L of texel T is the texel's hue at brightness L / 188.
void writeClut(const std::string& name);

// Writes an RGB555 picture as an 8-bit RGB PNG.
void writePng(const std::string& path, const Pixel15* pixels, int width, int height);
// Where the tests leave their pictures (PYX_EFFECT_FRAMES or the temp dir).
std::string frameDir();

Pixel15 rgb(int r, int g, int b);

}  // namespace harness
