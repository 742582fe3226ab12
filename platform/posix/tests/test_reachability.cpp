// Host reachability: a loopback host is reachable, a name that does not resolve is not, the
// worker probes on its own and stops when asked, and the fake answers what it is told.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "platform/posix/kqPlatformReachability.h"

using namespace Vyx::Platform;

namespace {
HostReachability::Resolver table(const char* name, const char* address)
{
    return [name, address](const std::string& host, in_addr* out) {
        return host == name && ::inet_pton(AF_INET, address, out) == 1;
    };
}
} // namespace

TEST(Reachability, ALoopbackHostIsReachableAndAnUnknownNameIsNot)
{
    struct Case
    {
        const char* host;
        bool reachable;
    };
    const Case cases[] = {{"auth.zq.test", true}, {"missing.zq.test", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host);
        HostReachability r(c.host, 3074, table("auth.zq.test", "127.0.0.1"));
        EXPECT_EQ(r.flags(), 0u);
        EXPECT_EQ(r.probe(), c.reachable);
        EXPECT_EQ(r.isReachable(), c.reachable);
        EXPECT_EQ(r.flags(), c.reachable ? kReachabilityReachable : 0u);
    }
}

TEST(Reachability, TheSystemResolverFindsTheLoopbackAddress)
{
    HostReachability r("127.0.0.1", 3074);
    EXPECT_TRUE(r.probe());
}

TEST(Reachability, TheWorkerProbesUntilStopped)
{
    HostReachability r("auth.zq.test", 3074, table("auth.zq.test", "127.0.0.1"), 5);
    ASSERT_TRUE(r.start());
    EXPECT_FALSE(r.start());
    ASSERT_TRUE(r.waitForProbes(3, 10000));
    EXPECT_TRUE(r.isReachable());
    r.stop();
    const uint32_t after = r.probes();
    r.stop();
    EXPECT_EQ(r.probes(), after);
    ASSERT_TRUE(r.start()); // a stopped worker starts again
    r.stop();
}

TEST(Reachability, TheFakeAnswersWhatItIsTold)
{
    FakeReachability fake;
    EXPECT_FALSE(fake.isReachable());
    fake.setReachable(true);
    EXPECT_EQ(fake.flags(), kReachabilityReachable);
}
