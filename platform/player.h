// player.h: the module player of the machine: an XM replayer that renders
// interleaved 16-bit stereo, loops its song and reports where it plays.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct PlatModule;

struct PlatMusicStatus {
    int order = 0;    // position in the song's order list
    int pattern = 0;  // pattern played at that position
    int row = 0;      // row within that pattern
};

constexpr int PLAT_SAMPLE_RATE = 44100;

// Loads a module from bytes. Returns nullptr and sets error to the player's
// own text when the bytes are not a module it can play.
PlatModule* plat_moduleLoad(const void* data, std::size_t size, std::string& error);
void plat_moduleFree(PlatModule* module);

// Repeats the song for ever (false: stop at its end).
void plat_moduleSetLooping(PlatModule* module, bool loop);
// Output gain in millibel (0 is unity, +1204 about four times).
void plat_moduleSetGain(PlatModule* module, int millibel);

// Muted, every channel is left out of the mix: rendering then costs a tenth
// and gives silence, while the song plays on in time as before. Unmuted
// again, a module that was muted before it rendered anything is brought to
// where a module never muted would be (rendered again from its start, which
// costs what rendering it unmuted would have): from there its samples are
// those of a module never muted.
void plat_moduleSetMuted(PlatModule* module, bool muted);

// Renders up to frames stereo frames (two int16 each) into out; returns the
// frames written (fewer only once a non-looping song has ended).
std::size_t plat_moduleRender(PlatModule* module, std::size_t frames, std::int16_t* out);

PlatMusicStatus plat_moduleStatus(PlatModule* module);
// Length of the song in seconds, one pass through the order list.
double plat_moduleDuration(PlatModule* module);
