// memory_scene.h: scenes and frames built in memory for the scene and
// rasterizer tests: meshes, materials, one camera with per-frame tables,
// lights, aligned texture slots and the render list arrays.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "engine/state.h"
#include "scene/scene.h"

namespace testsupport {

// A frame of w x h pixels that E draws into, viewport = whole frame. The
// pixels live inside a guard band so that writes outside the frame show.
struct TestFrame {
    // 4096 pixels of 0x5A5A sit before and after the frame; a write outside the w x h area changes
    // one of them unless it lands more than 4096 pixels away.
    static constexpr int GUARD = 4096;
    static constexpr Pixel15 GUARD_VALUE = 0x5A5A;
    std::vector<Pixel15> store;
    int w, h;

    TestFrame(int width = 320, int height = 240, Pixel15 fill = 0) : w(width), h(height)
    {
        store.assign(static_cast<std::size_t>(w) * h + 2 * GUARD, GUARD_VALUE);
        std::fill(store.begin() + GUARD, store.begin() + GUARD + static_cast<std::ptrdiff_t>(w) * h, fill);
        // E.frameBuffer points just past the front band; the viewport, resolution and centre (w /
        // 2, h / 2) all follow w and h.
        E.frameBuffer = store.data() + GUARD;
        E.xres = w;
        E.yres = h;
        E.viewXMin = 0.0f;
        E.viewYMin = 0.0f;
        E.viewXMax = static_cast<float>(w);
        E.viewYMax = static_cast<float>(h);
        E.centerX = w * 0.5f;
        E.centerY = h * 0.5f;
    }
    // No bounds check: (x, y) must lie in the frame.
    Pixel15& at(int x, int y) { return store[GUARD + static_cast<std::size_t>(y) * w + x]; }
    void fill(Pixel15 v) { std::fill(store.begin() + GUARD, store.begin() + GUARD + static_cast<std::ptrdiff_t>(w) * h, v); }
    bool guardIntact() const
    {
        // Walks both bands at once, from the outer ends inward.
        for (int i = 0; i < GUARD; ++i)
            if (store[i] != GUARD_VALUE || store[store.size() - 1 - i] != GUARD_VALUE)
                return false;
        return true;
    }
    // Pixels that differ from v.
    int countNot(Pixel15 v)
    {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += at(x, y) != v;
        return n;
    }
};

struct AlignedFree {
    // Memory from aligned_alloc is released with free.
    void operator()(void* p) const { std::free(p); }
};

// Texture slots as the texture script lays them out: RGB555 slots of 131072
// bytes on 131072-byte boundaries, 8-bit slots of 65536 bytes on 65536.
struct TextureSlots {
    std::unique_ptr<std::uint8_t, AlignedFree> area16, area8;
    std::vector<std::unique_ptr<Pixel15[]>> fogTables;
    std::vector<RawTexture> slots;

    // n16 RGB555 slots first, then n8 8-bit slots with fog tables.
    TextureSlots(int n16, int n8)
    {
        if (n16 > 0)
            area16.reset(static_cast<std::uint8_t*>(std::aligned_alloc(131072, 131072u * n16)));
        if (n8 > 0)
            area8.reset(static_cast<std::uint8_t*>(std::aligned_alloc(65536, 65536u * n8)));
        for (int i = 0; i < n16; ++i) {
            RawTexture t{};
            t.width = t.height = 256;
            t.texels = reinterpret_cast<Pixel15*>(area16.get() + 131072u * i);
            std::memset(t.texels, 0, 131072);
            slots.push_back(t);
        }
        for (int i = 0; i < n8; ++i) {
            RawTexture t{};
            t.width = t.height = 256;
            // 8-bit slots get indexed = 1, a texels8 pointer and a zeroed fog table of 65536
            // entries; their texels pointer stays null from RawTexture{}.
            t.indexed = 1;
            t.texels8 = area8.get() + 65536u * i;
            std::memset(t.texels8, 0, 65536);
            // The fog tables are owned here; the slots only hold pointers into them.
            fogTables.emplace_back(new Pixel15[65536]());
            t.fogTable = fogTables.back().get();
            slots.push_back(t);
        }
    }
    // Only for RGB555 slots (index below n16); the 8-bit slots have no texels.
    Pixel15& texel(int slot, int u, int v) { return slots[slot].texels[v * 256 + u]; }
};

struct MeshParts {
    std::vector<Vertex> vertex;
    std::vector<Face> face;
    std::vector<float> framePos, frameRot;  // nbrframe x 3 each
};

// Builds a SceneState from the pieces added; finish() wires the pointers and
// makes it current.
struct MemoryScene {
    // After finish() s points into the vectors below, so adding pieces afterwards needs another
    // finish(), and the MemoryScene must outlive any use of S.
    SceneState s{};
    int nbrframe = 1;
    std::vector<Object> objects;
    std::vector<MeshParts> meshParts;
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<OmniLight> lights;
    std::vector<std::vector<float>> objectPos, objectRot;
    std::vector<Camera> cameras;
    std::vector<CameraTarget> targets;
    std::vector<float> roll, fov;
    std::vector<RenderEntry> list1, list2;
    std::vector<std::vector<std::uint32_t>> preca;
    std::vector<std::uint32_t*> precaRows;
    TextureSlots* textures = nullptr;

    explicit MemoryScene(int frames = 1) : nbrframe(frames) {}

    int addObject(int kind, float px = 0, float py = 0, float pz = 0)
    {
        Object o{};
        std::strcpy(o.name, "OBJ");
        o.kind = kind;
        objects.push_back(o);
        // Each row is nbrframe x 3 floats, frame f at f x 3; position repeats on every frame and
        // rotation starts at zero, so tests overwrite rows for movement.
        objectPos.emplace_back(static_cast<std::size_t>(nbrframe) * 3, 0.0f);
        objectRot.emplace_back(static_cast<std::size_t>(nbrframe) * 3, 0.0f);
        for (int f = 0; f < nbrframe; ++f) {
            objectPos.back()[f * 3 + 0] = px;
            objectPos.back()[f * 3 + 1] = py;
            objectPos.back()[f * 3 + 2] = pz;
        }
        return static_cast<int>(objects.size()) - 1;
    }
    int addMaterial(int renderType, int texture1 = 0, int texture2 = 0, int flatColor = 0)
    {
        Material m{};
        std::strcpy(m.name, "MAT");
        m.renderType = renderType;
        m.texture1 = texture1;
        m.texture2 = texture2;
        m.flatColor = flatColor;
        materials.push_back(m);
        return static_cast<int>(materials.size()) - 1;
    }
    // A mesh object at world offset (px, py, pz); vertices in mesh space.
    int addMesh(const std::vector<Vertex>& vs, const std::vector<std::array<std::uint32_t, 4>>& faces, float px = 0,
                float py = 0, float pz = 0)
    {
        const int o = addObject(OBJ_MESH, px, py, pz);
        Mesh m{};
        m.object = o;
        meshes.push_back(m);
        MeshParts parts;
        parts.vertex = vs;
        for (auto& f : faces) {
            Face face{};
            face.vertexIndex[0] = f[0];
            face.vertexIndex[1] = f[1];
            face.vertexIndex[2] = f[2];
            // f[3] is the material index; each face also records the index of the mesh being
            // added.
            face.material = f[3];
            face.mesh = static_cast<std::uint32_t>(meshes.size() - 1);
            parts.face.push_back(face);
        }
        meshParts.push_back(std::move(parts));
        return static_cast<int>(meshes.size()) - 1;
    }
    void setCamera(float ex, float ey, float ez, float tx, float ty, float tz, float rollDeg = 0, float fovDeg = 45)
    {
        // Adds a camera object and a target object; roll and fov are reassigned for every frame,
        // so they hold one camera's values.
        const int co = addObject(OBJ_CAMERA);
        const int to = addObject(OBJ_TARGET);
        Camera c{};
        c.object = co;
        c.pos[0] = ex;
        c.pos[1] = ey;
        c.pos[2] = ez;
        cameras.push_back(c);
        CameraTarget t{};
        t.object = to;
        t.pos[0] = tx;
        t.pos[1] = ty;
        t.pos[2] = tz;
        targets.push_back(t);
        roll.assign(nbrframe, rollDeg);
        fov.assign(nbrframe, fovDeg);
    }
    int addLight(float x, float y, float z, float radius, int lensMap)
    {
        const int o = addObject(OBJ_LIGHT);
        OmniLight l{};
        l.object = o;
        l.lensMap = lensMap;
        l.pos[0] = x;
        l.pos[1] = y;
        l.pos[2] = z;
        l.radius1 = radius;
        l.used = 1;
        l.scaleX = l.scaleY = 1.0f;
        lights.push_back(l);
        return static_cast<int>(lights.size()) - 1;
    }
    // A visibility table of nbrobj x nbrframe flags, all 1.
    void addVisibility()
    {
        // Sized from the objects present now, so it belongs after every add.
        preca.assign(objects.size(), std::vector<std::uint32_t>(nbrframe, 1));
    }

    SceneState* finish()
    {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            objects[i].framePos = objectPos[i].data();
            objects[i].frameRot = objectRot[i].data();
        }
        int nface = 0;
        for (std::size_t i = 0; i < meshes.size(); ++i) {
            MeshParts& parts = meshParts[i];
            meshes[i].nbrvertex = static_cast<int>(parts.vertex.size());
            meshes[i].nbrface = static_cast<int>(parts.face.size());
            meshes[i].vertex = parts.vertex.data();
            meshes[i].face = parts.face.data();
            // Each face's tag points back at the face with kind 0; each light's at the light with
            // kind 1.
            for (Face& f : parts.face) {
                f.tag.kind = 0;
                f.tag.owner = &f;
            }
            nface += meshes[i].nbrface;
        }
        for (OmniLight& l : lights) {
            l.tag.kind = 1;
            l.tag.owner = &l;
        }
        for (Camera& c : cameras) {
            c.frameRoll = roll.data();
            c.frameFov = fov.data();
        }
        s.nbrobj = static_cast<int>(objects.size());
        s.nbrface = nface;
        s.nbrcamera = static_cast<int>(cameras.size());
        s.nbrmesh = static_cast<int>(meshes.size());
        s.nbrframe = nbrframe;
        s.nbromni = static_cast<int>(lights.size());
        s.object = objects.data();
        s.mesh = meshes.data();
        s.omniLight = lights.data();
        s.camera = cameras.data();
        s.target = targets.data();
        s.material = materials.data();
        // One entry per face and per light, plus one.
        list1.assign(static_cast<std::size_t>(nface + s.nbromni) + 1, RenderEntry{});
        list2.assign(list1.size(), RenderEntry{});
        s.bsortBuffer1 = list1.data();
        s.bsortBuffer2 = list2.data();
        // With texture slots attached, nbrmaterial counts the slots rather than the materials.
        if (textures) {
            s.rawtext = textures->slots.data();
            s.nbrmaterial = static_cast<int>(textures->slots.size());
        } else {
            s.nbrmaterial = static_cast<int>(materials.size());
        }
        if (!preca.empty()) {
            precaRows.clear();
            for (auto& row : preca)
                precaRows.push_back(row.data());
            s.precaBuffer = precaRows.data();
            s.precaLoaded = 1;
        }
        // The built scene becomes the current one.
        S = &s;
        return &s;
    }
    Vertex* vertices(int mesh) { return meshParts[mesh].vertex.data(); }
    Face* faces(int mesh) { return meshParts[mesh].face.data(); }
};

// A mesh-space vertex with texture coordinates; every other field zero.
inline Vertex vtx(float x, float y, float z, float u = 0, float v = 0)
{
    Vertex r{};
    r.x = x;
    r.y = y;
    r.z = z;
    r.texU = u;
    r.texV = v;
    return r;
}

// A screen-space vertex for the fill and clip routines.
inline Vertex sv(float sx, float sy, float u = 0, float v = 0, float z = 1.0f)
{
    // 1/z, u/z and v/z are precomputed, as perspective-correct interpolation uses them; z must not
    // be 0.
    Vertex r{};
    r.screenX = sx;
    r.screenY = sy;
    r.texU = u;
    r.texV = v;
    r.envU = u;
    r.envV = v;
    r.camZ = z;
    r.oneOverZ = 1.0f / z;
    r.uOverZ = u / z;
    r.vOverZ = v / z;
    return r;
}

}  // namespace testsupport
