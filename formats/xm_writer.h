// xm_writer.h: builds FastTracker 2 extended modules (.xm) in memory.
//
// A module is described as plain data (orders, patterns of cells, instruments
// with their samples and envelopes) and serialised by writeXm.  Pattern cells
// are stored packed, samples delta-encoded, 8 or 16 bits.  Bad descriptions
// (too many channels, rows out of range, orders naming missing patterns ...)
// throw std::invalid_argument with a message naming the fault.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace xm {

constexpr uint8_t kNoteOff = 97;   // the key-off "note"

// One pattern cell. note 0 = empty, 1..96 = C-0..B-7, 97 = key off.
// volume 0 = empty, 0x10..0x50 = set volume 0..64 (other column effects as in FT2).
struct Cell {
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
    bool empty() const { return !note && !instrument && !volume && !effect && !param; }
};

// Note number for a name such as "C-4", "F#3", "a-5" (C-4 = 49, the sample's own pitch).
uint8_t noteFromName(const std::string& name);

struct Pattern {
    int rows = 64;
    int channels = 0;
    std::vector<Cell> cells;   // rows * channels, row-major

    Pattern() = default;
    Pattern(int rows_, int channels_) : rows(rows_), channels(channels_), cells(size_t(rows_) * size_t(channels_)) {}
    Cell& at(int row, int channel) { return cells.at(size_t(row) * size_t(channels) + size_t(channel)); }
    const Cell& at(int row, int channel) const { return cells.at(size_t(row) * size_t(channels) + size_t(channel)); }
};

struct Envelope {
    bool on = false;
    std::vector<std::pair<uint16_t, uint16_t>> points;   // (tick, value 0..64), at most 12
    int sustain = -1;                                     // point index or -1
    int loopStart = -1, loopEnd = -1;                     // point indices or -1
};

enum class Loop : uint8_t { None = 0, Forward = 1, PingPong = 2 };

struct Sample {
    std::string name;
    std::vector<int16_t> data;    // frames; written as 8-bit (value >> 8) unless sixteenBit
    bool sixteenBit = true;
    Loop loop = Loop::None;
    uint32_t loopStart = 0;       // in frames
    uint32_t loopLength = 0;      // in frames
    uint8_t volume = 64;          // 0..64
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;      // semitones added to every note played with it
};

struct Instrument {
    std::string name;
    std::vector<Sample> samples;  // at most 16
    uint8_t keymap[96] = {};      // sample index for each note
    Envelope volume, panning;
    uint16_t fadeout = 0;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
};

struct Module {
    std::string name;
    std::string tracker = "pyx-forge";
    int channels = 8;               // 1..32
    bool linearFrequencies = true;
    int speed = 6;                  // ticks per row, 1..31
    int bpm = 125;                  // 32..255
    int restartPosition = 0;
    std::vector<uint8_t> orders;    // 1..256 pattern numbers
    std::vector<Pattern> patterns;  // at most 256
    std::vector<Instrument> instruments;   // at most 128
};

// The module's bytes, or std::invalid_argument when the description is not writable.
std::string writeXm(const Module& module);

// Writes the module to a file; throws std::runtime_error when the file cannot be written.
void saveXm(const Module& module, const std::string& path);

}  // namespace xm
