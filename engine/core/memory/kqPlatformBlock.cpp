/*
 * Allocates memory from malloc with a header in front of each block that records its pool, size
 * and distance from the raw start. The address of each live block is also kept in a sharded,
 * locked set, so a lookup can turn down a foreign address before touching its header. Allocation
 * and reallocation finish in place, which writes the header and registers the block. Freeing and
 * reallocating take the address out of the set before the raw memory goes back.
 */
#include "engine/core/memory/kqPlatformBlock.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>

namespace Vyx::Core
{

namespace
{

// Live platform blocks, so that ownership is decided without reading memory in front of an
// address that may not be a block at all. Sharded open-addressing sets of addresses.
class BlockRegistry
{
public:
    void insert(uintptr_t p)
    {
        Shard& s = shard(p);
        std::lock_guard<std::mutex> guard(s.lock);
        // Keeps the table at most half full, removed slots included, so probing soon meets an
        // empty slot. A new shard has capacity 0 and grows on its first insert.
        if ((s.used + 1) * 2 > s.capacity)
            grow(s);
        size_t i = slot(s, p);
        while (s.keys[i] != kEmpty && s.keys[i] != kGone)
            i = (i + 1) & (s.capacity - 1);
        // A reused kGone slot is already in the count.
        if (s.keys[i] == kEmpty)
            ++s.used;
        s.keys[i] = p;
    }
    void erase(uintptr_t p)
    {
        Shard& s = shard(p);
        std::lock_guard<std::mutex> guard(s.lock);
        // The slot is marked removed, not empty: an empty slot would end the probe for addresses
        // stored further along the same run.
        if (long i = find(s, p); i >= 0)
            s.keys[i] = kGone;
    }
    bool contains(uintptr_t p)
    {
        Shard& s = shard(p);
        std::lock_guard<std::mutex> guard(s.lock);
        return find(s, p) >= 0;
    }

private:
    // No block address can equal either marker, since blocks are at least 16-aligned and never
    // null.
    static constexpr uintptr_t kEmpty = 0, kGone = 1;
    static constexpr int kShards = 256;
    // One cache line each: threads on neighbouring shards never share a line.
    struct alignas(64) Shard
    {
        std::mutex lock;
        uintptr_t* keys = nullptr;
        size_t capacity = 0, used = 0; // used counts removed slots too
    };
    static size_t hash(uintptr_t p) { return size_t((uint64_t(p) >> 4) * 0x9E3779B97F4A7C15ull >> 20); }
    // By the 64 KiB span the block lies in: the platform gives each thread its own arena, so
    // a thread's blocks stay on shards (and cache lines) that other threads seldom touch.
    Shard& shard(uintptr_t p) { return _shards[hash(p >> 16) % kShards]; }
    // The mask works as a modulo only because capacity is a power of two.
    static size_t slot(const Shard& s, uintptr_t p) { return (hash(p) >> 6) & (s.capacity - 1); }
    static long find(const Shard& s, uintptr_t p)
    {
        if (!s.capacity)
            return -1;
        for (size_t i = slot(s, p), n = 0; n < s.capacity; i = (i + 1) & (s.capacity - 1), ++n)
        {
            if (s.keys[i] == p)
                return long(i);
            if (s.keys[i] == kEmpty)
                return -1;
        }
        return -1;
    }
    // Runs with the shard's lock held by insert. Only live addresses are carried over, so it also
    // clears out removed slots. With capacity 64 and 32 live entries the new size is 256, the
    // first doubling to reach 33 * 4 = 132; with 10 live entries 64 is enough, and the table is
    // rebuilt at the same size.
    static void grow(Shard& s)
    {
        size_t live = 0;
        for (size_t i = 0; i < s.capacity; ++i)
            live += s.keys[i] > kGone;
        size_t cap = s.capacity ? s.capacity : 64;
        while (cap < (live + 1) * 4)
            cap *= 2;
        auto* keys = static_cast<uintptr_t*>(calloc(cap, sizeof(uintptr_t)));
        if (!keys)
            abort(); // the registry cannot lose track of live blocks
        // Stands in for the new table so that slot uses the new capacity.
        Shard n;
        n.keys = keys;
        n.capacity = cap;
        for (size_t i = 0; i < s.capacity; ++i)
            if (s.keys[i] > kGone)
            {
                size_t j = slot(n, s.keys[i]);
                while (keys[j] != kEmpty)
                    j = (j + 1) & (cap - 1);
                keys[j] = s.keys[i];
            }
        ::free(s.keys);
        s.keys = keys;
        s.capacity = cap;
        s.used = live;
    }
    Shard _shards[kShards];
};

BlockRegistry& registry()
{
    static BlockRegistry* r = new BlockRegistry; // lives to the very end of the process
    return *r;
}

constexpr uint64_t kCookieSeed = 0x5B1E0C4A93D27F61ull;
constexpr size_t kBaseAlignment = 16;

// Ties the header to both its address and its pool, so a header copied elsewhere or given another
// pool no longer matches.
uint64_t cookieFor(const void* block, const kqMemoryPool* pool)
{
    uint64_t v = kCookieSeed ^ uint64_t(uintptr_t(block)) ^ (uint64_t(uintptr_t(pool)) << 1);
    v ^= v >> 29;
    return v * 0x9E3779B97F4A7C15ull;
}

// Rounds up to the alignment, which must be a power of two. If start is 0x1010 and alignment 64,
// the block lies at 0x1040; the 48 bytes skipped fit in the 63 that requestFor added.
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
    registry().insert(block);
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
    // Checked before the header, extra and padding are added to size.
    if (size > (SIZE_MAX >> 2))
        return nullptr;
    void* raw = malloc(requestFor(size, alignment, extra));
    if (!raw)
        return nullptr;
    // The usable size of the whole raw allocation, which may exceed the request; kqPlatformFree
    // returns the same measure.
    if (platformSize)
        *platformSize = malloc_usable_size(raw);
    return place(raw, pool, size, alignment);
}

kqPlatformBlockHeader* kqPlatformHeaderOf(const void* block)
{
    // Only 16-aligned addresses can be blocks; anything else is not read at all.
    if (!block || (uintptr_t(block) & (kBaseAlignment - 1)) || !registry().contains(uintptr_t(block)))
        return nullptr;
    auto* h = reinterpret_cast<kqPlatformBlockHeader*>(const_cast<void*>(block)) - 1;
    // The cookie is compared as well, so a registered address with an altered header also gives
    // null.
    return h->cookie == cookieFor(block, h->pool) ? h : nullptr;
}

// Reads the header unchecked, so block must be a live platform block. The result counts the header
// and padding too.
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
    // Must come before free: once the memory is back, another thread may get and register the same
    // address, and a late erase would remove that entry.
    registry().erase(uintptr_t(block));
    ::free(raw);
    return n;
}

void* kqPlatformReallocate(void* block, size_t size, size_t alignment, size_t extra, size_t* oldPlatformSize,
                           size_t* newPlatformSize)
{
    if (alignment < kBaseAlignment)
        alignment = kBaseAlignment;
    auto* h = reinterpret_cast<kqPlatformBlockHeader*>(block) - 1;
    kqMemoryPool* pool = h->pool;
    void* raw = static_cast<char*>(block) - h->offset;
    *oldPlatformSize = malloc_usable_size(raw);
    // The old size is already reported here, while the new one is written only on success.
    if (size > (SIZE_MAX >> 2))
        return nullptr;
    // With base alignment on both sides the block keeps its distance from the raw start, so the
    // bytes realloc preserves are already in position. An over-aligned block could need different
    // padding after a move and takes the copying path below.
    if (!(h->flags & kqPlatformBlockHeader::kOverAligned) && alignment <= kBaseAlignment)
    {
        registry().erase(uintptr_t(block));
        void* moved = realloc(raw, requestFor(size, alignment, extra));
        if (!moved)
        {
            // A failed realloc leaves the old memory and its header intact, so the block is
            // registered again and stays valid.
            registry().insert(uintptr_t(block));
            return nullptr;
        }
        *newPlatformSize = malloc_usable_size(moved);
        return place(moved, pool, size, alignment);
    }
    void* raw2 = malloc(requestFor(size, alignment, extra));
    if (!raw2)
        return nullptr;
    *newPlatformSize = malloc_usable_size(raw2);
    size_t oldSize = h->size;
    void* nb = place(raw2, pool, size, alignment);
    // Copies the smaller of the two requested sizes: going from 100 to 40 bytes copies 40.
    memcpy(nb, block, oldSize < size ? oldSize : size);
    h->cookie = 0;
    registry().erase(uintptr_t(block));
    ::free(raw);
    return nb;
}

} // namespace Vyx::Core
