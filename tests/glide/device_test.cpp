// The 3dfx device: binding the card's calls and opening it (each failure with
// its message), the texture manager and the 3dfx texture-script reader, the
// face routines and their selection by render type, and whole frames drawn
// on the card through the render-list walk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/post_effects.h"
#include "engine/fatal.h"
#include "engine/options.h"
#include "engine/record.h"
#include "engine/state.h"
#include "formats/tdf_writer.h"
#include "glide/glide.h"
#include "platform/video.h"
#include "raster/raster.h"
#include "resources/texture.h"
#include "resources/texture_image.h"
#include "scene/render_list.h"
#include "scene/scntools.h"
#include "scene/transform.h"
#include "support/memory_scene.h"
#include "support/mutate.h"
#include "support/test_support.h"

namespace {

// The card's library with some entries replaced, each call logged.
struct Spy {
    static inline std::vector<std::string> log;
    static inline std::vector<GrVertex> vertices;
    static inline int shutdowns = 0;
    static inline FxU32 maxAddress = 0;  // 0: the card's own
    static inline std::vector<PlatGlideSymbol> table;
    static inline std::string missing;   // an entry left out

    static void blend(FxI32 a, FxI32 b, FxI32 c, FxI32 d)
    {
        log.push_back("blend " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                      std::to_string(d));
        grAlphaBlendFunction(a, b, c, d);
    }
    static void alpha(FxI32 m)
    {
        log.push_back("alpha " + std::to_string(m));
        guAlphaSource(m);
    }
    static void color(FxI32 f)
    {
        log.push_back("color " + std::to_string(f));
        guColorCombineFunction(f);
    }
    static void texCombine(GrChipID_t t, FxI32 f)
    {
        log.push_back("tex " + std::to_string(t) + " " + std::to_string(f));
        guTexCombineFunction(t, f);
    }
    static void source(GrChipID_t t, FxU32 start, FxU32 eo, const GrTexInfo* info)
    {
        log.push_back("source " + std::to_string(start));
        grTexSource(t, start, eo, info);
    }
    static void draw(const GrVertex* a, const GrVertex* b, const GrVertex* c)
    {
        log.push_back("draw");
        vertices.insert(vertices.end(), {*a, *b, *c});
        guDrawTriangleWithClip(a, b, c);
    }
    static void shutdown()
    {
        ++shutdowns;
        grGlideShutdown();
    }
    static FxU32 maxAddr(GrChipID_t t) { return maxAddress ? maxAddress : grTexMaxAddress(t); }

    static const PlatGlideSymbol* find(const char* name)
    {
        const PlatGlideSymbol* real = plat_glideLibrary(name);
        if (!real)
            return nullptr;
        table.clear();
        for (const PlatGlideSymbol* s = real; s->name; ++s) {
            if (missing == s->name)
                continue;
            PlatGlideSymbol e = *s;
            const std::string n = s->name;
            if (n == "grAlphaBlendFunction") e.entry = reinterpret_cast<void (*)()>(blend);
            if (n == "guAlphaSource") e.entry = reinterpret_cast<void (*)()>(alpha);
            if (n == "guColorCombineFunction") e.entry = reinterpret_cast<void (*)()>(color);
            if (n == "guTexCombineFunction") e.entry = reinterpret_cast<void (*)()>(texCombine);
            if (n == "grTexSource") e.entry = reinterpret_cast<void (*)()>(source);
            if (n == "guDrawTriangleWithClip") e.entry = reinterpret_cast<void (*)()>(draw);
            if (n == "grGlideShutdown") e.entry = reinterpret_cast<void (*)()>(shutdown);
            if (n == "grTexMaxAddress") e.entry = reinterpret_cast<void (*)()>(maxAddr);
            table.push_back(e);
        }
        table.push_back({nullptr, nullptr});
        return table.data();
    }
    static void reset()
    {
        log.clear();
        vertices.clear();
        shutdowns = 0;
        maxAddress = 0;
        missing.clear();
    }
};

class Glide : public ::testing::Test {
protected:
    void SetUp() override
    {
        pyx_resetEngineState();
        pyx_setFatalThrows(true);
        plat_setHeadless(true);
        plat_glideReset();
        Spy::reset();
        pyxfx_setLoader(Spy::find, true);
        dir = testsupport::makeTempDir("glide");
        ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_EQ(mkdir("3df", 0755), 0);
    }
    void TearDown() override
    {
        pyxfx_shutdown();
        pyxfx_setLoader(nullptr, true);
        plat_glideReset();
        pyx_fxTextureScriptReader = nullptr;
        pyx_fxSelectFace = nullptr;
        pyx_fxSelectLight = nullptr;
        pyx_fxClearFrame = nullptr;
        pyx_fxPresent = nullptr;
        pyx_setGlideShutdown(nullptr);
        E.renderDevice = 0;
        ASSERT_EQ(chdir(oldDir), 0);
    }
    // A 256 x 256 RGB565 .3DF of one colour (levels down to 1 x 1) in 3df/.
    void writeTexture(const std::string& name, std::uint16_t colour)
    {
        testsupport::writeFile(dir + "/3df/" + name + ".3df",
                               tdf::rgb565(256, std::vector<std::uint16_t>(65536, colour), 1));
    }
    // The card opened as the engine opens it, with its depth set-up.
    void openCard()
    {
        E.renderDevice = 1;
        pyxfx_initDevice();
        E.focalLength = 400.0f;
        Spy::log.clear();
    }
    std::uint16_t shown(int x, int y) const { return plat_glideFrontBuffer()[y * 640 + x]; }

    std::string dir;
    char oldDir[4096];
};

constexpr std::uint16_t RED = 0xF800, GREEN = 0x07E0, BLUE = 0x001F, GREY = 0x8410;

TEST_F(Glide, OpeningStopsWithTheLoadersOrTheCardsMessage)
{
    const std::string fx3dfx = ".PYXFX. - Error Handler -\n";
    struct Case {
        const char* what;
        bool loaderStarts;
        bool library;
        const char* missing;
        bool card, opens;
        std::string text;
    } cases[] = {
        {"loader", false, true, "", true, true, "Fatal error: unable to initialize DLL loader.\n"},
        {"library", true, false, "", true, true, "Fatal error: unable to load DLL.\n"},
        {"entry", true, true, "guDrawTriangleWithClip", true, true, "Fatal error: unable to find entry point in DLL.\n"},
        {"no card", true, true, "", false, true, fx3dfx + "No 3DFX detected !\nEngine stopped...\n"},
        {"no screen", true, true, "", true, false, fx3dfx + "Unable to open 640x480 70Hz 3dfx screen\nEngine stopped...\n"},
        {"opens", true, true, "", true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat_glideReset();
        plat_glideSimulate(c.card, c.opens);
        Spy::missing = c.missing;
        pyxfx_setLoader(c.library ? Spy::find : [](const char*) -> const PlatGlideSymbol* { return nullptr; },
                        c.loaderStarts);
        E.glideOpen = 0;
        EXPECT_EQ(testsupport::fatalText([] { pyxfx_open(); }), c.text);
        EXPECT_EQ(E.glideOpen, c.text.empty() ? 1 : 0);
    }
    // Open: the device's stages are the engine's from here on.
    EXPECT_EQ(pyx_fxTextureScriptReader, &pyxfx_readTextureScript);
    EXPECT_EQ(pyx_fxSelectFace, &pyxfx_selectFace);
    EXPECT_EQ(pyx_fxSelectLight, &pyxfx_selectLight);
    EXPECT_EQ(pyxfx_textureManadger.count, 0);
    EXPECT_EQ(pyxfx_textureManadger.memoryOffset[0], grTexMinAddress(GR_TMU0));
}

TEST_F(Glide, ErrorsShutTheCardDownOnce)
{
    openCard();
    EXPECT_EQ(testsupport::fatalText([] { pyx_fatalError("boom\n"); }), ".PYX. - Error Handler -\nboom\nEngine stopped...\n");
    EXPECT_EQ(Spy::shutdowns, 1);
    EXPECT_EQ(E.glideOpen, 0);
    openCard();
    EXPECT_EQ(testsupport::fatalText([] { pyxfx_fatalErrorf("card %d\n", 7); }),
              ".PYXFX. - Error Handler -\ncard 7\nEngine stopped...\n");
    EXPECT_EQ(Spy::shutdowns, 2);
    pyxfx_shutdown();  // already closed: no second call
    EXPECT_EQ(Spy::shutdowns, 2);
}

TEST_F(Glide, FramesAreClearedAndShownOnTheCard)
{
    openCard();
    writeTexture("red", RED);
    pyxfx_loadTexture("3df\\red.3DF");
    Vertex q[4] = {testsupport::sv(0, 0, 0, 0), testsupport::sv(640, 0, 255, 0), testsupport::sv(640, 480, 255, 255),
                   testsupport::sv(0, 480, 0, 255)};
    auto drawRed = [&] {
        pyxfx_selectTexture(0);
        pyxfx_setBlendMode(0);
        pyxfx_drawTriangle(&q[0], &q[1], &q[2]);
        pyxfx_drawTriangle(&q[0], &q[2], &q[3]);
    };
    pyx_clearFrame();
    drawRed();
    pyx_present();
    EXPECT_EQ(shown(0, 0), RED);
    EXPECT_EQ(shown(639, 479), RED);
    pyx_clearFrame();
    pyx_present();
    EXPECT_EQ(shown(320, 240), 0);
    // What the recorder gets: the picture on the card as RGB555.
    pyx_clearFrame();
    drawRed();
    const Pixel15* recorded = pyx_fxPresent();
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded[0], 0x7C00);
    EXPECT_EQ(recorded[640 * 480 - 1], 0x7C00);
}

TEST_F(Glide, TexturesArePackedInLoadingOrderFromThe3dfFolder)
{
    openCard();
    for (const char* n : {"a", "b", "c", "halo"})
        writeTexture(n, GREEN);
    // a 64 x 64 texture in between: the next one starts right after it
    testsupport::writeFile(dir + "/3df/small.3df", tdf::rgb565(64, std::vector<std::uint16_t>(64 * 64, BLUE), 64));
    testsupport::MemoryScene sc;
    sc.addMaterial(0);
    sc.addMaterial(0);
    sc.addMaterial(0);
    sc.addMaterial(0);
    sc.addLight(0, 0, 0, 10, 0);
    sc.addLight(0, 0, 0, 10, 0);
    sc.finish();
    // The script's DIRECTORY plays no part on the card.
    testsupport::writeFile(dir + "/s.tex", "VERSION 13\nFOG NO\nCOMPRESSION 1\nDIRECTORY elsewhere\\\n"
                                           "MATERIAL m0 RENDER_TYPE 2 FILE a\n"
                                           "MATERIAL m1 RENDER_TYPE 8 FILE b FILE c\n"
                                           "MATERIAL m2 RENDER_TYPE 1 COLOR 255 0 0\n"
                                           "MATERIAL m3 RENDER_TYPE 5 FILE small\n"
                                           "LENS_TEXTURE halo\n"
                                           "LENS_MAP 0\nLENS_MAP 0\n");
    pyx_copyField(E.textureScript, (dir + "/s.tex").c_str());
    testing::internal::CaptureStdout();
    pyx_readTextureScript();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Loading texture 0 : 3df\\a.3DF\nLoading texture 1 : 3df\\b.3DF\nLoading texture 2 : 3df\\c.3DF\n"
                   "Loading texture 3 : 3df\\small.3DF\nLoading texture 4 : 3df\\halo.3DF\n");
    const PyxfxTextureManager& m = pyxfx_textureManadger;
    ASSERT_EQ(m.count, 5);
    EXPECT_EQ(sc.materials[0].texture1, 0);
    EXPECT_EQ(sc.materials[1].texture1, 1);
    EXPECT_EQ(sc.materials[1].texture2, 2);
    EXPECT_EQ(sc.materials[2].texture1, 0);
    EXPECT_EQ(sc.materials[2].flatColor, 0x7C00);
    EXPECT_EQ(sc.materials[3].texture1, 3);
    EXPECT_EQ(sc.materials[3].renderType, 5);
    // the halo textures follow the materials' (four of them here)
    EXPECT_EQ(sc.lights[0].lensMap, 4);
    EXPECT_EQ(sc.lights[1].lensMap, 4);
    // 256 x 256 with every level: 87,380 texels of 2 bytes
    const FxU32 big = 2 * (65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1);
    const FxU32 bigRounded = (big + 7) / 8 * 8;
    EXPECT_EQ(m.memoryOffset[0], grTexMinAddress(GR_TMU0));
    EXPECT_EQ(m.memoryOffset[1], m.memoryOffset[0] + bigRounded);
    EXPECT_EQ(m.memoryOffset[2], m.memoryOffset[1] + bigRounded);
    EXPECT_EQ(m.memoryOffset[3], m.memoryOffset[2] + bigRounded);
    EXPECT_EQ(m.memoryOffset[4], m.memoryOffset[3] + 64 * 64 * 2);
    // each texture went into the card at its address
    const std::uint8_t* mem = plat_glideTextureMemory();
    std::uint16_t t;
    std::memcpy(&t, mem + m.memoryOffset[3], 2);
    EXPECT_EQ(t, BLUE);
    std::memcpy(&t, mem + m.memoryOffset[4], 2);
    EXPECT_EQ(t, GREEN);
    for (int i = 0; i < m.count; ++i)
        EXPECT_EQ(m.texture[i].tableType, GR_TEXTABLE_NONE);
    EXPECT_EQ(m.texture[3].info.largeLod, GR_LOD_64);
    std::free(S->rawtext);
    std::free(S->rawTextDataStart);
    std::free(S->rawTextData8Start);
}

// Scenes loaded one after the other share the card: each one's textures,
// halos and halo animation follow those of the scenes loaded before it, and
// freeing gives back what sits at the end of texture memory.
TEST_F(Glide, ScenesShareTheCardAndGiveTheirTexturesBack)
{
    openCard();
    for (const char* n : {"a", "b", "h"})
        writeTexture(n, RED);
    testsupport::writeFile(dir + "/first.tex", "VERSION 13\nFOG NO\nCOMPRESSION 0\nDIRECTORY x\\\n"
                                               "MATERIAL m RENDER_TYPE 8 FILE a FILE b\n");
    testsupport::writeFile(dir + "/second.tex", "VERSION 13\nFOG NO\nCOMPRESSION 0\nDIRECTORY x\\\n"
                                                "MATERIAL m RENDER_TYPE 3 FILE b\n"
                                                "LENS_TEXTURE a LENS_TEXTURE h\n"
                                                "LENS_MAP 1\n"
                                                "OMNI_LIGHT l FUNCTION HALO RADIUS1 40 RADIUS2 2 SCALE_X 1 "
                                                "SCALE_Y 1 NBR_FRAME 3 LENS_MAP 1 0 1 SPEED 2\n");
    testsupport::MemoryScene one, two;
    one.addMaterial(0);
    one.finish();
    SceneState* first = S;
    pyx_copyField(E.textureScript, (dir + "/first.tex").c_str());
    testing::internal::CaptureStdout();
    pyx_readTextureScript();
    two.addMaterial(0);
    two.addLight(0, 0, 0, 10, 0);
    two.finish();
    SceneState* second = S;
    pyx_copyField(E.textureScript, (dir + "/second.tex").c_str());
    pyx_readTextureScript();
    pyx_readAndModifyLensFlares();
    testing::internal::GetCapturedStdout();
    const PyxfxTextureManager& m = pyxfx_textureManadger;
    ASSERT_EQ(m.count, 5);
    EXPECT_EQ(one.materials[0].texture1, 0);
    EXPECT_EQ(one.materials[0].texture2, 1);
    EXPECT_EQ(two.materials[0].texture1, 2);
    EXPECT_EQ(two.lights[0].lensMap, 4);  // halo 1 of the second scene
    ASSERT_EQ(two.lights[0].nbrFrame, 3);
    EXPECT_EQ(two.lights[0].frame[0], 4);
    EXPECT_EQ(two.lights[0].frame[1], 3);
    // The first scene goes first: its textures wait for the second's.
    pyxfx_freeSceneTextures(first);
    EXPECT_EQ(m.count, 5);
    pyxfx_freeSceneTextures(second);
    EXPECT_EQ(m.count, 0);
    // The next texture starts at the beginning of texture memory again.
    pyxfx_loadTexture("3df\\h.3DF");
    EXPECT_EQ(m.memoryOffset[0], grTexMinAddress(GR_TMU0));
    for (SceneState* sc : {first, second}) {
        std::free(sc->rawtext);
        std::free(sc->rawTextDataStart);
        std::free(sc->rawTextData8Start);
    }
    std::free(two.lights[0].frame);
}

TEST_F(Glide, TextureAndScriptErrorsStopWithTheirMessages)
{
    const std::string fx3dfx = ".PYXFX. - Error Handler -\n", stop = "Engine stopped...\n";
    struct Case {
        const char* what;
        std::string script;
        FxU32 maxAddress;
        std::string text;
    } cases[] = {
        {"no file", "MATERIAL m RENDER_TYPE 2 FILE nothere\n", 0,
         fx3dfx + "fopen failure - file 3df\\nothere.3DF in pyxfx_loadTexture\n" + stop},
        {"not a 3df", "MATERIAL m RENDER_TYPE 2 FILE bad\n", 0, fx3dfx + "tlLoadTexture failure - file 3df\\bad.3DF\n" + stop},
        {"memory full", "MATERIAL m RENDER_TYPE 8 FILE a FILE a\n", 100000,
         fx3dfx + "memoryOffset higher than grTexMaxAddress(GR_TMU0)\n" + stop},
        {"lens map", "MATERIAL m RENDER_TYPE 2 FILE a\nLENS_TEXTURE a\nLENS_MAP 1\n", 0,
         ".PYX. - Error Handler -\nAttention index lensMap trop grand compare au nombre de texture r\x82" "ellement charge\n" + stop},
        // only a texture's start is held against the end of texture memory
        {"fits", "MATERIAL m RENDER_TYPE 8 FILE a FILE a\nLENS_TEXTURE a\nLENS_MAP 0\n", 400000, ""},
    };
    writeTexture("a", RED);
    testsupport::writeFile(dir + "/3df/bad.3df", "3df v1.1\nrgb565\nlod range: 1 300\naspect ratio: 1 1\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openCard();
        Spy::maxAddress = c.maxAddress;
        testsupport::MemoryScene sc;
        sc.addMaterial(0);
        sc.addLight(0, 0, 0, 10, 0);
        sc.finish();
        testsupport::writeFile(dir + "/s.tex", "VERSION 13\nFOG NO\nCOMPRESSION 0\nDIRECTORY x\\\n" + c.script);
        pyx_copyField(E.textureScript, (dir + "/s.tex").c_str());
        testing::internal::CaptureStdout();
        const std::string text = testsupport::fatalText([] { pyx_readTextureScript(); });
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(text, c.text);
        std::free(S->rawtext);
        std::free(S->rawTextDataStart);
        std::free(S->rawTextData8Start);
    }
}

// Damaged copies of a script read on the card: each loads textures that
// exist and ties every material and halo to one of them, or stops on an
// error screen.
TEST_F(Glide, DamagedScriptsLoadOrStopCleanly)
{
    for (const char* n : {"a", "b", "c"})
        writeTexture(n, BLUE);
    const std::string good = "VERSION 13\nFOG YES FOG_DISTANCE 900 FOG_COLOR 10 20 30\nCOMPRESSION 0\nDIRECTORY d\\\n"
                             "MATERIAL m0 RENDER_TYPE 2 FILE a\n"
                             "MATERIAL m1 RENDER_TYPE 8 FILE b FILE c\n"
                             "MATERIAL m2 RENDER_TYPE 1 COLOR 1 2 3\n"
                             "LENS_TEXTURE c LENS_TEXTURE a\n"
                             "LENS_MAP 1 /* a comment LENS_MAP 9 */ LENS_MAP 0\n";
    openCard();
    std::mt19937 rng(2024);
    const int count = testsupport::mutationCount(300);
    int stopped = 0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        std::string text = good;
        if (i > 0)
            for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k)
                testsupport::damage(text, rng);
        testsupport::writeFile(dir + "/s.tex", text);
        pyx_copyField(E.textureScript, (dir + "/s.tex").c_str());
        pyxfx_resetTextures();
        testsupport::MemoryScene sc;
        for (int m = 0; m < 3; ++m)
            sc.addMaterial(0);
        sc.addLight(0, 0, 0, 10, 0);
        sc.addLight(0, 0, 0, 10, 0);
        sc.finish();
        testing::internal::CaptureStdout();
        const std::string error = testsupport::fatalText([] { pyx_readTextureScript(); });
        testing::internal::GetCapturedStdout();
        std::free(S->rawtext);
        std::free(S->rawTextDataStart);
        std::free(S->rawTextData8Start);
        if (!error.empty()) {
            ++stopped;
            EXPECT_TRUE(error.rfind(".PYX. - Error Handler -\n", 0) == 0 ||
                        error.rfind(".PYXFX. - Error Handler -\n", 0) == 0)
                << error;
            continue;
        }
        const int loaded = pyxfx_textureManadger.count;
        for (const Material& m : sc.materials) {
            EXPECT_GE(m.texture1, 0);
            EXPECT_LT(m.texture1, std::max(loaded, 1));
        }
        for (const OmniLight& l : sc.lights) {
            EXPECT_GE(l.lensMap, 0);
            EXPECT_LT(l.lensMap, loaded);
        }
        if (i == 0) {
            EXPECT_EQ(loaded, 5);
            EXPECT_EQ(sc.lights[0].lensMap, 4);
            EXPECT_EQ(sc.lights[1].lensMap, 3);
            EXPECT_EQ(sc.materials[0].renderType, 22);  // fog maps type 2
        }
    }
    EXPECT_GT(stopped, 0);
    EXPECT_LT(stopped, count);
}

TEST_F(Glide, TextureFilesGiveTheirTableType)
{
    openCard();
    std::array<std::uint8_t, 768> pal{};
    for (int i = 0; i < 768; ++i)
        pal[i] = static_cast<std::uint8_t>(i);
    std::vector<std::vector<std::uint16_t>> level{std::vector<std::uint16_t>(16 * 16, 3)};
    testsupport::writeFile(dir + "/3df/p.3df", tdf::write(tdf::Format::p8, 16, 16, 1, 1, tdf::paletteTable(pal), level));
    GrTexInfo info{};
    GrTexTable_t type = 0;
    std::uint8_t table[1024] = {};
    ASSERT_EQ(tlLoadTexture("3df\\p.3DF", &info, &type, table), 1);
    EXPECT_EQ(type, GR_TEXTABLE_PALETTE);
    EXPECT_EQ(info.format, GR_TEXFMT_P_8);
    EXPECT_EQ(info.largeLod, GR_LOD_16);
    EXPECT_EQ(info.smallLod, GR_LOD_16);
    std::uint32_t second;
    std::memcpy(&second, table + 4, 4);
    EXPECT_EQ(second, 0x00030405u);  // the palette's second colour
    EXPECT_EQ(static_cast<const std::uint8_t*>(info.data)[5], 3);
    std::free(info.data);
    EXPECT_EQ(tlLoadTexture("3df\\none.3DF", &info, &type, table), 0);
}

TEST_F(Glide, MissingArgumentsFailTheLoadersAssertions)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GrTexInfo info{};
    GrTexTable_t type = 0;
    std::uint8_t table[1024];
    EXPECT_DEATH(tlLoadTexture(nullptr, &info, &type, table), "Assertion failed: filename, file fxtextur");
    EXPECT_DEATH(tlLoadTexture("x", nullptr, &type, table), "Assertion failed: info, file fxtextur");
    EXPECT_DEATH(tlLoadTexture("x", &info, nullptr, table), "Assertion failed: tableType, file fxtextur");
    EXPECT_DEATH(tlLoadTexture("x", &info, &type, nullptr), "Assertion failed: table, file fxtextur");
}

TEST_F(Glide, PositionsReachTheCardOnASixteenthOfAPixel)
{
    openCard();
    const struct {
        float in, out;
    } cases[] = {{100.03f, 100.0f}, {100.04f, 100.0625f}, {0.0f, 0.0f}, {639.97f, 640.0f}, {12.5f, 12.5f}, {-3.01f, -3.0f}};
    for (const auto& c : cases) {
        Vertex a = testsupport::sv(c.in, 10.0f, 1, 2, 2.0f), b = testsupport::sv(50, c.in, 3, 4, 4.0f),
               d = testsupport::sv(20, 30, 5, 6, 8.0f);
        Spy::vertices.clear();
        pyxfx_drawTriangle(&a, &b, &d);
        ASSERT_EQ(Spy::vertices.size(), 3u);
        EXPECT_EQ(Spy::vertices[0].x, c.out) << c.in;
        EXPECT_EQ(Spy::vertices[1].y, c.out) << c.in;
        // 1/z, u/z and v/z as the clip stage left them
        EXPECT_EQ(Spy::vertices[0].oow, 0.5f);
        EXPECT_EQ(Spy::vertices[1].tmuvtx[0].sow, 0.75f);
        EXPECT_EQ(Spy::vertices[2].tmuvtx[0].tow, 0.75f);
    }
    Vertex e = testsupport::sv(10, 10, 0, 0, 2.0f);
    e.envU = 100.0f;
    e.envV = 50.0f;
    Spy::vertices.clear();
    pyxfx_drawTriangleEnv(&e, &e, &e);
    EXPECT_EQ(Spy::vertices[0].tmuvtx[0].sow, 50.0f);
    EXPECT_EQ(Spy::vertices[0].tmuvtx[0].tow, 25.0f);
}

TEST_F(Glide, BlendModesAndTheRoutinesOfEachRenderType)
{
    openCard();
    pyxfx_setBlendMode(0);
    pyxfx_setBlendMode(1);
    const std::vector<std::string> modes = {"blend 4 0 4 0", "alpha 1", "color 4", "tex 0 1",
                                            "blend 4 4 4 4", "alpha 1", "color 4", "tex 0 1"};
    EXPECT_EQ(Spy::log, modes);

    writeTexture("a", RED);
    writeTexture("b", GREEN);
    pyxfx_loadTexture("3df\\a.3DF");
    pyxfx_loadTexture("3df\\b.3DF");
    // The fill and the blend mode each type selects; flat, fogged and wire
    // faces have face routines of their own (the wire routines draw their
    // lines themselves and leave the fill as it was, here none).
    const struct {
        int type;
        void (*face)(Face*);
        TriangleRoutine fill;
        const char* blend;  // "" none
    } cases[] = {
        {2, pyxfx_face, pyxfx_drawTriangle, "blend 4 0 4 0"},       {3, pyxfx_face, pyxfx_drawTriangle, "blend 4 0 4 0"},
        {4, pyxfx_face, pyxfx_drawTriangleEnv, "blend 4 0 4 0"},    {5, pyxfx_face, pyxfx_drawTriangle, "blend 4 4 4 4"},
        {6, pyxfx_face, pyxfx_drawTriangle, "blend 4 4 4 4"},       {7, pyxfx_face, pyxfx_drawTriangleEnv, "blend 4 4 4 4"},
        {8, pyxfx_face, pyxfx_drawTriangleDual, ""},                {9, pyxfx_face, pyxfx_drawTriangleDual, ""},
        {1, pyxfx_face, pyxfx_drawTriangleFlat, "blend 4 0 4 0"},   {12, pyxfx_face, pyxfx_drawTriangle, "blend 4 0 4 0"},
        {13, pyxfx_face, pyxfx_drawTriangle, "blend 4 0 4 0"},      {22, pyx_faceFog, pyxfx_drawTriangle, "blend 4 0 4 0"},
        {23, pyx_faceFog, pyxfx_drawTriangle, "blend 4 0 4 0"},     {0, pyxfx_faceWire, nullptr, ""},
        {20, pyxfx_faceWireFog, nullptr, ""},                        {50, pyxfx_faceTexturedWire, nullptr, ""},
    };
    Material mat{};
    mat.texture1 = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Spy::log.clear();
        E.fillRoutine = nullptr;
        pyxfx_selectFace(mat, c.type);
        EXPECT_EQ(E.faceRoutine, c.face);
        EXPECT_EQ(E.clipRoutine, &pyxfx_clip);
        EXPECT_EQ(E.fillRoutine, c.fill);
        ASSERT_FALSE(Spy::log.empty());
        EXPECT_EQ(Spy::log[0], "source " + std::to_string(pyxfx_textureManadger.memoryOffset[1]));
        EXPECT_EQ(Spy::log.size() > 1 ? Spy::log[1] : "", c.blend);
    }
    // Types outside the table keep what the face before them set, and
    // with nothing set in this frame draw nothing.
    for (int type : {10, 11, 14, 99}) {
        SCOPED_TRACE(type);
        pyxfx_selectFace(mat, 5);
        pyxfx_selectFace(mat, type);
        EXPECT_EQ(E.fillRoutine, &pyxfx_drawTriangle);
        pyxfx_beginFrame();
        pyxfx_selectFace(mat, type);
        Spy::log.clear();
        Vertex a = testsupport::sv(10, 10), b = testsupport::sv(100, 10), c = testsupport::sv(10, 100);
        E.clipRoutine(&a, &b, &c);
        EXPECT_TRUE(Spy::log.empty());
    }
    // A halo: additive, its lens map current.
    OmniLight light{};
    light.lensMap = 0;
    Spy::log.clear();
    pyxfx_selectLight(&light);
    EXPECT_EQ(E.fillRoutine, &pyxfx_drawTriangle);
    EXPECT_EQ(E.clipRoutine, &pyxfx_clip);
    EXPECT_EQ(Spy::log.front(), "blend 4 4 4 4");
    EXPECT_EQ(Spy::log.back(), "source " + std::to_string(pyxfx_textureManadger.memoryOffset[0]));
    // An index past the loaded textures selects nothing.
    Spy::log.clear();
    pyxfx_selectTexture(2);
    pyxfx_selectTexture(-1);
    EXPECT_TRUE(Spy::log.empty());
}

// Vertices placed straight in camera space, their environment coordinates
// those of the texture.
void inCameraSpace(std::vector<Vertex>& v)
{
    for (Vertex& x : v) {
        x.camX = x.x;
        x.camY = x.y;
        x.camZ = x.z;
        x.envU = x.texU;
        x.envV = x.texV;
    }
}

// Two textured quads facing the camera, their centres on the axis.
struct TwoQuads {
    testsupport::MemoryScene sc;
    TwoQuads(int nearTexture, int farTexture, float nearZ, float farZ)
    {
        const int mNear = sc.addMaterial(2, nearTexture), mFar = sc.addMaterial(2, farTexture);
        quad(mNear, nearZ, 20.0f);
        quad(mFar, farZ, 100.0f);
        sc.finish();
    }
    void quad(int material, float z, float half)
    {
        std::vector<Vertex> v = {testsupport::vtx(-half, -half, z, 0, 0), testsupport::vtx(half, -half, z, 255, 0),
                                 testsupport::vtx(half, half, z, 255, 255), testsupport::vtx(-half, half, z, 0, 255)};
        inCameraSpace(v);
        sc.addMesh(v, {{0, 1, 2, static_cast<std::uint32_t>(material)}, {0, 2, 3, static_cast<std::uint32_t>(material)}});
    }
    Face* faces(int mesh) { return sc.faces(mesh); }
};

TEST_F(Glide, NearerOpaqueFaceShowsWhateverTheDrawingOrder)
{
    openCard();
    writeTexture("red", RED);
    writeTexture("green", GREEN);
    pyxfx_loadTexture("3df\\red.3DF");
    pyxfx_loadTexture("3df\\green.3DF");
    // texture 0 (red) near, texture 1 (green) far and larger
    TwoQuads q(0, 1, 100.0f, 300.0f);
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst);
        pyx_clearFrame();
        const int order[2] = {nearFirst ? 0 : 1, nearFirst ? 1 : 0};
        for (int mesh : order)
            for (int f = 0; f < 2; ++f)
                pyx_drawFace(&q.faces(mesh)[f]);
        pyx_present();
        // With a focal length of 400 the near quad reaches 80 pixels from
        // the middle, the far one 133.
        EXPECT_EQ(shown(320, 240), RED);
        EXPECT_EQ(shown(320 + 70, 240 - 70), RED);
        EXPECT_EQ(shown(320 + 100, 240), GREEN);
        EXPECT_EQ(shown(320 - 90, 240 + 120), GREEN);
        EXPECT_EQ(shown(320 + 200, 240), 0);
    }
}

TEST_F(Glide, DualFaceAddsItsEnvironmentTexture)
{
    openCard();
    writeTexture("base", 0x4208);    // dim grey
    writeTexture("shine", 0x8410);   // mid grey, added
    pyxfx_loadTexture("3df\\base.3DF");
    pyxfx_loadTexture("3df\\shine.3DF");
    testsupport::MemoryScene sc;
    const int m = sc.addMaterial(8, 0, 1);
    std::vector<Vertex> v = {testsupport::vtx(-100, -100, 100, 0, 0), testsupport::vtx(100, -100, 100, 255, 0),
                             testsupport::vtx(100, 100, 100, 255, 255)};
    inCameraSpace(v);
    sc.addMesh(v, {{0, 1, 2, static_cast<std::uint32_t>(m)}});
    sc.finish();
    pyx_clearFrame();
    pyx_drawFace(&sc.faces(0)[0]);
    pyx_present();
    EXPECT_EQ(shown(500, 300), 0x4208 + 0x8410);  // each channel added, none saturates
    EXPECT_EQ(shown(100, 400), 0);
}

// A masked material on the card: its colour texture where its mask is
// set, nothing where the mask is 0 (the card's chroma key on a texture the
// script reader makes from the two); the made texture goes with the scene.
TEST_F(Glide, MaskedFacesShowTheirColourOnlyWhereTheMaskIsSet)
{
    openCard();
    writeTexture("c", RED);
    std::vector<std::uint16_t> mask(65536, 0);
    for (int v = 0; v < 256; ++v)
        for (int u = 128; u < 256; ++u)
            mask[v * 256 + u] = 0xFFFF;
    testsupport::writeFile(dir + "/3df/k.3df", tdf::rgb565(256, mask, 1));
    testsupport::writeFile(dir + "/masked.tex", "VERSION 13\nFOG NO\nCOMPRESSION 0\nDIRECTORY x\\\n"
                                                "MATERIAL m RENDER_TYPE 12 FILE c FILE k\n");
    // The masked quad over a larger flat green one behind it, which shows
    // through the mask's holes.
    testsupport::MemoryScene sc;
    sc.addMaterial(0);
    sc.addMaterial(0);
    std::vector<Vertex> v = {testsupport::vtx(-100, -100, 100, 0, 0), testsupport::vtx(100, -100, 100, 255, 0),
                             testsupport::vtx(100, 100, 100, 255, 255), testsupport::vtx(-100, 100, 100, 0, 255)};
    inCameraSpace(v);
    sc.addMesh(v, {{0, 1, 2, 0}, {0, 2, 3, 0}});
    for (Vertex& x : v) {
        x.camX *= 4.0f;
        x.camY *= 4.0f;
        x.camZ = 200.0f;
    }
    sc.addMesh(v, {{0, 1, 2, 1}, {0, 2, 3, 1}});
    sc.finish();
    pyx_copyField(E.textureScript, (dir + "/masked.tex").c_str());
    testing::internal::CaptureStdout();
    pyx_readTextureScript();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(sc.materials[0].renderType, 12);
    sc.materials[1].renderType = 1;
    sc.materials[1].flatColor = 0x03E0;
    const std::uint16_t green = 0x07C0;
    auto draw = [&] {
        pyx_clearFrame();
        for (int mesh : {1, 0})
            for (int f = 0; f < 2; ++f)
                pyx_drawFace(&sc.faces(mesh)[f]);
        pyx_present();
    };
    const PyxfxTextureManager& m = pyxfx_textureManadger;
    ASSERT_EQ(m.count, 3);
    EXPECT_EQ(pyxfx_maskedTexture(0), 2);
    for (const int type : {12, 13}) {
        SCOPED_TRACE(type);
        sc.materials[0].renderType = type;
        draw();
        EXPECT_EQ(shown(200, 240), green);  // u below 128: the mask is 0
        EXPECT_EQ(shown(100, 100), green);
        EXPECT_EQ(shown(440, 240), RED);
        EXPECT_EQ(shown(600, 400), RED);
    }
    // Other faces after it draw whole again.
    sc.materials[0].renderType = 3;
    draw();
    EXPECT_EQ(shown(200, 240), RED);
    pyxfx_freeSceneTextures(S);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(pyxfx_maskedTexture(0), -1);
    std::free(S->rawtext);
    std::free(S->rawTextDataStart);
    std::free(S->rawTextData8Start);
}

// One scene drawn on each device into the sequence's 320 x 240 back
// buffer: a floor of faces of one render type running from near the eye to
// past the fog distance, and a panel standing on it.
struct TypeScene {
    testsupport::MemoryScene sc;
    TypeScene(int type, int texture)
    {
        const int m = sc.addMaterial(type, texture, texture + 1, 0x2A6B);
        std::vector<Vertex> fv;
        std::vector<std::array<std::uint32_t, 4>> ff;
        for (int j = 0; j <= 6; ++j)
            for (int i = 0; i <= 6; ++i)
                fv.push_back(testsupport::vtx(-300.0f + 100 * i, -60.0f, 200.0f * j, 40.0f * i, 40.0f * j));
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 6; ++i) {
                const std::uint32_t a = j * 7 + i, b = a + 1, c = a + 7, d = c + 1;
                ff.push_back({a, c, d, static_cast<std::uint32_t>(m)});
                ff.push_back({a, d, b, static_cast<std::uint32_t>(m)});
            }
        sc.addMesh(fv, ff);
        const std::vector<Vertex> panel = {testsupport::vtx(-80, -60, 300, 0, 255), testsupport::vtx(-80, 60, 300, 0, 0),
                                           testsupport::vtx(40, 60, 300, 255, 0), testsupport::vtx(40, -60, 300, 255, 255)};
        sc.addMesh(panel, {{0, 1, 2, static_cast<std::uint32_t>(m)}, {0, 2, 3, static_cast<std::uint32_t>(m)}});
        sc.setCamera(0, 40, -150, 0, 0, 400);
    }
};

// Every render type the card draws, against the software device: the same
// scene at the same moment on each, compared in 8 x 8 blocks. A type the
// card leaves undrawn (or draws in the wrong place or colour) fails: the
// software picture always has blocks far brighter than the bound.
TEST_F(Glide, EveryRenderTypeLooksAsOnTheSoftwareDevice)
{
    // Texture colours, 8-bit per channel, and the fog colour.
    const int tex[3] = {200, 120, 40}, env[3] = {40, 90, 150}, fog[3] = {64, 96, 128};
    writeTexture("tex", tdf::pack565(tex[0], tex[1], tex[2]));
    writeTexture("env", tdf::pack565(env[0], env[1], env[2]));
    // The mean block difference (0..255 per channel) of the two devices
    // stays under 2.5 for every type: edges fall a pixel apart, the card
    // filters and fogs per pixel, its fog rounds where the software table
    // truncates (one 5-bit step), and its wire lines are bands of the same
    // width. A device that drew nothing would differ from the software
    // picture by over three times that (10 and more for these scenes).
    constexpr double bound = 2.5;
    for (const int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 20, 22, 23, 50}) {
        SCOPED_TRACE(type);
        const bool fogged = type == 20 || type == 22 || type == 23;
        auto setUp = [&] {
            E.fogDistance = fogged ? 1500.0f : 512000.0f;
            E.wireIntensity = 12;
            E.wireOffset = 0.2f;
            E.renderOverride = 0;
            pyx_setBackgroundColor(static_cast<float>(fog[0]), static_cast<float>(fog[1]), static_cast<float>(fog[2]));
            E.currentFrame = 0;
        };
        // The software device: RGB555 slots 0 and 1, the 8-bit slot 2 with
        // its fog table (the fogged types' texture).
        std::string soft;
        {
            E.renderDevice = 0;
            setUp();
            testsupport::TestFrame frame(320, 240);
            testsupport::TextureSlots slots(2, 1);
            for (int i = 0; i < 65536; ++i) {
                slots.slots[0].texels[i] = static_cast<Pixel15>(((tex[0] >> 3) << 10) | ((tex[1] >> 3) << 5) | (tex[2] >> 3));
                slots.slots[1].texels[i] = static_cast<Pixel15>(((env[0] >> 3) << 10) | ((env[1] >> 3) << 5) | (env[2] >> 3));
                slots.slots[2].texels8[i] = 7;
            }
            std::vector<std::uint8_t> palette(768, 0);
            for (int k = 0; k < 3; ++k)
                palette[7 * 3 + k] = static_cast<std::uint8_t>(tex[k]);
            TypeScene scene(type, fogged ? 2 : 0);
            scene.sc.textures = &slots;
            scene.sc.finish();
            slots.slots[2].palette = palette.data();
            pyx_buildFogTable(slots.slots[2]);
            slots.slots[2].palette = nullptr;
            pyx_clearFrame();
            pyx_renderScene();
            soft = testsupport::rgbBytes(E.frameBuffer, 320 * 240);
        }
        // The card, through the sequence's back buffer: textures 0 and 1 as
        // slots 0 and 1, texture 2 the fogged types' own.
        std::string card;
        {
            plat_glideReset();
            openCard();
            pyxfx_useBackBuffer();
            setUp();
            pyxfx_loadTexture("3df\\tex.3DF");
            pyxfx_loadTexture("3df\\env.3DF");
            pyxfx_loadTexture("3df\\tex.3DF");
            TypeScene scene(type, fogged ? 2 : 0);
            scene.sc.finish();
            pyx_clearFrame();
            pyx_renderScene();
            card = testsupport::rgbBytes(E.frameBuffer, 320 * 240);
            pyxfx_shutdown();
            E.frameBuffer = nullptr;
        }
        const testsupport::BlockComparison same = testsupport::compareBlocks(soft, card, 320, 240, 8);
        // The background alone, as a device that drew nothing shows it.
        const Pixel15 clear = E.clearColor;
        const std::vector<Pixel15> empty(320 * 240, clear);
        const testsupport::BlockComparison blank =
            testsupport::compareBlocks(soft, testsupport::rgbBytes(empty.data(), 320 * 240), 320, 240, 8);
        std::printf("render type %d: block difference mean %.2f, largest %.1f; from the background: mean %.2f\n",
                    type, same.mean, same.largest, blank.mean);
        EXPECT_GT(blank.mean, 3 * bound);
        EXPECT_LT(same.mean, bound);
    }
}

// A frame of the device: a textured floor, an environment-mapped and an
// additive panel and a halo, through the whole render-list walk; saved as a
// picture for a look.
TEST_F(Glide, WholeSceneOnTheCard)
{
    openCard();
    std::vector<std::uint16_t> checker(65536), rings(65536), halo(65536);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            checker[y * 256 + x] = ((x / 32 + y / 32) & 1) ? tdf::pack565(200, 180, 150) : tdf::pack565(60, 40, 80);
            const float r = std::hypot(x - 128.0f, y - 128.0f);
            rings[y * 256 + x] = tdf::pack565(40, static_cast<int>(127 + 120 * std::sin(r / 6)), 200);
            const int h = static_cast<int>(std::fmax(0.0f, 255.0f - r * 2));
            halo[y * 256 + x] = tdf::pack565(h, h * 9 / 10, h * 7 / 10);
        }
    testsupport::writeFile(dir + "/3df/checker.3df", tdf::rgb565(256, checker, 1));
    testsupport::writeFile(dir + "/3df/rings.3df", tdf::rgb565(256, rings, 1));
    testsupport::writeFile(dir + "/3df/halo.3df", tdf::rgb565(256, halo, 1));
    pyxfx_loadTexture("3df\\checker.3DF");
    pyxfx_loadTexture("3df\\rings.3DF");
    pyxfx_loadTexture("3df\\halo.3DF");

    testsupport::MemoryScene sc;
    const int floor = sc.addMaterial(3, 0), env = sc.addMaterial(4, 1), add = sc.addMaterial(5, 1);
    std::vector<Vertex> fv;
    std::vector<std::array<std::uint32_t, 4>> ff;
    for (int j = 0; j <= 8; ++j)
        for (int i = 0; i <= 8; ++i)
            fv.push_back(testsupport::vtx(-400.0f + 100 * i, -60.0f, 100.0f * j, 64.0f * i, 64.0f * j));
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            const std::uint32_t a = j * 9 + i, b = a + 1, c = a + 9, d = c + 1;
            ff.push_back({a, c, d, static_cast<std::uint32_t>(floor)});
            ff.push_back({a, d, b, static_cast<std::uint32_t>(floor)});
        }
    sc.addMesh(fv, ff);
    const std::vector<Vertex> panel = {testsupport::vtx(-120, -50, 300, 0, 255), testsupport::vtx(-120, 50, 300, 0, 0),
                                       testsupport::vtx(-20, 50, 300, 255, 0), testsupport::vtx(-20, -50, 300, 255, 255)};
    sc.addMesh(panel, {{0, 1, 2, static_cast<std::uint32_t>(env)}, {0, 2, 3, static_cast<std::uint32_t>(env)}});
    sc.addMesh(panel, {{0, 1, 2, static_cast<std::uint32_t>(add)}, {0, 2, 3, static_cast<std::uint32_t>(add)}}, 160, 0,
               -50);
    sc.addLight(0, 60, 500, 60, 2);
    sc.setCamera(0, 40, -150, 0, 0, 400);
    sc.finish();
    E.currentFrame = 0;
    pyx_clearFrame();
    pyx_renderScene();
    const Pixel15* picture = pyx_fxPresent();
    ASSERT_NE(picture, nullptr);
    int lit = 0;
    for (int i = 0; i < 640 * 480; ++i)
        lit += picture[i] != 0;
    EXPECT_GT(lit, 640 * 480 / 3);
    EXPECT_GT(Spy::log.size(), 20u);

    const std::string shots = testsupport::makeTempDir("glide-frame");
    pyx_recordBegin(shots.c_str());
    pyx_recordFrame(picture, 640, 480, 0);
    pyx_recordFinish();
    std::printf("card frame written under %s\n", shots.c_str());
}

}  // namespace
