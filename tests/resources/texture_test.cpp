// Texture images (PCX, GPK), fog and fade tables, and the texture script.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/fatal.h"
#include "engine/state.h"
#include "resources/texture.h"
#include "resources/texture_image.h"
#include "scene/scene.h"
#include "scene/scntools.h"
#include "support/mutate.h"
#include "support/scene_record.h"
#include "support/test_support.h"

namespace {

std::string shell(const std::string& cmd, const std::string& dir)
{
    auto r = testsupport::runProgram("/bin/sh", {"-c", cmd}, dir);
    EXPECT_EQ(r.status, 0) << cmd << "\n" << r.err;
    return r.out;
}

// The colours ImageMagick reports for every pixel, row by row.
std::vector<std::uint32_t> imageMagickColours(const std::string& file, const std::string& dir)
{
    std::istringstream in(shell("convert '" + file + "' -depth 8 txt:-", dir));
    std::vector<std::uint32_t> px(65536, 0xFFFFFFFF);
    std::string line;
    while (std::getline(in, line)) {
        int x, y, r, g, b;
        if (line.empty() || line[0] == '#')
            continue;
        if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) == 5 && x < 256 && y < 256)
            px[y * 256 + x] = static_cast<std::uint32_t>((r << 16) | (g << 8) | b);
    }
    return px;
}

class TextureTest : public CurrentSceneTest {
protected:
    TextureTest() : CurrentSceneTest("texture") {}
};

// A texture slot with its own aligned storage.
struct Slot {
    RawTexture tex{};
    std::vector<std::uint8_t> store = std::vector<std::uint8_t>(131072 * 2);
    Slot()
    {
        tex.texels = reinterpret_cast<Pixel15*>(store.data());
        tex.texels8 = store.data() + 131072;
    }
    ~Slot() { std::free(tex.fogTable); }
};

TEST_F(TextureTest, PcxFromImageMagickDecodesToItsColours)
{
    const std::string pcx = dir + "/plasma.pcx";
    shell("convert -seed 7 -size 256x256 plasma:fractal -colors 200 -type Palette PCX:'" + pcx + "'", dir);
    const auto expected = imageMagickColours(pcx, dir);

    std::uint8_t* pixels = nullptr;
    std::uint8_t* palette = nullptr;
    pyx_loadPCX(pcx.c_str(), &pixels, &palette, 0);
    int wrong = 0;
    for (int i = 0; i < 65536; ++i) {
        const std::uint8_t* c = palette + 3 * pixels[i];
        wrong += expected[i] != static_cast<std::uint32_t>((c[0] << 16) | (c[1] << 8) | c[2]);
    }
    EXPECT_EQ(wrong, 0);
    std::free(pixels);
    std::free(palette);

    Slot rgb;
    pyx_loadPcxTexture(1, rgb.tex, pcx.c_str());
    EXPECT_EQ(rgb.tex.width, 256);
    EXPECT_EQ(rgb.tex.palette, nullptr);
    wrong = 0;
    for (int i = 0; i < 65536; ++i) {
        const std::uint32_t c = expected[i];
        wrong += rgb.tex.texels[i] != pyx_rgb15(c >> 16, (c >> 8) & 255, c & 255);
    }
    EXPECT_EQ(wrong, 0);
}

// Common tools pad each PCX line to an even length (ffmpeg does): an odd
// width has one byte per line more than it shows. Each line is read whole
// and its padding dropped, so the picture is not sheared by a byte per row.
TEST_F(TextureTest, PaddedPcxLinesFromFfmpegKeepTheirColumns)
{
    const std::string png = dir + "/odd.png", pcx = dir + "/odd.pcx";
    shell("convert -seed 3 -size 255x61 plasma:fractal -colors 150 -type Palette PNG8:'" + png + "'", dir);
    shell("ffmpeg -loglevel error -y -i '" + png + "' -pix_fmt pal8 -c:v pcx -f image2 '" + pcx + "'", dir);
    const std::string bytes = testsupport::readFile(pcx);
    ASSERT_GT(bytes.size(), 128u);
    ASSERT_EQ(static_cast<std::uint8_t>(bytes[66]) | static_cast<std::uint8_t>(bytes[67]) << 8, 256)
        << "the file is not padded: bytes per line should be 256 for 255 pixels";
    const auto expected = imageMagickColours(png, dir);

    std::uint8_t* pixels = nullptr;
    std::uint8_t* palette = nullptr;
    pyx_loadPCX(pcx.c_str(), &pixels, &palette, 0);
    int wrong = 0;
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 255; ++x) {
            const std::uint8_t* c = palette + 3 * pixels[y * 255 + x];
            wrong += expected[y * 256 + x] != static_cast<std::uint32_t>((c[0] << 16) | (c[1] << 8) | c[2]);
        }
    EXPECT_EQ(wrong, 0);
    std::free(pixels);
    std::free(palette);
}

// A 5 x 3 picture whose lines hold 8 bytes: the three padding bytes of each
// line (0x2A, in a run and as literals) never reach the picture, and a line
// as long as the picture is wide reads as before.
TEST_F(TextureTest, PcxLinePaddingIsDropped)
{
    auto header = [](int width, int bytesPerLine) {
        std::string b(128, '\0');
        b[0] = 10;
        b[1] = 5;
        b[2] = 1;
        b[3] = 8;
        b[8] = static_cast<char>(width - 1);
        b[10] = 2;  // three rows
        b[65] = 1;
        b[66] = static_cast<char>(bytesPerLine);
        return b;
    };
    const std::string palette(769, '\x0C');
    std::string padded = header(5, 8);
    padded += std::string("\x01\x02\x03\x04\x05") + "\xC3\x2A";  // row 0: padding as a run
    padded += std::string("\xC5\x06") + "\x2A\x2A\x2A";  // row 1: literals
    padded += std::string("\x07\xC4\x08") + "\x2A\xC2\x2A";  // row 2: both
    padded += palette;
    std::string exact = header(5, 5);
    exact += std::string("\x01\x02\x03\x04\x05\xC5\x06\x07\xC4\x08") + palette;
    const std::vector<std::uint8_t> want = {1, 2, 3, 4, 5, 6, 6, 6, 6, 6, 7, 8, 8, 8, 8};
    for (const std::string* file : {&padded, &exact}) {
        const std::string path = dir + "/small.pcx";
        testsupport::writeFile(path, *file);
        std::uint8_t* px = nullptr;
        std::uint8_t* pal = nullptr;
        pyx_loadPCX(path.c_str(), &px, &pal, 0);
        EXPECT_EQ(std::vector<std::uint8_t>(px, px + 15), want) << (file == &padded ? "padded" : "exact");
        std::free(px);
        std::free(pal);
    }
}

// Writes a 256 x 256 PCX by hand, palette entry i = (i, 255 - i, 7). Literal:
// pixel (x, y) = (x + y) & 255, one byte each (values of 192 and up behind a
// run of one). Packed: runs of every length 1 to 63 in turn, run r holding
// the value r & 255, crossing rows freely; the pixels land in *expected.
std::string handPcx(bool packed, int bitsPerPixel = 8, std::vector<std::uint8_t>* expected = nullptr)
{
    std::string b(128, '\0');
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = static_cast<char>(bitsPerPixel);
    b[8] = b[10] = static_cast<char>(255);
    b[65] = 1;
    b[67] = 1;
    std::vector<std::uint8_t> px;
    if (packed) {
        int len = 1, run = 0;
        while (px.size() < 65536) {
            std::size_t n = std::min<std::size_t>(len, 65536 - px.size());
            b += static_cast<char>(0xC0 | n);
            b += static_cast<char>(run & 255);
            px.insert(px.end(), n, static_cast<std::uint8_t>(run & 255));
            ++run;
            len = len % 63 + 1;
        }
    } else {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                auto p = static_cast<std::uint8_t>((x + y) & 255);
                if ((p & 0xC0) == 0xC0)
                    b += static_cast<char>(0xC1);
                b += static_cast<char>(p);
                px.push_back(p);
            }
    }
    if (expected)
        *expected = px;
    b += static_cast<char>(0x42);  // not the usual 12: ignored
    for (int i = 0; i < 256; ++i) {
        b += static_cast<char>(i);
        b += static_cast<char>(255 - i);
        b += static_cast<char>(7);
    }
    return b;
}

TEST_F(TextureTest, HandMadePcxRunsAndPalette)
{
    const std::string lit = dir + "/lit.pcx";
    testsupport::writeFile(lit, handPcx(false));
    Slot s;
    pyx_loadPcxTexture(1, s.tex, lit.c_str());
    // Palette component 255 -> 31, 7 -> 0.
    EXPECT_EQ(s.tex.texels[0], pyx_rgb15(0, 255, 7));
    EXPECT_EQ(s.tex.texels[0], (31 << 5));
    EXPECT_EQ(s.tex.texels[255 * 256 + 255], pyx_rgb15(254, 1, 7));
    EXPECT_EQ(s.tex.texels[3 * 256 + 200], pyx_rgb15(203, 52, 7));

    const std::string runs = dir + "/runs.pcx";
    std::vector<std::uint8_t> expected;
    testsupport::writeFile(runs, handPcx(true, 8, &expected));
    std::uint8_t* px = nullptr;
    std::uint8_t* pal = nullptr;
    pyx_loadPCX(runs.c_str(), &px, &pal, 0);
    EXPECT_EQ(std::memcmp(px, expected.data(), 65536), 0);
    EXPECT_EQ(pal[3 * 200 + 1], 55);
    std::free(px);
    std::free(pal);

    // A header that claims a 65536 x 65536 image in a 128-byte file is
    // refused before its 4 GiB would be allocated. A 64 x 32 image in 32
    // runs of 63 pixels (64 bytes, the most pixels those bytes can give) is
    // read, the pixels after the last run left zero.
    std::vector<std::uint8_t> pcx(128, 0);
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    pcx[8] = pcx[9] = pcx[10] = pcx[11] = 0xFF;
    const std::string claims = dir + "/claims.pcx";
    testsupport::writeFile(claims, std::string(pcx.begin(), pcx.end()));
    px = pal = nullptr;
    EXPECT_EQ(testsupport::fatalText([&] { pyx_loadPCX(claims.c_str(), &px, &pal, 0); }),
              ".PYX. - Error Handler -\nErreur in pyx_loadPCX- " + claims +
                  " : taille d'image invalide\nEngine stopped...\n");
    EXPECT_EQ(px, nullptr);
    pcx[8] = 63;
    pcx[10] = 31;
    pcx[9] = pcx[11] = 0;
    for (int run = 0; run < 32; ++run) {
        pcx.push_back(0xC0 | 63);
        pcx.push_back(7);
    }
    testsupport::writeFile(claims, std::string(pcx.begin(), pcx.end()));
    pyx_loadPCX(claims.c_str(), &px, &pal, 0);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[0], 7);
    EXPECT_EQ(px[32 * 63 - 1], 7);
    EXPECT_EQ(px[32 * 63], 0);
    EXPECT_EQ(px[64 * 32 - 1], 0);
    std::free(px);
    std::free(pal);

    const std::string four = dir + "/four.pcx";
    testsupport::writeFile(four, handPcx(false, 4));
    try {
        pyx_loadPcxTexture(1, s.tex, four.c_str());
        FAIL();
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.what(), ".PYX. - Error Handler -\nErreur in pyx_loadPCX- Cette image n'est pas en 256 "
                               "couleurs\nEngine stopped...\n");
    }
    try {
        pyx_loadPcxTexture(1, s.tex, (dir + "/none.pcx").c_str());
        FAIL();
    } catch (const FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("Impossible d'ouvrir le ficher " + dir + "/none.pcx\n"),
                  std::string::npos);
    }
}

TEST_F(TextureTest, FogAndFadeTables)
{
    Slot s;
    std::uint8_t pal[768];
    for (int i = 0; i < 256; ++i) {
        pal[3 * i] = static_cast<std::uint8_t>(i);
        pal[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
        pal[3 * i + 2] = 100;
    }
    pal[3 * 255] = pal[3 * 255 + 1] = pal[3 * 255 + 2] = 255;  // white
    s.tex.palette = pal;

    // Black fog: the far levels are black, level 0 of white stays (31, 31, 31).
    pyx_buildFogTable(s.tex);
    EXPECT_EQ(s.tex.fogTable[255 * 256 + 0], 0x7FFF);
    for (int c = 0; c < 256; ++c)
        for (int j = 252; j < 256; ++j)
            ASSERT_EQ(s.tex.fogTable[c * 256 + j], 0) << c << " " << j;

    // A coloured fog: level 255 of every entry is the fog colour.
    E.clearRed = 200;
    E.clearGreen = 40;
    E.clearBlue = 96;
    pyx_buildFogTable(s.tex);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(s.tex.fogTable[c * 256 + 255], pyx_rgb15(200, 40, 96));
    // Level 68 keeps 98/256 of the texel colour.
    const float keep = 1.0f - 98.0f / 256.0f;
    EXPECT_FLOAT_EQ(pyx_fogCurve[68], 98.0f / 256.0f);
    EXPECT_EQ(s.tex.fogTable[10 * 256 + 68],
              pyx_rgb15(static_cast<int>(10.0f + (200.0f - 10.0f) * keep),
                        static_cast<int>(245.0f + (40.0f - 245.0f) * keep),
                        static_cast<int>(100.0f + (96.0f - 100.0f) * keep)));

    pyx_buildFadeTable(s.tex);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(s.tex.fogTable[c * 256], 0);
    // Column 1 darkens by 255/256: white stays white (255 -> 254 -> 31), and
    // 7 -> 6 on blue changes nothing.
    EXPECT_EQ(s.tex.fogTable[255 * 256 + 1], 0x7FFF);
    EXPECT_EQ(s.tex.fogTable[16 * 256 + 1], pyx_rgb15(15, 238, 99));
    EXPECT_EQ(s.tex.fogTable[255 * 256 + 128], pyx_rgb15(127, 127, 127));
    s.tex.palette = nullptr;
}

TEST_F(TextureTest, GpkTextureReadsTheGzipPicture)
{
    std::string raw(32, 'h');
    for (int i = 0; i < 256; ++i)
        raw += {static_cast<char>(i), static_cast<char>(i / 2), static_cast<char>(255 - i)};
    for (int i = 0; i < 65536; ++i)
        raw += static_cast<char>((i * 13) >> 8);
    const std::string gpk = dir + "/t.gpk";
    testsupport::writeGzipFile(gpk, raw);

    Slot rgb, idx;
    pyx_loadGpkTexture(1, rgb.tex, gpk.c_str());
    pyx_loadGpkTexture(0, idx.tex, gpk.c_str());
    for (int i : {0, 1000, 40000, 65535}) {
        const int p = (i * 13) >> 8 & 255;
        EXPECT_EQ(rgb.tex.texels[i], pyx_rgb15(p, p / 2, 255 - p));
        EXPECT_EQ(idx.tex.texels8[i], p);
    }
    ASSERT_NE(idx.tex.fogTable, nullptr);
    // Entry 0 is (0, 0, 255); level 0 keeps 251/256 of it against black.
    EXPECT_EQ(idx.tex.fogTable[0], pyx_rgb15(0, 0, 250));
}

// ---- the texture script ------------------------------------------------------

// A scene with n materials and some omni lights, as the 3DS reader leaves it.
void makeScene(SceneState& sc, int materials, int lights)
{
    sc.nbrmaterial = materials;
    sc.material = static_cast<Material*>(std::calloc(materials + 1, sizeof(Material)));
    sc.nbromni = lights;
    sc.omniLight = static_cast<OmniLight*>(std::calloc(lights + 1, sizeof(OmniLight)));
}

class ScriptTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        testsupport::writeFile(dir + "/a.pcx", handPcx(false));
        testsupport::writeFile(dir + "/b.pcx", handPcx(true));
    }
    void script(const std::string& text)
    {
        testsupport::writeFile(dir + "/s.tex", text);
        pyx_copyField(E.textureScript, (dir + "/s.tex").c_str());
    }
    std::string header(bool fog = false)
    {
        return "VERSION 13 FRAME_RATE 1\n" +
               std::string(fog ? "FOG YES FOG_DISTANCE 900.5 FOG_COLOR 16 32 64\n" : "FOG NO FOG_DISTANCE 5 FOG_COLOR 255 255 255\n") +
               "COMPRESSION 0 DIRECTORY " + dir + "/\n";
    }
};

TEST_F(ScriptTest, SlotsMaterialsAndHalos)
{
    makeScene(scene, 4, 2);
    script(header() +
           "MATERIAL flat RENDER_TYPE 1 COLOR 255 128 0\n"
           "MATERIAL masked RENDER_TYPE 12 FILE a FILE b\n"
           "MATERIAL none RENDER_TYPE 0\n"
           "MATERIAL tex RENDER_TYPE 5 FILE b\n"
           "LENS_TEXTURE a LENS_TEXTURE b LENS_TEXTURE a\n"
           "OMNI_LIGHT l1 LENS_MAP 2 OMNI_LIGHT l2 LENS_MAP 0\n");
    pyx_readTextureScript();
    // 4 entries + 1 mask + 3 halos; no fog: all RGB555.
    EXPECT_EQ(scene.nbrmaterial, 8);
    EXPECT_EQ(E.clearColor, 0);
    EXPECT_FLOAT_EQ(E.fogDistance, 512000.0f);
    EXPECT_EQ(scene.material[0].flatColor, 0x7E00);
    EXPECT_EQ(scene.material[0].renderType, 1);
    EXPECT_EQ(scene.material[1].renderType, 12);
    EXPECT_EQ(scene.material[1].texture1, 0);
    EXPECT_EQ(scene.material[1].texture2, 1);  // the mask follows the colour texture
    EXPECT_EQ(scene.material[3].texture1, 2);
    EXPECT_EQ(scene.omniLight[0].lensMap, 3 + 2);
    EXPECT_EQ(scene.omniLight[1].lensMap, 3 + 0);
    for (int i = 0; i < 6; ++i) {
        const auto addr = reinterpret_cast<std::uintptr_t>(scene.rawtext[i].texels);
        EXPECT_EQ(addr % 131072, 0u) << i;
        EXPECT_EQ(scene.rawtext[i].indexed, 0);
    }
    EXPECT_EQ(scene.rawtext[1].texels, scene.rawtext[0].texels + 65536);
    EXPECT_EQ(scene.rawtext[0].texels[0], pyx_rgb15(0, 255, 7));
    EXPECT_GT(scene.memTrack, 9u * 131072);
}

TEST_F(ScriptTest, FogTurnsTypesAndStoresEightBitImages)
{
    makeScene(scene, 3, 0);
    script(header(true) +
           "MATERIAL a RENDER_TYPE 2 FILE a\n"
           "MATERIAL b RENDER_TYPE 5 FILE b\n"
           "MATERIAL c RENDER_TYPE 3 FILE b\n");
    pyx_readTextureScript();
    EXPECT_FLOAT_EQ(E.fogDistance, 900.5f);
    EXPECT_EQ(E.clearColor, pyx_rgb15(16, 32, 64));
    EXPECT_EQ(scene.nbrmaterial, 3);
    EXPECT_EQ(scene.material[0].renderType, 22);
    EXPECT_EQ(scene.material[1].renderType, 5);
    EXPECT_EQ(scene.material[2].renderType, 23);
    EXPECT_EQ(scene.rawtext[0].indexed, 1);
    EXPECT_EQ(scene.rawtext[1].indexed, 0);
    EXPECT_EQ(scene.rawtext[2].indexed, 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(scene.rawtext[0].texels8) % 65536, 0u);
    EXPECT_EQ(scene.rawtext[2].texels8, scene.rawtext[0].texels8 + 65536);
    EXPECT_EQ(scene.rawtext[0].texels8[256 + 5], 6);
    ASSERT_NE(scene.rawtext[0].fogTable, nullptr);
    EXPECT_EQ(scene.rawtext[0].fogTable[6 * 256 + 255], pyx_rgb15(16, 32, 64));
    EXPECT_EQ(scene.rawtext[1].fogTable, nullptr);
    for (int t : {0, 1, 2, 3, 5, 8, 12, 13})
        EXPECT_EQ(pyx_fogRenderType(t, false), t);
    EXPECT_EQ(pyx_fogRenderType(0, true), 20);
    EXPECT_EQ(pyx_fogRenderType(8, true), 8);
}

TEST_F(ScriptTest, MaterialsWithoutAnEntryAreDrawnFlat)
{
    makeScene(scene, 3, 0);
    scene.material[1].renderType = 2;  // 3DS gouraud shading: not a texture here
    scene.material[2].renderType = 3;
    script(header() + "MATERIAL a RENDER_TYPE 0\n");
    pyx_readTextureScript();
    EXPECT_EQ(scene.nbrmaterial, 1);
    EXPECT_EQ(scene.material[0].renderType, 0);
    for (int i : {1, 2}) {
        EXPECT_EQ(scene.material[i].renderType, 1);
        EXPECT_EQ(scene.material[i].flatColor, pyx_rgb15(160, 160, 160));
    }
}

TEST_F(ScriptTest, LensMapMustNameALoadedHalo)
{
    for (int k : {0, 1, 2, 3, 4, -1}) {
        SCOPED_TRACE(k);
        pyx_freeScene(scene);
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        makeScene(scene, 0, 1);
        script(header() + "LENS_TEXTURE a LENS_TEXTURE a LENS_TEXTURE b\nLENS_MAP " + std::to_string(k) + "\n");
        std::string err = testsupport::fatalText(pyx_readTextureScript);
        if (k >= 0 && k <= 2) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(scene.omniLight[0].lensMap, k);
        } else {
            EXPECT_EQ(err, ".PYX. - Error Handler -\nAttention index lensMap trop grand compare au nombre de texture "
                           "r\x82" "ellement charge\nEngine stopped...\n");
        }
    }
}

TEST_F(ScriptTest, ScriptErrors)
{
    makeScene(scene, 1, 0);
    script("VERSION 12\n");
    EXPECT_EQ(testsupport::fatalText(pyx_readTextureScript),
              ".PYX. - Error Handler -\nLa version actuelle de script supportee est : 13\nLa version du script " +
                  std::string(E.textureScript) + " devant etre utilisee est : 12\nEngine stopped...\n");
    pyx_copyField(E.textureScript, (dir + "/absent.tex").c_str());
    EXPECT_EQ(testsupport::fatalText(pyx_readTextureScript), ".PYX. - Error Handler -\nImpossible d'ouvrir le script texture demande.\n"
                                            "Verifier le script d'initialisation.\nEngine stopped...\n");
    script(header() + "MATERIAL a RENDER_TYPE 2\n");
    EXPECT_NE(testsupport::fatalText(pyx_readTextureScript).find("Impossible de trouver la chaine --> FILE"), std::string::npos);
    // A commented-out entry still counts as one: the reader then looks for
    // one RENDER_TYPE more than the script holds.
    script(header() + "/* MATERIAL old RENDER_TYPE 0 */ MATERIAL a RENDER_TYPE 0\n");
    EXPECT_NE(testsupport::fatalText(pyx_readTextureScript).find("Impossible de trouver la chaine --> RENDER_TYPE"), std::string::npos);
    // The first entry lacks its mask's FILE key: the loads take the second
    // entry's file as that mask, skip its RENDER_TYPE 2 and read a third
    // one, 12, which wants two more RGB555 images than the two entries
    // counted and stored.
    pyx_freeScene(scene);
    std::memset(static_cast<void*>(&scene), 0, sizeof scene);
    makeScene(scene, 2, 0);
    script(header() +
           "MATERIAL a RENDER_TYPE 12 FILE a\n"
           "MATERIAL b RENDER_TYPE 2 FILE b\n"
           "RENDER_TYPE 12 FILE a FILE b\n");
    EXPECT_EQ(testsupport::fatalText(pyx_readTextureScript),
              ".PYX. - Error Handler -\nTexture script " + std::string(E.textureScript) +
                  ": its entries load more textures than their RENDER_TYPE keys count (a FILE key missing or out "
                  "of place)\nEngine stopped...\n");
}

// Damaged copies of a script (textures, halos, lens flares) and of the
// pictures it names: each must be read or stop on an error screen, never
// read outside a file or a table.
TEST_F(ScriptTest, DamagedScriptsAndPicturesReadOrStopCleanly)
{
    const std::string good = header(true) +
                              "MATERIAL a RENDER_TYPE 2 FILE a\n"
                              "MATERIAL b RENDER_TYPE 12 FILE b FILE a\n"
                              "MATERIAL c RENDER_TYPE 3 FILE b\n"
                              "LENS_TEXTURE a LENS_TEXTURE b\n"
                              "OMNI_LIGHT l1 FUNCTION HALO RADIUS1 40 RADIUS2 2.5 SCALE_X 1 SCALE_Y 0.5 "
                              "NBR_FRAME 3 LENS_MAP 1 0 1 SPEED 4\n"
                              "/* a comment /* nested */ LENS_MAP 7 */\n"
                              "OMNI_LIGHT l2 FUNCTION NOT_USED RADIUS1 10 RADIUS2 1 SCALE_X 2 SCALE_Y 2 "
                              "NBR_FRAME 1 LENS_MAP 0 SPEED 1\n";
    const std::string pictures[2] = {handPcx(false), handPcx(true)};
    auto readBoth = [] {
        pyx_readTextureScript();
        pyx_readAndModifyLensFlares();
    };
    makeScene(scene, 3, 2);
    script(good);
    ASSERT_EQ(testsupport::fatalText(readBoth), "");
    EXPECT_EQ(scene.omniLight[0].nbrFrame, 3);
    std::mt19937 rng(99);
    const int count = testsupport::mutationCount(150);
    int stopped = 0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        // A script that stopped half-way never added its memory to the
        // engine's count, which freeing it takes off again.
        pyx_freeScene(scene);
        E.memCount = 0;
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        makeScene(scene, 3, 2);
        // One file in three is damaged: the script, picture a or picture b.
        std::string text = good, a = pictures[0], b = pictures[1];
        std::string& target = i % 3 == 0 ? text : (i % 3 == 1 ? a : b);
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k)
            testsupport::damage(target, rng, &target == &text ? 0 : 128);
        testsupport::writeFile(dir + "/a.pcx", a);
        testsupport::writeFile(dir + "/b.pcx", b);
        script(text);
        stopped += testsupport::fatalText(readBoth).empty() ? 0 : 1;
    }
    EXPECT_GT(stopped, 0);
    EXPECT_LT(stopped, count);
}

}  // namespace
