// clock_fixture.h: a clean engine for each clock test, and module helpers.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "clock/tiny_xm.h"

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes bytes to a file in this test's directory and returns its path.
    std::string writeModule(const std::string& name, const std::string& bytes);
    // Loads and plays a module file.
    void play(const std::string& path);
    // One headless frame: the virtual clock runs one tick.
    void presentHeadless();

    std::string dir;
};

// The tiny song most tests play: orders 0 2 1 2, patterns of 4, 3 and 5
// rows, two ticks per row, restart at order 1.
TinyXm standardSong();

// The music status expected after `tick` ticks of the song (tick >= 1).
SongRow expectedAfter(const TinyXm& xm, int tick);
