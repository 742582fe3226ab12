/*
 * Serves equal-sized elements from one region and tracks them in a bitmap kept outside it.
 * Activation settles the element stride, trims or checks the region size and builds the bitmap;
 * allocation then takes the lowest clear bit, and freeing clears it again. Both share
 * _firstOpenWord, which lets the search skip words known to be full. The element size can only be
 * set while the pool is inactive.
 */
#include "engine/core/memory/kqFixedMemoryPool.h"

#include <cstring>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryContext.h"

namespace Vyx::Core
{

kqFixedMemoryPool::~kqFixedMemoryPool()
{
    if (_active)
        kqFixedMemoryPool::deactivate();
}

kqResult kqFixedMemoryPool::setElementSize(uint32_t size)
{
    if (_active)
        return kFailure;
    _elementSize = size;
    return kSuccess;
}

kqResult kqFixedMemoryPool::activate()
{
    if (_active)
        return kFailure;
    if (!_allowEmbeddedControlData)
        _useSentinels = false;
    if (baseActivate() != kSuccess)
        return kFailure;
    // Once baseActivate() has succeeded, each later failure has to undo it.
    auto fail = [this]
    {
        baseDeactivate();
        return kFailure;
    };
    if (_elementSize == 0 || !_address || (uintptr_t(_address) % _alignment) != 0)
        return fail();
    if (_elementSize < _alignment)
        _elementSize = _alignment;
    _elementSize = uint32_t(kqAlignUp(_elementSize, _alignment));
    if (_useSentinels)
    {
        // With sentinels the stride grows and the region is cut to a whole number of strides.
        // Without them a region that does not divide evenly is refused.
        _internalElementSize = uint32_t(kqAlignUp(_elementSize + kqSentinelSize, _alignment));
        _size -= _size % _internalElementSize;
    }
    else
    {
        _internalElementSize = _elementSize;
        if (_size % _internalElementSize != 0)
            return fail();
    }
    uint32_t n = uint32_t(_size / _internalElementSize);
    if (n == 0)
        return fail();
    _elementCount = n;
    _bitmapCount = (n + 31) / 32;
    _bitmap = static_cast<uint32_t*>(kqAllocateObjectMemory(kqGetOwningMemoryPool(this), _bitmapCount * 4u));
    if (!_bitmap)
        return fail();
    memset(_bitmap, 0, _bitmapCount * 4u);
    // Bits past the last element are set so that allocation skips them. With 40 elements the
    // second word becomes 0xFFFFFF00, leaving elements 32 to 39 open. When n is a multiple of 32
    // the shift would be 0 and mark the whole last word as used, hence the test.
    if (n % 32)
        _bitmap[_bitmapCount - 1] = ~0u << (n % 32);
    _firstOpenWord = 0;
    setActive(true);
    return kSuccess;
}

kqResult kqFixedMemoryPool::deactivate()
{
    if (!_active)
        return kFailure;
    // The base may refuse; the bitmap and the active state are then left as they were.
    kqResult r = baseDeactivate();
    if (r != kSuccess)
        return r;
    setActive(false);
    _bitmapCount = 0;
    kqFreeObjectMemory(_bitmap);
    _bitmap = nullptr;
    giveRegionBack();
    return kSuccess;
}

// Size and alignment are ignored: each call yields one element.
void* kqFixedMemoryPool::allocateBlock(size_t, uint32_t)
{
    for (uint32_t w = _firstOpenWord; w < _bitmapCount; ++w)
    {
        uint32_t bits = _bitmap[w];
        if (bits == ~0u)
            continue;
        // The full-word test above matters here, because __builtin_ctz is undefined for 0. If word
        // 1 holds binary 0111, j is 3 and element 35 is returned.
        int j = __builtin_ctz(~bits);
        _bitmap[w] = bits | (1u << j);
        _firstOpenWord = w;
        addTotal(_internalElementSize);
        addUser(_elementSize);
        addBlocks(1);
        return static_cast<char*>(_address) + (size_t(w) * 32 + size_t(j)) * _internalElementSize;
    }
    // A full pool fails at once on later calls, until freeBlock() lowers the index.
    _firstOpenWord = _bitmapCount;
    return nullptr;
}

void* kqFixedMemoryPool::reallocateBlock(void* block, size_t size, uint32_t alignment)
{
    if (size > _elementSize)
        return nullptr;
    if (!block)
        return allocateBlock(size, alignment);
    // Every element has the same size: the block already fits.
    return block;
}

kqResult kqFixedMemoryPool::freeBlock(void* block)
{
    // A pointer below the region wraps to a huge offset, but containsAddress() is checked before
    // the offset is used. With a stride of 32, offset 1120 is element 35: word 1, bit 3.
    size_t offset = size_t(static_cast<char*>(block) - static_cast<char*>(_address));
    if (!containsAddress(block) || offset % _internalElementSize != 0)
        return kFailure;
    size_t e = offset / _internalElementSize;
    uint32_t w = uint32_t(e / 32), bit = 1u << (e % 32);
    if (!(_bitmap[w] & bit))
        return kFailure; // not allocated: nothing changes
    _bitmap[w] &= ~bit;
    // Keeps the rule that no word below _firstOpenWord has a clear bit; otherwise the freed
    // element would not be found again.
    if (w < _firstOpenWord)
        _firstOpenWord = w;
    addTotal(-int64_t(_internalElementSize));
    addUser(-int64_t(_elementSize));
    addBlocks(-1);
    return kSuccess;
}

kqResult kqFixedMemoryPool::walkHeap(kqHeapWalkCallback callback, void* userData)
{
    if (!_active)
        return kFailure;
    for (uint32_t w = 0; w < _bitmapCount; ++w)
        for (uint32_t j = 0; j < 32; ++j)
            if (callback)
                callback(static_cast<char*>(_address) + (size_t(w) * 32 + j) * _internalElementSize,
                         _internalElementSize, (_bitmap[w] >> j) & 1u, userData);
    return kSuccess;
}

} // namespace Vyx::Core
