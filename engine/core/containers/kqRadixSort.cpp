#include "engine/core/containers/kqRadixSort.h"

#include <cstring>

#include "engine/core/object/kqObjectMemory.h"

namespace Vyx::Core
{

namespace
{
thread_local kqRadixSortStats lastStats{};

// The second buffer is scratch for one call, from the Temporary pool through the object
// model's memory seam (the default pool until the memory context serves it); it is not
// zero-filled, every record is written before it is read.
void* allocateTemporary(kqMemoryPool* pool, size_t bytes)
{
    return kqGetObjectMemoryHooks().allocate(pool, bytes, alignof(kqSortRecord));
}
} // namespace

kqRadixSortStats kqGetLastRadixSortStats()
{
    return lastStats;
}

kqResult kqRadixSortDescending(kqSortRecord* first, kqSortRecord* last)
{
    lastStats = {};
    size_t n = size_t(last - first);
    if (n == 0)
        return kSuccess;
    kqSortRecord stackBuffer[kqRadixSortStackRecords];
    kqSortRecord* other = stackBuffer;
    kqMemoryPool* temporary = nullptr;
    if (n > kqRadixSortStackRecords)
    {
        temporary = kqObjectPoolById(kqPoolId::kTemporary);
        other = static_cast<kqSortRecord*>(allocateTemporary(temporary, n * sizeof(kqSortRecord)));
        if (!other)
            return kFailure;
        lastStats.blockBytes = n * sizeof(kqSortRecord);
    }

    uint32_t histogram[4][256] = {};
    bool ordered = true;
    uint32_t previous = 0;
    for (size_t i = 0; i < n; ++i)
    {
        uint32_t k = ~first[i].key;
        first[i].key = k;
        ++histogram[0][k & 0xFF];
        ++histogram[1][(k >> 8) & 0xFF];
        ++histogram[2][(k >> 16) & 0xFF];
        ++histogram[3][k >> 24];
        if (k < previous)
            ordered = false;
        previous = k;
    }

    kqSortRecord* source = first;
    kqSortRecord* target = other;
    if (!ordered)
    {
        for (int pass = 0; pass < 4; ++pass)
        {
            uint32_t* counts = histogram[pass];
            unsigned shift = unsigned(pass) * 8;
            if (counts[(source[0].key >> shift) & 0xFF] == n)
                continue; // every record has the same byte here
            uint32_t position[256];
            uint32_t sum = 0;
            for (int b = 0; b < 256; ++b)
            {
                position[b] = sum;
                sum += counts[b];
            }
            for (size_t i = 0; i < n; ++i)
                target[position[(source[i].key >> shift) & 0xFF]++] = source[i];
            kqSortRecord* t = source;
            source = target;
            target = t;
            ++lastStats.passes;
        }
        if (source != first)
            memcpy(first, source, n * sizeof(kqSortRecord));
    }
    if (other != stackBuffer)
        kqObjectFree(temporary, other, n * sizeof(kqSortRecord));
    return kSuccess;
}

} // namespace Vyx::Core
