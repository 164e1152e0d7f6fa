// picture_writer.cpp: byte layouts of the picture and table files.
#include "formats/picture_writer.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace pic {
namespace {

// Writes v as two bytes, low byte first; put32 builds on it, so 0x12345678 goes out as 78 56 34
// 12, and putFloat sends a float's bit pattern the same way.
void put16(std::string& o, unsigned v) { o.push_back(char(v & 0xFF)); o.push_back(char((v >> 8) & 0xFF)); }
void put32(std::string& o, uint32_t v) { put16(o, v & 0xFFFF); put16(o, v >> 16); }
void putFloat(std::string& o, float f) { uint32_t u; std::memcpy(&u, &f, 4); put32(o, u); }

// The 32-byte header the loaders skip: a tag, for people who look at the files.
std::string header(const char* tag) {
    // Thirty-two zero bytes with the tag copied over the start; the copy stops at 31 bytes, so the
    // last byte always stays zero.
    std::string h(32, '\0');
    std::memcpy(h.data(), tag, std::min<size_t>(std::strlen(tag), 31));
    return h;
}

}  // namespace

std::string gzip(const std::string& bytes) {
    z_stream z{};
    // A window of 15 + 16 asks zlib for a gzip wrapper instead of a zlib one; 9 is the largest
    // memory level.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: deflateInit2 failed");
    // The buffer holds the worst case deflateBound gives plus a margin, so the single Z_FINISH
    // call below is meant to take all input and finish; anything short of Z_STREAM_END throws.
    std::string out(deflateBound(&z, uLong(bytes.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // Trimmed to what deflate actually wrote, read before deflateEnd frees the stream.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("gzip: deflate did not finish");
    return out;
}

// Header, the 768 palette bytes, then the pixels as given; the pixel count is not checked here.
std::string rawPicture(const Palette& palette, const std::vector<uint8_t>& pixels) {
    std::string o = header("PYX raw picture");
    o.append(reinterpret_cast<const char*>(palette.data()), palette.size());
    o.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    return o;
}

std::string gpk15(const std::vector<uint16_t>& pixels) {
    std::string o = header("PYX 15-bit picture");
    o.reserve(32 + 2 * pixels.size());
    for (uint16_t p : pixels) put16(o, p);
    return o;
}

std::string pcx(int width, int height, const std::vector<uint8_t>& pixels, const Palette& palette) {
    if (width < 1 || height < 1 || width > 65535 || height > 65535) throw std::invalid_argument("pcx: bad size");
    if (pixels.size() != size_t(width) * size_t(height)) throw std::invalid_argument("pcx: pixel count does not match the size");
    // Each line codes exactly `width` bytes and no run crosses a line end: the
    // engine's decoder follows runs from row to row and would take a padding
    // byte for the next row's first pixel.
    const int bytesPerLine = width;
    std::string o(128, '\0');
    // ZSoft fields: maker 10, version 5, encoding 1 (run-length), 8 bits per pixel; then the
    // window 0,0 to width-1,height-1 and 72 dpi.
    o[0] = 10; o[1] = 5; o[2] = 1; o[3] = 8;
    auto at16 = [&](size_t off, unsigned v) { o[off] = char(v & 0xFF); o[off + 1] = char(v >> 8); };
    at16(4, 0); at16(6, 0); at16(8, unsigned(width - 1)); at16(10, unsigned(height - 1));
    at16(12, 72); at16(14, 72);
    // One colour plane at offset 65, bytes per line at 66 and palette type 1 at 68.
    o[65] = 1;
    at16(66, unsigned(bytesPerLine));
    at16(68, 1);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &pixels[size_t(y) * size_t(width)];
        int x = 0;
        while (x < bytesPerLine) {
            const uint8_t v = row[x];
            int run = 1;
            while (x + run < bytesPerLine && run < 63 && row[x + run] == v) ++run;
            // A single byte with both top bits set, such as C3, would read as a count, so it is
            // coded as a run of one: C1 C3.
            if (run > 1 || (v & 0xC0) == 0xC0) {
                o.push_back(char(0xC0 | run));
                o.push_back(char(v));
            } else {
                o.push_back(char(v));
            }
            x += run;
        }
    }
    // Byte 12 marks the 256-colour palette that closes the file.
    o.push_back(12);
    o.append(reinterpret_cast<const char*>(palette.data()), palette.size());
    return o;
}

std::string clut(const std::vector<uint16_t>& entries) {
    if (entries.size() != 65536) throw std::invalid_argument("clut: needs 65536 entries");
    std::string o;
    // 65536 entries of two bytes each.
    o.reserve(131072);
    for (uint16_t e : entries) put16(o, e);
    return o;
}

std::string cameraPath(const std::vector<PathRecord>& records) {
    if (records.empty()) throw std::invalid_argument("camera path: no records");
    std::string o;
    // The count is stored as a float, exact for counts up to 2^24.
    putFloat(o, float(records.size()));
    for (const PathRecord& r : records) {
        for (float f : r.eye) putFloat(o, f);
        for (float f : r.target) putFloat(o, f);
        putFloat(o, r.roll);
    }
    return o;
}

std::string lightPath(const std::vector<LightRecord>& records) {
    if (records.empty()) throw std::invalid_argument("light path: no records");
    std::string o;
    putFloat(o, float(records.size()));
    for (const LightRecord& r : records)
        for (const auto& l : r.light)
            for (float f : l) putFloat(o, f);
    return o;
}

std::string track(const std::vector<std::vector<uint8_t>>& flags) {
    // The step count comes from the first object; with no objects both counts are 0 and only the
    // eight-byte head is written.
    const size_t steps = flags.empty() ? 0 : flags[0].size();
    std::string o;
    put32(o, uint32_t(flags.size()));
    put32(o, uint32_t(steps));
    for (const auto& object : flags) {
        if (object.size() != steps) throw std::invalid_argument("track: objects with different step counts");
        // Any non-zero flag is written as 1, each in four bytes.
        for (uint8_t f : object) put32(o, f ? 1 : 0);
    }
    return o;
}

void saveFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    // Checked once after opening and again after writing, so a failure in either throws with the
    // path.
    if (!f) throw std::runtime_error("cannot create " + path);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

void saveRaw(const std::string& path, const Palette& palette, const std::vector<uint8_t>& pixels) {
    saveFile(path, rawPicture(palette, pixels));
}

void saveGpk8(const std::string& path, const Palette& palette, const std::vector<uint8_t>& pixels) {
    saveFile(path, gzip(rawPicture(palette, pixels)));
}

void saveGpk15(const std::string& path, const std::vector<uint16_t>& pixels) {
    saveFile(path, gzip(gpk15(pixels)));
}

}  // namespace pic
