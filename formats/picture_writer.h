// picture_writer.h: the show's picture and table files.
//
//   raw picture   32-byte header, 768-byte palette (r, g, b 0..255), 8-bit pixels
//   GPK 8-bit     a raw picture in a gzip stream
//   GPK 15-bit    32-byte header and RGB555 words (little-endian) in a gzip stream
//   PCX           ZSoft version 5, 8 bits, one plane, run-length coded, 256-colour palette
//   clut (.DAT)   65536 RGB555 words, no header
//   path (.mvt)   float count N, then N records of 7 floats (eye, target, roll)
//   lights (.lgt) float count N, then N records of 12 floats (four lights x, y, z)
//   track (.trk)  u32 objects, u32 steps, then u32 flags object by object
// Every writer checks its sizes and throws std::invalid_argument on a mismatch;
// the save functions throw std::runtime_error when the file cannot be written.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pic {

using Palette = std::array<uint8_t, 768>;

// gzip (RFC 1952) of some bytes, at the best compression.
std::string gzip(const std::string& bytes);

std::string rawPicture(const Palette& palette, const std::vector<uint8_t>& pixels);
std::string gpk15(const std::vector<uint16_t>& pixels);   // uncompressed contents; pass through gzip()
std::string pcx(int width, int height, const std::vector<uint8_t>& pixels, const Palette& palette);
std::string clut(const std::vector<uint16_t>& entries);   // exactly 65536 entries

struct PathRecord { float eye[3], target[3], roll; };
std::string cameraPath(const std::vector<PathRecord>& records);
struct LightRecord { float light[4][3]; };
std::string lightPath(const std::vector<LightRecord>& records);
// flags[object][step]
std::string track(const std::vector<std::vector<uint8_t>>& flags);

void saveFile(const std::string& path, const std::string& bytes);
void saveRaw(const std::string& path, const Palette& palette, const std::vector<uint8_t>& pixels);
void saveGpk8(const std::string& path, const Palette& palette, const std::vector<uint8_t>& pixels);
void saveGpk15(const std::string& path, const std::vector<uint16_t>& pixels);

// 8-bit components to RGB555 by dropping the three low bits.
inline uint16_t rgb555(int r, int g, int b) {
    return uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

}  // namespace pic
