// files_win.cpp: the file system through Windows' wide-character calls, so
// that a path with any character works; the engine's paths are UTF-8.
#include "platform/files.h"
#include "platform/win/wide.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {
// The mode in binary: "t" would turn CR LF into LF and stop at Ctrl-Z,
// which no other build does.
std::wstring binaryMode(const char* mode)
{
    // Every 't' and 'b' is dropped and one 'b' goes at the end: "rt" becomes L"rb", "w+" becomes
    // L"w+b".
    std::wstring m;
    for (const char* p = mode; *p; ++p)
        if (*p != 't' && *p != 'b')
            m += static_cast<wchar_t>(*p);
    return m + L'b';
}

DWORD attributes(const std::string& path) { return ::GetFileAttributesW(plat_wide(path).c_str()); }

// Maps a Win32 error to the nearest errno; any error not listed becomes EIO.
void setErrno(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: errno = EACCES; break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO; break;
    }
}
}

FILE* plat_fopen(const std::string& path, const char* mode)
{
    return ::_wfopen(plat_wide(path).c_str(), binaryMode(mode).c_str());
}

int plat_openRegularFile(const std::string& path)
{
    const int fd = ::_wopen(plat_wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    // Any failure to open is reported as ENOENT, whatever its cause.
    if (fd < 0) {
        errno = ENOENT;
        return -1;
    }
    struct _stat64 st;
    // A directory or device that opened is closed and counted as missing, so the caller gets a
    // descriptor only for a regular file.
    if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        ::_close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

FILE* plat_fdopen(int fd, const char* mode)
{
    const std::wstring m = binaryMode(mode);
    return ::_wfdopen(fd, m.c_str());
}

void plat_closeFile(int fd) { ::_close(fd); }

bool plat_exists(const std::string& path) { return attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool plat_isRegularFile(const std::string& path)
{
    const DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool plat_isDirectory(const std::string& path)
{
    const DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool plat_listDirectory(const std::string& dir, std::vector<std::string>& names)
{
    // An empty dir means the current folder, and a separator is added only when missing: "data"
    // becomes "data\*", "C:\" becomes "C:\*".
    std::wstring pattern = plat_wide(dir.empty() ? "." : dir);
    if (pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE h = ::FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty folder (a drive's root)
    do {
        const std::wstring name = found.cFileName;
        // Names are appended to what the vector already holds.
        if (name != L"." && name != L"..")
            names.push_back(plat_utf8(name));
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    return true;
}

bool plat_makeDirectories(const std::string& dir, std::string& why)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(plat_wide(dir)), ec);
    // Success is judged by the folder existing afterwards, so one that was already there counts as
    // made.
    if (plat_isDirectory(dir))
        return true;
    // why stays empty when there was no error code to describe.
    why = ec ? plat_errorText(static_cast<unsigned long>(ec.value())) : std::string();
    return false;
}

bool plat_renameFile(const std::string& from, const std::string& to)
{
    // An existing file at the target is replaced.
    if (::MoveFileExW(plat_wide(from).c_str(), plat_wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    setErrno(::GetLastError());
    return false;
}

// A failure to delete is ignored.
void plat_removeFile(const std::string& path) { ::DeleteFileW(plat_wide(path).c_str()); }

bool plat_changeDirectory(const std::string& dir) { return ::_wchdir(plat_wide(dir).c_str()) == 0; }

std::string plat_currentDirectory()
{
    // With no buffer the call gives the size needed, counting the terminating null.
    const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    if (n == 0)
        return ".";
    std::wstring dir(n, L'\0');
    const DWORD got = ::GetCurrentDirectoryW(n, dir.data());
    // On success the second call gives the length without the null, so got < n. A zero, or a
    // larger count when the folder changed between calls, leaves dir empty, and "." is returned.
    dir.resize(got < n ? got : 0);
    return dir.empty() ? "." : plat_utf8(dir);
}

bool plat_isAbsolutePath(const std::string& path)
{
    // A leading slash or backslash is rooted on the current drive and counts as absolute.
    if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
        return true;
    const char d = path.size() >= 2 ? path[0] : 0;
    // A letter and a colon count, so both "C:" and "c:foo" are absolute. path[1] is read only when
    // d is a letter, which needs at least two characters.
    return ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')) && path[1] == ':';
}
