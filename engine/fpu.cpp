// fpu.cpp: saving and restoring the floating-point control state.
#include "engine/fpu.h"

#include <cfenv>

namespace {
std::fenv_t savedEnv;
bool saved = false;
}

void pyx_setFpuSingle()
{
    // The whole environment is saved before anything changes, so pyx_restoreFpu can put it back.
    std::fegetenv(&savedEnv);
    saved = true;
#if defined(__i386__) && !defined(__SSE2_MATH__)
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    // Clearing bits 8 and 9 of the x87 control word selects a 24-bit significand.
    cw = static_cast<unsigned short>(cw & ~0x0300u);  // precision control 00: 24 bits
    __asm__ volatile("fldcw %0" : : "m"(cw));
#endif
}

void pyx_restoreFpu()
{
    // A second restore, or a restore without a save, does nothing.
    if (!saved)
        return;
    std::fesetenv(&savedEnv);
    saved = false;
}

bool pyx_fpuSaved() { return saved; }
