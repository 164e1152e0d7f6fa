// player.cpp: the module player's operations over the machine's XM player,
// and the sound set-up that chooses the clock source.
#include "engine/player.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/state.h"
#include "platform/audio.h"
#include "platform/player.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace {
std::string lastError = "no error";
std::string soundChoice;
std::string presetChoice;

PlatModule* loadedModule() { return static_cast<PlatModule*>(E.moduleHandle); }

// No device could be opened: the show runs on the wall clock, and says so
// in one line (the sound library's own complaints are kept quiet).
void playSilently()
{
    std::fputs("No sound device could be opened: the show plays silently.\n", stderr);
    pyx_useWallClock();
    soundChoice = "none";
}

void useDevice(const char* name)
{
    soundChoice = name ? std::string("device ") + name : "default";
    if (!pyx_useAudioClock(name))
        playSilently();
}

void noSound()
{
    pyx_useWallClock();
    soundChoice = "none";
}

// Sound mode 2, or -1 on a terminal: pick a device or no sound.
void chooseOnTerminal()
{
    std::vector<std::string> items = plat_audioDevices();
    const std::size_t devices = items.size();
    items.push_back("No sound");
    const int choice = plat_terminalMenu("PYX sound set-up", items);
    if (choice < 0)
        pyx_fatalError("User exit!\n");
    if (static_cast<std::size_t>(choice) == devices)
        noSound();
    else
        useDevice(items[choice].c_str());
}

void setUpSound()
{
    if (plat_isHeadless())
        return;  // the virtual clock: no device is ever opened
    if (!presetChoice.empty()) {
        if (presetChoice == "none")
            noSound();
        else if (presetChoice.rfind("device ", 0) == 0)
            useDevice(presetChoice.c_str() + 7);
        else
            useDevice(nullptr);
        return;
    }
    int mode = E.soundMode;
    const bool terminal = plat_stdinIsTerminal();
    if (mode == -1)
        mode = terminal ? 2 : 1;
    if (mode == 2 && !terminal)
        mode = 1;
    if (mode == 2)
        chooseOnTerminal();
    else if (mode == 0)
        noSound();
    else
        useDevice(nullptr);
}
}

void pyx_startSound()
{
    if (!E.playerStarted) {
        setUpSound();
        E.playerStarted = 1;
    }
    E.timerRate = 70000;
}

void pyx_loadModule(const char* fileName)
{
    FILE* f = pyx_fopen(fileName, "rb");
    if (!f)
        pyx_fatalErrorf("File %s does not exist\n", fileName);
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);

    E.tickHook = pyx_emptyHook;
    // A module still loaded is let go first, as a stop would.
    if (E.moduleHandle)
        pyx_stopModule();
    if (readError) {
        lastError = "read error";
        pyx_musicError();
    }
    std::string error;
    PlatModule* module = plat_moduleLoad(bytes.data(), bytes.size(), error);
    if (!module) {
        lastError = error;
        pyx_musicError();
    }
    E.moduleHandle = module;
    pyx_installTicks(module);
    // The parts read the song position from these fields, which only a poll
    // refreshes: until the new module's first tick they must not keep the
    // last position of the module before it.
    E.musicPosition = 0;
    E.musicPattern = 0;
    E.musicRow = 0;
}

void pyx_playModule()
{
    PlatModule* module = loadedModule();
    if (!module) {
        lastError = "no module loaded";
        pyx_musicError();
    }
    plat_moduleSetLooping(module, true);
    // Amplification in hundredths of unity, as millibel: 400 is +12.04 dB.
    const int millibel = static_cast<int>(std::lround(2000.0 * std::log10(PYX_AMPLIFICATION / 100.0)));
    plat_moduleSetGain(module, millibel);
    E.playHandle = module;
    pyx_clockPlay(module);
}

void pyx_stopModule()
{
    pyx_removeTicks();
    E.playHandle = nullptr;
    plat_moduleFree(loadedModule());
    E.moduleHandle = nullptr;
}

void pyx_closeSound()
{
    if (E.moduleHandle)
        pyx_stopModule();
    pyx_closeClock();
    E.playerStarted = 0;
}

void pyx_muteModule()
{
    if (PlatModule* module = loadedModule())
        plat_moduleSetMuted(module, true);
}

void pyx_unmuteModule()
{
    if (PlatModule* module = loadedModule())
        plat_moduleSetMuted(module, false);
}

const char* pyx_soundChoice() { return soundChoice.c_str(); }

void pyx_setSoundChoice(const char* choice) { presetChoice = choice ? choice : ""; }

void pyx_musicError()
{
    pyx_fatalErrorf("MIDAS error: %s\n", lastError.c_str());
}
