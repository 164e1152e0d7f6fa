// common.h: what the picture writers of the show's parts share: saving a
// picture (and its preview), hashing, and the palette of type styles.
#pragma once
#include "formats/picture_writer.h"
#include "tools/forge/dataset.h"
#include "tools/forge/illustrate/layers.h"
#include "tools/forge/illustrate/march.h"
#include "tools/forge/illustrate/type.h"
#include "tools/forge/paint.h"

#include <cstdint>
#include <string>
#include <vector>

namespace forge::pics {

using namespace forge::ill;

constexpr float kPi = 3.14159265f;

// Writes the canvas as a packed RGB555 picture under its show name and, when
// previews are asked for, as PNG named after the file.
void save15(Output& out, const std::string& name, const Canvas& c);
// A preview only (for pictures stored another way).
void preview(Output& out, const std::string& base, const Canvas& c);

// 0..1 from integer coordinates.
float hash01(int x, int y, uint32_t seed);

// A copy of the canvas's rectangle, for composing a part in its own frame.
void paste(Canvas& dst, const Canvas& src, int x, int y);

// Lines centred on the canvas from `top`, `step` apart: a line without lower
// case is a heading set in `heading`, the others in `body`. Returns the y
// after the last line.
float typesetLines(Canvas& c, const std::vector<std::string>& lines, float top, float step, const TypeStyle& heading,
                   const TypeStyle& body);

void writeIntro(Output& out);
void writeParticles(Output& out);
void writeLogos(Output& out);
void writeCredits(Output& out);
void writeFan(Output& out);
void writeRipple(Output& out);
void writeHeads(Output& out);
void writeIncubator(Output& out);
void writeSerial(Output& out);
void writeSphere(Output& out);
void writeTunnel(Output& out);
void writeAccess(Output& out);
void writeMixed(Output& out);
void writeIntro4(Output& out);
void writeNewScene(Output& out);
void writeEndScroll(Output& out);

}  // namespace forge::pics
