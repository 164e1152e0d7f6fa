// The 3DS reader on files written by our writer and on broken files.
#include "scene_fixture.h"

#include <cmath>

namespace {

using w3ds::ChunkWriter;
using w3ds::Vec3;

// Builds a position key for the given frame. The five extra reals are set to distinct non-zero
// values, so they cannot be mistaken for zeros if the reader takes them in as part of the key's
// value.
w3ds::PositionKey pkey(std::uint32_t frame, Vec3 v, std::uint16_t flags = 0)
{
    w3ds::PositionKey k;
    k.frame = frame;
    k.flags = flags;
    k.extra = {0.25f, -0.5f, 0.75f, 0.1f, 0.2f};
    k.value = v;
    return k;
}

// A one-triangle mesh in file axes.
w3ds::Object& addTriangle(w3ds::Scene& sc, const std::string& name, Vec3 a, Vec3 b, Vec3 c)
{
    // The vertices stay in the file's axes, so the reader's conversion runs on them. The single
    // face, in index order 0, 1, 2, makes the mesh hold exactly one triangle.
    auto& o = sc.addMesh(name);
    o.mesh->vertices = {a, b, c};
    o.mesh->faces = {{0, 1, 2}};
    return o;
}

TEST_F(SceneTest, MeshIsConvertedMadeRelativeToItsFirstKeyAndGetsNormals)
{
    w3ds::Scene sc;
    sc.frames = 10;
    sc.addMaterial("m");
    auto& o = sc.addMesh("quad");
    // A unit square in the file's z = 2 plane, offset by the key (1, 2, 3).
    o.mesh->vertices = {{1, 2, 5}, {2, 2, 5}, {2, 3, 5}, {1, 3, 5}, {9, 9, 9}};
    // Both faces use only vertices 0 to 3, so vertex 4 at (9, 9, 9) belongs to no face. The normal
    // checks below rely on that.
    o.mesh->faces = {{0, 1, 2}, {0, 2, 3}};
    // There are four texture pairs for five vertices, so vertex 4 has no entry. The last pair goes
    // out of range on both axes: u = -0.5 x 255 is below 0, and v gives 255 - 2 x 255 = -255. Both
    // are raised to 0.
    o.mesh->uv = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {-0.5f, 2.0f}};
    auto& n = sc.addNode(w3ds::NODE_OBJECT, "quad");
    n.position = {pkey(0, {1, 2, 3})};
    n.rotation.push_back({});
    n.rotation[0].angle = 1.0f;  // forced to 0 for a mesh's first key
    // loadError returns an empty string when the load succeeds, and the reader's error screen when
    // it fails.
    ASSERT_EQ(loadError(write(sc)), "");

    ASSERT_EQ(scene.nbrmesh, 1);
    const Mesh& m = scene.mesh[0];
    ASSERT_EQ(m.nbrvertex, 5);
    ASSERT_EQ(m.nbrface, 2);
    EXPECT_EQ(scene.nbrface, 2);
    // (a, b, c) -> (a, -c, b), minus the converted key (1, -3, 2).
    EXPECT_FLOAT_EQ(m.vertex[1].x, 1.0f);
    EXPECT_FLOAT_EQ(m.vertex[1].y, -2.0f);
    EXPECT_FLOAT_EQ(m.vertex[1].z, 0.0f);
    EXPECT_FLOAT_EQ(m.vertex[2].z, 1.0f);
    // The mesh object stands at its first key.
    const Object& obj = scene.object[m.object];
    EXPECT_FLOAT_EQ(obj.framePos[0], 1.0f);
    EXPECT_FLOAT_EQ(obj.framePos[1], -3.0f);
    EXPECT_FLOAT_EQ(obj.framePos[2], 2.0f);
    EXPECT_FLOAT_EQ(obj.rotKey[0].angle, 0.0f);
    EXPECT_FLOAT_EQ(obj.frameRot[1], 0.0f);
    // Texels: u x 255 and 255 - v x 255, negatives raised to 0; no entry: 0.
    EXPECT_FLOAT_EQ(m.vertex[0].texU, 0.0f);
    EXPECT_FLOAT_EQ(m.vertex[0].texV, 255.0f);
    EXPECT_FLOAT_EQ(m.vertex[2].texU, 255.0f);
    EXPECT_FLOAT_EQ(m.vertex[2].texV, 0.0f);
    EXPECT_FLOAT_EQ(m.vertex[3].texU, 0.0f);
    EXPECT_FLOAT_EQ(m.vertex[3].texV, 0.0f);
    EXPECT_FLOAT_EQ(m.vertex[4].texU, 0.0f);
    // The square faces engine -y (file +z up): unit face normals, vertex
    // normals x 128; the vertex used by no face gets none.
    for (int f = 0; f < 2; ++f) {
        EXPECT_NEAR(m.face[f].nx, 0.0f, 1e-6);
        EXPECT_NEAR(m.face[f].ny, -1.0f, 1e-6);
        EXPECT_NEAR(m.face[f].nz, 0.0f, 1e-6);
    }
    // Vertices 0 and 3 are shared only by faces with the same normal (0, -1, 0). Their average
    // scaled by 128 is therefore exactly -128 on y.
    EXPECT_NEAR(m.vertex[0].ny, -128.0f, 1e-4);
    EXPECT_NEAR(m.vertex[3].ny, -128.0f, 1e-4);
    EXPECT_EQ(m.vertex[4].ny, 0.0f);
}

TEST_F(SceneTest, VertexNormalIsThePlainAverageOfItsFaces)
{
    w3ds::Scene sc;
    sc.addMaterial("m");
    auto& o = sc.addMesh("roof");
    // Two faces meeting at a right angle along the edge 0-1.
    o.mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Face 0 lies in the file plane z = 0 and face 1 in the plane y = 0. They share vertices 0 and
    // 1, while vertices 2 and 3 each belong to a single face.
    o.mesh->faces = {{0, 1, 2}, {0, 3, 1}};
    sc.addStillNodes();
    ASSERT_EQ(loadError(write(sc)), "");
    const Mesh& m = scene.mesh[0];
    // Face 0 points along file +z (engine -y), face 1 along file +y (engine +z):
    // the shared vertices average them without normalising again.
    EXPECT_NEAR(m.vertex[0].nx, 0.0f, 1e-4);
    EXPECT_NEAR(m.vertex[0].ny, -64.0f, 1e-4);
    EXPECT_NEAR(m.vertex[0].nz, 64.0f, 1e-4);
    EXPECT_NEAR(m.vertex[2].ny, -128.0f, 1e-4);
    EXPECT_NEAR(m.vertex[3].nz, 128.0f, 1e-4);
}

TEST_F(SceneTest, CameraYieldsCameraAndTargetObjects)
{
    w3ds::Scene sc;
    sc.addMaterial("m");
    addTriangle(sc, "tri", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    sc.addCamera("K", {0, -100, 10}, {1, 2, 3});
    sc.addLight("lamp", {4, 5, 6});
    sc.addNode(w3ds::NODE_OBJECT, "unused dummy");
    sc.addStillNodes();
    ASSERT_EQ(loadError(write(sc)), "");
    // The objects are the mesh, the camera, the camera's target and the light, in that order. The
    // node named "unused dummy" matches no object and adds none.
    ASSERT_EQ(scene.nbrobj, 4);
    EXPECT_STREQ(scene.object[1].name, "K");
    EXPECT_EQ(scene.object[1].kind, OBJ_CAMERA);
    EXPECT_STREQ(scene.object[2].name, "Target");
    EXPECT_EQ(scene.object[2].kind, OBJ_TARGET);
    EXPECT_EQ(scene.object[3].kind, OBJ_LIGHT);
    ASSERT_EQ(scene.nbrcamera, 1);
    EXPECT_EQ(scene.camera[0].object, 1);
    EXPECT_EQ(scene.target[0].object, 2);
    // The camera's (0, -100, 10) converts through (a, b, c) -> (a, -c, b) to (0, -10, -100). The
    // target (1, 2, 3) becomes (1, -3, 2), and the light (4, 5, 6) becomes (4, -6, 5).
    EXPECT_FLOAT_EQ(scene.camera[0].pos[1], -10.0f);
    EXPECT_FLOAT_EQ(scene.camera[0].pos[2], -100.0f);
    EXPECT_FLOAT_EQ(scene.target[0].pos[0], 1.0f);
    EXPECT_FLOAT_EQ(scene.target[0].pos[1], -3.0f);
    EXPECT_FLOAT_EQ(scene.target[0].pos[2], 2.0f);
    ASSERT_EQ(scene.nbromni, 1);
    EXPECT_EQ(scene.omniLight[0].object, 3);
    EXPECT_FLOAT_EQ(scene.omniLight[0].pos[1], -6.0f);
    // Each light gets a render tag of kind 1 that points back at the light itself.
    EXPECT_EQ(scene.omniLight[0].tag.kind, 1u);
    EXPECT_EQ(scene.omniLight[0].tag.owner, &scene.omniLight[0]);
    // The camera node's field of view (lens 53.3 mm gives 45 degrees).
    EXPECT_NEAR(scene.camera[0].frameFov[0], 45.0f, 1e-3);
}

// Which object a position track lands on, by node kind and order.
TEST_F(SceneTest, PositionTracksGoToTheObjectTheirNodeNames)
{
    struct Case {
        const char* what;
        w3ds::NodeKind first, second;
        float cameraKey, targetKey;  // x of the key each object ends with
    } cases[] = {
        {"target node first", w3ds::NODE_TARGET, w3ds::NODE_CAMERA, 2, 1},
        {"camera node first", w3ds::NODE_CAMERA, w3ds::NODE_TARGET, 1, 2},
        // Plain object nodes under the camera's name: first to the target.
        {"object nodes", w3ds::NODE_OBJECT, w3ds::NODE_OBJECT, 2, 1},
    };
    // Every case loads into the fixture's single scene. The previous load is freed and the struct
    // zeroed first, so no counts or tables carry over from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pyx_freeScene(scene);
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        w3ds::Scene sc;
        sc.addCamera("K", {0, 0, 0}, {0, 5, 0});
        sc.addNode(c.first, "K").position = {pkey(0, {1, 0, 0})};
        sc.addNode(c.second, "K").position = {pkey(0, {2, 0, 0})};
        ASSERT_EQ(loadError(write(sc)), "");
        ASSERT_EQ(scene.nbrobj, 2);
        ASSERT_EQ(scene.object[0].nbr_track_key, 1);
        ASSERT_EQ(scene.object[1].nbr_track_key, 1);
        // Object 0 is the camera and object 1 its target. The key with x = 1 sits on the first
        // node and x = 2 on the second, so each expected value names which node reached that
        // object.
        EXPECT_EQ(scene.object[0].trackKey[0].x, c.cameraKey);
        EXPECT_EQ(scene.object[1].trackKey[0].x, c.targetKey);
    }
}

// Both cameras carry a field-of-view node. Only the last camera receives a track, and the second
// node's track takes the place of the first. Camera A keeps no keys and the 45-degree default.
TEST_F(SceneTest, FieldOfViewTracksGoToTheLastCamera)
{
    w3ds::Scene sc;
    sc.frames = 4;
    sc.addCamera("A", {0, 0, 0}, {0, 1, 0});
    sc.addCamera("B", {0, 0, 0}, {0, 1, 0});
    w3ds::ScalarKey fa, fb;
    fa.value = 30.0f;
    fb.value = 60.0f;
    sc.addNode(w3ds::NODE_CAMERA, "A").fov = {fa};
    sc.addNode(w3ds::NODE_CAMERA, "B").fov = {fb};
    ASSERT_EQ(loadError(write(sc)), "");
    ASSERT_EQ(scene.nbrcamera, 2);
    EXPECT_EQ(scene.camera[0].nbr_fov_key, 0);
    EXPECT_FLOAT_EQ(scene.camera[0].frameFov[2], 45.0f);
    ASSERT_EQ(scene.camera[1].nbr_fov_key, 1);
    EXPECT_FLOAT_EQ(scene.camera[1].frameFov[2], 60.0f);  // the second track replaced the first
}

TEST_F(SceneTest, KeyFlagsCarryTheirExtraReals)
{
    // Flag patterns with different bits set. The same flags go on both position keys and on the
    // rotation key. The values read after the keys come out right only if the reader takes as many
    // extra reals as each key's flags call for.
    for (std::uint16_t flags : {0x0000, 0x0009, 0x001F, 0x0012}) {
        SCOPED_TRACE(flags);
        pyx_freeScene(scene);
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        w3ds::Scene sc;
        sc.frames = 20;
        addTriangle(sc, "tri", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        auto& n = sc.addNode(w3ds::NODE_OBJECT, "tri");
        n.position = {pkey(0, {1, 2, 3}, flags), pkey(10, {4, 5, 6}, flags)};
        w3ds::RotationKey r;
        r.flags = flags;
        r.extra = {9, 9, 9, 9, 9};
        r.angle = 0.5f;
        r.axis = {0, 0, 1};
        n.rotation = {r};
        ASSERT_EQ(loadError(write(sc)), "");
        const Object& o = scene.object[0];
        ASSERT_EQ(o.nbr_track_key, 2);
        EXPECT_EQ(o.trackKey[1].frame, 10u);
        // The second key's (4, 5, 6) converts to (4, -6, 5), and its frame 10 survives unchanged.
        EXPECT_FLOAT_EQ(o.trackKey[1].x, 4.0f);
        EXPECT_FLOAT_EQ(o.trackKey[1].y, -6.0f);
        EXPECT_FLOAT_EQ(o.trackKey[1].z, 5.0f);
        ASSERT_EQ(o.nbr_rot_key, 1);
        // Axis (a, b, c) stored as (a, c, -b): file z is engine y.
        EXPECT_FLOAT_EQ(o.rotKey[0].y, 1.0f);
        // The axis (0, 0, 1) maps to (0, 1, -0). EXPECT_FLOAT_EQ counts -0.0 as equal to 0.0.
        EXPECT_FLOAT_EQ(o.rotKey[0].z, -0.0f);
    }
}

TEST_F(SceneTest, MaterialGroupsNameTheirFaces)
{
    w3ds::Scene sc;
    sc.addMaterial("first");
    sc.addMaterial("second");
    auto& o = sc.addMesh("pair");
    o.mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    o.mesh->faces = {{0, 1, 2}, {1, 3, 2}, {0, 2, 3}};
    o.mesh->groups = {{"second", {1}}, {"never defined", {2}}};
    addTriangle(sc, "plain", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    sc.addStillNodes();
    ASSERT_EQ(loadError(write(sc)), "");
    ASSERT_EQ(scene.nbrmaterial, 2);
    EXPECT_STREQ(scene.material[1].name, "second");
    EXPECT_EQ(scene.material[0].renderType, 1);  // the 3DS shading value
    // Faces outside every group, or in a group whose material is never defined, keep material 0,
    // the first material. Only face 1, in the group "second", gets material 1.
    EXPECT_EQ(scene.mesh[0].face[0].material, 0u);
    EXPECT_EQ(scene.mesh[0].face[1].material, 1u);
    EXPECT_EQ(scene.mesh[0].face[2].material, 0u);  // group of an unknown material skipped
    EXPECT_EQ(scene.mesh[1].face[0].material, 0u);
    // Each face records the index of its mesh, here 1 for the second mesh, "plain".
    EXPECT_EQ(scene.mesh[1].face[0].mesh, 1u);
}

TEST_F(SceneTest, FileWithoutMaterialsGetsOneFlatGreyMaterial)
{
    w3ds::Scene sc;
    addTriangle(sc, "tri", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    ASSERT_EQ(loadError(write(sc)), "");
    ASSERT_EQ(scene.nbrmaterial, 1);
    EXPECT_EQ(scene.material[0].renderType, 1);
    // flatColor is read as three 5-bit fields, at bits 10-14, 5-9 and 0-4. Equal fields make a
    // grey, and a value between 9 and 23 keeps it away from both black and white.
    const int c = scene.material[0].flatColor;
    EXPECT_EQ((c >> 10) & 31, (c >> 5) & 31);
    EXPECT_EQ((c >> 5) & 31, c & 31);
    EXPECT_GT(c & 31, 8);
    EXPECT_LT(c & 31, 24);
}

TEST_F(SceneTest, MeshWithoutKeysStandsStillAtItsFilePosition)
{
    w3ds::Scene sc;
    sc.frames = 5;
    addTriangle(sc, "loose", {10, 20, 30}, {11, 20, 30}, {10, 21, 30});
    addTriangle(sc, "keyed", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    sc.addNode(w3ds::NODE_OBJECT, "keyed").position = {pkey(0, {0, 0, 0}), pkey(4, {0, 0, 8})};
    ASSERT_EQ(loadError(write(sc)), "");
    const Mesh& m = scene.mesh[0];
    // A mesh with no node keeps its converted file position, (10, 20, 30) -> (10, -30, 20), with
    // nothing subtracted.
    EXPECT_FLOAT_EQ(m.vertex[0].x, 10.0f);
    EXPECT_FLOAT_EQ(m.vertex[0].y, -30.0f);
    EXPECT_FLOAT_EQ(m.vertex[0].z, 20.0f);
    // There are 5 frames x 3 coordinates = 15 entries, all zero for the mesh without keys.
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(scene.object[0].framePos[k], 0.0f);
    // Entry 3 x 4 + 1 is y at frame 4. The key (0, 0, 8) converts to y = -8 there.
    EXPECT_LT(scene.object[1].framePos[3 * 4 + 1], -7.0f);  // the keyed one moves
}

TEST_F(SceneTest, KeysStoredOutOfOrderAreSortedByFrame)
{
    w3ds::Scene sc;
    sc.frames = 30;
    addTriangle(sc, "tri", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // The keys are written at frames 20, 0, 10. The first key after sorting, (0, 0, 0), is the one
    // the mesh is made relative to.
    sc.addNode(w3ds::NODE_OBJECT, "tri").position = {pkey(20, {2, 0, 0}), pkey(0, {0, 0, 0}), pkey(10, {1, 0, 0})};
    ASSERT_EQ(loadError(write(sc)), "");
    const Object& o = scene.object[0];
    EXPECT_EQ(o.trackKey[0].frame, 0u);
    EXPECT_EQ(o.trackKey[2].frame, 20u);
    // The x coordinate at frame 10 and at frame 20 equals the keys written for those frames, which
    // holds only if the keys were sorted before the per-frame positions were built.
    EXPECT_FLOAT_EQ(o.framePos[3 * 10], 1.0f);
    EXPECT_FLOAT_EQ(o.framePos[3 * 20], 2.0f);
}

TEST_F(SceneTest, EmptyMeshAndUnknownNodeAreHarmless)
{
    w3ds::Scene sc;
    sc.addMesh("empty");
    sc.addCamera("cam", {0, 0, 0}, {0, 1, 0});
    sc.addNode(w3ds::NODE_OBJECT, "$$$DUMMY").position = {pkey(0, {1, 1, 1})};
    sc.addStillNodes();
    ASSERT_EQ(loadError(write(sc)), "");
    EXPECT_EQ(scene.mesh[0].nbrvertex, 0);
    EXPECT_EQ(scene.mesh[0].nbrface, 0);
    // The three objects are the empty mesh, the camera and its target. The "$$$DUMMY" node and its
    // key add nothing.
    EXPECT_EQ(scene.nbrobj, 3);
}

TEST_F(SceneTest, LongNamesAreCutAndTheChunkStaysInStep)
{
    // The 100-character name is used for the material, the mesh and the face group. The reader
    // must skip the uncut remainder of each copy to keep reading the following fields at the right
    // offsets.
    const std::string longName(100, 'n');
    w3ds::Scene sc;
    sc.addMaterial(longName);
    auto& o = sc.addMesh(longName);
    o.mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    o.mesh->faces = {{0, 1, 2}};
    o.mesh->groups = {{longName, {0}}};
    sc.addStillNodes();
    ASSERT_EQ(loadError(write(sc)), "");
    // The object name is cut to 79 characters and the mesh name to 49.
    EXPECT_EQ(std::string(scene.object[0].name), longName.substr(0, 79));
    EXPECT_EQ(std::string(scene.mesh[0].name), longName.substr(0, 49));
    EXPECT_EQ(scene.mesh[0].nbrface, 1);
    EXPECT_EQ(scene.mesh[0].face[0].material, 0u);
    // The node's name is matched against the cut object name, and its one position key lands on
    // it.
    EXPECT_EQ(scene.object[0].nbr_track_key, 1);  // the node header found the object
}

// ---- broken files ------------------------------------------------------------

// A main chunk around a mesh section holding one named object with a mesh
// whose chunk bodies the caller writes.
template <typename F>
std::vector<std::uint8_t> meshFile(F body)
{
    // Opens the main chunk, the mesh section, the named object "obj" and its mesh chunk, in that
    // order. The four ends close them innermost first, so each length covers what the body wrote.
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x3D3D);
    w.begin(0x4000);
    w.str("obj");
    w.begin(0x4100);
    body(w);
    w.end();
    w.end();
    w.end();
    w.end();
    return w.bytes();
}

void vertices(ChunkWriter& w, int n)
{
    // The chunk holds a 16-bit count, then n vectors (i, 0, 0). The count field limits n to 65535.
    w.begin(0x4110);
    w.u16(static_cast<std::uint16_t>(n));
    for (int i = 0; i < n; ++i)
        w.vec({static_cast<float>(i), 0, 0});
    w.end();
}

TEST_F(SceneTest, ReaderErrorScreens)
{
    const std::string head = ".PYX. - 3D Studio Reader Error Handler -\n--> ";
    EXPECT_EQ(loadError(dir + "/missing.3ds"), head + "Unable to open 3DS file\nProgram Aborted\n");

    ChunkWriter wrongId;
    // A well-formed chunk whose id is not the main chunk's is rejected as not a 3DS file. So are
    // three bytes, which are too short to hold a chunk header.
    wrongId.begin(0x3D3D);
    wrongId.end();
    EXPECT_EQ(loadError(writeBytes(wrongId.bytes())), head + "ERROR : Invalid 3DS File !\n\nProgram Aborted\n");
    EXPECT_EQ(loadError(writeBytes({0x4D, 0x4D, 0x06})), head + "ERROR : Invalid 3DS File !\n\nProgram Aborted\n");

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* says;
    };
    std::vector<Case> cases;
    {
        auto b = meshFile([](ChunkWriter& w) { vertices(w, 3); });
        // The chunk id takes bytes 0 and 1, so b[2] is the low byte of the main chunk's length.
        // Adding 40 makes the length claim more bytes than the file holds.
        b[2] = static_cast<std::uint8_t>(b[2] + 40);  // main chunk longer than the file
        cases.push_back({"main chunk past the file", b, "the file holds"});
    }
    {
        ChunkWriter w;
        w.begin(0x4D4D);
        w.begin(0x3D3D);
        // at is the offset of the named-object chunk. Its length is then set to 5000, past the end
        // of its parent chunk.
        std::size_t at = w.size();
        w.begin(0x4000);
        w.str("x");
        w.end();
        w.patchLength(at, 5000);
        w.end();
        w.end();
        cases.push_back({"nested chunk past its parent", w.bytes(), "past the end of chunk 0x3D3D"});
    }
    {
        ChunkWriter w;
        w.begin(0x4D4D);
        // The mesh section's length is set to 2, shorter than the 6-byte header that every chunk
        // has.
        std::size_t at = w.size();
        w.begin(0x3D3D);
        w.end();
        w.patchLength(at, 2);
        w.end();
        cases.push_back({"chunk shorter than its header", w.bytes(), "has length 2"});
    }
    cases.push_back({"vertex count larger than its chunk", meshFile([](ChunkWriter& w) {
                         w.begin(0x4110);
                         // The count claims 1000 vertices, but the chunk holds a single vector.
                         w.u16(1000);
                         w.vec({});
                         w.end();
                     }),
                     "ERROR : chunk 0x4110 ends before its contents"});
    cases.push_back({"face index past the mesh", meshFile([](ChunkWriter& w) {
                         vertices(w, 3);
                         w.begin(0x4120);
                         w.u16(1);
                         // Three vertex indices followed by one more 16-bit value. Index 7 is past
                         // the three vertices.
                         for (std::uint16_t v : {0, 1, 7, 0})
                             w.u16(v);
                         w.end();
                     }),
                     "Mesh obj: face 0 uses vertex 7 of 3"});
    cases.push_back({"group face past the mesh", meshFile([](ChunkWriter& w) {
                         vertices(w, 3);
                         w.begin(0x4120);
                         w.u16(1);
                         for (std::uint16_t v : {0, 1, 2, 0})
                             w.u16(v);
                         w.begin(0x4130);
                         // The file defines no materials, so the group is dropped before its face
                         // index 4 is looked at, and the load succeeds. That is why the expected
                         // message is null.
                         w.str("obj");  // a material named like the object
                         w.u16(1);
                         w.u16(4);
                         w.end();
                         w.end();
                     }),
                     nullptr});
    cases.push_back({"name without its NUL", meshFile([](ChunkWriter& w) {
                         // A single name byte with no terminating NUL before the chunk ends.
                         w.begin(0x4130);
                         w.u8('a');
                         w.end();
                     }),
                     "ERROR : chunk 0x4130 ends before its contents"});
    {
        w3ds::Scene sc;
        addTriangle(sc, "tri", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        sc.addNode(w3ds::NODE_OBJECT, "tri").position = {pkey(0, {})};
        auto b = w3ds::serialize(sc);
        // The key count of the position track: 6 header bytes + 2 + 8 into 0xB020.
        for (std::size_t p = 0; p + 20 < b.size(); ++p)
            if (b[p] == 0x20 && b[p + 1] == 0xB0 && b[p + 2] == 6 + 14 + 6 + 12) {
                b[p + 16] = 0xFF;
                b[p + 17] = 0xFF;
                break;
            }
        cases.push_back({"key count larger than its chunk", b, "holds 65535 keys"});
    }
    {
        // 100 mesh sections nested inside one another. The 101 ends close all of them and the main
        // chunk, so the lengths stay consistent and only the depth is wrong.
        ChunkWriter w;
        w.begin(0x4D4D);
        for (int i = 0; i < 100; ++i)
            w.begin(0x3D3D);
        for (int i = 0; i < 101; ++i)
            w.end();
        cases.push_back({"chunks nested without end", w.bytes(), "nested more than 32 levels deep"});
    }
    // Each case resets the scene first. rfind(head, 0) == 0 tests that the error begins with the
    // screen's header.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pyx_freeScene(scene);
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        std::string err = loadError(writeBytes(c.bytes));
        if (!c.says) {  // the group names a material that does not exist: skipped
            EXPECT_EQ(err, "");
            continue;
        }
        EXPECT_EQ(err.rfind(head, 0), 0u) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_NE(err.find("\nProgram Aborted\n"), std::string::npos);
    }
}

TEST_F(SceneTest, GroupFacePastTheMeshStops)
{
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x3D3D);
    // Unlike the case above, a material named "mat" is defined here. The group is therefore kept,
    // and its face index 4 in a one-face mesh stops the load.
    w.begin(0xAFFF);
    w.begin(0xA000);
    w.str("mat");
    w.end();
    w.end();
    w.begin(0x4000);
    w.str("obj");
    w.begin(0x4100);
    vertices(w, 3);
    w.begin(0x4120);
    w.u16(1);
    for (std::uint16_t v : {0, 1, 2, 0})
        w.u16(v);
    w.begin(0x4130);
    w.str("mat");
    w.u16(1);
    w.u16(4);
    // These ends close, in order, the group, the face list, the mesh, the object, the mesh section
    // and the main chunk.
    w.end();
    w.end();
    w.end();
    w.end();
    w.end();
    w.end();
    std::string err = loadError(writeBytes(w.bytes()));
    EXPECT_NE(err.find("Mesh obj: material group mat names face 4 of 1"), std::string::npos) << err;
}

}  // namespace
