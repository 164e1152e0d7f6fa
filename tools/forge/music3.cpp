// music3.cpp: "vorn-3.xm", F minor at 125 beats a minute (0.12 s rows, 1.92 s
// bars): the final part's drive, six 64-row patterns and a closing hit that decays.
#include "tools/forge/compose.h"
#include "tools/forge/music.h"

namespace forge {

// Builds the module from one Style that is changed step by step between section calls, so each
// section keeps every setting not reset before it. The breakdown and the closing hit use Styles of
// their own, and the climax starts from a copy of the theme's Style.
xm::Module makeVorn3() {
    Song song("vorn-3", 6, 125, 5, true);
    const std::vector<std::string> prog = {"Fm", "Db", "Ab", "Eb", "Fm", "Db", "Bbm", "C"};
    Style s;
    s.chords = prog;
    s.pad = true;
    s.padVolume = 26;
    s.arp = "x.xxx.xxx.xxx.xx";
    s.arpVolume = 20;
    s.hat = {"..x...x...x...x."};
    s.bass = {"R.R.R.R.R.R.R.rN"};
    s.riserRows = 16;
    // Only fadeFrom is set here, so the opening ends at Style's own fadeTo; fadeFrom is set back
    // to 1.0 before the theme.
    s.fadeFrom = 0.6f;
    song.section(64, s, 0);                            // 0: the pulse gathers

    s.fadeFrom = 1.0f;
    // The riser belongs to the opening only; without this reset every later section built from s
    // would carry it.
    s.riserRows = 0;
    s.crash = true;
    s.boom = true;
    s.kick = {"x...x...x...x...", "x...x...x...x.x."};
    s.snare = {"....x.......x...", "....x.......x..o"};
    s.snareFill = "....x...x.x.xxxx";
    s.hat = {"..x...x...x...x.", "..x...x...x.xxx."};
    s.bass = {"R.RrR.RrR.RrR.rN", "R.Rr.RrRR.Rr.FrN"};
    s.melody = {"1...3.5. 4...3...", "4...3.1. ,7.......", "1...3.5. 6...5.4.", "5...4.3. 2.......",
                "3...5.'1. 7...6...", "4...3.2. 4...6...", "5...4.3. 4...5...", "#7.......2.......-"};
    s.leadVolume = 38;
    song.section(64, s, 0);                            // 1: the theme
    // Crash and boom mark the theme's first entry only; section 2 repeats the theme without them
    // and adds open hats.
    s.crash = false;
    s.boom = false;
    s.ohat = {"......x.......x."};
    song.section(64, s, 0);                            // 2

    Style br;
    br.chords = {"Db", "Ab", "Eb", "Fm"};
    br.pad = true;
    br.padVolume = 30;
    br.arp = "x.x.x.x.x.x.x.x.";
    br.arpInstrument = I_BELL;
    br.arpVolume = 24;
    br.kick = {"x.........x....."};
    br.hat = {"....o.......o..."};
    br.bass = {"R.......R.......", "R.......F......."};
    br.melody = {"6.......5.......", "3.......'1.......", "7.......5...4...", "3...............",
                 "6...5...'1......", "'3.......'2......", "7...'1...'2......", "'1...............-"};
    br.leadOctave = 4;
    br.leadVolume = 30;
    br.riserRows = 24;
    song.section(64, br, 0);                           // 3: breakdown

    // A copy: the climax's changes leave s untouched, and the climax keeps the theme's kick,
    // snare, bass and melody.
    Style top = s;
    top.crash = true;
    top.boom = true;
    top.leadOctave = 5;
    top.hat = {"xoxoxoxoxoxoxoxo"};
    top.ohat = {"..x...x...x...x."};
    top.arp = "xxxxxxxxxxxxxxxx";
    top.arpVolume = 16;
    song.section(64, top, 0);                          // 4: climax, an octave up
    top.crash = false;
    top.boom = false;
    top.snareFill = "x.x.x.x.xxxxxxxx";
    top.riserRows = 16;
    song.section(64, top, 0);                          // 5

    Style hit;
    hit.chords = {"Fm"};
    hit.crash = true;
    hit.boom = true;
    hit.pad = true;
    hit.padVolume = 36;
    hit.kick = {"x..............."};
    hit.bass = {"R..............."};
    hit.melody = {"'1..............."};
    hit.leadVolume = 34;
    song.section(32, hit, 0);                          // 6: the closing hit
    // The closing hit is the last order, so a player reaching the end of the module restarts on
    // the hit rather than on the opening.
    song.module.restartPosition = 6;
    song.globalVolume(25);
    return song.module;
}

}  // namespace forge
