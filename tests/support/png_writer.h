// png_writer.h: writes an RGB555 frame as an 8-bit RGB PNG (zlib for the
// image data and the chunk CRCs), so test frames can be looked at.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/types.h"

namespace testsupport {

// Builds the whole file in memory before opening the path, so a failed compression leaves no file
// behind; returns false when compressing, opening, writing or closing fails.
inline bool writePng(const std::string& path, const Pixel15* pixels, int w, int h)
{
    std::vector<unsigned char> raw;
    // Each scanline is one filter byte plus three bytes a pixel, so a 320-pixel row takes 961
    // bytes.
    raw.reserve(static_cast<std::size_t>(h) * (1 + 3 * w));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < w; ++x) {
            const Pixel15 p = pixels[static_cast<std::size_t>(y) * w + x];
            // Red sits in bits 10 to 14, green in bits 5 to 9 and blue in bits 0 to 4.
            const int c[3] = {(p >> 10) & 31, (p >> 5) & 31, p & 31};
            for (int k : c)
                raw.push_back(static_cast<unsigned char>((k << 3) | (k >> 2)));
        }
    }
    // compressBound is the worst-case size; compress2 then lowers packedSize to the real length at
    // level 9.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    auto be32 = [&](std::string& s, std::uint32_t v) {
        for (int i = 3; i >= 0; --i)
            s += static_cast<char>((v >> (8 * i)) & 255);
    };
    // A chunk's length counts only the data, while its CRC covers the four type bytes plus the
    // data, not the length.
    auto chunk = [&](const char* type, const std::string& data) {
        be32(out, static_cast<std::uint32_t>(data.size()));
        std::string body = std::string(type, 4) + data;
        out += body;
        be32(out, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    };
    std::string ihdr;
    be32(ihdr, static_cast<std::uint32_t>(w));
    be32(ihdr, static_cast<std::uint32_t>(h));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    chunk("IHDR", ihdr);
    chunk("IDAT", std::string(packed.begin(), packed.end()));
    chunk("IEND", "");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // fclose is checked as well, because buffered data can fail to reach the file only when it is
    // closed.
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace testsupport
