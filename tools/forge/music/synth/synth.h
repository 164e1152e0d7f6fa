// synth.h: the instruments of the show's modules, synthesised in code.
//
// Drums come from noise, resonant filters and swept sines; tonal instruments
// from band-limited additive synthesis (several detuned voices, a filter
// envelope baked into the attack, a seamless loop of the settled tone),
// Karplus-Strong strings and FM. A tonal instrument holds one sample per key
// zone, each cut off so that the highest note of its zone carries nothing above
// the zone's limit: the tone stays smooth however high it is played.
#pragma once
#include "formats/xm_writer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace forge {

// ---- drums and effects

struct KickSpec {
    double startHz = 150, endHz = 48;   // pitch sweep of the body
    double sweep = 0.035;               // its time constant (s)
    double decay = 0.2;                 // body decay (s)
    double click = 0.3;                 // noise click at the start
    double drive = 1.6;                 // soft saturation
    double seconds = 0.5;
    uint32_t seed = 7;
};
xm::Instrument kick(const std::string& name, const KickSpec& k);

struct SnareSpec {
    double toneHz = 180, toneDecay = 0.045, toneMix = 0.55;
    double noiseLow = 900, noiseHigh = 7000, noiseDecay = 0.085, noiseMix = 1.1;
    double ringHz = 0, ringQ = 8;       // an optional resonant ring in the noise (0: none)
    double seconds = 0.35;
    uint32_t seed = 11;
};
xm::Instrument snare(const std::string& name, const SnareSpec& s);

// Hats, shakers, rides and crashes: six detuned square partials and noise, through
// a high-pass and an optional resonant band, with an attack and a decay.
struct MetalSpec {
    double highPass = 6500, lowPass = 14000;
    double bandHz = 0, bandQ = 1.5, bandMix = 0;   // resonant colour
    double metal = 0.5, noise = 0.6;
    double metalScale = 2.1;                       // pitch of the partials
    double attack = 0.0005, decay = 0.02;
    double seconds = 0.1;
    uint32_t seed = 13;
};
xm::Instrument metal(const std::string& name, const MetalSpec& m);

struct ClapSpec {
    double lowHz = 1000, highHz = 4500, tail = 0.07;
    int bursts = 3;
    double spacing = 0.0085;
    uint32_t seed = 23;
};
xm::Instrument clap(const std::string& name, const ClapSpec& c);

// A rim shot or wood block: two damped resonances and a click.
xm::Instrument rim(const std::string& name, double hz1, double hz2, double decay, uint32_t seed);
// A tom: a sine sweeping down onto C-4's pitch, with some noise; played at several
// notes for low, middle and high toms.
xm::Instrument tom(const std::string& name, double sweepRatio, double decay, double noise, uint32_t seed);
// A noise sweep through a resonant band from fromHz to toHz.
xm::Instrument riser(const std::string& name, double seconds, double fromHz, double toHz, double q, uint32_t seed);
// A long low impact for downbeats and closing hits.
xm::Instrument boom(const std::string& name, double hz, double decay, double noise, uint32_t seed);

// ---- tonal instruments

// Harmonic amplitudes of the classic waves (h from 1).
double sawWave(int h);
double squareWave(int h);
double triangleWave(int h);
std::function<double(int)> pulseWave(double duty);
std::function<double(int)> mixWave(std::function<double(int)> a, std::function<double(int)> b, double bShare);

struct Formant { double hz, width, gain; };

struct ToneSpec {
    std::function<double(int)> wave = sawWave;
    // Unison: each voice's pitch in cycles per loop (loopFrames / kCycle is in tune)
    // and its gain. A voice at twice the cycles sounds an octave up.
    std::vector<int> voices = {0};            // offsets in cycles from in tune
    std::vector<double> voiceGains = {1.0};
    std::vector<int> octaves = {};            // per voice: 0 in tune, 1 up, -1 down (empty: all 0)
    int loopFrames = 16384;
    // Low-pass cutoff in harmonics of the played note, moving from cutStart to
    // cutEnd with time constant cutTime; resonance q; 2 or 4 poles.
    double cutStart = 8, cutEnd = 8, cutTime = 0.1, q = 0.707;
    int poles = 2;
    double attackSeconds = 0.0;               // the baked filter sweep before the loop
    std::vector<Formant> formants;            // body resonances in Hz (empty: none)
    double maxHz = 11000;                     // nothing above this at the top of a zone
    std::vector<int> zoneTops = {48, 60, 72, 96};   // highest note of each key zone
    uint32_t phaseSeed = 97;                  // draws the phases of the voices after the first
    double firstPhase = 0.0;                  // the first voice's phase, in loops
};
// A looped tone: attack section with the filter sweep, then the settled loop.
std::vector<xm::Sample> toneSamples(const ToneSpec& t, const char* name);

// A plucked string (Karplus-Strong) with a brightness 0..1 and a decay, band-limited per zone.
std::vector<xm::Sample> pluckSamples(double brightness, double seconds, double maxHz, std::vector<int> zoneTops, uint32_t seed);
// An electric piano: FM with a decaying index and a short tine, then a looped
// steady tone; the decay is the instrument's volume envelope.
std::vector<xm::Sample> pianoSamples(double index, double tine, double maxHz, std::vector<int> zoneTops);
// A bell or mallet: inharmonic partials (ratio, gain, decay in s), unlooped.
struct Partial { double ratio, gain, decay; };
std::vector<xm::Sample> bellSamples(const std::vector<Partial>& partials, double seconds, double maxHz,
                                    std::vector<int> zoneTops);

// A pad for both sides of the stereo field: the tone twice, the second with
// all its voices in other phases, so the two sides sound alike but do not
// move together; each placed `spread` from the middle (0..127).
struct PadPair { xm::Instrument left, right; };
PadPair widePad(const std::string& name, ToneSpec tone, const std::vector<int>& zoneTops, xm::Envelope volume,
                uint16_t fadeout, int spread);

// An instrument from zone samples (the keymap follows the zones' top notes).
xm::Instrument zoned(const std::string& name, std::vector<xm::Sample> samples, const std::vector<int>& zoneTops);

// The instrument placed in the stereo field (0 left, 255 right), with a volume
// envelope (off when it has no points) and a fade-out after key off.
xm::Instrument placed(xm::Instrument ins, uint8_t pan, xm::Envelope volume = {}, uint16_t fadeout = 0);

// The instrument's samples scaled by volume / 64: its level in the mix (the
// pattern's volume column overrides a sample's default volume, so the frames
// themselves are scaled).
xm::Instrument trimmed(xm::Instrument ins, int volume);

// An XM volume envelope from (tick, level) points, with an optional sustain point.
xm::Envelope envelope(std::vector<std::pair<uint16_t, uint16_t>> points, int sustain = -1);

}  // namespace forge
