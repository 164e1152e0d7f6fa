// The sector mode on scenes loaded from 3DS files: the track file it writes,
// what counts as seen, and playback of a loaded track.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/fatal.h"
#include "engine/keyboard.h"
#include "formats/writer_3ds.h"
#include "platform/video.h"
#include "scene/scene.h"
#include "scene/scntools.h"
#include "scene/sector.h"
#include "scene/track.h"
#include "scene_files.h"
#include "support/memory_scene.h"
#include "support/test_support.h"

namespace {

std::uint32_t word(const std::string& b, std::size_t i)
{
    // Reads word i little-endian, the byte at offset 3 shifted in first, so the result does not
    // depend on the host's byte order.
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = v << 8 | static_cast<unsigned char>(b[i * 4 + k]);
    return v;
}

// A quad facing the camera (both windings, so one of each pair faces it)
// in the file's axes: x right, y away from the camera, z up.
void addQuad(w3ds::Scene& sc, const std::string& name, const std::string& material, float y, float half)
{
    // Four faces, two per winding, so two face the camera whichever way the quad is seen; all four
    // take the given material.
    auto& o = sc.addMesh(name);
    o.mesh->vertices = {{-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half}};
    o.mesh->faces = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
    o.mesh->groups.push_back({material, {0, 1, 2, 3}});
}

class Sector : public ::testing::Test {
protected:
    void SetUp() override
    {
        pyx_resetEngineState();
        pyx_setFatalThrows(true);
        plat_setHeadless(true);
        frame = std::make_unique<testsupport::TestFrame>(320, 240);
        keyState[KEY_ESC] = 0;
        // The sector mode writes PRECA.TRK into the working directory, so each test works from its
        // temp folder and reads the file there.
        dir = testsupport::makeTempDir("sector");
        ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        scenefiles::writePlainPcx(dir + "/tex.pcx", 200, 100, 50);
        // No track is read unless a test overwrites this path.
        pyx_copyField(E.sectorTrack, "NONE");
    }
    void TearDown() override
    {
        keyState[KEY_ESC] = 0;
        // Puts back the working directory saved in SetUp, so the next test starts where this one
        // did.
        ASSERT_EQ(chdir(oldDir), 0);
    }
    // wall (opaque) in front, hidden (opaque) and glow (additive) behind it,
    // far enough to be wholly covered; a camera looking at them.
    void writeScene(bool behind = true)
    {
        // The wall spans 50 / 100 = 0.5 each side of the view axis; hidden (10 / 150) and glow (10
        // / 160) fall well inside it.
        w3ds::Scene sc;
        sc.frames = 100;
        sc.addMaterial("stone");
        sc.addMaterial("light");
        addQuad(sc, "wall", "stone", 0, 50);
        if (behind) {
            addQuad(sc, "hidden", "stone", 50, 10);
            addQuad(sc, "glow", "light", 60, 10);
        }
        sc.addCamera("cam", {0, -100, 0}, {0, 0, 0});
        sc.addStillNodes();
        ASSERT_TRUE(w3ds::save(sc, dir + "/s.3ds"));
        // stone draws with RENDER_TYPE 2 and light with RENDER_TYPE 5, both from tex.pcx in the
        // test folder.
        testsupport::writeFile(dir + "/s.tex", "VERSION 13 FRAME_RATE 1\nFOG NO COMPRESSION 0 DIRECTORY " + dir +
                                                   "/\nMATERIAL stone RENDER_TYPE 2 FILE tex\n"
                                                   "MATERIAL light RENDER_TYPE 5 FILE tex\n");
        pyx_setSceneFiles((dir + "/s.3ds").c_str(), (dir + "/s.tex").c_str());
    }
    std::string run()
    {
        // The mode prints progress lines to stdout; they are kept in out for the tests to check.
        testing::internal::CaptureStdout();
        std::string error;
        try {
            pyx_runSectorMode();
        } catch (const FatalError& e) {
            error = e.what();
        }
        out = testing::internal::GetCapturedStdout();
        return error;
    }
    std::unique_ptr<testsupport::TestFrame> frame;
    std::string dir, out;
    char oldDir[4096];
};

TEST_F(Sector, ThreeObjectsAndAHundredStepsWrite1208Bytes)
{
    writeScene(false);  // wall, camera, target
    ASSERT_EQ(run(), "");
    const std::string trk = testsupport::readFile(dir + "/PRECA.TRK");
    // 2 header words + 3 objects x 100 steps = 302 words = 1208 bytes; each object's flags form
    // one run of 100 words, object k starting at word 2 + 100 k.
    ASSERT_EQ(trk.size(), 1208u);
    EXPECT_EQ(word(trk, 0), 3u);
    EXPECT_EQ(word(trk, 1), 100u);
    EXPECT_EQ(out,
              "--- Scene loaded ---\n--- PrecaBuffer allocated ---\n--- Animation played ---\n"
              "nbrobj : 3\nnbrframe : 100\n");
    for (int f = 0; f < 100; ++f) {
        EXPECT_EQ(word(trk, 2 + f), 1u) << f;        // the wall
        EXPECT_EQ(word(trk, 102 + f), 0u) << f;      // the camera
        EXPECT_EQ(word(trk, 202 + f), 0u) << f;      // its target
    }
    EXPECT_EQ(E.clearColor, 0xFFFF);
    EXPECT_EQ(E.viewXMax, 160.0f);
}

TEST_F(Sector, HiddenOpaqueObjectGetsNoFlagsAndAdditiveOneGetsThemAll)
{
    writeScene();
    ASSERT_EQ(run(), "");
    const std::string trk = testsupport::readFile(dir + "/PRECA.TRK");
    // Five objects (wall, hidden, glow, camera, target): 8 header bytes plus 100 four-byte flags
    // each.
    ASSERT_EQ(trk.size(), 8u + 4u * 5u * 100u);
    for (int f = 0; f < 100; ++f) {
        ASSERT_EQ(word(trk, 2 + f), 1u) << "wall " << f;
        ASSERT_EQ(word(trk, 102 + f), 0u) << "hidden " << f;
        // The additive glow is flagged seen at every step although the wall covers it.
        ASSERT_EQ(word(trk, 202 + f), 1u) << "glow " << f;
    }

    // Played back with a track that hides the wall and shows the hidden
    // object, the hidden object is drawn and seen and the new table marks the
    // wall 0.
    std::string edited = trk;
    // Byte (word) x 4 is the low byte of a little-endian word: the wall is switched off and the
    // hidden object on for every step.
    for (int f = 0; f < 100; ++f) {
        edited[(2 + f) * 4] = 0;
        edited[(102 + f) * 4] = 1;
    }
    testsupport::writeGzipFile(dir + "/WALL.TRK", edited);
    pyx_copyField(E.sectorTrack, (dir + "/WALL.TRK").c_str());
    // The reset clears engine state, so the track path and the frame are set again before the
    // second run.
    pyx_resetEngineState();
    pyx_copyField(E.sectorTrack, (dir + "/WALL.TRK").c_str());
    frame = std::make_unique<testsupport::TestFrame>(320, 240);
    writeScene();
    ASSERT_EQ(run(), "");
    const std::string again = testsupport::readFile(dir + "/PRECA.TRK");
    for (int f = 0; f < 100; ++f) {
        ASSERT_EQ(word(again, 2 + f), 0u) << "wall " << f;
        ASSERT_EQ(word(again, 102 + f), 1u) << "hidden " << f;
    }
}

TEST_F(Sector, EscapeWritesTheStepsNotPlayedAsZero)
{
    writeScene(false);
    // ESC held from the start: no step is played, yet the file keeps its full 1208 bytes with
    // every flag 0.
    keyState[KEY_ESC] = 1;
    ASSERT_EQ(run(), "");
    const std::string trk = testsupport::readFile(dir + "/PRECA.TRK");
    ASSERT_EQ(trk.size(), 1208u);
    for (std::size_t i = 2; i < trk.size() / 4; ++i)
        ASSERT_EQ(word(trk, i), 0u);
}

TEST_F(Sector, TrackFileThatCannotBeCreatedStops)
{
    writeScene(false);
    // A directory under the file's name makes opening PRECA.TRK for writing fail.
    ASSERT_EQ(mkdir((dir + "/PRECA.TRK").c_str(), 0755), 0);  // a directory in the way
    EXPECT_EQ(run(), ".PYX. - Error Handler -\nfopen failure - PRECA.TRK\nEngine stopped...\n");
}

TEST_F(Sector, RefusedOnThe3dfxDeviceWhichHasNoBackBuffer)
{
    writeScene(false);
    E.renderDevice = 1;
    E.frameBuffer = nullptr;
    EXPECT_EQ(run(), ".PYX. - Error Handler -\nThe sector mode runs on the software device only: set RENDER_DEVICE "
                     "SOFT or start with -soft\nEngine stopped...\n");
    // The refusal comes before any track file is created.
    EXPECT_NE(access((dir + "/PRECA.TRK").c_str(), F_OK), 0);
}

TEST_F(Sector, LoadedTrackWithAFlagOfTwoStops)
{
    writeScene(false);
    std::string trk(1208, '\0');
    trk[0] = 3;
    trk[4] = 100;
    // Word 152 = 2 + 100 x 1 + 50: the camera's flag at step 50, set to 2.
    trk[8 + 4 * 150] = 2;
    testsupport::writeGzipFile(dir + "/BAD.TRK", trk);
    pyx_copyField(E.sectorTrack, (dir + "/BAD.TRK").c_str());
    SceneState scene{};
    try {
        pyx_loadScene(scene, E.sceneName);
        FAIL() << "no stop";
    } catch (const FatalError& e) {
        EXPECT_EQ(std::string(e.what()), ".PYX. - Error Handler -\nData failure\nEngine stopped...\n");
    }
    // The failed load leaves no track marked loaded.
    EXPECT_EQ(scene.precaLoaded, 0);
    pyx_freeScene(scene);
}

}  // namespace
