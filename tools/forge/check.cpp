// check.cpp: pyx-forge --check: plays the four modules tick by tick and applies
// the parts' end conditions, printing when each part starts and ends.
#include "tools/forge/check.h"

#include "tools/forge/modplay.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace forge {
namespace {

struct PartState {
    int start = 0;          // tick of the part's first frame, in module time
    int marker = -1;        // a tick some parts remember (a fade's start, a counter's zero)
};

struct Part {
    const char* name;
    // True on the tick the part has ended; may set st.marker along the way.
    std::function<bool(const TickStatus&, int tick, PartState& st)> ended;
};

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot open " + path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A fade of period p lasts up to 32 p ticks.
bool afterFade(int tick, int& marker, bool startNow, int period) {
    if (marker < 0 && startNow) marker = tick;
    return marker >= 0 && tick >= marker + 32 * period;
}

}  // namespace

int checkTimeline(const std::string& dir) {
    const auto order = [](int n) { return [n](const TickStatus& s, int, PartState&) { return s.order >= n; }; };
    const std::vector<std::vector<Part>> modules = {
        {
            {"intro pictures", [](const TickStatus&, int t, PartState& st) { return t - st.start >= 1705; }},
            {"particle rings", [](const TickStatus& s, int t, PartState& st) { return afterFade(t, st.marker, s.row > 100, 4); }},
            {"logo cross-fade", [](const TickStatus& s, int, PartState&) { return s.order != 0; }},
            {"credits", order(5)},
            {"fan scene", [](const TickStatus& s, int t, PartState& st) {
                 if (st.marker < 0 && s.order == 7 && s.row == 1) st.marker = t;   // fanCounter counts from the end of row 0
                 return st.marker >= 0 && t - st.marker >= 2100;
             }},
        },
        {
            {"rippled plane", order(2)}, {"displacement heads", order(4)}, {"incubator", order(8)},
            {"eye", [](const TickStatus& s, int t, PartState& st) { return afterFade(t, st.marker, s.order >= 10, 3); }},
            {"serial picture", order(14)}, {"sphere", order(18)}, {"tunnel", order(26)}, {"access", order(34)},
            {"mixed picture", order(35)},
        },
        {
            {"final", [](const TickStatus& s, int t, PartState& st) { return afterFade(t, st.marker, s.order == 6 && s.row > 5, 4); }},
        },
        {
            {"intro part 4", order(2)}, {"new scene", order(8)},
            {"end scroller (one text pass)", [](const TickStatus&, int t, PartState& st) { return t - st.start >= 3452; }},
        },
    };
    double showStart = 0;
    int number = 1;
    for (size_t m = 0; m < modules.size(); ++m) {
        const std::string name = "vorn-" + std::to_string(m + 1) + ".xm";
        const std::vector<TickStatus> ticks = simulateTicks(slurp(dir + "/" + name), 70 * 300);
        std::printf("%s\n", name.c_str());
        int tick = 0;
        for (const Part& p : modules[m]) {
            PartState st;
            st.start = tick;
            while (tick < int(ticks.size()) && !p.ended(ticks[size_t(tick)], tick, st)) ++tick;
            if (tick >= int(ticks.size())) {
                std::printf("  %2d %-30s never ends within 300 s of music\n", number, p.name);
                return 1;
            }
            const TickStatus& s = ticks[size_t(tick)];
            std::printf("  %2d %-30s %7.2f s - %7.2f s   (module %6.2f - %6.2f, ends at position %d row %d)\n", number, p.name,
                        showStart + st.start / 70.0, showStart + tick / 70.0, st.start / 70.0, tick / 70.0, s.order, s.row);
            ++number;
        }
        showStart += tick / 70.0;
    }
    std::printf("show length with one end-scroller pass: %.1f s (%d min %02d s)\n", showStart, int(showStart) / 60, int(showStart) % 60);
    return 0;
}

}  // namespace forge
