// overlay.h: the 5 x 7 bitmap font and the diagnostic overlay (Backspace).
#pragma once

// Loads "pyxdata\font4x7.raw" (a raw picture of 7 rows of 490 pixels, ink
// 250) and sets overlayEnabled; without the file the overlay stays off.
void pyx_loadFont();
// Frees the font if it was loaded; the overlay is off afterwards.
void pyx_freeFont();

// Draws text into frameBuffer from text cell (column, row): cell k of the text
// covers pixels 5 * (column + k) .. +4, 7 * row .. +6, white ink (FFFFh) on
// black, opaque. Codes outside 32..127 leave their cell untouched. A cell that
// would not lie wholly inside the frame is not drawn. Nothing without a font.
void pyx_drawText(int column, int row, const char* text);

// The overlay lines (video mode, frame, faces, vbl, memory, time, music),
// when the font is loaded and the software device runs. Resets vblCount.
void pyx_drawOverlay();

// Writes value in the given base (2..36) with the digits 0-9a-z, no leading
// zeros; base 10 negatives get a '-', other bases show the value's bits as
// unsigned. Returns out.
char* pyx_formatNumber(int value, char* out, int base);
