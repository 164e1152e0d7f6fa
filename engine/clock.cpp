// clock.cpp: the tick, its three clock sources and the pending-tick queue.
#include "engine/clock.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "engine/fades.h"
#include "engine/keyboard.h"
#include "engine/record.h"
#include "engine/state.h"
#include "engine/viewer.h"
#include "platform/audio.h"
#include "platform/player.h"
#include "platform/video.h"
// The tick wraps the step on the current scene: only the record layout is
// needed here, no scene code.
#include "scene/scene.h"

namespace {
// One tick as a clock source produced it: the music status of its audio,
// when music was playing, and where its audio starts in the device's stream.
struct PendingTick {
    bool music;
    PlatMusicStatus status;
    long long startFrame = 0;
};

// Shared with the audio thread.
std::mutex queueLock;
std::deque<PendingTick> queue;
std::atomic<bool> muted{false};

// Main thread only.
ClockSource source = ClockSource::Wall;
bool nullDevice = false;
// The tick runs from start-up; pyx_stopModule removes it until the next load.
bool installed = true;
PlatModule* playing = nullptr;  // main thread's copy (virtual and wall clocks)
PlatMusicStatus latest;
long stepsRun = 0;
int virtualTicksPerFrame = 1;
std::int64_t wallStart = -1;
long wallSteps = 0;
std::int64_t pausedAt = -1;
bool paused = false;
bool skipping = false;
long keyOffset = 0;     // key clock minus clock steps
long resumeKeys = -1;   // where the key clock goes on from, or -1
long startStep = 0;     // --start
void (*startStepReached)() = nullptr;
std::vector<std::int16_t> tickAudio(PYX_TICK_FRAMES * 2);

// Audio thread only while a device is open; changed under the device lock.
struct AudioSide {
    PlatModule* module = nullptr;
    std::int16_t chunk[PYX_TICK_FRAMES * 2];
    int chunkLeft = 0;
    long long filled = 0;  // frames written to the device since it opened
} audioSide;

ClockSource current() { return plat_isHeadless() || skipping ? ClockSource::Virtual : source; }

void lockDevice()
{
    if (nullDevice)
        plat_nullAudioLock();
    else
        plat_audioLock();
}

void unlockDevice()
{
    if (nullDevice)
        plat_nullAudioUnlock();
    else
        plat_audioUnlock();
}

// -1 when the device cannot tell: what was written counts as played.
long long devicePlayed() { return nullDevice ? plat_nullAudioPlayedFrames() : plat_audioPlayedFrames(); }

void pauseDevice(bool pause)
{
    if (nullDevice)
        plat_nullAudioPause(pause);
    else
        plat_audioPause(pause);
}

void flushDevice()
{
    if (nullDevice)
        plat_nullAudioFlush();
    else
        plat_audioFlush();
}

// Renders one tick of music into out; false (and silence) when none plays.
bool renderTick(PlatModule* module, std::int16_t* out, PlatMusicStatus& status)
{
    if (!module) {
        std::fill(out, out + PYX_TICK_FRAMES * 2, std::int16_t{0});
        return false;
    }
    const std::size_t n = plat_moduleRender(module, PYX_TICK_FRAMES, out);
    std::fill(out + n * 2, out + PYX_TICK_FRAMES * 2, std::int16_t{0});
    status = plat_moduleStatus(module);
    return true;
}

// The device's fill function, on the audio thread: the stream is cut in
// ticks; a tick is queued as its first frame is written, with where that
// frame stands in the stream, and runs once the device has played it.
void fillAudio(std::int16_t* out, int frames, void*)
{
    AudioSide& a = audioSide;
    while (frames > 0) {
        if (a.chunkLeft == 0) {
            PendingTick t{};
            t.music = renderTick(a.module, a.chunk, t.status);
            t.startFrame = a.filled;
            a.chunkLeft = PYX_TICK_FRAMES;
            std::lock_guard<std::mutex> hold(queueLock);
            queue.push_back(t);
        }
        const int n = frames < a.chunkLeft ? frames : a.chunkLeft;
        const std::int16_t* from = a.chunk + (PYX_TICK_FRAMES - a.chunkLeft) * 2;
        if (muted.load(std::memory_order_relaxed))
            std::fill(out, out + n * 2, std::int16_t{0});
        else
            std::copy(from, from + n * 2, out);
        out += n * 2;
        frames -= n;
        a.chunkLeft -= n;
        a.filled += n;
    }
}

// The scripted keys of the key clock's step, then the viewer's keys.
void applyKeys()
{
    if (skipping)
        return;
    pyx_applyScriptedKeys(stepsRun + keyOffset);
    pyx_watchViewerKeys();
}

// One step of the clock on the main thread.
void runStep(const PendingTick& t)
{
    ++stepsRun;
    applyKeys();
    if (!installed)
        return;
    if (t.music)
        latest = t.status;
    pyx_tick();
}

// A step of the virtual or wall clock: the music is rendered here.
void localStep()
{
    PendingTick t{};
    t.music = renderTick(installed ? playing : nullptr, tickAudio.data(), t.status);
    if (pyx_recording() && !skipping) {
        if (muted.load(std::memory_order_relaxed))
            std::fill(tickAudio.begin(), tickAudio.end(), std::int16_t{0});
        pyx_recordAudio(tickAudio.data(), PYX_TICK_FRAMES);
    }
    runStep(t);
}

void clearQueue()
{
    std::lock_guard<std::mutex> hold(queueLock);
    queue.clear();
}

void setDeviceModule(PlatModule* module)
{
    if (source != ClockSource::Audio)
        return;
    // While parts are passed over, the main thread renders the music.
    if (skipping)
        module = nullptr;
    lockDevice();
    audioSide.module = module;
    audioSide.chunkLeft = 0;
    // What the device holds of the old module is not heard: the new one
    // starts at once, as with a device that holds only a buffer.
    flushDevice();
    unlockDevice();
}
}

void pyx_tick()
{
    ++E.timerFrame;
    if (const int n = S ? S->nbrframe : 0; n > 0) {
        if (E.timerFrame < 0)
            E.timerFrame = n - 1;
        else if (E.timerFrame >= n)
            E.timerFrame = 0;
    }
    ++E.tickCount;
    ++E.vblCount;
    pyx_stepFades();
    E.tickHook();
}

void pyx_pollMusic()
{
    pyx_serviceTicks();
    E.musicPosition = latest.order;
    E.musicPattern = latest.pattern;
    E.musicRow = latest.row;
    E.musicSync = 0;
}

void pyx_serviceTicks()
{
    pyx_pumpKeys();
    if (!skipping)
        pyx_watchViewerKeys();
    if (paused)
        return;
    switch (current()) {
    case ClockSource::Virtual:
        return;
    case ClockSource::Wall: {
        const std::int64_t now = plat_microseconds();
        if (wallStart < 0)
            wallStart = now;
        const long due = static_cast<long>((now - wallStart) * 70 / 1000000);
        while (wallSteps < due) {
            ++wallSteps;
            localStep();
        }
        return;
    }
    case ClockSource::Audio: {
        // A tick runs once the first frame of its audio has played.
        const long long played = devicePlayed();
        std::deque<PendingTick> ready;
        {
            std::lock_guard<std::mutex> hold(queueLock);
            if (played < 0) {
                ready.swap(queue);
            } else {
                while (!queue.empty() && queue.front().startFrame < played) {
                    ready.push_back(queue.front());
                    queue.pop_front();
                }
            }
        }
        for (const PendingTick& t : ready)
            runStep(t);
        return;
    }
    }
}

void pyx_framePresented(const unsigned short* frame, int width, int height)
{
    if (current() == ClockSource::Virtual) {
        if (pyx_recording() && frame && !skipping)
            pyx_recordFrame(frame, width, height, E.tickCount);
        // A pause asked for by a step's keys holds the steps after it.
        const int ticks = skipping ? 1 : virtualTicksPerFrame;
        for (int i = 0; i < ticks && !paused; ++i)
            localStep();
        if (skipping && startStep > 0 && stepsRun >= startStep) {
            if (startStepReached)
                startStepReached();
            else
                pyx_endSkip();
        }
    } else {
        pyx_serviceTicks();
    }
}

long pyx_ticksSinceStart() { return stepsRun; }

long pyx_keyClock() { return stepsRun + keyOffset; }

void pyx_resumeKeyClock(long step) { resumeKeys = step; }

void pyx_beginSkip()
{
    skipping = true;
    pyx_setKeysOff(true);
    setDeviceModule(nullptr);
}

void pyx_endSkip()
{
    if (skipping) {
        skipping = false;
        clearQueue();
        setDeviceModule(installed ? playing : nullptr);
        // The wall clock counts from here.
        wallStart = -1;
        wallSteps = 0;
        pyx_setKeysOff(false);
    }
    if (resumeKeys >= 0)
        keyOffset = resumeKeys - stepsRun;
    resumeKeys = -1;
    pyx_applyScriptedKeys(stepsRun + keyOffset);
    pyx_forgetViewerKeys();
}

bool pyx_skipping() { return skipping; }

void pyx_setStartStep(long step) { startStep = step > 0 ? step : 0; }

long pyx_startStep() { return startStep; }

void pyx_setStartStepHandler(void (*reached)()) { startStepReached = reached; }

bool pyx_skipDraws()
{
    return skipping && startStep > 0 && stepsRun >= startStep - PYX_SKIP_DRAWN_STEPS;
}

void pyx_setPaused(bool pause)
{
    if (pause == paused)
        return;
    paused = pause;
    if (source == ClockSource::Audio) {
        // What the device was given before the pause is heard before it.
        pauseDevice(pause);
    } else if (source == ClockSource::Wall && wallStart >= 0) {
        const std::int64_t now = plat_microseconds();
        if (pause)
            pausedAt = now;
        else if (pausedAt >= 0)
            wallStart += now - pausedAt;
    }
}

bool pyx_paused() { return paused; }

void pyx_setSoundMuted(bool mute) { muted.store(mute, std::memory_order_relaxed); }

bool pyx_soundMuted() { return muted.load(std::memory_order_relaxed); }

void pyx_pauseStep()
{
    pyx_pumpKeys();
    ++keyOffset;
    pyx_applyScriptedKeys(stepsRun + keyOffset);
    pyx_watchViewerKeys();
}

void pyx_setVirtualTicksPerFrame(int ticks) { virtualTicksPerFrame = ticks < 1 ? 1 : ticks; }

void pyx_useWallClock()
{
    pyx_closeClock();
    source = ClockSource::Wall;
}

bool pyx_useAudioClock(const char* device)
{
    pyx_closeClock();
    audioSide = AudioSide{};
    audioSide.module = installed ? playing : nullptr;
    if (!plat_audioOpen(device, fillAudio, nullptr))
        return false;
    nullDevice = false;
    source = ClockSource::Audio;
    return true;
}

void pyx_useNullAudioClock(int framesPerSecond, int chunkFrames, int leadFrames)
{
    pyx_closeClock();
    audioSide = AudioSide{};
    audioSide.module = installed ? playing : nullptr;
    nullDevice = true;
    source = ClockSource::Audio;
    plat_nullAudioOpen(fillAudio, nullptr, framesPerSecond, chunkFrames, leadFrames);
}

void pyx_closeClock()
{
    if (source == ClockSource::Audio) {
        if (nullDevice)
            plat_nullAudioClose();
        else
            plat_audioClose();
        nullDevice = false;
        audioSide = AudioSide{};
        clearQueue();
    }
    source = ClockSource::Wall;
}

ClockSource pyx_clockSource() { return current(); }

void pyx_installTicks(PlatModule* loaded)
{
    // Time that passed without the tick (a load between modules) is only
    // clock steps: it must not come back as a burst of ticks.
    pyx_serviceTicks();
    latest = PlatMusicStatus{};
    if (loaded)
        latest = plat_moduleStatus(loaded);
    installed = true;
}

void pyx_removeTicks()
{
    installed = false;
    pyx_clockPlay(nullptr);
    clearQueue();
}

bool pyx_ticksInstalled() { return installed; }

void pyx_clockPlay(PlatModule* module)
{
    playing = module;
    setDeviceModule(module);
}

void pyx_resetClock()
{
    pyx_setPaused(false);
    skipping = false;
    pyx_removeTicks();
    installed = true;
    latest = PlatMusicStatus{};
    stepsRun = 0;
    wallStart = -1;
    wallSteps = 0;
    pausedAt = -1;
    keyOffset = 0;
    resumeKeys = -1;
    muted = false;
}
