/*
 * The part that pool kinds have in common: it runs requests, regions, locks, trackers and the
 * start and stop of a pool. The static allocate, reallocate and free calls all funnel into access,
 * which takes the pool's lock, tells the trackers and hands the request to the kind's own block
 * methods. A pool takes its region from a parent through the same access and normally holds a
 * reference on that parent until the region goes back. Memory, alignment and checks are set while
 * the pool is inactive; activation then makes the lock and registers the pool with the context,
 * and deactivation undoes both before the region is returned.
 */
#include "engine/core/memory/kqMemoryPool.h"

#include <cstring>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqPlatformBlock.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/core/system/kqThread.h"
#include "engine/core/system/kqSpinLock.h"

namespace Vyx::Core
{

// ---- settings, trackers ------------------------------------------------------------------

kqMemorySettings& kqGetMemorySettings()
{
    static kqMemorySettings settings;
    return settings;
}

// The setting can only raise the minimum: a smaller configured value reads as the default.
uint32_t kqGetMinimumPoolAlignment()
{
    uint32_t a = kqGetMemorySettings().minimumPoolAlignment;
    return a < kqDefaultMinimumPoolAlignment ? kqDefaultMinimumPoolAlignment : a;
}

namespace
{
// A slot is free while its callback is null, so adding and finding go by that field and no slots
// are shifted on removal.
kqMemoryTracker g_trackers[kqMemoryTracker::kSlots];
// Lets access skip building events altogether while nobody listens.
int g_trackerCount = 0;
} // namespace

// Four 32-bit words cover indices 0 to 127: index 70 is bit 6 of word 2. Other indices are
// ignored, so a pool at 128 or above cannot be selected.
void kqMemoryTracker::setPoolBit(int index)
{
    if (index >= 0 && index < 128)
        poolMask[index >> 5] |= 1u << (index & 31);
}
void kqMemoryTracker::clearPoolBit(int index)
{
    if (index >= 0 && index < 128)
        poolMask[index >> 5] &= ~(1u << (index & 31));
}
void kqMemoryTracker::clearPoolMask()
{
    for (uint32_t& w : poolMask)
        w = 0;
}
bool kqMemoryTracker::hasPools() const
{
    return (poolMask[0] | poolMask[1] | poolMask[2] | poolMask[3]) != 0;
}
// The range test comes first, so the -1 of an event without a pool answers false instead of
// shifting by a bad count.
bool kqMemoryTracker::hasPool(int index) const
{
    return index >= 0 && index < 128 && (poolMask[index >> 5] & (1u << (index & 31)));
}

// The filter is copied, and its callback field replaced by the argument. It fails on a null
// callback or when the slots are used up. Adding one callback twice takes two slots, and find and
// remove then reach the first of them.
kqResult kqAddMemoryTracker(kqMemoryTracker::Callback callback, const kqMemoryTracker& filter)
{
    if (!callback)
        return kFailure;
    for (kqMemoryTracker& t : g_trackers)
        if (!t.callback)
        {
            t = filter;
            t.callback = callback;
            ++g_trackerCount;
            return kSuccess;
        }
    return kFailure;
}

kqResult kqRemoveMemoryTracker(kqMemoryTracker::Callback callback)
{
    kqMemoryTracker* t = kqFindMemoryTracker(callback);
    if (!t)
        return kFailure;
    *t = kqMemoryTracker();
    --g_trackerCount;
    return kSuccess;
}

kqMemoryTracker* kqFindMemoryTracker(kqMemoryTracker::Callback callback)
{
    // Testing the callback itself keeps a null argument from matching a free slot.
    for (kqMemoryTracker& t : g_trackers)
        if (callback && t.callback == callback)
            return &t;
    return nullptr;
}

void kqNotifyMemoryTrackers(const kqMemoryEvent& e)
{
    // An event without a pool gets -1, which hasPool refuses, so no tracker hears of it.
    int index = e.pool ? e.pool->getPoolIndex() : -1;
    for (kqMemoryTracker& t : g_trackers)
    {
        if (!t.callback)
            continue;
        // Only the event bits that the tracker asked for take part in the tests below.
        int k = e.kind & int(t.eventMask);
        if (k == 0 || !t.hasPool(index))
            continue;
        // Bit 1 matches without a filter, bit 2 compares the size, bits 4 and 16 the address and
        // bit 8 the ordinal. A size or address of 0 accepts any value. The first test that matches
        // sets what the callback gets as compared: a size filter of 64 and a 64-byte event give
        // 64.
        bool matched = (k & 1) != 0;
        uintptr_t compared = 0;
        if (!matched && (k & 2) && (t.size == 0 || t.size == e.size))
            matched = true, compared = e.size;
        if (!matched && (k & (4 | 16)) && (t.address == 0 || t.address == uintptr_t(e.block)))
            matched = true, compared = uintptr_t(e.block);
        if (!matched && (k & 8) && t.ordinal == e.ordinal)
            matched = true, compared = uintptr_t(e.ordinal);
        // An ordinal filter of -1 is called for ordinal events even when nothing matched; the last
        // argument tells the callback which case it is.
        if (matched || ((k & 8) && t.ordinal == -1))
            t.callback(e, compared, k, matched);
    }
}

void kqDefaultAllocationFailureHandler(const kqMemoryEvent& e)
{
    if (e.kind != kqMemoryEvent::kFailureEvent || !e.pool)
        return;
    kqReportHandler::reportError(
        "Pool %d(%s) failed on an allocation of size %d. Total allocated is %d, pool size is %d.",
        e.pool->getPoolIndex(), e.pool->getName() ? e.pool->getName() : "(null)", int(e.size),
        int(e.pool->getTotalAllocated()), int(e.pool->getSize()));
}

// Mixing in the pool index ties the mark to one pool, so a block checked against another index
// fails. The bytes go out one at a time, lowest first, because the offset is the block's user size
// and need not be aligned.
void kqWriteSentinel(uint8_t* bytes, size_t offset, int32_t poolIndex)
{
    uint32_t v = uint32_t(poolIndex) ^ kqSentinelPattern;
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = uint8_t(v >> (8 * i));
}

// Undoing the mix with the same index must give the bare pattern; an overwritten byte or another
// pool's index does not.
bool kqCheckSentinel(const uint8_t* bytes, size_t offset, int32_t poolIndex)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(bytes[offset + size_t(i)]) << (8 * i);
    return (v ^ uint32_t(poolIndex)) == kqSentinelPattern;
}

// The address is the token: each live thread has its own copy of the variable. Its value means
// nothing.
const void* kqCurrentThreadToken()
{
    static thread_local char token;
    return &token;
}

// ---- pool basics -------------------------------------------------------------------------

kqMemoryPool::~kqMemoryPool()
{
    // Kinds deactivate in their own release (kqReleasePool); here only the lock is left.
    dropLock();
}

void kqMemoryPool::userRelease()
{
    if (!kqMadeByMetaObject(this))
    {
        // One made by kqNewInPool ends with its count; any other only by its owner, so a
        // stray last release never stops it.
        if (_endsOnLastRelease)
        {
            // Stopping comes before the region goes back, since deactivation may still report
            // leaks and check integrity in it.
            if (isActive())
                deactivate();
            releaseRegion();
            kqDeleteInPool(this);
        }
        return;
    }
    // No destructor runs for pools made by their meta object: what the kinds' destructors
    // do (stop, give the region back) is what deactivate does.
    if (isActive())
        deactivate();
    releaseRegion(); // a pool that never started still took its region
    dropLock();
}

// ---- locks -------------------------------------------------------------------------------

namespace
{
// Pools over one heap (paired pools, an alias and its actual pool) hold one lock: it is
// counted and goes with the last pool that holds it.
// The generic path takes it twice per block, so it is a lock word of its own (one atomic
// each way when uncontended, inline, no library call) rather than the platform semaphore;
// waiters sleep on the word. The count stays informational.
class kqPoolLock final : public kqSemaphore
{
public:
    // Starts at one for the pool that made the lock. shareLock adds one, and the dropLock that
    // takes the last one deletes it.
    std::atomic<int32_t> sharers{1};

    // Acquire here pairs with the release in unlock, so the next holder sees what the last one did
    // to the heap. The lock is not recursive: a thread that takes it twice waits on itself for
    // good.
    void lock()
    {
        uint32_t seen = kFree;
        if (!_word.compare_exchange_strong(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            lockContended(seen);
        _semaCount.store(0, std::memory_order_relaxed);
    }
    bool tryLock()
    {
        uint32_t seen = kFree;
        if (!_word.compare_exchange_strong(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        _semaCount.store(0, std::memory_order_relaxed);
        return true;
    }
    void unlock()
    {
        // Written before the word is freed, as lock writes it after taking the word, so only the
        // holder touches the count.
        _semaCount.store(1, std::memory_order_relaxed);
        // The exchange frees the word and tells whether anyone may sleep, so an uncontended unlock
        // makes no system call. One sleeper is enough to wake: it marks the word as waited for
        // again, which keeps the others from being forgotten.
        if (_word.exchange(kFree, std::memory_order_release) == kWaited)
            syscall(SYS_futex, &_word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
    // The semaphore's view of the same word. Unlike lock, it refuses when the semaphore is not
    // active, and without blocking it fails at once on a held lock.
    kqResult waitResource(bool block) override
    {
        if (!_isActive)
            return kFailure;
        if (!block)
            return tryLock() ? kSuccess : kFailure;
        lock();
        return kSuccess;
    }
    kqResult releaseResource() override
    {
        if (!_isActive)
            return kFailure;
        unlock();
        return kSuccess;
    }

private:
    static constexpr uint32_t kFree = 0, kHeld = 1, kWaited = 2; // kWaited: held, a sleeper may wait

    // A short spin while the holder runs (pool operations are short), then sleep on the
    // word marked as waited for, so that the unlock that matters wakes one sleeper.
    __attribute__((noinline)) void lockContended(uint32_t seen)
    {
        // The spin also ends on kWaited: others are asleep already, so this thread joins them. A
        // compare that loses leaves the newer state in seen, which the loop condition then judges.
        for (int spin = 0; spin < 64 && seen == kHeld; ++spin)
        {
            kqCpuPause();
            seen = _word.load(std::memory_order_relaxed);
            if (seen == kFree && _word.compare_exchange_strong(seen, kHeld, std::memory_order_acquire,
                                                               std::memory_order_relaxed))
                return;
        }
        // One exchange both marks the word and tries for it. If the old value was kFree the lock
        // is now taken, and the mark costs at most one needless wake.
        if (seen != kWaited)
            seen = _word.exchange(kWaited, std::memory_order_acquire);
        while (seen != kFree)
        {
            // The kernel sleeps only if the word still reads kWaited, so an unlock between the
            // exchange and this call is not missed. An early return is harmless, because the loop
            // tries again.
            syscall(SYS_futex, &_word, FUTEX_WAIT_PRIVATE, kWaited, nullptr, nullptr, 0);
            // Taken as kWaited and not kHeld, because this thread cannot know whether other
            // sleepers remain.
            seen = _word.exchange(kWaited, std::memory_order_acquire);
        }
    }

    std::atomic<uint32_t> _word{kFree};
};
} // namespace

void kqMemoryPool::dropLock()
{
    // The pool forgets the lock before giving up its share. The acquire-release step makes the
    // work of the other sharers visible to the one that deletes.
    auto* l = static_cast<kqPoolLock*>(_lock);
    _lock = nullptr;
    if (l && l->sharers.fetch_sub(1, std::memory_order_acq_rel) == 1)
        kqDeleteInPool(l);
}

void kqMemoryPool::shareLock(kqSemaphore* lock)
{
    // Sharing the lock it already holds must not count this pool twice.
    if (lock == _lock)
        return;
    if (lock)
        static_cast<kqPoolLock*>(lock)->sharers.fetch_add(1, std::memory_order_relaxed);
    dropLock();
    _lock = lock;
}

// The region moves only if this pool owns it and the other pool lies at the same address;
// ownership and the parent link then move together, after the other's old link is dropped.
// Otherwise just the reference on the parent is released. Either way this pool ends with no
// region, parent, address or size.
void kqMemoryPool::handRegionTo(kqMemoryPool* other)
{
    kqMemoryPool* parent = _regionParent;
    bool counted = _parentCounted;
    _regionParent = nullptr;
    _parentCounted = true;
    if (other->_address == _address && _quorinMemory)
    {
        // The reference on the parent goes with the region.
        other->_quorinMemory = true;
        other->dropRegionParent();
        other->_regionParent = parent;
        other->_parentCounted = counted;
    }
    else if (counted)
        kqReleaseObject(parent);
    _quorinMemory = false;
    _address = nullptr;
    _size = 0;
}

kqMemoryPool::Statistics kqMemoryPool::getStatistics() const
{
    return {_blocksAllocated,   _peakBlocksAllocated, _userAllocated,
            _peakUserAllocated, _totalAllocated,      _peakTotalAllocated};
}
void kqMemoryPool::setStatistics(const Statistics& s)
{
    _blocksAllocated = s.blocks;
    _peakBlocksAllocated = s.peakBlocks;
    _userAllocated = s.user;
    _peakUserAllocated = s.peakUser;
    _totalAllocated = s.total;
    _peakTotalAllocated = s.peakTotal;
}

// The base knows no block sizes. In mode 1 access places sentinels and sizes its fills by this
// answer, and reallocateByMove copies by it, so a kind that relies on those has to override it.
size_t kqMemoryPool::getBlockSize(void*) const
{
    return 0;
}

// The end is exclusive: a region at 0x1000 of 0x100 bytes holds 0x10FF but not 0x1100. A pool
// without a region contains nothing.
bool kqMemoryPool::containsAddress(const void* address) const
{
    auto a = uintptr_t(address), b = uintptr_t(_address);
    return _address && a >= b && a < b + _size;
}

kqResult kqMemoryPool::freeSized(void* block, size_t)
{
    return freeBlock(block);
}
kqResult kqMemoryPool::walkHeap(kqHeapWalkCallback, void*)
{
    return kSuccess;
}

// The caller keeps owning this memory: with _quorinMemory false, giveRegionBack does not free it.
// An active pool refuses a new address but accepts null, which detaches it.
kqResult kqMemoryPool::setMemory(void* address, size_t size)
{
    if (_active && address)
        return kFailure;
    _address = address;
    _size = size;
    _quorinMemory = false;
    dropRegionParent();
    return kSuccess;
}

kqResult kqMemoryPool::allocateMemory(kqMemoryPool* parent, size_t size, uint32_t alignment)
{
    if (_active)
        return kFailure;
    // The largest of the request, the kind's own alignment and the global minimum wins, so passing
    // 0 is fine.
    uint32_t a = alignment;
    if (getPoolAlignment() > a)
        a = getPoolAlignment();
    if (kqGetMinimumPoolAlignment() > a)
        a = kqGetMinimumPoolAlignment();
    // A region taken before goes back first: it would be lost, its parent's reference gone.
    giveRegionBack();
    // A null or inactive parent gives null here. The pool's earlier region is already back by
    // then, so after a failure it owns none.
    void* p = access(parent, nullptr, size, a, 1, 0);
    if (!p)
        return kFailure;
    // The region keeps its parent: the parent's owner may let go of it first.
    kqAddRefObject(parent);
    dropRegionParent();
    _address = p;
    _size = size;
    _quorinMemory = true;
    _regionParent = parent;
    return kSuccess;
}

void kqMemoryPool::giveRegionBack()
{
    if (_quorinMemory && _address)
    {
        // Size 0 makes this a free in the parent, under the parent's lock. The parent must still
        // be active, since access ignores an inactive pool.
        if (_regionParent)
            access(_regionParent, _address, 0, 0, 1, 0);
        else
            kqFreeMemory(_address);
        _address = nullptr;
        _size = 0;
    }
    dropRegionParent(); // last: the parent may end with this reference
}

void kqMemoryPool::dropRegionParent()
{
    kqMemoryPool* parent = _regionParent;
    bool counted = _parentCounted;
    // Cleared before the release, which may end the parent; the counted flag returns to its
    // default for the next region.
    _regionParent = nullptr;
    _parentCounted = true;
    if (counted)
        kqReleaseObject(parent);
}

// Gives up the reference but keeps the pointer, so the region can still be returned through it.
// From here on the parent has to outlive the region by other means.
void kqMemoryPool::regionPartOfParent()
{
    if (_regionParent && _parentCounted)
    {
        _parentCounted = false;
        kqReleaseObject(_regionParent);
    }
}

// Refused on an active pool. baseActivate applies the same maximum again, which picks up a minimum
// raised in between.
kqResult kqMemoryPool::setAlignment(uint32_t alignment)
{
    if (_active)
        return kFailure;
    uint32_t a = alignment;
    if (getPoolAlignment() > a)
        a = getPoolAlignment();
    if (kqGetMinimumPoolAlignment() > a)
        a = kqGetMinimumPoolAlignment();
    _alignment = a;
    return kSuccess;
}

kqResult kqMemoryPool::setUseSentinels(bool on)
{
    // A kind without sentinel support stores false here, whatever was asked.
    return setWhileInactive(_useSentinels, on && supportsSentinels());
}
kqResult kqMemoryPool::setFillMemory(bool on)
{
    return setWhileInactive(_fillMemory, on);
}
kqResult kqMemoryPool::setCheckIntegrity(bool on)
{
    return setWhileInactive(_checkIntegrity, on);
}
kqResult kqMemoryPool::setReportOnFailure(bool on)
{
    return setWhileInactive(_reportOnFailure, on);
}

kqResult kqMemoryPool::setLocking(bool on)
{
    if (!kqGetMemorySettings().started)
        return kFailure;
    if (!on)
    {
        // Gives up this pool's share only; a partner keeps the lock.
        dropLock();
        return kSuccess;
    }
    if (_lock)
        return kSuccess;
    // Paired pools work on one heap, so separate locks would not protect it. A lock the partner
    // already has is shared rather than a second one made.
    kqMemoryPool* partner = lockPartner();
    if (partner && partner->_lock)
    {
        shareLock(partner->_lock);
        return kSuccess;
    }
    // The lock lives in the platform allocator so that it can never be in this pool.
    auto* s = kqNewInPool<kqPoolLock>(nullptr);
    if (!s || s->activate() != kSuccess)
    {
        kqDeleteInPool(s);
        return kFailure;
    }
    _lock = s;
    // The count goes from 1 to 2, so either pool may drop the lock first.
    if (partner)
        partner->shareLock(s); // one lock over the one heap
    return kSuccess;
}

void kqMemoryPool::setName(const char* name)
{
    kqMemoryPlatformScope scope; // names outlive pools; keep them out of pool memory
    _name = name;
}

// For kinds that cannot work without memory. The region is checked after the common start, so a
// missing one has to be undone with baseDeactivate, which drops the lock and the registration.
kqResult kqMemoryPool::activateOverRegion()
{
    if (baseActivate() != kSuccess)
        return kFailure;
    if (!_address || !_size)
    {
        baseDeactivate();
        return kFailure;
    }
    return kSuccess;
}

kqResult kqMemoryPool::baseActivate()
{
    if (_active)
        return kFailure;
    uint32_t a = _alignment;
    if (getPoolAlignment() > a)
        a = getPoolAlignment();
    if (kqGetMinimumPoolAlignment() > a)
        a = kqGetMinimumPoolAlignment();
    _alignment = a;
    setStatistics({0, 0, 0, 0, 0, 0});
    const kqMemorySettings& s = kqGetMemorySettings();
    // The global options only switch checks on; when an option is off, the pool's own choice
    // stands.
    if (s.poolOptions & kSentinels)
        _useSentinels = supportsSentinels();
    if (s.poolOptions & kFillMemory)
        _fillMemory = true;
    // Done before registration, so a pool found through the context already has its lock.
    if (s.poolOptions & kAutoLock)
        setLocking(true);
    // Without an active context there is nothing to register with, and the pool starts all the
    // same.
    if (kqMemoryContext* c = kqMemoryContext::get(); c && c->isActive() && c->registerPool(this) != kSuccess)
    {
        // A pool the context cannot find would serve blocks no free can give back.
        const char* name = _name.c_str();
        kqReportHandler::reportError("Memory pool %s could not be registered: it stays inactive.",
                                     name && *name ? name : getClassName());
        dropLock();
        _poolIndex = -1;
        return kFailure;
    }
    _owner = kqThread::getCurrentObject();
    return kSuccess;
}

// Runs without the lock after its first step, so no other thread may still use the pool. Leaked
// blocks are only warned about: the result is that of the integrity check, and a pool with three
// blocks left still returns kSuccess if that check passes or is off.
kqResult kqMemoryPool::baseDeactivate()
{
    dropLock(); // a partner that shares the lock keeps it
    if (_blocksAllocated != 0)
    {
        const char* name = _name.c_str();
        if (!name || !*name)
            name = kqGetMemorySettings().started ? getClassName() : "Memory Pool";
        kqReportHandler::reportWarning("*** %s [%d]: %d block(s) [%d bytes] still allocated.", name,
                                       _poolIndex, int(_blocksAllocated), int(_userAllocated));
        reportLeaks();
    }
    kqResult r = kSuccess;
    if (_checkIntegrity)
        r = checkIntegrity();
    // Activity is not asked for here, unlike on activation, so the pool is also taken out of a
    // context that is no longer active.
    if (kqMemoryContext* c = kqMemoryContext::get())
        c->unregisterPool(this);
    return r;
}

kqResult kqMemoryPool::activate()
{
    return baseActivate();
}
kqResult kqMemoryPool::deactivate()
{
    return baseDeactivate();
}

// ---- the generic path --------------------------------------------------------------------

namespace
{
// A null lock means the pool does not lock, and the guard does nothing. It keeps its own pointer,
// so the lock it took is the one it releases. It calls lock directly and not waitResource, which
// skips the active test and the virtual call.
struct PoolLockGuard
{
    // Every pool lock is a kqPoolLock (setLocking makes them, shareLock passes them on).
    explicit PoolLockGuard(kqSemaphore* l) : lock(static_cast<kqPoolLock*>(l))
    {
        if (lock)
            lock->lock();
    }
    ~PoolLockGuard()
    {
        if (lock)
            lock->unlock();
    }
    kqPoolLock* lock;
};

#if defined(KQ_POOLS_USE_MALLOC) && KQ_POOLS_USE_MALLOC
constexpr bool kRouteToMalloc = true;
#else
constexpr bool kRouteToMalloc = false;
#endif
} // namespace

bool kqPoolsUseMalloc()
{
    return kRouteToMalloc;
}

// Blocks of a routed pool: platform blocks that name the pool, with its statistics.
size_t kqMemoryPool::routedBlockSize(const void* block) const
{
    auto* h = kqPlatformHeaderOf(block);
    return h ? h->size : 0;
}

void* kqMemoryPool::routedReallocate(void* block, size_t size, uint32_t alignment)
{
    size_t extra = sentinelBytes();
    // A region pool keeps its capacity: exhaustion behaves as in the normal build.
    size_t held = block ? routedBlockSize(block) : 0;
    // The capacity counts user bytes, with the old block taken off first. With _size 1000 and 900
    // in use, growing a block from 200 to 300 gives exactly 1000 and passes; growing it to 350
    // gives 1050 and fails. A pool with no size or no address range has no limit here.
    if (_size && hasAddressRange() && _userAllocated - held + size > _size)
        return nullptr;
    if (!block)
    {
        size_t ps = 0;
        void* p = kqPlatformAllocate(this, size, alignment, extra, &ps);
        if (!p)
            return nullptr;
        addTotal(int64_t(ps));
        addUser(int64_t(size));
        addBlocks(1);
        return p;
    }
    // The old size is read now because the header may move or vanish with the reallocation. Totals
    // change by the difference, and the block count stays as it is.
    size_t oldSize = routedBlockSize(block), op = 0, np = 0;
    void* p = kqPlatformReallocate(block, size, alignment, extra, &op, &np);
    if (!p)
        return nullptr;
    addTotal(int64_t(np) - int64_t(op));
    addUser(int64_t(size) - int64_t(oldSize));
    return p;
}

void kqMemoryPool::routedFree(void* block)
{
    // Read before the free, which takes the header with it.
    size_t size = routedBlockSize(block);
    size_t ps = kqPlatformFree(block);
    addTotal(-int64_t(ps));
    addUser(-int64_t(size));
    addBlocks(-1);
}

// These three make the same choice as access, so that a block is always handled by the side that
// made it. They do not lock, notify trackers or write sentinels; that is left to the caller.
size_t kqMemoryPool::routedBlockSizeOf(const kqMemoryPool* pool, void* block)
{
    return kRouteToMalloc && pool->routesToMalloc() ? pool->routedBlockSize(block)
                                                    : pool->getBlockSize(block);
}
void* kqMemoryPool::routedReallocateOf(kqMemoryPool* pool, void* block, size_t size, uint32_t alignment)
{
    return kRouteToMalloc && pool->routesToMalloc() ? pool->routedReallocate(block, size, alignment)
                                                    : pool->reallocateBlock(block, size, alignment);
}
kqResult kqMemoryPool::routedFreeOf(kqMemoryPool* pool, void* block)
{
    if (kRouteToMalloc && pool->routesToMalloc())
    {
        pool->routedFree(block);
        return kSuccess;
    }
    return pool->freeBlock(block);
}

// Size 0 frees the block, a null block allocates, and both given resizes. In mode 1 the pool finds
// block sizes itself. In mode 0 the caller supplies them, so the block must come back with the
// size it was requested with, and it cannot be resized. An inactive pool answers null to
// everything.
void* kqMemoryPool::access(kqMemoryPool* pool, void* block, size_t size, size_t alignment, int mode,
                           size_t oldSize)
{
    if (!pool || !pool->_active)
        return nullptr;
    PoolLockGuard guard(pool->_lock);
    // A failed check is reported, but the request still goes ahead.
    if (pool->_checkIntegrity && pool->checkIntegrity() != kSuccess)
        kqReportHandler::reportError("Memory pool (index %d) failed integrity check.", pool->_poolIndex);
    const bool routed = kRouteToMalloc && pool->routesToMalloc();
    auto blockSize = [&](void* b) { return routed ? pool->routedBlockSize(b) : pool->getBlockSize(b); };

    if (size == 0)
    {
        if (!block)
            return nullptr;
        // Trackers hear of a free before it happens, while the block's contents are still there.
        if (g_trackerCount)
        {
            kqMemoryEvent e;
            e.pool = pool, e.block = block, e.size = 0, e.ordinal = -1, e.kind = kqMemoryEvent::kFreeEvent;
            kqNotifyMemoryTrackers(e);
        }
        // Must come before the free: afterwards the memory is the pool's again and may hold its
        // own records.
        if (pool->_fillMemory)
            memset(block, kqFillFreed, mode == 1 ? blockSize(block) : oldSize);
        if (routed)
            pool->routedFree(block);
        else if (mode == 1)
            pool->freeBlock(block);
        else
            pool->freeSized(block, oldSize);
        return nullptr;
    }

    // Counts requests for memory, failed ones included, but not frees.
    ++pool->_ordinal;
    // Returns without the failure callback, which only the path at the end calls.
    if (!kqIsPowerOfTwo(alignment))
        return nullptr;
    // Callers without a wish pass 0, and the pool's own alignment then applies.
    uint32_t a = uint32_t(alignment) > pool->_alignment ? uint32_t(alignment) : pool->_alignment;
    void* result = nullptr;
    // A larger request leaves result null and takes the failure path, without reaching the pool.
    if (size <= kqMaximumRequest)
    {
        if (routed)
            result = (mode == 1 || !block) ? pool->routedReallocate(block, size, a) : nullptr;
        else if (mode == 1)
            result = pool->reallocateBlock(block, size, a);
        else if (!block)
            result = pool->allocateSized(size, a);
    }

    if (result)
    {
        if (g_trackerCount)
        {
            kqMemoryEvent e;
            // A resize is shown as a free of the old block followed by an allocation. The old
            // block may already be gone, so its address serves for comparison only.
            if (block)
            {
                e.pool = pool, e.block = block, e.ordinal = -1, e.kind = kqMemoryEvent::kFreeEvent;
                kqNotifyMemoryTrackers(e);
            }
            e = kqMemoryEvent();
            e.pool = pool, e.block = result, e.size = size, e.ordinal = pool->_ordinal;
            e.kind = kqMemoryEvent::kAllocationEvent;
            kqNotifyMemoryTrackers(e);
        }
        // The block's size is asked for only when a sentinel or a fill needs it.
        const bool fill = pool->_fillMemory && !block;
        // Only a new block is filled, since a resized one carries the caller's data.
        if (pool->_useSentinels || fill)
        {
            // In mode 0 the requested size is used, as the pool may not know it. The sentinel goes
            // right behind these bytes, in room the kind has to provide.
            size_t user = mode == 0 ? size : blockSize(result);
            if (pool->_useSentinels)
                kqWriteSentinel(static_cast<uint8_t*>(result), user, pool->_poolIndex);
            if (fill)
                memset(result, kqFillAllocated, user);
        }
        return result;
    }

    if (pool->_reportOnFailure)
    {
        // The guard still holds the lock, so a callback, like a tracker, must not call back into
        // this pool when it locks.
        kqAllocationFailureCallback cb = kqGetMemorySettings().failureCallback;
        if (cb)
        {
            kqMemoryEvent e;
            e.pool = pool, e.size = size, e.ordinal = pool->_ordinal, e.kind = kqMemoryEvent::kFailureEvent;
            cb(e);
        }
    }
    return nullptr;
}

void* kqMemoryPool::allocate(kqMemoryPool* pool, size_t size)
{
    return access(pool, nullptr, size, 0, 1, 0);
}
void* kqMemoryPool::allocateAligned(kqMemoryPool* pool, size_t size, size_t alignment)
{
    return access(pool, nullptr, size, alignment, 1, 0);
}
void* kqMemoryPool::reallocate(kqMemoryPool* pool, void* block, size_t size)
{
    return access(pool, block, size, 0, 1, 0);
}
void* kqMemoryPool::reallocateAligned(kqMemoryPool* pool, void* block, size_t size, size_t alignment)
{
    return access(pool, block, size, alignment, 1, 0);
}
// Always reports success; a null block is simply skipped.
kqResult kqMemoryPool::free(kqMemoryPool* pool, void* block)
{
    if (block)
        access(pool, block, 0, 0, 1, 0);
    return kSuccess;
}
void* kqMemoryPool::calloc(kqMemoryPool* pool, size_t count, size_t size)
{
    // The argument order differs between the two: count and size swap places here.
    return callocAligned(pool, size, count, 0);
}
void* kqMemoryPool::callocAligned(kqMemoryPool* pool, size_t size, size_t count, size_t alignment)
{
    // Dividing avoids a product that could wrap: at size 16, a count above a sixteenth of
    // kqMaximumRequest is refused. The first test guards the division; a size of 0 then gets null
    // from access.
    if (size && count > kqMaximumRequest / size)
        return nullptr;
    void* p = access(pool, nullptr, count * size, alignment, 1, 0);
    if (p)
        memset(p, 0, count * size);
    return p;
}
char* kqMemoryPool::duplicateString(kqMemoryPool* pool, const char* text)
{
    if (!text)
        return nullptr;
    // The terminator is included: "abc" takes 4 bytes, and an empty string still gets a block of
    // 1.
    size_t n = strlen(text) + 1;
    auto* p = static_cast<char*>(allocate(pool, n));
    if (p)
        memcpy(p, text, n);
    return p;
}
// Mode 0: such a block goes back through freeWithSize with the same size.
void* kqMemoryPool::allocateWithAlignment(kqMemoryPool* pool, size_t size, size_t alignment)
{
    return access(pool, nullptr, size, alignment, 0, 0);
}
kqResult kqMemoryPool::freeWithSize(kqMemoryPool* pool, void* block, size_t size)
{
    if (block)
        access(pool, block, 0, 0, 0, size);
    return kSuccess;
}

// Prints nothing unless a context is active.
void kqMemoryPool::report(const kqMemoryPool* pool)
{
    kqMemoryContext* c = kqMemoryContext::get();
    if (!pool || !c || !c->isActive())
        return;
    kqPrintPoolLine(pool);
}

void kqPrintPoolLine(const kqMemoryPool* pool)
{
    const char* name = pool->getName();
    size_t size = pool->getSize();
    size_t total = pool->getTotalAllocated(), peak = pool->getPeakTotalAllocated();
    // The shifts round down to whole kB, so 1536 bytes show as 1 kB.
    kqPrintf("%20s: Size: %9d (%6d kB)  Allocated: %9d (%6d kB)  Peak: %9d (%6d kB)  Free: %6d kB\n",
             name ? name : "(null)", int(size), int(size >> 10), int(total), int(total >> 10), int(peak),
             int(peak >> 10), int(pool->getFreeSize() >> 10));
}

// ---- objects in pool memory --------------------------------------------------------------

void* kqAllocateObjectMemory(kqMemoryPool* pool, size_t size)
{
    if (pool)
        return kqMemoryPool::allocate(pool, size);
    return kqPlatformAllocate(nullptr, size, 16, 0, nullptr);
}

// No pool is passed, so the owner has to be found from the block alone.
void kqFreeObjectMemory(void* block)
{
    kqFreeMemory(block);
}

void kqReleasePool(kqMemoryPool* pool)
{
    if (!pool)
        return;
    // Such pools end with their count, so this gives up one reference and others may keep the pool
    // alive. Any other pool is stopped and deleted right here, whatever its count.
    if (pool->endsOnLastRelease() || kqMadeByMetaObject(pool))
    {
        pool->release();
        return;
    }
    if (pool->isActive())
        pool->deactivate();
    pool->releaseRegion(); // a pool that never started still took its region
    kqDeleteInPool(pool);
}

// For kinds that cannot resize in place. Old and new block exist together for a moment, so the
// pool needs room for both; if it has none, the old block stays valid. Shrinking from 100 to 40
// copies 40 bytes. It uses the block methods directly, because access already holds the lock.
void* kqMemoryPool::reallocateByMove(void* block, size_t size, uint32_t alignment)
{
    if (!block)
        return allocateBlock(size, alignment);
    size_t old = getBlockSize(block);
    void* p = allocateBlock(size, alignment);
    if (!p)
        return nullptr;
    memcpy(p, block, old < size ? old : size);
    freeBlock(block);
    return p;
}

} // namespace Vyx::Core
