// The recorder run as a user runs it, on the show's first second: enlarged,
// at 60 frames a second and lossless; its progress line on a terminal and
// nowhere else; and a disk that fills or cannot be written, which must end
// with the file and the cause and leave nothing half-made. And the contact
// sheets' progress line, likewise.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "demo/show_data.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::makeTempDir;
using testsupport::runProgram;
using testsupport::RunResult;
using testsupport::Stderr;

namespace {

// The show with Escape held from step 70: a second of the intro, then the
// rest runs out without drawing.
RunResult recordShow(const std::string& out, std::vector<std::string> options, Stderr to = Stderr::File)
{
    std::vector<std::string> args = {"--record", out, "--key", "ESC@70"};
    args.insert(args.end(), options.begin(), options.end());
    return runProgram(PYX_BIN, args, dataSet().dir, to);
}

// ffmpeg's checksum of each frame of input, decoded to 8-bit RGB.
std::vector<std::string> frameSums(const std::vector<std::string>& input, const std::string& dir)
{
    std::vector<std::string> args = {"ffmpeg", "-v", "error"};
    args.insert(args.end(), input.begin(), input.end());
    args.insert(args.end(), {"-map", "0:v", "-pix_fmt", "rgb24", "-f", "framecrc", "-"});
    const RunResult r = runProgram("/usr/bin/env", args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> sums;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            sums.push_back(line.substr(line.rfind(',') + 1));
    return sums;
}

std::string probe(const std::string& path, const std::string& dir)
{
    const RunResult r = runProgram("/usr/bin/env",
                                   {"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                    "stream=width,height,nb_frames", "-of", "default=nw=1", path},
                                   dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST(RecordShow, EnlargedLowerRateAndLosslessRecordingsOfTheShow)
{
    REQUIRE_DATA_SET();
    const std::string dir = makeTempDir("record-show");

    // The PNG frames, recorded on a terminal: one line, rewritten in place,
    // says how far the show is against its end (Escape's step), how fast the
    // recording goes and how long it has left, and is wiped at the end.
    RunResult r = recordShow(dir + "/frames", {}, Stderr::Terminal);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.rfind("\rrecording frames: 0:00.0 of 0:01.0, ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" frames/s, 0:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" left"), std::string::npos) << r.err;
    const std::size_t last = r.err.rfind('\r');
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(r.err.substr(last), "\r") << "the line is not wiped:" << r.err;
    EXPECT_EQ(r.err.find('\n'), std::string::npos) << r.err;
    const std::vector<std::string> png = frameSums({"-pattern_type", "glob", "-i", dir + "/frames/frame_*.png"}, dir);
    ASSERT_GE(png.size(), 70u);

    // Four times larger and lossless: every frame is the PNG frame enlarged
    // by ffmpeg's own nearest-neighbour scaling, exactly. Standard error is a
    // file here: not a byte of progress in it.
    r = recordShow(dir + "/big.mkv", {"--scale", "4"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(probe(dir + "/big.mkv", dir).find("width=1280\nheight=960"), std::string::npos);
    EXPECT_TRUE(frameSums({"-i", dir + "/big.mkv"}, dir) ==
                frameSums({"-pattern_type", "glob", "-i", dir + "/frames/frame_*.png", "-vf",
                           "scale=iw*4:ih*4:flags=neighbor"},
                          dir));

    // For an upload at 60 frames a second: as many frames as fit in the
    // same length, output frame k being PNG frame 70 k / 60.
    r = recordShow(dir + "/up.mp4", {"--scale", "2", "--fps", "60"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::size_t picked = (png.size() * 60 + 69) / 70;
    EXPECT_NE(probe(dir + "/up.mp4", dir).find("width=640\nheight=480\nnb_frames=" + std::to_string(picked)),
              std::string::npos)
        << probe(dir + "/up.mp4", dir);
    // Only the recordings are left.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.mkv", "frames", "up.mp4"}));
}

TEST(RecordShow, AFullOrReadOnlyDiskEndsWithTheCauseAndNoFileUnderItsName)
{
    REQUIRE_DATA_SET();
    // A small file system of the test's own, in a mount namespace of its
    // own, so that nothing outside ever sees it (root, as in CI).
    const std::string mnt = makeTempDir("small-disk");
    const char* script = R"sh(mount -t tmpfs -o "$1" pyx-test "$2" || exit 99
cd "$3" || exit 98
m=$2
shift 3
"$@" >&2
echo "status=$?"
cd "$m"
find . -mindepth 1 | sort
for f in $(find . -name '*.png'); do [ "$(tail -c 8 "$f" | head -c 4)" = IEND ] || echo "truncated $f"; done
)sh";
    const auto inSmallDisk = [&](const std::string& mount, std::vector<std::string> args) {
        std::vector<std::string> all = {"-m", "/bin/sh", "-c", script, "sh", mount, mnt, dataSet().dir};
        all.insert(all.end(), args.begin(), args.end());
        return runProgram("/usr/bin/unshare", all, mnt);
    };
    const RunResult can = inSmallDisk("size=64k", {"true"});
    if (can.status != 0 || can.out.rfind("status=0\n", 0) != 0)
        GTEST_SKIP() << "cannot mount a small file system here (needs root): " << can.err;

    const struct {
        const char* mount;
        const char* target;
        std::vector<std::string> options;
        std::string cause;
    } cases[] = {
        // The encoder's file or the sound fills the disk, whichever comes first.
        {"size=384k", "show.mkv", {"--scale", "8"}, "No space left on device"},
        {"size=160k", "frames", {}, "No space left on device"},
        {"ro,size=64k", "show.mp4", {}, "M/show.mp4.audio.wav: Read-only file system\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::vector<std::string> args = {PYX_BIN, "--record", mnt + "/" + c.target, "--key", "ESC@70"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = inSmallDisk(c.mount, args);
        std::string cause = c.cause;
        if (cause.rfind("M/", 0) == 0)
            cause.replace(0, 1, mnt);
        EXPECT_NE(r.err.find(".PYX. - Error Handler -\nRecording failure - cannot write " + mnt + "/" + c.target +
                             ": "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
        // Exit status 255; nothing left but the frames that were written whole.
        std::istringstream left(r.out);
        std::string line;
        std::getline(left, line);
        EXPECT_EQ(line, "status=255") << r.out;
        while (std::getline(left, line))
            EXPECT_TRUE(line == "./frames" || (line.rfind("./frames/frame_", 0) == 0 && line.find(".png") == 29 &&
                                               line.size() == 33))
                << "left on the disk: " << line;
    }
}

TEST(ContactSheets, SayWhichPartTheyAreInOnATerminalOnly)
{
    REQUIRE_DATA_SET();
    const std::string tool = std::string(PYX_SOURCE_DIR) + "/tools/contact-sheets";
    const std::string forge = PYX_FORGE_BIN;
    const std::string out = makeTempDir("sheets");
    const auto sheets = [&](Stderr to) {
        const RunResult r = runProgram(
            "/bin/bash",
            {tool, "--pyx", PYX_BIN, "--forge", forge, "--parts", "1", "--every", "700", dataSet().dir, out}, out,
            to);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(fs::exists(out + "/01-intro-pictures.png")) << r.out;
        return r;
    };
    const RunResult quiet = sheets(Stderr::File);
    EXPECT_EQ(quiet.err, "");
    const RunResult shown = sheets(Stderr::Terminal);
    EXPECT_EQ(shown.out, quiet.out);
    for (const char* line : {"\rcontact-sheets: playing part 1 intro pictures (0 s of ",
                             "\rcontact-sheets: sheet of part 1 intro pictures ("})
        EXPECT_NE(shown.err.find(line), std::string::npos) << line << " in " << shown.err;
    EXPECT_EQ(shown.err.substr(shown.err.find_last_not_of(' ')), "\r") << "the line is not wiped";
}

}  // namespace
