// The pool kinds' registered descriptions: names, parents and own fields in order, the
// abstract classes, the platform proxy, and pools made and dropped through meta objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/memory/kqAliasMemoryPool.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqBinMemoryPool.h"
#include "engine/core/memory/kqBlockMemoryPool.h"
#include "engine/core/memory/kqFixedMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryLists.h"
#include "engine/core/memory/kqMemoryPoolConfig.h"
#include "engine/core/memory/kqStackMemoryPool.h"
#include "engine/core/memory/kqSystemMemoryPool.h"
#include "engine/core/memory/kqTlsf.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"

namespace Vyx::Core
{
namespace
{

// One expected class description. The meta member is a getter, called when the loop reaches the
// row, and the loop compares name, parent, abstract flag and own fields with what the class
// registered. An empty field list means that the class adds none to its parent's.
struct ClassRow
{
    kqMetaObject* (*meta)();
    const char* name;
    const char* parent;
    bool abstract;
    // Inherited fields are left out, as the parent's own row covers them. The order matters,
    // because the comparison is made on joined text.
    std::vector<std::pair<const char*, const char*>> fields; // own fields: name, kind
};

// Writes a class's own fields as text. Field indexes run through the parent's fields first, so
// starting at the parent's count skips what is inherited: if kqObject had n fields, the 20 of
// kqMemoryPool would be n to n+19 and the three of kqHeapMemoryPool n+20 to n+22.
std::string ownFields(kqMetaObject* meta)
{
    std::string out;
    // A class without a parent starts at 0, so all its fields count as its own.
    int32_t first = meta->_parent ? meta->_parent->getMetaFieldCount() : 0;
    for (int32_t i = first; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        // Each field gives its name, a colon, its kind and a space, for example
        // "_heap:kqRawRefMetaField _initialOverhead:kqSizeTypeMetaField " with the last space
        // kept.
        out += std::string(f->name()) + ":" + f->getMeta()->getName() + " ";
    }
    return out;
}

// Adding, removing, renaming or reordering a registered field in one of these classes makes this
// test fail until its row is changed to match.
TEST(PoolClasses, RegisteredWithTheirFieldsInOrder)
{
    const ClassRow rows[] = {
        {&kqMemoryPool::getClassMetaSafe,
         "kqMemoryPool",
         "kqObject",
         true,
         {{"_active", "kqBoolMetaField"},
          {"_poolIndex", "kqIntMetaField"},
          {"_address", "kqRawRefMetaField"},
          {"_size", "kqSizeTypeMetaField"},
          {"_alignment", "kqUnsignedIntMetaField"},
          {"_lock", "kqObjectRefMetaField"},
          {"_owner", "kqObjectRefMetaField"},
          {"_quorinMemory", "kqBoolMetaField"},
          {"_reportOnFailure", "kqBoolMetaField"},
          {"_useSentinels", "kqBoolMetaField"},
          {"_fillMemory", "kqBoolMetaField"},
          {"_checkIntegrity", "kqBoolMetaField"},
          {"_blocksAllocated", "kqUnsignedIntMetaField"},
          {"_peakBlocksAllocated", "kqUnsignedIntMetaField"},
          {"_userAllocated", "kqUnsignedIntMetaField"},
          {"_peakUserAllocated", "kqUnsignedIntMetaField"},
          {"_totalAllocated", "kqUnsignedIntMetaField"},
          {"_peakTotalAllocated", "kqUnsignedIntMetaField"},
          {"_ordinal", "kqIntMetaField"},
          {"_name", "kqStringMetaField"}}},
        {&kqSystemMemoryPool::getClassMetaSafe, "kqSystemMemoryPool", "kqMemoryPool", true, {}},
        {&kqOsxSystemMemoryPool::getClassMetaSafe, "kqOsxSystemMemoryPool", "kqSystemMemoryPool", false, {}},
        {&kqStackMemoryPool::getClassMetaSafe,
         "kqStackMemoryPool",
         "kqMemoryPool",
         false,
         {{"_stackPointer", "kqRawRefMetaField"},
          {"_nextSize", "kqRawRefMetaField"},
          {"_reportUnorderedFrees", "kqBoolMetaField"},
          {"_overheadSize", "kqUnsignedIntMetaField"}}},
        {&kqHeapMemoryPool::getClassMetaSafe,
         "kqHeapMemoryPool",
         "kqMemoryPool",
         false,
         {{"_pool", "kqRawRefMetaField"},
          {"_heapWalkFunction", "kqRawRefMetaField"},
          {"_heapWalkUserData", "kqRawRefMetaField"}}},
        {&kqSegregatedMemoryPool::getClassMetaSafe,
         "kqSegregatedMemoryPool",
         "kqHeapMemoryPool",
         false,
         {{"_smallBlocks", "kqRawRefArrayMetaField"},
          {"_freeBlocks", "kqRawRefArrayMetaField"},
          {"_blockSizes", "kqIntArrayMetaField"},
          {"_binSizes", "kqIntArrayMetaField"},
          {"_numAllocated", "kqIntArrayMetaField"},
          {"_maxAllocated", "kqIntArrayMetaField"},
          {"_numMissed", "kqIntArrayMetaField"},
          {"_numBins", "kqIntMetaField"},
          {"_bestFit", "kqBoolMetaField"}}},
        {&kqForkedMemoryPool::getClassMetaSafe,
         "kqForkedMemoryPool",
         "kqHeapMemoryPool",
         false,
         {{"_smallPool", "kqObjectRefMetaField"},
          {"_smallPoolSize", "kqUnsignedIntMetaField"},
          {"_forkAllocationSize", "kqUnsignedIntMetaField"}}},
        {&kqFixedMemoryPool::getClassMetaSafe,
         "kqFixedMemoryPool",
         "kqMemoryPool",
         false,
         {{"_elementSize", "kqUnsignedIntMetaField"},
          {"_internalElementSize", "kqUnsignedIntMetaField"},
          {"_allowEmbeddedControlData", "kqBoolMetaField"},
          {"_bitmapCount", "kqUnsignedIntMetaField"},
          {"_bitmap", "kqRawRefMetaField"}}},
        {&kqBinMemoryPool::getClassMetaSafe,
         "kqBinMemoryPool",
         "kqMemoryPool",
         true,
         {{"_bins", "kqStructArrayMetaField"},
          {"_binsActive", "kqBoolMetaField"},
          {"_bestFit", "kqBoolMetaField"}}},
        {&kqBidirectionalMemoryPool::getClassMetaSafe,
         "kqBidirectionalMemoryPool",
         "kqBinMemoryPool",
         true,
         {{"_aliasedPool", "kqObjectRefMetaField"}, {"_direction", "kqEnumMetaField"}}},
        {&kqBlockMemoryPool::getClassMetaSafe,
         "kqBlockMemoryPool",
         "kqBidirectionalMemoryPool",
         false,
         {{"_freeList", "kqObjectRefMetaField"},
          {"_allocatedList", "kqObjectRefMetaField"},
          {"_descriptorCapacity", "kqUnsignedIntMetaField"}}},
        {&kqBidirectionalStackMemoryPool::getClassMetaSafe,
         "kqBidirectionalStackMemoryPool",
         "kqBidirectionalMemoryPool",
         false,
         {{"_internals", "kqObjectRefMetaField"}}},
        {&kqBidirectionalHeapMemoryPool::getClassMetaSafe,
         "kqBidirectionalHeapMemoryPool",
         "kqBidirectionalMemoryPool",
         false,
         {{"_heap", "kqRawRefMetaField"}, {"_initialOverhead", "kqSizeTypeMetaField"}}},
        {&kqMemoryPoolFrame::getClassMetaSafe,
         "kqMemoryPoolFrame",
         "kqObject",
         false,
         {{"_handleTable", "kqObjectRefMetaField"}, {"_aliasTable", "kqObjectRefMetaField"}}},
        {&kqMemoryPoolFrameManager::getClassMetaSafe,
         "kqMemoryPoolFrameManager",
         "kqObject",
         false,
         {{"_frames", "kqObjectRefMetaField"},
          {"_activeFrame", "kqIntMetaField"},
          {"_maxFrames", "kqIntMetaField"}}},
        {&kqMemoryPoolConfig::getClassMetaSafe,
         "kqMemoryPoolConfig",
         "kqObject",
         false,
         {{"_name", "kqStringMetaField"},
          {"_size", "kqSizeTypeMetaField"},
          {"_alignment", "kqIntMetaField"},
          {"_poolOptionFlags", "kqUnsignedIntMetaField"},
          {"_poolType", "kqStringMetaField"},
          {"_parentHandle", "kqIntMetaField"},
          {"_address", "kqRawRefMetaField"}}},
        {&kqFixedMemoryPoolConfig::getClassMetaSafe,
         "kqFixedMemoryPoolConfig",
         "kqMemoryPoolConfig",
         false,
         {{"_elementSize", "kqIntMetaField"}}},
        {&kqMemoryFrameConfig::getClassMetaSafe,
         "kqMemoryFrameConfig",
         "kqObject",
         false,
         {{"_poolHandle", "kqIntMetaField"},
          {"_sharedHandle", "kqIntMetaField"},
          {"_poolName", "kqStringMetaField"},
          {"_poolAlias", "kqStringMetaField"}}},
        {&kqAliasMemoryPool::getClassMetaSafe,
         "kqAliasMemoryPool",
         "kqMemoryPool",
         false,
         {{"_actualPool", "kqObjectRefMetaField"}}},
        {&kqBidirectionalStackMemoryPool::Internals::getClassMetaSafe,
         "Internals",
         "kqObject",
         false,
         {{"_stackPointerLow", "kqUnsignedIntPtrMetaField"},
          {"_stackPointerHigh", "kqUnsignedIntPtrMetaField"},
          {"_prevBlockLow", "kqUnsignedIntPtrMetaField"},
          {"_prevBlockHigh", "kqUnsignedIntPtrMetaField"}}},
        {&kqMemoryDump::getClassMetaSafe, "kqMemoryDump", "kqObject", false, {{"_useAttributes", "kqStaticMetaField"}}},
        {&kqMemoryContext::getClassMetaSafe,
         "kqMemoryContext",
         "kqContext",
         false,
         {{"_active", "kqBoolMetaField"},
          {"_initialSystemPool", "kqObjectRefMetaField"},
          {"_bootstrapPool", "kqObjectRefMetaField"},
          {"_staticPool", "kqObjectRefMetaField"},
          {"_stringPool", "kqObjectRefMetaField"},
          {"_frameManagerList", "kqObjectRefMetaField"},
          {"_defaultFrameManager", "kqObjectRefMetaField"},
          {"_frameManagerThreadList", "kqObjectRefMetaField"},
          {"_memoryPoolList", "kqObjectRefMetaField"},
          {"_orderedMemoryPoolList", "kqObjectRefMetaField"},
          {"_aliasMemoryPoolList", "kqObjectRefMetaField"},
          {"_maxPoolHandleValue", "kqIntMetaField"},
          {"_lock", "kqObjectRefMetaField"}}},
    };
    for (const ClassRow& row : rows)
    {
        kqMetaObject* meta = row.meta();
        // An ASSERT leaves the test at once, which is needed here because the next lines read
        // through the pointer; the EXPECT checks let the remaining rows run.
        ASSERT_NE(meta, nullptr) << row.name;
        EXPECT_STREQ(meta->getName(), row.name);
        // Every class in the table has a parent, so a null one is an error here, although
        // ownFields accepts it.
        ASSERT_NE(meta->_parent, nullptr) << row.name;
        EXPECT_STREQ(meta->_parent->getName(), row.parent) << row.name;
        EXPECT_EQ(meta->isAbstract(), row.abstract) << row.name;
        std::string want;
        for (const auto& [name, kind] : row.fields)
            want += std::string(name) + ":" + kind + " ";
        // One comparison covers a missing field, an extra one, a swapped pair and a wrong kind,
        // and a failure prints both lists in full.
        EXPECT_EQ(ownFields(meta), want) << row.name;
    }
}

// The field's recorded size is that of the whole array in bytes. With 20 elements that makes 80
// for the 4-byte arrays and, where pointers take 8 bytes, 160 for the two pointer arrays.
TEST(PoolClasses, ArraysHoldTwentyElements)
{
    kqMetaObject* meta = kqSegregatedMemoryPool::getClassMetaSafe();
    struct
    {
        const char* name;
        size_t element;
    } arrays[] = {{"_smallBlocks", sizeof(void*)},
                  {"_freeBlocks", sizeof(void*)},
                  {"_blockSizes", 4},
                  {"_binSizes", 4},
                  {"_numAllocated", 4},
                  {"_maxAllocated", 4},
                  {"_numMissed", 4}};
    for (const auto& a : arrays)
    {
        kqMetaField* f = meta->getField(a.name);
        ASSERT_NE(f, nullptr) << a.name;
        EXPECT_EQ(size_t(f->_size), 20 * a.element) << a.name;
    }
}

TEST(PoolClasses, AbstractClassesMakeNothingAndTheSystemPoolIsThePlatformOne)
{
    // An abstract class answers null instead of making an object, so callers have to check the
    // result.
    EXPECT_EQ(kqMemoryPool::instantiateFromPool(nullptr), nullptr);
    EXPECT_EQ(kqBinMemoryPool::instantiateFromPool(nullptr), nullptr);
    EXPECT_EQ(kqBidirectionalMemoryPool::instantiateFromPool(nullptr), nullptr);

    // kqSystemMemoryPool is registered as abstract too, yet this call succeeds: it stands in for
    // the platform's class and makes an object of that.
    kqSystemMemoryPool* system = kqSystemMemoryPool::instantiateFromPool(nullptr);
    ASSERT_NE(system, nullptr);
    // Compares the meta objects themselves, so a class that merely had the same name would not
    // pass.
    EXPECT_EQ(system->getMeta(), kqOsxSystemMemoryPool::getClassMetaSafe());
    EXPECT_STREQ(system->getClassName(), "kqOsxSystemMemoryPool");
    // No context runs here, and a pool outside the table has index -1. Zero would not do, since it
    // is a valid table index.
    EXPECT_EQ(system->getPoolIndex(), -1) << "field default";
    EXPECT_TRUE(system->_quorinMemory);
    EXPECT_TRUE(system->_reportOnFailure);
    ASSERT_EQ(system->activate(), kSuccess);
    // The static call takes the pool as an argument and updates its counters, which the checks
    // around the free rely on.
    void* block = kqMemoryPool::allocate(system, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(system->getBlocksAllocated(), 1u);
    kqMemoryPool::free(system, block);
    EXPECT_EQ(system->getBlocksAllocated(), 0u);
    system->release(); // stops the pool, then its memory goes back
    // Counted on the platform class, because that is the class the object was really made from.
    EXPECT_EQ(kqOsxSystemMemoryPool::getClassMetaSafe()->getInstanceCount(false), 0);
}

// The owner of a C++-constructed pool decides when it stops: a last release does not.
TEST(PoolClasses, ReleaseDoesNotStopAPoolConstructedInCpp)
{
    // Lives on the stack, so its memory belongs to the test and no release may hand it to a pool.
    kqOsxSystemMemoryPool pool;
    ASSERT_EQ(pool.activate(), kSuccess);
    pool.release();
    EXPECT_TRUE(pool.isActive());
    // A working allocation proves more than the active flag: the pool can still serve blocks after
    // the release.
    void* block = kqMemoryPool::allocate(&pool, 32);
    ASSERT_NE(block, nullptr);
    kqMemoryPool::free(&pool, block);
    EXPECT_EQ(pool.getBlocksAllocated(), 0u);
    pool.deactivate();
}

// These values come from the registered field defaults, as nothing is configured or activated
// between making each pool and reading it.
TEST(PoolClasses, DefaultsOfMadePools)
{
    kqStackMemoryPool* stack = kqStackMemoryPool::instantiateFromPool(nullptr);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->_overheadSize, kqStackRecordSize);
    // Tracking is on unless it is switched off, so a stack pool made this way keeps a record for
    // its blocks.
    EXPECT_TRUE(stack->isTracked());
    stack->release();
    kqFixedMemoryPool* fixed = kqFixedMemoryPool::instantiateFromPool(nullptr);
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(fixed->_allowEmbeddedControlData);
    fixed->release();
    kqBlockMemoryPool* block = kqBlockMemoryPool::instantiateFromPool(nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->_descriptorCapacity, 256u);
    // Direction matters when two pools share one region: the partner has to be set to the other
    // end.
    EXPECT_EQ(block->getDirection(), kBottomUp);
    block->release();
}

// A heap pool made in a context's pool, activated over memory from the System pool, used and
// released: it leaves the table and every block goes back.
TEST(PoolClasses, ActivePoolMadeThroughItsMetaObjectStopsOnRelease)
{
    kqHeapMemoryPool::getClassMetaSafe(); // registered before: class descriptions are not counted here
    // The parameters are global: they are reset first so that no earlier test's values count, and
    // reset again after shutdown.
    kqGetMemoryParameters() = kqMemoryParameters();
    // 2 << 20 is 2097152 bytes, room for the pool object that is later made in the Default pool.
    kqGetMemoryParameters().defaultPoolSize = 2 << 20;
    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
    kqMemoryContext* ctx = kqMemoryContext::get();
    kqMemoryPool* def = kqGetMemoryPool(kqDefaultPoolId);
    // Both counts are taken after startUp, so what the context itself allocates is already
    // included and any difference comes from the heap pool.
    uint32_t defBefore = def->getBlocksAllocated();
    uint32_t systemBefore = ctx->getSystemPool()->getBlocksAllocated();

    // Only the pool object lies in the Default pool. The region it manages comes from the System
    // pool, which is why both counts are checked at the end.
    kqHeapMemoryPool* heap = kqHeapMemoryPool::instantiateFromPool(def);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(kqGetOwningMemoryPool(heap), def);
    // The region of 65536 bytes has to be there before activate, which builds the heap inside it.
    ASSERT_EQ(heap->allocateMemory(ctx->getSystemPool(), 64 << 10, 0), kSuccess);
    ASSERT_EQ(heap->activate(), kSuccess);
    // Kept in a local because the pool object is gone after the release, and its slot is looked up
    // once more then.
    int32_t index = heap->getPoolIndex();
    ASSERT_GE(index, 0);
    EXPECT_EQ(ctx->getMemoryPool(index), heap);
    void* p = kqMemoryPool::allocate(heap, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kqGetOwningMemoryPool(p), heap);
    // Called without a pool: the owner is found from the address.
    kqFreeMemory(p);
    // Released while still active, so this one call has to stop the pool, take it out of the
    // table, return the region to the System pool and then the object to the Default pool.
    heap->release();
    EXPECT_EQ(ctx->getMemoryPool(index), nullptr) << "left the table";
    EXPECT_EQ(def->getBlocksAllocated(), defBefore);
    EXPECT_EQ(ctx->getSystemPool()->getBlocksAllocated(), systemBefore) << "region given back";

    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;
    kqGetMemoryParameters() = kqMemoryParameters();
}

// Each kind of record carries the name of the pool class to build, as text. The base record names
// none, which its null row stands for.
TEST(ConfigClasses, RecordsNameTheirPoolClass)
{
    struct
    {
        // Lambdas without captures convert to this plain function pointer, and each returns its
        // own record class as the base type so that one loop can handle them all.
        kqMemoryPoolConfig* (*make)();
        const char* poolType;
    } rows[] = {
        {[]() -> kqMemoryPoolConfig* { return kqMemoryPoolConfig::instantiateFromPool(nullptr); }, nullptr},
        {[]() -> kqMemoryPoolConfig* { return kqHeapMemoryPoolConfig::instantiateFromPool(nullptr); },
         "kqHeapMemoryPool"},
        {[]() -> kqMemoryPoolConfig* { return kqStackMemoryPoolConfig::instantiateFromPool(nullptr); },
         "kqStackMemoryPool"},
        {[]() -> kqMemoryPoolConfig* { return kqAliasMemoryPoolConfig::instantiateFromPool(nullptr); },
         "kqAliasMemoryPool"},
        {[]() -> kqMemoryPoolConfig* { return kqSegregatedMemoryPoolConfig::instantiateFromPool(nullptr); },
         "kqSegregatedMemoryPool"},
        {[]() -> kqMemoryPoolConfig* { return kqFixedMemoryPoolConfig::instantiateFromPool(nullptr); },
         "kqFixedMemoryPool"},
    };
    for (const auto& row : rows)
    {
        kqMemoryPoolConfig* config = row.make();
        ASSERT_NE(config, nullptr);
        // For the base record a null string and an empty one both pass; the others must match
        // exactly.
        if (row.poolType)
            EXPECT_STREQ(config->_poolType.c_str(), row.poolType);
        else
            EXPECT_TRUE(!config->_poolType.c_str() || !*config->_poolType.c_str());
        // The derived records inherit these defaults: alignment and parent start at -1, the size
        // at 0.
        EXPECT_EQ(config->_alignment, -1);
        EXPECT_EQ(config->_parentHandle, -1);
        EXPECT_EQ(config->_size, 0u);
        config->release();
    }
    kqFixedMemoryPoolConfig* fixed = kqFixedMemoryPoolConfig::instantiateFromPool(nullptr);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->_elementSize, 4);
    fixed->release();
    kqMemoryFrameConfig* frame = kqMemoryFrameConfig::instantiateFromPool(nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->_poolHandle, -1);
    EXPECT_EQ(frame->_sharedHandle, -1);
    frame->release();
    // Every record made above has been released, so the count taken on their base class is back at
    // 0.
    EXPECT_EQ(kqMemoryPoolConfig::getClassMetaSafe()->getInstanceCount(true), 0);
}

TEST(FrameClasses, MadeManagerHoldsFramesAndLetsThemGo)
{
    kqMemoryPoolFrameManager* manager = kqMemoryPoolFrameManager::instantiateFromPool(nullptr);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->_maxFrames, 16);
    EXPECT_EQ(manager->_activeFrame, 0);
    EXPECT_EQ(manager->getFrameCount(), 0);
    // Eight slots, so the ID 6 used next is in range.
    kqMemoryPoolFrame* frame = kqMemoryPoolFrame::create(nullptr, 8);
    ASSERT_NE(frame, nullptr);
    // The slot gets an alias name but no pool; a frame can hold either one without the other.
    frame->set(6, nullptr, "Default");
    // The test never releases the frame itself after this, because the manager lets it go when it
    // is released.
    ASSERT_EQ(manager->push(frame), kSuccess);
    EXPECT_EQ(manager->getFrameCount(), 1);
    // With a single frame pushed, -1 reaches that frame, so the alias just set must come back.
    EXPECT_STREQ(manager->getFrame(-1)->getAlias(6), "Default");
    manager->release(); // the frame and the frame list go with it
    EXPECT_EQ(kqMemoryPoolFrameManager::getClassMetaSafe()->getInstanceCount(false), 0);

    // A frame made by its meta object, unlike one from create, has no slots. Asking it for slot 0
    // is then out of range and gives null.
    kqMemoryPoolFrame* empty = kqMemoryPoolFrame::instantiateFromPool(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getSlotCount(), 0);
    EXPECT_EQ(empty->getPool(0), nullptr);
    empty->release();
}

// A record made by its meta object builds a working pool through the context.
TEST(ConfigClasses, MadeRecordBuildsAPool)
{
    kqHeapMemoryPoolConfig::getClassMetaSafe();
    kqGetMemoryParameters() = kqMemoryParameters();
    kqGetMemoryParameters().defaultPoolSize = 2 << 20;
    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
    kqMemoryContext* ctx = kqMemoryContext::get();
    kqHeapMemoryPoolConfig* config = kqHeapMemoryPoolConfig::instantiateFromPool(nullptr);
    ASSERT_NE(config, nullptr);
    // 128 << 10 is 131072 bytes. The class name was filled in when the record was made, so set
    // doesn't take it.
    config->set("Songs", 128 << 10, -1, kPoolDefaults, nullptr);
    kqMemoryPool* pool = nullptr;
    // The pool comes back through the first argument and the result code tells whether it was
    // built; both are checked before the pool is used.
    ASSERT_EQ(ctx->createMemoryPool(&pool, config), kSuccess);
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->getName(), "Songs");
    // This is the text the record carried, so the class was chosen from the record.
    EXPECT_STREQ(pool->getClassName(), "kqHeapMemoryPool");
    void* p = kqMemoryPool::allocate(pool, 100);
    EXPECT_EQ(kqGetOwningMemoryPool(p), pool);
    kqFreeMemory(p);
    ctx->releaseMemoryPool(pool);
    // The record was made while the context ran and so lies in the Default pool; it has to go
    // before shutDown.
    config->release();
    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;
    kqGetMemoryParameters() = kqMemoryParameters();
}

} // namespace
} // namespace Vyx::Core

namespace Vyx::Core
{
namespace
{

// The lists follow the same registration rules as the pools, but only their names, parents and the
// missing abstract flag are compared, not their fields.
TEST(PoolClasses, MemoryListsRegisterUnderTheirParents)
{
    struct Row
    {
        kqMetaObject* (*meta)();
        const char* name;
        const char* parent;
    } rows[] = {
        {&kqMemoryPoolList::getClassMetaSafe, "kqMemoryPoolList", "kqObjectList"},
        {&kqNonRefCountedMemoryPoolList::getClassMetaSafe, "kqNonRefCountedMemoryPoolList",
         "kqNonRefCountedObjectList"},
        {&kqPoolHandleTable::getClassMetaSafe, "kqPoolHandleTable", "kqMemoryPoolList"},
        {&kqMemoryPoolFrameList::getClassMetaSafe, "kqMemoryPoolFrameList", "kqObjectList"},
        {&kqMemoryPoolFrameManagerList::getClassMetaSafe, "kqMemoryPoolFrameManagerList", "kqObjectList"},
        {&kqMemoryPoolConfigList::getClassMetaSafe, "kqMemoryPoolConfigList", "kqObjectList"},
        {&kqMemoryFrameConfigList::getClassMetaSafe, "kqMemoryFrameConfigList", "kqObjectList"},
        {&kqBlockMemoryDescriptorList::getClassMetaSafe, "kqBlockMemoryDescriptorList", "kqDataList"},
        {&kqFreeBlockMemoryDescriptorList::getClassMetaSafe, "kqFreeBlockMemoryDescriptorList", "kqDataList"},
        {&kqMemoryPoolHandlePool::getClassMetaSafe, "kqMemoryPoolHandlePool", "kqHandlePool"},
    };
    for (const Row& row : rows)
    {
        kqMetaObject* meta = row.meta();
        ASSERT_NE(meta, nullptr) << row.name;
        EXPECT_STREQ(meta->getName(), row.name);
        ASSERT_NE(meta->_parent, nullptr) << row.name;
        EXPECT_STREQ(meta->_parent->getName(), row.parent) << row.name;
        EXPECT_FALSE(meta->hasProperty(kqMetaObject::kAbstract)) << row.name << " has a prototype";
    }
    kqMetaField* data = kqPoolHandleTable::getClassMetaSafe()->getField("_data");
    ASSERT_NE(data, nullptr);
    // The copy mode is three bits wide inside the property word: shifting by kDeepShift brings it
    // to the bottom and & 7 drops everything above. A shallow copy takes over the pool pointers
    // without copying the pools.
    EXPECT_EQ((data->_properties >> kqMetaField::kDeepShift) & 7u, uint32_t(kCopyByValueShallow));
    kqMemoryPoolList* list = kqMemoryPoolList::instantiateFromPool(nullptr);
    ASSERT_NE(list, nullptr);
    // A list made by its meta object already knows what it holds, without being told by the
    // caller.
    EXPECT_EQ(list->getElementType(), kqMemoryPool::getClassMetaSafe());
    list->release();
}

} // namespace
} // namespace Vyx::Core
