// track.cpp: track files: object and step counts, then one 0/1 flag per
// object and step, little-endian, read through zlib (plain or gzip).
#include "scene/track.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/state.h"
#include "scene/scene.h"

namespace {

// Four bytes are read as a little-endian 32-bit value, whatever the host byte order.
std::uint32_t word(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Releases a partly built table before a fatal stop.
void freeRows(std::uint32_t** rows, int count)
{
    if (!rows)
        return;
    for (int i = 0; i < count; ++i)
        std::free(rows[i]);
    std::free(rows);
}

}  // namespace

void pyx_loadTrack(const char* name, int size)
{
    // precaLoaded is cleared first, so the scene shows every object unless the whole table loads.
    S->precaLoaded = 0;
    if (!name)
        return;

    // The whole file, decompressed, is read into one buffer of the expected size.
    unsigned char* temp = size > 0 ? static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size))) : nullptr;
    if (!temp)
        pyx_fatalError("malloc failure - temp in pyx_loadTrack\n");

    gzFile file = pyx_gzopenForReading(name);
    if (!file) {
        std::free(temp);
        pyx_fatalError("gzopen failure - file in pyx_loadTrack\n");
    }
    // gzread passes plain files through and decompresses gzip files. A count other than size,
    // including a negative error result, is fatal.
    const int n = gzread(file, temp, static_cast<unsigned>(size));
    gzclose(file);
    if (n != size) {
        std::free(temp);
        pyx_fatalErrorf("uncomprLen (%d bytes) != size (%d bytes) in pyx_trackLoad\n", n, size);
    }
    // The counts: a size below 8 cannot hold them.
    if (size < 8 || word(temp) != static_cast<std::uint32_t>(S->nbrobj)) {
        std::free(temp);
        pyx_fatalError("nbrObj!=S.nbrobj in pyx_loadTrack\n");
    }
    if (word(temp + 4) != static_cast<std::uint32_t>(S->nbrframe)) {
        std::free(temp);
        pyx_fatalError("nbrFrame!=S.nbrframe in pyx_loadTrack\n");
    }
    // The file was checked for size 8 + 4 x objects x steps by the caller's
    // expected size; a caller passing less leaves the table short.
    const std::size_t need = 8 + 4ull * static_cast<std::size_t>(S->nbrobj) * static_cast<std::size_t>(S->nbrframe);
    if (need > static_cast<std::size_t>(size)) {
        std::free(temp);
        pyx_fatalErrorf("uncomprLen (%d bytes) != size (%d bytes) in pyx_trackLoad\n", n, static_cast<int>(need));
    }

    const int objects = S->nbrobj, frames = S->nbrframe;
    auto** rows = static_cast<std::uint32_t**>(std::calloc(objects > 0 ? objects : 1, sizeof(std::uint32_t*)));
    if (!rows) {
        std::free(temp);
        pyx_fatalError("malloc failure - S.precaBuffer in pyx_loadTrack\n");
    }
    // The table's bytes are added to memMesh; pyx_loadScene adds that total to E.memCount, and
    // pyx_freeScene removes it.
    S->memMesh += static_cast<unsigned>(objects * sizeof(std::uint32_t*));
    for (int o = 0; o < objects; ++o) {
        rows[o] = static_cast<std::uint32_t*>(std::malloc(frames > 0 ? frames * sizeof(std::uint32_t) : 1));
        if (!rows[o]) {
            freeRows(rows, o);
            std::free(temp);
            pyx_fatalError("malloc failure - S.precaBuffer innerloop in pyx_loadTrack\n");
        }
        S->memMesh += static_cast<unsigned>(frames * sizeof(std::uint32_t));
    }
    // Flags follow the header row by row: all steps of object 0, then all steps of object 1.
    // Example: with 10 steps, object 2 at step 3 sits at byte 8 + 4 x (2 x 10 + 3) = 100.
    const unsigned char* p = temp + 8;
    for (int o = 0; o < objects; ++o)
        for (int f = 0; f < frames; ++f, p += 4) {
            const std::uint32_t flag = word(p);
            // Only 0 and 1 are accepted, because pyx_objectVisible tests for exactly 1.
            if (flag > 1) {
                freeRows(rows, objects);
                std::free(temp);
                pyx_fatalError("Data failure\n");
            }
            rows[o][f] = flag;
        }
    // The table is published only after every flag has passed the check.
    S->precaBuffer = rows;
    S->precaLoaded = 1;
    std::free(temp);
}
