// test_support.h: helpers shared by the test programs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/fatal.h"

namespace testsupport {

// A fresh empty directory under the system's temporary directory, inside
// one folder of the test program's own that is removed, with everything in
// it, when the program ends (passed or failed).
std::string makeTempDir(const std::string& tag);

// Writes bytes or text to a file, creating it.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// Writes bytes gzip-compressed (as the packed data files are) and returns
// the file's bytes.
std::string writeGzipFile(const std::string& path, const std::string& bytes);

// A fresh headless engine for running parts in-process: start-up values,
// fatal errors thrown, the clock reset, no keys or fades, a w x h frame and
// the post-effects built.
void resetHeadlessEngine(int w, int h);
// Puts such an engine back for the next test: any module stopped, the
// clock, keys and fades cleared, fatal errors printed again.
void releaseHeadlessEngine();

// Runs f with fatal errors thrown (pyx_setFatalThrows(true) set by the
// caller): the text the fatal exit would have printed, or "" when f returned.
template <class F>
std::string fatalText(F f)
{
    try {
        f();
    } catch (const FatalError& e) {
        return e.what();
    }
    return "";
}

struct RunResult {
    int status = -1;      // exit status, or -1 when killed
    std::string out;      // standard output
    std::string err;      // standard error
};

// Where a program's standard error goes: a file read afterwards, or a
// pseudo-terminal 160 columns wide (err is then all the terminal showed,
// line ends as "\r\n").
enum class Stderr { File, Terminal };

// Runs a program with arguments in a working directory, standard input empty.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir, Stderr stderrTo = Stderr::File);

// The data set pyx-forge writes, copied into a fresh directory of the
// caller's (tests write screenshots and recordings into it). The forge runs
// once for all the test programs of a build: its data set is kept beside the
// forge binary and written again only when the binary changes, under a lock
// that makes test programs started side by side wait for one run. Gives the
// forge run's result (status, output) as it was; dir is empty when it failed.
struct ForgedDataSet {
    std::string dir;
    RunResult forgeRun;
};
ForgedDataSet copyOfForgedDataSet(const std::string& forgeBin, const std::string& tag);

// Two pictures of w x h pixels, 3 bytes (red, green, blue) a pixel, compared
// in blocks of block x block pixels: each block's mean of each channel, and
// the mean over the three channels of how far apart the two pictures' means
// are. Gives the largest of those block differences (0 to 255), and in lit
// how many blocks of the first picture have a channel mean above 8.
struct BlockComparison {
    double largest = 0.0;
    double mean = 0.0;  // over all blocks
    int lit = 0;
};
BlockComparison compareBlocks(const std::string& a, const std::string& b, int w, int h, int block);
// An RGB555 picture as 3 bytes a pixel (each 5-bit channel shifted left 3).
std::string rgbBytes(const std::uint16_t* pixels, int count);

}  // namespace testsupport
