// state.cpp: the global EngineState and its start-up values.
#include "engine/state.h"

#include <cstring>

EngineState E;

void pyx_emptyHook() {}

// Copies at most n - 1 characters and always ends dst with a zero; n of 0 or less leaves dst
// untouched, so with n = 4 "PYX.INI" becomes "PYX".
void pyx_copyField(char* dst, const char* src, int n)
{
    if (n <= 0)
        return;
    std::size_t len = std::strlen(src);
    if (len > static_cast<std::size_t>(n - 1))
        len = static_cast<std::size_t>(n - 1);
    std::memcpy(dst, src, len);
    dst[len] = '\0';
}

void pyx_resetEngineState()
{
    std::memset(&E, 0, sizeof E);
    pyx_copyField(E.iniName, "PYX.INI");
    E.soundMode = -1;
    E.frameRate = 1;
    E.tickHook = pyx_emptyHook;
    E.timerRate = 70000;
    E.fov = 55.0f;
    E.fogDistance = 512000.0f;
    E.fogScale = 255.0f / 512000.0f;
    E.wireIntensity = 3;
    E.wireOffset = 0.2f;
}

namespace {
// Runs the reset during static initialization, so E holds its start-up values before pyx_main
// runs.
struct StateInit {
    StateInit() { pyx_resetEngineState(); }
} stateInit;
}
