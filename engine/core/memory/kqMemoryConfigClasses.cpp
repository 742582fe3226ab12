// The registered descriptions of the pool and frame configuration records and of the frames. Each pool record
// class describes the inherited `_poolType` again with its own pool class as the default. Then
// the memory system's lists.
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryLists.h"
#include "engine/core/memory/kqMemoryPoolConfig.h"
#include "engine/core/memory/kqSystemMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/system/kqReadWriteLock.h"
#include "engine/core/system/kqThreadManager.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_CLASS(kqMemoryPoolConfig)
KQ_FIELDS(kqMemoryPoolConfig)
{
    KQ_FIELD(_name);
    KQ_FIELD_AS(_size, kqSizeTypeMetaField);
    KQ_FIELD(_alignment).setDefault(-1);
    KQ_FIELD(_poolOptionFlags);
    KQ_FIELD(_poolType);
    // Zero cannot stand for "unset": Bootstrap holds both ID 0 and table index 0, so a zeroed
    // handle would name a real pool.
    KQ_FIELD(_parentHandle).setDefault(-1);
    KQ_FIELD(_address);
}

#define KQ_POOL_CONFIG_CLASS(Name, PoolType)                                                                 \
    KQ_IMPLEMENT_CLASS(Name)                                                                                 \
    KQ_FIELDS(Name)                                                                                          \
    {                                                                                                        \
        r.inheritedAs<kqStringMetaField>("_poolType").setDefault(PoolType);                                  \
        describeOwnFields(r);                                                                                \
    }

namespace
{
// Chosen for records with nothing to add. When both match equally well, overload resolution
// prefers a plain function to a template, so the three overloads below win for their own
// registrars. Keep them above the macro lines that use them: one declared later would be passed
// over without an error and its fields left undescribed.
template <class R> void describeOwnFields(R&) {}
// The field macros work on the names r and Self, so a helper outside a KQ_FIELDS body has to
// provide both under exactly those names.
void describeOwnFields(kqFieldRegistrar<kqFixedMemoryPoolConfig>& r)
{
    using Self = kqFixedMemoryPoolConfig;
    KQ_FIELD(_elementSize).setDefault(4);
}
void describeOwnFields(kqFieldRegistrar<kqSegregatedMemoryPoolConfig>& r)
{
    using Self = kqSegregatedMemoryPoolConfig;
    KQ_FIELD(_bins).construct(true).reconstruct(true);
    KQ_FIELD(_blocks).construct(true).reconstruct(true);
    r.ensure(&kqIntList::getClassMetaSafe);
}
void describeOwnFields(kqFieldRegistrar<kqForkedMemoryPoolConfig>& r)
{
    using Self = kqForkedMemoryPoolConfig;
    KQ_FIELD(_smallPoolSize);
    KQ_FIELD(_forkAllocationSize);
}
} // namespace

// The second argument is plain text that the compiler cannot check against the pool classes; a
// renamed pool class needs its string changed here by hand.
KQ_POOL_CONFIG_CLASS(kqFixedMemoryPoolConfig, "kqFixedMemoryPool")
KQ_POOL_CONFIG_CLASS(kqSegregatedMemoryPoolConfig, "kqSegregatedMemoryPool")
KQ_POOL_CONFIG_CLASS(kqForkedMemoryPoolConfig, "kqForkedMemoryPool")
KQ_POOL_CONFIG_CLASS(kqAliasMemoryPoolConfig, "kqAliasMemoryPool")
KQ_POOL_CONFIG_CLASS(kqBidirectionalHeapMemoryPoolConfig, "kqBidirectionalHeapMemoryPool")
KQ_POOL_CONFIG_CLASS(kqBidirectionalStackMemoryPoolConfig, "kqBidirectionalStackMemoryPool")
KQ_POOL_CONFIG_CLASS(kqBlockMemoryPoolConfig, "kqBlockMemoryPool")
KQ_POOL_CONFIG_CLASS(kqStackMemoryPoolConfig, "kqStackMemoryPool")
KQ_POOL_CONFIG_CLASS(kqHeapMemoryPoolConfig, "kqHeapMemoryPool")

KQ_IMPLEMENT_CLASS(kqMemoryFrameConfig)
KQ_FIELDS(kqMemoryFrameConfig)
{
    KQ_FIELD(_poolHandle).setDefault(-1);
    KQ_FIELD(_sharedHandle).setDefault(-1);
    KQ_FIELD(_poolName);
    KQ_FIELD(_poolAlias);
}

// The tables and the frame list are made with their owner.
KQ_IMPLEMENT_CLASS(kqMemoryPoolFrame)
KQ_FIELDS(kqMemoryPoolFrame)
{
    KQ_FIELD(_handleTable).construct(true).reconstruct(true);
    KQ_FIELD(_aliasTable).construct(true).reconstruct(true);
    r.ensure(&kqPoolHandleTable::getClassMetaSafe);
    r.ensure(&kqStringRefList::getClassMetaSafe);
}

KQ_IMPLEMENT_CLASS(kqMemoryPoolFrameManager)
KQ_FIELDS(kqMemoryPoolFrameManager)
{
    KQ_FIELD(_frames).construct(true).reconstruct(true);
    KQ_FIELD(_activeFrame);
    // Start-up already puts two frames on the starting thread's manager, one in activate() and one
    // in pushDefaultFrame().
    KQ_FIELD(_maxFrames).setDefault(16);
    r.ensure(&kqMemoryPoolFrameList::getClassMetaSafe);
}

} // namespace Vyx::Core

// ---- lists -------------------------------------------------------------------------------

namespace Vyx::Core
{

KQ_OBJECT_LIST_ROWS(kqMemoryPoolList, kqMemoryPool)
KQ_OBJECT_LIST_ROWS(kqMemoryPoolFrameList, kqMemoryPoolFrame)
KQ_OBJECT_LIST_ROWS(kqMemoryPoolFrameManagerList, kqMemoryPoolFrameManager)
KQ_OBJECT_LIST_ROWS(kqMemoryPoolConfigList, kqMemoryPoolConfig)
KQ_OBJECT_LIST_ROWS(kqMemoryFrameConfigList, kqMemoryFrameConfig)

KQ_IMPLEMENT_CLASS(kqNonRefCountedMemoryPoolList)
KQ_FIELDS(kqNonRefCountedMemoryPoolList)
{
    // The context's ordered and alias lists are of this type. An entry does not keep its pool
    // alive, so a pool must be unregistered before it is destroyed.
    r.ensure(&kqMemoryPool::getClassMetaSafe);
}

KQ_IMPLEMENT_CLASS(kqPoolHandleTable)
KQ_FIELDS(kqPoolHandleTable)
{
    // A copied table gets its own slots with the same values, and the pools behind them are not
    // duplicated. A new thread's copy of the default manager can thus be remapped without touching
    // other threads.
    r.inheritedAs<kqMemoryRefMetaField>("_data").deepCopy(kCopyByValueShallow);
}

KQ_IMPLEMENT_CLASS(kqBlockMemoryDescriptorList)
KQ_NO_FIELDS(kqBlockMemoryDescriptorList)
KQ_IMPLEMENT_CLASS(kqFreeBlockMemoryDescriptorList)
KQ_NO_FIELDS(kqFreeBlockMemoryDescriptorList)

// The built-in pools are references the context never counts. Its lists, the default
// manager and the lock hold the one reference of their making (activation and captures make
// them, deactivation drops them): a copy of the context starts without.
KQ_IMPLEMENT_CLASS(kqMemoryContext)
KQ_FIELDS(kqMemoryContext)
{
    KQ_FIELD(_active);
    // destroyBootstrapPools() ends these four explicitly, clearing the slot before it releases the
    // pool, because freeing the pool object looks through the slots again.
    KQ_FIELD(_initialSystemPool).refCounted(false);
    KQ_FIELD(_bootstrapPool).refCounted(false);
    KQ_FIELD(_staticPool).refCounted(false);
    KQ_FIELD(_stringPool).refCounted(false);
    // The list blocks come from the Bootstrap pool and are freed by dropLists(). If a copied
    // context shared them, the same block would be freed twice.
    KQ_FIELD(_frameManagerList).copy(kCopyByReset);
    KQ_FIELD(_defaultFrameManager).copy(kCopyByReset);
    KQ_FIELD(_frameManagerThreadList).copy(kCopyByReset);
    KQ_FIELD(_memoryPoolList).copy(kCopyByReset);
    KQ_FIELD(_orderedMemoryPoolList).copy(kCopyByReset);
    KQ_FIELD(_aliasMemoryPoolList).copy(kCopyByReset);
    // Also the slot count createMemoryPoolFrame() uses when asked for 0. The named built-in IDs
    // run from 0 to 36, so 128 slots leave 37 to 127 for others.
    KQ_FIELD(_maxPoolHandleValue).setDefault(128);
    // May be null, in which case kqContextLockGuard does nothing. replaceLock() deletes the old
    // lock, so two contexts must not share one.
    KQ_FIELD(_lock).copy(kCopyByReset);
    r.ensure(&kqSystemMemoryPool::getClassMetaSafe);
    r.ensure(&kqMemoryPool::getClassMetaSafe);
    r.ensure(&kqMemoryPoolFrameManagerList::getClassMetaSafe);
    r.ensure(&kqMemoryPoolFrameManager::getClassMetaSafe);
    r.ensure(&kqThreadList::getClassMetaSafe);
    r.ensure(&kqMemoryPoolHandlePool::getClassMetaSafe);
    r.ensure(&kqNonRefCountedMemoryPoolList::getClassMetaSafe);
    r.ensure(&kqReadWriteLock::getClassMetaSafe);
}

bool kqMemoryDump::_useAttributes = false;
KQ_IMPLEMENT_CLASS(kqMemoryDump)
KQ_FIELDS(kqMemoryDump)
{
    KQ_STATIC_FIELD("_useAttributes", kqBoolMetaField, &kqMemoryDump::_useAttributes);
}

KQ_IMPLEMENT_CLASS(kqMemoryPoolHandlePool)
KQ_FIELDS(kqMemoryPoolHandlePool)
{
    // Slots refer to pools without counting them, and unregisterPool() clears a slot and puts it
    // at the head of the free chain. With slot 9 first in the chain, freeing slot 5 links 5 to 9,
    // and the next pool registered gets index 5 again.
    r.inheritedAs<kqMemoryRefMetaField>("_data").elements<kqObjectRefMetaField>().refCounted(false);
    r.ensure(&kqMemoryPool::getClassMetaSafe);
}

} // namespace Vyx::Core
