// overlay.cpp: bitmap font loading, text drawing and the diagnostic overlay.
#include "display/overlay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/files.h"
#include "engine/state.h"
// The face count comes from the current scene's render list: its record only.
#include "scene/scene.h"

namespace {
// The font picture is one strip, 7 rows of 490 bytes; code c's cell starts at column (c - 32) * 5,
// so 'A' (65) starts at column 165.
constexpr int fontWidth = 490;  // 98 cells of 5 pixels, codes 32 upwards
constexpr int fontHeight = 7;
constexpr int fontBytes = fontWidth * fontHeight;  // 3430
constexpr long fontOffset = 800;                   // raw picture header and palette
constexpr unsigned char inkValue = 250;
constexpr int cellWidth = 5;
constexpr int cellHeight = 7;

unsigned char* font = nullptr;  // fontBytes, 1 ink / 0 background

void drawCell(int x0, int y0, unsigned code)
{
    Pixel15* frame = E.frameBuffer;
    const unsigned char* glyph = font + (code - 32) * cellWidth;
    for (int y = 0; y < cellHeight; ++y) {
        // Rows of the frame are xres pixels apart; pyx_drawText has already checked that the cell
        // lies inside the frame.
        Pixel15* dst = frame + static_cast<std::ptrdiff_t>(y0 + y) * E.xres + x0;
        const unsigned char* src = glyph + y * fontWidth;
        for (int x = 0; x < cellWidth; ++x)
            dst[x] = src[x] ? 0xFFFF : 0x0000;
    }
}
}  // namespace

void pyx_loadFont()
{
    pyx_freeFont();
    // Set first and cleared on each failure, so the overlay is on only when a font buffer exists.
    E.overlayEnabled = 1;
    font = static_cast<unsigned char*>(std::malloc(fontBytes));
    if (!font) {
        E.overlayEnabled = 0;
        return;
    }
    FILE* f = pyx_fopen("pyxdata\\font4x7.raw", "rb");
    if (!f) {
        std::free(font);
        font = nullptr;
        E.overlayEnabled = 0;
        return;
    }
    // A short file leaves the rest of the picture background.
    std::memset(font, 0, fontBytes);
    // A failed seek leaves the buffer all background, yet the overlay stays enabled.
    if (std::fseek(f, fontOffset, SEEK_SET) == 0) {
        std::size_t got = 0;
        while (got < static_cast<std::size_t>(fontBytes)) {
            const std::size_t r = std::fread(font + got, 1, fontBytes - got, f);
            if (r == 0)
                break;
            got += r;
        }
    }
    std::fclose(f);
    // Only bytes exactly equal to 250 become ink; every other value is background.
    for (int i = 0; i < fontBytes; ++i)
        font[i] = font[i] == inkValue ? 1 : 0;
}

void pyx_freeFont()
{
    // free of null does nothing, so this may run before any load; pyx_loadFont calls it first so a
    // second load does not leak.
    std::free(font);
    font = nullptr;
    E.overlayEnabled = 0;
}

void pyx_drawText(int column, int row, const char* text)
{
    if (!font || !E.frameBuffer || !text)
        return;
    const long y0 = 7L * row;
    // Row 24 gives y0 168 and needs yres of at least 175; with 240 rows, rows 0 to 33 fit.
    if (y0 < 0 || y0 + cellHeight > E.yres)
        return;
    for (long i = 0; text[i]; ++i) {
        const unsigned code = static_cast<unsigned char>(text[i]);
        const long x0 = 5L * (column + i);
        // A skipped character still uses up its cell position, so the characters after it keep
        // their columns.
        if (code < 32 || code > 127 || x0 < 0 || x0 + cellWidth > E.xres)
            continue;
        drawCell(static_cast<int>(x0), static_cast<int>(y0), code);
    }
}

char* pyx_formatNumber(int value, char* out, int base)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (base < 2 || base > 36) {
        out[0] = '\0';
        return out;
    }
    char tmp[40];
    int n = 0;
    char* p = out;
    unsigned u = static_cast<unsigned>(value);
    if (base == 10 && value < 0) {
        *p++ = '-';
        // Negating in unsigned arithmetic keeps INT_MIN valid: 0x80000000 negates to itself, which
        // prints as 2147483648.
        u = 0u - u;
    }
    do {
        tmp[n++] = digits[u % static_cast<unsigned>(base)];
        u /= static_cast<unsigned>(base);
    } while (u != 0);
    while (n > 0)
        *p++ = tmp[--n];
    *p = '\0';
    return out;
}

void pyx_drawOverlay()
{
    // Drawn only for the software device (renderDevice 0).
    if (E.overlayEnabled != 1 || E.renderDevice != 0)
        return;
    char line[128];
    std::snprintf(line, sizeof line, "PYX Engine --- Version 0.1    xres:%d yres:%d %dbpp", E.xres, E.yres, E.bpp);
    pyx_drawText(0, 0, line);
    std::snprintf(line, sizeof line, "current frame %d", E.currentFrame);
    pyx_drawText(0, 1, line);
    std::snprintf(line, sizeof line, "faces %d vbl %d", S ? S->nbrrender : 0, E.vblCount);
    pyx_drawText(0, 2, line);
    std::snprintf(line, sizeof line, "mem %d ", E.memCount);
    pyx_drawText(0, 3, line);
    // Reset after each drawing, so the next overlay shows the count since this one.
    E.vblCount = 0;

    pyx_drawText(0, 24, "time in secs    ");
    // The buffer line is reused for each number; pyx_drawText reads it before the next call
    // overwrites it. Values start past their labels: "time in secs    " covers columns 0 to 15,
    // and its value starts at 18.
    pyx_drawText(18, 24, pyx_formatNumber(E.tickCount / 70, line, 10));
    pyx_drawText(0, 25, "pattern  ");
    // Pattern and position are written in base 15, the row in base 10.
    pyx_drawText(11, 25, pyx_formatNumber(E.musicPattern, line, 15));
    pyx_drawText(0, 26, "position ");
    pyx_drawText(11, 26, pyx_formatNumber(E.musicPosition, line, 15));
    pyx_drawText(0, 27, "row      ");
    pyx_drawText(11, 27, pyx_formatNumber(E.musicRow, line, 10));
}
