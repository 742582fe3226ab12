#pragma once
// The process-wide owner of handle records. Public operations take the outer lock; the
// name table and the record pool are guarded by the inner lock (always taken second).
// Objects dropped by an unbinding are released only after the outer lock is let go, so an
// object whose destruction unbinds another object cannot deadlock the manager.
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqPool.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqSingleton.h"
#include "engine/core/strings/kqHandle.h"

namespace Vyx::Core
{

class kqSemaphore;

// The manager's tables and record pool: registered classes of the typed containers.
KQ_DECLARE_HASH_TABLE(kqNamespaceHashHandleTable, uint64_t, kqHandle)
KQ_DECLARE_HASH_TABLE(kqObjectHandleTable, kqObject*, kqHandle::Data*)
KQ_DECLARE_TYPED_POOL(kqHandlesPool, kqHandle::Data)

// A start-up singleton made through its meta object (its tables, record pool and namespace
// list are owned fields, made with it); code that needs a private manager constructs one.
class kqObjectHandleManager : public kqSingleton
{
    KQ_DECLARE_CLASS(kqObjectHandleManager, kqSingleton)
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
    // Made by the meta object: activation with the class-wide settings, entered as singleton.
    void userInstantiate(bool fromFile) override;
    void userRelease() override;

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
    int32_t getBoundObjectCount() const
    {
        return _objectToHandleTable ? _objectToHandleTable->getCount() : 0;
    }
    kqResult setThreadSafe(bool on);

    // A handle release left the record with only the table's reference.
    void retire(kqHandle::Data* record);

    kqStringRefList* _systemNamespaces = nullptr;
    ResolveFunction _resolveToHandleFunction = nullptr;
    kqSemaphore* _lock = nullptr;
    kqSemaphore* _handleLock = nullptr;
    int32_t _highWaterCount = 0;
    kqName _runtimeHandleName;
    uint32_t _runtimeHandleId = 1;
    kqHandlesPool* _handlePool = nullptr;
    kqNamespaceHashHandleTable* _handleTable = nullptr;
    kqObjectHandleTable* _objectToHandleTable = nullptr;
    // Class-wide: the tables of a manager made by its meta object never grow.
    static bool _fixedSize;

private:
    void activate(uint32_t capacity, uint32_t poolSize, bool fixedSize);
    void deactivate();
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
