#pragma once
// Bin pools carve bins of fixed-size blocks out of their own memory once active, so the
// commonest small sizes become a free-list pop. The bidirectional pools build on them: a
// pool allocating from the bottom of a region and one from the top can share the region.
#include "engine/core/memory/kqMemoryPool.h"

namespace Vyx::Core
{

enum Direction : int
{
    kBottomUp = 0,
    kTopDown = 1,
};

struct kqMemoryBin
{
    void* region;
    void* freeList;
    int32_t blockSize;
    int32_t blockCount;
    int32_t inUse;
    int32_t peak;
    int32_t misses;
};

class kqBinMemoryPool : public kqMemoryPool
{
    KQ_DECLARE_CLASS(kqBinMemoryPool, kqMemoryPool)
    kqBinMemoryPool() = default;
    static constexpr int kMaxBins = 20;

    uint32_t getPoolAlignment() const override { return 4; }
    kqResult walkHeap(kqHeapWalkCallback callback, void* userData) override;

    kqResult setBins(const int* blockSizes, const int* blockCounts, int count);
    kqResult setBestFit(bool on);
    size_t getBinBlockSize(const void* block) const;
    int findBin(const void* block) const;
    void* allocateFromBins(size_t size, uint32_t alignment);
    kqResult freeToBins(void* block);
    const kqMemoryBin& getBin(int i) const { return _bins[i]; }
    int getBinCount() const { return _binCount; }

    bool _bestFit = false;
    kqMemoryBin _bins[kMaxBins] = {};
    bool _binsActive = false;

protected:
    kqResult activateBins(); // the pool must already be active
    kqResult deactivateBins();
    int _binCount = 0;
};

class kqBidirectionalMemoryPool : public kqBinMemoryPool
{
    KQ_DECLARE_CLASS(kqBidirectionalMemoryPool, kqBinMemoryPool)
    kqBidirectionalMemoryPool() = default;
    // A pool ended while idle and still paired lets its partner go.
    ~kqBidirectionalMemoryPool() override;
    bool hasAddressRange() const override { return true; }
    virtual kqResult setAliasedPool(kqBidirectionalMemoryPool*) { return kFailure; }
    kqResult setDirection(Direction d);
    Direction getDirection() const { return _direction; }

    kqBidirectionalMemoryPool* _aliasedPool = nullptr;
    Direction _direction = kBottomUp;

protected:
    kqMemoryPool* lockPartner() const override { return _aliasedPool; }
    // Deactivation's last steps: the region goes back, or to a partner still using it.
    void leaveRegion();
    // The shared steps of pairing: region, lock, partners.
    kqResult pairWith(kqBidirectionalMemoryPool* other);
    void forgetPartner();
};

// First-fit heap with coalescing free blocks, managed from one end.
class kqBidirectionalHeapMemoryPool : public kqBidirectionalMemoryPool
{
    KQ_DECLARE_CLASS(kqBidirectionalHeapMemoryPool, kqBidirectionalMemoryPool)
    kqBidirectionalHeapMemoryPool() = default;
    static constexpr size_t kWord = sizeof(void*);
    static constexpr size_t kMinBlock = 3 * kWord;   // size word and two links
    static constexpr size_t kMinLeading = 8 * kWord; // smallest split-off leading part
    static constexpr size_t kHeaderSize = 8 * kWord; // two nodes, first block, free count
    static constexpr size_t kEndBlockSize = 3 * kWord;

    ~kqBidirectionalHeapMemoryPool() override;
    kqResult activate() override;
    kqResult deactivate() override;
    size_t getBlockSize(void* block) const override;
    bool containsAddress(const void* address) const override;
    void* allocateBlock(size_t size, uint32_t alignment) override;
    void* reallocateBlock(void* block, size_t size, uint32_t alignment) override;
    kqResult freeBlock(void* block) override;
    kqResult walkHeap(kqHeapWalkCallback callback, void* userData) override;
    kqResult checkIntegrity() override;
    kqResult setAliasedPool(kqBidirectionalMemoryPool* other) override;
    const char* getClassName() const override { return "kqBidirectionalHeapMemoryPool"; }
    size_t getFreeBlockCount() const;

    void* _heap = nullptr;
    size_t _initialOverhead = 0;
};

class kqBidirectionalStackMemoryPool : public kqBidirectionalMemoryPool
{
    KQ_DECLARE_CLASS(kqBidirectionalStackMemoryPool, kqBidirectionalMemoryPool)
    kqBidirectionalStackMemoryPool() = default;
    // The two stack ends and their last blocks, shared by paired pools: each pool of a pair
    // holds one reference, and the last one lets them go.
    class Internals : public kqObject
    {
        KQ_DECLARE_CLASS(Internals, kqObject)
        Internals() = default;
        uintptr_t _stackPointerLow = 0;
        uintptr_t _stackPointerHigh = 0;
        uintptr_t _prevBlockLow = 0;
        uintptr_t _prevBlockHigh = 0;
    };
    static constexpr size_t kHeaderSize = 2 * sizeof(size_t);

    ~kqBidirectionalStackMemoryPool() override;
    kqResult activate() override;
    kqResult deactivate() override;
    size_t getBlockSize(void* block) const override;
    bool containsAddress(const void* address) const override;
    void* allocateBlock(size_t size, uint32_t alignment) override;
    void* reallocateBlock(void* block, size_t size, uint32_t alignment) override;
    kqResult freeBlock(void* block) override;
    kqResult walkHeap(kqHeapWalkCallback callback, void* userData) override;
    kqResult setAliasedPool(kqBidirectionalMemoryPool* other) override;
    const char* getClassName() const override { return "kqBidirectionalStackMemoryPool"; }

    Internals* _internals = nullptr;

private:
    void dropInternals();
};

} // namespace Vyx::Core
