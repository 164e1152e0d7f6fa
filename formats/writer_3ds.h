// writer_3ds.h: a 3D Studio (.3DS) writer. Build a scene description in
// memory (materials, named objects holding a mesh, a camera or an omni light,
// keyframer nodes with their tracks), then serialize it.
//
// Coordinates are written exactly as given, in the file's own axes (z up).
// Nothing is converted: the engine's reader swaps the axes itself.
//
//   w3ds::Scene sc;
//   sc.frames = 100;
//   auto& m = sc.addMaterial("stone");
//   auto& box = sc.addMesh("box");
//   box.mesh->vertices = {...};
//   box.mesh->faces = {{0, 1, 2}, ...};
//   box.mesh->groups.push_back({"stone", {0, 1}});
//   sc.addCamera("cam", {0, -100, 20}, {0, 0, 0});
//   sc.addStillNodes();          // a node with one key for every object
//   w3ds::save(sc, "scene.3ds");
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace w3ds {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

struct Rgb {
    std::uint8_t r = 200, g = 200, b = 200;
};

struct Material {
    std::string name;
    Rgb ambient{}, diffuse{}, specular{255, 255, 255};
    std::uint16_t shading = 1;  // chunk 0xA100: 1 flat, 2 gouraud, 3 phong, 4 metal
    std::string textureFile;     // empty: no texture map block
};

struct Face {
    std::uint16_t a = 0, b = 0, c = 0;
    std::uint16_t flags = 7;  // the edge-visibility bits 3D Studio sets
};

// Faces of a mesh drawn with one material, by name.
struct MaterialGroup {
    std::string material;
    std::vector<std::uint16_t> faces;
};

struct Mesh {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    std::vector<std::array<float, 2>> uv;  // one (u, v) per vertex, or empty
    std::vector<MaterialGroup> groups;
    bool writeMatrix = true;  // the local axes chunk 0x4160 (identity at the origin)
};

struct Camera {
    Vec3 position, target;
    float bank = 0.0f;
    float lens = 35.0f;
};

struct OmniLight {
    Vec3 position;
    std::array<float, 3> color{1.0f, 1.0f, 1.0f};
    float innerRange = 0.0f, outerRange = 0.0f;  // written when either is non-zero
};

// A named object of the mesh section: exactly one of the three, or none
// (an object that holds nothing the reader knows).
struct Object {
    std::string name;
    std::optional<Mesh> mesh;
    std::optional<Camera> camera;
    std::optional<OmniLight> light;
};

// Key flag bits: which spline parameters follow the frame and flags.
enum KeyFlag : std::uint16_t {
    KEY_TENSION = 1,
    KEY_CONTINUITY = 2,
    KEY_BIAS = 4,
    KEY_EASE_TO = 8,
    KEY_EASE_FROM = 16,
};

struct KeyParams {
    std::uint32_t frame = 0;
    std::uint16_t flags = 0;
    // tension, continuity, bias, ease to, ease from: written for each set flag
    std::array<float, 5> extra{};
};

struct PositionKey : KeyParams {
    Vec3 value;
};
struct RotationKey : KeyParams {
    float angle = 0.0f;  // radians
    Vec3 axis{0, 0, 1};
};
struct ScalarKey : KeyParams {
    float value = 0.0f;
};

enum NodeKind : std::uint16_t {
    NODE_OBJECT = 0xB002,
    NODE_CAMERA = 0xB003,
    NODE_TARGET = 0xB004,
    NODE_LIGHT = 0xB005,
};

// A keyframer node: the object it animates (by name) and its tracks. An empty
// track is not written.
struct Node {
    NodeKind kind = NODE_OBJECT;
    std::string name;
    std::int16_t parent = -1;
    std::vector<PositionKey> position;
    std::vector<RotationKey> rotation;
    std::vector<PositionKey> scale;
    std::vector<ScalarKey> fov;   // camera nodes
    std::vector<ScalarKey> roll;  // camera nodes
    bool writePivot = true;       // chunk 0xB013, zero pivot
};

struct Scene {
    std::vector<Material> materials;
    std::vector<Object> objects;
    std::vector<Node> nodes;
    std::uint32_t frames = 100;   // animation length; 0 with no nodes writes no keyframer
    bool writeKeyframer = true;   // false: no 0xB000 section at all

    Material& addMaterial(const std::string& name, Rgb diffuse = {});
    // Each add returns the new object; the pointer stays valid until the next add.
    Object& addMesh(const std::string& name);
    Object& addCamera(const std::string& name, Vec3 position, Vec3 target, float lens = 2400.0f / 45.0f);
    Object& addLight(const std::string& name, Vec3 position);
    Node& addNode(NodeKind kind, const std::string& name);
    // The node of that kind and name, or nullptr.
    Node* findNode(NodeKind kind, const std::string& name);

    // Gives every object that has no node yet a still node: one position key
    // at frame 0 (the mesh origin (0,0,0), the camera / light position), one
    // zero rotation key and a unit scale key; a camera gets a camera node and a
    // target node.
    void addStillNodes();
};

// The whole file in memory. Throws std::length_error when a mesh has more
// than 65535 vertices, mapping coordinates or faces (3DS counts are 16-bit).
std::vector<std::uint8_t> serialize(const Scene& scene);
// Writes the file; false when it cannot be written.
bool save(const Scene& scene, const std::string& path);

// Low-level chunk builder, for callers that need chunks the Scene does not
// describe (and for tests that build broken files on purpose).
class ChunkWriter {
public:
    void begin(std::uint16_t id);  // opens a chunk; its length is set by end()
    void end();
    void u8(std::uint8_t v);
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void f32(float v);
    void str(const std::string& s);  // the bytes and a NUL
    void vec(Vec3 v) { f32(v.x); f32(v.y); f32(v.z); }
    void raw(const std::vector<std::uint8_t>& bytes);
    // Overwrites the 32-bit length of the chunk that starts at byte offset at.
    void patchLength(std::size_t at, std::uint32_t length);
    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> open_;
};

}  // namespace w3ds
