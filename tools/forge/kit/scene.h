// scene.h: a set: the objects, materials, textures, lights and camera of one
// of the show's 3D scenes, written as the engine reads them (the .3DS file,
// the texture script with its lens-flare blocks, a PCX and a .3DF copy of
// every texture, and the visibility track when the part has one).
//
//   kit::Set set({"scenes\\vent\\", "scenes\\vent\\ventil2b.3ds", "scenes\\vent\\ventil2b.tex",
//                 "SCENES\\vent\\ventil2b.gpk", 2912}, "vent");
//   set.bounds = {{-500, -500, 0}, {500, 500, 400}};        // the camera stays inside
//   set.lighting.lights.push_back({{0, -150, 300}, paint::hex(0xffe0b0), 1.5f, 500});
//   paint::Baker& hub = set.texture("hub");                 // a 256 x 256 texture "venthub"
//   set.material("hubmetal", kit::PERSPECTIVE, "hub");
//   kit::Mesh m = kit::lathe({{0, 0}, {30, 0}, {30, 20}, {0, 30}}, 24);
//   m.fitUv({0, 0, 1, 0.5f});
//   set.object("hub", m, "hubmetal", kit::spin({0, 0, 80}, {}, {1, 0, 0}, 0.3f))
//      .bake([&](const paint::Texel& t) { return paint::metal(t.u * 4, t.v * 4, pal, 1); });
//   set.camera.add(0, 2912, kit::orbit({0, 0, 80}, 300, 60, 0, 6.28f, 50));
//   set.flare("lamp", {0, 200, 300}, {60, 1, 1});             // an omni light with a halo
//   set.write(out);
//
// The 3dfx card holds 4 MB of textures and takes memory back only from the
// end: a 256 x 256 RGB565 texture with its levels takes 171 KB there, an
// RGB332 one (cardCompact) 85 KB. The card reads texture coordinates in
// texels of a texture's largest level, so a copy smaller than 256 would
// repeat across the face: keep cardSize at 256. The first module's two
// scenes share the card; in the second module the incubator, eye, head and
// tunnel scenes stay on it together (compact, 2.5 MB) and the access, final
// and new scenes come one at a time beside them: about nine RGB565
// textures each. The forge's tests add it up.
//
// Baking happens when .bake is called, with the object placed as at frame 0
// (or the frame given): set the lighting before adding objects. Environment-mapped and glow
// materials paint their texture directly (set.texture(key).canvas, or
// paint::studioEnvironment / paint::haloPicture into it).
#pragma once
#include "formats/script_writer.h"
#include "tools/forge/kit/anim.h"
#include "tools/forge/kit/geom.h"
#include "tools/forge/paint/bake.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace forge {
struct Output;
}

namespace kit {

// Render types a material can ask for.
enum RenderType {
    WIRE = 0, FLAT = 1, AFFINE = 2, PERSPECTIVE = 3, ENV = 4, ADD = 5, ADD_PERSPECTIVE = 6, ADD_ENV = 7,
    TEXTURE_ENV = 8, MASK = 12, MASK_PERSPECTIVE = 13, TEXTURED_WIRE = 50,
};

struct SceneFiles {
    std::string dir;                     // "scenes\\vent\\"
    std::string file3ds, tex, track;     // names as the show gives them ("" track: NONE)
    int frames = 0;
};

// Where the camera may stand: a box, and within maxRadius of center when
// maxRadius is set (a dome, a tube).
struct Bounds {
    Vec lo{-1e6f, -1e6f, -1e6f}, hi{1e6f, 1e6f, 1e6f};
    float maxRadius = 0;
    Vec center{};
    bool contains(Vec p) const {
        return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z &&
               (maxRadius <= 0 || length(p - center) <= maxRadius);
    }
};

class Set;

// A placed object; bake() lights its texture with the object standing as at
// `frame` (one where it is in its place, for an object that comes in later).
struct Placed {
    Set* set;
    size_t index;
    Placed& bake(const paint::Painter& painter, int frame = 0);
};

struct HaloSpec {
    float radius = 60;
    float scaleX = 1, scaleY = 1;
    std::vector<int> frames = {0};   // which halo pictures it cycles through
    int speed = 1;
    bool used = true;
};

class Set {
public:
    Set(SceneFiles files, const std::string& prefix);

    paint::Lighting lighting;
    Bounds bounds;                     // the camera's eye must stay inside
    Shots camera;
    bool fog = false;
    float fogDistance = 3000;
    int fogColor[3] = {0, 0, 0};
    int cardSize = 256;                // side of the .3DF copies (the card's memory is small)
    bool cardCompact = false;          // .3DF copies in RGB332 at 256: half the memory of RGB565
    int keyStep = 0;                   // frames between keys (0: as dense as the key limit allows)

    // A texture of the set; key: up to four letters, the file is prefix + key.
    paint::Baker& texture(const std::string& key);
    // Materials in the order the script lists them; files are texture keys.
    void material(const std::string& name, int renderType, const std::string& file = "", const std::string& file2 = "",
                  paint::Rgb flat = {});
    // An object: mesh around its pivot (the origin), a material, and its pose
    // through time (null: still at the origin).
    Placed object(const std::string& name, Mesh mesh, const std::string& material, PoseFn pose = nullptr);
    // An omni light with a halo; halo() names the halo pictures. With a
    // motion the light goes where the motion takes it (pos is then unused).
    void flare(const std::string& name, Vec pos, HaloSpec halo, const PoseFn& motion = nullptr);
    // A halo picture (key up to four letters).
    forge::Canvas& halo(const std::string& key);

    // Counts, for the writer's checks and the tests.
    size_t faceCount() const;
    // The mesh of an object placed as at a frame.
    Mesh placed(const std::string& name, int frame) const;

    // Everything to the data set.
    void write(forge::Output& out);

    struct Object {
        std::string name;
        Mesh mesh;
        std::string material;
        PoseFn pose;
    };
    struct Flare {
        std::string name;
        Vec pos;
        HaloSpec halo;
        PoseFn motion;
    };
    const std::vector<Object>& objects() const { return objects_; }
    const SceneFiles& files() const { return files_; }

private:
    friend struct Placed;
    void checkUnique(const std::string& name) const;
    SceneFiles files_;
    std::string prefix_;
    std::vector<Object> objects_;
    std::vector<script::Material> materials_;
    std::vector<std::pair<std::string, std::unique_ptr<paint::Baker>>> textures_;
    std::vector<std::pair<std::string, std::unique_ptr<forge::Canvas>>> halos_;
    std::vector<Flare> flares_;
};

// Writes one 256 x 256 texture as the PCX the software device reads and the
// RGB565 .3DF copy (side cardSize, with its smaller levels) the 3dfx device
// reads. Throws when another scene already wrote a texture of that name.
void writeTexture(forge::Output& out, const std::string& dir, const std::string& name, const forge::Canvas& picture,
                  int cardSize);

// The same; with compact set the .3DF copy is RGB332 at 256 (half the card
// memory of RGB565, coarser colours) whatever cardSize says.
void writeTexture(forge::Output& out, const std::string& dir, const std::string& name, const forge::Canvas& picture,
                  int cardSize, bool compact);

// Writes the all-visible track the sector mode later refines.
void writeTrack(forge::Output& out, const std::string& track, int objects, int frames);

}  // namespace kit
