// Command line, key-word search and the initialisation script, also on
// damaged copies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/fatal.h"
#include "engine/options.h"
#include "engine/startup.h"
#include "engine/state.h"
#include "support/mutate.h"
#include "support/test_support.h"

using testsupport::makeTempDir;
using testsupport::writeFile;

namespace {

// Each test runs in a fresh temporary directory with the engine state reset. Fatal errors throw
// instead of ending the process, so fatalText can capture their message. TearDown turns throwing
// off again and returns to the starting directory.
struct Fixture : ::testing::Test {
    std::string oldDir;
    std::string dir;
    void SetUp() override
    {
        char buf[4096];
        oldDir = ::getcwd(buf, sizeof buf);
        dir = makeTempDir("options");
        ASSERT_EQ(::chdir(dir.c_str()), 0);
        pyx_resetEngineState();
        pyx_setFatalThrows(true);
    }
    void TearDown() override
    {
        pyx_setFatalThrows(false);
        ASSERT_EQ(::chdir(oldDir.c_str()), 0);
    }
};

// This builds the argv that main would get: the program name at index 0, then the arguments, then
// a null that argc does not count. The pointers stay valid because args is held by value until the
// parse returns.
void parse(std::vector<std::string> args)
{
    std::vector<char*> argv;
    static char prog[] = "pyx";
    argv.push_back(prog);
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pyx_parseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
}

using CommandLine = Fixture;

// The first case gives the defaults: PYX.INI, a frame rate of 1, and a sound mode of -1, which
// means unset.
TEST_F(CommandLine, OptionsApplyInOrderAndTheLastOneWins)
{
    struct Case {
        std::vector<std::string> args;
        const char* ini;
        int soft, frameRate, sound, bpp16, fx, replayer;
    } cases[] = {
        {{}, "PYX.INI", 0, 1, -1, 0, 0, 0},
        {{"-ini", "other.ini", "-soft"}, "other.ini", 1, 1, -1, 0, 0, 0},
        {{"-double", "-triple"}, "PYX.INI", 0, 3, -1, 0, 0, 0},
        {{"-triple", "-double"}, "PYX.INI", 0, 2, -1, 0, 0, 0},
        {{"-nosound", "-auto", "-manual", "-ns"}, "PYX.INI", 0, 1, 0, 0, 0, 0},
        {{"-autodetect"}, "PYX.INI", 0, 1, 1, 0, 0, 0},
        {{"-manual", "-16bpp", "-3dfx", "-replayer"}, "PYX.INI", 0, 1, 2, 1, 1, 1},
        // The name after -ini is examined as an option in its turn.
        {{"-ini", "-soft"}, "-soft", 1, 1, -1, 0, 0, 0},
        // -ini with nothing after it changes nothing; unknown words are ignored.
        {{"-matliste", "--soft", "-SOFT", "-ini"}, "PYX.INI", 0, 1, -1, 0, 0, 0},
    };
    // Engine state is not reset between cases, yet a case after an earlier -soft expects 0, so
    // each parse must start from the defaults before it applies its words.
    for (const auto& c : cases) {
        parse(c.args);
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_STREQ(E.iniName, c.ini);
        EXPECT_EQ(E.forceSoftware, c.soft);
        EXPECT_EQ(E.frameRate, c.frameRate);
        EXPECT_EQ(E.soundMode, c.sound);
        EXPECT_EQ(E.use16bpp, c.bpp16);
        EXPECT_EQ(E.force3dfx, c.fx);
        EXPECT_EQ(E.replayerMode, c.replayer);
    }
}

TEST_F(CommandLine, IniNameLongerThanItsFieldIsCut)
{
    parse({"-ini", std::string(200, 'a')});
    // A 200-character name keeps 79 characters plus the terminator.
    EXPECT_EQ(std::strlen(E.iniName), 79u);
}

using SearchString = Fixture;

TEST_F(SearchString, SkipsNestedCommentsAndLeavesTheFileAfterTheKey)
{
    writeFile("s.txt", "junk /* KEY /* KEY */ KEY */ /*KEY KEY value rest");
    FILE* f = std::fopen("s.txt", "rt");
    pyx_searchString(f, "KEY");
    char w[80];
    ASSERT_TRUE(pyx_readWord(f, w, sizeof w));
    EXPECT_STREQ(w, "value");
    std::fclose(f);
}

TEST_F(SearchString, FailuresPrintTheThreeLineBlock)
{
    // The current texture script is printed as the third line of the error block, so it is set
    // here.
    pyx_copyField(E.textureScript, "SCENES\\A.TEX");
    writeFile("s.txt", "ONE TWO\n");
    FILE* f = std::fopen("s.txt", "rt");
    EXPECT_EQ(testsupport::fatalText([&] { pyx_searchString(f, "THREE"); }),
              ".PYX. - Error Handler -\nString ERROR !\nSCENES\\A.TEX\n"
              "Impossible de trouver la chaine --> THREE\nEngine stopped...\n");
    std::fclose(f);

    // A file that ends inside a comment fails with "*/" as the key.
    E.textureScript[0] = '\0';
    writeFile("c.txt", "/* KEY 1\n");
    f = std::fopen("c.txt", "rt");
    EXPECT_EQ(testsupport::fatalText([&] { pyx_searchString(f, "KEY"); }),
              ".PYX. - Error Handler -\nString ERROR !\n\n"
              "Impossible de trouver la chaine --> */\nEngine stopped...\n");
    std::fclose(f);
}

// Comments nested a million deep: the search counts them instead of
// descending into each, and still reports the missing "*/".
TEST_F(SearchString, MillionNestedCommentsDoNotExhaustTheStack)
{
    std::string opens, closes;
    for (int i = 0; i < 1000000; ++i) {
        opens += "/* ";
        closes += "*/ ";
    }
    writeFile("deep.txt", opens + "*/ KEY 1\n");
    FILE* f = std::fopen("deep.txt", "rt");
    EXPECT_NE(testsupport::fatalText([&] { pyx_searchString(f, "KEY"); }).find("Impossible de trouver la chaine --> */\n"),
              std::string::npos);
    std::fclose(f);
    writeFile("closed.txt", opens + "KEY " + closes + "KEY value\n");
    f = std::fopen("closed.txt", "rt");
    pyx_searchString(f, "KEY");
    char w[80];
    ASSERT_TRUE(pyx_readWord(f, w, sizeof w));
    EXPECT_STREQ(w, "value");
    std::fclose(f);
}

TEST_F(SearchString, LongWordsAreCutToTheirField)
{
    // A 300-character word is cut to 79 characters plus the terminator. The rest of it is
    // discarded, so the next read gives "next" and not the leftover x's. The third read fails at
    // the end of the file.
    writeFile("w.txt", std::string(300, 'x') + " next");
    FILE* f = std::fopen("w.txt", "rt");
    char w[80];
    ASSERT_TRUE(pyx_readWord(f, w, sizeof w));
    EXPECT_EQ(std::string(w), std::string(79, 'x'));
    ASSERT_TRUE(pyx_readWord(f, w, sizeof w));
    EXPECT_STREQ(w, "next");
    EXPECT_FALSE(pyx_readWord(f, w, sizeof w));
    std::fclose(f);
}

using InitScript = Fixture;

// 3DFX and SOFT choose device 1 or 0 and take fixed names. Any other word gives device 0 and is
// kept verbatim as the name. Lower-case "soft" falls in that group, so the match depends on letter
// case.
TEST_F(InitScript, RenderDeviceWords)
{
    struct Case {
        const char* script;
        int device;
        const char* name;
    } cases[] = {
        {"RENDER_DEVICE 3DFX", 1, "3dfx Voodoo Chipset"},
        {"RENDER_DEVICE SOFT", 0, "PYX Software Render"},
        {"RENDER_DEVICE Glide2x", 0, "Glide2x"},
        {"RENDER_DEVICE soft", 0, "soft"},
        // A key inside a comment is not found there.
        {"/* RENDER_DEVICE 3DFX */ RENDER_DEVICE SOFT", 0, "PYX Software Render"},
        // A comment marker against other text opens no comment.
        {"/*RENDER_DEVICE RENDER_DEVICE 3DFX", 1, "3dfx Voodoo Chipset"},
    };
    // The scene script named by TEXTURE_SCRIPT is read as part of the same call, and it fills
    // sceneName and sectorTrack.
    writeFile("scene.tex", "SCENE_NAME scene.3ds FRAME_RATE 1 SECTOR_TRACK NONE\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        pyx_resetEngineState();
        // The keys follow in the order the reader searches for them, since each search goes
        // forward from the last one.
        writeFile("PYX.INI", std::string(c.script) + "\nTEXTURE_SCRIPT scene.tex MIDAS_MODE 1 XM_NAME music.xm\n");
        pyx_readInitScript("PYX.INI");
        EXPECT_EQ(E.renderDevice, c.device);
        EXPECT_STREQ(E.deviceName, c.name);
        EXPECT_STREQ(E.textureScript, "scene.tex");
        EXPECT_EQ(E.soundMode, 1);
        EXPECT_STREQ(E.xmName, "music.xm");
        EXPECT_STREQ(E.sceneName, "scene.3ds");
        EXPECT_STREQ(E.sectorTrack, "NONE");
    }
}

TEST_F(InitScript, DeviceOptionsOverTheScript)
{
    struct Case {
        const char* script;
        std::vector<std::string> args;
        int device;
        const char* name;
    } cases[] = {
        {"SOFT", {}, 0, "PYX Software Render"},
        {"3DFX", {}, 1, "3dfx Voodoo Chipset"},
        // -soft wins over the script and over -3dfx; the name stays the script's.
        {"3DFX", {"-soft"}, 0, "3dfx Voodoo Chipset"},
        {"SOFT", {"-3dfx", "-soft"}, 0, "PYX Software Render"},
        {"3DFX", {"-3dfx", "-soft"}, 0, "3dfx Voodoo Chipset"},
        // -3dfx takes the card and names it.
        {"SOFT", {"-3dfx"}, 1, "3dfx Voodoo Chipset"},
        {"Glide2x", {"-3dfx"}, 1, "3dfx Voodoo Chipset"},
    };
    writeFile("scene.tex", "SCENE_NAME scene.3ds FRAME_RATE 1 SECTOR_TRACK NONE\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + ::testing::PrintToString(c.args));
        pyx_resetEngineState();
        // Options are parsed before the script is read, and pyx_chooseRenderDevice then lays them
        // over what the script chose.
        parse(c.args);
        writeFile("PYX.INI", std::string("RENDER_DEVICE ") + c.script +
                                 "\nTEXTURE_SCRIPT scene.tex MIDAS_MODE 1 XM_NAME music.xm\n");
        pyx_readInitScript("PYX.INI");
        pyx_chooseRenderDevice();
        EXPECT_EQ(E.renderDevice, c.device);
        EXPECT_STREQ(E.deviceName, c.name);
    }
}

TEST_F(InitScript, SoundOptionSkipsMidasModeAndBadNumbersStayUnset)
{
    writeFile("scene.tex", "SCENE_NAME a SECTOR_TRACK b\n");
    // With a sound option the script needs no MIDAS_MODE at all.
    writeFile("PYX.INI", "RENDER_DEVICE SOFT TEXTURE_SCRIPT scene.tex XM_NAME x\n");
    // With -nosound given, MIDAS_MODE is not searched for, so a script without it still reads
    // through to XM_NAME.
    parse({"-nosound"});
    pyx_readInitScript("PYX.INI");
    EXPECT_EQ(E.soundMode, 0);

    // A value that is not a number leaves -1; the next search passes over it.
    pyx_resetEngineState();
    writeFile("PYX.INI", "RENDER_DEVICE SOFT TEXTURE_SCRIPT scene.tex MIDAS_MODE two XM_NAME x\n");
    pyx_readInitScript("PYX.INI");
    EXPECT_EQ(E.soundMode, -1);
    EXPECT_STREQ(E.xmName, "x");
}

TEST_F(InitScript, ErrorsAndEndOfFileValues)
{
    // The fresh directory holds no PYX.INI, so the open fails before any search.
    EXPECT_EQ(testsupport::fatalText([] { pyx_readInitScript("PYX.INI"); }),
              ".PYX. - Error Handler -\nUnable to open initialisation script !\nEngine stopped...\n");

    // The named scene script does not exist, and the open error names it as written in the script.
    writeFile("PYX.INI", "RENDER_DEVICE SOFT TEXTURE_SCRIPT missing.tex MIDAS_MODE 0 XM_NAME x\n");
    EXPECT_EQ(testsupport::fatalText([] { pyx_readInitScript("PYX.INI"); }),
              ".PYX. - Error Handler -\nImpossible d'ouvrir le script missing.tex\nEngine stopped...\n");

    // Keys out of order: the search for XM_NAME runs to the end and fails,
    // naming the script read so far (none yet: an empty line).
    pyx_resetEngineState();
    // s.tex does not exist, yet the error is the search's and not the open's, so the XM_NAME
    // search runs and fails before s.tex is opened. The block prints the name already taken from
    // TEXTURE_SCRIPT.
    writeFile("PYX.INI", "RENDER_DEVICE SOFT XM_NAME x TEXTURE_SCRIPT s.tex MIDAS_MODE 0\n");
    EXPECT_EQ(testsupport::fatalText([] { pyx_readInitScript("PYX.INI"); }),
              ".PYX. - Error Handler -\nString ERROR !\ns.tex\n"
              "Impossible de trouver la chaine --> XM_NAME\nEngine stopped...\n");

    // A key that is the last word of its file leaves its field unchanged.
    pyx_resetEngineState();
    // SECTOR_TRACK is the last word, so nothing follows it and the field stays empty with no
    // error. The 200-character XM_NAME value keeps 159 characters plus the terminator.
    writeFile("scene.tex", "SCENE_NAME a.3ds SECTOR_TRACK");
    writeFile("PYX.INI", "RENDER_DEVICE SOFT TEXTURE_SCRIPT scene.tex MIDAS_MODE 0 XM_NAME " +
                             std::string(200, 'm'));
    EXPECT_EQ(testsupport::fatalText([] { pyx_readInitScript("PYX.INI"); }), "");
    EXPECT_STREQ(E.sectorTrack, "");
    EXPECT_EQ(std::string(E.xmName), std::string(159, 'm'));
}

// Damaged copies of PYX.INI and of the scene script it names: each is read
// or stops with the search's or the open's message, and every name it takes
// from the files ends inside its field.
TEST_F(InitScript, DamagedScriptsReadOrStopCleanly)
{
    // Each round damages one to three places in one file, the INI on even rounds and the scene
    // script on odd ones. The fixed seed makes every run damage the same places.
    const std::string goodIni =
        "/* PYX set-up */\nRENDER_DEVICE SOFT\nTEXTURE_SCRIPT scene.tex\nMIDAS_MODE 1\nXM_NAME music\\show.xm\n";
    const std::string goodScene = "SCENE_NAME scenes\\a.3ds /* lens */ FRAME_RATE 2\nSECTOR_TRACK NONE\n";
    std::mt19937 rng(515);
    const int count = testsupport::mutationCount(300);
    int stopped = 0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        std::string ini = goodIni, scene = goodScene;
        std::string& target = i % 2 ? scene : ini;
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k)
            testsupport::damage(target, rng);
        writeFile("PYX.INI", ini);
        writeFile("scene.tex", scene);
        pyx_resetEngineState();
        const std::string error = testsupport::fatalText([] { pyx_readInitScript("PYX.INI"); });
        // A stop must carry one of the two messages that the search and the open produce. Any
        // other text, or a crash, fails the test.
        if (!error.empty()) {
            ++stopped;
            EXPECT_TRUE(error.rfind(".PYX. - Error Handler -\nString ERROR !\n", 0) == 0 ||
                        error.rfind(".PYX. - Error Handler -\nImpossible d'ouvrir le script ", 0) == 0)
                << error;
            continue;
        }
        // On a successful read, every name taken from the files must end inside its field: 80
        // bytes for the names and 160 for xmName.
        EXPECT_TRUE(E.renderDevice == 0 || E.renderDevice == 1);
        for (const char* field : {E.deviceName, E.textureScript, E.sceneName, E.sectorTrack})
            EXPECT_LT(strnlen(field, 80), 80u);
        EXPECT_LT(strnlen(E.xmName, 160), 160u);
    }
    // These bounds check that the damage is neither harmless nor always fatal: more than a tenth
    // of the rounds stop, but not all of them.
    EXPECT_GT(stopped, count / 10);
    EXPECT_LT(stopped, count);
}

}  // namespace
