// Picture, table and script files written by the forge's writers, read back by
// the engine's own loaders (and by ImageMagick for PCX).
#include "formats/picture_writer.h"
#include "formats/script_writer.h"

#include "effects/grid.h"
#include "engine/fatal.h"
#include "engine/options.h"
#include "engine/state.h"
#include "resources/packed.h"
#include "resources/texture_image.h"
#include "scene/scene.h"
#include "scene/scntools.h"
#include "scene/track.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Red rises from 0 to 255, green falls from 255 and blue steps by 7 modulo 256, so the three bytes
// of an entry differ and a palette read back shifted or with its channels swapped fails the byte
// comparison; entry 10, for example, is (10, 245, 70).
pic::Palette rampPalette() {
    pic::Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[size_t(3 * i)] = uint8_t(i);
        p[size_t(3 * i + 1)] = uint8_t(255 - i);
        p[size_t(3 * i + 2)] = uint8_t((i * 7) & 255);
    }
    return p;
}

// Runs of every length 1..70, values across the whole byte range (0xC0 and above
// need the two-byte form even alone), and single pixels.
std::vector<uint8_t> runsPicture(int w, int h) {
    // Run lengths cycle 1, 2, ..., 70 and then 1 again; each run's value is len * 37 plus i / 97,
    // taken modulo 256, so values drift across the whole byte range as i grows: the first pixel is
    // 37 and the next two are 74.
    std::vector<uint8_t> px(size_t(w) * size_t(h));
    size_t i = 0;
    // len % 70 + 1 wraps 70 back to 1; the inner loop also stops at the end of the picture, so the
    // last run may be cut short.
    for (int len = 1; i < px.size(); len = len % 70 + 1)
        for (int k = 0; k < len && i < px.size(); ++k, ++i) px[i] = uint8_t((len * 37 + (i / 97)) & 255);
    return px;
}

// Each test gets a fresh temporary directory, and path() joins a file name onto it; SetUp also
// calls pyx_setFatalThrows(true) before any loader runs.
class Writers : public ::testing::Test {
protected:
    void SetUp() override {
        pyx_setFatalThrows(true);
        dir_ = testsupport::makeTempDir("writers");
    }
    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    std::string dir_;
};

TEST_F(Writers, PackedPicturesLoadThroughTheEngineLoaders) {
    std::vector<uint16_t> px(320 * 240);
    // A multiplicative hash spreads the values over all 16 bits so the packed data has no long
    // runs.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint16_t((i * 2654435761u) >> 17);
    pic::saveGpk15(path("p15.gpk"), px);
    // Packed pictures are gzip streams, which open with the bytes 1F 8B.
    EXPECT_EQ(testsupport::readFile(path("p15.gpk")).substr(0, 2), "\x1f\x8b");
    Pixel15* got = nullptr;
    // 153600 bytes is 320 x 240 pixels at two bytes each.
    pyx_loadPackedRaw_15bpp(&got, path("p15.gpk").c_str(), 153600);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::memcmp(got, px.data(), 153600), 0);
    std::free(got);

    const pic::Palette pal = rampPalette();
    const std::vector<uint8_t> px8 = runsPicture(256, 256);
    pic::saveGpk8(path("p8.gpk"), pal, px8);
    unsigned char *gotPal = nullptr, *gotPx = nullptr;
    pyx_loadPackedRaw_8bpp(&gotPal, &gotPx, path("p8.gpk").c_str(), 65536);
    EXPECT_EQ(std::memcmp(gotPal, pal.data(), 768), 0);
    EXPECT_EQ(std::memcmp(gotPx, px8.data(), 65536), 0);
    std::free(gotPal);
    std::free(gotPx);

    pic::saveRaw(path("p.raw"), pal, px8);
    // The raw file holds 800 bytes ahead of the pixels, then one byte per pixel.
    EXPECT_EQ(fs::file_size(path("p.raw")), 800u + 65536u);
    std::vector<unsigned char> rawPal(768), rawPx(65536);
    loadRaw(path("p.raw").c_str(), rawPal.data(), rawPx.data(), 65536);
    EXPECT_EQ(std::memcmp(rawPal.data(), pal.data(), 768), 0);
    EXPECT_EQ(std::memcmp(rawPx.data(), px8.data(), 65536), 0);
}

TEST_F(Writers, PcxIsRunLengthCodedAndReadableByEngineAndImageMagick) {
    const pic::Palette pal = rampPalette();
    struct Size { int w, h; };
    // A 37 x 5 picture checks a size that is not a power of two and is not square.
    for (Size s : {Size{256, 256}, Size{37, 5}}) {
        SCOPED_TRACE(s.w);
        const std::vector<uint8_t> px = runsPicture(s.w, s.h);
        const std::string bytes = pic::pcx(s.w, s.h, px, pal);
        pic::saveFile(path("t.pcx"), bytes);
        uint8_t *gotPx = nullptr, *gotPal = nullptr;
        pyx_loadPCX(path("t.pcx").c_str(), &gotPx, &gotPal, 0, px.size());
        EXPECT_EQ(std::memcmp(gotPx, px.data(), px.size()), 0);
        EXPECT_EQ(std::memcmp(gotPal, pal.data(), 768), 0);
        std::free(gotPx);
        std::free(gotPal);

        // identify and convert must be installed at these paths; their output is compared with the
        // format, size and last pixel written.
        const auto r = testsupport::runProgram("/usr/bin/identify", {"-format", "%m %w %h", path("t.pcx")}, dir_);
        EXPECT_EQ(r.out, "PCX " + std::to_string(s.w) + " " + std::to_string(s.h));
        // ImageMagick's reading of the last pixel, through the palette.
        const auto c = testsupport::runProgram(
            "/usr/bin/convert", {path("t.pcx"), "-format", "%[pixel:p{" + std::to_string(s.w - 1) + "," + std::to_string(s.h - 1) + "}]", "info:"}, dir_);
        const uint8_t last = px.back();
        char want[64];
        // The expected colour is the palette entry of the last pixel, in the form convert prints.
        std::snprintf(want, sizeof want, "srgb(%d,%d,%d)", pal[3 * last], pal[3 * last + 1], pal[3 * last + 2]);
        EXPECT_EQ(c.out, want);
    }
    // Long runs shrink: a flat 256 x 256 picture is 5 bytes a row (63+63+63+63+4).
    const std::string flat = pic::pcx(256, 256, std::vector<uint8_t>(65536, 0xC5), pal);
    // 0xC5 is 0xC0 or above, so each of the five runs in a row takes two bytes: 10 bytes a row,
    // after a 128-byte header, and before one marker byte and the 768-byte palette.
    EXPECT_EQ(flat.size(), 128u + 256u * 10u + 769u);
    // Fifteen pixels cannot fill a 4 x 4 picture, so the writer refuses them.
    EXPECT_THROW(pic::pcx(4, 4, std::vector<uint8_t>(15), pal), std::invalid_argument);
}

TEST_F(Writers, TablesPathsAndTracksLoadThroughTheEngineReaders) {
    std::vector<uint16_t> clut(65536);
    for (size_t i = 0; i < clut.size(); ++i) clut[i] = uint16_t(i * 31);
    pic::saveFile(path("c.dat"), pic::clut(clut));
    std::vector<Pixel15> gotClut(65536);
    readClut(gotClut.data(), path("c.dat").c_str());
    // 131072 bytes is 65536 entries of two bytes.
    EXPECT_EQ(std::memcmp(gotClut.data(), clut.data(), 131072), 0);
    EXPECT_THROW(pic::clut(std::vector<uint16_t>(100)), std::invalid_argument);

    std::vector<pic::PathRecord> recs;
    // Each record holds three position floats, three more floats and an angle: seven floats in
    // all, as the reader's flat array shows.
    for (int k = 0; k < 600; ++k) recs.push_back({{float(k), 1.5f, -2}, {0, 0, float(k) * 0.25f}, float(k % 360)});
    pic::saveFile(path("p.mvt"), pic::cameraPath(recs));
    float* records = nullptr;
    int count = 0;
    readCameraPath(&records, &count, path("p.mvt").c_str());
    ASSERT_EQ(count, 600);
    // Record 599 starts at float 7 * 599; its first float is the x that was set to k.
    EXPECT_EQ(records[7 * 599 + 0], 599.0f);
    EXPECT_EQ(records[7 * 599 + 5], 599 * 0.25f);
    EXPECT_EQ(records[7 * 599 + 6], float(599 % 360));
    std::free(records);

    std::vector<pic::LightRecord> lights(3);
    lights[2].light[3][2] = -7.5f;
    const std::string lgt = pic::lightPath(lights);
    // Four bytes come ahead of three 48-byte records; light[3][2] of the last record is the file's
    // final float.
    ASSERT_EQ(lgt.size(), 4u + 3u * 48u);
    float tail;
    std::memcpy(&tail, lgt.data() + lgt.size() - 4, 4);
    EXPECT_EQ(tail, -7.5f);

    // Track: 3 objects x 5 steps, gzip-compressed as the show stores them.
    std::vector<std::vector<uint8_t>> flags = {{1, 0, 1, 1, 0}, {0, 0, 0, 0, 1}, {1, 1, 1, 1, 1}};
    pic::saveFile(path("t.gpk"), pic::gzip(pic::track(flags)));
    SceneState scene{};
    scene.nbrobj = 3;
    scene.nbrframe = 5;
    // pyx_loadTrack fills the scene that the global S points at, so S is pointed at a local scene
    // for the call and restored after it.
    SceneState* saved = S;
    S = &scene;
    // The size passed is 8 + 4 * 3 * 5 = 68 bytes for 3 objects of 5 frames.
    pyx_loadTrack(path("t.gpk").c_str(), 8 + 4 * 3 * 5);
    ASSERT_EQ(scene.precaLoaded, 1);
    for (int o = 0; o < 3; ++o)
        for (int f = 0; f < 5; ++f) EXPECT_EQ(scene.precaBuffer[o][f], flags[size_t(o)][size_t(f)]) << o << "," << f;
    // The loader allocated the per-object buffers and the table; the test frees them with
    // std::free.
    for (int o = 0; o < 3; ++o) std::free(scene.precaBuffer[o]);
    std::free(scene.precaBuffer);
    S = saved;
    // Objects with different numbers of steps are refused.
    EXPECT_THROW(pic::track({{1, 0}, {1}}), std::invalid_argument);
}

TEST_F(Writers, ScriptsAreReadByTheStartUpReader) {
    script::SceneScript s;
    s.sceneName = "scenes\\final2\\final2cc.3ds";
    s.sectorTrack = "scenes\\final2\\final2cc.gpk";
    s.frameRate = 2;
    s.directory = "scenes\\final2\\";
    s.compressed = true;
    s.materials = {{"floor", 2, "floor", "", {}}, {"flat", 1, "", "", {255, 128, 0}}, {"glass", 12, "a", "b", {}}};
    s.lensTextures = {"halo1", "halo2"};
    s.lights = {script::LensBlock{"omni01", true, 30, 0, 1, 1, {0, 1}, 5}};
    const std::string text = script::sceneScript(s);
    testsupport::writeFile(path("scene.tex"), text);
    testsupport::writeFile(path("PYX.INI"), script::initScript("SOFT", "scene.tex", 1, "vorn-1.xm"));
    const fs::path old = fs::current_path();
    // The init script names scene.tex without a directory, so the reader runs from the test
    // directory; the old directory is restored afterwards.
    fs::current_path(dir_);
    // Setting soundMode to -1 first shows that the 1 checked below came from the script.
    E.soundMode = -1;
    pyx_readInitScript("PYX.INI");
    EXPECT_EQ(E.renderDevice, 0);
    EXPECT_STREQ(E.textureScript, "scene.tex");
    EXPECT_EQ(E.soundMode, 1);
    EXPECT_STREQ(E.xmName, "vorn-1.xm");
    EXPECT_STREQ(E.sceneName, "scenes\\final2\\final2cc.3ds");
    EXPECT_STREQ(E.sectorTrack, "scenes\\final2\\final2cc.gpk");
    EXPECT_EQ(pyx_getFrameRate("scene.tex"), 2);
    fs::current_path(old);
    // The second texture of type 12 and the halo list follow the texture reader's order.
    EXPECT_LT(text.find("FILE a"), text.find("FILE b"));
    EXPECT_LT(text.find("LENS_TEXTURE halo2"), text.find("OMNI_LIGHT"));

    // A light whose frame list has one entry is refused.
    s.lights[0].frames = {2};
    EXPECT_THROW(script::sceneScript(s), std::invalid_argument);
    // A texture script name with a space in it is refused.
    EXPECT_THROW(script::initScript("SOFT", "two words", 1, "x.xm"), std::invalid_argument);
}

}  // namespace
