#pragma once
// Growable arrays of elements whose free slots are chained through a parallel list of
// 16-bit indices; the memory system numbers its handles with them.
#include "engine/core/containers/kqDataList.h"

namespace Vyx::Core
{

class kqHandlePool : public kqDataList
{
public:
    static constexpr int16_t kEndOfChain = -1;
    // Indices are 16-bit: the chain can address this many elements.
    static constexpr int32_t kMaxElements = 32767;

    kqHandlePool() { setAlignment(4); }
    int32_t getElementSize() const override { return -1; }

    // Grows to count elements (new ones zero) and chains the new slots in ascending order.
    kqResult setCapacity(int32_t count, int32_t elementSize);

    kqTDataList<int16_t> _handleList;
    int32_t _freeHandle = -1;
};

template <class T> class kqTHandlePool : public kqHandlePool
{
public:
    kqResult setCapacity(int32_t count) { return kqHandlePool::setCapacity(count, int32_t(sizeof(T))); }
    T* data() const { return reinterpret_cast<T*>(_data.get()); }
    T& operator[](int32_t i) const { return data()[i]; }
};

using kqUnsignedIntHandlePool = kqTHandlePool<uint32_t>;

} // namespace Vyx::Core
