// compose.cpp: turns section descriptions into pattern cells.
#include "tools/forge/music/compose.h"

#include "tools/forge/music/modplay.h"
#include "tools/forge/music/synth/dsp.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace forge {
namespace {

// Reads the note letter and an optional # or b, and leaves i just past them so the caller can read
// the quality. For example, "Bb" gives 11 - 1 = 10, and "Cb" wraps from -1 to 11.
int pitchClass(const std::string& s, size_t& i) {
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};   // A..G
    if (s.empty() || s[0] < 'A' || s[0] > 'G') throw std::invalid_argument("chord name '" + s + "'");
    int pc = base[s[0] - 'A'];
    i = 1;
    if (i < s.size() && s[i] == '#') { ++pc; ++i; }
    else if (i < s.size() && s[i] == 'b') { --pc; ++i; }
    return (pc + 12) % 12;
}

// XM volume-column value: 0x10 plus a level rounded and clamped to 0..64, so the result lies in
// 0x10..0x50.
uint8_t vol(float v) { return uint8_t(0x10 + std::clamp(int(std::lround(v)), 0, 64)); }

std::string strip(const std::string& s) {
    std::string o;
    for (char c : s) if (c != ' ') o.push_back(c);
    return o;
}

// A deterministic value in 0..1 for a (bar, step, salt) triple: the forge's dice.
float dice(int bar, int step, int salt) {
    uint32_t h = uint32_t(bar) * 0x9E3779B1u ^ uint32_t(step) * 0x85EBCA77u ^ uint32_t(salt) * 0xC2B2AE3Du;
    h ^= h >> 15; h *= 0x2C1B3C6Du; h ^= h >> 12; h *= 0x297A2D39u; h ^= h >> 15;
    return float(h & 0xFFFFFF) / float(0x1000000);
}

// Lists repeat by bar: with three entries, bar 4 takes entry 1.
const std::string& cycled(const std::vector<std::string>& v, int bar) { return v[size_t(bar) % v.size()]; }

}  // namespace

// The quality is matched exactly; an unknown quality throws. For example, "F#m7" gives root 6 with
// intervals {0, 3, 7, 10}. The 14 in add9 is the ninth, an octave above the second.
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

// The palette must hold exactly one instrument per role (I_COUNT). The scale holds the seven
// degrees of natural minor or of major.
Song::Song(const std::string& name, int speed, int bpm, int tonic_, bool minor, Palette palette) : tonic(tonic_) {
    if (palette.size() != I_COUNT) throw std::invalid_argument(name + ": a palette needs one instrument per role");
    module.name = name;
    module.channels = C_COUNT;
    module.speed = speed;
    module.bpm = bpm;
    scale = minor ? std::vector<int>{0, 2, 3, 5, 7, 8, 10} : std::vector<int>{0, 2, 4, 5, 7, 9, 11};
    module.instruments = std::move(palette);
}

// The order index goes through the order list to its pattern; the .at calls throw for an order or
// pattern out of range. Only effect and param change; the cell's note stays.
void Song::control(int order, int row, uint8_t effect, uint8_t param, int channel) {
    xm::Pattern& p = module.patterns.at(module.orders.at(size_t(order)));
    xm::Cell& c = p.at(row, channel);
    c.effect = effect;
    c.param = param;
}

// XM effect 0x10 (Gxx) sets global volume. The song is measured at the full 64 and then scaled.
// The factor is the smaller of the RMS and peak ratios, so neither target is passed. Example:
// target -18 dBFS (0.126) against a measured RMS of 0.25 gives 0.5; target -1 dBFS (0.891) against
// a peak of 0.6 gives 1.49; the volume is 32. The result cannot rise above 64. The restart order
// gets the value too, so a loop sets it again.
int Song::levelTo(double rmsDbfs, double peakDbfs) {
    control(0, 0, 0x10, 64, C_PAD2);
    control(module.restartPosition, 0, 0x10, 64, C_PAD2);
    const Levels lv = renderModule(xm::writeXm(module), "", 4.0f);
    const double byRms = std::pow(10.0, rmsDbfs / 20.0) / std::max(double(lv.rms), 1e-9);
    const double byPeak = std::pow(10.0, peakDbfs / 20.0) / std::max(double(lv.peak), 1e-9);
    const int volume = std::clamp(int(64.0 * std::min(byRms, byPeak)), 1, 64);
    control(0, 0, 0x10, uint8_t(volume), C_PAD2);
    control(module.restartPosition, 0, 0x10, uint8_t(volume), C_PAD2);
    return volume;
}

// Appends a new pattern and its order entry, then fills it from row 0 with the bar count
// continuing at barOffset.
xm::Pattern& Song::section(int rows, const Style& st, int barOffset) {
    module.patterns.emplace_back(rows, C_COUNT);
    module.orders.push_back(uint8_t(module.patterns.size() - 1));
    xm::Pattern& p = module.patterns.back();
    fill(p, 0, rows, st, barOffset);
    return p;
}

// Writes rows start..start+rows of an existing pattern. Bars, fades and row limits are counted
// from start. Bars round up: 40 rows at 16 per bar make 3 bars, and notes past row 40 are dropped.
void Song::fill(xm::Pattern& p, int start, int rows, const Style& st, int barOffset) {
    const int rpb = st.rowsPerBar;
    const int bars = (rows + rpb - 1) / rpb;
    // A linear fade across the section: with fadeFrom 1 and fadeTo 0, row 32 of 64 gets half the
    // volume.
    auto level = [&](int row, float v) {
        const float f = st.fadeFrom + (st.fadeTo - st.fadeFrom) * float(row) / float(rows);
        return v * st.volume * f;
    };
    // barOffset carries the chord progression across sections, so a later section resumes where
    // the earlier one stopped.
    auto chordAt = [&](int bar) { return chordFromName(cycled(st.chords, bar + barOffset)); };
    auto note = [&](int row, int ch, int n, uint8_t ins, float v) {
        // Notes past the section's end or outside the XM range 1..96 are silently dropped.
        if (row >= rows || n < 1 || n > 96) return;
        xm::Cell& c = p.at(start + row, ch);
        c.note = uint8_t(n);
        c.instrument = ins;
        c.volume = vol(level(row, v));
    };
    auto off = [&](int row, int ch) {
        if (row < rows) p.at(start + row, ch).note = xm::kNoteOff;
    };
    // A part missing from this section is cut at its first row, so notes held over from the
    // section before stop.
    if (st.melody.empty()) { off(0, C_LEAD); off(0, C_ECHO); off(0, C_ECHO2); }
    if (st.bass.empty()) off(0, C_BASS);

    if (st.crash) note(0, C_FX, 49, I_CRASH, 40);
    if (st.boom) note(0, C_FX, 49, I_BOOM, 60);
    // The riser is placed riserRows before the section's end.
    if (st.riserRows > 0) {
        // The riser lasts 3 s at C-4; pitch it so it fills the rows it is given.
        note(rows - st.riserRows, C_FX, 49, I_RISER, 34);
    }

    for (int bar = 0; bar < bars; ++bar) {
        const int b = bar + barOffset;
        const int r0 = bar * rpb;
        // Every fourth bar of the running count (b = 3, 7, 11, …) is a fill bar.
        const bool fillBar = (b % 4) == 3;
        // A hit's volume: its mark, the section's drum level and a little humanising.
        auto hitLevel = [&](char mark, float full, int i, int salt) {
            // Upper-case marks and 'x' play at full level, 'g' at 0.35 and the rest at 0.68. The
            // dice then trims 0 to 7 %. For example, an 'o' at full 56 and drumVolume 1 plays
            // between 35.4 and 38.1.
            const float base = (mark == 'x' || mark == 'X' || (mark >= 'A' && mark <= 'Z')) ? 1.0f
                             : mark == 'g' ? 0.35f : 0.68f;
            return full * base * st.drumVolume * (0.93f + 0.07f * dice(b, i, salt));
        };
        auto drum = [&](const std::vector<std::string>& steps, const std::string& fill, int ch, uint8_t ins, float full) {
            if (steps.empty() && fill.empty()) return;
            // In fill bars the fill replaces the bar's pattern. Spaces are removed, so patterns
            // may be written in groups.
            const std::string s = strip(fillBar && !fill.empty() ? fill : (steps.empty() ? std::string() : cycled(steps, b)));
            for (int i = 0; i < int(s.size()) && i < rpb; ++i)
                if (s[size_t(i)] == 'x' || s[size_t(i)] == 'o' || s[size_t(i)] == 'g')
                    note(r0 + i, ch, 49, ins, hitLevel(s[size_t(i)], full, i, ch));
        };
        drum(st.kick, st.kickFill, C_KICK, I_KICK, 60 * st.kickVolume);
        drum(st.snare, st.snareFill, C_SNARE, I_SNARE, 56);

        // Hats. With motion, each bar varies its pattern: ghost notes come and go,
        // an open hat closes every second bar, the accents breathe, and the hats
        // drift slowly from side to side.
        if (!st.hat.empty() || !st.ohat.empty()) {
            // Padded with rests to one bar; open-hat marks then overwrite steps as 'O'.
            std::string s = st.hat.empty() ? std::string(size_t(rpb), '.') : strip(cycled(st.hat, b));
            s.resize(size_t(rpb), '.');
            if (!st.ohat.empty()) {
                const std::string o = strip(cycled(st.ohat, b));
                for (size_t i = 0; i < o.size() && i < s.size(); ++i)
                    if (o[i] == 'x' || o[i] == 'o') s[i] = 'O';
            }
            if (st.hatMotion) {
                for (int i = 0; i < rpb; ++i) {
                    char& c = s[size_t(i)];
                    const float d = dice(b, i, 1);
                    // A rest on an odd step turns into a ghost with a 22 % chance, a soft hit with
                    // 12 %, and a ghost drops out with 20 %. Open hats are left alone.
                    if (c == '.' && i % 2 == 1 && d < 0.22f) c = 'g';
                    else if (c == 'o' && d < 0.12f) c = 'g';
                    else if (c == 'g' && d > 0.8f) c = '.';
                }
                // Odd bars open the hat two rows before the bar ends.
                if (b % 2 == 1 && rpb >= 8) s[size_t(rpb - 2)] = 'O';
            }
            // Swings between 0.7 and 1.0 of hatVolume over eight bars.
            const float breathe = (st.hatMotion ? 0.85f + 0.15f * float(std::sin(kTwoPi * b / 8.0)) : 1.0f) * st.hatVolume;
            for (int i = 0; i < rpb; ++i) {
                const char c = s[size_t(i)];
                if (c == '.') continue;
                const bool open = c == 'O';
                // An open hat is levelled as a soft hit at a full level of 50.
                note(r0 + i, C_HAT, 49, open ? I_OHAT : I_CHAT, hitLevel(open ? 'o' : c, open ? 50.0f : 48.0f, i, 5) * breathe);
                if (st.hatMotion && r0 + i < rows) {
                    xm::Cell& cell = p.at(start + r0 + i, C_HAT);
                    cell.effect = 0x8;
                    // Effect 8 sets panning: 120 ± 88, from 32 to 208, one full sweep every four
                    // bars.
                    cell.param = uint8_t(120 + int(std::lround(88.0 * std::sin(kTwoPi * (b * rpb + i) / (rpb * 4.0)))));
                }
            }
        }

        // The shaker of its own, on the right, its accents swaying a little.
        if (!st.shaker.empty()) {
            const std::string s = strip(cycled(st.shaker, b));
            for (int i = 0; i < int(s.size()) && i < rpb; ++i) {
                if (s[size_t(i)] != 's' && s[size_t(i)] != 'S') continue;
                note(r0 + i, C_SHAKE, 49, I_SHAKER, hitLevel(s[size_t(i)] == 'S' ? 'x' : 'o', 56, i, 9) * st.hatVolume);
                if (r0 + i < rows) {
                    p.at(start + r0 + i, C_SHAKE).effect = 0x8;
                    // Accents alternate between two pan positions right of centre.
                    p.at(start + r0 + i, C_SHAKE).param = uint8_t(i % 2 ? 0xC8 : 0xA8);
                }
            }
        }

        // Percussion: rim, clap, toms and shaker share one channel.
        if (!st.perc.empty() || !st.percFill.empty()) {
            const std::string s = strip(fillBar && !st.percFill.empty() ? st.percFill : (st.perc.empty() ? std::string() : cycled(st.perc, b)));
            for (int i = 0; i < int(s.size()) && i < rpb; ++i) {
                const char c = s[size_t(i)];
                // Lower-cased only to pick the sound; the original case still sets the level, so
                // 'C' claps at full level.
                const char lc = char(std::tolower(static_cast<unsigned char>(c)));
                switch (lc) {
                    case 'r': note(r0 + i, C_PERC, 49, I_RIM, hitLevel(c, 44, i, 7)); break;
                    case 'c': note(r0 + i, C_PERC, 49, I_CLAP, hitLevel(c, 50, i, 7)); break;
                    case 's': note(r0 + i, C_PERC, 49, I_SHAKER, hitLevel(c, 48, i, 7)); break;
                    // The toms are one instrument pitched at 44, 49 and 54.
                    case 'l': note(r0 + i, C_PERC, 44, I_TOM, hitLevel(c, 50, i, 7)); break;
                    case 'm': note(r0 + i, C_PERC, 49, I_TOM, hitLevel(c, 48, i, 7)); break;
                    case 'h': note(r0 + i, C_PERC, 54, I_TOM, hitLevel(c, 46, i, 7)); break;
                    default: break;
                }
                // The toms stand across the field, low on the left, high on the right.
                if ((lc == 'l' || lc == 'm' || lc == 'h') && r0 + i < rows) {
                    xm::Cell& cell = p.at(start + r0 + i, C_PERC);
                    cell.effect = 0x8;
                    cell.param = lc == 'l' ? 0x50 : lc == 'm' ? 0x90 : 0xC8;
                }
            }
        }

        const Chord ch = chordAt(bar);
        const Chord next = chordAt(bar + 1);
        // XM note 1 is C-0. With bassOctave 2 and root E (4), 'R' gives 29, 'F' 36 and 'f' 24.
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
                    // The second interval: the third, or the 2 or 4 of a sus chord.
                    case '3': n = bassBase + ch.root + ch.intervals[1]; break;
                    // A triad has no seventh, so 10, a minor seventh, is used instead.
                    case '7': n = bassBase + ch.root + (ch.intervals.size() > 3 ? ch.intervals[3] : 10); break;
                    case 'N': n = bassBase + next.root; break;
                    case '-': off(r0 + i, C_BASS); break;
                    default: break;
                }
                // Notes off the beat play at 0.88 of the bass level.
                if (n > 0) note(r0 + i, C_BASS, n, I_BASS, float(st.bassVolume) * (i % st.beatRows == 0 ? 1.0f : 0.88f));
            }
        }

        // Pad: a new voicing at each chord change, kept close to the last one.
        const bool changed = bar == 0 || cycled(st.chords, b) != cycled(st.chords, b - 1);
        if (st.pad && changed) {
            std::vector<int> tones;
            // Takes three tones. For four-note chords the third interval is skipped: m7 {0, 3, 7,
            // 10} keeps root, third and seventh, and add9 keeps root, third and ninth.
            for (size_t k = 0; k < ch.intervals.size() && tones.size() < 3; ++k) {
                if (ch.intervals.size() == 4 && k == 2) continue;   // drop the fifth of a four-note chord
                tones.push_back((ch.root + ch.intervals[k]) % 12);
            }
            std::vector<int> best;
            int bestCost = 1 << 30;
            // Tries three rotations over bottom notes 44..56. Each tone is stacked on the next
            // matching note above the previous one, and only stacks whose bottom lands exactly on
            // base are kept. Cost is the total movement from the last voicing, or the middle
            // note's distance from 53 when there is none, plus 4 per semitone the top note sits
            // above 66. Ties keep the first found.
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
            for (int k = 0; k < 3; ++k) {
                // The same voicing sounds on the left and right pad channels.
                note(r0, C_PAD0 + k, best[size_t(k)], I_PAD, float(st.padVolume));
                note(r0, C_PADR0 + k, best[size_t(k)], I_PAD_RIGHT, float(st.padVolume));
            }
            // lastVoicing and padSounding are Song members, so voice leading and pad cutoffs carry
            // from one section into the next.
            lastVoicing = best;
            padSounding = true;
        }
        // The pad is cut at the section's first row only when an earlier section left it sounding.
        if (!st.pad && bar == 0 && padSounding) {
            for (int k = 0; k < 3; ++k) {
                off(0, C_PAD0 + k);
                off(0, C_PADR0 + k);
            }
            padSounding = false;
        }

        // Arpeggio over the chord, two octaves up and down.
        if (!st.arp.empty()) {
            const std::string s = strip(st.arp);
            std::vector<int> run;
            for (int o = 0; o < 2; ++o)
                for (int iv : ch.intervals) run.push_back(st.arpOctave * 12 + 1 + ch.root + iv + 12 * o - (ch.root >= 7 ? 12 : 0));
            std::vector<int> updown = run;
            // The run climbs and then falls back without repeating its ends: six notes make a
            // ten-step cycle.
            for (int k = int(run.size()) - 2; k > 0; --k) updown.push_back(run[size_t(k)]);
            int step = 0;
            for (int i = 0; i < rpb; ++i) {
                // The pattern wraps across the bar. Only played notes advance the step, and the
                // step restarts every bar.
                if (s[size_t(i) % s.size()] != 'x') continue;
                const float accent = (i % st.beatRows == 0) ? 1.0f : 0.8f;
                const int n = updown[size_t(step) % updown.size()];
                const uint8_t pan = st.arpSpread ? (step % 2 ? 0xD0 : 0x30) : 0x60;
                note(r0 + i, C_ARP, n, st.arpInstrument, float(st.arpVolume) * accent);
                if (r0 + i < rows) {
                    p.at(start + r0 + i, C_ARP).effect = 0x8;
                    p.at(start + r0 + i, C_ARP).param = pan;
                }
                // Its echo, from the other side.
                const int e = r0 + i + st.echoRows;
                // The echo uses the mirrored pan, and it is written only into an empty cell so it
                // never replaces an earlier echo.
                if (st.arpEcho && e < rows && p.at(start + e, C_ARP_ECHO).empty()) {
                    note(e, C_ARP_ECHO, n, st.arpInstrument, float(st.arpVolume) * accent * 0.5f);
                    p.at(start + e, C_ARP_ECHO).effect = 0x8;
                    p.at(start + e, C_ARP_ECHO).param = uint8_t(255 - pan);
                }
                ++step;
            }
        }

        // Lead melody in scale degrees.
        if (!st.melody.empty()) {
            const std::string s = strip(cycled(st.melody, b));
            // The marks ', , # and b change only the next character. Every other character takes
            // one row, and only 1..7 and '-' write anything.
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
                    // With leadOctave 4, tonic A (9) and a minor scale, '3' gives 4 * 12 + 1 + 9 +
                    // 3 = 61.
                    const int n = st.leadOctave * 12 + 1 + tonic + scale[size_t(deg)] + 12 * octave + accidental;
                    const float accent = (i % st.beatRows == 0) ? 1.0f : 0.88f;
                    note(row, C_LEAD, n, st.leadInstrument, float(st.leadVolume) * accent);
                    if (st.echo) {
                        // Two repeats, one on each side, each quieter than the last.
                        const int d = st.echoRows;
                        // The echoes come after echoRows and twice that, panned hard left then
                        // hard right, at 0.42 and 0.2 of the lead's level.
                        if (row + d < rows) {
                            note(row + d, C_ECHO, n, st.leadInstrument, float(st.leadVolume) * 0.42f);
                            p.at(start + row + d, C_ECHO).effect = 0x8;
                            p.at(start + row + d, C_ECHO).param = 0x20;
                        }
                        if (row + 2 * d < rows) {
                            note(row + 2 * d, C_ECHO2, n, st.leadInstrument, float(st.leadVolume) * 0.2f);
                            p.at(start + row + 2 * d, C_ECHO2).effect = 0x8;
                            p.at(start + row + 2 * d, C_ECHO2).param = 0xE0;
                        }
                    }
                } else if (c == '-') {
                    off(row, C_LEAD);
                    if (st.echo) { off(row + st.echoRows, C_ECHO); off(row + 2 * st.echoRows, C_ECHO2); }
                }
                octave = 0;
                accidental = 0;
                ++i;
            }
        }
    }
    // A fade also reaches the pad voices that are already sounding.
    if (st.fadeFrom != st.fadeTo && padSounding) {
        // On every second row from row 1, empty pad cells get the faded volume, so chords already
        // held follow the fade. Cells with notes keep their own volume.
        for (int row = 1; row < rows; row += 2)
            for (int ch : {C_PAD0, C_PAD1, C_PAD2, C_PADR0, C_PADR1, C_PADR2}) {
                xm::Cell& c = p.at(start + row, ch);
                if (c.empty()) c.volume = vol(level(row, float(st.padVolume)));
            }
    }
}

}  // namespace forge
