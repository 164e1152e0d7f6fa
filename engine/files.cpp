// files.cpp: backslash and letter-case mapping of the show's file names.
#include "engine/files.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "platform/files.h"

namespace {
bool exists(const std::string& path) { return plat_exists(path); }

// Only ASCII A to Z are folded, so "Oeil" matches "OEIL", while any other byte must match exactly.
bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y))
            return false;
    }
    return true;
}

// Finds an entry of dir whose name equals comp ignoring case.
bool findCaseless(const std::string& dir, const std::string& comp, std::string& found)
{
    // An empty dir means the current directory. The first listed entry that matches is taken, and
    // a directory that does not list gives no match.
    std::vector<std::string> names;
    if (!plat_listDirectory(dir.empty() ? "." : dir, names))
        return false;
    for (const std::string& name : names) {
        if (sameIgnoringCase(name, comp)) {
            found = name;
            return true;
        }
    }
    return false;
}
}

std::string pyx_resolvePath(const char* name)
{
    std::string in(name ? name : "");
    for (char& c : in)
        if (c == '\\')
            c = '/';
    // A name that already exists after the slash mapping is returned without listing any
    // directory.
    if (in.empty() || exists(in))
        return in;

    std::string out;
    std::size_t pos = 0;
    // The leading slash is kept so that an absolute path stays absolute.
    if (in[0] == '/') {
        out.push_back('/');
        pos = 1;
    }
    // Running until pos passes the size handles the component after the last slash. An empty
    // component from "//" or a trailing slash is dropped.
    while (pos <= in.size()) {
        std::size_t next = in.find('/', pos);
        if (next == std::string::npos)
            next = in.size();
        std::string comp = in.substr(pos, next - pos);
        pos = next + 1;
        if (comp.empty())
            continue;
        std::string dir = out;
        std::string candidate = out.empty() || out == "/" ? out + comp : out + "/" + comp;
        // Dot components are never searched for. Example: for "SCENES/OEIL" with a folder
        // "scenes", out becomes "scenes", and "OEIL" is then looked up inside "scenes".
        if (!exists(candidate) && comp != "." && comp != "..") {
            std::string found;
            std::string base = out.empty() ? "." : out;
            if (findCaseless(base, comp, found))
                candidate = out.empty() || out == "/" ? out + found : out + "/" + found;
        }
        out = candidate;
    }
    return out;
}

int pyx_openForReading(const char* name) { return plat_openRegularFile(pyx_resolvePath(name)); }

gzFile_s* pyx_gzopenForReading(const char* name)
{
    const int fd = pyx_openForReading(name);
    if (fd < 0)
        return nullptr;
    // On success the gz stream owns the descriptor. On failure the descriptor is closed here so
    // that it does not leak.
    gzFile file = ::gzdopen(fd, "rb");
    if (!file)
        plat_closeFile(fd);
    return file;
}

FILE* pyx_fopen(const char* name, const char* mode)
{
    // Writing and update modes skip the regular-file check, since the file may not exist yet.
    // Plain reading goes through the checked descriptor.
    if (mode[0] != 'r' || std::strchr(mode, '+'))
        return plat_fopen(pyx_resolvePath(name), mode);
    const int fd = pyx_openForReading(name);
    if (fd < 0)
        return nullptr;
    FILE* f = plat_fdopen(fd, mode);
    if (!f)
        plat_closeFile(fd);
    return f;
}

bool pyx_fileExists(const char* name) { return plat_isRegularFile(pyx_resolvePath(name)); }
