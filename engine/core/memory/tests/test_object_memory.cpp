// Objects made through meta objects live in the memory context's pools: their header
// carries the pool's table index and their last release gives the block back to it.
#include <gtest/gtest.h>

#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryHooks.h"
#include "engine/core/memory/kqTMemory.h"
#include "engine/core/memory/kqTlsf.h"
#include "engine/core/memory/tests/support_pools.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core::test
{

// Probe for the pool checks: one plain value whose 7 comes from the registered field default, and
// one memory field that takes a block of its own. Releasing a probe therefore has to give back
// more than the object's block, which is why the tests compare whole pool counts before and after.
class kqPoolProbe : public kqObject
{
    KQ_DECLARE_CLASS(kqPoolProbe, kqObject)
public:
    int32_t _value;
    kqMemoryRefValue _samples;
};

KQ_IMPLEMENT_CLASS(kqPoolProbe)
KQ_FIELDS(kqPoolProbe)
{
    KQ_FIELD(_value).setDefault(7);
    // With construct and destruct set, the field's block comes and goes with the object. The zero
    // block count after release in the first test depends on that.
    KQ_FIELD(_samples).elements<kqIntMetaField>().construct(true).destruct(true).memSize(64);
}

// Registered for the first time inside a running context.
class kqLateProbe : public kqObject
{
    KQ_DECLARE_CLASS(kqLateProbe, kqObject)
public:
    int32_t _value;
    kqMemoryRefValue _samples;
};

KQ_IMPLEMENT_CLASS(kqLateProbe)
KQ_FIELDS(kqLateProbe)
{
    // This 11 is read after the context has shut down, so the default must survive the context in
    // which the class was registered.
    KQ_FIELD(_value).setDefault(11);
    KQ_FIELD(_samples).elements<kqIntMetaField>().construct(true).destruct(true).memSize(32);
}

namespace
{

using ObjectMemoryFixture = test::ContextFixture;

TEST_F(ObjectMemoryFixture, ObjectInANamedPoolCarriesItsIndexAndGoesBack)
{
    // 256 << 10 is 262144 bytes. The pool holds nothing but what this test puts in it, so its
    // counters can be compared with exact values.
    PoolOver<kqHeapMemoryPool> probes(256 << 10);
    ASSERT_EQ(probes.pool.activate(), kSuccess);
    // Gives the pool an ID and a name in the current frame; the lookups by name and by ID below
    // both rest on this one entry.
    ASSERT_EQ(ctx->setFramePoolAlias(50, &probes.pool, "Probes"), kSuccess);
    kqMemoryPool* named = kqObjectPoolByName("Probes");
    ASSERT_EQ(named, &probes.pool);
    EXPECT_EQ(kqObjectPoolById(50), &probes.pool);

    kqPoolProbe* probe = kqPoolProbe::instantiateFromPool(named);
    ASSERT_NE(probe, nullptr);
    uint32_t index = probe->getPoolIndex();
    // Index 0 reads back as no pool, so only a non-zero index can lead the last release back to
    // this pool through the table.
    EXPECT_NE(index, 0u);
    EXPECT_EQ(int32_t(index), probes.pool.getPoolIndex());
    EXPECT_EQ(kqObjectPoolAtIndex(index), &probes.pool);
    EXPECT_EQ(probe->getMemoryPool(), &probes.pool);
    // Found from the block's address rather than from the header, so the two ways of finding the
    // pool must agree.
    EXPECT_EQ(kqGetOwningMemoryPool(probe), &probes.pool);
    EXPECT_EQ(probe->_value, 7);
    EXPECT_GE(probes.pool.getBlocksAllocated(), 1u);

    probe->release();
    EXPECT_EQ(probes.pool.getBlocksAllocated(), 0u) << "the object and its fields' blocks went back";
    EXPECT_EQ(probes.pool.getUserAllocated(), 0u);
    EXPECT_EQ(kqPoolProbe::getClassMetaSafe()->getInstanceCount(false), 0);
    // The frame belongs to the context and the pool is a local, so the entry is cleared before the
    // pool stops and dies.
    ctx->setFramePoolAlias(50, nullptr, nullptr);
    probes.pool.deactivate();
}

TEST_F(ObjectMemoryFixture, ObjectsWithoutAPoolGoToTheDefaultPool)
{
    kqMemoryPool* def = kqGetMemoryPool(kqDefaultPoolId);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(kqObjectPoolById(kqDefaultPoolId), def);
    // The Default pool may already hold blocks of the context, so the test compares with this
    // count instead of zero.
    uint32_t before = def->getBlocksAllocated();
    kqPoolProbe* probe = kqPoolProbe::instantiateFromPool(nullptr);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(int32_t(probe->getPoolIndex()), def->getPoolIndex());
    // Greater rather than exactly one more, because the probe's field memory can add a block
    // beside the object's.
    EXPECT_GT(def->getBlocksAllocated(), before);
    probe->release();
    EXPECT_EQ(def->getBlocksAllocated(), before);
}

TEST_F(ObjectMemoryFixture, HeaderIndexTable)
{
    // Index 0 reads back as no pool (the Bootstrap pool's blocks are found by address).
    EXPECT_EQ(kqObjectPoolIndex(ctx->getBootstrapPool()), 0u);
    EXPECT_EQ(kqObjectPoolAtIndex(0), nullptr);
    EXPECT_EQ(kqObjectPoolIndex(nullptr), 0u);
    // One past the largest index that the header's mask can hold: the lookup answers null.
    EXPECT_EQ(kqObjectPoolAtIndex(kqHeader::kPoolMask + 1), nullptr);
    EXPECT_EQ(kqObjectPoolAtIndex(1000), nullptr) << "an empty slot";
    kqMemoryPool* string = ctx->getStringPool();
    // A registered pool makes the round trip: pool to index, then index to the same pool.
    EXPECT_EQ(kqObjectPoolIndex(string), uint32_t(string->getPoolIndex()));
    EXPECT_EQ(kqObjectPoolAtIndex(uint32_t(string->getPoolIndex())), string);
    EXPECT_EQ(kqObjectPoolByName("no such pool"), nullptr);
    // A pool that is not in the table is not recorded.
    kqHeapMemoryPool loose;
    // Activation is what puts a pool in the table and this one is never activated, so it gets 0,
    // the same answer as a null pool.
    EXPECT_EQ(kqObjectPoolIndex(&loose), 0u);
}

// With 0 in the header the table can't name the pool, so the release has to find it from the
// block's address. The count returning to its start shows that it did.
TEST_F(ObjectMemoryFixture, BlockInBootstrapPoolIsFreedByAddress)
{
    kqMemoryPool* boot = ctx->getBootstrapPool();
    uint32_t before = boot->getBlocksAllocated();
    kqPoolProbe* probe = kqPoolProbe::instantiateFromPool(boot);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->getPoolIndex(), 0u);
    EXPECT_EQ(kqGetOwningMemoryPool(probe), boot);
    probe->release();
    EXPECT_EQ(boot->getBlocksAllocated(), before);
}

TEST(ObjectMemoryHooks, InstalledWhileTheContextIsActive)
{
    const kqObjectMemoryHooks& context = kqMemoryContextObjectHooks();
    // The hooks are told apart by one function pointer: a different poolById means that the
    // context's set is not installed.
    EXPECT_NE(kqGetObjectMemoryHooks().poolById, context.poolById);
    // Made before the context: a platform block, no recorded pool.
    kqPoolProbe* early = kqPoolProbe::instantiateFromPool(nullptr);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->getPoolIndex(), 0u);

    // No fixture here, because the test needs objects from before, during and after one context.
    // The started flag is global, so it is cleared again at the end.
    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
    EXPECT_TRUE(kqContextObjectHooksInstalled());
    EXPECT_EQ(kqGetObjectMemoryHooks().poolById, context.poolById);
    kqPoolProbe* during = kqPoolProbe::instantiateFromPool(nullptr);
    ASSERT_NE(during, nullptr);
    // The same null argument that gave index 0 before the context now gives a recorded pool.
    EXPECT_NE(during->getPoolIndex(), 0u);
    early->release(); // goes back to the platform while the context runs
    // Must come before shutDown, since this block lies in one of the context's pools.
    during->release();
    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;

    EXPECT_FALSE(kqContextObjectHooksInstalled());
    EXPECT_NE(kqGetObjectMemoryHooks().poolById, context.poolById);
    kqPoolProbe* late = kqPoolProbe::instantiateFromPool(nullptr);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->getPoolIndex(), 0u);
    late->release();
}

// Class descriptions made while a context runs outlive it; so does the field memory of
// objects without a recorded pool.
TEST(ObjectMemoryHooks, ClassRegisteredInAContextOutlivesIt)
{
    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
    kqMemoryContext* ctx = kqMemoryContext::get();
    kqMemoryPool* def = kqGetMemoryPool(kqDefaultPoolId);
    uint32_t defBefore = def->getBlocksAllocated();
    // This call must be the first use of kqLateProbe in the process. A test that used the class
    // earlier would register it outside a context and leave nothing to prove here.
    kqMetaObject* meta = kqLateProbe::getClassMetaSafe();
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(kqGetOwningMemoryPool(meta), nullptr) << "not in any context pool";
    EXPECT_EQ(def->getBlocksAllocated(), defBefore);
    kqLateProbe* boot = kqLateProbe::instantiateFromPool(ctx->getBootstrapPool());
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(def->getBlocksAllocated(), defBefore) << "its field memory is not in the Default pool";
    boot->release();
    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;

    // Uses the description registered during the context that has just ended; if it had been in a
    // pool, its memory would be gone by now.
    kqLateProbe* after = kqLateProbe::instantiateFromPool(nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->_value, 11);
    kqObject* copy = after->createCopy(1);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isAlikeDeep(after));
    copy->release();
    after->release();
}

TEST_F(ObjectMemoryFixture, MemoryReferencesFindTheirPool)
{
    PoolOver<kqHeapMemoryPool> heap(256 << 10);
    ASSERT_EQ(heap.pool.activate(), kSuccess);
    int32_t index = heap.pool.getPoolIndex();
    // The reference is given a table index, not a pointer, and looks the pool up when it
    // allocates.
    kqTMemory<char> ref(index);
    ASSERT_NE(ref.allocate(100), nullptr);
    EXPECT_EQ(kqGetOwningMemoryPool(ref.get()), &heap.pool) << "allocated in the pool it names";
    EXPECT_EQ(ref.getMemoryPool(), index);
    ASSERT_TRUE(ref.reallocate(5000));
    EXPECT_EQ(ref.getMemoryPool(), index) << "grown in the same pool";
    ref.freeMemory();
    EXPECT_EQ(heap.pool.getBlocksAllocated(), 0u);
    EXPECT_EQ(ref.getMemoryPool(), index) << "keeps allocating from it";

    kqMemory other;
    ASSERT_NE(other.allocate(32, 0, 900), nullptr) << "an empty slot: the Default pool";
    // The reference records the pool that really served it, not the 900 it was asked for.
    EXPECT_EQ(other.getMemoryPool(), kqGetMemoryPool(kqDefaultPoolId)->getPoolIndex());
    kqMemory copy;
    // The copy goes to the pool named by the second argument, although the source block lies in
    // the Default pool.
    ASSERT_TRUE(copy.copyFrom(&other, index));
    EXPECT_EQ(copy.getMemoryPool(), index);
    copy.freeMemory();
    other.freeMemory();
    EXPECT_EQ(heap.pool.getBlocksAllocated(), 0u);
    heap.pool.deactivate();
}

TEST(MemoryReferences, PlatformBlocksHaveNoPool)
{
    // Without a context, index 3 names nothing: the block comes from the platform and the
    // reference records that instead of the 3.
    kqMemory ref(3);
    ASSERT_NE(ref.allocate(16), nullptr);
    EXPECT_EQ(ref.getMemoryPool(), kqNoMemoryPool);
    ref.freeMemory();
    EXPECT_EQ(ref.getMemoryPool(), kqNoMemoryPool);
}

// The object hooks keep the thread's last ID answer and pool-index pair: every one of them
// follows a frame change, a pool leaving the table and a new pool taking its index.
TEST_F(ObjectMemoryFixture, KeptHookAnswersFollowTheTable)
{
    PoolOver<kqHeapMemoryPool> first(64 << 10), second(64 << 10);
    ASSERT_EQ(first.pool.activate(), kSuccess);
    ASSERT_EQ(second.pool.activate(), kSuccess);
    ASSERT_EQ(ctx->setFramePoolAlias(50, &first.pool, nullptr), kSuccess);
    // The first lookup leaves an answer behind for ID 50; the next one, after the alias changes,
    // must not repeat it.
    EXPECT_EQ(kqObjectPoolById(50), &first.pool);
    uint32_t index = kqObjectPoolIndex(&first.pool);
    ASSERT_NE(index, 0u);
    EXPECT_EQ(kqObjectPoolAtIndex(index), &first.pool);

    ASSERT_EQ(ctx->setFramePoolAlias(50, &second.pool, nullptr), kSuccess);
    EXPECT_EQ(kqObjectPoolById(50), &second.pool) << "the frame changed";
    ctx->setFramePoolAlias(50, nullptr, nullptr);

    // Asked again just before the pool leaves the table, so that the kept pair is about this very
    // pool.
    EXPECT_EQ(kqObjectPoolIndex(&first.pool), index);
    first.pool.deactivate();
    EXPECT_EQ(kqObjectPoolIndex(&first.pool), 0u) << "a pool out of the table has no index";
    EXPECT_NE(kqObjectPoolAtIndex(index), &first.pool);

    // A pool registered now may take the freed index; the kept pair never names the old one.
    PoolOver<kqHeapMemoryPool> third(64 << 10);
    ASSERT_EQ(third.pool.activate(), kSuccess);
    uint32_t thirdIndex = kqObjectPoolIndex(&third.pool);
    ASSERT_NE(thirdIndex, 0u);
    EXPECT_EQ(kqObjectPoolAtIndex(thirdIndex), &third.pool);
    // Holds whether or not the third pool took the freed index: the slot is then either its own or
    // not the first pool's.
    EXPECT_NE(kqObjectPoolAtIndex(index), &first.pool);
    EXPECT_EQ(kqObjectPoolIndex(&third.pool), thirdIndex);
}

} // namespace
} // namespace Vyx::Core::test
