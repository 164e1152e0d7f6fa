// fpu.h: single-precision floating point for the engine's lifetime.
#pragma once

// Saves the floating-point environment and selects single precision where the
// unit has a precision control (x87); SSE arithmetic on floats already is.
void pyx_setFpuSingle();
void pyx_restoreFpu();
bool pyx_fpuSaved();
