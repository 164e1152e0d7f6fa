// audio_null.cpp: a sound device that plays nothing. Its thread pulls audio
// at the pace of a real device, so everything above it runs as with sound.
#include "platform/audio.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

std::mutex deviceLock;
std::mutex stopLock;
std::condition_variable stopSignal;
bool stopping = false;
std::thread puller;

// Under deviceLock.
struct Pace {
    Clock::time_point start;
    int framesPerSecond = 1;
    int chunkFrames = 1;
    int leadFrames = 0;
    long long pulled = 0;
    long long credited = 0;  // frames a flush counted as played
    long long sounding = 0;  // frames pulled that were not silent
    bool paused = false;
    Clock::time_point pausedAt;
} pace;

// Frames "played" by now: the time since the start at the device's rate,
// and what flushes dropped, never more than was pulled.
long long playedNow()
{
    const Clock::time_point now = pace.paused ? pace.pausedAt : Clock::now();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - pace.start).count();
    const long long byTime = static_cast<long long>(us) * pace.framesPerSecond / 1000000 + pace.credited;
    return byTime < pace.pulled ? byTime : pace.pulled;
}

void run(PlatAudioFill fill, void* user)
{
    std::vector<std::int16_t> buffer;
    for (;;) {
        Clock::time_point due;
        {
            std::lock_guard<std::mutex> hold(deviceLock);
            buffer.resize(static_cast<std::size_t>(pace.chunkFrames) * 2);
            // At least a chunk, then as many as keep the lead.
            const long long target = playedNow() + pace.leadFrames;
            do {
                fill(buffer.data(), pace.chunkFrames, user);
                pace.pulled += pace.chunkFrames;
                for (int f = 0; f < pace.chunkFrames; ++f)
                    if (buffer[2 * f] != 0 || buffer[2 * f + 1] != 0)
                        ++pace.sounding;
            } while (pace.pulled < target);
            // Next when what is pulled beyond the lead has played.
            const long long at = pace.pulled - pace.leadFrames - pace.credited;
            due = pace.start + std::chrono::microseconds(at * 1000000 / pace.framesPerSecond);
        }
        std::unique_lock<std::mutex> wait(stopLock);
        if (stopSignal.wait_until(wait, due, [] { return stopping; }))
            return;
        // Paused: nothing is pulled until the pause ends.
        stopSignal.wait(wait, [] {
            std::lock_guard<std::mutex> hold(deviceLock);
            return stopping || !pace.paused;
        });
        if (stopping)
            return;
    }
}
}

void plat_nullAudioOpen(PlatAudioFill fill, void* user, int framesPerSecond, int chunkFrames, int leadFrames)
{
    plat_nullAudioClose();
    {
        std::lock_guard<std::mutex> hold(deviceLock);
        pace = Pace{};
        pace.start = Clock::now();
        pace.framesPerSecond = framesPerSecond < 1 ? 1 : framesPerSecond;
        pace.chunkFrames = chunkFrames < 1 ? 1 : chunkFrames;
        pace.leadFrames = leadFrames < 0 ? 0 : leadFrames;
    }
    {
        std::lock_guard<std::mutex> hold(stopLock);
        stopping = false;
    }
    puller = std::thread(run, fill, user);
}

void plat_nullAudioClose()
{
    if (!puller.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(stopLock);
        stopping = true;
    }
    stopSignal.notify_all();
    puller.join();
}

void plat_nullAudioPause(bool pause)
{
    {
        std::lock_guard<std::mutex> hold(deviceLock);
        if (pause == pace.paused)
            return;
        // Time spent paused is not playing time.
        if (pause)
            pace.pausedAt = Clock::now();
        else
            pace.start += Clock::now() - pace.pausedAt;
        pace.paused = pause;
    }
    {
        std::lock_guard<std::mutex> hold(stopLock);
    }
    stopSignal.notify_all();
}

void plat_nullAudioLock() { deviceLock.lock(); }
void plat_nullAudioUnlock() { deviceLock.unlock(); }

long long plat_nullAudioPlayedFrames()
{
    std::lock_guard<std::mutex> hold(deviceLock);
    return pace.leadFrames > 0 ? playedNow() : -1;
}

long long plat_nullAudioSoundingFrames()
{
    std::lock_guard<std::mutex> hold(deviceLock);
    return pace.sounding;
}

// The caller holds deviceLock.
void plat_nullAudioFlush() { pace.credited += pace.pulled - playedNow(); }
