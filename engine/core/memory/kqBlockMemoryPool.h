#pragma once
// Block pool: allocates from a sorted list of free address ranges, from the bottom of its
// region up or from the top down, so that two block pools facing each other share a region
// (for example video memory used from both ends). Block bookkeeping lives outside the region.
#include "engine/core/memory/kqBinMemoryPool.h"

namespace Vyx::Core
{

struct kqFreeBlockMemoryDescriptor
{
    uintptr_t start;
    size_t size;
};
struct kqBlockMemoryDescriptor
{
    uintptr_t block;
    uintptr_t start;
    size_t sizeAndDirection; // size (bottom-up: with sentinel; top-down: to the range end); top bit: top-down
};
inline constexpr size_t kqBlockTopDownBit = size_t(1) << (sizeof(size_t) * 8 - 1);

class kqFreeBlockMemoryDescriptorList;
class kqBlockMemoryDescriptorList;

class kqBlockMemoryPool : public kqBidirectionalMemoryPool
{
    KQ_DECLARE_CLASS(kqBlockMemoryPool, kqBidirectionalMemoryPool)
    kqBlockMemoryPool() = default;
    ~kqBlockMemoryPool() override;
    kqResult activate() override;
    kqResult deactivate() override;
    size_t getBlockSize(void* block) const override;
    bool containsAddress(const void* address) const override;
    void* allocateBlock(size_t size, uint32_t alignment) override;
    void* reallocateBlock(void* block, size_t size, uint32_t alignment) override;
    kqResult freeBlock(void* block) override;
    kqResult walkHeap(kqHeapWalkCallback callback, void* userData) override;
    kqResult setAliasedPool(kqBidirectionalMemoryPool* other) override;
    const char* getClassName() const override { return "kqBlockMemoryPool"; }

    // Free ranges by address and allocated blocks; a paired pool holds a reference on each
    // of its partner's lists and uses them as its own.
    kqFreeBlockMemoryDescriptorList* _freeList = nullptr;
    kqBlockMemoryDescriptorList* _allocatedList = nullptr;
    uint32_t _descriptorCapacity = 256;

private:
    uint32_t freeCount() const;
    uint32_t allocatedCount() const;
    int findDescriptor(const void* block) const;
    kqResult returnRange(uintptr_t start, size_t size);
    kqResult insertFree(uint32_t at, kqFreeBlockMemoryDescriptor d);
    void removeFree(uint32_t at);
    void dropLists();
};

} // namespace Vyx::Core
