// compose.cpp: turns section descriptions into pattern cells.
#include "tools/forge/compose.h"

#include "tools/forge/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace forge {
namespace {

int pitchClass(const std::string& s, size_t& i) {
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};   // A..G
    if (s.empty() || s[0] < 'A' || s[0] > 'G') throw std::invalid_argument("chord name '" + s + "'");
    int pc = base[s[0] - 'A'];
    i = 1;
    if (i < s.size() && s[i] == '#') { ++pc; ++i; }
    else if (i < s.size() && s[i] == 'b') { --pc; ++i; }
    return (pc + 12) % 12;
}

// Packs a level into the XM volume column's set-volume range 0x10 to 0x50 by rounding and clamping
// to 0..64, so 70.4 gives 0x50 and -3 gives 0x10.
uint8_t vol(float v) { return uint8_t(0x10 + std::clamp(int(std::lround(v)), 0, 64)); }

// Only spaces are removed, so step strings can be grouped for reading ("x... x...") without moving
// any step off its row.
std::string strip(const std::string& s) {
    std::string o;
    for (char c : s) if (c != ' ') o.push_back(c);
    return o;
}

// Picks the entry for a bar, repeating the list; v must hold at least one entry, since an empty
// list would make the modulo divide by zero.
const std::string& cycled(const std::vector<std::string>& v, int bar) { return v[size_t(bar) % v.size()]; }

}  // namespace

// The root comes from pitchClass, and the rest of the name must match one quality exactly, giving
// intervals in semitones above the root; for example, "F#m7" gives root 6 with {0,3,7,10}, and
// "Bb" gives root 10. An unknown suffix, or a first letter outside A..G, throws invalid_argument.
Chord chordFromName(const std::string& name) {
    size_t i = 0;
    Chord c;
    c.root = pitchClass(name, i);
    const std::string q = name.substr(i);
    if (q == "") c.intervals = {0, 4, 7};
    else if (q == "m") c.intervals = {0, 3, 7};
    else if (q == "7") c.intervals = {0, 4, 7, 10};
    else if (q == "m7") c.intervals = {0, 3, 7, 10};
    else if (q == "maj7") c.intervals = {0, 4, 7, 11};
    else if (q == "sus4") c.intervals = {0, 5, 7};
    else if (q == "sus2") c.intervals = {0, 2, 7};
    else if (q == "dim") c.intervals = {0, 3, 6};
    else if (q == "add9") c.intervals = {0, 4, 7, 14};
    else if (q == "madd9") c.intervals = {0, 3, 7, 14};
    else throw std::invalid_argument("chord quality '" + name + "'");
    return c;
}

// The scale chosen here is what the melody's degrees 1..7 index. Instrument ids count from 1, so
// each one fills slot id - 1.
Song::Song(const std::string& name, int speed, int bpm, int tonic_, bool minor) : tonic(tonic_) {
    module.name = name;
    module.channels = C_COUNT;
    module.speed = speed;
    module.bpm = bpm;
    scale = minor ? std::vector<int>{0, 2, 3, 5, 7, 8, 10} : std::vector<int>{0, 2, 4, 5, 7, 9, 11};
    module.instruments.resize(I_COUNT);
    // The pan is applied to every sample of the instrument; 128 is the centre.
    auto put = [&](Instr i, xm::Instrument ins, uint8_t pan = 128) {
        for (auto& s : ins.samples) s.panning = pan;
        module.instruments[size_t(i - 1)] = std::move(ins);
    };
    put(I_KICK, makeKick());
    put(I_SNARE, makeSnare(), 120);
    put(I_CHAT, makeClosedHat(), 160);
    put(I_OHAT, makeOpenHat(), 160);
    put(I_CRASH, makeCrash(), 100);
    put(I_CLAP, makeClap(), 136);
    put(I_BASS, makeBass(0.4f));
    put(I_PAD, makePad(0.35f, 5));
    put(I_LEAD, makeLead(0.5f), 120);
    put(I_PLUCK, makePluck(1.0f, 0.45f), 84);
    put(I_BELL, makePluck(3.5f, 0.8f), 176);
    put(I_RISER, makeRiser());
    put(I_BOOM, makeSubBoom());
}

// Only effect and param are written, and the cell's note and volume are kept; at() throws when the
// order position or the row and channel lie outside the song.
void Song::control(int order, int row, uint8_t effect, uint8_t param, int channel) {
    xm::Pattern& p = module.patterns.at(module.orders.at(size_t(order)));
    xm::Cell& c = p.at(row, channel);
    c.effect = effect;
    c.param = param;
}

// Effect 0x10 sets the XM global volume; it is written both at the song's start and at its restart
// position, so a loop comes back at the same level, and it replaces any effect already on C_PAD2
// row 0.
void Song::globalVolume(int volume) {
    control(0, 0, 0x10, uint8_t(volume), C_PAD2);
    control(module.restartPosition, 0, 0x10, uint8_t(volume), C_PAD2);
}

// Appends a pattern and an order entry that plays it, then fills it whole. The returned reference
// stays valid only until the next pattern is added, because patterns is a vector that may
// reallocate.
xm::Pattern& Song::section(int rows, const Style& st, int barOffset) {
    module.patterns.emplace_back(rows, C_COUNT);
    module.orders.push_back(uint8_t(module.patterns.size() - 1));
    xm::Pattern& p = module.patterns.back();
    fill(p, 0, rows, st, barOffset);
    return p;
}

// Writes the style into rows start..start+rows-1, bar by bar. barOffset shifts both the cycled
// lists and the fill-bar phrase, so a section can continue an earlier one. lastVoicing and
// padSounding persist across calls, which lets pad voicings and note-offs follow on from the
// previous section.
void Song::fill(xm::Pattern& p, int start, int rows, const Style& st, int barOffset) {
    const int rpb = st.rowsPerBar;
    // Bars round up: with 40 rows and 16 rows per bar there are 3 bars, and notes past the last
    // row are dropped by note().
    const int bars = (rows + rpb - 1) / rpb;
    auto level = [&](int row, float v) {
        // A linear fade from fadeFrom at row 0 toward fadeTo, which row `rows` would reach: with 1
        // to 0 over 64 rows, row 32 plays at 0.5.
        const float f = st.fadeFrom + (st.fadeTo - st.fadeFrom) * float(row) / float(rows);
        return v * st.volume * f;
    };
    auto chordAt = [&](int bar) { return chordFromName(cycled(st.chords, bar + barOffset)); };
    auto note = [&](int row, int ch, int n, uint8_t ins, float v) {
        // Notes outside XM's 1..96 and rows past the section are skipped silently.
        if (row >= rows || n < 1 || n > 96) return;
        xm::Cell& c = p.at(start + row, ch);
        c.note = uint8_t(n);
        c.instrument = ins;
        c.volume = vol(level(row, v));
    };
    auto off = [&](int row, int ch) {
        if (row < rows) p.at(start + row, ch).note = xm::kNoteOff;
    };
    // When a section has no melody or bass, a note-off at row 0 stops whatever the previous
    // section left sounding.
    if (st.melody.empty()) { off(0, C_LEAD); off(0, C_ECHO); }
    if (st.bass.empty()) off(0, C_BASS);

    if (st.crash) note(0, C_FX, 49, I_CRASH, 40);
    if (st.boom) note(0, C_FX, 49, I_BOOM, 60);
    if (st.riserRows > 0) {
        // The riser lasts 3 s at C-4; pitch it so it fills the rows it is given.
        note(rows - st.riserRows, C_FX, 49, I_RISER, 34);
    }

    for (int bar = 0; bar < bars; ++bar) {
        const int b = bar + barOffset;
        const int r0 = bar * rpb;
        // Bars 3, 7, 11 and so on of the overall count b are fill bars, so the four-bar phrase
        // carries on across sections with barOffset.
        const bool fillBar = (b % 4) == 3;
        auto drum = [&](const std::vector<std::string>& steps, const std::string& fill, int ch, uint8_t ins, float full) {
            if (steps.empty() && fill.empty()) return;
            // On fill bars the fill string replaces the pattern. 'x' plays at full level, 'o' at
            // 62% and 'g' at 35%, so a kick at 60 plays 'o' at 37.2. Any other character is a
            // rest.
            const std::string s = strip(fillBar && !fill.empty() ? fill : (steps.empty() ? std::string() : cycled(steps, b)));
            for (int i = 0; i < int(s.size()) && i < rpb; ++i) {
                if (s[size_t(i)] == 'x') note(r0 + i, ch, 49, ins, full);
                else if (s[size_t(i)] == 'o') note(r0 + i, ch, 49, ins, full * 0.62f);
                else if (s[size_t(i)] == 'g') note(r0 + i, ch, 49, ins, full * 0.35f);
            }
        };
        drum(st.kick, st.kickFill, C_KICK, I_KICK, 60);
        drum(st.snare, st.snareFill, C_SNARE, I_SNARE, 44);
        drum(st.hat, "", C_HAT, I_CHAT, 30);
        // Open hats share the hat channel: they are cut by the next closed hat, as a drummer's would.
        if (!st.ohat.empty()) {
            const std::string s = strip(cycled(st.ohat, b));
            for (int i = 0; i < int(s.size()) && i < rpb; ++i)
                if (s[size_t(i)] == 'x' || s[size_t(i)] == 'o') note(r0 + i, C_HAT, 49, I_OHAT, s[size_t(i)] == 'x' ? 30 : 20);
        }

        const Chord ch = chordAt(bar);
        const Chord next = chordAt(bar + 1);
        // XM note 1 is C-0, hence octave*12+1: with bassOctave 2 on an A chord, 'R' gives 34.
        const int bassBase = st.bassOctave * 12 + 1;   // C of the bass octave
        if (!st.bass.empty()) {
            const std::string s = strip(cycled(st.bass, b));
            for (int i = 0; i < int(s.size()) && i < rpb; ++i) {
                const char c = s[size_t(i)];
                int n = -1;
                switch (c) {
                    case 'R': n = bassBase + ch.root; break;
                    case 'r': n = bassBase + ch.root + 12; break;
                    case 'F': n = bassBase + ch.root + 7; break;
                    case 'f': n = bassBase + ch.root - 5; break;
                    case '3': n = bassBase + ch.root + ch.intervals[1]; break;
                    // A triad has no fourth interval, so '7' falls back to a minor seventh of 10
                    // semitones.
                    case '7': n = bassBase + ch.root + (ch.intervals.size() > 3 ? ch.intervals[3] : 10); break;
                    case 'N': n = bassBase + next.root; break;
                    case '-': off(r0 + i, C_BASS); break;
                    default: break;
                }
                if (n > 0) note(r0 + i, C_BASS, n, I_BASS, 46);
            }
        }

        // Pad: a new voicing at each chord change, kept close to the last one.
        const bool changed = bar == 0 || cycled(st.chords, b) != cycled(st.chords, b - 1);
        if (st.pad && changed) {
            std::vector<int> tones;
            for (size_t k = 0; k < ch.intervals.size() && tones.size() < 3; ++k) {
                // Four-note chords keep root, third and seventh: Cmaj7 {0,4,7,11} gives tones
                // 0,4,11, and add9 gives 0,4,2.
                if (ch.intervals.size() == 4 && k == 2) continue;   // drop the fifth of a four-note chord
                tones.push_back((ch.root + ch.intervals[k]) % 12);
            }
            std::vector<int> best;
            int bestCost = 1 << 30;
            // Tries each of three rotations on every bottom note from 44 to 56, stacking each tone
            // just above the previous one and keeping only stacks that start on that bottom. Cost
            // is the total semitone motion from the last voicing, or the middle note's distance
            // from 53 when there is none, plus 4 per semitone the top rises above 66. The strict <
            // keeps the first of equal costs.
            for (int inv = 0; inv < 3; ++inv) {
                for (int base = 44; base <= 56; ++base) {
                    std::vector<int> v;
                    int prev = base - 1;
                    for (int k = 0; k < 3; ++k) {
                        const int pc = tones[size_t((k + inv) % 3)];
                        int n = prev + 1;
                        while ((n - 1) % 12 != pc) ++n;
                        v.push_back(n);
                        prev = n;
                    }
                    if (v[0] != base) continue;
                    int cost = 0;
                    if (lastVoicing.size() == 3)
                        for (int k = 0; k < 3; ++k) cost += std::abs(v[size_t(k)] - lastVoicing[size_t(k)]);
                    else
                        cost = std::abs(v[1] - 53);
                    cost += std::max(0, v[2] - 66) * 4;
                    if (cost < bestCost) { bestCost = cost; best = v; }
                }
            }
            for (int k = 0; k < 3; ++k) note(r0, C_PAD0 + k, best[size_t(k)], I_PAD, float(st.padVolume));
            lastVoicing = best;
            padSounding = true;
        }
        // The pad is released only on bar 0 of a section without pad, and only when it is
        // sounding.
        if (!st.pad && bar == 0 && padSounding) {
            for (int k = 0; k < 3; ++k) off(0, C_PAD0 + k);
            padSounding = false;
        }

        // Arpeggio over the chord, two octaves up and down.
        if (!st.arp.empty()) {
            const std::string s = strip(st.arp);
            std::vector<int> run;
            for (int o = 0; o < 2; ++o)
                for (int iv : ch.intervals) run.push_back(st.arpOctave * 12 + 1 + ch.root + iv + 12 * o - (ch.root >= 7 ? 12 : 0));
            std::vector<int> updown = run;
            for (int k = int(run.size()) - 2; k > 0; --k) updown.push_back(run[size_t(k)]);
            int step = 0;
            for (int i = 0; i < rpb; ++i) {
                // The pattern repeats across the bar, and the arpeggio step restarts at each bar.
                if (s[size_t(i) % s.size()] != 'x') continue;
                const float accent = (i % 4 == 0) ? 1.0f : 0.8f;
                note(r0 + i, C_ARP, updown[size_t(step) % updown.size()], st.arpInstrument, float(st.arpVolume) * accent);
                ++step;
            }
        }

        // Lead melody in scale degrees.
        if (!st.melody.empty()) {
            const std::string s = strip(cycled(st.melody, b));
            // Each modifier (' for up, , for down, # and b) applies only to the next row symbol.
            // Every other character takes one row, and only digits and '-' write anything.
            int octave = 0, accidental = 0, i = 0;
            for (char c : s) {
                if (c == '\'') { ++octave; continue; }
                if (c == ',') { --octave; continue; }
                if (c == '#') { accidental = 1; continue; }
                if (c == 'b') { accidental = -1; continue; }
                if (i >= rpb) break;
                const int row = r0 + i;
                if (c >= '1' && c <= '7') {
                    const int deg = c - '1';
                    // For example, leadOctave 4, tonic 9, minor scale and '3 give 49 + 9 + 3 + 12
                    // = 73.
                    const int n = st.leadOctave * 12 + 1 + tonic + scale[size_t(deg)] + 12 * octave + accidental;
                    const float accent = (i % 4 == 0) ? 1.0f : 0.88f;
                    note(row, C_LEAD, n, st.leadInstrument, float(st.leadVolume) * accent);
                    // The echo comes 3 rows later at 38%, with effect 8 setting its panning to
                    // 0x30 on even bars and 0xD0 on odd ones.
                    if (st.echo && row + 3 < rows) {
                        note(row + 3, C_ECHO, n, st.leadInstrument, float(st.leadVolume) * 0.38f);
                        p.at(start + row + 3, C_ECHO).effect = 0x8;
                        p.at(start + row + 3, C_ECHO).param = (row / rpb) % 2 ? 0xD0 : 0x30;
                    }
                } else if (c == '-') {
                    off(row, C_LEAD);
                    if (st.echo) off(row + 3, C_ECHO);
                }
                octave = 0;
                accidental = 0;
                ++i;
            }
        }
    }
    // A fade also reaches the pad voices that are already sounding.
    if (st.fadeFrom != st.fadeTo && padSounding) {
        // Fills only empty cells on odd rows, so pad notes held from earlier rows still follow the
        // fade.
        for (int row = 1; row < rows; row += 2)
            for (int k = 0; k < 3; ++k) {
                xm::Cell& c = p.at(start + row, C_PAD0 + k);
                if (c.empty()) c.volume = vol(level(row, float(st.padVolume)));
            }
    }
}

}  // namespace forge
