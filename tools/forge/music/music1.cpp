// music1.cpp: "vorn-1.xm", D minor at 75 beats a minute.
//
// The layout, in module time (the show plays it from 0 s and stops it at order
// 9 row 51, 163.4 s):
//   order 0, 159 rows: rows 0-99 are eighth notes (speed 12, 0.4 s): an ambient
//     opening under the intro pictures (row 10 at 4.0 s shows their phrase,
//     row 13 at 5.2 s starts their text), then a pulse under the particle
//     rings. Rows 100-119 press on at speed 11 (0.367 s): the build, whose row
//     101 (40.37 s) fades the rings to white, and the theme under the first
//     logo until row 120 (47.33 s). Rows 120-158 are triplet eighths (speed 7,
//     0.233 s): seven beats under the makers' logo, the title on the downbeat
//     of row 141 (52.23 s) and six beats of it (the first logo stands still
//     3.3 s after its fade, the makers' logo 3.1 s, the title 3.6 s).
//   orders 1-4: 64 rows of sixteenths (speed 6, 0.2 s, a 16-row bar 3.2 s) from
//     56.43 s: the credits' groove; strips at order 1 row 32, 2 row 0 and 32;
//     credits at rows 0-15 and 32-48 of orders 3 and 4.
//   orders 5-6 (107.63 s): the fan's chorus; the claps fall on the rows the
//     picture flashes on, the beat on the shake rows (0 and 15 of each bar).
//   order 7, 48 rows (133.23 s): the twirl's breakdown; fanCounter counts from
//     its row 1.
//   order 8, 52 rows: a build of three bars and a beat, so that position 9
//     (153.23 s, fanCounter 1385) leaves the picture 5.4 s before fanCounter
//     1760 (3.5 s still after its fade from white).
//   order 9, 64 rows: the coda under the picture; its closing chord lands at
//     row 28 as the picture fades to black and rings out through the 3 s of
//     black to row 51 (fanCounter 2100), where the show stops the module.
#include "tools/forge/music/compose.h"
#include "tools/forge/music/music.h"
#include "tools/forge/music/synth/synth.h"

namespace forge {
namespace {

// Dark and hushed: a breathing choir, glass bells and a plucked string in the
// opening; a deep soft kick, brushed snare and a resonant filtered bass for the
// fan's beat; a hollow square lead. Envelope ticks last 1/30 s at 75 BPM.
Palette palette() {
    const std::vector<int> zones = {48, 60, 72, 96};
    Palette p(I_COUNT);
    p[I_KICK - 1] = trimmed(placed(kick("deep kick", {110, 44, 0.05, 0.22, 0.25, 1.3, 0.5, 7}), 128), 40);
    SnareSpec brush;
    brush.toneHz = 190; brush.toneDecay = 0.03; brush.toneMix = 0.35;
    brush.noiseLow = 1500; brush.noiseHigh = 6000; brush.noiseDecay = 0.12; brush.noiseMix = 1.0;
    p[I_SNARE - 1] = trimmed(placed(snare("brush snare", brush), 112), 50);
    MetalSpec hat;
    hat.highPass = 4200; hat.lowPass = 10000; hat.bandHz = 6500; hat.bandQ = 2; hat.bandMix = 1.0; hat.attack = 0.002; hat.decay = 0.05; hat.seconds = 0.2;
    p[I_CHAT - 1] = placed(metal("dark hat", hat), 150);
    hat.decay = 0.16; hat.seconds = 0.5;
    p[I_OHAT - 1] = placed(metal("dark open hat", hat), 150);
    MetalSpec crash;
    crash.highPass = 2500; crash.lowPass = 9000; crash.metal = 0.4; crash.noise = 0.7; crash.metalScale = 1.37;
    crash.attack = 0.002; crash.decay = 0.7; crash.seconds = 2.4; crash.seed = 19;
    p[I_CRASH - 1] = placed(metal("dark crash", crash), 96);
    p[I_CLAP - 1] = trimmed(placed(clap("soft clap", {900, 3500, 0.09, 3, 0.0085, 23}), 140), 50);

    ToneSpec bass;
    bass.wave = sawWave;
    bass.loopFrames = 2048;
    bass.cutStart = 14; bass.cutEnd = 5; bass.cutTime = 0.08; bass.q = 2.2; bass.poles = 4;
    bass.attackSeconds = 0.35;
    bass.zoneTops = {36, 48, 60, 96};
    p[I_BASS - 1] = placed(zoned("resonant bass", toneSamples(bass, "resonant bass"), bass.zoneTops), 128,
                           envelope({{0, 64}, {4, 58}, {30, 44}}, 2), 2048);

    ToneSpec choir;
    choir.wave = mixWave(sawWave, triangleWave, 0.5);
    choir.voices = {0, -1, 1, -2, 2};
    choir.voiceGains = {1, 0.8, 0.8, 0.5, 0.5};
    choir.loopFrames = 32768;
    choir.cutStart = choir.cutEnd = 18;
    choir.formants = {{700, 130, 1.0}, {1150, 150, 0.6}, {2800, 300, 0.35}, {4200, 900, 0.3}};
    choir.maxHz = 9000;
    const PadPair choirs = widePad("choir", choir, zones, envelope({{0, 0}, {40, 48}, {90, 64}}, 2), 300, 92);
    p[I_PAD - 1] = choirs.left;
    p[I_PAD_RIGHT - 1] = choirs.right;

    ToneSpec lead;
    lead.wave = squareWave;
    lead.voices = {0, 1};
    lead.voiceGains = {1, 0.6};
    lead.cutStart = 10; lead.cutEnd = 7; lead.cutTime = 0.15; lead.q = 1.0; lead.poles = 4;
    lead.attackSeconds = 0.3;
    lead.maxHz = 9000;
    xm::Instrument hollow = placed(zoned("hollow lead", toneSamples(lead, "hollow lead"), zones), 120,
                                   envelope({{0, 10}, {3, 64}, {14, 52}, {60, 44}}, 3), 900);
    hollow.vibratoSweep = 50; hollow.vibratoDepth = 6; hollow.vibratoRate = 10;
    p[I_LEAD - 1] = hollow;

    p[I_PLUCK - 1] = placed(zoned("string", pluckSamples(0.45, 1.0, 10000, zones, 41), zones), 84);
    p[I_BELL - 1] = placed(zoned("glass bell", bellSamples({{1, 1, 1.6}, {2.0, 0.4, 0.9}, {2.76, 0.5, 0.7}, {5.4, 0.25, 0.35},
                                                            {8.93, 0.12, 0.2}}, 2.2, 10000, {60, 72, 96}), {60, 72, 96}), 176);
    p[I_RISER - 1] = placed(riser("dark riser", 3.0, 200, 5000, 4, 29), 128);
    p[I_RISER - 1].panning = envelope({{0, 12}, {90, 52}});   // it sweeps from left to right
    p[I_BOOM - 1] = placed(boom("deep boom", 42, 1.0, 0.5, 31), 128);
    p[I_RIM - 1] = placed(rim("rim", 1700, 520, 0.025, 37), 100);
    p[I_TOM - 1] = placed(tom("tom", 2.0, 0.25, 0.3, 43), 150);
    MetalSpec shaker;
    shaker.highPass = 4000; shaker.lowPass = 11000; shaker.metal = 0; shaker.noise = 1;
    shaker.attack = 0.012; shaker.decay = 0.03; shaker.seconds = 0.12; shaker.seed = 47;
    p[I_SHAKER - 1] = placed(metal("shaker", shaker), 170);
    return p;
}

}  // namespace

xm::Module makeVorn1() {
    Song song("vorn-1", 12, 75, 2, true, palette());

    const std::vector<std::string> verse = {"Dm", "Bb", "F", "C", "Gm", "Bb", "Dm", "A"};
    const std::vector<std::string> chorus = {"Dm", "Bb", "Gm", "A", "Dm", "F", "C", "A"};

    // ---- order 0: 8 rows a bar, one row an eighth note.
    song.module.patterns.emplace_back(159, C_COUNT);
    song.module.orders.push_back(0);
    {
        xm::Pattern& p = song.module.patterns.back();
        Style s;
        s.rowsPerBar = 8;
        s.chords = verse;
        s.pad = true;
        s.padVolume = 26;
        s.arp = "x...x.x.";
        s.arpInstrument = I_BELL;
        s.arpVolume = 22;
        s.arpSpread = true;
        s.bass = {"R.......", "........"};
        s.bassVolume = 30;
        s.fadeFrom = 0.2f;
        s.fadeTo = 0.7f;
        song.fill(p, 0, 32, s);                       // bars 0-3: choir, a low drone and bells rising from silence
        s.bassVolume = 40;

        s.fadeFrom = s.fadeTo = 1.0f;
        s.bass = {"R.......", "R...f..."};
        s.bassOctave = 2;
        s.melody = {"5...65 4", "3...2.1.", "3...4.5.", "4...3.2."};
        s.leadVolume = 34;
        s.leadOctave = 4;
        s.volume = 0.8f;
        song.fill(p, 32, 32, s, 4);                   // bars 4-7: the theme, slowly

        s.kick = {"x...x...", "x...x..x"};
        s.hat = {"..x...x.", "..x..gx."};
        s.perc = {"s.s.s.s.", "s.s.s.sS"};
        s.shaker = {".s.s.s.s", ".s.s.sss"};
        s.hatMotion = true;
        s.volume = 1.0f;
        s.hatVolume = 1.25f;
        s.snare = {"....x..."};
        s.bass = {"R.R.R.rR", "R.R.F.R."};
        s.arp = "xxxxxxxx";
        s.arpInstrument = I_PLUCK;
        s.arpVolume = 24;
        s.melody = {"5..6.5.4", "3.....1.", "3.4.5.'1.", "7...6.5."};
        song.fill(p, 64, 32, s, 8);                   // bars 8-11: pulse under the particle rings

        // From the build on, the music presses forward: the build's second half
        // and the logo's theme in slightly shorter eighths (speed 11), then
        // triplet eighths at speed 7 under the makers' logo and the title.
        Style build = s;
        build.melody.clear();
        build.snare = {"x.x.xxxx"};
        build.kick = {"x.x.x.x."};
        build.riserRows = 8;
        build.perc = {"....l.mh"};
        build.arp = "xxxxxxxx";
        song.fill(p, 96, 8, build, 12);               // bar 12: build into the fade to white
        song.control(0, 100, 0xF, 11);

        Style full = s;
        full.chords = chorus;
        full.crash = true;
        full.boom = true;
        full.kick = {"x..xx...", "x...x.x."};
        full.snare = {"....x...", "....x..o"};
        full.ohat = {"......x."};
        full.perc = {"..r...r.", "..r..rr."};
        full.melody = {"'1...7.6.", "5...4.3.", "4.5.6.4.", "5...#7...",
                       "'1...7.6.", "5...3.4.", "2.3.4.5.", "#7...-..."};
        full.leadVolume = 40;
        song.fill(p, 104, 16, full, 0);               // bars 13-14: logo, phase 1

        // From row 120 the rows are triplet eighths (speed 7): a bar of four
        // beats is 12 rows. Rows 120-140 are seven beats (a bar of four and one
        // of three) under the makers' logo, so that the title lands on a
        // downbeat at row 141; rows 141-158 hold it for six beats.
        song.control(0, 120, 0xF, 0x07);
        Style lift = full;
        lift.rowsPerBar = 12;
        lift.beatRows = 3;
        lift.crash = lift.boom = false;
        lift.chords = {"Gm", "A"};
        lift.kick = {"x.....x..x..", "x.....x.."};
        lift.snare = {"...x.....x..", "...x..x.x"};
        lift.hat = {"..x..x..x..x", "..x..x..x"};
        lift.ohat.clear();
        lift.perc = {"s.ss.ss.ss.s", "s.ss.sl.m"};
        lift.bass = {"R..R.rR..F.r", "R..R..rFN"};
        lift.arp = "x.xx.xx.xx.x";
        lift.melody = {"4..5.6'1..6.", "5..#7..'2.."};
        song.fill(p, 120, 21, lift);                  // the makers' logo, from black
        Style title = lift;
        title.rowsPerBar = 18;
        title.chords = {"Dm"};
        title.kick = {"x................."};
        title.snare.clear();
        title.perc.clear();
        title.hat = {"..o..o..o..o..o..o"};
        title.bass = {"R................."};
        title.arp = "x..x..x..x..x..x..";
        title.arpInstrument = I_BELL;
        title.melody = {"'1................"};
        title.crash = true;
        title.boom = true;
        song.fill(p, 141, 18, title);                 // the title arrives at row 141 and holds
    }

    // ---- orders 1-9: 16 rows a bar, one row a sixteenth.
    Style groove;
    groove.chords = verse;
    groove.kick = {"x...x...x...x...", "x...x...x...x.x."};
    groove.hat = {"..x...x...x...x.", "..x...x...x.x.x."};
    groove.hatMotion = true;
    groove.hatVolume = 1.25f;
    groove.perc = {"...r......r.....", "...r......r..r.."};
    groove.shaker = {"s.s.s.s.s.s.s.s.", "s.s.s.s.s.s.sss."};
    groove.snare = {"....x.......x...", "....x.......x..g"};
    groove.snareFill = "....x...x.xxxoxx";
    groove.bass = {"R.R.rR.RR.R.rR.N", "R.rRR.rRf.F.R.rN"};
    groove.bassVolume = 38;
    groove.pad = true;
    groove.padVolume = 26;
    song.section(64, groove, 0);                       // 1: credits
    song.control(1, 0, 0xF, 0x06);

    groove.arp = "x.xxx.xxx.xxx.xx";
    groove.arpVolume = 22;
    groove.arpSpread = true;
    song.section(64, groove, 4);                       // 2: credits, strips

    Style credits = groove;
    credits.melody = {"5...65.4 3...1.2.", "3...43.2 1...,6...", "5...7.65 3...5...", "4...3.2. ,7.......",
                      "4.6.'1... 6.5.4...", "6...543. 4.3.2.1.", "3...5... 1...3.4.", "5...2.#7. 5...-..."};
    credits.crash = true;
    credits.volume = 0.85f;
    song.section(64, credits, 0);                      // 3: credits 1 and 2
    credits.crash = false;
    song.section(64, credits, 4);                      // 4: credits 3 and 4

    Style fan = credits;
    fan.volume = 1.0f;
    fan.chords = chorus;
    fan.crash = true;
    fan.kick = {"x...x...x...x...", "x...x...x..xx..."};
    fan.snare = {"....x.......x...", "....x.......x.o."};
    fan.ohat = {"..x...x...x...x."};
    fan.hat = {"x...x...x...x...", "x...x...x...x.g."};
    // Claps on the rows the picture flashes on (3-4 and 11-12 of every bar,
    // 8-9 of the second and 9-10 of the fourth).
    fan.perc = {"...Cc......Cc...", "...Cc...Cc.Cc...", "...Cc......Cc...", "...Cc....CcCc..."};
    fan.percFill.clear();
    fan.shaker = {"sSs.sSs.sSs.sSs.", "sSs.sSs.sSs.sSsS"};
    fan.bassVolume = 44;
    fan.leadOctave = 5;
    fan.leadVolume = 38;
    fan.melody = {"'1...7.6. 5...3.4.", "6...5.4. 6...'1...", "6...5.4. 3...2.1.", "#7...5.. 2...#7...",
                  "'1...'2.'3. '2...'1.7.", "6...'1.. 3...6...", "5...7.'2. '1...7.5.", "#7...... 5...-..."};
    fan.arp = "x.xxx.xxx.xxx.xx";
    fan.arpVolume = 18;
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
    twirl.perc = {"..s...s...s...s.", "..s...s...s.s.s."};
    twirl.volume = 0.8f;
    song.section(48, twirl, 0);                        // 7: twirl breakdown

    Style build;
    build.chords = {"A"};
    build.pad = true;
    build.padVolume = 30;
    build.kick = {"x...x...x...x...", "x...x...x...x...", "x.x.x.x.xxxxxxxx"};
    build.snare = {"x...x...x.x.x.x.", "x.x.x.x.x.x.x.x.", "xxxxxxxxxxxxxxxx"};
    build.bass = {"R.R.R.R.R.R.R.R.", "R.R.R.R.R.R.R.R.", "RRRRRRRRRRRRRRRR"};
    build.perc = {"................", "................", "........l.l.m.h."};
    build.kickFill = "x.x.";
    build.snareFill = "xxxx";
    build.percFill = "lmhh";
    build.riserRows = 28;
    song.section(52, build, 0);                        // 8: build, three bars and a beat

    // 9: the coda under the picture (from white at row 0): the theme's last
    // phrase, a cadence, and the closing chord at row 28, as the picture starts
    // fading to black; it rings out through the black until the module stops at
    // row 51.
    song.module.patterns.emplace_back(64, C_COUNT);
    song.module.orders.push_back(uint8_t(song.module.patterns.size() - 1));
    xm::Pattern& last = song.module.patterns.back();
    Style coda;
    coda.chords = {"Dm"};
    coda.pad = true;
    coda.padVolume = 34;
    coda.crash = true;
    coda.boom = true;
    coda.arp = "x...x...x...x...";
    coda.arpInstrument = I_BELL;
    coda.arpVolume = 26;
    coda.bass = {"R.......R......."};
    coda.kick = {"x.......x......."};
    coda.hat = {"..o...o...o...o."};
    coda.melody = {"'1...7.6.5...3.4."};
    coda.leadVolume = 32;
    song.fill(last, 0, 16, coda);
    Style cadence = coda;
    cadence.rowsPerBar = 4;
    cadence.chords = {"Bb", "Bb", "A"};
    cadence.crash = cadence.boom = false;
    cadence.arp = "x.x.";
    cadence.bass = {"R...", "F...", "R.r."};
    cadence.kick = {"x...", "x...", "x.xx"};
    cadence.hat = {"..o.", "..o.", "o.oo"};
    cadence.melody = {"6...", "4.5.", "#7..."};
    song.fill(last, 16, 12, cadence);
    Style close = coda;
    close.rowsPerBar = 24;
    close.kick = {"x......................."};
    close.hat.clear();
    close.arp = "x.....x.....x.....x.....";
    close.bass = {"R......................."};
    close.melody = {"1...........-..........."};
    close.fadeFrom = 1.0f;
    close.fadeTo = 0.0f;
    song.fill(last, 28, 24, close);
    for (int ch = 0; ch < C_COUNT; ++ch) last.at(52, ch).note = xm::kNoteOff;
    song.module.restartPosition = 9;
    song.levelTo(-18.0, -1.5);
    return song.module;
}

}  // namespace forge
