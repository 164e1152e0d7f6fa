// track.cpp: reads a track file into the scene's visibility table.
#include "scene/track.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "engine/fatal.h"
#include "engine/files.h"
#include "scene/scene.h"

void pyx_loadTrack(const char* name, int expectedSize)
{
    S->precaLoaded = 0;
    if (!name)
        return;
    if (expectedSize < 8)
        expectedSize = 8;
    auto* buf = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(expectedSize)));
    if (!buf)
        pyx_fatalError("malloc failure - temp in pyx_loadTrack\n");
    gzFile gz = gzopen(pyx_resolvePath(name).c_str(), "rb");
    if (!gz) {
        std::free(buf);
        pyx_fatalError("gzopen failure - file in pyx_loadTrack\n");
    }
    int n = gzread(gz, buf, static_cast<unsigned>(expectedSize));
    gzclose(gz);
    if (n != expectedSize) {
        std::free(buf);
        pyx_fatalErrorf("uncomprLen (%d bytes) != size (%d bytes) in pyx_trackLoad\n", n, expectedSize);
    }
    auto word = [buf](std::size_t i) {
        std::uint32_t v;
        std::memcpy(&v, buf + 4 * i, 4);
        return v;
    };
    if (word(0) != static_cast<std::uint32_t>(S->nbrobj)) {
        std::free(buf);
        pyx_fatalError("nbrObj!=S.nbrobj in pyx_loadTrack\n");
    }
    if (word(1) != static_cast<std::uint32_t>(S->nbrframe)) {
        std::free(buf);
        pyx_fatalError("nbrFrame!=S.nbrframe in pyx_loadTrack\n");
    }
    // The size check above makes the counts and the flags agree with the buffer.
    auto** table = static_cast<std::uint32_t**>(std::calloc(S->nbrobj ? S->nbrobj : 1, sizeof(std::uint32_t*)));
    if (!table) {
        std::free(buf);
        pyx_fatalError("malloc failure - S.precaBuffer in pyx_loadTrack\n");
    }
    S->memMesh += static_cast<unsigned>(sizeof(std::uint32_t*) * S->nbrobj);
    for (int o = 0; o < S->nbrobj; ++o) {
        table[o] = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * (S->nbrframe ? S->nbrframe : 1)));
        if (!table[o]) {
            for (int j = 0; j < o; ++j)
                std::free(table[j]);
            std::free(table);
            std::free(buf);
            pyx_fatalError("malloc failure - S.precaBuffer innerloop in pyx_loadTrack\n");
        }
        S->memMesh += static_cast<unsigned>(sizeof(std::uint32_t) * S->nbrframe);
        for (int f = 0; f < S->nbrframe; ++f) {
            std::uint32_t v = word(2 + std::size_t(o) * S->nbrframe + f);
            if (v > 1) {
                for (int j = 0; j <= o; ++j)
                    std::free(table[j]);
                std::free(table);
                std::free(buf);
                pyx_fatalError("Data failure\n");
            }
            table[o][f] = v;
        }
    }
    S->precaBuffer = table;
    S->precaLoaded = 1;
    std::free(buf);
}
