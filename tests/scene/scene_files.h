// scene_files.h: small writers for the end-to-end scene tests: 256 x 256
// 8-bit PCX textures and texture scripts, in a temporary directory.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace scenefiles {

// A 256 x 256 8-bit PCX: pixels row by row, palette of 256 (r, g, b).
inline void writePcx(const std::string& path, const std::vector<std::uint8_t>& pixels,
                     const std::vector<std::array<std::uint8_t, 3>>& palette)
{
    std::string f(128, '\0');
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    f[8] = f[10] = static_cast<char>(255);  // xmax = ymax = 255
    f[65] = 1;
    f[66] = 0;
    f[67] = 1;  // 256 bytes per line
    for (std::uint8_t p : pixels) {
        if (p >= 0xC0)
            f += static_cast<char>(0xC1);
        f += static_cast<char>(p);
    }
    f += '\x0C';
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            f += static_cast<char>(i < static_cast<int>(palette.size()) ? palette[i][c] : 0);
    testsupport::writeFile(path, f);
}

// One colour everywhere.
inline void writePlainPcx(const std::string& path, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    writePcx(path, std::vector<std::uint8_t>(65536, 1), {{0, 0, 0}, {r, g, b}});
}

}  // namespace scenefiles
