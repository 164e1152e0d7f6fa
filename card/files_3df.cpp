// files_3df.cpp: the card's .3DF texture files, read by gu3dfGetInfo and
// gu3dfLoad. A file is laid out as:
//   four text lines, each ending in '\n' (an optional '\r' before it):
//     "3df v1.1"
//     the format name: rgb332 yiq a8 i8 ai44 p8 argb8332 ayiq8422 rgb565
//                      argb1555 argb4444 ai88 ap88
//     "lod range: S L"     smallest and largest level's longer side, 1..256
//     "aspect ratio: W H"  8 1, 4 1, 2 1, 1 1, 1 2, 1 4 or 1 8
//   the table of the format: yiq and ayiq8422 an NCC table of 40 big-endian
//   16-bit words, p8 and ap88 a palette of 256 big-endian 0x00RRGGBB words;
//   then every level from the largest down, row by row, one byte a texel for
//   the 8-bit formats and a big-endian 16-bit word for the others.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "card/card.h"

namespace pyxcard {
namespace {

struct FormatName {
    std::string_view name;
    GrTextureFormat_t format;
};
constexpr FormatName kFormatNames[] = {
    {"rgb332", GR_TEXFMT_RGB_332},
    {"yiq", GR_TEXFMT_YIQ_422},
    {"a8", GR_TEXFMT_ALPHA_8},
    {"i8", GR_TEXFMT_INTENSITY_8},
    {"ai44", GR_TEXFMT_ALPHA_INTENSITY_44},
    {"p8", GR_TEXFMT_P_8},
    {"argb8332", GR_TEXFMT_ARGB_8332},
    {"ayiq8422", GR_TEXFMT_AYIQ_8422},
    {"rgb565", GR_TEXFMT_RGB_565},
    {"argb1555", GR_TEXFMT_ARGB_1555},
    {"argb4444", GR_TEXFMT_ARGB_4444},
    {"ai88", GR_TEXFMT_ALPHA_INTENSITY_88},
    {"ap88", GR_TEXFMT_AP_88},
};
constexpr std::string_view kSides[] = {"256", "128", "64", "32", "16", "8", "4", "2", "1"};  // by GR_LOD_
constexpr std::string_view kAspects[] = {"8 1", "4 1", "2 1", "1 1", "1 2", "1 4", "1 8"};   // by GR_ASPECT_

// Longer than any header line; a line this long is not a header.
constexpr std::size_t kMaxLine = 64;
// The most a .3DF file's contents can take: four header lines, a palette
// and every level of a 256 x 256 16-bit texture.
constexpr std::size_t kMaxFileBytes = 4 * (kMaxLine + 1) + 1024 + 2 * 256 * 256 * 2;

struct Parsed3df {
    Gu3dfHeader header;
    std::size_t headerBytes;  // the four lines
    std::size_t tableBytes;   // 0, 80 or 1024
    std::uint32_t texelBytes; // all levels
};

// The next line from at, without its '\n' and optional '\r'.
bool nextLine(const std::vector<std::uint8_t>& bytes, std::size_t& at, std::string_view& line)
{
    const std::size_t end = std::min(bytes.size(), at + kMaxLine + 1);
    for (std::size_t i = at; i < end; ++i) {
        if (bytes[i] == '\n') {
            std::size_t n = i - at;
            if (n > 0 && bytes[i - 1] == '\r')
                --n;
            line = std::string_view(reinterpret_cast<const char*>(bytes.data() + at), n);
            at = i + 1;
            return true;
        }
    }
    return false;
}

int sideLod(std::string_view s)
{
    for (int lod = 0; lod < 9; ++lod)
        if (s == kSides[lod])
            return lod;
    return -1;
}

bool parse3df(const std::vector<std::uint8_t>& bytes, Parsed3df& out)
{
    std::size_t at = 0;
    std::string_view magic, name, range, ratio;
    if (!nextLine(bytes, at, magic) || !nextLine(bytes, at, name) || !nextLine(bytes, at, range) ||
        !nextLine(bytes, at, ratio))
        return false;
    if (magic != "3df v1.1")
        return false;

    int format = -1;
    for (const FormatName& f : kFormatNames)
        if (name == f.name)
            format = f.format;
    if (format < 0)
        return false;

    constexpr std::string_view kRange = "lod range: ";
    if (!range.starts_with(kRange))
        return false;
    range.remove_prefix(kRange.size());
    const std::size_t space = range.find(' ');
    if (space == std::string_view::npos)
        return false;
    const int smallLod = sideLod(range.substr(0, space)), largeLod = sideLod(range.substr(space + 1));
    if (smallLod < 0 || largeLod < 0 || smallLod < largeLod)
        return false;

    constexpr std::string_view kRatio = "aspect ratio: ";
    if (!ratio.starts_with(kRatio))
        return false;
    ratio.remove_prefix(kRatio.size());
    int aspect = -1;
    for (int a = 0; a < 7; ++a)
        if (ratio == kAspects[a])
            aspect = a;
    if (aspect < 0)
        return false;

    const LevelSize largest = levelSize(largeLod, aspect);
    out.header = {FxU32(largest.width), FxU32(largest.height), smallLod, largeLod, aspect, format};
    out.headerBytes = at;
    out.tableBytes = format == GR_TEXFMT_YIQ_422 || format == GR_TEXFMT_AYIQ_8422 ? 80
                     : format == GR_TEXFMT_P_8 || format == GR_TEXFMT_AP_88   ? 1024
                                                                               : 0;
    out.texelBytes = 0;
    for (int lod = largeLod; lod <= smallLod; ++lod)
        out.texelBytes += levelBytes(lod, aspect, format);
    return true;
}

// Up to limit bytes of the file, through the engine's opener.
bool readFile(const char* filename, std::size_t limit, std::vector<std::uint8_t>& bytes)
{
    if (!filename)
        return false;
    std::FILE* f = fileOpener ? fileOpener(filename, "rb") : std::fopen(filename, "rb");
    if (!f)
        return false;
    bytes.resize(limit);
    const std::size_t n = std::fread(bytes.data(), 1, limit, f);
    std::fclose(f);
    bytes.resize(n);
    return true;
}

std::uint16_t bigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

}  // namespace
}  // namespace pyxcard

using namespace pyxcard;

FxBool gu3dfGetInfo(const char* filename, Gu3dfInfo* info)
{
    std::vector<std::uint8_t> bytes;
    Parsed3df parsed;
    if (!info || !readFile(filename, 4 * (kMaxLine + 1), bytes) || !parse3df(bytes, parsed))
        return FXFALSE;
    info->header = parsed.header;
    info->mem_required = parsed.texelBytes;
    return FXTRUE;
}

FxBool gu3dfLoad(const char* filename, Gu3dfInfo* info)
{
    std::vector<std::uint8_t> bytes;
    Parsed3df parsed;
    if (!info || !info->data || !readFile(filename, kMaxFileBytes, bytes) || !parse3df(bytes, parsed))
        return FXFALSE;
    if (bytes.size() - parsed.headerBytes < parsed.tableBytes + parsed.texelBytes)
        return FXFALSE;
    if (info->mem_required < parsed.texelBytes)
        return FXFALSE;

    info->header = parsed.header;
    const std::uint8_t* p = bytes.data() + parsed.headerBytes;
    std::memset(info->table, 0, sizeof info->table);
    if (parsed.tableBytes == 80) {
        for (int i = 0; i < 40; ++i) {
            const std::uint16_t w = bigEndian16(p + 2 * i);
            std::memcpy(info->table + 2 * i, &w, 2);
        }
    } else if (parsed.tableBytes == 1024) {
        for (int i = 0; i < 256; ++i) {
            const std::uint32_t w = bigEndian32(p + 4 * i);
            std::memcpy(info->table + 4 * i, &w, 4);
        }
    }
    p += parsed.tableBytes;

    auto* data = static_cast<std::uint8_t*>(info->data);
    if (texelBytes(parsed.header.format) == 1) {
        std::memcpy(data, p, parsed.texelBytes);
    } else {
        for (std::uint32_t i = 0; i < parsed.texelBytes; i += 2) {
            const std::uint16_t w = bigEndian16(p + i);
            std::memcpy(data + i, &w, 2);
        }
    }
    return FXTRUE;
}

