// script_writer.cpp: initialisation and scene scripts as word lists.
#include "formats/script_writer.h"

#include <cstdio>
#include <stdexcept>

namespace script {
namespace {

// Returns the token unchanged only when it is 1 to 79 characters long and contains no space, tab,
// CR or LF, so every script line splits back into one key and one value at its first blank. An
// empty name, an 80-character name or "my file" throws, and the message names the field and the
// word.
std::string word(const std::string& w, const char* what) {
    if (w.empty() || w.size() > 79 || w.find_first_of(" \t\r\n") != std::string::npos)
        throw std::invalid_argument(std::string("script: bad ") + what + " '" + w + "'");
    return w;
}

// Prints the float with four decimals through snprintf, so 512000.0f becomes "512000.0000" and
// 40.0f becomes "40.0000".
std::string real(float f) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", double(f));
    return b;
}

}  // namespace

// Four KEY value lines follow a comment line, each ending in CRLF. midasMode is printed as a plain
// integer with no range check, while the three names must pass word().
std::string initScript(const std::string& device, const std::string& textureScript, int midasMode,
                       const std::string& xmName) {
    std::string o = "/* PYX initialisation script */\r\n";
    o += "RENDER_DEVICE " + word(device, "device") + "\r\n";
    o += "TEXTURE_SCRIPT " + word(textureScript, "texture script") + "\r\n";
    o += "MIDAS_MODE " + std::to_string(midasMode) + "\r\n";
    o += "XM_NAME " + word(xmName, "module name") + "\r\n";
    return o;
}

std::string sceneScript(const SceneScript& s) {
    std::string o = "/* scene script: scene, track, textures, frame rate, halos */\r\n";
    o += "SCENE_NAME " + word(s.sceneName, "scene name") + "\r\n";
    o += "SECTOR_TRACK " + word(s.sectorTrack, "track name") + "\r\n";
    o += "VERSION 13\r\n";
    o += "FRAME_RATE " + std::to_string(s.frameRate) + "\r\n";
    if (s.fog) {
        o += "FOG YES\r\nFOG_DISTANCE " + real(s.fogDistance) + "\r\n";
        o += "FOG_COLOR " + std::to_string(s.fogColor[0]) + " " + std::to_string(s.fogColor[1]) + " " +
             std::to_string(s.fogColor[2]) + "\r\n";
    } else {
        o += "FOG NO\r\n";
    }
    o += "COMPRESSION " + std::string(s.compressed ? "1" : "0") + "\r\n";
    o += "DIRECTORY " + word(s.directory, "directory") + "\r\n\r\n";
    // The lines after RENDER_TYPE depend on the type. Type 1 adds a COLOR line. Any type above 1
    // adds FILE file. Types 8, 9, 12 and 13 also add FILE file2, so type 9 needs both names to be
    // valid words.
    for (const Material& m : s.materials) {
        o += "MATERIAL " + word(m.name, "material name") + "\r\n    RENDER_TYPE " + std::to_string(m.renderType) + "\r\n";
        const int t = m.renderType;
        if (t > 1) o += "    FILE " + word(m.file, "texture file") + "\r\n";
        if (t == 8 || t == 9 || t == 12 || t == 13) o += "    FILE " + word(m.file2, "second texture file") + "\r\n";
        if (t == 1)
            o += "    COLOR " + std::to_string(m.color[0]) + " " + std::to_string(m.color[1]) + " " +
                 std::to_string(m.color[2]) + "\r\n";
    }
    o += "\r\n";
    for (const std::string& l : s.lensTextures) o += "LENS_TEXTURE " + word(l, "halo texture") + "\r\n";
    for (const LensBlock& b : s.lights) {
        // Each halo block is checked before any of its lines are appended. A throw discards the
        // whole partly built string, so no half-written script is returned.
        if (b.frames.empty()) throw std::invalid_argument("script: a halo without frames");
        for (int f : b.frames)
            if (f < 0 || size_t(f) >= s.lensTextures.size()) throw std::invalid_argument("script: halo frame beyond the halo textures");
        if (b.speed < 1) throw std::invalid_argument("script: halo speed below 1");
        o += "\r\nOMNI_LIGHT " + word(b.light, "light name") + "\r\n";
        o += "    FUNCTION " + std::string(b.used ? "LENS" : "NOT_USED") + "\r\n";
        o += "    RADIUS1 " + real(b.radius1) + "\r\n    RADIUS2 " + real(b.radius2) + "\r\n";
        o += "    SCALE_X " + real(b.scaleX) + "\r\n    SCALE_Y " + real(b.scaleY) + "\r\n";
        // NBR_FRAME holds the count, and LENS_MAP lists the frame indices on the same line, each
        // preceded by a space. Frames {0, 2} give "NBR_FRAME 2" and "LENS_MAP 0 2".
        o += "    NBR_FRAME " + std::to_string(b.frames.size()) + "\r\n    LENS_MAP";
        for (int f : b.frames) {
            o += ' ';
            o += std::to_string(f);
        }
        o += "\r\n    SPEED " + std::to_string(b.speed) + "\r\n";
    }
    return o;
}

}  // namespace script
