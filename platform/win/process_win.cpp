// process_win.cpp: child programs on Windows: CreateProcessW with a command
// line quoted for the C runtime's argument parser, anonymous pipes into and
// out of the child, and the program found on PATH with the extensions of
// PATHEXT.
#include "platform/process.h"
#include "platform/win/wide.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace {
constexpr std::size_t kKeptOutput = 4096;

// The processes started and not yet waited for, by process id.
std::map<int, HANDLE>& children()
{
    static std::map<int, HANDLE> open;
    return open;
}

std::wstring environmentValue(const wchar_t* name)
{
    const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0)
        return {};
    std::wstring value(n, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(name, value.data(), n);
    value.resize(got < n ? got : 0);
    return value;
}

bool isFile(const std::wstring& path)
{
    const DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// One argument as the C runtime splits a command line back: in double
// quotes when it is empty or holds a space, a tab or a quote; a quote is
// escaped with a backslash, and the backslashes before a quote (or before
// the closing quote) are doubled.
void appendQuoted(std::wstring& line, const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring commandLine(const std::vector<std::string>& args)
{
    std::wstring line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            line += L' ';
        appendQuoted(line, plat_wide(args[i]));
    }
    return line;
}

HANDLE osHandle(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

void closeFd(int& fd)
{
    if (fd >= 0)
        ::_close(fd);
    fd = -1;
}

// Reads from the child's output into said; false at the end of it (or when
// nothing is there yet and wait is false).
bool readSome(PlatChild& child, bool wait)
{
    const HANDLE h = osHandle(child.output);
    DWORD available = 0;
    if (!wait && (!::PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) || available == 0)) {
        if (::GetLastError() == ERROR_BROKEN_PIPE)
            closeFd(child.output);
        return false;
    }
    char buf[4096];
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr) || n == 0) {
        closeFd(child.output);
        return false;
    }
    child.said.append(buf, n);
    if (child.said.size() > kKeptOutput)
        child.said.erase(0, child.said.size() - kKeptOutput);
    return true;
}

HANDLE inheritable(HANDLE h)
{
    HANDLE copy = nullptr;
    if (h && h != INVALID_HANDLE_VALUE)
        ::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return copy;
}

void closeHandle(HANDLE& h)
{
    if (h)
        ::CloseHandle(h);
    h = nullptr;
}

// Starts program with the command line of args and the given standard
// handles (inherited); the process handle, or null.
HANDLE start(const std::string& program, const std::vector<std::string>& args, HANDLE in, HANDLE out, HANDLE err,
             DWORD& pid)
{
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    std::wstring line = commandLine(args);
    PROCESS_INFORMATION pi{};
    const std::wstring path = plat_wide(program);
    if (!::CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, nullptr,
                          nullptr, &si, &pi))
        return nullptr;
    ::CloseHandle(pi.hThread);
    pid = pi.dwProcessId;
    return pi.hProcess;
}

int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
    default: return EINVAL;
    }
}
}

// The running program's own file, empty (with GetLastError set) on failure.
static std::wstring programPath()
{
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (n == 0)
            return {};
        if (n < self.size()) {
            self.resize(n);
            return self;
        }
        self.resize(self.size() * 2);
    }
}

std::string plat_programDir()
{
    const std::wstring self = programPath();
    const std::size_t slash = self.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : plat_utf8(self.substr(0, slash));
}

std::string plat_findProgram(const char* name)
{
    std::wstring dirs = environmentValue(L"PATH");
    std::wstring exts = environmentValue(L"PATHEXT");
    if (exts.empty())
        exts = L".COM;.EXE;.BAT;.CMD";
    const std::wstring base = plat_wide(name);
    // A name with an extension of its own is tried as it is first.
    std::vector<std::wstring> suffixes;
    if (base.find(L'.') != std::wstring::npos)
        suffixes.emplace_back();
    for (std::size_t start = 0; start <= exts.size();) {
        std::size_t end = exts.find(L';', start);
        if (end == std::wstring::npos)
            end = exts.size();
        if (end > start)
            suffixes.push_back(exts.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(L';', start);
        if (end == std::wstring::npos)
            end = dirs.size();
        std::wstring dir = dirs.substr(start, end - start);
        start = end + 1;
        // A folder may be written in quotes.
        if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"')
            dir = dir.substr(1, dir.size() - 2);
        if (dir.empty())
            continue;
        if (dir.back() != L'\\' && dir.back() != L'/')
            dir += L'\\';
        for (const std::wstring& suffix : suffixes) {
            const std::wstring full = dir + base + suffix;
            if (isFile(full))
                return plat_utf8(full);
        }
    }
    return {};
}

PlatChild plat_spawn(const std::string& program, const std::vector<std::string>& args, bool pipeInput,
                     bool captureOutput)
{
    PlatChild child;
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // The child's ends are inheritable, ours are not.
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (pipeInput) {
        if (!::CreatePipe(&inRead, &inWrite, &sa, 1 << 16))
            return child;
        ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    } else {
        inRead = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                               nullptr);
    }
    if (captureOutput) {
        if (!::CreatePipe(&outRead, &outWrite, &sa, 1 << 16)) {
            closeHandle(inRead);
            closeHandle(inWrite);
            return child;
        }
        ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    }
    HANDLE out = captureOutput ? outWrite : inheritable(::GetStdHandle(STD_OUTPUT_HANDLE));
    HANDLE err = captureOutput ? outWrite : inheritable(::GetStdHandle(STD_ERROR_HANDLE));

    DWORD pid = 0;
    const HANDLE process = start(program, args, inRead, out, err, pid);
    const DWORD error = ::GetLastError();
    closeHandle(inRead);
    if (captureOutput) {
        closeHandle(outWrite);
    } else {
        closeHandle(out);
        closeHandle(err);
    }
    if (!process) {
        closeHandle(inWrite);
        closeHandle(outRead);
        errno = errnoOf(error);
        return child;
    }
    children()[static_cast<int>(pid)] = process;
    child.pid = static_cast<int>(pid);
    if (inWrite)
        child.input = ::_open_osfhandle(reinterpret_cast<intptr_t>(inWrite), _O_WRONLY | _O_BINARY);
    if (outRead)
        child.output = ::_open_osfhandle(reinterpret_cast<intptr_t>(outRead), _O_RDONLY | _O_BINARY);
    return child;
}

bool plat_writeAll(int fd, const void* data, std::size_t size)
{
    const HANDLE h = osHandle(fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD n = 0;
        if (!::WriteFile(h, p, chunk, &n, nullptr))
            return false;
        p += n;
        size -= n;
    }
    return true;
}

void plat_readChildOutput(PlatChild& child)
{
    while (child.output >= 0 && readSome(child, false)) {
    }
}

int plat_waitChild(PlatChild& child)
{
    closeFd(child.input);
    while (child.output >= 0 && readSome(child, true)) {
    }
    if (child.pid < 0)
        return -1;
    const auto found = children().find(child.pid);
    child.pid = -1;
    if (found == children().end())
        return -1;
    const HANDLE process = found->second;
    children().erase(found);
    DWORD code = 0;
    const bool ok = ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    // A process ended from outside (taskkill, an unhandled exception) has a
    // status that is an NTSTATUS code rather than one it chose.
    if (!ok || code >= 0xC0000000u)
        return -1;
    return static_cast<int>(code);
}

bool plat_takeEnvironment(const char* name, std::string& value)
{
    const std::wstring wname = plat_wide(name);
    if (::GetEnvironmentVariableW(wname.c_str(), nullptr, 0) == 0)
        return false;
    value = plat_utf8(environmentValue(wname.c_str()));
    ::SetEnvironmentVariableW(wname.c_str(), nullptr);
    return true;
}

std::string plat_restartProgram(const std::string& dir, const std::vector<std::string>& args, const char* name,
                                const std::string& value)
{
    if (!::SetCurrentDirectoryW(plat_wide(dir).c_str()))
        return "cannot change to " + dir + ": " + plat_errorText(::GetLastError());
    ::SetEnvironmentVariableW(plat_wide(name).c_str(), plat_wide(value).c_str());
    const std::wstring self = programPath();
    if (self.empty())
        return plat_errorText(::GetLastError());
    // Windows cannot replace a running program: the new run is a child on
    // the same console and standard handles, and this one ends with its
    // status once it has ended.
    HANDLE in = inheritable(::GetStdHandle(STD_INPUT_HANDLE));
    HANDLE out = inheritable(::GetStdHandle(STD_OUTPUT_HANDLE));
    HANDLE err = inheritable(::GetStdHandle(STD_ERROR_HANDLE));
    DWORD pid = 0;
    const HANDLE process = start(plat_utf8(self), args, in, out, err, pid);
    const DWORD error = ::GetLastError();
    closeHandle(in);
    closeHandle(out);
    closeHandle(err);
    if (!process)
        return plat_errorText(error);
    DWORD code = 1;
    ::WaitForSingleObject(process, INFINITE);
    ::GetExitCodeProcess(process, &code);
    ::ExitProcess(code);
}
