// process.cpp: posix_spawn with optional pipes into and out of the child.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>

extern char** environ;

std::string plat_programDir()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string dir(path, static_cast<std::size_t>(n));
    const std::size_t slash = dir.rfind('/');
    // "/prog" has its slash at 0, so "/" is returned instead of an empty string; a path with no
    // slash gives empty.
    return slash == std::string::npos ? std::string() : dir.substr(0, slash == 0 ? 1 : slash);
}

std::string plat_findProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    // With PATH unset, a fixed list of three folders is searched.
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets the loop reach the empty piece after a trailing colon; empty pieces mean the
    // current folder, so "a::b" searches a, then ".", then b, and the first executable regular
    // file wins.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty())
            dir.push_back('.');
        std::string full = dir;
        full += '/';
        full.append(name);
        struct stat st{};
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0)
            return full;
        start = end + 1;
    }
    return {};
}

namespace {
constexpr std::size_t kKeptOutput = 4096;

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reads from the child's output into said; false at the end of it (or when
// nothing is there yet and wait is false).
bool readSome(PlatChild& child, bool wait)
{
    char buf[4096];
    const ssize_t n = ::read(child.output, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
        return true;
    // EAGAIN occurs because plat_spawn makes the read end non-blocking; when waiting, poll blocks
    // until data or hangup, and true makes the caller read again.
    if (n < 0 && errno == EAGAIN) {
        if (!wait)
            return false;
        pollfd p{child.output, POLLIN, 0};
        ::poll(&p, 1, -1);
        return true;
    }
    // End of output, or any other read error, closes the read end, so output becomes -1 and both
    // reading loops stop.
    if (n <= 0) {
        closeFd(child.output);
        return false;
    }
    child.said.append(buf, static_cast<std::size_t>(n));
    // The oldest bytes are dropped: with 2000 kept and 3000 read, 5000 are trimmed to the newest
    // 4096.
    if (child.said.size() > kKeptOutput)
        child.said.erase(0, child.said.size() - kKeptOutput);
    return true;
}
}

PlatChild plat_spawn(const std::string& program, const std::vector<std::string>& args, bool pipeInput,
                     bool captureOutput)
{
    PlatChild child;
    int fds[2] = {-1, -1}, out[2] = {-1, -1};
    // The pipe ends are close-on-exec, so the child inherits only the copies that dup2 places on
    // descriptors 0, 1 and 2.
    if (pipeInput && ::pipe2(fds, O_CLOEXEC) != 0)
        return child;
    if (captureOutput && ::pipe2(out, O_CLOEXEC) != 0) {
        closeFd(fds[0]);
        closeFd(fds[1]);
        return child;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipeInput)
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Standard output and error share one write end, so said holds both interleaved.
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    }

    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends at once; if out[1] stayed open here, reads would never
    // see the end of output.
    closeFd(fds[0]);
    closeFd(out[1]);
    if (rc != 0) {
        closeFd(fds[1]);
        closeFd(out[0]);
        return child;
    }
    if (out[0] >= 0)
        ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
    child.pid = pid;
    child.input = fds[1];
    child.output = out[0];
    return child;
}

bool plat_writeAll(int fd, const void* data, std::size_t size)
{
    // A reader that has gone must not kill us with SIGPIPE: the write fails.
    static const bool ignored = [] {
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)ignored;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        // write may take only part of the buffer, so the loop advances by n until all is sent; an
        // interrupted write is retried.
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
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
    // Input is closed first so a child reading it sees its end, and output is drained before
    // waitpid so a child blocked on a full pipe can finish.
    while (child.output >= 0 && readSome(child, true)) {
    }
    if (child.pid < 0)
        return -1;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(child.pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    child.pid = -1;
    // A child ended by a signal, or a failed waitpid, gives -1.
    if (r < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string plat_restartProgram(const std::string& dir, const std::vector<std::string>& args, const char* name,
                                const std::string& value)
{
    // The directory change and setenv affect this process even when execv then fails, since they
    // happen before it.
    if (::chdir(dir.c_str()) != 0)
        return std::string("cannot change to ") + dir + ": " + std::strerror(errno);
    ::setenv(name, value.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    return std::strerror(errno);
}
