// support.h: what every fuzz target shares. Each target reads one kind of
// file through the engine's own reader; the engine's fatal path throws
// (FatalError) instead of ending the process, so an input the reader refuses
// ends that input only and the next one starts from a clean engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/fatal.h"

struct SceneState;
struct RawTexture;

namespace fuzz {

// Once per process: fatal errors thrown, a headless engine, and a private
// working folder (under TMPDIR) that is removed when the process ends.
void init();

// Writes bytes to a file of the working folder and returns its name.
std::string write(const char* name, const void* data, std::size_t size);
inline std::string write(const char* name, std::string_view s) { return write(name, s.data(), s.size()); }

// An empty scene made current (S); the one before it is freed.
SceneState& freshScene();
// Frees the current scene's arrays.
void releaseScene();

// Runs f; a fatal error ends it quietly (the engine's own refusal of a bad
// file is the expected outcome, not a finding).
template <class F>
void guarded(F&& f)
{
    try {
        f();
    } catch (const FatalError&) {
    }
}

// Reads one texture file into an RGB555 slot and into an 8-bit slot with its
// fog table, as a scene's script may ask for either.
void loadTextureBothWays(void (*load)(int rgb, RawTexture& tex, const char* name), const std::string& name);

// For every FILE and LENS_TEXTURE of a texture script, a small valid texture
// under the name the script gives (DIRECTORY + name + .PCX and .GPK), so that
// the script's own reading is what the input exercises. Names that would leave
// the working folder are not created.
void provideTextures(std::string_view script);

// Splits an input in two at its first NUL byte (the second part is empty when
// there is none).
struct Halves {
    std::string_view first, second;
};
Halves splitAtNul(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
