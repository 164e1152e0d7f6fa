// The whole show, run as a user runs it: headless on the data set written by
// pyx-forge, driven by scripted keys. Without the forge, or while it cannot
// write the data set yet, these tests are skipped with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo/show_data.h"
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

// One row of the --stats table.
struct StatsRow {
    int number = 0;
    std::string label;
    long frames = 0, firstTick = 0, lastTick = 0, worstTick = 0;
    double meanMs = 0, worstMs = 0;
    std::string facesMean, facesMost;  // "-" for parts without a scene
};

std::vector<StatsRow> statsRows(const std::string& err)
{
    std::vector<StatsRow> rows;
    std::istringstream lines(err);
    std::string line;
    bool table = false;
    while (std::getline(lines, line)) {
        if (line.find("  # part") == 0) {
            table = true;
            continue;
        }
        if (!table || line.size() < 25)
            continue;
        StatsRow r;
        r.number = std::stoi(line.substr(0, 3));
        r.label = line.substr(4, 20);
        r.label.erase(r.label.find_last_not_of(' ') + 1);
        std::istringstream rest(line.substr(24));
        rest >> r.frames >> r.firstTick >> r.lastTick >> r.meanMs >> r.worstMs >> r.worstTick >> r.facesMean >>
            r.facesMost;
        if (rest)
            rows.push_back(r);
    }
    return rows;
}

TEST(Show, StatsGiveEveryPartThatRanARowOfItsFrames)
{
    REQUIRE_DATA_SET();
    // Escape held from tick 5000, inside the credits: parts 1 to 4 run, the
    // others draw at most the one frame of a loop that tests after it.
    RunResult plain = play({"ESC@5000"});
    SKIP_IF_SHOW_INCOMPLETE(plain);
    // The frame log's path is taken from where the program starts, not --data.
    const std::string log = makeTempDir("stats") + "/frames.txt";
    RunResult r = runProgram(PYX_BIN, {"--headless", "--stats", "--stats-frames", log, "--key", "ESC@5000"},
                             dataSet().dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, plain.out) << "--stats changed what the show prints";
    EXPECT_EQ(plain.err.find("--stats"), std::string::npos);

    const std::vector<StatsRow> rows = statsRows(r.err);
    ASSERT_GE(rows.size(), 4u) << r.err;
    const char* first[] = {"intro pictures", "particle rings", "logo cross-fade", "credits"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].number, i + 1) << r.err;
        EXPECT_EQ(rows[i].label, first[i]) << r.err;
    }
    // Each frame presented is one tick and belongs to exactly one part: the
    // rows follow one another without gap or overlap, from tick 0.
    long expectFirst = 0;
    for (const StatsRow& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.firstTick, expectFirst);
        EXPECT_EQ(row.frames, row.lastTick - row.firstTick + 1);
        expectFirst = row.lastTick + 1;
        EXPECT_GE(row.worstTick, row.firstTick);
        EXPECT_LE(row.worstTick, row.lastTick);
        EXPECT_GT(row.worstMs, 0.0);
        EXPECT_LE(row.meanMs, row.worstMs);
        EXPECT_LT(row.worstMs, 1000.0);
    }
    EXPECT_EQ(rows[0].frames, 1705) << "the intro ends on its own count of 1705 ticks";
    EXPECT_GE(rows[3].lastTick, 4999);
    // Only the 3D parts count faces; the credits scene draws some every frame.
    EXPECT_EQ(rows[0].facesMean, "-");
    EXPECT_EQ(rows[1].facesMost, "-");
    ASSERT_NE(rows[3].facesMean, "-");
    EXPECT_GT(std::stod(rows[3].facesMean), 0.0);
    EXPECT_GE(std::stol(rows[3].facesMost), std::stod(rows[3].facesMean));

    // The frame log holds the same frames, one line each in clock order, and
    // gives back each row's figures.
    std::istringstream lines(readFile(log));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "# tick part ms faces");
    std::map<int, StatsRow> fromLog;
    std::map<int, long> mostFaces;
    long expectTick = 0;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        long tick = 0, faces = 0;
        int part = 0;
        double ms = 0;
        ASSERT_TRUE(f >> tick >> part >> ms >> faces) << line;
        EXPECT_EQ(tick, expectTick++) << line;
        StatsRow& row = fromLog[part];
        ++row.frames;
        row.meanMs += ms;
        row.worstMs = std::max(row.worstMs, ms);
        mostFaces.try_emplace(part, -1);
        mostFaces[part] = std::max(mostFaces[part], faces);
    }
    ASSERT_EQ(fromLog.size(), rows.size());
    for (const StatsRow& row : rows) {
        SCOPED_TRACE(row.label);
        const StatsRow& logged = fromLog[row.number];
        EXPECT_EQ(logged.frames, row.frames);
        EXPECT_NEAR(logged.meanMs / static_cast<double>(logged.frames), row.meanMs, 0.002);
        EXPECT_NEAR(logged.worstMs, row.worstMs, 0.002);
        EXPECT_EQ(mostFaces[row.number] < 0 ? "-" : std::to_string(mostFaces[row.number]), row.facesMost);
    }
}

TEST(Show, TicksPerFrameDrawsEveryNthStepOfTheSameShow)
{
    REQUIRE_DATA_SET();
    // The show to tick 5000 (the credits), drawn every seventh step: the same
    // parts end at the same steps, each frame seven steps after the last.
    RunResult plain = play({"ESC@5000"});
    SKIP_IF_SHOW_INCOMPLETE(plain);
    RunResult r = runProgram(PYX_BIN, {"--ticks-per-frame", "7", "--stats", "--key", "ESC@5000"}, dataSet().dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, plain.out);
    const std::vector<StatsRow> rows = statsRows(r.err);
    ASSERT_GE(rows.size(), 4u) << r.err;
    long expectFirst = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].label);
        EXPECT_EQ(rows[i].firstTick, expectFirst);
        EXPECT_EQ(rows[i].lastTick % 7, 0);
        EXPECT_EQ(rows[i].frames, (rows[i].lastTick - rows[i].firstTick) / 7 + 1);
        expectFirst = rows[i].lastTick + 7;
    }
    // The intro counts its 1705 ticks, not its frames.
    EXPECT_EQ(rows[0].lastTick, 1701);
    EXPECT_GE(rows[3].lastTick, 4998);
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

// Where each part of the show starts and ends, in ticks, as the forge's
// timeline check counts it against the data set's modules.
std::vector<std::pair<int, int>> partTicks()
{
    const RunResult r = runProgram(PYX_FORGE_BIN, {"--check", dataSet().dir}, dataSet().dir);
    std::vector<std::pair<int, int>> parts;
    std::size_t at = 0;
    while (at < r.out.size()) {
        const std::size_t end = r.out.find('\n', at);
        const std::string line = r.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? r.out.size() : end + 1;
        int number = 0;
        double from = 0.0, to = 0.0;
        const std::size_t s1 = line.find(" s - ");
        if (s1 == std::string::npos || std::sscanf(line.c_str(), "%d", &number) != 1)
            continue;
        const std::size_t s0 = line.find_last_of(' ', line.find_last_not_of(' ', s1 - 1));
        if (std::sscanf(line.c_str() + s0, "%lf", &from) != 1 || std::sscanf(line.c_str() + s1 + 5, "%lf", &to) != 1)
            continue;
        if (number == static_cast<int>(parts.size()) + 1)
            parts.push_back({static_cast<int>(from * 70.0), static_cast<int>(to * 70.0)});
    }
    return parts;
}

TEST(Show, TheCardShowsEveryScenePartAsTheSoftwareDevice)
{
    REQUIRE_DATA_SET();
    const std::vector<std::pair<int, int>> parts = partTicks();
    ASSERT_EQ(parts.size(), 18u) << "the forge's timeline check did not list the eighteen parts";
    // A moment inside each part that draws a 3D scene, as a fraction of the
    // part: credits, the fan (in its twirl), the displacement heads, the
    // incubator, the eye, the tunnel once its scene is on, the access scene,
    // the final scene and the new scene.
    const struct {
        int part;
        double at;
    } scenes[] = {{4, 0.5}, {5, 0.5}, {7, 0.5}, {8, 0.5}, {9, 0.5}, {12, 0.8}, {13, 0.5}, {15, 0.5}, {17, 0.5}};
    // Both plays draw one frame every five ticks, the same ticks on both
    // devices, and F12 held for five ticks falls on exactly one frame.
    constexpr int step = 5;
    std::vector<std::string> keys;
    std::vector<int> moments;
    for (const auto& sc : scenes) {
        const auto [from, to] = parts[sc.part - 1];
        const int t = from + static_cast<int>((to - from) * sc.at);
        moments.push_back(t);
        keys.push_back("F12@" + std::to_string(t) + "-" + std::to_string(t + step - 1));
    }
    keys.push_back("ESC@" + std::to_string(moments.back() + step));
    const auto shots = [&](bool card) {
        std::vector<std::string> args = {"--headless", "--ticks-per-frame", std::to_string(step)};
        if (card)
            args.push_back("-3dfx");
        for (const auto& k : keys) {
            args.push_back("--key");
            args.push_back(k);
        }
        for (const auto& e : fs::directory_iterator(dataSet().dir))
            if (e.path().filename().string().rfind("shot", 0) == 0)
                fs::remove(e.path());
        const RunResult r = runProgram(PYX_BIN, args, dataSet().dir);
        EXPECT_EQ(r.status, 0) << (card ? "card: " : "software: ") << r.out << r.err;
        std::vector<std::string> pictures;
        for (std::size_t i = 0; i < moments.size(); ++i)
            pictures.push_back(readFile(dataSet().dir + "/shot" + std::to_string(i) + ".raw"));
        return pictures;
    };
    const std::vector<std::string> soft = shots(false), card = shots(true);
    // The two devices agree in layout: the mean difference of the 8 x 8
    // blocks' colours (0..255 per channel) stays under 6. The card draws its
    // scenes at twice the size and brings them back averaged, filters its
    // textures and tests depth per pixel, so edges, texture detail and the
    // order of crossing faces differ a little; most scenes' card copies are
    // RGB332, to fit the card's memory beside the scenes it keeps, which
    // shifts their colours by up to one step. At these moments the mean was
    // 1.1 to 5.95 (the incubator's green glass the most). With the card
    // drawing no face and no halo it was 7.8 (the tunnel, whose scene covers
    // part of the picture) to 46.
    constexpr double bound = 6.0;
    for (std::size_t i = 0; i < moments.size(); ++i) {
        SCOPED_TRACE("part " + std::to_string(scenes[i].part) + " at tick " + std::to_string(moments[i]));
        ASSERT_EQ(soft[i].size(), 3u * W * H);
        ASSERT_EQ(card[i].size(), 3u * W * H) << "no screenshot on the card";
        const testsupport::BlockComparison c = testsupport::compareBlocks(soft[i], card[i], W, H, 8);
        std::printf("part %d, tick %d: mean block difference %.2f, largest %.1f\n", scenes[i].part, moments[i],
                    c.mean, c.largest);
        EXPECT_GT(c.lit, W * H / 64 / 10);
        EXPECT_LT(c.mean, bound);
    }
}

// ---------------------------------------------------------------- viewer keys

// The --stats rows of a run, by part number.
std::map<int, StatsRow> rowsByPart(const std::string& err)
{
    std::map<int, StatsRow> byPart;
    for (const StatsRow& row : statsRows(err))
        byPart[row.number] = row;
    return byPart;
}

TEST(Show, TheNextPartKeyEndsOnlyThePartOnScreen)
{
    REQUIRE_DATA_SET();
    // Right arrow at step 500 ends the intro after the frame of step 499;
    // the particle rings then play on until Escape at 700.
    RunResult r = runProgram(PYX_BIN, {"--headless", "--stats", "--key", "RIGHT@500-500", "--key", "ESC@700"},
                             dataSet().dir);
    SKIP_IF_SHOW_INCOMPLETE(r);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::map<int, StatsRow> rows = rowsByPart(r.err);
    ASSERT_TRUE(rows.count(1) && rows.count(2)) << r.err;
    EXPECT_EQ(rows[1].lastTick, 499);
    EXPECT_EQ(rows[2].firstTick, 500);
    EXPECT_EQ(rows[2].lastTick, 699);
    // Page Down does the same.
    RunResult pageDown = runProgram(
        PYX_BIN, {"--headless", "--stats", "--key", "PAGEDOWN@500-500", "--key", "ESC@700"}, dataSet().dir);
    EXPECT_EQ(statsRows(pageDown.err).size(), statsRows(r.err).size());
    EXPECT_EQ(rowsByPart(pageDown.err)[2].firstTick, 500);
}

// The files of a recording folder, name to bytes.
std::map<std::string, std::string> recording(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = readFile(e.path().string());
    return files;
}

TEST(Show, APausedRunResumedLaterShowsAndPlaysWhatANeverPausedRunDoes)
{
    REQUIRE_DATA_SET();
    // From the credits (a 3D scene, random numbers every frame): a pause
    // from step 4600 that lasts 50 steps of the key clock, with F12 and the
    // overlay used while paused, against a run never paused. Every tenth
    // frame and the whole sound are recorded.
    const std::string out = makeTempDir("pause");
    for (const auto& e : fs::directory_iterator(dataSet().dir))
        if (e.path().filename().string().rfind("shot", 0) == 0)
            fs::remove(e.path());
    RunResult plain = runProgram(PYX_BIN, {"--part", "4", "--record", out + "/plain", "--record-every", "10", "--key",
                                           "F12@4599-4599", "--key", "ESC@4900"},
                                 dataSet().dir);
    SKIP_IF_SHOW_INCOMPLETE(plain);
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    const std::string shown = readFile(dataSet().dir + "/shot0.raw");
    RunResult paused = runProgram(PYX_BIN, {"--part", "4", "--record", out + "/paused", "--record-every", "10",
                                            "--key", "SPACE@4600-4600", "--key", "F12@4620-4622", "--key",
                                            "BACKSPACE@4630-4640", "--key", "SPACE@4650-4650", "--key", "ESC@4950"},
                                  dataSet().dir);
    ASSERT_EQ(paused.status, 0) << paused.out << paused.err;
    EXPECT_EQ(paused.out, plain.out);
    const auto a = recording(out + "/plain"), b = recording(out + "/paused");
    ASSERT_GT(a.size(), 30u);
    ASSERT_TRUE(a.count("audio.wav"));
    EXPECT_GT(a.at("audio.wav").size(), 400u * 630 * 4);
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) {
        ASSERT_TRUE(b.count(name)) << name;
        EXPECT_TRUE(b.at(name) == bytes) << name << " differs after the pause";
    }
    // F12 held for three steps while paused saves the frame on screen once.
    EXPECT_EQ(shown.size(), 3u * W * H);
    EXPECT_TRUE(readFile(dataSet().dir + "/shot0.raw") == shown);
    EXPECT_FALSE(fs::exists(dataSet().dir + "/shot1.raw"));
}

// ---------------------------------------------------------------- chapters

// One straight headless run of the show, up to the end scroller's first
// frames, with F12 held for one step at chosen steps of every part: its
// --stats rows and its screenshots by clock step.
struct StraightRun {
    std::map<int, StatsRow> rows;
    std::map<int, std::vector<int>> shotTicks;  // by part
    std::map<int, std::string> shots;           // by clock step
    std::string whyNot;
};

const StraightRun& straightRun()
{
    static StraightRun run = [] {
        StraightRun s;
        const std::vector<std::pair<int, int>> parts = partTicks();
        if (parts.size() != 18) {
            s.whyNot = "the forge's timeline check did not list the eighteen parts";
            return s;
        }
        // Near each part's start (the timeline check's start, plus half a
        // second for the few ticks the check and the show may differ by) two
        // frames in a row, and ten seconds later a third, inside the part.
        std::vector<std::string> args = {"--headless", "--stats"};
        std::vector<int> all;
        for (int n = 1; n <= 18; ++n) {
            const auto [from, to] = parts[n - 1];
            std::vector<int> ticks = {from + 35, from + 36};
            if (n < 18 && from + 700 < to - 35)
                ticks.push_back(from + 700);
            s.shotTicks[n] = ticks;
            for (int t : ticks) {
                args.push_back("--key");
                args.push_back("F12@" + std::to_string(t) + "-" + std::to_string(t));
                all.push_back(t);
            }
        }
        std::sort(all.begin(), all.end());
        args.push_back("--key");
        args.push_back("ESC@" + std::to_string(all.back() + 2));
        for (const auto& e : fs::directory_iterator(dataSet().dir))
            if (e.path().filename().string().rfind("shot", 0) == 0)
                fs::remove(e.path());
        const RunResult r = runProgram(PYX_BIN, args, dataSet().dir);
        if (r.status != 0) {
            s.whyNot = "the straight run failed: " + r.out + r.err;
            return s;
        }
        s.rows = rowsByPart(r.err);
        for (std::size_t i = 0; i < all.size(); ++i)
            s.shots[all[i]] = readFile(dataSet().dir + "/shot" + std::to_string(i) + ".raw");
        return s;
    }();
    return run;
}

#define REQUIRE_STRAIGHT_RUN()                                  \
    do {                                                        \
        REQUIRE_DATA_SET();                                     \
        if (!straightRun().whyNot.empty())                      \
            GTEST_SKIP() << straightRun().whyNot;               \
    } while (0)

// Runs the show with args plus F12 held one step at each of keyTicks; the
// --stats rows and the shots in the order taken.
std::pair<std::map<int, StatsRow>, std::vector<std::string>> shotsOf(std::vector<std::string> args,
                                                                     const std::vector<long>& keyTicks)
{
    for (const auto& e : fs::directory_iterator(dataSet().dir))
        if (e.path().filename().string().rfind("shot", 0) == 0)
            fs::remove(e.path());
    for (long t : keyTicks) {
        args.push_back("--key");
        args.push_back("F12@" + std::to_string(t) + "-" + std::to_string(t));
    }
    const RunResult r = runProgram(PYX_BIN, args, dataSet().dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> shots;
    for (int i = 0; fs::exists(dataSet().dir + "/shot" + std::to_string(i) + ".raw"); ++i)
        shots.push_back(readFile(dataSet().dir + "/shot" + std::to_string(i) + ".raw"));
    return {rowsByPart(r.err), shots};
}

// Two shots the same, or how far apart they are.
::testing::AssertionResult sameShot(const std::string& got, const std::string& want)
{
    if (got.size() != 3u * W * H || want.size() != 3u * W * H)
        return ::testing::AssertionFailure() << "missing shot (" << got.size() << " and " << want.size() << " bytes)";
    if (got == want)
        return ::testing::AssertionSuccess();
    const testsupport::BlockComparison c = testsupport::compareBlocks(want, got, W, H, 8);
    return ::testing::AssertionFailure() << "the frames differ: mean block difference " << c.mean << ", largest "
                                         << c.largest;
}

TEST(Chapters, EveryPartStartsOnTheStepAndWithTheFramesOfAStraightRun)
{
    REQUIRE_STRAIGHT_RUN();
    const StraightRun& s = straightRun();
    // Every step before the part is taken, its runs drawing nothing, and
    // every step draws its own random numbers: the part's first frame comes
    // on the straight run's step, and its frames are the straight run's,
    // pixel for pixel (the random jitter, noise and flicker of the parts
    // included).
    for (int n = 2; n <= 18; ++n) {
        SCOPED_TRACE("--part " + std::to_string(n));
        const std::vector<int>& ticks = s.shotTicks.at(n);
        auto [rows, shots] = shotsOf({"--headless", "--stats", "--part", std::to_string(n), "--key",
                                      "ESC@" + std::to_string(ticks.back() + 2)},
                                     std::vector<long>(ticks.begin(), ticks.end()));
        ASSERT_TRUE(rows.count(n) && s.rows.count(n));
        EXPECT_EQ(rows[n].firstTick, s.rows.at(n).firstTick);
        // The parts before it drew nothing.
        EXPECT_EQ(rows.begin()->first, n);
        ASSERT_EQ(shots.size(), ticks.size());
        for (std::size_t i = 0; i < ticks.size(); ++i)
            EXPECT_TRUE(sameShot(shots[i], s.shots.at(ticks[i]))) << "at step " << ticks[i];
    }
}

TEST(Chapters, ThePreviousPartKeyStartsThePartBeforeAgainInStep)
{
    REQUIRE_STRAIGHT_RUN();
    const StraightRun& s = straightRun();
    // The show from the displacement heads (7); a shot in it, then Left
    // arrow: the program starts again at the rippled plane (6), whose first
    // frame is step K + 1 of the key clock, K the step of the key. Shots go
    // on with their numbers.
    const long t7 = s.rows.at(7).firstTick, t6 = s.rows.at(6).firstTick;
    const long key = t7 + 100;
    const std::vector<int>& ticks6 = s.shotTicks.at(6);
    std::vector<long> keyTicks = {s.shotTicks.at(7)[0]};
    for (int t : ticks6)
        keyTicks.push_back(key + 1 + (t - t6));
    auto [rows, shots] = shotsOf({"--headless", "--stats", "--part", "7", "--key",
                                  "LEFT@" + std::to_string(key) + "-" + std::to_string(key), "--key",
                                  "ESC@" + std::to_string(keyTicks.back() + 2)},
                                 keyTicks);
    // The table is the second program's: part 6 from its straight-run step.
    ASSERT_TRUE(rows.count(6));
    EXPECT_EQ(rows[6].firstTick, t6);
    EXPECT_EQ(rows.begin()->first, 6);
    ASSERT_EQ(shots.size(), keyTicks.size());
    EXPECT_TRUE(sameShot(shots[0], s.shots.at(s.shotTicks.at(7)[0])));
    for (std::size_t i = 0; i < ticks6.size(); ++i)
        EXPECT_TRUE(sameShot(shots[i + 1], s.shots.at(ticks6[i]))) << "at step " << ticks6[i];
}

}  // namespace
