// Frame steps from clock readings: normal steps, the clock's wrap both ways, scale, limits,
// the running time's own wrap, and the Core clock moved by a test clock.
#include <gtest/gtest.h>

#include "engine/core/system/kqTime.h"
#include "engine/core/system/tests/support_fake_time.h"
#include "engine/utils/time/kqFrameTime.h"

using namespace Vyx::Utils;

namespace
{
// One row: the state set before the update, the reading passed in, and the step and running time
// expected after it. The text names the row when a check fails.
struct Step
{
    const char* what;
    float last, now;
    float scale, minimum, maximum, seconds;
    float delta, secondsAfter;
};
} // namespace

TEST(FrameTime, StepsFromClockReadings)
{
    // Expected values repeat the float arithmetic of updateAt, because 10 + 1/60 - 10 in floats is
    // not exactly 1/60. A minimum of 0 turns a backward step into 0, so rows that expect a
    // negative step set the minimum to -1. In the last row 0.25 - 0.5 falls below 0 and wraps to
    // 16383.75.
    const Step steps[] = {
        {"a sixtieth", 10.0f, 10.0f + 1 / 60.0f, 1, 0, -1, 5, (10.0f + 1 / 60.0f) - 10.0f, 5 + ((10.0f + 1 / 60.0f) - 10.0f)},
        {"the same tick", 10.0f, 10.0f, 1, 0, -1, 5, 0, 5},
        {"under 5e-7 s", 10.0f, 10.0000002f, 1, 0, -1, 5, 0, 5},
        {"clock wrapped forward", 16383.9f, 0.1f, 1, 0, -1, 5, (16384.0f - 16383.9f) + 0.1f, 5 + ((16384.0f - 16383.9f) + 0.1f)},
        {"back by half a second", 100.0f, 99.5f, 1, 0, -1, 5, 0, 5},
        {"back, negative allowed", 100.0f, 99.5f, 1, -1, -1, 5, -0.5f, 4.5f},
        {"back across the wrap", 0.1f, 16383.9f, 1, -1, -1, 5, -((16384.0f - 16383.9f) + 0.1f), 5 + -((16384.0f - 16383.9f) + 0.1f)},
        {"a stall, limited", 10.0f, 12.0f, 1, 0, 0.1f, 5, 0.1f, 5.1f},
        {"a stall, no limit", 10.0f, 12.0f, 1, 0, -1, 5, 2, 7},
        {"paused", 10.0f, 11.0f, 0, 0, -1, 5, 0, 5},
        {"double speed", 10.0f, 10.5f, 2, 0, -1, 5, 1, 6},
        {"running time wraps", 10.0f, 10.2f, 1, 0, -1, 16383.9f, 10.2f - 10.0f, (16383.9f - 8192.0f) + ((10.2f - 10.0f) - 8192.0f)},
        {"running time goes below 0", 100.0f, 99.5f, 1, -1, -1, 0.25f, -0.5f, (0.25f - 0.5f) + 16384.0f},
    };
    for (const Step& s : steps)
    {
        // A fresh object per row keeps one row's running time and last reading out of the next.
        kqFrameTime* t = kqFrameTime::instantiateFromPool(nullptr);
        ASSERT_NE(t, nullptr);
        t->_lastUpdateTime = s.last;
        t->_scale = s.scale;
        t->_minimumStep = s.minimum;
        t->_maximumStep = s.maximum;
        t->_seconds = s.seconds;
        t->updateAt(s.now);
        EXPECT_FLOAT_EQ(t->_secondsDelta, s.delta) << s.what;
        EXPECT_FLOAT_EQ(t->_seconds, s.secondsAfter) << s.what;
        EXPECT_EQ(t->_lastUpdateTime, s.now) << s.what;
        t->release();
    }
}

// The inactive update at 50 stores the reading, so the active one at 50.25 steps by 0.25 and not
// by the whole 50.25. The running time stays at 3 while inactive.
TEST(FrameTime, InactiveUpdatesFollowTheClockAndReportNothing)
{
    kqFrameTime* t = kqFrameTime::instantiateFromPool(nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->_active);
    EXPECT_EQ(t->_scale, 1.0f);
    EXPECT_EQ(t->_maximumStep, -1.0f);
    t->_active = false;
    t->_seconds = 3;
    t->updateAt(50);
    EXPECT_EQ(t->_secondsDelta, 0);
    EXPECT_EQ(t->_lastUpdateTime, 50);
    EXPECT_EQ(t->_seconds, 3);
    t->_active = true;
    t->updateAt(50.25f);
    EXPECT_FLOAT_EQ(t->_secondsDelta, 0.25f) << "measured from the last inactive update";
    t->release();
}

// The first update sets the starting reading, so just the second step is checked. The test clock
// is in place before the Core clock is initialised.
TEST(FrameTime, UpdateReadsTheCoreClock)
{
    FakeTime::Scope clock(0);
    Vyx::Core::kqSystemTime::initializeClock();
    kqFrameTime* t = kqFrameTime::instantiateFromPool(nullptr);
    ASSERT_NE(t, nullptr);
    t->update();
    FakeTime::gNanoseconds += 250'000'000; // a quarter of a second
    t->update();
    EXPECT_NEAR(t->_secondsDelta, 0.25f, 1e-5);
    t->release();
}
