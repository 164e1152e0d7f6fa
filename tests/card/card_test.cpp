// The stand-in 3dfx card: opening, buffers, texture memory, the triangle
// setup (coverage, texturing, depth, blending) and the .3DF texture reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/glide2x.h"
#include "platform/video.h"
#include "support/mutate.h"

namespace {

constexpr int W = 640, H = 480;
constexpr FxU32 kTexMem = 4u * 1024u * 1024u;

class CardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat_setHeadless(true);
        plat_glideReset();
        plat_glideSetFileOpener(nullptr);
    }
    void TearDown() override
    {
        plat_glideSetFileOpener(nullptr);
        plat_glideReset();
    }

    static std::uint16_t front(int x, int y) { return plat_glideFrontBuffer()[y * W + x]; }
    // Draws nothing else: the picture drawn since the last clear becomes
    // the front buffer.
    static void show() { grBufferSwap(1); }
};

GrVertex vertex(float x, float y, float oow = 1.0f, float s = 0.0f, float t = 0.0f)
{
    GrVertex v{};
    v.x = x;
    v.y = y;
    v.oow = oow;
    v.tmuvtx[0].sow = s * oow;
    v.tmuvtx[0].tow = t * oow;
    return v;
}

GrVertex coloured(float x, float y, float r, float g, float b)
{
    GrVertex v = vertex(x, y);
    v.r = r;
    v.g = g;
    v.b = b;
    return v;
}

void triangle(const GrVertex& a, const GrVertex& b, const GrVertex& c) { guDrawTriangleWithClip(&a, &b, &c); }

// An axis-aligned rectangle as two triangles sharing the a-c diagonal, with
// s and t running from (s0, t0) at the top left to (s1, t1).
void rectangle(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1)
{
    const GrVertex a = vertex(x0, y0, 1, s0, t0), b = vertex(x1, y0, 1, s1, t0);
    const GrVertex c = vertex(x1, y1, 1, s1, t1), d = vertex(x0, y1, 1, s0, t1);
    triangle(a, b, c);
    triangle(a, c, d);
}

std::uint16_t rgb565(int r, int g, int b) { return static_cast<std::uint16_t>((r << 11) | (g << 5) | b); }
std::uint16_t rgb565Of(GrColor_t c) { return rgb565((c >> 19) & 31, (c >> 10) & 63, (c >> 3) & 31); }

// Downloads one level of 16-bit texels at address 0 and samples it.
void useTexture16(const std::vector<std::uint16_t>& texels, GrLOD_t lod, GrAspectRatio_t aspect,
                  GrTextureFormat_t format = GR_TEXFMT_RGB_565)
{
    GrTexInfo info{lod, lod, aspect, format, const_cast<std::uint16_t*>(texels.data())};
    ASSERT_EQ(grTexTextureMemRequired(GR_MIPMAPLEVELMASK_BOTH, &info), (texels.size() * 2 + 7) / 8 * 8);
    grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
    grTexSource(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
    guColorCombineFunction(GR_COLORCOMBINE_DECAL_TEXTURE);
    guTexCombineFunction(GR_TMU0, GR_TEXTURECOMBINE_DECAL);
}

// ---- opening, hardware, library ----

TEST_F(CardTest, OpensOnlyTheOneModeAndFollowsTheSimulation)
{
    GrHwConfiguration hw{};
    EXPECT_EQ(grSstQueryHardware(&hw), FXTRUE);
    EXPECT_EQ(hw.num_sst, 1);
    EXPECT_EQ(hw.fbRam, 2);
    EXPECT_EQ(hw.tmuRam, 4);

    struct Case {
        FxI32 resolution;
        int colour, aux;
        FxBool expected;
    } cases[] = {{GR_RESOLUTION_640x480, 2, 1, FXTRUE},
                 {GR_RESOLUTION_640x480 + 1, 2, 1, FXFALSE},
                 {GR_RESOLUTION_640x480, 3, 1, FXFALSE},
                 {GR_RESOLUTION_640x480, 1, 1, FXFALSE},
                 {GR_RESOLUTION_640x480, 2, 0, FXFALSE}};
    for (const Case& c : cases) {
        plat_glideReset();
        EXPECT_EQ(grSstWinOpen(0, c.resolution, GR_REFRESH_70Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT,
                               c.colour, c.aux),
                  c.expected)
            << c.resolution << " " << c.colour << " " << c.aux;
        EXPECT_EQ(plat_videoIsOpen(), c.expected == FXTRUE);
        grGlideShutdown();
        grGlideShutdown();
        EXPECT_FALSE(plat_videoIsOpen());
    }

    plat_glideSimulate(true, false);
    EXPECT_EQ(grSstQueryHardware(&hw), FXTRUE);
    EXPECT_EQ(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_70Hz, 0, 0, 2, 1), FXFALSE);
    EXPECT_FALSE(plat_videoIsOpen());

    plat_glideSimulate(false, true);
    EXPECT_EQ(grSstQueryHardware(&hw), FXFALSE);
    EXPECT_EQ(hw.num_sst, 0);

    // Power-on brings the card back.
    plat_glideReset();
    EXPECT_EQ(grSstQueryHardware(&hw), FXTRUE);
    EXPECT_EQ(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_70Hz, 0, 0, 2, 1), FXTRUE);
    plat_glideReset();
    EXPECT_FALSE(plat_videoIsOpen());
}

TEST_F(CardTest, VersionTextIsTerminatedWithinItsBuffer)
{
    char version[80];
    std::memset(version, 'x', sizeof version);
    grGlideGetVersion(version);
    EXPECT_NE(std::memchr(version, '\0', sizeof version), nullptr);
    EXPECT_EQ(std::string(version).rfind("Glide Version 2.", 0), 0u) << version;
}

TEST_F(CardTest, LibraryTableNamesEveryCall)
{
    EXPECT_EQ(plat_glideLibrary("glide3x"), nullptr);
    EXPECT_EQ(plat_glideLibrary(""), nullptr);
    const PlatGlideSymbol* table = plat_glideLibrary("glide2x");
    ASSERT_NE(table, nullptr);
    const char* expected[] = {"grGlideGetVersion",     "grGlideInit",          "grSstQueryHardware",
                              "grSstSelect",           "grSstWinOpen",         "grGlideShutdown",
                              "grTexMinAddress",       "grTexMaxAddress",      "grTexFilterMode",
                              "grTexMipMapMode",       "grDepthBufferMode",    "grDepthBufferFunction",
                              "grDepthMask",           "grBufferClear",        "grBufferSwap",
                              "grSstIdle",             "grLfbWriteRegion",     "grLfbReadRegion",
                              "grTexTextureMemRequired", "grTexDownloadMipMap",
                              "grTexSource",           "gu3dfGetInfo",         "gu3dfLoad",
                              "grAlphaBlendFunction",  "guAlphaSource",        "guColorCombineFunction",
                              "guTexCombineFunction",  "guDrawTriangleWithClip", "grFogMode",
                              "grFogColorValue",       "grFogTable",           "guFogTableIndexToW",
                              "grChromakeyMode",       "grChromakeyValue"};
    std::vector<std::string> names;
    for (const PlatGlideSymbol* s = table; s->name; ++s) {
        EXPECT_NE(s->entry, nullptr) << s->name;
        names.push_back(s->name);
    }
    ASSERT_EQ(names.size(), std::size(expected));
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], expected[i]);
    // The entries are the calls themselves.
    EXPECT_EQ(table[13].entry, reinterpret_cast<void (*)()>(&grBufferClear));
    EXPECT_EQ(table[27].entry, reinterpret_cast<void (*)()>(&guDrawTriangleWithClip));
    EXPECT_EQ(table[34].name, nullptr);
    EXPECT_EQ(table[34].entry, nullptr);
}

// ---- buffers ----

TEST_F(CardTest, ClearFillsTheBackBufferAndSwapShowsIt)
{
    ASSERT_EQ(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_70Hz, 0, 0, 2, 1), FXTRUE);
    struct Case {
        GrColor_t colour;
        std::uint16_t expected;
    } cases[] = {{0x00FF8040, 0xFC08}, {0xFF000000, 0x0000}, {0x00FFFFFF, 0xFFFF}, {0x12070307, 0x0000},
                 {0x00080408, 0x0821}};
    for (const Case& c : cases) {
        grBufferClear(c.colour, 0, 0xFFFF);
        const std::uint16_t before = front(0, 0);
        show();
        for (int i = 0; i < W * H; i += 997)
            ASSERT_EQ(plat_glideFrontBuffer()[i], c.expected) << std::hex << c.colour;
        EXPECT_EQ(front(W - 1, H - 1), c.expected);
        // The old front is now the back: swapping again shows it once more.
        show();
        EXPECT_EQ(front(5, 5), before);
        show();
    }
    grGlideShutdown();
}

TEST_F(CardTest, RegionsAreWrittenAndReadWithinTheScreen)
{
    grBufferClear(0, 0, 0xFFFF);
    // A 4 x 3 block, rows 10 pixels apart, written over the bottom-right
    // corner: only the 2 x 2 on the screen lands.
    std::vector<std::uint16_t> block(10 * 3);
    for (int i = 0; i < 30; ++i)
        block[i] = static_cast<std::uint16_t>(0x1000 + i);
    ASSERT_EQ(grLfbWriteRegion(GR_BUFFER_BACKBUFFER, W - 2, H - 2, GR_LFB_SRC_FMT_565, 4, 3, 20, block.data()), FXTRUE);
    show();
    EXPECT_EQ(front(W - 2, H - 2), 0x1000);
    EXPECT_EQ(front(W - 1, H - 2), 0x1001);
    EXPECT_EQ(front(W - 2, H - 1), 0x100A);
    EXPECT_EQ(front(W - 3, H - 1), 0);
    std::vector<std::uint16_t> back(6, 0xAAAA);
    ASSERT_EQ(grLfbReadRegion(GR_BUFFER_FRONTBUFFER, W - 2, H - 2, 3, 2, 6, back.data()), FXTRUE);
    EXPECT_EQ(back, (std::vector<std::uint16_t>{0x1000, 0x1001, 0xAAAA, 0x100A, 0x100B, 0xAAAA}));
    // Off the screen, another format or buffer: nothing is touched.
    EXPECT_EQ(grLfbWriteRegion(GR_BUFFER_BACKBUFFER, W, 0, GR_LFB_SRC_FMT_565, 4, 3, 20, block.data()), FXTRUE);
    EXPECT_EQ(grLfbWriteRegion(GR_BUFFER_BACKBUFFER, 0, 0, 1, 4, 3, 20, block.data()), FXFALSE);
    EXPECT_EQ(grLfbReadRegion(7, 0, 0, 3, 2, 6, back.data()), FXFALSE);
}

// ---- texture memory ----

TEST_F(CardTest, TextureMemoryRequiredFollowsLevelsAspectAndFormat)
{
    EXPECT_EQ(grTexMinAddress(GR_TMU0), 0u);
    EXPECT_EQ(grTexMaxAddress(GR_TMU0), kTexMem);
    const FxU32 B = GR_MIPMAPLEVELMASK_BOTH, E = GR_MIPMAPLEVELMASK_EVEN, O = GR_MIPMAPLEVELMASK_ODD;
    struct Case {
        FxU32 evenOdd;
        GrLOD_t smallLod, largeLod;
        GrAspectRatio_t aspect;
        GrTextureFormat_t format;
        FxU32 expected;
    } cases[] = {
        // 131072 + 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 2, up to a multiple of 8
        {B, GR_LOD_1, GR_LOD_256, GR_ASPECT_1x1, GR_TEXFMT_RGB_565, 174768},
        {B, GR_LOD_256, GR_LOD_256, GR_ASPECT_1x1, GR_TEXFMT_ARGB_1555, 131072},
        {E, GR_LOD_1, GR_LOD_256, GR_ASPECT_1x1, GR_TEXFMT_RGB_565, 131072 + 8192 + 512 + 32 + 2 + 6},
        {O, GR_LOD_1, GR_LOD_256, GR_ASPECT_1x1, GR_TEXFMT_RGB_565, 32768 + 2048 + 128 + 8},
        // 256x32, 128x16, 64x8, 32x4, 16x2, 8x1, 4x1, 2x1, 1x1 of two bytes
        {B, GR_LOD_1, GR_LOD_256, GR_ASPECT_8x1, GR_TEXFMT_RGB_565, 21856},
        {B, GR_LOD_1, GR_LOD_256, GR_ASPECT_1x8, GR_TEXFMT_ARGB_4444, 21856},
        // 16x64 then 8x32, 4x16, one byte a texel
        {B, GR_LOD_16, GR_LOD_64, GR_ASPECT_1x4, GR_TEXFMT_INTENSITY_8, 1024 + 256 + 64},
        {B, GR_LOD_8, GR_LOD_8, GR_ASPECT_2x1, GR_TEXFMT_P_8, 32},
        {B, GR_LOD_1, GR_LOD_1, GR_ASPECT_1x8, GR_TEXFMT_ALPHA_8, 8},
        // refused: small level larger than the large one, levels or aspect
        // out of range, formats the card does not know
        {B, GR_LOD_64, GR_LOD_32, GR_ASPECT_1x1, GR_TEXFMT_RGB_565, 0},
        {B, GR_LOD_1 + 1, GR_LOD_256, GR_ASPECT_1x1, GR_TEXFMT_RGB_565, 0},
        {B, GR_LOD_1, GR_LOD_256 - 1, GR_ASPECT_1x1, GR_TEXFMT_RGB_565, 0},
        {B, GR_LOD_1, GR_LOD_256, GR_ASPECT_1x8 + 1, GR_TEXFMT_RGB_565, 0},
        {B, GR_LOD_1, GR_LOD_256, -1, GR_TEXFMT_RGB_565, 0},
        {B, GR_LOD_1, GR_LOD_256, GR_ASPECT_1x1, 6, 0},
        {B, GR_LOD_1, GR_LOD_256, GR_ASPECT_1x1, GR_TEXFMT_AP_88 + 1, 0},
        {B, GR_LOD_1, GR_LOD_256, GR_ASPECT_1x1, -1, 0},
    };
    for (const Case& c : cases) {
        const GrTexInfo info{c.smallLod, c.largeLod, c.aspect, c.format, nullptr};
        EXPECT_EQ(grTexTextureMemRequired(c.evenOdd, &info), c.expected)
            << c.evenOdd << " lods " << c.largeLod << ".." << c.smallLod << " aspect " << c.aspect << " format "
            << c.format;
    }
}

TEST_F(CardTest, DownloadPlacesTheChosenLevelsAndNeverWritesPastMemory)
{
    std::mt19937 rng(11);
    // 256x256 down to 8x8, 16-bit: level sizes in bytes.
    const std::size_t levels[] = {131072, 32768, 8192, 2048, 512, 128};
    std::vector<std::uint8_t> data(131072 + 32768 + 8192 + 2048 + 512 + 128);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(rng());
    GrTexInfo info{GR_LOD_8, GR_LOD_256, GR_ASPECT_1x1, GR_TEXFMT_RGB_565, data.data()};
    const std::uint8_t* mem = plat_glideTextureMemory();

    grTexDownloadMipMap(GR_TMU0, 4096, GR_MIPMAPLEVELMASK_BOTH, &info);
    EXPECT_EQ(std::memcmp(mem + 4096, data.data(), data.size()), 0);
    EXPECT_EQ(mem[4095], 0);
    EXPECT_EQ(mem[4096 + data.size()], 0);

    // Even levels (256, 64, 16) at one address, odd (128, 32, 8) at another,
    // each packed one after the other.
    const FxU32 even = 1 << 20, odd = 2 << 20;
    grTexDownloadMipMap(GR_TMU0, even, GR_MIPMAPLEVELMASK_EVEN, &info);
    grTexDownloadMipMap(GR_TMU0, odd, GR_MIPMAPLEVELMASK_ODD, &info);
    std::size_t from = 0, toEven = even, toOdd = odd;
    for (int lod = 0; lod < 6; ++lod) {
        std::size_t& to = lod % 2 == 0 ? toEven : toOdd;
        EXPECT_EQ(std::memcmp(mem + to, data.data() + from, levels[lod]), 0) << lod;
        to += levels[lod];
        from += levels[lod];
    }
    EXPECT_EQ(toEven - even, grTexTextureMemRequired(GR_MIPMAPLEVELMASK_EVEN, &info));
    EXPECT_EQ(mem[toEven], 0);
    EXPECT_EQ(mem[toOdd], 0);

    // Near the end only what fits is written (a write past the end is a
    // global-buffer-overflow under the address sanitizer).
    GrTexInfo small{GR_LOD_16, GR_LOD_16, GR_ASPECT_1x1, GR_TEXFMT_RGB_565, data.data()};  // 512 bytes
    grTexDownloadMipMap(GR_TMU0, kTexMem - 100, GR_MIPMAPLEVELMASK_BOTH, &small);
    EXPECT_EQ(std::memcmp(mem + kTexMem - 100, data.data(), 100), 0);
    EXPECT_EQ(mem[kTexMem - 101], 0);
    for (FxU32 start : {kTexMem, kTexMem + 8, 0xFFFFFFF8u, 0xFFFFFFFFu})
        grTexDownloadMipMap(GR_TMU0, start, GR_MIPMAPLEVELMASK_BOTH, &info);
    EXPECT_EQ(std::memcmp(mem + kTexMem - 100, data.data(), 100), 0);

    // An invalid texture downloads nothing.
    GrTexInfo bad{GR_LOD_256, GR_LOD_8, GR_ASPECT_1x1, GR_TEXFMT_RGB_565, data.data()};
    grTexDownloadMipMap(GR_TMU0, 3 << 20, GR_MIPMAPLEVELMASK_BOTH, &bad);
    EXPECT_EQ(mem[3 << 20], 0);
}

// ---- triangles ----

TEST_F(CardTest, PointSampledQuadMapsTexelsExactlyAndCoversEachPixelOnce)
{
    // 64 x 64 distinct texels onto 64 x 64 pixels: the diagonal the two
    // triangles share runs through pixel centres.
    std::vector<std::uint16_t> texels(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            texels[y * 64 + x] = static_cast<std::uint16_t>(((x * 2654435761u + y * 40503u) >> 7) | 1);
    useTexture16(texels, GR_LOD_64, GR_ASPECT_1x1);
    grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED);
    grBufferClear(0, 0, 0xFFFF);
    rectangle(10, 20, 74, 84, 0, 0, 64, 64);
    show();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= 10 && x < 74 && y >= 20 && y < 84;
            ASSERT_EQ(front(x, y), inside ? texels[(y - 20) * 64 + (x - 10)] : 0) << x << "," << y;
        }

    // Coordinates wrap around in both directions.
    grBufferClear(0, 0, 0xFFFF);
    rectangle(10, 20, 74, 84, 64, -128, 128, -64);
    show();
    for (int y = 20; y < 84; ++y)
        for (int x = 10; x < 74; ++x)
            ASSERT_EQ(front(x, y), texels[(y - 20) * 64 + (x - 10)]) << x << "," << y;

    // A constant texel added onto black: a pixel drawn twice would come out
    // twice as bright, one missed stays black. The corners sit off the pixel
    // grid and both windings are used.
    const std::vector<std::uint16_t> one{rgb565(1, 1, 1)};
    useTexture16(one, GR_LOD_1, GR_ASPECT_1x1);
    grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
    grBufferClear(0, 0, 0xFFFF);
    const GrVertex a = vertex(100.5f, 50.25f), b = vertex(300.0625f, 60.5f), c = vertex(280.5f, 250.5f),
                   d = vertex(90.9375f, 240.0f);
    triangle(a, b, c);
    triangle(d, c, a);
    show();
    int covered = 0;
    for (int i = 0; i < W * H; ++i) {
        const std::uint16_t p = plat_glideFrontBuffer()[i];
        ASSERT_TRUE(p == 0 || p == rgb565(1, 1, 1)) << i % W << "," << i / W << " " << p;
        covered += p != 0;
    }
    // The quad's area in pixels, give or take its edge pixels.
    EXPECT_NEAR(covered, 37094, 400);

    // Edges through pixel centres: the top and left ones draw them, the
    // bottom and right ones do not.
    grBufferClear(0, 0, 0xFFFF);
    rectangle(400.5f, 300.5f, 410.5f, 310.5f, 0, 0, 1, 1);
    show();
    for (int y = 295; y < 315; ++y)
        for (int x = 395; x < 415; ++x) {
            const bool inside = x >= 400 && x < 410 && y >= 300 && y < 310;
            ASSERT_EQ(front(x, y), inside ? rgb565(1, 1, 1) : 0) << x << "," << y;
        }
}

// One texel of each format, filling the screen point sampled.
TEST_F(CardTest, TexelFormatsAndCombineFunctionsGiveThePixelColour)
{
    struct Format {
        GrTextureFormat_t format;
        std::uint16_t texel;
        std::uint16_t expected;
    } formats[] = {
        {GR_TEXFMT_RGB_565, 0xF81F, rgb565(31, 0, 31)},
        {GR_TEXFMT_RGB_565, 0x1234, 0x1234},
        {GR_TEXFMT_ARGB_1555, 0x83E0, rgb565(0, 63, 0)},
        {GR_TEXFMT_ARGB_1555, 0x0421, rgb565(1, 2, 1)},    // 5-bit green 1 is 6-bit 2
        {GR_TEXFMT_ARGB_4444, 0xF8C3, rgb565(17, 51, 6)},  // 0x88, 0xCC, 0x33
        {GR_TEXFMT_RGB_332, 0xE3, rgb565(31, 0, 31)},
        {GR_TEXFMT_RGB_332, 0x49, rgb565(9, 18, 10)},      // 73, 73, 85
        {GR_TEXFMT_ARGB_8332, 0x0049, rgb565(9, 18, 10)},
        {GR_TEXFMT_INTENSITY_8, 0x80, rgb565(16, 32, 16)},
        {GR_TEXFMT_ALPHA_8, 0x00, 0xFFFF},
        {GR_TEXFMT_ALPHA_INTENSITY_44, 0x3C, rgb565(25, 51, 25)},
        {GR_TEXFMT_ALPHA_INTENSITY_88, 0x12C8, rgb565(25, 50, 25)},
        {GR_TEXFMT_P_8, 0x40, rgb565(8, 16, 8)},
        {GR_TEXFMT_AP_88, 0xFF40, rgb565(8, 16, 8)},
        {GR_TEXFMT_YIQ_422, 0xA5, rgb565(21, 42, 21)},     // Y = 10 of 15
        {GR_TEXFMT_AYIQ_8422, 0xFFA5, rgb565(21, 42, 21)},
    };
    const GrVertex a = coloured(0, 0, 255, 0, 0), b = coloured(640, 0, 255, 0, 0), c = coloured(0, 480, 255, 0, 0);
    guColorCombineFunction(GR_COLORCOMBINE_DECAL_TEXTURE);
    for (const Format& f : formats) {
        std::uint8_t texel[2];
        if (f.format >= GR_TEXFMT_ARGB_8332)
            std::memcpy(texel, &f.texel, 2);
        else
            texel[0] = static_cast<std::uint8_t>(f.texel);
        GrTexInfo info{GR_LOD_1, GR_LOD_1, GR_ASPECT_1x1, f.format, texel};
        grTexDownloadMipMap(GR_TMU0, 64, GR_MIPMAPLEVELMASK_BOTH, &info);
        grTexSource(GR_TMU0, 64, GR_MIPMAPLEVELMASK_BOTH, &info);
        grBufferClear(0, 0, 0xFFFF);
        triangle(a, b, c);
        show();
        EXPECT_EQ(front(100, 100), f.expected) << "format " << f.format << " texel " << std::hex << f.texel;
    }

    // The last texel (grey) against the vertices' red.
    struct Combine {
        FxI32 colour, texture;
        std::uint16_t expected;
    } combines[] = {
        {GR_COLORCOMBINE_DECAL_TEXTURE, GR_TEXTURECOMBINE_DECAL, rgb565(21, 42, 21)},
        {GR_COLORCOMBINE_DECAL_TEXTURE, GR_TEXTURECOMBINE_ZERO, 0},
        {GR_COLORCOMBINE_ITRGB, GR_TEXTURECOMBINE_DECAL, rgb565(31, 0, 0)},
        {GR_COLORCOMBINE_ITRGB, GR_TEXTURECOMBINE_ZERO, rgb565(31, 0, 0)},
        {GR_COLORCOMBINE_ZERO, GR_TEXTURECOMBINE_DECAL, 0},
        {99, GR_TEXTURECOMBINE_DECAL, rgb565(21, 42, 21)},
    };
    for (const Combine& k : combines) {
        guColorCombineFunction(k.colour);
        guTexCombineFunction(GR_TMU0, k.texture);
        grBufferClear(0x00FFFFFF, 0, 0xFFFF);
        triangle(a, b, c);
        show();
        EXPECT_EQ(front(100, 100), k.expected) << k.colour << " " << k.texture;
    }
}

// Levels downloaded apart by their even or odd numbers: a source samples
// the largest level held at its address, with s and t still in texels of
// the texture's largest level.
TEST_F(CardTest, SourceSamplesTheLargestLevelHeld)
{
    // 4 x 4 (GR_LOD_4, even) then 2 x 2 (GR_LOD_2, odd) then 1 x 1 (GR_LOD_1, even).
    std::vector<std::uint16_t> texels(16 + 4 + 1, rgb565(31, 0, 0));
    for (int i = 16; i < 20; ++i)
        texels[i] = static_cast<std::uint16_t>(rgb565(0, 63, 0) + (i - 16));
    texels[20] = rgb565(0, 0, 31);
    GrTexInfo info{GR_LOD_1, GR_LOD_4, GR_ASPECT_1x1, GR_TEXFMT_RGB_565, texels.data()};
    grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
    grTexDownloadMipMap(GR_TMU0, 1024, GR_MIPMAPLEVELMASK_ODD, &info);
    guColorCombineFunction(GR_COLORCOMBINE_DECAL_TEXTURE);

    grTexSource(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
    grBufferClear(0, 0, 0xFFFF);
    rectangle(0, 0, 40, 40, 0, 0, 4, 4);
    show();
    EXPECT_EQ(front(5, 5), rgb565(31, 0, 0));
    EXPECT_EQ(front(35, 35), rgb565(31, 0, 0));

    // The odd levels: the 2 x 2 one, its texel (1, 1) over the lower right.
    grTexSource(GR_TMU0, 1024, GR_MIPMAPLEVELMASK_ODD, &info);
    grBufferClear(0, 0, 0xFFFF);
    rectangle(0, 0, 40, 40, 0, 0, 4, 4);
    show();
    EXPECT_EQ(front(5, 5), rgb565(0, 63, 0));
    EXPECT_EQ(front(35, 5), rgb565(0, 63, 0) + 1);
    EXPECT_EQ(front(35, 35), rgb565(0, 63, 0) + 3);
}

// A jittered grid of triangles reaching past every screen edge, split along
// random diagonals with random windings: each pixel is drawn exactly once.
TEST_F(CardTest, MeshIsWatertightAndClippedToTheScreen)
{
    std::mt19937 rng(5);
    constexpr int nx = 24, ny = 18;
    const float x0 = -45.0f, y0 = -37.0f, cw = (W + 90.0f) / nx, ch = (H + 74.0f) / ny;
    std::vector<GrVertex> grid((nx + 1) * (ny + 1));
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            float x = x0 + i * cw, y = y0 + j * ch;
            if (i > 0 && i < nx && j > 0 && j < ny) {
                if ((i + j) % 5 == 0) {
                    // Right on a pixel centre.
                    x = std::floor(x) + 0.5f;
                    y = std::floor(y) + 0.5f;
                } else {
                    x += static_cast<float>(static_cast<int>(rng() % 321) - 160) / 16.0f;
                    y += static_cast<float>(static_cast<int>(rng() % 321) - 160) / 16.0f;
                }
            }
            grid[j * (nx + 1) + i] = coloured(std::round(x * 16) / 16, std::round(y * 16) / 16, 8, 4, 8);
        }
    grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
    guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
    grBufferClear(0, 0, 0xFFFF);
    auto draw = [&](const GrVertex& a, const GrVertex& b, const GrVertex& c) {
        if (rng() % 2)
            triangle(a, b, c);
        else
            triangle(c, b, a);
    };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const GrVertex& p = grid[j * (nx + 1) + i];
            const GrVertex& q = grid[j * (nx + 1) + i + 1];
            const GrVertex& r = grid[(j + 1) * (nx + 1) + i + 1];
            const GrVertex& s = grid[(j + 1) * (nx + 1) + i];
            if (rng() % 2) {
                draw(p, q, r);
                draw(p, r, s);
            } else {
                draw(p, q, s);
                draw(q, r, s);
            }
        }
    show();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(front(x, y), rgb565(1, 1, 1)) << x << "," << y;
}

TEST_F(CardTest, NearerSurfaceWinsInEitherOrderAndMaskOffLeavesDepth)
{
    grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
    grDepthBufferFunction(GR_CMP_LEQUAL);
    guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
    // Near red at w = 2 over x 100..300, far green at w = 10 over x 200..400.
    auto nearRed = [] {
        GrVertex a = coloured(100, 100, 255, 0, 0), b = coloured(300, 100, 255, 0, 0),
                 c = coloured(100, 300, 255, 0, 0), d = coloured(300, 300, 255, 0, 0);
        for (GrVertex* v : {&a, &b, &c, &d})
            v->oow = 0.5f;
        triangle(a, b, c);
        triangle(b, d, c);
    };
    auto farGreen = [] {
        GrVertex a = coloured(200, 50, 0, 255, 0), b = coloured(400, 50, 0, 255, 0),
                 c = coloured(200, 350, 0, 255, 0), d = coloured(400, 350, 0, 255, 0);
        for (GrVertex* v : {&a, &b, &c, &d})
            v->oow = 0.1f;
        triangle(a, b, c);
        triangle(b, d, c);
    };
    const std::uint16_t red = rgb565(31, 0, 0), green = rgb565(0, 63, 0);
    for (bool nearFirst : {true, false}) {
        grDepthMask(FXTRUE);
        grBufferClear(0, 0, 0xFFFF);
        if (nearFirst) {
            nearRed();
            farGreen();
        } else {
            farGreen();
            nearRed();
        }
        show();
        EXPECT_EQ(front(250, 200), red) << nearFirst;
        EXPECT_EQ(front(150, 200), red) << nearFirst;
        EXPECT_EQ(front(350, 200), green) << nearFirst;
        EXPECT_EQ(front(250, 75), green) << nearFirst;
    }

    // The near surface drawn without writing depth does not hide the far one.
    grBufferClear(0, 0, 0xFFFF);
    grDepthMask(FXFALSE);
    nearRed();
    grDepthMask(FXTRUE);
    farGreen();
    show();
    EXPECT_EQ(front(250, 200), green);
    EXPECT_EQ(front(150, 200), red);
}

// One big triangle over the screen at a constant depth.
void screenTriangle(float oow, float ooz, float red, float blue = 0)
{
    GrVertex a = coloured(-10, -10, red, 0, blue), b = coloured(2000, -10, red, 0, blue),
             c = coloured(-10, 2000, red, 0, blue);
    for (GrVertex* v : {&a, &b, &c}) {
        v->oow = oow;
        v->ooz = ooz;
    }
    triangle(a, b, c);
}

TEST_F(CardTest, DepthFunctionsCompareIncomingWithStored)
{
    guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
    grDepthBufferMode(GR_DEPTHBUFFER_ZBUFFER);
    struct Case {
        FxI32 function;
        bool whenLess, whenEqual, whenGreater;
    } cases[] = {{GR_CMP_NEVER, false, false, false},  {GR_CMP_LESS, true, false, false},
                 {GR_CMP_EQUAL, false, true, false},   {GR_CMP_LEQUAL, true, true, false},
                 {GR_CMP_GREATER, false, false, true}, {GR_CMP_NOTEQUAL, true, false, true},
                 {GR_CMP_GEQUAL, false, true, true},   {GR_CMP_ALWAYS, true, true, true}};
    for (const Case& c : cases) {
        grDepthBufferFunction(c.function);
        const bool expected[] = {c.whenLess, c.whenEqual, c.whenGreater};
        for (int k = 0; k < 3; ++k) {
            grBufferClear(0, 0, 1000);
            screenTriangle(1, float(999 + k), 255);
            show();
            EXPECT_EQ(front(320, 240) != 0, expected[k]) << "function " << c.function << " incoming " << 999 + k;
        }
    }
}

// The W-buffer value, read back by drawing over it with GR_CMP_EQUAL at
// known Z values.
TEST_F(CardTest, WBufferStoresWInFourTwelveFloatingFormat)
{
    guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
    // oow values exact in float, so that w is known to the last bit.
    struct Case {
        float oow;
        int expected;
    } cases[] = {
        {2.0f, 0x0000},                 // w = 0.5 is below 1
        {1.0f, 0x0000},                 // w = 1: exponent 0, mantissa 0
        {0.75f, 0x0555},                // 4/3 = 2^0 * (1 + 1365.3/4096)
        {0.625f, 0x0999},               // 1.6 = 2^0 * (1 + 2457.6/4096)
        {0.375f, 0x1555},               // 8/3 = 2^1 * 4/3
        {1.0f / 1024, 0xA000},          // 1024 = 2^10
        {3.0f / 4096, 0xA555},          // 1365.3 = 2^10 * 4/3
        {0.75f / 32768, 0xF555},        // 43690.7 = 2^15 * 4/3
        {1.0f / 65536, 0xFFFF},         // 65536 is out of range
        {1.0f / 131072, 0xFFFF},
        {0.0f, 0xFFFF},
        {-1.0f, 0xFFFF},
    };
    for (const Case& c : cases) {
        grBufferClear(0, 0, 0x1234);
        grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
        grDepthBufferFunction(GR_CMP_ALWAYS);
        screenTriangle(c.oow, 0, 0);
        // Only a probe equal to the stored value draws; a neighbour would
        // draw blue.
        grDepthBufferMode(GR_DEPTHBUFFER_ZBUFFER);
        grDepthBufferFunction(GR_CMP_EQUAL);
        for (int probe : {c.expected - 1, c.expected + 1})
            if (probe >= 0 && probe <= 0xFFFF)
                screenTriangle(1, float(probe), 0, 255);
        screenTriangle(1, float(c.expected), 255);
        show();
        EXPECT_EQ(front(320, 240), rgb565(31, 0, 0)) << "oow " << c.oow << " expected " << std::hex << c.expected;
    }

    // Quantised: every w from 1 to 1 + 1/4096 stores 0.
    grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
    struct Step {
        FxI32 function;
        float w;
        bool drawn;
    } steps[] = {{GR_CMP_LESS, 1.0002f, false}, {GR_CMP_LEQUAL, 1.0002f, true}, {GR_CMP_LEQUAL, 1.0003f, false}};
    for (const Step& s : steps) {
        grBufferClear(0, 0, 0);
        grDepthBufferFunction(s.function);
        screenTriangle(1 / s.w, 0, 255);
        show();
        EXPECT_EQ(front(320, 240), s.drawn ? rgb565(31, 0, 0) : 0) << s.function << " " << s.w;
    }
}

// Fog: a pixel's colour moves towards the fog colour by the table entry
// for its w, entries starting where guFogTableIndexToW says (the W-buffer
// value's top six bits) and weighed linearly in between; the fog applies
// with or without the depth buffer.
TEST_F(CardTest, FogMovesColourTowardsTheFogColourByTheEntryForW)
{
    EXPECT_EQ(guFogTableIndexToW(0), 1.0f);
    EXPECT_EQ(guFogTableIndexToW(1), 1.25f);
    EXPECT_EQ(guFogTableIndexToW(5), 2.5f);
    EXPECT_EQ(guFogTableIndexToW(63), 57344.0f);
    GrFog_t table[GR_FOG_TABLE_SIZE];
    for (int i = 0; i < GR_FOG_TABLE_SIZE; ++i)
        table[i] = static_cast<GrFog_t>(i * 4);
    table[63] = 255;
    grFogTable(table);
    grFogColorValue(0x000000FF);  // blue
    guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
    struct Case {
        FxI32 depthMode;
        float w;
        int f;  // the factor the pixel gets, 0..255
    } cases[] = {
        {GR_DEPTHBUFFER_WBUFFER, 1.0f, 0},
        {GR_DEPTHBUFFER_WBUFFER, 2.5f, 20},            // entry 5
        {GR_DEPTHBUFFER_DISABLE, 2.5f, 20},
        {GR_DEPTHBUFFER_WBUFFER, 2.5625f, 21},          // an eighth of the way to entry 6 (24)
        {GR_DEPTHBUFFER_WBUFFER, 1024.0f * 1.5f, 168},  // entry 42
        {GR_DEPTHBUFFER_WBUFFER, 60000.0f, 255},        // past the last entry's start
        {GR_DEPTHBUFFER_WBUFFER, 100000.0f, 255},
        {GR_DEPTHBUFFER_WBUFFER, 0.5f, 0},              // nearer than w = 1
    };
    for (const Case& c : cases) {
        grFogMode(GR_FOG_WITH_TABLE);
        grDepthBufferMode(c.depthMode);
        grDepthBufferFunction(GR_CMP_ALWAYS);
        grBufferClear(0, 0, 0xFFFF);
        screenTriangle(1.0f / c.w, 0, 255);
        show();
        // Red 255 moves towards 0, blue 0 towards 255, both by f / 255.
        EXPECT_EQ(front(320, 240), rgb565((255 - c.f) >> 3, 0, c.f >> 3)) << "w " << c.w;
    }
    grFogMode(GR_FOG_DISABLE);
    grBufferClear(0, 0, 0xFFFF);
    screenTriangle(1.0f / 60000.0f, 0, 255);
    show();
    EXPECT_EQ(front(320, 240), rgb565(31, 0, 0));
}

TEST_F(CardTest, AdditiveBlendSaturatesEachChannel)
{
    guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
    struct Case {
        GrColor_t clear;
        float r, g, b;
        std::uint16_t expected;
    } cases[] = {
        {0x00F0F0F0, 16, 8, 80, rgb565(31, 62, 31)},   // red and blue overflow, green does not
        {0x00000000, 255, 255, 255, rgb565(31, 63, 31)},
        {0x00FFFFFF, 8, 4, 8, rgb565(31, 63, 31)},
        {0x00102030, 8, 4, 8, rgb565(3, 9, 7)},
        {0x00F80000, 0, 252, 0, rgb565(31, 63, 0)},
    };
    grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
    for (const Case& c : cases) {
        grBufferClear(c.clear, 0, 0xFFFF);
        GrVertex a = coloured(0, 0, c.r, c.g, c.b), b = coloured(640, 0, c.r, c.g, c.b),
                 d = coloured(0, 480, c.r, c.g, c.b);
        triangle(a, b, d);
        show();
        EXPECT_EQ(front(10, 10), c.expected) << std::hex << c.clear;
        EXPECT_EQ(front(630, 470), rgb565Of(c.clear)) << std::hex << c.clear;
    }
    // Any other pair replaces.
    grAlphaBlendFunction(GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
    grBufferClear(0x00F0F0F0, 0, 0xFFFF);
    GrVertex a = coloured(0, 0, 8, 4, 8), b = coloured(640, 0, 8, 4, 8), d = coloured(0, 480, 8, 4, 8);
    triangle(a, b, d);
    show();
    EXPECT_EQ(front(10, 10), rgb565(1, 1, 1));
}

TEST_F(CardTest, BilinearBlendsNeighboursAndIsExactAtTexelCentres)
{
    // 4 x 4 texels: red, blue, ... / green, white, ...; four pixels a texel,
    // pixel 100 + k samples s = 0.5 + k / 4 (row likewise).
    const std::uint16_t red = rgb565(31, 0, 0), blue = rgb565(0, 0, 31), green = rgb565(0, 63, 0),
                        white = 0xFFFF, grey = rgb565(8, 16, 8);
    std::vector<std::uint16_t> texels(16, grey);
    texels[0] = red;
    texels[1] = blue;
    texels[4] = green;
    texels[5] = white;
    texels[3] = rgb565(0, 0, 0);
    useTexture16(texels, GR_LOD_4, GR_ASPECT_1x1);
    grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
    grBufferClear(0, 0, 0xFFFF);
    const float s0 = 0.5f - 4.5f * 0.25f, s1 = 0.5f + 19.5f * 0.25f;  // at x 96 and 120
    rectangle(96, 96, 120, 120, s0, s0, s1, s1);
    show();

    auto near = [](std::uint16_t got, int r, int g, int b) {
        const int gr = got >> 11, gg = (got >> 5) & 63, gb = got & 31;
        return std::abs(gr - r) <= 1 && std::abs(gg - g) <= 1 && std::abs(gb - b) <= 1;
    };
    EXPECT_EQ(front(100, 100), red);
    EXPECT_EQ(front(104, 100), blue);
    EXPECT_EQ(front(100, 104), green);
    EXPECT_EQ(front(104, 104), white);
    EXPECT_TRUE(near(front(102, 100), 15, 0, 15)) << std::hex << front(102, 100);   // red and blue
    EXPECT_TRUE(near(front(100, 102), 15, 31, 0)) << std::hex << front(100, 102);   // red and green
    EXPECT_TRUE(near(front(102, 102), 15, 31, 15)) << std::hex << front(102, 102);  // all four
    EXPECT_TRUE(near(front(101, 100), 23, 0, 7)) << std::hex << front(101, 100);    // 3/4 red, 1/4 blue
    // s = 0 lies between the last texel of the row (black) and the first.
    EXPECT_TRUE(near(front(98, 100), 15, 0, 0)) << std::hex << front(98, 100);
}

TEST_F(CardTest, TexturingIsPerspectiveCorrect)
{
    // 256 x 32 texels, each showing its column.
    std::vector<std::uint16_t> texels(256 * 32);
    for (int i = 0; i < 256 * 32; ++i)
        texels[i] = static_cast<std::uint16_t>(i % 256);
    useTexture16(texels, GR_LOD_256, GR_ASPECT_8x1);
    grBufferClear(0, 0, 0xFFFF);
    // s runs 0 to 256 along the top edge while w runs 1 to 4.
    const GrVertex a = vertex(0, 0, 1.0f, 0, 0), b = vertex(256, 0, 0.25f, 256, 0), c = vertex(0, 256, 1.0f, 0, 0);
    triangle(a, b, c);
    show();
    // At x = 100.5: oow = 1 - 0.75 * 100.5 / 256 = 0.70556640625 and
    // sow = 0.25 * 100.5 = 25.125, so s = 35.61 (an affine mapping would
    // give 100.5).
    EXPECT_EQ(front(100, 10), 35);
    EXPECT_EQ(front(0, 0), 0);
    // At x = 200.5: oow = 0.412597..., sow = 50.125, s = 121.49.
    EXPECT_EQ(front(200, 3), 121);
}

TEST_F(CardTest, BadCoordinatesDrawNothing)
{
    guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float limit = 1 << 20;
    const float bad[] = {nan, inf, -inf, 1e7f, -1e30f, limit + 1, -(limit + 1)};
    grBufferClear(0, 0, 0xFFFF);
    for (float v : bad)
        for (int corner = 0; corner < 3; ++corner)
            for (int axis = 0; axis < 2; ++axis) {
                GrVertex p[3] = {coloured(0, 0, 255, 255, 255), coloured(640, 0, 255, 255, 255),
                                 coloured(0, 480, 255, 255, 255)};
                (axis ? p[corner].y : p[corner].x) = v;
                triangle(p[0], p[1], p[2]);
            }
    // Zero area: a line and a point.
    triangle(coloured(10, 10, 255, 255, 255), coloured(100, 100, 255, 255, 255), coloured(300, 300, 255, 255, 255));
    triangle(coloured(10, 10, 255, 255, 255), coloured(10, 10, 255, 255, 255), coloured(10, 10, 255, 255, 255));
    show();
    for (int i = 0; i < W * H; ++i)
        ASSERT_EQ(plat_glideFrontBuffer()[i], 0) << i % W << "," << i / W;

    // At the limit itself the triangle is drawn, over the whole screen.
    grBufferClear(0, 0, 0xFFFF);
    triangle(coloured(-limit, -limit, 255, 255, 255), coloured(limit, -limit, 255, 255, 255),
             coloured(0, limit, 255, 255, 255));
    show();
    for (int i = 0; i < W * H; ++i)
        ASSERT_EQ(plat_glideFrontBuffer()[i], 0xFFFF) << i % W << "," << i / W;

    // Good positions with wild attributes, and a texture sourced at the end
    // of memory: drawn without faults, whatever it shows.
    std::vector<std::uint16_t> texels(256 * 256, 0x1234);
    useTexture16(texels, GR_LOD_256, GR_ASPECT_1x1);
    GrTexInfo info{GR_LOD_256, GR_LOD_256, GR_ASPECT_1x1, GR_TEXFMT_RGB_565, texels.data()};
    grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
    grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
    for (FxU32 start : {kTexMem - 8, 0xFFFFFFF0u}) {
        grTexSource(GR_TMU0, start, GR_MIPMAPLEVELMASK_BOTH, &info);
        for (float v : {nan, inf, -inf, 1e30f, 0.0f, -1e-30f}) {
            GrVertex p[3] = {vertex(0, 0, 1, 0, 0), vertex(640, 0, 1, 300, 0), vertex(0, 480, 1, 0, 700)};
            p[1].oow = v;
            p[2].tmuvtx[0].sow = v;
            p[0].ooz = v;
            triangle(p[0], p[1], p[2]);
            p[1].oow = 1e-30f;
            triangle(p[0], p[1], p[2]);
        }
        grDepthBufferMode(GR_DEPTHBUFFER_ZBUFFER);
        guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
        GrVertex p[3] = {coloured(0, 0, nan, inf, -inf), coloured(640, 0, 1e30f, 0, 0), coloured(0, 480, 0, 0, 0)};
        p[0].ooz = inf;
        p[1].ooz = nan;
        triangle(p[0], p[1], p[2]);
        guColorCombineFunction(GR_COLORCOMBINE_DECAL_TEXTURE);
    }
}

// ---- .3DF files ----

std::string text3df(const std::string& format, const std::string& range, const std::string& aspect)
{
    return "3df v1.1\n" + format + "\nlod range: " + range + "\naspect ratio: " + aspect + "\n";
}

// Serves files from memory: the name is ignored.
std::string memoryFile;
int opened = 0;
std::FILE* openMemory(const char*, const char* mode)
{
    ++opened;
    if (std::strcmp(mode, "rb") != 0)
        return nullptr;
    if (memoryFile.empty())
        return std::fopen("/dev/null", "rb");
    return fmemopen(memoryFile.data(), memoryFile.size(), "rb");
}

class ThreeDfTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        plat_glideSetFileOpener(openMemory);
        opened = 0;
    }
};

TEST_F(ThreeDfTest, GoodFilesLoadHeaderTableAndTexels)
{
    // AYIQ 8422, 8 x 1 down to 2 x 1 (three levels of 16 bits), NCC table,
    // Windows line ends.
    std::string file = "3df v1.1\r\nayiq8422\r\nlod range: 2 8\r\naspect ratio: 8 1\r\n";
    for (int i = 0; i < 40; ++i) {
        file += static_cast<char>(i);
        file += static_cast<char>(0xA0 + i);
    }
    for (int i = 0; i < 14; ++i) {
        file += static_cast<char>(0x80 | i);
        file += static_cast<char>(i);
    }
    file += "trailing bytes are ignored";
    memoryFile = file;

    Gu3dfInfo info{};
    ASSERT_EQ(gu3dfGetInfo("any.3df", &info), FXTRUE);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(info.header.width, 8u);
    EXPECT_EQ(info.header.height, 1u);
    EXPECT_EQ(info.header.large_lod, GR_LOD_8);
    EXPECT_EQ(info.header.small_lod, GR_LOD_2);
    EXPECT_EQ(info.header.aspect_ratio, GR_ASPECT_8x1);
    EXPECT_EQ(info.header.format, GR_TEXFMT_AYIQ_8422);
    EXPECT_EQ(info.mem_required, 28u);

    std::vector<std::uint16_t> texels(14 + 4, 0xBEEF);  // four words past the end stay untouched
    info.data = texels.data();
    std::memset(info.table, 0x55, sizeof info.table);
    ASSERT_EQ(gu3dfLoad("any.3df", &info), FXTRUE);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(texels[i], (0x80 | i) << 8 | i) << i;
    EXPECT_EQ(texels[14], 0xBEEF);
    for (int i = 0; i < 40; ++i) {
        std::uint16_t w;
        std::memcpy(&w, info.table + 2 * i, 2);
        EXPECT_EQ(w, i << 8 | (0xA0 + i)) << i;
    }
    EXPECT_EQ(info.table[80], 0);
    EXPECT_EQ(info.table[1023], 0);

    // P8, 1 x 4 of a 4-long side: palette of 0x00RRGGBB words, bytes as they are.
    file = text3df("p8", "1 4", "1 4");
    for (int i = 0; i < 256; ++i)
        file += std::string{0, static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i * 3)};
    const std::string indices = "\x01\x02\x03\x04" "\xF0\xF1" "\x7F";  // 1x4, 1x2, 1x1
    memoryFile = file + indices;
    Gu3dfInfo p8{};
    ASSERT_EQ(gu3dfGetInfo("p.3df", &p8), FXTRUE);
    EXPECT_EQ(p8.header.width, 1u);
    EXPECT_EQ(p8.header.height, 4u);
    EXPECT_EQ(p8.header.format, GR_TEXFMT_P_8);
    ASSERT_EQ(p8.mem_required, 7u);
    std::vector<std::uint8_t> bytes(7);
    p8.data = bytes.data();
    ASSERT_EQ(gu3dfLoad("p.3df", &p8), FXTRUE);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), indices);
    for (int i = 0; i < 256; i += 51) {
        std::uint32_t w;
        std::memcpy(&w, p8.table + 4 * i, 4);
        EXPECT_EQ(w, std::uint32_t(i << 16 | (255 - i) << 8 | ((i * 3) & 255))) << i;
    }

    // A 16-bit format with no table: the table is cleared.
    memoryFile = text3df("rgb565", "1 1", "1 1") + "\x12\x34";
    Gu3dfInfo one{};
    ASSERT_EQ(gu3dfGetInfo("one.3df", &one), FXTRUE);
    std::uint16_t texel = 0;
    one.data = &texel;
    std::memset(one.table, 0x55, sizeof one.table);
    ASSERT_EQ(gu3dfLoad("one.3df", &one), FXTRUE);
    EXPECT_EQ(texel, 0x1234);
    EXPECT_EQ(one.table[0], 0);

    // One texel short, or a buffer smaller than the file's levels: refused,
    // the buffer untouched.
    memoryFile = text3df("rgb565", "1 2", "1 1") + std::string(9, '\x11');
    Gu3dfInfo shortFile{};
    ASSERT_EQ(gu3dfGetInfo("short.3df", &shortFile), FXTRUE);
    std::vector<std::uint8_t> buffer(64, 0xCC);
    shortFile.data = buffer.data();
    shortFile.mem_required = 64;
    EXPECT_EQ(gu3dfLoad("short.3df", &shortFile), FXFALSE);
    memoryFile += '\x11';
    shortFile.mem_required = 9;
    EXPECT_EQ(gu3dfLoad("short.3df", &shortFile), FXFALSE);
    EXPECT_EQ(buffer[0], 0xCC);
    shortFile.mem_required = 10;
    EXPECT_EQ(gu3dfLoad("short.3df", &shortFile), FXTRUE);
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(buffer[10], 0xCC);
}

TEST_F(ThreeDfTest, MalformedHeadersAreRefused)
{
    const std::string good = text3df("rgb565", "1 8", "1 1");
    const std::string body(1024 + 200, '\0');
    const std::string cases[] = {
        "",
        "3df v1.1",
        "3df v1.0\nrgb565\nlod range: 1 8\naspect ratio: 1 1\n",
        "3DF v1.1\nrgb565\nlod range: 1 8\naspect ratio: 1 1\n",
        " 3df v1.1\nrgb565\nlod range: 1 8\naspect ratio: 1 1\n",
        text3df("RGB565", "1 8", "1 1"),
        text3df("rgb555", "1 8", "1 1"),
        text3df("rgb565 ", "1 8", "1 1"),
        text3df("", "1 8", "1 1"),
        text3df("rgb565", "3 8", "1 1"),
        text3df("rgb565", "1 512", "1 1"),
        text3df("rgb565", "0 8", "1 1"),
        text3df("rgb565", "-1 8", "1 1"),
        text3df("rgb565", "16 8", "1 1"),
        text3df("rgb565", "08 8", "1 1"),
        text3df("rgb565", "8", "1 1"),
        text3df("rgb565", "1  8", "1 1"),
        text3df("rgb565", "1 8 16", "1 1"),
        text3df("rgb565", "1 4294967304", "1 1"),
        text3df("rgb565", "1 8", "3 1"),
        text3df("rgb565", "1 8", "16 1"),
        text3df("rgb565", "1 8", "1 1 1"),
        text3df("rgb565", "1 8", "1:1"),
        text3df("rgb565", "1 8", ""),
        "3df v1.1\nrgb565\nlod range: 1 8\n",
        "3df v1.1\nrgb565\nlod range: 1 8\naspect ratio: 1 1",
        "3df v1.1\nrgb565\nlod range: 1 8\naspect ratio: 1 1\r",
        "3df v1.1\nrgb565\nlod ranges: 1 8\naspect ratio: 1 1\n",
        "3df v1.1\nrgb565\r\r\nlod range: 1 8\naspect ratio: 1 1\n",
        std::string("3df v1.1") + '\0' + "\nrgb565\nlod range: 1 8\naspect ratio: 1 1\n",
        "3df v1.1\nrgb565" + std::string(200, ' ') + "\nlod range: 1 8\naspect ratio: 1 1\n",
        std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
    };
    // Every good header is accepted, so the refusals come from the damage.
    memoryFile = good + body;
    Gu3dfInfo info{};
    ASSERT_EQ(gu3dfGetInfo("good", &info), FXTRUE);

    std::vector<std::uint8_t> buffer(1 << 18);
    for (const std::string& header : cases) {
        memoryFile = header + body;
        Gu3dfInfo bad{};
        EXPECT_EQ(gu3dfGetInfo("bad", &bad), FXFALSE) << header;
        bad.data = buffer.data();
        bad.mem_required = FxU32(buffer.size());
        EXPECT_EQ(gu3dfLoad("bad", &bad), FXFALSE) << header;
    }

    // No file at all, through the standard opener.
    plat_glideSetFileOpener(nullptr);
    Gu3dfInfo missing{};
    EXPECT_EQ(gu3dfGetInfo("/nonexistent/dir/missing.3df", &missing), FXFALSE);
    missing.data = buffer.data();
    missing.mem_required = FxU32(buffer.size());
    EXPECT_EQ(gu3dfLoad("/nonexistent/dir/missing.3df", &missing), FXFALSE);
}

// What a file holds, read independently of the card: where its four header
// lines end, and its table and texel sizes.
struct Layout {
    std::size_t headerEnd = 0, table = 0, texelBytes = 0;
};

Layout layoutOf(const std::string& file, const Gu3dfInfo& info)
{
    Layout l;
    for (int lines = 0; lines < 4; ++lines)
        l.headerEnd = file.find('\n', l.headerEnd) + 1;
    const GrTextureFormat_t f = info.header.format;
    if (f == GR_TEXFMT_YIQ_422 || f == GR_TEXFMT_AYIQ_8422)
        l.table = 80;
    else if (f == GR_TEXFMT_P_8 || f == GR_TEXFMT_AP_88)
        l.table = 1024;
    l.texelBytes = info.mem_required;
    return l;
}

// Damaged copies of good files each load exactly what they hold or are
// refused, and never read or write outside their buffers.
TEST_F(ThreeDfTest, DamagedFilesLoadWhatTheyHoldOrAreRefused)
{
    std::mt19937 rng(1998);
    std::vector<std::string> bases;
    auto withBytes = [&](std::string header, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            header += static_cast<char>(rng());
        return header;
    };
    bases.push_back(withBytes(text3df("ayiq8422", "4 32", "2 1"), 80 + (32 * 16 + 16 * 8 + 8 * 4 + 4 * 2) * 2));
    bases.push_back(withBytes(text3df("p8", "1 16", "1 8"), 1024 + 16 * 2 + 8 + 4 + 2 + 1));
    bases.push_back(withBytes(text3df("argb4444", "1 8", "1 1"), (64 + 16 + 4 + 1) * 2));

    const int copies = testsupport::mutationCount(3000);
    int accepted = 0, refused = 0;
    for (int n = 0; n < copies; ++n) {
        const std::string& base = bases[n % bases.size()];
        std::string file = base;
        const int damages = 1 + int(rng() % 3);
        for (int d = 0; d < damages; ++d)
            testsupport::damage(file, rng, 64);
        if (rng() % 4 == 0)
            file += withBytes("", rng() % 300);
        memoryFile = file;

        Gu3dfInfo info{};
        const bool headerOk = gu3dfGetInfo("copy", &info) == FXTRUE;
        if (!headerOk) {
            std::vector<std::uint8_t> big(1 << 18);
            Gu3dfInfo again{};
            again.data = big.data();
            again.mem_required = FxU32(big.size());
            ASSERT_EQ(gu3dfLoad("copy", &again), FXFALSE) << "copy " << n;
            ++refused;
            continue;
        }
        ASSERT_LE(info.mem_required, 174762u);
        // Exactly the bytes the header asks for: a write past them is a
        // heap overflow under the address sanitizer.
        std::vector<std::uint8_t> data(info.mem_required);
        info.data = data.data();
        const Layout l = layoutOf(file, info);
        const bool whole = file.size() >= l.headerEnd + l.table + l.texelBytes;
        const bool loaded = gu3dfLoad("copy", &info) == FXTRUE;
        ASSERT_EQ(loaded, whole) << "copy " << n << " size " << file.size();
        if (!loaded) {
            ++refused;
            continue;
        }
        ++accepted;
        const auto* texels = reinterpret_cast<const std::uint8_t*>(file.data() + l.headerEnd + l.table);
        const bool wide = info.header.format >= GR_TEXFMT_ARGB_8332;
        for (std::size_t i = 0; i < l.texelBytes; i += wide ? 2 : 1) {
            if (wide) {
                std::uint16_t w;
                std::memcpy(&w, data.data() + i, 2);
                ASSERT_EQ(w, texels[i] << 8 | texels[i + 1]) << "copy " << n << " byte " << i;
            } else {
                ASSERT_EQ(data[i], texels[i]) << "copy " << n << " byte " << i;
            }
        }
        const auto* table = reinterpret_cast<const std::uint8_t*>(file.data() + l.headerEnd);
        if (l.table == 80) {
            std::uint16_t w;
            std::memcpy(&w, info.table + 78, 2);
            ASSERT_EQ(w, table[78] << 8 | table[79]);
        } else if (l.table == 1024) {
            std::uint32_t w;
            std::memcpy(&w, info.table + 1020, 4);
            ASSERT_EQ(w, std::uint32_t(table[1020]) << 24 | table[1021] << 16 | table[1022] << 8 | table[1023]);
        }
    }
    // Both outcomes are exercised.
    EXPECT_GT(accepted, copies / 10);
    EXPECT_GT(refused, copies / 10);
}

}  // namespace
