// scene.h: the scene records: objects, meshes, vertices, faces, materials,
// cameras, lights, keys, the render list and the scene itself.
#pragma once
#include <cstdint>

#include "engine/state.h"
#include "engine/types.h"

enum ObjectKind : int { OBJ_NONE = 0, OBJ_MESH = 1, OBJ_CAMERA = 2, OBJ_TARGET = 3, OBJ_LIGHT = 4 };

struct TrackKey {
    std::uint32_t frame;
    float x, y, z;
};

struct RotKey {
    std::uint32_t frame;
    float angle;  // radians
    float x, y, z;
};

struct ScalarKey {
    std::uint32_t frame;
    float value;  // degrees
};

// What a render entry points at: the face or light that holds the tag.
struct RenderTag {
    std::uint32_t kind;  // 0 face, 1 omni light
    void* owner;
};

struct RenderEntry {
    std::uint32_t key;
    RenderTag* tag;
};

struct Object {
    std::uint8_t targetTaken;
    char name[80];
    int kind;
    int nbr_track_key;
    int nbr_rot_key;
    TrackKey* trackKey;
    RotKey* rotKey;
    float* framePos;  // nbrframe x 3
    float* frameRot;  // nbrframe x 3
};

// 23 floats in this exact order: the clipper copies and interpolates whole
// records.
struct Vertex {
    float x, y, z;
    float camX, camY, camZ;
    float nx, ny, nz;
    float envU, envV, envW;
    float texU, texV;
    float screenX, screenY;
    float lightR, lightG, lightB;
    float fog;
    float uOverZ, vOverZ, oneOverZ;
};
static_assert(sizeof(Vertex) == 23 * sizeof(float), "Vertex is 23 floats");

struct Face {
    float facing;
    std::uint32_t vertexIndex[3];
    std::uint32_t faceFlags;
    float nx, ny, nz;
    std::uint32_t material;
    std::uint32_t mesh;
    RenderTag tag;
};

struct Mesh {
    int object;
    int nbrvertex;
    int nbrface;
    char name[50];
    Vertex* vertex;
    Face* face;
};

struct Material {
    char name[80];
    int renderType;
    int texture1;
    int texture2;
    int flatColor;  // Pixel15 in the low 16 bits
};

struct Camera {
    int object;
    int nbr_roll_key;
    int nbr_fov_key;
    float pos[3];
    ScalarKey* rollKey;
    ScalarKey* fovKey;
    float* frameRoll;
    float* frameFov;
};

struct CameraTarget {
    int object;
    float pos[3];
};

struct OmniLight {
    int object;
    int lensMap;
    float pos[3];
    float camX, camY, camZ;
    float screenX, screenY;
    float radius1;
    float radius2;
    RenderTag tag;
    int used;
    float scaleX, scaleY;
    int nbrFrame;
    int* frame;
    int curFrame;
    int speed;
};

// One 256 x 256 texture slot.
struct RawTexture {
    int width;
    int height;
    int indexed;               // 0 RGB555 texels, 1 8-bit indices with a fog table
    std::uint8_t* palette;     // 768 bytes while loading
    Pixel15* texels;           // 65536 words, in a 128 KB-aligned slot
    std::uint8_t* texels8;     // 65536 bytes, in a 64 KB-aligned slot
    Pixel15* fogTable;         // 65536 words
};

struct SceneState {
    int nbrobj;
    int nbrface;
    int nbrcamera;
    int nbrmesh;
    int nbrmaterial;
    int nbrrender;
    int nbrframe;
    int nbromni;
    RenderEntry* bsortBuffer1;
    RenderEntry* bsortBuffer2;
    std::uint32_t bsortCount[256];
    Object* object;
    Mesh* mesh;
    OmniLight* omniLight;
    Camera* camera;
    CameraTarget* target;
    Material* material;
    RawTexture* rawtext;
    std::uint8_t* rawTextDataStart;
    std::uint8_t* rawTextData8Start;
    int precaLoaded;
    std::uint32_t** precaBuffer;  // [nbrobj][nbrframe]
    unsigned int memTrack;
    unsigned int memMesh;
};
