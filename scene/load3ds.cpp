// load3ds.cpp: the 3D Studio file reader. The file is read into memory once
// and walked as a tree of chunks; every read is checked against the chunk that
// holds it, so a damaged file ends on the reader's error screen.
#include "scene/load3ds.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/fatal.h"
#include "engine/files.h"
#include "scene/keyframer.h"
#include "scene/scene.h"

namespace {

// Chunk ids the reader acts on.
enum : std::uint16_t {
    CH_MAIN = 0x4D4D,
    CH_MDATA = 0x3D3D,
    CH_MAT_ENTRY = 0xAFFF,
    CH_MAT_NAME = 0xA000,
    CH_MAT_SHADING = 0xA100,
    CH_NAMED_OBJECT = 0x4000,
    CH_TRIMESH = 0x4100,
    CH_VERTICES = 0x4110,
    CH_FACES = 0x4120,
    CH_FACE_MATERIAL = 0x4130,
    CH_MAPPING = 0x4140,
    CH_LIGHT = 0x4600,
    CH_CAMERA = 0x4700,
    CH_KEYFRAMER = 0xB000,
    CH_KF_HEADER = 0xB00A,
    CH_NODE_OBJECT = 0xB002,
    CH_NODE_CAMERA = 0xB003,
    CH_NODE_TARGET = 0xB004,
    CH_NODE_LIGHT = 0xB005,
    CH_NODE_HEADER = 0xB010,
    CH_TRACK_POS = 0xB020,
    CH_TRACK_ROT = 0xB021,
    CH_TRACK_FOV = 0xB023,
    CH_TRACK_ROLL = 0xB024,
};

// The whole file, read once (left uninitialised before the read, unlike a
// vector's resize).
struct FileBytes {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t n = 0;
    const std::uint8_t* data() const { return bytes.get(); }
    std::size_t size() const { return n; }
    std::uint8_t operator[](std::size_t i) const { return bytes[i]; }
};

// State of one read.
struct ReadState {
    FileBytes file;
    std::size_t pos = 0;  // read position
    int capObject = 0, capMesh = 0, capCamera = 0, capTarget = 0, capOmni = 0, capMaterial = 0;
    int currentObject = -1;
    int depth = 0;  // nesting of the walker
    std::uint16_t currentNode = 0;  // id of the node chunk being read
    bool active = false;
};
ReadState R;

// ---- bounded reads ---------------------------------------------------------

struct Cursor {
    std::uint16_t id;
    std::size_t end;
};

[[noreturn]] void shortChunk(const Cursor& c)
{
    pyx_3dsErrorf("ERROR : chunk 0x%04X ends before its contents (offset %zu)", c.id, R.pos);
}

void need(const Cursor& c, std::size_t bytes)
{
    if (bytes > c.end - R.pos)
        shortChunk(c);
}

std::uint16_t rd16(const Cursor& c)
{
    need(c, 2);
    const std::uint8_t* p = R.file.data() + R.pos;
    R.pos += 2;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t rd32(const Cursor& c)
{
    need(c, 4);
    const std::uint8_t* p = R.file.data() + R.pos;
    R.pos += 4;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Unchecked forms for loops whose whole extent was checked with need().
inline std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline float getF(const std::uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);  // little-endian host
    return f;
}

float rdF(const Cursor& c)
{
    need(c, 4);
    float f = getF(R.file.data() + R.pos);
    R.pos += 4;
    return f;
}

// A file point (a, b, c) in engine axes: (a, -c, b).
void rdPoint(const Cursor& c, float out[3])
{
    need(c, 12);
    const std::uint8_t* p = R.file.data() + R.pos;
    R.pos += 12;
    out[0] = getF(p);
    out[1] = -getF(p + 8);
    out[2] = getF(p + 4);
}

// A NUL-terminated name: the first 79 characters are kept; the rest of a
// longer name is read over, so the fields after it stay in step.
void rdName(const Cursor& c, char out[80])
{
    int n = 0;
    for (;;) {
        if (R.pos >= c.end)
            shortChunk(c);
        char ch = static_cast<char>(R.file[R.pos++]);
        if (ch == '\0')
            break;
        if (n < 79)
            out[n++] = ch;
    }
    out[n] = '\0';
}

// ---- record arrays ---------------------------------------------------------

template <typename T>
T& append(T*& array, int& count, int& capacity, const char* what)
{
    if (count == capacity) {
        int cap = capacity ? capacity * 2 : 8;
        void* p = std::realloc(array, sizeof(T) * static_cast<std::size_t>(cap));
        if (!p)
            pyx_3dsErrorf("malloc failure - S.%s in pyx_read3dsChunks", what);
        array = static_cast<T*>(p);
        capacity = cap;
    }
    T& t = array[count++];
    std::memset(static_cast<void*>(&t), 0, sizeof(T));
    return t;
}

Object& appendObject(const char* name, int kind)
{
    Object& o = append(S->object, S->nbrobj, R.capObject, "object");
    pyx_copyField(o.name, name);
    o.kind = kind;
    return o;
}

int findObject(const char* name)
{
    for (int i = 0; i < S->nbrobj; ++i)
        if (std::strcmp(S->object[i].name, name) == 0)
            return i;
    return -1;
}

int findMaterial(const char* name)
{
    for (int i = 0; i < S->nbrmaterial; ++i)
        if (std::strcmp(S->material[i].name, name) == 0)
            return i;
    return -1;
}

Mesh* lastMesh() { return S->nbrmesh ? &S->mesh[S->nbrmesh - 1] : nullptr; }

void* allocOrDie(std::size_t bytes, const char* what)
{
    void* p = std::calloc(bytes ? bytes : 1, 1);
    if (!p)
        pyx_3dsErrorf("malloc failure - %s in pyx_read3dsChunks", what);
    return p;
}

// ---- chunk actions ---------------------------------------------------------

void readVertices(const Cursor& c)
{
    Mesh* m = lastMesh();
    if (!m)
        return;
    std::uint16_t count = rd16(c);
    need(c, std::size_t(count) * 12);
    std::free(m->vertex);
    S->memMesh -= static_cast<unsigned>(sizeof(Vertex)) * static_cast<unsigned>(m->nbrvertex);
    m->vertex = static_cast<Vertex*>(allocOrDie(sizeof(Vertex) * count, "mesh vertex"));
    m->nbrvertex = count;
    S->memMesh += static_cast<unsigned>(sizeof(Vertex) * count);
    const std::uint8_t* p = R.file.data() + R.pos;
    for (int i = 0; i < count; ++i, p += 12) {
        Vertex& v = m->vertex[i];
        v.x = getF(p);
        v.y = -getF(p + 8);
        v.z = getF(p + 4);
    }
    R.pos += std::size_t(count) * 12;
}

void readMapping(const Cursor& c)
{
    Mesh* m = lastMesh();
    if (!m)
        return;
    std::uint16_t count = rd16(c);
    need(c, std::size_t(count) * 8);
    // Entries beyond the mesh's vertices name nothing and are passed over.
    int n = std::min<int>(count, m->nbrvertex);
    const std::uint8_t* p = R.file.data() + R.pos;
    for (int i = 0; i < n; ++i, p += 8) {
        float u = getF(p) * 255.0f;
        float v = 255.0f - getF(p + 4) * 255.0f;
        m->vertex[i].texU = u < 0.0f ? 0.0f : u;
        m->vertex[i].texV = v < 0.0f ? 0.0f : v;
    }
    R.pos += std::size_t(count) * 8;
}

void readFaces(const Cursor& c, const Chunk3ds& chunk)
{
    Mesh* m = lastMesh();
    if (!m)
        return;
    std::uint16_t count = rd16(c);
    need(c, std::size_t(count) * 8);
    std::free(m->face);
    S->nbrface -= m->nbrface;
    S->memMesh -= static_cast<unsigned>(sizeof(Face)) * static_cast<unsigned>(m->nbrface);
    m->face = static_cast<Face*>(allocOrDie(sizeof(Face) * count, "mesh face"));
    m->nbrface = count;
    S->nbrface += count;
    S->memMesh += static_cast<unsigned>(sizeof(Face) * count);
    const auto meshIndex = static_cast<std::uint32_t>(S->nbrmesh - 1);
    const std::uint8_t* p = R.file.data() + R.pos;
    for (int i = 0; i < count; ++i, p += 8) {
        Face& f = m->face[i];
        f.vertexIndex[0] = get16(p);
        f.vertexIndex[1] = get16(p + 2);
        f.vertexIndex[2] = get16(p + 4);
        f.faceFlags = get16(p + 6);
        f.material = 0;
        f.mesh = meshIndex;
        f.tag.kind = 0;
        f.tag.owner = &f;
    }
    R.pos += std::size_t(count) * 8;
    pyx_read3dsChunks(chunk);
}

void readFaceMaterial(const Cursor& c)
{
    Mesh* m = lastMesh();
    if (!m)
        return;
    while (R.pos < c.end) {
        char name[80];
        rdName(c, name);
        std::uint16_t count = rd16(c);
        need(c, std::size_t(count) * 2);
        int mat = findMaterial(name);
        const std::uint8_t* p = R.file.data() + R.pos;
        R.pos += std::size_t(count) * 2;
        if (mat < 0)
            continue;  // a material never defined: its faces keep theirs
        for (int i = 0; i < count; ++i) {
            std::uint16_t f = get16(p + 2 * i);
            if (f >= m->nbrface)
                pyx_3dsErrorf("Mesh %s: material group %s names face %u of %d", m->name, name, f,
                              m->nbrface);
            m->face[f].material = static_cast<std::uint32_t>(mat);
        }
    }
}

// Sorts a track's keys by frame (stable), so keys stored out of order are
// sampled in time order.
template <typename K>
void sortKeys(K* keys, int n)
{
    std::stable_sort(keys, keys + n, [](const K& a, const K& b) { return a.frame < b.frame; });
}

// Reads the track header and the frame / flags / spline parameters of every
// key; fills the value through readValue. Returns the new key array.
template <typename K, typename F>
K* readTrack(const Cursor& c, int valueFloats, int& count, F readValue)
{
    rd16(c);  // track flags
    rd32(c);
    rd32(c);
    std::uint32_t n = rd32(c);
    // Each key takes at least its frame, its flags and its value.
    std::size_t minKey = 6 + 4 * std::size_t(valueFloats);
    if (n > (c.end - R.pos) / minKey)
        pyx_3dsErrorf("ERROR : track chunk 0x%04X holds %u keys, more than its length allows", c.id, n);
    // Read into scratch first: a key cut short by the chunk's end stops the
    // reader before anything is handed to the scene.
    static std::vector<K> scratch;
    scratch.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        scratch[i].frame = rd32(c);
        std::uint16_t flags = rd16(c);
        // tension, continuity, bias, ease to, ease from: one real each when set
        int extra = 0;
        for (int bit = 0; bit < 5; ++bit)
            extra += (flags >> bit) & 1;
        need(c, std::size_t(extra) * 4);
        R.pos += std::size_t(extra) * 4;
        readValue(scratch[i]);
    }
    K* keys = static_cast<K*>(allocOrDie(sizeof(K) * n, "track keys"));
    if (n)
        std::memcpy(static_cast<void*>(keys), scratch.data(), sizeof(K) * n);
    count = static_cast<int>(n);
    sortKeys(keys, count);
    return keys;
}

// The object the tracks of the node being read belong to, or -1.
int trackOwner(bool position)
{
    int cur = R.currentObject;
    if (cur < 0)
        return -1;
    Object& o = S->object[cur];
    if (R.currentNode == CH_NODE_TARGET) {
        if (o.kind == OBJ_CAMERA)
            return cur + 1;
        return o.kind == OBJ_TARGET ? cur : -1;
    }
    if (R.currentNode == CH_NODE_CAMERA)
        return cur;
    // Other nodes naming a camera: the first position track is its target's.
    if (position && o.kind == OBJ_CAMERA && !o.targetTaken) {
        o.targetTaken = 1;
        return cur + 1;
    }
    return cur;
}

void readPositionTrack(const Cursor& c)
{
    int owner = trackOwner(true);
    int n = 0;
    TrackKey* keys = readTrack<TrackKey>(c, 3, n, [&c](TrackKey& k) {
        float p[3];
        rdPoint(c, p);
        k.x = p[0];
        k.y = p[1];
        k.z = p[2];
    });
    if (owner < 0) {
        std::free(keys);
        return;
    }
    Object& o = S->object[owner];
    std::free(o.trackKey);
    o.trackKey = keys;
    o.nbr_track_key = n;
}

void readRotationTrack(const Cursor& c)
{
    int owner = trackOwner(false);
    int n = 0;
    RotKey* keys = readTrack<RotKey>(c, 4, n, [&c](RotKey& k) {
        k.angle = rdF(c);
        float a = rdF(c), b = rdF(c), cc = rdF(c);
        k.x = a;
        k.y = cc;
        k.z = -b;
    });
    if (owner < 0) {
        std::free(keys);
        return;
    }
    Object& o = S->object[owner];
    std::free(o.rotKey);
    o.rotKey = keys;
    o.nbr_rot_key = n;
}

void readScalarTrack(const Cursor& c, bool fov)
{
    int n = 0;
    ScalarKey* keys = readTrack<ScalarKey>(c, 1, n, [&c](ScalarKey& k) { k.value = rdF(c); });
    if (S->nbrcamera == 0) {
        std::free(keys);
        return;
    }
    Camera& cam = S->camera[S->nbrcamera - 1];
    if (fov) {
        std::free(cam.fovKey);
        cam.fovKey = keys;
        cam.nbr_fov_key = n;
    } else {
        std::free(cam.rollKey);
        cam.rollKey = keys;
        cam.nbr_roll_key = n;
    }
}

void readCamera(const Cursor& c)
{
    if (S->nbrobj == 0)
        return;
    float pos[3], target[3];
    rdPoint(c, pos);
    rdPoint(c, target);
    rdF(c);  // bank
    rdF(c);  // lens
    int obj = S->nbrobj - 1;
    S->object[obj].kind = OBJ_CAMERA;
    int nt = S->nbrcamera;
    CameraTarget& t = append(S->target, nt, R.capTarget, "target");
    t.object = S->nbrobj;  // the target object appended below
    std::memcpy(t.pos, target, sizeof target);
    Camera& cam = append(S->camera, S->nbrcamera, R.capCamera, "camera");
    cam.object = obj;
    std::memcpy(cam.pos, pos, sizeof pos);
    appendObject("Target", OBJ_TARGET);
}

void readLight(const Cursor& c, const Chunk3ds& chunk)
{
    if (S->nbrobj == 0)
        return;
    float pos[3];
    rdPoint(c, pos);
    OmniLight& l = append(S->omniLight, S->nbromni, R.capOmni, "omniLight");
    l.object = S->nbrobj - 1;
    std::memcpy(l.pos, pos, sizeof pos);
    l.used = 1;
    l.speed = 1;
    l.scaleX = l.scaleY = 1.0f;
    S->object[S->nbrobj - 1].kind = OBJ_LIGHT;
    // The colour chunk and the range chunks follow as sub-chunks; none is used.
    pyx_read3dsChunks(chunk);
}

}  // namespace

// ---- walker ------------------------------------------------------------------

void pyx_read3dsChunks(const Chunk3ds& parent)
{
    // Real files nest a handful of levels; a file that nests without end
    // would otherwise run the walk out of stack.
    if (R.depth >= 32)
        pyx_3dsErrorf("ERROR : chunk 0x%04X nested more than 32 levels deep", parent.id);
    struct Level {
        Level() { ++R.depth; }
        ~Level() { --R.depth; }
    } level;
    while (R.pos < parent.end) {
        std::size_t start = R.pos;
        if (parent.end - start < 6)
            pyx_3dsErrorf("ERROR : truncated chunk header at offset %zu in chunk 0x%04X", start, parent.id);
        const std::uint8_t* h = R.file.data() + start;
        std::uint16_t id = get16(h);
        std::uint32_t length = static_cast<std::uint32_t>(h[2]) | (static_cast<std::uint32_t>(h[3]) << 8) |
                               (static_cast<std::uint32_t>(h[4]) << 16) |
                               (static_cast<std::uint32_t>(h[5]) << 24);
        if (length < 6 || length > parent.end - start)
            pyx_3dsErrorf("ERROR : chunk 0x%04X at offset %zu has length %u, past the end of chunk 0x%04X",
                          id, start, length, parent.id);
        R.pos = start + 6;
        Chunk3ds chunk{id, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(start + length)};
        Cursor c{id, chunk.end};

        switch (id) {
        case CH_MDATA:
        case CH_MAT_ENTRY:
        case CH_KEYFRAMER:
            pyx_read3dsChunks(chunk);
            break;
        case CH_MAT_NAME: {
            char name[80];
            rdName(c, name);
            Material& m = append(S->material, S->nbrmaterial, R.capMaterial, "material");
            pyx_copyField(m.name, name);
            break;
        }
        case CH_MAT_SHADING:
            if (S->nbrmaterial > 0)
                S->material[S->nbrmaterial - 1].renderType = rd16(c);
            break;
        case CH_NAMED_OBJECT: {
            char name[80];
            rdName(c, name);
            appendObject(name, OBJ_NONE);
            pyx_read3dsChunks(chunk);
            break;
        }
        case CH_TRIMESH: {
            if (S->nbrobj == 0)
                break;
            Mesh& m = append(S->mesh, S->nbrmesh, R.capMesh, "mesh");
            m.object = S->nbrobj - 1;
            Object& o = S->object[m.object];
            pyx_copyField(m.name, o.name);
            o.kind = OBJ_MESH;
            pyx_read3dsChunks(chunk);
            break;
        }
        case CH_VERTICES:
            readVertices(c);
            break;
        case CH_FACES:
            readFaces(c, chunk);
            break;
        case CH_FACE_MATERIAL:
            readFaceMaterial(c);
            break;
        case CH_MAPPING:
            readMapping(c);
            break;
        case CH_LIGHT:
            readLight(c, chunk);
            break;
        case CH_CAMERA:
            readCamera(c);
            break;
        case CH_KF_HEADER:
            rd16(c);
            {
                char name[80];
                rdName(c, name);
            }
            S->nbrframe = static_cast<int>(std::min<std::uint32_t>(rd32(c), 0x7FFFFFFF));
            break;
        case CH_NODE_OBJECT:
        case CH_NODE_CAMERA:
        case CH_NODE_TARGET:
        case CH_NODE_LIGHT:
            R.currentNode = id;
            R.currentObject = -1;  // until the node header names one
            pyx_read3dsChunks(chunk);
            R.currentObject = -1;
            R.currentNode = 0;
            break;
        case CH_NODE_HEADER: {
            char name[80];
            rdName(c, name);
            rd16(c);
            rd16(c);
            rd16(c);
            // A name that matches no object (a dummy) leaves the node's tracks unowned.
            R.currentObject = findObject(name);
            break;
        }
        case CH_TRACK_POS:
            readPositionTrack(c);
            break;
        case CH_TRACK_ROT:
            readRotationTrack(c);
            break;
        case CH_TRACK_FOV:
            readScalarTrack(c, true);
            break;
        case CH_TRACK_ROLL:
            readScalarTrack(c, false);
            break;
        default:
            break;
        }
        R.pos = chunk.end;
    }
}

// ---- normals -----------------------------------------------------------------

void pyx_computeNormals()
{
    std::vector<int> uses;
    for (int mi = 0; mi < S->nbrmesh; ++mi) {
        Mesh& m = S->mesh[mi];
        uses.assign(static_cast<std::size_t>(m.nbrvertex), 0);
        for (int v = 0; v < m.nbrvertex; ++v)
            m.vertex[v].nx = m.vertex[v].ny = m.vertex[v].nz = 0.0f;
        for (int fi = 0; fi < m.nbrface; ++fi) {
            Face& f = m.face[fi];
            const std::uint32_t a = f.vertexIndex[0], b = f.vertexIndex[1], c = f.vertexIndex[2];
            Vertex& p0 = m.vertex[a];
            Vertex& p1 = m.vertex[b];
            Vertex& p2 = m.vertex[c];
            float e1x = p1.x - p0.x, e1y = p1.y - p0.y, e1z = p1.z - p0.z;
            float e2x = p2.x - p0.x, e2y = p2.y - p0.y, e2z = p2.z - p0.z;
            float nx = e1y * e2z - e1z * e2y;
            float ny = e1z * e2x - e1x * e2z;
            float nz = e1x * e2y - e1y * e2x;
            float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            if (len > 0.0f) {
                nx /= len;
                ny /= len;
                nz /= len;
            } else {
                nx = ny = nz = 0.0f;  // a degenerate face has no direction
            }
            f.nx = nx;
            f.ny = ny;
            f.nz = nz;
            // Each face counts once for each distinct vertex it lists.
            p0.nx += nx;
            p0.ny += ny;
            p0.nz += nz;
            ++uses[a];
            if (b != a) {
                p1.nx += nx;
                p1.ny += ny;
                p1.nz += nz;
                ++uses[b];
            }
            if (c != a && c != b) {
                p2.nx += nx;
                p2.ny += ny;
                p2.nz += nz;
                ++uses[c];
            }
        }
        for (int v = 0; v < m.nbrvertex; ++v) {
            if (uses[v] == 0)
                continue;  // used by no face: left at 0
            Vertex& vx = m.vertex[v];
            vx.nx = vx.nx / static_cast<float>(uses[v]) * 128.0f;
            vx.ny = vx.ny / static_cast<float>(uses[v]) * 128.0f;
            vx.nz = vx.nz / static_cast<float>(uses[v]) * 128.0f;
        }
    }
}

// ---- entry -------------------------------------------------------------------

void pyx_3dsError(const char* message)
{
    R.active = false;
    std::string text = ".PYX. - 3D Studio Reader Error Handler -\n--> ";
    text += message;
    text += "\nProgram Aborted\n";
    pyx_fatalScreen(text);
}

void pyx_3dsErrorf(const char* format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    pyx_3dsError(buf);
}

namespace {

// Checks what the walk could not: every face's vertices lie inside its mesh.
void checkFaces()
{
    for (int mi = 0; mi < S->nbrmesh; ++mi) {
        const Mesh& m = S->mesh[mi];
        for (int fi = 0; fi < m.nbrface; ++fi)
            for (std::uint32_t v : m.face[fi].vertexIndex)
                if (v >= static_cast<std::uint32_t>(m.nbrvertex))
                    pyx_3dsErrorf("Mesh %s: face %d uses vertex %u of %d", m.name, fi, v, m.nbrvertex);
    }
}

// A file that defines no material at all still has faces to draw: they get
// one flat neutral grey material.
void addDefaultMaterial()
{
    if (S->nbrmaterial > 0 || S->nbrface == 0)
        return;
    Material& m = append(S->material, S->nbrmaterial, R.capMaterial, "material");
    pyx_copyField(m.name, "DEFAULT");
    m.renderType = 1;
    m.flatColor = pyx_rgb15(160, 160, 160);
}

}  // namespace

void pyx_load3ds(const char* name, int frameRate)
{
    FILE* f = pyx_fopen(name, "rb");
    if (!f)
        pyx_3dsError("Unable to open 3DS file");
    R = ReadState{};
    R.active = true;
    {
        std::fseek(f, 0, SEEK_END);
        long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        if (size < 0)
            size = 0;
        R.file.bytes.reset(new std::uint8_t[static_cast<std::size_t>(size) + 1]);
        R.file.n = size ? std::fread(R.file.bytes.get(), 1, static_cast<std::size_t>(size), f) : 0;
        std::fclose(f);
    }
    if (R.file.size() > 0xFFFFFFF0u)
        pyx_3dsError("ERROR : 3DS file too large");

    // An empty scene: every count 0, every array empty (the memory counters
    // belong to the caller).
    unsigned memTrack = S->memTrack, memMesh = S->memMesh;
    SceneState& sc = *S;
    std::memset(static_cast<void*>(&sc), 0, sizeof sc);
    sc.memTrack = memTrack;
    sc.memMesh = memMesh;

    if (R.file.size() < 6 || get16(R.file.data()) != CH_MAIN)
        pyx_3dsError("ERROR : Invalid 3DS File !\n");
    std::uint32_t length = static_cast<std::uint32_t>(R.file[2]) | (static_cast<std::uint32_t>(R.file[3]) << 8) |
                           (static_cast<std::uint32_t>(R.file[4]) << 16) |
                           (static_cast<std::uint32_t>(R.file[5]) << 24);
    if (length < 6 || length > R.file.size())
        pyx_3dsErrorf("ERROR : the main chunk claims %u bytes, the file holds %zu", length, R.file.size());
    Chunk3ds top{CH_MAIN, 0, length};
    R.pos = 6;
    pyx_read3dsChunks(top);
    checkFaces();
    addDefaultMaterial();

    // A mesh starts unrotated at its first key.
    for (int i = 0; i < S->nbrmesh; ++i) {
        Object& o = S->object[S->mesh[i].object];
        if (o.nbr_rot_key > 0)
            o.rotKey[0].angle = 0.0f;
    }

    pyx_precalcTracks(frameRate);

    // Mesh vertices relative to the first position key of their object.
    for (int i = 0; i < S->nbrmesh; ++i) {
        Mesh& m = S->mesh[i];
        const Object& o = S->object[m.object];
        if (o.nbr_track_key == 0)
            continue;  // no keys: the mesh stands still where the file put it
        const TrackKey& k = o.trackKey[0];
        for (int v = 0; v < m.nbrvertex; ++v) {
            m.vertex[v].x -= k.x;
            m.vertex[v].y -= k.y;
            m.vertex[v].z -= k.z;
        }
    }

    pyx_computeNormals();

    for (int i = 0; i < S->nbromni; ++i) {
        S->omniLight[i].tag.kind = 1;
        S->omniLight[i].tag.owner = &S->omniLight[i];
    }
    R.file = FileBytes{};
    R.active = false;
}
