// test_support.cpp: temporary directories, files and child processes for tests.
#include "support/test_support.h"

#include "display/display.h"
#include "display/post_effects.h"
#include "engine/clock.h"
#include "engine/fades.h"
#include "engine/fatal.h"
#include "engine/keyboard.h"
#include "engine/player.h"
#include "engine/state.h"
#include "platform/video.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <zlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {
// mkdtemp fills in the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy of
// the template; the filled-in name is the returned path.
std::string makeDir(const std::string& tmpl)
{
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed: " + tmpl);
    return buf.data();
}

// One folder per test program in the system's temporary folder; every
// folder a test makes lies inside it, and so does whatever the programs the
// tests start put in the temporary folder (TMPDIR points into it). It is
// removed when the program ends, whether its tests passed or failed, by the
// process that made it only (a forked child that exits leaves it alone).
struct TempRoot {
    std::string path;
    // The pid of the process that built the root; only that process deletes it.
    pid_t owner = 0;
    TempRoot()
    {
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp.
        path = makeDir(std::string(base && *base ? base : "/tmp") + "/pyx-test-XXXXXX");
        owner = ::getpid();
        ::setenv("TMPDIR", path.c_str(), 1);
    }
    ~TempRoot()
    {
        // A forked child that exits normally runs static destructors as well; without this check
        // it would delete the tree the parent is still using.
        if (::getpid() != owner)
            return;
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing during static destruction.
        std::filesystem::remove_all(path, ec);
    }
};
}  // namespace

std::string makeTempDir(const std::string& tag)
{
    // A function-local static, so the root is made and TMPDIR redirected on the first call; every
    // later call nests inside the same root.
    static TempRoot root;
    return makeDir(root.path + "/" + tag + "-XXXXXX");
}

void resetHeadlessEngine(int w, int h)
{
    pyx_setFatalThrows(true);
    pyx_resetEngineState();
    pyx_resetClock();
    pyx_clearScriptedKeys();
    for (auto& k : keyState)
        k = 0;
    for (auto& ch : fadeChannel)
        ch = FadeChannel{};
    plat_setHeadless(true);
    pyx_setVideoMode(w, h, 15);
    pyx_initPostEffects();
}

void releaseHeadlessEngine()
{
    // A module is stopped only when a handle is loaded.
    if (E.moduleHandle)
        pyx_stopModule();
    pyx_resetClock();
    pyx_clearScriptedKeys();
    for (auto& k : keyState)
        k = 0;
    plat_setHeadless(false);
    fadesEnabled = 0;
    // Fatal errors stop throwing and the engine state is reset last, after the module and the
    // headless mode are gone.
    pyx_setFatalThrows(false);
    pyx_resetEngineState();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state after the write also covers a file that failed to open, since writing to it
    // fails too.
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    // A missing or unreadable file copies nothing and yields an empty string rather than an error.
    ss << f.rdbuf();
    return ss.str();
}

std::string writeGzipFile(const std::string& path, const std::string& bytes)
{
    gzFile gz = gzopen(path.c_str(), "wb");
    if (!gz)
        throw std::runtime_error("cannot write " + path);
    // Empty input counts as written without calling gzwrite; otherwise gzwrite has to report every
    // byte.
    const bool written = bytes.empty() || gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size())) ==
                                              static_cast<int>(bytes.size());
    // gzclose runs even after a short write, so the handle is released before the throw.
    if (gzclose(gz) != Z_OK || !written)
        throw std::runtime_error("cannot write " + path);
    // Returns the compressed bytes exactly as they are stored on disk.
    return readFile(path);
}


RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir, Stderr stderrTo)
{
    // Output goes to temporary files so that neither pipe can fill and block;
    // a terminal's output is read as it comes.
    std::string dir = makeTempDir("run");
    std::string outPath = dir + "/out", errPath = dir + "/err";
    int master = -1, slave = -1;
    if (stderrTo == Stderr::Terminal) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 160;
        // With a terminal, the child's standard error is the slave side of a 24 x 160
        // pseudo-terminal.
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
            throw std::runtime_error("no pseudo-terminal");
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        // The parent sees status 127 both when chdir fails and when execv fails.
        if (::chdir(workDir.c_str()) != 0)
            _exit(127);
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = slave >= 0 ? slave : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (master >= 0)
            ::close(master);
        // argv holds the program path as argv[0], then the arguments, ended by a null pointer as
        // execv requires.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::execv(program.c_str(), argv.data());
        // Reached only when execv fails.
        _exit(127);
    }
    RunResult r;
    // The parent closes its slave copy, so the read ends once the child and whatever inherited the
    // slave have all closed it.
    if (master >= 0) {
        // Read until every holder of the terminal has gone (EIO).
        ::close(slave);
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            // An interrupted read is retried; end of input or any other error, such as EIO once no
            // one holds the slave, ends the loop.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            r.err.append(buf, static_cast<std::size_t>(n));
        }
        ::close(master);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal, or one that did not exit normally, gives -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(outPath);
    // In terminal mode errPath was never created, and the text already came from the
    // pseudo-terminal.
    if (master < 0)
        r.err = readFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    ::rmdir(dir.c_str());
    return r;
}

BlockComparison compareBlocks(const std::string& a, const std::string& b, int w, int h, int block)
{
    BlockComparison c;
    const auto mean = [&](const std::string& p, int bx, int by, int ch) {
        double sum = 0.0;
        for (int y = by * block; y < (by + 1) * block; ++y)
            for (int x = bx * block; x < (bx + 1) * block; ++x)
                sum += static_cast<unsigned char>(p[(static_cast<std::size_t>(y) * w + x) * 3 + ch]);
        return sum / (block * block);
    };
    // When the sizes do not match w x h x 3, both differences report the maximum, 255, and lit
    // stays 0.
    if (a.size() != static_cast<std::size_t>(w) * h * 3 || b.size() != a.size()) {
        c.largest = c.mean = 255.0;
        return c;
    }
    // Whole blocks only: w = 330 with block = 16 gives 20 columns of blocks, and the last 10 pixel
    // columns are ignored.
    const int bw = w / block, bh = h / block;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            double d = 0.0;
            bool lit = false;
            for (int ch = 0; ch < 3; ++ch) {
                const double ma = mean(a, bx, by, ch);
                // d is the mean over the channels of the absolute difference, so differences of
                // 30, 0 and 0 give d = 10.
                d += std::fabs(ma - mean(b, bx, by, ch)) / 3.0;
                // Only picture a decides whether a block is lit.
                lit = lit || ma > 8.0;
            }
            c.largest = std::max(c.largest, d);
            // With no whole block the loops never run, so this division by bw*bh is never reached
            // with zero.
            c.mean += d / (bw * bh);
            c.lit += lit;
        }
    return c;
}

std::string rgbBytes(const std::uint16_t* pixels, int count)
{
    std::string out(static_cast<std::size_t>(count) * 3, '\0');
    for (int i = 0; i < count; ++i) {
        // A plain shift does not fill the low bits, so 31 becomes 248 here, while writePng turns
        // it into 255.
        out[i * 3 + 0] = static_cast<char>(((pixels[i] >> 10) & 31) << 3);
        out[i * 3 + 1] = static_cast<char>(((pixels[i] >> 5) & 31) << 3);
        out[i * 3 + 2] = static_cast<char>((pixels[i] & 31) << 3);
    }
    return out;
}

ForgedDataSet copyOfForgedDataSet(const std::string& forgeBin, const std::string& tag)
{
    namespace fs = std::filesystem;
    ForgedDataSet got;
    const fs::path bin(forgeBin);
    const fs::path shared = bin.parent_path() / "test-data";
    // The shared data set and its stamp sit beside the forge binary, so every test program of the
    // build uses them.
    const fs::path stampFile = bin.parent_path() / "test-data.stamp";
    std::error_code ec;
    const auto written = fs::last_write_time(bin, ec);
    // A missing forge returns with status -1 (RunResult's default) and an empty dir.
    if (ec) {
        got.forgeRun.err = "no forge at " + forgeBin;
        return got;
    }
    // The stamp is the binary's size and modification time; the stamp file holds this line
    // followed by the forge's exit status.
    const std::string stamp = std::to_string(fs::file_size(bin, ec)) + " " +
                              std::to_string(written.time_since_epoch().count()) + "\n";
    const std::string lockPath = bin.parent_path().string() + "/test-data.lock";
    // The exclusive flock makes test programs started together wait for a single forge run;
    // O_CLOEXEC keeps the forge itself from inheriting the lock descriptor.
    const int lock = ::open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock " + lockPath);
    const auto readOr = [](const fs::path& p) { return fs::exists(p) ? readFile(p.string()) : std::string(); };
    std::string status = readOr(stampFile);
    // A prefix test: the data set is reused only when the stamp file begins with the current
    // binary's stamp.
    if (status.rfind(stamp, 0) != 0) {
        // Written again from nothing: no file of an older forge stays.
        fs::remove(stampFile, ec);
        fs::remove_all(shared, ec);
        fs::create_directories(shared);
        const RunResult r = runProgram(forgeBin, {shared.string()}, shared.string());
        writeFile((bin.parent_path() / "test-data.out").string(), r.out);
        writeFile((bin.parent_path() / "test-data.err").string(), r.err);
        status = stamp + std::to_string(r.status) + "\n";
        writeFile(stampFile.string(), status);
    }
    // atoi reads the status line that follows the stamp and stops at its newline.
    got.forgeRun.status = std::atoi(status.c_str() + stamp.size());
    got.forgeRun.out = readOr(bin.parent_path() / "test-data.out");
    got.forgeRun.err = readOr(bin.parent_path() / "test-data.err");
    if (got.forgeRun.status == 0) {
        got.dir = makeTempDir(tag);
        // The copy is made while the lock is still held, so no other program can rebuild the
        // shared set in the middle of it.
        fs::copy(shared, got.dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return got;
}

}  // namespace testsupport
