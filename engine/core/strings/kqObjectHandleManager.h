#pragma once
// The process-wide owner of handle records. Public operations take the outer lock; the
// name table and the record pool are guarded by the inner lock (always taken second).
// Objects dropped by an unbinding are released only after the outer lock is let go, so an
// object whose destruction unbinds another object cannot deadlock the manager.
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqPool.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/strings/kqHandle.h"

namespace Vyx::Core
{

class kqSemaphore;

// The manager's tables and record pool: registered classes of the typed containers.
KQ_DECLARE_HASH_TABLE(kqNamespaceHashHandleTable, uint64_t, kqHandle)
KQ_DECLARE_HASH_TABLE(kqObjectHandleTable, kqObject*, kqHandle::Data*)
KQ_DECLARE_TYPED_POOL(kqHandlesPool, kqHandle::Data)

class kqObjectHandleManager : public kqObject
{
public:
    // The engine's defaults; the game sets its own before the Core starts.
    static constexpr uint32_t kDefaultCapacity = 128;
    static constexpr int32_t kSystemNamespaceReserve = 64;
    using ResolveFunction = int (*)(kqObject* object, kqHandleName& name);

    // Activation: becomes the current manager.
    explicit kqObjectHandleManager(uint32_t capacity = kDefaultCapacity, uint32_t poolSize = 0,
                                   bool fixedSize = false);
    // Deactivation: unbinds every object, last slot first.
    ~kqObjectHandleManager() override;

    static kqObjectHandleManager* getCurrent();

    kqHandle getHandle(const kqHandleName& name);
    kqHandle getHandle(const char* text);
    kqHandle lookupHandle(const kqHandleName& name);
    kqHandle add(kqObject* object, const kqHandleName& name, bool check);
    kqHandle createRuntimeHandle(kqObject* object);
    kqHandle getHandleForObject(kqObject* object);
    kqHandleName getHandleName(kqObject* object);
    kqResult unbindObject(kqObject* object);
    kqResult unbindName(const kqHandleName& name);
    void addNamespace(const kqStringRef& ns);
    void removeNamespace(const kqStringRef& ns);
    bool isInListedNamespace(kqObject* object);
    int32_t getBoundObjectCount() const { return _objectToHandleTable.getCount(); }
    kqResult setThreadSafe(bool on);

    // A handle release left the record with only the table's reference.
    void retire(kqHandle::Data* record);

    kqStringRefList _systemNamespaces;
    ResolveFunction _resolveToHandleFunction = nullptr;
    int32_t _highWaterCount = 0;
    kqName _runtimeHandleName;
    uint32_t _runtimeHandleId = 1;
    kqHandlesPool _handlePool;
    kqNamespaceHashHandleTable _handleTable;
    kqObjectHandleTable _objectToHandleTable;
    kqSemaphore* _lock = nullptr;
    kqSemaphore* _handleLock = nullptr;

private:
    class Pending;
    void lock();
    void unlock();
    void lockHandles();
    void unlockHandles();
    kqHandle findOrCreate(const kqHandleName& name);
    kqHandle lookupUnlocked(const kqHandleName& name);
    kqHandle addLocked(kqObject* object, const kqHandleName& name, bool check, Pending& pending);
    kqResult unbindObjectLocked(kqObject* object, Pending& pending);
    kqResult unbindRecordLocked(kqHandle::Data* record, Pending& pending);
    kqHandle handleForObjectLocked(kqObject* object);
};

} // namespace Vyx::Core
