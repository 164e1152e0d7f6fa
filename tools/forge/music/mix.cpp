// mix.cpp: spectrum shares, stereo correlation and the shape of the level over
// time, measured on a rendering of a module at the show's gain.
#include "tools/forge/music/mix.h"

#include "tools/forge/dataset.h"
#include "tools/forge/music/modplay.h"
#include "tools/forge/music/synth/dsp.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

namespace forge {
namespace {

constexpr int kRate = 44100;
constexpr int kFftSize = 8192;

// In-place radix-2 FFT of a power-of-two length.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // First the samples are put in bit-reversed index order: j follows i with its bits mirrored,
    // carried from the top bit down (n = 8: i = 1 gives j = 4, i = 3 gives j = 6). Swapping only
    // when i < j exchanges each pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterfly stages of doubling length combine the two halves of each block. The twiddle w
    // starts at 1 and is multiplied by step = e^(-2πi/len) for each k, so cos and sin are computed
    // once per stage.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -kTwoPi / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// The power spectrum of both channels, summed over Hann-windowed blocks that
// overlap by half: bin k holds the energy around k * kRate / kFftSize Hz.
std::vector<double> powerSpectrum(const std::vector<float>& pcm) {
    // There are kFftSize / 2 + 1 = 4097 bins, from 0 Hz up to Nyquist, each about 5.38 Hz wide.
    // The upper half of a real signal's spectrum mirrors the lower half and is not kept.
    std::vector<double> power(kFftSize / 2 + 1, 0.0);
    std::vector<double> window(kFftSize);
    // This is a Hann window, zero at i = 0 and rising to 1 at the block's middle.
    for (int i = 0; i < kFftSize; ++i) window[size_t(i)] = 0.5 - 0.5 * std::cos(kTwoPi * i / kFftSize);
    const size_t frames = pcm.size() / 2;
    std::vector<std::complex<double>> block(kFftSize);
    // Blocks advance by half a block. Trailing frames that do not fill a whole block are left out,
    // so input shorter than 8192 frames returns all zeros.
    for (size_t start = 0; start + kFftSize <= frames; start += kFftSize / 2)
        for (size_t side = 0; side < 2; ++side) {
            // Side 0 takes the even (left) samples and side 1 the odd (right) ones of the
            // interleaved pcm.
            for (size_t i = 0; i < size_t(kFftSize); ++i) block[i] = pcm[2 * (start + i) + side] * window[i];
            fft(block);
            for (size_t k = 0; k < power.size(); ++k) power[k] += std::norm(block[k]);
        }
    return power;
}

double bandShare(const std::vector<double>& power, double fromHz, double toHz) {
    double band = 0, total = 0;
    // Bin 0 (DC) counts in neither the band nor the total. For 0-150 Hz the band is bins 1-27, up
    // to 145.3 Hz, because bin 28 lies at 150.7 Hz.
    for (size_t k = 1; k < power.size(); ++k) {
        const double hz = double(k) * kRate / kFftSize;
        total += power[k];
        if (hz >= fromHz && hz < toHz) band += power[k];
    }
    // Silence, or input shorter than one block, gives a share of 0.
    return total > 0 ? band / total : 0.0;
}

}  // namespace

std::vector<BandShares> bandsOverTime(const std::vector<float>& pcm, double seconds) {
    // The final edge of 1e9 lies above Nyquist (22050 Hz), so the band search below always stops
    // at a band index of 4 or less.
    static const double edges[6] = {0, 150, 500, 2500, 8000, 1e9};
    const size_t hop = kFftSize / 2, frames = pcm.size() / 2;
    // This is the number of blocks per stretch, at least 1. For seconds = 4: 4 * 44100 / 4096 =
    // 43.07, which gives 43 blocks.
    const size_t perStretch = std::max<size_t>(1, size_t(seconds * kRate / double(hop)));
    std::vector<double> window(kFftSize);
    for (int i = 0; i < kFftSize; ++i) window[size_t(i)] = 0.5 - 0.5 * std::cos(kTwoPi * i / kFftSize);
    std::vector<std::complex<double>> block(kFftSize);
    std::vector<BandShares> out;
    double energy[5] = {};
    size_t blocks = 0;
    // Energy accumulates across blocks and is emitted every perStretch blocks. Blocks left over at
    // the end, fewer than a full stretch, produce no entry.
    for (size_t start = 0; start + kFftSize <= frames; start += hop) {
        for (size_t side = 0; side < 2; ++side) {
            for (size_t i = 0; i < size_t(kFftSize); ++i) block[i] = pcm[2 * (start + i) + side] * window[i];
            fft(block);
            for (size_t k = 1; k <= size_t(kFftSize / 2); ++k) {
                const double hz = double(k) * kRate / kFftSize;
                int b = 0;
                while (hz >= edges[b + 1]) ++b;
                energy[b] += std::norm(block[k]);
            }
        }
        if (++blocks == perStretch) {
            BandShares s;
            s.from = double(start + kFftSize - perStretch * hop) / kRate;
            double total = 0;
            for (double e : energy) total += e;
            // Each stretch's five shares sum to 1, unless the stretch is silent and they are all
            // 0.
            for (int b = 0; b < 5; ++b) s.share[b] = total > 0 ? energy[b] / total : 0.0;
            out.push_back(s);
            std::fill(std::begin(energy), std::end(energy), 0.0);
            blocks = 0;
        }
    }
    return out;
}

MixFigures mixFigures(const std::vector<float>& pcm) {
    MixFigures f;
    const Levels lv = levelsOf(pcm);
    f.seconds = lv.seconds;
    f.peakDb = toDb(lv.peak);
    f.rmsDb = toDb(lv.rms);
    const std::vector<double> power = powerSpectrum(pcm);
    f.lowShare = bandShare(power, 0, 150);
    f.presenceShare = bandShare(power, 2500, 8000);
    double lr = 0, ll = 0, rr = 0;
    // The i + 1 < size test skips a trailing odd sample.
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        lr += double(pcm[i]) * pcm[i + 1];
        ll += double(pcm[i]) * pcm[i];
        rr += double(pcm[i + 1]) * pcm[i + 1];
    }
    // No mean is removed before the correlation. A side that is entirely silent yields 1.0, which
    // fails the 0.90 target.
    f.correlation = ll > 0 && rr > 0 ? lr / std::sqrt(ll * rr) : 1.0;
    // contrast skips the first and last 8 s. On short renderings it leaves quietDb at 200 and
    // loudDb at -200.
    const Contrast c = contrast(lv);
    f.rangeDb = c.loudDb - c.quietDb;
    f.loudAt = c.loudAt;
    f.quietAt = c.quietAt;
    // The 8 s levels start every second; a stretch runs from its first
    // window's start to its last window's end.
    std::vector<double> db;
    for (float v : lv.rms8) db.push_back(toDb(v));
    // From each start a, b grows while the 8 s levels from a to b stay within a 1 dB spread. This
    // takes quadratic time in the worst case.
    for (size_t a = 0; a < db.size(); ++a) {
        double lo = db[a], hi = db[a];
        size_t b = a;
        while (b + 1 < db.size() && std::max(hi, db[b + 1]) - std::min(lo, db[b + 1]) <= 1.0) {
            ++b;
            lo = std::min(lo, db[b]);
            hi = std::max(hi, db[b]);
        }
        // Windows a..b start at seconds a..b, and the last one ends at b + 8. For example, a = 10
        // and b = 40 give 38 s. The strict > keeps the earliest stretch when lengths tie.
        const double span = double(b - a) + 8.0;
        if (span > f.flatSeconds) {
            f.flatSeconds = span;
            f.flatAt = int(a);
        }
    }
    return f;
}

std::vector<std::string> mixFaults(const MixFigures& f, const MixTargets& t) {
    std::vector<std::string> out;
    char line[160];
    // Each message is formatted into the shared 160-byte buffer. snprintf truncates anything
    // longer, and the result is copied into out.
    auto add = [&](bool bad, const char* format, double value, double target) {
        if (!bad) return;
        std::snprintf(line, sizeof line, format, value, target);
        out.push_back(line);
    };
    add(f.peakDb > t.peakDb, "peak %.2f dBFS is above %.1f dBFS", f.peakDb, t.peakDb);
    add(f.lowShare > t.lowShare, "%.1f %% of the energy lies below 150 Hz (at most %.0f %%)", 100 * f.lowShare, 100 * t.lowShare);
    add(f.presenceShare < t.presenceShare, "%.1f %% of the energy lies from 2.5 to 8 kHz (at least %.0f %%)", 100 * f.presenceShare,
        100 * t.presenceShare);
    add(f.correlation > t.correlation, "left and right correlate by %.3f (at most %.2f)", f.correlation, t.correlation);
    add(f.rangeDb < t.rangeDb, "the 8 s levels span %.2f dB (at least %.0f dB)", f.rangeDb, t.rangeDb);
    // This target is a bound from below: a flat stretch equal to flatSeconds already fails.
    add(f.flatSeconds >= t.flatSeconds, "the level stays within 1 dB for %.0f s (less than %.0f s)", f.flatSeconds, t.flatSeconds);
    return out;
}

int printLevels(const std::string& dir) {
    const MixTargets targets;
    std::printf("at the show's gain (4)  length   peak dBFS  RMS dBFS  <150 Hz  2.5-8 kHz  L/R corr  8 s range  within 1 dB\n");
    std::vector<MixFigures> all;
    std::vector<std::string> fails;
    for (int m = 1; m <= 4; ++m) {
        const std::string name = "vorn-" + std::to_string(m) + ".xm";
        // Each module is rendered once at gain 4, and the figures are measured on that rendering.
        const MixFigures f = mixFigures(renderPcm(slurp(dir + "/" + name), 4.0f));
        all.push_back(f);
        std::printf("  %-20s %6.1f s   %6.2f    %7.2f   %5.1f %%   %5.1f %%    %6.3f   %5.2f dB   %3.0f s from %d s\n", name.c_str(),
                    f.seconds, f.peakDb, f.rmsDb, 100 * f.lowShare, 100 * f.presenceShare, f.correlation, f.rangeDb, f.flatSeconds,
                    f.flatAt);
        for (const std::string& why : mixFaults(f, targets)) fails.push_back(name + ": " + why);
    }
    // all always holds four entries here, so all[0] exists.
    double lo = all[0].rmsDb, hi = all[0].rmsDb;
    for (const MixFigures& f : all) {
        lo = std::min(lo, f.rmsDb);
        hi = std::max(hi, f.rmsDb);
    }
    std::printf("targets: peak at most %.0f dBFS, at most %.0f %% below 150 Hz, at least %.0f %% from 2.5 to 8 kHz, correlation at most %.1f,\n"
                "         8 s range at least %.0f dB, no %.0f s within 1 dB, RMS levels within %.1f dB of each other (now %.2f dB)\n",
                targets.peakDb, 100 * targets.lowShare, 100 * targets.presenceShare, targets.correlation, targets.rangeDb,
                targets.flatSeconds, targets.levelSpreadDb, hi - lo);
    if (hi - lo > targets.levelSpreadDb) {
        char line[120];
        std::snprintf(line, sizeof line, "the modules' RMS levels are %.2f dB apart (at most %.1f dB)", hi - lo, targets.levelSpreadDb);
        fails.push_back(line);
    }
    for (const std::string& f : fails) std::printf("FAIL %s\n", f.c_str());
    // The return is 1 when any line failed, including the RMS spread between modules.
    return fails.empty() ? 0 : 1;
}

}  // namespace forge
