#pragma once
// The memory context: the one owner of every pool and of the per-thread pool frames. Code
// names pools by ID; the calling thread's frames resolve the ID (a thread can push a frame
// that points IDs at other pools). The context also keeps the pool table by index, finds
// the pool that owns an address and builds pools and frames from configuration records.
#include <atomic>
#include <mutex>

#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqContext.h"

namespace Vyx::Core
{

class kqMemoryPoolConfig;
class kqMemoryFrameConfig;
class kqReadWriteLock;
class kqThread;
class kqThreadList;
class kqMemoryPoolFrameManagerList;
class kqMemoryPoolHandlePool;
class kqNonRefCountedMemoryPoolList;

// Holds the context lock for reading or for writing while alive; nothing without a lock.
struct kqContextLockGuard
{
    kqContextLockGuard(kqReadWriteLock* lock, bool write);
    ~kqContextLockGuard();
    kqContextLockGuard(const kqContextLockGuard&) = delete;
    kqContextLockGuard& operator=(const kqContextLockGuard&) = delete;
    kqReadWriteLock* lock;
    bool write;
};

inline constexpr int kqBuiltinPoolIdCount = 37; // 0 to 36
inline constexpr int kqDefaultPoolId = 6;
inline constexpr int kqTemporaryPoolId = 24;
inline constexpr int kqOwnDefaultPoolChoice = 37;
// Reader slots of the context lock made at activation.
inline constexpr int kqDefaultContextReaders = 64;
// Pools inside another pool's range that a thread's remembered owner answer can step around.
inline constexpr int kqOwnerCacheHoles = 4;

enum kqMemoryPoolId : int
{
    kPoolBootstrap = 0,
    kPoolSystem = 1,
    kPoolStatic = 2,
    kPoolMetaData = 3,
    kPoolString = 4,
    kPoolKernel = 5,
    kPoolDefault = 6,
    kPoolTemporary = 24,
};

// Core memory parameters (the host may change them before start-up).
struct kqMemoryParameters
{
    size_t bootstrapPoolSize = 1u << 20;
    size_t staticPoolSize = 4u << 20;
    size_t stringPoolSize = 2u << 20;
    size_t defaultPoolSize = 16u << 20;
    int defaultPoolChoice = kqOwnDefaultPoolChoice;
    bool stackBootstrapPools = false;
    bool ownSystemPools = false;
    const char* defaultPoolClass = nullptr; // null: kqHeapMemoryPool
    uint32_t memoryHandleCapacity = 1024;   // records the memory-handle context holds ready
};
kqMemoryParameters& kqGetMemoryParameters();

// Creates a pool object of a kind by its class name in a holder pool (null = platform).
kqMemoryPool* kqCreatePoolByClassName(const char* className, kqMemoryPool* holder);

class kqPoolHandleTable;
class kqStringRefList;
class kqMemoryPoolFrameList;

// One frame of a thread's pool mapping: a pool (one reference) and an alias per ID. A frame
// made by create or copy makes its two tables itself, in its holder pool, and ends on its
// last release; one made by its meta object has the tables its fields construct.
class kqMemoryPoolFrame : public kqObject
{
    KQ_DECLARE_CLASS(kqMemoryPoolFrame, kqObject)
    kqMemoryPoolFrame() = default;
    ~kqMemoryPoolFrame() override;
    void userRelease() override;
    // A copy never shares the tables of a frame made by create (that frame ends them itself),
    // from it or into it.
    void userShallowCopy(const kqObject* source) override;
    static kqMemoryPoolFrame* create(kqMemoryPool* holder, int slots);
    kqMemoryPoolFrame* copy(kqMemoryPool* holder) const;

    int getSlotCount() const;
    kqMemoryPool* getPool(int id) const;
    const char* getAlias(int id) const;
    // The slot takes a reference on the new pool before it lets go of the old one.
    void set(int id, kqMemoryPool* pool, const char* alias);
    // Maps 0 to 36 to the pool with built-in aliases, except 0, 2, 3, 5 and the listed IDs.
    kqResult aliasPools(kqMemoryPool* pool, const int* except, int count);

    kqPoolHandleTable* _handleTable = nullptr;
    kqStringRefList* _aliasTable = nullptr;

private:
    void dropTables();
    void takeTablesOf(const kqMemoryPoolFrame* source);
    bool _ownTables = false; // made by create: the tables are this frame's, and so is its end
};

// A thread's stack of frames (oldest first), each held by one reference of the frame list.
// One made by create or copy makes its list itself and ends on its last release.
class kqMemoryPoolFrameManager : public kqObject
{
    KQ_DECLARE_CLASS(kqMemoryPoolFrameManager, kqObject)
    kqMemoryPoolFrameManager() = default;
    ~kqMemoryPoolFrameManager() override;
    void userRelease() override;
    // A copy never shares the list of a manager made by create (that manager ends it itself),
    // from it or into it.
    void userShallowCopy(const kqObject* source) override;
    static kqMemoryPoolFrameManager* create(kqMemoryPool* holder);
    kqMemoryPoolFrameManager* copy(kqMemoryPool* holder) const;

    kqMemoryPoolFrame* getFrame(int index) const; // -1 = the active frame
    int getFrameCount() const;
    // The list takes over the caller's reference (the frame's creation); kFailure keeps it
    // the caller's.
    kqResult push(kqMemoryPoolFrame* frame);
    kqResult pop();
    kqResult setPoolAlias(int id, kqMemoryPool* pool, const char* alias, int frameIndex);
    kqMemoryPool* resolve(int id, int fromFrame) const;

    kqMemoryPoolFrameList* _frames = nullptr;
    int32_t _activeFrame = 0;
    int32_t _maxFrames = 16;

private:
    void dropFrames();
    void takeListOf(const kqMemoryPoolFrameManager* source);
    kqResult reserve(int capacity);
    kqMemoryPool* _holder = nullptr;
    bool _ownList = false; // made by create: the list and its block are this manager's
    friend class kqMemoryContext;
};

class kqMemoryContext : public kqContext
{
    KQ_DECLARE_CLASS(kqMemoryContext, kqContext)
    kqMemoryContext() = default;
    ~kqMemoryContext() override;

    // The process-wide context (null when none).
    static kqMemoryContext* get();
    static kqMemoryContext* create();
    static void destroy();
    // The whole start-up (create, built-in pools, activate, default frame) and shut-down.
    static kqResult startUp();
    static void shutDown();

    kqResult createBootstrapPools();
    kqResult destroyBootstrapPools();
    virtual kqResult activate();
    virtual kqResult deactivate();
    kqResult pushDefaultFrame();
    kqResult setThreadSafety(int readers);
    bool isActive() const { return _active; }

    // Lookup.
    kqMemoryPool* getPoolById(int id);
    kqMemoryPool* getMemoryPool(int index);
    kqMemoryPool* findOwningPool(const void* address);
    kqMemoryPool* findMemoryPool(const char* name, int frameIndex = -1);
    int findPoolIdByAlias(const char* name, int frameIndex = -1);
    int findPoolInFrames(const kqMemoryPool* pool, int frameIndex = -1);
    const char* getPoolAlias(int id, int frameIndex = -1);
    kqMemoryPoolFrameManager* getFrameManager();
    int getActiveFrameIndex();
    int getPoolTableSize() const { return int(tableCapacity()); }

    // Frames of the calling thread.
    kqResult createMemoryPoolFrame(kqMemoryPoolFrame** frame, kqMemoryPool* pool, int slots);
    kqResult pushMemoryPoolFrame(kqMemoryPoolFrame* frame);
    kqResult popMemoryPoolFrame();
    kqResult setFramePoolAlias(int id, kqMemoryPool* pool, const char* alias, int frameIndex = -1);
    kqResult captureDefaultFrameManager();

    // Pools and configuration.
    kqResult registerPool(kqMemoryPool* pool);
    kqResult unregisterPool(kqMemoryPool* pool);
    kqResult createMemoryPool(kqMemoryPool** pool, kqMemoryPoolConfig* config);
    // `created` receives up to `capacity` pools; `createdCount` how many were made.
    kqResult createMemoryPools(kqMemoryPool** created, int capacity, int* createdCount,
                               kqMemoryPoolConfig* const* configs, int count);
    kqResult applyFrameConfigs(kqMemoryFrameConfig* const* configs, int count,
                               kqMemoryPool* const* createdPools, int createdCount);
    // Lets go of the reference a pool made by createMemoryPool came with: the pool stops and
    // ends with its last reference.
    void releaseMemoryPool(kqMemoryPool* pool);

    // Reports.
    void reportPools();
    kqMemoryPool** snapshotPools(uint32_t* count);
    void dumpFrames();
    using StatisticSink = void (*)(const char* name, uint32_t current, uint32_t peak, void* user);
    void registerPoolStatistics(StatisticSink sink, void* user);

    // Called when a thread ends: its frames go.
    void threadEnded(const void* thread);
    // The same, for a caller that holds the thread-end lock.
    void leaveLists(const void* thread);
    // A thread object being destroyed leaves the context's thread list (no reference dropped).
    static void forgetThreadObject(kqThread* thread);
    // The thread object recorded with a thread's frame manager (null: not known), by entry.
    kqThread* getFrameManagerThread(int entry);
    int getFrameManagerCount();

    kqMemoryPool* getSystemPool() const { return _initialSystemPool; }
    kqMemoryPool* getBootstrapPool() const { return _bootstrapPool; }
    kqMemoryPool* getStaticPool() const { return _staticPool; }
    kqMemoryPool* getStringPool() const { return _stringPool; }
    uint64_t getEpoch() const { return _epoch.load(std::memory_order_acquire); }

    // Fields, in order.
    kqMemoryPool* _initialSystemPool = nullptr;
    kqMemoryPool* _bootstrapPool = nullptr;
    kqMemoryPool* _staticPool = nullptr;
    kqMemoryPool* _stringPool = nullptr;
    // The lists own their blocks, which the context allocates and frees outside its write lock.
    kqMemoryPoolFrameManagerList* _frameManagerList = nullptr;
    kqMemoryPoolFrameManager* _defaultFrameManager = nullptr;
    kqThreadList* _frameManagerThreadList = nullptr; // a thread object (not counted) or null per manager
    kqMemoryPoolHandlePool* _memoryPoolList = nullptr;
    kqNonRefCountedMemoryPoolList* _orderedMemoryPoolList = nullptr;
    kqNonRefCountedMemoryPoolList* _aliasMemoryPoolList = nullptr;
    int32_t _maxPoolHandleValue = 128;
    kqReadWriteLock* _lock = nullptr; // null: the context runs unlocked
    bool _active = false;

private:
    kqMemoryPool* fixedPool(int id) const;
    kqMemoryPool* fixedPoolByIndex(int index) const;
    kqMemoryPoolFrameManager* slowFrameManager();
    bool answersAlone(uint32_t orderedIndex, uintptr_t* holes, int32_t* holeCount) const;
    // The lookups' paths under the context lock, apart from their remembered answers.
    __attribute__((noinline)) kqMemoryPool* tableLookup(int index);
    __attribute__((noinline)) kqMemoryPool* searchOwner(const void* address);
    kqResult makeLists();
    void dropLists();
    kqResult growPoolLists(bool alias);
    kqResult growManagerLists();
    uint32_t tableCapacity() const;
    kqMemoryPool* tableAt(uint32_t index) const;
    kqMemoryPool* orderedAt(uint32_t index) const;
    kqMemoryPool* aliasAt(uint32_t index) const;
    uint32_t orderedCount() const;
    uint32_t aliasCount() const;

    // The thread identity of each frame manager entry, beside the thread list (same capacity).
    const void** _threadTokens = nullptr;
    std::atomic<uint64_t> _epoch{0};
    bool _installedFailureHandler = false;
    kqMemoryPool* _created[kqBuiltinPoolIdCount] = {}; // pools the default frame made
    int _createdCount = 0;
    kqResult replaceLock(int readers);
    std::mutex _defaultLock; // guards _defaultFrameManager while it is copied or replaced
    // One growth of the lists at a time (threads that waited use the room it made), apart
    // from the context lock, which readers keep taking meanwhile.
    std::mutex _growLock;
};

// The memory dump's one class-wide setting: whether dumps describe blocks by their attributes.
class kqMemoryDump : public kqObject
{
    KQ_DECLARE_CLASS(kqMemoryDump, kqObject)
    kqMemoryDump() = default;
    static bool _useAttributes;
};

// Told by every change of a frame or of a manager's frame stack: the threads' remembered ID
// answers are read again.
void kqMemoryFramesChanged();
// Moves on with every registration, removal, context activation or deactivation and frame
// change: an answer found while it had one value stays good while it keeps it (never 0).
extern std::atomic<uint64_t> gMemoryTableGeneration;
inline uint64_t kqMemoryTableGeneration()
{
    return gMemoryTableGeneration.load(std::memory_order_acquire);
}
// The pool for an ID (null only when neither the ID nor 6 is mapped).
kqMemoryPool* kqGetMemoryPool(int id);
// The pool that holds an address, or null.
kqMemoryPool* kqGetOwningMemoryPool(const void* address);
// The built-in name of an ID (0 to 36), else null.
const char* kqGetMemoryPoolIdName(int id);
// The device's physical and user memory in bytes (nothing in the memory system uses them).
uint64_t kqGetPhysicalMemorySize();
uint64_t kqGetUserMemorySize();

// Holds a block of pool memory; release frees it through its owning pool and clears it.
struct kqMemoryPtrHolder
{
    void* pointer = nullptr;
    static void release(kqMemoryPtrHolder* holder);
};

} // namespace Vyx::Core
