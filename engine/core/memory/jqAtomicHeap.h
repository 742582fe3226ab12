#pragma once
// Buddy allocator over one caller-supplied block: power-of-two block sizes from a minimum
// up, a free and an allocated bitmap per level. Allocation and free run without a lock: the
// bitmap words change only by atomic compare-and-swap or fetch-or/and, and a state word
// (change counter, operations in progress) lets a failed allocation tell a full heap from
// one that changed meanwhile.
#include <atomic>

#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

class kqMemoryPool;

struct jqAtomicHeap
{
    static constexpr int kMaxLevels = 11;
    static constexpr uint64_t kInProgress = uint64_t(0x10000) << 32;

    struct Level
    {
        size_t blockSize;
        uint32_t blockCount;
        uint32_t bitmapWords;
        std::atomic<uint32_t>* freeBits;
        std::atomic<uint32_t>* allocatedBits;
    };

    jqAtomicHeap() = default;
    jqAtomicHeap(void* memory, size_t size, size_t minBlockSize) { Init(memory, size, minBlockSize); }
    ~jqAtomicHeap() { Shutdown(); }
    jqAtomicHeap(const jqAtomicHeap&) = delete;
    jqAtomicHeap& operator=(const jqAtomicHeap&) = delete;

    // Refuses (kFailure, heap unusable) a size that needs more than 11 levels.
    kqResult Init(void* memory, size_t size, size_t minBlockSize);
    void* Alloc(size_t size, size_t alignment);
    void* AllocLevel(int level);
    void Free(void* block);
    void Shutdown();
    size_t getMinBlockSize() const { return _minBlockSize; }
    size_t getBytesInUse() const { return _bytesInUse.load(); }
    uint32_t getBlocksInUse() const { return _blocksInUse.load(); }
    int getLevelCount() const { return _levelCount; }
    bool isBlockFree(int level, uint32_t index) const;
    // Where bitmaps come from (null = the Static pool, or the platform without a context).
    static void setBitmapPool(kqMemoryPool* pool);

    std::atomic<uint64_t> _state{0};
    jqAtomicHeap* _stateRecord = nullptr;
    uint8_t* _base = nullptr;
    size_t _totalSize = 0;
    size_t _minBlockSize = 0;
    std::atomic<size_t> _bytesInUse{0};
    std::atomic<uint32_t> _blocksInUse{0};
    int _levelCount = 0;
    Level _levels[kMaxLevels] = {};
    void* _bitmapBlock = nullptr;

private:
    static uint64_t changeCounter(uint64_t state) { return state & 0x0000FFFFFFFFFFFFull; }
    void setFree(int level, uint32_t index);
    bool takeFree(int level, uint32_t index);
};

} // namespace Vyx::Core
