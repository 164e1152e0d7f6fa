// files.cpp: backslash and letter-case mapping of the show's file names.
#include "engine/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace {
bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Finds an entry of dir whose name equals comp ignoring case.
bool findCaseless(const std::string& dir, const std::string& comp, std::string& found)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    bool ok = false;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, comp.c_str()) == 0) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}
}

std::string pyx_resolvePath(const char* name)
{
    std::string in(name ? name : "");
    for (char& c : in)
        if (c == '\\')
            c = '/';
    if (in.empty() || exists(in))
        return in;

    std::string out;
    std::size_t pos = 0;
    if (in[0] == '/') {
        out = "/";
        pos = 1;
    }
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

int pyx_openForReading(const char* name)
{
    // Without waiting: opening a FIFO for reading would wait for a writer.
    const int fd = ::open(pyx_resolvePath(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

gzFile_s* pyx_gzopenForReading(const char* name)
{
    const int fd = pyx_openForReading(name);
    if (fd < 0)
        return nullptr;
    gzFile file = ::gzdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

FILE* pyx_fopen(const char* name, const char* mode)
{
    if (mode[0] != 'r' || std::strchr(mode, '+'))
        return std::fopen(pyx_resolvePath(name).c_str(), mode);
    const int fd = pyx_openForReading(name);
    if (fd < 0)
        return nullptr;
    FILE* f = ::fdopen(fd, mode);
    if (!f)
        ::close(fd);
    return f;
}

bool pyx_fileExists(const char* name)
{
    struct stat st;
    return ::stat(pyx_resolvePath(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
