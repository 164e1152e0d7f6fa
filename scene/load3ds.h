// load3ds.h: the 3D Studio file reader: chunk walk, axis conversion, mesh
// preparation and normals.
#pragma once
#include <cstdint>

#include "engine/fatal.h"

// One chunk of the file being read: its id and its byte range.
struct Chunk3ds {
    std::uint16_t id;
    std::uint32_t start;  // offset of the header
    std::uint32_t end;    // offset just past the chunk
};

// Reads a .3DS file into the current scene S and prepares it for rendering:
// meshes relative to their first position key, per-frame tables of the
// tracks (frameRate steps per 3DS frame), face and vertex normals, light tags.
void pyx_load3ds(const char* name, int frameRate);

// The recursive walker: acts on the chunks nested in parent, from the current
// read position to the parent's end. Only valid while pyx_load3ds runs.
void pyx_read3dsChunks(const Chunk3ds& parent);

// Unit face normals and averaged vertex normals (x 128) of every mesh of S.
void pyx_computeNormals();

// The reader's error screen; never returns.
[[noreturn]] void pyx_3dsError(const char* message);
[[noreturn]] void pyx_3dsErrorf(const char* format, ...) PYX_PRINTF_FORMAT(1, 2);
