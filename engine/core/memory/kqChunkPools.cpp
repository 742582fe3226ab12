/*
 * Hands out memory from chunks borrowed from a buddy heap, in two forms that give all their chunks
 * back together in reset(). The bump allocator moves _stackCurrent through the newest chunk; the
 * stream seals a full chunk with its used byte count, links the next one and replays the bytes in
 * write order. Both append at the tail and walk from _head. An instance shared with an owner
 * copies its first chunk and its out-of-memory flag to that owner. init() must come first, because
 * with _chunkSize at 0 every request is refused.
 */
#include "engine/core/memory/kqChunkPools.h"

#include <cstring>

#include "engine/core/memory/kqMemoryPool.h"

namespace Vyx::Core
{

namespace
{
inline uint8_t*& link(uint8_t* chunk)
{
    return *reinterpret_cast<uint8_t**>(chunk);
}
// The count includes the header, so chunk + count is the end of the data: 24 bytes written after a
// 16-byte header are stored as 40.
inline size_t& usedWord(uint8_t* chunk)
{
    return *reinterpret_cast<size_t*>(chunk);
}
inline uint8_t*& streamNext(uint8_t* chunk)
{
    return *reinterpret_cast<uint8_t**>(chunk + sizeof(size_t));
}

// Negative sizes count as 0, since a direct cast to size_t would wrap to a huge value. A request
// of 100 gives 112 when the heap's minimum block is 64, and 256 when it is 256.
int chunkSizeFor(jqAtomicHeap* heap, int chunkSize)
{
    size_t n = size_t(chunkSize > 0 ? chunkSize : 0);
    if (heap && heap->getMinBlockSize() > n)
        n = heap->getMinBlockSize();
    return int(kqAlignUp(n, 16));
}
} // namespace

// ---- chunk pool --------------------------------------------------------------------------

void kqPtrMemoryPool::init(jqAtomicHeap* heap, int chunkSize)
{
    // Existing chunks must go back to the old heap before _heap is replaced. init() also clears
    // _localHeap and points _thisPtr at itself, so setLocalHeap() and share() belong after it.
    reset();
    _chunkSize = chunkSizeFor(heap, chunkSize);
    _heap = heap;
    _localHeap = nullptr;
    _thisPtr = this;
    _stackCurrent = _stackBegin = _stackEnd = nullptr;
    _outOfMemory = false;
}

void kqPtrMemoryPool::appendChunk()
{
    jqAtomicHeap* h = _localHeap ? _localHeap : _heap;
    auto* chunk = h ? static_cast<uint8_t*>(h->Alloc(size_t(_chunkSize), 16)) : nullptr;
    kqPtrMemoryPool* owner = _thisPtr ? _thisPtr : this;
    if (!chunk)
    {
        // The flag is sticky: allocate() returns null from here on, until reset() or init() clears
        // it.
        _outOfMemory = owner->_outOfMemory = true;
        _stackCurrent = _stackBegin = _stackEnd = nullptr;
        return;
    }
    link(chunk) = nullptr;
    if (!_head)
    {
        _head = chunk;
        owner->_head = chunk;
    }
    else if (_stackBegin)
        link(_stackBegin) = chunk;
    _stackBegin = chunk;
    _stackEnd = chunk + _chunkSize;
    // Bumping starts behind the link word, which must survive until reset() has walked the chain.
    _stackCurrent = chunk + kLinkSize;
}

void* kqPtrMemoryPool::allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    // Reserving a whole alignment covers the worst padding, so a request that passes is sure to
    // fit in a new chunk. With 64-byte chunks, an 8-byte link and alignment 16, 40 bytes pass and
    // 41 are refused.
    if (_outOfMemory || size + alignment + kLinkSize > size_t(_chunkSize))
        return nullptr; // a request must fit in one chunk
    auto cur = reinterpret_cast<uint8_t*>(kqAlignUp(uintptr_t(_stackCurrent), alignment));
    if (!_stackCurrent || cur + size > _stackEnd)
    {
        appendChunk();
        if (_outOfMemory)
            return nullptr;
        cur = reinterpret_cast<uint8_t*>(kqAlignUp(uintptr_t(_stackCurrent), alignment));
    }
    _stackCurrent = cur + size;
    return cur;
}

void kqPtrMemoryPool::reset()
{
    for (uint8_t* c = _head; c;)
    {
        // The link lives inside the chunk, so it is read before the chunk is freed.
        uint8_t* next = link(c);
        if (_heap)
            _heap->Free(c);
        c = next;
    }
    _head = nullptr;
    if (_thisPtr && _thisPtr != this)
        _thisPtr->_head = nullptr;
    _localHeap = nullptr;
    _stackCurrent = _stackBegin = _stackEnd = nullptr;
    _outOfMemory = false;
}

// Counts whole chunks, including link words, padding and unused tails.
size_t kqPtrMemoryPool::getMemoryAllocated() const
{
    size_t n = 0;
    for (uint8_t* c = _head; c; c = link(c))
        ++n;
    return n * size_t(_chunkSize);
}

// ---- stream ------------------------------------------------------------------------------

void kqStream::init(jqAtomicHeap* heap, int chunkSize)
{
    reset();
    _chunkSize = chunkSizeFor(heap, chunkSize);
    _heap = heap;
    _localHeap = nullptr;
    _thisPtr = this;
    _outOfMemory = false;
    _memoryUsedHighWater = _memoryAllocatedHighWater = 0;
}

void kqStream::appendChunk()
{
    if (_outOfMemory)
        return;
    jqAtomicHeap* h = _localHeap ? _localHeap : _heap;
    auto* chunk = h ? static_cast<uint8_t*>(h->Alloc(size_t(_chunkSize), 16)) : nullptr;
    kqStream* owner = _thisPtr ? _thisPtr : this;
    if (_writeChunkBegin && _writeHead > _writeChunkBegin + kHeaderSize)
    {
        // Sealing happens even when the new chunk could not be had, so what was written before the
        // failure can still be read back.
        usedWord(_writeChunkBegin) = size_t(_writeHead - _writeChunkBegin);
        if (chunk)
            streamNext(_writeChunkBegin) = chunk;
    }
    if (!chunk)
    {
        _outOfMemory = owner->_outOfMemory = true;
        _currentHead = nullptr;
        _writeHead = _writeChunkBegin = _writeChunkEnd = nullptr;
        return;
    }
    _currentHead = chunk;
    if (!_head)
        _head = owner->_head = chunk;
    // The count stays 0 while the chunk is being written. rewind() and read() therefore take the
    // end of this chunk from _writeHead.
    usedWord(chunk) = 0;
    streamNext(chunk) = nullptr;
    _writeChunkBegin = chunk;
    _writeHead = chunk + kHeaderSize;
    _writeChunkEnd = chunk + _chunkSize;
}

bool kqStream::write(const void* data, size_t size)
{
    // A single write is not split across chunks, so it must fit in one behind the header.
    if (size + kHeaderSize > size_t(_chunkSize))
        return false;
    if (!_writeHead || _writeHead + size > _writeChunkEnd)
        appendChunk();
    if (_outOfMemory)
        return false;
    memcpy(_writeHead, data, size);
    _writeHead += size;
    return true;
}

void kqStream::rewind()
{
    _readChunkBegin = _head;
    _readHead = _head ? _head + kHeaderSize : nullptr;
    _readChunkEnd = nullptr;
    if (_head)
        _readChunkEnd = _head + (_head == _writeChunkBegin ? size_t(_writeHead - _head) : usedWord(_head));
}

bool kqStream::read(void* data, size_t size)
{
    if (!_readHead)
        rewind();
    // A read that runs past the data of a chunk skips what is left there and goes on in the next
    // one. Reads should therefore use the same sizes as the writes.
    while (_readHead && _readHead + size > _readChunkEnd)
    {
        uint8_t* next = _readChunkBegin == _writeChunkBegin ? nullptr : streamNext(_readChunkBegin);
        if (!next)
            return false;
        _readChunkBegin = next;
        _readHead = next + kHeaderSize;
        _readChunkEnd = next + (next == _writeChunkBegin ? size_t(_writeHead - next) : usedWord(next));
    }
    if (!_readHead)
        return false;
    memcpy(data, _readHead, size);
    _readHead += size;
    return true;
}

void kqStream::reset()
{
    size_t used = 0, allocated = 0;
    for (uint8_t* c = _head; c;)
    {
        uint8_t* next = streamNext(c);
        used += usedWord(c);
        allocated += size_t(_chunkSize);
        if (_heap)
            _heap->Free(c);
        c = next;
    }
    _head = nullptr;
    if (_thisPtr && _thisPtr != this)
        _thisPtr->_head = nullptr;
    _currentHead = nullptr;
    _localHeap = nullptr;
    _outOfMemory = false;
    _writeHead = _writeChunkBegin = _writeChunkEnd = nullptr;
    _readHead = _readChunkBegin = _readChunkEnd = nullptr;
    if (int(used) > _memoryUsedHighWater)
        _memoryUsedHighWater = int(used);
    if (int(allocated) > _memoryAllocatedHighWater)
        _memoryAllocatedHighWater = int(allocated);
}

size_t kqStream::getMemoryAllocated()
{
    size_t n = 0;
    for (uint8_t* c = _head; c; c = streamNext(c))
        ++n;
    size_t bytes = n * size_t(_chunkSize);
    if (int(bytes) > _memoryAllocatedHighWater)
        _memoryAllocatedHighWater = int(bytes);
    return bytes;
}

size_t kqStream::getMemoryUsed()
{
    size_t bytes = 0;
    for (uint8_t* c = _head; c; c = streamNext(c))
        bytes += usedWord(c);
    if (int(bytes) > _memoryUsedHighWater)
        _memoryUsedHighWater = int(bytes);
    return bytes;
}

} // namespace Vyx::Core
