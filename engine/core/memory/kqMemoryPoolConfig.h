/*
 * Describes memory pools and frame slots as plain records, so that a pool's settings can be
 * written down before the pool is set up. A pool record carries the common values and the name of
 * its pool class; configure then applies the record to a pool. Records with settings of their own
 * override configure, the others inherit it. The static create functions make filled records,
 * which go back through kqReleaseConfig.
 */
#pragma once
// Configuration records from which the memory context builds pools and frames.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/memory/kqMemoryPool.h"

namespace Vyx::Core
{

class kqMemoryContext;

// A record of this class made with the default constructor names no pool class: nothing assigns
// _poolType and getDefaultPoolType returns null. The inline constructors of the derived records
// give the same class name to both.
class kqMemoryPoolConfig : public kqObject
{
    KQ_DECLARE_CLASS(kqMemoryPoolConfig, kqObject)
    kqMemoryPoolConfig() = default;
    // Records name their pool class; the name is interned outside pool memory.
    explicit kqMemoryPoolConfig(const char* poolType)
    {
        // Must be open before the assignment, because the assignment is what interns the name.
        kqMemoryPlatformScope scope;
        _poolType = poolType;
    }
    ~kqMemoryPoolConfig() override = default;
    // Sets up and activates the pool from this record.
    virtual kqResult configure(kqMemoryPool* pool);
    // Fixed for each record class, whereas _poolType is data that can be changed in a single
    // record. Callers have to expect null from the base.
    virtual const char* getDefaultPoolType() const { return nullptr; }

    // The result is typed as the base class, so fields of a derived record, such as _elementSize,
    // cannot be reached through a chained call.
    kqMemoryPoolConfig& set(const char* name, size_t size, int32_t alignment, uint32_t options,
                            void* address);

    kqStringRef _name;
    size_t _size = 0;
    int32_t _alignment = -1; // -1 and 0: keep the pool's alignment
    uint32_t _poolOptionFlags = 0;
    kqStringRef _poolType;
    int32_t _parentHandle = -1; // -1 = Default
    void* _address = nullptr;

protected:
    // Not virtual, so an override of configure can call it without being dispatched back to
    // itself.
    kqResult configureBase(kqMemoryPool* pool);
};

// For records that add nothing but a pool class name. PoolType feeds both the constructor and
// getDefaultPoolType, so the two cannot drift apart.
#define KQ_POOL_CONFIG(Name, PoolType)                                                                       \
    class Name : public kqMemoryPoolConfig                                                                   \
    {                                                                                                        \
        KQ_DECLARE_CLASS(Name, kqMemoryPoolConfig)                                                           \
        Name() : kqMemoryPoolConfig(PoolType) {}                                                             \
        const char* getDefaultPoolType() const override { return PoolType; }                                 \
    }

// The class name is plain text that the compiler checks against nothing, so renaming a pool class
// means changing its string here too.
KQ_POOL_CONFIG(kqHeapMemoryPoolConfig, "kqHeapMemoryPool");
KQ_POOL_CONFIG(kqStackMemoryPoolConfig, "kqStackMemoryPool");
KQ_POOL_CONFIG(kqBlockMemoryPoolConfig, "kqBlockMemoryPool");
KQ_POOL_CONFIG(kqBidirectionalHeapMemoryPoolConfig, "kqBidirectionalHeapMemoryPool");
KQ_POOL_CONFIG(kqBidirectionalStackMemoryPoolConfig, "kqBidirectionalStackMemoryPool");

class kqAliasMemoryPoolConfig : public kqMemoryPoolConfig
{
    KQ_DECLARE_CLASS(kqAliasMemoryPoolConfig, kqMemoryPoolConfig)
    kqAliasMemoryPoolConfig() : kqMemoryPoolConfig("kqAliasMemoryPool") {}
    const char* getDefaultPoolType() const override { return "kqAliasMemoryPool"; }
    // The parent comes first here, while the fixed and segregated versions take it last.
    static kqAliasMemoryPoolConfig* create(int parent, const char* name, size_t size, int32_t alignment,
                                           void* address);
};

class kqFixedMemoryPoolConfig : public kqMemoryPoolConfig
{
    KQ_DECLARE_CLASS(kqFixedMemoryPoolConfig, kqMemoryPoolConfig)
    kqFixedMemoryPoolConfig() : kqMemoryPoolConfig("kqFixedMemoryPool") {}
    const char* getDefaultPoolType() const override { return "kqFixedMemoryPool"; }
    kqResult configure(kqMemoryPool* pool) override;
    // options and elementSize are neighbouring integers, so swapped arguments still compile.
    static kqFixedMemoryPoolConfig* create(const char* name, size_t size, int32_t alignment, uint32_t options,
                                           int32_t elementSize, void* address, int parent);
    int32_t _elementSize = 4;
};

class kqSegregatedMemoryPoolConfig : public kqMemoryPoolConfig
{
    KQ_DECLARE_CLASS(kqSegregatedMemoryPoolConfig, kqMemoryPoolConfig)
    static constexpr int kMaxBins = 20;
    // Plain construction makes the two lists (the meta object constructs them as fields).
    kqSegregatedMemoryPoolConfig();
    // The lists are held by raw pointers, which do not release them on their own.
    ~kqSegregatedMemoryPoolConfig() override;
    const char* getDefaultPoolType() const override { return "kqSegregatedMemoryPool"; }
    kqResult configure(kqMemoryPool* pool) override;
    // binCount is the length of both arrays, as the pointers carry none.
    static kqSegregatedMemoryPoolConfig* create(const char* name, size_t size, int32_t alignment,
                                                uint32_t options, const int* blockSizes,
                                                const int* blockCounts, int binCount, void* address,
                                                int parent);
    // Block size and block count per bin, in bin order.
    kqIntList* _bins = nullptr;
    // Runs parallel to _bins: with 16, 64 there and 100, 50 here, bin 0 has 100 blocks of size 16
    // and bin 1 has 50 of size 64.
    kqIntList* _blocks = nullptr;
};

class kqForkedMemoryPoolConfig : public kqMemoryPoolConfig
{
    KQ_DECLARE_CLASS(kqForkedMemoryPoolConfig, kqMemoryPoolConfig)
    kqForkedMemoryPoolConfig() : kqMemoryPoolConfig("kqForkedMemoryPool") {}
    const char* getDefaultPoolType() const override { return "kqForkedMemoryPool"; }
    kqResult configure(kqMemoryPool* pool) override;
    // Takes no parent; a parent other than the default goes into _parentHandle afterwards.
    static kqForkedMemoryPoolConfig* create(const char* name, size_t size, int32_t alignment,
                                            int32_t smallPoolSize, int32_t forkAllocationSize,
                                            uint32_t options, void* address);
    int32_t _smallPoolSize = 0;
    int32_t _forkAllocationSize = 0;
};

class kqMemoryFrameConfig : public kqObject
{
    KQ_DECLARE_CLASS(kqMemoryFrameConfig, kqObject)
    kqMemoryFrameConfig() = default;
    static kqMemoryFrameConfig* create(int id, const char* poolName, const char* alias);
    static kqMemoryFrameConfig* createShared(int id, int sharedId, const char* alias);

    // -1 names no slot: frames accept ids from 0 up to their slot count.
    int32_t _poolHandle = -1;
    int32_t _sharedHandle = -1;
    kqStringRef _poolName;
    kqStringRef _poolAlias;
};

// Records are made in the Temporary pool; release them with this.
void kqReleaseConfig(kqObject* config);

} // namespace Vyx::Core
