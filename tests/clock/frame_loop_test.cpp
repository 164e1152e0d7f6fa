// frame_loop_test.cpp: the shared frame loop: stage order, Escape, and the
// end condition seeing the status of the previous pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/clock_fixture.h"
#include "display/frame_loop.h"
#include "display/display.h"
#include "engine/keyboard.h"
#include "engine/state.h"
#include "scene/scene.h"

namespace {
std::vector<std::string> stageLog;

class FrameLoopTest : public ClockTest {
protected:
    void SetUp() override
    {
        ClockTest::SetUp();
        pyx_initDisplay();
        stageLog.clear();
        saved = pyx_frameStages;
        pyx_frameStages.renderScene = [] { stageLog.push_back("scene@" + std::to_string(E.currentFrame)); };
        pyx_frameStages.drawOverlay = [] { stageLog.push_back("overlay"); };
        pyx_frameStages.applyFades = [] { stageLog.push_back("fades"); };
    }
    void TearDown() override
    {
        pyx_frameStages = saved;
        ClockTest::TearDown();
    }
    FrameStages saved{};
};
}

TEST_F(FrameLoopTest, StagesRunInOrderWithTheWrappedFrame)
{
    SceneState scene{};
    scene.nbrframe = 10;
    S = &scene;
    keyState[KEY_BACKSPACE] = 1;
    struct Case {
        int flags;
        std::vector<std::string> pass;
    } cases[] = {
        {FRAME_3D, {"scene@9", "draw", "overlay", "fades"}},
        {FRAME_CLEAR | FRAME_SCENE | FRAME_OVERLAY_LATE, {"scene@9", "draw", "fades", "overlay"}},
        {FRAME_CLEAR, {"draw", "fades"}},  // a 2D part without overlay
    };
    for (const Case& c : cases) {
        stageLog.clear();
        // -3 is taken as the last step; the tick between the passes makes
        // it -2, which wraps to the last step as well.
        E.timerFrame = -3;
        int passes = 0;
        pyx_runFrameLoop([&] { return passes == 2; },
                         [&] {
                             ++passes;
                             stageLog.push_back("draw");
                         },
                         c.flags);
        std::vector<std::string> expected = c.pass;
        expected.insert(expected.end(), c.pass.begin(), c.pass.end());
        EXPECT_EQ(stageLog, expected) << "flags " << c.flags;
    }
}

TEST_F(FrameLoopTest, EscapeIsTestedBeforeTheFirstPassAndAfterEachPresent)
{
    int draws = 0;
    keyState[KEY_ESC] = 1;
    EXPECT_TRUE(pyx_runFrameLoop(nullptr, [&] { ++draws; }, FRAME_CLEAR));
    EXPECT_EQ(draws, 0) << "a held Escape ends the loop before its first frame";

    keyState[KEY_ESC] = 0;
    ASSERT_TRUE(pyx_parseKeyScript("ESC@5"));  // held from the fifth clock step on
    EXPECT_TRUE(pyx_runFrameLoop(nullptr, [&] { ++draws; }, FRAME_CLEAR));
    EXPECT_EQ(draws, 5) << "the present of the fifth pass makes the fifth step";
}

TEST_F(FrameLoopTest, EndConditionSeesTheStatusPolledInThePreviousPass)
{
    const TinyXm xm = standardSong();
    // Order 1 begins on the fifth row: after tick 9 at two ticks a row.
    ASSERT_EQ(expectedAfter(xm, 8).order, 0);
    ASSERT_EQ(expectedAfter(xm, 9).order, 1);

    play(writeModule("song.xm", buildTinyXm(xm)));
    // A status left from before the loop ends it before the first pass.
    E.musicPosition = 3;
    int draws = 0;
    EXPECT_FALSE(pyx_runFrameLoop(pyx_untilPosition(1), [&] { ++draws; }, FRAME_CLEAR));
    EXPECT_EQ(draws, 0);

    // Pass p polls the status of tick p - 1; tick 9 is polled by pass 10,
    // and the test at the top of pass 11 ends the loop.
    E.musicPosition = 0;
    EXPECT_FALSE(pyx_runFrameLoop(pyx_untilPosition(1), [&] { ++draws; }, FRAME_CLEAR));
    EXPECT_EQ(draws, 10);
    EXPECT_EQ(E.tickCount, 10);

    // Position and row together: order 2 (pattern 1, 3 rows) row 2 is row
    // index 4 + 5 + 2 = 11, reached by tick 23, polled in pass 24.
    draws = 0;
    EXPECT_FALSE(pyx_runFrameLoop(pyx_untilPositionRow(2, 2), [&] { ++draws; }, FRAME_CLEAR));
    EXPECT_EQ(E.tickCount, 24);
    EXPECT_EQ(E.musicPosition, 2);
    EXPECT_EQ(E.musicRow, 2);
}
