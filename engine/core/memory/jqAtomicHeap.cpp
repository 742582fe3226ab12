/*
 * Carves one caller-supplied block into buddies, tracked by two bitmaps per level: one for blocks
 * that can be handed out whole, one for blocks a caller holds. Alloc picks a level and leaves
 * searching and splitting to AllocLevel; Free finds the level again from the address and merges
 * upwards. A level count of zero marks the heap unusable and makes Alloc and Free return at once.
 * Init and Shutdown swap the bitmaps without synchronization, so no other thread may use the heap
 * meanwhile.
 */
#include "engine/core/memory/jqAtomicHeap.h"

#include <cstring>
#include <new>
#include <thread>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryContext.h"

namespace Vyx::Core
{

namespace
{
kqMemoryPool* g_bitmapPool = nullptr;
constexpr int kMaxAttempts = 1000;
} // namespace

void jqAtomicHeap::setBitmapPool(kqMemoryPool* pool)
{
    g_bitmapPool = pool;
}

kqResult jqAtomicHeap::Init(void* memory, size_t size, size_t minBlockSize)
{
    Shutdown();
    _stateRecord = this;
    _base = static_cast<uint8_t*>(memory);
    _totalSize = size;
    _minBlockSize = minBlockSize;
    _bytesInUse = 0;
    _blocksInUse = 0;
    _levelCount = 0;
    if (!memory || size == 0 || minBlockSize == 0)
        return kFailure;
    // Counts doublings until one block covers the whole size: a 16-byte minimum and 1024 bytes
    // give 7 levels, from 64 blocks at level 0 to one at level 6.
    int levels = 1;
    for (size_t s = minBlockSize; s < size; s <<= 1)
        ++levels;
    if (levels > kMaxLevels)
        return kFailure; // the level records hold 11 levels: total size <= minimum x 1024
    size_t bitmapBytes = 0;
    for (int k = 0; k < levels; ++k)
    {
        Level& l = _levels[k];
        l.blockSize = minBlockSize << k;
        l.blockCount = 1u << (levels - 1 - k);
        l.bitmapWords = (l.blockCount + 31) / 32;
        bitmapBytes += (l.blockCount + 1023) / 1024 * 128;
    }
    kqMemoryPool* pool = g_bitmapPool ? g_bitmapPool : kqGetMemoryPool(kPoolStatic);
    _bitmapBlock = pool ? kqMemoryPool::allocateAligned(pool, 2 * bitmapBytes, 128)
                        : kqAllocateObjectMemory(nullptr, 2 * bitmapBytes);
    if (!_bitmapBlock)
        return kFailure;
    memset(_bitmapBlock, 0, 2 * bitmapBytes);
    auto* p = static_cast<uint8_t*>(_bitmapBlock);
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < levels; ++k)
        {
            auto* words = reinterpret_cast<std::atomic<uint32_t>*>(p);
            for (uint32_t w = 0; w < (_levels[k].blockCount + 1023) / 1024 * 32; ++w)
                new (&words[w]) std::atomic<uint32_t>(0);
            (pass == 0 ? _levels[k].freeBits : _levels[k].allocatedBits) = words;
            p += (_levels[k].blockCount + 1023) / 1024 * 128;
        }
    _levelCount = levels;
    // Seeds free blocks at the largest size that divides the total. For 768 bytes with a 256-byte
    // minimum that is level 0: blocks 0 to 2 become free, while block 3, past the end, is marked
    // allocated and so is not found as a free buddy.
    for (int k = levels - 1; k >= 0; --k)
        if (size % _levels[k].blockSize == 0)
        {
            uint32_t n = uint32_t(size / _levels[k].blockSize);
            for (uint32_t i = 0; i < _levels[k].blockCount; ++i)
            {
                std::atomic<uint32_t>* bits = i < n ? _levels[k].freeBits : _levels[k].allocatedBits;
                bits[i / 32].fetch_or(1u << (i % 32));
            }
            break;
        }
    _state = 0;
    return kSuccess;
}

void jqAtomicHeap::Shutdown()
{
    if (_bitmapBlock)
        kqFreeMemory(_bitmapBlock);
    _bitmapBlock = nullptr;
    _levelCount = 0;
}

bool jqAtomicHeap::isBlockFree(int level, uint32_t index) const
{
    if (level < 0 || level >= _levelCount || index >= _levels[level].blockCount)
        return false;
    return _levels[level].freeBits[index / 32].load() & (1u << (index % 32));
}

void jqAtomicHeap::setFree(int level, uint32_t index)
{
    _levels[level].freeBits[index / 32].fetch_or(1u << (index % 32));
}

// Clears the free bit when it is set; false when somebody else had it.
bool jqAtomicHeap::takeFree(int level, uint32_t index)
{
    uint32_t bit = 1u << (index % 32);
    return _levels[level].freeBits[index / 32].fetch_and(~bit) & bit;
}

void* jqAtomicHeap::AllocLevel(int k)
{
    if (k < 0 || k >= _levelCount)
        return nullptr;
    for (int j = k; j < _levelCount; ++j)
    {
        Level& l = _levels[j];
        for (uint32_t w = 0; w < l.bitmapWords; ++w)
        {
            uint32_t v = l.freeBits[w].load();
            while (v)
            {
                int bit = 31 - __builtin_clz(v);
                if (!l.freeBits[w].compare_exchange_weak(v, v & ~(1u << bit)))
                    continue; // v now holds the word as it is; look again
                uint32_t index = w * 32 + uint32_t(bit);
                // Splits down to the wanted level, keeping the lower half and publishing the upper
                // one. Block 1 of level 2 split to level 0 frees block 3 of level 1 and block 5 of
                // level 0, and block 4 is returned.
                for (int down = j; down > k; --down)
                {
                    index *= 2;
                    setFree(down - 1, index + 1);
                }
                // Free learns the block's level from this bit, so it must be set before the
                // address goes out.
                _levels[k].allocatedBits[index / 32].fetch_or(1u << (index % 32));
                _blocksInUse.fetch_add(1);
                _bytesInUse.fetch_add(_levels[k].blockSize);
                return _base + size_t(index) * _levels[k].blockSize;
            }
        }
    }
    return nullptr;
}

void* jqAtomicHeap::Alloc(size_t size, size_t alignment)
{
    // A block's offset is a multiple of its own size, so a block at least as large as the
    // alignment is aligned relative to _base. With a 16-byte minimum, a request for 40 bytes skips
    // 16 and 32 and lands on level 2.
    size_t n = size > alignment ? size : alignment;
    if (n > _totalSize || _levelCount == 0)
        return nullptr;
    int k = 0;
    for (int j = 0; j < kMaxLevels; ++j)
        if ((_minBlockSize << j) < n)
            ++k;
    if (k >= _levelCount)
        return nullptr;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt)
    {
        uint64_t remembered = _state.fetch_add(1 + kInProgress) + 1 + kInProgress;
        void* block = AllocLevel(k);
        _state.fetch_sub(kInProgress);
        if (block)
            return block;
        uint64_t now = _state.load();
        // The top 16 bits of the state count running operations and the low 48 count started ones.
        // Below 0x20000 this attempt was the sole one running, and an unchanged counter means none
        // has started since.
        if ((remembered >> 32) < 0x20000 && changeCounter(now) == changeCounter(remembered))
            return nullptr; // nothing else ran: the heap is full for this size
        std::this_thread::yield();
    }
    return nullptr;
}

void jqAtomicHeap::Free(void* block)
{
    if (!block || _levelCount == 0)
        return;
    if (static_cast<uint8_t*>(block) < _base || static_cast<uint8_t*>(block) >= _base + _totalSize)
        return;
    size_t offset = size_t(static_cast<uint8_t*>(block) - _base);
    int level = -1;
    uint32_t index = 0;
    // Walks up from the smallest level until the block's allocated bit turns up. Clearing it
    // atomically claims the block, so of two racing frees one proceeds. An offset that one size
    // does not divide cannot suit a larger one.
    for (int k = 0; k < _levelCount && level < 0; ++k)
    {
        if (offset % _levels[k].blockSize)
            break;
        uint32_t i = uint32_t(offset / _levels[k].blockSize);
        uint32_t bit = 1u << (i % 32);
        if (_levels[k].allocatedBits[i / 32].fetch_and(~bit) & bit)
            level = k, index = i;
    }
    if (level < 0)
        return; // not a block of this heap
    _blocksInUse.fetch_sub(1);
    _bytesInUse.fetch_sub(_levels[level].blockSize);
    _state.fetch_add(1 + kInProgress);
    // The block stays unpublished while it absorbs free buddies, so no other thread can take it
    // halfway through.
    while (level + 1 < _levelCount && takeFree(level, index ^ 1u))
    {
        index >>= 1;
        ++level;
    }
    setFree(level, index);
    // A buddy freed at the same moment may have missed this block: merge what both left.
    while (level + 1 < _levelCount && isBlockFree(level, index ^ 1u))
    {
        // Takes back its own bit before the buddy's; failing on either means another thread holds
        // that half, and the merge stops.
        if (!takeFree(level, index))
            break;
        if (!takeFree(level, index ^ 1u))
        {
            setFree(level, index);
            break;
        }
        index >>= 1;
        ++level;
        setFree(level, index);
    }
    _state.fetch_sub(kInProgress);
}

} // namespace Vyx::Core
