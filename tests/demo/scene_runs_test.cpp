// The 3D parts (incubator, eye, access, final, new scene, fan, credits) run
// in-process on a small show of their own: one flat triangle per scene,
// plain pictures, track files, and silent modules whose positions and rows
// drive the loops. Each part is loaded, run to its end and freed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/frame_loop.h"
#include "demo/parts.h"
#include "display/post_effects.h"
#include "effects/image_fx.h"
#include "display/display.h"
#include "effects/credits.h"
#include "effects/ventilo.h"
#include "engine/clock.h"
#include "engine/fades.h"
#include "engine/fatal.h"
#include "engine/keyboard.h"
#include "engine/player.h"
#include "engine/state.h"
#include "formats/writer_3ds.h"
#include "formats/xm_writer.h"
#include "platform/video.h"
#include "scene/scene.h"
#include "scene/scntools.h"
#include "scene/transform.h"
#include "support/test_support.h"

namespace {

constexpr int W = 320, H = 240;

std::string silentModule(int orders, int rows, int speed, int restart)
{
    xm::Module m;
    m.channels = 1;
    m.speed = speed;
    m.bpm = 175;  // one tick of the module per 70 Hz tick
    m.restartPosition = restart;
    m.patterns.push_back(xm::Pattern(rows, 1));
    m.orders.assign(static_cast<std::size_t>(orders), 0);
    return xm::writeXm(m);
}

// The path a part names, as a file under dir (its folders created).
std::string local(const std::string& dir, std::string name)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    const std::string path = dir + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return path;
}

class SceneRuns : public ::testing::Test {
protected:
    std::string dir;
    char cwd[4096] = {};

    void SetUp() override
    {
        testsupport::resetHeadlessEngine(W, H);
        // Built once, as the engine does; the tables live until the end.
        if (!polarTable)
            InitializeImageEffects();
        dir = testsupport::makeTempDir("sceneruns");
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        pyx_frameStages.renderScene = pyx_renderScene;  // as start-up plugs it in
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        if (E.moduleHandle)
            pyx_stopModule();
        if (cwd[0]) {
            EXPECT_EQ(chdir(cwd), 0);
        }
        testsupport::releaseHeadlessEngine();
    }

    // A scene of one two-sided flat triangle filling much of the view, its
    // texture script and, unless "NONE", a track that shows it at every step.
    void writeScene(const char* scene3ds, const char* script, const char* track)
    {
        w3ds::Scene sc;
        sc.frames = 100;
        sc.addMaterial("stone", {200, 120, 40});
        auto& o = sc.addMesh("tri");
        o.mesh->vertices = {{-40, 0, -30}, {40, 0, -30}, {0, 0, 35}};
        o.mesh->faces = {{0, 1, 2}, {0, 2, 1}};
        o.mesh->groups = {{"stone", {0, 1}}};
        sc.addCamera("cam", {0, -80, 0}, {0, 0, 0});
        sc.addStillNodes();
        ASSERT_TRUE(w3ds::save(sc, local(dir, scene3ds)));
        testsupport::writeFile(local(dir, script),
                               "VERSION 13 FRAME_RATE 1\nFOG NO COMPRESSION 0 DIRECTORY ./\n"
                               "MATERIAL stone RENDER_TYPE 1 COLOR 200 120 40\n");
        if (std::string(track) == "NONE")
            return;
        // Objects and steps as the loader counts them: the mesh, the camera
        // and its target, 100 steps.
        SceneState probe{};
        pyx_setSceneFiles(scene3ds, script);
        pyx_copyField(E.sectorTrack, "NONE");
        pyx_loadScene(probe, E.sceneName);
        std::vector<std::uint32_t> words = {static_cast<std::uint32_t>(probe.nbrobj),
                                            static_cast<std::uint32_t>(probe.nbrframe)};
        words.resize(2 + static_cast<std::size_t>(probe.nbrobj) * probe.nbrframe, 1);
        pyx_freeScene(probe);
        testsupport::writeFile(local(dir, track),
                               std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4));
    }

    // A plain (uncompressed) 15-bit packed picture of one colour.
    void writePicture(const char* name, int bytes, Pixel15 colour)
    {
        std::vector<Pixel15> pixels(static_cast<std::size_t>(bytes) / 2, colour);
        testsupport::writeFile(local(dir, name), std::string(32, '\0') + std::string(reinterpret_cast<const char*>(pixels.data()), static_cast<std::size_t>(bytes)));
    }

    void play(int orders, int rows, int speed = 1, int restart = 0)
    {
        const std::string path = dir + "/song.xm";
        testsupport::writeFile(path, silentModule(orders, rows, speed, restart));
        pyx_loadModule(path.c_str());
        pyx_playModule();
        pyx_pollMusic();
    }

    long ticks() const { return pyx_ticksSinceStart(); }

    // Pixels of the frame that are neither black nor the background.
    int drawn() const
    {
        int n = 0;
        for (int i = 0; i < W * H; ++i)
            n += E.frameBuffer[i] != 0 && E.frameBuffer[i] != E.clearColor;
        return n;
    }
};

TEST_F(SceneRuns, IncubatorRunsToPositionEightWithItsOverlays)
{
    writeScene("scenes\\incub\\incub3.3ds", "scenes\\incub\\incub3.tex", "NONE");
    writePicture("datas\\greets.gpk", 256000, 0x001F);
    writePicture("datas\\lab2.gpk", 83520, 0x03E0);
    initIncub();
    EXPECT_EQ(S, &incubScene);
    const int memory = E.memCount;
    EXPECT_GT(memory, 0);
    play(10, 16);
    const long start = ticks();
    greetIndex = 0;
    runIncub();
    EXPECT_EQ(E.musicPosition, 8);
    EXPECT_NEAR(ticks() - start, 8 * 16, 3);
    EXPECT_GT(greetIndex, 0) << "the greetings strips never moved on";
    EXPECT_GT(drawn(), 1000);
    freeIncub();
    EXPECT_EQ(E.memCount, 0);
    EXPECT_EQ(greetsPicture, nullptr);
    greetIndex = 0;
}

TEST_F(SceneRuns, EyeEndsWhenItsFadeToBlackHasFinished)
{
    writeScene("SCENES\\OEIL\\OEILOPT2.3DS", "SCENES\\OEIL\\OEILOPT2.TEX", "NONE");
    initOeil();
    // Slow rows (six ticks): rows 0-19 of position 10 outlast the fade.
    play(12, 20, 6);
    oeilFlashDone = 0;
    const long start = ticks();
    runOeil();
    EXPECT_EQ(E.musicPosition, 10);
    EXPECT_LT(E.musicRow, 20);
    EXPECT_EQ(oeilFaded, 1);
    EXPECT_EQ(oeilFlashDone, 1);
    EXPECT_EQ(fadeChannel[FADE_TO_BLACK].active, 0);
    EXPECT_NEAR(ticks() - start, 10 * 20 * 6 + 96, 6);
    EXPECT_EQ(E.clearColor, pyx_rgb15(128, 0, 0));
    EXPECT_EQ(E.fogDistance, 512000.0f);
    freeOeil();
    EXPECT_EQ(E.memCount, 0);
    oeilFlashDone = oeilFaded = 0;
}

TEST_F(SceneRuns, EyeShowsOneFrameOfItsSecondLoopEvenAfterRowTwenty)
{
    writeScene("SCENES\\OEIL\\OEILOPT2.3DS", "SCENES\\OEIL\\OEILOPT2.TEX", "NONE");
    initOeil();
    play(12, 64);
    ASSERT_TRUE(pyx_parseKeyScript("ESC@5"));
    const long start = ticks();
    runOeil();
    // Escape ends the first loop; the second still draws its one frame.
    EXPECT_EQ(ticks() - start, 6);
    freeOeil();
    oeilFlashDone = oeilFaded = 0;
}

TEST_F(SceneRuns, AccessTakesItsEightFlashStagesAndEndsAtThirtyFour)
{
    writeScene("scenes\\acces\\accesa3.3ds", "scenes\\acces\\accesa2.tex", "scenes\\acces\\accesa3.gpk");
    writePicture("datas\\malade.gpk", 153600, 0x0010);
    writePicture("datas\\funda.gpk", 171520, 0x4000);
    initAcces();
    EXPECT_EQ(accesScene.precaLoaded, 1);
    play(36, 8);
    accesFlashStage = maladeOn = maladeTimer = fundaOn = 0;
    runAcces();
    EXPECT_EQ(E.musicPosition, 34);
    EXPECT_EQ(accesFlashStage, 8);
    EXPECT_EQ(maladeOn, 1);
    freeAcces();
    EXPECT_EQ(E.memCount, 0);
    EXPECT_EQ(maladePicture, nullptr);
    EXPECT_EQ(fundaPicture, nullptr);
    accesFlashStage = maladeOn = maladeTimer = fundaOn = 0;
}

TEST_F(SceneRuns, FinalEndsOnItsOwnFadeBeforePresentingIt)
{
    writeScene("scenes\\final2\\final2cc.3ds", "scenes\\final2\\final2c.tex", "scenes\\final2\\final2cc.gpk");
    initFinal();
    play(8, 16);
    finalFadeStarted = finalFlashDone = 0;
    const long start = ticks();
    runFinal();
    EXPECT_EQ(finalFadeStarted, 1);
    EXPECT_EQ(finalFlashDone, 0) << "position 9 is never reached";
    EXPECT_EQ(fadeChannel[FADE_TO_BLACK].active, 0);
    // Position 6 row 6, then 32 steps of 4 ticks.
    EXPECT_NEAR(ticks() - start, 6 * 16 + 6 + 128, 6);
    // The frame left unshown is the scene without the fade.
    EXPECT_GT(drawn(), 1000);
    freeFinal();
    EXPECT_EQ(E.memCount, 0);
    finalFadeStarted = finalFlashDone = 0;
}

TEST_F(SceneRuns, NewSceneTurnsGreyOnlyInPositionFive)
{
    writeScene("scenes\\nouvo\\nouvoa2.3ds", "scenes\\nouvo\\nouvoa2.tex", "scenes\\nouvo\\nouvoa2.gpk");
    writePicture("datas\\funda2.gpk", 128000, 0x0000);
    initNouvo();
    play(9, 70);
    nouvoFadeStarted = 0;
    greyCount = 0;
    runNouvo();
    EXPECT_EQ(E.musicPosition, 8);
    EXPECT_EQ(nouvoFadeStarted, 1);
    // Set to 10 on every tick of rows 0-29 of position 5, then counted down
    // every tick: the 40 rows left of position 5 and the 140 of 6 and 7.
    EXPECT_NEAR(greyCount, 9 - 180, 3);
    freeNouvo();
    EXPECT_EQ(E.memCount, 0);
    nouvoFadeStarted = 0;
    greyCount = 0;
}

TEST_F(SceneRuns, FanRunsItsFourPhasesAndPutsTheCentreBack)
{
    writeScene("scenes\\vent\\ventil2b.3ds", "scenes\\vent\\ventil2b.tex", "SCENES\\vent\\ventil2b.gpk");
    writePicture("datas\\mental.gpk", 131072, 0x0210);
    writePicture("datas\\madame.gpk", 153600, 0x2108);
    initVentilo();
    // Positions 0-9 of 16 rows, then position 9 loops: fanCounter alone ends
    // the still picture, its fade and the black.
    play(10, 16, 1, 9);
    const float kx = E.centerX, ky = E.centerY;
    fanCounter = 0;
    const long start = ticks();
    runVentilo();
    EXPECT_GE(fanCounter, 2100);
    EXPECT_NEAR(ticks() - start, 7 * 16 + 1 + 2100, 4);
    EXPECT_EQ(E.centerX, kx);
    EXPECT_EQ(E.centerY, ky);
    EXPECT_EQ(E.renderOverride, 0);
    for (int i = 0; i < W * H; ++i)
        ASSERT_EQ(E.frameBuffer[i], 0) << "the last phase is black";
    freeVentilo();
    EXPECT_EQ(E.memCount, 0);
    EXPECT_EQ(secondBuffer, nullptr);
    fanCounter = 0;
}

TEST_F(SceneRuns, CreditsShowEachCreditOnceAndBothStrips)
{
    for (int i = 1; i <= 4; ++i)
        writePicture(("datas\\cred" + std::to_string(i) + ".gpk").c_str(), 128000, 0x0421);
    for (int i = 1; i <= 5; ++i) {
        writePicture(("datas\\im16_0" + std::to_string(i) + ".gpk").c_str(), 80000, 0x0400);
        writePicture(("datas\\im17_0" + std::to_string(i) + ".gpk").c_str(), 80000, 0x0001);
    }
    writeScene("scenes\\intro\\introm27.3ds", "scenes\\intro\\introm27.tex", "SCENES\\INTRO\\INTROM27.GPK");
    initCredits();
    play(6, 64);
    std::memset(creditShown, 0, sizeof creditShown);
    stripFrameA = stripFrameB = 0;
    runCredits();
    EXPECT_EQ(E.musicPosition, 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(creditShown[i], 1) << i;
    // Both restarted together at row 32 of position 2 and stepped every 12
    // ticks through the 159 ticks left until position 5.
    EXPECT_EQ(stripFrameA, stripFrameB);
    EXPECT_NEAR(stripFrameA, 1 + 159 / 12, 1);
    EXPECT_EQ(E.renderOverride, 0);
    freeCredits();
    EXPECT_EQ(E.memCount, 0);
    std::memset(creditShown, 0, sizeof creditShown);
    stripFrameA = stripFrameB = 0;
}

}  // namespace
