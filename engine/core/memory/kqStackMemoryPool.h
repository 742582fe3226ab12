#pragma once
// Stack pool: blocks are handed out by moving a pointer up through the region and taken
// back in reverse order. Size records grow down from the region's top; in tracked mode
// each block has its own record and out-of-order frees wait for the blocks above them.
#include "engine/core/memory/kqMemoryPool.h"

namespace Vyx::Core
{

inline constexpr uint32_t kqStackRecordSize = 4;
inline constexpr uint32_t kqStackFreedBit = 0x80000000u;

class kqStackMemoryPool : public kqMemoryPool
{
    KQ_DECLARE_CLASS(kqStackMemoryPool, kqMemoryPool)
    kqStackMemoryPool() = default;
    ~kqStackMemoryPool() override;
    kqResult activate() override;
    kqResult deactivate() override;
    uint32_t getPoolAlignment() const override { return 4; }
    bool hasAddressRange() const override { return true; }
    size_t getBlockSize(void* block) const override;
    void* allocateBlock(size_t size, uint32_t alignment) override;
    void* reallocateBlock(void* block, size_t size, uint32_t alignment) override;
    kqResult freeBlock(void* block) override;
    kqResult walkHeap(kqHeapWalkCallback callback, void* userData) override;
    const char* getClassName() const override { return "kqStackMemoryPool"; }

    kqResult setTrackAllocations(bool on);
    bool isTracked() const { return _overheadSize != 0; }

    uint8_t* _stackPointer = nullptr;
    uint8_t* _nextSize = nullptr;
    bool _reportUnorderedFrees = false;
    uint32_t _overheadSize = kqStackRecordSize;

private:
    uint32_t* record(uint8_t* slot) const { return reinterpret_cast<uint32_t*>(slot); }
    uint8_t* topSlot() const;    // slot of the oldest record
    uint8_t* newestSlot() const; // slot of the newest record (or null when none)
};

} // namespace Vyx::Core
