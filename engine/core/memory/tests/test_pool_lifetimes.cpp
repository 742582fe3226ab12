// Pools live as long as their references: frames, their copies and the pools whose regions
// they hold keep them, and the owner's release is only its own reference. Frames hold their
// pools in the registered counted tables; a pool the context cannot register never starts.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryLists.h"
#include "engine/core/memory/kqMemoryPoolConfig.h"
#include "engine/core/memory/kqSystemMemoryPool.h"
#include "engine/core/memory/tests/support_pools.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReadWriteLock.h"
#include "engine/core/system/kqThread.h"
#include "engine/core/system/kqThreadManager.h"

namespace Vyx::Core
{
using test::ContextFixture;

namespace
{

// Looks each field up by name in its class's meta object and compares the class it refers to and
// its two flags. The frame's tables and the manager's frame list are both counted and constructed,
// the context's two fields are counted only, and a pool's _owner is neither, so a pool does not
// keep its thread object alive through that field.
TEST(PoolLifetimeRows, ReferenceFieldsReferToTheirClassesAndCountAsTheRowsSay)
{
    struct
    {
        // The rows hold the getters themselves, not their results, so a meta object is asked for
        // only when the loop reaches its row.
        kqMetaObject* (*owner)();
        const char* field;
        kqMetaObject* (*refersTo)();
        bool counted, constructed;
    } rows[] = {
        {&kqMemoryPoolFrame::getClassMetaSafe, "_handleTable", &kqPoolHandleTable::getClassMetaSafe, true, true},
        {&kqMemoryPoolFrame::getClassMetaSafe, "_aliasTable", &kqStringRefList::getClassMetaSafe, true, true},
        {&kqMemoryPoolFrameManager::getClassMetaSafe, "_frames", &kqMemoryPoolFrameList::getClassMetaSafe, true,
         true},
        {&kqMemoryContext::getClassMetaSafe, "_defaultFrameManager", &kqMemoryPoolFrameManager::getClassMetaSafe,
         true, false},
        {&kqMemoryContext::getClassMetaSafe, "_lock", &kqReadWriteLock::getClassMetaSafe, true, false},
        {&kqMemoryPool::getClassMetaSafe, "_owner", &kqThread::getClassMetaSafe, false, false},
    };
    for (const auto& row : rows)
    {
        // The cast gives null for a missing field as well as for a field of another kind, so the
        // one assertion after it covers both before the pointer is used.
        auto* field = dynamic_cast<kqObjectRefMetaField*>(row.owner()->getField(row.field));
        ASSERT_NE(field, nullptr) << row.field;
        EXPECT_EQ(field->_metaObject, row.refersTo()) << row.field;
        EXPECT_EQ(field->_refCounted, row.counted) << row.field;
        EXPECT_EQ(field->_construct, row.constructed) << row.field;
    }
}

// Creates a 256 KB heap pool through the context, or returns null if creation fails. The caller
// owns the one reference that comes with it and must give it up with a release at the end of its
// test.
kqMemoryPool* makeHeap(kqMemoryContext* ctx, const char* name)
{
    kqHeapMemoryPoolConfig config;
    config.set(name, 256 << 10, -1, kPoolDefaults, nullptr);
    kqMemoryPool* pool = nullptr;
    return ctx->createMemoryPool(&pool, &config) == kSuccess ? pool : nullptr;
}

// Whether a pool is still registered, asked without touching the pool.
bool registered(kqMemoryContext* ctx, const kqMemoryPool* pool, int index)
{
    // Compares pointers only, so it may be asked about a pool that has already ended. The index
    // has to be read from the pool beforehand, while it is still alive, which is why the tests
    // store it right after creation.
    return ctx->getMemoryPool(index) == pool;
}

// Follows one pool's count through a mapping. It starts at 1 for the owner, rises to 2 with the
// default frame's slot 46 and to 3 with the captured copy. The owner's release brings it to 2,
// clearing the slot to 1, and the second capture to 0, which ends the pool.
TEST_F(ContextFixture, AMappedPoolServesEveryFrameThatHoldsItAfterItsOwnerLetsGo)
{
    kqMemoryPool* pool = makeHeap(ctx, "Songs");
    ASSERT_NE(pool, nullptr);
    int index = pool->getPoolIndex();
    ASSERT_EQ(ctx->setFramePoolAlias(46, pool, "Songs"), kSuccess);
    EXPECT_EQ(pool->getRefCount(), 2u) << "the owner's and the frame's";
    // Capturing copies the default frames as they are now, so the mapping has to be in place
    // first. The copy takes its own reference to the pool instead of leaning on the frame it came
    // from.
    ASSERT_EQ(ctx->captureDefaultFrameManager(), kSuccess);
    EXPECT_EQ(pool->getRefCount(), 3u) << "the captured copy holds one more";

    ctx->releaseMemoryPool(pool);
    ASSERT_TRUE(registered(ctx, pool, index));
    EXPECT_TRUE(pool->isActive());
    void* here = kqMemoryPool::allocate(kqGetMemoryPool(46), 100);
    EXPECT_NE(here, nullptr);
    kqFreeMemory(here);

    // A thread started now copies the captured frames: the pool serves it too.
    bool served = false;
    // The temporary thread is joined within the same statement, so the locals it captures by
    // reference outlive it, and served is read only after the thread has finished writing it.
    std::thread([&]
                {
                    void* there = kqMemoryPool::allocate(kqGetMemoryPool(46), 100);
                    // A non-null block would not prove the mapping reached this thread, since an
                    // unmapped id resolves to the default pool, as the end of this test shows.
                    // Asking which pool owns the block does prove it.
                    served = there && kqGetOwningMemoryPool(there) == pool;
                    kqFreeMemory(there);
                })
        .join();
    EXPECT_TRUE(served);

    // Mapping null clears the slot and drops its reference, 2 to 1. The captured copy is a
    // separate set of frames and does not follow the change.
    ctx->setFramePoolAlias(46, nullptr, nullptr);
    EXPECT_TRUE(registered(ctx, pool, index)) << "the captured copy still holds it";
    // A new capture replaces the old one, and the old copy's slot was the last holder. The current
    // frames no longer map 46, so the new copy takes no reference.
    ASSERT_EQ(ctx->captureDefaultFrameManager(), kSuccess);
    EXPECT_FALSE(registered(ctx, pool, index)) << "the last reference ended it";
    EXPECT_EQ(kqGetMemoryPool(46), kqGetMemoryPool(kqDefaultPoolId));
}

// The slot in a pushed frame is the pool's only holder once the owner has released it, so the
// chain runs from the pop to the frame's end to the pool's end.
TEST_F(ContextFixture, PoppingTheFrameThatAloneHoldsAPoolEndsThePool)
{
    kqMemoryPool* pool = makeHeap(ctx, "Venue");
    ASSERT_NE(pool, nullptr);
    int index = pool->getPoolIndex();
    kqMemoryPoolFrame* frame = nullptr;
    ASSERT_EQ(ctx->createMemoryPoolFrame(&frame, nullptr, 0), kSuccess);
    frame->set(58, pool, "Venue");
    ASSERT_EQ(ctx->pushMemoryPoolFrame(frame), kSuccess);
    // Pushing adds no reference of its own, so the test must not release the frame after a
    // successful push.
    EXPECT_EQ(frame->getRefCount(), 1u) << "the frame list took over the creation's reference";
    ctx->releaseMemoryPool(pool);
    EXPECT_EQ(kqGetMemoryPool(58), pool);
    ASSERT_TRUE(registered(ctx, pool, index));
    // The pop drops the frame's single reference and ends it, and its slot 58 lets the pool go.
    // Neither frame nor pool may be dereferenced after this; only their addresses are still used.
    ASSERT_EQ(ctx->popMemoryPoolFrame(), kSuccess);
    EXPECT_FALSE(registered(ctx, pool, index));
    EXPECT_EQ(kqGetMemoryPool(58), kqGetMemoryPool(kqDefaultPoolId));
}

// Nests a 64 KB heap pool in a 256 KB one. The child's region is an allocated block of the parent,
// so the parent has to stay alive and active until that block has been given back.
TEST_F(ContextFixture, APoolKeepsThePoolItsRegionCameFrom)
{
    kqMemoryPool* parent = makeHeap(ctx, "Outer");
    ASSERT_NE(parent, nullptr);
    int parentIndex = parent->getPoolIndex();
    auto* child = kqNewInPool<kqHeapMemoryPool>(nullptr);
    ASSERT_NE(child, nullptr);
    // Taking the region also takes a reference to the parent, which moves its count from 1 to 2.
    ASSERT_EQ(child->allocateMemory(parent, 64 << 10, 0), kSuccess);
    ASSERT_EQ(child->activate(), kSuccess);
    EXPECT_EQ(parent->getRefCount(), 2u);

    kqReleasePool(parent);
    ASSERT_TRUE(registered(ctx, parent, parentIndex));
    EXPECT_TRUE(parent->isActive()) << "the child's region is still a block of it";
    void* p = kqMemoryPool::allocate(child, 1000);
    ASSERT_NE(p, nullptr);
    // The block lies inside both regions, the child's and the parent's around it. The lookup has
    // to name the inner pool, or the free that follows would go to a pool that never gave the
    // block out.
    EXPECT_EQ(kqGetOwningMemoryPool(p), child);
    kqFreeMemory(p);

    kqReleasePool(child); // gives the region back, then the parent's last reference
    EXPECT_FALSE(registered(ctx, parent, parentIndex));
}

// Taking a region again gives the one taken before back to its parent first; a request the
// parent cannot serve leaves the pool without a region.
TEST_F(ContextFixture, ARegionTakenAgainGivesTheEarlierOneBack)
{
    test::ReportCapture reports; // the refused request is reported
    kqMemoryPool* parent = makeHeap(ctx, "Parent");
    ASSERT_NE(parent, nullptr);
    auto* child = kqNewInPool<kqHeapMemoryPool>(nullptr);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->allocateMemory(parent, 32 << 10, 0), kSuccess);
    // With the 32 KB region given back first, the parent ends up with one block and a count of 2.
    // Had the first one been kept, it would show two blocks and a count of 3.
    ASSERT_EQ(child->allocateMemory(parent, 48 << 10, 0), kSuccess);
    EXPECT_EQ(parent->getBlocksAllocated(), 1u) << "the first region went back";
    EXPECT_EQ(parent->getRefCount(), 2u) << "the owner's and the region's";
    // 1 GB cannot fit in the 256 KB parent. The 48 KB region is given back all the same, so after
    // a failed call the child has no address and holds no reference, and a caller cannot go on
    // using the earlier region.
    EXPECT_EQ(child->allocateMemory(parent, size_t(1) << 30, 0), kFailure);
    EXPECT_EQ(child->getAddress(), nullptr);
    EXPECT_EQ(parent->getBlocksAllocated(), 0u);
    EXPECT_EQ(parent->getRefCount(), 1u);
    kqReleasePool(child);
    ctx->releaseMemoryPool(parent);
}

// The inner pool works in a block of the forked pool's own heap but takes no counted reference to
// it. If it did, each would keep the other alive, and the owner's release would leave the count at
// 1 with nobody left to drop it.
TEST_F(ContextFixture, AForkedPoolEndsWithItsOwnersReleaseThoughItsInnerPoolUsesItsRegion)
{
    kqForkedMemoryPoolConfig* config = kqForkedMemoryPoolConfig::create("Forked", 1 << 20, 16, 64 << 10, 256, 0, nullptr);
    ASSERT_NE(config, nullptr);
    kqMemoryPool* pool = nullptr;
    ASSERT_EQ(ctx->createMemoryPool(&pool, config), kSuccess);
    // The config is given up before the pool is used, so the steps below also show that the pool
    // works without it.
    kqReleaseConfig(config);
    int index = pool->getPoolIndex();
    EXPECT_EQ(pool->getRefCount(), 1u) << "its inner pool is a part of it, not a holder";
    void* small = kqMemoryPool::allocate(pool, 100);
    ASSERT_NE(small, nullptr);
    kqFreeMemory(small);
    ctx->releaseMemoryPool(pool);
    EXPECT_FALSE(registered(ctx, pool, index));
}

// A frame made in a pool it maps gives its blocks back before the pool may end with it.
TEST_F(ContextFixture, AFrameLivingInAPoolItMapsEndsBeforeThatPool)
{
    test::ReportCapture reports;
    kqMemoryPool* pool = makeHeap(ctx, "Home");
    ASSERT_NE(pool, nullptr);
    int index = pool->getPoolIndex();
    // The manager takes its memory from the pool, and so does the frame made below, while that
    // frame's slot 50 holds a reference to the same pool. The pool is thus kept alive by an object
    // stored inside it.
    kqMemoryPoolFrameManager* manager = kqMemoryPoolFrameManager::create(pool);
    ASSERT_NE(manager, nullptr);
    kqMemoryPoolFrame* frame = nullptr;
    ASSERT_EQ(ctx->createMemoryPoolFrame(&frame, pool, 0), kSuccess);
    frame->set(50, pool, "Home");
    ASSERT_EQ(manager->push(frame), kSuccess);
    ctx->releaseMemoryPool(pool);
    ASSERT_TRUE(registered(ctx, pool, index)) << "the frame holds it";
    manager->release(); // the frame, then the pool that held both
    EXPECT_FALSE(registered(ctx, pool, index));
    // Had the slot dropped the last reference while the frame's or manager's blocks were still
    // out, the pool would have ended with blocks in use and reported them. The missing report
    // shows that the blocks went back first.
    EXPECT_FALSE(reports.contains("still allocated"));
}

// The count moves 1, 3, 5, 4 and back to 1: two slots add two, the copy adds two more, clearing
// slot 56 in the original takes one away, and the two releases drop the original's remaining slot
// and both of the copy's.
TEST_F(ContextFixture, FramesMadeInCodeEndWithTheirLastReferenceAndLetTheirPoolsGo)
{
    kqMemoryPool* pool = makeHeap(ctx, "Sprites");
    ASSERT_NE(pool, nullptr);
    kqMemoryPoolFrame* frame = kqMemoryPoolFrame::create(nullptr, 64);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getSlotCount(), 64);
    frame->set(55, pool, "Sprites");
    // The same pool may sit in several slots, and each of them counts. The null alias given here
    // reads back from the copy as an empty string, not as null.
    frame->set(56, pool, nullptr);
    EXPECT_EQ(pool->getRefCount(), 3u) << "a reference per slot";
    kqMemoryPoolFrame* copy = frame->copy(nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(pool->getRefCount(), 5u);
    EXPECT_STREQ(copy->getAlias(55), "Sprites");
    EXPECT_STREQ(copy->getAlias(56), "");
    frame->set(56, nullptr, nullptr);
    EXPECT_EQ(pool->getRefCount(), 4u) << "the replaced slot let go";
    frame->release();
    copy->release();
    EXPECT_EQ(pool->getRefCount(), 1u);
    ctx->releaseMemoryPool(pool);
}

// A manager read from a file may hold empty entries in its frame list: they map nothing.
TEST_F(ContextFixture, AManagersEmptyFrameEntriesMapNothingAndCopyAsEmpty)
{
    kqMemoryPool* pool = makeHeap(ctx, "Loaded");
    ASSERT_NE(pool, nullptr);
    auto* m = static_cast<kqMemoryPoolFrameManager*>(
        kqMetaObject::createInstance(kqMemoryPoolFrameManager::getClassMetaSafe(), nullptr));
    ASSERT_NE(m, nullptr);
    kqMemoryPoolFrame* frame = kqMemoryPoolFrame::create(nullptr, 64);
    ASSERT_NE(frame, nullptr);
    frame->set(50, pool, "Loaded");
    ASSERT_EQ(m->push(frame), kSuccess);
    // Appending to the list directly goes around push, which leaves a null entry at index 1. The
    // active index is then set by hand so that a lookup starts at that entry and has to fall
    // through to the frame at index 0.
    ASSERT_EQ(m->_frames->append(nullptr), kSuccess);
    m->_activeFrame = 1;
    EXPECT_EQ(m->resolve(50, -1), pool) << "the empty top entry is passed over";
    // The manager answers null for an id that no frame maps. Falling back to the default pool is
    // what kqGetMemoryPool does, not this call.
    EXPECT_EQ(m->resolve(7, -1), nullptr);
    kqMemoryPoolFrameManager* copy = m->copy(nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getFrameCount(), 2);
    EXPECT_EQ(copy->getFrame(1), nullptr);
    EXPECT_EQ(copy->resolve(50, -1), pool);
    EXPECT_EQ(copy->setPoolAlias(51, pool, "Again", 1), kFailure) << "no frame to map in";
    copy->release();
    m->release();
    // A count of 1 shows that both managers let their frames go despite the null entries, and that
    // the refused mapping of id 51 took no reference on its way to failing.
    EXPECT_EQ(pool->getRefCount(), 1u);
    ctx->releaseMemoryPool(pool);
}

// A frame or manager made in code ends its tables itself: a copy through the meta object
// takes tables of its own, holding the same pools and frames, and outlives its source.
TEST_F(ContextFixture, ShallowCopiesOfFramesMadeInCodeTakeTablesOfTheirOwn)
{
    // The results are dropped on purpose: the calls ask for both meta objects before any frame
    // made in code is copied through them.
    kqMemoryPoolFrame::getClassMetaSafe();
    kqMemoryPoolFrameManager::getClassMetaSafe();
    kqMemoryPool* pool = makeHeap(ctx, "Shared");
    ASSERT_NE(pool, nullptr);
    kqMemoryPoolFrame* frame = kqMemoryPoolFrame::create(nullptr, 64);
    ASSERT_NE(frame, nullptr);
    frame->set(55, pool, "Shared");
    // The new frame must not share the source's tables, because each frame made in code ends its
    // own and shared ones would be ended twice. The pool's count of 3 is the owner, the source's
    // slot and the copy's slot.
    auto* copy = static_cast<kqMemoryPoolFrame*>(frame->createCopy(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->_handleTable, frame->_handleTable);
    EXPECT_NE(copy->_aliasTable, frame->_aliasTable);
    EXPECT_EQ(pool->getRefCount(), 3u) << "the copy's table holds the pool too";

    kqMemoryPoolFrameManager* manager = kqMemoryPoolFrameManager::create(nullptr);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->push(frame), kSuccess);
    // The list is new but its entries are the same frames, so the frame's count goes to 2 and no
    // further pool references are taken.
    auto* managerCopy = static_cast<kqMemoryPoolFrameManager*>(manager->createCopy(0));
    ASSERT_NE(managerCopy, nullptr);
    EXPECT_NE(managerCopy->_frames, manager->_frames);
    EXPECT_EQ(frame->getRefCount(), 2u) << "the frames themselves are shared";

    manager->release(); // the original frame lives on in the copied manager
    EXPECT_EQ(managerCopy->getFrame(0), frame);
    EXPECT_EQ(managerCopy->resolve(55, -1), pool);
    managerCopy->release(); // and ends with it
    // By now the source frame has ended, so these reads are answered from the copy's own tables
    // alone.
    EXPECT_EQ(copy->getSlotCount(), 64);
    EXPECT_EQ(copy->getPool(55), pool);
    EXPECT_STREQ(copy->getAlias(55), "Shared");
    copy->release();
    EXPECT_EQ(pool->getRefCount(), 1u);
    ctx->releaseMemoryPool(pool);
}

// A copy into a frame or manager made in code keeps the destination's own tables (its
// holder's blocks, ended by it alone), now holding the source's pools and frames.
TEST_F(ContextFixture, ShallowCopiesIntoFramesMadeInCodeKeepTablesOfTheirOwn)
{
    kqMemoryPool* first = makeHeap(ctx, "First");
    kqMemoryPool* second = makeHeap(ctx, "Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    kqMemoryPoolFrame* src = kqMemoryPoolFrame::create(nullptr, 64);
    kqMemoryPoolFrame* dst = kqMemoryPoolFrame::create(nullptr, 16);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    src->set(40, first, "First");
    dst->set(3, second, "Second");
    // The destination comes first. Its contents are replaced, not merged: it grows from 16 to 64
    // slots, slot 3 becomes empty, and the second pool's count drops from 2 to 1 while the first
    // pool's rises from 2 to 3.
    kqObject::copy(dst, src, 0);
    EXPECT_NE(dst->_handleTable, src->_handleTable);
    EXPECT_NE(dst->_aliasTable, src->_aliasTable);
    EXPECT_EQ(dst->getSlotCount(), 64);
    EXPECT_EQ(first->getRefCount(), 3u) << "both frames hold the pool";
    EXPECT_EQ(second->getRefCount(), 1u) << "the destination let its old pool go";
    EXPECT_EQ(dst->getPool(3), nullptr);

    kqMemoryPoolFrameManager* from = kqMemoryPoolFrameManager::create(nullptr);
    kqMemoryPoolFrameManager* into = kqMemoryPoolFrameManager::create(nullptr);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(into, nullptr);
    ASSERT_EQ(from->push(src), kSuccess);
    kqMemoryPoolFrame* old = kqMemoryPoolFrame::create(nullptr, 8);
    ASSERT_EQ(into->push(old), kSuccess);
    // The manager owns the creation's reference after the push. This extra one keeps the old frame
    // alive past the copy, so that its count can be read once the destination has let it go, 2 to
    // 1.
    old->addRef();
    kqObject::copy(into, from, 0);
    EXPECT_NE(into->_frames, from->_frames);
    EXPECT_EQ(src->getRefCount(), 2u) << "the frames themselves are shared";
    EXPECT_EQ(old->getRefCount(), 1u) << "the destination let its old frame go";
    old->release();

    from->release(); // src lives on in the destination manager
    EXPECT_EQ(into->getFrame(0), src);
    EXPECT_EQ(into->resolve(40, -1), first);
    // This ends src, whose last reference was in this manager. The reads from dst after it show
    // that dst depends neither on src nor on src's tables.
    into->release();
    EXPECT_EQ(dst->getPool(40), first);
    EXPECT_STREQ(dst->getAlias(40), "First");
    dst->release();
    EXPECT_EQ(first->getRefCount(), 1u);

    // From a frame made by its meta object: counted tables, still never taken as its own.
    auto* made = static_cast<kqMemoryPoolFrame*>(
        kqMetaObject::createInstance(kqMemoryPoolFrame::getClassMetaSafe(), nullptr));
    ASSERT_NE(made, nullptr);
    kqMemoryPoolFrame* target = kqMemoryPoolFrame::create(nullptr, 4);
    ASSERT_NE(target, nullptr);
    target->set(1, first, "First");
    kqObject::copy(target, made, 0);
    EXPECT_NE(target->_handleTable, made->_handleTable);
    EXPECT_EQ(target->getSlotCount(), made->getSlotCount());
    // The source goes first, so the target's release has to work on tables that are still its own.
    // The count of 1 afterwards shows that the target's earlier slot 1 no longer holds the pool.
    made->release();
    target->release();
    EXPECT_EQ(first->getRefCount(), 1u);
    ctx->releaseMemoryPool(first);
    ctx->releaseMemoryPool(second);
}

TEST_F(ContextFixture, APoolActivatedOnAThreadRecordsThatThreadsObject)
{
    // A system pool can be activated without being given a region, which makes it the shortest way
    // to see what activation records as the owner.
    auto* here = kqNewInPool<kqOsxSystemMemoryPool>(nullptr);
    ASSERT_EQ(here->activate(), kSuccess);
    EXPECT_EQ(here->getOwner(), kqThread::getCurrentObject());
    kqReleasePool(here);

    kqThreadManager::shutDown();
    ASSERT_EQ(kqThreadManager::startUp(), kSuccess);
    {
        // The thread only writes its findings here and the test thread checks them after the join,
        // because gtest's ASSERT macros return without a value and cannot stand in a function that
        // returns int32_t. If activation fails, owner stays null and the comparison fails.
        struct Seen
        {
            const kqThread* owner = nullptr;
            const kqThread* self = nullptr;
        } seen;
        // Declared after seen and inside the inner block, so it is destroyed before seen and
        // before the manager is shut down.
        kqOsxThread thread;
        // The lambda captures nothing, so it can be stored as a plain function, and its state
        // reaches it through _arg instead.
        thread._function = [](void* arg) -> int32_t
        {
            auto* s = static_cast<Seen*>(arg);
            auto* pool = kqNewInPool<kqOsxSystemMemoryPool>(nullptr);
            if (pool && pool->activate() == kSuccess)
                s->owner = pool->getOwner();
            s->self = kqThread::getCurrentObject();
            kqReleasePool(pool);
            return 0;
        };
        thread._arg = &seen;
        ASSERT_EQ(thread.start(), kSuccess);
        ASSERT_EQ(kqThreadManager::joinThread(&thread), kSuccess);
        ASSERT_NE(seen.self, nullptr);
        EXPECT_EQ(seen.owner, &thread);
    }
    kqThreadManager::shutDown();
}

TEST_F(ContextFixture, APoolTheContextCannotRegisterStaysInactive)
{
    // The table and the ordered list start with 128 slots and grow in the Bootstrap pool:
    // with the Bootstrap pool full, the registration that needs room fails.
    test::ReportCapture reports;
    std::vector<void*> taken;
    // Goes from coarse to fine: 64 KB blocks until one is refused, then 4096 bytes, then 64. What
    // remains cannot serve even a 64-byte request, so a growing table finds no room.
    for (size_t size : {size_t(64) << 10, size_t(4096), size_t(64)})
        while (void* p = kqMemoryPool::allocate(ctx->getBootstrapPool(), size))
            taken.push_back(p);
    std::vector<kqMemoryPool*> pools;
    kqMemoryPool* refused = nullptr;
    // 200 attempts are more than the 128 slots, so the table has to grow within the loop. It stops
    // at the first refusal, and the pools registered before that are kept to be released at the
    // end.
    for (int i = 0; i < 200 && !refused; ++i)
    {
        kqMemoryPool* pool = kqNewInPool<kqOsxSystemMemoryPool>(nullptr);
        ASSERT_NE(pool, nullptr);
        // The name is set before activation because the report of the refusal quotes it.
        pool->setName("Refused");
        if (pool->activate() == kSuccess)
            pools.push_back(pool);
        else
            refused = pool;
    }
    ASSERT_NE(refused, nullptr) << "the table grew with the Bootstrap pool full";
    EXPECT_FALSE(refused->isActive());
    EXPECT_EQ(refused->getPoolIndex(), -1);
    EXPECT_EQ(refused->getLock(), nullptr);
    EXPECT_EQ(kqMemoryPool::allocate(refused, 16), nullptr) << "it serves nothing";
    EXPECT_TRUE(reports.contains("Memory pool Refused could not be registered"));
    // A failed registration must not leave the pool's address in a slot, where it would dangle
    // once the pool is gone.
    for (int i = 0; i < ctx->getPoolTableSize(); ++i)
        EXPECT_NE(ctx->getMemoryPool(i), refused);
    // The blocks have to go back before the retry below, which needs the room to grow the table.
    for (void* p : taken)
        kqMemoryPool::free(ctx->getBootstrapPool(), p);
    EXPECT_EQ(refused->activate(), kSuccess) << "with room again it registers";
    EXPECT_GE(refused->getPoolIndex(), 0);
    // The pool that was refused first now joins the others, so the loop releases each pool exactly
    // once.
    pools.push_back(refused);
    for (kqMemoryPool* p : pools)
        kqReleasePool(p);
}

} // namespace
} // namespace Vyx::Core
