// compose.h: a small song-writing kit over the XM writer.
//
// A section is one pattern described musically: a chord per bar, drum bars as
// step strings, a bass figure, a pad that follows the chords with smooth voice
// leading, an arpeggio and a lead melody in scale degrees with an echo.
//
// Step strings give one character per row:
//   drums   'x' accented hit, 'o' hit, 'g' ghost, '.' nothing; on the hat line
//           'O' is an open hat (cut by the next closed one, as a drummer's would be)
//   perc    'r' rim, 'c' clap, 'l' 'm' 'h' low, middle and high tom, 's' shaker;
//           upper case accents
//   bass    'R' root, 'r' root an octave up, 'F' fifth, 'f' fifth below, '3' third,
//           '7' seventh, 'N' next bar's root, '-' key off, '.' hold
//   melody  '1'..'7' scale degree, '\'' next degree an octave up, ',' an octave down,
//           '#' and 'b' raise or lower the next degree, '.' hold, '-' key off;
//           spaces are ignored everywhere.
#pragma once
#include "formats/xm_writer.h"

#include <string>
#include <vector>

namespace forge {

// The roles of a module's instruments. Every module brings its own instrument for
// each role (its palette), so I_BELL may be a glass bell in one module and an
// electric piano in another.
// I_PAD and I_PAD_RIGHT are one pad twice, its voices in other phases, played
// together on the two sides: a wide pad whose sides do not cancel.
enum Instr : uint8_t {
    I_KICK = 1, I_SNARE, I_CHAT, I_OHAT, I_CRASH, I_CLAP, I_BASS, I_PAD, I_LEAD, I_PLUCK, I_BELL, I_RISER, I_BOOM,
    I_RIM, I_TOM, I_SHAKER, I_PAD_RIGHT,
    I_COUNT = I_PAD_RIGHT
};
// The pad's three voices sound on the left (C_PAD0..2) and on the right
// (C_PADR0..2); the arpeggio's echo (C_ARP_ECHO) answers it from the other side;
// a shaker (C_SHAKE) plays across the hats.
enum Chan {
    C_KICK, C_SNARE, C_HAT, C_PERC, C_BASS, C_PAD0, C_PAD1, C_PAD2, C_LEAD, C_ECHO, C_ECHO2, C_ARP, C_FX, C_CTRL,
    C_PADR0, C_PADR1, C_PADR2, C_ARP_ECHO, C_SHAKE,
    C_COUNT
};
// One instrument per role, I_KICK first; sample panning places it in the stereo field.
using Palette = std::vector<xm::Instrument>;

struct Chord {
    int root = 0;                 // pitch class, C = 0
    std::vector<int> intervals;   // semitones above the root
};
// "Dm", "Bb", "F#m7", "Cmaj7", "Gsus4", "Esus2", "A7", "Bdim", "Cadd9"
Chord chordFromName(const std::string& name);

struct Style {
    int rowsPerBar = 16;
    int beatRows = 4;                                // rows a beat (accents fall on beats)
    std::vector<std::string> chords;                 // one per bar, cycled
    std::vector<std::string> kick, snare, hat, ohat; // one string per bar, cycled; empty: silent
    std::vector<std::string> perc;                   // rim, clap, toms, shaker
    std::vector<std::string> shaker;                 // a shaker of its own: 's' hit, 'S' accent, on the right
    std::string kickFill, snareFill, percFill;       // replace the last bar of every 4 when set
    bool hatMotion = false;                          // hats vary from bar to bar and drift across the stereo field
    float drumVolume = 1.0f;                         // kick, snare, hats and percussion
    float kickVolume = 1.0f, hatVolume = 1.0f;       // and these two on their own
    int bassVolume = 46;
    std::vector<std::string> bass;                   // cycled per bar
    int bassOctave = 2;
    bool pad = false;
    int padVolume = 34;
    std::string arp;                                 // step string: 'x' next arpeggio note, '.' nothing
    int arpOctave = 5;
    uint8_t arpInstrument = I_PLUCK;
    int arpVolume = 30;
    bool arpSpread = false;                          // arpeggio notes alternate left and right
    bool arpEcho = true;                             // a quieter repeat echoRows later, on the other side
    std::vector<std::string> melody;                 // cycled per bar
    int leadOctave = 4;
    uint8_t leadInstrument = I_LEAD;
    int leadVolume = 44;
    bool echo = true;                                // delayed, quieter repeats on both sides
    int echoRows = 3;                                // the delay in rows; the second repeat comes twice as late
    float volume = 1.0f;                             // scales every note
    float fadeFrom = 1.0f, fadeTo = 1.0f;            // linear over the pattern
    bool crash = false;                              // crash on row 0
    int riserRows = 0;                               // a riser ending with the pattern
    bool boom = false;                               // a low impact on row 0
};

struct Song {
    xm::Module module;
    int tonic = 2;                      // pitch class of the key
    std::vector<int> scale;             // seven semitone steps above the tonic
    std::vector<int> lastVoicing;       // pad voices, for voice leading
    bool padSounding = false;

    Song(const std::string& name, int speed, int bpm, int tonic, bool minor, Palette palette);
    // Writes one pattern in the given style and appends it to the order list.
    // barOffset shifts the bar counting (for fills and chord cycling).
    xm::Pattern& section(int rows, const Style& style, int barOffset = 0);
    // Writes rows start .. start + count - 1 of an existing pattern in a style; bars
    // are counted from `start`.
    void fill(xm::Pattern& p, int start, int count, const Style& style, int barOffset = 0);
    // The effect column of the control channel, for tempo and global volume changes.
    void control(int order, int row, uint8_t effect, uint8_t param, int channel = C_CTRL);
    // Sets the global volume at the start and at the restart position: the one
    // that brings one pass's RMS level at the engine's amplification to rmsDbfs,
    // or less when its peak would then pass peakDbfs. Returns the volume (0..64).
    int levelTo(double rmsDbfs, double peakDbfs);
};

}  // namespace forge
