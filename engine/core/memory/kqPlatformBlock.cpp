#include "engine/core/memory/kqPlatformBlock.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace Vyx::Core {

namespace {
constexpr uint64_t kCookieSeed = 0x5B1E0C4A93D27F61ull;
constexpr size_t kBaseAlignment = 16;

uint64_t cookieFor(const void* block, const kqMemoryPool* pool)
{
    uint64_t v = kCookieSeed ^ uint64_t(uintptr_t(block)) ^ (uint64_t(uintptr_t(pool)) << 1);
    v ^= v >> 29;
    return v * 0x9E3779B97F4A7C15ull;
}

void* place(void* raw, kqMemoryPool* pool, size_t size, size_t alignment)
{
    uintptr_t start = uintptr_t(raw) + kqPlatformHeaderSize;
    uintptr_t block = (start + (alignment - 1)) & ~uintptr_t(alignment - 1);
    auto* h = reinterpret_cast<kqPlatformBlockHeader*>(block) - 1;
    h->pool = pool;
    h->size = size;
    h->offset = uint32_t(block - uintptr_t(raw));
    h->flags = alignment > kBaseAlignment ? kqPlatformBlockHeader::kOverAligned : 0;
    h->cookie = cookieFor(reinterpret_cast<void*>(block), pool);
    return reinterpret_cast<void*>(block);
}

size_t requestFor(size_t size, size_t alignment, size_t extra)
{
    size_t n = kqPlatformHeaderSize + size + extra;
    if (alignment > kBaseAlignment)
        n += alignment - 1;
    return n;
}
} // namespace

void* kqPlatformAllocate(kqMemoryPool* pool, size_t size, size_t alignment, size_t extra,
                         size_t* platformSize)
{
    if (alignment < kBaseAlignment)
        alignment = kBaseAlignment;
    if (size > (SIZE_MAX >> 2))
        return nullptr;
    void* raw = malloc(requestFor(size, alignment, extra));
    if (!raw)
        return nullptr;
    if (platformSize)
        *platformSize = malloc_usable_size(raw);
    return place(raw, pool, size, alignment);
}

kqPlatformBlockHeader* kqPlatformHeaderOf(const void* block)
{
    // Only 16-aligned addresses can be blocks; anything else is not read at all.
    if (!block || (uintptr_t(block) & (kBaseAlignment - 1)) || uintptr_t(block) < 4096)
        return nullptr;
    auto* h = reinterpret_cast<kqPlatformBlockHeader*>(const_cast<void*>(block)) - 1;
    return h->cookie == cookieFor(block, h->pool) ? h : nullptr;
}

size_t kqPlatformUsableSize(const void* block)
{
    auto* h = reinterpret_cast<const kqPlatformBlockHeader*>(block) - 1;
    return malloc_usable_size(reinterpret_cast<char*>(const_cast<void*>(block)) - h->offset);
}

size_t kqPlatformFree(void* block)
{
    auto* h = reinterpret_cast<kqPlatformBlockHeader*>(block) - 1;
    void* raw = static_cast<char*>(block) - h->offset;
    size_t n = malloc_usable_size(raw);
    h->cookie = 0; // a stale pointer is never taken for a live block
    ::free(raw);
    return n;
}

void* kqPlatformReallocate(void* block, size_t size, size_t alignment, size_t extra,
                           size_t* oldPlatformSize, size_t* newPlatformSize)
{
    if (alignment < kBaseAlignment)
        alignment = kBaseAlignment;
    auto* h = reinterpret_cast<kqPlatformBlockHeader*>(block) - 1;
    kqMemoryPool* pool = h->pool;
    void* raw = static_cast<char*>(block) - h->offset;
    *oldPlatformSize = malloc_usable_size(raw);
    if (size > (SIZE_MAX >> 2))
        return nullptr;
    if (!(h->flags & kqPlatformBlockHeader::kOverAligned) && alignment <= kBaseAlignment)
    {
        void* moved = realloc(raw, requestFor(size, alignment, extra));
        if (!moved)
            return nullptr;
        *newPlatformSize = malloc_usable_size(moved);
        return place(moved, pool, size, alignment);
    }
    void* raw2 = malloc(requestFor(size, alignment, extra));
    if (!raw2)
        return nullptr;
    *newPlatformSize = malloc_usable_size(raw2);
    size_t oldSize = h->size;
    void* nb = place(raw2, pool, size, alignment);
    memcpy(nb, block, oldSize < size ? oldSize : size);
    h->cookie = 0;
    ::free(raw);
    return nb;
}

} // namespace Vyx::Core
