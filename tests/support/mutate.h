// mutate.h: damage for reader tests: a byte changed, a 16- or 32-bit field
// set to a telling value (0, a sign bit, all ones), the file cut short, or a
// stretch of it copied over another. With a header size, half the damage
// lands in the header, where the sizes and counts of most formats are.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace testsupport {

template <class Bytes>
void damage(Bytes& b, std::mt19937& rng, std::size_t header = 0)
{
    if (b.empty())
        return;
    using Byte = typename Bytes::value_type;
    const std::size_t span = header > 0 && header < b.size() && rng() % 2 ? header : b.size();
    const std::size_t at = rng() % span;
    static const std::uint32_t telling[] = {0, 1, 2, 5, 6, 7, 0x7F, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF,
                                            0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    switch (rng() % 6) {
    case 0:
        b[at] = static_cast<Byte>(rng());
        break;
    case 1:
        b[at] = static_cast<Byte>(b[at] ^ (1u << (rng() % 8)));
        break;
    case 2:
    case 3: {
        const std::uint32_t v = telling[rng() % (sizeof telling / sizeof telling[0])];
        const std::size_t width = rng() % 2 ? 2 : 4;
        for (std::size_t i = 0; i < width && at + i < b.size(); ++i)
            b[at + i] = static_cast<Byte>(v >> (8 * i));
        break;
    }
    case 4:
        b.resize(at);
        break;
    default: {
        const std::size_t from = rng() % b.size(), n = 1 + rng() % 64;
        for (std::size_t i = 0; i < n && at + i < b.size() && from + i < b.size(); ++i)
            b[at + i] = b[from + i];
        break;
    }
    }
}

// How many damaged copies a test tries: PYX_MUTATIONS when set (for a long
// run by hand), otherwise the test's own number.
inline int mutationCount(int fallback)
{
    const char* env = std::getenv("PYX_MUTATIONS");
    return env ? std::atoi(env) : fallback;
}

}  // namespace testsupport
