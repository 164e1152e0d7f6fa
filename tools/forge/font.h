// font.h: the forge's own 4 x 7 pixel font, for the overlay font file and for
// the text set in the show's pictures.
#pragma once
#include <cstdint>

namespace forge {

constexpr int kFontFirst = 32, kFontLast = 129;   // 98 glyphs
// Row r (0..6) of a glyph as four bits, bit 3 the leftmost pixel. Codes outside
// the font give a blank glyph.
uint8_t glyphRow(int code, int row);

}  // namespace forge
