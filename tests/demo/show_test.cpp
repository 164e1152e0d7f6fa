// The whole show, run as a user runs it: headless on the data set written by
// pyx-forge, driven by scripted keys. Without the forge, or while it cannot
// write the data set yet, these tests are skipped with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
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

// Times the show is started at (--start), each inside a part: a fraction of
// the part on the forge's timeline, or 1 for its last second (40 steps
// before its end there). Each case is written as seconds or as
// minutes:seconds. Chosen where a frame depends on the frames before it or
// on how many random numbers they drew.
struct StartCase {
    int part;
    double at;
    bool minutes;
};
const StartCase startCases[] = {
    {2, 0.55, false},  // particle rings: each frame blends into the one before
    {4, 1.0, true},    // credits: a random shift on the credit frames
    {5, 0.7, false},   // fan: flashes drawn over the last plain frame
    {8, 0.85, true},   // incubator: the greetings move on frame by frame
    {12, 1.0, false},  // tunnel: each frame reads the step the one before set
    {13, 0.5, true},   // access
    {15, 0.6, false},  // final
    {16, 1.0, true},   // intro part 4: noise drawn pixel by pixel
    {18, 0.4, false},  // end scroller
};

// J and L: the show started at a fraction of a part, the key ten steps in;
// the program starts again 700 steps before or after the key's step (or at
// the show's start when that is nearer).
struct JumpCase {
    const char* key;
    int part;
    double at;
    int seconds;  // the show started at this time instead, when above 0
};
const JumpCase jumpCases[] = {
    {"J", 7, 0.3, 0},   // back into the rippled plane
    {"L", 11, 0.4, 0},  // on inside the sphere
    {"J", 0, 0.0, 3},   // from 3 s: back to the show's start
};

// M: the show started inside the eye (at this fraction), muted 10 steps in
// and heard again 20 steps later.
constexpr double kMutedAt = 0.5;

long stepOfFraction(const std::pair<int, int>& part, double at)
{
    return at >= 1.0 ? part.second - 40 : part.first + static_cast<long>((part.second - part.first) * at);
}

long jumpStart(const JumpCase& c, const std::vector<std::pair<int, int>>& parts)
{
    return c.seconds > 0 ? c.seconds * 70L : stepOfFraction(parts[c.part - 1], c.at);
}

long jumpTarget(const JumpCase& c, long keyStep)
{
    return std::max(keyStep + (std::string(c.key) == "L" ? 700 : -700), 0L);
}

// One straight headless run of the show, recorded, up to the end scroller's
// first frames, with F12 held for one step at chosen steps of every part and
// of the cases above: its --stats rows, its screenshots by clock step and
// its sound.
struct StraightRun {
    std::map<int, StatsRow> rows;
    std::map<int, std::vector<int>> shotTicks;  // by part
    std::map<int, std::string> shots;           // by clock step
    std::vector<long> startSteps;               // of startCases
    std::vector<long> jumpStarts;               // of jumpCases
    long mutedStart = 0;
    std::string audio;  // from step 0: 630 frames of 16-bit stereo a step
    std::string whyNot;
};

constexpr std::size_t kStepBytes = 630 * 4;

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
        const std::string recording = makeTempDir("straight") + "/run";
        std::vector<std::string> args = {"--headless", "--stats", "--record", recording, "--record-every",
                                         "1000000"};
        std::vector<int> all;
        for (int n = 1; n <= 18; ++n) {
            const auto [from, to] = parts[n - 1];
            std::vector<int> ticks = {from + 35, from + 36};
            if (n < 18 && from + 700 < to - 35)
                ticks.push_back(from + 700);
            s.shotTicks[n] = ticks;
            all.insert(all.end(), ticks.begin(), ticks.end());
        }
        // The first frame of each start case and the frame two steps on.
        for (const StartCase& c : startCases) {
            s.startSteps.push_back(stepOfFraction(parts[c.part - 1], c.at));
            all.push_back(static_cast<int>(s.startSteps.back()));
            all.push_back(static_cast<int>(s.startSteps.back()) + 2);
        }
        // Each jump case's frame before the key, and the first frame after
        // the jump and the one two steps on.
        for (const JumpCase& c : jumpCases) {
            s.jumpStarts.push_back(jumpStart(c, parts));
            const long key = s.jumpStarts.back() + 10, target = jumpTarget(c, key);
            for (long t : {s.jumpStarts.back() + 5, target, target + 2})
                all.push_back(static_cast<int>(t));
        }
        s.mutedStart = stepOfFraction(parts[8], kMutedAt);
        all.push_back(static_cast<int>(s.mutedStart + 20));
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        for (int t : all) {
            args.push_back("--key");
            args.push_back("F12@" + std::to_string(t) + "-" + std::to_string(t));
        }
        args.push_back("--key");
        // Past the last shot, by the sound the start cases compare.
        args.push_back("ESC@" + std::to_string(all.back() + 45));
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
        const std::string wav = readFile(recording + "/audio.wav");
        if (wav.size() < 44 + static_cast<std::size_t>(all.back() + 45) * kStepBytes) {
            s.whyNot = "the straight run recorded " + std::to_string(wav.size()) + " bytes of sound";
            return s;
        }
        s.audio = wav.substr(44);
        fs::remove_all(recording);
        return s;
    }();
    return run;
}

// The straight run's sound from step `from`, `steps` steps of it.
std::string straightAudio(long from, long steps)
{
    return straightRun().audio.substr(static_cast<std::size_t>(from) * kStepBytes,
                                      static_cast<std::size_t>(steps) * kStepBytes);
}

// A recording's sound, its first `steps` steps.
std::string recordedAudio(const std::string& dir, long steps)
{
    const std::string wav = readFile(dir + "/audio.wav");
    return wav.size() < 44 ? std::string() : wav.substr(44, static_cast<std::size_t>(steps) * kStepBytes);
}

// A time the show takes with --start: seconds, or minutes:seconds, with two
// decimals (within a third of a step of the step, so it rounds back to it).
std::string startTime(long step, bool minutes)
{
    char text[32];
    const long hundredths = std::lround(static_cast<double>(step) * 100.0 / 70.0);
    if (minutes)
        std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    else
        std::snprintf(text, sizeof text, "%ld.%02ld", hundredths / 100, hundredths % 100);
    return text;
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

// ---------------------------------------------------------------- --start

TEST(Chapters, AStartTimeShowsAndPlaysWhatAStraightRunDoesFromItsStep)
{
    REQUIRE_STRAIGHT_RUN();
    const StraightRun& s = straightRun();
    // Every step before the time is taken, frames passed over drawing the
    // same random numbers and keeping the same counters, the last second
    // drawn unseen, the music heard there rendered from its start: the first
    // frame comes on the straight run's step and is its frame, pixel for
    // pixel, as is the frame two steps on, and the sound from there is its
    // sound, sample for sample.
    constexpr long kSteps = 40;
    for (std::size_t i = 0; i < std::size(startCases); ++i) {
        const StartCase& c = startCases[i];
        const long t = s.startSteps[i];
        const std::string time = startTime(t, c.minutes);
        SCOPED_TRACE("--start " + time + " (step " + std::to_string(t) + ", part " + std::to_string(c.part) + ")");
        // The case lies where it is meant to in the straight run.
        ASSERT_TRUE(s.rows.count(c.part));
        ASSERT_GE(t, s.rows.at(c.part).firstTick);
        ASSERT_LE(t + 2, s.rows.at(c.part).lastTick);
        if (c.at >= 1.0) {
            ASSERT_LT(s.rows.at(c.part).lastTick - t, 70) << "not in the part's last second";
        }
        const std::string out = makeTempDir("start") + "/rec";
        auto [rows, shots] = shotsOf({"--headless", "--stats", "--start", time, "--record", out, "--record-every",
                                      "1000000", "--key", "ESC@" + std::to_string(t + kSteps)},
                                     {t, t + 2});
        // Nothing before the step was drawn.
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.begin()->first, c.part);
        EXPECT_EQ(rows.begin()->second.firstTick, t);
        ASSERT_EQ(shots.size(), 2u);
        EXPECT_TRUE(sameShot(shots[0], s.shots.at(static_cast<int>(t)))) << "the first frame";
        EXPECT_TRUE(sameShot(shots[1], s.shots.at(static_cast<int>(t) + 2))) << "two steps on";
        const std::string sound = recordedAudio(out, kSteps);
        ASSERT_EQ(sound.size(), kSteps * kStepBytes);
        EXPECT_TRUE(sound == straightAudio(t, kSteps)) << "the sound differs from the straight run's";
    }
}

TEST(Chapters, AStartTimePastTheShowsEndStopsWithItsLength)
{
    REQUIRE_STRAIGHT_RUN();
    // The show's end: one pass of the end scroller's text after it starts.
    const long end = straightRun().rows.at(18).firstTick + 3452;
    char length[32];
    const long hundredths = std::lround(end * 100.0 / 70.0);
    std::snprintf(length, sizeof length, "%ld:%02ld.%02ld", hundredths / 6000, hundredths / 100 % 60,
                  hundredths % 100);
    for (const std::string& time : {std::to_string(end / 70 + 2), std::string("99:00")}) {
        const RunResult r = runProgram(PYX_BIN, {"--headless", "--start", time}, dataSet().dir);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "pyx: bad --start (past the show's end, " + std::string(length) + "): " + time + "\n");
    }
    // The end itself is a time of the show.
    const RunResult r = runProgram(PYX_BIN,
                                   {"--headless", "--stats", "--start", startTime(end, true), "--key",
                                    "ESC@" + std::to_string(end + 3)},
                                   dataSet().dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rowsByPart(r.err)[18].firstTick, end);
}

TEST(Chapters, JAndLStartTheShowAgainTenSecondsEarlierOrLaterInStep)
{
    REQUIRE_STRAIGHT_RUN();
    const StraightRun& s = straightRun();
    // The show from a step S; a shot at S + 5, the key at K = S + 10: the
    // program starts again at K -/+ 700 (at least 0), whose first frame is
    // step K + 1 of the key clock; shots go on with their numbers.
    for (std::size_t i = 0; i < std::size(jumpCases); ++i) {
        const JumpCase& c = jumpCases[i];
        const long start = s.jumpStarts[i], key = start + 10, target = jumpTarget(c, key);
        SCOPED_TRACE(std::string(c.key) + " at step " + std::to_string(key) + " to " + std::to_string(target));
        auto [rows, shots] = shotsOf({"--headless", "--stats", "--start", startTime(start, false), "--key",
                                      std::string(c.key) + "@" + std::to_string(key) + "-" + std::to_string(key),
                                      "--key", "ESC@" + std::to_string(key + 5)},
                                     {start + 5, key + 1, key + 3});
        // The table is the second program's: from the target step on.
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.begin()->second.firstTick, target);
        ASSERT_EQ(shots.size(), 3u);
        EXPECT_TRUE(sameShot(shots[0], s.shots.at(static_cast<int>(start + 5)))) << "before the key";
        EXPECT_TRUE(sameShot(shots[1], s.shots.at(static_cast<int>(target)))) << "the first frame after";
        EXPECT_TRUE(sameShot(shots[2], s.shots.at(static_cast<int>(target + 2)))) << "two steps on";
    }
    // L near the end goes to the end, and no further.
    const long end = s.rows.at(18).firstTick + 3452, key = end - 200;
    auto [rows, shots] = shotsOf({"--headless", "--stats", "--start", startTime(key - 10, false), "--key",
                                  "L@" + std::to_string(key) + "-" + std::to_string(key), "--key",
                                  "ESC@" + std::to_string(key + 5)},
                                 {});
    ASSERT_TRUE(rows.count(18));
    EXPECT_EQ(rows[18].firstTick, end);
}

TEST(Chapters, MMutesTheSoundWhileTheShowGoesOn)
{
    REQUIRE_STRAIGHT_RUN();
    const StraightRun& s = straightRun();
    // From the eye: M at steps T + 10 and T + 30. The steps from T + 10 to
    // T + 29 are silent in the recording, as heard; the sound before and
    // after, and every frame, are the straight run's: the music went on.
    const long t = s.mutedStart;
    const std::string out = makeTempDir("muted") + "/rec";
    auto [rows, shots] = shotsOf({"--headless", "--start", startTime(t, false), "--record", out, "--record-every",
                                  "1000000", "--key", "M@" + std::to_string(t + 10) + "-" + std::to_string(t + 10),
                                  "--key", "M@" + std::to_string(t + 30) + "-" + std::to_string(t + 30), "--key",
                                  "ESC@" + std::to_string(t + 60)},
                                 {t + 20});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(sameShot(shots[0], s.shots.at(static_cast<int>(t + 20))));
    const std::string sound = recordedAudio(out, 60);
    ASSERT_EQ(sound.size(), 60 * kStepBytes);
    const std::string heard = straightAudio(t, 60);
    EXPECT_TRUE(sound.substr(0, 10 * kStepBytes) == heard.substr(0, 10 * kStepBytes));
    EXPECT_EQ(sound.substr(10 * kStepBytes, 20 * kStepBytes), std::string(20 * kStepBytes, '\0'));
    EXPECT_NE(heard.substr(10 * kStepBytes, 20 * kStepBytes), std::string(20 * kStepBytes, '\0'))
        << "the straight run is silent there: the case shows nothing";
    EXPECT_TRUE(sound.substr(30 * kStepBytes) == heard.substr(30 * kStepBytes));
}

}  // namespace
