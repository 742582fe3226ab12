#pragma once
// System pools forward to the platform allocator; the only pools without a region. Every
// block carries a header (kqPlatformBlock.h) naming its pool, by which ownership is told.
#include "engine/core/memory/kqMemoryPool.h"

namespace Vyx::Core
{

class kqSystemMemoryPool : public kqMemoryPool
{
    KQ_DECLARE_CLASS(kqSystemMemoryPool, kqMemoryPool)
    kqSystemMemoryPool() = default;
    uint32_t getPoolAlignment() const override { return 4; }
    bool hasAddressRange() const override { return false; }
    const char* getClassName() const override { return "kqSystemMemoryPool"; }
    // The platform class for this host.
    static kqSystemMemoryPool* create(kqMemoryPool* holder);
};

// The platform's system pool: malloc, realloc, free and malloc_usable_size.
class kqOsxSystemMemoryPool : public kqSystemMemoryPool
{
    KQ_DECLARE_CLASS(kqOsxSystemMemoryPool, kqSystemMemoryPool)
    kqOsxSystemMemoryPool() = default;
    ~kqOsxSystemMemoryPool() override;
    kqResult activate() override;
    kqResult deactivate() override;
    size_t getBlockSize(void* block) const override;
    bool containsAddress(const void* address) const override;
    void* allocateBlock(size_t size, uint32_t alignment) override;
    void* reallocateBlock(void* block, size_t size, uint32_t alignment) override;
    kqResult freeBlock(void* block) override;
    bool routesToMalloc() const override { return false; }
    const char* getClassName() const override { return "kqOsxSystemMemoryPool"; }
};

} // namespace Vyx::Core
