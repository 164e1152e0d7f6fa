// Real 3DS files (Debian's assimp test models) read by our reader and by lib3ds.
#include "scene_fixture.h"

#include <filesystem>
#include <vector>

#ifdef PYX_HAVE_LIB3DS
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>
#endif

namespace {

// Collects every .3ds path under the two install directories, recursing into subfolders. A
// directory that does not exist is skipped, and the checks take an error_code instead of throwing.
std::vector<std::string> realFiles()
{
    std::vector<std::string> out;
    for (const char* d : {"/usr/share/assimp/models/3DS", "/usr/share/assimp-testmodels"}) {
        std::error_code ec;
        if (!std::filesystem::is_directory(d, ec))
            continue;
        for (auto& e : std::filesystem::recursive_directory_iterator(d, ec)) {
            std::string ext = e.path().extension().string();
            // Lowercases the extension so that .3DS and .3ds both match.
            for (auto& c : ext)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // "invalid/" holds deliberately broken files, not scenes.
            if (ext == ".3ds" && e.path().string().find("/invalid/") == std::string::npos)
                out.push_back(e.path().string());
        }
    }
    return out;
}

// Whether the file's keyframer section holds a header chunk (0xB00A).
bool hasKeyframerHeader(const std::string& path)
{
    // Reads the whole file. Each chunk starts with a little-endian 16-bit id and a 32-bit length,
    // and that length counts the 6-byte header itself.
    std::string b = testsupport::readFile(path);
    // Builds little-endian values from unsigned bytes, and the casts to unsigned char keep bytes
    // of 0x80 and up from sign-extending.
    auto u16 = [&b](std::size_t p) { return static_cast<unsigned>(static_cast<unsigned char>(b[p]) | (static_cast<unsigned char>(b[p + 1]) << 8)); };
    auto u32 = [&](std::size_t p) { return u16(p) | (u16(p + 2) << 16); };
    // Starts at 6 to skip the file's outer chunk header, then walks the top-level chunks while a
    // whole header still fits.
    for (std::size_t p = 6; p + 6 <= b.size();) {
        std::size_t len = u32(p + 2);
        // A length below the header size would never advance p, so such a file counts as having no
        // header.
        if (len < 6)
            return false;
        if (u16(p) == 0xB000)
            for (std::size_t q = p + 6; q + 6 <= p + len && q + 6 <= b.size(); q += std::max<std::size_t>(6, u32(q + 2)))
                if (u16(q) == 0xB00A)
                    return true;
        p += len;
    }
    return false;
}

// Directory of the named models used by the single-file tests below.
const std::string kModels = "/usr/share/assimp/models/3DS/";

}  // namespace

#ifdef PYX_HAVE_LIB3DS
TEST_F(SceneTest, RealFilesAgreeWithLib3ds)
{
    auto files = realFiles();
    // Requires at least one file, so a missing package fails instead of passing with nothing
    // checked.
    ASSERT_FALSE(files.empty()) << "assimp-testmodels not installed";
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        Lib3dsFile* ref = lib3ds_file_load(path.c_str());
        ASSERT_NE(ref, nullptr);
        // Totals taken from lib3ds's linked lists serve as the reference for our counts.
        int meshes = 0, vertices = 0, faces = 0, cameras = 0, lights = 0;
        for (Lib3dsMesh* m = ref->meshes; m; m = m->next) {
            ++meshes;
            vertices += static_cast<int>(m->points);
            faces += static_cast<int>(m->faces);
        }
        for (Lib3dsCamera* c = ref->cameras; c; c = c->next)
            ++cameras;
        for (Lib3dsLight* l = ref->lights; l; l = l->next)
            ++lights;

        // Frees the previous file's scene and zeroes it so that each file loads into an empty
        // scene.
        pyx_freeScene(scene);
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        S = &scene;
        // Loading must succeed before any count is compared.
        ASSERT_EQ(loadError(path), "");
        int ourVertices = 0;
        for (int i = 0; i < scene.nbrmesh; ++i)
            ourVertices += scene.mesh[i].nbrvertex;
        EXPECT_EQ(scene.nbrmesh, meshes);
        EXPECT_EQ(ourVertices, vertices);
        EXPECT_EQ(scene.nbrface, faces);
        EXPECT_EQ(scene.nbrcamera, cameras);
        // lib3ds lights are compared with our omni count.
        EXPECT_EQ(scene.nbromni, lights);
        // A file without a keyframer header has one still step; lib3ds then
        // reports its own default length.
        if (hasKeyframerHeader(path))
            EXPECT_EQ(scene.nbrframe, ref->frames);
        else
            EXPECT_EQ(scene.nbrframe, 1);
        lib3ds_file_free(ref);

        // The invariants every later stage relies on.
        for (int i = 0; i < scene.nbrmesh; ++i) {
            const Mesh& m = scene.mesh[i];
            EXPECT_EQ(scene.object[m.object].kind, OBJ_MESH);
            for (int f = 0; f < m.nbrface; ++f) {
                for (auto v : m.face[f].vertexIndex)
                    EXPECT_LT(v, static_cast<std::uint32_t>(m.nbrvertex));
                EXPECT_LT(m.face[f].material, static_cast<std::uint32_t>(scene.nbrmaterial));
                EXPECT_EQ(m.face[f].mesh, static_cast<std::uint32_t>(i));
                EXPECT_EQ(m.face[f].tag.owner, &m.face[f]);
            }
        }
        // Each camera's target object sits right after its camera object and is of target kind.
        for (int i = 0; i < scene.nbrcamera; ++i) {
            EXPECT_EQ(scene.object[scene.camera[i].object].kind, OBJ_CAMERA);
            EXPECT_EQ(scene.target[i].object, scene.camera[i].object + 1);
            EXPECT_EQ(scene.object[scene.target[i].object].kind, OBJ_TARGET);
        }
    }
}
#endif

#ifdef PYX_HAVE_LIB3DS
namespace {
// Searches depth-first, in pre-order, through the siblings and their childs, and returns the first
// node of the type or nullptr.
Lib3dsNode* findNode(Lib3dsNode* list, Lib3dsNodeTypes type)
{
    for (Lib3dsNode* n = list; n; n = n->next) {
        if (n->type == type)
            return n;
        if (Lib3dsNode* c = findNode(n->childs, type))
            return c;
    }
    return nullptr;
}

// Our keys equal lib3ds's keys of the same node, in engine axes (x, -z, y).
void expectSameKeys(const Object& o, const Lib3dsLin3Track& track)
{
    // Walks lib3ds's key list in step with our array. ASSERT_LT stops before reading past
    // nbr_track_key when lib3ds has more keys.
    int i = 0;
    for (Lib3dsLin3Key* k = track.keyL; k; k = k->next, ++i) {
        ASSERT_LT(i, o.nbr_track_key) << o.name;
        EXPECT_EQ(o.trackKey[i].frame, static_cast<std::uint32_t>(k->tcb.frame));
        EXPECT_FLOAT_EQ(o.trackKey[i].x, k->value[0]);
        EXPECT_FLOAT_EQ(o.trackKey[i].y, -k->value[2]);
        EXPECT_FLOAT_EQ(o.trackKey[i].z, k->value[1]);
    }
    // Catches the case where our object holds more keys than lib3ds.
    EXPECT_EQ(i, o.nbr_track_key) << o.name;
}
}  // namespace

// The camera's two nodes: the camera node's track moves the camera object,
// the target node's track the target object (this file lists the camera
// node first).
TEST_F(SceneTest, TargetCameraAnimGivesCameraAndTargetTheirTracks)
{
    const std::string path = kModels + "TargetCameraAnim.3ds";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "assimp-testmodels not installed";
    ASSERT_EQ(loadError(path), "");
    ASSERT_EQ(scene.nbrcamera, 1);
    // The target object is the one right after the camera object, which is the same rule the
    // real-file test checks.
    const int cam = scene.camera[0].object;
    const Object& camObj = scene.object[cam];
    const Object& tgtObj = scene.object[cam + 1];
    EXPECT_EQ(camObj.kind, OBJ_CAMERA);
    EXPECT_STREQ(camObj.name, "Camera01");
    EXPECT_EQ(tgtObj.kind, OBJ_TARGET);
    EXPECT_STREQ(tgtObj.name, "Target");

    Lib3dsFile* ref = lib3ds_file_load(path.c_str());
    ASSERT_NE(ref, nullptr);
    Lib3dsNode* camNode = findNode(ref->nodes, LIB3DS_CAMERA_NODE);
    Lib3dsNode* tgtNode = findNode(ref->nodes, LIB3DS_TARGET_NODE);
    ASSERT_TRUE(camNode && tgtNode);
    expectSameKeys(camObj, camNode->data.camera.pos_track);
    expectSameKeys(tgtObj, tgtNode->data.target.pos_track);
    lib3ds_file_free(ref);
    // Both tracks need a second key for the offset checks below.
    ASSERT_GT(camObj.nbr_track_key, 1);
    ASSERT_GT(tgtObj.nbr_track_key, 1);

    // Offsets from the first key: 0 at step 0, the key difference at a key.
    EXPECT_FLOAT_EQ(camObj.framePos[0], 0.0f);
    // framePos[2] is the target's z at step 0, which is also an offset and so also zero.
    EXPECT_FLOAT_EQ(tgtObj.framePos[2], 0.0f);
    for (const Object* o : {&camObj, &tgtObj}) {
        const TrackKey& k = o->trackKey[1];
        // A key at or past nbrframe has no table entry and is skipped.
        if (static_cast<int>(k.frame) < scene.nbrframe) {
            EXPECT_NEAR(o->framePos[3 * k.frame], k.x - o->trackKey[0].x, 1e-2);
            EXPECT_NEAR(o->framePos[3 * k.frame + 1], k.y - o->trackKey[0].y, 1e-2);
        }
    }
}

TEST_F(SceneTest, CameraRollAnimCarriesRollKeys)
{
    const std::string path = kModels + "CameraRollAnim.3ds";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "assimp-testmodels not installed";
    ASSERT_EQ(loadError(path), "");
    ASSERT_EQ(scene.nbrcamera, 1);
    const Camera& c = scene.camera[0];
    EXPECT_EQ(scene.object[c.object].kind, OBJ_CAMERA);
    EXPECT_EQ(scene.object[c.object + 1].kind, OBJ_TARGET);

    Lib3dsFile* ref = lib3ds_file_load(path.c_str());
    ASSERT_NE(ref, nullptr);
    Lib3dsNode* camNode = findNode(ref->nodes, LIB3DS_CAMERA_NODE);
    ASSERT_NE(camNode, nullptr);
    int i = 0;
    // Compares the roll keys one for one, stopping before reading past nbr_roll_key.
    for (Lib3dsLin1Key* k = camNode->data.camera.roll_track.keyL; k; k = k->next, ++i) {
        ASSERT_LT(i, c.nbr_roll_key);
        EXPECT_EQ(c.rollKey[i].frame, static_cast<std::uint32_t>(k->tcb.frame));
        EXPECT_FLOAT_EQ(c.rollKey[i].value, k->value);
    }
    EXPECT_EQ(i, c.nbr_roll_key);
    lib3ds_file_free(ref);
    ASSERT_GT(c.nbr_roll_key, 1);

    // The roll table starts at the first key's roll and passes through the others.
    EXPECT_NEAR(c.frameRoll[0], c.rollKey[0].value, 1e-3);
    for (int k = 1; k < c.nbr_roll_key; ++k)
        if (static_cast<int>(c.rollKey[k].frame) < scene.nbrframe) {
            EXPECT_NEAR(c.frameRoll[c.rollKey[k].frame], c.rollKey[k].value, 1e-3);
        }
}
// lib3ds reads what our writer writes: geometry, mapping, material groups,
// key frames, key flags with their spline parameters, and key values.
TEST_F(SceneTest, WriterOutputReadsBackThroughLib3ds)
{
    // Builds a small scene with the writer: one textured quad whose two faces use different
    // materials, an animated node, a camera and a light.
    w3ds::Scene sc;
    sc.frames = 40;
    sc.addMaterial("red", {255, 0, 0});
    sc.addMaterial("blue", {0, 0, 255});
    auto& o = sc.addMesh("quad");
    o.mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    o.mesh->faces = {{0, 1, 2}, {0, 2, 3}};
    o.mesh->uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Groups map material names to face indices, here face 1 to blue and face 0 to red, and lib3ds
    // reports the material per face.
    o.mesh->groups = {{"blue", {1}}, {"red", {0}}};
    auto& n = sc.addNode(w3ds::NODE_OBJECT, "quad");
    w3ds::PositionKey k0, k1;
    k0.value = {1, 2, 3};
    k1.frame = 30;
    // extra holds the spline parameters in the order the asserts below check: tension first and
    // ease-to fourth for this key.
    k1.flags = w3ds::KEY_TENSION | w3ds::KEY_EASE_TO;
    k1.extra = {0.25f, 0, 0, 0.5f, 0};
    k1.value = {4, 5, 6};
    n.position = {k0, k1};
    w3ds::RotationKey r;
    r.flags = 0x1F;
    // For the rotation key the third value reads back as bias and the fifth as ease-from.
    r.extra = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    r.angle = 0.75f;
    r.axis = {0, 1, 0};
    n.rotation = {r};
    sc.addCamera("cam", {0, -10, 0}, {0, 0, 0});
    sc.addLight("lamp", {1, 2, 3});
    // The checks below expect this call to give the camera a target node and the light a light
    // node.
    sc.addStillNodes();
    // write returns the path of the file it produced, which lib3ds then loads.
    const std::string path = write(sc);

    Lib3dsFile* f = lib3ds_file_load(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->frames, 40);
    ASSERT_NE(f->meshes, nullptr);
    Lib3dsMesh* m = f->meshes;
    EXPECT_STREQ(m->name, "quad");
    ASSERT_EQ(m->points, 4u);
    ASSERT_EQ(m->faces, 2u);
    ASSERT_EQ(m->texels, 4u);
    // Vertex 2 is (1, 1, 0), so its y is 1, and lib3ds sees the coordinates as written.
    EXPECT_FLOAT_EQ(m->pointL[2].pos[1], 1.0f);
    EXPECT_FLOAT_EQ(m->texelL[3][1], 1.0f);
    // Face 1 is {0, 2, 3}, so its third index is 3.
    EXPECT_EQ(m->faceL[1].points[2], 3);
    EXPECT_STREQ(m->faceL[0].material, "red");
    EXPECT_STREQ(m->faceL[1].material, "blue");
    ASSERT_NE(f->cameras, nullptr);
    EXPECT_FLOAT_EQ(f->cameras->position[1], -10.0f);
    ASSERT_NE(f->lights, nullptr);
    EXPECT_FLOAT_EQ(f->lights->position[2], 3.0f);
    // Looks the node up by the mesh's name and the object node type.
    Lib3dsNode* node = lib3ds_file_node_by_name(f, "quad", LIB3DS_OBJECT_NODE);
    ASSERT_NE(node, nullptr);
    Lib3dsLin3Key* pk = node->data.object.pos_track.keyL;
    ASSERT_TRUE(pk && pk->next);
    // The second key keeps frame 30 and both of its flags.
    EXPECT_EQ(pk->next->tcb.frame, 30);
    EXPECT_EQ(pk->next->tcb.flags, w3ds::KEY_TENSION | w3ds::KEY_EASE_TO);
    EXPECT_FLOAT_EQ(pk->next->tcb.tens, 0.25f);
    EXPECT_FLOAT_EQ(pk->next->tcb.ease_to, 0.5f);
    EXPECT_FLOAT_EQ(pk->next->value[2], 6.0f);
    Lib3dsQuatKey* rk = node->data.object.rot_track.keyL;
    ASSERT_NE(rk, nullptr);
    EXPECT_FLOAT_EQ(rk->tcb.bias, 0.3f);
    EXPECT_FLOAT_EQ(rk->tcb.ease_from, 0.5f);
    EXPECT_FLOAT_EQ(rk->angle, 0.75f);
    EXPECT_FLOAT_EQ(rk->axis[1], 1.0f);
    EXPECT_NE(lib3ds_file_node_by_name(f, "cam", LIB3DS_TARGET_NODE), nullptr);
    EXPECT_NE(lib3ds_file_node_by_name(f, "lamp", LIB3DS_LIGHT_NODE), nullptr);
    lib3ds_file_free(f);
}
#endif
