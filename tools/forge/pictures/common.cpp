// common.cpp: saving and small helpers shared by the picture writers.
#include "tools/forge/pictures/common.h"

#include <filesystem>

namespace forge {

namespace pics {

void save15(Output& out, const std::string& name, const Canvas& c) {
    pic::saveGpk15(out.path(name), toRgb555(c));
    // The preview takes the text after the last backslash, cut at the first dot:
    // "datas\\funda.gpk" gives "funda". With no backslash, npos + 1 wraps to 0 and the whole name
    // is kept.
    std::string base = name.substr(name.find_last_of('\\') + 1);
    preview(out, base.substr(0, base.find('.')), c);
}

void preview(Output& out, const std::string& base, const Canvas& c) {
    // An empty preview directory turns previews off.
    if (out.preview.empty()) return;
    std::filesystem::create_directories(out.preview);
    savePng(c, out.preview + "/" + base + ".png");
}

float hash01(int x, int y, uint32_t seed) {
    // Wrapping uint32 multiplies and xor-shifts; the low 24 bits over 2^24 give a value in [0, 1),
    // never 1.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xFFFFFF) / 16777216.0f;
}

void paste(Canvas& dst, const Canvas& src, int x, int y) {
    // Pixels outside dst are skipped, so src may overhang any edge.
    for (int j = 0; j < src.h; ++j)
        for (int i = 0; i < src.w; ++i)
            if (x + i >= 0 && y + j >= 0 && x + i < dst.w && y + j < dst.h) dst.at(x + i, y + j) = src.px[size_t(j) * size_t(src.w) + size_t(i)];
}

float typesetLines(Canvas& c, const std::vector<std::string>& lines, float top, float step, const TypeStyle& heading,
                   const TypeStyle& body) {
    float y = top;
    for (const std::string& l : lines) {
        if (!l.empty()) {
            bool lower = false;
            // Any ASCII lower-case letter makes a body line.
            for (char ch : l) lower = lower || (ch >= 'a' && ch <= 'z');
            const TypeStyle& st = lower ? body : heading;
            // A heading moves by body.size - heading.size: with body 13 and heading 14, to y - 1.
            setText(c, l, float(c.w) / 2, y + (lower ? 0.0f : body.size - st.size), st);
        }
        // Empty lines still advance y, leaving a blank row.
        y += step;
    }
    return y;
}

}  // namespace pics

}  // namespace forge
