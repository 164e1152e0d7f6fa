// seeds.cpp: writes the fuzz targets' seed corpora from a data set written by
// the forge: pyx-fuzz-seeds DATA OUT makes OUT/<target>/ for every target.
// Files go to the target that reads their kind; the targets whose input
// bundles several files (a scene, the initialisation script) get them joined
// as those targets expect, and the track files, which the data set does not
// hold, are written here from the scenes' counts.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/xm_writer.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path outDir;
int written = 0;

void put(const std::string& target, const std::string& name, const std::string& bytes)
{
    const fs::path dir = outDir / target;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
    ++written;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The data set's name for a file ("scenes\x\y.3ds"), found case-insensitively.
fs::path resolve(const fs::path& root, std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    fs::path at = root;
    std::stringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/')) {
        fs::path next = at / part;
        if (!fs::exists(next) && fs::is_directory(at))
            for (const auto& e : fs::directory_iterator(at))
                if (lower(e.path().filename().string()) == lower(part))
                    next = e.path();
        at = next;
    }
    return at;
}

// The word after key in a script ("" when there is none).
std::string valueOf(const std::string& text, const std::string& key)
{
    std::istringstream words(text);
    std::string w;
    while (words >> w)
        if (w == key && words >> w)
            return w;
    return "";
}

std::string seedName(const fs::path& root, const fs::path& p)
{
    std::string s = fs::relative(p, root).string();
    std::replace(s.begin(), s.end(), '/', '_');
    return s;
}

std::string gzip(const std::string& bytes)
{
    std::string out(compressBound(bytes.size()) + 32, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string le(std::uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>(v >> (8 * i));
    return s;
}

// A visibility table of objects x steps, every object seen at every other
// step, with the track target's four-byte prefix of the scene's counts.
void trackSeeds(int objects, int steps)
{
    std::string table = le(objects, 4) + le(steps, 4);
    for (int o = 0; o < objects; ++o)
        for (int f = 0; f < steps; ++f)
            table += le((o + f) % 2, 4);
    const std::string prefix = le(objects, 2) + le(steps, 2);
    const std::string tag = std::to_string(objects) + "x" + std::to_string(steps);
    put("track", "plain-" + tag + ".trk", prefix + table);
    put("track", "gzip-" + tag + ".trk", prefix + gzip(table));
}

// A small module: two patterns of a looping square wave over two channels.
std::string smallModule()
{
    xm::Module m;
    m.name = "seed";
    m.channels = 2;
    m.orders = {0, 1, 0};
    for (int p = 0; p < 2; ++p) {
        xm::Pattern pat(16, 2);
        pat.at(0, 0).note = static_cast<std::uint8_t>(49 + p * 5);
        pat.at(0, 0).instrument = 1;
        pat.at(8, 1).note = 61;
        pat.at(8, 1).instrument = 1;
        pat.at(8, 1).effect = 0x0A;
        pat.at(8, 1).param = 0x04;
        m.patterns.push_back(pat);
    }
    xm::Instrument ins;
    ins.name = "square";
    xm::Sample s;
    s.name = "square";
    for (int i = 0; i < 64; ++i)
        s.data.push_back(static_cast<std::int16_t>(i < 32 ? 12000 : -12000));
    s.loop = xm::Loop::Forward;
    s.loopLength = 64;
    ins.samples.push_back(s);
    ins.volume.on = true;
    ins.volume.points = {{0, 64}, {10, 32}, {20, 48}};
    ins.volume.sustain = 1;
    m.instruments.push_back(ins);
    return xm::writeXm(m);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pyx-fuzz-seeds DATA OUT\n");
        return 2;
    }
    const fs::path root = fs::absolute(argv[1]);
    outDir = fs::absolute(argv[2]);
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        const std::string ext = lower(p.extension().string());
        const std::string name = seedName(root, p);
        if (ext == ".3ds") {
            put("load3ds", name, readAll(p));
        } else if (ext == ".tex") {
            const std::string text = readAll(p);
            put("texscript", name, text);
            put("lensflare", name, text);
            const std::string scene = valueOf(text, "SCENE_NAME");
            if (!scene.empty() && fs::is_regular_file(resolve(root, scene)))
                put("scene", name, text + '\0' + readAll(resolve(root, scene)));
        } else if (ext == ".pcx") {
            put("pcx", name, readAll(p));
        } else if (ext == ".gpk" || ext == ".raw") {
            put("packed", name, readAll(p));
            if (ext == ".gpk")
                put("gpk", name, readAll(p));
        } else if (ext == ".dat" || ext == ".mvt") {
            put("clutpath", name, readAll(p));
        } else if (ext == ".lgt") {
            put("light", name, readAll(p));
        } else if (ext == ".3df") {
            put("tdf", name, readAll(p));
        } else if (ext == ".xm") {
            // The first 48 KB: the header, the patterns and the first
            // samples, which keeps the runs fast.
            put("xm", name, readAll(p).substr(0, 48 * 1024));
        } else if (ext == ".ini") {
            // The scene script it names goes after a NUL byte, and the
            // script names it "SCENE.TEX" as the target writes it.
            std::string ini = readAll(p);
            const std::string script = valueOf(ini, "TEXTURE_SCRIPT");
            if (!script.empty() && fs::is_regular_file(resolve(root, script))) {
                ini.replace(ini.find(script), script.size(), "SCENE.TEX");
                put("initscript", name, ini + '\0' + readAll(resolve(root, script)));
            }
        }
    }
    put("xm", "small.xm", smallModule());
    trackSeeds(3, 100);
    trackSeeds(12, 700);
    std::printf("%d seeds written to %s\n", written, outDir.c_str());
    return 0;
}
