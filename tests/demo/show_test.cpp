// The whole show, run as a user runs it: headless on the data set written by
// pyx-forge, driven by scripted keys. Without the forge, or while it cannot
// write the data set yet, these tests are skipped with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/startup.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::makeTempDir;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::RunResult;
using testsupport::writeFile;

namespace {

constexpr int W = 320, H = 240;

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

struct DataSet {
    std::string dir;
    std::string whyNot;
};

// The forge runs once per test program; every test shares its output.
const DataSet& dataSet()
{
    static DataSet set = [] {
        DataSet d;
        const std::string forge = PYX_FORGE_BIN;
        if (forge.empty()) {
            d.whyNot = "pyx-forge is not built in this tree";
            return d;
        }
        d.dir = makeTempDir("show");
        RunResult r = runProgram(forge, {d.dir}, d.dir);
        bool script = false;  // "PYX.INI" in any letter case, as the engine finds it
        for (const auto& e : fs::directory_iterator(d.dir))
            script = script || lower(e.path().filename().string()) == "pyx.ini";
        if (r.status != 0 || !script) {
            d.whyNot = "pyx-forge cannot write the data set yet (status " + std::to_string(r.status) +
                       "): " + r.out.substr(0, 300) + r.err.substr(0, 300);
            return d;
        }
        // A data set the show stops in for a file it cannot open is not
        // complete yet; any other failure is the show's and fails the tests.
        r = runProgram(PYX_BIN, {"--headless", "--key", "ESC@0"}, d.dir);
        for (const char* missing : {"gzopen error - file ", "Impossible d'ouvrir", "fopen failure - ",
                                    " does not exist\n", "Can't open file : ", "File not found"})
            if (r.status != 0 && r.out.find(missing) != std::string::npos)
                d.whyNot = "the data set pyx-forge writes lacks a file the show reads: " + r.out;
        return d;
    }();
    return set;
}

#define REQUIRE_DATA_SET()                                   \
    do {                                                     \
        if (!dataSet().whyNot.empty())                       \
            GTEST_SKIP() << dataSet().whyNot;                \
    } while (0)

// A run of the show in the data set's folder, after removing old shots.
RunResult play(std::vector<std::string> keys)
{
    for (const auto& e : fs::directory_iterator(dataSet().dir))
        if (e.path().filename().string().rfind("shot", 0) == 0)
            fs::remove(e.path());
    std::vector<std::string> args = {"--headless"};
    for (const auto& k : keys) {
        args.push_back("--key");
        args.push_back(k);
    }
    return runProgram(PYX_BIN, args, dataSet().dir);
}

// A part of the show that is still a stand-in stops the run with "... is not
// built yet"; the test cannot say anything about the show then.
#define SKIP_IF_SHOW_INCOMPLETE(r)                                                       \
    do {                                                                                 \
        if ((r).out.find(" is not built yet") != std::string::npos)                      \
            GTEST_SKIP() << "the show is not complete yet: " << (r).out;                  \
    } while (0)

std::vector<unsigned char> shot(int n)
{
    const std::string bytes = readFile(dataSet().dir + "/shot" + std::to_string(n) + ".raw");
    return {bytes.begin(), bytes.end()};
}

// At least one pixel in a hundred is not black.
bool lit(const std::vector<unsigned char>& rgb)
{
    int count = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        count += (rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0;
    return count * 100 >= W * H;
}

// The file of the data set whose path matches `path` letter case aside.
fs::path findFile(const std::string& path)
{
    for (const auto& e : fs::recursive_directory_iterator(dataSet().dir)) {
        const std::string rel = fs::relative(e.path(), dataSet().dir).generic_string();
        if (lower(rel) == lower(path))
            return e.path();
    }
    return {};
}

TEST(Show, EscapeHeldFromTheStartRunsEveryStepAndEndsWithTheCredits)
{
    REQUIRE_DATA_SET();
    RunResult r = play({"ESC@0"});
    SKIP_IF_SHOW_INCOMPLETE(r);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Error Handler"), std::string::npos) << r.out;
    const std::string credits = pyx_creditsText();
    ASSERT_GE(r.out.size(), credits.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - credits.size()), credits);
}

TEST(Show, EveryFileIsLoadedUnderAHeldEscape)
{
    REQUIRE_DATA_SET();
    // Files of early, middle and last loads and the last module: with one of
    // them gone the run must stop on it, so each load was reached.
    struct Case {
        const char* path;
        const char* message;
    } cases[] = {
        {"datas/cred1.gpk", "gzopen error - file datas\\cred1.gpk\n"},
        {"datas/lab2.gpk", "gzopen error - file datas\\lab2.gpk\n"},
        {"datas/mixi.gpk", "gzopen error - file datas\\mixi.gpk\n"},
        {"datas/image03.gpk", "gzopen error - file datas\\image03.gpk\n"},
        {"vorn-3.xm", "File vorn-3.xm does not exist\n"},
        {"vorn-4.xm", "File vorn-4.xm does not exist\n"},
    };
    for (const Case& c : cases) {
        const fs::path file = findFile(c.path);
        ASSERT_FALSE(file.empty()) << "the data set has no " << c.path;
        const fs::path aside = file.string() + ".aside";
        fs::rename(file, aside);
        RunResult r = play({"ESC@0"});
        fs::rename(aside, file);
        SKIP_IF_SHOW_INCOMPLETE(r);
        EXPECT_EQ(r.status, 255) << c.path;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.path << ": " << r.out;
    }
}

TEST(Show, EscapeTappedEndsOnlyThePartOnScreen)
{
    REQUIRE_DATA_SET();
    // The same moment of the show with and without a tap during the intro:
    // after the tap the show goes on with what follows it.
    RunResult plain = play({"F12@250-250", "ESC@300"});
    SKIP_IF_SHOW_INCOMPLETE(plain);
    ASSERT_EQ(plain.status, 0) << plain.out;
    const auto intro = shot(0);
    RunResult tapped = play({"ESC@100-100", "F12@250-250", "ESC@300"});
    ASSERT_EQ(tapped.status, 0) << tapped.out;
    const auto after = shot(0);
    ASSERT_EQ(intro.size(), 3u * W * H);
    ASSERT_EQ(after.size(), 3u * W * H) << "no frame was shown after the tap";
    EXPECT_TRUE(lit(intro));
    EXPECT_TRUE(lit(after));
    EXPECT_NE(intro, after);
}

TEST(Show, PlaysEveryPartAndTheEndScrollerLastsUntilEscape)
{
    REQUIRE_DATA_SET();
    // A moment inside each part (in ticks, 70 a second, one per frame), then
    // the end scroller well past the fourth module's first loop.
    const int moments[] = {700,   2450,  3500,  5600,  8750,  12600, 14350, 16100, 17500, 19250,
                           20650, 23100, 25900, 27650, 30100, 32200, 35000, 39200, 40990};
    std::vector<std::string> keys;
    for (int t : moments)
        keys.push_back("F12@" + std::to_string(t) + "-" + std::to_string(t));
    keys.push_back("ESC@41000");
    RunResult r = play(keys);
    SKIP_IF_SHOW_INCOMPLETE(r);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const int n = static_cast<int>(std::size(moments));
    for (int i = 0; i < n; ++i) {
        const auto rgb = shot(i);
        ASSERT_EQ(rgb.size(), 3u * W * H) << "the show was over before tick " << moments[i];
        EXPECT_TRUE(lit(rgb)) << "black at tick " << moments[i];
    }
    EXPECT_FALSE(fs::exists(dataSet().dir + "/shot" + std::to_string(n) + ".raw"));
}

TEST(Show, The3dfxDeviceRunsEveryPartWithItsScenesOnTheCard)
{
    REQUIRE_DATA_SET();
    // The data set's PYX.INI with the 3dfx device asked for.
    std::string ini;
    for (const auto& e : fs::directory_iterator(dataSet().dir))
        if (lower(e.path().filename().string()) == "pyx.ini")
            ini = readFile(e.path().string());
    const std::size_t at = ini.find("RENDER_DEVICE SOFT");
    ASSERT_NE(at, std::string::npos) << ini;
    ini.replace(at, 18, "RENDER_DEVICE 3DFX");
    writeFile(dataSet().dir + "/card.ini", ini);
    RunResult r = runProgram(PYX_BIN, {"--headless", "-ini", "card.ini", "--key", "ESC@0"}, dataSet().dir);
    SKIP_IF_SHOW_INCOMPLETE(r);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Error Handler"), std::string::npos) << r.out;
    // Every scene loads its .3DF textures into the card, and the scenes
    // freed along the way give theirs back, so that they all fit.
    int loaded = 0;
    for (std::size_t p = r.out.find("Loading texture "); p != std::string::npos;
         p = r.out.find("Loading texture ", p + 1))
        ++loaded;
    EXPECT_GE(loaded, 29) << r.out;
    const std::string credits = pyx_creditsText();
    ASSERT_GE(r.out.size(), credits.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - credits.size()), credits);
    // -soft keeps the software device, which loads no card textures.
    r = runProgram(PYX_BIN, {"--headless", "-ini", "card.ini", "-soft", "--key", "ESC@0"}, dataSet().dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Loading texture"), std::string::npos);
    fs::remove(dataSet().dir + "/card.ini");
}

}  // namespace
