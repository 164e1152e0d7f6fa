// random.h: the engine's own seeded pseudo-random source, shared by the parts,
// so that a headless run is repeatable.
#pragma once
#include <cstdint>

inline constexpr int PYX_RAND_MAX = 0x7FFFFFFF;

void pyx_srand(std::uint64_t seed);
// A non-negative integer from 0 to PYX_RAND_MAX.
int pyx_rand();
