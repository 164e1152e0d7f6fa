// sound_setup_test.cpp: the sound set-up of the program: a device menu on a
// terminal (Escape leaves with "User exit!"), never a prompt otherwise.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/test_support.h"

namespace {
// The smallest data set start-up reads: the initialisation script and the
// scene script it names.
std::string dataSet(const std::string& midasMode)
{
    const std::string dir = testsupport::makeTempDir("sound");
    testsupport::writeFile(dir + "/PYX.INI", "RENDER_DEVICE SOFT\nTEXTURE_SCRIPT scene.tex\nMIDAS_MODE " + midasMode +
                                                 "\nXM_NAME none.xm\n");
    testsupport::writeFile(dir + "/scene.tex", "SCENE_NAME none.3ds\nSECTOR_TRACK NONE\n");
    return dir;
}

// Start-up went past the sound set-up: the run ended normally, or stopped
// at the video mode on a machine without a display.
bool pastSoundSetUp(const std::string& out)
{
    // The credits of an orderly end, the display failing to open, or the
    // show stopping at its first picture in a folder without the data set.
    return out.find("The holly credits") != std::string::npos || out.find("VESA Failure") != std::string::npos ||
           out.find("gzopen error - file datas\\") != std::string::npos;
}

struct TerminalRun {
    std::string out;
    int status = -1;
};

// Runs pyx on a pseudo-terminal; once `prompt` has been printed, types `keys`.
TerminalRun runOnTerminal(const std::string& dir, const std::string& prompt, const std::string& keys)
{
    TerminalRun run;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0)
            _exit(127);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // The window is beside the point here: SDL's null video driver.
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::execl(PYX_BIN, PYX_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return run;
    bool typed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[512];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;  // the program has ended and closed the terminal
            run.out.append(buf, static_cast<std::size_t>(n));
        }
        if (!typed && run.out.find(prompt) != std::string::npos) {
            if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
                break;
            typed = true;
        }
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
}

TEST(SoundSetup, EscapeInTheTerminalMenuIsUserExit)
{
    // MIDAS_MODE 2 and -1 both show the menu on a terminal.
    for (const char* mode : {"2", "-1"}) {
        const TerminalRun run = runOnTerminal(dataSet(mode), "Escape to quit", "\x1b");
        EXPECT_EQ(run.status, 255) << run.out;
        EXPECT_NE(run.out.find("No sound"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(".PYX. - Error Handler -\r\nUser exit!\r\nEngine stopped...\r\n"), std::string::npos)
            << run.out;
        EXPECT_FALSE(pastSoundSetUp(run.out)) << "the run went on: " << run.out;
    }
}

TEST(SoundSetup, ChoosingNoSoundGoesOnWithTheRun)
{
    // "No sound" is the last item; pick it by its key, and the start-up
    // goes on.
    const std::string dir = dataSet("2");
    const TerminalRun first = runOnTerminal(dir, "Escape to quit", "\x1b");
    const std::size_t at = first.out.find(". No sound");
    ASSERT_NE(at, std::string::npos) << first.out;
    const std::string key(1, first.out[at - 1]);
    const TerminalRun run = runOnTerminal(dir, "Escape to quit", key);
    EXPECT_EQ(run.out.find("User exit!"), std::string::npos) << run.out;
    EXPECT_TRUE(pastSoundSetUp(run.out)) << run.out;
}

TEST(SoundSetup, NoPromptWhenStandardInputIsNotATerminal)
{
    for (const char* mode : {"2", "-1", "1", "0"}) {
        const auto r = testsupport::runProgram(PYX_BIN, {}, dataSet(mode));
        EXPECT_EQ(r.out.find("Escape to quit"), std::string::npos) << "mode " << mode << ": " << r.out;
        EXPECT_EQ(r.out.find("User exit!"), std::string::npos) << "mode " << mode << ": " << r.out;
        EXPECT_TRUE(pastSoundSetUp(r.out + r.err)) << "mode " << mode << ": " << r.out << r.err;
    }
    // Headless, the whole start-up runs without a prompt or device and the
    // show begins: here, without its data, it stops at its first picture.
    const auto r = testsupport::runProgram(PYX_BIN, {"--headless", "-manual"}, dataSet("2"));
    EXPECT_EQ(r.out.find("Escape to quit"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("gzopen error - file datas\\"), std::string::npos) << r.out << r.err;
}

// A machine where no sound device opens (here: SDL's ALSA driver asked for a
// card that does not exist) starts the show on the clock alone, and says so
// in one line of its own: none of the sound library's error lines.
TEST(SoundSetup, NoDeviceIsOneLineAndNoLibraryNoise)
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    ::setenv("AUDIODEV", "hw:97,0", 1);
    const auto r = testsupport::runProgram(PYX_BIN, {}, dataSet("1"));
    ::unsetenv("SDL_VIDEODRIVER");
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("AUDIODEV");
    EXPECT_TRUE(pastSoundSetUp(r.out + r.err)) << r.out << r.err;
    // The line comes first and once; what follows is the run's own ending
    // (here the display failing to open, or the missing data set).
    const std::string line = "No sound device could be opened: the show plays silently.\n";
    EXPECT_EQ(r.err.compare(0, line.size(), line), 0) << r.err;
    EXPECT_EQ(r.err.find("plays silently", line.size()), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("plays silently"), std::string::npos) << r.out;
    EXPECT_EQ((r.out + r.err).find("ALSA"), std::string::npos) << r.out << r.err;
}
