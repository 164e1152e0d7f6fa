// music3.cpp: "vorn-3.xm", F minor at 125 beats a minute (0.12 s rows, 1.92 s
// bars): the final part's drive. Orders 0-5 are 64 rows (7.68 s each): the
// pulse gathers (0), the theme (1-2), a breakdown (3), the climax an octave up
// (4-5); order 6 (46.08 s) is the closing hit, whose row 6 starts the part's
// fade to black; the show stops the module 1.8 s later.
#include "tools/forge/music/compose.h"
#include "tools/forge/music/music.h"
#include "tools/forge/music/synth/synth.h"

namespace forge {
namespace {

// Big and bright: a driven punchy kick, a long snare layered with a wide clap, a
// ride, a growling bass with a sub octave, a seven-voice saw pad, a detuned saw
// lead, a square pluck and tubular bells. Envelope ticks last 1/50 s.
Palette palette() {
    // Zone tops shared by the pad, lead and pluck: zoned() sends notes 1-48 to sample 0, 49-60 to
    // 1, 61-72 to 2 and 73-96 to the last sample.
    const std::vector<int> zones = {48, 60, 72, 96};
    // Each slot is addressed by its I_ constant minus one.
    Palette p(I_COUNT);
    // trimmed() scales the kick's sample data by 42/64 (about two thirds of the peak that toSample
    // gave it) after it is placed at pan 128.
    p[I_KICK - 1] = trimmed(placed(kick("punch kick", {180, 52, 0.03, 0.18, 0.5, 2.4, 0.4, 9}), 128), 42);
    SnareSpec big;
    big.toneHz = 175; big.toneDecay = 0.06; big.toneMix = 0.6;
    big.noiseLow = 700; big.noiseHigh = 9000; big.noiseDecay = 0.16; big.noiseMix = 1.3; big.seconds = 0.5; big.seed = 15;
    p[I_SNARE - 1] = placed(snare("big snare", big), 124);
    MetalSpec hat;
    hat.highPass = 5500; hat.lowPass = 13000; hat.metal = 0.4; hat.noise = 0.7; hat.decay = 0.02; hat.seed = 16;
    p[I_CHAT - 1] = placed(metal("bright hat", hat), 170);
    MetalSpec ride;
    ride.highPass = 5500; ride.lowPass = 12000; ride.metal = 0.7; ride.noise = 0.3; ride.metalScale = 2.6;
    // A positive bandHz makes metal() add bandMix times a band-passed copy of the source, a 5200
    // Hz ring under the partials.
    ride.bandHz = 5200; ride.bandQ = 3; ride.bandMix = 0.6; ride.decay = 0.35; ride.seconds = 1.0; ride.seed = 17;
    p[I_OHAT - 1] = placed(metal("ride", ride), 80);
    MetalSpec crash;
    // Metal and noise are left at their MetalSpec defaults here.
    crash.highPass = 3500; crash.lowPass = 13000; crash.metalScale = 1.2; crash.attack = 0.002; crash.decay = 0.9;
    crash.seconds = 3.0; crash.seed = 21;
    p[I_CRASH - 1] = placed(metal("bright crash", crash), 176);
    p[I_CLAP - 1] = placed(clap("wide clap", {900, 6000, 0.12, 4, 0.009, 25}), 132);

    ToneSpec growl;
    // Both voices use the nominal cycle count, but octave -1 halves the second one's count: with
    // 4096 loop frames that is 32 cycles against 16, an exact sub octave that still closes the
    // loop.
    growl.voices = {0, 0};
    growl.octaves = {0, -1};
    growl.voiceGains = {1, 0.8};
    growl.loopFrames = 4096;
    // Cutoffs are multiples of the fundamental: the filter starts at 20 times the note and falls
    // toward 6 times with a 0.06 s time constant; four poles add the steeper second stage in
    // toneSamples.
    growl.cutStart = 20; growl.cutEnd = 6; growl.cutTime = 0.06; growl.q = 1.8; growl.poles = 4;
    growl.attackSeconds = 0.3;
    // The bass uses its own lower zone tops, so the first sample covers notes 1-36.
    growl.zoneTops = {36, 48, 60, 96};
    // The envelope points are (tick, level) pairs; sustain index 2 holds the note at level 48
    // until key-off, and the fadeout of 2500 then ends it.
    p[I_BASS - 1] = placed(zoned("growl bass", toneSamples(growl, "growl bass"), growl.zoneTops), 128,
                           envelope({{0, 64}, {6, 58}, {40, 48}}, 2), 2500);

    ToneSpec pad;
    // The offsets are in loop cycles against a nominal 256 (32768 / 128): one cycle is 257/256,
    // about 6.8 cents; three is about 20 cents. The sixth voice doubles its count for an octave
    // above.
    pad.voices = {0, -1, 1, -2, 2, 0, -3};
    pad.octaves = {0, 0, 0, 0, 0, 1, 0};
    pad.voiceGains = {1, 0.8, 0.8, 0.6, 0.6, 0.35, 0.4};
    pad.loopFrames = 32768;
    // Equal start and end give a constant filter at 16 times the fundamental, with no sweep.
    pad.cutStart = pad.cutEnd = 16;
    pad.maxHz = 10000;
    // The left copy is panned to 128 - 92 = 36 and the right to 127 + 92 = 219, each built with
    // its own voice phases.
    const PadPair pads = widePad("saw pad", pad, zones, envelope({{0, 0}, {25, 56}, {60, 64}}, 2), 500, 92);
    p[I_PAD - 1] = pads.left;
    p[I_PAD_RIGHT - 1] = pads.right;

    ToneSpec lead;
    lead.voices = {0, -1, 1, -2, 2};
    lead.voiceGains = {1, 0.75, 0.75, 0.5, 0.5};
    lead.cutStart = 18; lead.cutEnd = 13; lead.cutTime = 0.2; lead.q = 1.2; lead.poles = 4;
    lead.attackSeconds = 0.5;
    lead.maxHz = 10000;
    // Sustain index 3 holds at level 46; the attack rises from 20 to 64 within two ticks.
    xm::Instrument saw = placed(zoned("detuned lead", toneSamples(lead, "detuned lead"), zones), 128,
                                envelope({{0, 20}, {2, 64}, {20, 54}, {80, 46}}, 3), 1500);
    saw.vibratoSweep = 80; saw.vibratoDepth = 4; saw.vibratoRate = 16;
    p[I_LEAD - 1] = saw;

    ToneSpec pluck;
    // sin(pi h 0.3) / h gives a 30% duty pulse spectrum, keeping even harmonics that a square
    // lacks.
    pluck.wave = pulseWave(0.3);
    pluck.loopFrames = 2048;
    // The cutoff drops from 25 to 2.5 times the fundamental, a quick pluck, through a gentler
    // two-pole curve.
    pluck.cutStart = 25; pluck.cutEnd = 2.5; pluck.cutTime = 0.06; pluck.poles = 2; pluck.q = 1.5;
    pluck.attackSeconds = 0.3;
    pluck.maxHz = 10000;
    // No sustain index is passed here, and the level reaches 0 at tick 50, one second in.
    p[I_PLUCK - 1] = placed(zoned("square pluck", toneSamples(pluck, "square pluck"), zones), 88,
                            envelope({{0, 64}, {6, 40}, {20, 18}, {50, 0}}), 2000);
    // The same zone tops go both to bellSamples, which band-limits each zone for its top note, and
    // to zoned, which maps notes to those samples; the two lists must stay equal.
    p[I_BELL - 1] = placed(zoned("tubular bell", bellSamples({{1, 1, 2.0}, {2.76, 0.5, 1.2}, {5.40, 0.3, 0.6}, {8.93, 0.2, 0.4},
                                                              {13.34, 0.1, 0.2}}, 2.5, 10000, {60, 72, 96}), {60, 72, 96}), 168);
    // A 4 s noise sweep from 150 Hz to 9000 Hz with resonance 8.
    p[I_RISER - 1] = placed(riser("big riser", 4.0, 150, 9000, 8, 33), 128);
    // Ticks 0-200 span 4 s at 1/50 s each, the length of the riser sample.
    p[I_RISER - 1].panning = envelope({{0, 12}, {200, 52}});   // it sweeps from left to right
    // At a 1.5 s decay the boom lasts 6 s (decay times four) before it is stored at a reduced
    // rate.
    p[I_BOOM - 1] = placed(boom("big boom", 40, 1.5, 0.6, 34), 128);
    p[I_RIM - 1] = placed(rim("snap rim", 1800, 650, 0.03, 39), 104);
    p[I_TOM - 1] = placed(tom("big tom", 1.8, 0.35, 0.5, 45), 152);
    MetalSpec shaker;
    shaker.highPass = 6000; shaker.lowPass = 13000; shaker.metal = 0.2; shaker.noise = 1;
    shaker.attack = 0.005; shaker.decay = 0.03; shaker.seconds = 0.12; shaker.seed = 49;
    p[I_SHAKER - 1] = placed(metal("shaker", shaker), 180);
    return p;
}

}  // namespace

xm::Module makeVorn3() {
    // At 125 beats a minute a tick lasts 2.5 / 125 = 0.02 s, so speed 6 gives the 0.12 s rows.
    Song song("vorn-3", 6, 125, 5, true, palette());
    const std::vector<std::string> prog = {"Fm", "Db", "Ab", "Eb", "Fm", "Db", "Bbm", "C"};
    Style s;
    s.chords = prog;
    s.pad = true;
    s.padVolume = 20;
    s.arp = "x.xxx.xxx.xxx.xx";
    s.arpVolume = 24;
    s.hat = {"..x...x...x...x."};
    s.perc = {"s.s.s.s.s.s.s.s.", "s.s.s.s.s.s.sss."};
    s.hatMotion = true;
    s.bass = {"R.R.R.R.R.R.R.rN"};
    s.riserRows = 16;
    s.fadeFrom = 0.45f;
    song.section(64, s, 0);                            // 0: the pulse gathers

    // s carries on into the theme, so the opener's partial fade and riser are reset before the
    // full kit is added.
    s.fadeFrom = 1.0f;
    s.riserRows = 0;
    s.crash = true;
    s.boom = true;
    s.kick = {"x...x...x...x...", "x...x...x...x.x."};
    s.snare = {"....x.......x...", "....x.......x..o"};
    s.snareFill = "....x...x.x.xxxx";
    s.hat = {"..x...x...x...x.", "..x...x...x.oxo."};
    s.perc = {"....c.......c...", "..r.c.....r.c..r"};
    s.percFill = "....c...h.h.m.l.";
    s.shaker = {"s.ss.ss.s.ss.ss.", "s.ss.ss.s.ss.sSs"};
    s.bass = {"R.RrR.RrR.RrR.rN", "R.Rr.RrRR.Rr.FrN"};
    s.melody = {"1...3.5. 4...3...", "4...3.1. ,7.......", "1...3.5. 6...5.4.", "5...4.3. 2.......",
                "3...5.'1. 7...6...", "4...3.2. 4...6...", "5...4.3. 4...5...", "#7.......2.......-"};
    s.leadVolume = 44;
    song.section(64, s, 0);                            // 1: the theme
    // Crash and boom mark only the first theme order; the repeat adds an open hat instead.
    s.crash = false;
    s.boom = false;
    s.ohat = {"......x.......x."};
    song.section(64, s, 0);                            // 2

    // A new Style, so no drums from s reach the breakdown: only pad, bell arp, bass and lead play.
    Style br;
    br.chords = {"Db", "Ab", "Eb", "Fm"};
    br.pad = true;
    br.padVolume = 30;
    br.arp = "x.x.x.x.x.x.x.x.";
    br.arpInstrument = I_BELL;
    br.arpVolume = 24;
    br.volume = 0.45f;
    br.arpSpread = true;
    br.bass = {"R.......R.......", "R.......F......."};
    br.melody = {"6.......5.......", "3.......'1.......", "7.......5...4...", "3...............",
                 "6...5...'1......", "'3.......'2......", "7...'1...'2......", "'1...............-"};
    br.leadOctave = 4;
    br.leadVolume = 30;
    br.riserRows = 24;
    song.section(64, br, 0);                           // 3: breakdown

    // A copy of the theme's style keeps its kit, chords, bass and melody; only the listed fields
    // change.
    Style top = s;
    top.crash = true;
    top.boom = true;
    top.leadOctave = 5;
    top.hat = {"x.o.x.o.x.o.x.og", "x.o.x.o.x.ogx.o."};
    top.ohat = {"..x...x...x...x."};
    top.perc = {"....C.......C...", "....C.......C.cc"};
    top.percFill = "C.C.h.h.m.m.l.l.";
    top.drumVolume = 1.1f;
    top.bassVolume = 50;
    top.arpSpread = true;
    top.arp = "xxxxxxxxxxxxxxxx";
    top.arpVolume = 16;
    song.section(64, top, 0);                          // 4: climax, an octave up
    // The second climax order drops the crash and boom, fills the snare densely and runs a 16-row
    // riser into the closing hit.
    top.crash = false;
    top.boom = false;
    top.snareFill = "x.x.x.x.xxxxxxxx";
    top.riserRows = 16;
    song.section(64, top, 0);                          // 5

    // A fresh Style again, so the closing hit sounds only what is set below.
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
    // When the module runs past its last order it returns to the closing hit, not to the opening.
    song.module.restartPosition = 6;
    song.levelTo(-18.0, -1.5);
    return song.module;
}

}  // namespace forge
