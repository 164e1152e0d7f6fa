// packed.h: packed pictures (.GPK, gzip or plain) and raw 256-colour pictures.
//
// A raw picture is a 32-byte header, a 768-byte palette (256 x red, green,
// blue) and one byte per pixel from offset 800. A packed 8-bit picture is a
// raw picture run through gzip; a packed 15-bit picture is a 32-byte header
// followed by RGB555 words. Both packed kinds may also be stored plain.
// Width and height are never stored: callers pass the pixel byte count n.
#pragma once
#include <cstdint>

#include "engine/types.h"

// Passed to loadRaw instead of a palette buffer: read the pixels only.
inline unsigned char* const PYX_NO_PALETTE = reinterpret_cast<unsigned char*>(~std::uintptr_t{0});

// Allocates an n-byte picture (malloc; the caller frees it with free()),
// fills it from the pixel part of the packed 15-bit picture `name` and
// stores its address in *picture. Bytes the file does not hold are 0.
void pyx_loadPackedRaw_15bpp(Pixel15** picture, const char* name, int n);

// Allocates a 768-byte palette and an n-byte picture (malloc; the caller frees
// both with free()), fills them from the packed 8-bit picture `name` and
// stores their addresses. Bytes the file does not hold are 0.
void pyx_loadPackedRaw_8bpp(unsigned char** palette, unsigned char** picture, const char* name, int n);

// Reads an uncompressed raw picture into caller-provided buffers: the 768
// palette bytes (unless palette is PYX_NO_PALETTE) and n pixel bytes. Bytes
// the file does not hold are 0.
void loadRaw(const char* name, unsigned char* palette, unsigned char* picture, int n);
