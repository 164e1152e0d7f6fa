// fatal.cpp: the fatal path: clean-up in start-up's reverse order, message, exit.
#include "engine/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/fpu.h"
#include "engine/keyboard.h"
#include "engine/player.h"
#include "engine/record.h"
#include "engine/state.h"
#include "platform/video.h"

namespace {
// Set only by tests. The fatal exits then throw after the clean-up instead of printing and
// exiting.
bool fatalThrows = false;
void (*glideShutdown)() = nullptr;

// The message is written and both standard streams are flushed before the process ends with status
// 255.
[[noreturn]] void finish(FILE* stream, const std::string& text)
{
    if (fatalThrows)
        throw FatalError(text);
    std::fputs(text.c_str(), stream);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(255);
}
}

void pyx_setFatalThrows(bool throws) { fatalThrows = throws; }
void pyx_setGlideShutdown(void (*shutdown)()) { glideShutdown = shutdown; }

// The steps run in start-up's reverse order. Keyboard, sound, FPU and 3dfx each run only when
// their own state shows they were set up. The 3dfx flag is cleared so that a second clean-up does
// not shut the device down again.
void pyx_fatalCleanup()
{
    if (pyx_keyboardInstalled())
        pyx_removeKeyboard();
    if (E.playerStarted)
        pyx_closeSound();
    // What a headless run recorded up to here stays readable.
    pyx_recordAbandon();
    if (pyx_fpuSaved())
        pyx_restoreFpu();
    if (E.glideOpen && glideShutdown) {
        glideShutdown();
        E.glideOpen = 0;
    }
    // Back to "text mode": the window goes away before anything is printed.
    plat_videoClose();
}

// The message is placed between the heading and the closing line as it stands, so it should end in
// its own newline.
void pyx_fatalError(const char* message)
{
    pyx_fatalCleanup();
    std::string text = ".PYX. - Error Handler -\n";
    text += message;
    text += "Engine stopped...\n";
    finish(stdout, text);
}

void pyx_fatalScreen(const std::string& text)
{
    pyx_fatalCleanup();
    finish(stdout, text);
}

// The result is cut to the 1023 characters the buffer holds with its terminator.
std::string pyx_vformat(const char* format, std::va_list ap)
{
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, format, ap);
    return buf;
}

void pyx_fatalErrorf(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string message = pyx_vformat(format, ap);
    va_end(ap);
    pyx_fatalError(message.c_str());
}

void pyx_dpmiError(const char* message, int code)
{
    pyx_fatalCleanup();
    char buf[64];
    std::snprintf(buf, sizeof buf, " code %d\n", code);
    finish(stderr, std::string(message) + buf);
}
