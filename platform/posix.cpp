// posix.cpp: the file system and the environment through POSIX calls (the
// native build and the browser's).
#include "platform/files.h"
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

FILE* plat_fopen(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

// Returns a descriptor only for a regular file.
int plat_openRegularFile(const std::string& path)
{
    // Without waiting: opening a FIFO for reading would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    // A directory, FIFO or device is closed again and reported as ENOENT, so callers treat it like
    // a missing file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    // Once the type is known, the non-blocking flag is cleared so later reads wait as usual; if
    // F_GETFL fails, the flag stays set.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FILE* plat_fdopen(int fd, const char* mode) { return ::fdopen(fd, mode); }

void plat_closeFile(int fd) { ::close(fd); }

bool plat_exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool plat_isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool plat_isDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names are appended to whatever names already holds, in readdir's order, without the dot entries;
// an empty dir lists the current directory.
bool plat_listDirectory(const std::string& dir, std::vector<std::string>& names)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    ::closedir(d);
    return true;
}

bool plat_makeDirectories(const std::string& dir, std::string& why)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Success is judged by the result, so a directory that already existed counts; why can be left
    // empty when ec holds no error.
    if (plat_isDirectory(dir))
        return true;
    why = ec ? ec.message() : std::string();
    return false;
}

bool plat_renameFile(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void plat_removeFile(const std::string& path) { std::remove(path.c_str()); }

bool plat_changeDirectory(const std::string& dir) { return ::chdir(dir.c_str()) == 0; }

std::string plat_currentDirectory()
{
    char cwd[4096];
    // A path longer than the buffer, or any getcwd failure, gives ".".
    return ::getcwd(cwd, sizeof cwd) ? cwd : ".";
}

bool plat_isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool plat_takeEnvironment(const char* name, std::string& value)
{
    const char* text = std::getenv(name);
    if (!text)
        return false;
    value = text;
    ::unsetenv(name);
    return true;
}
