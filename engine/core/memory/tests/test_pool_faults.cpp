// Pools that share a heap or a lock, pools whose activation fails, and what they give back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/memory/kqAliasMemoryPool.h"
#include "engine/core/memory/kqBinMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryPoolConfig.h"
#include "engine/core/memory/kqStackMemoryPool.h"
#include "engine/core/memory/kqSystemMemoryPool.h"
#include "engine/core/memory/kqTMemory.h"
#include "engine/core/memory/tests/support_pools.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core
{
namespace
{
using test::ContextFixture;
using test::PoolOver;
using test::Region;

// Engine-wide pool options for one test.
struct PoolOptions
{
    // The member initializer copies the settings before the body changes them, so saved holds the
    // earlier values. Pools have to be activated after this object is made to see the options.
    explicit PoolOptions(uint32_t options) : saved(kqGetMemorySettings())
    {
        kqGetMemorySettings().started = true;
        kqGetMemorySettings().poolOptions = options;
    }
    // Puts back the whole structure, the started flag included. As a destructor it also runs when
    // an ASSERT leaves the test early.
    ~PoolOptions() { kqGetMemorySettings() = saved; }
    kqMemorySettings saved;
};

// ---- shared locks ------------------------------------------------------------------------

template <class Pool> void expectPairHoldsOneLock(bool pairFirst)
{
    Region r(64 << 10);
    // Only down is given memory. The other pool has no region of its own and works in down's from
    // the opposite end.
    Pool down, up;
    down.setDirection(kTopDown);
    down.setMemory(r.bytes, r.size);
    if (pairFirst)
    {
        // Paired now, neither pool has a lock yet, so the one made during activation must reach
        // the partner as well.
        ASSERT_EQ(up.setAliasedPool(&down), kSuccess);
    }
    ASSERT_EQ(down.activate(), kSuccess);
    if (!pairFirst)
    {
        // Here down already has its lock when the partner joins, so the pairing has to pass it on.
        ASSERT_EQ(up.setAliasedPool(&down), kSuccess);
    }
    ASSERT_EQ(up.activate(), kSuccess);
    // Checked first because two null locks would also compare equal.
    ASSERT_NE(down.getLock(), nullptr);
    EXPECT_EQ(up.getLock(), down.getLock()) << "one lock over one region";
    up.deactivate();
    down.deactivate();
}

TEST(SharedPoolLocks, PairedPoolsUnderAutoLockHoldOneLock)
{
    KQ_SKIP_IF_ROUTED();
    PoolOptions options(kAutoLock);
    for (bool pairFirst : {false, true})
    {
        SCOPED_TRACE(pairFirst ? "paired before activation" : "paired after the first activation");
        expectPairHoldsOneLock<kqBidirectionalHeapMemoryPool>(pairFirst);
        expectPairHoldsOneLock<kqBidirectionalStackMemoryPool>(pairFirst);
    }
}

// An alias passes its work to another pool, so a lock of its own would not keep out callers who
// use that pool directly.
TEST(SharedPoolLocks, AliasUnderAutoLockHoldsItsActualPoolsLock)
{
    KQ_SKIP_IF_ROUTED();
    PoolOptions options(kAutoLock);
    test::AliasOverHeap pools(256 << 10);
    ASSERT_EQ(pools.start(), kSuccess);
    ASSERT_NE(pools.actual.pool.getLock(), nullptr);
    EXPECT_EQ(pools.alias.getLock(), pools.actual.pool.getLock());
}

// A lock shared with a partner stays usable when the pool that made it lets go.
TEST(SharedPoolLocks, ASharedLockOutlivesThePoolThatMadeIt)
{
    // With no options set, no lock is made by activation; the only one here comes from setLocking.
    PoolOptions options(0);
    PoolOver<kqHeapMemoryPool> h(256 << 10);
    h.pool.setUseSentinels(true);
    ASSERT_EQ(h.pool.activate(), kSuccess);
    ASSERT_EQ(h.pool.setLocking(true), kSuccess);
    kqAliasMemoryPool alias;
    ASSERT_EQ(alias.allocateMemory(&h.pool, 0, 0), kSuccess);
    ASSERT_EQ(alias.activate(), kSuccess);
    kqSemaphore* lock = alias.getLock();
    ASSERT_EQ(lock, h.pool.getLock());
    // The maker drops its lock while the alias still holds it, so the lock must live until its
    // last holder lets go.
    ASSERT_EQ(h.pool.setLocking(false), kSuccess);
    EXPECT_EQ(h.pool.getLock(), nullptr);
    EXPECT_EQ(alias.getLock(), lock);
    ASSERT_EQ(alias.setLocking(true), kSuccess);
    EXPECT_EQ(alias.getLock(), lock) << "a pool that has a lock keeps it";
    void* p = kqMemoryPool::allocate(&alias, 40); // takes the lock
    ASSERT_NE(p, nullptr);
    kqMemoryPool::free(&alias, p);
    alias.deactivate();

    // The owner of a paired region deactivated first: the partner keeps the lock.
    Region r(64 << 10);
    kqBidirectionalHeapMemoryPool down, up;
    down.setDirection(kTopDown);
    down.setMemory(r.bytes, r.size);
    ASSERT_EQ(down.activate(), kSuccess);
    ASSERT_EQ(down.setLocking(true), kSuccess);
    ASSERT_EQ(up.setAliasedPool(&down), kSuccess);
    ASSERT_EQ(up.activate(), kSuccess);
    lock = up.getLock();
    ASSERT_EQ(lock, down.getLock());
    ASSERT_EQ(down.deactivate(), kSuccess);
    EXPECT_EQ(up.getLock(), lock);
    p = kqMemoryPool::allocate(&up, 40);
    ASSERT_NE(p, nullptr);
    kqMemoryPool::free(&up, p);
    up.deactivate();
}

// ---- failed activations ------------------------------------------------------------------

TEST_F(ContextFixture, BidirectionalHeapWhoseBinsFailIsUnregistered)
{
    KQ_SKIP_IF_ROUTED();
    auto pool = std::make_unique<kqBidirectionalHeapMemoryPool>();
    Region r(64 << 10);
    pool->setMemory(r.bytes, r.size);
    // 1000 blocks of 1024 bytes need 1024000 bytes and the region has 65536, so the heap itself
    // can start but its bins can't be filled.
    const int sizes[] = {1024}, counts[] = {1000};
    ASSERT_EQ(pool->setBins(sizes, counts, 1), kSuccess);
    EXPECT_EQ(pool->activate(), kFailure);
    EXPECT_FALSE(pool->isActive());
    EXPECT_EQ(pool->getPoolIndex(), -1);
    // An address 4096 bytes into the region is asked for rather than the start, as any address
    // inside it would find a pool that was still listed.
    EXPECT_NE(ctx->findOwningPool(r.bytes + 4096), pool.get());
    // Destroying the pool here lets the next lookup show that the lists hold no pointer to it.
    pool.reset();
    EXPECT_EQ(ctx->findOwningPool(r.bytes + 4096), nullptr) << "no freed pool is left in the lists";
}

// The fork size must be strictly smaller, so 4095 passes with a small pool of 4096 and 4096 itself
// does not. A zero on either side is accepted: 0 with 16 passes although 16 is larger.
TEST(ForkedPool, ForkSizeMustBeBelowTheSmallPoolSize)
{
    struct Case
    {
        uint32_t small, fork;
        kqResult expected;
    } cases[] = {{64 << 10, 2048, kSuccess}, {4096, 4095, kSuccess}, {4096, 4096, kFailure},
                 {4096, 8192, kFailure},     {0, 16, kSuccess},      {4096, 0, kSuccess}};
    for (const Case& c : cases)
    {
        kqForkedMemoryPool f;
        EXPECT_EQ(f.setSmallPool(c.small, c.fork), c.expected) << c.small << " " << c.fork;
    }
}

TEST(ForkedPool, FailedActivationLeavesThePoolInactive)
{
    KQ_SKIP_IF_ROUTED();
    PoolOver<kqForkedMemoryPool> f(1 << 20);
    // An inner region too small for the heap: the inner pool cannot start.
    ASSERT_EQ(f.pool.setSmallPool(1000, 100), kSuccess);
    EXPECT_EQ(f.pool.activate(), kFailure);
    EXPECT_FALSE(f.pool.isActive());
    EXPECT_EQ(kqMemoryPool::allocate(&f.pool, 16), nullptr);
    // The size can be set again because the failed activation left the pool inactive.
    ASSERT_EQ(f.pool.setSmallPool(64 << 10, 2048), kSuccess);
    ASSERT_EQ(f.pool.activate(), kSuccess) << "a failed activation can be tried again";
    void* p = kqMemoryPool::allocate(&f.pool, 16);
    // 16 is below the fork size of 2048, so the block must come from the inner pool.
    EXPECT_TRUE(f.pool._smallPool->containsAddress(p));
    kqMemoryPool::free(&f.pool, p);
}

TEST_F(ContextFixture, ForkedConfigWithTooLargeAForkSizeIsRefused)
{
    KQ_SKIP_IF_ROUTED();
    kqMemoryPool* def = kqGetMemoryPool(kqDefaultPoolId);
    kqForkedMemoryPoolConfig* c = kqForkedMemoryPoolConfig::create("Forked", 1 << 20, 16, 4096, 4096, 0, nullptr);
    ASSERT_NE(c, nullptr);
    // Counted after the record is made, so that only what createMemoryPool takes and returns is
    // compared.
    uint32_t blocks = def->getBlocksAllocated();
    // A non-null start value shows that the failing call itself writes null, so a caller can't
    // mistake an old pointer for a pool.
    kqMemoryPool* made = reinterpret_cast<kqMemoryPool*>(1);
    EXPECT_EQ(ctx->createMemoryPool(&made, c), kFailure);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(def->getBlocksAllocated(), blocks) << "pool object and region went back";
    kqReleaseConfig(c);
}

// ---- shared heap header ------------------------------------------------------------------

TEST(BidirectionalHeapPool, PairedBeforeActivationShareOneHeader)
{
    KQ_SKIP_IF_ROUTED();
    for (bool downFirst : {true, false})
    {
        Region r(64 << 10);
        kqBidirectionalHeapMemoryPool down, up;
        down.setDirection(kTopDown);
        down.setMemory(r.bytes, r.size);
        ASSERT_EQ(up.setAliasedPool(&down), kSuccess);
        kqBidirectionalHeapMemoryPool* first = downFirst ? &down : &up;
        kqBidirectionalHeapMemoryPool* second = downFirst ? &up : &down;
        ASSERT_EQ(first->activate(), kSuccess);
        // Allocated before the second pool starts. If that activation built a new header over the
        // region, this block would count as free and be handed out again.
        void* a = kqMemoryPool::allocate(first, 100);
        ASSERT_EQ(second->activate(), kSuccess);
        EXPECT_EQ(up._heap, down._heap);
        void* b = kqMemoryPool::allocate(first, 100);
        void* c = kqMemoryPool::allocate(second, 100);
        ASSERT_TRUE(a && b && c);
        EXPECT_NE(a, b) << "one block handed out twice";
        EXPECT_NE(a, c);
        EXPECT_NE(b, c);
        EXPECT_EQ(down.checkIntegrity(), kSuccess);
        for (void* p : {a, b})
            kqMemoryPool::free(first, p);
        kqMemoryPool::free(second, c);
        // With a, b and c freed, the neighbours have merged back into a single free block.
        EXPECT_EQ(down.getFreeBlockCount(), 1u);
        second->deactivate();
        first->deactivate();
    }
}

// ---- untracked stack ---------------------------------------------------------------------

TEST(StackPool, UntrackedFreesInReverseOrderAlwaysSucceed)
{
    KQ_SKIP_IF_ROUTED();
    PoolOver<kqStackMemoryPool> s(8192);
    s.pool.setTrackAllocations(false);
    ASSERT_EQ(s.pool.activate(), kSuccess);
    for (int i = 0; i < 100; ++i)
    {
        void* a = kqMemoryPool::allocate(&s.pool, 24);
        void* b = kqMemoryPool::allocate(&s.pool, 40);
        ASSERT_TRUE(a && b) << i;
        // Last allocated, first freed: without records the stack can only step back from its top,
        // so b must go before a.
        EXPECT_EQ(s.pool.freeBlock(b), kSuccess);
        EXPECT_EQ(s.pool.freeBlock(a), kSuccess);
    }
    EXPECT_EQ(s.pool.getBlocksAllocated(), 0u);
    // The pointer is back at the start of the region, so the 100 rounds have left nothing behind.
    EXPECT_EQ(s.pool._stackPointer, s.region.bytes);
    for (int depth : {3, 7})
    {
        std::vector<void*> blocks;
        // Sizes grow with the index, 16, 24 and 32 for a depth of 3, so each free has to step back
        // by a different amount.
        for (int i = 0; i < depth; ++i)
            blocks.push_back(kqMemoryPool::allocate(&s.pool, 16 + 8 * i));
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            EXPECT_EQ(s.pool.freeBlock(*it), kSuccess);
        EXPECT_EQ(s.pool.getBlocksAllocated(), 0u) << depth;
        EXPECT_EQ(s.pool._stackPointer, s.region.bytes) << depth;
        EXPECT_EQ(s.pool.getUserAllocated(), 0u);
    }
}

// ---- memory references -------------------------------------------------------------------

TEST_F(ContextFixture, ReallocationUsesTheReferencesPool)
{
    KQ_SKIP_IF_ROUTED();
    kqHeapMemoryPool own;
    ASSERT_EQ(own.allocateMemory(kqGetMemoryPool(kqDefaultPoolId), 256 << 10, 16), kSuccess);
    ASSERT_EQ(own.activate(), kSuccess);
    kqMemory recorded(own.getPoolIndex());
    ASSERT_TRUE(recorded.reallocate(100));
    EXPECT_EQ(kqGetOwningMemoryPool(recorded.get()), &own);
    ASSERT_TRUE(recorded.reallocate(5000));
    EXPECT_EQ(kqGetOwningMemoryPool(recorded.get()), &own) << "a block grows in its own pool";
    // Reallocating to 0 frees the block.
    ASSERT_TRUE(recorded.reallocate(0));
    EXPECT_EQ(recorded.getMemoryPool(), own.getPoolIndex()) << "a freed reference keeps its pool";
    kqMemory given;
    // This reference was made without a pool, so the third argument decides where its first block
    // goes.
    ASSERT_TRUE(given.reallocate(64, 0, own.getPoolIndex()));
    EXPECT_EQ(kqGetOwningMemoryPool(given.get()), &own);
    given.freeMemory();
    EXPECT_EQ(own.getBlocksAllocated(), 0u);
    own.deactivate();
}

// ---- regions given back ------------------------------------------------------------------

TEST_F(ContextFixture, FailedPoolFromConfigurationGivesItsRegionBack)
{
    kqMemoryPool* def = kqGetMemoryPool(kqDefaultPoolId);
    // Blocks and bytes are both kept, because the region comes from the Default pool and has to be
    // returned in full when the activation fails.
    uint32_t blocks = def->getBlocksAllocated(), user = def->getUserAllocated();
    kqHeapMemoryPoolConfig tooSmall;
    tooSmall.set("Tiny", 1000, 16, 0, nullptr); // below the heap's smallest region
    kqMemoryPool* made = nullptr;
    EXPECT_EQ(ctx->createMemoryPool(&made, &tooSmall), kFailure);
    EXPECT_EQ(def->getBlocksAllocated(), blocks);
    EXPECT_EQ(def->getUserAllocated(), user);
}

// Expects a parent with no blocks, since it compares with exact counts. Each run ends at 0 again,
// which lets the next pool kind use the same parent.
template <class Pool> void expectPairGivesRegionBack(kqMemoryPool* parent)
{
    Pool down, up;
    down.setDirection(kTopDown);
    ASSERT_EQ(down.allocateMemory(parent, 64 << 10, 16), kSuccess);
    ASSERT_EQ(down.activate(), kSuccess);
    ASSERT_EQ(up.setAliasedPool(&down), kSuccess);
    ASSERT_EQ(up.activate(), kSuccess);
    // The single block is the shared region; pairing takes no second one.
    EXPECT_EQ(parent->getBlocksAllocated(), 1u);
    ASSERT_EQ(down.deactivate(), kSuccess); // the region's owner goes first
    EXPECT_EQ(parent->getBlocksAllocated(), 1u) << "the partner still uses the region";
    void* p = kqMemoryPool::allocate(&up, 64);
    ASSERT_NE(p, nullptr);
    kqMemoryPool::free(&up, p);
    ASSERT_EQ(up.deactivate(), kSuccess);
    EXPECT_EQ(parent->getBlocksAllocated(), 0u) << "the last partner gives the region back";
    EXPECT_EQ(down.activate(), kFailure) << "the first owner has no region left";
}

TEST(BidirectionalPools, OwnerDeactivatedFirstStillGivesTheRegionBack)
{
    KQ_SKIP_IF_ROUTED();
    PoolOver<kqHeapMemoryPool> parent(1 << 20);
    ASSERT_EQ(parent.pool.activate(), kSuccess);
    expectPairGivesRegionBack<kqBidirectionalHeapMemoryPool>(&parent.pool);
    expectPairGivesRegionBack<kqBidirectionalStackMemoryPool>(&parent.pool);
}

// ---- reports -----------------------------------------------------------------------------

TEST_F(ContextFixture, ReportPoolsSortsEveryNamedPool)
{
    std::vector<kqSystemMemoryPool*> pools;
    // Names are made from P1199 down to P0000, the reverse of the expected order, so a report that
    // merely kept the order of creation would fail.
    for (int i = 1199; i >= 0; --i)
    {
        kqSystemMemoryPool* p = kqSystemMemoryPool::create(nullptr);
        char name[16];
        // Padding to four digits makes text order equal to number order: P0007 sorts before P0010.
        snprintf(name, sizeof name, "P%04d", i);
        p->setName(name);
        ASSERT_EQ(p->activate(), kSuccess);
        pools.push_back(p);
    }
    std::vector<std::string> names;
    for (const std::string& name : test::reportedPoolNames(ctx))
        if (name.size() == 5 && name[0] == 'P')
            names.push_back(name);
    ASSERT_EQ(names.size(), 1200u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (kqSystemMemoryPool* p : pools)
        kqReleasePool(p);
}

// Stopping a pool that never started, or stopping it twice, counts as success, so clean-up code
// need not ask whether it is active.
TEST(SystemPool, DeactivatingAnInactivePoolSucceeds)
{
    kqOsxSystemMemoryPool pool;
    EXPECT_EQ(pool.deactivate(), kSuccess);
    ASSERT_EQ(pool.activate(), kSuccess);
    EXPECT_EQ(pool.deactivate(), kSuccess);
    EXPECT_EQ(pool.deactivate(), kSuccess);
    EXPECT_FALSE(pool.isActive());
}

} // namespace
} // namespace Vyx::Core
