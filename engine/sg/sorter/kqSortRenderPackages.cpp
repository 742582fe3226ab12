/*
 * Sorts a run of package records by their keys with byte-wise counting passes that move the
 * records between the run and a scratch array, on the stack for short runs and from a replaceable
 * source for long ones. Complementing the keys first makes the ascending passes yield a descending
 * order. The keys stay complemented, so sorting the same run a second time would turn its order
 * round.
 */
#include <cstring>

#include "engine/core/object/kqObjectMemory.h"
#include "engine/sg/sorter/kqRenderPackage.h"
#include "engine/sg/sorter/kqSortScratch.h"

namespace Vyx::Sg
{

namespace
{
void* defaultAllocate(size_t bytes)
{
    Core::kqMemoryPool* pool = Core::kqObjectPoolById(Core::kqPoolId::kDefault);
    return Core::kqGetObjectMemoryHooks().allocate(pool, bytes, alignof(kqRenderPackage));
}
void defaultFree(void* block, size_t bytes)
{
    Core::kqObjectFree(Core::kqObjectPoolById(Core::kqPoolId::kDefault), block, bytes);
}
kqSortScratchSource gScratch{&defaultAllocate, &defaultFree};
} // namespace

kqSortScratchSource kqSetSortScratchSource(const kqSortScratchSource& source)
{
    kqSortScratchSource old = gScratch;
    // One null member drops both, so a custom function is never paired with a default one.
    gScratch = source.allocate && source.free ? source : kqSortScratchSource{&defaultAllocate, &defaultFree};
    return old;
}

// Least-significant-digit radix sort on the complemented keys: one counting pass gathers
// the four byte histograms and notices a run already in order; digits every record shares
// are skipped.
bool kqSortRenderPackages(kqRenderPackage* first, kqRenderPackage* last)
{
    const size_t n = last > first ? size_t(last - first) : 0;
    if (n == 0)
        return true;
    kqRenderPackage stackRoom[kSortStackRecords];
    kqRenderPackage* other = stackRoom;
    if (n > kSortStackRecords)
    {
        // gScratch is read again when the block is freed, so the source must not change while a
        // long run sorts.
        other = static_cast<kqRenderPackage*>(gScratch.allocate(n * sizeof(kqRenderPackage)));
        if (!other)
            return false; // left in the order of addition, keys untouched
    }

    // The passes only reorder records, so counts taken once hold for all four digits.
    uint32_t histogram[4][256] = {};
    bool ordered = true;
    uint32_t previous = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const uint32_t k = ~first[i]._key;
        first[i]._key = k;
        ++histogram[0][k & 0xFF];
        ++histogram[1][(k >> 8) & 0xFF];
        ++histogram[2][(k >> 16) & 0xFF];
        ++histogram[3][k >> 24];
        ordered = ordered && k >= previous;
        previous = k;
    }

    kqRenderPackage* source = first;
    kqRenderPackage* target = other;
    if (!ordered)
    {
        for (unsigned digit = 0; digit < 4; ++digit)
        {
            const uint32_t* counts = histogram[digit];
            const unsigned shift = digit * 8;
            if (counts[(source[0]._key >> shift) & 0xFF] == n)
                continue;
            uint32_t position[256];
            uint32_t sum = 0;
            for (int b = 0; b < 256; ++b)
            {
                // First slot for byte value b: counts 2, 0, 3 give positions 0, 2, 2.
                position[b] = sum;
                sum += counts[b];
            }
            // Walking forward keeps records with equal digits in their order, which the later
            // passes and the rule for equal keys depend on.
            for (size_t i = 0; i < n; ++i)
                target[position[(source[i]._key >> shift) & 0xFF]++] = source[i];
            kqRenderPackage* t = source;
            source = target;
            target = t;
        }
        // After an odd number of passes the result lies in the scratch room.
        if (source != first)
            memcpy(static_cast<void*>(first), source, n * sizeof(kqRenderPackage));
    }
    if (other != stackRoom)
        gScratch.free(other, n * sizeof(kqRenderPackage));
    return true;
}

} // namespace Vyx::Sg
