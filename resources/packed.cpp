// packed.cpp: the packed picture loaders (zlib) and the plain raw picture reader.
#include "resources/packed.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/fatal.h"
#include "engine/files.h"

namespace {
constexpr std::size_t headerBytes = 32;
constexpr std::size_t paletteBytes = 768;
constexpr std::size_t rawPixelOffset = headerBytes + paletteBytes;  // 800

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<unsigned char, FreeDeleter>;

struct GzCloser {
    void operator()(gzFile_s* f) const { gzclose(f); }
};
using GzFile = std::unique_ptr<gzFile_s, GzCloser>;

// malloc of `bytes` (at least 1, so a zero count still gives a real block);
// a negative count cannot be allocated and fails like an exhausted heap.
Buffer allocate(long long bytes)
{
    if (bytes < 0)
        return nullptr;
    return Buffer(static_cast<unsigned char*>(std::malloc(bytes > 0 ? static_cast<std::size_t>(bytes) : 1)));
}

// Decompresses up to `size` bytes of `name` into `dst`; whatever the stream
// does not hold is left 0. A stream that is not gzip passes through as is; a
// damaged one (bad deflate data or checksum) ends in the fatal path.
void gzReadAll(gzFile f, const char* name, unsigned char* dst, std::size_t size)
{
    std::memset(dst, 0, size);
    std::size_t got = 0;
    while (got < size) {
        const std::size_t want = std::min<std::size_t>(size - got, 1u << 30);
        const int r = gzread(f, dst + got, static_cast<unsigned>(want));
        if (r < 0) {
            int err = Z_OK;
            const char* why = gzerror(f, &err);
            pyx_fatalErrorf("gzread error - file %s : %s\n", name, why ? why : "unknown");
        }
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
}

GzFile gzOpen(const char* name)
{
    return GzFile(pyx_gzopenForReading(name));
}

// fread at `offset` of up to `size` bytes; what the file does not hold is 0.
void readAt(FILE* f, long offset, unsigned char* dst, std::size_t size)
{
    std::memset(dst, 0, size);
    if (std::fseek(f, offset, SEEK_SET) != 0)
        return;
    std::size_t got = 0;
    while (got < size) {
        const std::size_t r = std::fread(dst + got, 1, size - got, f);
        if (r == 0)
            break;
        got += r;
    }
}
}  // namespace

void pyx_loadPackedRaw_15bpp(Pixel15** picture, const char* name, int n)
{
    Buffer pic = allocate(n);
    if (!pic)
        pyx_fatalError("malloc failure - pictureBuffer in pyx_loadPackedRaw_15bpp\n");
    Buffer temp = allocate(static_cast<long long>(n) + static_cast<long long>(headerBytes));
    if (!temp)
        pyx_fatalError("malloc failure - temp in pyx_loadPackedRaw_15bpp\n");

    GzFile f = gzOpen(name);
    if (!f)
        pyx_fatalErrorf("gzopen error - file %s\n", name);
    const std::size_t count = static_cast<std::size_t>(n);
    gzReadAll(f.get(), name, temp.get(), count + headerBytes);
    std::memcpy(pic.get(), temp.get() + headerBytes, count);
    *picture = reinterpret_cast<Pixel15*>(pic.release());
}

void pyx_loadPackedRaw_8bpp(unsigned char** palette, unsigned char** picture, const char* name, int n)
{
    // The plain open tells a missing file apart from a gzip failure.
    if (!ScopedFile(pyx_fopen(name, "rb")))
        pyx_fatalErrorf("Can't open file : %s in pyx_loadPackedRaw_8bpp\n", name);

    Buffer pal = allocate(paletteBytes);
    if (!pal)
        pyx_fatalError("malloc failure - paletteBuffer in pyx_loadPackedRaw_8bpp\n");
    Buffer pic = allocate(n);
    if (!pic)
        pyx_fatalError("malloc failure - pictureBuffer in pyx_loadPackedRaw_8bpp\n");
    Buffer temp = allocate(static_cast<long long>(n) + static_cast<long long>(rawPixelOffset));
    if (!temp)
        pyx_fatalError("malloc failure - temp in pyx_loadPackedRaw_8bpp\n");

    GzFile f = gzOpen(name);
    if (!f)
        pyx_fatalErrorf("gzopen file : %s : error in pyx_loadPackedRaw_8bpp\n", name);
    const std::size_t count = static_cast<std::size_t>(n);
    gzReadAll(f.get(), name, temp.get(), count + rawPixelOffset);
    std::memcpy(pal.get(), temp.get() + headerBytes, paletteBytes);
    std::memcpy(pic.get(), temp.get() + rawPixelOffset, count);
    *palette = pal.release();
    *picture = pic.release();
}

void loadRaw(const char* name, unsigned char* palette, unsigned char* picture, int n)
{
    if (!palette)
        pyx_dpmiError("loadRaw ERROR : Palette buffer bad allocation\n", 1);
    if (!picture)
        pyx_dpmiError("loadRaw ERROR : Picture buffer bad allocation\n", 1);
    ScopedFile f(pyx_fopen(name, "rb"));
    if (!f)
        pyx_dpmiError("loadRaw ERROR : File not found\n", 1);
    if (palette != PYX_NO_PALETTE)
        readAt(f.get(), static_cast<long>(headerBytes), palette, paletteBytes);
    if (n > 0)
        readAt(f.get(), static_cast<long>(rawPixelOffset), picture, static_cast<std::size_t>(n));
}
