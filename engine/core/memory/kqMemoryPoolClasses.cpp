// The registered descriptions of the pool kinds. Pointers the pools manage themselves (the
// lock, partner and small pools, the actual pool of an alias, the activating thread) are
// described as references that are neither counted nor shared by copies: the pool code owns
// them without counts.
#include "engine/core/catalogue/kqCoreEnums.h"
#include "engine/core/memory/kqAliasMemoryPool.h"
#include "engine/core/memory/kqBinMemoryPool.h"
#include "engine/core/memory/kqBlockMemoryPool.h"
#include "engine/core/memory/kqFixedMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryLists.h"
#include "engine/core/memory/kqStackMemoryPool.h"
#include "engine/core/memory/kqSystemMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/core/system/kqThread.h"

namespace Vyx::Core
{

#define KQ_OWNED_POINTER(member) KQ_FIELD(member).refCounted(false).copy(kCopyByReset)

KQ_IMPLEMENT_ABSTRACT_CLASS(kqMemoryPool)
KQ_FIELDS(kqMemoryPool)
{
    KQ_FIELD(_active);
    KQ_FIELD(_poolIndex).setDefault(-1);
    KQ_FIELD(_address);
    KQ_FIELD_AS(_size, kqSizeTypeMetaField);
    KQ_FIELD(_alignment);
    KQ_OWNED_POINTER(_lock);
    KQ_OWNED_POINTER(_owner); // the activating thread, compared by alias pools
    KQ_FIELD(_quorinMemory).setDefault(true);
    KQ_FIELD(_reportOnFailure).setDefault(true);
    KQ_FIELD(_useSentinels);
    KQ_FIELD(_fillMemory);
    KQ_FIELD(_checkIntegrity);
    KQ_FIELD(_blocksAllocated);
    KQ_FIELD(_peakBlocksAllocated);
    KQ_FIELD(_userAllocated);
    KQ_FIELD(_peakUserAllocated);
    KQ_FIELD(_totalAllocated);
    KQ_FIELD(_peakTotalAllocated);
    KQ_FIELD(_ordinal);
    KQ_FIELD(_name);
}

// Created as the platform's pool; written to files as the abstract class.
KQ_IMPLEMENT_ABSTRACT_CLASS(kqSystemMemoryPool)
KQ_FIELDS(kqSystemMemoryPool)
{
    r.abstractProxy(&kqOsxSystemMemoryPool::getClassMetaSafe);
}
KQ_IMPLEMENT_CLASS(kqOsxSystemMemoryPool)
KQ_FIELDS(kqOsxSystemMemoryPool)
{
    r.writeProxy(&kqSystemMemoryPool::getClassMetaSafe);
}

KQ_IMPLEMENT_CLASS(kqStackMemoryPool)
KQ_FIELDS(kqStackMemoryPool)
{
    KQ_FIELD(_stackPointer);
    KQ_FIELD(_nextSize);
    KQ_FIELD(_reportUnorderedFrees);
    KQ_FIELD(_overheadSize).setDefault(kqStackRecordSize);
}

KQ_IMPLEMENT_CLASS(kqHeapMemoryPool)
KQ_FIELDS(kqHeapMemoryPool)
{
    KQ_FIELD(_pool);
    KQ_FIELD_AS(_heapWalkFunction, kqRawRefMetaField);
    KQ_FIELD(_heapWalkUserData);
}

KQ_IMPLEMENT_CLASS(kqSegregatedMemoryPool)
KQ_FIELDS(kqSegregatedMemoryPool)
{
    KQ_FIELD(_smallBlocks);
    KQ_FIELD(_freeBlocks);
    KQ_FIELD(_blockSizes);
    KQ_FIELD(_binSizes);
    KQ_FIELD(_numAllocated);
    KQ_FIELD(_maxAllocated);
    KQ_FIELD(_numMissed);
    KQ_FIELD(_numBins);
    KQ_FIELD(_bestFit);
}

KQ_IMPLEMENT_CLASS(kqForkedMemoryPool)
KQ_FIELDS(kqForkedMemoryPool)
{
    KQ_OWNED_POINTER(_smallPool);
    KQ_FIELD(_smallPoolSize);
    KQ_FIELD(_forkAllocationSize);
    r.ensure(&kqHeapMemoryPool::getClassMetaSafe);
}

KQ_IMPLEMENT_CLASS(kqFixedMemoryPool)
KQ_FIELDS(kqFixedMemoryPool)
{
    KQ_FIELD(_elementSize);
    KQ_FIELD(_internalElementSize);
    KQ_FIELD(_allowEmbeddedControlData).setDefault(true);
    KQ_FIELD(_bitmapCount);
    KQ_FIELD(_bitmap); // held in the pool that holds the pool object
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqBinMemoryPool)
KQ_FIELDS(kqBinMemoryPool)
{
    KQ_FIELD(_bins);
    KQ_FIELD(_binsActive);
    KQ_FIELD(_bestFit);
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqBidirectionalMemoryPool)
KQ_FIELDS(kqBidirectionalMemoryPool)
{
    const int32_t bottomUp = kBottomUp;
    KQ_OWNED_POINTER(_aliasedPool);
    KQ_FIELD(_direction).enumType(&kqGetDirectionEnum).setDefault(&bottomUp);
}

KQ_IMPLEMENT_CLASS(kqBlockMemoryPool)
KQ_FIELDS(kqBlockMemoryPool)
{
    // Shared by paired pools, each holding a reference; a copy starts without (activation
    // makes them).
    KQ_FIELD(_freeList).copy(kCopyByReset);
    KQ_FIELD(_allocatedList).copy(kCopyByReset);
    KQ_FIELD(_descriptorCapacity).setDefault(256u);
    r.ensure(&kqFreeBlockMemoryDescriptorList::getClassMetaSafe);
    r.ensure(&kqBlockMemoryDescriptorList::getClassMetaSafe);
}

KQ_IMPLEMENT_CLASS(kqBidirectionalStackMemoryPool)
KQ_FIELDS(kqBidirectionalStackMemoryPool)
{
    // Shared by paired pools, each holding a reference; a copy starts without.
    KQ_FIELD(_internals).copy(kCopyByReset);
    r.ensure(&Internals::getClassMetaSafe);
}

using kqBidirectionalStackInternals = kqBidirectionalStackMemoryPool::Internals;
KQ_IMPLEMENT_CLASS_FULL(kqBidirectionalStackInternals, "Internals",
                        &::Vyx::Core::kqRawConstruct<kqBidirectionalStackInternals>, nullptr, nullptr, (void)0)
KQ_FIELDS(kqBidirectionalStackInternals)
{
    KQ_FIELD_AS(_stackPointerLow, kqUnsignedIntPtrMetaField);
    KQ_FIELD_AS(_stackPointerHigh, kqUnsignedIntPtrMetaField);
    KQ_FIELD_AS(_prevBlockLow, kqUnsignedIntPtrMetaField);
    KQ_FIELD_AS(_prevBlockHigh, kqUnsignedIntPtrMetaField);
}

KQ_IMPLEMENT_CLASS(kqBidirectionalHeapMemoryPool)
KQ_FIELDS(kqBidirectionalHeapMemoryPool)
{
    KQ_FIELD(_heap);
    KQ_FIELD_AS(_initialOverhead, kqSizeTypeMetaField);
}

KQ_IMPLEMENT_CLASS(kqAliasMemoryPool)
KQ_FIELDS(kqAliasMemoryPool)
{
    KQ_OWNED_POINTER(_actualPool);
    r.ensure(&kqMemoryPool::getClassMetaSafe);
}

} // namespace Vyx::Core
