// check.cpp: pyx-forge --check: plays the four modules tick by tick and applies
// the parts' end conditions, printing when each part starts and ends. Along the
// way it replays the counters that index the intro text, the tunnel's and the
// sphere's records and the end scroller's text, and fails when a part would get
// no frame or read outside its data.
#include "tools/forge/check.h"

#include "demo/parts.h"
#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/state.h"
#include "scene/load3ds.h"
#include "scene/scene.h"
#include "scene/scntools.h"
#include "tools/forge/dataset.h"
#include "tools/forge/music/modplay.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace forge {
namespace {

struct PartState {
    int start = 0;          // tick of the part's first frame, in module time
    int marker = -1;        // a tick some parts remember (a fade's start, a counter's zero)
};

// The indices one kind of read takes over a part's frames, against the last
// index its data holds.
struct Range {
    std::string what;       // "intro text offset"
    int last;               // largest index the data holds; -1 when it holds nothing
    std::string note;       // where `last` comes from, printed beside it
    bool showMin = false;   // the index can also fall below 0
    int lo = INT_MAX, hi = INT_MIN;
    void see(int i) { lo = std::min(lo, i); hi = std::max(hi, i); }
    bool seen() const { return lo <= hi; }
    bool ok() const { return !seen() || (lo >= 0 && hi <= last); }
};

// A part's counters, replayed one frame at a time: the frame's reads, then the
// tick hook that runs before the next frame. The frame sees the song position
// its predecessor polled (`drawn`); the hook sees the one this frame polled.
struct Reads {
    virtual ~Reads() = default;
    virtual void frame(const TickStatus& drawn, const TickStatus& polled) = 0;
    std::vector<Range> ranges;
};

// What a part showed, once it has run: its ticks in module time.
struct Shown {
    const std::vector<TickStatus>& ticks;
    int start, end;
    const PartState& st;
    // The song position once k ticks have played (ticks[0] follows the first).
    TickStatus after(int k) const { return k <= 0 ? TickStatus{} : ticks[size_t(std::min(k, int(ticks.size()))) - 1]; }
    // The first tick from `from` on, before the part's end, whose status
    // holds `p`; the end when there is none.
    int first(int from, const std::function<bool(const TickStatus&)>& p) const {
        for (int t = from; t < end; ++t)
            if (p(ticks[size_t(t)])) return t;
        return end;
    }
};

// Prints how long a part's phases and stills last; returns the reasons the
// layout would spoil them (empty when all is well).
using Pacing = std::function<std::vector<std::string>(const Shown&)>;

struct Part {
    const char* name;
    // True on the tick the part has ended; may set st.marker along the way.
    std::function<bool(const TickStatus&, int tick, PartState& st)> ended;
    std::shared_ptr<Reads> reads = nullptr;
    Pacing pacing = nullptr;
};

double sec(int ticks) { return ticks / 70.0; }

// A fade of period p takes up to 32 p ticks.
constexpr int kFade4 = 128, kFade5 = 160, kFade8 = 256;

// Logo cross-fade: the first logo from white until row 120, the makers' logo
// from black until row 141, then the 44-frame cross-fade into the title,
// which holds while the song stays in position 0.
std::vector<std::string> logoPacing(const Shown& s) {
    const int t120 = s.first(s.start, [](const TickStatus& x) { return x.row >= 120; });
    const int t141 = s.first(t120, [](const TickStatus& x) { return x.row >= 141; });
    const int first = t120 - s.start, makers = t141 - t120, title = s.end - t141;
    std::printf("       first logo %.2f s (still %.2f s after its fade), makers' logo %.2f s (still %.2f s), title %.2f s "
                "(still %.2f s after the cross-fade)\n",
                sec(first), sec(first - kFade4), sec(makers), sec(makers - kFade4), sec(title), sec(title - 44));
    std::vector<std::string> bad;
    if (first <= kFade4) bad.push_back("the first logo's fade from white never finishes before row 120");
    if (makers <= kFade4) bad.push_back("the makers' logo's fade from black never finishes before row 141");
    if (title < 44) bad.push_back("position 0 ends before the 44 frames of the cross-fade into the title");
    return bad;
}

// Fan scene: the picture comes from white at position 9 and fades to black at
// fanCounter 1760 (counted from the end of position 7 row 0); black until 2100.
std::vector<std::string> fanPacing(const Shown& s) {
    const int t9 = s.first(s.start, [](const TickStatus& x) { return x.order >= 9; });
    const int counter = s.st.marker >= 0 ? t9 - s.st.marker : 0;
    const int picture = 1760 - counter;
    std::printf("       scene until fanCounter %d, picture %.2f s (still %.2f s after its fade from white), then %.2f s of fade "
                "to black and black\n",
                counter, sec(picture), sec(picture - kFade4), sec(2100 - 1760));
    std::vector<std::string> bad;
    if (t9 >= s.end || picture <= kFade4) bad.push_back("position 9 comes too late for the picture's fade from white to finish");
    if (s.first(s.start, [](const TickStatus& x) { return x.order >= 11; }) < s.end)
        bad.push_back("position 11 cuts the picture short");
    return bad;
}

// Rippled plane: the title picture flickers while position 0 is below row 9.
std::vector<std::string> lapinPacing(const Shown& s) {
    const int t = s.first(s.start, [](const TickStatus& x) { return x.order >= 1 || x.row >= 9; });
    std::printf("       title picture %.2f s (its fade from black takes %.2f s of it)\n", sec(t - s.start), sec(kFade4));
    if (t - s.start <= kFade4) return {"row 9 comes before the title's fade from black has finished"};
    return {};
}

// Incubator: from position 6 a greetings strip shows on rows with row mod 4 of
// 0 or 3, and greetIndex moves on by one on every frame of rows with row mod 4
// of 2. At one frame a tick, how long each of the ten strips is shown.
std::vector<std::string> greetingsPacing(const Shown& s) {
    int index = 0;
    std::vector<int> shown(10, 0);
    std::vector<int> order;
    for (int t = s.start; t < s.end; ++t) {
        const TickStatus x = s.after(t);
        if (x.order < 6) continue;
        if (x.row % 4 == 0 || x.row % 4 == 3) {
            ++shown[size_t(index)];
            if (order.empty() || order.back() != index) order.push_back(index);
        }
        if (x.row % 4 == 2) index = (index + 1) % 10;
    }
    const auto [lo, hi] = std::minmax_element(shown.begin(), shown.end());
    std::printf("       greetings: %zu turns over the ten names; each shown %.2f to %.2f s in all\n", order.size(), sec(*lo),
                sec(*hi));
    if (*lo * 2 < *hi) return {"the greetings do not share the screen fairly: a name is shown less than half as long as another"};
    return {};
}

// Serial picture: from black, then still while the loads run until position 14.
std::vector<std::string> serialPacing(const Shown& s) {
    std::printf("       picture still %.2f s after its fade from black: the time the loads have before position 14\n",
                sec(s.end - s.start - kFade4));
    if (s.end - s.start <= kFade4) return {"position 14 comes before the picture's fade from black has finished"};
    return {};
}

// Mixed picture: from white, still until position 35.
std::vector<std::string> mixiPacing(const Shown& s) {
    std::printf("       picture still %.2f s after its fade from white\n", sec(s.end - s.start - kFade5));
    if (s.end - s.start <= kFade5) return {"position 35 comes before the picture's fade from white has finished"};
    return {};
}

// Intro part 4: the first picture from black until row 42, a 254-tick
// cross-fade that must end before row 46, the second picture alone until then.
std::vector<std::string> introPart4Pacing(const Shown& s) {
    const int t42 = s.first(s.start, [](const TickStatus& x) { return x.row >= 42; });
    const int t46 = s.first(t42, [](const TickStatus& x) { return x.row >= 46; });
    std::printf("       first picture %.2f s (still %.2f s after its fade from black), cross-fade %.2f s, second picture "
                "alone %.2f s\n",
                sec(t42 - s.start), sec(t42 - s.start - kFade8), sec(254), sec(t46 - t42 - 254));
    std::vector<std::string> bad;
    if (t42 - s.start < kFade8) bad.push_back("row 42 comes before the first picture's fade from black has finished");
    if (t46 - t42 <= 254) bad.push_back("row 46 cuts the cross-fade into the second picture short");
    return bad;
}

// A fade of period p lasts up to 32 p ticks.
bool afterFade(int tick, int& marker, bool startNow, int period) {
    if (marker < 0 && startNow) marker = tick;
    return marker >= 0 && tick >= marker + 32 * period;
}

// The intro text (320 x 2400) is read a screenful at a time from row
// introScroll / 320: from row 0 up to row 2160.
struct IntroReads : Reads {
    int count = -25, scroll = 0, step = 0;
    bool stopped = false;
    IntroReads() { ranges.push_back({"intro text offset", 2400 - 240, "rows of datas/introtxt.gpk", true}); }
    void frame(const TickStatus& s, const TickStatus&) override {
        const bool pos0 = s.order == 0;
        if (!(pos0 && s.row == 10) && !stopped) ranges[0].see(scroll / 320);
        if (pos0 && s.row == 13) step = 320;
        if (++count % 2 == 0) scroll += step;
        if (count == 980) step = -320;
        if (count == 1330) stopped = true;
    }
};

// The tunnel reads camera and light record currentFrame / 2, where
// currentFrame is tunnelCounter wrapped on the scene's steps as the previous
// frame left it; the counter restarts once, at position 22.
struct TunnelReads : Reads {
    int steps, counter = 0, current = 0;
    bool sceneOn = false;
    TunnelReads(int sceneSteps, int pathRecords, int lightRecords) : steps(sceneSteps) {
        ranges.push_back({"tunnel path record", pathRecords - 1, std::to_string(pathRecords) + " records in datas/tunnel.mvt"});
        ranges.push_back({"tunnel light record", lightRecords - 1, std::to_string(lightRecords) + " records in datas/tunnel.lgt"});
    }
    void frame(const TickStatus&, const TickStatus& s) override {
        ranges[0].see(current / 2);
        ranges[1].see(current / 2);
        current = steps > 0 && counter >= steps ? 0 : counter;
        ++counter;
        if (s.order == 22 && !sceneOn) {
            counter = 0;
            sceneOn = true;
        }
    }
};

// The sphere reads record sphereStep, which moves on every second tick and
// wraps at the record count. Which ticks are even depends on the loads before
// the part, so the step is taken on the first tick: the faster of the two.
struct SphereReads : Reads {
    int records, step = 0, hooks = 0;
    explicit SphereReads(int n) : records(n) {
        ranges.push_back({"sphere path record", n - 1, std::to_string(n) + " records in datas/sphere.mvt"});
    }
    void frame(const TickStatus&, const TickStatus&) override {
        ranges[0].see(step);
        if (hooks++ % 2 == 0 && ++step >= records) step = 0;
    }
};

// The end scroller adds a full frame of its 320 x 1966 text from the engine's
// scroll row, up to 17 pixels to the right (2 of jitter, 15 more on rows that
// are a multiple of 8), and a 238-row ghost up to 7 half-rows lower: the range
// is the last text row either copy reaches.
struct EndScrollReads : Reads {
    int scroll = 0;
    EndScrollReads() { ranges.push_back({"end scroller text row", 1966 - 1, "rows of datas/endscrbk.gpk"}); }
    void frame(const TickStatus& s, const TickStatus&) override {
        const int column = 2 + (s.row % 8 == 0 ? 15 : 0);
        ranges[0].see((pyx_endScrollRow(scroll) * 320 + column + 320 * 240 - 1) / 320);
        for (int k = 0; k < 8; ++k) ranges[0].see(pyx_endScrollGhostRow(scroll, k) + 238 - 1);
        scroll = (scroll + 1) % 3452;
    }
};

std::string inDir(const std::string& dir, const char* name) { return pyx_resolvePath((dir + "/" + name).c_str()); }

// Whole records of a counted file as the effects read it: the leading float
// count, truncated, or the records present when the file holds fewer.
int countedRecords(const std::string& path, int floatsPerRecord) {
    const std::string bytes = [&] {
        try {
            return slurp(path);
        } catch (const std::exception&) {
            return std::string();
        }
    }();
    if (bytes.size() < 4) return 0;
    float header = 0;
    std::memcpy(&header, bytes.data(), 4);
    const long present = long(bytes.size() - 4) / (floatsPerRecord * 4);
    if (!(header >= 1.0f)) return 0;
    return header >= float(present) ? int(present) : int(header);
}

// Steps of a scene as the engine loads it: the keyframer's frames times the
// texture script's FRAME_RATE. -1 with `error` set when it does not load.
int sceneSteps(const std::string& scene3ds, const std::string& textures, std::string& error) {
    pyx_setFatalThrows(true);
    auto scene = std::make_unique<SceneState>();
    SceneState* previous = S;
    int steps = -1;
    try {
        if (!pyx_fileExists(textures.c_str())) throw FatalError("cannot open " + textures);
        const int rate = std::max(1, pyx_getFrameRate(textures.c_str()));
        S = scene.get();
        pyx_load3ds(scene3ds.c_str(), rate);
        steps = scene->nbrframe;
    } catch (const FatalError& e) {
        error = e.what();
        while (!error.empty() && error.back() == '\n') error.pop_back();
    }
    pyx_freeScene(*scene);
    S = previous;
    return steps;
}

}  // namespace

int checkTimeline(const std::string& dir) {
    bool failed = false;
    std::string sceneError;
    const int tunnelSteps = sceneSteps(inDir(dir, "scenes\\env\\light4b.3ds"), inDir(dir, "scenes\\env\\light4b.tex"), sceneError);
    if (tunnelSteps < 0) {
        std::printf("FAIL tunnel scene scenes/env/light4b.3ds does not load: %s\n", sceneError.c_str());
        failed = true;
    }
    auto intro = std::make_shared<IntroReads>();
    auto sphere = std::make_shared<SphereReads>(countedRecords(inDir(dir, "datas\\sphere.mvt"), 7));
    // Without the scene's steps the tunnel's records cannot be followed; its load failure is reported above.
    std::shared_ptr<TunnelReads> tunnel;
    if (tunnelSteps >= 0)
        tunnel = std::make_shared<TunnelReads>(tunnelSteps, countedRecords(inDir(dir, "datas\\tunnel.mvt"), 7),
                                               countedRecords(inDir(dir, "datas\\tunnel.lgt"), 12));
    auto endScroll = std::make_shared<EndScrollReads>();

    const auto order = [](int n) { return [n](const TickStatus& s, int, PartState&) { return s.order >= n; }; };
    const std::vector<std::vector<Part>> modules = {
        {
            {"intro pictures", [](const TickStatus&, int t, PartState& st) { return t - st.start >= 1705; }, intro},
            {"particle rings", [](const TickStatus& s, int t, PartState& st) { return afterFade(t, st.marker, s.row > 100, 4); }},
            {"logo cross-fade", [](const TickStatus& s, int, PartState&) { return s.order != 0; }, nullptr, logoPacing},
            {"credits", order(5)},
            {"fan scene", [](const TickStatus& s, int t, PartState& st) {
                 if (st.marker < 0 && s.order == 7 && s.row == 1) st.marker = t;   // fanCounter counts from the end of row 0
                 return st.marker >= 0 && t - st.marker >= 2100;
             }, nullptr, fanPacing},
        },
        {
            {"rippled plane", order(2), nullptr, lapinPacing}, {"displacement heads", order(4)},
            {"incubator", order(8), nullptr, greetingsPacing},
            {"eye", [](const TickStatus& s, int t, PartState& st) { return afterFade(t, st.marker, s.order >= 10, 3); }},
            {"serial picture", order(14), nullptr, serialPacing}, {"sphere", order(18), sphere}, {"tunnel", order(26), tunnel},
            {"access", order(34)}, {"mixed picture", order(35), nullptr, mixiPacing},
        },
        {
            {"final", [](const TickStatus& s, int t, PartState& st) { return afterFade(t, st.marker, s.order == 6 && s.row > 5, 4); }},
        },
        {
            {"intro part 4", order(2), nullptr, introPart4Pacing}, {"new scene", order(8)},
            {"end scroller (one text pass)", [](const TickStatus&, int t, PartState& st) { return t - st.start >= 3452; }, endScroll},
        },
    };
    double showStart = 0;
    int number = 1;
    for (size_t m = 0; m < modules.size(); ++m) {
        const std::string name = "vorn-" + std::to_string(m + 1) + ".xm";
        const std::vector<TickStatus> ticks = simulateTicks(slurp(dir + "/" + name), 70 * 300);
        // The song position once k ticks have played (ticks[0] follows the first).
        const auto after = [&ticks](int k) { return k <= 0 ? TickStatus{} : ticks[size_t(std::min(k, int(ticks.size()))) - 1]; };
        std::printf("%s\n", name.c_str());
        int tick = 0;
        for (const Part& p : modules[m]) {
            PartState st;
            st.start = tick;
            while (tick < int(ticks.size()) && !p.ended(ticks[size_t(tick)], tick, st)) {
                if (p.reads) p.reads->frame(after(tick - 1), after(tick));
                ++tick;
            }
            if (tick >= int(ticks.size())) {
                std::printf("  %2d %-30s never ends within 300 s of music\n", number, p.name);
                std::printf("FAIL %d %s: its end condition never holds within 300 s of %s\n", number, p.name, name.c_str());
                return 1;
            }
            const TickStatus& s = ticks[size_t(tick)];
            std::printf("  %2d %-30s %7.2f s - %7.2f s   (module %6.2f - %6.2f, ends at position %d row %d)\n", number, p.name,
                        showStart + st.start / 70.0, showStart + tick / 70.0, st.start / 70.0, tick / 70.0, s.order, s.row);
            if (tick == st.start) {
                std::printf("FAIL %d %s: gets no frame, its end condition already holds on its first tick (position %d row %d)\n",
                            number, p.name, s.order, s.row);
                failed = true;
            } else if (p.pacing) {
                for (const std::string& why : p.pacing(Shown{ticks, st.start, tick, st})) {
                    std::printf("FAIL %d %s: %s\n", number, p.name, why.c_str());
                    failed = true;
                }
            }
            for (const Range& r : p.reads ? p.reads->ranges : std::vector<Range>{}) {
                if (!r.seen()) continue;
                std::printf("       %s max %d of %d", r.what.c_str(), r.hi, r.last);
                if (r.showMin) std::printf(", min %d", r.lo);
                std::printf(" (%s)\n", r.note.c_str());
                if (r.ok()) continue;
                failed = true;
                if (r.lo < 0)
                    std::printf("FAIL %d %s: %s falls to %d, before the data's start (%s)\n", number, p.name, r.what.c_str(), r.lo,
                                r.note.c_str());
                if (r.last < 0)
                    std::printf("FAIL %d %s: %s %d is read, but there is none (%s)\n", number, p.name, r.what.c_str(), r.hi, r.note.c_str());
                else if (r.hi > r.last)
                    std::printf("FAIL %d %s: %s reaches %d, past the last one, %d (%s)\n", number, p.name, r.what.c_str(), r.hi, r.last,
                                r.note.c_str());
            }
            ++number;
        }
        showStart += tick / 70.0;
    }
    std::printf("show length with one end-scroller pass: %.1f s (%d min %02d s)\n", showStart, int(showStart) / 60, int(showStart) % 60);
    return failed ? 1 : 0;
}

}  // namespace forge
