// packed_test.cpp: the packed picture loaders against files made by gzip and
// plain files, short files, damaged streams, damaged copies and every failure
// message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/fatal.h"
#include "resources/packed.h"
#include "support/mutate.h"
#include "support/test_support.h"

namespace {
using testsupport::makeTempDir;
using testsupport::writeFile;

// Builds the exact text a FatalError carries: the handler's banner line, then the message, then
// the stop line. For the message "x\n" the result is the banner, "x\n" and "Engine stopped...\n",
// so tests can compare e.what() with the whole string.
std::string fatalText(const std::string& message)
{
    return ".PYX. - Error Handler -\n" + message + "Engine stopped...\n";
}

// Bytes with a recognisable pattern that does not repeat every 256 bytes.
std::string patternBytes(std::size_t n, unsigned seed)
{
    // The bytes depend only on n and seed, so a test can make them again to build the expected
    // picture.
    std::string s(n, '\0');
    unsigned x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        // A linear congruential step. Each byte takes the low eight bits of x >> 23, which are
        // state bits 23 to 30 and not the short-period low bits.
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 23);
    }
    return s;
}

// Runs in a fresh temporary directory (the show names files relative to the
// working directory) with fatal errors thrown.
class PackedTest : public ::testing::Test {
protected:
    // Fatal errors must throw so the failure tests can catch FatalError. An ASSERT that fails here
    // ends SetUp before the directory change, so later steps never run in the wrong place.
    void SetUp() override
    {
        pyx_setFatalThrows(true);
        char buf[4096];
        ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
        oldCwd = buf;
        dir = makeTempDir("packed");
        ASSERT_EQ(::chdir(dir.c_str()), 0);
        // The loaders are given names under "datas", relative to the working directory, so each
        // test gets its own empty "datas" inside the temporary directory.
        ASSERT_EQ(::mkdir("datas", 0755), 0);
    }
    void TearDown() override
    {
        // Returns to the old directory before removing the temporary one, so later tests do not
        // run inside a deleted directory.
        ASSERT_EQ(::chdir(oldCwd.c_str()), 0);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Writes `bytes` to relative path `path`, through gzip when asked.
    void writePicture(const std::string& path, const std::string& bytes, bool gzipped)
    {
        if (!gzipped) {
            writeFile(path, bytes);
            return;
        }
        // gzip reads the source file and writes the compressed stream to the target through the
        // shell redirect, and then the source is removed. Only the compressed file stays under the
        // picture's name.
        writeFile(path + ".src", bytes);
        const std::string cmd = "gzip -9 -c '" + path + ".src' > '" + path + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::remove((path + ".src").c_str());
        // Make sure it really is compressed.
        const std::string head = testsupport::readFile(path).substr(0, 2);
        // Checks for the two gzip magic bytes. Without this check a failed compression could leave
        // a plain file, and the test would run the uncompressed path without notice.
        ASSERT_EQ(head, std::string("\x1f\x8b"));
    }
    std::string oldCwd, dir;
};

struct Fifteen {
    const char* what;
    bool gzipped;
    // The total file size, the 32-byte header included. n is the number of bytes asked of the
    // loader.
    std::size_t fileBytes;  // header included
    int n;
};

TEST_F(PackedTest, FifteenBitPictureIsThePixelPartZeroPadded)
{
    // Expected results: "short file" gives 5000 pattern bytes and then 75000 zeros. "shorter than
    // its header" (20 bytes) and "empty file" give only zeros. The 320x200 case reads just the
    // first 128000 of 153600 pixel bytes.
    const Fifteen cases[] = {
        {"full 320x240, gzip", true, 32 + 153600, 153600},
        {"full 320x240, plain", false, 32 + 153600, 153600},
        {"320x200 of a longer file, gzip", true, 32 + 153600, 128000},
        {"short file, gzip", true, 32 + 5000, 80000},
        {"short file, plain", false, 32 + 5000, 80000},
        {"shorter than its header", true, 20, 64},
        {"empty file, plain", false, 0, 16},
    };
    for (const Fifteen& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = patternBytes(c.fileBytes, 7);
        writePicture("datas/pic15.gpk", bytes, c.gzipped);
        Pixel15* pic = nullptr;
        // Backslashes and another letter case, as the show writes names.
        pyx_loadPackedRaw_15bpp(&pic, "DATAS\\Pic15.GPK", c.n);
        ASSERT_NE(pic, nullptr);
        std::string expected(static_cast<std::size_t>(c.n), '\0');
        if (c.fileBytes > 32) {
            // Copies min(fileBytes - 32, n) bytes from just past the header. For example, 32 +
            // 5000 bytes with n 80000 gives have = 5000, and the rest stays zero.
            const std::size_t have = std::min<std::size_t>(c.fileBytes - 32, expected.size());
            expected.replace(0, have, bytes.substr(32, have));
        }
        EXPECT_EQ(std::memcmp(pic, expected.data(), expected.size()), 0);
        std::free(pic);
    }
}

TEST_F(PackedTest, EightBitPictureSplitsPaletteAndPixels)
{
    struct Case {
        const char* what;
        bool gzipped;
        std::size_t fileBytes;
        int n;
    };
    // The 8-bit layout: a 32-byte header, a 768-byte palette at bytes 32 to 799, and pixels from
    // byte 800. In "palette cut short" the file ends at byte 500, so the palette's tail and all
    // 4096 pixel bytes are expected to be zero.
    const Case cases[] = {
        {"256x256 texture, gzip", true, 800 + 65536, 65536},
        {"256x256 texture, plain", false, 800 + 65536, 65536},
        {"pixels cut short", true, 800 + 1000, 65536},
        {"palette cut short", false, 500, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = patternBytes(c.fileBytes, 99);
        writePicture("datas/tex8.gpk", bytes, c.gzipped);
        unsigned char* pal = nullptr;
        unsigned char* pic = nullptr;
        pyx_loadPackedRaw_8bpp(&pal, &pic, "datas\\TEX8.gpk", c.n);
        ASSERT_NE(pal, nullptr);
        ASSERT_NE(pic, nullptr);
        std::string whole = bytes;
        // Pads the source to the full expected length with zeros, so one pair of comparisons
        // covers whole files and files cut short alike.
        whole.resize(800 + static_cast<std::size_t>(c.n), '\0');
        EXPECT_EQ(std::string(reinterpret_cast<char*>(pal), 768), whole.substr(32, 768));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(pic), static_cast<std::size_t>(c.n)), whole.substr(800));
        std::free(pal);
        std::free(pic);
    }
}

TEST_F(PackedTest, LoaderFailuresEndInTheFatalPathWithTheirMessages)
{
    // A gzip header followed by deflate data that is not valid.
    std::string damaged("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    damaged += std::string(64, '\xff');
    writeFile("datas/bad.gpk", damaged);
    // A valid 900-byte plain file. It is paired with n = -1 so that the loader reaches its
    // allocation, which cannot succeed.
    writeFile("datas/ok.gpk", patternBytes(900, 3));

    struct Case {
        const char* what;
        void (*load)(const char* name, int n);
        const char* name;
        int n;
        std::string message;
    };
    // Captureless lambdas, so they convert to the plain function pointer in Case. They free
    // whatever was loaded when a case does not throw.
    auto load15 = [](const char* name, int n) {
        Pixel15* p = nullptr;
        pyx_loadPackedRaw_15bpp(&p, name, n);
        std::free(p);
    };
    auto load8 = [](const char* name, int n) {
        unsigned char* pal = nullptr;
        unsigned char* pic = nullptr;
        pyx_loadPackedRaw_8bpp(&pal, &pic, name, n);
        std::free(pal);
        std::free(pic);
    };
    // The 15-bit loader reports a missing file through its gzopen message, and the 8-bit loader
    // through its plain-open message. An empty message marks the damaged-stream cases, whose text
    // after the file name is checked only as a prefix.
    const Case cases[] = {
        {"missing 15-bit", load15, "datas\\nothere.gpk", 100, "gzopen error - file datas\\nothere.gpk\n"},
        {"missing 8-bit: the plain open reports it", load8, "datas\\nothere.gpk", 100,
         "Can't open file : datas\\nothere.gpk in pyx_loadPackedRaw_8bpp\n"},
        {"15-bit picture that cannot be allocated", load15, "datas\\ok.gpk", -1,
         "malloc failure - pictureBuffer in pyx_loadPackedRaw_15bpp\n"},
        {"8-bit picture that cannot be allocated", load8, "datas\\ok.gpk", -1,
         "malloc failure - pictureBuffer in pyx_loadPackedRaw_8bpp\n"},
        {"damaged stream, 15-bit", load15, "datas\\bad.gpk", 100, ""},
        {"damaged stream, 8-bit", load8, "datas\\bad.gpk", 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.load(c.name, c.n);
            ADD_FAILURE() << "no fatal error";
        } catch (const FatalError& e) {
            // rfind(prefix, 0) == 0 is a starts-with test: the search may begin only at position
            // 0.
            if (c.message.empty())
                EXPECT_EQ(std::string(e.what()).rfind(".PYX. - Error Handler -\ngzread error - file datas\\bad.gpk", 0), 0u)
                    << e.what();
            else
                EXPECT_EQ(e.what(), fatalText(c.message));
        }
    }
}

TEST_F(PackedTest, LoadRawReadsPaletteAndPixelsOrPixelsOnly)
{
    const std::string bytes = patternBytes(800 + 3430, 5);
    writeFile("datas/font.raw", bytes);

    std::vector<unsigned char> pal(768, 0xEE), pic(3430, 0xEE);
    // loadRaw reads a plain file with the same layout as the 8-bit picture: the palette from byte
    // 32, the pixels from byte 800.
    loadRaw("DATAS\\FONT.RAW", pal.data(), pic.data(), 3430);
    EXPECT_EQ(std::string(pal.begin(), pal.end()), bytes.substr(32, 768));
    EXPECT_EQ(std::string(pic.begin(), pic.end()), bytes.substr(800));

    // The no-palette marker: pixels only, nothing written anywhere else.
    std::vector<unsigned char> pic2(3430 + 16, 0xEE);
    // The 16 trailing 0xEE guard bytes show that nothing is written past n bytes.
    loadRaw("datas\\font.raw", PYX_NO_PALETTE, pic2.data(), 3430);
    EXPECT_EQ(std::string(pic2.begin(), pic2.begin() + 3430), bytes.substr(800));
    EXPECT_EQ(std::string(pic2.begin() + 3430, pic2.end()), std::string(16, '\xEE'));

    // Asking for more than the file holds: the rest is 0.
    std::vector<unsigned char> pic3(5000, 0xEE);
    // Asks for 5000 bytes when 3430 exist. The last 1570 bytes of the buffer, which started as
    // 0xEE, must come back as zero.
    loadRaw("datas\\font.raw", PYX_NO_PALETTE, pic3.data(), 5000);
    EXPECT_EQ(std::string(pic3.begin(), pic3.begin() + 3430), bytes.substr(800));
    EXPECT_EQ(std::string(pic3.begin() + 3430, pic3.end()), std::string(5000 - 3430, '\0'));
}

TEST_F(PackedTest, LoadRawFailuresGoThroughTheDpmiExitWithCodeOne)
{
    writeFile("datas/pic.raw", patternBytes(900, 1));
    unsigned char pal[768], pic[100];
    struct Case {
        const char* name;
        unsigned char* palette;
        unsigned char* picture;
        const char* message;
    };
    // loadRaw messages carry no banner. A null palette pointer fails differently from
    // PYX_NO_PALETTE, and a missing file is reported even when no palette is wanted.
    const Case cases[] = {
        {"datas\\pic.raw", nullptr, pic, "loadRaw ERROR : Palette buffer bad allocation\n code 1\n"},
        {"datas\\pic.raw", pal, nullptr, "loadRaw ERROR : Picture buffer bad allocation\n code 1\n"},
        {"datas\\none.raw", pal, pic, "loadRaw ERROR : File not found\n code 1\n"},
        {"datas\\none.raw", PYX_NO_PALETTE, pic, "loadRaw ERROR : File not found\n code 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            loadRaw(c.name, c.palette, c.picture, 100);
            ADD_FAILURE() << "no fatal error";
        } catch (const FatalError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
// Damaged copies of both picture kinds: the picture damaged before it is
// compressed (a shorter or longer picture, other pixels), the compressed
// bytes damaged, and the picture stored plain. A picture that reached the
// loader whole is read exactly, zero-padded; a damaged stream is read as far
// as it goes or stops with the gzread message.
TEST_F(PackedTest, DamagedPicturesLoadOrStopCleanly)
{
    struct Kind {
        const char* what;
        std::size_t pixelOffset;  // where the pixels start in the file
        int n;
    } kinds[] = {{"15-bit", 32, 6000}, {"8-bit", 800, 4096}};
    std::mt19937 rng(2024);
    // The number of damaged files tried for each picture kind.
    const int count = testsupport::mutationCount(200);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const std::string good = patternBytes(kind.pixelOffset + static_cast<std::size_t>(kind.n), 11);
        auto compress = [](const std::string& bytes) { return testsupport::writeGzipFile("datas/pack.gpk", bytes); };
        const std::string goodPacked = compress(good);
        int stopped = 0;
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const int how = i % 3;  // 0: picture, then compressed; 1: compressed bytes; 2: picture, plain
            // Only the damaged-stream kind starts from the good compressed bytes. The other two
            // build the file after the picture itself is damaged.
            std::string picture = good, file = how == 1 ? goodPacked : std::string();
            for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k)
                testsupport::damage(how == 1 ? file : picture, rng, how == 1 ? 18 : kind.pixelOffset);
            if (how == 0)
                file = compress(picture);
            else if (how == 2)
                file = picture;
            writeFile("datas/pack.gpk", file);

            unsigned char* palette = nullptr;
            unsigned char* pixels = nullptr;
            try {
                // A pixel offset of 32 marks the 15-bit kind. It loads into the same byte pointer
                // through a cast, and its palette stays null.
                if (kind.pixelOffset == 32)
                    pyx_loadPackedRaw_15bpp(reinterpret_cast<Pixel15**>(&pixels), "datas\\pack.gpk", kind.n);
                else
                    pyx_loadPackedRaw_8bpp(&palette, &pixels, "datas\\pack.gpk", kind.n);
            } catch (const FatalError& e) {
                ++stopped;
                // A plain file is read without a gzip stream, so a damaged plain picture should
                // load padded and never stop with gzread.
                EXPECT_NE(how, 2) << "a plain picture cannot be damaged in its stream";
                EXPECT_EQ(std::string(e.what()).rfind(".PYX. - Error Handler -\ngzread error - file datas\\pack.gpk : ", 0),
                          0u)
                    << e.what();
                continue;
            }
            ASSERT_NE(pixels, nullptr);
            // After damage to the compressed bytes, what is read cannot be predicted, so only the
            // non-null buffer is checked. In the other two kinds the loader received the picture
            // whole, and its bytes must match exactly, cut or zero-padded to the header plus n
            // bytes.
            if (how != 1) {
                std::string whole = picture;
                whole.resize(kind.pixelOffset + static_cast<std::size_t>(kind.n), '\0');
                EXPECT_EQ(std::string(reinterpret_cast<char*>(pixels), static_cast<std::size_t>(kind.n)),
                          whole.substr(kind.pixelOffset));
                // Only the 8-bit loader sets a palette.
                if (palette) {
                    EXPECT_EQ(std::string(reinterpret_cast<char*>(palette), 768), whole.substr(32, 768));
                }
            }
            std::free(palette);
            std::free(pixels);
        }
        // Both outcomes must occur: some damaged streams stop with gzread, and not every file
        // does.
        EXPECT_GT(stopped, 0);
        EXPECT_LT(stopped, count);
    }
}

}  // namespace
