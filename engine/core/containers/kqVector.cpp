#include "engine/core/containers/kqVector.h"

#include <cstring>

namespace Vyx::Core
{

kqResult kqVectorBase::reallocateTo(size_t bytes)
{
    size_t old = storage.getSize();
    size_t alignment = storage.getAlignment();
    if (!storage.reallocate(bytes, alignment > 4 ? alignment : 0, storage.getMemoryPool()))
        return kFailure;
    // Slots beyond the count hold zero bits.
    if (bytes > old)
        memset(static_cast<char*>(storage.get()) + old, 0, bytes - old);
    return kSuccess;
}

kqResult kqVectorBase::growCapacity(int64_t needed, size_t elementSize)
{
    int64_t v = kqGrowCapacity(capacity(elementSize), needed);
    if (v < 0 || size_t(v) * elementSize > storage.kMaxSize)
        return kFailure;
    if (size_t(v) * elementSize == storage.getSize())
        return kSuccess;
    return reallocateTo(size_t(v) * elementSize);
}

kqResult kqVectorBase::resizeStorage(int32_t c, size_t elementSize)
{
    if (c <= 0)
    {
        storage.freeMemory();
        return kSuccess;
    }
    if (size_t(c) * elementSize > storage.kMaxSize)
        return kFailure;
    if (size_t(c) * elementSize == storage.getSize())
        return kSuccess;
    return reallocateTo(size_t(c) * elementSize);
}

void* kqVectorBase::insertUninitialized(int32_t index, int32_t n, size_t elementSize)
{
    // The test is whether the new size reaches the block size; the growth rule then runs
    // from the count after the insertion, at least one step past the current capacity, so a
    // block that would be exactly full grows as well.
    int64_t needed = int64_t(count) + n;
    if (size_t(needed) * elementSize >= storage.getSize())
    {
        int64_t oneStep = int64_t(capacity(elementSize)) + 1;
        if (growCapacity(needed > oneStep ? needed : oneStep, elementSize) != kSuccess)
            return nullptr;
    }
    char* base = static_cast<char*>(storage.get());
    if (index < count)
        memmove(base + size_t(index + n) * elementSize, base + size_t(index) * elementSize,
                size_t(count - index) * elementSize);
    return base + size_t(index) * elementSize;
}

} // namespace Vyx::Core
