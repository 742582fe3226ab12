#include "engine/core/containers/kqFieldMemory.h"

#include <cstring>

namespace Vyx::Core
{

namespace
{
kqMemoryPool* allocationPool(const kqMemoryRefValue& m)
{
    if (kqMemoryPool* p = m.pool())
        return p;
    return kqObjectPoolById(kqPoolId::kDefault);
}
void* allocateBlock(const kqMemoryRefValue& m, size_t bytes)
{
    uint32_t align = m.alignment();
    return kqObjectAllocate(allocationPool(m), bytes, align > 16 ? align : 0);
}
} // namespace

bool kqFieldMemoryAllocate(kqMemoryRefValue& m, size_t bytes)
{
    if (bytes > kqTFieldMemory<void>::kMaxSize)
        return false;
    void* block = allocateBlock(m, bytes);
    if (!block)
        return false;
    m._block = block;
    m._size = uint32_t(bytes);
    m._properties &= ~(kqMemoryRefValue::kInPlace | kqMemoryRefValue::kNotOwned);
    return true;
}

bool kqFieldMemoryResize(kqMemoryRefValue& m, size_t bytes)
{
    if (bytes > kqTFieldMemory<void>::kMaxSize)
        return false;
    if (bytes == 0)
    {
        m.freeBlock();
        return true;
    }
    if (m._block && m._size == bytes)
        return true;
    void* block = allocateBlock(m, bytes);
    if (!block)
        return false;
    if (m._block)
        memcpy(block, m._block, m._size < bytes ? m._size : bytes);
    m.freeBlock();
    m._block = block;
    m._size = uint32_t(bytes);
    return true;
}

} // namespace Vyx::Core
