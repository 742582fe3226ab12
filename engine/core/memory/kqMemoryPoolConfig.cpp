/*
 * Turns configuration records into working memory pools and ties pools to the ids of a frame. A
 * record is made by one of the create functions; createMemoryPool then picks a class by name,
 * builds the pool object and hands it to the record's configure. The kind-specific configure
 * functions set what their kind needs while the pool is inactive, then pass on to the base one,
 * which finds a region, applies the options and activates. applyFrameConfigs runs after the pools
 * exist, since it looks them up by name or id. Records keep their strings in platform memory, so
 * code that writes or destroys them opens a kqMemoryPlatformScope.
 */
#include "engine/core/memory/kqMemoryPoolConfig.h"

#include <cstring>

#include "engine/core/memory/kqAliasMemoryPool.h"
#include "engine/core/memory/kqBinMemoryPool.h"
#include "engine/core/memory/kqBlockMemoryPool.h"
#include "engine/core/memory/kqFixedMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqStackMemoryPool.h"
#include "engine/core/memory/kqSystemMemoryPool.h"

namespace Vyx::Core
{

namespace
{
struct PoolClass
{
    const char* name;
    kqMemoryPool* (*make)(kqMemoryPool* holder);
};
// Going through kqNewInPool marks the pool as ending on its last release, which is what lets
// kqReleasePool dispose of it later. Null when the holder has no memory.
template <class T> kqMemoryPool* makePool(kqMemoryPool* holder)
{
    return kqNewInPool<T>(holder);
}
// Both system names build the same concrete class, because files carry the abstract name
// kqSystemMemoryPool. A new pool kind must be entered here before a record can ask for it.
const PoolClass kPoolClasses[] = {
    {"kqHeapMemoryPool", makePool<kqHeapMemoryPool>},
    {"kqSegregatedMemoryPool", makePool<kqSegregatedMemoryPool>},
    {"kqForkedMemoryPool", makePool<kqForkedMemoryPool>},
    {"kqStackMemoryPool", makePool<kqStackMemoryPool>},
    {"kqFixedMemoryPool", makePool<kqFixedMemoryPool>},
    {"kqSystemMemoryPool", makePool<kqOsxSystemMemoryPool>},
    {"kqOsxSystemMemoryPool", makePool<kqOsxSystemMemoryPool>},
    {"kqAliasMemoryPool", makePool<kqAliasMemoryPool>},
    {"kqBlockMemoryPool", makePool<kqBlockMemoryPool>},
    {"kqBidirectionalHeapMemoryPool", makePool<kqBidirectionalHeapMemoryPool>},
    {"kqBidirectionalStackMemoryPool", makePool<kqBidirectionalStackMemoryPool>},
};

// The scope ends on return, so it covers construction only; whoever fills in strings afterwards
// needs a scope of their own.
template <class T> T* makeConfig()
{
    kqMemoryPlatformScope scope; // the record's strings outlive the Temporary pool's users
    return kqNewInPool<T>(kqGetMemoryPool(kqTemporaryPoolId));
}
} // namespace

// The match is exact and case-sensitive; a null or unknown name gives null. The holder supplies
// memory for the pool object only, while the region the pool serves is found later by
// configureBase.
kqMemoryPool* kqCreatePoolByClassName(const char* className, kqMemoryPool* holder)
{
    if (!className)
        return nullptr;
    for (const PoolClass& c : kPoolClasses)
        if (strcmp(c.name, className) == 0)
            return c.make(holder);
    return nullptr;
}

// Destroys the record at once, whatever its reference count. The scope matches the one its strings
// were made under. Null is accepted.
void kqReleaseConfig(kqObject* config)
{
    kqMemoryPlatformScope scope;
    kqDeleteInPool(config);
}

kqMemoryPoolConfig& kqMemoryPoolConfig::set(const char* name, size_t size, int32_t alignment,
                                            uint32_t options, void* address)
{
    kqMemoryPlatformScope scope;
    _name = name;
    _size = size;
    _alignment = alignment;
    _poolOptionFlags = options;
    _address = address;
    return *this;
}

// Prepares the pool but leaves activation to configure, so the pool should still be inactive here.
// Fails on a null pool or when the parent cannot supply the region.
kqResult kqMemoryPoolConfig::configureBase(kqMemoryPool* pool)
{
    if (!pool)
        return kFailure;
    // -1 (never set) means the same as 0: keep the pool's alignment.
    uint32_t alignment = _alignment > 0 ? uint32_t(_alignment) : 0;
    // A given address wins: the parent handle is then not read at all.
    if (_address)
        pool->setMemory(_address, _size);
    else
    {
        // The parent resolves through the calling thread's frames from the top one down.
        int parentId = _parentHandle == -1 ? kqDefaultPoolId : _parentHandle;
        kqMemoryPool* parent = kqGetMemoryPool(parentId);
        if (pool->allocateMemory(parent, _size, alignment) != kSuccess)
            return kFailure;
    }
    pool->setName(_name.c_str());
    if (alignment && !pool->isActive())
        pool->setAlignment(alignment);
    // Every option has an enable and a disable bit. With neither set the pool keeps its own
    // setting; with both, enable wins. For example 9 (1 + 8) turns sentinels on and memory filling
    // off, and leaves locking alone.
    uint32_t o = _poolOptionFlags;
    if ((o & (kSentinelsEnabled | kSentinelsDisabled)) && !pool->isActive())
        pool->setUseSentinels((o & kSentinelsEnabled) != 0);
    if (o & (kFillMemoryEnabled | kFillMemoryDisabled))
        pool->_fillMemory = (o & kFillMemoryEnabled) != 0;
    if (o & (kThreadSafetyEnabled | kThreadSafetyDisabled))
        pool->setLocking((o & kThreadSafetyEnabled) != 0);
    return kSuccess;
}

// Activation comes last because the region, alignment and sentinel choice can't be changed freely
// on an active pool.
kqResult kqMemoryPoolConfig::configure(kqMemoryPool* pool)
{
    if (configureBase(pool) != kSuccess)
        return kFailure;
    return pool->activate();
}

kqResult kqFixedMemoryPoolConfig::configure(kqMemoryPool* pool)
{
    // Any other kind of pool gives null here and simply gets the base set-up. An element size of 0
    // or less keeps the pool's own.
    auto* f = dynamic_cast<kqFixedMemoryPool*>(pool);
    if (f && !f->isActive() && _elementSize > 0)
        f->setElementSize(uint32_t(_elementSize));
    return kqMemoryPoolConfig::configure(pool);
}

// The record owns one reference to each list, dropped in the destructor. Either may be null if
// memory ran out, so the users of the lists test them.
kqSegregatedMemoryPoolConfig::kqSegregatedMemoryPoolConfig()
    : kqMemoryPoolConfig("kqSegregatedMemoryPool"), _bins(kqIntList::instantiateFromPool(nullptr)),
      _blocks(kqIntList::instantiateFromPool(nullptr))
{
}

kqSegregatedMemoryPoolConfig::~kqSegregatedMemoryPoolConfig()
{
    kqReleaseObject(_bins);
    kqReleaseObject(_blocks);
    _bins = _blocks = nullptr;
}

kqResult kqSegregatedMemoryPoolConfig::configure(kqMemoryPool* pool)
{
    auto* s = dynamic_cast<kqSegregatedMemoryPool*>(pool);
    // Bins are set before the base step, so a mismatch such as three sizes with two counts fails
    // before any region is taken. A missing list counts as empty.
    if (s && !s->isActive())
    {
        // A record read from a file may hold lists of different lengths: each bin needs both.
        int n = _bins ? _bins->getCount() : 0;
        if ((_blocks ? _blocks->getCount() : 0) != n ||
            s->setBins(n ? _bins->data() : nullptr, n ? _blocks->data() : nullptr, n) != kSuccess)
            return kFailure;
    }
    return kqMemoryPoolConfig::configure(pool);
}

kqResult kqForkedMemoryPoolConfig::configure(kqMemoryPool* pool)
{
    auto* f = dynamic_cast<kqForkedMemoryPool*>(pool);
    // The signs are tested before the casts: -1 would otherwise become 4294967295 bytes.
    if (f && (_smallPoolSize < 0 || _forkAllocationSize < 0 ||
              f->setSmallPool(uint32_t(_smallPoolSize), uint32_t(_forkAllocationSize)) != kSuccess))
        return kFailure;
    return kqMemoryPoolConfig::configure(pool);
}

kqAliasMemoryPoolConfig* kqAliasMemoryPoolConfig::create(int parent, const char* name, size_t size,
                                                         int32_t alignment, void* address)
{
    auto* c = makeConfig<kqAliasMemoryPoolConfig>();
    if (c)
    {
        // Options of 0 leave every setting of the pool as it is.
        c->set(name, size, alignment, 0, address);
        c->_parentHandle = parent;
    }
    return c;
}

kqFixedMemoryPoolConfig* kqFixedMemoryPoolConfig::create(const char* name, size_t size, int32_t alignment,
                                                         uint32_t options, int32_t elementSize, void* address,
                                                         int parent)
{
    auto* c = makeConfig<kqFixedMemoryPoolConfig>();
    if (c)
    {
        c->set(name, size, alignment, options, address);
        c->_elementSize = elementSize;
        c->_parentHandle = parent;
    }
    return c;
}

kqSegregatedMemoryPoolConfig* kqSegregatedMemoryPoolConfig::create(const char* name, size_t size,
                                                                   int32_t alignment, uint32_t options,
                                                                   const int* blockSizes,
                                                                   const int* blockCounts, int binCount,
                                                                   void* address, int parent)
{
    // Checked before a record exists, so there is nothing to undo. Both arrays must hold binCount
    // entries.
    if (binCount < 0 || binCount > kMaxBins)
        return nullptr;
    auto* c = makeConfig<kqSegregatedMemoryPoolConfig>();
    if (c)
    {
        c->set(name, size, alignment, options, address);
        kqMemoryPlatformScope scope; // with the record's strings
        bool made = c->_bins && c->_blocks;
        // Sizes and counts go in as pairs, and the first failed append ends the loop; the record
        // is then dropped whole rather than returned with fewer bins.
        for (int i = 0; made && i < binCount; ++i)
            made = c->_bins->append(blockSizes[i]) == kSuccess && c->_blocks->append(blockCounts[i]) == kSuccess;
        if (!made)
        {
            kqReleaseConfig(c);
            return nullptr;
        }
        c->_parentHandle = parent;
    }
    return c;
}

kqForkedMemoryPoolConfig* kqForkedMemoryPoolConfig::create(const char* name, size_t size, int32_t alignment,
                                                           int32_t smallPoolSize, int32_t forkAllocationSize,
                                                           uint32_t options, void* address)
{
    auto* c = makeConfig<kqForkedMemoryPoolConfig>();
    if (c)
    {
        c->set(name, size, alignment, options, address);
        c->_smallPoolSize = smallPoolSize;
        c->_forkAllocationSize = forkAllocationSize;
    }
    return c;
}

kqMemoryFrameConfig* kqMemoryFrameConfig::create(int id, const char* poolName, const char* alias)
{
    auto* c = makeConfig<kqMemoryFrameConfig>();
    if (c)
    {
        kqMemoryPlatformScope scope;
        c->_poolHandle = id;
        c->_poolName = poolName;
        c->_poolAlias = alias;
    }
    return c;
}

// Names the pool by id instead of by name: a _sharedHandle other than -1 makes applyFrameConfigs
// skip the name search.
kqMemoryFrameConfig* kqMemoryFrameConfig::createShared(int id, int sharedId, const char* alias)
{
    auto* c = makeConfig<kqMemoryFrameConfig>();
    if (c)
    {
        kqMemoryPlatformScope scope;
        c->_poolHandle = id;
        c->_sharedHandle = sharedId;
        c->_poolAlias = alias;
    }
    return c;
}

// ---- the context's configuration operations ----------------------------------------------

kqResult kqMemoryContext::createMemoryPool(kqMemoryPool** out, kqMemoryPoolConfig* config)
{
    // Cleared first, so the caller sees null on every failure.
    if (out)
        *out = nullptr;
    if (!config)
        return kFailure;
    const char* type = config->_poolType.c_str();
    if (!type || !*type)
        type = config->getDefaultPoolType();
    // The pool object itself lives in the Default pool, even when its region comes from another
    // parent.
    kqMemoryPool* pool = kqCreatePoolByClassName(type, kqGetMemoryPool(kqDefaultPoolId));
    if (!pool)
        return kFailure;
    if (config->configure(pool) != kSuccess)
    {
        kqReleasePool(pool);
        return kFailure;
    }
    if (out)
        *out = pool;
    return kSuccess;
}

void kqMemoryContext::releaseMemoryPool(kqMemoryPool* pool)
{
    kqReleasePool(pool);
}

// A failing record doesn't stop the rest, but makes the result kFailure. Successes are packed
// together, so indexes may differ from those of configs: if the second of three fails, created[1]
// comes from configs[2] and the count is 2.
kqResult kqMemoryContext::createMemoryPools(kqMemoryPool** created, int capacity, int* createdCount,
                                            kqMemoryPoolConfig* const* configs, int count)
{
    int made = 0;
    kqResult r = kSuccess;
    for (int i = 0; i < count; ++i)
    {
        kqMemoryPool* p = nullptr;
        if (createMemoryPool(&p, configs[i]) != kSuccess)
        {
            r = kFailure;
            continue;
        }
        if (made < capacity)
            created[made++] = p;
    }
    if (createdCount)
        *createdCount = made;
    return r;
}

kqResult kqMemoryContext::applyFrameConfigs(kqMemoryFrameConfig* const* configs, int count,
                                            kqMemoryPool* const* createdPools, int createdCount)
{
    for (int i = 0; i < count; ++i)
    {
        kqMemoryFrameConfig* c = configs[i];
        const char* poolName = c->_poolName.c_str();
        // A record without a shared id must name its pool. Records before this one have already
        // been applied.
        if (c->_sharedHandle == -1 && (!poolName || !*poolName))
            return kFailure;
        kqMemoryPool* pool = nullptr;
        if (c->_sharedHandle == -1)
        {
            // The pools just created are searched before the context's table, so they win over an
            // older pool of the same name.
            for (int k = 0; k < createdCount && !pool; ++k)
                if (createdPools[k] && createdPools[k]->getName() &&
                    strcmp(createdPools[k]->getName(), poolName) == 0)
                    pool = createdPools[k];
            // The lock is held for the table search only and is released before setFramePoolAlias
            // is called.
            kqContextLockGuard guard(_lock, false);
            for (uint32_t k = 0; k < tableCapacity() && !pool; ++k)
            {
                kqMemoryPool* p = tableAt(k);
                if (p && p->getName() && strcmp(p->getName(), poolName) == 0)
                    pool = p;
            }
        }
        else
            pool = getPoolById(c->_sharedHandle);
        const char* alias = c->_poolAlias.c_str();
        // Without an alias, handles up to 36 take the name of their id and higher ones the pool's
        // name: handle 40 on a pool named "Level" gets "Level", or an empty alias if no pool was
        // found.
        if (!alias || !*alias)
            alias =
                c->_poolHandle <= 36 ? kqGetMemoryPoolIdName(c->_poolHandle) : (pool ? pool->getName() : "");
        setFramePoolAlias(c->_poolHandle, pool, alias, -1);
    }
    return kSuccess;
}

} // namespace Vyx::Core
