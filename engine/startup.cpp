// startup.cpp: start-up in its fixed order, the run-mode choice, shutdown and
// the credits screen. Our own double-dash options are taken out of the
// command line first, so the system's options and the run-mode argument see
// exactly what they would without them.
#include "engine/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "display/display.h"
#include "display/frame_loop.h"
#include "display/overlay.h"
#include "display/post_effects.h"
#include "effects/image_fx.h"
#include "engine/clock.h"
#include "engine/fatal.h"
#include "engine/fpu.h"
#include "engine/keyboard.h"
#include "engine/options.h"
#include "engine/player.h"
#include "engine/record.h"
#include "engine/state.h"
#include "engine/stats.h"
#include "engine/viewer.h"
#include "glide/glide.h"
#include "platform/process.h"
#include "platform/video.h"
#include "scene/sector.h"
#include "scene/transform.h"

namespace {
std::string recordTarget;
int recordEvery = 1;
int ticksPerFrame = 1;
std::string startDir = ".";
std::vector<std::string> programArgs;  // as started, less any --part

[[noreturn]] void usage(const char* what, const char* arg)
{
    std::fprintf(stderr, "pyx: %s: %s\n", what, arg);
    std::exit(255);
}

// A whole number from lo to hi, or the usage message naming the option.
int wholeNumber(const char* arg, long lo, long hi, const char* complaint)
{
    char* end = nullptr;
    const long n = std::strtol(arg, &end, 10);
    if (*arg == '\0' || *end != '\0' || n < lo || n > hi)
        usage(complaint, arg);
    return static_cast<int>(n);
}

// Removes --headless, --windowed, --record OUT, --record-every N, --key
// NAME@T1[-T2], --data DIR, --stats, --stats-frames FILE, --ticks-per-frame N
// and --part N from the argument list, applying them.
std::vector<char*> takeExtensions(int argc, char** argv)
{
    std::vector<char*> rest;
    rest.push_back(argv[0]);
    char cwd[4096];
    startDir = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    programArgs.assign(1, argv[0]);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--part") != 0)
            programArgs.emplace_back(argv[i]);
        else
            ++i;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> char* {
            if (i + 1 >= argc)
                usage("missing value after", argv[i]);
            return argv[++i];
        };
        if (a == "--headless") {
            plat_setHeadless(true);
        } else if (a == "--windowed") {
            plat_setWindowed(true);
        } else if (a == "--record") {
            // Relative to where the program was started, whatever --data says.
            recordTarget = value();
            if (!recordTarget.empty() && recordTarget[0] != '/')
                recordTarget = startDir + "/" + recordTarget;
            plat_setHeadless(true);
        } else if (a == "--record-every") {
            recordEvery = wholeNumber(value(), 1, 1000000, "bad --record-every (a whole number of frames, 1 or more)");
        } else if (a == "--ticks-per-frame") {
            ticksPerFrame = wholeNumber(value(), 1, 70, "bad --ticks-per-frame (a whole number of ticks from 1 to 70)");
            pyx_setVirtualTicksPerFrame(ticksPerFrame);
            plat_setHeadless(true);
        } else if (a == "--part") {
            pyx_setStartPart(wholeNumber(value(), 1, kDemoParts, "bad --part (a part of the show, 1 to 18)"));
        } else if (a == "--stats") {
            pyx_statsOn = true;
        } else if (a == "--stats-frames") {
            // Relative to where the program was started, like --record.
            std::string path = value();
            if (!path.empty() && path[0] != '/')
                path = startDir + "/" + path;
            if (!pyx_statsOpenFrameLog(path.c_str()))
                usage("cannot write the --stats-frames file", path.c_str());
            pyx_statsOn = true;
        } else if (a == "--key") {
            const char* arg = value();
            if (!pyx_parseKeyScript(arg))
                usage("bad --key (NAME@T1[-T2], NAME ESC BACKSPACE F12 Q W or a scan code)", arg);
        } else if (a == "--data") {
            const char* dir = value();
            if (::chdir(dir) != 0)
                usage("cannot change to the data directory", dir);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (recordEvery > 1 && (recordTarget.empty() || pyx_recordTargetIsVideo(recordTarget.c_str())))
        usage("--record-every needs --record with a directory", std::to_string(recordEvery).c_str());
    // A recording keeps one frame for every tick of its sound.
    if (ticksPerFrame > 1 && !recordTarget.empty())
        usage("--ticks-per-frame cannot be used with --record", std::to_string(ticksPerFrame).c_str());
    rest.push_back(nullptr);
    return rest;
}

// A program started again by the previous-part key goes on with the key
// clock, the screenshot numbers and the sound device of the one before.
constexpr const char* kResumeVariable = "PYX_RESUME";

void takeResume()
{
    const char* text = std::getenv(kResumeVariable);
    if (!text)
        return;
    std::string lines = text;
    ::unsetenv(kResumeVariable);
    std::size_t at = 0;
    while (at < lines.size()) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string::npos)
            end = lines.size();
        const std::string line = lines.substr(at, end - at);
        at = end + 1;
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "keys")
            pyx_resumeKeyClock(std::atol(value.c_str()));
        else if (key == "shots")
            pyx_setScreenshotCounter(std::atoi(value.c_str()));
        else if (key == "sound")
            pyx_setSoundChoice(value.c_str());
    }
}

// The previous-part key: the program starts again, from the folder it was
// started in and with the options it was given, at the part asked for. A
// recording goes one way: there the key does nothing.
void restartAt(int part)
{
    if (!recordTarget.empty())
        return;
    std::vector<std::string> args = programArgs;
    args.push_back("--part");
    args.push_back(std::to_string(part));
    const std::string resume = "keys " + std::to_string(pyx_keyClock() + 1) + "\nshots " +
                               std::to_string(pyx_screenshotCounter()) + "\nsound " + pyx_soundChoice() + "\n";
    std::fflush(stdout);
    std::fflush(stderr);
    pyx_statsCloseFrameLog();
    pyx_closeClock();
    plat_videoClose();
    const std::string why = plat_restartProgram(startDir, args, kResumeVariable, resume);
    pyx_fatalErrorf("Cannot start the show again at part %d: %s\n", part, why.c_str());
}

struct Credit {
    const char* role;
    const char* name;
};
const Credit credits[] = {
    {"3D Engine + link", "Marc Orliac"},
    {"2D Effects", "Ines Valcourt"},
    {"Nice Particles", "Theo Brunel"},
    {"Modelling + textures", "Lise Marchal"},
    {"Alien part + fullscreen pictures", "Jonas Peyre"},
    {"Soundtrack", "Hugo Lenoir"},
    {"Additional modelling & texturing", "Nora Faure"},
    {"Missing cadaver scene", "Paul Garnier"},
    {"Additional gfxs", "Ada Mercier"},
    {"VESA library", "SDL2 layer"},
    {"Sound System", "libopenmpt"},
};
}

const char* pyx_recordTarget() { return recordTarget.c_str(); }

const char* pyx_creditsText()
{
    static std::string text;
    if (!text.empty())
        return text.c_str();
    text = "\n\n---------------The holly credits---------------\n";
    for (const Credit& c : credits) {
        // Role, a run of dots, a space and the name flush right at column 47;
        // the dots follow a space except after "Additional gfxs".
        std::string line = c.role;
        if (std::strcmp(c.role, "Additional gfxs") != 0)
            line += ' ';
        const std::size_t tail = std::strlen(c.name) + 1;
        while (line.size() + tail < 47)
            line += '.';
        line += ' ';
        line += c.name;
        text += line + "\n";
    }
    return text.c_str();
}

void pyx_printCredits()
{
    plat_videoClose();
    std::fputs(pyx_creditsText(), stdout);
    std::fflush(stdout);
}

void pyx_chooseRenderDevice()
{
    if (E.forceSoftware == 1) {
        E.renderDevice = 0;
    } else if (E.force3dfx == 1) {
        E.renderDevice = 1;
        pyx_copyField(E.deviceName, "3dfx Voodoo Chipset");
    }
}

void pyx_initEngine()
{
    pyx_installKeyboard();
    pyx_setFpuSingle();
    E.tickCount = E.vblCount = E.timerFrame = E.memCount = 0;
    E.currentCamera = 0;
    E.renderOverride = E.overrideType = 0;
    E.fov = 55.0f;
    E.tickHook = pyx_emptyHook;
    pyx_chooseRenderDevice();
    if (E.renderDevice == 0) {
        E.frameBuffer = nullptr;
        pyx_initDisplay();
        pyx_initPostEffects();
    } else {
        pyxfx_initDevice();
    }
    InitializeImageEffects();
    // Every part's frame loop renders the current scene through this stage.
    pyx_frameStages.renderScene = pyx_renderScene;
    pyx_applyScriptedKeys(0);
}

void pyx_shutdown()
{
    pyx_removeKeyboard();
    pyx_restoreFpu();
    if (E.renderDevice == 1)
        pyxfx_shutdown();
    pyx_printCredits();
}

int pyx_main(int argc, char** argv)
{
    takeResume();
    std::vector<char*> args = takeExtensions(argc, argv);
    pyx_setRestartHandler(restartAt);
    const int n = static_cast<int>(args.size()) - 1;
    char** av = args.data();

    pyx_parseCommandLine(n, av);
    if (!recordTarget.empty())
        pyx_recordBegin(recordTarget.c_str(), recordEvery);
    pyx_readInitScript(E.iniName);
    pyx_startSound();
    pyx_initEngine();
    pyx_loadFont();

    const bool sector = n > 1 && (std::strcmp(av[1], "-sector") == 0 || std::strcmp(av[1], "-s") == 0);
    if (sector)
        pyx_runSectorMode();
    else
        pyx_runDemo();

    pyx_recordFinish();
    pyx_closeSound();
    pyx_shutdown();
    pyx_freeFont();
    pyx_statsCloseFrameLog();
    if (pyx_statsOn)
        pyx_statsPrint(stderr);
    return 0;
}
