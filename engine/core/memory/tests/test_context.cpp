// The memory context: fixed mapping before activation, frames per thread, configuration,
// the default-pool helpers and the pool and frame reports.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/memory/kqAliasMemoryPool.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqBinMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPoolConfig.h"
#include "engine/core/memory/kqPlatformBlock.h"
#include "engine/core/memory/tests/support_pools.h"
#include "engine/core/system/kqReadWriteLock.h"

namespace Vyx::Core
{
using test::ContextFixture;

namespace
{

// Runs without the fixture, because it needs a context that has its bootstrap pools but has not
// been through startUp. In that state there is no separate Default pool yet, and IDs 3 and 6 both
// resolve to the Bootstrap pool.
TEST(MemoryContextLife, FixedMappingBeforeActivation)
{
    kqMemoryContext* c = kqMemoryContext::create();
    ASSERT_EQ(c->createBootstrapPools(), kSuccess);
    EXPECT_EQ(kqGetMemoryPool(3), c->getBootstrapPool()) << "MetaData";
    EXPECT_EQ(kqGetMemoryPool(6), c->getBootstrapPool()) << "Default";
    EXPECT_EQ(kqGetMemoryPool(1), c->getSystemPool());
    EXPECT_EQ(kqGetMemoryPool(2), c->getStaticPool());
    EXPECT_EQ(kqGetMemoryPool(4), c->getStringPool());
    // Pool IDs and table indexes are two separate numberings. ID 3 resolves to the Bootstrap pool,
    // while slot 3 of the table holds the String pool, which is reached as ID 4.
    EXPECT_EQ(c->getMemoryPool(3), c->getStringPool()) << "index 3 is the String pool";
    void* p = kqMemoryPool::allocate(kqGetMemoryPool(2), 100);
    EXPECT_EQ(kqGetOwningMemoryPool(p), c->getStaticPool());
    // The free is given no pool: it has to find the owner from the address, and the Static pool's
    // count going back to 0 shows that it did.
    kqFreeMemory(p);
    EXPECT_EQ(c->getStaticPool()->getBlocksAllocated(), 0u);
    // The context is global, so it must be gone when the test ends;
    // PlatformBlocksBeforeTheContextAndAfter asserts that none exists when it begins.
    kqMemoryContext::destroy();
    EXPECT_EQ(kqMemoryContext::get(), nullptr);
}

TEST_F(ContextFixture, StartUpMapping)
{
    kqMemoryPool* def = kqGetMemoryPool(6);
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->getName(), "Default");
    // The list mixes two cases. 7, 24 and 36 are mapped in frame 1, as FrameDumpAfterStartUp
    // shows; 5, 8 to 11, 35 and 100 have no line in that dump and still resolve to the Default
    // pool.
    for (int id : {5, 7, 8, 9, 10, 11, 24, 35, 36, 100})
        EXPECT_EQ(kqGetMemoryPool(id), def) << id;
    // Lookup by name has no such fallback: these two names give null, where an unmapped ID gives
    // the Default pool.
    EXPECT_EQ(ctx->findMemoryPool("Kernel"), nullptr);
    EXPECT_EQ(ctx->findMemoryPool("Fast"), nullptr);
    EXPECT_EQ(ctx->findMemoryPool("Temporary"), def);
    EXPECT_EQ(ctx->findMemoryPool("MetaData"), ctx->getBootstrapPool());
    EXPECT_EQ(ctx->findPoolIdByAlias("Video"), 23);
    EXPECT_STREQ(ctx->getPoolAlias(24), "Temporary");
    EXPECT_STREQ(ctx->getPoolAlias(-1), "");
    // The pool is mapped under 6, 7, 12 to 34 and 36; the search answers with the lowest of them.
    EXPECT_EQ(ctx->findPoolInFrames(def), 6);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ctx->getMemoryPool(i)->getPoolIndex(), i);
    EXPECT_NE(ctx->getStaticPool()->getLock(), nullptr) << "the Static pool always has a lock";
    EXPECT_NE(ctx->getBootstrapPool()->getLock(), nullptr) << "so has the Bootstrap pool";
}

TEST_F(ContextFixture, DefaultHelpersGoThroughTheDefaultPool)
{
    kqMemoryPool* def = kqGetMemoryPool(6);
    // Later counts are compared with this one, not with zero, so blocks that start-up left in the
    // Default pool do not disturb the test.
    uint32_t before = def->getBlocksAllocated();
    void* p = kqDefaultAllocate(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kqGetOwningMemoryPool(p), def);
    EXPECT_EQ(def->getBlocksAllocated(), before + 1);
    // The block may move when it grows from 100 to 5000 bytes, so the old pointer is replaced at
    // once. It still counts as one block, whatever its address.
    p = kqDefaultReallocate(p, 5000);
    EXPECT_EQ(kqGetOwningMemoryPool(p), def);
    char* s = kqDefaultDuplicateString("quorin");
    EXPECT_STREQ(s, "quorin");
    auto* z = static_cast<uint8_t*>(kqDefaultCalloc(10, 10));
    // Ten elements of ten bytes make 100 bytes, so index 99 is the last one that has to be zero.
    EXPECT_EQ(z[99], 0);
    kqFreeMemory(p);
    kqFreeMemory(s);
    kqFreeMemory(z);
    // Three blocks were live (the resized one, the string and the zeroed one) and three frees
    // bring the count back to its start.
    EXPECT_EQ(def->getBlocksAllocated(), before);
    void* aligned = kqDefaultAllocate(24, 256);
    EXPECT_EQ(uintptr_t(aligned) % 256, 0u);
    kqFreeMemory(aligned);
    int onStack = 0;
    kqFreeMemory(&onStack); // no pool owns it: ignored
    // An address without an owner can be freed with no effect, but it cannot be resized: the call
    // answers null.
    EXPECT_EQ(kqDefaultReallocate(&onStack, 10), nullptr);
}

// Owner and index answers are remembered per thread; a pool registered or removed after
// them (here one over a block of the Default pool) must be seen at once.
TEST_F(ContextFixture, RememberedLookupsFollowRegistration)
{
    kqMemoryPool* def = kqGetMemoryPool(6);
    void* first = kqDefaultAllocate(64);
    // These two lookups are made on purpose before the inner pool exists. They leave answers for
    // the thread to remember, and a stale one would show up in the checks that follow
    // registration.
    ASSERT_EQ(kqGetOwningMemoryPool(first), def);
    ASSERT_EQ(ctx->getMemoryPool(def->getPoolIndex()), def);
    // The inner pool's memory is one 64 kB block of the Default pool, so an address in it lies
    // within the ranges of both pools. The owner lookup has to prefer the inner one.
    kqHeapMemoryPool inner;
    ASSERT_EQ(inner.allocateMemory(def, 64 * 1024, 0), kSuccess);
    ASSERT_EQ(inner.activate(), kSuccess);
    int32_t innerIndex = inner.getPoolIndex();
    ASSERT_GT(innerIndex, 0);
    EXPECT_EQ(ctx->getMemoryPool(innerIndex), &inner);
    void* nested = kqMemoryPool::allocate(&inner, 32);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(kqGetOwningMemoryPool(nested), &inner) << "inside the Default pool's range, owned by the inner pool";
    EXPECT_EQ(kqGetOwningMemoryPool(first), def);
    EXPECT_EQ(kqGetOwningMemoryPool(nested), &inner) << "asked again after the Default pool answered";
    // The free finds its pool by address, so this block has to go back while the inner pool is
    // still registered; afterwards its address would no longer lead there.
    kqFreeMemory(nested);
    EXPECT_EQ(inner.getBlocksAllocated(), 0u);
    ASSERT_EQ(inner.deactivate(), kSuccess);
    // The check leaves open what the slot answers next; the one wrong answer is the pool that has
    // just been removed.
    EXPECT_NE(ctx->getMemoryPool(innerIndex), &inner) << "the removed pool is not answered";
    EXPECT_EQ(kqGetOwningMemoryPool(first), def);
    kqFreeMemory(first);
}

// Paired pools share one range and answer by block: whichever side answered last, the other
// side's block is still the other side's.
template <class Pair> void expectPairedOwners()
{
    test::Region r(256 * 1024);
    Pair down, up;
    // Only down is given memory. It works from the top of the range, and up takes the same range
    // through setAliasedPool. So down is set up and activated first and is deactivated last.
    down.setDirection(kTopDown);
    down.setMemory(r.bytes, r.size);
    ASSERT_EQ(up.setAliasedPool(&down), kSuccess);
    ASSERT_EQ(down.activate(), kSuccess);
    ASSERT_EQ(up.activate(), kSuccess);
    void* low = kqMemoryPool::allocate(&up, 64);
    void* high = kqMemoryPool::allocate(&down, 64);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    // The order up, down, up makes each side answer right after the other. An owner remembered by
    // address range alone would give up for high as well, since both blocks lie in the one shared
    // range.
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_EQ(kqGetOwningMemoryPool(low), &up);
        EXPECT_EQ(kqGetOwningMemoryPool(high), &down);
        EXPECT_EQ(kqGetOwningMemoryPool(low), &up);
    }
    kqFreeMemory(high);
    kqFreeMemory(low);
    EXPECT_EQ(up.getBlocksAllocated() + down.getBlocksAllocated(), 0u);
    up.deactivate();
    down.deactivate();
}

TEST_F(ContextFixture, RememberedOwnerOfPairedPools)
{
    KQ_SKIP_IF_ROUTED();
    {
        // Both pairs run through the same template, so a failure reports the same line for either.
        // The trace names the pair, and its block ends the trace before the next one begins.
        SCOPED_TRACE("heap pair");
        expectPairedOwners<kqBidirectionalHeapMemoryPool>();
    }
    {
        SCOPED_TRACE("stack pair");
        expectPairedOwners<kqBidirectionalStackMemoryPool>();
    }
}

// The remembered Default owner steps around the pools nested in its range; with more nested
// pools than it can step around it is not remembered. Index lookups in between must not
// disturb the remembered owner's holes.
TEST_F(ContextFixture, RememberedOwnerAroundNestedPools)
{
    // The three counts are a single hole, the largest number of holes that can be stepped around,
    // and one more than that. The answers must be the same in all three; what differs is whether
    // the Default owner is remembered.
    for (int nestedCount : {1, kqOwnerCacheHoles, kqOwnerCacheHoles + 1})
    {
        SCOPED_TRACE(nestedCount);
        kqMemoryPool* def = kqGetMemoryPool(6);
        // A registered pool is known by its address. Holding each one through a unique_ptr keeps
        // that address fixed when the vector grows, because only the pointers are moved.
        std::vector<std::unique_ptr<kqHeapMemoryPool>> inner;
        std::vector<void*> nested;
        for (int i = 0; i < nestedCount; ++i)
        {
            inner.push_back(std::make_unique<kqHeapMemoryPool>());
            ASSERT_EQ(inner.back()->allocateMemory(def, 16 * 1024, 0), kSuccess);
            ASSERT_EQ(inner.back()->activate(), kSuccess);
            nested.push_back(kqMemoryPool::allocate(inner.back().get(), 32));
            ASSERT_NE(nested.back(), nullptr);
        }
        // Taken after the nested pools are in place, so the Default pool is asked about a block of
        // its own while their ranges already lie inside its range.
        void* outside = kqDefaultAllocate(64);
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < nestedCount; ++i)
            {
                // Asking for the outside block first makes the Default pool the last owner
                // answered, so the nested lookup that follows must not be served from it. The
                // second nested lookup runs from the other end: with N pools, step 0 asks pool 0
                // and then pool N - 1, which is the same pool when N is 1.
                EXPECT_EQ(kqGetOwningMemoryPool(outside), def);
                EXPECT_EQ(ctx->getMemoryPool(inner[size_t(i)]->getPoolIndex()), inner[size_t(i)].get());
                EXPECT_EQ(kqGetOwningMemoryPool(nested[size_t(i)]), inner[size_t(i)].get());
                EXPECT_EQ(kqGetOwningMemoryPool(outside), def);
                EXPECT_EQ(kqGetOwningMemoryPool(nested[size_t(nestedCount - 1 - i)]),
                          inner[size_t(nestedCount - 1 - i)].get());
            }
        kqFreeMemory(outside);
        for (int i = 0; i < nestedCount; ++i)
        {
            // The count is read between the free and the deactivation. If the free had gone to the
            // Default pool instead, the inner pool would still report 1 here.
            kqFreeMemory(nested[size_t(i)]);
            EXPECT_EQ(inner[size_t(i)]->getBlocksAllocated(), 0u);
            ASSERT_EQ(inner[size_t(i)]->deactivate(), kSuccess);
        }
    }
}

TEST(DefaultHelpers, PlatformBlocksBeforeTheContextAndAfter)
{
    // The first part of the test depends on there being no context at all, which is why it does
    // not use the fixture.
    ASSERT_EQ(kqMemoryContext::get(), nullptr);
    void* early = kqDefaultAllocate(64);
    // With no context the helper takes the block from the platform and puts a header on it. The
    // header's null pool field tells that no pool is involved.
    ASSERT_NE(kqPlatformHeaderOf(early), nullptr);
    EXPECT_EQ(kqPlatformHeaderOf(early)->pool, nullptr);
    early = kqDefaultReallocate(early, 6000);
    ASSERT_NE(early, nullptr);
    // The flag is set by hand around startUp and cleared again after shutDown, since the settings
    // are global and later tests would otherwise see a Core that counts as started.
    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
    kqFreeMemory(early); // made before the context, freed while it is active
    // The same helper call that gave a platform block earlier now goes to the Default pool; the
    // change comes from the context being active, not from the caller.
    void* late = kqDefaultAllocate(64);
    kqMemoryPool* def = kqGetMemoryPool(6);
    EXPECT_EQ(kqGetOwningMemoryPool(late), def);
    kqFreeMemory(late);
    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;
}

// The calling thread remembers its last ID answer; every frame change is seen at once,
// whichever way the frame is changed.
TEST_F(ContextFixture, RememberedIdAnswersFollowFrameChanges)
{
    test::PoolOver<kqHeapMemoryPool> heapA(64 << 10), heapB(64 << 10);
    kqHeapMemoryPool& a = heapA.pool;
    kqHeapMemoryPool& b = heapB.pool;
    ASSERT_EQ(a.activate(), kSuccess);
    ASSERT_EQ(b.activate(), kSuccess);
    kqMemoryPool* def = kqGetMemoryPool(6);
    // Filled in by the step that pushes the frame and used by later steps through the reference
    // capture, so the steps cannot be reordered or run singly.
    kqMemoryPoolFrame* pushed = nullptr;
    struct Step
    {
        const char* what;
        std::function<void()> change;
        kqMemoryPool* expected;
    };
    // The steps build on each other's frame state. The expected pools run def, a, b, a, def, b,
    // def: no two neighbours are equal, so an answer left over from the previous step fails at
    // every change. Clearing the entry gives def because the lookup then falls through to the
    // frame below.
    const Step steps[] = {
        {"start", [] {}, def},
        {"pushed frame maps 6 to a",
         [&]
         {
             ASSERT_EQ(ctx->createMemoryPoolFrame(&pushed, ctx->getStaticPool(), 0), kSuccess);
             pushed->set(6, &a, "A");
             ASSERT_EQ(ctx->pushMemoryPoolFrame(pushed), kSuccess);
         },
         &a},
        {"alias on the active frame", [&] { ASSERT_EQ(ctx->setFramePoolAlias(6, &b, "B"), kSuccess); }, &b},
        {"the active frame set directly", [&] { pushed->set(6, &a, "A"); }, &a},
        {"the active frame cleared", [&] { pushed->set(6, nullptr, ""); }, def},
        {"aliased wholesale", [&] { ASSERT_EQ(pushed->aliasPools(&b, nullptr, 0), kSuccess); }, &b},
        {"popped", [&] { ASSERT_EQ(ctx->popMemoryPoolFrame(), kSuccess); }, def},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change(); // right after the previous step's answer for 6 was remembered
        // The first lookup has to notice the change. The second repeats it with that answer just
        // remembered, and leaves it in place for the next step to make stale.
        EXPECT_EQ(kqGetMemoryPool(6), step.expected);
        EXPECT_EQ(kqGetMemoryPool(6), step.expected);
    }
    // The last step popped the frame that mapped these pools, so no active frame refers to them
    // when they are deactivated.
    a.deactivate();
    b.deactivate();
}

TEST_F(ContextFixture, PoppingTheLastFrame)
{
    EXPECT_EQ(ctx->getActiveFrameIndex(), 1);
    // Start-up leaves two frames, so this pop succeeds and makes frame 0 the active one. With it
    // goes the mapping of ID 6, and so also the pool that unmapped IDs fall back to.
    EXPECT_EQ(ctx->popMemoryPoolFrame(), kSuccess);
    EXPECT_EQ(kqGetMemoryPool(1), ctx->getSystemPool()) << "frame 0 maps only the built-in pools";
    EXPECT_EQ(kqGetMemoryPool(6), nullptr) << "nothing maps Default in frame 0";
    // Popping frame 0 reports kFailure and still takes effect: the index goes from 0 to -1, and
    // even ID 1 then gives null. A further pop fails too but leaves the index at -1, so it does
    // not run on downwards.
    EXPECT_EQ(ctx->popMemoryPoolFrame(), kFailure);
    EXPECT_EQ(ctx->getActiveFrameIndex(), -1);
    EXPECT_EQ(kqGetMemoryPool(6), nullptr);
    EXPECT_EQ(kqGetMemoryPool(1), nullptr);
    EXPECT_EQ(ctx->popMemoryPoolFrame(), kFailure);
    EXPECT_EQ(ctx->getActiveFrameIndex(), -1);
}

TEST_F(ContextFixture, ThreadsResolveThroughTheirOwnFrames)
{
    test::Region ra(64 << 10), rb(64 << 10);
    kqHeapMemoryPool a, b;
    a.setMemory(ra.bytes, ra.size);
    b.setMemory(rb.bytes, rb.size);
    ASSERT_EQ(a.activate(), kSuccess);
    ASSERT_EQ(b.activate(), kSuccess);
    kqMemoryPool* seenA = nullptr;
    kqMemoryPool* seenB = nullptr;
    kqMemoryPool* seenAfterPop = nullptr;
    // Each worker pushes a frame on its own thread and maps ID 40 there. A failed ASSERT only
    // leaves the lambda, not the test; the seen pointer then stays null and the comparison after
    // the join fails.
    auto worker = [&](kqMemoryPool* mine, kqMemoryPool** seen)
    {
        kqMemoryPoolFrame* f = nullptr;
        ASSERT_EQ(ctx->createMemoryPoolFrame(&f, ctx->getStaticPool(), 0), kSuccess);
        ASSERT_EQ(ctx->pushMemoryPoolFrame(f), kSuccess);
        ASSERT_EQ(ctx->setFramePoolAlias(40, mine, "Mine"), kSuccess);
        *seen = kqGetMemoryPool(40);
        // The third argument names the pool to allocate from, here the one ID 40 resolves to on
        // this thread. The owner lookup confirms that the block really came from it.
        void* p = kqDefaultAllocate(16, 0, kqGetMemoryPool(40));
        EXPECT_EQ(kqGetOwningMemoryPool(p), mine);
        kqFreeMemory(p);
    };
    std::thread ta(worker, &a, &seenA);
    // Each thread is joined before the next starts. The join also makes the worker's write to its
    // seen pointer visible here without a lock.
    ta.join();
    std::thread tb(worker, &b, &seenB);
    tb.join();
    EXPECT_EQ(seenA, &a);
    EXPECT_EQ(seenB, &b);
    // ID 40 was mapped in the workers' frames only, so on this thread it still falls back to the
    // pool of ID 6.
    EXPECT_EQ(kqGetMemoryPool(40), kqGetMemoryPool(6)) << "the main thread's frames are untouched";
    // A thread started after a capture begins with the captured frames.
    kqMemoryPoolFrame* f = nullptr;
    ctx->createMemoryPoolFrame(&f, ctx->getStaticPool(), 0);
    ctx->pushMemoryPoolFrame(f);
    ctx->setFramePoolAlias(41, &a, "Captured");
    ASSERT_EQ(ctx->captureDefaultFrameManager(), kSuccess);
    std::thread tc(
        [&]
        {
            // Read while the main thread's frame is still pushed; the pop comes after the join.
            // The new thread pushes nothing itself, so ID 41 can only come from the captured
            // frames.
            seenAfterPop = kqGetMemoryPool(41);
            EXPECT_EQ(ctx->findMemoryPool("Captured"), &a);
        });
    tc.join();
    EXPECT_EQ(seenAfterPop, &a);
    // The pools live on this stack: no frame, and no captured copy, may keep them.
    ctx->popMemoryPoolFrame();
    // Capturing again replaces the earlier copy, which still mapped ID 41 to a. The count of 1
    // then shows that neither a frame nor a copy holds a reference to it.
    ASSERT_EQ(ctx->captureDefaultFrameManager(), kSuccess);
    EXPECT_EQ(a.getRefCount(), 1u);
    a.deactivate();
    b.deactivate();
}

TEST_F(ContextFixture, PoolTableGrowsAndReusesTheLastFreedSlot)
{
    std::vector<std::unique_ptr<kqHeapMemoryPool>> pools;
    std::vector<std::unique_ptr<test::Region>> regions;
    // The table starts with 128 slots. The four built-in pools, the Default pool and these 130
    // make 135, so it has to grow once, to 256.
    for (int i = 0; i < 130; ++i)
    {
        regions.emplace_back(new test::Region(kqTlsfMinimumPoolSize()));
        pools.emplace_back(new kqHeapMemoryPool);
        pools.back()->setMemory(regions.back()->bytes, kqTlsfMinimumPoolSize());
        ASSERT_EQ(pools.back()->activate(), kSuccess);
    }
    EXPECT_EQ(ctx->getPoolTableSize(), 256);
    // Read before the deactivation, because afterwards the pool no longer holds the slot. It is
    // the only slot freed, so the next pool registered must take it.
    int index = pools[50]->getPoolIndex();
    pools[50]->deactivate();
    kqHeapMemoryPool again;
    test::Region r(kqTlsfMinimumPoolSize());
    again.setMemory(r.bytes, r.size);
    ASSERT_EQ(again.activate(), kSuccess);
    EXPECT_EQ(again.getPoolIndex(), index);
    // r was declared after the pool and is destroyed before it, so the pool has to stop using that
    // memory here.
    again.deactivate();
    // The regions were declared after the pools and would be destroyed first. Clearing the pools
    // here ends them while their memory still exists.
    pools.clear();
}

TEST_F(ContextFixture, PoolsAndFramesFromConfiguration)
{
    // Despite the variable's name this record describes a fixed pool, as its type string shows. It
    // comes from create and is given back with kqReleaseConfig, unlike plain, which lives on the
    // stack.
    auto* heap = kqFixedMemoryPoolConfig::create("Gems", 64 * 100, -1, kSentinelsDisabled, 64, nullptr, -1);
    ASSERT_NE(heap, nullptr);
    EXPECT_STREQ(heap->_poolType.c_str(), "kqFixedMemoryPool");
    kqHeapMemoryPoolConfig plain;
    plain.set("Songs", 256 << 10, -1, kFillMemoryEnabled, nullptr);
    // Results match records by position: made[0] is "Gems" and made[1] is "Songs".
    kqMemoryPoolConfig* configs[] = {heap, &plain};
    kqMemoryPool* made[2] = {};
    int count = 0;
    ASSERT_EQ(ctx->createMemoryPools(made, 2, &count, configs, 2), kSuccess);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(made[0]->getAlignment(), kqDefaultMinimumPoolAlignment) << "-1 keeps the pool's alignment";
    EXPECT_TRUE(made[1]->fillMemory());
    EXPECT_STREQ(made[1]->getName(), "Songs");
    // ID 46 is given no alias and takes the pool's name, "Songs". ID 47 shares whatever ID 46
    // maps, and its record comes after that one. ID 48 maps "Gems" under another alias, so the
    // name search for "Jewels" finds made[0].
    kqMemoryFrameConfig* frames[] = {kqMemoryFrameConfig::create(46, "Songs", nullptr),
                                     kqMemoryFrameConfig::createShared(47, 46, "Shared"),
                                     kqMemoryFrameConfig::create(48, "Gems", "Jewels")};
    ASSERT_EQ(ctx->applyFrameConfigs(frames, 3, made, 2), kSuccess);
    EXPECT_EQ(kqGetMemoryPool(46), made[1]);
    EXPECT_STREQ(ctx->getPoolAlias(46), "Songs");
    EXPECT_EQ(kqGetMemoryPool(47), made[1]);
    EXPECT_EQ(ctx->findMemoryPool("Jewels"), made[0]);
    // A default-constructed record, applied with no pools to look in, must be reported as a
    // failure.
    kqMemoryFrameConfig bad;
    kqMemoryFrameConfig* badList[] = {&bad};
    EXPECT_EQ(ctx->applyFrameConfigs(badList, 1, nullptr, 0), kFailure);
    for (kqMemoryFrameConfig* f : frames)
        kqReleaseConfig(f);
    kqReleaseConfig(heap);
    // A null pool and alias clear the entry. The active frame still maps all three IDs to the two
    // pools, so this comes before the pools are released.
    ctx->setFramePoolAlias(46, nullptr, nullptr);
    ctx->setFramePoolAlias(47, nullptr, nullptr);
    ctx->setFramePoolAlias(48, nullptr, nullptr);
    ctx->releaseMemoryPool(made[0]);
    ctx->releaseMemoryPool(made[1]);
}

TEST_F(ContextFixture, AliasPoolsOwnTheirBlocksInsideTheActualPool)
{
    test::AliasOverHeap pools(256 << 10);
    ASSERT_EQ(pools.start(), kSuccess);
    test::PoolOver<kqHeapMemoryPool>& actual = pools.actual;
    kqAliasMemoryPool& alias = pools.alias;
    // The alias pool has a table slot of its own although its blocks lie inside the actual pool's
    // memory, so an address range alone cannot tell the owner of a and d apart.
    EXPECT_NE(alias.getPoolIndex(), actual.pool.getPoolIndex());
    void* a = kqMemoryPool::allocate(&alias, 40);
    void* d = kqMemoryPool::allocate(&actual.pool, 40);
    EXPECT_EQ(kqGetOwningMemoryPool(a), &alias);
    EXPECT_EQ(kqGetOwningMemoryPool(d), &actual.pool);
    // Releasing the holder frees the block and also nulls its pointer, so the holder does not keep
    // the address of a freed block.
    kqMemoryPtrHolder holder{a};
    kqMemoryPtrHolder::release(&holder);
    EXPECT_EQ(holder.pointer, nullptr);
    EXPECT_EQ(alias.getBlocksAllocated(), 0u) << "freed through the alias that owns it";
    kqFreeMemory(d);
    EXPECT_EQ(actual.pool.getBlocksAllocated(), 0u);
    alias.deactivate();
    EXPECT_GT(kqGetPhysicalMemorySize(), 0u);
}

TEST(MemoryContextLife, DefaultPoolChoiceOfSystem)
{
    // The parameters are global. They are reset first so that only the choice of pool differs from
    // the defaults, and reset again at the end for the tests that follow.
    kqGetMemoryParameters() = kqMemoryParameters();
    kqGetMemoryParameters().defaultPoolChoice = 1;
    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
    kqMemoryContext* c = kqMemoryContext::get();
    EXPECT_EQ(kqGetMemoryPool(6), c->getSystemPool());
    // The fallback moves with ID 6: an ID that would otherwise give the Default pool now gives the
    // System pool.
    EXPECT_EQ(kqGetMemoryPool(30), c->getSystemPool());
    EXPECT_STREQ(c->getPoolAlias(6), "System");
    kqMemoryContext::shutDown();
    kqGetMemoryParameters() = kqMemoryParameters();
    kqGetMemorySettings().started = false;
}

// ---- reports -----------------------------------------------------------------------------

TEST(PoolReports, SummaryLineGolden)
{
    KQ_SKIP_IF_ROUTED();
    // The expected line below has 5760 written into it, so a host with a different overhead stops
    // here with a clear message instead of failing on the text.
    ASSERT_EQ(kqTlsfGetOverhead(), 5760u) << "the control data of this host's TLSF";
    test::PoolOver<kqHeapMemoryPool> h(1 << 20);
    h.pool.setName("Audio");
    ASSERT_EQ(h.pool.activate(), kSuccess);
    testing::internal::CaptureStdout();
    // No block is allocated yet, so Allocated and Peak are the control data alone. Sizes in kB are
    // cut, not rounded: 5760 / 1024 is 5.6 and prints as 5, and (1048576 - 5760) / 1024 is 1018.4
    // and prints as 1018.
    kqPrintPoolLine(&h.pool);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "               Audio: Size:   1048576 (  1024 kB)  "
                                                      "Allocated:      5760 (     5 kB)  Peak:      5760 "
                                                      "(     5 kB)  Free:   1018 kB\n");
    // This pool has neither a name nor memory and is never activated; the line must still print,
    // with zeros and "(null)".
    kqHeapMemoryPool unnamed;
    testing::internal::CaptureStdout();
    kqPrintPoolLine(&unnamed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "              (null): Size:         0 (     0 kB)  "
                                                      "Allocated:         0 (     0 kB)  Peak:         0 "
                                                      "(     0 kB)  Free:      0 kB\n");
}

TEST_F(ContextFixture, ReportPoolsSortsNamedPoolsAfterUnnamed)
{
    // Activated but never named, so it is reported as "(null)" and comes first. The others follow
    // by name, not by table index, where System would come second.
    test::PoolOver<kqHeapMemoryPool> unnamed(kqTlsfMinimumPoolSize());
    ASSERT_EQ(unnamed.pool.activate(), kSuccess);
    std::vector<std::string> names = test::reportedPoolNames(ctx);
    std::vector<std::string> expected = {"(null)", "Bootstrap", "Default", "Static", "String", "System"};
    EXPECT_EQ(names, expected);
}

TEST_F(ContextFixture, FrameDumpAfterStartUp)
{
    testing::internal::CaptureStdout();
    ctx->dumpFrames();
    std::string out = testing::internal::GetCapturedStdout();
    // The active frame is printed first and frame 0 last. An ID that a frame does not map gets no
    // line, hence the gaps at 8 to 11 and at 35.
    std::string expected = "Frame 1 (ACTIVE):\n";
    auto line = [](int id, const char* alias, const char* name)
    {
        char buf[128];
        snprintf(buf, sizeof buf, "\tHandle: %2d -> Pool Alias: %15s -> Pool Name: %s\n", id, alias, name);
        return std::string(buf);
    };
    const char* aliases[] = {"Default", "Current"};
    expected += line(6, aliases[0], "Default") + line(7, aliases[1], "Default");
    for (int id = 12; id <= 34; ++id)
        expected += line(id, kqGetMemoryPoolIdName(id), "Default");
    expected += line(36, "DotNet", "Default");
    expected += "Frame 0:\n";
    expected += line(0, "Bootstrap", "Bootstrap") + line(1, "System", "System") +
                line(2, "Static", "Static") + line(3, "MetaData", "Bootstrap") + line(4, "String", "String");
    EXPECT_EQ(out, expected);
    // Most of the expected text is built by the lambda above. This line is spelled out in full, so
    // the column widths are also checked against a fixed text.
    EXPECT_NE(out.find("\tHandle:  6 -> Pool Alias:         Default -> Pool Name: Default\n"),
              std::string::npos);
}

TEST_F(ContextFixture, PoolStatistics)
{
    std::vector<std::string> names;
    // The lambda captures nothing, so the vector reaches it through the user pointer passed as the
    // last argument.
    ctx->registerPoolStatistics([](const char* name, uint32_t, uint32_t, void* user)
                                { static_cast<std::vector<std::string>*>(user)->push_back(name); },
                                &names);
    // Three statistics for each of the four built-in pools and the Default pool make 15.
    ASSERT_GE(names.size(), 15u);
    EXPECT_EQ(names[0], "Memory/Bootstrap0/Blocks");
    EXPECT_EQ(names[1], "Memory/Bootstrap0/User");
    EXPECT_EQ(names[2], "Memory/Bootstrap0/Total");
}

} // namespace
} // namespace Vyx::Core

namespace Vyx::Core
{
namespace
{

TEST_F(ContextFixture, ThreadSafetyIsTheEnginesReadWriteLock)
{
    ASSERT_NE(ctx->_lock, nullptr) << "the context starts thread-safe";
    EXPECT_EQ(ctx->_lock->_maxReaders, kqDefaultContextReaders);
    // A new reader count replaces the default limit while the context stays in use; the allocation
    // and owner lookup that follow run under the lock with 8 readers.
    ASSERT_EQ(ctx->setThreadSafety(8), kSuccess);
    ASSERT_NE(ctx->_lock, nullptr);
    EXPECT_EQ(ctx->_lock->_maxReaders, 8);
    void* p = kqDefaultAllocate(64); // the owner lookup takes a reader slot
    EXPECT_EQ(kqGetOwningMemoryPool(p), kqGetMemoryPool(kqDefaultPoolId));
    kqFreeMemory(p);
    ASSERT_EQ(ctx->setThreadSafety(0), kSuccess);
    EXPECT_EQ(ctx->_lock, nullptr) << "0 readers removes the lock";
    test::Region r(kqTlsfMinimumPoolSize());
    kqHeapMemoryPool unlocked;
    unlocked.setMemory(r.bytes, r.size);
    ASSERT_EQ(unlocked.activate(), kSuccess) << "registration runs unlocked";
    unlocked.deactivate();
    // Cleared only for the refused call and set again right after it, since setting the reader
    // count back below needs a started Core.
    kqGetMemorySettings().started = false;
    EXPECT_EQ(ctx->setThreadSafety(4), kFailure) << "only once the Core has started";
    kqGetMemorySettings().started = true;
    // Puts the default lock back, so the fixture ends with the context as start-up left it.
    ASSERT_EQ(ctx->setThreadSafety(kqDefaultContextReaders), kSuccess);
}

} // namespace
} // namespace Vyx::Core
