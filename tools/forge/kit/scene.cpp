// scene.cpp: a set written as the engine's files.
#include "tools/forge/kit/scene.h"

#include "formats/picture_writer.h"
#include "formats/tdf_writer.h"
#include "formats/writer_3ds.h"
#include "tools/forge/dataset.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <set>
#include <stdexcept>

namespace kit {
namespace {

// Converts component for component: no change of axes happens here; write keeps the file's axes
// and leaves the engine's turn to the engine.
w3ds::Vec3 v3(Vec p) { return {p.x, p.y, p.z}; }

// For a rotation the transpose is its inverse, which is how write undoes the frame-0 turn and how
// engineEuler turns axes back.
Mat transpose(const Mat& m) { return {{m.r0.x, m.r1.x, m.r2.x}, {m.r0.y, m.r1.y, m.r2.y}, {m.r0.z, m.r1.z, m.r2.z}}; }

// The engine turns a file point (x, y, z) into (x, -z, y) and reads the three
// numbers of a rotation key as Euler angles (ax, ay, az) of the matrix
// Rz(az) Ry(ay) Rx(ax) about its own axes. This finds those angles for a
// rotation given in the file's axes.
Vec engineEuler(const Mat& q) {
    // m takes a file point (x, y, z) to (x, -z, y), the engine's axes; m q mᵀ is the same rotation
    // written in the engine's axes.
    const Mat m{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    const Mat e = m * q * transpose(m);
    // In Rz Ry Rx the bottom-left entry is -sin(ay); clamping keeps rounding just past ±1 from
    // making asin return NaN.
    const float ay = std::asin(std::clamp(-e.r2.x, -1.0f, 1.0f));
    // Row 2 holds (cos ay sin ax, cos ay cos ax) and column 0 holds (cos ay cos az, cos ay sin
    // az), so atan2 recovers ax and az while cos ay > 0.
    const float ax = std::atan2(e.r2.y, e.r2.z);
    const float az = std::atan2(e.r1.x, e.r0.x);
    return {ax, ay, az};
}

// Moves a by a whole number of turns to lie within half a turn of prev, so successive keys do not
// spin the long way round: a = -3.1, prev = 3.1 gives round(6.2 / 6.283) = 1 and 3.183.
float nearest(float a, float prev) {
    const float twoPi = 2 * kPi;
    return a + twoPi * std::round((prev - a) / twoPi);
}

// The frames that get a key: every `step`, every frame close to a cut or a
// jump, and the end.
std::vector<int> keyFrames(int frames, int step, const std::vector<int>& cuts) {
    // A set keeps the frames sorted and free of duplicates where the step and the cuts overlap.
    std::set<int> k;
    // With frames 100 and step 30 this gives 0, 30, 60, 90.
    for (int f = 0; f < frames; f += step) k.insert(f);
    // Each cut adds the seven frames c-3..c+3, clipped to 0..frames-1, so the interpolation has
    // keys on both sides of the jump.
    for (int c : cuts)
        for (int f = c - 3; f <= c + 3; ++f)
            if (f >= 0 && f < frames) k.insert(f);
    // The key at frames, one past the last frame the loops use, closes the track.
    k.insert(frames);
    return {k.begin(), k.end()};
}

// Frames at which a pose jumps: one frame's step far larger than the steps
// beside it (an object that appears, a light that wraps round its course).
// A turn counts by how far it moves points 100 units from the pivot.
std::vector<int> jumpFrames(const PoseFn& pose, int frames) {
    // d[f] is the step from frame f-1 to f and d[0] stays 0; the size of at least 1 keeps frames
    // of 0 or 1 valid, and they give no jumps.
    std::vector<float> d(size_t(std::max(frames, 1)), 0.0f);
    Pose prev = pose(0);
    for (int f = 1; f < frames; ++f) {
        const Pose p = pose(f);
        // The rows of a rotation are unit vectors, so a row that moves by δ moves a point 100
        // units out by about 100 δ; that is added to the distance the pivot moves.
        d[size_t(f)] = length(p.pos - prev.pos) +
                       100 * (length(p.rot.r0 - prev.rot.r0) + length(p.rot.r1 - prev.rot.r1) + length(p.rot.r2 - prev.rot.r2));
        prev = p;
    }
    std::vector<int> out;
    for (int f = 1; f < frames; ++f) {
        // The larger neighbouring step; the last frame has only the step before it.
        const float beside = std::max(d[size_t(f - 1)], f + 1 < frames ? d[size_t(f + 1)] : 0.0f);
        // Steps 2, 50, 3 give 50 > 10 and 50 > 12, a jump; a steady 20, 20, 20 gives none.
        if (d[size_t(f)] > 10 && d[size_t(f)] > 4 * beside) out.push_back(f);
    }
    return out;
}

// Lower case with slashes, the form in which a card's path is looked up in out.written.
std::string lower(std::string s) {
    for (char& c : s) c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The key follows the set's four-letter prefix in every texture name; isalnum gets an unsigned
// char so that bytes above 127 stay in its range.
void checkKey(const std::string& key) {
    if (key.empty() || key.size() > 4 || !std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c); }))
        throw std::invalid_argument("kit: a texture key is one to four letters or digits: '" + key + "'");
}

}  // namespace

// Looks the object's material up by name, where the first match wins, and bakes the object as
// posed at frame into that material's first texture, lit by the set's lighting; it throws when the
// material is missing or has no file.
Placed& Placed::bake(const paint::Painter& painter, int frame) {
    const Set::Object& o = set->objects_[index];
    const std::string& mat = o.material;
    const auto m = std::find_if(set->materials_.begin(), set->materials_.end(), [&](const script::Material& x) { return x.name == mat; });
    if (m == set->materials_.end() || m->file.empty()) throw std::invalid_argument("kit: object " + o.name + " has no textured material to bake into");
    set->texture(m->file).bake(set->placed(o.name, frame), set->lighting, painter);
    return *this;
}

// The prefix goes before every texture and halo key in write, in file names and in the script
// alike.
Set::Set(SceneFiles files, const std::string& prefix) : files_(std::move(files)), prefix_(prefix) {
    if (prefix_.size() != 4) throw std::invalid_argument("kit: a set's prefix has four letters");
}

// Finds the key's baker or makes it. A unique_ptr keeps the returned reference valid when later
// keys make textures_ grow.
paint::Baker& Set::texture(const std::string& key) {
    checkKey(key);
    for (auto& t : textures_)
        if (t.first == key) return *t.second;
    textures_.emplace_back(key, std::make_unique<paint::Baker>());
    return *textures_.back().second;
}

// Each halo is a 256 x 256 canvas, the only size writeTexture accepts.
forge::Canvas& Set::halo(const std::string& key) {
    checkKey(key);
    for (auto& t : halos_)
        if (t.first == key) return *t.second;
    halos_.emplace_back(key, std::make_unique<forge::Canvas>(256, 256));
    return *halos_.back().second;
}

void Set::material(const std::string& name, int renderType, const std::string& file, const std::string& file2, paint::Rgb flat) {
    script::Material m;
    m.name = name;
    m.renderType = renderType;
    m.file = file;
    m.file2 = file2;
    // Each channel is clamped to 0..1 and truncated to 0..255: 0.5 gives 127.
    m.color[0] = int(std::clamp(flat.r, 0.0f, 1.0f) * 255);
    m.color[1] = int(std::clamp(flat.g, 0.0f, 1.0f) * 255);
    m.color[2] = int(std::clamp(flat.b, 0.0f, 1.0f) * 255);
    // Registering the files here means write emits a card for each, even when nothing is baked
    // into it.
    if (!file.empty()) texture(file);
    if (!file2.empty()) texture(file2);
    materials_.push_back(m);
}

// Names may have up to ten characters and must be unique. The 65535 limit matches the 16-bit
// indices write stores. Normals are rebuilt unless there is one per vertex, and an empty pose
// becomes still({}).
Placed Set::object(const std::string& name, Mesh mesh, const std::string& material, PoseFn pose) {
    if (name.size() > 10) throw std::invalid_argument("kit: object names have at most ten letters: " + name);
    checkUnique(name);
    if (mesh.pos.size() > 65535 || mesh.tri.size() > 65535) throw std::length_error("kit: object " + name + " is too large for one mesh");
    if (mesh.nrm.size() != mesh.pos.size()) mesh.smoothNormals();
    if (!pose) pose = still({});
    objects_.push_back({name, std::move(mesh), material, std::move(pose)});
    // The index stays valid because objects_ only grows.
    return Placed{this, objects_.size() - 1};
}

// Only the name is checked; an empty motion leaves the light at pos.
void Set::flare(const std::string& name, Vec pos, HaloSpec halo, const PoseFn& motion) {
    checkUnique(name);
    flares_.push_back({name, pos, std::move(halo), motion});
}

// The engine's keyframer finds an object's tracks by its name: an object and
// a light of one name would share them.
void Set::checkUnique(const std::string& name) const {
    // Checking both lists makes the order of object and flare calls irrelevant.
    for (const Object& o : objects_)
        if (o.name == name) throw std::invalid_argument("kit: two objects named " + name);
    for (const Flare& l : flares_)
        if (l.name == name) throw std::invalid_argument("kit: an object and a light, or two lights, named " + name);
}

size_t Set::faceCount() const {
    size_t n = 0;
    for (const Object& o : objects_) n += o.mesh.tri.size();
    return n;
}

Mesh Set::placed(const std::string& name, int frame) const {
    for (const Object& o : objects_)
        if (o.name == name) {
            const Pose p = o.pose(frame);
            Mesh m = o.mesh;
            // Rotation first, then the move, so the object turns about its own origin.
            m.rotate(p.rot).move(p.pos);
            return m;
        }
    throw std::invalid_argument("kit: no object " + name);
}

void writeTexture(forge::Output& out, const std::string& dir, const std::string& name, const forge::Canvas& picture, int cardSize) {
    writeTexture(out, dir, name, picture, cardSize, false);
}

void writeTexture(forge::Output& out, const std::string& dir, const std::string& name, const forge::Canvas& picture, int cardSize,
                  bool compact) {
    // The texel loop below relies on exactly 65536 pixels.
    if (picture.w != 256 || picture.h != 256) throw std::invalid_argument("kit: textures are 256 x 256");
    const std::string card = "3df\\" + name + ".3DF";
    // A card path that is already written means two scenes chose the same texture name.
    if (std::find(out.written.begin(), out.written.end(), lower(card)) != out.written.end())
        throw std::logic_error("forge: two scenes name their texture " + name);
    // The PCX and the card are both built from the quantized palette, so the card shows the
    // quantized picture.
    const paint::Indexed ix = paint::quantize(picture);
    pic::saveFile(out.path(dir + name + ".pcx"), pic::pcx(256, 256, ix.pixels, ix.palette));
    std::vector<uint16_t> texels(65536);
    for (size_t i = 0; i < texels.size(); ++i) {
        const uint8_t* c = &ix.palette[3 * size_t(ix.pixels[i])];
        texels[i] = tdf::pack565(c[0], c[1], c[2]);
    }
    std::vector<std::vector<uint16_t>> levels = tdf::mipmaps565(256, texels, 1);
    if (compact) {
        // RGB332, ordered-dithered from each RGB565 level: half the memory.
        static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        for (std::vector<uint16_t>& level : levels) {
            // The side of a square level: 65536 texels give 256, 16384 give 128.
            const int n = int(std::lround(std::sqrt(double(level.size()))));
            for (size_t i = 0; i < level.size(); ++i) {
                const uint16_t t = level[i];
                // A threshold in (0, 1) from the 4 x 4 pattern: entry 0 gives 0.03125, entry 15
                // gives 0.96875. With red at 0.5, r * 7 = 3.5 becomes 4 where d is at least 0.5
                // and 3 elsewhere, so half the pixels round each way.
                const float d = (float(bayer[(int(i) / n) & 3][(int(i) % n) & 3]) + 0.5f) / 16.0f;
                const float r = float(t >> 11) / 31.0f, g = float((t >> 5) & 63) / 63.0f, b = float(t & 31) / 31.0f;
                const int r3 = std::clamp(int(r * 7 + d), 0, 7), g3 = std::clamp(int(g * 7 + d), 0, 7), b2 = std::clamp(int(b * 3 + d), 0, 3);
                // Red in bits 7-5, green in bits 4-2, blue in bits 1-0.
                level[i] = uint16_t(r3 << 5 | g3 << 2 | b2);
            }
        }
        // The compact card keeps every level from 256 down; cardSize is not applied.
        pic::saveFile(out.path(card), tdf::write(tdf::Format::rgb332, 1, 256, 1, 1, "", levels));
        if (!out.preview.empty()) forge::savePng(picture, out.preview + "/tex-" + name + ".png");
        return;
    }
    int first = 0;
    // Counts the top levels to drop until the size is at most cardSize: 64 drops 256 and 128,
    // giving first = 2 and a 64-texel card. Sizes of 256 and above drop none, and s > 1 stops at 1
    // for a cardSize below 1.
    for (int s = 256; s > cardSize && s > 1; s /= 2) ++first;
    levels.erase(levels.begin(), levels.begin() + first);
    pic::saveFile(out.path(card), tdf::write(tdf::Format::rgb565, 1, 256 >> first, 1, 1, "", levels));
    if (!out.preview.empty()) forge::savePng(picture, out.preview + "/tex-" + name + ".png");
}

void writeTrack(forge::Output& out, const std::string& track, int objects, int frames) {
    // Every object gets flag 1 at every frame.
    std::vector<std::vector<uint8_t>> flags(size_t(objects), std::vector<uint8_t>(size_t(frames), 1));
    pic::saveFile(out.path(track), pic::gzip(pic::track(flags)));
}

void Set::write(forge::Output& out) {
    const int frames = files_.frames;
    w3ds::Scene sc;
    sc.frames = uint32_t(frames);
    // Without keyStep, the step is ceil(frames / 1900): 5000 frames give 6899 / 1900 = 3. That
    // leaves regular keys under 1900, with room below the 2048 limit for the keys around cuts and
    // jumps.
    const int step = keyStep > 0 ? keyStep : std::max(1, (frames + 1899) / 1900);
    const std::vector<int> cuts = camera.cuts();

    for (const script::Material& m : materials_) sc.addMaterial(m.name);
    for (const Object& o : objects_) {
        if (std::none_of(materials_.begin(), materials_.end(), [&](const script::Material& m) { return m.name == o.material; }))
            throw std::invalid_argument("kit: object " + o.name + " names no material of the set");
        const Pose p0 = o.pose(0);
        w3ds::Object& obj = sc.addMesh(o.name);
        w3ds::Mesh& mesh = *obj.mesh;
        for (size_t k = 0; k < o.mesh.pos.size(); ++k) {
            // Vertices are stored already posed at frame 0, so the keys below turn and place the
            // object relative to that pose.
            mesh.vertices.push_back(v3(p0.rot.apply(o.mesh.pos[k]) + p0.pos));
            // The kit's v runs down the image; the file gets 1 - v.
            mesh.uv.push_back({o.mesh.uv[k].x, 1.0f - o.mesh.uv[k].y});
        }
        w3ds::MaterialGroup g;
        g.material = o.material;
        for (size_t k = 0; k < o.mesh.tri.size(); ++k) {
            const Tri t = o.mesh.tri[k];
            mesh.faces.push_back({uint16_t(t.a), uint16_t(t.b), uint16_t(t.c), 7});
            // One group holds every face, all under the object's material.
            g.faces.push_back(uint16_t(k));
        }
        mesh.groups.push_back(g);
        // Keys: a still object needs one of each; a moving one dense keys.
        w3ds::Node& n = sc.addNode(w3ds::NODE_OBJECT, o.name);
        // Since the mesh is stored in its frame-0 pose, p.rot * back is the turn made since frame
        // 0, which is the identity at frame 0.
        const Mat back = transpose(p0.rot);
        bool moves = false;
        // Only these three frames are compared with frame 0 to decide whether the object moves.
        for (int f : {frames / 3, frames / 2, frames - 1}) {
            const Pose p = o.pose(f);
            moves = moves || length(p.pos - p0.pos) > 1e-4f || length(p.rot.r0 - p0.rot.r0) + length(p.rot.r1 - p0.rot.r1) > 1e-5f;
        }
        Vec prev{};
        // A moving object gets the regular keys plus keys around its own jumps, not around the
        // camera's cuts; a still one gets a single key at 0.
        for (int f : moves ? keyFrames(frames, step, jumpFrames(o.pose, frames)) : std::vector<int>{0}) {
            const Pose p = o.pose(f);
            w3ds::PositionKey pk;
            pk.frame = uint32_t(f);
            pk.value = v3(p.pos);
            n.position.push_back(pk);
            Vec e = engineEuler(p.rot * back);
            // prev starts at zero, so the first key is unwrapped to lie near 0.
            e = {nearest(e.x, prev.x), nearest(e.y, prev.y), nearest(e.z, prev.z)};
            prev = e;
            w3ds::RotationKey rk;
            rk.frame = uint32_t(f);
            // The three angles travel as one vector: its length is the key's angle and its
            // direction, with components in the order (x, -z, y), is the axis. A zero vector gets
            // angle 0 about z.
            const float a = length(e);
            rk.angle = a;
            rk.axis = a > 0 ? w3ds::Vec3{e.x / a, -e.z / a, e.y / a} : w3ds::Vec3{0, 0, 1};
            n.rotation.push_back(rk);
        }
        if (n.position.size() > 2048) throw std::length_error("kit: too many keys for " + o.name);
        w3ds::PositionKey s;
        // A single unit scale key; its frame keeps the key's default.
        s.value = {1, 1, 1};
        n.scale.push_back(s);
    }
    for (const Flare& l : flares_) {
        // The engine adds a light's keys, less the first, to its place: with
        // a motion, the place is where the motion starts.
        sc.addLight(l.name, v3(l.motion ? l.motion(0).pos : l.pos));
        w3ds::Node& n = sc.addNode(w3ds::NODE_LIGHT, l.name);
        // A light's keys cover its own jumps, not the camera's cuts.
        for (int f : l.motion ? keyFrames(frames, step, jumpFrames(l.motion, frames)) : std::vector<int>{0}) {
            w3ds::PositionKey pk;
            pk.frame = uint32_t(f);
            pk.value = v3(l.motion ? l.motion(f).pos : l.pos);
            n.position.push_back(pk);
        }
    }
    // The camera: its eye inside the set, its subject in front of it.
    {
        const CamState c0 = camera.at(0);
        sc.addCamera("camera01", v3(c0.eye), v3(c0.target));
        sc.addNode(w3ds::NODE_CAMERA, "camera01");
        sc.addNode(w3ds::NODE_TARGET, "camera01");
        // The references are taken only after both nodes are added, since an addition could move
        // nodes added earlier.
        w3ds::Node& cn = sc.nodes[sc.nodes.size() - 2];
        w3ds::Node& tn = sc.nodes[sc.nodes.size() - 1];
        for (int f : keyFrames(frames, step, cuts)) {
            // The key at frames reads the camera at its last frame.
            const CamState c = camera.at(std::min(f, frames - 1));
            // Every camera key is checked: the eye must lie within bounds and stay at least one
            // unit from the target.
            if (!bounds.contains(c.eye))
                throw std::logic_error("kit: the camera of " + files_.file3ds + " leaves its set at frame " + std::to_string(f));
            if (length(c.target - c.eye) < 1.0f)
                throw std::logic_error("kit: the camera of " + files_.file3ds + " stands on its subject at frame " + std::to_string(f));
            w3ds::PositionKey pk;
            pk.frame = uint32_t(f);
            pk.value = v3(c.eye);
            cn.position.push_back(pk);
            pk.value = v3(c.target);
            tn.position.push_back(pk);
            w3ds::ScalarKey fk;
            fk.frame = uint32_t(f);
            fk.value = c.fov;
            cn.fov.push_back(fk);
            fk.value = c.roll;
            cn.roll.push_back(fk);
        }
        if (cn.position.size() > 2048) throw std::length_error("kit: too many camera keys in " + files_.file3ds);
    }
    w3ds::save(sc, out.path(files_.file3ds));

    script::SceneScript s;
    s.sceneName = files_.file3ds;
    s.sectorTrack = files_.track.empty() ? "NONE" : files_.track;
    s.directory = files_.dir;
    s.compressed = false;
    s.fog = fog;
    s.fogDistance = fogDistance;
    for (int k = 0; k < 3; ++k) s.fogColor[k] = fogColor[k];
    s.materials = materials_;
    for (script::Material& m : s.materials) {
        // The prefix makes the script name the same files that writeTexture writes as prefix_ +
        // key.
        if (!m.file.empty()) m.file = prefix_ + m.file;
        if (!m.file2.empty()) m.file2 = prefix_ + m.file2;
    }
    for (const auto& h : halos_) s.lensTextures.push_back(prefix_ + h.first);
    for (const Flare& l : flares_) {
        script::LensBlock b;
        b.light = l.name;
        b.used = l.halo.used;
        b.radius1 = l.halo.radius;
        b.scaleX = l.halo.scaleX;
        b.scaleY = l.halo.scaleY;
        b.frames = l.halo.frames;
        b.speed = l.halo.speed;
        s.lights.push_back(b);
    }
    pic::saveFile(out.path(files_.tex), script::sceneScript(s));
    if (!files_.track.empty()) {
        // Objects, lights, the camera and its target each take one row.
        int count = int(objects_.size() + flares_.size()) + 2;   // the camera brings its target
        writeTrack(out, files_.track, count, frames);
    }
    for (auto& t : textures_) {
        // Finished before writing, so the canvas holds the baked result.
        t.second->finish();
        writeTexture(out, files_.dir, prefix_ + t.first, t.second->canvas, cardSize, cardCompact);
    }
    for (auto& h : halos_) writeTexture(out, files_.dir, prefix_ + h.first, *h.second, cardSize, cardCompact);
}

}  // namespace kit
