// forge.cpp: the forge's command line.
#include "tools/forge/forge.h"

#include "engine/progress.h"
#include "engine/version.h"
#include "formats/xm_writer.h"
#include "tools/forge/check.h"
#include "tools/forge/dataset.h"
#include "tools/forge/kit/shoot.h"
#include "tools/forge/music/mix.h"
#include "tools/forge/music/modplay.h"
#include "tools/forge/music/music.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace forge {
namespace fs = std::filesystem;

// Builds each of the four modules with its maker and saves it under root. It always returns true,
// and an exception while making or saving propagates to forgeMain's catch.
bool writeModules(Output& out) {
    const struct { const char* name; xm::Module (*make)(); } modules[] = {
        {"vorn-1.xm", makeVorn1}, {"vorn-2.xm", makeVorn2}, {"vorn-3.xm", makeVorn3}, {"vorn-4.xm", makeVorn4}};
    for (const auto& m : modules) xm::saveXm(m.make(), out.path(m.name));
    return true;
}

namespace {

// Returns 2, which sets a bad command line apart from exit code 1, used for a failure while
// writing.
int usage() {
    std::fprintf(stderr,
                 "usage: pyx-forge DIR           write the whole data set into DIR\n"
                 "       pyx-forge --preview PNGDIR DIR   the same, and every picture as PNG in PNGDIR\n"
                 "       pyx-forge --modules DIR   write only the four modules into DIR\n"
                 "       pyx-forge --check DIR   simulate the show's timeline against DIR's modules\n"
                 "       pyx-forge --wav MODULE OUT.wav [GAIN [CHANNEL...]]   render one pass of a module\n"
                 "       pyx-forge --levels DIR   the mix figures of DIR's four modules at the show's gain\n"
                 "       pyx-forge --levels MODULE [CHANNEL...]   one module's figures and its level 8 s at a time\n"
                 "       pyx-forge --shoot DIR PNGDIR [SCENE]   contact sheets and render times of DIR's 3D scenes\n"
                 "       pyx-forge --version      the version of this build\n");
    return 2;
}

}  // namespace

// Checks the options in order; each returns once handled, and only a bare directory (optionally
// after --preview) reaches the full build. Any std::exception, including std::stof or std::stoi
// rejecting a number, ends with a message and exit code 1.
int forgeMain(int argc, char** argv) {
    try {
        if (argc == 2 && std::string(argv[1]) == "--version") {
            std::printf("pyx-forge %s\n", pyx_version());
            return 0;
        }
        // "--wav a.xm o.wav 0.5 2 3" renders a.xm to o.wav at gain 0.5 with channels {2, 3} as the
        // solo list; without argv[4] the gain is 1.
        if (argc >= 4 && std::string(argv[1]) == "--wav") {
            const float gain = argc >= 5 ? std::stof(argv[4]) : 1.0f;
            std::vector<int> solo;
            for (int a = 5; a < argc; ++a) solo.push_back(std::stoi(argv[a]));
            const Levels lv = renderModule(slurp(argv[2]), argv[3], gain, solo);
            std::printf("%.2f s, peak %.3f, rms %.3f\n", lv.seconds, lv.peak, lv.rms);
            return 0;
        }
        // A lone directory argument prints the figures of all four modules; otherwise argv[2] is
        // one module file and the remaining arguments are solo channels.
        if (argc >= 3 && std::string(argv[1]) == "--levels") {
            if (argc == 3 && fs::is_directory(argv[2])) return printLevels(argv[2]);
            std::vector<int> solo;
            for (int a = 3; a < argc; ++a) solo.push_back(std::stoi(argv[a]));
            const std::vector<float> pcm = renderPcm(slurp(argv[2]), 4.0f, solo);
            const Levels lv = levelsOf(pcm);
            const MixFigures f = mixFigures(pcm);
            std::printf("%.2f s at the show's gain: peak %.2f dBFS at %.2f s, RMS %.2f dBFS, above 12 kHz %.1f dB of the energy\n",
                        lv.seconds, f.peakDb, lv.peakAt, f.rmsDb, 10.0 * std::log10(std::max(lv.highShare, 1e-12f)));
            std::printf("below 150 Hz %.1f %%, 2.5 to 8 kHz %.1f %%, left/right correlation %.3f\n", 100 * f.lowShare,
                        100 * f.presenceShare, f.correlation);
            std::printf("loudest 8 s %.2f dBFS from %d s, quietest from %d s: %.2f dB apart; within 1 dB for %.0f s from %d s\n",
                        toDb(lv.rms8.empty() ? 0.0f : *std::max_element(lv.rms8.begin(), lv.rms8.end())), f.loudAt, f.quietAt,
                        f.rangeDb, f.flatSeconds, f.flatAt);
            std::printf("  from     8 s level   <150 Hz  -500 Hz  -2.5 kHz  -8 kHz  above\n");
            const std::vector<BandShares> bands = bandsOverTime(pcm, 8.0);
            for (size_t k = 0; k < bands.size(); ++k) {
                // Band starts are rounded to whole seconds and used as indexes into rms8; a start
                // past its end prints -200.
                const size_t s = size_t(bands[k].from + 0.5);
                std::printf("  %4zu s  %7.2f dBFS", s, s < lv.rms8.size() ? toDb(lv.rms8[s]) : -200.0);
                for (double share : bands[k].share) std::printf("  %6.1f %%", 100 * share);
                std::printf("\n");
            }
            return 0;
        }
        if (argc == 3 && std::string(argv[1]) == "--check") return checkTimeline(argv[2]);
        if (argc == 3 && std::string(argv[1]) == "--modules") {
            Output out;
            out.root = argv[2];
            fs::create_directories(out.root);
            writeModules(out);
            std::printf("pyx-forge: %zu files written to %s\n", out.written.size(), out.root.c_str());
            return 0;
        }
        // Without a fourth argument the scene name is empty.
        if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--shoot") return kit::shootScenes(argv[2], argv[3], argc == 5 ? argv[4] : "");
        std::string preview;
        int a = 1;
        // --preview moves the output directory to argv[3].
        if (argc == 4 && std::string(argv[1]) == "--preview") { preview = argv[2]; a = 3; }
        // Any other argument count, or a directory that starts with '-' (an unknown option),
        // prints the usage.
        if (argc != a + 1 || argv[a][0] == '-') return usage();
        Output out;
        out.root = argv[a];
        out.preview = preview;
        fs::create_directories(out.root);
        // On a terminal, one line shows the stage and the file being written.
        ProgressLine progress;
        // When the line is inactive, progress stays null and every showProgress call returns at
        // once.
        if (progress.active()) out.progress = &progress;
        int stage = 0;
        // Each call numbers the next stage, e.g. "[3/7] font", and forces a line with the number
        // of files written so far. The seven calls below match the "/7".
        const auto begin = [&](const char* what) {
            out.stage = std::to_string(++stage);
            out.stage = "[" + out.stage + "/7] " + what;
            out.showProgress(std::to_string(out.written.size()) + " files", true);
        };
        begin("modules");
        if (!writeModules(out)) return 1;
        begin("scripts");
        writeScripts(out);
        begin("font");
        writeFont(out);
        begin("pictures");
        writePictures(out);
        begin("effect data");
        writeEffectData(out);
        begin("scenes");
        writeScenes(out);
        begin("visibility tracks");
        // The engine beside the forge measures the scenes' visibility tables.
        std::error_code ec;
        // /proc/self/exe is a Linux path; when it cannot be read, ec is set and the message below
        // is printed. The tracks are then left with their all-visible tables.
        const fs::path pyx = fs::read_symlink("/proc/self/exe", ec).parent_path() / "pyx";
        if (!ec && fs::exists(pyx)) precalculateTracks(out, fs::absolute(pyx).string());
        else std::fprintf(stderr, "pyx-forge: no pyx beside the forge; tracks mark every object visible\n");
        // Clears the progress line so the summary is not printed over it.
        progress.clear();
        std::printf("pyx-forge: %zu files written to %s\n", out.written.size(), out.root.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pyx-forge: %s\n", e.what());
        return 1;
    }
}

}  // namespace forge
