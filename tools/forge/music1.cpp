// music1.cpp: "vorn-1.xm", D minor at 75 beats a minute.
//
// Order 0 is one long pattern of eighth-note rows (160 rows, 64 s): an ambient
// opening under the intro pictures, a pulse under the particle rings, a build into
// row 104 and the first full statement of the theme under the logos. From order 1
// the rows are sixteenths (speed 6): the credits groove, the fan scene's chorus,
// a breakdown for the twirl, a build, and a coda that dies away by row 55 of order 9.
#include "tools/forge/compose.h"
#include "tools/forge/music.h"

namespace forge {

xm::Module makeVorn1() {
    Song song("vorn-1", 12, 75, 2, true);

    const std::vector<std::string> verse = {"Dm", "Bb", "F", "C", "Gm", "Bb", "Dm", "A"};
    const std::vector<std::string> chorus = {"Dm", "Bb", "Gm", "A", "Dm", "F", "C", "A"};

    // ---- order 0: 8 rows a bar, one row an eighth note.
    song.module.patterns.emplace_back(160, C_COUNT);
    song.module.orders.push_back(0);
    {
        xm::Pattern& p = song.module.patterns.back();
        Style s;
        s.rowsPerBar = 8;
        s.chords = verse;
        s.pad = true;
        s.padVolume = 30;
        s.arp = "x.x.x.x.";
        s.arpInstrument = I_BELL;
        s.arpVolume = 20;
        s.fadeFrom = 0.4f;
        s.fadeTo = 1.0f;
        song.fill(p, 0, 32, s);                       // bars 0-3: pad and bells rising from silence

        s.fadeFrom = s.fadeTo = 1.0f;
        s.bass = {"R.......", "R...f..."};
        s.bassOctave = 2;
        s.melody = {"5...65 4", "3...2.1.", "3...4.5.", "4...3.2."};
        s.leadVolume = 34;
        s.leadOctave = 4;
        song.fill(p, 32, 32, s, 4);                   // bars 4-7: the theme, slowly

        s.kick = {"x...x...", "x...x..x"};
        s.hat = {"oxoxoxox"};
        s.snare = {"....x..."};
        s.bass = {"R.R.R.rR", "R.R.F.R."};
        s.arp = "xxxxxxxx";
        s.arpInstrument = I_PLUCK;
        s.arpVolume = 22;
        s.melody = {"5..6.5.4", "3.....1.", "3.4.5.'1.", "7...6.5."};
        song.fill(p, 64, 32, s, 8);                   // bars 8-11: pulse under the particle rings

        Style build = s;
        build.melody.clear();
        build.snare = {"x.x.xxxx"};
        build.kick = {"x.x.x.x."};
        build.riserRows = 8;
        build.arp = "xxxxxxxx";
        song.fill(p, 96, 8, build, 12);               // bar 12: build into the fade to white

        Style full = s;
        full.chords = chorus;
        full.crash = true;
        full.boom = true;
        full.kick = {"x..xx...", "x...x.x."};
        full.snare = {"....x...", "....x..o"};
        full.ohat = {"......x."};
        full.melody = {"'1...7.6.", "5...4.3.", "4.5.6.4.", "5...#7...",
                       "'1...7.6.", "5...3.4.", "2.3.4.5.", "#7...-..."};
        full.leadVolume = 40;
        song.fill(p, 104, 16, full, 0);               // bars 13-14: logo, phase 1
        full.boom = false;
        song.fill(p, 120, 16, full, 2);               // bars 15-16: logo, phase 2, from black
        Style title = full;
        title.crash = false;
        title.kick = {"x...x..."};
        song.fill(p, 136, 8, title, 4);               // bar 17: the title arrives at row 141
        p.at(141, C_FX) = {49, I_CRASH, 0x10 + 44, 0, 0};
        p.at(141, C_ARP).effect = 0;
        title.crash = false;
        title.riserRows = 8;
        title.melody = {"'1.......", "#7...5..."};
        song.fill(p, 144, 16, title, 6);              // bars 18-19: the title holds
    }

    // ---- orders 1-9: 16 rows a bar, one row a sixteenth.
    Style groove;
    groove.chords = verse;
    groove.kick = {"x...x...x...x...", "x...x...x...x.x."};
    groove.hat = {"..x...x...x...x.", "..x...x...x.o.x."};
    groove.snare = {"....x.......x...", "....x.......x..g"};
    groove.snareFill = "....x...x.xxxoxx";
    groove.bass = {"R.R.rR.RR.R.rR.N", "R.rRR.rRf.F.R.rN"};
    groove.pad = true;
    groove.padVolume = 26;
    song.section(64, groove, 0);                       // 1: credits
    song.control(1, 0, 0xF, 0x06);

    groove.arp = "x.xxx.xxx.xxx.xx";
    groove.arpVolume = 22;
    song.section(64, groove, 4);                       // 2: credits, strips

    Style credits = groove;
    credits.melody = {"5...65.4 3...1.2.", "3...43.2 1...,6...", "5...7.65 3...5...", "4...3.2. ,7.......",
                      "4.6.'1... 6.5.4...", "6...543. 4.3.2.1.", "3...5... 1...3.4.", "5...2.#7. 5...-..."};
    credits.crash = true;
    song.section(64, credits, 0);                      // 3: credits 1 and 2
    credits.crash = false;
    song.section(64, credits, 4);                      // 4: credits 3 and 4

    Style fan = credits;
    fan.chords = chorus;
    fan.crash = true;
    fan.kick = {"x...x...x...x...", "x...x...x..xx..."};
    fan.snare = {"....x.......x...", "....x.......x.o."};
    fan.ohat = {"..x...x...x...x."};
    fan.hat = {"xoxoxoxoxoxoxoxo"};
    fan.leadOctave = 5;
    fan.leadVolume = 38;
    fan.melody = {"'1...7.6. 5...3.4.", "6...5.4. 6...'1...", "6...5.4. 3...2.1.", "#7...5.. 2...#7...",
                  "'1...'2.'3. '2...'1.7.", "6...'1.. 3...6...", "5...7.'2. '1...7.5.", "#7...... 5...-..."};
    fan.arp = "xxxxxxxxxxxxxxxx";
    fan.arpVolume = 16;
    song.section(64, fan, 0);                          // 5: fan, beats and flashes
    fan.crash = false;
    song.section(64, fan, 4);                          // 6

    Style twirl;
    twirl.chords = {"Gm", "Bb", "Dm"};
    twirl.pad = true;
    twirl.padVolume = 32;
    twirl.arp = "x.xx.xx.x.xx.x.x";
    twirl.arpInstrument = I_BELL;
    twirl.arpVolume = 26;
    twirl.bass = {"R...............", "R.......F......."};
    twirl.melody = {"4...6...'1......", "'2...'1..6......", "5...............-"};
    twirl.leadOctave = 4;
    twirl.leadVolume = 30;
    twirl.hat = {"..o...o...o...o."};
    song.section(48, twirl, 0);                        // 7: twirl breakdown

    Style build;
    build.chords = {"A"};
    build.pad = true;
    build.padVolume = 30;
    build.kick = {"x...x...x...x...", "x.x.x.x.xxxxxxxx"};
    build.snare = {"x...x...x.x.x.x.", "xxxxxxxxxxxxxxxx"};
    build.bass = {"R.R.R.R.R.R.R.R.", "RRRRRRRRRRRRRRRR"};
    build.riserRows = 24;
    song.section(32, build, 0);                        // 8: build

    Style coda;
    coda.chords = {"Dm", "Bb", "Gm", "Dm", "Dm"};
    coda.pad = true;
    coda.padVolume = 34;
    coda.crash = true;
    coda.boom = true;
    coda.arp = "x...x...x...x...";
    coda.arpInstrument = I_BELL;
    coda.arpVolume = 26;
    coda.bass = {"R..............."};
    coda.melody = {"'1.......5.......", "6.......4.......", "3.......2.......", "1..............-"};
    coda.leadVolume = 30;
    coda.fadeFrom = 1.0f;
    coda.fadeTo = 0.0f;
    song.module.patterns.emplace_back(80, C_COUNT);     // 9: coda, gone by row 56
    song.module.orders.push_back(uint8_t(song.module.patterns.size() - 1));
    xm::Pattern& last = song.module.patterns.back();
    song.fill(last, 0, 56, coda, 0);
    for (int ch = 0; ch < C_COUNT; ++ch) last.at(56, ch).note = xm::kNoteOff;
    song.module.restartPosition = 9;
    song.globalVolume(25);
    return song.module;
}

}  // namespace forge
