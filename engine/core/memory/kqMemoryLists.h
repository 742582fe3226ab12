#pragma once
// The memory system's registered lists: pools (counted and not), frames, frame managers,
// configuration records, the block pool's descriptors and the pool table by index.
#include "engine/core/containers/kqHandlePool.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/memory/kqBlockMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPoolConfig.h"

namespace Vyx::Core
{

KQ_DECLARE_OBJECT_LIST(kqMemoryPoolList, kqMemoryPool)
KQ_DECLARE_OBJECT_LIST(kqMemoryPoolFrameList, kqMemoryPoolFrame)
KQ_DECLARE_OBJECT_LIST(kqMemoryPoolFrameManagerList, kqMemoryPoolFrameManager)
KQ_DECLARE_OBJECT_LIST(kqMemoryPoolConfigList, kqMemoryPoolConfig)
KQ_DECLARE_OBJECT_LIST(kqMemoryFrameConfigList, kqMemoryFrameConfig)

// Pools without references: the context's ordered and alias lists.
class kqNonRefCountedMemoryPoolList : public kqNonRefCountedObjectList
{
    KQ_DECLARE_CLASS(kqNonRefCountedMemoryPoolList, kqNonRefCountedObjectList)
    kqNonRefCountedMemoryPoolList() = default;
    kqMetaObject* getElementType() const override { return kqMemoryPool::_classMeta.load(); }
};

// A frame's pool per identifier; deep copies share the pools.
class kqPoolHandleTable : public kqMemoryPoolList
{
    KQ_DECLARE_CLASS(kqPoolHandleTable, kqMemoryPoolList)
    kqPoolHandleTable() = default;
};

// Lists of the block pool's descriptors (the host's pointer-sized records).
class kqBlockMemoryDescriptorList : public kqTDataList<kqBlockMemoryDescriptor>
{
    KQ_DECLARE_CLASS_OVER(kqBlockMemoryDescriptorList, kqTDataList<kqBlockMemoryDescriptor>, kqDataList)
    kqBlockMemoryDescriptorList() = default;
};
class kqFreeBlockMemoryDescriptorList : public kqTDataList<kqFreeBlockMemoryDescriptor>
{
    KQ_DECLARE_CLASS_OVER(kqFreeBlockMemoryDescriptorList, kqTDataList<kqFreeBlockMemoryDescriptor>, kqDataList)
    kqFreeBlockMemoryDescriptorList() = default;
};

// The pool table: a pool per index, free slots chained through 16-bit indices.
class kqMemoryPoolHandlePool : public kqTHandlePool<kqMemoryPool*>
{
    KQ_DECLARE_CLASS_OVER(kqMemoryPoolHandlePool, kqTHandlePool<kqMemoryPool*>, kqHandlePool)
    kqMemoryPoolHandlePool() = default;
};

} // namespace Vyx::Core
