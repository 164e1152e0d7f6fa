// music2.cpp: "vorn-2.xm", A minor at 100 beats a minute, sixteenth-note rows
// (speed 6, 0.15 s; a 16-row bar is 2.4 s). One long piece under nine parts.
//
// The layout, in module time (the show stops it as order 35 begins, 209.2 s):
//   order 0, 64 rows: rows 0-8 at speed 16 (0.4 s) carry the rippled plane's
//     title picture (3.6 s); rows 9-41 at speed 3 (0.075 s) a cascade while the
//     plane stands still; rows 42-63 sixteenths: the rings (row 42 at 6.08 s).
//   order 1, 96 rows (9.38 s): the theme; white at row 0, drift and jitter.
//   orders 2-3, 64 rows (23.78 s): the displacement heads' broken beat.
//   orders 4-7, 48 rows (42.98 s): the incubator: the lab (4-5), then the
//     greetings (6-7, 57.38 s) at 175 beats a minute, a tick of the module for
//     each tick of the show, each beat of four rows 42 ticks (0.6 s): see
//     greetingsTempo below.
//   orders 8-9, 64 rows (71.78 s): the eye; its white flash at order 9.
//   orders 10-13, 16 + 16 + 8 + 4 rows (90.98 s, 6.6 s in all): the eye fades to
//     black over rows 0-9 of order 10, the serial picture comes from black and
//     stands still 3.4 s while the next parts load, until order 14.
//   orders 14-17, 48 rows (97.58 s): the sphere; 17 is a breakdown.
//   orders 18-25, 32 rows (126.38 s): the tunnel, gathering in steps (18, 19,
//     new light at 20 and 21), its scene and the theme from 22 (145.58 s).
//   orders 26-33, 32 rows (164.78 s): access: a crash and a boom on the cut to
//     white at 26, a hard beat, a half-time break (28), a build (29) and the
//     climax under the flashes at rows 1 and 7 of 30-33, each on a clap.
//   order 34, 40 rows (203.18 s): the mixed picture from white on a crash, the
//     theme's last phrase and a closing chord at row 24 that dies by row 39.
//   order 35, 16 rows: only reached, to end the mixed picture.
#include "tools/forge/music/compose.h"
#include "tools/forge/music/music.h"
#include "tools/forge/music/synth/synth.h"

namespace forge {
namespace {

// Urban and varied: a long 808-style kick, a tight ringing snare, claps, rim and
// toms; a detuned Reese bass, a bowed string ensemble, an electric piano for the
// arpeggios, a marimba and a filtered saw lead. Envelope ticks last 1/40 s.
Palette palette() {
    const std::vector<int> zones = {48, 60, 72, 96};
    Palette p(I_COUNT);
    p[I_KICK - 1] = trimmed(placed(kick("808 kick", {130, 50, 0.06, 0.24, 0.3, 1.8, 0.6, 8}), 128), 40);
    SnareSpec tight;
    tight.toneHz = 210; tight.toneDecay = 0.04; tight.toneMix = 0.6;
    tight.noiseLow = 1200; tight.noiseHigh = 8000; tight.noiseDecay = 0.11; tight.ringHz = 3300; tight.ringQ = 6;
    tight.seconds = 0.4;
    tight.seed = 12;
    p[I_SNARE - 1] = placed(snare("tight snare", tight), 120);
    MetalSpec hat;
    hat.highPass = 5000; hat.lowPass = 12000; hat.metal = 0.6; hat.noise = 0.5; hat.decay = 0.025; hat.seconds = 0.1;
    hat.seed = 14;
    p[I_CHAT - 1] = placed(metal("crisp hat", hat), 164);
    hat.highPass = 4500; hat.decay = 0.2; hat.seconds = 0.6;
    p[I_OHAT - 1] = placed(metal("crisp open hat", hat), 164);
    MetalSpec crash;
    crash.highPass = 3000; crash.lowPass = 12000; crash.metalScale = 1.5; crash.attack = 0.002; crash.decay = 0.55;
    crash.seconds = 2.2; crash.seed = 20;
    p[I_CRASH - 1] = placed(metal("crash", crash), 92);
    p[I_CLAP - 1] = placed(clap("clap", {1100, 5000, 0.08, 4, 0.007, 24}), 136);

    ToneSpec reese;
    reese.voices = {0, -1, 1};
    reese.voiceGains = {1, 0.8, 0.8};
    reese.cutStart = reese.cutEnd = 8;
    reese.poles = 4;
    reese.zoneTops = {36, 48, 60, 96};
    p[I_BASS - 1] = placed(zoned("reese bass", toneSamples(reese, "reese bass"), reese.zoneTops), 128,
                           envelope({{0, 64}, {10, 60}, {60, 52}}, 2), 3000);

    ToneSpec strings;
    strings.voices = {0, -1, 1, -2, 2};
    strings.voiceGains = {1, 0.8, 0.8, 0.55, 0.55};
    strings.loopFrames = 32768;
    strings.cutStart = strings.cutEnd = 14;
    strings.q = 0.8;
    strings.formants = {{400, 200, 0.6}, {1200, 400, 0.5}, {3000, 800, 0.4}, {5000, 1500, 0.25}};
    strings.maxHz = 9500;
    const PadPair ensemble = widePad("strings", strings, zones, envelope({{0, 0}, {30, 50}, {70, 64}}, 2), 500, 92);
    p[I_PAD - 1] = ensemble.left;
    p[I_PAD_RIGHT - 1] = ensemble.right;

    ToneSpec lead;
    lead.voices = {0, -1, 1};
    lead.voiceGains = {1, 0.7, 0.7};
    lead.cutStart = 16; lead.cutEnd = 10; lead.cutTime = 0.12; lead.q = 1.4; lead.poles = 4;
    lead.attackSeconds = 0.4;
    lead.maxHz = 10000;
    xm::Instrument saw = placed(zoned("saw lead", toneSamples(lead, "saw lead"), zones), 124,
                                envelope({{0, 16}, {2, 64}, {16, 50}, {70, 42}}, 3), 1200);
    saw.vibratoSweep = 60; saw.vibratoDepth = 5; saw.vibratoRate = 14;
    p[I_LEAD - 1] = saw;

    p[I_PLUCK - 1] = placed(zoned("electric piano", pianoSamples(1.8, 0.25, 10000, zones), zones), 84,
                            envelope({{0, 64}, {8, 50}, {30, 30}, {80, 14}, {160, 0}}), 1500);
    p[I_BELL - 1] = placed(zoned("marimba", bellSamples({{1, 1, 0.35}, {3.93, 0.35, 0.08}, {9.2, 0.1, 0.03}}, 0.9, 10000,
                                                        {60, 72, 96}), {60, 72, 96}), 176);
    p[I_RISER - 1] = placed(riser("riser", 3.5, 300, 8000, 6, 30), 128);
    p[I_RISER - 1].panning = envelope({{0, 12}, {140, 52}});   // it sweeps from left to right
    p[I_BOOM - 1] = placed(boom("boom", 36, 1.3, 0.3, 32), 128);
    p[I_RIM - 1] = placed(rim("rim", 2000, 800, 0.02, 38), 96);
    p[I_TOM - 1] = placed(tom("tom", 2.6, 0.3, 0.4, 44), 160);
    MetalSpec shaker;
    shaker.highPass = 5000; shaker.lowPass = 12000; shaker.metal = 0; shaker.noise = 1;
    shaker.attack = 0.008; shaker.decay = 0.04; shaker.seconds = 0.14; shaker.seed = 48;
    p[I_SHAKER - 1] = placed(metal("shaker", shaker), 90);
    return p;
}

// Orders first and first + 1 (the greetings) play at 175 beats a minute, one
// tick of the module per 70 Hz tick of the show, in groups of four rows of 42
// ticks (0.6 s, a beat of the song): the strip the show overlays moves on once
// for every tick of a row with row mod 4 = 2, so that row lasts 11 ticks when
// the next name is due and 10 when the name stays. The rows of a group last
// 10, 10, 11, 11 or 10, 11, 10, 11 ticks: even sixteenths to the ear. The ten
// names take turns of two or three beats; order first + 2 restores the tempo.
void greetingsTempo(Song& song, int first) {
    const int turns[10] = {2, 2, 3, 2, 3, 2, 3, 2, 2, 3};   // beats each name stays
    std::vector<bool> moveOn(24, false);
    for (int k = 0, beat = 0; k < 9; ++k) moveOn[size_t(beat += turns[k])] = true;
    for (int g = 0; g < 24; ++g) {
        const int order = first + g / 12, row = (g % 12) * 4;
        const int ticks[4] = {10, moveOn[size_t(g)] ? 10 : 11, moveOn[size_t(g)] ? 11 : 10, 11};
        for (int r = 0; r < 4; ++r) song.control(order, row + r, 0xF, uint8_t(ticks[r]));
    }
    song.control(first, 0, 0xF, 175, C_KICK);
    song.control(first + 2, 0, 0xF, 0x06);
    song.control(first + 2, 0, 0xF, 100, C_KICK);
}

}  // namespace

xm::Module makeVorn2() {
    Song song("vorn-2", 6, 100, 9, true, palette());
    const std::vector<std::string> main = {"Am", "F", "C", "G"};
    const std::vector<std::string> dark = {"Dm", "Am", "E", "Am", "F", "G", "E", "E"};
    const std::vector<std::string> eye = {"Am", "Bb", "Am", "Bb", "Dm", "Bb", "E", "E"};
    const std::vector<std::string> mainMelody = {
        "5...3.1. 5.6.5.3.", "4...3.1. ,6.......", "3...5.'1. 7.5.3...", "2...4.7. 5.......",
        "5...3.1. 5.6.7.'1.", "6...5.4. 3.......", "3.5.'1.'2. '3...'2.'1.", "7...'2.. 7...5...-"};
    const std::vector<std::string> four = {"x...x...x...x...", "x...x...x...x.x."};
    const std::vector<std::string> backbeat = {"....x.......x...", "....x.......x..o"};
    const std::vector<std::string> offHats = {"..x...x...x...x.", "..x.o.x...x.o.x."};

    // 0: the rippled plane. Rows 0-8 carry its title picture: 0.4 s each
    // (speed 16, quarter-note triplets), six beats of the song's pulse over
    // one chord. The plane comes from white at row 9 and stands still until
    // its rings start at row 42, so rows 9-41 go by in 32nd notes (speed 3,
    // 2.5 s): a cascade of mallets rising into the rings' boom. From row 42
    // the rows are sixteenths again.
    song.module.patterns.emplace_back(64, C_COUNT);
    song.module.orders.push_back(0);
    {
        xm::Pattern& p = song.module.patterns.back();
        Style title;
        title.rowsPerBar = 9;
        title.beatRows = 3;
        title.chords = {"Am"};
        title.pad = true;
        title.padVolume = 26;
        title.arp = "x..x..x..";
        title.arpInstrument = I_BELL;
        title.arpVolume = 20;
        title.fadeFrom = 0.6f;
        title.fadeTo = 1.0f;
        song.fill(p, 0, 9, title);
        Style cascade;
        cascade.rowsPerBar = 32;
        cascade.beatRows = 8;
        cascade.chords = {"F", "G"};
        cascade.pad = true;
        cascade.padVolume = 28;
        cascade.arp = "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.";
        cascade.arpInstrument = I_BELL;
        cascade.arpVolume = 20;
        cascade.arpSpread = true;
        cascade.shaker = {"s.s.s.s.s.s.s.s.s.s.s.s.sSsSsSsS"};
        cascade.bass = {"R..............................."};
        cascade.riserRows = 33;
        cascade.fadeFrom = 0.7f;
        cascade.fadeTo = 1.0f;
        song.fill(p, 9, 33, cascade);
        Style rings;
        rings.chords = {"Am", "F"};
        rings.rowsPerBar = 11;
        rings.pad = true;
        rings.padVolume = 30;
        rings.arp = "x..x..x.x..";
        rings.arpInstrument = I_BELL;
        rings.arpVolume = 22;
        rings.hat = {"..o...o...o", "..o...o.ooo"};
        rings.bass = {"R.......R..", "R.......N.."};
        rings.boom = true;
        song.fill(p, 42, 22, rings);
        p.at(42, C_HAT) = {49, I_OHAT, 0x10 + 30, 0, 0};
        song.control(0, 0, 0xF, 0x10);
        song.control(0, 9, 0xF, 0x03);
        song.control(0, 42, 0xF, 0x06);
    }
    // 1: white row, drift: the theme.
    Style a;
    a.chords = main;
    a.kick = four;
    a.snare = backbeat;
    a.snareFill = "....x.......xxxx";
    a.hat = offHats;
    a.bass = {"R.R.rR.RR.R.rR.N", "R..RR.r.R.rRR.FN"};
    a.pad = true;
    a.padVolume = 24;
    a.arp = "x.x.x.x.x.x.x.x.";
    a.arpVolume = 20;
    a.arpSpread = true;
    a.hatMotion = true;
    a.hatVolume = 1.15f;
    a.perc = {"................", "..........r....r"};
    a.shaker = {"s.s.s.s.s.s.s.s.", "s.s.s.s.s.s.sSs."};
    a.melody = mainMelody;
    a.crash = true;
    a.boom = true;
    a.volume = 0.9f;
    song.section(96, a, 0);
    a.volume = 1.0f;
    // 2-3: displacement heads: a broken beat in the darker progression.
    Style heads;
    heads.chords = dark;
    heads.kick = {"x.....x...x.....", "x..x......x..x.."};
    heads.snare = {"....x.......x...", "....x..g....x.g."};
    heads.hat = {"x.xox.xox.xox.xo"};
    heads.hatMotion = true;
    heads.perc = {"..r.....r..r....", "..r..r.....r...."};
    heads.bass = {"R.....R...F.r...", "R..R......R.F.r."};
    heads.pad = true;
    heads.padVolume = 22;
    heads.melody = {"4...6.5. 4...3...", "3...1... ,5.......", "#7...2.4. 3...2.#7.", "1...............",
                    "6...'1.6. 5...4...", "7...5.4. 2...7...", "#7...... 2...4...", "#7.......-......."};
    heads.leadVolume = 36;
    heads.volume = 0.9f;
    heads.crash = true;
    song.section(64, heads, 0);
    heads.crash = false;
    heads.arp = "x..x..x.x..x..x.";
    heads.arpVolume = 18;
    song.section(64, heads, 4);
    // 4-7: incubator: the lab is quiet, the greetings bring the theme back.
    Style lab;
    lab.chords = {"F", "C", "Dm", "Am", "F", "G"};
    lab.pad = true;
    lab.padVolume = 30;
    lab.arp = "x.xx.xx.x.xx.x.x";
    lab.arpVolume = 24;
    lab.perc = {"..s...s...s...s.", "..s...s...s.s.s."};
    lab.arpInstrument = I_BELL;
    lab.volume = 0.7f;
    lab.kick = {"x.........x.....", "x.........x..x.."};
    lab.bass = {"R.........R.....", "R.........F....."};
    song.section(48, lab, 0);
    song.section(48, lab, 3);
    Style greets = a;
    greets.chords = {"F", "C", "Dm", "Am", "F", "G"};
    greets.crash = true;
    greets.boom = false;
    greets.volume = 0.92f;
    greets.perc = {"....c.......c...", "....c.......c..c"};
    greets.melody = {"'1...7.6. 5...3...", "5...4.3. 2...5...", "4...3.4. 6...5.4.", "3...1... 3.4.5...",
                     "6...5.4. 6...'1...", "7...'2.'1. 7...5..."};
    song.section(48, greets, 0);
    greets.crash = false;
    song.section(48, greets, 3);
    // 8-9: the eye: the phrygian half step, a heartbeat kick.
    Style eyes;
    eyes.chords = eye;
    eyes.kick = {"x..x............", "x..x......x....."};
    eyes.hat = {"....o.......o..."};
    eyes.perc = {"l..l............", "l..l......m....."};
    eyes.bass = {"R...............", "R.......R.R....."};
    eyes.pad = true;
    eyes.padVolume = 32;
    eyes.arp = "x.x.x.x.x.x.x.x.";
    eyes.arpInstrument = I_BELL;
    eyes.arpVolume = 18;
    eyes.melody = {"5...........b6...", "5...............", "3...2...1.......", "b2...............",
                   "4...3...4...6...", "4...............", "#7...............", "................-"};
    eyes.leadVolume = 32;
    eyes.volume = 0.75f;
    eyes.crash = true;
    song.section(64, eyes, 0);
    eyes.kick = {"x..x....x..x....", "x..x....x..x..x."};
    eyes.snare = {"............x...", "............x.xx"};
    song.section(64, eyes, 4);
    // 10-13: the eye fades out (rows 0-9), the serial picture comes from black
    // and holds while the next parts load: 44 rows, 6.6 s.
    Style still;
    still.chords = {"Am", "Am", "F", "F", "C", "C", "G", "E"};
    still.pad = true;
    still.padVolume = 30;
    still.arp = "x...x...x...x...";
    still.arpInstrument = I_BELL;
    still.arpVolume = 22;
    still.boom = true;
    still.volume = 0.6f;
    song.section(16, still, 0);
    still.boom = false;
    still.melody = {"5.......3.......", "1...............", "6.......5.......", "4...3...........",
                    "3.......5.......", "'1.......7.......", "5...............", "#7...........-..."};
    still.leadVolume = 26;
    still.bass = {"R...............", "................"};
    song.section(16, still, 1);
    song.section(8, still, 2);
    still.riserRows = 4;
    still.hat = {"o.oo"};
    song.section(4, still, 3);
    // 14-17: the sphere: four on the floor, the theme an octave up.
    Style sphere = a;
    sphere.crash = true;
    sphere.boom = false;
    sphere.ohat = {"..x...x...x...x."};
    sphere.hat = {"x.x.x.x.x.x.x.x."};
    sphere.leadOctave = 5;
    sphere.leadVolume = 36;
    sphere.melody = {"5...3.1. 5.6.5.3.", "4...3.1. ,6.......", "3...5.'1. 7.5.3...", "2...4.7. 5......."};
    sphere.hatMotion = true;
    for (int i = 0; i < 3; ++i) {
        song.section(48, sphere, i * 3);
        sphere.crash = false;
        if (i == 1) sphere.melody = {"5...3.1. 5.6.7.'1.", "6...5.4. 3.......", "3.5.'1.'2. '3...'2.'1.", "7...'2.. 7...5...-"};
    }
    // 17: the breakdown before the tunnel: the drums drop out, the strings swell.
    Style drop;
    drop.chords = {"F", "G", "Am", "E"};
    drop.pad = true;
    drop.padVolume = 30;
    drop.arp = "x..x..x.x..x..x.";
    drop.arpInstrument = I_BELL;
    drop.arpVolume = 20;
    drop.arpSpread = true;
    drop.bass = {"R..............."};
    drop.riserRows = 24;
    drop.volume = 0.5f;
    song.section(48, drop, 0);
    // 18-25: the tunnel. It comes from black three times (18, 20, 21) before
    // its scene appears at 22: the music gathers in steps, from kick, bass and
    // hats to the full band with the theme, and the level climbs with it.
    Style tunnel;
    tunnel.chords = {"Am", "Am", "F", "G"};
    tunnel.kick = four;
    tunnel.hat = {"x.o.x.o.x.o.x.o.", "x.o.x.o.x.o.x.oo"};
    tunnel.hatMotion = true;
    tunnel.hatVolume = 1.15f;
    tunnel.bass = {"RRrRRRrRRRrRRRrR"};
    tunnel.bassVolume = 38;
    tunnel.pad = true;
    tunnel.padVolume = 18;
    tunnel.crash = true;
    tunnel.volume = 0.62f;
    song.section(32, tunnel, 0);                       // 18: kick, bass, hats
    tunnel.crash = false;
    tunnel.shaker = {"s.ss.ss.s.ss.ss.", "s.ss.ss.s.ss.sSs"};
    tunnel.volume = 0.78f;
    song.section(32, tunnel, 2);                       // 19: the shaker joins
    tunnel.crash = true;
    tunnel.snare = {"....x.......x...", "....x.......x.x."};
    tunnel.perc = {"..s...s...s..s.s"};
    tunnel.arp = "xxxxxxxxxxxxxxxx";
    tunnel.arpVolume = 14;
    tunnel.volume = 0.86f;
    song.section(32, tunnel, 0);                       // 20: new light: the snare and the arpeggio
    tunnel.riserRows = 16;
    tunnel.snareFill = "x...x...x.x.xxxx";
    tunnel.volume = 0.92f;
    song.section(32, tunnel, 2);                       // 21: new light, rising into the scene
    Style scene = tunnel;
    scene.riserRows = 0;
    scene.snareFill.clear();
    scene.chords = main;
    scene.boom = true;
    scene.volume = 1.0f;
    scene.ohat = {"..x...x...x...x."};
    scene.melody = {"'1...7.6. 5...3.5.", "6...5.4. 3.......", "5...'1.'2. '3...'2.'1.", "7...'2.. 7...5..."};
    scene.leadVolume = 36;
    for (int i = 0; i < 4; ++i) {
        song.section(32, scene, i * 2);                // 22-25: the scene, the theme
        scene.crash = scene.boom = false;
    }
    // 26-33: access. The tunnel's cut to white lands on a crash and a boom at
    // 26; a hard beat (26-27), a half-time break while the funda picture
    // flickers (28), a build (29), and the climax under the eight flashes at
    // rows 1 and 7 of 30-33, each flash on a clap.
    Style access;
    access.chords = dark;
    access.kick = {"x..x..x...x..x..", "x..x..x...x.x..."};
    access.snare = {"....x.......x...", "....x.......x..x"};
    access.hat = {"x.xox.xox.xox.xo"};
    access.hatMotion = true;
    access.hatVolume = 1.15f;
    access.shaker = {"..s...s...s...s.", "..s...s...s.s.s."};
    access.perc = {"..r....r..r.....", "..r....r..r..h.m"};
    access.bass = {"R..R..R...r..R.N"};
    access.bassVolume = 40;
    access.kickVolume = 0.85f;
    access.pad = true;
    access.padVolume = 22;
    access.crash = true;
    access.boom = true;
    access.melody = {"4...6.5. 4...3...", "3...1... ,5.......", "#7...2.4. 3...2.#7.", "1...............",
                     "6...'1.6. 5...4...", "7...5.4. 2...7...", "#7...... 2...4...", "#7.......-......."};
    access.leadVolume = 34;
    Style brk = access;                                // 28: half time, the drums thinned
    brk.crash = brk.boom = false;
    brk.kick = {"x.........x.....", "x.........x..x.."};
    brk.snare = {"........x.......", "........x......."};
    brk.hat = {"..o...o...o...o."};
    brk.shaker.clear();
    brk.perc.clear();
    brk.bass = {"R.........R.....", "R.........F....."};
    brk.padVolume = 28;
    brk.melody.clear();
    brk.arp = "x..x..x.x..x..x.";
    brk.arpInstrument = I_BELL;
    brk.arpSpread = true;
    brk.arpVolume = 22;
    brk.volume = 0.8f;
    Style rise = brk;                                  // 29: the build
    rise.kick = {"x...x...x...x...", "x.x.x.x.xxxxxxxx"};
    rise.snare = {"x...x...x...x...", "x.x.x.x.xxxxxxxx"};
    rise.hat = {"x.x.x.x.x.x.x.x."};
    rise.bass = {"R.R.R.R.R.R.R.R.", "RRRRRRRRRRRRRRRR"};
    rise.riserRows = 24;
    rise.fadeFrom = 0.75f;
    rise.fadeTo = 1.05f;
    rise.volume = 1.0f;
    Style climax = access;
    climax.crash = climax.boom = false;
    climax.drumVolume = 1.05f;
    climax.arp = "x.xx.xx.x.xx.x.x";
    climax.arpSpread = true;
    climax.arpVolume = 16;
    climax.leadOctave = 5;
    for (int i = 0; i < 8; ++i) {
        const Style& st = i < 2 ? access : i == 2 ? brk : i == 3 ? rise : climax;
        xm::Pattern& p = song.section(32, st, i * 2);
        access.crash = access.boom = false;
        if (i == 1) p.at(0, C_FX) = {49, I_CRASH, 0x10 + 30, 0, 0};
        if (i >= 4) {
            p.at(0, C_FX) = {49, I_CRASH, 0x10 + 36, 0, 0};
            p.at(1, C_FX) = {49, I_CLAP, 0x10 + 48, 0, 0};
            p.at(7, C_FX) = {49, I_CLAP, 0x10 + 48, 0, 0};
            p.at(1, C_HAT) = {49, I_OHAT, 0x10 + 40, 0, 0};
        }
    }
    // 34: the mixed picture (40 rows, 6 s): from white on a crash, the theme's
    // last phrase thinning out, and the closing chord at row 24, which dies
    // away by row 39. The show stops the module as position 35 begins; order 35
    // is only there to be reached.
    song.module.patterns.emplace_back(40, C_COUNT);
    song.module.orders.push_back(uint8_t(song.module.patterns.size() - 1));
    {
        xm::Pattern& p = song.module.patterns.back();
        Style outro = a;
        outro.chords = {"F", "G"};
        outro.crash = true;
        outro.boom = false;
        outro.kick = {"x...x...x...x...", "x...x...x.x.x.x."};
        outro.melody = {"'1...7.6. 5...3...", "2...4.7. 5...#7..."};
        outro.arpInstrument = I_BELL;
        outro.fadeFrom = 1.0f;
        outro.fadeTo = 0.8f;
        song.fill(p, 0, 24, outro);
        Style close;
        close.rowsPerBar = 16;
        close.chords = {"Am"};
        close.pad = true;
        close.padVolume = 32;
        close.crash = true;
        close.boom = true;
        close.kick = {"x..............."};
        close.bass = {"R..............."};
        close.arp = "x...x...x...x...";
        close.arpInstrument = I_BELL;
        close.arpVolume = 24;
        close.melody = {"'1.......-......."};
        close.leadVolume = 34;
        close.fadeFrom = 1.0f;
        close.fadeTo = 0.0f;
        song.fill(p, 24, 16, close);
    }
    Style end;
    end.chords = {"Am"};
    end.pad = true;
    end.padVolume = 20;
    song.section(16, end, 0);
    greetingsTempo(song, 6);
    song.module.restartPosition = 35;
    song.levelTo(-18.0, -1.5);
    return song.module;
}

}  // namespace forge
