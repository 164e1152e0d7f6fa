// audio_web.cpp: sound output in a browser. The page (web/pyx-page.js) runs
// an AudioWorklet at 44100 Hz that plays what it is sent and reports the
// frames it has played. There are no threads: the fill function runs on the
// main thread, at every pump, for as many frames as keep the worklet's queue
// two seconds ahead of what it plays, so that a slow frame or a load does
// not leave it dry. The clock runs each tick when the worklet reports its
// first frame played, so it follows what is heard, not what was sent.
#include "platform/audio.h"

#include <emscripten.h>

#include <vector>

#include "platform/player.h"
#include "platform/web/web.h"

EM_JS(int, web_audioReady, (), { return Module.pyxAudio && Module.pyxAudio.ready() ? 1 : 0; });
EM_JS(double, web_audioPlayed, (), { return Module.pyxAudio.played(); });
EM_JS(void, web_audioSend, (const std::int16_t* samples, int frames), {
    Module.pyxAudio.send(HEAP16.slice(samples >> 1, (samples >> 1) + frames * 2));
});
EM_JS(void, web_audioStop, (), { Module.pyxAudio && Module.pyxAudio.stop(); });
EM_JS(void, web_audioFlush, (double sent), { Module.pyxAudio.flush(sent); });
EM_JS(void, web_audioPause, (int pause), { Module.pyxAudio && Module.pyxAudio.pause(!!pause); });

namespace {
// How far the worklet's queue is kept ahead of its playing position.
constexpr long long kLeadFrames = 2 * 44100;
constexpr int kPieceFrames = 630;  // filled a tick's worth at a time

struct Device {
    PlatAudioFill fill = nullptr;
    void* user = nullptr;
    long long sent = 0;       // frames sent since the device opened
    double playedAtOpen = 0;  // the worklet's count when it opened
} device;

// The null device pulls on the wall clock, at the same pumps.
struct NullDevice {
    PlatAudioFill fill = nullptr;
    void* user = nullptr;
    int rate = 0;
    int chunk = 0;
    double startMs = 0;
    long long pulled = 0;
    bool paused = false;
    double pausedAt = 0;
} nullDevice;

std::vector<std::int16_t> buffer;
}

std::vector<std::string> plat_audioDevices()
{
    if (!web_audioReady())
        return {};
    return {"Web Audio"};
}

bool plat_audioOpen(const char*, PlatAudioFill fill, void* user)
{
    if (device.fill || !web_audioReady())
        return false;
    device = Device{fill, user, 0, web_audioPlayed()};
    plat_webAudioPump();
    return true;
}

void plat_audioClose()
{
    if (!device.fill)
        return;
    web_audioStop();
    device = Device{};
}

// One thread: nothing runs the fill function behind the caller's back.
void plat_audioLock() {}
void plat_audioUnlock() {}

long long plat_audioPlayedFrames()
{
    if (!device.fill)
        return -1;
    return static_cast<long long>(web_audioPlayed() - device.playedAtOpen);
}

// The worklet drops its queue and counts itself as having played everything
// sent; the queue is filled again at once.
void plat_audioFlush()
{
    if (!device.fill)
        return;
    web_audioFlush(device.playedAtOpen + static_cast<double>(device.sent));
    plat_webAudioPump();
}

// The worklet holds its queue and its count of frames played.
void plat_audioPause(bool pause)
{
    if (device.fill)
        web_audioPause(pause ? 1 : 0);
}

// The null device in a browser pulls at its pace with no lead of its own.
void plat_nullAudioOpen(PlatAudioFill fill, void* user, int framesPerSecond, int chunkFrames, int)
{
    nullDevice = NullDevice{};
    nullDevice.fill = fill;
    nullDevice.user = user;
    nullDevice.rate = framesPerSecond < 1 ? 1 : framesPerSecond;
    nullDevice.chunk = chunkFrames < 1 ? 1 : chunkFrames;
    nullDevice.startMs = emscripten_get_now();
}

void plat_nullAudioClose() { nullDevice = NullDevice{}; }

void plat_nullAudioPause(bool pause)
{
    if (!nullDevice.fill || pause == nullDevice.paused)
        return;
    nullDevice.paused = pause;
    if (pause)
        nullDevice.pausedAt = emscripten_get_now();
    else
        nullDevice.startMs += emscripten_get_now() - nullDevice.pausedAt;
}
void plat_nullAudioLock() {}
void plat_nullAudioUnlock() {}
long long plat_nullAudioPlayedFrames() { return -1; }
void plat_nullAudioFlush() {}

void plat_webAudioPump()
{
    if (device.fill) {
        const long long played = plat_audioPlayedFrames();
        while (device.sent - played < kLeadFrames) {
            buffer.resize(kPieceFrames * 2);
            device.fill(buffer.data(), kPieceFrames, device.user);
            web_audioSend(buffer.data(), kPieceFrames);
            device.sent += kPieceFrames;
        }
    }
    if (nullDevice.fill && !nullDevice.paused) {
        const double ms = emscripten_get_now() - nullDevice.startMs;
        const long long due = static_cast<long long>(ms * nullDevice.rate / 1000.0);
        buffer.resize(static_cast<std::size_t>(nullDevice.chunk) * 2);
        while (nullDevice.pulled + nullDevice.chunk <= due) {
            nullDevice.fill(buffer.data(), nullDevice.chunk, nullDevice.user);
            nullDevice.pulled += nullDevice.chunk;
        }
    }
}
