// progress.cpp: the terminal status line.
#include "engine/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {
std::int64_t nowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::int64_t kInterval = 200000;  // microseconds between two redraws

void writeAll(int fd, const std::string& s)
{
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0)
            return;  // a status line is not worth an error
        done += static_cast<std::size_t>(n);
    }
}
}

ProgressLine::ProgressLine(int fd)
    : fd_(fd), active_(::isatty(fd) == 1), start_(nowMicroseconds()), last_(start_ - kInterval)
{
#ifdef __EMSCRIPTEN__
    // The browser build's standard error is a console that prints whole
    // lines, whatever isatty says: a line rewritten in place has no meaning.
    active_ = false;
#endif
}

ProgressLine::~ProgressLine() { clear(); }

bool ProgressLine::due() const { return active_ && nowMicroseconds() - last_ >= kInterval; }

double ProgressLine::elapsed() const { return static_cast<double>(nowMicroseconds() - start_) / 1e6; }

void ProgressLine::show(const std::string& text)
{
    if (!active_)
        return;
    last_ = nowMicroseconds();
    // A line longer than the terminal would wrap, and "\r" would then only
    // go back to the start of its last row.
    std::size_t width = 80;
    winsize ws{};
    if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1)
        width = ws.ws_col;
    std::string line = text.substr(0, width - 1);
    const std::size_t length = line.size();
    // Spaces wipe what a longer line left.
    if (length < shown_)
        line.append(shown_ - length, ' ');
    line.insert(line.begin(), '\r');
    writeAll(fd_, line);
    shown_ = line.size() - 1;
}

void ProgressLine::clear()
{
    if (!active_ || shown_ == 0)
        return;
    std::string wipe(1, '\r');
    wipe.append(shown_, ' ');
    wipe += '\r';
    writeAll(fd_, wipe);
    shown_ = 0;
}

std::string pyx_clockText(double seconds, bool tenths)
{
    if (seconds < 0)
        seconds = 0;
    const long whole = static_cast<long>(seconds);
    char buf[48];
    if (whole >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", whole / 60, whole % 60);
    std::string s = buf;
    if (tenths) {
        s += '.';
        s += std::to_string(static_cast<long>(seconds * 10) % 10);
    }
    return s;
}
