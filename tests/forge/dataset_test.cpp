// The data set written by pyx-forge: every file the show opens, found through
// the engine's path resolver under the show's own names, with exactly the sizes
// and shapes its loaders read.
#include "demo/demo.h"
#include "display/display.h"
#include "effects/credits.h"
#include "effects/grid.h"
#include "effects/image_fx.h"
#include "engine/clock.h"
#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/keyboard.h"
#include "engine/record.h"
#include "engine/state.h"
#include "glide/glide.h"
#include "platform/video.h"
#include "scene/transform.h"
#include "scene/scene.h"
#include "scene/scntools.h"
#include "resources/packed.h"
#include "resources/texture_image.h"
#include "support/memory_scene.h"
#include "support/test_support.h"
#include "formats/tdf_writer.h"
#include "formats/xm_writer.h"
#include "tools/forge/music/modplay.h"
#include "tools/forge/music/music.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Decompressed length of a file read through zlib, as the engine reads it.
long unpackedSize(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return -1;
    std::vector<char> buf(1 << 16);
    long total = 0;
    int n;
    while ((n = gzread(f, buf.data(), unsigned(buf.size()))) > 0) total += n;
    gzclose(f);
    return total;
}

class DataSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const testsupport::ForgedDataSet set = testsupport::copyOfForgedDataSet(PYX_FORGE_BIN, "dataset");
        dir_ = new std::string(set.dir);
        const auto& r = set.forgeRun;
        ASSERT_EQ(r.status, 0) << r.err;
        // Standard error is a file: no progress line in it.
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    }
    void SetUp() override {
        pyx_setFatalThrows(true);
        old_ = fs::current_path();
        fs::current_path(*dir_);
    }
    void TearDown() override { fs::current_path(old_); }
    static std::string* dir_;
    fs::path old_;
};
std::string* DataSet::dir_ = nullptr;

TEST_F(DataSet, EveryPictureHasItsExactSize) {
    struct File { const char* name; int header; long bytes; };
    // header: 32 for 15-bit pictures, 800 for 8-bit ones with palette, 0 for plain data.
    const File files[] = {
        {"datas\\pic001.gpk", 32, 153600}, {"datas\\introcss.gpk", 32, 153600}, {"datas\\crame.gpk", 32, 153600},
        {"datas\\phrase1.gpk", 32, 153600}, {"datas\\introtxt.gpk", 32, 1536000}, {"datas\\css.gpk", 32, 38400},
        {"datas\\ptclback.gpk", 32, 307200}, {"datas\\im182.gpk", 32, 307200},
        {"datas\\logomask.gpk", 800, 76800}, {"datas\\logoc4.gpk", 32, 153600}, {"datas\\lucid2.gpk", 32, 153600},
        {"datas\\vorn6.gpk", 32, 153600},
        {"datas\\cred1.gpk", 32, 128000}, {"datas\\cred4.gpk", 32, 128000},
        {"datas\\im16_01.gpk", 32, 80000}, {"datas\\im16_05.gpk", 32, 80000}, {"datas\\im17_01.gpk", 32, 80000},
        {"datas\\im17_05.gpk", 32, 80000},
        {"datas\\mental.gpk", 32, 131072}, {"datas\\madame.gpk", 32, 153600},
        {"datas\\lapin3.gpk", 800, 65536}, {"datas\\lapin2.gpk", 32, 153600}, {"datas\\option.gpk", 32, 128000},
        {"datas\\bizarx1.gpk", 800, 262144}, {"datas\\bizary1.gpk", 800, 262144}, {"datas\\bizarx2.gpk", 800, 262144},
        {"datas\\bizary2.gpk", 800, 262144}, {"datas\\x4.gpk", 800, 262144}, {"datas\\y4.gpk", 800, 262144},
        {"datas\\bizarmap.gpk", 32, 131072}, {"datas\\design.gpk", 32, 128000},
        {"datas\\greets.gpk", 32, 256000}, {"datas\\lab2.gpk", 32, 83520}, {"datas\\serial.gpk", 32, 153600},
        {"datas\\sphbck1.gpk", 32, 153600}, {"datas\\sphbck2.gpk", 32, 153600}, {"datas\\sphbck4.gpk", 32, 153600},
        {"datas\\nasty.raw", 0, 65536}, {"datas\\nasty.DAT", 0, 131072}, {"datas\\x8.gpk", 800, 262144},
        {"datas\\y8.gpk", 800, 262144}, {"datas\\boulemap.gpk", 32, 131072},
        {"datas\\total.raw", 0, 262144}, {"datas\\TUNNCLUT.DAT", 0, 131072}, {"datas\\poupee.gpk", 32, 128000},
        {"datas\\malade.gpk", 32, 153600}, {"datas\\funda.gpk", 32, 171520}, {"datas\\mixi.gpk", 32, 128000},
        {"datas\\suicide.gpk", 32, 153600}, {"datas\\necro.gpk", 32, 153600}, {"datas\\cyborg.gpk", 32, 153600},
        {"datas\\funda2.gpk", 32, 128000}, {"datas\\endscrbk.gpk", 32, 1258240}, {"datas\\image03.gpk", 32, 128000},
        {"pyxdata\\font4x7.raw", 800, 3430},
    };
    for (const File& f : files) {
        const std::string p = pyx_resolvePath(f.name);
        ASSERT_TRUE(pyx_fileExists(f.name)) << f.name;
        EXPECT_EQ(unpackedSize(p), f.header + f.bytes) << f.name;
    }
    // The tree is lower case.
    for (const auto& e : fs::recursive_directory_iterator(".")) {
        const std::string s = e.path().string();
        EXPECT_TRUE(std::none_of(s.begin(), s.end(), [](unsigned char c) { return std::isupper(c); })) << s;
    }
}

TEST_F(DataSet, LoadersReadPicturesPathsAndTables) {
    Pixel15* text = nullptr;
    pyx_loadPackedRaw_15bpp(&text, "datas\\introtxt.gpk", 1536000);
    // The story is there: the text picture has ink in its first screens and is black at its edges.
    long lit = 0;
    for (int i = 0; i < 320 * 560; ++i) lit += text[i] != 0;
    EXPECT_GT(lit, 5000);
    EXPECT_EQ(text[0], 0);
    std::free(text);

    float* path = nullptr;
    int count = 0;
    readCameraPath(&path, &count, "datas\\sphere.mvt");
    EXPECT_EQ(count, 600);
    // Every sphere eye is inside the ball of radius 255 and differs from its target.
    for (int k = 0; k < count; ++k) {
        const float* r = path + 7 * k;
        EXPECT_LT(r[0] * r[0] + r[1] * r[1] + r[2] * r[2], 255.0f * 255.0f);
        EXPECT_GT(std::abs(r[3] - r[0]) + std::abs(r[4] - r[1]) + std::abs(r[5] - r[2]), 1.0f);
    }
    std::free(path);
    readCameraPath(&path, &count, "datas\\tunnel.mvt");
    EXPECT_GE(count, 673);   // (1345 steps + 1) / 2
    // Tunnel eyes stay inside the cylinder (the file's x and z are the ray space's first two axes).
    for (int k = 0; k < count; ++k) EXPECT_LT(path[7 * k] * path[7 * k] + path[7 * k + 2] * path[7 * k + 2], 255.0f * 255.0f);
    std::free(path);
    EXPECT_EQ(unpackedSize(pyx_resolvePath("datas\\tunnel.lgt")), 4 + 48L * count);

    // The font: 98 glyphs with ink only in their four left columns, and a visible 'A'.
    unsigned char font[3430];
    loadRaw("pyxdata\\font4x7.raw", PYX_NO_PALETTE, font, 3430);
    int inkA = 0;
    for (int row = 0; row < 7; ++row) {
        for (int cell = 0; cell < 98; ++cell) EXPECT_NE(font[row * 490 + cell * 5 + 4], 250);
        for (int col = 0; col < 4; ++col) inkA += font[row * 490 + ('A' - 32) * 5 + col] == 250;
    }
    EXPECT_GE(inkA, 12);
}

// Mean brightness (0..1) of a rectangle of a 15-bit picture.
double meanLevel(const Pixel15* p, int width, int x0, int y0, int w, int h) {
    double sum = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const Pixel15 v = p[y * width + x];
            sum += ((v >> 10) & 31) * 0.3 + ((v >> 5) & 31) * 0.59 + (v & 31) * 0.11;
        }
    return sum / (31.0 * w * h);
}

TEST_F(DataSet, PicturesAddedOverAFrameLeaveItVisible) {
    // Each is added with saturation over a frame that must stay readable: the
    // part of the picture that is added stays mostly dark.
    struct Added { const char* name; long bytes; int width, x, y, w, h; double most; };
    const Added added[] = {
        {"datas\\malade.gpk", 153600, 320, 0, 0, 320, 240, 0.08},
        {"datas\\funda.gpk", 171520, 320, 0, 0, 320, 200, 0.1},
        {"datas\\design.gpk", 128000, 320, 0, 0, 320, 200, 0.06},
        {"datas\\sphbck1.gpk", 153600, 320, 0, 0, 320, 240, 0.05},
        {"datas\\sphbck2.gpk", 153600, 320, 0, 0, 320, 240, 0.05},
        {"datas\\sphbck4.gpk", 153600, 320, 0, 0, 320, 240, 0.05},
        {"datas\\boulemap.gpk", 131072, 256, 0, 0, 256, 256, 0.08},
        {"datas\\poupee.gpk", 128000, 320, 0, 27, 162, 170, 0.12},
        {"datas\\lab2.gpk", 83520, 174, 0, 0, 173, 239, 0.16},
        {"datas\\mental.gpk", 131072, 256, 0, 71, 255, 109, 0.15},
        {"datas\\option.gpk", 128000, 320, 18, 61, 228, 134, 0.12},
        {"datas\\greets.gpk", 256000, 320, 0, 0, 319, 399, 0.15},
    };
    for (const Added& a : added) {
        Pixel15* p = nullptr;
        pyx_loadPackedRaw_15bpp(&p, a.name, a.bytes);
        const double m = meanLevel(p, a.width, a.x, a.y, a.w, a.h);
        EXPECT_LT(m, a.most) << a.name;
        EXPECT_GT(m, 0.001) << a.name << " shows nothing";
        std::free(p);
    }
}

TEST_F(DataSet, CutOutsAndTheBallTextureHoldWholeShapes) {
    // The intro's small picture is only ever read through three rectangles:
    // each holds ink, and nothing lies outside them to be cut.
    Pixel15* css = nullptr;
    pyx_loadPackedRaw_15bpp(&css, "datas\\css.gpk", 38400);
    const int rects[3][4] = {{53, 7, 60, 16}, {36, 30, 93, 25}, {29, 63, 110, 51}};
    for (const auto& r : rects) {
        EXPECT_GT(meanLevel(css, 160, r[0], r[1], r[2], r[3]), 0.01) << r[0] << "," << r[1];
        // The rectangle's border rows and columns are dark: the shape is whole inside.
        for (int x = r[0]; x < r[0] + r[2]; ++x) {
            EXPECT_LT(css[r[1] * 160 + x] & 0x1F, 8) << x;
            EXPECT_LT(css[(r[1] + r[3] - 1) * 160 + x] & 0x1F, 8) << x;
        }
    }
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            bool in = false;
            for (const auto& r : rects) in = in || (x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3]);
            if (!in) {
                ASSERT_EQ(css[y * 160 + x], 0) << x << "," << y;
            }
        }
    std::free(css);

    // The ball reads its texture at |coordinate|, mirrored at 0: a texture
    // symmetric about column 0 and row 0 shows no seam there.
    const std::string tex = testsupport::readFile(pyx_resolvePath("datas\\nasty.raw"));
    ASSERT_EQ(tex.size(), 65536u);
    for (int r = 0; r < 256; ++r)
        for (int c = 1; c < 256; ++c) {
            ASSERT_EQ(tex[size_t(r * 256 + c)], tex[size_t(r * 256 + 256 - c)]) << c << "," << r;
            if (r > 0) {
                ASSERT_EQ(tex[size_t(r * 256 + c)], tex[size_t((256 - r) * 256 + c)]) << c << "," << r;
            }
        }
}

TEST_F(DataSet, ScriptAndModulesAreWhereTheShowLooks) {
    for (const char* name : {"PYX.INI", "vorn-1.xm", "vorn-2.xm", "vorn-3.xm", "vorn-4.xm"})
        EXPECT_TRUE(pyx_fileExists(name)) << name;
    EXPECT_NE(testsupport::readFile(pyx_resolvePath("PYX.INI")).find("XM_NAME vorn-1.xm"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(DataSet, EveryScenesLoadsWithItsScriptTexturesAndTrack) {
    struct SceneCase { const char* file3ds; const char* tex; const char* track; int steps; int lights; };
    const SceneCase scenes[] = {
        {"scenes\\intro\\introm27.3ds", "scenes\\intro\\introm27.tex", "SCENES\\INTRO\\INTROM27.GPK", 3584, 1},
        {"scenes\\vent\\ventil2b.3ds", "scenes\\vent\\ventil2b.tex", "SCENES\\vent\\ventil2b.gpk", 3584, 1},
        {"scenes\\cquche\\cquche.3ds", "scenes\\cquche\\cquche.tex", "NONE", 1344, 0},
        {"scenes\\incub\\incub3.3ds", "scenes\\incub\\incub3.tex", "NONE", 2016, 5},
        {"SCENES\\OEIL\\OEILOPT2.3DS", "SCENES\\OEIL\\OEILOPT2.TEX", "NONE", 1440, 1},
        {"scenes\\env\\light4b.3ds", "scenes\\env\\light4b.tex", "NONE", 1345, 4},
        {"scenes\\acces\\accesa3.3ds", "scenes\\acces\\accesa2.tex", "scenes\\acces\\accesa3.gpk", 3688, 8},
        {"scenes\\final2\\final2cc.3ds", "scenes\\final2\\final2c.tex", "scenes\\final2\\final2cc.gpk", 3405, 12},
        {"scenes\\nouvo\\nouvoa2.3ds", "scenes\\nouvo\\nouvoa2.tex", "scenes\\nouvo\\nouvoa2.gpk", 3696, 4},
    };
    for (const SceneCase& c : scenes) {
        SCOPED_TRACE(c.file3ds);
        pyx_setSceneFiles(c.file3ds, c.tex);
        std::snprintf(E.sectorTrack, sizeof E.sectorTrack, "%s", c.track);
        SceneState scene{};
        SceneState* saved = S;
        try {
            pyx_loadScene(scene, c.file3ds);
        } catch (const FatalError& e) {
            ADD_FAILURE() << e.what();
            S = saved;
            continue;
        }
        EXPECT_EQ(scene.nbrframe, c.steps);
        EXPECT_GE(scene.nbrcamera, 1);
        EXPECT_EQ(scene.nbromni, c.lights);
        EXPECT_EQ(scene.precaLoaded, std::string(c.track) == "NONE" ? 0 : 1);
        // Textured, not wireframe or flat.
        for (int m = 0; m < scene.nbrmaterial && m < 3; ++m) EXPECT_GE(scene.material[m].renderType, 2);
        pyx_freeScene(scene);
        S = saved;
    }
}

}  // namespace

namespace {

// The 3dfx device reads the same scripts for its .3DF textures: scenes with
// and without lights load onto the card, and a frame drawn there covers the
// screen as the software device covers its own, at twice the size.
TEST_F(DataSet, ScenesLoadAndDrawOnTheCardAsOnTheSoftwareDevice) {
    const struct {
        const char* file3ds;
        const char* tex;
        int step;
    } scenes[] = {
        {"scenes\\vent\\ventil2b.3ds", "scenes\\vent\\ventil2b.tex", 1500},
        {"scenes\\incub\\incub3.3ds", "scenes\\incub\\incub3.tex", 900},
        {"scenes\\cquche\\cquche.3ds", "scenes\\cquche\\cquche.tex", 600},
        {"scenes\\acces\\accesa3.3ds", "scenes\\acces\\accesa2.tex", 1800},
        {"scenes\\final2\\final2cc.3ds", "scenes\\final2\\final2c.tex", 1700},
    };
    plat_setHeadless(true);
    const std::string shots = testsupport::makeTempDir("card-scenes");
    pyx_recordBegin(shots.c_str());
    int tick = 0;
    // Draws the scene at step on the current device; the 3dfx device's
    // picture, or null for the software one (drawn into frame).
    auto draw = [&](const char* file3ds, const char* tex, int step, int& loaded, std::string& out) {
        pyx_setSceneFiles(file3ds, tex);
        std::snprintf(E.sectorTrack, sizeof E.sectorTrack, "NONE");
        SceneState scene{};
        SceneState* saved = S;
        testing::internal::CaptureStdout();
        pyx_loadScene(scene, file3ds);
        out = testing::internal::GetCapturedStdout();
        loaded = pyxfx_textureManadger.count;
        if (E.renderDevice == 1) {
            for (int m = 0; m < scene.nbrmaterial && m < 3; ++m)
                EXPECT_LT(scene.material[m].texture1, loaded);
            // Every halo starts on the first picture of its list, and every
            // picture of the list is a texture the card loaded.
            for (int l = 0; l < scene.nbromni; ++l) {
                const OmniLight& light = scene.omniLight[l];
                EXPECT_GE(light.nbrFrame, 1);
                if (light.nbrFrame >= 1) {
                    EXPECT_EQ(light.lensMap, light.frame[0]);
                }
                for (int k = 0; k < light.nbrFrame; ++k) EXPECT_LT(light.frame[k], loaded);
            }
        }
        E.currentFrame = step;
        E.clearColor = 0;
        pyx_clearFrame();
        pyx_renderScene();
        const Pixel15* picture = E.renderDevice == 1 ? pyx_fxPresent() : nullptr;
        pyx_freeScene(scene);
        S = saved;
        return picture;
    };
    for (const auto& c : scenes) {
        SCOPED_TRACE(c.file3ds);
        // The card.
        plat_glideReset();
        E.renderDevice = 1;
        pyxfx_initDevice();
        int loaded = 0;
        std::string out;
        const Pixel15* card = draw(c.file3ds, c.tex, c.step, loaded, out);
        ASSERT_NE(card, nullptr);
        EXPECT_GE(loaded, 3);
        EXPECT_NE(out.find("Loading texture " + std::to_string(loaded - 1) + " : 3df\\"), std::string::npos) << out;
        pyx_recordFrame(card, 640, 480, tick++);
        const std::vector<Pixel15> cardPicture(card, card + 640 * 480);
        pyxfx_shutdown();
        // The software device, 320 x 240.
        E.renderDevice = 0;
        testsupport::TestFrame frame(320, 240);
        E.fogDistance = 512000.0f;
        draw(c.file3ds, c.tex, c.step, loaded, out);
        int lit = 0, agree = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool soft = frame.at(x, y) != 0;
                const bool onCard = cardPicture[static_cast<std::size_t>(2 * y + 1) * 640 + 2 * x + 1] != 0;
                lit += soft;
                agree += soft == onCard;
            }
        EXPECT_GT(lit, 320 * 240 / 20);
        // Edges fall on different pixels at the two sizes, and the darkest
        // texels of an RGB332 card copy round to black (the dark reactor hall
        // agrees on 96.7% of its pixels), nothing more.
        EXPECT_GT(agree, 320 * 240 * 96 / 100) << lit;
    }
    pyx_recordFinish();
    std::printf("card frames written under %s\n", shots.c_str());
    pyxfx_setLoader(nullptr, true);
    plat_glideReset();
    E.renderDevice = 0;
}

// While a credit card shows, the part draws the credits scene over it as
// wire lines: on every frame of every card's stretch (as the first module
// times them), no line and no light halo reaches the rows that hold the
// card's words, wherever its wobble puts them. The first frames of a card
// are left out: they sit under the card's white flash, where the camera cuts.
TEST_F(DataSet, CreditCardWordsStayClearOfTheWireScene) {
    // The lowest row of each card that holds words (a channel at half light).
    int lowest[4] = {-1, -1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        Pixel15* card = nullptr;
        pyx_loadPackedRaw_15bpp(&card, ("datas\\cred" + std::to_string(i + 1) + ".gpk").c_str(), 128000);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const Pixel15 v = card[y * 320 + x];
                if (((v >> 10) & 31) >= 16 || ((v >> 5) & 31) >= 16 || (v & 31) >= 16) lowest[i] = y;
            }
        std::free(card);
        EXPECT_GE(lowest[i], 20) << "card " << i << " holds no words";
    }
    // The scene frames of each card: the part's frame count starts when the
    // module leaves position 0.
    const std::vector<forge::TickStatus> ticks = forge::simulateTicks(testsupport::readFile(pyx_resolvePath("vorn-1.xm")), 70 * 300);
    std::vector<std::array<int, 2>> frames;   // scene frame, card
    int start = -1, last = -1, since = 0;
    for (int t = 0; t < int(ticks.size()); ++t) {
        if (start < 0) {
            if (ticks[size_t(t)].order != 0) start = t;
            continue;
        }
        if (ticks[size_t(t)].order >= 5) break;
        const int card = pyx_creditAt(ticks[size_t(t)].order, ticks[size_t(t)].row);
        since = card >= 0 && card == last ? since + 1 : 0;
        last = card;
        if (card >= 0 && since >= 8) frames.push_back({t - start, card});
    }
    ASSERT_GT(frames.size(), 400u) << "four cards of a few seconds each";

    plat_setHeadless(true);
    testsupport::TestFrame frame(320, 240);
    pyx_setSceneFiles("scenes\\intro\\introm27.3ds", "scenes\\intro\\introm27.tex");
    std::snprintf(E.sectorTrack, sizeof E.sectorTrack, "SCENES\\INTRO\\INTROM27.GPK");
    SceneState scene{};
    SceneState* saved = S;
    testing::internal::CaptureStdout();
    pyx_loadScene(scene, E.sceneName);
    testing::internal::GetCapturedStdout();
    E.renderOverride = 1;
    E.overrideType = 0;
    E.wireIntensity = 2;
    int drawn = 0;
    for (size_t k = 0; k < frames.size(); k += 3) {
        const int f = frames[k][0], card = frames[k][1];
        ASSERT_LT(f, scene.nbrframe);
        E.currentFrame = f;
        E.clearColor = 0;
        pyx_clearFrame();
        pyx_renderScene();
        // The card lands 10 to 30 rows down: its words reach at most this far.
        const int words = 30 + lowest[card];
        int crossed = 0, lit = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                lit += frame.at(x, y) != 0;
                crossed += y <= words && frame.at(x, y) != 0;
            }
        EXPECT_EQ(crossed, 0) << "scene frame " << f << ", card " << card << ": wire on rows up to " << words;
        EXPECT_GT(lit, 2000) << "scene frame " << f << " draws no scene";
        ++drawn;
    }
    EXPECT_GT(drawn, 100);
    E.renderOverride = 0;
    pyx_freeScene(scene);
    S = saved;
}

TEST_F(DataSet, TheForgeWritesTheSameBytesEveryTime) {
    // This time on a terminal, which shows one line, rewritten in place, of
    // the stage and the file being written, wiped at the end: the files are
    // the same bytes all the same.
    const std::string again = testsupport::makeTempDir("dataset-again");
    const auto r = testsupport::runProgram(PYX_FORGE_BIN, {again}, again, testsupport::Stderr::Terminal);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("\rpyx-forge: [1/7] modules, 0:00: 0 files", 0), 0u) << r.err;
    for (const char* shown : {"\rpyx-forge: [4/7] pictures, ", ", datas/", "\rpyx-forge: [6/7] scenes, ",
                              "\rpyx-forge: [7/7] visibility tracks, ", "scenes\\nouvo\\nouvoa2.tex (5 of 5)"})
        EXPECT_NE(r.err.find(shown), std::string::npos) << shown << " in " << r.err;
    EXPECT_EQ(r.err.find('\n'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.find_last_not_of(' ')), "\r") << "the line is not wiped";
    EXPECT_NE(r.out.find(" files written to " + again), std::string::npos) << r.out;
    int compared = 0;
    for (const auto& e : fs::recursive_directory_iterator(".")) {
        if (!e.is_regular_file()) continue;
        const fs::path other = fs::path(again) / e.path().lexically_relative(".");
        ASSERT_TRUE(fs::exists(other)) << e.path();
        EXPECT_TRUE(testsupport::readFile(e.path().string()) == testsupport::readFile(other.string())) << e.path();
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

}  // namespace

namespace {

std::vector<std::string> failLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("FAIL", 0) == 0) lines.push_back(line);
    return lines;
}

TEST_F(DataSet, TimelineCheckPassesAndShowsHowFarEachReadGoes) {
    const auto r = testsupport::runProgram(PYX_FORGE_BIN, {"--check", *dir_}, *dir_);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(failLines(r.out).empty()) << r.out;
    // The peaks the show was timed on: 320 text lines scrolled up before the turn at
    // introCount 980, tunnelCounter at 1344 when position 22 restarts it (record 672),
    // the 600-record sphere path wrapped, one whole pass of the end scroller's text.
    for (const char* line : {"intro text offset max 320 of 2160, min 0", "sphere path record max 599 of 599",
                             "tunnel path record max 672 of 699", "tunnel light record max 672 of 699",
                             "end scroller text row max 1965 of 1965"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(DataSet, TimelineCheckNamesThePartThatWouldGoWrong) {
    const auto spoilt = [](int n, const std::function<void(xm::Module&)>& change) {
        return [n, change](const std::string& dir) {
            xm::Module m = n == 1 ? forge::makeVorn1() : forge::makeVorn2();
            change(m);
            testsupport::writeFile(dir + "/vorn-" + std::to_string(n) + ".xm", xm::writeXm(m));
        };
    };
    const auto vorn1 = [&](const std::function<void(xm::Module&)>& change) { return spoilt(1, change); };
    struct Case {
        const char* fault;
        std::function<void(const std::string& dir)> spoil;
        const char* failure;
    };
    const Case cases[] = {
        // One record short of the (1345 + 1) / 2 the scene's steps need; the count still says 700.
        {"tunnel path cut to 672 records",
         [](const std::string& dir) {
             const std::string path = dir + "/datas/tunnel.mvt";
             testsupport::writeFile(path, testsupport::readFile(path).substr(0, 4 + 672 * 28));
         },
         "FAIL 12 tunnel: tunnel path record reaches 672, past the last one, 671"},
        {"sphere path without records",
         [](const std::string& dir) {
             const float zero = 0.0f;
             char bytes[4];
             std::memcpy(bytes, &zero, 4);
             testsupport::writeFile(dir + "/datas/sphere.mvt", std::string(bytes, 4));
         },
         "FAIL 11 sphere: sphere path record 0 is read, but there is none"},
        // Order 0 ends during the particles' fade to white: the logo part starts in order 1.
        {"first pattern of 103 rows", vorn1([](xm::Module& m) {
             xm::Pattern& p = m.patterns[size_t(m.orders[0])];
             p.rows = 103;
             p.cells.resize(size_t(103 * p.channels));
         }),
         "FAIL 3 logo cross-fade: gets no frame"},
        // Opening rows of 0.77 s (speed 23 where order 0 starts) bring row 13 at tick 698: the
        // text turns back before 175 lines went up.
        {"slow opening tempo", vorn1([](xm::Module& m) { m.speed = 23; }), "FAIL 1 intro pictures: intro text offset falls to -"},
        // A build of 120 rows: position 9 comes after fanCounter 2100, the picture never shows.
        {"long build before the fan's picture", vorn1([](xm::Module& m) {
             xm::Pattern& p = m.patterns[size_t(m.orders[8])];
             p.rows = 120;
             p.cells.resize(size_t(120 * p.channels));
         }),
         "FAIL 5 fan scene: position 9 comes too late"},
        // Every strip row of the greetings lasts 10 ticks (their beats keep their 42): the
        // strip never moves on and the first name holds both orders.
        {"greetings that never move on", spoilt(2, [](xm::Module& m) {
             for (int o : {6, 7}) {
                 xm::Pattern& p = m.patterns[size_t(m.orders[size_t(o)])];
                 for (int r = 0; r < p.rows; ++r)
                     for (int ch = 0; ch < p.channels; ++ch) {
                         xm::Cell& cell = p.at(r, ch);
                         if (cell.effect == 0xF && cell.param < 0x20 && r % 4 != 0) cell.param = r % 4 == 2 ? 10 : 11;
                     }
             }
         }),
         "FAIL 8 incubator: the greetings do not share the screen fairly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Only what the check reads.
        const std::string dir = testsupport::makeTempDir("check");
        for (const char* name : {"vorn-1.xm", "vorn-2.xm", "vorn-3.xm", "vorn-4.xm", "datas/tunnel.mvt", "datas/tunnel.lgt",
                                 "datas/sphere.mvt", "scenes/env/light4b.3ds", "scenes/env/light4b.tex"}) {
            fs::create_directories((fs::path(dir) / name).parent_path());
            fs::copy_file(fs::path(*dir_) / name, fs::path(dir) / name);
        }
        c.spoil(dir);
        const auto r = testsupport::runProgram(PYX_FORGE_BIN, {"--check", dir}, dir);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        const std::vector<std::string> fails = failLines(r.out);
        ASSERT_EQ(fails.size(), 1u) << r.out;
        EXPECT_EQ(fails[0].rfind(c.failure, 0), 0u) << fails[0];
    }
}

}  // namespace

namespace {

// The texture names of a scene script (FILE and LENS_TEXTURE values) and its
// DIRECTORY, read word by word past comments as the engine's readers do.
struct ScriptTextures {
    std::string directory;
    std::vector<std::string> names;
};
ScriptTextures scriptTextures(const std::string& text) {
    ScriptTextures t;
    std::istringstream in(text);
    std::string word, key;
    int comment = 0;
    while (in >> word) {
        if (word.rfind("/*", 0) == 0) ++comment;
        if (comment) {
            if (word.size() >= 2 && word.compare(word.size() - 2, 2, "*/") == 0) --comment;
            continue;
        }
        if (key == "FILE" || key == "LENS_TEXTURE") t.names.push_back(word);
        if (key == "DIRECTORY") t.directory = word;
        key = word;
    }
    return t;
}

// The largest level of a square RGB565 or RGB332 .3DF file with all its
// levels down to 1 x 1: its side (256, or smaller for the card's scarce
// memory) and texels; side 0 (with a failure) when the file is not one.
struct CardPicture {
    int side = 0;
    bool rgb332 = false;
    std::vector<uint16_t> texels;
    size_t bytes = 0;   // every level's texels
};
CardPicture largest565(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string lines[4];
    for (std::string& l : lines) std::getline(in, l);
    EXPECT_EQ(lines[0], "3df v1.1");
    CardPicture c;
    c.rgb332 = lines[1] == "rgb332";
    if (!c.rgb332) {
        EXPECT_EQ(lines[1], "rgb565");
    }
    EXPECT_EQ(lines[3], "aspect ratio: 1 1");
    const size_t texelBytes = c.rgb332 ? 1 : 2;
    int small = 0;
    if (std::sscanf(lines[2].c_str(), "lod range: %d %d", &small, &c.side) != 2 || small != 1 || c.side < 1 || c.side > 256 ||
        (c.side & (c.side - 1)) != 0) {
        ADD_FAILURE() << lines[2];
        return {};
    }
    const size_t at = size_t(in.tellg());
    size_t texels = 0;
    for (int s = c.side; s >= 1; s /= 2) texels += size_t(s) * size_t(s);
    EXPECT_EQ(bytes.size() - at, texelBytes * texels);
    c.bytes = texelBytes * texels;
    if (bytes.size() < at + texelBytes * size_t(c.side) * size_t(c.side)) return {};
    c.texels.resize(size_t(c.side) * size_t(c.side));
    for (size_t i = 0; i < c.texels.size(); ++i)
        c.texels[i] = c.rgb332 ? uint8_t(bytes[at + i]) : uint16_t(uint8_t(bytes[at + 2 * i]) << 8 | uint8_t(bytes[at + 2 * i + 1]));
    return c;
}

TEST_F(DataSet, EveryTextureOfEveryScriptHasItsCardFileOfTheSamePicture) {
    std::map<std::string, std::string> owner;   // texture name -> the script that names it
    std::map<std::string, size_t> cardBytes;    // script -> the card memory its textures take
    int scripts = 0;
    for (const auto& e : fs::recursive_directory_iterator("scenes")) {
        if (e.path().extension() != ".tex") continue;
        const std::string script = e.path().string();
        SCOPED_TRACE(script);
        ++scripts;
        const ScriptTextures t = scriptTextures(testsupport::readFile(script));
        ASSERT_FALSE(t.names.empty());
        for (const std::string& name : t.names) {
            SCOPED_TRACE(name);
            // Short DOS names, and never one another scene uses: the card finds every texture in one folder.
            EXPECT_LE(name.size(), 8u);
            EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; }));
            const auto [it, fresh] = owner.emplace(name, script);
            if (!fresh) {
                EXPECT_EQ(it->second, script) << "named by two scenes";
                continue;
            }
            const std::string card = "3df\\" + name + ".3DF";
            ASSERT_TRUE(pyx_fileExists(card.c_str()));
            const CardPicture onCard = largest565(testsupport::readFile(pyx_resolvePath(card.c_str())));
            ASSERT_GT(onCard.side, 0);
            cardBytes[script] += onCard.bytes;
            uint8_t* px = nullptr;
            uint8_t* pal = nullptr;
            pyx_loadPCX((t.directory + name + ".PCX").c_str(), &px, &pal, 0);
            std::vector<uint16_t> picture(65536);
            for (size_t i = 0; i < 65536; ++i) {
                const uint8_t* c = pal + 3 * px[i];
                picture[i] = uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3));
            }
            if (onCard.rgb332) {
                // The coarse copy: every texel within one step of the picture's colour.
                ASSERT_EQ(onCard.side, 256);
                int far = 0;
                for (size_t i = 0; i < 65536; ++i) {
                    const uint16_t t = onCard.texels[i], p = picture[i];
                    far += std::abs(int(t >> 5) * 255 / 7 - int(p >> 11) * 255 / 31) > 255 / 7 + 1 ||
                           std::abs(int((t >> 2) & 7) * 255 / 7 - int((p >> 5) & 63) * 255 / 63) > 255 / 7 + 1 ||
                           std::abs(int(t & 3) * 255 / 3 - int(p & 31) * 255 / 31) > 255 / 3 + 1;
                }
                EXPECT_EQ(far, 0);
                std::free(px);
                std::free(pal);
                continue;
            }
            // A smaller card copy is the picture filtered down to its side.
            int level = 0;
            for (int side = 256; side > onCard.side; side /= 2) ++level;
            const std::vector<uint16_t> want = tdf::mipmaps565(256, picture, onCard.side)[size_t(level)];
            int differ = 0;
            for (size_t i = 0; i < want.size() && i < onCard.texels.size(); ++i) differ += onCard.texels[i] != want[i];
            EXPECT_EQ(differ, 0);
            std::free(px);
            std::free(pal);
        }
    }
    EXPECT_EQ(scripts, 9);
    // The card's 4 MB hold what is loaded at once: the first module's two
    // scenes; then the incubator, eye and head scenes, whose memory stays
    // taken behind the head scene (never freed), with the tunnel's and, one
    // after the other, the access, final and new scene.
    const auto bytes = [&](const char* script) {
        const auto it = cardBytes.find(script);
        EXPECT_NE(it, cardBytes.end()) << script;
        return it == cardBytes.end() ? size_t(0) : it->second;
    };
    const size_t card = 4u << 20;
    EXPECT_LE(bytes("scenes/intro/introm27.tex") + bytes("scenes/vent/ventil2b.tex"), card);
    const size_t held = bytes("scenes/incub/incub3.tex") + bytes("scenes/oeil/oeilopt2.tex") + bytes("scenes/cquche/cquche.tex") +
                        bytes("scenes/env/light4b.tex");
    for (const char* later : {"scenes/acces/accesa2.tex", "scenes/final2/final2c.tex", "scenes/nouvo/nouvoa2.tex"})
        EXPECT_LE(held + bytes(later), card) << later;
    // Nothing else in the card's folder.
    size_t cards = 0;
    for (const auto& e : fs::directory_iterator("3df")) cards += e.path().extension() == ".3df";
    EXPECT_EQ(cards, owner.size());
}

}  // namespace

namespace {

// The sequence from the eye's end to the sphere's, played in-process on the
// data set. The loads of step 10 (sphere, tunnel, access, mixed picture) run
// while module 2 plays and the serial picture stays on screen; here the clock
// can be made to run on through them, as it does on a machine that loads
// slowly. What each run showed is kept.
struct SlowLoads {
    // After the loads, the clock runs on until this holds (position, row).
    static std::function<bool(int, int)> loadsEndWhen;
    struct Run {
        long frames = -1;
        int fromPosition = -1, toPosition = -1, toRow = -1;
    };
    static std::map<std::string, Run> runs;
    static bool module2;
    static bool sphereToTheEnd;   // otherwise Escape ends the sphere at once

    // Clock steps with no frame drawn, then the status they reached.
    static void runClock(const std::function<bool(int, int)>& until) {
        pyx_pollMusic();
        for (int guard = 0; guard < 70 * 300 && !until(E.musicPosition, E.musicRow); ++guard) {
            pyx_framePresented(nullptr, 0, 0);
            pyx_pollMusic();
        }
    }

    static void take(const DemoStep& step) {
        const std::string name = step.name;
        const bool module = step.kind == DemoStep::Module && name == "vorn-2.xm";
        const bool mine = name == "initSerial" || module || name == "runSerialFadeIn" ||
                          name == "initSphere" || name == "initTunnel" || name == "initAcces" || name == "initMixi" ||
                          name == "runSerial" || name == "runSphere" || name == "freeAcces" || name == "freeMixi" ||
                          (name == "pyx_stopModule" && module2);
        if (module) module2 = true;
        if (name == "runOeil")   // the parts before the serial picture: only their music
            runClock([](int position, int row) { return position > 10 || (position == 10 && row >= 9); });
        if (!mine) return;
        if (name == "pyx_stopModule") module2 = false;
        if (step.kind != DemoStep::Run) {
            pyx_takeDemoStep(step);
            if (name == "initMixi") runClock(loadsEndWhen);
            return;
        }
        Run r;
        pyx_pollMusic();
        r.fromPosition = E.musicPosition;
        // The sphere draws every fifth step of the clock, which keeps the test
        // short; its loop still ends on the position.
        const bool sphere = name == "runSphere";
        if (sphere && sphereToTheEnd) pyx_setVirtualTicksPerFrame(5);
        if (sphere && !sphereToTheEnd) keyState[KEY_ESC] = 1;
        const long before = E.tickCount;   // the clock steps while frames are presented
        pyx_takeDemoStep(step);
        r.frames = E.tickCount - before;
        pyx_setVirtualTicksPerFrame(1);
        keyState[KEY_ESC] = 0;
        pyx_pollMusic();
        r.toPosition = E.musicPosition;
        r.toRow = E.musicRow;
        runs[name] = r;
    }

    static void play(std::function<bool(int, int)> loadsEnd, bool wholeSphere) {
        testsupport::resetHeadlessEngine(320, 240);
        if (!polarTable) InitializeImageEffects();
        loadsEndWhen = std::move(loadsEnd);
        sphereToTheEnd = wholeSphere;
        runs.clear();
        module2 = false;
        pyx_setDemoStepTaker(take);
        pyx_runDemo();
        pyx_setDemoStepTaker(nullptr);
        testsupport::releaseHeadlessEngine();
        pyx_setFatalThrows(true);
    }
};
std::function<bool(int, int)> SlowLoads::loadsEndWhen;
std::map<std::string, SlowLoads::Run> SlowLoads::runs;
bool SlowLoads::module2 = false;
bool SlowLoads::sphereToTheEnd = false;

TEST_F(DataSet, LoadsSlowerThanTheSerialPictureLeaveTheSphereItsPositions) {
    // Loads that take 2 s, four times what they take here natively: the
    // serial picture holds on until position 14 and the sphere starts there.
    int loadEnd = 0;
    SlowLoads::play([&loadEnd](int, int) { return ++loadEnd > 140; }, false);
    auto serial = SlowLoads::runs["runSerial"];
    EXPECT_GT(serial.frames, 70) << "the serial picture holds at least a second after 2 s of loads";
    EXPECT_EQ(serial.toPosition, 14);
    EXPECT_LE(serial.toRow, 1);
    EXPECT_EQ(SlowLoads::runs["runSphere"].fromPosition, 14);

    // Loads that end 2 s into position 14: the second serial run shows
    // nothing, and the sphere follows at once and plays to position 18.
    int past = 0;
    SlowLoads::play([&past](int position, int) { return position >= 14 && ++past > 140; }, true);
    serial = SlowLoads::runs["runSerial"];
    EXPECT_EQ(serial.frames, 0);
    EXPECT_GT(SlowLoads::runs["runSerialFadeIn"].frames, 0);
    EXPECT_LT(SlowLoads::runs["runSerialFadeIn"].toPosition, 14) << "the picture came from black before the loads";
    const auto sphere = SlowLoads::runs["runSphere"];
    EXPECT_EQ(sphere.fromPosition, 14);
    EXPECT_EQ(sphere.toPosition, 18);
    // Positions 14 to 17 last 28.8 s (2016 steps); the loads took the first 141.
    EXPECT_NEAR(double(sphere.frames), 2016.0 - 141.0, 6.0) << "the sphere loses only what the loads overran";
}

}  // namespace
