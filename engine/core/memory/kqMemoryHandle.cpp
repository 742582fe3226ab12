/*
 * Gives out reference-counted records that name a memory block, so that the block can change its
 * address while its handles stay valid. One atomic word in each record holds the reference count,
 * the count of accesses and an exclusive bit. Users add an access and read the address. A mover
 * takes the context's address-change lock, raises _moving and goes on only when no access is left;
 * beginMove and endMove must therefore come as a pair around the copying. The context also keeps
 * label slots, whose generations let an access lapse without being released.
 */
#include "engine/core/memory/kqMemoryHandle.h"

#include <chrono>
#include <thread>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqSingleton.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core
{

namespace
{
std::atomic<int> g_spinCount{1};
// Null means that sleepFor uses the standard thread sleep or yield.
std::atomic<kqMemoryHandleContext::SleepFunction> g_sleep{nullptr};
std::atomic<kqMemoryHandleContext*> g_handleContext{nullptr};
} // namespace

// Finds the smallest code whose alignment, 4 << code, is at least the one asked for. 16 gives 2,
// 24 is rounded up to 32 and gives 3, and 0 to 4 give 0. The code stops at 15 (131072) because the
// properties word has four bits for it.
uint32_t kqMemoryBlockRef::codeFor(uint32_t alignment)
{
    uint32_t code = 0;
    while (code < 15 && (4u << code) < alignment)
        ++code;
    return code;
}

kqMemoryBlockRef kqMemoryBlockRef::make(void* p, uint32_t size, uint32_t alignment)
{
    kqMemoryBlockRef r;
    r.pointer = p;
    // The size is cut to 27 bits, and a null block has size 0 but keeps its alignment. The code is
    // at most 15, so the shift never reaches bit 31.
    r.properties = (p ? (size & kSizeMask) : 0) | (codeFor(alignment) << 27);
    return r;
}

// ---- context -----------------------------------------------------------------------------

kqMemoryHandleContext* kqMemoryHandleContext::get()
{
    kqMemoryHandleContext* c = g_handleContext.load(std::memory_order_acquire);
    if (c)
        return c;
    // The singleton lock, not one of its own: making the context registers its class and
    // enters it as a singleton (both under that lock), and the Core's start-up makes it
    // while holding that lock already.
    std::lock_guard<std::recursive_mutex> guard(kqSingleton::creationLock());
    // Looked at again under the lock, since another thread may have made the context after the
    // first load.
    if (!g_handleContext.load())
        instantiateFromPool(kqObjectPoolById(kqPoolId::kStatic)); // enters itself (userInstantiate)
    return g_handleContext.load(std::memory_order_acquire);
}

void kqMemoryHandleContext::destroy()
{
    std::lock_guard<std::recursive_mutex> guard(kqSingleton::creationLock());
    kqReleaseObject(g_handleContext.load());
}

void kqMemoryHandleContext::userInstantiate(bool fromFile)
{
    if (_addressChangeLock)
        _addressChangeLock->activate();
    // Records come from a pool sized by the Core's memory-handle capacity; it never grows, so
    // telling its records from the ones made past it needs no lock.
    if (_dataPool && _dataPool->getCapacity() == 0)
    {
        kqMemoryPool* own = getMemoryPool();
        _dataPool->setInitialCapacity(kqGetMemoryParameters().memoryHandleCapacity,
                                      own ? own->getPoolIndex() : kqNoMemoryPool);
        _dataPool->_fixed = true;
        _dataPool->setLocking(true);
    }
    // Only the first context becomes the shared one. A later one finds the pointer taken and is
    // not attached; userRelease makes the same test, so it cannot clear the pointer of another
    // context.
    kqMemoryHandleContext* expected = nullptr;
    if (g_handleContext.compare_exchange_strong(expected, this))
        kqTSingleton<kqMemoryHandleContext>::attach(this);
    kqSingleton::userInstantiate(fromFile);
}

void kqMemoryHandleContext::userRelease()
{
    kqMemoryHandleContext* self = this;
    if (g_handleContext.compare_exchange_strong(self, nullptr))
        kqTSingleton<kqMemoryHandleContext>::detach(this);
    if (_addressChangeLock)
        _addressChangeLock->deactivate();
    kqSingleton::userRelease();
}

void kqMemoryHandleContext::setSpinCount(int count)
{
    // At least one try is kept, since a non-blocking lock would otherwise fail without having
    // tried.
    g_spinCount = count < 1 ? 1 : count;
}
int kqMemoryHandleContext::getSpinCount()
{
    return g_spinCount;
}
void kqMemoryHandleContext::setSleepFunction(SleepFunction fn)
{
    g_sleep = fn;
}
void kqMemoryHandleContext::sleepFor(double seconds)
{
    // Loaded once into a local, so a change to null between the test and the call does no harm.
    if (SleepFunction fn = g_sleep.load())
        fn(seconds);
    else if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    else
        std::this_thread::yield();
}

kqHandleMemory* kqMemoryHandleContext::createHandleMemory(const kqMemoryBlockRef& memory, bool owns)
{
    kqHandleMemory* r = _dataPool ? _dataPool->allocate() : nullptr;
    if (!r)
        r = kqNewInPool<kqHandleMemory>(nullptr); // past the capacity
    if (!r)
        return nullptr;
    r->_memory = memory.pointer;
    // Bit 31 changes its meaning here: in a block reference it says not owned, in a record it says
    // owned. It is therefore left out of the copy and set from owns. A block of 256 bytes aligned
    // to 16 and owned gives 0x90000100.
    r->_memProperties = (memory.properties & (15u << 27)) | (memory.pointer ? memory.size() : 0) |
                        (owns ? kqHandleMemory::kOwnsMemory : 0);
    r->_label = 0;
    r->_pointerLock = nullptr;
    // One reference, no access and no exclusive lock; the reference belongs to the caller.
    r->_internalRefLockCountAndMemLock = 1;
    uint32_t n = _inUse.fetch_add(1) + 1;
    uint32_t high = _highWaterCount.load();
    // A failed exchange reloads high, so the loop ends once this thread or another has raised the
    // mark to at least n.
    while (n > high && !_highWaterCount.compare_exchange_weak(high, n))
    {
    }
    return r;
}

void kqMemoryHandleContext::releaseHandleMemory(kqHandleMemory* r)
{
    if (!r)
        return;
    // Only the reference bits decide. An access does not keep the record alive, so users must
    // finish before the last handle goes.
    uint32_t after = r->_internalRefLockCountAndMemLock.fetch_sub(1) - 1;
    if (after & kqHandleMemory::kRefMask)
        return;
    if ((r->_memProperties & kqHandleMemory::kOwnsMemory) && r->_memory.load())
    {
        kqFreeMemory(r->_memory.load());
        r->_memory = nullptr;
    }
    _inUse.fetch_sub(1);
    // Records made past the capacity did not come from _dataPool and must go back the other way.
    if (_dataPool && _dataPool->contains(r))
        _dataPool->release(r);
    else
        kqDeleteInPool(r);
}

namespace
{
// Handle-list mark of a label slot in use (free slots hold the next free slot).
constexpr uint16_t kLabelInUse = 0x8000;
// The index may be any number, as it is checked here. The callers hold _labelLock, because
// allocateLabel can grow the list.
bool labelInUse(const kqUnsignedIntHandlePool* labels, int index)
{
    return labels && index >= 0 && index < labels->getCount() && (*labels->_handleList)[index] == kLabelInUse;
}
} // namespace

int kqMemoryHandleContext::allocateLabel()
{
    std::lock_guard<std::mutex> guard(_labelLock);
    if (!_labels)
        return -1;
    if (_labels->_freeHandle == kqHandlePool::kEndOfChain)
    {
        int32_t n = _labels->getCount();
        // Capacity goes 10, 20, 40 and so on up to kMaxElements. At that limit grown equals n and
        // the call answers -1.
        int32_t grown = n ? n * 2 : 10;
        if (grown > kqHandlePool::kMaxElements)
            grown = kqHandlePool::kMaxElements;
        if (grown <= n || _labels->setCapacity(grown) != kSuccess)
            return -1;
    }
    int index = _labels->_freeHandle;
    _labels->_freeHandle = (*_labels->_handleList)[index];
    (*_labels->_handleList)[index] = kLabelInUse;
    std::atomic_ref<uint32_t>((*_labels)[index]).store(0);
    return index;
}

void kqMemoryHandleContext::freeLabel(int index)
{
    std::lock_guard<std::mutex> guard(_labelLock);
    // A slot already free is ignored; linking it a second time would make the free chain run in a
    // circle.
    if (!labelInUse(_labels, index))
        return;
    (*_labels->_handleList)[index] = uint16_t(_labels->_freeHandle);
    _labels->_freeHandle = index;
}

// Every word taken from this label earlier stops matching, so beginMove may drop the accesses that
// carry one.
void kqMemoryHandleContext::advanceLabel(int index)
{
    std::lock_guard<std::mutex> guard(_labelLock);
    if (labelInUse(_labels, index))
        std::atomic_ref<uint32_t>((*_labels)[index]).fetch_add(1);
}

uint32_t kqMemoryHandleContext::labelWord(int index) const
{
    auto* self = const_cast<kqMemoryHandleContext*>(this);
    std::lock_guard<std::mutex> guard(self->_labelLock);
    if (!labelInUse(_labels, index))
        return 0;
    // The index is stored plus one so that 0 can mean no label. Index 2 at generation 5 gives
    // 0x50003. Only the low 16 bits of the generation fit, which is why isLabelLive masks the
    // counter before comparing.
    return uint32_t(index + 1) | (std::atomic_ref<uint32_t>((*_labels)[index]).load() << 16);
}

bool kqMemoryHandleContext::isLabelLive(uint32_t word) const
{
    if (!word)
        return false;
    int index = int(word & 0xFFFF) - 1;
    auto* self = const_cast<kqMemoryHandleContext*>(this);
    std::lock_guard<std::mutex> guard(self->_labelLock);
    return labelInUse(_labels, index) &&
           (std::atomic_ref<uint32_t>((*_labels)[index]).load() & 0xFFFF) == (word >> 16);
}

kqResult kqMemoryHandleContext::lockAddressChange(bool blocking)
{
    if (!_addressChangeLock)
        return kFailure;
    return _addressChangeLock->waitResource(blocking);
}

void kqMemoryHandleContext::unlockAddressChange()
{
    if (_addressChangeLock)
        _addressChangeLock->releaseResource();
}

// beginMove keeps the address-change lock until endMove, so getting it once shows that no move was
// under way at that moment. A new one may start right after.
kqResult kqMemoryHandleContext::waitForMoves(bool blocking)
{
    if (lockAddressChange(blocking) != kSuccess)
        return kFailure;
    unlockAddressChange();
    return kSuccess;
}

// ---- handle ------------------------------------------------------------------------------

kqMemoryHandle::kqMemoryHandle(const kqMemoryBlockRef& memory, bool owns)
{
    // A null block leaves the handle empty, without a record.
    if (memory.pointer)
        _record = kqMemoryHandleContext::get()->createHandleMemory(memory, owns);
}

kqMemoryHandle::kqMemoryHandle(const kqMemoryHandle& other) : _record(other._record)
{
    if (_record)
        _record->_internalRefLockCountAndMemLock.fetch_add(1);
}

kqMemoryHandle& kqMemoryHandle::operator=(const kqMemoryHandle& other)
{
    // Take the new reference before dropping the old one.
    if (other._record)
        other._record->_internalRefLockCountAndMemLock.fetch_add(1);
    // On self-assignment the count goes from 1 to 2 and back to 1, so the record survives.
    kqHandleMemory* old = _record;
    _record = other._record;
    if (old)
        kqMemoryHandleContext::get()->releaseHandleMemory(old);
    return *this;
}

kqMemoryHandle::~kqMemoryHandle()
{
    if (_record)
        kqMemoryHandleContext::get()->releaseHandleMemory(_record);
}

kqResult kqMemoryHandle::setMemory(const kqMemoryBlockRef& memory, bool owns)
{
    // Other handles on the old record keep it. The old record is let go first, so a block it owns
    // must not be passed in again.
    if (_record)
        kqMemoryHandleContext::get()->releaseHandleMemory(_record);
    _record = memory.pointer ? kqMemoryHandleContext::get()->createHandleMemory(memory, owns) : nullptr;
    return kSuccess;
}

kqMemoryBlockRef kqMemoryHandle::answer(void* address) const
{
    kqMemoryBlockRef r;
    r.pointer = address;
    // Marked as not owned whatever the record says, so that the receiver does not take the block
    // for its own.
    r.properties = (_record->_memProperties & (15u << 27)) |
                   (address ? (_record->_memProperties & kqMemoryBlockRef::kSizeMask) : 0) |
                   kqMemoryBlockRef::kNotOwned;
    return r;
}

// Adds one access and reads the address; the callers have checked _record. It waits out a move
// even for a non-blocking lock.
kqResult kqMemoryHandle::sharedAccess(kqMemoryBlockRef* out)
{
    kqHandleMemory* r = _record;
    for (;;)
    {
        // Counted before _moving is read, the reverse of beginMove, which sets _moving before
        // reading the count. With the default sequentially consistent order, at least one side
        // sees the other.
        r->_internalRefLockCountAndMemLock.fetch_add(kqHandleMemory::kLockUnit);
        if (!r->_moving.load())
            break;
        // A move is under way: step back and wait until its end.
        r->_internalRefLockCountAndMemLock.fetch_sub(kqHandleMemory::kLockUnit);
        while (r->_moving.load())
            std::this_thread::yield();
    }
    void* mem = r->_memory.load();
    void* expected = nullptr;
    void* address = mem;
    // The first user fills in the empty _pointerLock. For later ones the exchange fails and leaves
    // the address already there in expected.
    if (!r->_pointerLock.compare_exchange_strong(expected, mem))
        address = expected;
    if (out)
        *out = answer(address);
    return kSuccess;
}

kqResult kqMemoryHandle::getMemory(kqMemoryBlockRef* out)
{
    if (!_record)
        return kFailure;
    return sharedAccess(out);
}

kqResult kqMemoryHandle::getMemoryWithLabel(kqMemoryBlockRef* out, int labelIndex)
{
    if (!_record)
        return kFailure;
    // Fetched before the access is taken, so a bad label fails with nothing to undo.
    uint32_t word = kqMemoryHandleContext::get()->labelWord(labelIndex);
    if (!word)
        return kFailure;
    sharedAccess(out);
    // A record holds a single labelled access. If a label was there already, its access carries
    // over to the new word and the one just added is given back: the count goes from 1 to 2 and
    // back to 1.
    if (_record->_label.exchange(word) != 0)
        _record->_internalRefLockCountAndMemLock.fetch_sub(
            kqHandleMemory::kLockUnit); // one labelled lock at most
    return kSuccess;
}

kqResult kqMemoryHandle::releaseMemory()
{
    // With a count of zero the subtraction would borrow from the exclusive bit above it.
    if (!_record || _record->lockCount() == 0)
        return kFailure;
    _record->_internalRefLockCountAndMemLock.fetch_sub(kqHandleMemory::kLockUnit);
    return kSuccess;
}

// The access taken first keeps movers away while this call waits for the exclusive bit. The bit
// shuts out other lock calls and moves, but not getMemory, which does not test it.
kqResult kqMemoryHandle::lock(kqMemoryBlockRef* out, bool blocking)
{
    if (!_record)
        return kFailure;
    sharedAccess(out);
    auto& state = _record->_internalRefLockCountAndMemLock;
    double pause = 0;
    for (bool first = true;; first = false)
    {
        // fetch_or returns the word as it was, so a clear bit there means this call is the one
        // that set it.
        for (int i = 0; i < kqMemoryHandleContext::getSpinCount(); ++i)
            if (!(state.fetch_or(kqHandleMemory::kExclusive) & kqHandleMemory::kExclusive))
                return kSuccess;
        if (!blocking)
            break;
        kqMemoryHandleContext::sleepFor(pause);
        pause = first ? 0 : pause;
        // The waits run 0 (a yield), 0.001, 0.003, 0.007 seconds and so on, up to 1 second.
        pause = pause * 2 + 0.001 < 1.0 ? pause * 2 + 0.001 : 1.0;
    }
    state.fetch_sub(kqHandleMemory::kLockUnit);
    return kFailure;
}

kqResult kqMemoryHandle::unlock()
{
    // The bit does not tell who set it, so only the holder of the lock may call this.
    if (!_record || !(_record->_internalRefLockCountAndMemLock.load() & kqHandleMemory::kExclusive))
        return kFailure;
    _record->_internalRefLockCountAndMemLock.fetch_and(~kqHandleMemory::kExclusive);
    _record->_internalRefLockCountAndMemLock.fetch_sub(kqHandleMemory::kLockUnit);
    return kSuccess;
}

// On success the caller gets the old block in out, copies its contents to newAddress and then
// calls endMove. On failure nothing stays locked and the old address remains in force.
kqResult kqMemoryHandle::beginMove(kqMemoryBlockRef* out, void* newAddress)
{
    if (!_record || !newAddress)
        return kFailure;
    kqMemoryHandleContext* ctx = kqMemoryHandleContext::get();
    ctx->lockAddressChange(true);
    kqHandleMemory* r = _record;
    auto& state = r->_internalRefLockCountAndMemLock;
    uint32_t label = r->_label.load();
    if (label)
    {
        // A live label still stands for a user of the address, so the move is refused.
        if (ctx->isLabelLive(label))
        {
            ctx->unlockAddressChange();
            return kFailure;
        }
        // The exchange makes sure the access is dropped only if the dead label is still there, not
        // if getMemoryWithLabel has just replaced it.
        if (r->_label.compare_exchange_strong(label, 0))
            state.fetch_sub(kqHandleMemory::kLockUnit);
    }
    // Announce the move first, then look at the lock count: a user either sees the move
    // and waits, or is seen here and the move gives up.
    r->_moving.store(true);
    if ((state.load() & kqHandleMemory::kLockMask) == 0 &&
        !(state.fetch_or(kqHandleMemory::kExclusive) & kqHandleMemory::kExclusive))
    {
        state.fetch_add(kqHandleMemory::kLockUnit);
        void* mem = r->_memory.load();
        void* expected = mem;
        r->_pointerLock.compare_exchange_strong(expected, nullptr);
        // A user may have come in between the first look and the exclusive bit. Any count other
        // than the mover's own unit means someone else is there, and the move is undone.
        if ((state.load() & kqHandleMemory::kLockMask) == kqHandleMemory::kLockUnit)
        {
            // _memory keeps the old address until endMove; users arriving meanwhile wait on
            // _moving and read neither.
            r->_pointerLock.store(newAddress);
            if (out)
                *out = answer(mem);
            return kSuccess; // keeps the exclusive lock and the address-change lock
        }
        state.fetch_and(~kqHandleMemory::kExclusive);
        state.fetch_sub(kqHandleMemory::kLockUnit);
    }
    r->_moving.store(false);
    ctx->unlockAddressChange();
    return kFailure;
}

kqResult kqMemoryHandle::endMove()
{
    if (!_record || !_record->_moving.load())
        return kFailure;
    kqHandleMemory* r = _record;
    // Must come before _moving is cleared, since waiting users read _memory as soon as it is. The
    // old block is not freed here; that is left to the caller.
    r->_memory.store(r->_pointerLock.load());
    r->_internalRefLockCountAndMemLock.fetch_and(~kqHandleMemory::kExclusive);
    r->_internalRefLockCountAndMemLock.fetch_sub(kqHandleMemory::kLockUnit);
    r->_moving.store(false);
    kqMemoryHandleContext::get()->unlockAddressChange();
    return kSuccess;
}

uint32_t kqMemoryHandle::getSize() const
{
    return _record ? _record->_memProperties & kqMemoryBlockRef::kSizeMask : 0;
}

kqResult kqMemoryHandle::setSize(uint32_t size)
{
    if (!_record)
        return kFailure;
    // Changes the recorded size for every handle on the record, not the block itself. The word is
    // not atomic, so callers must keep other threads off it meanwhile.
    _record->_memProperties =
        (_record->_memProperties & ~kqMemoryBlockRef::kSizeMask) | (size & kqMemoryBlockRef::kSizeMask);
    return kSuccess;
}

uint32_t kqMemoryHandle::getAlignment() const
{
    // Reverses codeFor: code 2 gives 1 << 4, which is 16. An empty handle answers 0.
    return _record ? 1u << (((_record->_memProperties >> 27) & 15u) + 2) : 0;
}

kqResult kqMemoryHandle::setAlignment(uint32_t alignment)
{
    if (!_record)
        return kFailure;
    // An alignment that is no power of two is rounded up, so getAlignment answers 32 after 24 was
    // set.
    _record->_memProperties = (_record->_memProperties & ~(15u << 27)) |
                              (kqMemoryBlockRef::codeFor(alignment < 4 ? 4 : alignment) << 27);
    return kSuccess;
}

bool kqMemoryHandle::ownsMemory() const
{
    return _record && (_record->_memProperties & kqHandleMemory::kOwnsMemory);
}

} // namespace Vyx::Core
