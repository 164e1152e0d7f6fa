// support.cpp: the working folder, the clean engine and the stand-in
// textures shared by the fuzz targets.
#include "fuzz/support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <vector>

#include "engine/state.h"
#include "platform/video.h"
#include "scene/scene.h"
#include "scene/scntools.h"

namespace fuzz {
namespace {

// Empty until init succeeds; it marks init as done and tells removeWorkDir whether there is a
// folder to remove.
std::string workDir;
SceneState scene;
// Paths linkStock has already provided, so each is linked once until the set is cleared.
std::set<std::string> provided;

void removeWorkDir()
{
    if (workDir.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(workDir, ec);
}

// A 256 x 256 8-bit PCX of four grey bands, written as runs.
std::string stockPcx()
{
    // A 128-byte PCX header: RLE encoding, 8 bits per pixel, one plane, 256 bytes per line and a
    // maximum of 255 in x and y, so 256 x 256 pixels.
    std::string f(128, '\0');
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    f[8] = f[10] = static_cast<char>(255);
    f[65] = 1;
    f[67] = 1;  // 256 bytes per line
    // Each row is four runs of 63 (0xFF is 0xC0 | 63) and one run of 4 (0xC4), 4 x 63 + 4 = 256
    // pixels of value row / 64, which is 0 to 3.
    for (int row = 0; row < 256; ++row) {
        const char v = static_cast<char>(row / 64);
        for (int k = 0; k < 4; ++k) {
            f += static_cast<char>(0xFF);  // 63 pixels
            f += v;
        }
        f += static_cast<char>(0xC4);  // 4 more
        f += v;
    }
    f += '\x0C';
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            f += static_cast<char>(i * 40 + c * 20);
    return f;
}

// The same picture as a plain (uncompressed) packed 8-bit picture.
std::string stockGpk()
{
    std::string f(32, '\0');
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            f += static_cast<char>(i * 40 + c * 20);
    for (int row = 0; row < 256; ++row)
        f.append(256, static_cast<char>(row / 64));
    return f;
}

bool safeName(const std::string& path)
{
    // Rejects empty, over-long and absolute names and any containing "..", then any character
    // outside letters, digits and _ - . /.
    if (path.empty() || path.size() > 200 || path[0] == '/' || path.find("..") != std::string::npos)
        return false;
    for (char c : path) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.' || c == '/';
        if (!ok)
            return false;
    }
    return true;
}

void linkStock(const std::string& path, const char* stock)
{
    if (provided.count(path))
        return;
    // Past 512 paths, every provided file is removed and the set cleared; later inputs link their
    // names again.
    if (provided.size() > 512) {
        // Keep the folder small over a long run.
        std::error_code ec;
        for (const std::string& p : provided)
            std::filesystem::remove(p, ec);
        provided.clear();
    }
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        std::error_code ec;
        std::filesystem::create_directories(path.substr(0, slash), ec);
    }
    // A hard link shares the stock file's data instead of copying it; a name already present
    // counts as provided, while other failures are not recorded and are tried again on a later
    // call.
    if (::link(stock, path.c_str()) == 0 || errno == EEXIST)
        provided.insert(path);
}

}  // namespace

void init()
{
    if (!workDir.empty())
        return;
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/pyx-fuzz-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // Working in the new folder puts every relative name the targets write inside it.
    if (!::mkdtemp(buf.data()) || ::chdir(buf.data()) != 0) {
        std::perror("pyx fuzz: working folder");
        std::abort();
    }
    workDir = buf.data();
    std::atexit(removeWorkDir);
    pyx_setFatalThrows(true);
    pyx_resetEngineState();
    plat_setHeadless(true);
    ::mkdir(".stock", 0755);
    write(".stock/t.pcx", stockPcx());
    write(".stock/t.gpk", stockGpk());
}

std::string write(const char* name, const void* data, std::size_t size)
{
    // A new file rather than the old one cut to nothing: ext4 writes a file
    // that was truncated and written again to disk when it is closed.
    ::unlink(name);
    FILE* f = std::fopen(name, "wb");
    // Any failed open, write or close aborts rather than letting a target read a partial input; a
    // size of 0 skips the write.
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(name);
        std::abort();
    }
    return name;
}

SceneState& freshScene()
{
    // The previous scene's arrays are freed before the memset drops their pointers.
    releaseScene();
    std::memset(static_cast<void*>(&scene), 0, sizeof scene);
    E.memCount = 0;
    S = &scene;
    E.currentScene = &scene;
    return scene;
}

void releaseScene()
{
    pyx_freeScene(scene);
    std::memset(static_cast<void*>(&scene), 0, sizeof scene);
}

void provideTextures(std::string_view script)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < script.size()) {
        while (i < script.size() && std::isspace(static_cast<unsigned char>(script[i])))
            ++i;
        std::size_t j = i;
        while (j < script.size() && !std::isspace(static_cast<unsigned char>(script[j])))
            ++j;
        if (j > i)
            words.emplace_back(script.substr(i, j - i));
        i = j;
    }
    std::string dir;
    for (std::size_t k = 0; k + 1 < words.size(); ++k)
        if (words[k] == "DIRECTORY") {
            dir = words[k + 1];
            break;
        }
    for (std::size_t k = 0; k + 1 < words.size(); ++k) {
        if (words[k] != "FILE" && words[k] != "LENS_TEXTURE")
            continue;
        std::string path = dir + words[k + 1];
        for (char& c : path)
            if (c == '\\')
                c = '/';
        if (!safeName(path))
            continue;
        linkStock(path + ".PCX", ".stock/t.pcx");
        linkStock(path + ".GPK", ".stock/t.gpk");
    }
}

// For "ab\0cd" the halves are "ab" and "cd"; every byte after the first NUL, further NULs
// included, goes to the second half.
Halves splitAtNul(const std::uint8_t* data, std::size_t size)
{
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = all.find('\0');
    if (nul == std::string_view::npos)
        return {all, {}};
    return {all.substr(0, nul), all.substr(nul + 1)};
}

void loadTextureBothWays(void (*load)(int rgb, RawTexture& tex, const char* name), const std::string& name)
{
    // Static so the two 65536-entry buffers are allocated once and reused by every load.
    static std::vector<Pixel15> texels(65536);
    static std::vector<std::uint8_t> texels8(65536);
    for (int rgb = 0; rgb < 2; ++rgb) {
        RawTexture tex{};
        tex.texels = texels.data();
        tex.texels8 = texels8.data();
        guarded([&] { load(rgb, tex, name.c_str()); });
        // Freed on both passes, also after a load that threw, since tex starts zeroed on each
        // pass.
        std::free(tex.fogTable);
    }
}

}  // namespace fuzz
