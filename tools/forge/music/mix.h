// mix.h: the figures of a module's mix at the show's gain, and pyx-forge --levels.
#pragma once
#include <string>
#include <vector>

namespace forge {

struct MixFigures {
    double seconds = 0;
    double peakDb = -200, rmsDb = -200;   // dB of full scale
    double lowShare = 0;                  // share of the energy below 150 Hz
    double presenceShare = 0;             // share of the energy from 2.5 to 8 kHz
    double correlation = 0;               // of the left and right channels over the whole pass
    double rangeDb = 0;                   // loudest minus quietest 8 s, away from the first and last 8 s
    int loudAt = -1, quietAt = -1;        // where those 8 s start
    double flatSeconds = 0;               // the longest stretch whose 8 s levels stay within 1 dB
    int flatAt = -1;                      // where it starts
};

// The figures of interleaved stereo samples at 44100 Hz.
MixFigures mixFigures(const std::vector<float>& pcm);

// The spectrum over time: for each stretch of `seconds`, its share of the
// energy in five bands (below 150 Hz, to 500 Hz, to 2.5 kHz, to 8 kHz, above).
struct BandShares {
    double from = 0;      // the stretch's start, in seconds
    double share[5] = {};
};
std::vector<BandShares> bandsOverTime(const std::vector<float>& pcm, double seconds);

// What every module's mix must meet.
struct MixTargets {
    double peakDb = -1.0;          // at most
    double lowShare = 0.50;        // at most
    double presenceShare = 0.04;   // at least
    double correlation = 0.90;     // at most
    double rangeDb = 6.0;          // at least
    double flatSeconds = 60.0;     // below
    double levelSpreadDb = 1.5;    // the modules' RMS levels at most this far apart
};

// The reasons a module's figures miss the targets (empty when they meet them).
std::vector<std::string> mixFaults(const MixFigures& f, const MixTargets& t = {});

// pyx-forge --levels DIR: renders the four modules of DIR once at the show's
// gain and prints a table of their figures, with a FAIL line for every
// target missed (then returns 1).
int printLevels(const std::string& dir);

}  // namespace forge
