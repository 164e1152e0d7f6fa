// main.cpp (browser build): the program's entry, and the unpacking of the
// page's data archives into the in-memory file system before it runs. The
// frame loops yield to the browser, so the show ends long after the page
// called the entry; its status is passed on as an exit, which tells the page
// (and node) that it is over.
#include <emscripten.h>
#include <lzma.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/startup.h"

namespace {
bool inflateXz(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out)
{
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&s, UINT64_MAX, 0) != LZMA_OK)
        return false;
    s.next_in = data;
    s.avail_in = size;
    lzma_ret r = LZMA_OK;
    std::size_t done = 0;
    while (r == LZMA_OK) {
        out.resize(done + (1u << 20));
        s.next_out = out.data() + done;
        s.avail_out = out.size() - done;
        r = lzma_code(&s, LZMA_FINISH);
        done = out.size() - s.avail_out;
    }
    lzma_end(&s);
    out.resize(done);
    return r == LZMA_STREAM_END;
}

// Creates every folder on the way to the file.
void makeFolders(const std::string& path)
{
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0755);
}

unsigned readLittle(const unsigned char* p, int bytes)
{
    unsigned v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// A module's bytes as pack.py stores them, its even bytes then its odd
// bytes, put back in order.
void interleaveHalves(const unsigned char* in, std::size_t n, std::vector<unsigned char>& out)
{
    out.resize(n);
    const std::size_t evens = (n + 1) / 2;
    for (std::size_t i = 0; i < evens; ++i)
        out[2 * i] = in[i];
    for (std::size_t i = 0; evens + i < n; ++i)
        out[2 * i + 1] = in[evens + i];
}

bool isModule(const std::string& name)
{
    return name.size() > 3 && std::tolower(static_cast<unsigned char>(name[name.size() - 1])) == 'm' &&
           std::tolower(static_cast<unsigned char>(name[name.size() - 2])) == 'x' && name[name.size() - 3] == '.';
}
}

// Unpacks one of the page's archives (xz; inside, entries of a 2-byte path
// length, the path, a 4-byte size and the bytes, little-endian; a module's
// bytes as its even bytes then its odd bytes) under root ("/data" when
// null). Returns the number of files written, or -1 when the archive is
// broken.
extern "C" EMSCRIPTEN_KEEPALIVE int pyx_webUnpack(const unsigned char* data, int size, const char* root)
{
    std::vector<unsigned char> plain;
    if (size < 0 || !inflateXz(data, static_cast<std::size_t>(size), plain))
        return -1;
    int files = 0;
    std::size_t at = 0;
    while (at < plain.size()) {
        if (plain.size() - at < 2)
            return -1;
        const std::size_t nameLength = readLittle(&plain[at], 2);
        at += 2;
        if (nameLength == 0 || plain.size() - at < nameLength + 4)
            return -1;
        const std::string name(reinterpret_cast<const char*>(&plain[at]), nameLength);
        at += nameLength;
        const std::size_t length = readLittle(&plain[at], 4);
        at += 4;
        if (plain.size() - at < length || name.find("..") != std::string::npos)
            return -1;
        const std::string path = std::string(root ? root : "/data") + "/" + name;
        makeFolders(path);
        const unsigned char* bytes = plain.data() + at;
        std::vector<unsigned char> module;
        if (isModule(name)) {
            interleaveHalves(bytes, length, module);
            bytes = module.data();
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes, 1, length, f) != length) {
            if (f)
                std::fclose(f);
            return -1;
        }
        std::fclose(f);
        at += length;
        ++files;
    }
    return files;
}

// Where the show stands, for the page's time and seek bar: the clock's
// steps since the start of a straight run (70 a second; a program started
// at a part or a time counts the steps it passed over), and whether the
// viewer paused it.
extern "C" EMSCRIPTEN_KEEPALIVE double pyx_webShowStep() { return static_cast<double>(pyx_ticksSinceStart()); }
extern "C" EMSCRIPTEN_KEEPALIVE int pyx_webPaused() { return pyx_paused() ? 1 : 0; }

int main(int argc, char** argv) { std::exit(pyx_main(argc, argv)); }
