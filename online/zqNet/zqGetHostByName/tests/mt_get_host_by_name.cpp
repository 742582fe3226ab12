/*
 * Drives host-name lookups through success, failure, time-out, cancel and calls in the wrong
 * order. Except for the one real lookup, a fake resolver is installed for the length of a test,
 * and two atomics link it to the test thread: one holds back an answer, the other shows that the
 * worker has reached the resolver. Results are checked through the status, the stored addresses
 * and the captured log lines.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "engine/core/system/tests/support_fake_time.h"
#include "online/zqNet/zqGetHostByName/zqGetHostByName.h"
#include "online/zqPlatform/zqPlatformSocket.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
// A resolver the test drives: names map to fixed answers; "hang" blocks until released.
std::atomic<bool> gRelease{false};
std::atomic<int> gCalls{0};

unsigned fakeResolve(const char* name, uint32_t* addresses, unsigned capacity)
{
    // Counted before any name is handled, so a test sees the call even while the hanging name is
    // still blocked.
    ++gCalls;
    if (strcmp(name, "six.example") == 0)
    {
        // Offers more answers than a lookup can keep: with a capacity of 4, n is 4 and the last
        // two are never written.
        const unsigned n = capacity < 6 ? capacity : 6;
        for (unsigned i = 0; i < n; ++i)
            addresses[i] = 0x010064c6u + (i << 24); // 198.100.1+i ... network order
        return n;
    }
    if (strcmp(name, "hang.example") == 0)
    {
        while (!gRelease.load())
            sched_yield();
        addresses[0] = 0x0100a8c0u;
        return 1;
    }
    return 0;
}

// Declare it before the lookup: locals are destroyed in reverse order, so the lookup's destructor
// joins its worker while the fake is still installed.
struct ResolverScope
{
    ResolverScope()
    {
        // An earlier test may have left the flag true, which would let the hanging name answer at
        // once.
        gRelease = false;
        gCalls = 0;
        previous = zqPlatformSocket::setResolveFunction(&fakeResolve);
    }
    ~ResolverScope() { zqPlatformSocket::setResolveFunction(previous); }
    zqPlatformSocket::ResolveFunction previous;
};

// Never calls pump, so the time-out cannot fire here. After 20000 yields it gives up and returns
// the pending status, which fails the caller's comparison instead of hanging the test.
uint32_t waitDone(zqGetHostByName& lookup)
{
    for (int i = 0; i < 20000 && lookup.getStatus() == zqGetHostByName::ZQ_GHBN_PENDING; ++i)
        sched_yield();
    return lookup.getStatus();
}
} // namespace

TEST(GetHostByName, KeepsTheFirstFourAddressesInOrder)
{
    SdkScope sdk;
    ResolverScope resolver;
    zqGetHostByName lookup;
    ASSERT_TRUE(lookup.start("six.example", zqGetHostByNameConfig{}));
    EXPECT_EQ(waitDone(lookup), zqGetHostByName::ZQ_GHBN_DONE);
    ASSERT_EQ(lookup.getNumAddresses(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(lookup.getAddressAt(i), 0x010064c6u + (i << 24));
    // Index 4 lies past the array itself, which logs another message than an index below 4 that
    // has no address.
    EXPECT_EQ(lookup.getAddressAt(4), ZQ_BLANK_ADDRESS);
    EXPECT_EQ(sdk.log.count("Address at index 4 is outside the array , blank zqInAddr returned"), 1u);
    lookup.quit();
    EXPECT_EQ(lookup.getStatus(), zqGetHostByName::ZQ_GHBN_UNINITIALIZED);
    EXPECT_EQ(lookup.getNumAddresses(), 4u); // kept until the next lookup stores
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(GetHostByName, UnknownNameFails)
{
    SdkScope sdk;
    ResolverScope resolver;
    zqGetHostByName lookup;
    ASSERT_TRUE(lookup.start("nowhere.example", zqGetHostByNameConfig{}));
    EXPECT_EQ(waitDone(lookup), zqGetHostByName::ZQ_GHBN_FAILED);
    EXPECT_EQ(lookup.getNumAddresses(), 0u);
    EXPECT_EQ(lookup.getAddressAt(0), ZQ_BLANK_ADDRESS);
    EXPECT_EQ(sdk.log.count("No address at index 0 , blank zqInAddr returned"), 1u);
    lookup.quit();
}

TEST(GetHostByName, RealLookupOfANumber)
{
    // Without a ResolverScope the lookup goes through the platform's own resolver.
    SdkScope sdk;
    zqGetHostByName lookup;
    ASSERT_TRUE(lookup.start("127.0.0.1", zqGetHostByNameConfig{}));
    EXPECT_EQ(waitDone(lookup), zqGetHostByName::ZQ_GHBN_DONE);
    EXPECT_EQ(lookup.getAddressAt(0), zqInetAddr::getLoopback().getValue());
    lookup.quit();
}

// The worker used to store its result whatever the status had become, so a resolver that
// answered after the time-out turned a timed-out lookup back into a success.
TEST(GetHostByName, LateResultKeepsTheTimeOut)
{
    SdkScope sdk;
    ResolverScope resolver;
    FakeTime::Scope time(1000000000ull);
    zqGetHostByName lookup;
    zqGetHostByNameConfig config;
    config.m_timeout = 10.0f;
    ASSERT_TRUE(lookup.start("hang.example", config));
    EXPECT_FALSE(lookup.start("six.example", config)); // one lookup at a time; it goes on
    lookup.pump();
    EXPECT_EQ(lookup.getStatus(), zqGetHostByName::ZQ_GHBN_PENDING);
    for (int i = 0; i < 2000000 && gCalls.load() == 0; ++i) // the worker is inside the resolver
        sched_yield();
    ASSERT_EQ(gCalls.load(), 1);
    // 10.5 s pass on the fake clock, just over the 10 s limit, so the next pump times out without
    // any real waiting.
    FakeTime::gNanoseconds += 10500000000ull;
    lookup.pump();
    EXPECT_EQ(lookup.getStatus(), zqGetHostByName::ZQ_GHBN_TIMED_OUT);
    EXPECT_EQ(sdk.log.count("Lookup has timed out after"), 1u);
    // Must come before quit, whose join would otherwise wait forever for the blocked resolver.
    gRelease = true;
    lookup.quit(); // joins the worker, which has now answered
    EXPECT_EQ(lookup.getNumAddresses(), 0u);
}

TEST(GetHostByName, CancelledLookupStoresNothing)
{
    SdkScope sdk;
    ResolverScope resolver;
    zqGetHostByName lookup;
    ASSERT_TRUE(lookup.start("hang.example", zqGetHostByNameConfig{}));
    // The worker may not have reached the resolver yet. Either way nothing is stored: run returns
    // at its first status check, or drops the answer afterwards.
    lookup.cancelLookup();
    EXPECT_EQ(lookup.getStatus(), zqGetHostByName::ZQ_GHBN_CANCELLED);
    gRelease = true;
    lookup.quit();
    EXPECT_EQ(lookup.getNumAddresses(), 0u);
    // quit has put the status back to uninitialized, so there is nothing pending and the call only
    // logs.
    lookup.cancelLookup();
    EXPECT_EQ(sdk.log.count("No pending lookup to cancel"), 1u);
}

TEST(GetHostByName, WrongOrderOnlyLogs)
{
    SdkScope sdk;
    ResolverScope resolver;
    zqGetHostByName lookup;
    lookup.quit();
    EXPECT_EQ(sdk.log.count("quit has no effect on class in the uninitialized state."), 1u);
    lookup.pump();
    EXPECT_EQ(sdk.log.count("Pumping class while no active lookup."), 1u);
    struct Case
    {
        float timeout;
        // Both limits count as inside the range: 1.0 and 40.0 give no warning, 0.5 and 41.0 give
        // one each.
        size_t warnings;
    } cases[] = {{0.5f, 1}, {41.0f, 1}, {1.0f, 0}, {40.0f, 0}};
    for (const Case& c : cases)
    {
        // The log keeps growing over the cases, so each one is judged by the difference.
        const size_t before = sdk.log.count("outside the normal recommended range");
        zqGetHostByNameConfig config;
        config.m_timeout = c.timeout;
        ASSERT_TRUE(lookup.start("six.example", config));
        waitDone(lookup);
        lookup.quit();
        EXPECT_EQ(sdk.log.count("outside the normal recommended range") - before, c.warnings) << c.timeout;
    }
}
