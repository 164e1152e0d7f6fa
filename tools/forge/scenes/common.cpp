// common.cpp: the scene list, the visibility tracks measured by the engine's
// sector mode, and the older simple scene builder's writer.
//
// The tracks are first written marking every object visible at every step (a
// conservative table with the scene's exact object and step counts); when the
// engine is at hand, precalculateTracks replaces them with the tables its sector
// mode measures.
#include "tools/forge/scenes/common.h"

#include "engine/progress.h"
#include "formats/picture_writer.h"
#include "formats/tdf_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace forge {
namespace legacy {
namespace {

// The textures a scene script can name, by the key its materials give. Each
// scene has its own copies, named after its folder: the 3dfx device finds a
// texture as 3df\NAME.3DF whatever the script's DIRECTORY, so names must not
// repeat across scenes.
struct TextureKind {
    const char* key;       // as the materials give it
    const char* suffix;    // follows the scene's four-letter prefix in the file names
    Rgb dark, light;       // the palette's two ends
};
const TextureKind kTextures[] = {
    {"stone", "ston", {0.1f, 0.08f, 0.12f}, {0.8f, 0.7f, 0.6f}},
    {"chrome", "chrm", {0.05f, 0.05f, 0.2f}, {0.9f, 0.95f, 1.0f}},
    {"tiles", "tile", {0.1f, 0.0f, 0.1f}, {0.9f, 0.5f, 0.3f}},
    {"halo", "halo", {0, 0, 0}, {1.0f, 0.9f, 0.7f}},
};

// A 256 x 256 texture of a scene: the PCX in its directory, and the same
// picture in RGB565 with all its levels down to 1 x 1 for the 3dfx device.
void texture(Output& out, const std::string& dir, const std::string& name, int kind) {
    const TextureKind& k = kTextures[kind];
    pic::Palette pal{};
    for (int i = 0; i < 256; ++i) {
        const Rgb c = mix(k.dark, k.light, float(i) / 255.0f);
        pal[size_t(3 * i)] = uint8_t(std::clamp(c.r, 0.0f, 1.0f) * 255);
        pal[size_t(3 * i + 1)] = uint8_t(std::clamp(c.g, 0.0f, 1.0f) * 255);
        pal[size_t(3 * i + 2)] = uint8_t(std::clamp(c.b, 0.0f, 1.0f) * 255);
    }
    std::vector<uint8_t> px(65536);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float dx = float(x) - 128, dy = float(y) - 128, r = std::sqrt(dx * dx + dy * dy) / 128;
            float v = 0;
            switch (kind) {
                case 0: v = fbm(float(x) / 32, float(y) / 32, 5, 5, 8); break;                                 // stone
                case 1: v = std::clamp(1.0f - r, 0.0f, 1.0f) * 0.8f + 0.2f * fbm(float(x) / 16, float(y) / 16, 6, 3, 16); break;  // chrome
                case 2: v = ((x / 32 + y / 32) % 2 ? 0.8f : 0.3f) + 0.15f * fbm(float(x) / 8, float(y) / 8, 7, 2, 32); break;   // tiles
                default: v = std::pow(std::clamp(1.0f - r, 0.0f, 1.0f), 2.2f); break;                           // halo
            }
            px[size_t(y * 256 + x)] = uint8_t(std::clamp(v, 0.0f, 1.0f) * 255);
        }
    const std::string card = "3df\\" + name + ".3DF";
    std::string rel = card;
    for (char& c : rel) c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
    if (std::find(out.written.begin(), out.written.end(), rel) != out.written.end())
        throw std::logic_error("forge: two scenes name their texture " + name);
    pic::saveFile(out.path(dir + name + ".pcx"), pic::pcx(256, 256, px, pal));
    std::vector<uint16_t> texels(px.size());
    for (size_t i = 0; i < px.size(); ++i) {
        const uint8_t* c = &pal[3 * size_t(px[i])];
        texels[i] = tdf::pack565(c[0], c[1], c[2]);
    }
    pic::saveFile(out.path(card), tdf::rgb565(256, texels, 1));
}

}  // namespace

// Writes the scene, its script, track and textures. The materials name their
// textures by key ("stone"); the script and the files give the scene's own
// names: the first four letters of its folder and the kind ("ventston").
void finish(Output& out, const SceneFiles& f, Builder& b, const std::vector<script::Material>& mats,
            const std::vector<script::LensBlock>& lights, bool fog) {
    const std::string folder = f.dir.substr(0, f.dir.size() - 1);
    const std::string prefix = folder.substr(folder.rfind('\\') + 1, 4);
    std::vector<bool> used(std::size(kTextures), false);
    const auto named = [&](const std::string& key) {
        if (key.empty()) return key;
        for (size_t k = 0; k < std::size(kTextures); ++k)
            if (key == kTextures[k].key) {
                used[k] = true;
                return prefix + kTextures[k].suffix;
            }
        throw std::invalid_argument("forge: no texture '" + key + "'");
    };
    w3ds::save(b.sc, out.path(f.file3ds));
    script::SceneScript s;
    s.sceneName = f.file3ds;
    s.sectorTrack = f.track.empty() ? "NONE" : f.track;
    s.directory = f.dir;
    s.compressed = false;
    s.materials = mats;
    for (script::Material& m : s.materials) {
        m.file = named(m.file);
        m.file2 = named(m.file2);
    }
    s.fog = fog;
    s.fogDistance = 3000;
    if (!lights.empty()) s.lensTextures = {named("halo")};
    s.lights = lights;
    pic::saveFile(out.path(f.tex), script::sceneScript(s));
    if (!f.track.empty()) {
        int objects = 0;
        for (const auto& o : b.sc.objects) objects += o.camera ? 2 : 1;   // a camera brings its target
        std::vector<std::vector<uint8_t>> flags(size_t(objects), std::vector<uint8_t>(f.frames, 1));
        pic::saveFile(out.path(f.track), pic::gzip(pic::track(flags)));
    }
    for (size_t k = 0; k < std::size(kTextures); ++k)
        if (used[k]) texture(out, f.dir, prefix + kTextures[k].suffix, int(k));
}

script::Material mat(const std::string& name, int type, const std::string& file) {
    script::Material m;
    m.name = name;
    m.renderType = type;
    m.file = file;
    return m;
}


void addMaterials(Builder& b) {
    b.sc.addMaterial("stone");
    b.sc.addMaterial("chrome");
    b.sc.addMaterial("tiles");
}

std::vector<script::Material> materials() {
    return {mat("stone", 3, "stone"), mat("chrome", 4, "chrome"), mat("tiles", 3, "tiles")};
}

}  // namespace legacy

bool precalculateTracks(Output& out, const std::string& pyx) {
    namespace fs = std::filesystem;
    const struct { const char* tex; const char* track; } tracked[] = {
        {"scenes\\intro\\introm27.tex", "SCENES\\INTRO\\INTROM27.GPK"},
        {"scenes\\vent\\ventil2b.tex", "SCENES\\vent\\ventil2b.gpk"},
        {"scenes\\acces\\accesa2.tex", "scenes\\acces\\accesa3.gpk"},
        {"scenes\\final2\\final2c.tex", "scenes\\final2\\final2cc.gpk"},
        {"scenes\\nouvo\\nouvoa2.tex", "scenes\\nouvo\\nouvoa2.gpk"},
    };
    const fs::path root(out.root);
    bool all = true;
    int done = 0;
    for (const auto& t : tracked) {
        out.showProgress(std::string(t.tex) + " (" + std::to_string(++done) + " of " + std::to_string(std::size(tracked)) + ")", true);
        pic::saveFile((root / "forge-sector.ini").string(), script::initScript("SOFT", t.tex, 0, "vorn-1.xm"));
        fs::remove(root / "PRECA.TRK");
        const std::string cmd = "cd '" + out.root + "' && '" + pyx + "' -sector --headless -ns -ini forge-sector.ini </dev/null >/dev/null 2>&1";
        const int rc = std::system(cmd.c_str());
        std::ifstream f(root / "PRECA.TRK", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string table = ss.str();
        // Keep the table only when it has the counts of the conservative one.
        std::string rel = t.track;
        for (char& c : rel) c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
        gzFile old = gzopen((root / rel).string().c_str(), "rb");
        char counts[8] = {};
        const bool haveOld = old && gzread(old, counts, 8) == 8;
        if (old) gzclose(old);
        if (rc != 0 || table.size() < 8 || !haveOld || table.compare(0, 8, std::string(counts, 8)) != 0) {
            if (out.progress) out.progress->clear();
            std::fprintf(stderr, "pyx-forge: the sector mode gave no usable table for %s; keeping every object visible\n", t.tex);
            all = false;
            continue;
        }
        pic::saveFile((root / rel).string(), pic::gzip(table));
    }
    fs::remove(root / "forge-sector.ini");
    fs::remove(root / "PRECA.TRK");
    return all;
}

void writeScenes(Output& out) {
    writeCreditsScene(out);
    writeFanScene(out);
    writeHeadsScene(out);
    writeIncubatorScene(out);
    writeEyeScene(out);
    writeTunnelScene(out);
    writeAccessScene(out);
    writeFinalScene(out);
    writeNouvoScene(out);
}

}  // namespace forge
