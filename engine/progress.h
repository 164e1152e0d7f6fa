// progress.h: one status line on a terminal, rewritten in place while a long
// job runs ("\r" and the new text), and wiped when the job is done. Nothing at
// all is written when the stream is not a terminal, so logs, pipes and tests
// see only the program's own output.
#pragma once
#include <cstdint>
#include <string>

class ProgressLine {
public:
    // fd: the stream to write to (standard error by default).
    explicit ProgressLine(int fd = 2);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // True when the stream is a terminal: only then is anything shown.
    bool active() const { return active_; }
    // True when the line was last drawn at least a fifth of a second ago, so
    // a caller can skip building a text nobody will see.
    bool due() const;
    // Replaces the line with text (cut to the terminal's width).
    void show(const std::string& text);
    // show(text) when due().
    void update(const std::string& text)
    {
        if (due())
            show(text);
    }
    // Wipes the line and puts the cursor back at its start.
    void clear();
    // Seconds since the line was made.
    double elapsed() const;

private:
    int fd_;
    bool active_;
    std::int64_t start_, last_;
    std::size_t shown_ = 0;  // characters now on the line
};

// "m:ss" (or "h:mm:ss") for a duration in seconds; tenths with tenths set.
std::string pyx_clockText(double seconds, bool tenths = false);
