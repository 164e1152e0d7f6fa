// tiny_xm.cpp: the XM bytes of TinyXm (extended module version 1.04).
#include "clock/tiny_xm.h"

#include <cstdint>

namespace {
void put8(std::string& s, int v) { s += static_cast<char>(v & 0xFF); }
void put16(std::string& s, int v)
{
    put8(s, v);
    put8(s, v >> 8);
}
void put32(std::string& s, std::uint32_t v)
{
    put16(s, static_cast<int>(v & 0xFFFF));
    put16(s, static_cast<int>(v >> 16));
}
void putText(std::string& s, const std::string& text, std::size_t n)
{
    std::string t = text.substr(0, n);
    t.resize(n, '\0');
    s += t;
}
}

std::string buildTinyXm(const TinyXm& xm)
{
    const int channels = 2;
    std::string s;
    putText(s, "Extended Module: ", 17);
    putText(s, "pyx clock test", 20);
    put8(s, 0x1A);
    putText(s, "pyx tests", 20);
    put16(s, 0x0104);
    put32(s, 276);  // header size, from this field
    put16(s, static_cast<int>(xm.orders.size()));
    put16(s, xm.restart);
    put16(s, channels);
    put16(s, static_cast<int>(xm.patternRows.size()));
    put16(s, 1);  // instruments
    put16(s, 1);  // linear frequency table
    put16(s, xm.speed);
    put16(s, xm.bpm);
    for (int i = 0; i < 256; ++i)
        put8(s, i < static_cast<int>(xm.orders.size()) ? xm.orders[i] : 0);

    for (std::size_t p = 0; p < xm.patternRows.size(); ++p) {
        std::string data;
        for (int r = 0; r < xm.patternRows[p]; ++r)
            for (int c = 0; c < channels; ++c) {
                if (r == 0 && c == 0) {
                    put8(data, 0x83);  // note and instrument follow
                    put8(data, 49 + static_cast<int>(p));  // C-4 and up, one per pattern
                    put8(data, 1);
                } else {
                    put8(data, 0x80);  // empty
                }
            }
        put32(s, 9);
        put8(s, 0);
        put16(s, xm.patternRows[p]);
        put16(s, static_cast<int>(data.size()));
        s += data;
    }

    // The instrument: one sample, no envelopes.
    const int sampleLength = 32;
    put32(s, 263);
    putText(s, "square", 22);
    put8(s, 0);
    put16(s, 1);
    put32(s, 40);
    s.append(96, '\0');   // every note plays sample 0
    s.append(48, '\0');   // volume envelope points
    s.append(48, '\0');   // panning envelope points
    s.append(2, '\0');    // point counts
    s.append(6, '\0');    // sustain and loop points
    s.append(2, '\0');    // envelope types: off
    s.append(4, '\0');    // vibrato
    put16(s, 0);          // fade-out
    s.append(22, '\0');   // reserved
    // Sample header.
    put32(s, sampleLength);
    put32(s, 0);
    put32(s, sampleLength);
    put8(s, xm.volume);
    put8(s, 0);
    put8(s, 1);   // forward loop, 8 bits
    put8(s, 128);
    put8(s, 0);
    put8(s, 0);
    putText(s, "square", 22);
    // Delta-coded 8-bit square wave.
    int previous = 0;
    for (int i = 0; i < sampleLength; ++i) {
        const int v = i < sampleLength / 2 ? 64 : -64;
        put8(s, v - previous);
        previous = v;
    }
    return s;
}

std::vector<SongRow> tinyXmRows(const TinyXm& xm, int passes)
{
    std::vector<SongRow> rows;
    for (int pass = 0; pass < passes; ++pass)
        for (std::size_t o = pass == 0 ? 0 : static_cast<std::size_t>(xm.restart); o < xm.orders.size(); ++o)
            for (int r = 0; r < xm.patternRows[xm.orders[o]]; ++r)
                rows.push_back({static_cast<int>(o), xm.orders[o], r});
    return rows;
}
