#include "engine/core/memory/kqMemoryContext.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqFixedMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryHooks.h"
#include "engine/core/memory/kqMemoryLists.h"
#include "engine/core/memory/kqPlatformBlock.h"
#include "engine/core/memory/kqStackMemoryPool.h"
#include "engine/core/memory/kqSystemMemoryPool.h"
#include "engine/core/system/kqReadWriteLock.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqThreadManager.h"

namespace Vyx::Core
{

namespace
{
constexpr const char* kIdNames[kqBuiltinPoolIdCount] = {
    "Bootstrap",     "System",     "Static",  "MetaData",     "String",    "Kernel",        "Default",
    "Current",       "Fast",       "AGP",     "VRAM",         "Auxiliary", "VisualContext", "Actor",
    "AnimationData", "Geometry",   "Vertex",  "VertexObject", "Image",     "ImageObject",   "Attribute",
    "Node",          "Audio",      "Video",   "Temporary",    "DMA",       "Shader",        "RenderList",
    "Texture",       "DriverData", "Handles", "List",         "Exporter",  "Optimizer",     "Network",
    "VRAMTopDown",   "DotNet"};

std::atomic<kqMemoryContext*> g_context{nullptr};
std::atomic<uint64_t> g_epochs{0};
// Held by an ending thread while it leaves the context's lists, by the context's deactivation
// (which drops the lock and the lists the ending thread would use) and around the context's
// destruction: a thread may end while the context shuts down.
std::mutex g_threadEndLock;

// The calling thread's frame manager, valid for one activation of one context.
struct ThreadCache
{
    uint64_t epoch = 0;
    kqMemoryPoolFrameManager* manager = nullptr;
    ~ThreadCache()
    {
        uint64_t was = epoch;
        // Forgotten first: what the ending releases may still allocate on this thread.
        epoch = 0;
        manager = nullptr;
        if (!was)
            return;
        std::lock_guard<std::mutex> ending(g_threadEndLock);
        kqMemoryContext* c = g_context.load(std::memory_order_acquire);
        if (c && was == c->getEpoch())
            c->leaveLists(kqCurrentThreadToken());
    }
};
thread_local ThreadCache t_cache;

// Every change of any context's pool table or pool lists (registration, activation) moves
// this on; a thread's lookup answers stay good while it stands still. It starts at 1 so
// that an empty cache never matches.
void tableChanged()
{
    gMemoryTableGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// The calling thread's last ID, index and owner answers (trivial, so no TLS wrapper is called).
// The owner comes with its own range and the ranges of the pools searched before it that
// overlap its own (pools whose regions are blocks of it): an address in one of them is not
// its to answer. The owner itself is never read again: another thread may destroy it.
struct LookupCache
{
    uint64_t idGeneration;
    int32_t id;
    kqMemoryPool* atId;
    uint64_t indexGeneration;
    int32_t index;
    kqMemoryPool* atIndex;
    uint64_t ownerGeneration;
    kqMemoryPool* owner;
    uintptr_t ownerLow, ownerHigh;
    int32_t holeCount;
    uintptr_t holes[2 * kqOwnerCacheHoles]; // [low, high) pairs
};

bool outsideHoles(const LookupCache& cache, uintptr_t a)
{
    for (int32_t i = 0; i < cache.holeCount; ++i)
        if (a >= cache.holes[2 * i] && a < cache.holes[2 * i + 1])
            return false;
    return true;
}
thread_local LookupCache t_lookup{};

uint64_t tableGeneration()
{
    return kqMemoryTableGeneration();
}
} // namespace

std::atomic<uint64_t> gMemoryTableGeneration{1};

void kqMemoryFramesChanged()
{
    tableChanged();
}

namespace
{

bool sameText(const char* a, const char* b)
{
    return a && b && strcmp(a, b) == 0;
}
} // namespace

kqMemoryParameters& kqGetMemoryParameters()
{
    static kqMemoryParameters p;
    return p;
}

const char* kqGetMemoryPoolIdName(int id)
{
    return id >= 0 && id < kqBuiltinPoolIdCount ? kIdNames[id] : nullptr;
}

// ---- context life ------------------------------------------------------------------------

kqMemoryContext* kqMemoryContext::get()
{
    return g_context;
}

kqMemoryContext* kqMemoryContext::create()
{
    if (kqMemoryContext* c = get())
        return c;
    kqMemoryContext* c = kqNewInPool<kqMemoryContext>(nullptr);
    g_context.store(c, std::memory_order_release);
    return c;
}

void kqMemoryContext::destroy()
{
    kqMemoryContext* c = get();
    if (!c)
        return;
    if (c->_active)
        c->deactivate();
    c->destroyBootstrapPools();
    kqRestoreObjectHooks();
    {
        std::lock_guard<std::mutex> ending(g_threadEndLock);
        g_context = nullptr;
    }
    kqDeleteInPool(c);
}

kqResult kqMemoryContext::startUp()
{
    kqMemoryContext* c = create();
    if (!c || c->_active)
        return kFailure;
    if (!kqGetMemorySettings().failureCallback)
    {
        kqGetMemorySettings().failureCallback = kqDefaultAllocationFailureHandler;
        c->_installedFailureHandler = true;
    }
    if (c->createBootstrapPools() != kSuccess || c->activate() != kSuccess ||
        c->pushDefaultFrame() != kSuccess)
    {
        destroy();
        return kFailure;
    }
    return kSuccess;
}

void kqMemoryContext::shutDown()
{
    kqMemoryContext* c = get();
    if (c && c->_installedFailureHandler &&
        kqGetMemorySettings().failureCallback == kqDefaultAllocationFailureHandler)
        kqGetMemorySettings().failureCallback = nullptr;
    destroy();
}

kqMemoryContext::~kqMemoryContext()
{
    kqMemoryContext* self = this;
    g_context.compare_exchange_strong(self, nullptr);
}

kqResult kqMemoryContext::createBootstrapPools()
{
    if (_initialSystemPool)
        return kFailure;
    const kqMemoryParameters& p = kqGetMemoryParameters();
    kqSystemMemoryPool* system = kqSystemMemoryPool::create(nullptr);
    if (!system)
        return kFailure;
    _initialSystemPool = system;
    system->_poolIndex = 1;
    if (system->activate() != kSuccess)
        return kFailure;
    auto make = [&](kqMemoryPool*& slot, bool stack, int index, size_t size)
    {
        kqMemoryPool* pool = stack ? static_cast<kqMemoryPool*>(kqNewInPool<kqStackMemoryPool>(nullptr))
                                   : static_cast<kqMemoryPool*>(kqNewInPool<kqHeapMemoryPool>(nullptr));
        if (!pool)
            return false;
        if (stack)
            static_cast<kqStackMemoryPool*>(pool)->setTrackAllocations(false);
        slot = pool;
        pool->_poolIndex = index;
        return pool->allocateMemory(system, size, 0) == kSuccess && pool->activate() == kSuccess;
    };
    if (!make(_bootstrapPool, p.stackBootstrapPools, 0, p.bootstrapPoolSize) ||
        !make(_staticPool, false, 2, p.staticPoolSize) ||
        !make(_stringPool, p.stackBootstrapPools, 3, p.stringPoolSize))
        return kFailure;
    return kSuccess;
}

kqResult kqMemoryContext::destroyBootstrapPools()
{
    kqMemoryPool** order[] = {&_stringPool, &_staticPool, &_bootstrapPool, &_initialSystemPool};
    for (kqMemoryPool** slot : order)
    {
        // Stopped while the context still answers for its blocks, then out of the slot before
        // its object is destroyed: the free of that object asks the slots again.
        kqMemoryPool* pool = *slot;
        if (pool && pool->isActive())
            pool->deactivate();
        *slot = nullptr;
        kqReleasePool(pool);
    }
    return kSuccess;
}

// ---- the context's lists ------------------------------------------------------------------
//
// Allocating or freeing asks the context which pool owns an address, under its read lock; so
// a list's bigger block is made before the write lock is taken, swapped in under it, and the
// block it replaced is freed after it (one growth at a time). The blocks are the Bootstrap
// pool's and are marked as not owned by the lists, which never resize or free them themselves.

namespace
{
struct ListBlock
{
    void* block = nullptr;
    int32_t capacity = 0;
    int32_t elementSize = 0;
};

bool makeBlock(ListBlock& b, kqMemoryPool* pool, int32_t capacity, int32_t elementSize)
{
    size_t bytes = size_t(capacity) * size_t(elementSize);
    b.block = kqAllocateObjectMemory(pool, bytes);
    if (!b.block)
        return false;
    memset(b.block, 0, bytes);
    b.capacity = capacity;
    b.elementSize = elementSize;
    return true;
}

void freeBlock(ListBlock& b, kqMemoryPool* pool)
{
    if (b.block)
        kqMemoryPool::free(pool, b.block);
    b = ListBlock{};
}

// Under the write lock: the list's elements move into the block, which takes the list's
// place; the list's old block is handed back in it. The count stays.
void swapIn(kqDataList* list, ListBlock& b)
{
    void* old = list->_data._block;
    int32_t oldCapacity = list->_capacity;
    if (old)
        memcpy(b.block, old, size_t(std::min(oldCapacity, b.capacity)) * size_t(b.elementSize));
    list->_data._block = b.block;
    list->_data._size = uint32_t(size_t(b.capacity) * size_t(b.elementSize));
    list->_data._properties |= kqMemoryRefValue::kNotOwned;
    list->_capacity = b.capacity;
    b.block = old;
    b.capacity = oldCapacity;
}

// The same for the token array beside the thread list.
void swapIn(const void**& array, int32_t& capacity, ListBlock& b)
{
    if (array)
        memcpy(b.block, static_cast<void*>(array), size_t(std::min(capacity, b.capacity)) * sizeof(void*));
    void* old = static_cast<void*>(array);
    int32_t oldCapacity = capacity;
    array = static_cast<const void**>(b.block);
    capacity = b.capacity;
    b.block = old;
    b.capacity = oldCapacity;
}

// A list's block back to its pool, its slots dropped without touching what they held.
void takeBlock(kqDataList* list, kqMemoryPool* pool)
{
    if (!list)
        return;
    ListBlock b{list->_data._block, list->_capacity, 1};
    list->_data._block = nullptr;
    list->_data._size = 0;
    list->_data._properties &= ~kqMemoryRefValue::kNotOwned;
    list->_count = list->_capacity = 0;
    freeBlock(b, pool);
}

// A thread entry records the thread's object without a reference: an owner's release of a
// running thread must still stop it and wait for it, and the last release must never move
// onto the ending thread after its done signal. The object empties its entry when destroyed.
void recordThread(kqThreadList* list, kqThread* thread)
{
    list->data()[list->_count++] = thread;
}

int32_t grownCapacity(int32_t old)
{
    return std::max<int32_t>(4, std::min(old * 2, old + 1024));
}
} // namespace

uint32_t kqMemoryContext::tableCapacity() const
{
    return _memoryPoolList ? uint32_t(_memoryPoolList->_count) : 0;
}
kqMemoryPool* kqMemoryContext::tableAt(uint32_t index) const
{
    return (*_memoryPoolList)[int32_t(index)];
}
kqMemoryPool* kqMemoryContext::orderedAt(uint32_t index) const
{
    return static_cast<kqMemoryPool*>((*_orderedMemoryPoolList)[int32_t(index)]);
}
kqMemoryPool* kqMemoryContext::aliasAt(uint32_t index) const
{
    return static_cast<kqMemoryPool*>((*_aliasMemoryPoolList)[int32_t(index)]);
}
uint32_t kqMemoryContext::orderedCount() const
{
    return _orderedMemoryPoolList ? uint32_t(_orderedMemoryPoolList->_count) : 0;
}
uint32_t kqMemoryContext::aliasCount() const
{
    return _aliasMemoryPoolList ? uint32_t(_aliasMemoryPoolList->_count) : 0;
}

// The pool table (128 slots, chained in ascending order), the two pool lists (128 each) and
// the manager, thread and token lists (256 each), all in the Bootstrap pool.
kqResult kqMemoryContext::makeLists()
{
    kqMemoryPool* b = _bootstrapPool;
    _memoryPoolList = kqNewInPool<kqMemoryPoolHandlePool>(b);
    if (_memoryPoolList)
        _memoryPoolList->_handleList = kqNewInPool<kqUnsignedShortList>(b);
    _orderedMemoryPoolList = kqNewInPool<kqNonRefCountedMemoryPoolList>(b);
    _aliasMemoryPoolList = kqNewInPool<kqNonRefCountedMemoryPoolList>(b);
    _frameManagerList = kqNewInPool<kqMemoryPoolFrameManagerList>(b);
    _frameManagerThreadList = kqNewInPool<kqThreadList>(b);
    if (!_memoryPoolList || !_memoryPoolList->_handleList || !_orderedMemoryPoolList || !_aliasMemoryPoolList ||
        !_frameManagerList || !_frameManagerThreadList)
        return kFailure;
    struct
    {
        kqDataList* list;
        int32_t capacity, elementSize;
    } wanted[] = {{_memoryPoolList, 128, int32_t(sizeof(kqMemoryPool*))},
                  {_memoryPoolList->_handleList, 128, int32_t(sizeof(uint16_t))},
                  {_orderedMemoryPoolList, 128, int32_t(sizeof(kqObject*))},
                  {_aliasMemoryPoolList, 128, int32_t(sizeof(kqObject*))},
                  {_frameManagerList, 256, int32_t(sizeof(void*))},
                  {_frameManagerThreadList, 256, int32_t(sizeof(void*))}};
    for (const auto& w : wanted)
    {
        ListBlock block;
        if (!makeBlock(block, b, w.capacity, w.elementSize))
            return kFailure;
        swapIn(w.list, block);
    }
    ListBlock tokens;
    int32_t tokenCapacity = 0;
    if (!makeBlock(tokens, b, 256, int32_t(sizeof(void*))))
        return kFailure;
    swapIn(_threadTokens, tokenCapacity, tokens);
    // The table's slots all exist; the free chain runs through them in ascending order.
    _memoryPoolList->_count = _memoryPoolList->_capacity;
    _memoryPoolList->_handleList->_count = _memoryPoolList->_count;
    for (int32_t i = 0; i < _memoryPoolList->_count; ++i)
        (*_memoryPoolList->_handleList)[i] = uint16_t(i + 1 < _memoryPoolList->_count ? i + 1 : 0xFFFF);
    _memoryPoolList->_freeHandle = 0;
    return kSuccess;
}

// Every list and its block; what the lists held was let go before.
void kqMemoryContext::dropLists()
{
    kqMemoryPool* b = _bootstrapPool;
    if (_memoryPoolList)
        takeBlock(_memoryPoolList->_handleList, b);
    kqDataList* lists[] = {_memoryPoolList,   _orderedMemoryPoolList,  _aliasMemoryPoolList,
                           _frameManagerList, _frameManagerThreadList};
    for (kqDataList* list : lists)
        takeBlock(list, b);
    if (_memoryPoolList)
    {
        kqDeleteInPool(_memoryPoolList->_handleList);
        _memoryPoolList->_handleList = nullptr;
    }
    kqDeleteInPool(_memoryPoolList);
    kqDeleteInPool(_orderedMemoryPoolList);
    kqDeleteInPool(_aliasMemoryPoolList);
    kqDeleteInPool(_frameManagerList);
    kqDeleteInPool(_frameManagerThreadList);
    _memoryPoolList = nullptr;
    _orderedMemoryPoolList = _aliasMemoryPoolList = nullptr;
    _frameManagerList = nullptr;
    _frameManagerThreadList = nullptr;
    if (_threadTokens)
        kqMemoryPool::free(b, static_cast<void*>(_threadTokens));
    _threadTokens = nullptr;
}

// Room for one more registration: a full table (no free slot) grows by the smaller of its
// size and 1,024 slots, a full pool list by the same rule.
kqResult kqMemoryContext::growPoolLists(bool alias)
{
    std::lock_guard<std::mutex> growing(_growLock);
    kqDataList* list = alias ? _aliasMemoryPoolList : _orderedMemoryPoolList;
    int32_t tableWanted = 0, listWanted = 0;
    {
        kqContextLockGuard guard(_lock, false);
        if (_memoryPoolList->_freeHandle == kqHandlePool::kEndOfChain)
        {
            if (_memoryPoolList->_count >= kqHandlePool::kMaxElements)
                return kFailure; // every index is taken
            tableWanted = std::min(grownCapacity(_memoryPoolList->_count), kqHandlePool::kMaxElements);
        }
        if (list->_count == list->_capacity)
            listWanted = grownCapacity(list->_capacity);
    }
    kqMemoryPool* b = _bootstrapPool;
    ListBlock table, chain, entries;
    bool made = (!tableWanted || (makeBlock(table, b, tableWanted, int32_t(sizeof(kqMemoryPool*))) &&
                                  makeBlock(chain, b, tableWanted, int32_t(sizeof(uint16_t))))) &&
                (!listWanted || makeBlock(entries, b, listWanted, int32_t(sizeof(kqObject*))));
    if (made)
    {
        kqContextLockGuard guard(_lock, true);
        kqMemoryPoolHandlePool* t = _memoryPoolList;
        if (table.block && t->_freeHandle == kqHandlePool::kEndOfChain && t->_count < table.capacity)
        {
            int32_t old = t->_count;
            swapIn(t, table);
            swapIn(t->_handleList, chain);
            t->_count = t->_handleList->_count = t->_capacity;
            for (int32_t i = old; i < t->_count; ++i)
                (*t->_handleList)[i] = uint16_t(i + 1 < t->_count ? i + 1 : kqHandlePool::kEndOfChain);
            t->_freeHandle = old;
        }
        if (entries.block && list->_capacity < entries.capacity)
            swapIn(list, entries);
    }
    for (ListBlock* block : {&table, &chain, &entries})
        freeBlock(*block, b);
    return made ? kSuccess : kFailure;
}

// Room for one more thread: the manager, thread and token lists grow together.
kqResult kqMemoryContext::growManagerLists()
{
    std::lock_guard<std::mutex> growing(_growLock);
    int32_t wanted;
    {
        kqContextLockGuard guard(_lock, false);
        // Another thread may have grown the lists while this one waited.
        if (_frameManagerList->_count < _frameManagerList->_capacity)
            return kSuccess;
        wanted = grownCapacity(_frameManagerList->_capacity);
    }
    kqMemoryPool* b = _bootstrapPool;
    ListBlock managers, threads, tokens;
    bool made = makeBlock(managers, b, wanted, int32_t(sizeof(void*))) &&
                makeBlock(threads, b, wanted, int32_t(sizeof(void*))) &&
                makeBlock(tokens, b, wanted, int32_t(sizeof(void*)));
    if (made)
    {
        kqContextLockGuard guard(_lock, true);
        if (_frameManagerList->_capacity < wanted)
        {
            int32_t tokenCapacity = _frameManagerList->_capacity;
            swapIn(_frameManagerList, managers);
            swapIn(_frameManagerThreadList, threads);
            swapIn(_threadTokens, tokenCapacity, tokens);
        }
    }
    for (ListBlock* block : {&managers, &threads, &tokens})
        freeBlock(*block, b);
    return made ? kSuccess : kFailure;
}

kqResult kqMemoryContext::activate()
{
    if (_active || !_bootstrapPool)
        return kFailure;
    kqLastingPool(); // made before activation, so it never enters the table
    if (makeLists() != kSuccess)
    {
        dropLists();
        return kFailure;
    }
    auto* manager = kqMemoryPoolFrameManager::create(_bootstrapPool);
    kqMemoryPoolFrame* frame = kqMemoryPoolFrame::create(_bootstrapPool, _maxPoolHandleValue);
    if (!manager || !frame || manager->push(frame) != kSuccess)
    {
        kqDeleteInPool(frame);
        kqDeleteInPool(manager);
        dropLists();
        return kFailure;
    }
    // Room for 256 entries was made above: neither list grows here. The list holds the
    // manager's one reference.
    _frameManagerList->append(manager);
    manager->release();
    recordThread(_frameManagerThreadList, kqThread::getCurrentObject());
    _threadTokens[0] = kqCurrentThreadToken();

    _epoch = ++g_epochs;
    tableChanged();
    // Pools are found by address from every thread while others register theirs: the lock
    // is there unless the host switches thread safety off.
    replaceLock(kqDefaultContextReaders);
    _active = true; // registration below needs it
    for (kqMemoryPool* p : {_bootstrapPool, _initialSystemPool, _staticPool, _stringPool})
        registerPool(p);
    frame->set(1, _initialSystemPool, "System");
    frame->set(0, _bootstrapPool, "Bootstrap");
    frame->set(3, _bootstrapPool, "MetaData");
    frame->set(2, _staticPool, "Static");
    frame->set(4, _stringPool, "String");
    bool autoLock = kqGetMemorySettings().poolOptions & kAutoLock;
    bool started = kqGetMemorySettings().started;
    kqGetMemorySettings().started = true; // the Static pool always gets its lock
    if (autoLock)
        for (kqMemoryPool* p : {_initialSystemPool, _stringPool})
            p->setLocking(true);
    _staticPool->setLocking(true);
    // Every thread's `new` of an engine object, and the context's own lists, take Bootstrap
    // blocks: it is locked as the Static pool is.
    _bootstrapPool->setLocking(true);
    kqGetMemorySettings().started = started;
    _initialSystemPool->setName("System");
    _bootstrapPool->setName("Bootstrap");
    _staticPool->setName("Static");
    _stringPool->setName("String");
    t_cache.epoch = _epoch;
    t_cache.manager = manager;
    // From here objects made through meta objects live in the context's pools.
    kqInstallContextObjectHooks();
    return kSuccess;
}

kqResult kqMemoryContext::pushDefaultFrame()
{
    if (!_active)
        return kFailure;
    kqMemoryPoolFrame* frame = kqMemoryPoolFrame::create(_bootstrapPool, _maxPoolHandleValue);
    if (!frame || pushMemoryPoolFrame(frame) != kSuccess)
        return kFailure;
    const kqMemoryParameters& p = kqGetMemoryParameters();
    if (p.defaultPoolChoice == kqOwnDefaultPoolChoice)
    {
        const char* cls = p.defaultPoolClass && *p.defaultPoolClass ? p.defaultPoolClass : "kqHeapMemoryPool";
        kqMemoryPool* def = kqCreatePoolByClassName(cls, _bootstrapPool);
        if (!def)
            return kFailure;
        def->setName("Default");
        if (def->allocateMemory(getPoolById(1), p.defaultPoolSize, 0) != kSuccess ||
            def->activate() != kSuccess)
        {
            kqReleasePool(def);
            return kFailure;
        }
        // Every thread of the engine allocates through the default helpers: the Default pool
        // is always thread-safe, as the platform allocator it replaces was.
        bool started = kqGetMemorySettings().started;
        kqGetMemorySettings().started = true;
        def->setLocking(true);
        kqGetMemorySettings().started = started;
        frame->set(kqDefaultPoolId, def, "Default");
        _created[_createdCount++] = def;
    }
    else
    {
        frame->set(kqDefaultPoolId, getPoolById(p.defaultPoolChoice),
                   kqGetMemoryPoolIdName(p.defaultPoolChoice));
    }
    kqMemoryPool* def = getPoolById(kqDefaultPoolId);
    for (int id = 7; id < kqBuiltinPoolIdCount; ++id)
    {
        if (id == 8 || id == 9 || id == 10 || id == 11 || id == 35)
            continue;
        if (p.ownSystemPools)
        {
            kqSystemMemoryPool* own = kqSystemMemoryPool::create(_bootstrapPool);
            if (!own || own->activate() != kSuccess)
            {
                kqReleasePool(own);
                return kFailure;
            }
            own->setName(kIdNames[id]);
            frame->set(id, own, kIdNames[id]);
            _created[_createdCount++] = own;
        }
        else
        {
            frame->set(id, def, kIdNames[id]);
        }
    }
    // Threads that start from now on begin with the start-up mapping.
    return captureDefaultFrameManager();
}

kqResult kqMemoryContext::deactivate()
{
    std::lock_guard<std::mutex> ending(g_threadEndLock);
    if (!_active)
        return kFailure;
    // Objects made from now on come from the allocation helpers again.
    kqRestoreObjectHooks();
    replaceLock(0);
    for (kqMemoryPool* p : {_initialSystemPool, _bootstrapPool, _staticPool, _stringPool})
        if (p)
            p->setName(nullptr);
    // The managers and threads leave their lists first and are let go outside the lock:
    // releasing a manager's strings takes the string pool's lock, which frees through the context.
    int32_t entries = 0;
    {
        kqContextLockGuard guard(_lock, true);
        entries = _frameManagerList->_count;
        _frameManagerList->_count = 0;
        _frameManagerThreadList->_count = 0;
    }
    for (int32_t i = 0; i < entries; ++i)
    {
        kqMemoryPoolFrameManager* m = _frameManagerList->data()[i];
        _frameManagerList->data()[i] = nullptr;
        _frameManagerThreadList->data()[i] = nullptr;
        kqContainerRelease(m); // the list's one reference
    }
    for (uint32_t i = 0; i < orderedCount(); ++i)
        orderedAt(i)->setLocking(false);
    for (uint32_t i = 0; i < aliasCount(); ++i)
        aliasAt(i)->setLocking(false);
    kqReleaseObject(_defaultFrameManager);
    _defaultFrameManager = nullptr;
    // Pools the default frame made (the Default pool, own system pools) go with it.
    for (int k = 0; k < _createdCount; ++k)
        kqReleasePool(_created[k]);
    _createdCount = 0;
    _active = false;
    _epoch = 0;
    tableChanged();
    t_cache.epoch = 0;
    t_cache.manager = nullptr;
    dropLists();
    // Built-in pools keep their indexes 0 to 3 for the fixed mapping.
    return kSuccess;
}

kqResult kqMemoryContext::setThreadSafety(int readers)
{
    if (!kqGetMemorySettings().started)
        return kFailure;
    return replaceLock(readers);
}

kqResult kqMemoryContext::replaceLock(int readers)
{
    kqReadWriteLock* made = nullptr;
    if (readers > 0)
    {
        kqMemoryPlatformScope scope; // the lock outlives every pool it guards
        made = kqNewInPool<kqReadWriteLock>(nullptr);
        if (!made)
            return kFailure;
        made->_maxReaders = readers;
        if (made->activate() != kSuccess)
        {
            kqDeleteInPool(made);
            return kFailure;
        }
    }
    kqReadWriteLock* old = _lock;
    _lock = made;
    kqDeleteInPool(old);
    return kSuccess;
}

kqContextLockGuard::kqContextLockGuard(kqReadWriteLock* l, bool w) : lock(l), write(w)
{
    if (lock)
        write ? lock->lockWrite() : lock->lockRead();
}
kqContextLockGuard::~kqContextLockGuard()
{
    if (lock)
        write ? lock->unlockWrite() : lock->unlockRead();
}

// ---- registration ------------------------------------------------------------------------

kqResult kqMemoryContext::registerPool(kqMemoryPool* pool)
{
    if (!_active || !pool)
        return kFailure;
    bool isAlias = pool->isAliasPool();
    kqNonRefCountedMemoryPoolList* list = isAlias ? _aliasMemoryPoolList : _orderedMemoryPoolList;
    for (;;)
    {
        {
            kqContextLockGuard guard(_lock, true);
            kqMemoryPoolHandlePool* table = _memoryPoolList;
            if (table->_freeHandle != kqHandlePool::kEndOfChain && list->_count < list->_capacity)
            {
                tableChanged();
                int32_t slot = table->_freeHandle;
                table->_freeHandle = (*table->_handleList)[slot];
                (*table)[slot] = pool;
                pool->_poolIndex = slot;
                // Room was checked: neither list grows under the lock.
                if (!isAlias && pool->hasAddressRange())
                    list->insertAt(0, pool);
                else
                    list->insertAt(list->_count, pool);
                return kSuccess;
            }
        }
        if (growPoolLists(isAlias) != kSuccess)
            return kFailure;
    }
}

namespace
{
void removeFromList(kqNonRefCountedMemoryPoolList* list, kqMemoryPool* pool)
{
    for (int32_t i = 0; i < list->_count; ++i)
        if ((*list)[i] == pool)
        {
            list->kqDataList::remove(i, 1, int32_t(sizeof(kqObject*)));
            (*list)[list->_count] = nullptr;
            return;
        }
}
} // namespace

kqResult kqMemoryContext::unregisterPool(kqMemoryPool* pool)
{
    if (!_active || !pool)
        return kFailure;
    kqContextLockGuard guard(_lock, true);
    tableChanged();
    removeFromList(_orderedMemoryPoolList, pool);
    removeFromList(_aliasMemoryPoolList, pool);
    int32_t i = pool->_poolIndex;
    kqMemoryPoolHandlePool* table = _memoryPoolList;
    if (i >= 0 && i < table->_count && (*table)[i] == pool)
    {
        (*table)[i] = nullptr;
        (*table->_handleList)[i] = uint16_t(table->_freeHandle);
        table->_freeHandle = i;
    }
    // The built-in pools keep their fixed indexes.
    if (pool != _bootstrapPool && pool != _initialSystemPool && pool != _staticPool && pool != _stringPool)
        pool->_poolIndex = -1;
    return kSuccess;
}

// ---- lookup ------------------------------------------------------------------------------

kqMemoryPool* kqMemoryContext::fixedPool(int id) const
{
    switch (id)
    {
    case 1:
        return _initialSystemPool;
    case 2:
        return _staticPool;
    case 4:
        return _stringPool;
    default:
        return _bootstrapPool;
    }
}

kqMemoryPool* kqMemoryContext::fixedPoolByIndex(int index) const
{
    switch (index)
    {
    case 1:
        return _initialSystemPool;
    case 2:
        return _staticPool;
    case 3:
        return _stringPool;
    default:
        return _bootstrapPool;
    }
}

kqMemoryPoolFrameManager* kqMemoryContext::getFrameManager()
{
    if (!_active)
        return _defaultFrameManager;
    if (t_cache.epoch == _epoch && t_cache.manager)
        return t_cache.manager;
    return slowFrameManager();
}

kqMemoryPoolFrameManager* kqMemoryContext::slowFrameManager()
{
    const void* me = kqCurrentThreadToken();
    kqMemoryPoolFrameManager* found = nullptr;
    {
        kqContextLockGuard guard(_lock, false);
        for (int32_t i = 0; i < _frameManagerList->_count && !found; ++i)
            if (_threadTokens[i] == me)
                found = (*_frameManagerList)[i];
    }
    if (!found)
    {
        // A new thread starts with a private copy of the default manager, made outside the
        // context lock (the copy interns strings and allocates).
        {
            std::lock_guard<std::mutex> guard(_defaultLock);
            found = _defaultFrameManager ? _defaultFrameManager->copy(_staticPool)
                                         : kqMemoryPoolFrameManager::create(_staticPool);
        }
        if (!found)
            return nullptr;
        kqThread* thread = kqThread::getCurrentObject();
        for (bool entered = false; !entered;)
        {
            {
                kqContextLockGuard guard(_lock, true);
                int32_t n = _frameManagerList->_count;
                if (n < _frameManagerList->_capacity)
                {
                    // Room was checked: the three lists do not grow under the lock.
                    _frameManagerList->append(found);
                    found->release(); // the list holds the one reference
                    recordThread(_frameManagerThreadList, thread);
                    _threadTokens[n] = me;
                    entered = true;
                }
            }
            if (!entered && growManagerLists() != kSuccess)
            {
                kqDeleteInPool(found);
                return nullptr;
            }
        }
    }
    t_cache.epoch = _epoch;
    t_cache.manager = found;
    return found;
}

void kqMemoryContext::threadEnded(const void* token)
{
    std::lock_guard<std::mutex> ending(g_threadEndLock);
    leaveLists(token);
}

void kqMemoryContext::leaveLists(const void* token)
{
    if (!_active)
        return;
    kqMemoryPoolFrameManager* gone = nullptr;
    {
        kqContextLockGuard guard(_lock, true);
        int32_t n = _frameManagerList->_count;
        for (int32_t i = 1; i < n; ++i)
            if (_threadTokens[i] == token)
            {
                // Taken out as it is: its reference is dropped after the lock.
                gone = (*_frameManagerList)[i];
                _frameManagerList->data()[i] = nullptr;
                _frameManagerThreadList->data()[i] = nullptr;
                _frameManagerList->remove(i);
                _frameManagerThreadList->remove(i);
                memmove(static_cast<void*>(_threadTokens + i), static_cast<void*>(_threadTokens + i + 1),
                        sizeof(void*) * size_t(n - i - 1));
                _threadTokens[n - 1] = nullptr;
                break;
            }
    }
    // The list's reference: the manager, its frames and the pools no one else holds end here.
    kqContainerRelease(gone);
}

void kqMemoryContext::forgetThreadObject(kqThread* thread)
{
    kqMemoryContext* c = g_context.load(std::memory_order_acquire);
    if (!c || !c->_active || !thread)
        return;
    kqContextLockGuard guard(c->_lock, true);
    kqThreadList* list = c->_frameManagerThreadList;
    for (int32_t i = 0; list && i < list->_count; ++i)
        if ((*list)[i] == thread)
            list->data()[i] = nullptr; // the entry held no reference
}

kqThread* kqMemoryContext::getFrameManagerThread(int entry)
{
    if (!_active)
        return nullptr;
    kqContextLockGuard guard(_lock, false);
    return entry >= 0 && entry < _frameManagerThreadList->_count ? (*_frameManagerThreadList)[entry] : nullptr;
}

int kqMemoryContext::getFrameManagerCount()
{
    if (!_active)
        return 0;
    kqContextLockGuard guard(_lock, false);
    return _frameManagerList->_count;
}

int kqMemoryContext::getActiveFrameIndex()
{
    kqMemoryPoolFrameManager* m = getFrameManager();
    return m ? m->_activeFrame : -1;
}

kqMemoryPool* kqMemoryContext::getPoolById(int id)
{
    if (!_active)
        return _bootstrapPool ? fixedPool(id) : nullptr;
    // Frames change only through their own operations, which move the generation on.
    LookupCache& cache = t_lookup;
    uint64_t generation = tableGeneration();
    if (cache.idGeneration == generation && cache.id == id)
        return cache.atId;
    kqMemoryPoolFrameManager* m = getFrameManager();
    if (!m)
        return nullptr; // no manager yet (out of memory): asked again next time
    kqMemoryPool* p = m->resolve(id, -1);
    cache.idGeneration = generation, cache.id = id, cache.atId = p;
    return p;
}

kqMemoryPool* kqMemoryContext::getMemoryPool(int index)
{
    if (!_active)
        return _bootstrapPool ? fixedPoolByIndex(index) : nullptr;
    const LookupCache& cache = t_lookup;
    if (cache.indexGeneration == tableGeneration() && cache.index == index)
        return cache.atIndex;
    return tableLookup(index);
}

// Out of line: the lock guard's set-up is not paid on the remembered answer.
kqMemoryPool* kqMemoryContext::tableLookup(int index)
{
    LookupCache& cache = t_lookup;
    kqContextLockGuard guard(_lock, false);
    // Read under the lock: no registration moves it on meanwhile.
    uint64_t generation = tableGeneration();
    kqMemoryPool* p = index >= 0 && uint32_t(index) < tableCapacity() ? tableAt(uint32_t(index)) : nullptr;
    cache.indexGeneration = generation, cache.index = index, cache.atIndex = p;
    return p;
}

kqMemoryPool* kqMemoryContext::findOwningPool(const void* address)
{
    if (!address)
        return nullptr;
    if (!_active)
    {
        if (kqPoolsUseMalloc())
            if (kqPlatformBlockHeader* h = kqPlatformHeaderOf(address))
                for (kqMemoryPool* p : {_bootstrapPool, _staticPool, _stringPool, _initialSystemPool})
                    if (p && p == h->pool)
                        return p->isActive() ? p : nullptr;
        for (kqMemoryPool* p : {_bootstrapPool, _staticPool, _stringPool, _initialSystemPool})
            if (p && p->isActive() && p->containsAddress(address))
                return p;
        return nullptr;
    }
    if (!kqPoolsUseMalloc())
    {
        // The owner found last, while no registration has moved the table on: it alone can
        // answer for the addresses of its range. Its deactivation unregisters it first.
        const LookupCache& cache = t_lookup;
        auto a = uintptr_t(address);
        if (cache.ownerGeneration == tableGeneration() && a >= cache.ownerLow && a < cache.ownerHigh &&
            outsideHoles(cache, a))
            return cache.owner;
    }
    return searchOwner(address);
}

// Out of line, as tableLookup: the search under the context lock.
kqMemoryPool* kqMemoryContext::searchOwner(const void* address)
{
    kqContextLockGuard guard(_lock, false);
    uint64_t generation = tableGeneration();
    if (kqPoolsUseMalloc())
    {
        // Every block is a platform block naming its pool; the pool must still be registered.
        kqPlatformBlockHeader* h = kqPlatformHeaderOf(address);
        kqMemoryPool* p = h ? h->pool : nullptr;
        if (!p || p->_poolIndex < 0 || uint32_t(p->_poolIndex) >= tableCapacity() ||
            tableAt(uint32_t(p->_poolIndex)) != p || !p->isActive())
            return nullptr;
        for (uint32_t k = 0, na = aliasCount(); k < na; ++k)
        {
            kqMemoryPool* a = aliasAt(k);
            if (a->isActive() && a->getActualPool() == p && a->containsAddress(address))
                return a;
        }
        return p;
    }
    for (uint32_t i = 0, n = orderedCount(); i < n; ++i)
    {
        kqMemoryPool* p = orderedAt(i);
        if (p->isActive() && p->containsAddress(address))
        {
            for (uint32_t k = 0, na = aliasCount(); k < na; ++k)
            {
                kqMemoryPool* a = aliasAt(k);
                if (a->isActive() && a->getActualPool() == p && a->containsAddress(address))
                    return a;
            }
            uintptr_t holes[2 * kqOwnerCacheHoles];
            int32_t holeCount = 0;
            if (answersAlone(i, holes, &holeCount))
            {
                LookupCache& cache = t_lookup;
                cache.ownerGeneration = generation, cache.owner = p, cache.holeCount = holeCount;
                cache.ownerLow = uintptr_t(p->getAddress()), cache.ownerHigh = cache.ownerLow + p->getSize();
                memcpy(cache.holes, holes, sizeof(uintptr_t) * 2 * size_t(holeCount));
            }
            return p;
        }
    }
    return nullptr;
}

// Whether the ordered pool at i is the answer for every address of its range outside the
// returned holes, while the table stands still: it answers by its range alone (a paired pool
// answers by block, and has a partner), each pool before it has an address range (its
// address checks stay inside it), at most kqOwnerCacheHoles of those overlap the pool's own
// range and become holes, and no alias pool is over it.
bool kqMemoryContext::answersAlone(uint32_t i, uintptr_t* holes, int32_t* holeCount) const
{
    kqMemoryPool* p = orderedAt(i);
    *holeCount = 0;
    if (!p->hasAddressRange() || p->lockPartner())
        return false;
    auto lo = uintptr_t(p->getAddress()), hi = lo + p->getSize();
    int32_t n = 0;
    for (uint32_t j = 0; j < i; ++j)
    {
        kqMemoryPool* q = orderedAt(j);
        auto qlo = uintptr_t(q->getAddress()), qhi = qlo + q->getSize();
        if (!q->hasAddressRange())
            return false;
        if (qlo < hi && lo < qhi)
        {
            if (n == kqOwnerCacheHoles)
                return false;
            holes[2 * n] = qlo, holes[2 * n + 1] = qhi;
            ++n;
        }
    }
    for (uint32_t k = 0, na = aliasCount(); k < na; ++k)
        if (aliasAt(k)->getActualPool() == p)
            return false;
    *holeCount = n;
    return true;
}

int kqMemoryContext::findPoolIdByAlias(const char* name, int frameIndex)
{
    kqMemoryPoolFrameManager* m = getFrameManager();
    if (!m || !name)
        return -1;
    int top = frameIndex < 0 ? m->_activeFrame : std::min(frameIndex, m->_activeFrame);
    for (int i = top; i >= 0; --i)
    {
        kqMemoryPoolFrame* f = m->getFrame(i);
        for (int id = 0; f && id < f->getSlotCount(); ++id)
            if (sameText(f->getAlias(id), name))
                return id;
    }
    return -1;
}

kqMemoryPool* kqMemoryContext::findMemoryPool(const char* name, int frameIndex)
{
    int id = findPoolIdByAlias(name, frameIndex);
    if (id < 0)
        return nullptr;
    if (!_active)
        return fixedPool(id);
    kqMemoryPoolFrameManager* m = getFrameManager();
    return m ? m->resolve(id, frameIndex) : nullptr;
}

int kqMemoryContext::findPoolInFrames(const kqMemoryPool* pool, int frameIndex)
{
    kqMemoryPoolFrameManager* m = getFrameManager();
    if (!m || !pool)
        return -1;
    int top = frameIndex < 0 ? m->_activeFrame : std::min(frameIndex, m->_activeFrame);
    for (int i = top; i >= 0; --i)
    {
        kqMemoryPoolFrame* f = m->getFrame(i);
        for (int id = 0; f && id < f->getSlotCount(); ++id)
            if (f->getPool(id) == pool)
                return id;
    }
    return -1;
}

const char* kqMemoryContext::getPoolAlias(int id, int frameIndex)
{
    kqMemoryPoolFrameManager* m = getFrameManager();
    if (!m || id < 0)
        return "";
    int top = frameIndex < 0 ? m->_activeFrame : std::min(frameIndex, m->_activeFrame);
    for (int i = top; i >= 0; --i)
    {
        kqMemoryPoolFrame* f = m->getFrame(i);
        const char* a = f ? f->getAlias(id) : nullptr;
        if (a && *a)
            return a;
    }
    return "";
}

// ---- frames of the calling thread --------------------------------------------------------

kqResult kqMemoryContext::createMemoryPoolFrame(kqMemoryPoolFrame** frame, kqMemoryPool* pool, int slots)
{
    if (!frame)
        return kFailure;
    *frame = kqMemoryPoolFrame::create(pool, slots ? slots : _maxPoolHandleValue);
    return *frame ? kSuccess : kFailure;
}

kqResult kqMemoryContext::pushMemoryPoolFrame(kqMemoryPoolFrame* frame)
{
    kqMemoryPoolFrameManager* m = getFrameManager();
    return m ? m->push(frame) : kFailure;
}

kqResult kqMemoryContext::popMemoryPoolFrame()
{
    kqMemoryPoolFrameManager* m = getFrameManager();
    return m ? m->pop() : kFailure;
}

kqResult kqMemoryContext::setFramePoolAlias(int id, kqMemoryPool* pool, const char* alias, int frameIndex)
{
    kqMemoryPoolFrameManager* m = getFrameManager();
    return m ? m->setPoolAlias(id, pool, alias, frameIndex) : kFailure;
}

kqResult kqMemoryContext::captureDefaultFrameManager()
{
    kqMemoryPoolFrameManager* m = getFrameManager();
    if (!m)
        return kFailure;
    kqMemoryPoolFrameManager* copy = m->copy(_staticPool);
    if (!copy)
        return kFailure;
    kqMemoryPoolFrameManager* old;
    {
        std::lock_guard<std::mutex> guard(_defaultLock);
        old = _defaultFrameManager;
        _defaultFrameManager = copy;
    }
    kqReleaseObject(old); // no copier can be reading it any more
    return kSuccess;
}

// ---- free functions ----------------------------------------------------------------------

kqMemoryPool* kqGetMemoryPool(int id)
{
    kqMemoryContext* c = g_context.load(std::memory_order_acquire);
    return c ? c->getPoolById(id) : nullptr;
}

uint64_t kqGetPhysicalMemorySize()
{
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

uint64_t kqGetUserMemorySize()
{
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

void kqMemoryPtrHolder::release(kqMemoryPtrHolder* holder)
{
    if (!holder)
        return;
    kqFreeMemory(holder->pointer);
    holder->pointer = nullptr;
}

kqMemoryPool* kqGetOwningMemoryPool(const void* address)
{
    kqMemoryContext* c = g_context.load(std::memory_order_acquire);
    return c ? c->findOwningPool(address) : nullptr;
}

} // namespace Vyx::Core
