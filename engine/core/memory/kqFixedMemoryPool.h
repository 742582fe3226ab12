#pragma once
// Fixed pool: elements of one size from a region, tracked by a use bitmap (bit j of word w
// is element 32w + j; set = in use).
#include "engine/core/memory/kqMemoryPool.h"

namespace Vyx::Core
{

class kqFixedMemoryPool : public kqMemoryPool
{
    KQ_DECLARE_CLASS(kqFixedMemoryPool, kqMemoryPool)
    kqFixedMemoryPool() = default;
    ~kqFixedMemoryPool() override;
    kqResult activate() override;
    kqResult deactivate() override;
    uint32_t getPoolAlignment() const override { return 1; }
    bool hasAddressRange() const override { return true; }
    size_t getBlockSize(void*) const override { return _elementSize; }
    void* allocateBlock(size_t size, uint32_t alignment) override;
    void* reallocateBlock(void* block, size_t size, uint32_t alignment) override;
    kqResult freeBlock(void* block) override;
    kqResult walkHeap(kqHeapWalkCallback callback, void* userData) override;
    const char* getClassName() const override { return "kqFixedMemoryPool"; }

    kqResult setElementSize(uint32_t size);
    uint32_t getElementCount() const { return _elementCount; }

    uint32_t _elementSize = 0;
    uint32_t _internalElementSize = 0;
    bool _allowEmbeddedControlData = true;
    uint32_t _bitmapCount = 0;
    uint32_t* _bitmap = nullptr; // held in the pool that holds this pool object

private:
    uint32_t _elementCount = 0;
    uint32_t _firstOpenWord = 0; // no word below it has a clear bit
};

} // namespace Vyx::Core
