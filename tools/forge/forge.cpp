// forge.cpp: the forge's command line.
#include "tools/forge/forge.h"

#include "formats/xm_writer.h"
#include "tools/forge/modplay.h"
#include "tools/forge/music.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace forge {
namespace fs = std::filesystem;

bool writeModules(const std::string& dir) {
    const struct { const char* name; xm::Module (*make)(); } modules[] = {
        {"vorn-1.xm", makeVorn1}, {"vorn-2.xm", makeVorn2}, {"vorn-3.xm", makeVorn3}, {"vorn-4.xm", makeVorn4}};
    for (const auto& m : modules) xm::saveXm(m.make(), (fs::path(dir) / m.name).string());
    return true;
}

namespace {

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot open " + path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

int usage() {
    std::fprintf(stderr,
                 "usage: pyx-forge DIR           write the whole data set into DIR\n"
                 "       pyx-forge --check DIR   simulate the show's timeline against DIR's modules\n"
                 "       pyx-forge --wav MODULE OUT.wav [GAIN]   render one pass of a module\n");
    return 2;
}

}  // namespace

int forgeMain(int argc, char** argv) {
    try {
        if (argc >= 4 && std::string(argv[1]) == "--wav") {
            const float gain = argc >= 5 ? std::stof(argv[4]) : 1.0f;
            const Levels lv = renderModule(slurp(argv[2]), argv[3], gain);
            std::printf("%.2f s, peak %.3f, rms %.3f\n", lv.seconds, lv.peak, lv.rms);
            return 0;
        }
        if (argc != 2 || argv[1][0] == '-') return usage();
        const std::string dir = argv[1];
        fs::create_directories(dir);
        if (!writeModules(dir)) return 1;
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pyx-forge: %s\n", e.what());
        return 1;
    }
}

}  // namespace forge
