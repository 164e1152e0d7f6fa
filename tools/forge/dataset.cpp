// dataset.cpp: file naming for the data set, the overlay font and the scripts.
#include "tools/forge/dataset.h"

#include "engine/progress.h"
#include "formats/picture_writer.h"
#include "formats/script_writer.h"
#include "tools/forge/font.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace forge {
namespace fs = std::filesystem;

// Reads in binary mode so the bytes come back unchanged, streaming the whole buffer through rdbuf;
// a file that cannot be opened throws runtime_error with the path in its message.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot open " + path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Maps a show name to a file under root: backslashes become slashes and letters become lower case,
// so "pyxdata\\font4x7.raw" becomes root/pyxdata/font4x7.raw. Parent folders are created, and the
// relative name is appended to written on every call, so the same name given twice is counted
// twice.
std::string Output::path(const std::string& showName) {
    std::string rel = showName;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    // tolower gets an unsigned char because passing it a negative char value is undefined.
    std::transform(rel.begin(), rel.end(), rel.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const fs::path full = fs::path(root) / rel;
    fs::create_directories(full.parent_path());
    written.push_back(rel);
    showProgress(std::to_string(written.size()) + " files, " + rel);
    return full.string();
}

void Output::showProgress(const std::string& what, bool now) {
    // Does nothing without a progress line; otherwise it shows only when the line reports due or
    // when now is set.
    if (!progress || !(now || progress->due())) return;
    progress->show("pyx-forge: " + stage + ", " + pyx_clockText(progress->elapsed()) + ": " + what);
}

// Lays all 98 glyphs side by side: 98 cells of 5 columns make 490, each cell being 4 ink columns
// and one blank column.
void writeFont(Output& out) {
    // 7 rows of 490 pixels: glyph cell c - 32 at column 5 (c - 32), ink 250.
    std::vector<uint8_t> px(7 * 490, 0);
    for (int code = kFontFirst; code <= kFontLast; ++code)
        for (int row = 0; row < 7; ++row) {
            const uint8_t bits = glyphRow(code, row);
            // Bit 3 is the leftmost pixel, so column 0 tests mask 8 and column 3 tests mask 1.
            for (int col = 0; col < 4; ++col)
                if (bits & (8 >> col)) px[size_t(row * 490 + (code - kFontFirst) * 5 + col)] = 250;
        }
    pic::Palette pal{};
    // Grey ramp with entry i = (i, i, i), so ink 250 appears as near white on black 0.
    for (int i = 0; i < 256; ++i) pal[size_t(3 * i)] = pal[size_t(3 * i + 1)] = pal[size_t(3 * i + 2)] = uint8_t(i);
    pic::saveRaw(out.path("pyxdata\\font4x7.raw"), pal, px);
}

void writeScripts(Output& out) {
    // Goes through path like every other file, so the name is stored lower case as pyx.ini.
    pic::saveFile(out.path("PYX.INI"), script::initScript("SOFT", "scenes\\final2\\final2c.tex", 1, "vorn-1.xm"));
}

}  // namespace forge
