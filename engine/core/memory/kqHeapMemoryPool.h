/*
 * Serves variable-sized blocks from a single address range, with the two derived pools adding a
 * shortcut for small requests on top of the plain heap. A free passes just a pointer, so the
 * derived pools tell their small-block areas from the base heap by address, through findBin() and
 * inSmall(). A pool needs its region before it can run: the context calls allocateMemory() first
 * and activate() second.
 */
#pragma once
// The general-purpose pools over TLSF: the plain heap pool, the segregated pool (up to 20
// bins of fixed-size blocks carved at activation) and the forked pool (small requests go
// to an inner heap pool inside its own region).
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/memory/kqTlsf.h"

namespace Vyx::Core
{

// Every standard-interface heap block ends with a word holding the size the caller asked for.
inline constexpr size_t kqHeapSizeWord = sizeof(size_t);

class kqHeapMemoryPool : public kqMemoryPool
{
    KQ_DECLARE_CLASS(kqHeapMemoryPool, kqMemoryPool)
    kqHeapMemoryPool() = default;
    ~kqHeapMemoryPool() override;
    kqResult activate() override;
    kqResult deactivate() override;
    // Registration puts pools that answer true at the front of the context's search list, newest
    // first. A pool whose region is a block of an older pool is therefore asked before that older
    // one.
    bool hasAddressRange() const override { return true; }
    size_t getBlockSize(void* block) const override;
    void* allocateBlock(size_t size, uint32_t alignment) override;
    void* reallocateBlock(void* block, size_t size, uint32_t alignment) override;
    kqResult freeBlock(void* block) override;
    void* allocateSized(size_t size, uint32_t alignment) override;
    // The caller supplies the size here, where freeBlock() gets the address alone; pair it with
    // allocateSized().
    kqResult freeSized(void* block, size_t size) override;
    kqResult walkHeap(kqHeapWalkCallback callback, void* userData) override;
    kqResult checkIntegrity() override;
    const char* getClassName() const override { return "kqHeapMemoryPool"; }

    void* _pool = nullptr;
    kqHeapWalkCallback _heapWalkFunction = nullptr;
    void* _heapWalkUserData = nullptr;

protected:
    kqResult heapActivate();
    kqResult heapDeactivate();
    void* tlsfAllocate(size_t bytes, uint32_t alignment);
    void heapWalk(kqHeapWalkCallback callback, void* userData, bool (*skip)(void*, void*), void* skipData);
    // Returned by reference, so one helper serves both to store the word and to read it back.
    static size_t& sizeWord(void* block);
};

class kqSegregatedMemoryPool : public kqHeapMemoryPool
{
    KQ_DECLARE_CLASS(kqSegregatedMemoryPool, kqHeapMemoryPool)
    kqSegregatedMemoryPool() = default;
    static constexpr int kMaxBins = 20;

    ~kqSegregatedMemoryPool() override;
    kqResult activate() override;
    kqResult deactivate() override;
    size_t getBlockSize(void* block) const override;
    void* allocateBlock(size_t size, uint32_t alignment) override;
    void* reallocateBlock(void* block, size_t size, uint32_t alignment) override;
    kqResult freeBlock(void* block) override;
    void* allocateSized(size_t size, uint32_t alignment) override;
    kqResult freeSized(void* block, size_t size) override;
    kqResult walkHeap(kqHeapWalkCallback callback, void* userData) override;
    const char* getClassName() const override { return "kqSegregatedMemoryPool"; }

    // Only while inactive; more than 20 bins are refused.
    kqResult setBins(const int* blockSizes, const int* blockCounts, int count);
    kqResult setBestFit(bool on);
    // The bin holding a block, or -1.
    int findBin(const void* block) const;

    // The arrays below run in parallel, one index per bin, and have 20 entries however few bins
    // are set: 80 bytes for an int32_t array.
    int32_t _numAllocated[kMaxBins] = {};
    int32_t _maxAllocated[kMaxBins] = {};
    int32_t _numMissed[kMaxBins] = {};
    int32_t _numBins = 0;
    bool _bestFit = false;
    void* _smallBlocks[kMaxBins] = {};
    void* _freeBlocks[kMaxBins] = {};
    int32_t _blockSizes[kMaxBins] = {};
    int32_t _binSizes[kMaxBins] = {};

private:
    int chooseBin(size_t n, uint32_t alignment);
    void* takeFromBin(int bin);
    void releaseBins();
    int _binsMade = 0;
    // Passing this test is not proof. Bins at [0x1000, 0x2000) and [0x5000, 0x6000) give the hull
    // [0x1000, 0x6000), and 0x3000 lies in it but in no bin.
    uintptr_t _binLow = 0, _binHigh = 0; // hull of the bin regions, a fast first test
};

class kqForkedMemoryPool : public kqHeapMemoryPool
{
    KQ_DECLARE_CLASS(kqForkedMemoryPool, kqHeapMemoryPool)
    kqForkedMemoryPool() = default;
    ~kqForkedMemoryPool() override;
    kqResult activate() override;
    kqResult deactivate() override;
    size_t getBlockSize(void* block) const override;
    void* allocateBlock(size_t size, uint32_t alignment) override;
    void* reallocateBlock(void* block, size_t size, uint32_t alignment) override;
    kqResult freeBlock(void* block) override;
    void* allocateSized(size_t size, uint32_t alignment) override;
    kqResult freeSized(void* block, size_t size) override;
    kqResult walkHeap(kqHeapWalkCallback callback, void* userData) override;
    kqResult checkIntegrity() override;
    const char* getClassName() const override { return "kqForkedMemoryPool"; }

    kqResult setSmallPool(uint32_t smallPoolSize, uint32_t forkAllocationSize);

    kqHeapMemoryPool* _smallPool = nullptr;
    uint32_t _smallPoolSize = 0;
    uint32_t _forkAllocationSize = 0;

private:
    // The inner region lies inside the outer one, so the outer pool's range covers inner blocks
    // too and cannot tell them apart; the inner pool has to be asked. While there is no inner
    // pool, the answer is false for any address.
    bool inSmall(const void* block) const { return _smallPool && _smallPool->containsAddress(block); }
};

} // namespace Vyx::Core
