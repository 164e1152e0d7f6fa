// audio_null.cpp: a sound device that plays nothing. Its thread pulls audio
// at the pace of a real device, so everything above it runs as with sound.
#include "platform/audio.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
std::mutex deviceLock;
std::mutex stopLock;
std::condition_variable stopSignal;
bool stopping = false;
std::thread puller;

void run(PlatAudioFill fill, void* user, int framesPerSecond, int chunkFrames)
{
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(chunkFrames) * 2);
    const auto start = std::chrono::steady_clock::now();
    long long pulled = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(deviceLock);
            fill(buffer.data(), chunkFrames, user);
        }
        pulled += chunkFrames;
        const auto due = start + std::chrono::microseconds(pulled * 1000000 / framesPerSecond);
        std::unique_lock<std::mutex> wait(stopLock);
        if (stopSignal.wait_until(wait, due, [] { return stopping; }))
            return;
    }
}
}

void plat_nullAudioOpen(PlatAudioFill fill, void* user, int framesPerSecond, int chunkFrames)
{
    plat_nullAudioClose();
    if (framesPerSecond < 1)
        framesPerSecond = 1;
    if (chunkFrames < 1)
        chunkFrames = 1;
    {
        std::lock_guard<std::mutex> hold(stopLock);
        stopping = false;
    }
    puller = std::thread(run, fill, user, framesPerSecond, chunkFrames);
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

void plat_nullAudioLock() { deviceLock.lock(); }
void plat_nullAudioUnlock() { deviceLock.unlock(); }
