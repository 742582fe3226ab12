#pragma once
// Pool order for the diagnostics: element n of a pool is the n-th slot across its bucket
// chain. The reports walk their pools in that order.
#include "engine/core/containers/kqPool.h"

namespace Vyx::Core
{

inline void* kqPoolSlotAt(const kqPool& pool, uint32_t index)
{
    for (kqPoolBucket* b = pool._bucket; b; b = b->_next)
    {
        if (index < b->_count)
            return b->element(index, pool._elementSize);
        index -= b->_count;
    }
    return nullptr;
}

// The slot's index, or -1 when the element is not one of the pool's.
inline int64_t kqPoolIndexOf(const kqPool& pool, const void* element)
{
    auto* address = static_cast<const uint8_t*>(element);
    uint32_t passed = 0;
    for (kqPoolBucket* b = pool._bucket; b; b = b->_next)
    {
        const uint8_t* start = b->_data.get();
        if (b->_count && start <= address && address < start + size_t(b->_count) * pool._elementSize)
            return int64_t(passed) + (address - start) / pool._elementSize;
        passed += b->_count;
    }
    return -1;
}

// Calls f(element) for every element in use, in pool order.
template <class T, class F> void kqForEachPoolElement(const kqPool& pool, F&& f)
{
    uint32_t index = 0;
    for (kqPoolBucket* b = pool._bucket; b; b = b->_next)
        for (uint32_t i = 0; i < b->_count; ++i, ++index)
            if (pool._indices && pool._indices->isAllocated(index))
                f(reinterpret_cast<T*>(b->element(i, pool._elementSize)));
}

} // namespace Vyx::Core
