#pragma once
// kqMemoryPool: the base of every memory pool. It holds what the kinds share (region,
// alignment, options, lock, statistics, name) and the one generic entry point, access(),
// through which every allocation, reallocation and free passes. Kinds only implement the
// virtual block operations and keep their statistics.
#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/base/kqBase.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Core
{

class kqSemaphore;
class kqMemoryPool;
class kqThread;

// Host limits. Pools hand out at least 16-byte aligned blocks (atomics and SSE data).
inline constexpr uint32_t kqDefaultMinimumPoolAlignment = 16;
inline constexpr uint32_t kqSentinelSize = 4;
inline constexpr uint32_t kqSentinelPattern = 0x7E7E7E7Eu;
inline constexpr uint8_t kqFillAllocated = 0xCD;
inline constexpr uint8_t kqFillFreed = 0xFD;

// Engine-wide pool options (process-wide).
enum PoolOptionFlags : uint32_t
{
    kSentinels = 1,
    kFillMemory = 2,
    kAutoLock = 4,
};

enum EPoolOptions : uint32_t
{
    kPoolDefaults = 0,
    kSentinelsEnabled = 1,
    kSentinelsDisabled = 2,
    kFillMemoryEnabled = 4,
    kFillMemoryDisabled = 8,
    kThreadSafetyEnabled = 16,
    kThreadSafetyDisabled = 32,
};

// Allocation event for the failure callback and the watch slots.
struct kqMemoryEvent
{
    enum Kind : int
    {
        kFailureEvent = 1,
        kAllocationEvent = 14,
        kFreeEvent = 16,
    };
    kqMemoryPool* pool = nullptr;
    void* block = nullptr;
    size_t size = 0;
    int32_t ordinal = 0;
    int kind = 0;
    int32_t extra[4] = {-1, -1, -1, -1};
};

using kqAllocationFailureCallback = void (*)(const kqMemoryEvent& event);
using kqHeapWalkCallback = void (*)(void* address, size_t size, bool used, void* userData);

// Watch slots: four process-wide callbacks with filters.
struct kqMemoryTracker
{
    using Callback = void (*)(const kqMemoryEvent& event, uintptr_t compared, int kind, bool matched);
    static constexpr int kSlots = 4;

    Callback callback = nullptr;
    uintptr_t address = 0; // 0 = any
    size_t size = 0;       // 0 = any
    int32_t ordinal = -1;  // -1 = any
    uint32_t eventMask = ~0u;
    uint32_t poolMask[4] = {~0u, ~0u, ~0u, ~0u};

    void setPoolBit(int index);
    void clearPoolBit(int index);
    void clearPoolMask();
    bool hasPools() const;
    bool hasPool(int index) const;
};

kqResult kqAddMemoryTracker(kqMemoryTracker::Callback callback, const kqMemoryTracker& filter);
kqResult kqRemoveMemoryTracker(kqMemoryTracker::Callback callback);
kqMemoryTracker* kqFindMemoryTracker(kqMemoryTracker::Callback callback);
void kqNotifyMemoryTrackers(const kqMemoryEvent& event);

// Process-wide settings of the pools (Core parameters; the host may change them first).
struct kqMemorySettings
{
    uint32_t poolOptions = 0; // PoolOptionFlags
    uint32_t minimumPoolAlignment = kqDefaultMinimumPoolAlignment;
    kqAllocationFailureCallback failureCallback = nullptr;
    bool started = false; // the Core state's started flag: locks may be set
};
kqMemorySettings& kqGetMemorySettings();
uint32_t kqGetMinimumPoolAlignment();
void kqDefaultAllocationFailureHandler(const kqMemoryEvent& event);

// Sentinel: the pool index XOR the pattern, least significant byte first, unaligned.
void kqWriteSentinel(uint8_t* bytes, size_t offset, int32_t poolIndex);
bool kqCheckSentinel(const uint8_t* bytes, size_t offset, int32_t poolIndex);

// Largest request any pool takes (statistics are 32-bit).
inline constexpr size_t kqMaximumRequest = 0x7FFFFFFF;

// True in builds that route every pool's blocks to malloc (statistics kept).
bool kqPoolsUseMalloc();

// While one is alive on a thread, the default-pool helpers use the platform allocator:
// for memory that outlives every pool (interned pool names).
struct kqMemoryPlatformScope
{
    kqMemoryPlatformScope();
    ~kqMemoryPlatformScope();
    kqMemoryPlatformScope(const kqMemoryPlatformScope&) = delete;
    kqMemoryPlatformScope& operator=(const kqMemoryPlatformScope&) = delete;
};
bool kqInMemoryPlatformScope();

inline bool kqIsPowerOfTwo(size_t v)
{
    return (v & (v - 1)) == 0;
}
inline uintptr_t kqAlignUp(uintptr_t v, size_t a)
{
    return (v + (a - 1)) & ~uintptr_t(a - 1);
}
inline uintptr_t kqAlignDown(uintptr_t v, size_t a)
{
    return v & ~uintptr_t(a - 1);
}

// True for objects made by their meta object. C++-constructed ones end by their count only
// when their maker marks them so (kqNewInPool for pools, create for frames), else by their
// owner's destructor call.
inline bool kqMadeByMetaObject(const kqObject* object)
{
    return (object->getHeader() >> kqHeader::kPoolShift) != kqHeader::kConstructedInCpp;
}

class kqMemoryPool : public kqObject
{
    KQ_DECLARE_CLASS(kqMemoryPool, kqObject)
    kqMemoryPool() = default;
    ~kqMemoryPool() override;
    // A pool made through its meta object, or made in C++ by kqNewInPool, stops and ends on
    // its last release; one constructed otherwise (on the stack, with new) is ended by its
    // owner alone.
    void userRelease() override;
    // Made in C++ and ended by its count: kqNewInPool marks every pool it makes.
    void endOnLastRelease() { _endsOnLastRelease = true; }
    bool endsOnLastRelease() const { return _endsOnLastRelease; }

    // Virtual operations, in slot order.
    virtual kqResult activate();
    virtual kqResult deactivate();
    virtual kqResult setMemory(void* address, size_t size);
    virtual kqResult allocateMemory(kqMemoryPool* parent, size_t size, uint32_t alignment);
    virtual uint32_t getPoolAlignment() const { return 4; }
    // The block operations answer nothing here: every kind overrides them (the class is
    // abstract in its meta object; the bodies let its fields be laid out).
    virtual bool hasAddressRange() const { return false; }
    virtual bool supportsSentinels() const { return true; }
    virtual void reportLeaks() {}
    virtual size_t getBlockSize(void* block) const;
    virtual bool containsAddress(const void* address) const;
    virtual void* allocateBlock(size_t, uint32_t) { return nullptr; }
    virtual void* reallocateBlock(void*, size_t, uint32_t) { return nullptr; }
    // Reallocation for kinds that cannot grow a block in place: a new block, the kept bytes
    // copied, the old block freed; null (the old block intact) when no new block is had.
    void* reallocateByMove(void* block, size_t size, uint32_t alignment);
    virtual kqResult freeBlock(void*) { return kFailure; }
    virtual void* allocateSized(size_t size, uint32_t alignment) { return allocateBlock(size, alignment); }
    virtual kqResult freeSized(void* block, size_t size);
    virtual kqResult walkHeap(kqHeapWalkCallback callback, void* userData);
    virtual kqResult checkIntegrity() { return kSuccess; }
    // Class name for reports of unnamed pools.
    virtual const char* getClassName() const { return "kqMemoryPool"; }
    // Whether the malloc-routing build sends this pool's blocks to malloc.
    virtual bool routesToMalloc() const { return true; }
    // Alias pools answer the pool that serves their blocks.
    virtual bool isAliasPool() const { return false; }
    virtual kqMemoryPool* getActualPool() const { return nullptr; }

    // The generic path. Mode 1: standard; mode 0: sized. Size 0 frees.
    static void* access(kqMemoryPool* pool, void* block, size_t size, size_t alignment, int mode,
                        size_t oldSize);

    static void* allocate(kqMemoryPool* pool, size_t size);
    static void* allocateAligned(kqMemoryPool* pool, size_t size, size_t alignment);
    static void* allocateSwapped(size_t size, kqMemoryPool* pool) { return allocate(pool, size); }
    static void* reallocate(kqMemoryPool* pool, void* block, size_t size);
    static void* reallocateAligned(kqMemoryPool* pool, void* block, size_t size, size_t alignment);
    static kqResult free(kqMemoryPool* pool, void* block);
    static kqResult freeSwapped(void* block, kqMemoryPool* pool) { return free(pool, block); }
    static void* calloc(kqMemoryPool* pool, size_t count, size_t size);
    static void* callocAligned(kqMemoryPool* pool, size_t size, size_t count, size_t alignment);
    static char* duplicateString(kqMemoryPool* pool, const char* text);
    static void* allocateWithAlignment(kqMemoryPool* pool, size_t size, size_t alignment);
    static kqResult freeWithSize(kqMemoryPool* pool, void* block, size_t size);
    // Prints the summary line.
    static void report(const kqMemoryPool* pool);

    // Set-up (inactive pools only, except the lock).
    kqResult setAlignment(uint32_t alignment);
    kqResult setUseSentinels(bool on);
    kqResult setFillMemory(bool on);
    kqResult setCheckIntegrity(bool on);
    kqResult setReportOnFailure(bool on);
    // Options change only while the pool is inactive.
    kqResult setWhileInactive(bool& option, bool on)
    {
        if (_active)
            return kFailure;
        option = on;
        return kSuccess;
    }
    kqResult setLocking(bool on);
    // Gives back a region taken from a parent while the pool is inactive. An alias's region is
    // its actual pool's, never its own to give.
    void releaseRegion()
    {
        if (!_active && !isAliasPool())
            giveRegionBack();
    }
    void setName(const char* name);

    // Read by address lookups on other threads while the owner activates the pool.
    bool isActive() const
    {
        return std::atomic_ref<bool>(const_cast<bool&>(_active)).load(std::memory_order_acquire);
    }
    int32_t getPoolIndex() const { return _poolIndex; }
    void setPoolIndex(int32_t index) { _poolIndex = index; }
    void* getAddress() const { return _address; }
    size_t getSize() const { return _size; }
    uint32_t getAlignment() const { return _alignment; }
    kqSemaphore* getLock() const { return _lock; }
    bool useSentinels() const { return _useSentinels; }
    bool fillMemory() const { return _fillMemory; }
    const char* getName() const { return _name.c_str(); }
    const kqStringRef& getNameRef() const { return _name; }
    size_t getFreeSize() const
    {
        uint32_t total = readStat(_totalAllocated);
        return _size > total ? _size - total : 0;
    }
    // Statistics change under the pool's lock and are read without it (reports, statistics
    // sinks on other threads): each word is read and written whole.
    uint32_t getBlocksAllocated() const { return readStat(_blocksAllocated); }
    uint32_t getPeakBlocksAllocated() const { return readStat(_peakBlocksAllocated); }
    uint32_t getUserAllocated() const { return readStat(_userAllocated); }
    uint32_t getPeakUserAllocated() const { return readStat(_peakUserAllocated); }
    uint32_t getTotalAllocated() const { return readStat(_totalAllocated); }
    uint32_t getPeakTotalAllocated() const { return readStat(_peakTotalAllocated); }
    int32_t getOrdinal() const { return _ordinal; }
    // The engine thread that activated the pool (null for a thread the engine did not start);
    // compared by identity only, never followed.
    const kqThread* getOwner() const { return _owner; }

    // Statistics helpers for the kinds; peaks follow every change.
    void addBlocks(int64_t delta) { addStat(_blocksAllocated, _peakBlocksAllocated, delta); }
    void addUser(int64_t delta) { addStat(_userAllocated, _peakUserAllocated, delta); }
    void addTotal(int64_t delta) { addStat(_totalAllocated, _peakTotalAllocated, delta); }
    static uint32_t readStat(const uint32_t& word) { return __atomic_load_n(&word, __ATOMIC_RELAXED); }
    static void addStat(uint32_t& value, uint32_t& peak, int64_t delta)
    {
        uint32_t now = uint32_t(int64_t(value) + delta);
        __atomic_store_n(&value, now, __ATOMIC_RELAXED);
        if (now > peak)
            __atomic_store_n(&peak, now, __ATOMIC_RELAXED);
    }
    // The six statistics together, for alias pools and bins that restore them.
    struct Statistics
    {
        uint32_t blocks, peakBlocks, user, peakUser, total, peakTotal;
    };
    Statistics getStatistics() const;
    void setStatistics(const Statistics& s);

    // A pool's block operations as the malloc-routing build performs them.
    static size_t routedBlockSizeOf(const kqMemoryPool* pool, void* block);
    static void* routedReallocateOf(kqMemoryPool* pool, void* block, size_t size, uint32_t alignment);
    static kqResult routedFreeOf(kqMemoryPool* pool, void* block);

    // The extra bytes a kind adds for the sentinel.
    size_t sentinelBytes() const { return _useSentinels ? kqSentinelSize : 0; }

protected:
    // Base steps every kind runs first.
    kqResult baseActivate();
    kqResult baseDeactivate();
    // baseActivate for kinds that serve a region given to them: no region, no pool.
    kqResult activateOverRegion();
    void setActive(bool on) { std::atomic_ref<bool>(_active).store(on, std::memory_order_release); }
    // The pool whose lock this pool must hold too (partner or actual pool), or null.
    virtual kqMemoryPool* lockPartner() const { return nullptr; }
    // Takes a share of a lock (null drops this pool's share).
    void shareLock(kqSemaphore* lock);
    void dropLock();
    // Hands the ownership of the region to a partner that goes on using it.
    void handRegionTo(kqMemoryPool* other);
    size_t routedBlockSize(const void* block) const;
    void* routedReallocate(void* block, size_t size, uint32_t alignment);
    void routedFree(void* block);
    void giveRegionBack();
    void dropRegionParent();
    // A pool that is a part of the pool its region came from (a forked pool's inner pool)
    // holds no reference on it: the parent ends it first, and a reference would keep the
    // parent alive for ever.
    void regionPartOfParent();
    friend class kqAliasMemoryPool;
    friend class kqForkedMemoryPool;
    friend class kqMemoryContext;

public:
    // Fields, in order, with their defaults.
    bool _active = false;
    int32_t _poolIndex = -1;
    void* _address = nullptr;
    size_t _size = 0;
    uint32_t _alignment = 0;
    kqSemaphore* _lock = nullptr;
    kqThread* _owner = nullptr; // not counted
    bool _quorinMemory = true;
    bool _reportOnFailure = true;
    bool _useSentinels = false;
    bool _fillMemory = false;
    bool _checkIntegrity = false;
    uint32_t _blocksAllocated = 0;
    uint32_t _peakBlocksAllocated = 0;
    uint32_t _userAllocated = 0;
    uint32_t _peakUserAllocated = 0;
    uint32_t _totalAllocated = 0;
    uint32_t _peakTotalAllocated = 0;
    int32_t _ordinal = 0;
    kqStringRef _name;

private:
    kqMemoryPool* _regionParent = nullptr; // the pool the region was taken from (one reference)
    bool _endsOnLastRelease = false;
    bool _parentCounted = true; // whether _regionParent holds a reference
};

void kqPrintPoolLine(const kqMemoryPool* pool);

// The calling thread's identity token (native threads have no thread object).
const void* kqCurrentThreadToken();

// Objects of the memory system live in pool memory: construct in a pool (null = platform),
// destroy through the owning pool. A pool is deactivated before it is destroyed.
void* kqAllocateObjectMemory(kqMemoryPool* pool, size_t size);
// Pools made here end on their last release (kqReleasePool lets go of the maker's reference).
template <class T, class... Args> T* kqNewInPool(kqMemoryPool* pool, Args&&... args)
{
    void* p = kqAllocateObjectMemory(pool, sizeof(T));
    T* object = p ? new (p) T(std::forward<Args>(args)...) : nullptr;
    if constexpr (std::is_base_of_v<kqMemoryPool, T>)
        if (object)
            object->endOnLastRelease();
    return object;
}
void kqFreeObjectMemory(void* block);
template <class T> void kqDeleteInPool(T* object)
{
    if (!object)
        return;
    object->~T();
    kqFreeObjectMemory(object);
}
// The owner lets go of its reference: a pool that ends on its count (made by kqNewInPool or
// its meta object) stops and ends with the last reference; any other is stopped and
// destroyed at once.
void kqReleasePool(kqMemoryPool* pool);

} // namespace Vyx::Core
