#pragma once
// Memory in chunks taken from a buddy heap: kqPtrMemoryPool, a bump allocator over a chain
// of chunks, and kqStream, a chain of chunks that commands are written into and read back
// from. Both belong to one writer at a time.
#include "engine/core/memory/jqAtomicHeap.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{

// Both are registered; made by their meta object they run no destructor, so their last
// release gives the chunks back (userRelease).
class kqPtrMemoryPool : public kqObject
{
    KQ_DECLARE_CLASS(kqPtrMemoryPool, kqObject)
public:
    static constexpr size_t kLinkSize = sizeof(void*); // a chunk starts with the next chunk

    kqPtrMemoryPool() = default;
    ~kqPtrMemoryPool() override { reset(); }
    void userRelease() override { reset(); }
    void init(jqAtomicHeap* heap, int chunkSize);
    void* allocate(size_t size, size_t alignment);
    void appendChunk();
    void reset();
    size_t getMemoryAllocated() const;
    void setLocalHeap(jqAtomicHeap* heap) { _localHeap = heap; }
    void share(kqPtrMemoryPool* owner) { _thisPtr = owner; }

    kqPtrMemoryPool* _thisPtr = nullptr;
    uint8_t* _head = nullptr;
    int _chunkSize = 0;
    uint8_t* _stackCurrent = nullptr;
    uint8_t* _stackBegin = nullptr;
    uint8_t* _stackEnd = nullptr;
    jqAtomicHeap* _heap = nullptr;
    jqAtomicHeap* _localHeap = nullptr;
    bool _outOfMemory = false;
};

class kqStream : public kqObject
{
    KQ_DECLARE_CLASS(kqStream, kqObject)
public:
    kqStream() = default;
    void userRelease() override { reset(); }
    static constexpr size_t kHeaderSize = 2 * sizeof(void*); // bytes used, next chunk

    ~kqStream() override { reset(); }
    void init(jqAtomicHeap* heap, int chunkSize);
    void appendChunk();
    void reset();
    // Copies bytes in, moving to a new chunk when the current one is full; false once out of memory.
    bool write(const void* data, size_t size);
    // Reads the next bytes back in write order; false at the end.
    bool read(void* data, size_t size);
    void rewind();
    size_t getMemoryAllocated();
    size_t getMemoryUsed();
    void share(kqStream* owner) { _thisPtr = owner; }

    kqStream* _thisPtr = nullptr;
    uint8_t* _head = nullptr;
    uint8_t* _currentHead = nullptr;
    int _chunkSize = 0;
    uint8_t* _writeHead = nullptr;
    uint8_t* _writeChunkBegin = nullptr;
    uint8_t* _writeChunkEnd = nullptr;
    uint8_t* _readHead = nullptr;
    uint8_t* _readChunkBegin = nullptr;
    uint8_t* _readChunkEnd = nullptr;
    jqAtomicHeap* _heap = nullptr;
    jqAtomicHeap* _localHeap = nullptr;
    bool _outOfMemory = false;
    int _memoryUsedHighWater = 0;
    int _memoryAllocatedHighWater = 0;
};

} // namespace Vyx::Core
