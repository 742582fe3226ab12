/*
 * Tests the game clock's wrap-around arithmetic and the pausable GameTimer on a VirtualClock that
 * moves when the test says so. A timer's elapsed time changes on update, so the tests advance the
 * clock, update and then read.
 */
#include <gtest/gtest.h>

#include "game/core/GameTimer.h"
#include "game/core/tests/support_virtual_clock.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Testing;

TEST(GameClock, WrappedDifferences)
{
    // The clock starts again from 0 at 16384 s. From 16383.99 to 0.01 is therefore 0.02 s forward,
    // and the swapped pair gives the same step with a minus sign.
    GameTicks nearWrap = secondsToTicks(16383.99);
    GameTicks afterWrap = secondsToTicks(0.01);
    EXPECT_NEAR(wrappedTickDifference(nearWrap, afterWrap), 0.02f, 1e-5f);
    EXPECT_NEAR(wrappedTickDifference(afterWrap, nearWrap), -0.02f, 1e-5f);
    EXPECT_EQ(wrappedTickDifference(5, 5), 0.0f);
    // The same rule on float seconds: 16383.5 to 0.5 is 1 s forward, not 16383 s back.
    struct Case { float a, b, want; } cases[] = {
        {1.0f, 1.0000002f, 0.0f}, {16383.5f, 0.5f, 1.0f}, {0.5f, 16383.5f, -1.0f}, {10.0f, 12.5f, 2.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(wrappedDifference(c.a, c.b), c.want, 1e-3f) << c.a << " " << c.b;
    EXPECT_TRUE(isLater(0.0045f, 0.004f));
    EXPECT_FALSE(isLater(0.004f, 0.004f));
}

TEST(GameTimer, PausedTimeIsNotCounted)
{
    VirtualClock clock;
    clock.set(100.0);
    GameTimer timer;
    timer.start();
    clock.advance(3.0);
    timer.pause();
    clock.advance(2.0);
    timer.update(); // paused: unchanged
    timer.resume();
    clock.advance(1.0);
    timer.update();
    EXPECT_NEAR(timer.getElapsed(), 4.0f, 1e-4f); // 6 s of wall time, 2 of them paused
}

TEST(GameTimer, ResumeOnARunningTimerDoesNothing)
{
    VirtualClock clock;
    GameTimer timer;
    timer.start();
    clock.advance(5.0);
    timer.resume(); // never paused
    timer.update();
    EXPECT_NEAR(timer.getElapsed(), 5.0f, 1e-4f);
    timer.pause();
    clock.advance(1.0);
    timer.resume();
    clock.advance(1.0);
    timer.resume(); // running again: the old pause is not taken out a second time
    timer.update();
    EXPECT_NEAR(timer.getElapsed(), 6.0f, 1e-4f);
}

// The pause runs from second 1 to second 3, so 2 of the 3 seconds are taken out and 1 is left. Had
// the second call moved the start, the result would be 2.
TEST(GameTimer, ASecondPauseKeepsTheFirstPausesStart)
{
    VirtualClock clock;
    GameTimer timer;
    timer.start();
    clock.advance(1.0);
    timer.pause();
    clock.advance(1.0);
    timer.pause();
    clock.advance(1.0);
    timer.resume();
    timer.update();
    EXPECT_NEAR(timer.getElapsed(), 1.0f, 1e-4f);
}

TEST(GameTimer, ShiftAndWrap)
{
    VirtualClock clock;
    // Ten seconds from here the clock reads 6, yet the elapsed time must be 10.
    clock.set(16380.0); // the song clock runs across the wrap
    GameTimer timer(0);
    EXPECT_EQ(GameTimer::get(0), &timer);
    EXPECT_TRUE(GameTimer::exists(0));
    EXPECT_FALSE(GameTimer::exists(1));
    timer.start();
    clock.advance(10.0);
    timer.update();
    EXPECT_NEAR(timer.getElapsed(), 10.0f, 1e-4f);
    // The shift is in milliseconds and shows at once, without an update: 10 less 1.5 is 8.5. It
    // also lasts, as the next half second gives 9.0.
    timer.shift(-1500);
    EXPECT_NEAR(timer.getElapsed(), 8.5f, 1e-4f);
    clock.advance(0.5);
    timer.update();
    EXPECT_NEAR(timer.getElapsed(), 9.0f, 1e-4f);
    timer.shift(0);
    EXPECT_NEAR(timer.getElapsed(), 9.0f, 1e-4f);
}

// A timer enters itself in the table under its index and leaves it when destroyed. An index
// outside the table gives a timer that is not listed and reports -1.
TEST(GameTimer, Table)
{
    {
        GameTimer a(0);
        GameTimer outside(9);
        EXPECT_EQ(outside.getIndex(), -1);
        EXPECT_EQ(GameTimer::get(9), nullptr);
    }
    EXPECT_EQ(GameTimer::get(0), nullptr);
}
