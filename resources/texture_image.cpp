// texture_image.cpp: loads 256 x 256 PCX and packed (GPK) texture images into
// their slots and builds the fog and fade tables of 8-bit textures.
#include "resources/texture_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/state.h"
#include "resources/packed.h"
#include "scene/scene.h"

namespace {
constexpr int kTexels = 256 * 256;
constexpr std::size_t kTableBytes = kTexels * sizeof(Pixel15);

// Frees a loader's scratch buffer however the loader is left (the fatal
// path throws in the unit tests).
struct FreeOnExit {
    void* p;
    ~FreeOnExit() { std::free(p); }
};

inline Pixel15 rgb15(int r, int g, int b)
{
    return static_cast<Pixel15>(((r >> 3) << 10) + ((g >> 3) << 5) + (b >> 3));
}

void toRgb555(RawTexture& tex, const std::uint8_t* pixels)
{
    const std::uint8_t* pal = tex.palette;
    for (int i = 0; i < kTexels; ++i) {
        const std::uint8_t* c = pal + 3 * pixels[i];
        tex.texels[i] = rgb15(c[0], c[1], c[2]);
    }
}

}  // namespace

// n[j] / 256 for the 256 fog levels.
const float pyx_fogCurve[256] = {
#define C(n) (n) / 256.0f
    C(251), C(247), C(243), C(239), C(235), C(232), C(227), C(224), C(220), C(216), C(213), C(209), C(206), C(203), C(199), C(196),
    C(192), C(189), C(186), C(183), C(180), C(176), C(174), C(171), C(167), C(165), C(162), C(159), C(156), C(154), C(151), C(148),
    C(145), C(143), C(141), C(140), C(138), C(137), C(135), C(134), C(132), C(131), C(130), C(128), C(127), C(126), C(124), C(123),
    C(121), C(120), C(119), C(118), C(116), C(115), C(114), C(113), C(112), C(110), C(109), C(108), C(107), C(106), C(105), C(103),
    C(103), C(101), C(100), C(99), C(98), C(97), C(96), C(95), C(94), C(93), C(92), C(91), C(90), C(89), C(88), C(87),
    C(86), C(86), C(85), C(84), C(83), C(82), C(81), C(80), C(80), C(79), C(78), C(77), C(76), C(75), C(74), C(74),
    C(73), C(72), C(71), C(71), C(70), C(69), C(68), C(68), C(67), C(66), C(66), C(65), C(64), C(63), C(63), C(62),
    C(61), C(60), C(60), C(59), C(58), C(58), C(57), C(56), C(56), C(55), C(55), C(54), C(53), C(53), C(52), C(51),
    C(51), C(50), C(50), C(49), C(49), C(48), C(47), C(47), C(46), C(45), C(45), C(45), C(44), C(43), C(43), C(42),
    C(42), C(41), C(41), C(40), C(40), C(39), C(39), C(38), C(38), C(37), C(37), C(36), C(36), C(35), C(35), C(34),
    C(34), C(33), C(33), C(32), C(32), C(31), C(31), C(30), C(30), C(29), C(29), C(28), C(28), C(28), C(27), C(27),
    C(26), C(26), C(26), C(25), C(25), C(24), C(24), C(24), C(23), C(23), C(22), C(22), C(22), C(21), C(21), C(20),
    C(20), C(20), C(19), C(19), C(18), C(18), C(18), C(17), C(17), C(16), C(16), C(16), C(16), C(15), C(15), C(14),
    C(14), C(14), C(13), C(13), C(13), C(12), C(12), C(12), C(11), C(11), C(11), C(10), C(10), C(10), C(9), C(9),
    C(9), C(8), C(8), C(8), C(8), C(7), C(7), C(6), C(6), C(6), C(6), C(5), C(5), C(5), C(4), C(4),
    C(4), C(4), C(3), C(3), C(3), C(2), C(2), C(2), C(2), C(1), C(1), C(1), C(0), C(0), C(0), C(0),
#undef C
};

bool pyx_readPcxRun(FILE* f, std::uint8_t& value, int& count)
{
    int b = std::fgetc(f);
    if (b == EOF)
        return false;
    if ((b & 0xC0) == 0xC0) {
        count = b & 63;
        int v = std::fgetc(f);
        if (v == EOF)
            return false;
        value = static_cast<std::uint8_t>(v);
    } else {
        count = 1;
        value = static_cast<std::uint8_t>(b);
    }
    return true;
}

void pyx_loadPCX(const char* name, std::uint8_t** pixels, std::uint8_t** palette, int skipDepth,
                 std::size_t maxPixels)
{
    const ScopedFile file(pyx_fopen(name, "rb"));
    FILE* f = file.get();
    if (!f)
        pyx_fatalErrorf("Impossible d'ouvrir le ficher %s\n", name);
    std::uint8_t h[128];
    if (std::fread(h, 1, sizeof h, f) != sizeof h)
        pyx_fatalErrorf("Erreur in pyx_loadPCX- %s n'est pas un fichier PCX complet\n", name);
    if (h[3] != 8 && !skipDepth)
        pyx_fatalError("Erreur in pyx_loadPCX- Cette image n'est pas en 256 couleurs\n");
    auto w16 = [&h](int at) { return static_cast<int>(h[at] | (h[at + 1] << 8)); };
    int xmin = w16(4), ymin = w16(6), xmax = w16(8), ymax = w16(10);
    int w = xmax - xmin + 1, hgt = ymax - ymin + 1;
    if (w <= 0 || hgt <= 0)
        pyx_fatalErrorf("Erreur in pyx_loadPCX- %s : taille d'image invalide\n", name);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::size_t total = std::size_t(w) * std::size_t(hgt);
    if (!*pixels) {
        // A run of two bytes gives at most 63 pixels: a header that claims
        // more than 32 pixels for each byte after it is damaged, and is
        // refused before its size is allocated.
        if (size < 128 || total / 32 > static_cast<std::size_t>(size - 128))
            pyx_fatalErrorf("Erreur in pyx_loadPCX- %s : taille d'image invalide\n", name);
        *pixels = static_cast<std::uint8_t*>(std::calloc(total, 1));
        if (!*pixels)
            pyx_fatalErrorf("Impossible d'allocationner surfaceBuffer pour %s\n", name);
        maxPixels = total;
    }
    // Each line holds bytes-per-line pixels, of which the picture keeps the
    // first w: tools pad a line to an even length, so an odd width has a
    // byte more per line than it shows. A header whose bytes-per-line is
    // smaller than the width is taken to mean lines of w pixels.
    const int bytesPerLine = std::max(w16(66), w);
    // Runs follow each other across lines; a run past the end of the buffer
    // is cut, and a file that ends early leaves the rest of the image as it
    // was.
    std::uint8_t* out = *pixels;
    const std::size_t limit = total < maxPixels ? total : maxPixels;
    std::fseek(f, 128, SEEK_SET);
    int row = 0, x = 0;
    while (row < hgt) {
        std::uint8_t v;
        int count;
        if (!pyx_readPcxRun(f, v, count))
            break;
        for (int i = 0; i < count && row < hgt; ++i) {
            const std::size_t at = std::size_t(row) * std::size_t(w) + std::size_t(x);
            if (x < w && at < limit)
                out[at] = v;
            if (++x == bytesPerLine) {
                x = 0;
                ++row;
            }
        }
    }
    if (!*palette) {
        *palette = static_cast<std::uint8_t*>(std::calloc(768, 1));
        if (!*palette)
            pyx_fatalErrorf("Impossible d'allocationner la palette pour %s\n", name);
    }
    if (size >= 128 + 768) {
        std::fseek(f, -768, SEEK_END);
        if (std::fread(*palette, 1, 768, f) != 768)
            std::memset(*palette, 0, 768);
    }
}

void pyx_buildFogTable(RawTexture& tex)
{
    if (!tex.fogTable) {
        tex.fogTable = static_cast<Pixel15*>(std::malloc(kTableBytes));
        if (!tex.fogTable)
            pyx_fatalError("malloc failure - fogTable in pyx_buildFogTable\n");
        if (S)
            S->memTrack += static_cast<unsigned>(kTableBytes);
    }
    const float fr = E.clearRed, fg = E.clearGreen, fb = E.clearBlue;
    for (int c = 0; c < 256; ++c) {
        const float r = tex.palette[3 * c], g = tex.palette[3 * c + 1], b = tex.palette[3 * c + 2];
        Pixel15* row = tex.fogTable + c * 256;
        for (int j = 0; j < 256; ++j) {
            const float l = 1.0f - pyx_fogCurve[j];
            const int red = static_cast<int>(r + (fr - r) * l);
            const int green = static_cast<int>(g + (fg - g) * l);
            const int blue = static_cast<int>(b + (fb - b) * l);
            row[j] = rgb15(red, green, blue);
        }
    }
}

void pyx_buildFadeTable(RawTexture& tex)
{
    if (!tex.fogTable) {
        tex.fogTable = static_cast<Pixel15*>(std::malloc(kTableBytes));
        if (!tex.fogTable)
            pyx_fatalError("malloc failure - fogTable in pyx_buildFadeTable\n");
    }
    for (int c = 0; c < 256; ++c) {
        const float r = tex.palette[3 * c], g = tex.palette[3 * c + 1], b = tex.palette[3 * c + 2];
        Pixel15* row = tex.fogTable + c * 256;
        row[0] = 0;
        for (int k = 1; k < 256; ++k) {
            const float f = static_cast<float>(256 - k) * 0.00390625f;
            row[k] = rgb15(static_cast<int>(r * f), static_cast<int>(g * f), static_cast<int>(b * f));
        }
    }
}

void pyx_loadPcxTexture(int rgb, RawTexture& tex, const char* name)
{
    tex.width = tex.height = 256;
    tex.palette = static_cast<std::uint8_t*>(std::malloc(768));
    if (!tex.palette)
        pyx_fatalError("Erreur dans pyx_loadPcxTexture :\n   Palette malloc failure\n");
    FreeOnExit paletteGuard{tex.palette};
    std::uint8_t* pixels = rgb ? nullptr : tex.texels8;
    FreeOnExit decoded{nullptr};
    if (rgb) {
        // Our own buffer of the texture's size: a larger image is cut to it.
        decoded.p = std::calloc(kTexels, 1);
        if (!decoded.p)
            pyx_fatalErrorf("Impossible d'allocationner surfaceBuffer pour %s\n", name);
        pixels = static_cast<std::uint8_t*>(decoded.p);
    }
    pyx_loadPCX(name, &pixels, &tex.palette, 0, kTexels);
    if (rgb)
        toRgb555(tex, pixels);
    else
        pyx_buildFogTable(tex);
    tex.palette = nullptr;  // released by its guard
}

void pyx_loadGpkTexture(int rgb, RawTexture& tex, const char* name)
{
    tex.width = tex.height = 256;
    std::uint8_t* pixels = nullptr;
    tex.palette = nullptr;
    pyx_loadPackedRaw_8bpp(&tex.palette, &pixels, name, kTexels);
    FreeOnExit paletteGuard{tex.palette}, pixelGuard{pixels};
    if (rgb) {
        toRgb555(tex, pixels);
    } else {
        std::memcpy(tex.texels8, pixels, kTexels);
        pyx_buildFogTable(tex);
    }
    tex.palette = nullptr;  // palette and pixels released by their guards
}
