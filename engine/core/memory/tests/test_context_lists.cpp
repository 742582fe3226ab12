// The memory context's registered lists: what the pool table, the two pool lists and the
// manager and thread lists hold through start-up, registration and the life of threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/memory/kqAliasMemoryPool.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryLists.h"
#include "engine/core/memory/kqMemoryPoolConfig.h"
#include "engine/core/memory/tests/support_pools.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/system/kqThread.h"
#include "engine/core/system/kqThreadManager.h"

namespace Vyx::Core
{
using test::ContextFixture;

namespace
{

// Needs no running context: only the class descriptions are read, not an object.
TEST(MemoryContextLists, FieldsReferToTheListClasses)
{
    kqMetaObject* meta = kqMemoryContext::getClassMetaSafe();
    struct
    {
        const char* field;
        kqMetaObject* (*refersTo)();
    } rows[] = {{"_frameManagerList", &kqMemoryPoolFrameManagerList::getClassMetaSafe},
                {"_frameManagerThreadList", &kqThreadList::getClassMetaSafe},
                {"_memoryPoolList", &kqMemoryPoolHandlePool::getClassMetaSafe},
                {"_orderedMemoryPoolList", &kqNonRefCountedMemoryPoolList::getClassMetaSafe},
                {"_aliasMemoryPoolList", &kqNonRefCountedMemoryPoolList::getClassMetaSafe}};
    for (const auto& row : rows)
    {
        // The cast gives null both for a field that is missing and for one of another kind, so the
        // single assertion covers both and names the field.
        auto* field = dynamic_cast<kqObjectRefMetaField*>(meta->getField(row.field));
        ASSERT_NE(field, nullptr) << row.field;
        EXPECT_EQ(field->_metaObject, row.refersTo()) << row.field;
        // The context counts a reference to each list object. That holds for the two pool lists as
        // well, although their class name says they do not count the pools inside.
        EXPECT_TRUE(field->_refCounted) << row.field;
    }
}

TEST_F(ContextFixture, ListsAfterStartUp)
{
    // The built-in pools hold indexes 0 to 3 of the table; the System pool, which has no
    // address range, ends the ordered list; no alias pool yet.
    ASSERT_NE(ctx->_memoryPoolList, nullptr);
    // PoolTableGrowsAndReusesTheLastFreedSlot relies on this first size: it registers enough pools
    // to go past 128.
    EXPECT_EQ(ctx->getPoolTableSize(), 128);
    EXPECT_EQ((*ctx->_memoryPoolList)[0], ctx->getBootstrapPool());
    EXPECT_EQ((*ctx->_memoryPoolList)[1], ctx->getSystemPool());
    EXPECT_EQ((*ctx->_memoryPoolList)[2], ctx->getStaticPool());
    EXPECT_EQ((*ctx->_memoryPoolList)[3], ctx->getStringPool());
    kqNonRefCountedMemoryPoolList* ordered = ctx->_orderedMemoryPoolList;
    ASSERT_GE(ordered->getCount(), 5) << "the built-in pools and the Default pool";
    EXPECT_EQ((*ordered)[ordered->getCount() - 1], ctx->getSystemPool());
    EXPECT_EQ((*ordered)[0], kqGetMemoryPool(kqDefaultPoolId)) << "the newest ranged pool first";
    EXPECT_EQ(ctx->_aliasMemoryPoolList->getCount(), 0);
    EXPECT_EQ(ctx->_frameManagerList->getCount(), 1);
    EXPECT_EQ(ctx->_frameManagerThreadList->getCount(), 1);
    // One manager and one thread entry exist because only the main thread has used the context so
    // far.
    EXPECT_EQ((*ctx->_frameManagerList)[0], ctx->getFrameManager());
}

TEST_F(ContextFixture, RegistrationFillsTheListsAndUnregistrationEmptiesThem)
{
    test::AliasOverHeap pools(256 << 10);
    ASSERT_EQ(pools.start(), kSuccess);
    test::PoolOver<kqHeapMemoryPool>& heap = pools.actual;
    kqAliasMemoryPool& alias = pools.alias;
    // Taken with both pools registered. The alias pool is kept in its own list and does not count
    // here, so removing it leaves this number alone and removing the heap pool lowers it by one.
    int ordered = ctx->_orderedMemoryPoolList->getCount();
    EXPECT_EQ((*ctx->_orderedMemoryPoolList)[0], &heap.pool);
    ASSERT_EQ(ctx->_aliasMemoryPoolList->getCount(), 1);
    EXPECT_EQ((*ctx->_aliasMemoryPoolList)[0], &alias);
    EXPECT_EQ((*ctx->_memoryPoolList)[heap.pool.getPoolIndex()], &heap.pool);
    EXPECT_EQ((*ctx->_memoryPoolList)[alias.getPoolIndex()], &alias);
    // Saved first, because the slot is checked after the alias pool has been deactivated and has
    // given it up.
    int aliasIndex = alias.getPoolIndex();
    alias.deactivate();
    EXPECT_EQ(ctx->_aliasMemoryPoolList->getCount(), 0);
    EXPECT_EQ((*ctx->_aliasMemoryPoolList)[0], nullptr) << "slots beyond the count stay null";
    EXPECT_EQ((*ctx->_memoryPoolList)[aliasIndex], nullptr);
    heap.pool.deactivate();
    EXPECT_EQ(ctx->_orderedMemoryPoolList->getCount(), ordered - 1);
    // The heap pool was at slot 0, so the remaining entries have to close the gap. That leaves the
    // old last slot, ordered - 1, to be nulled; it is read through data() because it now lies
    // beyond the count.
    EXPECT_EQ(ctx->_orderedMemoryPoolList->data()[ordered - 1], nullptr);
}

TEST_F(ContextFixture, AThreadWithoutAThreadObjectHasANullEntryUntilItEnds)
{
    int during = 0;
    // Starts as a non-null value that is never dereferenced, so the null found later must have
    // been written by the thread.
    kqThread* recorded = reinterpret_cast<kqThread*>(1);
    std::thread t(
        [&]
        {
            void* p = kqDefaultAllocate(32); // the first lookup enters the thread
            during = ctx->getFrameManagerCount();
            // The main thread holds entry 0 and the new thread was added behind it, so with two
            // managers its entry is the last, at index 1.
            recorded = ctx->getFrameManagerThread(during - 1);
            kqFreeMemory(p);
        });
    t.join();
    EXPECT_EQ(during, 2);
    EXPECT_EQ(recorded, nullptr);
    EXPECT_EQ(ctx->getFrameManagerCount(), 1) << "its entry went with the thread";
    // Slot 1 was this thread's; it has to be null again and not merely fall outside the count.
    EXPECT_EQ(ctx->_frameManagerThreadList->data()[1], nullptr);
}

// Handed to the engine thread as its argument. The thread writes the results and the test reads
// them only after joining it.
struct ThreadSeen
{
    kqMemoryContext* ctx;
    kqThread* recorded = nullptr;
    uint32_t references = 0;
};

int32_t recordOwnEntry(void* arg)
{
    auto* seen = static_cast<ThreadSeen*>(arg);
    // The allocation is made for its lookup alone, which enters this thread in the context's
    // lists. Without it the loop below would find no entry.
    kqFreeMemory(kqDefaultAllocate(32));
    int n = seen->ctx->getFrameManagerCount();
    for (int i = 0; i < n; ++i)
        if (seen->ctx->getFrameManagerThread(i) == kqThread::getCurrentObject())
            seen->recorded = seen->ctx->getFrameManagerThread(i);
    // Read while the entry is still listed, since the entry goes when the thread ends; a reference
    // held by the list would show up in this count.
    seen->references = seen->recorded ? seen->recorded->getRefCount() : 0;
    return 0;
}

TEST_F(ContextFixture, AnEngineThreadIsRecordedWithoutAReferenceUntilItEnds)
{
    // Drops a manager that an earlier test may have left, so that the start-up below begins anew.
    kqThreadManager::shutDown();
    ASSERT_EQ(kqThreadManager::startUp(), kSuccess);
    {
        // The thread object lives on the stack; the inner block makes sure it is destroyed before
        // the manager is shut down.
        kqOsxThread thread;
        ThreadSeen seen{ctx};
        thread._function = &recordOwnEntry;
        thread._arg = &seen;
        uint32_t before = thread.getRefCount();
        ASSERT_EQ(thread.start(), kSuccess);
        ASSERT_EQ(kqThreadManager::joinThread(&thread), kSuccess);
        EXPECT_EQ(seen.recorded, &thread);
        EXPECT_EQ(seen.references, before) << "the entry holds no reference";
        EXPECT_EQ(ctx->getFrameManagerCount(), 1) << "the entry went when the thread ended";
    }
    kqThreadManager::shutDown();
}

struct StopState
{
    // Atomic because the test and the thread use them at the same time. The thread sets entered
    // and ended, the test sets quit.
    std::atomic<bool> entered{false}, ended{false}, quit{false};
};

int32_t allocateThenWaitForStop(void* arg)
{
    auto* state = static_cast<StopState*>(arg);
    kqFreeMemory(kqDefaultAllocate(32)); // enters the thread in the context's lists
    state->entered = true;
    auto* self = static_cast<kqOsxThread*>(kqThread::getCurrentObject());
    // Ends on a stop request or on quit. Without a thread object there is nothing to ask for a
    // stop request, and then quit is the only way out.
    while (!state->quit && !(self && self->isStopRequested()))
        std::this_thread::yield();
    // The last thing done before returning, so a release that truly waits can only come back with
    // this already set.
    state->ended = true;
    return 0;
}

// The owner's last release of a running thread asks it to stop and waits for it, whether
// or not the thread has frames of its own in the context.
TEST_F(ContextFixture, ReleasingARunningListedThreadStopsItAndWaits)
{
    kqThreadManager::shutDown();
    ASSERT_EQ(kqThreadManager::startUp(), kSuccess);
    static StopState state; // outlives a thread left running by a failure
    kqOsxThread* thread = kqOsxThread::instantiateFromPool(nullptr);
    ASSERT_NE(thread, nullptr);
    thread->_function = &allocateThenWaitForStop;
    thread->_arg = &state;
    ASSERT_EQ(thread->start(), kSuccess);
    // The release must meet a thread that is running and already listed, so the test waits until
    // the thread has made its allocation.
    while (!state.entered)
        std::this_thread::yield();
    EXPECT_EQ(ctx->getFrameManagerCount(), 2);
    thread->release();
    // Copied before quit is set. Otherwise a thread that ended only because of quit could pass for
    // one that the release had stopped.
    bool ended = state.ended;
    state.quit = true;
    EXPECT_TRUE(ended) << "release returned while the thread still ran";
    // Waits for the thread's entry to leave the context, so that the manager is not shut down
    // while the thread is still on its way out.
    while (ctx->getFrameManagerCount() > 1)
        std::this_thread::yield();
    kqThreadManager::shutDown();
}

// The master thread object is destroyed by the thread manager's shut-down while the
// context still lists it: the entry empties, and nothing is released twice.
TEST(MemoryContextLists, AThreadObjectDestroyedWhileListedLeavesItsEntry)
{
    kqThreadManager::shutDown();
    // The manager is started before the context, so that the main thread already has a thread
    // object when the context records it as entry 0.
    ASSERT_EQ(kqThreadManager::startUp(), kSuccess);
    kqThread* master = kqGetThreadManager()->_master;
    kqGetMemoryParameters().defaultPoolSize = 2 << 20;
    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
    kqMemoryContext* ctx = kqMemoryContext::get();
    EXPECT_EQ(ctx->getFrameManagerThread(0), master);
    // Destroys the master object. From here on the pointer kept in master must not be used.
    kqThreadManager::shutDown();
    EXPECT_EQ(ctx->getFrameManagerThread(0), nullptr);
    EXPECT_EQ(ctx->getFrameManagerCount(), 1) << "the manager stays: the thread runs on";
    EXPECT_EQ(kqThread::getCurrentObject(), nullptr);
    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;
    // Also undoes the 2 MB Default pool size set above, since the parameters are shared with the
    // other tests.
    kqGetMemoryParameters() = kqMemoryParameters();
}

} // namespace
} // namespace Vyx::Core

namespace Vyx::Core
{
namespace
{

TEST_F(ContextFixture, SegregatedRecordsKeepTheirBinsInIntLists)
{
    // Sizes and counts are paired by index: bin 0 has 8 blocks of 16 bytes and bin 1 has 4 blocks
    // of 64 bytes.
    const int sizes[] = {16, 64}, counts[] = {8, 4};
    kqSegregatedMemoryPoolConfig* config =
        kqSegregatedMemoryPoolConfig::create("Bins", 256 << 10, 16, 0, sizes, counts, 2, nullptr, -1);
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->_bins->getCount(), 2);
    EXPECT_EQ((*config->_blocks)[1], 4);
    kqMemoryPool* made = nullptr;
    ASSERT_EQ(ctx->createMemoryPool(&made, config), kSuccess);
    // The record alone decides the class of the pool made; the cast checks that it came out as a
    // segregated pool before its bins are read.
    auto* pool = dynamic_cast<kqSegregatedMemoryPool*>(made);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->_numBins, 2);
    EXPECT_EQ(pool->_blockSizes[1], 64);
    ctx->releaseMemoryPool(made);

    // A record whose lists disagree (as a file may hold) builds no pool.
    config->_blocks->append(9);
    // After the append there are three block counts for two bin sizes, so the record can no longer
    // be paired up and creation must fail.
    kqMemoryPool* refused = nullptr;
    EXPECT_EQ(ctx->createMemoryPool(&refused, config), kFailure);
    // Reached with a pool only when the check above has failed; the pool is then given back so
    // that it does not stay behind in the context.
    if (refused)
        ctx->releaseMemoryPool(refused);
    kqReleaseConfig(config);

    // Made by its meta object, a record has both lists from the start.
    kqSegregatedMemoryPoolConfig* fromMeta = kqSegregatedMemoryPoolConfig::instantiateFromPool(nullptr);
    ASSERT_NE(fromMeta, nullptr);
    // This record did not go through create, which is given the sizes and counts. Both lists must
    // exist even so, and be empty, so that they can be filled without a null check.
    ASSERT_NE(fromMeta->_bins, nullptr);
    ASSERT_NE(fromMeta->_blocks, nullptr);
    EXPECT_EQ(fromMeta->_bins->getCount(), 0);
    fromMeta->release();
}

} // namespace
} // namespace Vyx::Core
