// music4.cpp: "vorn-4.xm", C major.
//
// The layout, in module time (orders 8-11 loop until the end scroller ends):
//   order 0, 80 rows: rows 0-41 at 137 beats a minute (speed 6, 0.11 s) open
//     softly under the first picture's 3.66 s fade from black and a second of
//     it still; rows 42-45 are a fermata (speed 31 at 62 beats a minute, 1.25
//     s each) under the 3.63 s cross-fade, which ends before row 46 (9.6 s);
//     rows 46-79, back at 100 beats a minute (0.15 s), gather tension under
//     the noise.
//   order 1, 56 rows (14.7 s): the third picture, rising to white from row 27.
//   orders 2-7 (23.1 s): the new scene, 48, 48, 48, 64, 48 and 96 rows; the
//     grey rows 0-29 of order 5 are a break; order 7 fades from row 65.
//   orders 8-11, 64 rows (75.9 s): the end scroller's song; order 8 row 0 sets
//     speed 6 and 100 beats a minute again for every loop (38.4 s).
#include "tools/forge/music/compose.h"
#include "tools/forge/music/music.h"
#include "tools/forge/music/synth/synth.h"

namespace forge {
namespace {

// Warm and bright: a soft round kick, a light snappy snare, wood rim and a
// shaker; a round finger bass, a warm pad, an electric piano, a vibraphone and
// a flute-like lead with a gentle vibrato. Envelope ticks last 1/40 s.
Palette palette() {
    const std::vector<int> zones = {48, 60, 72, 96};
    Palette p(I_COUNT);
    p[I_KICK - 1] = trimmed(placed(kick("warm kick", {120, 55, 0.04, 0.16, 0.25, 1.2, 0.4, 10}), 128), 44);
    SnareSpec light;
    light.toneHz = 230; light.toneDecay = 0.05; light.toneMix = 0.7;
    light.noiseLow = 1500; light.noiseHigh = 7500; light.noiseDecay = 0.09; light.noiseMix = 0.8; light.seed = 18;
    p[I_SNARE - 1] = placed(snare("light snare", light), 116);
    MetalSpec hat;
    hat.highPass = 4500; hat.lowPass = 10500; hat.metal = 0.3; hat.noise = 0.8; hat.attack = 0.001; hat.decay = 0.02;
    hat.seed = 22;
    p[I_CHAT - 1] = placed(metal("soft hat", hat), 156);
    hat.decay = 0.14; hat.seconds = 0.45;
    p[I_OHAT - 1] = placed(metal("soft open hat", hat), 156);
    MetalSpec crash;
    crash.highPass = 2800; crash.lowPass = 10000; crash.metal = 0.3; crash.noise = 0.8; crash.metalScale = 1.7;
    crash.attack = 0.003; crash.decay = 0.6; crash.seconds = 2.2; crash.seed = 26;
    p[I_CRASH - 1] = placed(metal("soft crash", crash), 100);
    p[I_CLAP - 1] = placed(clap("light clap", {1200, 4000, 0.06, 3, 0.01, 27}), 144);

    ToneSpec bass;
    bass.wave = mixWave(triangleWave, sawWave, 0.3);
    bass.loopFrames = 2048;
    bass.cutStart = 10; bass.cutEnd = 4; bass.cutTime = 0.1;
    bass.attackSeconds = 0.3;
    bass.zoneTops = {36, 48, 60, 96};
    p[I_BASS - 1] = trimmed(placed(zoned("finger bass", toneSamples(bass, "finger bass"), bass.zoneTops), 128,
                           envelope({{0, 64}, {8, 52}, {40, 36}}, 2), 2500), 44);

    ToneSpec pad;
    pad.wave = mixWave(triangleWave, sawWave, 0.7);
    pad.voices = {0, -1, 1};
    pad.voiceGains = {1, 0.8, 0.8};
    pad.loopFrames = 32768;
    pad.cutStart = pad.cutEnd = 20;
    pad.formants = {{600, 400, 0.7}, {2800, 1000, 0.5}, {5000, 1600, 0.35}};
    pad.maxHz = 9000;
    const PadPair pads = widePad("warm pad", pad, zones, envelope({{0, 0}, {24, 54}, {60, 64}}, 2), 600, 92);
    p[I_PAD - 1] = pads.left;
    p[I_PAD_RIGHT - 1] = pads.right;

    ToneSpec flute;
    flute.wave = [](int h) { return h == 1 ? 1.0 : h <= 6 ? 0.35 / (double(h) * h) : 0.0; };
    flute.voices = {0, 1};
    flute.voiceGains = {1, 0.3};
    flute.cutStart = flute.cutEnd = 12;
    flute.maxHz = 9000;
    xm::Instrument lead = placed(zoned("flute lead", toneSamples(flute, "flute lead"), zones), 132,
                                 envelope({{0, 0}, {4, 64}, {20, 56}, {80, 50}}, 3), 900);
    lead.vibratoSweep = 40; lead.vibratoDepth = 7; lead.vibratoRate = 12;
    p[I_LEAD - 1] = lead;

    p[I_PLUCK - 1] = placed(zoned("soft piano", pianoSamples(1.1, 0.12, 9000, zones), zones), 88,
                            envelope({{0, 64}, {10, 54}, {40, 36}, {100, 18}, {200, 0}}), 1200);
    p[I_BELL - 1] = placed(zoned("vibraphone", bellSamples({{1, 1, 1.5}, {4.0, 0.3, 0.5}, {10.0, 0.08, 0.15}}, 2.0, 9000,
                                                           {60, 72, 96}), {60, 72, 96}), 172);
    p[I_RISER - 1] = placed(riser("soft riser", 2.5, 400, 6000, 3, 35), 128);
    p[I_RISER - 1].panning = envelope({{0, 12}, {100, 52}});   // it sweeps from left to right
    p[I_BOOM - 1] = placed(boom("soft boom", 50, 0.7, 0.2, 36), 128);
    p[I_RIM - 1] = placed(rim("wood", 1500, 420, 0.03, 40), 92);
    p[I_TOM - 1] = placed(tom("soft tom", 1.5, 0.22, 0.2, 46), 164);
    MetalSpec shaker;
    shaker.highPass = 3500; shaker.lowPass = 9000; shaker.metal = 0; shaker.noise = 1;
    shaker.attack = 0.015; shaker.decay = 0.045; shaker.seconds = 0.15; shaker.seed = 50;
    p[I_SHAKER - 1] = placed(metal("shaker", shaker), 176);
    return p;
}

}  // namespace

xm::Module makeVorn4() {
    // Rows 0-41 go at 137 beats a minute (0.11 s): the first picture holds
    // about a second after its 3.66 s fade from black before the cross-fade.
    Song song("vorn-4", 6, 137, 0, false, palette());

    // 0: intro part 4.
    song.module.patterns.emplace_back(80, C_COUNT);
    song.module.orders.push_back(0);
    {
        xm::Pattern& p = song.module.patterns.back();
        Style intro;
        intro.chords = {"Am", "F", "C"};
        intro.pad = true;
        intro.padVolume = 24;
        intro.arp = "x..x..x...x..x..";
        intro.arpInstrument = I_BELL;
        intro.arpVolume = 22;
        intro.melody = {"3.......5...6...", "5.......3...1...", "2..............."};
        intro.leadInstrument = I_PLUCK;
        intro.leadOctave = 5;
        intro.leadVolume = 30;
        intro.fadeFrom = 0.5f;
        intro.volume = 0.55f;
        song.fill(p, 0, 42, intro);
        Style hold;
        hold.rowsPerBar = 4;
        hold.chords = {"Gsus4"};
        hold.pad = true;
        hold.padVolume = 30;
        hold.arp = "xxxx";
        hold.arpInstrument = I_BELL;
        hold.arpVolume = 26;
        hold.bass = {"R..."};
        hold.boom = true;
        hold.volume = 0.35f;
        song.fill(p, 42, 4, hold);                     // the fermata under the cross-fade
        Style rise;
        rise.chords = {"G", "G", "G"};
        rise.pad = true;
        rise.padVolume = 22;
        rise.shaker = {"................", "s.s.s.s.s.s.sSsS"};
        rise.hat = {"..o...o...o...o.", "o.o.o.o.o.o.o.o."};
        rise.perc = {"................", "s.s.s.s.sssssSsS"};
        rise.fadeFrom = 0.1f;
        rise.fadeTo = 0.7f;
        rise.bass = {"R.R.R.R.R.R.R.R.", "RRRRRRRRRRRRRRRR"};
        rise.kick = {"", "x...x...x...x..."};
        rise.kick[0] = "................";
        rise.riserRows = 18;
        song.fill(p, 46, 34, rise);
        song.control(0, 42, 0xF, 0x1F, C_CTRL);
        song.control(0, 42, 0xF, 0x3E, C_KICK);
        song.control(0, 46, 0xF, 0x06, C_CTRL);
        song.control(0, 46, 0xF, 0x64, C_KICK);
    }

    // 1: the third picture, rising to white from row 27.
    Style third;
    third.chords = {"Am", "F", "G", "G"};
    third.crash = true;
    third.boom = true;
    third.pad = true;
    third.padVolume = 22;
    third.shaker = {"s.s.s.s.s.s.s.s.", "s.s.s.s.s.s.sSsS", "sSsSsSsSsSsSsSsS"};
    third.arp = "xxxxxxxxxxxxxxxx";
    third.arpVolume = 18;
    third.kick = {"x...x...x...x...", "x...x...x.x.x.x.", "xxxxxxxxxxxxxxxx"};
    third.snare = {"................", "....x.......x...", "x.x.x.x.xxxxxxxx", "xxxxxxxx"};
    third.bass = {"R.R.R.R.R.R.R.R."};
    third.riserRows = 28;
    third.volume = 0.85f;
    song.section(56, third, 0);

    // 2-7: the new scene.
    const std::vector<std::string> prog = {"Fmaj7", "G", "Em7", "Am", "Dm7", "G", "C", "C"};
    Style scene;
    scene.chords = prog;
    scene.kick = {"x...x...x...x...", "x...x...x...x.x."};
    scene.snare = {"....x.......x...", "....x.......x..g"};
    scene.snareFill = "....x.......x.xx";
    scene.hat = {"..x...x...x...x.", "..x.o.x...x.o.x."};
    scene.hatMotion = true;
    scene.hatVolume = 1.15f;
    scene.perc = {"...r......r.....", "...r......r..r.."};
    scene.shaker = {"s.sss.sss.sss.ss", "s.sss.sss.sss.sS"};
    scene.arpSpread = true;
    scene.bass = {"R.Rr.R.rR.Rr.R.N", "R..R..r.R..R.rRN"};
    scene.pad = true;
    scene.padVolume = 20;
    scene.arp = "x.xx.xx.x.xx.x.x";
    scene.arpVolume = 18;
    scene.melody = {"3...5.6. 5...3.1.", "2...4.5. 7...5...", "5...3.2. 3...5...", "6...........5.3.",
                    "4...6.'1. 6...4...", "5...7.'2. '1...7...", "'1.......5...3...", "1...........-..."};
    scene.leadVolume = 36;
    scene.crash = true;
    song.section(48, scene, 0);                        // 2
    scene.crash = false;
    song.section(48, scene, 3);                        // 3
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
        song.module.patterns.emplace_back(64, C_COUNT);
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
        top.hat = {"x.o.x.o.x.o.x.o.", "x.o.x.o.x.o.x.oo"};
        top.ohat = {"......x.......x."};
        top.perc = {"....c.......c...", "....c.......c..c"};
        song.fill(p, 0, 64, top, 0);
        Style away = top;
        away.crash = false;
        away.kick.clear();
        away.snare.clear();
        away.hat.clear();
        away.ohat.clear();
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
    end.hat = {"..o...o...o...o.", "..o...o...o.o.o."};
    end.perc = {"s..rs.s.s..rs.s.", "s..rs.s.s..rs.ss"};
    end.hatMotion = true;
    end.hatVolume = 1.15f;
    end.arpSpread = true;
    end.drumVolume = 0.85f;
    end.bass = {"R...R.r.R...R.rN", "R..R..R.r.R.R.FN"};
    end.pad = true;
    end.padVolume = 20;
    end.shaker = {".s.s.s.s.s.s.s.S"};
    end.arp = "x..x..x.x..x..x.";
    end.arpVolume = 18;
    end.crash = true;
    end.melody = {"5...3.5. '1...7.6.", "7...5.2. 5.......", "6...'1.7. 6...3...", "5...7.5. 3.......",
                  "4...6.'1. 6...4...", "3...5.'1. 5...3...", "4...6.5. 4...2...", "7...'2.'1. 7.5.2."};
    end.leadInstrument = I_BELL;                       // 8: the vibraphone opens the theme
    end.leadOctave = 5;
    end.leadVolume = 34;
    song.section(64, end, 0);
    end.crash = false;
    end.leadInstrument = I_LEAD;                       // 9: the flute answers
    end.leadOctave = 4;
    song.section(64, end, 4);
    end.melody = {"'1...'2.'3. '2...'1.7.", "7...5.2. '2.......", "'1...'3.'2. '1...6...", "7...5... 3...5...",
                  "6...5.4. 6...'1...", "'1...7.6. 5...3...", "4...6.5. 4...2...", "5...7.'2. 5...7..."};
    end.hat = {"x.o.x.o.x.o.x.o.", "x.o.x.o.x.o.x.oo"};
    end.ohat = {"..x...x...x...x."};
    end.perc = {"....c.......c...", "...rc.....r.c..r"};
    end.drumVolume = 1.0f;
    song.section(64, end, 0);                          // 10
    end.riserRows = 16;
    end.snareFill = "x...x...x.x.xxxx";
    song.section(64, end, 4);                          // 11
    song.control(8, 0, 0xF, 0x06, C_CTRL);
    song.control(8, 0, 0xF, 0x64, C_KICK);
    song.module.restartPosition = 8;
    song.levelTo(-18.0, -1.5);
    return song.module;
}

}  // namespace forge
