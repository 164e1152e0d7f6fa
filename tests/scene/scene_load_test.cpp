// Scene loading and release, the frame-rate key, lens-flare blocks, track files.
#include "scene_fixture.h"

#include <filesystem>
#include <iterator>
#include <vector>

#include "scene/track.h"

namespace {

// Fixture for the loading tests: a one-colour texture, a scene written on demand and a texture
// script beside it, all in the test folder, loaded into SceneTest's scene record or a second one.
class LoadSceneTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // A 256 x 256 PCX of one colour: enough for every texture slot.
        std::string pcx(128, '\0');
        // PCX header: byte 0 = 10 marks the format, byte 3 = 8 bits per pixel, and bytes 8 and 10
        // set xmax = ymax = 255, so the image is 256 x 256.
        pcx[0] = 10;
        pcx[3] = 8;
        pcx[8] = pcx[10] = static_cast<char>(255);
        // Each pair is a PCX run byte (top two bits set, count 63 in the low six bits) followed by
        // pixel value 1; 1041 runs give 65583 pixels, at least the 65536 the image needs.
        for (int i = 0; i < 65536 / 63 + 1; ++i)
            pcx += {static_cast<char>(0xC0 | 63), 1};
        // 768 bytes = 256 palette entries of (r, g, b), every byte 0x50.
        pcx += std::string(768, '\x50');
        testsupport::writeFile(dir + "/tex.pcx", pcx);
        // With the track path "NONE" a load reads no visibility track, so precaLoaded stays 0;
        // TrackFiles overwrites the field with a real path.
        pyx_copyField(E.sectorTrack, "NONE");
    }
    // A scene with a triangle, a camera and `lights` omni lights.
    std::string sceneFile(int lights, bool camera = true, std::uint32_t frames = 100, const char* name = "s.3ds")
    {
        w3ds::Scene sc;
        sc.frames = frames;
        sc.addMaterial("stone");
        auto& o = sc.addMesh("tri");
        o.mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        o.mesh->faces = {{0, 1, 2}};
        if (camera)
            sc.addCamera("cam", {0, -50, 0}, {0, 0, 0});
        for (int i = 0; i < lights; ++i)
            sc.addLight("lamp" + std::to_string(i), {static_cast<float>(i), 0, 0});
        sc.addStillNodes();
        // The file lands in the test folder under name, and the returned path is what the tests
        // pass to pyx_loadScene.
        return write(sc, name);
    }
    void script(const std::string& body, int frameRate = 1, const char* name = "s.tex")
    {
        // The body follows a header of version, frame-rate key, fog, compression and a DIRECTORY
        // ending in a slash, so texture names in the body are looked up in the test folder.
        std::string text = "VERSION 13 FRAME_RATE " + std::to_string(frameRate) +
                           "\nFOG NO COMPRESSION 0 DIRECTORY " + dir + "/\n" + body;
        testsupport::writeFile(dir + "/" + name, text);
        // The scene is registered as dir/s.3ds whatever name sceneFile used; the loads below pass
        // their own path to pyx_loadScene.
        pyx_setSceneFiles((dir + "/s.3ds").c_str(), (dir + "/" + name).c_str());
    }
    std::string loadSceneError(SceneState& sc, const std::string& path)
    {
        // Same pattern as SceneTest::loadError, but through pyx_loadScene on the given record: the
        // fatal text, or "" when the load succeeds.
        try {
            pyx_loadScene(sc, path.c_str());
        } catch (const FatalError& e) {
            return e.what();
        }
        return "";
    }
    static std::string block(const char* function, int nbrFrame, const std::string& maps, int speed)
    {
        // One OMNI_LIGHT line with fixed radii and scales; maps is the LENS_MAP list, holding
        // nbrFrame values in the well-formed cases.
        return std::string("OMNI_LIGHT x FUNCTION ") + function + " RADIUS1 40.0 RADIUS2 2.5 SCALE_X 1.5 SCALE_Y 0.5 NBR_FRAME " +
               std::to_string(nbrFrame) + " LENS_MAP " + maps + " SPEED " + std::to_string(speed) + "\n";
    }
};

TEST_F(LoadSceneTest, LoadThenFreeRestoresMemCount)
{
    // A known starting count of 1000 lets the test measure what the load adds and check that the
    // free takes back exactly that.
    E.memCount = 1000;
    const std::string path = sceneFile(1);
    script("MATERIAL stone RENDER_TYPE 2 FILE tex\nLENS_TEXTURE tex\n" + block("HALO", 1, "0", 1));
    ASSERT_EQ(loadSceneError(scene, path), "");
    EXPECT_EQ(S, &scene);
    // Two texture slots (FILE tex and LENS_TEXTURE tex) of 131072 bytes each come on top of mesh
    // and track memory, so the count passes 1000 + 262144.
    EXPECT_GT(E.memCount, 1000 + 2 * 131072);
    // The whole increase is split between the scene's memTrack and memMesh totals; nothing counted
    // falls outside them.
    EXPECT_EQ(static_cast<unsigned>(E.memCount - 1000), scene.memTrack + scene.memMesh);
    EXPECT_EQ(scene.precaLoaded, 0);
    EXPECT_EQ(E.wireIntensity, 3);
    EXPECT_FLOAT_EQ(E.wireOffset, 0.2f);
    ASSERT_NE(scene.bsortBuffer1, nullptr);
    ASSERT_NE(scene.bsortBuffer2, nullptr);
    // One face plus one light: writing entry nbrface + nbromni - 1 = 1 of the second sort buffer
    // checks it has room for both.
    scene.bsortBuffer2[scene.nbrface + scene.nbromni - 1].key = 1;  // room for faces + lights
    for (int v = 0; v < 3; ++v) {
        // On the default device vertex light and fog start at 128; on device 1 they start at 255,
        // as the next test shows.
        EXPECT_EQ(scene.mesh[0].vertex[v].lightR, 128.0f);
        EXPECT_EQ(scene.mesh[0].vertex[v].fog, 128.0f);
    }
    EXPECT_EQ(scene.material[0].texture1, 0);
    // After loading, lensMap is 1 + the block's first LENS_MAP value, here 1 + 0.
    EXPECT_EQ(scene.omniLight[0].lensMap, 1);
    pyx_freeScene(scene);
    EXPECT_EQ(E.memCount, 1000);
    EXPECT_EQ(scene.object, nullptr);
}

TEST_F(LoadSceneTest, ThreeDfxDeviceGivesFullVertexColours)
{
    // Render device 1 raises the starting vertex colour and fog to 255.
    E.renderDevice = 1;
    const std::string path = sceneFile(0);
    script("MATERIAL stone RENDER_TYPE 2 FILE tex\n");
    ASSERT_EQ(loadSceneError(scene, path), "");
    EXPECT_EQ(scene.mesh[0].vertex[1].lightB, 255.0f);
    EXPECT_EQ(scene.mesh[0].vertex[1].fog, 255.0f);
}

TEST_F(LoadSceneTest, SceneWithoutCameraStopsBeforeAnyTexture)
{
    const std::string path = sceneFile(2, false);
    // No texture named "missing" exists, so getting the camera error proves the camera check runs
    // before any texture is opened.
    script("MATERIAL stone RENDER_TYPE 2 FILE missing\n");
    EXPECT_EQ(loadSceneError(scene, path),
              ".PYX. - Error Handler -\nAucune camera n'a ete trouvee dans cette scene.\nEngine stopped...\n");
}

TEST_F(LoadSceneTest, FrameRateMultipliesTheSteps)
{
    const std::string path = sceneFile(0);
    // The FRAME_RATE 9 inside the comment is skipped; the header key gives 3, and the scene's 100
    // frames become 3 x 100 = 300 steps.
    script("/* FRAME_RATE 9 */ MATERIAL stone RENDER_TYPE 0\n", 3);
    EXPECT_EQ(pyx_getFrameRate(E.textureScript), 3);
    ASSERT_EQ(loadSceneError(scene, path), "");
    EXPECT_EQ(E.frameRate, 3);
    EXPECT_EQ(scene.nbrframe, 300);

    // A key with no number reads as 1; a script that cannot be opened is fatal, and the message
    // names the path.
    testsupport::writeFile(dir + "/odd.tex", "FRAME_RATE fast");
    EXPECT_EQ(pyx_getFrameRate((dir + "/odd.tex").c_str()), 1);
    try {
        pyx_getFrameRate((dir + "/none.tex").c_str());
        FAIL();
    } catch (const FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("fopen failure - unable to open " + dir +
                                             "/none.tex in pyx_getFrameRate in scntools.c\n"),
                  std::string::npos);
    }
}

TEST_F(LoadSceneTest, SecondLoadBecomesCurrent)
{
    const std::string a = sceneFile(0, true, 10, "a.3ds");
    const std::string b = sceneFile(0, true, 20, "b.3ds");
    script("MATERIAL stone RENDER_TYPE 0\n");
    // A second, zeroed record: loading into it makes it current while the first keeps its own 10
    // frames.
    SceneState second{};
    ASSERT_EQ(loadSceneError(scene, a), "");
    const int afterFirst = E.memCount;
    ASSERT_EQ(loadSceneError(second, b), "");
    EXPECT_EQ(S, &second);
    EXPECT_EQ(S->nbrframe, 20);
    EXPECT_EQ(scene.nbrframe, 10);
    // Freeing the second scene takes back only its own memory, leaving the count as it was after
    // the first load.
    pyx_freeScene(second);
    EXPECT_EQ(E.memCount, afterFirst);
}

TEST_F(LoadSceneTest, LensFlareBlocks)
{
    const std::string path = sceneFile(2);
    // A FILE token in a comment still counts among the slots before the halos.
    script("MATERIAL stone RENDER_TYPE 2 FILE tex /* FILE old */\n"
           "LENS_TEXTURE tex LENS_TEXTURE tex LENS_TEXTURE tex\n" +
           block("NOT_USED", 1, "1", 1) + block("GLOW", 3, "0 1 0", 5) + block("EXTRA", 1, "1", 1));
    ASSERT_EQ(loadSceneError(scene, path), "");
    // nbromni stays 2, the scene's two lights, although three blocks are written.
    ASSERT_EQ(scene.nbromni, 2);
    const OmniLight& a = scene.omniLight[0];
    const OmniLight& b = scene.omniLight[1];
    // Function NOT_USED clears used on the first light; GLOW leaves the second in use.
    EXPECT_EQ(a.used, 0);
    EXPECT_EQ(b.used, 1);
    EXPECT_FLOAT_EQ(b.radius1, 40.0f);
    EXPECT_FLOAT_EQ(b.radius2, 2.5f);
    EXPECT_FLOAT_EQ(b.scaleX, 1.5f);
    EXPECT_FLOAT_EQ(b.scaleY, 0.5f);
    ASSERT_EQ(b.nbrFrame, 3);
    // Two FILE tokens (one in the comment) come before the halos.
    EXPECT_EQ(b.frame[0], 2);
    // Each frame is 2 + its LENS_MAP value: "0 1 0" gives 2, 3, 2, and the first light's "1" gives
    // 3.
    EXPECT_EQ(b.frame[1], 3);
    EXPECT_EQ(a.frame[0], 3);
    EXPECT_EQ(a.lensMap, 1 + 1);  // the texture script's first halo slot + 1
    EXPECT_EQ(b.lensMap, 1 + 0);
    EXPECT_EQ(b.speed, 5);
    EXPECT_EQ(b.curFrame, 0);

    // SPEED 5: over ticks 9 to 15 the list steps at 10 and 15; NBR_FRAME 1 never changes.
    std::vector<int> seen;
    // The list steps at ticks 10 and 15: tick 10 shows frame[0] = 2 and tick 15 frame[1] = 3,
    // leaving curFrame at 2; tick 9 keeps the loaded value 1.
    for (int tick = 9; tick <= 15; ++tick) {
        pyx_animateLensFlares(tick);
        seen.push_back(b.lensMap);
        // The single-frame light shows its only frame, 3, from the first call onward.
        EXPECT_EQ(a.lensMap, 3);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 2, 2, 2, 2, 3}));
    EXPECT_EQ(b.curFrame, 2);
}

TEST_F(LoadSceneTest, LensFlareErrors)
{
    const std::string path = sceneFile(2);
    // Each case pairs a script tail with a piece of the fatal message it must produce.
    struct Case {
        std::string body;
        const char* says;
    } cases[] = {
        {"LENS_TEXTURE tex\n" + block("A", 1, "0", 1) + "LENS_MAP 0", "String ERROR in pyx_lensTools_searchString!\n"},
        {"LENS_TEXTURE tex\n" + block("A", 1, "0", 0) + block("B", 1, "0", 1), "SPEED 0"},
        {"LENS_TEXTURE tex\n" + block("A", 0, "", 1) + block("B", 1, "0", 1), "NBR_FRAME 0"},
        // More values than the rest of the file can hold: stops at once, as
        // it would after reading to the end, before the list is allocated.
        {"LENS_TEXTURE tex\n" + block("A", 2000000000, "0 0", 1) + block("B", 1, "0", 1),
         "s.tex\nImpossible de trouver la chaine --> SPEED\n"},
        {"LENS_TEXTURE tex\n" + block("A", 1, "0", 1) + "OMNI_LIGHT x FUNCTION A RADIUS1 1 RADIUS2 1 SCALE_X 1 "
                                                         "SCALE_Y 1 NBR_FRAME 2 LENS_MAP 0 7 SPEED 1",
         "Attention index lensMap trop grand"},
    };
    // The scripts a stopped load had open are closed again (where the fatal
    // path throws instead of ending the program).
    auto openFiles = [] {
        // Counts this process's open descriptors through /proc; the iterator's own descriptor is
        // open in both counts, so before and after compare.
        const auto fds = std::filesystem::directory_iterator("/proc/self/fd");
        return std::distance(std::filesystem::begin(fds), std::filesystem::end(fds));
    };
    const auto before = openFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Free, then zero the record, so every case loads into an empty scene.
        pyx_freeScene(scene);
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        script("MATERIAL stone RENDER_TYPE 0\n" + c.body);
        std::string err = loadSceneError(scene, path);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // The count matches the one taken before the loop, so no failed load leaves a script open.
        EXPECT_EQ(openFiles(), before);
    }
}

void writeTrack(const std::string& path, const std::vector<std::uint32_t>& words, bool gzip)
{
    // Words go out in host byte order, raw or gzip-compressed.
    std::string bytes(reinterpret_cast<const char*>(words.data()), words.size() * 4);
    if (!gzip) {
        testsupport::writeFile(path, bytes);
        return;
    }
    testsupport::writeGzipFile(path, bytes);
}

TEST_F(LoadSceneTest, TrackFiles)
{
    const std::string path = sceneFile(0, true, 4);  // objects: tri, cam, Target
    script("MATERIAL stone RENDER_TYPE 0\n");
    // Header of 3 objects and 4 frames, then one row of 4 flags per object: tri 1 0 1 1, cam 1 1 1
    // 1, Target 0 0 0 1, read back as precaBuffer[object][frame].
    std::vector<std::uint32_t> words = {3, 4, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1};
    writeTrack(dir + "/t.trk", words, true);
    pyx_copyField(E.sectorTrack, (dir + "/t.trk").c_str());
    ASSERT_EQ(loadSceneError(scene, path), "");
    ASSERT_EQ(scene.precaLoaded, 1);
    EXPECT_EQ(scene.precaBuffer[0][1], 0u);
    EXPECT_EQ(scene.precaBuffer[2][3], 1u);
    EXPECT_EQ(scene.precaBuffer[2][0], 0u);

    // Every case fails one check: the file must be 4 x (2 + 3 x 4) = 56 bytes for this scene, its
    // header counts must match the scene's, and each flag must be 0 or 1.
    struct Case {
        std::vector<std::uint32_t> words;
        const char* says;
    } cases[] = {
        {{3, 4, 1}, "uncomprLen (12 bytes) != size (56 bytes) in pyx_trackLoad\n"},
        {{2, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "nbrObj!=S.nbrobj in pyx_loadTrack\n"},
        {{3, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "nbrFrame!=S.nbrframe in pyx_loadTrack\n"},
        {{3, 4, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1}, "Data failure\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        pyx_freeScene(scene);
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        // These files are written without compression and go through the same loader.
        writeTrack(dir + "/t.trk", c.words, false);
        std::string err = loadSceneError(scene, path);
        EXPECT_EQ(err, std::string(".PYX. - Error Handler -\n") + c.says + "Engine stopped...\n");
    }
}

}  // namespace
