/*
 * Lets two pools share one region, one growing from the low end and the other from the high end.
 * In the heap variant both work on a single header inside the region, with one address-ordered
 * free list, and a flag in each used block tells whose it is. In the stack variant they share a
 * counted record with two stack pointers that move towards each other. Pairing must happen before
 * activation of the pool being paired; whichever activates first builds the shared state and the
 * other picks it up.
 */
#include "engine/core/memory/kqBinMemoryPool.h"

#include <cstring>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/system/kqReportHandler.h"

// The bidirectional heap and stack pools: one region managed from either end.
namespace Vyx::Core
{

// ---- bidirectional heap ------------------------------------------------------------------

namespace
{
// The size covers the whole block including this word, and its low three bits carry flags: a used
// 64-byte block of the top-down pool stores 64 + 1 + 2 = 67. Caller memory starts W bytes in, so
// next and prev mean something only while the block is free.
struct HB
{
    size_t size; // bits 3+ size, bit 0 used, bit 1 direction of the allocating pool
    HB* next;
    HB* prev;
};
// Lives at the aligned start of the region. a and b are the fixed ends of the free list, which
// spares the link code null tests; first is the lowest block, where walks in address order begin.
struct HeapHeader
{
    HB a;
    HB b;
    HB* first;
    size_t freeCount;
};
static_assert(sizeof(HeapHeader) == kqBidirectionalHeapMemoryPool::kHeaderSize);
constexpr size_t kUsed = 1, kDirBit = 2, kFlagMask = 7;
inline size_t hsize(const HB* b)
{
    return b->size & ~kFlagMask;
}
inline bool hused(const HB* b)
{
    return b->size & kUsed;
}
inline HB* at(uintptr_t p)
{
    return reinterpret_cast<HB*>(p);
}
inline HB* after(HB* b)
{
    return at(uintptr_t(b) + hsize(b));
}
inline void unlink(HeapHeader* h, HB* b)
{
    b->prev->next = b->next;
    b->next->prev = b->prev;
    --h->freeCount;
}
inline void linkAfter(HeapHeader* h, HB* pos, HB* b)
{
    b->next = pos->next;
    b->prev = pos;
    pos->next->prev = b;
    pos->next = b;
    ++h->freeCount;
}
constexpr size_t W = kqBidirectionalHeapMemoryPool::kWord;
} // namespace

kqBidirectionalHeapMemoryPool::~kqBidirectionalHeapMemoryPool()
{
    if (_active)
        kqBidirectionalHeapMemoryPool::deactivate();
}

kqResult kqBidirectionalHeapMemoryPool::setAliasedPool(kqBidirectionalMemoryPool* other)
{
    auto* o = dynamic_cast<kqBidirectionalHeapMemoryPool*>(other);
    if (!o || o == this || _active)
        return kFailure;
    if (o->_aliasedPool)
        return kFailure;
    // May still be null here; activate then fetches the header from the partner or builds it.
    _heap = o->_heap;
    return pairWith(o);
}

size_t kqBidirectionalHeapMemoryPool::getFreeBlockCount() const
{
    return _heap ? static_cast<HeapHeader*>(_heap)->freeCount : 0;
}

kqResult kqBidirectionalHeapMemoryPool::activate()
{
    if (activateOverRegion() != kSuccess)
        return kFailure;
    // A partner activated first has made the shared header.
    if (!_heap && _aliasedPool)
        _heap = static_cast<kqBidirectionalHeapMemoryPool*>(_aliasedPool)->_heap;
    const bool madeHeader = !_heap;
    if (!_heap)
    {
        uintptr_t start = kqAlignUp(uintptr_t(_address), 16);
        // With W of 8 and a 64-byte header at 0x1000, the first block lies at 0x1048 and its
        // caller address at 0x1050.
        uintptr_t first = kqAlignUp(start + kHeaderSize + W, 16) - W; // first caller address 16-aligned
        uintptr_t end = kqAlignDown(uintptr_t(_address) + _size - kEndBlockSize, W);
        size_t overhead = first - uintptr_t(_address) + kEndBlockSize;
        if (_size < kMinLeading + overhead || end <= first)
        {
            baseDeactivate();
            return kFailure;
        }
        auto* h = reinterpret_cast<HeapHeader*>(start);
        HB* f = at(first);
        HB* e = at(end);
        f->size = end - first;
        // The end block is used and has size 0: being used it is not merged into a neighbour, and
        // its size stops walks. It sits in the list but is not counted in freeCount.
        e->size = kUsed; // size 0
        h->a.size = kUsed;
        h->b.size = kUsed;
        h->a.prev = nullptr;
        h->a.next = f;
        f->prev = &h->a;
        f->next = e;
        e->prev = f;
        e->next = &h->b;
        h->b.prev = e;
        h->b.next = nullptr;
        h->first = f;
        h->freeCount = 1;
        _heap = h;
        // Charged to the pool that built the header; a partner joining later keeps an overhead of
        // 0.
        _initialOverhead = overhead;
        addTotal(int64_t(overhead));
    }
    setActive(true);
    if (activateBins() != kSuccess && _binCount > 0)
    {
        // A failed activation leaves nothing registered.
        setActive(false);
        baseDeactivate();
        if (madeHeader)
        {
            addTotal(-int64_t(_initialOverhead));
            _initialOverhead = 0;
        }
        // An active partner still works on this header, so the pointer is dropped only without
        // one.
        if (!_aliasedPool || !_aliasedPool->isActive())
            _heap = nullptr;
        return kFailure;
    }
    return kSuccess;
}

kqResult kqBidirectionalHeapMemoryPool::deactivate()
{
    if (!_active)
        return kFailure;
    deactivateBins();
    kqResult r = baseDeactivate();
    if (r != kSuccess)
        return r;
    setActive(false);
    addTotal(-int64_t(_initialOverhead));
    _initialOverhead = 0;
    _heap = nullptr;
    leaveRegion();
    return kSuccess;
}

size_t kqBidirectionalHeapMemoryPool::getBlockSize(void* block) const
{
    if (size_t n = getBinBlockSize(block))
        return n;
    HB* b = at(uintptr_t(block) - W);
    // Can exceed the requested size, since the block was rounded up when it was allocated.
    return hsize(b) - W - sentinelBytes();
}

bool kqBidirectionalHeapMemoryPool::containsAddress(const void* address) const
{
    if (!kqMemoryPool::containsAddress(address))
        return false;
    // Both partners cover the same range, so a bin hit decides first and otherwise the direction
    // flag in the block's header. The address must therefore be one that was handed out, not one
    // inside a block.
    if (!_aliasedPool || findBin(address) >= 0)
        return true;
    if (_aliasedPool->findBin(address) >= 0)
        return false;
    HB* b = at(uintptr_t(address) - W);
    return ((b->size & kDirBit) ? kTopDown : kBottomUp) == _direction;
}

void* kqBidirectionalHeapMemoryPool::allocateBlock(size_t size, uint32_t alignment)
{
    if (void* p = allocateFromBins(size, alignment))
        return p;
    auto* h = static_cast<HeapHeader*>(_heap);
    size_t a = alignment < W ? W : alignment;
    // Rounding to the alignment keeps the block that follows aligned as well. With W of 8, no
    // sentinels and alignment 16, 20 bytes need 28 and get 32, provided kMinBlock is not larger.
    size_t span = kqAlignUp(size + W + sentinelBytes(), a);
    if (span < kMinBlock)
        span = kMinBlock;
    HB* chosen = nullptr;
    HB* endBlock = h->b.prev;
    if (_direction == kBottomUp)
    {
        for (HB* b = h->a.next; b != endBlock && !chosen; b = b->next)
        {
            uintptr_t caller = uintptr_t(b) + W;
            if ((caller & (a - 1)) == 0)
            {
                if (hsize(b) >= span)
                    chosen = b;
                continue;
            }
            // The skipped front part stays behind as a free block, so it must be at least
            // kMinLeading long. If that were 32, caller 0x1010 with alignment 64 would move to
            // 0x1040 and leave a lead of 48 bytes.
            uintptr_t c2 = kqAlignUp(caller + kMinLeading, a);
            size_t lead = c2 - caller;
            if (hsize(b) >= lead + span)
            {
                HB* r = at(uintptr_t(b) + lead);
                // The remainder's size must be computed before b is shortened.
                r->size = hsize(b) - lead;
                b->size = lead;
                linkAfter(h, b, r);
                chosen = r;
            }
        }
        if (chosen)
        {
            size_t keep = span > kMinLeading ? span : kMinLeading;
            // Splits off the tail only if it can stand as a block; otherwise the caller gets the
            // slack, and it returns with the block on free.
            if (hsize(chosen) >= keep + kMinBlock)
            {
                HB* t = at(uintptr_t(chosen) + keep);
                t->size = hsize(chosen) - keep;
                chosen->size = keep;
                linkAfter(h, chosen, t);
            }
            unlink(h, chosen);
        }
    }
    else
    {
        for (HB* b = endBlock->prev; b != &h->a && !chosen; b = b->prev)
        {
            // Cuts from the top of the free block, so the front keeps its place in the list and
            // only shrinks. With W of 8, a block from 0x2000 to 0x2100 and a span of 0x40 at
            // alignment 8 put the header at 0x20C0 and leave 0xC0 bytes free.
            uintptr_t end = uintptr_t(b) + hsize(b);
            // Keeps the subtraction below from wrapping.
            if (end < span + W)
                continue;
            uintptr_t caller = kqAlignDown(end - span + W, a);
            uintptr_t hdr = caller - W;
            if (hdr == uintptr_t(b))
            {
                if (hsize(b) >= span)
                {
                    chosen = b;
                    unlink(h, b);
                }
            }
            else if (hdr > uintptr_t(b) && hdr - uintptr_t(b) >= kMinLeading && end - hdr >= kMinBlock)
            {
                chosen = at(hdr);
                chosen->size = end - hdr;
                b->size = hdr - uintptr_t(b);
            }
        }
    }
    if (!chosen)
        return nullptr;
    chosen->size = hsize(chosen) | kUsed | (_direction == kTopDown ? kDirBit : 0);
    addUser(int64_t(hsize(chosen)));
    addTotal(int64_t(hsize(chosen)));
    addBlocks(1);
    return reinterpret_cast<char*>(chosen) + W;
}

kqResult kqBidirectionalHeapMemoryPool::freeBlock(void* block)
{
    if (freeToBins(block) == kSuccess)
        return kSuccess;
    auto* h = static_cast<HeapHeader*>(_heap);
    HB* b = at(uintptr_t(block) - W);
    // A clear used bit means the block is already free, and nothing is changed.
    if (!hused(b))
        return kFailure;
    size_t sz = hsize(b);
    b->size = sz;
    HB* n = after(b);
    // Merging with the following block reuses its list position, which needs no search and leaves
    // freeCount as it was.
    if (!hused(n) && hsize(n) > 0)
    {
        // b takes n's place in the list
        b->next = n->next;
        b->prev = n->prev;
        n->prev->next = b;
        n->next->prev = b;
        b->size = sz + hsize(n);
    }
    else
    {
        HB* pos;
        // Finds the place by address, starting from the end where this pool allocates. The list
        // must stay in address order, because the merge below looks only at the list neighbour.
        if (_direction == kBottomUp)
        {
            pos = &h->a;
            while (pos->next != &h->b && uintptr_t(pos->next) < uintptr_t(b))
                pos = pos->next;
        }
        else
        {
            pos = h->b.prev; // end block
            while (pos != &h->a && uintptr_t(pos) > uintptr_t(b))
                pos = pos->prev;
        }
        linkAfter(h, pos, b);
    }
    HB* p = b->prev;
    // Absorbs b if the previous free block ends exactly where b starts. Freeing between two free
    // neighbours thus takes freeCount from 2 to 1.
    if (p != &h->a && uintptr_t(p) + hsize(p) == uintptr_t(b))
    {
        p->size = hsize(p) + hsize(b);
        unlink(h, b);
    }
    // Uses the size before merging, the amount allocateBlock had added.
    addUser(-int64_t(sz));
    addTotal(-int64_t(sz));
    addBlocks(-1);
    return kSuccess;
}

void* kqBidirectionalHeapMemoryPool::reallocateBlock(void* block, size_t size, uint32_t alignment)
{
    return reallocateByMove(block, size, alignment);
}

kqResult kqBidirectionalHeapMemoryPool::walkHeap(kqHeapWalkCallback callback, void* userData)
{
    if (!_heap)
        return kFailure;
    auto* h = static_cast<HeapHeader*>(_heap);
    // Steps through used and free blocks by address until the end block. Blocks that hold this
    // pool's bin regions are skipped, since the base class reports what is inside them.
    for (HB* b = h->first; hsize(b) >= W; b = after(b))
    {
        void* caller = reinterpret_cast<char*>(b) + W;
        bool binMemory = false;
        for (int i = 0; i < _binCount && !binMemory; ++i)
            binMemory = _binsActive && _bins[i].region == caller;
        if (callback && !binMemory)
            callback(caller, hsize(b), hused(b), userData);
    }
    return kqBinMemoryPool::walkHeap(callback, userData);
}

kqResult kqBidirectionalHeapMemoryPool::checkIntegrity()
{
    if (!_heap)
        return kSuccess;
    auto* h = static_cast<HeapHeader*>(_heap);
    uintptr_t lo = uintptr_t(_address), hi = lo + _size;
    auto inside = [&](const void* p) { return uintptr_t(p) >= lo && uintptr_t(p) <= hi; };
    for (HB* b = h->first;; b = after(b))
    {
        // Checks the position before reading the block, as a damaged size could lead the walk out
        // of the region. The three words cover the size and both links.
        if (uintptr_t(b) < lo || uintptr_t(b) + 3 * W > hi)
        {
            kqReportHandler::reportError("pool %d is corrupt at %p", _poolIndex, static_cast<void*>(b));
            return kFailure;
        }
        if (hsize(b) < W)
            return kSuccess;
        if (!hused(b) && ((b->next && !inside(b->next)) || (b->prev && !inside(b->prev))))
        {
            kqReportHandler::reportNotice("pool %d: from %p to %p - 0x%08X (%d)", _poolIndex, _address,
                                          reinterpret_cast<void*>(hi), unsigned(_size), int(_size));
            kqReportHandler::reportNotice("block %p: nxt %p prev %p", static_cast<void*>(b),
                                          static_cast<void*>(b->next), static_cast<void*>(b->prev));
            kqReportHandler::reportError("pool %d FREE LIST is corrupt at %p", _poolIndex,
                                         static_cast<void*>(b));
            return kFailure;
        }
    }
}

// ---- bidirectional stack -----------------------------------------------------------------

namespace
{
// The top bit of the size marks a block that was freed while newer ones lay on it, so readers of
// the size mask it off.
constexpr size_t kFreedBit = size_t(1) << (sizeof(size_t) * 8 - 1);
// The distance leads to the next older header of the same side, downwards for the low stack and
// upwards for the high one; 0 marks the oldest block.
struct SH
{
    size_t distance;
    size_t size;
};
inline SH* sh(uintptr_t p)
{
    return reinterpret_cast<SH*>(p);
}
} // namespace

kqBidirectionalStackMemoryPool::~kqBidirectionalStackMemoryPool()
{
    if (_active)
        kqBidirectionalStackMemoryPool::deactivate();
    dropInternals();
}

void kqBidirectionalStackMemoryPool::dropInternals()
{
    // Made in C++, the record is freed by its last holder rather than by its count.
    if (_internals && _internals->getRefCount() > 1)
        _internals->release();
    else
        kqDeleteInPool(_internals);
    _internals = nullptr;
}

kqResult kqBidirectionalStackMemoryPool::setAliasedPool(kqBidirectionalMemoryPool* other)
{
    auto* o = dynamic_cast<kqBidirectionalStackMemoryPool*>(other);
    if (!o || o == this || _active || o->_aliasedPool)
        return kFailure;
    dropInternals();
    _internals = o->_internals;
    if (_internals)
        _internals->addRef();
    return pairWith(o);
}

kqResult kqBidirectionalStackMemoryPool::activate()
{
    if (activateOverRegion() != kSuccess)
        return kFailure;
    if (!_internals)
    {
        _internals = kqNewInPool<Internals>(kqGetOwningMemoryPool(this));
        if (!_internals)
        {
            baseDeactivate();
            return kFailure;
        }
        _internals->_stackPointerLow = uintptr_t(_address);
        _internals->_stackPointerHigh = uintptr_t(_address) + _size;
        // Hands the record to a partner that is not active yet, with a reference of its own, so
        // that it does not make a second one with separate stack pointers.
        if (_aliasedPool && !_aliasedPool->isActive())
        {
            auto* o = static_cast<kqBidirectionalStackMemoryPool*>(_aliasedPool);
            o->_internals = _internals;
            _internals->addRef();
        }
    }
    setActive(true);
    return kSuccess;
}

kqResult kqBidirectionalStackMemoryPool::deactivate()
{
    if (!_active)
        return kFailure;
    kqResult r = baseDeactivate();
    if (r != kSuccess)
        return r;
    setActive(false);
    leaveRegion();
    return kSuccess;
}

size_t kqBidirectionalStackMemoryPool::getBlockSize(void* block) const
{
    return sh(uintptr_t(block) - kHeaderSize)->size & ~kFreedBit;
}

bool kqBidirectionalStackMemoryPool::containsAddress(const void* address) const
{
    if (!_aliasedPool || !_internals)
        return kqMemoryPool::containsAddress(address);
    // Each side owns what lies behind its stack pointer, and the gap between the pointers belongs
    // to neither.
    auto p = uintptr_t(address);
    if (_direction == kBottomUp)
        return p >= uintptr_t(_address) && p < _internals->_stackPointerLow;
    return p >= _internals->_stackPointerHigh && p < uintptr_t(_address) + _size;
}

void* kqBidirectionalStackMemoryPool::allocateBlock(size_t size, uint32_t alignment)
{
    Internals* in = _internals;
    size_t total = size + sentinelBytes();
    uintptr_t caller, hdr;
    if (_direction == kBottomUp)
    {
        // With a 16-byte header, alignment 16 and no sentinels, 0x20 bytes at stack pointer 0x1000
        // return 0x1010 and move it to 0x1030. The next block's header is at 0x1030, with distance
        // 0x30.
        caller = kqAlignUp(in->_stackPointerLow + kHeaderSize, alignment);
        // Fails when the block would run into the other side's stack or the address wraps; no
        // state has changed by then.
        if (caller + total > in->_stackPointerHigh || caller + total < caller)
            return nullptr;
        hdr = caller - kHeaderSize;
        sh(hdr)->distance = in->_prevBlockLow ? hdr - in->_prevBlockLow : 0;
        in->_prevBlockLow = hdr;
        in->_stackPointerLow = caller + total;
    }
    else
    {
        if (in->_stackPointerHigh < total + kHeaderSize)
            return nullptr;
        caller = kqAlignDown(in->_stackPointerHigh - total, alignment);
        hdr = caller - kHeaderSize;
        if (hdr < in->_stackPointerLow)
            return nullptr;
        sh(hdr)->distance = in->_prevBlockHigh ? in->_prevBlockHigh - hdr : 0;
        in->_prevBlockHigh = hdr;
        in->_stackPointerHigh = hdr;
    }
    sh(hdr)->size = size;
    addUser(int64_t(size));
    addTotal(int64_t(size + kHeaderSize));
    addBlocks(1);
    return reinterpret_cast<void*>(caller);
}

kqResult kqBidirectionalStackMemoryPool::freeBlock(void* block)
{
    Internals* in = _internals;
    uintptr_t hdr = uintptr_t(block) - kHeaderSize;
    // The side follows from the address, not from this pool's direction.
    bool low = uintptr_t(block) < in->_stackPointerLow;
    SH* s = sh(hdr);
    if (s->size & kFreedBit)
        return kFailure;
    size_t size = s->size;
    uintptr_t& prev = low ? in->_prevBlockLow : in->_prevBlockHigh;
    // Only the newest block of a side gives space back. With A, B and C stacked, freeing B just
    // marks it; freeing C then pops C and B and stops at A.
    if (hdr == prev)
    {
        // Pop it and every older block of the side already marked freed.
        uintptr_t h = hdr;
        do
        {
            size_t d = sh(h)->distance;
            h = d == 0 ? 0 : (low ? h - d : h + d);
        } while (h && (sh(h)->size & kFreedBit));
        prev = h;
        // The low pointer is rebuilt from the end of the remaining block, sentinels included,
        // while the high pointer rests on a header. An empty side returns to its end of the
        // region.
        if (low)
            in->_stackPointerLow =
                h ? h + kHeaderSize + (sh(h)->size & ~kFreedBit) + sentinelBytes() : uintptr_t(_address);
        else
            in->_stackPointerHigh = h ? h : uintptr_t(_address) + _size;
    }
    else
        s->size |= kFreedBit;
    // The statistics drop at once, even if the space is still waiting for newer blocks to go.
    addUser(-int64_t(size));
    addTotal(-int64_t(size + kHeaderSize));
    addBlocks(-1);
    return kSuccess;
}

void* kqBidirectionalStackMemoryPool::reallocateBlock(void* block, size_t size, uint32_t alignment)
{
    if (!block)
        return allocateBlock(size, alignment);
    Internals* in = _internals;
    uintptr_t hdr = uintptr_t(block) - kHeaderSize;
    bool low = uintptr_t(block) < in->_stackPointerLow;
    size_t old = sh(hdr)->size & ~kFreedBit;
    size_t total = size + sentinelBytes();
    // The newest low block is resized in place, so its address stays the same; if it does not fit,
    // nothing changes.
    if (low && hdr == in->_prevBlockLow)
    {
        if (uintptr_t(block) + total > in->_stackPointerHigh)
            return nullptr;
        in->_stackPointerLow = uintptr_t(block) + total;
    }
    else if (!low && hdr == in->_prevBlockHigh)
    {
        // Read before the move, because growing data may overwrite the old header.
        size_t dist = sh(hdr)->distance;
        uintptr_t oldEnd = dist ? hdr + dist : uintptr_t(_address) + _size;
        if (oldEnd < total + kHeaderSize)
            return nullptr;
        // The upper end stays fixed and the start moves. With a 16-byte header, alignment 16, no
        // sentinels and a region end of 0x2000, growing the first block from 0x20 to 0x40 bytes
        // moves it from 0x1FE0 to 0x1FC0. Old and new ranges can overlap, hence memmove.
        uintptr_t caller = kqAlignDown(oldEnd - total, alignment);
        uintptr_t nh = caller - kHeaderSize;
        if (nh < in->_stackPointerLow)
            return nullptr;
        memmove(reinterpret_cast<void*>(caller), block, old < size ? old : size);
        sh(nh)->distance = dist == 0 ? 0 : oldEnd - nh;
        in->_prevBlockHigh = nh;
        in->_stackPointerHigh = nh;
        block = reinterpret_cast<void*>(caller);
        hdr = nh;
    }
    else
    {
        // A block under newer ones cannot change size, so its data moves to a new block. Both
        // calls keep the statistics themselves, which is why this branch returns early.
        void* p = allocateBlock(size, alignment);
        if (!p)
            return nullptr;
        memcpy(p, block, old < size ? old : size);
        freeBlock(block);
        return p;
    }
    sh(hdr)->size = size;
    addUser(int64_t(size) - int64_t(old));
    addTotal(int64_t(size) - int64_t(old));
    return block;
}

kqResult kqBidirectionalStackMemoryPool::walkHeap(kqHeapWalkCallback callback, void* userData)
{
    if (!_internals)
        return kFailure;
    // Follows both stacks from newest to oldest, whichever partner is asked, and reports blocks
    // marked freed as unused.
    for (int side = 0; side < 2; ++side)
    {
        uintptr_t h = side == 0 ? _internals->_prevBlockLow : _internals->_prevBlockHigh;
        while (h)
        {
            SH* s = sh(h);
            if (callback)
                callback(reinterpret_cast<void*>(h + kHeaderSize), s->size & ~kFreedBit,
                         !(s->size & kFreedBit), userData);
            h = s->distance == 0 ? 0 : (side == 0 ? h - s->distance : h + s->distance);
        }
    }
    return kSuccess;
}

} // namespace Vyx::Core
