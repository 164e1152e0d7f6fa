// scenes.cpp: the show's 3D scenes: geometry, keyframed cameras and objects,
// textures (PCX, and .3DF for the 3dfx device), the scene and texture scripts,
// and the visibility tracks.
//
// The tracks are first written marking every object visible at every step (a
// conservative table with the scene's exact object and step counts); when the
// engine is at hand, precalculateTracks replaces them with the tables its sector
// mode measures.
#include "formats/picture_writer.h"
#include "formats/script_writer.h"
#include "formats/tdf_writer.h"
#include "formats/writer_3ds.h"
#include "tools/forge/dataset.h"
#include "tools/forge/paint.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace forge {
namespace {

// Builds each of the show's 3D scenes with a Builder, which places meshes, adds spin nodes and
// keys a camera into one w3ds::Scene. finish then saves the .3ds and writes the scene script with
// each material's texture key swapped for a name of that scene's own. It also writes an
// all-visible track when the scene has one, and renders only the textures the materials named.
// writeScenes repeats this in one block per scene, and texture refuses any 3DF name already
// written so no two scenes collide. precalculateTracks needs the tracks writeScenes wrote: it runs
// the engine's sector mode for each tracked scene and swaps in the measured table only when its
// first eight bytes match the existing file's.
constexpr float kPi = 3.14159265f;
using w3ds::Vec3;

// Collects one scene. Set sc.frames before calling spin or camera, since both lay keys up to it.
struct Builder {
    w3ds::Scene sc;

    // Vertex, face and group indices are uint16_t, so a mesh must stay within 65536 vertices and
    // faces.
    w3ds::Object& mesh(const std::string& name, const std::string& material, std::vector<Vec3> v,
                       std::vector<w3ds::Face> f, std::vector<std::array<float, 2>> uv, Vec3 at) {
        // The offset is baked into the vertices, which is why every caller puts its spin node at
        // the origin.
        for (Vec3& p : v) { p.x += at.x; p.y += at.y; p.z += at.z; }
        w3ds::Object& o = sc.addMesh(name);
        o.mesh->vertices = std::move(v);
        o.mesh->faces = std::move(f);
        o.mesh->uv = std::move(uv);
        w3ds::MaterialGroup g;
        g.material = material;
        // All faces go into a single group under the one material.
        for (size_t i = 0; i < o.mesh->faces.size(); ++i) g.faces.push_back(uint16_t(i));
        o.mesh->groups.push_back(g);
        return o;
    }

    // A (nu x nv) parametric surface with wrapped seams, (u, v) in 0..1.
    w3ds::Object& surface(const std::string& name, const std::string& mat, int nu, int nv, Vec3 at,
                          const std::function<Vec3(float, float)>& f, float uvRepeat = 1) {
        std::vector<Vec3> v;
        std::vector<std::array<float, 2>> uv;
        std::vector<w3ds::Face> faces;
        // The grid has (nu+1) x (nv+1) vertices, because the seam column and row are repeated so u
        // = 1 can carry its own uv. For example nu 16, nv 10 gives 187 vertices and 320 triangles.
        for (int j = 0; j <= nv; ++j)
            for (int i = 0; i <= nu; ++i) {
                const float u = float(i) / float(nu), w = float(j) / float(nv);
                v.push_back(f(u, w));
                uv.push_back({u * uvRepeat, w * uvRepeat});
            }
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                // a is the grid corner (i, j), b is its right neighbour, c is the one a row below
                // and d is diagonal. The quad is split along a-d into a-b-d and a-d-c.
                const uint16_t a = uint16_t(j * (nu + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + nu + 1), d = uint16_t(c + 1);
                faces.push_back({a, b, d, 7});
                faces.push_back({a, d, c, 7});
            }
        return mesh(name, mat, v, faces, uv, at);
    }
    // The ring of radius R lies in the xy plane with a tube of radius r. uvRepeat 2 tiles the
    // texture twice in each direction.
    w3ds::Object& torus(const std::string& n, const std::string& m, float R, float r, Vec3 at, int nu = 24, int nv = 10) {
        return surface(n, m, nu, nv, at, [=](float u, float w) {
            const float a = u * 2 * kPi, b = w * 2 * kPi;
            return Vec3{(R + r * std::cos(b)) * std::cos(a), (R + r * std::cos(b)) * std::sin(a), r * std::sin(b)};
        }, 2);
    }
    // b runs from -pi/2 to pi/2, so the first and last rows of vertices each collapse onto a pole.
    w3ds::Object& sphere(const std::string& n, const std::string& m, float r, Vec3 at, int nu = 16, int nv = 10) {
        return surface(n, m, nu, nv, at, [=](float u, float w) {
            const float a = u * 2 * kPi, b = (w - 0.5f) * kPi;
            return Vec3{r * std::cos(b) * std::cos(a), r * std::cos(b) * std::sin(a), r * std::sin(b)};
        });
    }
    // nv is 1, so this is a single band of quads around z, centred on the origin, with no caps.
    w3ds::Object& cylinder(const std::string& n, const std::string& m, float r, float h, Vec3 at, int nu = 16) {
        return surface(n, m, nu, 1, at, [=](float u, float w) {
            const float a = u * 2 * kPi;
            return Vec3{r * std::cos(a), r * std::sin(a), (w - 0.5f) * h};
        });
    }
    // s holds half-extents, so corners sit at plus or minus s. Each face has its own four vertices
    // so it gets a full 0..1 uv square, making 24 vertices and 12 triangles.
    w3ds::Object& box(const std::string& n, const std::string& m, Vec3 s, Vec3 at) {
        std::vector<Vec3> v;
        std::vector<std::array<float, 2>> uv;
        std::vector<w3ds::Face> f;
        const int axes[6][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {1, 2, 0}, {2, 0, 1}, {2, 0, 1}};
        for (int face = 0; face < 6; ++face) {
            // On the odd (negative) face of each axis the second coordinate is mirrored, so its
            // quad runs in the opposite order to the positive one.
            const float sign = face % 2 ? -1.0f : 1.0f;
            for (int k = 0; k < 4; ++k) {
                float c[3];
                c[axes[face][0]] = (k == 1 || k == 2 ? 1.0f : -1.0f);
                c[axes[face][1]] = (k >= 2 ? 1.0f : -1.0f) * sign;
                c[axes[face][2]] = sign;
                v.push_back({c[0] * s.x, c[1] * s.y, c[2] * s.z});
                uv.push_back({k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f});
            }
            const uint16_t b = uint16_t(face * 4);
            f.push_back({b, uint16_t(b + 1), uint16_t(b + 2), 7});
            f.push_back({b, uint16_t(b + 2), uint16_t(b + 3), 7});
        }
        return mesh(n, m, v, f, uv, at);
    }

    // A spinning node for an object: one rotation key every `every` frames.
    void spin(const std::string& name, Vec3 at, Vec3 axis, float degreesPerFrame, int every = 20) {
        w3ds::Node& n = sc.addNode(w3ds::NODE_OBJECT, name);
        w3ds::PositionKey p;
        p.value = at;
        n.position.push_back(p);
        for (uint32_t f = 0; f <= sc.frames; f += uint32_t(every)) {
            w3ds::RotationKey r;
            r.frame = f;
            r.axis = axis;
            r.angle = f == 0 ? 0.0f : degreesPerFrame * float(every) * kPi / 180.0f;
            n.rotation.push_back(r);
        }
        w3ds::PositionKey s;
        s.value = {1, 1, 1};
        n.scale.push_back(s);
    }

    // A camera travelling through position(t) looking at target(t), t in 0..1.
    void camera(const std::function<Vec3(float)>& pos, const std::function<Vec3(float)>& target, float fov, int every = 40) {
        sc.addCamera("camera01", pos(0), target(0));
        sc.addNode(w3ds::NODE_CAMERA, "camera01");
        sc.addNode(w3ds::NODE_TARGET, "camera01");   // may move the nodes: take references after both adds
        // The camera node is the one added just before the target, so it sits second from last.
        w3ds::Node& c = sc.nodes[sc.nodes.size() - 2];
        w3ds::Node& t = sc.nodes[sc.nodes.size() - 1];
        // f is clamped, so the final key lands exactly on sc.frames, then the loop stops. For 1344
        // frames at 40 the keys are 0, 40, ..., 1320, 1344.
        for (uint32_t f = 0;; f += uint32_t(every)) {
            f = std::min(f, sc.frames);
            const float u = float(f) / float(sc.frames);
            w3ds::PositionKey p;
            p.frame = f;
            p.value = pos(u);
            c.position.push_back(p);
            p.value = target(u);
            t.position.push_back(p);
            if (f == sc.frames) break;
        }
        // Each camera gets one fov key and one zero roll key.
        w3ds::ScalarKey fk;
        fk.value = fov;
        c.fov.push_back(fk);
        c.roll.push_back(w3ds::ScalarKey{});
    }
};

// The textures a scene script can name, by the key its materials give. Each
// scene has its own copies, named after its folder: the 3dfx device finds a
// texture as 3df\NAME.3DF whatever the script's DIRECTORY, so names must not
// repeat across scenes.
struct TextureKind {
    const char* key;       // as the materials give it
    const char* suffix;    // follows the scene's four-letter prefix in the file names
    Rgb dark, light;       // the palette's two ends
};
// The position in this table is the `kind` passed to texture. Its cases 0, 1 and 2 draw stone,
// chrome and tiles, and anything else, such as halo, gets the default.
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
            // r is the distance from the centre scaled so the edge midpoints give 1. Chrome and
            // halo fade outward with it.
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
    // Lowered and given forward slashes before it is looked up in out.written.
    for (char& c : rel) c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
    if (std::find(out.written.begin(), out.written.end(), rel) != out.written.end())
        throw std::logic_error("forge: two scenes name their texture " + name);
    pic::saveFile(out.path(dir + name + ".pcx"), pic::pcx(256, 256, px, pal));
    std::vector<uint16_t> texels(px.size());
    // Each index is resolved through the palette to build the 565 texels, so the PCX and the 3DF
    // show the same colours.
    for (size_t i = 0; i < px.size(); ++i) {
        const uint8_t* c = &pal[3 * size_t(px[i])];
        texels[i] = tdf::pack565(c[0], c[1], c[2]);
    }
    pic::saveFile(out.path(card), tdf::rgb565(256, texels, 1));
}

// dir must end in a backslash, since finish strips the last character to find the folder. frames
// sets the length of each track row.
struct SceneFiles {
    std::string dir;        // "scenes\\vent\\"
    std::string file3ds, tex, track;   // names as the show gives them ("" track: NONE)
    uint32_t frames;
};

// Writes the scene, its script, track and textures. The materials name their
// textures by key ("stone"); the script and the files give the scene's own
// names: the first four letters of its folder and the kind ("ventston").
void finish(Output& out, const SceneFiles& f, Builder& b, const std::vector<script::Material>& mats,
            const std::vector<script::LensBlock>& lights = {}, bool fog = false) {
    const std::string folder = f.dir.substr(0, f.dir.size() - 1);
    // For "scenes\\vent\\" this gives "vent", and for "scenes\\final2\\" it gives "fina". Keys
    // then become names such as "ventston".
    const std::string prefix = folder.substr(folder.rfind('\\') + 1, 4);
    std::vector<bool> used(std::size(kTextures), false);
    // An empty key stays empty and an unknown key throws. A known key is marked used, so only
    // textures the script names get written.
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
    // An empty track name is written to the script as NONE, and no track file is made.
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
    // With lights present the lens texture is the halo, and naming it also marks it to be written.
    if (!lights.empty()) s.lensTextures = {named("halo")};
    s.lights = lights;
    pic::saveFile(out.path(f.tex), script::sceneScript(s));
    if (!f.track.empty()) {
        int objects = 0;
        // One row per object and two per camera. Each row holds f.frames bytes, all 1.
        for (const auto& o : b.sc.objects) objects += o.camera ? 2 : 1;   // a camera brings its target
        std::vector<std::vector<uint8_t>> flags(size_t(objects), std::vector<uint8_t>(f.frames, 1));
        pic::saveFile(out.path(f.track), pic::gzip(pic::track(flags)));
    }
    // Textures are written last, once named has marked every key the script uses.
    for (size_t k = 0; k < std::size(kTextures); ++k)
        if (used[k]) texture(out, f.dir, prefix + kTextures[k].suffix, int(k));
}

// file holds a texture key that finish later turns into the scene's own name.
script::Material mat(const std::string& name, int type, const std::string& file) {
    script::Material m;
    m.name = name;
    m.renderType = type;
    m.file = file;
    return m;
}

}  // namespace

// Returns false if any tracked scene keeps its conservative table. pyx is the engine to run. Each
// entry pairs a scene script with its track path as the scene is given.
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
    for (const auto& t : tracked) {
        // The ini is rewritten for each scene. PRECA.TRK is removed first, so a table left from an
        // earlier pass cannot be read as this one's.
        pic::saveFile((root / "forge-sector.ini").string(), script::initScript("SOFT", t.tex, 0, "vorn-1.xm"));
        fs::remove(root / "PRECA.TRK");
        // Runs in a POSIX shell from out.root. All output is dropped, so only the exit code and
        // PRECA.TRK are used.
        const std::string cmd = "cd '" + out.root + "' && '" + pyx + "' -sector --headless -ns -ini forge-sector.ini </dev/null >/dev/null 2>&1";
        const int rc = std::system(cmd.c_str());
        // A missing file leaves table empty, which the size check below rejects.
        std::ifstream f(root / "PRECA.TRK", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string table = ss.str();
        // Keep the table only when it has the counts of the conservative one.
        std::string rel = t.track;
        for (char& c : rel) c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
        // Decompresses the first eight bytes of the conservative track already on disk.
        gzFile old = gzopen((root / rel).string().c_str(), "rb");
        char counts[8] = {};
        const bool haveOld = old && gzread(old, counts, 8) == 8;
        if (old) gzclose(old);
        // A nonzero exit, a table under eight bytes, an unreadable old file or differing leading
        // bytes all leave the old track in place.
        if (rc != 0 || table.size() < 8 || !haveOld || table.compare(0, 8, std::string(counts, 8)) != 0) {
            std::fprintf(stderr, "pyx-forge: the sector mode gave no usable table for %s; keeping every object visible\n", t.tex);
            all = false;
            continue;
        }
        // The measured table is gzipped over the conservative one.
        pic::saveFile((root / rel).string(), pic::gzip(table));
    }
    // The ini and last table are removed whether or not any scene succeeded.
    fs::remove(root / "forge-sector.ini");
    fs::remove(root / "PRECA.TRK");
    return all;
}

void writeScenes(Output& out) {
    // Adds the same three material names that the mats entries use.
    const auto materials = [](Builder& b) {
        b.sc.addMaterial("stone");
        b.sc.addMaterial("chrome");
        b.sc.addMaterial("tiles");
    };
    const std::vector<script::Material> mats = {mat("stone", 3, "stone"), mat("chrome", 4, "chrome"), mat("tiles", 3, "tiles")};
    // Differs from mats only in the chrome and tiles render types, and only the tunnel overlay
    // uses it.
    const std::vector<script::Material> glowMats = {mat("stone", 3, "stone"), mat("chrome", 7, "chrome"), mat("tiles", 6, "tiles")};

    // Credits: a torus among orbiting cubes.
    {
        Builder b;
        // Set before any spin or camera call, and equal to the frames given to finish.
        b.sc.frames = 3584;
        materials(b);
        b.torus("ring", "chrome", 60, 18, {});
        b.spin("ring", {0, 0, 0}, {1, 0.3f, 0}, 0.4f);
        for (int i = 0; i < 8; ++i) {
            const float a = float(i) * kPi / 4;
            const std::string n = "cube" + std::to_string(i);
            // Cubes sit every 45 degrees on radius 150 with z = 20 sin 3a. For i = 1 that is about
            // (106.1, 106.1, 14.1).
            b.box(n, i % 2 ? "tiles" : "stone", {12, 12, 12}, {150 * std::cos(a), 150 * std::sin(a), 20 * std::sin(3 * a)});
            b.spin(n, {0, 0, 0}, {0, 0, 1}, 0.3f);
        }
        // Two full circles of radius 320 over the scene.
        b.camera([](float t) { const float a = t * 4 * kPi; return Vec3{320 * std::cos(a), 320 * std::sin(a), 90 + 60 * std::sin(t * 6)}; },
                 [](float) { return Vec3{0, 0, 0}; }, 50);
        finish(out, {"scenes\\intro\\", "scenes\\intro\\introm27.3ds", "scenes\\intro\\introm27.tex", "SCENES\\INTRO\\INTROM27.GPK", 3584}, b, mats);
    }
    // Fan: a hub and four blades turning.
    {
        Builder b;
        b.sc.frames = 2912;
        materials(b);
        b.cylinder("hub", "chrome", 20, 30, {});
        b.spin("hub", {0, 0, 0}, {0, 1, 0}, 9);
        for (int i = 0; i < 4; ++i) {
            const std::string n = "blade" + std::to_string(i);
            const float a = float(i) * kPi / 2;
            b.box(n, "tiles", {60, 4, 14}, {70 * std::cos(a), 0, 70 * std::sin(a)});
            b.spin(n, {0, 0, 0}, {0, 1, 0}, 9);
        }
        b.torus("cage", "stone", 150, 5, {}, 32, 6);
        // A zero rate with keys every 400 frames leaves the cage still.
        b.spin("cage", {0, 0, 0}, {1, 0, 0}, 0.0f, 400);
        b.camera([](float t) { return Vec3{60 * std::sin(t * 9), -330 + 40 * std::sin(t * 5), 30 * std::cos(t * 7)}; },
                 [](float) { return Vec3{0, 0, 0}; }, 55);
        finish(out, {"scenes\\vent\\", "scenes\\vent\\ventil2b.3ds", "scenes\\vent\\ventil2b.tex", "SCENES\\vent\\ventil2b.gpk", 2912}, b, mats);
    }
    // Heads: a chrome head with two eyes, turning.
    {
        Builder b;
        b.sc.frames = 1344;
        materials(b);
        b.sphere("head", "chrome", 80, {});
        b.spin("head", {0, 0, 0}, {0, 0, 1}, 0.8f);
        b.sphere("eyel", "tiles", 14, {-28, -70, 20});
        b.spin("eyel", {0, 0, 0}, {0, 0, 1}, 0.8f);
        b.sphere("eyer", "tiles", 14, {28, -70, 20});
        b.spin("eyer", {0, 0, 0}, {0, 0, 1}, 0.8f);
        b.camera([](float t) { return Vec3{100 * std::sin(t * 3), -300, 40 * std::sin(t * 4)}; }, [](float) { return Vec3{0, 0, 0}; }, 50);
        // No track, so the script reads NONE.
        finish(out, {"scenes\\cquche\\", "scenes\\cquche\\cquche.3ds", "scenes\\cquche\\cquche.tex", "", 1344}, b, mats);
    }
    // Incubator: three tubes, each with a turning sphere.
    {
        Builder b;
        b.sc.frames = 2016;
        materials(b);
        for (int i = 0; i < 3; ++i) {
            // Tubes at x = -110, 0 and 110.
            const float x = float(i - 1) * 110;
            b.cylinder("tube" + std::to_string(i), "stone", 35, 220, {x, 0, 0});
            b.spin("tube" + std::to_string(i), {0, 0, 0}, {0, 0, 1}, 0.0f, 500);
            b.sphere("seed" + std::to_string(i), "chrome", 22, {x, 0, 30.0f * float(i - 1)});
            b.spin("seed" + std::to_string(i), {0, 0, 0}, {0, 0, 1}, 0.0f, 500);
        }
        b.camera([](float t) { return Vec3{-200 + 400 * t, -320, 60 - 80 * t}; }, [](float t) { return Vec3{-80 + 160 * t, 0, 0}; }, 55);
        finish(out, {"scenes\\incub\\", "scenes\\incub\\incub3.3ds", "scenes\\incub\\incub3.tex", "", 2016}, b, mats);
    }
    // Eye: an eyeball looking around.
    {
        Builder b;
        b.sc.frames = 1440;
        materials(b);
        b.sphere("ball", "chrome", 100, {}, 24, 16);
        b.spin("ball", {0, 0, 0}, {0.3f, 0, 1}, 0.5f);
        b.torus("iris", "tiles", 34, 10, {0, -96, 0}, 24, 8);
        b.spin("iris", {0, 0, 0}, {0.3f, 0, 1}, 0.5f);
        b.camera([](float t) { return Vec3{40 * std::sin(t * 5), -360, 30 * std::cos(t * 3)}; }, [](float) { return Vec3{0, 0, 0}; }, 45);
        // The texture names still come from the folder, here "oeil".
        finish(out, {"scenes\\oeil\\", "SCENES\\OEIL\\OEILOPT2.3DS", "SCENES\\OEIL\\OEILOPT2.TEX", "", 1440}, b, mats);
    }
    // Tunnel overlay: additive rings that drift with the camera.
    {
        Builder b;
        b.sc.frames = 1345;
        materials(b);
        for (int i = 0; i < 3; ++i) {
            const std::string n = "halo" + std::to_string(i);
            b.torus(n, "chrome", 40.0f + 15.0f * float(i), 4, {}, 24, 6);
            b.spin(n, {0, 0, 0}, {float(i), 1, 0.5f}, 1.5f + float(i));
        }
        b.camera([](float t) { return Vec3{50 * std::sin(t * 8), -260, 20 * std::sin(t * 6)}; }, [](float) { return Vec3{0, 0, 0}; }, 55);
        finish(out, {"scenes\\env\\", "scenes\\env\\light4b.3ds", "scenes\\env\\light4b.tex", "", 1345}, b, glowMats);
    }
    // Access: a corridor of columns with two lights and halos.
    {
        Builder b;
        b.sc.frames = 3688;
        materials(b);
        for (int i = 0; i < 10; ++i) {
            for (int side = 0; side < 2; ++side) {
                const std::string n = "col" + std::to_string(i) + (side ? "r" : "l");
                // Twenty columns at y = 0 to 1440 in steps of 160, 90 either side of the axis,
                // alternating tiles and stone.
                b.cylinder(n, i % 2 ? "stone" : "tiles", 14, 200, {side ? 90.0f : -90.0f, float(i) * 160, 0});
                b.spin(n, {0, 0, 0}, {0, 0, 1}, 0.0f, 1000);
            }
        }
        b.sc.addLight("omni01", {0, 400, 80});
        b.sc.addLight("omni02", {0, 1100, 80});
        b.sc.addStillNodes();
        b.camera([](float t) { return Vec3{30 * std::sin(t * 10), -150 + 1500 * t, 20}; },
                 [](float t) { return Vec3{0, 150 + 1500 * t, 10}; }, 60);
        // One lens block per light, named as addLight names them.
        script::LensBlock l1{"omni01", true, 60, 0, 1, 1, {0}, 1}, l2{"omni02", true, 60, 0, 1.2f, 0.8f, {0}, 1};
        // The script is accesa2.tex and the track is accesa3.gpk, the same pair precalculateTracks
        // lists.
        finish(out, {"scenes\\acces\\", "scenes\\acces\\accesa3.3ds", "scenes\\acces\\accesa2.tex", "scenes\\acces\\accesa3.gpk", 3688}, b,
               mats, {l1, l2});
    }
    // Final: a spiral of spheres around a torus, with a light.
    {
        Builder b;
        b.sc.frames = 3405;
        materials(b);
        b.torus("core", "chrome", 70, 25, {});
        b.spin("core", {0, 0, 0}, {0.2f, 1, 0}, 0.7f);
        for (int i = 0; i < 16; ++i) {
            const float a = float(i) * 2 * kPi / 16;
            const std::string n = "orb" + std::to_string(i);
            // Sixteen orbs every 22.5 degrees, with every third one chrome (i = 0, 3, ..., 15).
            b.sphere(n, i % 3 ? "tiles" : "chrome", 10, {170 * std::cos(a), 170 * std::sin(a), 60 * std::sin(2 * a)}, 10, 6);
            b.spin(n, {0, 0, 0}, {0, 0, 1}, 0.5f);
        }
        b.sc.addLight("omni01", {0, 0, 150});
        b.sc.addStillNodes();
        b.camera([](float t) { const float a = t * 3 * kPi; return Vec3{380 * std::cos(a), 380 * std::sin(a), 140 * std::cos(t * 5)}; },
                 [](float) { return Vec3{0, 0, 0}; }, 55);
        finish(out, {"scenes\\final2\\", "scenes\\final2\\final2cc.3ds", "scenes\\final2\\final2c.tex", "scenes\\final2\\final2cc.gpk", 3405},
               b, mats, {script::LensBlock{"omni01", true, 90, 0, 1, 1, {0}, 1}});
    }
    // New scene: a field of cubes under a slow orbit, fogged.
    {
        Builder b;
        b.sc.frames = 3696;
        materials(b);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const std::string n = "block" + std::to_string(y * 4 + x);
                // Heights are 18 + 10 ((3x + y) mod 4), e.g. x 1, y 2 gives 28. Centres run from
                // -120 to 120.
                b.box(n, (x + y) % 2 ? "tiles" : "chrome", {18, 18, 18 + 10.0f * float((x * 3 + y) % 4)},
                      {float(x - 2) * 80 + 40, float(y - 2) * 80 + 40, 0});
                b.spin(n, {0, 0, 0}, {0, 0, 1}, 0.0f, 1000);
            }
        b.camera([](float t) { const float a = t * 2 * kPi; return Vec3{420 * std::cos(a), 420 * std::sin(a), 220}; },
                 [](float) { return Vec3{0, 0, 0}; }, 55);
        std::vector<script::Material> m = mats;
        // A copy in which chrome takes render type 3, the same as stone.
        m[1].renderType = 3;
        finish(out, {"scenes\\nouvo\\", "scenes\\nouvo\\nouvoa2.3ds", "scenes\\nouvo\\nouvoa2.tex", "scenes\\nouvo\\nouvoa2.gpk", 3696}, b, m,
               {}, false);
    }
}

}  // namespace forge
