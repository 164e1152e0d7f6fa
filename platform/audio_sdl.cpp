// audio_sdl.cpp: sound output through an SDL2 audio device.
#include "platform/audio.h"

#include <SDL.h>
#ifdef __linux__
#include <dlfcn.h>
#endif

#include "platform/player.h"

namespace {
SDL_AudioDeviceID device = 0;
PlatAudioFill fillFn = nullptr;
void* fillUser = nullptr;

void SDLCALL callback(void*, Uint8* stream, int len)
{
    fillFn(reinterpret_cast<std::int16_t*>(stream), len / 4, fillUser);
}

// ALSA prints its own error lines on standard error whenever SDL looks for
// a device on a machine without a sound card (eight of them for the default
// device alone). SDL loads ALSA's library by name; loaded first, and kept
// loaded, its error handler is set here to one that prints nothing, so that
// SDL's copy is the same library with the same handler. Whether a device
// opened is told to the user by the caller, once.
#ifdef __linux__
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

void silenceAlsa()
{
#ifdef __linux__
    static bool done = false;
    if (done)
        return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa)
        return;  // no ALSA: nothing to silence
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(quietAlsa);
#endif
}

bool initAudio()
{
    silenceAlsa();
    return SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}
}

std::vector<std::string> plat_audioDevices()
{
    std::vector<std::string> names;
    if (!initAudio())
        return names;
    const int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0))
            names.emplace_back(name);
    if (!device)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

bool plat_audioOpen(const char* name, PlatAudioFill fill, void* user)
{
    if (device || !initAudio())
        return false;
    SDL_AudioSpec want{};
    want.freq = PLAT_SAMPLE_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = callback;
    SDL_AudioSpec have{};
    fillFn = fill;
    fillUser = user;
    // No changes allowed: SDL converts to whatever the hardware wants.
    device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (!device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void plat_audioClose()
{
    if (!device)
        return;
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void plat_audioLock()
{
    if (device)
        SDL_LockAudioDevice(device);
}

void plat_audioUnlock()
{
    if (device)
        SDL_UnlockAudioDevice(device);
}

void plat_audioPause(bool pause)
{
    if (device)
        SDL_PauseAudioDevice(device, pause ? 1 : 0);
}

// SDL asks for one buffer of 1024 frames at a time: what was written is
// heard within it.
long long plat_audioPlayedFrames() { return -1; }
void plat_audioFlush() {}
