#include "engine/core/memory/kqAllocation.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

// Seed implementation over the platform allocator; the memory context takes over
// these entry points once its pools exist.
namespace Vyx::Core {

namespace {
constexpr size_t kMinimumAlignment = 16;
size_t effectiveAlignment(size_t alignment)
{
    return alignment < kMinimumAlignment ? kMinimumAlignment : alignment;
}
bool isPowerOfTwo(size_t v) { return v && !(v & (v - 1)); }
} // namespace

void* kqDefaultAllocate(size_t size, size_t alignment, kqMemoryPool*)
{
    if (alignment && !isPowerOfTwo(alignment))
        return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, effectiveAlignment(alignment), size ? size : 1) != 0)
        return nullptr;
    return p;
}

void* kqDefaultCalloc(size_t count, size_t size)
{
    if (size && count > SIZE_MAX / size)
        return nullptr;
    void* p = kqDefaultAllocate(count * size);
    if (p)
        memset(p, 0, count * size);
    return p;
}

void* kqDefaultReallocate(void* block, size_t size, size_t alignment)
{
    if (!block)
        return kqDefaultAllocate(size, alignment);
    if (size == 0)
    {
        kqFreeMemory(block);
        return nullptr;
    }
    void* p = kqDefaultAllocate(size, alignment);
    if (!p)
        return nullptr;
    size_t old = malloc_usable_size(block);
    memcpy(p, block, old < size ? old : size);
    free(block);
    return p;
}

char* kqDefaultDuplicateString(const char* text, size_t alignment, kqMemoryPool* pool)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    char* p = static_cast<char*>(kqDefaultAllocate(n, alignment, pool));
    if (p)
        memcpy(p, text, n);
    return p;
}

void kqFreeMemory(void* block)
{
    free(block);
}

} // namespace Vyx::Core
