// music_test.cpp: the tick, the music status each tick carries, looping,
// and the player's errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "clock/clock_fixture.h"
#include "engine/clock.h"
#include "engine/fatal.h"
#include "engine/player.h"
#include "engine/state.h"
#include "platform/audio.h"
#include "platform/video.h"
#include "scene/scene.h"

namespace {
int hookCalls = 0;
void countingHook() { ++hookCalls; }

std::string statusText(int order, int pattern, int row)
{
    return std::to_string(order) + "/" + std::to_string(pattern) + "/" + std::to_string(row);
}
std::string statusText(const SongRow& r) { return statusText(r.order, r.pattern, r.row); }
std::string polledText() { return statusText(E.musicPosition, E.musicPattern, E.musicRow); }

// Polls the music every 2 ms until the clock stands `ticks` past base,
// checking at each poll that the status is the song's at the latest tick.
void pollUntil(const TinyXm& xm, int base, int ticks)
{
    for (int polls = 0; E.tickCount - base < ticks; ++polls) {
        ASSERT_LT(polls, 20000) << "the clock stalled";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pyx_pollMusic();
        if (E.tickCount > base) {
            ASSERT_EQ(polledText(), statusText(expectedAfter(xm, E.tickCount - base)))
                << "tick " << E.tickCount - base;
        }
    }
}
}

TEST_F(ClockTest, TickWrapsTimerFrameOnTheSceneAndCallsTheHook)
{
    SceneState scene{};
    scene.nbrframe = 100;
    S = &scene;
    hookCalls = 0;
    E.tickHook = countingHook;

    struct Case {
        int start, ticks, expected;
    } cases[] = {
        {0, 100, 0},     // a whole animation comes back to the start
        {0, 99, 99},
        {98, 3, 1},
        {-5, 1, 99},     // still negative after the step: the last step
        {-1, 1, 0},      // -1 + 1 is 0, a valid step
        {250, 1, 0},     // past the end
    };
    for (const Case& c : cases) {
        E.timerFrame = c.start;
        const int tickBefore = E.tickCount, vblBefore = E.vblCount, hookBefore = hookCalls;
        for (int i = 0; i < c.ticks; ++i)
            pyx_tick();
        EXPECT_EQ(E.timerFrame, c.expected) << "from " << c.start << " after " << c.ticks;
        EXPECT_EQ(E.tickCount - tickBefore, c.ticks);
        EXPECT_EQ(E.vblCount - vblBefore, c.ticks);
        EXPECT_EQ(hookCalls - hookBefore, c.ticks);
    }
}

TEST_F(ClockTest, PolledStatusFollowsOrderListPatternLengthsAndLoops)
{
    const TinyXm xm = standardSong();
    play(writeModule("song.xm", buildTinyXm(xm)));
    // Three passes: from order 0, then twice from the restart position.
    const int songTicks = (4 + 5 + 3 + 5) * xm.speed;
    for (int tick = 1; tick <= songTicks * 3; ++tick) {
        presentHeadless();
        pyx_pollMusic();
        ASSERT_EQ(polledText(), statusText(expectedAfter(xm, tick))) << "tick " << tick;
        ASSERT_EQ(E.tickCount, tick);
    }
}

TEST_F(ClockTest, StopRemovesTheTickUntilTheNextLoad)
{
    const TinyXm xm = standardSong();
    const std::string path = writeModule("song.xm", buildTinyXm(xm));
    // From start-up the tick runs, with no music.
    presentHeadless();
    EXPECT_EQ(E.tickCount, 1);

    E.tickHook = countingHook;
    pyx_loadModule(path.c_str());
    EXPECT_EQ(E.tickHook, &pyx_emptyHook) << "loading empties the tick hook";
    // Loaded, not yet playing: ticks run, the status is the song's start.
    presentHeadless();
    presentHeadless();
    pyx_pollMusic();
    EXPECT_EQ(E.tickCount, 3);
    EXPECT_EQ(polledText(), statusText(0, 0, 0));

    pyx_playModule();
    for (int i = 0; i < 7; ++i)
        presentHeadless();
    pyx_pollMusic();
    EXPECT_EQ(polledText(), statusText(expectedAfter(xm, 7)));

    pyx_stopModule();
    EXPECT_EQ(E.moduleHandle, nullptr);
    EXPECT_EQ(E.playHandle, nullptr);
    for (int i = 0; i < 5; ++i)
        presentHeadless();
    EXPECT_EQ(E.tickCount, 10);
    EXPECT_EQ(pyx_ticksSinceStart(), 15) << "the clock itself keeps stepping";

    // A second module starts from its own beginning.
    play(path);
    presentHeadless();
    pyx_pollMusic();
    EXPECT_EQ(E.tickCount, 11);
    EXPECT_EQ(polledText(), statusText(expectedAfter(xm, 1)));
}

std::string hookSaw;
void recordingHook()
{
    if (hookSaw.empty())
        hookSaw = polledText();
}

TEST_F(ClockTest, ANewModuleStartsThePolledPositionAtZero)
{
    const TinyXm xm = standardSong();
    const std::string path = writeModule("song.xm", buildTinyXm(xm));
    play(path);
    // Play into the song until a later order is polled.
    int tick = 0;
    do {
        presentHeadless();
        pyx_pollMusic();
        ++tick;
    } while (E.musicPosition < 2 && tick < 1000);
    ASSERT_GE(E.musicPosition, 2);
    ASSERT_GT(E.musicRow + E.musicPattern, 0);
    pyx_stopModule();

    // The next part's hook and its first loop test run before any poll: they
    // see the new module's start, not the old module's last position.
    pyx_loadModule(path.c_str());
    EXPECT_EQ(polledText(), statusText(0, 0, 0));
    hookSaw.clear();
    E.tickHook = recordingHook;
    pyx_playModule();
    presentHeadless();
    EXPECT_EQ(hookSaw, statusText(0, 0, 0));
    pyx_pollMusic();
    EXPECT_EQ(polledText(), statusText(expectedAfter(xm, 1)));
}

TEST_F(ClockTest, WallClockCarriesTheStatusOfEachTick)
{
    plat_setHeadless(false);
    pyx_useWallClock();
    ASSERT_EQ(pyx_clockSource(), ClockSource::Wall);
    const TinyXm xm = standardSong();
    const std::string path = writeModule("song.xm", buildTinyXm(xm));
    play(path);
    pyx_stopModule();
    // Time after a stop (about seven ticks) does not come back as ticks
    // when the next module loads.
    pyx_pollMusic();
    const int stoppedAt = E.tickCount;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    play(path);
    pyx_pollMusic();
    EXPECT_LT(E.tickCount - stoppedAt, 3);
    EXPECT_GE(pyx_ticksSinceStart(), 6);
    const int base = E.tickCount;
    int checks = 0;
    while (E.tickCount - base < 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pyx_pollMusic();
        if (E.tickCount > base) {
            ASSERT_EQ(polledText(), statusText(expectedAfter(xm, E.tickCount - base))) << "tick " << E.tickCount;
            ++checks;
        }
    }
    EXPECT_GT(checks, 0);
}

namespace {
// With the audio clock running on a module started at tick 0: polls until
// `ticks` ticks have run, checking at each poll the status of the latest tick
// and that every tick ran on this thread; then stops the module.
void checkAudioClock(const TinyXm& xm, int ticks)
{
    static std::thread::id mainThread;
    static bool offThread;
    mainThread = std::this_thread::get_id();
    offThread = false;
    E.tickHook = [] { offThread |= std::this_thread::get_id() != mainThread; };

    int polls = 0;
    while (E.tickCount < ticks) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        pyx_pollMusic();
        if (E.tickCount > 0) {
            ASSERT_EQ(polledText(), statusText(expectedAfter(xm, E.tickCount))) << "tick " << E.tickCount;
            ++polls;
        }
    }
    EXPECT_FALSE(offThread) << "a tick ran on the audio thread";
    EXPECT_GT(polls, 1);

    // Stopping removes the tick: nothing more runs until the next load.
    pyx_stopModule();
    const int stoppedAt = E.tickCount;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pyx_pollMusic();
    EXPECT_EQ(E.tickCount, stoppedAt);
}
}

TEST_F(ClockTest, AudioThreadQueuesTicksThatRunOnTheMainThreadInOrder)
{
    plat_setHeadless(false);
    const TinyXm xm = standardSong();
    play(writeModule("song.xm", buildTinyXm(xm)));
    // A device that pulls 512 frames at a time, so ticks straddle its
    // buffers, at eight times real speed.
    pyx_useNullAudioClock(44100 * 8, 512);
    ASSERT_EQ(pyx_clockSource(), ClockSource::Audio);
    checkAudioClock(xm, 150);
    pyx_closeClock();
}

TEST_F(ClockTest, WithADeepDeviceQueueTicksFollowWhatWasPlayedNotWhatWasWritten)
{
    plat_setHeadless(false);
    const TinyXm xm = standardSong();
    play(writeModule("song.xm", buildTinyXm(xm)));
    // Eight times real speed, a second of stream (70 ticks) pulled ahead.
    constexpr int kLead = 44100;
    pyx_useNullAudioClock(44100 * 8, 512, kLead);
    const long base = pyx_ticksSinceStart();
    for (int polls = 0; E.tickCount < 150; ++polls) {
        ASSERT_LT(polls, 20000) << "the clock stalled";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const long long before = plat_nullAudioPlayedFrames();
        pyx_pollMusic();
        const long long after = plat_nullAudioPlayedFrames();
        ASSERT_GE(before, 0);
        // Tick k's audio starts at frame 630 k: every tick whose first frame
        // had played before the poll ran, and none whose first frame had not
        // played after it.
        const long ran = pyx_ticksSinceStart() - base;
        ASSERT_GE(ran, (before + PYX_TICK_FRAMES - 1) / PYX_TICK_FRAMES) << "played " << before;
        ASSERT_LE(ran, (after + PYX_TICK_FRAMES - 1) / PYX_TICK_FRAMES) << "played " << after;
        if (E.tickCount > 0) {
            ASSERT_EQ(polledText(), statusText(expectedAfter(xm, E.tickCount))) << "tick " << E.tickCount;
        }
    }
    // A stop drops what the device holds: the ticks of the dropped audio run
    // (their time is not heard), and nothing more until the next load.
    pyx_stopModule();
    const int stoppedAt = E.tickCount;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pyx_pollMusic();
    EXPECT_EQ(E.tickCount, stoppedAt);
    pyx_closeClock();
}

TEST_F(ClockTest, APauseHoldsTheClockAndTheMusicWhereTheyAre)
{
    // The wall clock, and a device with a second of stream pulled ahead at
    // eight times real speed: while paused no tick runs and the device plays
    // nothing; after the pause the ticks go on with the music statuses of
    // the song in order, none lost or run twice.
    plat_setHeadless(false);
    const TinyXm xm = standardSong();
    for (const bool audio : {false, true}) {
        SCOPED_TRACE(audio ? "audio clock" : "wall clock");
        // The module is in before the device starts pulling, so no silence
        // from before the load sits in the device's queue.
        play(writeModule("song.xm", buildTinyXm(xm)));
        if (audio)
            pyx_useNullAudioClock(44100 * 8, 512, 44100);
        else
            pyx_useWallClock();
        const int speedUp = audio ? 8 : 1;
        const int base = E.tickCount;
        auto checkUntil = [&](int ticks) { pollUntil(xm, base, ticks); };
        checkUntil(20);
        pyx_setPaused(true);
        pyx_pollMusic();
        const int pausedAt = E.tickCount;
        const long long played = audio ? plat_nullAudioPlayedFrames() : 0;
        // Long enough for 21 ticks at the clock's speed.
        std::this_thread::sleep_for(std::chrono::milliseconds(300 / speedUp));
        pyx_pollMusic();
        EXPECT_EQ(E.tickCount, pausedAt);
        if (audio) {
            EXPECT_EQ(plat_nullAudioPlayedFrames(), played);
        }
        pyx_setPaused(false);
        checkUntil(40);
        pyx_stopModule();
        pyx_closeClock();
    }
}

TEST_F(ClockTest, PartsPassedOverStepOncePerFrameThenTheDeviceTakesTheMusicOnFromThere)
{
    // A show started at a later part on a device (a second pulled ahead,
    // eight times real speed): while the parts before it are passed over,
    // each presented frame is one step, whatever the device does meanwhile;
    // then the device plays the music on from where the skip left it.
    plat_setHeadless(false);
    pyx_useNullAudioClock(44100 * 8, 512, 44100);
    const TinyXm xm = standardSong();
    play(writeModule("song.xm", buildTinyXm(xm)));
    pyx_beginSkip();
    const int base = E.tickCount;
    for (int k = 1; k <= 30; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        presentHeadless();
        pyx_pollMusic();
        ASSERT_EQ(E.tickCount - base, k);
        ASSERT_EQ(polledText(), statusText(expectedAfter(xm, k))) << "step " << k;
    }
    pyx_endSkip();
    EXPECT_FALSE(pyx_skipping());
    for (int polls = 0; E.tickCount - base < 90; ++polls) {
        ASSERT_LT(polls, 20000) << "the clock stalled";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pyx_pollMusic();
        ASSERT_EQ(polledText(), statusText(expectedAfter(xm, E.tickCount - base))) << "tick " << E.tickCount - base;
    }
    pyx_stopModule();
    pyx_closeClock();
}

TEST_F(ClockTest, MutedTheDeviceGetsSilenceAtTheSamePaceAndTheClockGoesOn)
{
    // A device with a tenth of a second pulled ahead, eight times real
    // speed. Muted, it goes on pulling and playing, silence, and the ticks
    // go on with the song's statuses in order; heard again, it sounds again.
    plat_setHeadless(false);
    const TinyXm xm = standardSong();
    play(writeModule("song.xm", buildTinyXm(xm)));
    pyx_useNullAudioClock(44100 * 8, 512, 4410);
    const int base = E.tickCount;
    auto runUntil = [&](int ticks) { pollUntil(xm, base, ticks); };
    runUntil(20);
    EXPECT_GT(plat_nullAudioSoundingFrames(), 0);
    pyx_setSoundMuted(true);
    // What was pulled before the mute plays out first.
    runUntil(40);
    const long long sounding = plat_nullAudioSoundingFrames();
    const long long played = plat_nullAudioPlayedFrames();
    runUntil(100);
    EXPECT_EQ(plat_nullAudioSoundingFrames(), sounding) << "the device sounded while muted";
    EXPECT_GE(plat_nullAudioPlayedFrames() - played, 50LL * PYX_TICK_FRAMES);
    pyx_setSoundMuted(false);
    runUntil(140);
    EXPECT_GT(plat_nullAudioSoundingFrames(), sounding);
    pyx_stopModule();
    pyx_closeClock();
}

TEST_F(ClockTest, SdlAudioDeviceDrivesTheClock)
{
    // SDL's dummy driver pulls audio in real time without sound hardware.
    const char* before = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = before ? before : "";
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    plat_setHeadless(false);
    const TinyXm xm = standardSong();
    play(writeModule("song.xm", buildTinyXm(xm)));
    const bool opened = pyx_useAudioClock(nullptr);
    if (before)
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        ::unsetenv("SDL_AUDIODRIVER");
    if (!opened)
        GTEST_SKIP() << "SDL has no dummy audio driver here";
    ASSERT_EQ(pyx_clockSource(), ClockSource::Audio);
    checkAudioClock(xm, 40);
    pyx_closeClock();
}

TEST_F(ClockTest, StartSoundRunsOnceAndHeadlessNeverOpensADevice)
{
    E.soundMode = 1;
    E.timerRate = 5;
    pyx_startSound();
    EXPECT_EQ(E.playerStarted, 1);
    EXPECT_EQ(E.timerRate, 70000);
    EXPECT_EQ(pyx_clockSource(), ClockSource::Virtual);
    E.timerRate = 5;
    pyx_startSound();
    EXPECT_EQ(E.timerRate, 70000);
    pyx_closeSound();
    EXPECT_EQ(E.playerStarted, 0);
}

TEST_F(ClockTest, SilentModeRunsOnTheWallClock)
{
    plat_setHeadless(false);
    E.soundMode = 0;
    pyx_startSound();
    EXPECT_EQ(pyx_clockSource(), ClockSource::Wall);
    pyx_closeSound();
}

TEST_F(ClockTest, MissingAndBrokenModulesEndInTheFatalPath)
{
    const std::string missing = dir + "/nothing.xm";
    try {
        pyx_loadModule(missing.c_str());
        FAIL() << "no error for a missing module";
    } catch (const FatalError& e) {
        EXPECT_EQ(std::string(e.what()),
                  ".PYX. - Error Handler -\nFile " + missing + " does not exist\nEngine stopped...\n");
    }

    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.xm", ""},
        {"text.xm", "this is not a module at all, only words\n"},
        {"cut.xm", buildTinyXm(standardSong()).substr(0, 70)},  // the header stops half-way
    };
    for (const Case& c : cases) {
        const std::string path = writeModule(c.name, c.bytes);
        try {
            pyx_loadModule(path.c_str());
            FAIL() << c.name << " was accepted";
        } catch (const FatalError& e) {
            const std::string text = e.what();
            const std::string head = ".PYX. - Error Handler -\nMIDAS error: ";
            EXPECT_EQ(text.substr(0, head.size()), head) << c.name;
            EXPECT_GT(text.size(), head.size() + std::string("\nEngine stopped...\n").size()) << "no error text";
            EXPECT_NE(text.find("\nEngine stopped...\n"), std::string::npos);
        }
        EXPECT_EQ(E.moduleHandle, nullptr);
    }
}

TEST(ClockDeathTest, PlayerErrorsExitWith255)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    pyx_setFatalThrows(false);
    EXPECT_EXIT(pyx_loadModule("/nonexistent/dir/song.xm"), ::testing::ExitedWithCode(255), "");
    EXPECT_EXIT(
        {
            const std::string path = "/proc/self/status";  // a file that is not a module
            pyx_loadModule(path.c_str());
        },
        ::testing::ExitedWithCode(255), "");
    pyx_setFatalThrows(true);
}
