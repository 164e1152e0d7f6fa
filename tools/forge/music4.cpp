// music4.cpp: "vorn-4.xm", C major at 100 beats a minute. Order 0 opens softly,
// holds a chord over four slowed rows (42-45, 1.25 s each) for the cross-fade and
// gathers tension under the noise; order 1 rises to white; orders 2-7 carry the new
// scene and fade from row 65 of order 7; orders 8-11 are the end scroller's song,
// which loops for as long as the text rolls.
#include "tools/forge/compose.h"
#include "tools/forge/music.h"

namespace forge {

// Builds twelve orders in four stretches: a hand-built intro pattern with a change of speed and
// tempo, a 56-row rise, six orders of the new scene, and four orders of the end song, which the
// restart position loops. Each stretch has its own Style, and copies are taken from it, so a
// setting changed before a section call stays in force for every later section built from that
// Style. Patterns built by hand are added with emplace_back and given the next order entry before
// their row ranges are filled.
xm::Module makeVorn4() {
    Song song("vorn-4", 6, 100, 0, false);

    // 0: intro part 4.
    song.module.patterns.emplace_back(80, C_COUNT);
    // Order 0 names pattern index 0, which is the pattern just added only if the module held no
    // patterns before it.
    song.module.orders.push_back(0);
    {
        // A reference into the pattern vector, used only inside this block and never after a later
        // emplace_back, which can move the vector's storage.
        xm::Pattern& p = song.module.patterns.back();
        Style intro;
        intro.chords = {"Am", "F", "C"};
        intro.pad = true;
        intro.padVolume = 30;
        intro.arp = "x..x..x...x..x..";
        intro.arpInstrument = I_BELL;
        intro.arpVolume = 22;
        intro.melody = {"3.......5...6...", "5.......3...1...", "2..............."};
        intro.leadInstrument = I_PLUCK;
        intro.leadOctave = 5;
        intro.leadVolume = 30;
        intro.fadeFrom = 0.5f;
        song.fill(p, 0, 42, intro);
        Style hold;
        // At four rows a bar, the single Gsus4 chord spans exactly the slowed rows 42-45.
        hold.rowsPerBar = 4;
        hold.chords = {"Gsus4"};
        hold.pad = true;
        hold.padVolume = 36;
        hold.arp = "xxxx";
        hold.arpInstrument = I_BELL;
        hold.arpVolume = 26;
        hold.bass = {"R..."};
        hold.boom = true;
        song.fill(p, 42, 4, hold);                     // the fermata under the cross-fade
        Style rise;
        rise.chords = {"G", "G", "G"};
        rise.pad = true;
        rise.padVolume = 28;
        rise.hat = {"x.x.x.x.x.x.x.x.", "xxxxxxxxxxxxxxxx"};
        rise.bass = {"R.R.R.R.R.R.R.R.", "RRRRRRRRRRRRRRRR"};
        rise.kick = {"", "x...x...x...x..."};
        // The first kick bar is sixteen rests, so the kick enters only with the second bar.
        rise.kick[0] = "................";
        rise.riserRows = 18;
        song.fill(p, 46, 34, rise);
        // XM effect F sets the speed in ticks per row when its parameter is below 0x20, and the
        // tempo otherwise. A row holds one effect per channel, so speed and tempo go on two
        // channels. At 31 ticks and tempo 62, a tick lasts 2.5 / 62 s, about 0.0403 s, and a row
        // lasts 31 × 0.0403 s, about 1.25 s.
        song.control(0, 42, 0xF, 0x1F, C_CTRL);
        song.control(0, 42, 0xF, 0x3E, C_KICK);
        // At row 46, 6 ticks at tempo 100 give 2.5 / 100 × 6 = 0.15 s a row again.
        song.control(0, 46, 0xF, 0x06, C_CTRL);
        song.control(0, 46, 0xF, 0x64, C_KICK);
    }

    // 1: the third picture, rising to white from row 27.
    Style third;
    third.chords = {"Am", "F", "G", "G"};
    third.crash = true;
    third.boom = true;
    third.pad = true;
    third.padVolume = 28;
    third.arp = "xxxxxxxxxxxxxxxx";
    third.arpVolume = 18;
    third.kick = {"x...x...x...x...", "x...x...x.x.x.x.", "xxxxxxxxxxxxxxxx"};
    third.snare = {"................", "....x.......x...", "x.x.x.x.xxxxxxxx", "xxxxxxxx"};
    third.bass = {"R.R.R.R.R.R.R.R."};
    third.riserRows = 28;
    song.section(56, third, 0);

    // 2-7: the new scene.
    const std::vector<std::string> prog = {"Fmaj7", "G", "Em7", "Am", "Dm7", "G", "C", "C"};
    Style scene;
    scene.chords = prog;
    scene.kick = {"x...x...x...x...", "x...x...x...x.x."};
    scene.snare = {"....x.......x...", "....x.......x..g"};
    scene.snareFill = "....x.......x.xx";
    scene.hat = {"..x...x...x...x.", "..x.o.x...x.o.x."};
    scene.bass = {"R.Rr.R.rR.Rr.R.N", "R..R..r.R..R.rRN"};
    scene.pad = true;
    scene.padVolume = 24;
    scene.arp = "x.xx.xx.x.xx.x.x";
    scene.arpVolume = 18;
    scene.melody = {"3...5.6. 5...3.1.", "2...4.5. 7...5...", "5...3.2. 3...5...", "6...........5.3.",
                    "4...6.'1. 6...4...", "5...7.'2. '1...7...", "'1.......5...3...", "1...........-..."};
    scene.leadVolume = 36;
    scene.crash = true;
    song.section(48, scene, 0);                        // 2
    scene.crash = false;
    song.section(48, scene, 3);                        // 3
    // Set before order 4 and kept by every later copy of scene: the grey break clears it, while
    // the return and orders 6 and 7 keep it.
    scene.ohat = {"......x.......x."};
    song.section(48, scene, 6);                        // 4
    {
        Style grey = scene;                            // 5: the grey rows are a break
        grey.kick.clear();
        grey.snare.clear();
        grey.hat = {"o...o...o...o..."};
        grey.ohat.clear();
        grey.melody.clear();
        grey.bass = {"R..............."};
        grey.arp = "x...x...x...x...";
        grey.arpInstrument = I_BELL;
        // Order 5 is built by hand so that one pattern holds both the 32-row break and the 32-row
        // return with crash and boom.
        song.module.patterns.emplace_back(64, C_COUNT);
        // Order entries are bytes, and the entry is the index of the pattern just added; the cast
        // holds while there are at most 256 patterns.
        song.module.orders.push_back(uint8_t(song.module.patterns.size() - 1));
        xm::Pattern& p = song.module.patterns.back();
        grey.riserRows = 16;
        song.fill(p, 0, 32, grey, 1);
        Style back = scene;
        back.crash = true;
        back.boom = true;
        song.fill(p, 32, 32, back, 3);
    }
    song.section(48, scene, 5);                        // 6
    {
        song.module.patterns.emplace_back(96, C_COUNT);   // 7: last statement, fading from row 65
        song.module.orders.push_back(uint8_t(song.module.patterns.size() - 1));
        xm::Pattern& p = song.module.patterns.back();
        Style top = scene;
        top.crash = true;
        top.leadOctave = 5;
        top.hat = {"xoxoxoxoxoxoxoxo"};
        song.fill(p, 0, 64, top, 0);
        Style away = top;
        away.crash = false;
        away.kick.clear();
        away.snare.clear();
        away.hat.clear();
        away.ohat.clear();
        // The last 32 rows drop the drums and fade from 0.8 to 0.1 of full level, while keeping
        // top's melody and higher octave.
        away.fadeFrom = 0.8f;
        away.fadeTo = 0.1f;
        away.arpInstrument = I_BELL;
        song.fill(p, 64, 32, away, 4);
    }

    // 8-11: the end scroller's song, looping.
    const std::vector<std::string> endProg = {"C", "G", "Am", "Em", "F", "C", "Dm7", "G"};
    Style end;
    end.chords = endProg;
    end.kick = {"x.....x...x.....", "x.....x...x..x.."};
    end.snare = {"....x.......x...", "....x.......x..g"};
    end.hat = {"x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.xxx."};
    end.bass = {"R...R.r.R...R.rN", "R..R..R.r.R.R.FN"};
    end.pad = true;
    end.padVolume = 24;
    end.arp = "x..x..x.x..x..x.";
    end.arpVolume = 18;
    end.crash = true;
    end.melody = {"5...3.5. '1...7.6.", "7...5.2. 5.......", "6...'1.7. 6...3...", "5...7.5. 3.......",
                  "4...6.'1. 6...4...", "3...5.'1. 5...3...", "4...6.5. 4...2...", "7...'2.'1. 7.5.2."};
    end.leadVolume = 34;
    song.section(64, end, 0);                          // 8
    end.crash = false;
    song.section(64, end, 4);                          // 9
    end.melody = {"'1...'2.'3. '2...'1.7.", "7...5.2. '2.......", "'1...'3.'2. '1...6...", "7...5... 3...5...",
                  "6...5.4. 6...'1...", "'1...7.6. 5...3...", "4...6.5. 4...2...", "5...7.'2. 5...7..."};
    end.ohat = {"..x...x...x...x."};
    song.section(64, end, 0);                          // 10
    end.riserRows = 16;
    end.snareFill = "x...x...x.x.xxxx";
    song.section(64, end, 4);                          // 11
    // Speed 6 and tempo 100 are set again at the top of order 8, the restart point, so each pass
    // of the loop runs at these values whatever played before it.
    song.control(8, 0, 0xF, 0x06, C_CTRL);
    song.control(8, 0, 0xF, 0x64, C_KICK);
    song.module.restartPosition = 8;
    song.globalVolume(29);
    return song.module;
}

}  // namespace forge
