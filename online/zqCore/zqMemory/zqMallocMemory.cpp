#include "online/zqCore/zqMemory/zqMallocMemory.h"

#include <cinttypes>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <sched.h>

#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace {
bool isPowerOfTwo(size_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}
} // namespace

size_t zqAlignedOffsetRequest(size_t size, size_t alignment, size_t offset)
{
    size_t total = 0;
    if (__builtin_add_overflow(size, alignment, &total) || __builtin_add_overflow(total, offset, &total) ||
        __builtin_add_overflow(total, sizeof(void*), &total))
        return 0;
    return total;
}

void* zqAlignedOffsetMalloc(size_t size, size_t alignment, size_t offset)
{
    if (!ZQ_ASSERT_TEXT(isPowerOfTwo(alignment), "ZQ_IS_POWER_OF_2(align)",
                        "zqAlignedOffsetMalloc, alignment must a power of 2."))
        return nullptr;
    const size_t total = zqAlignedOffsetRequest(size, alignment, offset);
    if (total == 0)
    {
        // The sum used to wrap and hand out a block smaller than asked for.
        ZQ_LOG_ERR("mallocmemory", "zqAlignedOffsetMalloc(%zu, %zu, %zu): the size does not fit.", size, alignment,
                   offset);
        return nullptr;
    }
    auto* raw = static_cast<unsigned char*>(malloc(total));
    if (!raw)
        return nullptr;
    const uintptr_t top = reinterpret_cast<uintptr_t>(raw) + alignment + offset + sizeof(void*);
    unsigned char* p = reinterpret_cast<unsigned char*>((top & ~uintptr_t(alignment - 1)) - offset);
    memcpy(p - sizeof(void*), &raw, sizeof raw);
    return p;
}

void zqAlignedOffsetFree(void* p)
{
    if (!p)
        return;
    void* raw = nullptr;
    memcpy(&raw, static_cast<unsigned char*>(p) - sizeof(void*), sizeof raw);
    free(raw);
}

void* zqAlignedOffsetRealloc(void* p, size_t oldSize, size_t size, size_t alignment, size_t offset)
{
    void* fresh = zqAlignedOffsetMalloc(size, alignment, offset);
    if (fresh && p)
        memcpy(fresh, p, oldSize < size ? oldSize : size);
    zqAlignedOffsetFree(p);
    return fresh;
}

namespace zqMallocMemory {
namespace {
// The live list's lock: held for a few stores, so a spin (yielding when contended) costs a
// fraction of a mutex on the hot path. Constant-initialised, usable before any constructor.
class ListLock
{
public:
    void lock()
    {
        for (int spins = 0; m_held.exchange(true, std::memory_order_acquire); ++spins)
            if (spins > 64)
                sched_yield();
    }
    void unlock() { m_held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_held{false};
};
ListLock gLock;
Header* gHead = nullptr;
uint64_t gBytes = 0;
uint64_t gBlocks = 0;

Header* headerOf(void* p)
{
    return reinterpret_cast<Header*>(static_cast<unsigned char*>(p) - kHeaderSize);
}

void* userOf(Header* h)
{
    return reinterpret_cast<unsigned char*>(h) + kHeaderSize;
}

size_t effectiveAlignment(size_t alignment)
{
    return alignment < alignof(Header) ? alignof(Header) : alignment;
}

void* link(Header* h, size_t size, bool aligned, bool direct = false, bool recyclable = false)
{
    h->magic = kMagic;
    h->size = size;
    h->m_aligned = aligned ? 1 : 0;
    h->m_direct = direct ? 1 : 0;
    h->m_recyclable = recyclable ? 1 : 0;
    h->previous = nullptr;
    gLock.lock();
    h->next = gHead;
    if (gHead)
        gHead->previous = h;
    gHead = h;
    gBytes += size;
    gBlocks += 1;
    gLock.unlock();
    return userOf(h);
}

Header* newBlock(size_t size, size_t alignment)
{
    size_t total = 0;
    if (__builtin_add_overflow(size, kHeaderSize, &total))
    {
        ZQ_LOG_ERR("mallocmemory", "Block of %zu bytes does not fit.", size);
        return nullptr;
    }
    return static_cast<Header*>(zqAlignedOffsetMalloc(total, alignment, kHeaderSize));
}

// The C heap already aligns to 16, which puts the user block (kHeaderSize after it) on 8:
// plain blocks need no slack and no stored pointer.
static_assert(kHeaderSize % 8 == 0 && alignof(std::max_align_t) >= 8);
Header* newDirectBlock(size_t size)
{
    size_t total = 0;
    if (__builtin_add_overflow(size, kHeaderSize, &total))
    {
        ZQ_LOG_ERR("mallocmemory", "Block of %zu bytes does not fit.", size);
        return nullptr;
    }
    return static_cast<Header*>(malloc(total));
}

// Nothing is kept where a use after free is to be caught (AddressSanitizer, or the engine's
// pools on malloc for Valgrind). ThreadSanitizer builds keep blocks, so that the concurrency
// tests run the kept path; it finds no use after free either way.
#if defined(__SANITIZE_ADDRESS__)
#define ZQ_KEEP_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZQ_KEEP_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ZQ_KEEP_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZQ_KEEP_UNDER_TSAN 1
#endif
#endif
#if defined(ZQ_KEEP_UNDER_ASAN)
constexpr bool kRecycle = false;
#elif defined(KQ_POOLS_USE_MALLOC) && KQ_POOLS_USE_MALLOC && !defined(ZQ_KEEP_UNDER_TSAN)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif
#undef ZQ_KEEP_UNDER_ASAN
#undef ZQ_KEEP_UNDER_TSAN

// The calling thread's kept blocks. Plain data, so the hot path reaches it without a guard;
// the owner below is made on a thread's first kept block and frees them at its exit.
struct Recycled
{
    Header* blocks[kRecycledPerThread];
    unsigned count;
    bool owned;
    // Set at thread exit: later frees on this thread go to the C heap.
    bool closed;
};
thread_local Recycled tRecycled{};

struct RecycledOwner
{
    ~RecycledOwner()
    {
        while (tRecycled.count)
            free(tRecycled.blocks[--tRecycled.count]);
        tRecycled.closed = true;
    }
};

// False when the block is to go back to the C heap instead.
bool keep(Header* h)
{
    Recycled& r = tRecycled;
    if (!kRecycle || r.count == kRecycledPerThread || r.closed)
        return false;
    if (!r.owned)
    {
        thread_local RecycledOwner owner;
        (void)owner;
        r.owned = true;
    }
    h->magic = kRecycledMagic;
    r.blocks[r.count++] = h;
    return true;
}

Header* takeKept()
{
    Recycled& r = tRecycled;
    return r.count ? r.blocks[--r.count] : nullptr;
}

void freeBlock(Header* h)
{
    if (h->m_direct)
        free(h);
    else
        zqAlignedOffsetFree(h);
}

void release(void* p, bool aligned)
{
    if (!p)
        return;
    Header* h = headerOf(p);
    if (h->magic == kMagic)
    {
        if (aligned)
            ZQ_ASSERT_TEXT(h->m_aligned == 1, "link->m_aligned == true",
                           "Memory block allocated unaligned but is beign deallocated with "
                           "zqMallocMemory::alignedDeallocate. Use zqMallocMemory::deallocate instead.");
        else
            ZQ_ASSERT_TEXT(h->m_aligned == 0, "link->m_aligned == false",
                           "Memory block allocated as aligned but is beign deallocated with "
                           "zqMallocMemory::deallocate. Use zqMallocMemory::alignedDeallocate instead.");
    }
    if (eraseMemory(h) && !(h->m_recyclable && keep(h)))
        freeBlock(h);
    // A wrong magic leaves the block alone: its links and its stored C-heap pointer are not
    // to be trusted, so it is leaked rather than freed through them.
}

void* resize(void* p, size_t size, size_t alignment, bool aligned)
{
    Header* old = headerOf(p);
    if (!eraseMemory(old))
        return nullptr; // nothing to copy from safely; the front end stops
    const size_t oldSize = old->size;
    Header* fresh = newBlock(size, alignment);
    if (fresh)
        memcpy(fresh, old, (size < oldSize ? size : oldSize) + kHeaderSize);
    freeBlock(old);
    if (!fresh)
        return nullptr;
    return link(fresh, size, aligned);
}
} // namespace

void* allocate(size_t size)
{
    // Only where blocks are kept is one made with the class's full room: elsewhere a block is
    // exactly the size asked for, so a sanitizer still sees a write past its end.
    if (kRecycle && size >= kRecycledMin && size <= kRecycledSize)
    {
        Header* h = takeKept();
        if (!h)
            h = newDirectBlock(kRecycledSize);
        return h ? link(h, size, false, true, true) : nullptr;
    }
    Header* h = newDirectBlock(size);
    return h ? link(h, size, false, true) : nullptr;
}

bool recyclesBlocks()
{
    return kRecycle;
}

void* alignedAllocate(size_t size, size_t alignment)
{
    if (!ZQ_ASSERT_TEXT(isPowerOfTwo(alignment), "ZQ_IS_POWER_OF_2(align)",
                        "zqAlignedOffsetMalloc, alignment must a power of 2."))
        return nullptr;
    Header* h = newBlock(size, effectiveAlignment(alignment));
    return h ? link(h, size, true) : nullptr;
}

void deallocate(void* p)
{
    release(p, false);
}

void alignedDeallocate(void* p)
{
    release(p, true);
}

void* reallocate(void* p, size_t size)
{
    if (!p)
        return allocate(size);
    return resize(p, size, 8, false);
}

void* alignedReallocate(void* p, size_t size, size_t alignment)
{
    if (!p)
        return alignedAllocate(size, alignment);
    if (!ZQ_ASSERT_TEXT(isPowerOfTwo(alignment), "ZQ_IS_POWER_OF_2(align)",
                        "zqAlignedOffsetMalloc, alignment must a power of 2."))
        return nullptr;
    return resize(p, size, effectiveAlignment(alignment), true);
}

bool eraseMemory(Header* header)
{
    gLock.lock();
    if (header->magic != kMagic)
    {
        gLock.unlock();
        ZQ_LOG_ERR("mallocmemory", " ZQ_MEMORY_MAGIC is incorrect.");
        return false;
    }
    if (header->previous)
        header->previous->next = header->next;
    else
        gHead = header->next;
    if (header->next)
        header->next->previous = header->previous;
    gBytes -= header->size;
    gBlocks -= 1;
    gLock.unlock();
    return true;
}

bool reportLeaks()
{
    gLock.lock();
    const uint64_t bytes = gBytes;
    const uint64_t blocks = gBlocks;
    gLock.unlock();
    if (bytes == 0)
        return false;
    char totals[100];
    zqSnprintf(totals, sizeof totals, "%" PRIu64 " Bytes leaked in %" PRIu64 " allocation(s)\n", bytes, blocks);
    static const char kStars[] = "********************************************\n";
    zqFprintf(stderr, "%s", kStars);
    zqFprintf(stderr, "*      HALVORIK MEMORY LEAKS DETECTED      *\n");
    zqFprintf(stderr, "%s", kStars);
    zqFprintf(stderr, "%s", totals);
    zqFprintf(stderr, "%s", kStars);
    return true;
}

uint64_t getOutstandingBytes()
{
    gLock.lock();
    const uint64_t bytes = gBytes;
    gLock.unlock();
    return bytes;
}

uint64_t getOutstandingBlocks()
{
    gLock.lock();
    const uint64_t blocks = gBlocks;
    gLock.unlock();
    return blocks;
}
} // namespace zqMallocMemory
