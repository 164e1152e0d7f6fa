// writer_3ds.cpp: serializes a w3ds::Scene into the 3D Studio chunk format.
#include "formats/writer_3ds.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace w3ds {

// ---- chunk builder ---------------------------------------------------------

void ChunkWriter::begin(std::uint16_t id)
{
    // Records where the 6-byte header starts and writes the id with a zero length, which end()
    // patches later. Chunks nest as a stack, so each begin needs one end, in reverse order.
    open_.push_back(bytes_.size());
    u16(id);
    u32(0);
}

void ChunkWriter::end()
{
    if (open_.empty())
        throw std::logic_error("ChunkWriter::end without begin");
    std::size_t at = open_.back();
    open_.pop_back();
    // The length counts the header, the contents and all nested chunks. A chunk holding only the
    // 3-byte colour chunk from color24 gets 6 + 3 = 9 inside and 6 + 9 = 15 outside.
    patchLength(at, static_cast<std::uint32_t>(bytes_.size() - at));
}

void ChunkWriter::patchLength(std::size_t at, std::uint32_t length)
{
    // Writes little-endian at offset at + 2, past the 16-bit id. at() throws std::out_of_range
    // when the four bytes lie beyond the buffer.
    for (int i = 0; i < 4; ++i)
        bytes_.at(at + 2 + i) = static_cast<std::uint8_t>(length >> (8 * i));
}

void ChunkWriter::u8(std::uint8_t v) { bytes_.push_back(v); }
// All multi-byte values are little-endian, low byte first.
void ChunkWriter::u16(std::uint16_t v)
{
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
}
void ChunkWriter::u32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void ChunkWriter::f32(float v)
{
    // memcpy copies the float's bit pattern into an integer, which is then written like any 32-bit
    // value.
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    u32(u);
}
void ChunkWriter::str(const std::string& s)
{
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
}
void ChunkWriter::raw(const std::vector<std::uint8_t>& bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

// ---- scene building --------------------------------------------------------

Material& Scene::addMaterial(const std::string& name, Rgb diffuse)
{
    Material m;
    m.name = name;
    m.diffuse = diffuse;
    // Ambient is a quarter of diffuse, divided per channel in integers, so the default 200 becomes
    // 50.
    m.ambient = {static_cast<std::uint8_t>(diffuse.r / 4), static_cast<std::uint8_t>(diffuse.g / 4),
                 static_cast<std::uint8_t>(diffuse.b / 4)};
    materials.push_back(m);
    // The reference points into the vector, and a later add may reallocate it, so the reference
    // must not be kept across adds.
    return materials.back();
}

Object& Scene::addMesh(const std::string& name)
{
    Object o;
    o.name = name;
    // emplace gives the object an empty mesh, which callers then fill through o.mesh.
    o.mesh.emplace();
    objects.push_back(std::move(o));
    return objects.back();
}

Object& Scene::addCamera(const std::string& name, Vec3 position, Vec3 target, float lens)
{
    Object o;
    o.name = name;
    o.camera = Camera{position, target, 0.0f, lens};
    objects.push_back(std::move(o));
    return objects.back();
}

Object& Scene::addLight(const std::string& name, Vec3 position)
{
    Object o;
    o.name = name;
    o.light = OmniLight{};
    o.light->position = position;
    objects.push_back(std::move(o));
    return objects.back();
}

Node& Scene::addNode(NodeKind kind, const std::string& name)
{
    Node n;
    n.kind = kind;
    n.name = name;
    nodes.push_back(std::move(n));
    return nodes.back();
}

Node* Scene::findNode(NodeKind kind, const std::string& name)
{
    // Linear search that returns the first match, or nullptr.
    for (Node& n : nodes)
        if (n.kind == kind && n.name == name)
            return &n;
    return nullptr;
}

namespace {
PositionKey posKey(std::uint32_t frame, Vec3 v)
{
    PositionKey k;
    k.frame = frame;
    k.value = v;
    return k;
}
}  // namespace

void Scene::addStillNodes()
{
    auto hasNode = [this](const std::string& name, NodeKind kind) { return findNode(kind, name) != nullptr; };
    // New nodes are gathered apart and appended after the loop, so the lookups see only the nodes
    // that existed before the call. Two objects sharing a name and kind therefore each get a node,
    // while a second call adds nothing for objects that already have one.
    std::vector<Node> added;
    for (const Object& o : objects) {
        if (o.camera) {
            if (!hasNode(o.name, NODE_TARGET)) {
                Node t;
                t.kind = NODE_TARGET;
                t.name = o.name;
                t.position.push_back(posKey(0, o.camera->target));
                added.push_back(t);
            }
            if (!hasNode(o.name, NODE_CAMERA)) {
                Node c;
                c.kind = NODE_CAMERA;
                c.name = o.name;
                c.position.push_back(posKey(0, o.camera->position));
                ScalarKey fov;
                // Field of view is 2400 / lens. The default lens of 2400 / 45 gives back 45, and a
                // lens of 35 gives about 68.6.
                fov.value = 2400.0f / o.camera->lens;  // 3D Studio's lens to field of view
                c.fov.push_back(fov);
                // Camera nodes also get a zero roll key at frame 0.
                c.roll.push_back(ScalarKey{});
                added.push_back(c);
            }
            continue;
        }
        // An object with a light gets a light node at the light's position. Mesh and empty objects
        // get an object node at the origin, with a zero rotation key and a unit scale key.
        NodeKind kind = o.light ? NODE_LIGHT : NODE_OBJECT;
        if (hasNode(o.name, kind))
            continue;
        Node n;
        n.kind = kind;
        n.name = o.name;
        n.position.push_back(posKey(0, o.light ? o.light->position : Vec3{}));
        if (!o.light) {
            n.rotation.push_back(RotationKey{});
            n.scale.push_back(posKey(0, {1, 1, 1}));
        }
        added.push_back(n);
    }
    nodes.insert(nodes.end(), added.begin(), added.end());
}

// ---- serialization ---------------------------------------------------------

namespace {

void color24(ChunkWriter& w, std::uint16_t id, Rgb c)
{
    // The colour chunk wraps an 0x0011 chunk of three bytes, so its length is 15.
    w.begin(id);
    w.begin(0x0011);
    w.u8(c.r);
    w.u8(c.g);
    w.u8(c.b);
    w.end();
    w.end();
}

void writeMaterial(ChunkWriter& w, const Material& m)
{
    w.begin(0xAFFF);
    w.begin(0xA000);
    w.str(m.name);
    w.end();
    color24(w, 0xA010, m.ambient);
    color24(w, 0xA020, m.diffuse);
    color24(w, 0xA030, m.specular);
    w.begin(0xA100);
    w.u16(m.shading);
    w.end();
    // The texture block is written only for a non-empty file name. It holds an 0x0030 chunk with
    // 100 and an 0xA300 chunk with the name.
    if (!m.textureFile.empty()) {
        w.begin(0xA200);
        w.begin(0x0030);  // percentage, 100
        w.u16(100);
        w.end();
        w.begin(0xA300);
        w.str(m.textureFile);
        w.end();
        w.end();
    }
    w.end();
}

// 3DS counts and indices are 16 bits wide.
std::uint16_t count16(std::size_t n, const char* what)
{
    // A count above 0xFFFF throws instead of wrapping when cast to 16 bits.
    if (n > 0xFFFF)
        throw std::length_error(std::string("3DS mesh: more than 65535 ") + what);
    return static_cast<std::uint16_t>(n);
}

void writeMesh(ChunkWriter& w, const Mesh& m)
{
    // Three chunks close at the end: 0x4150, then 0x4120, then 0x4100. The face list 0x4120 stays
    // open, so the material groups and the smoothing chunk nest inside it.
    w.begin(0x4100);
    w.begin(0x4110);
    w.u16(count16(m.vertices.size(), "vertices"));
    for (const Vec3& v : m.vertices)
        w.vec(v);
    w.end();
    if (!m.uv.empty()) {
        w.begin(0x4140);
        w.u16(count16(m.uv.size(), "mapping coordinates"));
        for (const auto& t : m.uv) {
            w.f32(t[0]);
            w.f32(t[1]);
        }
        w.end();
    }
    if (m.writeMatrix) {
        w.begin(0x4160);
        // Nine floats for the identity axes, one row each for x, y and z, then a zero origin.
        const float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        for (float f : axes)
            w.f32(f);
        w.end();
    }
    w.begin(0x4120);
    w.u16(count16(m.faces.size(), "faces"));
    for (const Face& f : m.faces) {
        // Face indices are written as given, with no check against the vertex count.
        w.u16(f.a);
        w.u16(f.b);
        w.u16(f.c);
        w.u16(f.flags);
    }
    for (const MaterialGroup& g : m.groups) {
        w.begin(0x4130);
        w.str(g.material);
        w.u16(count16(g.faces.size(), "faces in a material group"));
        for (std::uint16_t f : g.faces)
            w.u16(f);
        w.end();
    }
    w.begin(0x4150);  // smoothing groups: all faces in group 1
    // One 32-bit mask per face, each set to 1.
    for (std::size_t i = 0; i < m.faces.size(); ++i)
        w.u32(1);
    w.end();
    w.end();
    w.end();
}

void writeObject(ChunkWriter& w, const Object& o)
{
    // The name comes first. Each present optional then adds its own chunk, so an object with none
    // holds only its name.
    w.begin(0x4000);
    w.str(o.name);
    if (o.mesh)
        writeMesh(w, *o.mesh);
    if (o.camera) {
        w.begin(0x4700);
        w.vec(o.camera->position);
        w.vec(o.camera->target);
        w.f32(o.camera->bank);
        w.f32(o.camera->lens);
        w.begin(0x4720);  // camera ranges
        w.f32(1.0f);
        w.f32(10000.0f);
        w.end();
        w.end();
    }
    if (o.light) {
        w.begin(0x4600);
        w.vec(o.light->position);
        w.begin(0x0010);
        for (float c : o.light->color)
            w.f32(c);
        w.end();
        // The range chunks are written only when at least one range is non-zero, and then both are
        // written.
        if (o.light->innerRange != 0.0f || o.light->outerRange != 0.0f) {
            w.begin(0x4659);
            w.f32(o.light->innerRange);
            w.end();
            w.begin(0x465A);
            w.f32(o.light->outerRange);
            w.end();
        }
        w.end();
    }
    w.end();
}

void keyHeader(ChunkWriter& w, const KeyParams& k)
{
    // After the frame and flags comes one float for each of the five low flag bits, in bit order.
    // Flags 5 (tension and bias) writes extra[0] and extra[2].
    w.u32(k.frame);
    w.u16(k.flags);
    for (int bit = 0; bit < 5; ++bit)
        if (k.flags & (1u << bit))
            w.f32(k.extra[bit]);
}

void trackHeader(ChunkWriter& w, std::size_t count)
{
    // Track flags, two zero 32-bit words, then the key count.
    w.u16(0);  // track flags
    w.u32(0);
    w.u32(0);
    w.u32(static_cast<std::uint32_t>(count));
}

void positionTrack(ChunkWriter& w, std::uint16_t id, const std::vector<PositionKey>& keys)
{
    // An empty track writes no chunk at all.
    if (keys.empty())
        return;
    w.begin(id);
    trackHeader(w, keys.size());
    for (const PositionKey& k : keys) {
        keyHeader(w, k);
        w.vec(k.value);
    }
    w.end();
}

void scalarTrack(ChunkWriter& w, std::uint16_t id, const std::vector<ScalarKey>& keys)
{
    if (keys.empty())
        return;
    w.begin(id);
    trackHeader(w, keys.size());
    for (const ScalarKey& k : keys) {
        keyHeader(w, k);
        w.f32(k.value);
    }
    w.end();
}

void writeNode(ChunkWriter& w, const Node& n, std::uint16_t nodeId)
{
    // The NodeKind value is itself the chunk id.
    w.begin(n.kind);
    w.begin(0xB030);
    w.u16(nodeId);
    w.end();
    w.begin(0xB010);
    w.str(n.name);
    // After the name come two fixed 16-bit words and the parent. A parent of -1 becomes 0xFFFF.
    w.u16(0x4000);
    w.u16(0);
    w.u16(static_cast<std::uint16_t>(n.parent));
    w.end();
    // The pivot chunk is written only for object nodes, and only when writePivot is set.
    if (n.writePivot && n.kind == NODE_OBJECT) {
        w.begin(0xB013);
        w.vec({});
        w.end();
    }
    positionTrack(w, 0xB020, n.position);
    if (!n.rotation.empty()) {
        w.begin(0xB021);
        trackHeader(w, n.rotation.size());
        for (const RotationKey& k : n.rotation) {
            keyHeader(w, k);
            w.f32(k.angle);
            w.vec(k.axis);
        }
        w.end();
    }
    positionTrack(w, 0xB022, n.scale);
    scalarTrack(w, 0xB023, n.fov);
    scalarTrack(w, 0xB024, n.roll);
    w.end();
}

}  // namespace

std::vector<std::uint8_t> serialize(const Scene& scene)
{
    ChunkWriter w;
    // 0x4D4D wraps everything: the version chunk, then 0x3D3D (mesh version, materials, master
    // scale, objects), then the 0xB000 section when writeKeyframer is set.
    w.begin(0x4D4D);
    w.begin(0x0002);  // file version
    w.u32(3);
    w.end();
    w.begin(0x3D3D);
    w.begin(0x3D3E);  // mesh version
    w.u32(3);
    w.end();
    for (const Material& m : scene.materials)
        writeMaterial(w, m);
    w.begin(0x0100);  // master scale
    w.f32(1.0f);
    w.end();
    for (const Object& o : scene.objects)
        writeObject(w, o);
    w.end();
    if (scene.writeKeyframer) {
        w.begin(0xB000);
        w.begin(0xB00A);
        w.u16(5);
        w.str("MAXSCENE");
        w.u32(scene.frames);
        w.end();
        w.begin(0xB008);  // segment
        w.u32(0);
        w.u32(scene.frames);
        w.end();
        w.begin(0xB009);  // current frame
        w.u32(0);
        w.end();
        // Node ids are the nodes' positions in scene.nodes, starting at 0.
        std::uint16_t id = 0;
        for (const Node& n : scene.nodes)
            writeNode(w, n, id++);
        w.end();
    }
    w.end();
    return w.bytes();
}

bool save(const Scene& scene, const std::string& path)
{
    // Serializing first means a std::length_error is thrown before the file is created.
    std::vector<std::uint8_t> bytes = serialize(scene);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even after a short write, so the file is always closed, and either failure
    // returns false.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

}  // namespace w3ds
