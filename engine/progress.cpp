// progress.cpp: the terminal status line.
#include "engine/progress.h"

#include <chrono>
#include <cstdio>

#include "platform/process.h"
#include "platform/terminal.h"

namespace {
std::int64_t nowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::int64_t kInterval = 200000;  // microseconds between two redraws

// A status line is not worth an error: a failed write is let go.
void writeAll(int fd, const std::string& s) { plat_writeAll(fd, s.data(), s.size()); }
}

ProgressLine::ProgressLine(int fd)
    : fd_(fd), active_(plat_isTerminal(fd)), start_(nowMicroseconds()), last_(start_ - kInterval)
{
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
    if (const int columns = plat_terminalColumns(fd_); columns > 1)
        width = static_cast<std::size_t>(columns);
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
