// clock_fixture.cpp: set-up and helpers shared by the clock tests.
#include "clock/clock_fixture.h"

#include <filesystem>

#include "engine/clock.h"
#include "engine/fatal.h"
#include "engine/keyboard.h"
#include "engine/player.h"
#include "engine/record.h"
#include "engine/state.h"
#include "platform/video.h"
#include "support/test_support.h"

void ClockTest::SetUp()
{
    // Fatal errors throw instead of exiting, so tests can catch FatalError and read its message.
    pyx_setFatalThrows(true);
    pyx_resetEngineState();
    pyx_resetClock();
    pyx_closeClock();
    pyx_clearScriptedKeys();
    // Every key starts released, so a held Escape or other key left by an earlier test cannot end
    // a frame loop early.
    for (auto& k : keyState)
        k = 0;
    plat_setHeadless(true);
    dir = testsupport::makeTempDir("clock");
}

void ClockTest::TearDown()
{
    // A module is stopped only while one is loaded.
    if (E.moduleHandle)
        pyx_stopModule();
    pyx_closeClock();
    pyx_recordFinish();
    pyx_resetClock();
    pyx_clearScriptedKeys();
    plat_setHeadless(false);
    // Tests point S at a local scene that dies with the test, so the pointer is cleared here.
    S = nullptr;
    std::error_code ec;
    // The error_code overload puts a failed removal into ec instead of throwing from TearDown.
    std::filesystem::remove_all(dir, ec);
}

std::string ClockTest::writeModule(const std::string& name, const std::string& bytes)
{
    const std::string path = dir + "/" + name;
    testsupport::writeFile(path, bytes);
    return path;
}

void ClockTest::play(const std::string& path)
{
    pyx_loadModule(path.c_str());
    pyx_playModule();
}

void ClockTest::presentHeadless() { pyx_framePresented(nullptr, 0, 0); }

TinyXm standardSong()
{
    TinyXm xm;
    xm.patternRows = {4, 3, 5};
    xm.orders = {0, 2, 1, 2};
    xm.restart = 1;
    xm.speed = 2;
    return xm;
}

SongRow expectedAfter(const TinyXm& xm, int tick)
{
    // Each row lasts `speed` ticks of 630 frames; the status read after a
    // tick's audio is the row that audio played.
    const int rowIndex = (tick - 1) / xm.speed;
    const std::vector<SongRow> rows = tinyXmRows(xm, rowIndex / 4 + 2);
    // Tick 9 at speed 2 gives row index (9 - 1) / 2 = 4; at() throws if the listed rows are fewer.
    return rows.at(static_cast<std::size_t>(rowIndex));
}
