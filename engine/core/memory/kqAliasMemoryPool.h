#pragma once
// Alias pool: no memory of its own. Every block request goes to an actual pool, and the
// alias tells its own blocks apart by the pool index in their sentinels, so a subsystem gets
// its own name, statistics and leak report inside a bigger pool.
#include "engine/core/memory/kqMemoryPool.h"

namespace Vyx::Core
{

class kqAliasMemoryPool : public kqMemoryPool
{
    KQ_DECLARE_CLASS(kqAliasMemoryPool, kqMemoryPool)
    kqAliasMemoryPool() = default;
    ~kqAliasMemoryPool() override;
    kqResult activate() override;
    kqResult deactivate() override;
    kqResult setMemory(void*, size_t) override { return kFailure; }
    kqResult allocateMemory(kqMemoryPool* parent, size_t size, uint32_t alignment) override;
    uint32_t getPoolAlignment() const override { return _actualPool ? _actualPool->getAlignment() : 4; }
    bool hasAddressRange() const override { return _actualPool && _actualPool->hasAddressRange(); }
    size_t getBlockSize(void* block) const override;
    bool containsAddress(const void* address) const override;
    void* allocateBlock(size_t size, uint32_t alignment) override;
    void* reallocateBlock(void* block, size_t size, uint32_t alignment) override;
    kqResult freeBlock(void* block) override;
    void* allocateSized(size_t size, uint32_t alignment) override { return allocateBlock(size, alignment); }
    kqResult freeSized(void* block, size_t) override { return freeBlock(block); }
    kqResult checkIntegrity() override { return _actualPool ? _actualPool->checkIntegrity() : kSuccess; }
    const char* getClassName() const override { return "kqAliasMemoryPool"; }
    bool routesToMalloc() const override { return false; }
    bool isAliasPool() const override { return true; }
    kqMemoryPool* getActualPool() const override { return _actualPool; }
    kqMemoryPool* lockPartner() const override { return _actualPool; }

    kqMemoryPool* _actualPool = nullptr;

private:
    template <class F> auto through(F&& call);
};

} // namespace Vyx::Core
