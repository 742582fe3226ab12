/*
 * Checks the wrapping clock, the timer built on it and the calendar record with its text form. The
 * clock tests replace the nanosecond counter with a fake one and move it by hand, so no test waits
 * for real time. The clock keeps process-wide state taken from the counter at initialisation, so
 * it must be initialised again whenever the counter is swapped. The calendar tests need no fake
 * counter, but one of them changes the time zone of the process and restores it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "engine/core/system/kqTime.h"
#include "engine/core/system/kqTimeOfDay.h"
#include "engine/core/system/kqTimer.h"
#include "engine/core/system/tests/support_fake_time.h"

using namespace Vyx::Core;

namespace {
constexpr uint64_t kSecond = 1000000000ull;

// The clock starts at an arbitrary origin; tests then move it by whole seconds.
class ClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake counter has to be in place first, because initialisation takes the current
        // count as the clock's base.
        fake.emplace(kOrigin);
        kqSystemTime::initializeClock();
    }
    void TearDown() override
    {
        fake.reset(); // the monotonic clock again, then a fresh origin on it
        kqSystemTime::initializeClock();
    }
    // Sets an absolute time since the origin, not a step: at(2.5) after at(100.0) moves the
    // counter back.
    void at(double seconds) { FakeTime::gNanoseconds = kOrigin + uint64_t(seconds * double(kSecond)); }

    static constexpr uint64_t kOrigin = 123456789ull;
    // Optional so that TearDown can end the replacement before it initialises the clock again.
    std::optional<FakeTime::Scope> fake;
};
} // namespace

// A plain difference beyond half the period is moved by one period: 4 - 16380 = -16376 becomes 8,
// and 9000 - 4 = 8996 becomes -7388. Exactly 8192 stays positive.
TEST(ClockRules, DifferencesFollowTheHalfWrapRule)
{
    const struct
    {
        float now, start, expected;
    } cases[] = {
        {4.0f, 16380.0f, 8.0f},       {9000.0f, 4.0f, -7388.0f}, {99.0f, 100.0f, -1.0f},
        {10.0f, 10.0f, 0.0f},         {10.0000002f, 10.0f, 0.0f}, {8196.0f, 4.0f, 8192.0f},
        {16383.0f, 1.0f, -2.0f},      {2.5f, 1.0f, 1.5f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(kqTimeDifference(c.now, c.start), c.expected) << c.now << " - " << c.start;
    EXPECT_EQ(kqGetTimeWrapPeriod(), 16384.0f);
    EXPECT_EQ(kqGetTimeHalfWrapPeriod(), 8192.0f);
    // With 2^18 ticks per second, a 32-bit tick count wraps after 2^14 = 16384 seconds.
    EXPECT_EQ(kqSystemTime::ticksToSeconds(1u << 18), 1.0f);
    EXPECT_EQ(kqSystemTime::ticksToSeconds(0xFFFFFFFFu), 16384.0f); // rounds to the wrap in float
}

TEST_F(ClockTest, FrequencyIsHalvedBelowOneMegahertz)
{
    kqClockState state = kqSystemTime::getClockState();
    EXPECT_EQ(state.base, kOrigin);
    // Nine halvings give 1953125, still above one megahertz; the tenth gives 976562.5, kept as
    // 976562.
    EXPECT_EQ(state.shift, 10); // 1 GHz halved ten times
    EXPECT_EQ(state.frequency, 976562u);
    EXPECT_EQ(kqSystemTime::getTimeTicks(), 0u);
    EXPECT_EQ(kqSystemTime::getSeconds(), 0.0f);
}

TEST_F(ClockTest, SecondsFollowTheCounterAndWrapAt16384)
{
    const struct
    {
        double at;
        float seconds;
    } cases[] = {{1.0, 1.0f}, {2.5, 2.5f}, {8192.0, 8192.0f}, {16383.0, 16383.0f}, {16384.0 + 4.0, 4.0f},
                 {2 * 16384.0 + 10.0, 10.0f}};
    for (const auto& c : cases)
    {
        // The dropped half is about 0.5 parts per million, or some 0.017 s at the last row's 32778
        // s, which the tolerance just covers.
        at(c.at);
        // One tick is 2^-18 s; the halved frequency loses a little more per wrap.
        EXPECT_NEAR(kqSystemTime::getSeconds(), c.seconds, 0.02f) << c.at;
    }
}

TEST_F(ClockTest, TimerMeasuresAcrossTheWrap)
{
    kqTimer timer;
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(timer.getElapsedSeconds(), 0.0f);
    at(100.0);
    timer.start();
    EXPECT_EQ(timer.getElapsedSeconds(), 0.0f);
    at(102.5);
    EXPECT_NEAR(timer.getElapsedSeconds(), 2.5f, 1e-3f);
    at(103.0);
    timer.stop();
    float stopped = timer._elapsedSeconds;
    EXPECT_NEAR(stopped, 3.0f, 1e-3f);
    at(200.0);
    timer.stop(); // a stopped timer keeps its measurement
    EXPECT_EQ(timer.getElapsedSeconds(), stopped);

    // The clock reads 4 at the end and 16380 at the start, so the 8 seconds come out only if the
    // difference allows for the wrap.
    at(16380.0);
    timer.start();
    at(16384.0 + 4.0);
    EXPECT_NEAR(timer.getElapsedSeconds(), 8.0f, 0.02f);
    // Resetting a running timer restarts the measurement without stopping it.
    timer.reset();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.getElapsedSeconds(), 0.0f);
}

TEST(TimeOfDay, TextFormRoundTrips)
{
    const struct
    {
        kqTimeOfDay record;
        const char* text;
    } cases[] = {
        {{2010, 3, 7, 9, 5, 2}, "Mar 07 09:05:02 2010"},
        {{1999, 12, 31, 23, 59, 59}, "Dec 31 23:59:59 1999"},
        {{2005, 0, 0, 0, 0, 0}, "--- 00 00:00:00 2005"},
    };
    for (const auto& c : cases)
    {
        char text[kTimeOfDayTextSize];
        EXPECT_STREQ(kqTimeOfDayToText(&c.record, text), c.text);
        kqTimeOfDay back;
        kqTimeOfDayFromText(text, back);
        EXPECT_EQ(back.compare(c.record), 0) << c.text;
    }
    char text[kTimeOfDayTextSize];
    EXPECT_STREQ(kqTimeOfDayToText(nullptr, text), "--- 00 00:00:00 0000");
    // A month out of range is written as "---" too, and the other fields are kept.
    kqTimeOfDay bad{2000, -1, 1, 1, 1, 1};
    EXPECT_STREQ(kqTimeOfDayToText(&bad, text), "--- 01 01:01:01 2000");
}

TEST(TimeOfDay, ReadingUnknownMonthsPrefixesAndMissingTokens)
{
    kqTimeOfDay r;
    // An unknown month name gives -1, unlike "---", and does not stop the remaining tokens from
    // being read.
    kqTimeOfDayFromText("Foo 01 02:03:04 2005", r);
    EXPECT_EQ(r.month, -1);
    EXPECT_EQ(r.day, 1);
    EXPECT_EQ(r.hour, 2);
    EXPECT_EQ(r.minute, 3);
    EXPECT_EQ(r.second, 4);
    EXPECT_EQ(r.year, 2005);

    // The first three letters decide the month. The record is reused on purpose, so that values
    // left from the call above show which fields were not written.
    kqTimeOfDayFromText("Mayday 09 08", r);
    EXPECT_EQ(r.month, 5);
    EXPECT_EQ(r.day, 9);
    EXPECT_EQ(r.hour, 8);
    EXPECT_EQ(r.minute, 3); // missing tokens keep their values
    EXPECT_EQ(r.year, 2005);

    // "xx" is present but no number, so the hour becomes 0 instead of keeping its 8.
    kqTimeOfDayFromText(" Jan 00 xx", r); // month token not at the start of the text
    EXPECT_EQ(r.month, -1);
    EXPECT_EQ(r.day, 0);
    EXPECT_EQ(r.hour, 0);
}

TEST(TimeOfDay, CompareAndLocalTime)
{
    kqTimeOfDay a{2010, 1, 31, 0, 0, 0}, b{2010, 2, 1, 0, 0, 0};
    EXPECT_LT(a.compare(b), 0);
    EXPECT_GT(b.compare(a), 0);
    EXPECT_EQ(a.compare(a), 0);

    const char* saved = getenv("TZ");
    // Copied because the setenv call below may invalidate the pointer from getenv.
    std::string previous = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    kqTimeOfDay t;
    t.setFromTime(1268039102); // 2010-03-08 09:05:02 UTC
    EXPECT_EQ(t.compare(kqTimeOfDay{2010, 3, 8, 9, 5, 2}), 0);
    kqTimeOfDay now;
    now.setToNow();
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    // An unset TZ and an empty one mean different things, so the variable is removed if it was not
    // there before.
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
