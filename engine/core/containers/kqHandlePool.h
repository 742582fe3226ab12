#pragma once
// Growable arrays of elements whose free slots are chained through a parallel list of
// 16-bit indices; the memory system numbers its handles with them. 0xFFFF ends the chain.
#include "engine/core/containers/kqDataList.h"

namespace Vyx::Core
{

class kqHandlePool : public kqDataList
{
    KQ_DECLARE_CLASS(kqHandlePool, kqDataList)
public:
    static constexpr int32_t kEndOfChain = 0xFFFF;
    // Indices are 16-bit and 0xFFFF ends the chain: the chain can address this many elements.
    static constexpr int32_t kMaxElements = 32767;

    kqHandlePool() { setAlignment(4); }
    ~kqHandlePool() override;
    int32_t getElementSize() const override { return -1; }

    // Grows to count elements (new ones zero) and chains the new slots in ascending order.
    kqResult setCapacity(int32_t count, int32_t elementSize);

    // Made by the meta object a pool has its chain list from creation (an owned field).
    kqUnsignedShortList* _handleList = nullptr;
    int32_t _freeHandle = kEndOfChain;
};

template <class T> class kqTHandlePool : public kqHandlePool
{
public:
    kqTHandlePool() = default;
    explicit kqTHandlePool(kqRawInit r) : kqHandlePool(r) {}
    kqResult setCapacity(int32_t count) { return kqHandlePool::setCapacity(count, int32_t(sizeof(T))); }
    T* data() const { return reinterpret_cast<T*>(_data.get()); }
    T& operator[](int32_t i) const { return data()[i]; }
};

class kqUnsignedIntHandlePool : public kqTHandlePool<uint32_t>
{
    KQ_DECLARE_CLASS_OVER(kqUnsignedIntHandlePool, kqTHandlePool<uint32_t>, kqHandlePool)
    kqUnsignedIntHandlePool() = default;
};

} // namespace Vyx::Core
