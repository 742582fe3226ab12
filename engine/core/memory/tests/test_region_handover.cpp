// Regions that pools never started with, or that a partner gave back while the other was idle.
#include <gtest/gtest.h>

#include "engine/core/memory/kqAliasMemoryPool.h"
#include "engine/core/memory/kqBinMemoryPool.h"
#include "engine/core/memory/kqBlockMemoryPool.h"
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

// A block pool pairs only with a partner that has made its lists, so the partner pairs after the
// owner started. Whichever goes first, the region goes back to its parent exactly once.
TEST(BidirectionalPools, BlockPairHandsTheRegionToThePartnerThenBack)
{
    KQ_SKIP_IF_ROUTED();
    PoolOver<kqHeapMemoryPool> parent(1 << 20);
    ASSERT_EQ(parent.pool.activate(), kSuccess);
    const uint32_t parentTotal = parent.pool.getTotalAllocated();
    kqBlockMemoryPool down, up;
    down.setDirection(kTopDown);
    ASSERT_EQ(down.allocateMemory(&parent.pool, 64 << 10, 16), kSuccess);
    ASSERT_EQ(down.activate(), kSuccess);
    ASSERT_EQ(up.setAliasedPool(&down), kSuccess);
    ASSERT_EQ(up.activate(), kSuccess);
    void* kept = kqMemoryPool::allocate(&up, 64);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(down.deactivate(), kSuccess); // the region's owner goes first
    EXPECT_EQ(parent.pool.getBlocksAllocated(), 1u) << "the partner still uses the region";
    void* p = kqMemoryPool::allocate(&up, 64);
    ASSERT_NE(p, nullptr);
    kqMemoryPool::free(&up, p);
    kqMemoryPool::free(&up, kept);
    ASSERT_EQ(up.deactivate(), kSuccess);
    EXPECT_EQ(parent.pool.getBlocksAllocated(), 0u) << "the last partner gives the region back";
    EXPECT_EQ(parent.pool.getTotalAllocated(), parentTotal);
    EXPECT_EQ(down.activate(), kFailure) << "the first owner has no region left";
}

TEST(BidirectionalPools, IdleBlockPartnerLosesTheRegionItsOwnerGaveBack)
{
    KQ_SKIP_IF_ROUTED();
    PoolOver<kqHeapMemoryPool> parent(1 << 20);
    ASSERT_EQ(parent.pool.activate(), kSuccess);
    kqBlockMemoryPool down, up;
    down.setDirection(kTopDown);
    ASSERT_EQ(down.allocateMemory(&parent.pool, 64 << 10, 16), kSuccess);
    ASSERT_EQ(down.activate(), kSuccess);
    ASSERT_EQ(up.setAliasedPool(&down), kSuccess);
    ASSERT_EQ(down.deactivate(), kSuccess);
    EXPECT_EQ(parent.pool.getBlocksAllocated(), 0u);
    EXPECT_EQ(up.getAddress(), nullptr) << "the region went back to its parent";
    EXPECT_EQ(up.activate(), kFailure);
}

// A partner ended while idle and still paired must not leave its partner pointing at it: the
// partner's deactivation then gives the region back.
template <class Pool> void expectIdlePartnerEndedFirstIsForgotten(kqMemoryPool* parent)
{
    Pool down;
    down.setDirection(kTopDown);
    ASSERT_EQ(down.allocateMemory(parent, 64 << 10, 16), kSuccess);
    ASSERT_EQ(down.activate(), kSuccess);
    {
        Pool up;
        ASSERT_EQ(up.setAliasedPool(&down), kSuccess);
    }
    EXPECT_EQ(down._aliasedPool, nullptr);
    ASSERT_EQ(down.deactivate(), kSuccess);
    EXPECT_EQ(parent->getBlocksAllocated(), 0u);
}

TEST(BidirectionalPools, APartnerEndedIdleIsForgotten)
{
    KQ_SKIP_IF_ROUTED();
    PoolOver<kqHeapMemoryPool> parent(1 << 20);
    ASSERT_EQ(parent.pool.activate(), kSuccess);
    expectIdlePartnerEndedFirstIsForgotten<kqBlockMemoryPool>(&parent.pool);
    expectIdlePartnerEndedFirstIsForgotten<kqBidirectionalHeapMemoryPool>(&parent.pool);
    expectIdlePartnerEndedFirstIsForgotten<kqBidirectionalStackMemoryPool>(&parent.pool);
}

} // namespace
} // namespace Vyx::Core
