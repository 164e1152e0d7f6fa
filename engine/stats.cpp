// stats.cpp: per-part frame figures for --stats.
#include "engine/stats.h"

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/clock.h"

bool pyx_statsOn = false;

namespace {
// One row for each part label; worstMs starts at -1 so the first counted frame always becomes the
// worst, and firstTick stays -1 until a frame is counted.
struct PartRow {
    int number = 0;
    std::string label;
    long frames = 0;
    double totalMs = 0;
    double worstMs = -1;
    long worstTick = 0;
    long firstTick = -1, lastTick = -1;
    long sceneFrames = 0;   // frames that rendered a scene
    double totalFaces = 0;
    long mostFaces = 0;
};

std::vector<PartRow> rows;
PartRow* current = nullptr;
// Set when a frame's timing starts and cleared when it is counted, so each opened frame adds to a
// row at most once.
bool frameOpen = false;
double frameStartMs = 0;
long facesThisFrame = 0;
bool sceneThisFrame = false;
std::FILE* frameLog = nullptr;

// This thread's CPU time, so time spent waiting or sleeping is left out of a frame's figure.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

// -1 where the system keeps no such clock (a browser has no CPU time).
double clockMs(clockid_t id)
{
    timespec t{};
    // A reading of exactly zero is taken as no clock too.
    if (clock_gettime(id, &t) != 0 || (t.tv_sec == 0 && t.tv_nsec == 0))
        return -1;
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

// When the program started (its static data were set up), and when it first
// showed a frame: wall clock and the process's CPU time.
const double startWallMs = clockMs(CLOCK_MONOTONIC);
const double startCpuMs = clockMs(CLOCK_PROCESS_CPUTIME_ID);
double firstFrameWallMs = -1, firstFrameCpuMs = -1;

void openFrame()
{
    frameOpen = true;
    facesThisFrame = 0;
    sceneThisFrame = false;
    frameStartMs = cpuMs();
}
}

// A label seen before reuses its row, keeping its first number, so its figures add up; current is
// looked up only after push_back, so it stays valid although the vector may move.
void pyx_statsBeginPart(int number, const char* label)
{
    current = nullptr;
    for (PartRow& r : rows)
        if (r.label == label)
            current = &r;
    if (!current) {
        rows.push_back(PartRow{});
        current = &rows.back();
        current->number = number;
        current->label = label;
    }
    openFrame();
}

void pyx_statsEndPart()
{
    current = nullptr;
    frameOpen = false;
}

// The frame's time runs from openFrame to here; the log line is tick, part number, milliseconds,
// and the faces or -1 when no scene was drawn.
void pyx_statsFrameWorkEnd()
{
    if (!frameOpen || !current)
        return;
    const double ms = cpuMs() - frameStartMs;
    frameOpen = false;
    PartRow& r = *current;
    const long tick = pyx_ticksSinceStart();
    ++r.frames;
    r.totalMs += ms;
    if (ms > r.worstMs) {
        r.worstMs = ms;
        r.worstTick = tick;
    }
    if (r.firstTick < 0)
        r.firstTick = tick;
    r.lastTick = tick;
    if (sceneThisFrame) {
        ++r.sceneFrames;
        r.totalFaces += static_cast<double>(facesThisFrame);
        r.mostFaces = std::max(r.mostFaces, facesThisFrame);
    }
    if (frameLog)
        std::fprintf(frameLog, "%ld %d %.4f %ld\n", tick, r.number, ms, sceneThisFrame ? facesThisFrame : -1L);
}

// The next frame opens here, after the present, so the retrace wait and the present fall between a
// frame's end and the next open and are never counted.
void pyx_statsFramePresented()
{
    if (firstFrameWallMs < 0) {
        firstFrameWallMs = clockMs(CLOCK_MONOTONIC);
        firstFrameCpuMs = clockMs(CLOCK_PROCESS_CPUTIME_ID);
    }
    if (current)
        openFrame();
}

// Several scene draws in one frame add their faces together.
void pyx_statsSceneDrawn(int faces)
{
    sceneThisFrame = true;
    facesThisFrame += faces;
}

// Any earlier log is closed first, so only one file is open at a time.
bool pyx_statsOpenFrameLog(const char* path)
{
    pyx_statsCloseFrameLog();
    frameLog = std::fopen(path, "w");
    if (frameLog)
        std::fputs("# tick part ms faces\n", frameLog);
    return frameLog != nullptr;
}

void pyx_statsCloseFrameLog()
{
    if (frameLog)
        std::fclose(frameLog);
    frameLog = nullptr;
}

// Parts with no counted frame are left out; the stable sort keeps equal numbers in their
// first-seen order. Faces mean is over scene frames only: 300 faces over 3 scene frames gives
// 100.0.
void pyx_statsPrint(std::FILE* out)
{
    std::vector<const PartRow*> shown;
    for (const PartRow& r : rows)
        if (r.frames > 0)
            shown.push_back(&r);
    std::stable_sort(shown.begin(), shown.end(),
                     [](const PartRow* a, const PartRow* b) { return a->number < b->number; });
    if (firstFrameWallMs >= 0 && startWallMs >= 0) {
        std::fprintf(out, "--stats: the first frame was shown %.3f s after the program started",
                     (firstFrameWallMs - startWallMs) / 1000.0);
        if (firstFrameCpuMs >= 0 && startCpuMs >= 0)
            std::fprintf(out, " (%.3f s of CPU)", (firstFrameCpuMs - startCpuMs) / 1000.0);
        std::fputc('\n', out);
    }
    std::fprintf(out,
                 "--stats: CPU time of each frame's work (scene, part drawing, fades; no retrace wait, no present)\n"
                 "  # part                  frames  first tick  last tick  mean ms  worst ms  worst tick  "
                 "faces mean  faces most\n");
    for (const PartRow* r : shown) {
        std::fprintf(out, " %2d %-20s %8ld %11ld %10ld %8.3f %9.3f %11ld", r->number, r->label.c_str(), r->frames,
                     r->firstTick, r->lastTick, r->totalMs / static_cast<double>(r->frames), r->worstMs, r->worstTick);
        if (r->sceneFrames > 0)
            std::fprintf(out, " %11.1f %11ld\n", r->totalFaces / static_cast<double>(r->sceneFrames), r->mostFaces);
        else
            std::fprintf(out, " %11s %11s\n", "-", "-");
    }
    std::fflush(out);
}

// The frame log stays open and the program's start times are kept.
void pyx_statsReset()
{
    firstFrameWallMs = firstFrameCpuMs = -1;
    rows.clear();
    current = nullptr;
    frameOpen = false;
}
