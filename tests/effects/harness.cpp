// harness.cpp: the scripted music, the frame hook and the data writers.
#include "effects/harness.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "display/display.h"
#include "display/post_effects.h"
#include "effects/image_fx.h"
#include "engine/clock.h"
#include "engine/fatal.h"
#include "engine/keyboard.h"
#include "engine/random.h"
#include "engine/state.h"
#include "platform/video.h"
#include "support/test_support.h"

// The linker's --wrap works on symbol names: these are the mangled names of
// void pyx_pollMusic() and void pyx_present().
extern "C" void __real__Z13pyx_pollMusicv();
extern "C" void __real__Z11pyx_presentv();

namespace harness {
namespace {
// The scripted song. While it is null, the wrapped poll leaves the real status alone.
MusicScript music;
std::function<void(long, const Pixel15*)> frameHook;
// Frames presented since startEngine. This is also the tick handed to the script, so frame n is
// tick n.
long presented = 0;
// The count at which the present hook presses Escape. It is 20000 unless a test lowers it.
long limit = 20000;
bool runaway = false;
}

void startEngine()
{
    plat_setHeadless(true);
    // Fatal errors then throw FatalError, which the tests catch.
    pyx_setFatalThrows(true);
    pyx_resetEngineState();
    // The virtual clock with the tick installed and no music: the music
    // status comes from the test's script.
    pyx_resetClock();
    pyx_installTicks(nullptr);
    // A fixed seed makes random draws repeat from run to run.
    pyx_srand(12345);
    pyx_setVideoMode(320, 240, 15);
    pyx_initPostEffects();
    for (auto& ch : fadeChannel)
        ch = FadeChannel{0, 1, -1};
    // Releases image effects left by an earlier run before initializing them again.
    pyx_releaseImageEffects();
    InitializeImageEffects();
    // Clears every key, including the Escape that a runaway run pressed, so it is not still down
    // at the next run's start.
    for (auto& k : keyState)
        k = 0;
    music = nullptr;
    frameHook = nullptr;
    presented = 0;
    limit = 20000;
    runaway = false;
}

void setMusic(MusicScript script) { music = std::move(script); }
void onFrame(std::function<void(long, const Pixel15*)> hook) { frameHook = std::move(hook); }
void setFrameLimit(long l) { limit = l; }
long framesPresented() { return presented; }
bool ranAway() { return runaway; }

MusicScript steadySong(int rowTicks, int rows)
{
    // r counts whole rows elapsed. steadySong(4, 64) at tick 256 gives r = 64, position 1, row 0.
    return [rowTicks, rows](long tick, int& position, int& row) {
        const long r = tick / rowTicks;
        position = static_cast<int>(r / rows);
        row = static_cast<int>(r % rows);
    };
}

DataDir::DataDir(const std::string& tag)
{
    char buf[4096];
    // Falls back to "." when getcwd fails.
    previous = ::getcwd(buf, sizeof buf) ? buf : ".";
    path = testsupport::makeTempDir(tag);
    // Tests write relative paths, so their files land here. A failed chdir throws instead.
    if (::chdir(path.c_str()) != 0)
        throw std::runtime_error("chdir");
    ::mkdir("datas", 0755);
    ::mkdir("scenes", 0755);
}

DataDir::~DataDir()
{
    // Returns to the saved directory before deleting this one. Failures are only reported through
    // perror, and nothing is thrown.
    if (::chdir(previous.c_str()) != 0)
        std::perror("chdir");
    const std::string cmd = "rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0)
        std::perror("rm");
}

void writeBytes(const std::string& name, const std::string& bytes) { testsupport::writeFile(name, bytes); }

void writePicture15(const std::string& name, int width, int height, const std::function<Pixel15(int, int)>& pixel)
{
    // 32 zero header bytes, then each pixel as two bytes, low byte first, rows top to bottom.
    std::string bytes(32, '\0');
    bytes.reserve(32 + 2 * width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Pixel15 p = pixel(x, y);
            bytes += static_cast<char>(p & 255);
            bytes += static_cast<char>(p >> 8);
        }
    writeBytes(name, bytes);
}

void writePicture8(const std::string& name, int width, int height,
                   const std::function<void(int, int&, int&, int&)>& palette, const std::function<int(int, int)>& pixel)
{
    // 32 zero bytes, then 256 palette entries of r, g, b at one byte each (a value above 255 keeps
    // its low byte), then one index byte per pixel.
    std::string bytes(32, '\0');
    for (int i = 0; i < 256; ++i) {
        int r = 0, g = 0, b = 0;
        palette(i, r, g, b);
        bytes += static_cast<char>(r);
        bytes += static_cast<char>(g);
        bytes += static_cast<char>(b);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bytes += static_cast<char>(pixel(x, y));
    writeBytes(name, bytes);
}

void writeFloats(const std::string& name, const std::vector<float>& values)
{
    // Floats in host byte order, four bytes each.
    writeBytes(name, std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4));
}

Pixel15 rgb(int r, int g, int b)
{
    // Each channel is clamped to 0..31 and packed red, green, blue from bit 10 down. rgb(40, -3,
    // 7) gives (31 << 10) | 7 = 31751.
    auto c = [](int v) { return v < 0 ? 0 : (v > 31 ? 31 : v); };
    return static_cast<Pixel15>((c(r) << 10) | (c(g) << 5) | c(b));
}

void writeClut(const std::string& name)
{
    std::string bytes;
    bytes.reserve(131072);
    // Entry t * 256 + l, 131072 bytes little-endian. Levels above 188 act as 188; channels scale
    // by k / 188 and each gains k / 24. Texel 1 at level 188 gives rgb(14, 20, 37), and the 37
    // clamps to 31.
    for (int t = 0; t < 256; ++t)
        for (int l = 0; l < 256; ++l) {
            const int k = l > 188 ? 188 : l;
            const int r = ((t * 7) & 31) * k / 188, g = ((t * 3 + 10) & 31) * k / 188, b = (31 - (t & 31)) * k / 188;
            const Pixel15 p = rgb(r + k / 24, g + k / 24, b + k / 24);
            bytes += static_cast<char>(p & 255);
            bytes += static_cast<char>(p >> 8);
        }
    writeBytes(name, bytes);
}

namespace {
void put32(std::string& s, std::uint32_t v)
{
    // Most significant byte first, the order PNG uses for lengths, sizes and CRCs.
    for (int k = 3; k >= 0; --k)
        s += static_cast<char>((v >> (8 * k)) & 255);
}
// Writes a PNG chunk: data length, type, data, then the CRC-32 of type and data.
void chunk(std::string& out, const char* type, const std::string& data)
{
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::string body = type + data;
    out += body;
    put32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}
}

void writePng(const std::string& path, const Pixel15* pixels, int width, int height)
{
    std::string raw;
    for (int y = 0; y < height; ++y) {
        // Filter byte 0 (none) starts each scanline. Each 5-bit channel becomes 8 bits by << 3, so
        // 31 becomes 248.
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            const Pixel15 p = pixels[y * width + x];
            raw += static_cast<char>(((p >> 10) & 31) << 3);
            raw += static_cast<char>(((p >> 5) & 31) << 3);
            raw += static_cast<char>((p & 31) << 3);
        }
    }
    // compressBound gives the worst-case size; z is then cut to the size compress reports.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    z.resize(size);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32(ihdr, static_cast<std::uint32_t>(width));
    put32(ihdr, static_cast<std::uint32_t>(height));
    // Bit depth 8, colour type 2 (RGB), and compression, filter and interlace methods 0.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    testsupport::writeFile(path, png);
}

std::string frameDir()
{
    // A non-empty PYX_EFFECT_FRAMES wins. Otherwise one temporary directory is made on the first
    // call and reused for the rest of the process.
    const char* d = std::getenv("PYX_EFFECT_FRAMES");
    if (d && *d)
        return d;
    static std::string dir = testsupport::makeTempDir("effect-frames");
    return dir;
}

}  // namespace harness

// The part reads the scripted status at each of its polls.
extern "C" void __wrap__Z13pyx_pollMusicv()
{
    // The real poll runs first, so the scripted position and row replace whatever it set.
    __real__Z13pyx_pollMusicv();
    if (harness::music)
        harness::music(harness::presented, E.musicPosition, E.musicRow);
}

// Every presented frame is shown to the test first; a run that does not end
// is stopped with Escape.
extern "C" void __wrap__Z11pyx_presentv()
{
    // The hook sees the frame before the real present, indexed by the count before the increment,
    // so the first frame is 0.
    if (harness::frameHook)
        harness::frameHook(harness::presented, E.frameBuffer);
    ++harness::presented;
    // Reaching the limit marks the run and presses Escape. This frame is still presented.
    if (harness::presented >= harness::limit) {
        harness::runaway = true;
        keyState[KEY_ESC] = 1;
    }
    __real__Z11pyx_presentv();
}
