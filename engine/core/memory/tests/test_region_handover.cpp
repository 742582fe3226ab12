// Regions that pools never started with, or that a partner gave back while the other was idle.
#include <gtest/gtest.h>

#include "engine/core/memory/kqAliasMemoryPool.h"
#include "engine/core/memory/kqBinMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/tests/support_pools.h"

namespace Vyx::Core
{
namespace
{
using test::ContextFixture;
using test::PoolOver;

// An alias borrows its actual pool's address; releasing an alias that never started must not
// give that address back as if it were its own.
TEST_F(ContextFixture, AliasReleasedAfterAFailedActivationLeavesTheActualPoolAlone)
{
    kqMemoryPool* parent = kqGetMemoryPool(kqDefaultPoolId);
    uint32_t before = parent->getBlocksAllocated();
    auto* actual = kqNewInPool<kqHeapMemoryPool>(nullptr); // no sentinels: the alias refuses it
    ASSERT_EQ(actual->allocateMemory(parent, 64 << 10, 16), kSuccess);
    ASSERT_EQ(actual->activate(), kSuccess);
    auto* alias = kqNewInPool<kqAliasMemoryPool>(nullptr);
    ASSERT_EQ(alias->allocateMemory(actual, 0, 0), kSuccess);
    EXPECT_EQ(alias->activate(), kFailure);
    kqReleasePool(alias);
    EXPECT_EQ(actual->getBlocksAllocated(), 0u);
    EXPECT_EQ(parent->getBlocksAllocated(), before + 1) << "the actual pool still holds its region";
    EXPECT_EQ(actual->checkIntegrity(), kSuccess);
    void* p = kqMemoryPool::allocate(actual, 100);
    EXPECT_NE(p, nullptr);
    kqMemoryPool::free(actual, p);
    kqReleasePool(actual);
    EXPECT_EQ(parent->getBlocksAllocated(), before);
}

// A partner that never started must not keep a region its owner gave back.
template <class Pool> void expectIdlePartnerLosesTheRegion(kqMemoryPool* parent)
{
    Pool down, up;
    down.setDirection(kTopDown);
    ASSERT_EQ(down.allocateMemory(parent, 64 << 10, 16), kSuccess);
    ASSERT_EQ(up.setAliasedPool(&down), kSuccess);
    ASSERT_EQ(down.activate(), kSuccess);
    ASSERT_EQ(down.deactivate(), kSuccess);
    EXPECT_EQ(parent->getBlocksAllocated(), 0u);
    EXPECT_EQ(up.getAddress(), nullptr) << "the region went back to its parent";
    EXPECT_EQ(up.activate(), kFailure);
}

TEST(BidirectionalPools, IdlePartnerLosesTheRegionItsOwnerGaveBack)
{
    KQ_SKIP_IF_ROUTED();
    PoolOver<kqHeapMemoryPool> parent(1 << 20);
    ASSERT_EQ(parent.pool.activate(), kSuccess);
    expectIdlePartnerLosesTheRegion<kqBidirectionalHeapMemoryPool>(&parent.pool);
    expectIdlePartnerLosesTheRegion<kqBidirectionalStackMemoryPool>(&parent.pool);
}

} // namespace
} // namespace Vyx::Core
