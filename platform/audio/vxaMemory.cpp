// Kit memory, the handle table, the disk lock and the debug flags.
#include "platform/audio/vxaInternal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace vxa
{
namespace detail
{

std::recursive_mutex& kitLock()
{
    static std::recursive_mutex lock;
    return lock;
}

namespace
{

struct MemoryState
{
    MemoryAllocCallback alloc = nullptr;
    MemoryReallocCallback realloc = nullptr;
    MemoryFreeCallback free = nullptr;
    MemoryType mask = kMemoryAll;
    std::atomic<long long> current{0};
    std::atomic<long long> peak{0};
};
MemoryState& memory()
{
    static MemoryState m;
    return m;
}

// Each block carries its size and type in front, so free and realloc need no type from
// the caller and the statistics stay exact.
struct alignas(16) BlockHeader
{
    std::uint64_t size;
    std::uint32_t type;
    std::uint32_t viaCallbacks;
};

void account(long long delta)
{
    MemoryState& m = memory();
    long long now = m.current.fetch_add(delta) + delta;
    long long peak = m.peak.load();
    while (now > peak && !m.peak.compare_exchange_weak(peak, now))
    {
    }
}

} // namespace

bool kitCallbacksInstalled()
{
    return memory().alloc != nullptr;
}

void* kitAlloc(std::size_t size, MemoryType type)
{
    MemoryState& m = memory();
    std::size_t total = size + sizeof(BlockHeader);
    if (total > 0x7FFFFFF0u)
        return nullptr;
    bool via = m.alloc && (type == kMemoryNormal ? m.mask != 0 : (type & m.mask) != 0);
    void* raw = via ? m.alloc(static_cast<unsigned>(total), type) : std::malloc(total);
    if (!raw)
        return nullptr;
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = size;
    h->type = type;
    h->viaCallbacks = via ? 1 : 0;
    account(static_cast<long long>(size));
    return h + 1;
}

void kitFree(void* ptr)
{
    if (!ptr)
        return;
    auto* h = static_cast<BlockHeader*>(ptr) - 1;
    account(-static_cast<long long>(h->size));
    if (h->viaCallbacks)
        memory().free(h, h->type);
    else
        std::free(h);
}

void* kitRealloc(void* ptr, std::size_t size, MemoryType type)
{
    if (!ptr)
        return kitAlloc(size, type);
    auto* h = static_cast<BlockHeader*>(ptr) - 1;
    std::size_t total = size + sizeof(BlockHeader);
    if (total > 0x7FFFFFF0u)
        return nullptr;
    std::uint64_t oldSize = h->size;
    void* raw =
        h->viaCallbacks ? memory().realloc(h, static_cast<unsigned>(total), h->type) : std::realloc(h, total);
    if (!raw)
        return nullptr;
    h = static_cast<BlockHeader*>(raw);
    h->size = size;
    account(static_cast<long long>(size) - static_cast<long long>(oldSize));
    return h + 1;
}

// ---- handles ----
namespace
{
inline constexpr std::uint32_t kSlots = 16384;
struct Slot
{
    std::uint32_t gen = 1;
    Kind kind = Kind::kNone;
    void* object = nullptr;
    std::uint32_t nextFree = 0;
};
struct Table
{
    Slot slots[kSlots];
    std::uint32_t used = 0;     // slots ever handed out
    std::uint32_t freeHead = 0; // 1-based, 0 none
};
Table& table()
{
    static Table t;
    return t;
}
} // namespace

std::uintptr_t handleCreate(Kind kind, void* object)
{
    std::lock_guard<std::recursive_mutex> lock(kitLock());
    Table& t = table();
    std::uint32_t index;
    if (t.freeHead)
    {
        index = t.freeHead - 1;
        t.freeHead = t.slots[index].nextFree;
    }
    else if (t.used < kSlots)
    {
        index = t.used++;
    }
    else
    {
        return 0;
    }
    Slot& s = t.slots[index];
    s.kind = kind;
    s.object = object;
    return (static_cast<std::uintptr_t>(kind) << 56) |
           (static_cast<std::uintptr_t>(s.gen & 0xFFFFFFu) << 24) | (index + 1);
}

void handleDestroy(std::uintptr_t handle)
{
    std::lock_guard<std::recursive_mutex> lock(kitLock());
    std::uint32_t index = static_cast<std::uint32_t>(handle & 0xFFFFFFu);
    if (index == 0 || index > kSlots)
        return;
    Table& t = table();
    Slot& s = t.slots[index - 1];
    if (s.kind == Kind::kNone || (s.gen & 0xFFFFFFu) != ((handle >> 24) & 0xFFFFFFu))
        return;
    s.kind = Kind::kNone;
    s.object = nullptr;
    s.gen = (s.gen + 1) & 0xFFFFFFu;
    if (s.gen == 0)
        s.gen = 1;
    s.nextFree = t.freeHead;
    t.freeHead = index;
}

void* handleLookup(std::uintptr_t handle, Kind kind)
{
    std::uint32_t index = static_cast<std::uint32_t>(handle & 0xFFFFFFu);
    if (index == 0 || index > kSlots || static_cast<Kind>(handle >> 56) != kind)
        return nullptr;
    const Slot& s = table().slots[index - 1];
    if (s.kind != kind || (s.gen & 0xFFFFFFu) != ((handle >> 24) & 0xFFFFFFu))
        return nullptr;
    return s.object;
}

// ---- debug ----
namespace
{
std::atomic<unsigned> gDebugFlags{0};
}

void debugLine(const char* fmt, ...)
{
    unsigned f = gDebugFlags.load();
    if (!(f & 0x1000) || !(f & 0x3))
        return;
    va_list args;
    va_start(args, fmt);
    std::fprintf(stderr, "vxa: ");
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
    va_end(args);
}

// ---- disk lock: a binary semaphore, so one thread may take it and another give it back ----
namespace
{
struct DiskLock
{
    std::mutex m;
    std::condition_variable cv;
    bool busy = false;
};
DiskLock& disk()
{
    static DiskLock d;
    return d;
}
} // namespace

int liveSystems = 0;

} // namespace detail

using namespace detail;

Result memoryInitialize(void* poolMemory, int poolLength, MemoryAllocCallback alloc,
                        MemoryReallocCallback realloc, MemoryFreeCallback free, MemoryType typeMask)
{
    std::lock_guard<std::recursive_mutex> lock(kitLock());
    if (poolMemory || poolLength != 0)
        return kErrUnsupported;
    if ((alloc == nullptr) != (free == nullptr) || (alloc == nullptr) != (realloc == nullptr))
        return kErrInvalidParam;
    if (liveSystems > 0 || memory().current.load() != 0)
        return kErrInitialized;
    MemoryState& m = memory();
    m.alloc = alloc;
    m.realloc = realloc;
    m.free = free;
    m.mask = typeMask;
    return kOk;
}

Result memoryGetStats(int* currentAllocated, int* maxAllocated, bool blocking)
{
    if (blocking)
    {
        // Releases are finished inside the release calls; nothing is pending here.
        std::lock_guard<std::recursive_mutex> lock(kitLock());
    }
    if (currentAllocated)
        *currentAllocated = static_cast<int>(memory().current.load());
    if (maxAllocated)
        *maxAllocated = static_cast<int>(memory().peak.load());
    return kOk;
}

Result fileSetDiskBusy(int busy)
{
    DiskLock& d = disk();
    std::unique_lock<std::mutex> lock(d.m);
    if (busy)
    {
        d.cv.wait(lock, [&] { return !d.busy; });
        d.busy = true;
    }
    else
    {
        d.busy = false;
        d.cv.notify_all();
    }
    return kOk;
}

Result fileGetDiskBusy(int* busy)
{
    if (!busy)
        return kErrInvalidParam;
    DiskLock& d = disk();
    std::lock_guard<std::mutex> lock(d.m);
    *busy = d.busy ? 1 : 0;
    return kOk;
}

Result debugSetLevel(unsigned flags)
{
    gDebugFlags.store(flags);
    return kOk;
}

Result debugGetLevel(unsigned* flags)
{
    if (!flags)
        return kErrInvalidParam;
    *flags = gDebugFlags.load();
    return kOk;
}

} // namespace vxa
