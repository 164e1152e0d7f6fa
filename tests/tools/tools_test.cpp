// The tools of tools/ over a short piece of the show, as a user runs them:
// frame-budget prints its table of the parts played, contact-sheets writes
// a PNG sheet for the part asked for, pacing counts the frozen and dark
// seconds.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace fs = std::filesystem;
using tooltest::runTool;

namespace {

#define REQUIRE_DATA_SET()                                                      \
    do {                                                                        \
        if (tooltest::forge().empty())                                          \
            GTEST_SKIP() << tooltest::dataSetProblem();                         \
        ASSERT_FALSE(tooltest::dataSet().empty()) << tooltest::dataSetProblem(); \
    } while (0)

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

struct BudgetRow {
    int part = 0, frames = 0, worstTick = 0, over = 0;
    double mean = 0, p99 = 0, worst = 0, singleWorst = 0, baseMean = 0, faster = 0;
};

// The table's rows (" NN name-of-20-chars numbers..."): part, frames, mean,
// p99, worst, worst tick, over budget, single-run worst, and with a
// baseline its mean and the ratio.
std::vector<BudgetRow> budgetRows(const std::string& out)
{
    std::vector<BudgetRow> rows;
    for (const std::string& l : lines(out)) {
        if (l.size() < 25 || l[0] != ' ' || l[3] != ' ' || !std::isdigit(static_cast<unsigned char>(l[2])))
            continue;
        BudgetRow r;
        r.part = std::stoi(l.substr(0, 3));
        std::istringstream in(l.substr(24));
        if (!(in >> r.frames >> r.mean >> r.p99 >> r.worst >> r.worstTick >> r.over >> r.singleWorst))
            continue;
        in >> r.baseMean >> r.faster;
        rows.push_back(r);
    }
    return rows;
}

TEST(FrameBudget, PrintsEachPartPlayedWithItsBaseline)
{
    REQUIRE_DATA_SET();
    // The show's first three seconds, twice, the same engine as baseline.
    const auto r = runTool("frame-budget", {"--pyx", tooltest::engine(), "--baseline", tooltest::engine(), "--runs",
                                            "2", "--until", "3", tooltest::dataSet()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_GE(out.size(), 4u) << r.out;
    EXPECT_EQ(out[0], "fastest of 2 runs per frame; budget 3.60 ms");
    EXPECT_NE(out[1].find("mean ms"), std::string::npos);
    EXPECT_NE(out[1].find("baseline mean ms  x faster"), std::string::npos);
    EXPECT_TRUE(out.back() == "every part keeps every frame within the budget" ||
                out.back() == "some part has a frame over the budget")
        << out.back();
    const std::vector<BudgetRow> rows = budgetRows(r.out);
    ASSERT_FALSE(rows.empty()) << r.out;
    // The first part plays the 210 frames of three seconds.
    const BudgetRow& first = rows[0];
    EXPECT_EQ(first.part, 1);
    EXPECT_EQ(first.frames, 210);
    EXPECT_GT(first.mean, 0.0);
    EXPECT_GE(first.worst, first.p99);
    EXPECT_GE(first.worst, first.mean);
    EXPECT_GE(first.singleWorst, first.worst);
    EXPECT_GE(first.worstTick, 0);
    EXPECT_LT(first.worstTick, 210);
    EXPECT_GT(first.baseMean, 0.0);
    EXPECT_GT(first.faster, 0.0);
    // Parts in order, each once.
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_GT(rows[i].part, rows[i - 1].part);
}

// A tool run with arguments it cannot work with: it fails, says why on
// standard error and prints nothing on standard output.
struct Refusal {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};
void expectRefusals(const char* tool, const std::vector<Refusal>& cases)
{
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runTool(tool, c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(FrameBudget, RefusesWhatItCannotRun)
{
    const std::string data = testsupport::makeTempDir("budget-args");
    expectRefusals("frame-budget", {
        {"no data set", {"--pyx", tooltest::engine(), "--until", "1", data + "/none"}, "no data set at"},
        {"--until not a number", {"--pyx", tooltest::engine(), "--until", "soon", data}, "--until needs"},
        {"--until under one frame", {"--pyx", tooltest::engine(), "--until", "0", data}, "--until needs"},
        {"no engine", {"--pyx", data + "/pyx", "--until", "1", data}, "no engine at"},
        {"unknown option", {"--fast", data}, "unknown option --fast"},
    });
}

std::uint32_t bigEndian32(const std::string& b, std::size_t at)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

TEST(ContactSheets, WritesASheetOfThePartAsked)
{
    REQUIRE_DATA_SET();
    const std::string out = testsupport::makeTempDir("sheets");
    // Part 1 only, a tile every five seconds.
    const auto r = runTool("contact-sheets", {"--pyx", tooltest::engine(), "--forge", tooltest::forge(), "--parts",
                                              "1", "--every", "350", tooltest::dataSet(), out});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> sheets;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".png")
            sheets.push_back(e.path().filename().string());
    ASSERT_EQ(sheets.size(), 1u) << r.out;
    EXPECT_EQ(sheets[0].rfind("01-", 0), 0u) << sheets[0];
    // A PNG: signature, a header chunk with the sheet's size (tiles of at
    // least one 320 x 240 frame), and the end chunk last.
    const std::string png = testsupport::readFile(out + "/" + sheets[0]);
    ASSERT_GT(png.size(), 8u + 25u + 12u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_GT(bigEndian32(png, 16), 320u);
    EXPECT_GT(bigEndian32(png, 20), 240u);
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
    // The run's --stats table beside it; the recorded frames are gone.
    EXPECT_NE(testsupport::readFile(out + "/stats.txt").find("intro pictures"), std::string::npos);
    EXPECT_FALSE(fs::exists(out + "/frames"));
}

TEST(Pacing, CountsFrozenAndNearBlackSecondsPerPartAndListsThem)
{
    REQUIRE_DATA_SET();
    // Eight seconds of the intro: nine kept frames (0 s to 8 s), the first
    // one the black the show fades in from.
    const auto r = runTool("pacing", {"--pyx", tooltest::engine(), "--forge", tooltest::forge(), "--until", "8",
                                      "--list", tooltest::dataSet()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("playing the show headless to 8 s"), std::string::npos) << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_GE(out.size(), 3u) << r.out;
    EXPECT_NE(out[0].find("seconds  frozen  near black"), std::string::npos) << out[0];
    struct Row {
        int seconds = 0, frozen = 0, dark = 0;
    };
    std::vector<Row> parts;
    Row whole;
    bool haveWhole = false;
    std::size_t i = 1;
    for (; i < out.size() && !out[i].empty(); ++i) {
        // The last three words: seconds, frozen, near black.
        std::vector<std::string> words;
        std::istringstream in(out[i]);
        for (std::string w; in >> w;)
            words.push_back(w);
        ASSERT_GE(words.size(), 5u) << out[i];
        Row row;
        row.seconds = std::stoi(words[words.size() - 3]);
        row.frozen = std::stoi(words[words.size() - 2]);
        row.dark = std::stoi(words[words.size() - 1]);
        if (out[i].find("whole show") != std::string::npos) {
            whole = row;
            haveWhole = true;
        } else {
            EXPECT_EQ(out[i].substr(0, 20), "  1 intro pictures  ") << out[i];
            parts.push_back(row);
        }
    }
    ASSERT_TRUE(haveWhole) << r.out;
    ASSERT_EQ(parts.size(), 1u) << r.out;
    EXPECT_EQ(whole.seconds, 9);
    EXPECT_EQ(parts[0].seconds, whole.seconds);
    EXPECT_EQ(parts[0].frozen, whole.frozen);
    EXPECT_EQ(parts[0].dark, whole.dark);
    // The list names each counted second once, at its show time and step.
    int frozen = 0, dark = 0;
    for (++i; i < out.size(); ++i) {
        if (out[i].find(" s  t") == std::string::npos)
            continue;
        double secs = 0;
        std::string unit, tick;
        std::istringstream in(out[i]);
        ASSERT_TRUE(in >> secs >> unit >> tick) << out[i];
        ASSERT_EQ(tick.rfind('t', 0), 0u) << out[i];
        EXPECT_EQ(std::stol(tick.substr(1)), std::lround(secs * 70)) << out[i];
        frozen += out[i].find("frozen") != std::string::npos;
        dark += out[i].find("near black") != std::string::npos;
    }
    EXPECT_EQ(frozen, whole.frozen);
    EXPECT_EQ(dark, whole.dark);
    EXPECT_NE(r.out.find("0.0 s  t0      part  1  near black"), std::string::npos) << r.out;
}

TEST(Pacing, RefusesWhatItCannotRun)
{
    const std::string data = testsupport::makeTempDir("pacing-args");
    expectRefusals("pacing", {
        {"no data set", {"--pyx", tooltest::engine(), "--until", "1", data + "/none"}, "no data set at"},
        {"--until not a number", {"--pyx", tooltest::engine(), "--until", "soon", data}, "--until needs"},
        {"no engine", {"--pyx", data + "/pyx", data}, "no engine at"},
        {"no data set the forge can time", {"--pyx", tooltest::engine(), "--forge", tooltest::forge(), data},
         "pyx-forge --check gave no part times"},
        {"unknown option", {"--fast", data}, "unknown option --fast"},
    });
}

}  // namespace
