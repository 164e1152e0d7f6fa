// fatal.h: the one error exit of the engine and its clean-up.
#pragma once
#include <cstdarg>
#include <stdexcept>
#include <string>

// printf's format checks. MinGW's GCC checks "printf" against the old
// Windows C library, which has no %zu; the program prints through MinGW's
// own printf, which is the C standard's, as "gnu_printf" checks.
#if defined(__MINGW32__) && !defined(__clang__)
#define PYX_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define PYX_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

// Undoes what start-up did, prints ".PYX. - Error Handler -", the message and
// "Engine stopped..." on standard output, and ends the process with status 255.
[[noreturn]] void pyx_fatalError(const char* message);
// printf-style convenience over pyx_fatalError.
[[noreturn]] void pyx_fatalErrorf(const char* format, ...) PYX_PRINTF_FORMAT(1, 2);
// A message formatted printf-style (at most 1023 characters).
std::string pyx_vformat(const char* format, std::va_list ap);
// The clean-up, then "%s code %d\n" on standard error, then status 255.
[[noreturn]] void pyx_dpmiError(const char* message, int code);

// The clean-up, then text printed as it stands on standard output, then
// status 255: for the subsystems whose error screens carry their own heading.
[[noreturn]] void pyx_fatalScreen(const std::string& text);

// Clean-up shared by both exits (keyboard, player, FPU, 3dfx device, text mode).
void pyx_fatalCleanup();

// The 3dfx layer registers its shutdown here when it opens the device.
void pyx_setGlideShutdown(void (*shutdown)());

// Test support: when set, the fatal exits throw FatalError carrying exactly the
// text that would have been printed (after the clean-up) instead of exiting.
struct FatalError : std::runtime_error {
    explicit FatalError(const std::string& text) : std::runtime_error(text) {}
};
void pyx_setFatalThrows(bool throws);
