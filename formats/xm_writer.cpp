// xm_writer.cpp: serialises an xm::Module to the extended module layout.
#include "formats/xm_writer.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

namespace xm {
namespace {

// Little-endian helpers. put16 writes the low byte first, and put32 writes the low 16-bit half
// first.
void put8(std::string& o, unsigned v) { o.push_back(char(v & 0xFF)); }
void put16(std::string& o, unsigned v) { put8(o, v); put8(o, v >> 8); }
void put32(std::string& o, uint32_t v) { put16(o, v & 0xFFFF); put16(o, v >> 16); }
// Writes a fixed-width field padded with NULs. A longer string is cut, so a 25-character name in a
// 22-byte field keeps its first 22 characters.
void putText(std::string& o, const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) o.push_back(i < s.size() ? s[i] : '\0');
}

[[noreturn]] void bad(const std::string& what) { throw std::invalid_argument("xm: " + what); }

void packPattern(std::string& o, const Pattern& p, int channels, int index) {
    const std::string where = "pattern " + std::to_string(index);
    if (p.rows < 1 || p.rows > 256) bad(where + " has " + std::to_string(p.rows) + " rows (1..256)");
    if (p.channels != channels) bad(where + " has " + std::to_string(p.channels) + " channels, module has " + std::to_string(channels));
    if (p.cells.size() != size_t(p.rows) * size_t(channels)) bad(where + " cell count does not match rows x channels");
    std::string data;
    for (const Cell& c : p.cells) {
        if (c.note > kNoteOff) bad(where + " has note " + std::to_string(c.note));
        // Bit 0x80 marks a packed cell, and bits 1 to 16 tell which of note, instrument, volume,
        // effect and param follow. Zero fields are left out, so a note alone takes two bytes (0x81
        // and the note) and an empty cell takes one (0x80).
        uint8_t mask = 0x80;
        if (c.note) mask |= 1;
        if (c.instrument) mask |= 2;
        if (c.volume) mask |= 4;
        if (c.effect) mask |= 8;
        if (c.param) mask |= 16;
        // Mask 0x9F means all five fields are present. The five raw bytes without a mask take 5
        // bytes instead of 6.
        if (mask == 0x9F) {   // everything present: the unpacked form is one byte shorter
            put8(data, c.note); put8(data, c.instrument); put8(data, c.volume); put8(data, c.effect); put8(data, c.param);
            continue;
        }
        put8(data, mask);
        if (mask & 1) put8(data, c.note);
        if (mask & 2) put8(data, c.instrument);
        if (mask & 4) put8(data, c.volume);
        if (mask & 8) put8(data, c.effect);
        if (mask & 16) put8(data, c.param);
    }
    // The packed size is stored in 16 bits, so larger data throws.
    if (data.size() > 0xFFFF) bad(where + " packs to more than 65535 bytes");
    // The pattern header is length 9, packing type 0, rows and packed size: 4 + 1 + 2 + 2 = 9
    // bytes.
    put32(o, 9);
    put8(o, 0);
    put16(o, unsigned(p.rows));
    put16(o, unsigned(data.size()));
    o += data;
}

void putEnvelopePoints(std::string& o, const Envelope& e, const std::string& where) {
    if (e.points.size() > 12) bad(where + " has more than 12 points");
    // Always writes 12 points, 48 bytes in all, filling unused points with zeros.
    for (size_t i = 0; i < 12; ++i) {
        if (i < e.points.size()) {
            // Ticks must strictly increase, and values lie in 0..64.
            if (i > 0 && e.points[i].first <= e.points[i - 1].first) bad(where + " points are not in tick order");
            if (e.points[i].second > 64) bad(where + " value above 64");
            put16(o, e.points[i].first);
            put16(o, e.points[i].second);
        } else {
            put16(o, 0);
            put16(o, 0);
        }
    }
}

uint8_t envelopeType(const Envelope& e, const std::string& where) {
    // Type bits are 1 for on, 2 for sustain and 4 for loop. An envelope that is off gives 0 with
    // no checks. On, with sustain 1 and a loop from 0 to 2 over 3 points, gives 7.
    if (!e.on) return 0;
    if (e.points.size() < 2) bad(where + " is on with fewer than 2 points");
    uint8_t t = 1;
    const int n = int(e.points.size());
    if (e.sustain >= 0) {
        if (e.sustain >= n) bad(where + " sustain point out of range");
        t |= 2;
    }
    if (e.loopStart >= 0 || e.loopEnd >= 0) {
        if (e.loopStart < 0 || e.loopEnd < e.loopStart || e.loopEnd >= n) bad(where + " loop points out of range");
        t |= 4;
    }
    return t;
}

void putInstrument(std::string& o, std::string& sampleData, const Instrument& ins, int index) {
    const std::string where = "instrument " + std::to_string(index + 1);
    if (ins.samples.size() > 16) bad(where + " has more than 16 samples");
    const size_t start = o.size();
    // An instrument with no samples takes 29 header bytes, others 263. The while loop after the
    // fadeout pads the header with zeros to that size.
    const uint32_t headerSize = ins.samples.empty() ? 29 : 263;
    put32(o, headerSize);
    putText(o, ins.name, 22);
    put8(o, 0);
    put16(o, unsigned(ins.samples.size()));
    // Without samples the header stops after the sample count: 4 + 22 + 1 + 2 = 29 bytes, matching
    // headerSize.
    if (ins.samples.empty()) return;
    put32(o, 40);
    // Each keymap entry must index one of this instrument's samples.
    for (uint8_t k : ins.keymap) {
        if (k >= ins.samples.size()) bad(where + " keymap names a missing sample");
        put8(o, k);
    }
    putEnvelopePoints(o, ins.volume, where + " volume envelope");
    putEnvelopePoints(o, ins.panning, where + " panning envelope");
    put8(o, unsigned(ins.volume.points.size()));
    put8(o, unsigned(ins.panning.points.size()));
    const uint8_t vt = envelopeType(ins.volume, where + " volume envelope");
    const uint8_t pt = envelopeType(ins.panning, where + " panning envelope");
    // A negative index, meaning unused, is written as 0.
    put8(o, ins.volume.sustain < 0 ? 0 : unsigned(ins.volume.sustain));
    put8(o, ins.volume.loopStart < 0 ? 0 : unsigned(ins.volume.loopStart));
    put8(o, ins.volume.loopEnd < 0 ? 0 : unsigned(ins.volume.loopEnd));
    put8(o, ins.panning.sustain < 0 ? 0 : unsigned(ins.panning.sustain));
    put8(o, ins.panning.loopStart < 0 ? 0 : unsigned(ins.panning.loopStart));
    put8(o, ins.panning.loopEnd < 0 ? 0 : unsigned(ins.panning.loopEnd));
    put8(o, vt);
    put8(o, pt);
    put8(o, ins.vibratoType);
    put8(o, ins.vibratoSweep);
    put8(o, ins.vibratoDepth);
    put8(o, ins.vibratoRate);
    put16(o, ins.fadeout);
    while (o.size() - start < headerSize) put8(o, 0);

    // The 40-byte sample headers follow the instrument header directly. The sample data goes into
    // sampleData, which writeXm appends after them.
    for (size_t s = 0; s < ins.samples.size(); ++s) {
        const Sample& sm = ins.samples[s];
        const std::string sw = where + " sample " + std::to_string(s);
        const uint32_t frames = uint32_t(sm.data.size());
        const uint32_t bytesPer = sm.sixteenBit ? 2 : 1;
        // Lengths are stored in bytes, so the frame count is multiplied by the bytes per frame
        // before the limit check.
        if (uint64_t(frames) * bytesPer > 0x7FFFFFFF) bad(sw + " is too long");
        if (sm.volume > 64) bad(sw + " volume above 64");
        if (sm.loop != Loop::None) {
            // A loop needs a non-zero length and must end within the sample's frames.
            if (sm.loopLength == 0 || uint64_t(sm.loopStart) + sm.loopLength > frames) bad(sw + " loop lies outside the sample");
        }
        put32(o, frames * bytesPer);
        // Loop start and length are converted from frames to bytes, and are 0 when the sample does
        // not loop.
        put32(o, sm.loop == Loop::None ? 0 : sm.loopStart * bytesPer);
        put32(o, sm.loop == Loop::None ? 0 : sm.loopLength * bytesPer);
        put8(o, sm.volume);
        put8(o, uint8_t(sm.finetune));
        // The loop mode's value goes in the low bits, and 0x10 marks 16-bit data.
        put8(o, uint8_t(sm.loop) | (sm.sixteenBit ? 0x10 : 0));
        put8(o, sm.panning);
        put8(o, uint8_t(sm.relativeNote));
        put8(o, 0);
        putText(o, sm.name, 22);

        if (sm.sixteenBit) {
            // Each stored value is the difference from the previous one, wrapping modulo 65536. So
            // 100 and then 90 store 100 and 65526.
            uint16_t prev = 0;
            for (int16_t v : sm.data) {
                const uint16_t cur = uint16_t(v);
                put16(sampleData, uint16_t(cur - prev));
                prev = cur;
            }
        } else {
            uint8_t prev = 0;
            for (int16_t v : sm.data) {
                // 8-bit samples keep only the high byte of each 16-bit value (0x1234 gives 0x12),
                // then are delta-coded modulo 256.
                const uint8_t cur = uint8_t(uint16_t(v) >> 8);
                put8(sampleData, uint8_t(cur - prev));
                prev = cur;
            }
        }
    }
}

}  // namespace

// Accepts three characters: a note letter (case-insensitive), a second character that must match
// exactly, and an octave from 0 to 7. The result is octave * 12 + index + 1, so "C-0" is 1 and
// "A#4" is 48 + 10 + 1 = 59.
uint8_t noteFromName(const std::string& name) {
    static const char* names = "C-C#D-D#E-F-F#G-G#A-A#B-";
    if (name.size() != 3) bad("note name '" + name + "'");
    const char a = char(std::toupper(static_cast<unsigned char>(name[0])));
    const char b = name[1];
    for (int i = 0; i < 12; ++i) {
        if (names[2 * i] == a && names[2 * i + 1] == b) {
            // A bad octave breaks out of the loop and reaches the throw below.
            if (name[2] < '0' || name[2] > '7') break;
            return uint8_t((name[2] - '0') * 12 + i + 1);
        }
    }
    bad("note name '" + name + "'");
}

std::string writeXm(const Module& m) {
    // Every module-level check runs before any output is built.
    if (m.channels < 1 || m.channels > 32) bad("channel count " + std::to_string(m.channels) + " (1..32)");
    if (m.orders.empty() || m.orders.size() > 256) bad("order count " + std::to_string(m.orders.size()) + " (1..256)");
    if (m.patterns.empty() || m.patterns.size() > 256) bad("pattern count " + std::to_string(m.patterns.size()) + " (1..256)");
    if (m.instruments.size() > 128) bad("more than 128 instruments");
    if (m.speed < 1 || m.speed > 31) bad("speed " + std::to_string(m.speed) + " (1..31)");
    if (m.bpm < 32 || m.bpm > 255) bad("BPM " + std::to_string(m.bpm) + " (32..255)");
    if (m.restartPosition < 0 || size_t(m.restartPosition) >= m.orders.size()) bad("restart position outside the order list");
    for (size_t i = 0; i < m.orders.size(); ++i)
        if (m.orders[i] >= m.patterns.size()) bad("order " + std::to_string(i) + " names missing pattern " + std::to_string(m.orders[i]));

    std::string o;
    putText(o, "Extended Module: ", 17);
    putText(o, m.name, 20);
    put8(o, 0x1A);
    putText(o, m.tracker, 20);
    put16(o, 0x0104);
    // 276 counts from this field to the end of the order table: 4 + 8 * 2 + 256.
    put32(o, 276);
    put16(o, unsigned(m.orders.size()));
    put16(o, unsigned(m.restartPosition));
    put16(o, unsigned(m.channels));
    put16(o, unsigned(m.patterns.size()));
    put16(o, unsigned(m.instruments.size()));
    put16(o, m.linearFrequencies ? 1 : 0);
    put16(o, unsigned(m.speed));
    put16(o, unsigned(m.bpm));
    // The order table always takes 256 bytes, with zeros after the used entries.
    for (size_t i = 0; i < 256; ++i) put8(o, i < m.orders.size() ? m.orders[i] : 0);

    // Patterns come first, then each instrument's headers followed by its sample data.
    for (size_t i = 0; i < m.patterns.size(); ++i) packPattern(o, m.patterns[i], m.channels, int(i));
    for (size_t i = 0; i < m.instruments.size(); ++i) {
        std::string samples;
        putInstrument(o, samples, m.instruments[i], int(i));
        o += samples;
    }
    return o;
}

void saveXm(const Module& module, const std::string& path) {
    // Building the bytes first means a validation throw leaves no file behind.
    const std::string bytes = writeXm(module);
    std::ofstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot create " + path);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace xm
