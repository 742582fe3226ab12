// The per-source limits in their 64-slot table: what other sources do never gives a spent
// source its burst back; sources that find no room share one bounded budget.
#include <gtest/gtest.h>

#include <string>

#include "online/zqSocket/zqNAT/zqDiscoveryLimits.h"
#include "online/zqSocket/zqSocketRouter.h"

namespace {

zqInetAddr source(uint32_t n)
{
    return zqInetAddr(zqInAddr(0xCB007100u + n));
}

uint32_t takeMany(zqSourceBuckets& b, const zqInetAddr& a, uint64_t now, uint32_t tries)
{
    uint32_t admitted = 0;
    for (uint32_t i = 0; i < tries; ++i)
        admitted += b.take(a, now) ? 1 : 0;
    return admitted;
}

struct Limit
{
    const char* name;
    float perSecond, burst;
};

const zqSocketRouterConfig kRouter;
const zqDiscoveryServerLimits kDiscovery;
const Limit kLimits[] = {
    {"init acks", kRouter.m_initAcksPerSourcePerSecond, kRouter.m_initAckSourceBurst},
    {"cookie echoes", kRouter.m_cookieEchoesPerSourcePerSecond, kRouter.m_cookieEchoSourceBurst},
    {"discovery replies", kDiscovery.m_repliesPerSourcePerSecond, kDiscovery.m_replySourceBurst},
    {"QoS replies", 2.0f, 2.0f},
};

} // namespace

TEST(SourceBuckets, OtherSourcesNeverRefillASpentSource)
{
    for (const Limit& l : kLimits)
    {
        zqSourceBuckets b;
        b.configure(l.perSecond, l.burst);
        const zqInetAddr victim = source(1);
        uint64_t now = 1000000;
        EXPECT_EQ(takeMany(b, victim, now, 1000), uint32_t(l.burst)) << l.name;
        // 64, then 640 forged sources, a few requests each, within a millisecond.
        for (uint32_t round : {64u, 640u})
        {
            for (uint32_t n = 0; n < round; ++n)
                takeMany(b, source(100 + n), now + n, 3);
            EXPECT_EQ(takeMany(b, victim, now + 1000, 1000), 0u) << l.name << " after " << round;
        }
        // The victim's own rate still holds: one second gives it what one second accrues.
        now += 1000000 + 1000;
        EXPECT_EQ(takeMany(b, victim, now, 1000), uint32_t(l.perSecond)) << l.name;
        // A long pause gives the burst back.
        now += 600 * 1000000ull;
        EXPECT_EQ(takeMany(b, victim, now, 1000), uint32_t(l.burst)) << l.name;
    }
}

TEST(SourceBuckets, SourcesThatFindNoRoomShareOneBudget)
{
    for (const Limit& l : kLimits)
    {
        zqSourceBuckets b;
        b.configure(l.perSecond, l.burst);
        const uint64_t now = 1000000;
        // 64 sources spend a token each and hold their slots; 1,000 more find no room.
        for (uint32_t n = 0; n < zqSourceBuckets::kSlots; ++n)
            EXPECT_TRUE(b.take(source(n), now)) << l.name;
        uint32_t admitted = 0;
        for (uint32_t n = 0; n < 1000; ++n)
            admitted += takeMany(b, source(1000 + n), now, 2);
        EXPECT_EQ(admitted, uint32_t(l.burst)) << l.name;
        // A slot whose bucket has filled again carries nothing to lose: a newcomer takes it.
        const uint64_t later = now + uint64_t(1000000.0 / double(l.perSecond)) + 1000;
        EXPECT_EQ(takeMany(b, source(5000), later, 1000), uint32_t(l.burst)) << l.name;
    }
}
