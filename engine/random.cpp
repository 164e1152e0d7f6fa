// random.cpp: a 64-bit LCG with the high bits as output (PCG's multiplier).
#include "engine/random.h"

namespace {
std::uint64_t state = 0x853C49E6748FEA9BULL;
}

void pyx_srand(std::uint64_t seed) { state = seed ^ 0x853C49E6748FEA9BULL; }

int pyx_rand()
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>(state >> 33);
}
