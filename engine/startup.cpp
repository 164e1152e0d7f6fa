// startup.cpp: start-up in its fixed order, the run-mode choice, shutdown and
// the credits screen. Our own double-dash options are taken out of the
// command line first, so the system's options and the run-mode argument see
// exactly what they would without them.
#include "engine/startup.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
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
RecordOptions recordOptions;
const char* recordOptionGiven = nullptr;  // "--scale" or "--fps" when given
int ticksPerFrame = 1;
std::string startDir;  // where the program was started, whatever --data says
std::vector<std::string> programArgs;  // as started, less any --part

[[noreturn]] void refuse(const std::string& message)
{
    std::fprintf(stderr, "pyx: %s\n", message.c_str());
    std::exit(255);
}

[[noreturn]] void usage(const char* what, const char* arg) { refuse(std::string(what) + ": " + arg); }

// A whole number from lo to hi, or the usage message naming the option.
int wholeNumber(const char* arg, long lo, long hi, const char* complaint)
{
    char* end = nullptr;
    const long n = std::strtol(arg, &end, 10);
    if (*arg == '\0' || *end != '\0' || n < lo || n > hi)
        usage(complaint, arg);
    return static_cast<int>(n);
}

// "--start TIME": seconds or minutes:seconds, each with decimals or not
// (312, 312.5, 5:12, 5:12.5), as the clock step round(TIME x 70); -1 when
// the text is none of these.
long startTimeSteps(const char* arg)
{
    const std::string text = arg;
    const auto digits = [](const std::string& t, std::size_t from, std::size_t to) {
        if (from >= to)
            return false;
        for (std::size_t i = from; i < to; ++i)
            if (t[i] < '0' || t[i] > '9')
                return false;
        return true;
    };
    const std::size_t colon = text.find(':');
    const std::size_t secondsAt = colon == std::string::npos ? 0 : colon + 1;
    if (colon != std::string::npos && !digits(text, 0, colon))
        return -1;
    const std::size_t dot = text.find('.', secondsAt);
    const std::size_t wholeEnd = dot == std::string::npos ? text.size() : dot;
    if (!digits(text, secondsAt, wholeEnd) || (dot != std::string::npos && !digits(text, dot + 1, text.size())))
        return -1;
    // Whole seconds past 59 after minutes are a mistake, not a time; a time
    // beyond a day is no time of the show either.
    if (colon != std::string::npos && (wholeEnd - secondsAt > 2 || std::atoi(text.c_str() + secondsAt) > 59))
        return -1;
    if (colon == std::string::npos ? wholeEnd > 8 : colon > 6)
        return -1;
    const double minutes = colon == std::string::npos ? 0.0 : std::atof(text.substr(0, colon).c_str());
    const double seconds = minutes * 60.0 + std::atof(text.c_str() + secondsAt);
    return std::lround(seconds * 70.0);
}

// A time in the show for a message: minutes:seconds with hundredths.
std::string showTime(long steps)
{
    char text[32];
    const long hundredths = std::lround(static_cast<double>(steps) * 100.0 / 70.0);
    std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    return text;
}

std::string startGiven;  // the --start value as given, for its messages

// A path relative to where the program was started.
std::string fromStartDir(const char* path)
{
    std::string p = path;
    if (!p.empty() && p[0] != '/')
        p = startDir + "/" + p;
    return p;
}

[[noreturn]] void printHelp(const char*);

// Our own options, all with a double dash, so that they can never be taken
// for one of the system's. One entry each: its name, the name of its value
// (null when it takes none), its line of --help, and what it does.
struct Extension {
    const char* name;
    const char* value;
    const char* help;
    void (*apply)(const char* value);
};
const Extension extensions[] = {
    {"--headless", nullptr, "no window, no sound device, a virtual clock",
     [](const char*) { plat_setHeadless(true); }},
    {"--windowed", nullptr, "a window instead of full screen", [](const char*) { plat_setWindowed(true); }},
    {"--data", "DIR", "change to DIR before anything is read",
     [](const char* dir) {
         if (::chdir(dir) != 0)
             usage("cannot change to the data directory", dir);
     }},
    {"--record", "OUT", "headless: frames and sound to .mp4, .mkv or a folder",
     [](const char* out) {
         recordTarget = fromStartDir(out);
         plat_setHeadless(true);
     }},
    {"--scale", "N", "with --record: each pixel as N x N (1-8; .mp4 even)",
     [](const char* n) {
         recordOptions.scale = wholeNumber(n, 1, PYX_RECORD_MAX_SCALE, "bad --scale (a whole number from 1 to 8)");
         recordOptionGiven = "--scale";
     }},
    {"--fps", "R", "with --record: R frames a second (1 to 70)",
     [](const char* r) {
         recordOptions.fps = wholeNumber(r, 1, PYX_RECORD_MAX_FPS, "bad --fps (a whole number from 1 to 70)");
         recordOptionGiven = "--fps";
     }},
    {"--record-every", "N", "with --record DIR: only frames 0, N, 2N, ...",
     [](const char* n) {
         recordOptions.every =
             wholeNumber(n, 1, 1000000, "bad --record-every (a whole number of frames, 1 or more)");
     }},
    {"--key", "NAME@T1[-T2]", "hold key NAME from step T1 to T2 (or to the end)",
     [](const char* arg) {
         if (!pyx_parseKeyScript(arg))
             usage("bad --key (NAME@T1[-T2], NAME ESC BACKSPACE F12 Q W SPACE LEFT RIGHT PAGEUP PAGEDOWN M J L or a "
                   "scan code)",
                   arg);
     }},
    {"--ticks-per-frame", "N", "headless, N clock ticks (1 to 70) per frame drawn",
     [](const char* n) {
         ticksPerFrame = wholeNumber(n, 1, 70, "bad --ticks-per-frame (a whole number of ticks from 1 to 70)");
         pyx_setVirtualTicksPerFrame(ticksPerFrame);
         plat_setHeadless(true);
     }},
    {"--part", "N", "start at part N (1 to 18) in step with its music",
     [](const char* n) {
         pyx_setStartPart(wholeNumber(n, 1, kDemoParts, "bad --part (a part of the show, 1 to 18)"));
         pyx_setStartStep(0);
     }},
    {"--start", "TIME", "start at TIME (312, 5:12 or 5:12.5) of a straight run",
     [](const char* time) {
         if (time[0] == '-')
             usage("bad --start (a time of the show, from 0 on)", time);
         const long steps = startTimeSteps(time);
         if (steps < 0)
             usage("bad --start (seconds or minutes:seconds, as 312, 5:12 or 5:12.5)", time);
         startGiven = time;
         pyx_setStartStep(steps);
         pyx_setStartPart(1);
     }},
    {"--stats", nullptr, "at exit, each part's frame times on standard error",
     [](const char*) { pyx_statsOn = true; }},
    {"--stats-frames", "FILE", "--stats, and one line per frame in FILE",
     [](const char* file) {
         const std::string path = fromStartDir(file);
         if (!pyx_statsOpenFrameLog(path.c_str()))
             usage("cannot write the --stats-frames file", path.c_str());
         pyx_statsOn = true;
     }},
    {"--help", nullptr, "this list, after the system's own help", printHelp},
};

const char* const keyHelp[] = {
    " SPACE                    pause and resume\n",
    " RIGHT, PAGEDOWN          the next part\n",
    " LEFT, PAGEUP             the part before (the program starts again)\n",
    " J, L                     ten seconds back, forward (the program starts again)\n",
    " M                        mute and unmute\n",
    " ESC                      end the part on screen (held: the show)\n",
    " BACKSPACE                the diagnostic overlay, while held\n",
    " F12                      save the frame as shotN.raw\n",
    " Q, W                     cut the logo phases short (Q also wires the heads)\n",
};

void printHelp(const char*)
{
    std::string text = pyx_systemHelpText();
    text += "\nOptions of this version (the system's own above take one dash):\n";
    for (const Extension& e : extensions) {
        std::string left = std::string(" ") + e.name + (e.value ? std::string(" ") + e.value : std::string());
        left.resize(std::max<std::size_t>(left.size() + 1, 26), ' ');
        text += left + e.help + "\n";
    }
    text += "\nKeys while the show plays (--key names in capitals):\n";
    for (const char* line : keyHelp)
        text += line;
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    std::exit(0);
}

// Takes our double-dash options out of the argument list, applying them; an
// argument that starts with "--" and names none of them stops the program.
// "--name=value" is the same as "--name value".
std::vector<char*> takeExtensions(int argc, char** argv)
{
    std::vector<char*> rest;
    rest.push_back(argv[0]);
    char cwd[4096];
    startDir = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    // The options that say where the show starts are left out: a new start
    // replaces them.
    programArgs.assign(1, argv[0]);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--part") == 0 || std::strcmp(argv[i], "--start") == 0)
            ++i;
        else if (std::strncmp(argv[i], "--part=", 7) != 0 && std::strncmp(argv[i], "--start=", 8) != 0)
            programArgs.emplace_back(argv[i]);
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) != 0) {
            rest.push_back(argv[i]);
            continue;
        }
        const std::string arg = argv[i];
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const Extension* found = nullptr;
        for (const Extension& e : extensions)
            if (name == e.name && (equals == std::string::npos || e.value))
                found = &e;
        if (!found)
            refuse("unknown option " + arg + " (pyx --help lists the options)");
        const char* value = nullptr;
        if (equals != std::string::npos)
            value = argv[i] + equals + 1;
        else if (found->value && i + 1 >= argc)
            usage("missing value after", argv[i]);
        else if (found->value)
            value = argv[++i];
        found->apply(value);
    }
    const bool video = !recordTarget.empty() && pyx_recordTargetIsVideo(recordTarget.c_str());
    if (recordOptions.every > 1 && (recordTarget.empty() || video))
        usage("--record-every needs --record with a directory", std::to_string(recordOptions.every).c_str());
    if (recordOptionGiven && recordTarget.empty())
        refuse(std::string(recordOptionGiven) + " needs --record");
    if (recordOptions.every > 1 && recordOptions.fps < PYX_RECORD_MAX_FPS)
        refuse("--record-every and --fps both choose the frames: give one of them");
    // In a .mp4 each 2 x 2 block of pixels shares one colour sample, which
    // lies inside one enlarged pixel only when the scale is even.
    if (recordOptions.scale % 2 == 1 && recordOptions.scale > 1 &&
        pyx_recordFormat(recordTarget.c_str()) == RecordFormat::Upload)
        refuse("--scale " + std::to_string(recordOptions.scale) +
               ": a .mp4 stores one colour for each 2 x 2 pixels, so its scale must be 1 or even for colours not "
               "to bleed across the pixels' edges (.mkv and folders take any scale)");
    // A recording keeps one frame for every tick of its sound.
    if (ticksPerFrame > 1 && !recordTarget.empty())
        usage("--ticks-per-frame cannot be used with --record", std::to_string(ticksPerFrame).c_str());
    // Escape held from step T ends the show there: the progress line's end.
    recordOptions.lengthFrames = pyx_scriptedKeyHeldFrom(KEY_ESC);
    if (recordOptions.lengthFrames >= 0)
        recordOptions.lengthFrames = std::max(recordOptions.lengthFrames - pyx_startStep(), 0L);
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
        else if (key == "muted")
            pyx_setSoundMuted(value == "1");
    }
}

// The program starts again, from the folder it was started in and with the
// options it was given, plus option and value (where the show starts). A
// recording goes one way: there nothing happens.
void restartWith(const char* option, const std::string& value, const std::string& where)
{
    if (!recordTarget.empty())
        return;
    std::vector<std::string> args = programArgs;
    args.push_back(option);
    args.push_back(value);
    const std::string resume = "keys " + std::to_string(pyx_keyClock() + 1) + "\nshots " +
                               std::to_string(pyx_screenshotCounter()) + "\nsound " + pyx_soundChoice() +
                               "\nmuted " + (pyx_soundMuted() ? "1" : "0") + "\n";
    std::fflush(stdout);
    std::fflush(stderr);
    pyx_statsCloseFrameLog();
    pyx_closeClock();
    plat_videoClose();
    const std::string why = plat_restartProgram(startDir, args, kResumeVariable, resume);
    pyx_fatalErrorf("Cannot start the show again %s: %s\n", where.c_str(), why.c_str());
}

// The previous-part key (and a part the page asks for).
void restartAt(int part) { restartWith("--part", std::to_string(part), "at part " + std::to_string(part)); }

// The keys that go back and forward in time: the show starts again at that
// clock step, given as seconds precise enough to come back to it.
void restartAtStep(long step)
{
    // Within the show: from its start to its end, once the show knows it
    // (before its last part, ten seconds on are always within it).
    step = std::max(step, 0L);
    if (pyx_showEnd() >= 0)
        step = std::min(step, pyx_showEnd());
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.4f", static_cast<double>(step) / 70.0);
    restartWith("--start", seconds, "at " + showTime(step));
}

// A start past the show's end is found once the show reaches its last part.
[[noreturn]] void startPastEnd(long end)
{
    pyx_fatalCleanup();
    usage(("bad --start (past the show's end, " + showTime(end) + ")").c_str(), startGiven.c_str());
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
    pyx_setSeekHandler(restartAtStep);
    pyx_setStartPastEndHandler(startPastEnd);
    const int n = static_cast<int>(args.size()) - 1;
    char** av = args.data();

    pyx_parseCommandLine(n, av);
    if (!recordTarget.empty())
        pyx_recordBegin(recordTarget.c_str(), recordOptions);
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
