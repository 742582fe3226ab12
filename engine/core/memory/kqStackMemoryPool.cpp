/*
 * Serves blocks from one fixed region used from both ends: block bytes push `_stackPointer`
 * upward, while 4-byte records at the top bound it through `_nextSize`. Allocation records how
 * many bytes it consumed, and freeing, sizing and reallocating locate a block by subtracting
 * records from `_stackPointer`, newest first. Untracked mode has a single record, so there only
 * the newest block can be popped or measured. Activation sets both pointers and has to come before
 * the first allocation.
 */
#include "engine/core/memory/kqStackMemoryPool.h"

#include <cstring>

namespace Vyx::Core
{

kqStackMemoryPool::~kqStackMemoryPool()
{
    if (_active)
        kqStackMemoryPool::deactivate();
}

kqResult kqStackMemoryPool::setTrackAllocations(bool on)
{
    // The mode decides what `_nextSize` points at, so it cannot change while records are in use.
    if (_active)
        return kFailure;
    _overheadSize = on ? kqStackRecordSize : 0;
    return kSuccess;
}

uint8_t* kqStackMemoryPool::topSlot() const
{
    return reinterpret_cast<uint8_t*>(kqAlignDown(uintptr_t(_address) + _size - kqStackRecordSize, 4));
}

uint8_t* kqStackMemoryPool::newestSlot() const
{
    if (!isTracked())
        return *record(_nextSize) ? _nextSize : nullptr;
    // Tracked, `_nextSize` is the empty slot for the next record, so the newest record is one slot
    // higher; a result above the top slot means there is none.
    uint8_t* s = _nextSize + kqStackRecordSize;
    return s <= topSlot() ? s : nullptr;
}

kqResult kqStackMemoryPool::activate()
{
    if (baseActivate() != kSuccess)
        return kFailure;
    if (!_address || _size < 2 * kqStackRecordSize)
    {
        // The base was already activated, so that step is undone before failing.
        baseDeactivate();
        return kFailure;
    }
    _stackPointer = static_cast<uint8_t*>(_address);
    _nextSize = topSlot();
    *record(_nextSize) = 0;
    setActive(true);
    return kSuccess;
}

kqResult kqStackMemoryPool::deactivate()
{
    if (!_active)
        return kFailure;
    kqResult r = baseDeactivate();
    // When the base refuses, the pool stays active and keeps its region.
    if (r != kSuccess)
        return r;
    setActive(false);
    giveRegionBack();
    return kSuccess;
}

void* kqStackMemoryPool::allocateBlock(size_t size, uint32_t alignment)
{
    auto sp = uintptr_t(_stackPointer);
    uintptr_t start = kqAlignUp(sp, alignment);
    // Alignment padding is charged to the block, so popping it restores the earlier pointer
    // exactly. With sp 0x1004, alignment 16, size 20 and no sentinel, start is 0x1010 and used is
    // 12 + 20 = 32.
    size_t used = start + size + sentinelBytes() - sp;
    // The top bit of a record is the freed mark, so a used count reaching it cannot be stored; the
    // block must also end at or below the record slot.
    if (used >= kqStackFreedBit || start + size + sentinelBytes() > uintptr_t(_nextSize) || start < sp)
        return nullptr;
    _stackPointer += used;
    *record(_nextSize) = uint32_t(used);
    if (isTracked())
        _nextSize -= kqStackRecordSize;
    addTotal(int64_t(used + _overheadSize));
    addUser(int64_t(used));
    addBlocks(1);
    return reinterpret_cast<void*>(start);
}

kqResult kqStackMemoryPool::freeBlock(void* block)
{
    uint8_t* newest = newestSlot();
    auto b = static_cast<uint8_t*>(block);
    uint32_t rec = newest ? *record(newest) & ~kqStackFreedBit : 0;
    if (!newest)
    {
        // Untracked, after the newest block went: the one record describes nothing, so
        // this block is only counted off; the stack empties when the last block is back.
        if (isTracked() || b < static_cast<uint8_t*>(_address) || b >= _stackPointer || !_blocksAllocated)
            return kFailure;
        addBlocks(-1);
    }
    else if (b >= _stackPointer - rec)
    {
        _stackPointer -= rec;
        addTotal(-int64_t(rec + _overheadSize));
        addUser(-int64_t(rec));
        addBlocks(-1);
        if (isTracked())
        {
            // Pop the record, then every older record already marked freed.
            _nextSize = newest;
            uint8_t* s = _nextSize + kqStackRecordSize;
            // Blocks marked earlier left the statistics when they were marked, so this loop moves
            // only the two pointers.
            while (s <= topSlot() && (*record(s) & kqStackFreedBit) && _stackPointer > _address)
            {
                _stackPointer -= *record(s) & ~kqStackFreedBit;
                _nextSize = s;
                s += kqStackRecordSize;
            }
        }
        else
        {
            // The one record now describes nothing.
            *record(_nextSize) = 0;
        }
    }
    else if (isTracked())
    {
        // Walks down from the newest block until the computed start is at or below the address.
        // With blocks of 32, 16 and 16 bytes from offset 0, freeing the one at 32 tries 48, then
        // 32, and marks that record; freeing the last block later drops the pointer to 48 and then
        // to 32.
        uint8_t* end = _stackPointer;
        for (uint8_t* s = newest; s <= topSlot(); s += kqStackRecordSize)
        {
            uint32_t r = *record(s) & ~kqStackFreedBit;
            end -= r;
            if (end <= b)
            {
                if (*record(s) & kqStackFreedBit)
                    return kFailure; // already freed
                *record(s) |= kqStackFreedBit;
                addTotal(-int64_t(r + _overheadSize));
                addUser(-int64_t(r));
                addBlocks(-1);
                break;
            }
        }
    }
    else
    {
        addBlocks(-1); // nothing can be reclaimed without a record
    }
    if (_blocksAllocated == 0 && !isTracked())
    {
        // Every block is back: the whole stack is free again.
        _stackPointer = static_cast<uint8_t*>(_address);
        *record(_nextSize) = 0;
        addTotal(-int64_t(_totalAllocated));
        addUser(-int64_t(_userAllocated));
    }
    return kSuccess;
}

size_t kqStackMemoryPool::getBlockSize(void* block) const
{
    auto b = static_cast<uint8_t*>(block);
    uint8_t* newest = newestSlot();
    if (!newest || b >= _stackPointer)
        return 0;
    uint8_t* end = _stackPointer;
    for (uint8_t* s = newest; s <= topSlot(); s += kqStackRecordSize)
    {
        uint8_t* start = end - (*record(s) & ~kqStackFreedBit);
        if (start <= b)
        {
            // Measured from the block itself, which leaves out the padding in front of it.
            size_t n = size_t(end - b);
            return n > sentinelBytes() ? n - sentinelBytes() : 0;
        }
        if (!isTracked())
            break;
        end = start;
    }
    return 0;
}

void* kqStackMemoryPool::reallocateBlock(void* block, size_t size, uint32_t alignment)
{
    if (!block)
        return allocateBlock(size, alignment);
    auto b = static_cast<uint8_t*>(block);
    size_t old = getBlockSize(block);
    uint8_t* newest = newestSlot();
    bool isTop = newest && b >= _stackPointer - (*record(newest) & ~kqStackFreedBit);
    if (!isTop && old == 0)
        old = size_t(_stackPointer - b); // untracked: bounded by the live stack, never past it
    // Keep the state to restore when the new size cannot be had.
    uint8_t* sp = _stackPointer;
    uint8_t* ns = _nextSize;
    uint32_t rec = newest ? *record(newest) : 0;
    Statistics st = getStatistics();
    // Freeing first lets the newest block grow or shrink where it stands. The bytes survive, since
    // a free changes only pointers, records and counters, but the new block may start lower and
    // overlap the old one, hence memmove.
    if (isTop)
        freeBlock(block);
    void* p = allocateBlock(size, alignment);
    if (!p)
    {
        // A failed allocation writes no record, so putting back the pointers, the newest record
        // and the statistics revives the old block.
        _stackPointer = sp;
        _nextSize = ns;
        if (newest)
            *record(newest) = rec;
        setStatistics(st);
        return nullptr;
    }
    if (p != block)
        memmove(p, block, old < size ? old : size);
    if (!isTop)
        freeBlock(block);
    return p;
}

kqResult kqStackMemoryPool::walkHeap(kqHeapWalkCallback callback, void* userData)
{
    if (!isTracked() || !_active)
        return kFailure;
    uintptr_t pos = uintptr_t(_address);
    for (uint8_t* s = topSlot(); s > _nextSize; s -= kqStackRecordSize)
    {
        // The reported size is the whole record, padding and sentinel included.
        uint32_t r = *record(s);
        if (callback)
            callback(reinterpret_cast<void*>(kqAlignUp(pos, _alignment)), r & ~kqStackFreedBit,
                     !(r & kqStackFreedBit), userData);
        pos += r & ~kqStackFreedBit;
    }
    return kSuccess;
}

} // namespace Vyx::Core
