// cpu.h: the vector instruction sets the processor offers (asked once), for
// the loops that choose a wider version at run time, and a byte-range check
// those versions use before they trust that nothing they write is read.
#pragma once
#include <cstddef>

// AVX2.
bool pyx_cpuHasAvx2();
// AVX-512 with the byte and word permutes: F, BW, VL, DQ and VBMI.
bool pyx_cpuHasAvx512();

// Whether [a, a + aBytes) and [b, b + bBytes) share a byte.
bool pyx_rangesOverlap(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes);
