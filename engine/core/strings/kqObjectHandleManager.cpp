#include "engine/core/strings/kqObjectHandleManager.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "engine/core/containers/kqSortedInsert.h"
#include "engine/core/containers/kqVector.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core
{

namespace
{
std::atomic<kqObjectHandleManager*> gCurrent{nullptr};
// Depth of the inner lock on this thread: a record retired while this thread already holds
// it (a table rehash dropping copies) must not wait for itself.
thread_local int tHandleLockDepth = 0;

using HandleData = kqHandle::Data;

// Keeps one reference of a handle without a destructor running.
void* keepHandle(kqHandle handle)
{
    alignas(kqHandle) unsigned char slot[sizeof(kqHandle)];
    auto* held = ::new (slot) kqHandle(static_cast<kqHandle&&>(handle));
    return held->getData();
}

// How handle fields reach the current manager (texts, names, references).
const kqHandleServices kHandleServices = {
    [](void* h) { keepHandle(kqHandle::fromData(static_cast<HandleData*>(h))); },
    [](void* h) { kqHandle::adopt(static_cast<HandleData*>(h)); },
    [](void* h) { return static_cast<HandleData*>(h)->_name._hash; },
    [](void* h) { return static_cast<HandleData*>(h)->_ns._hash; },
    [](void* h) { return static_cast<HandleData*>(h)->_name.getText(); },
    [](void* h) { return static_cast<HandleData*>(h)->_ns.getText(); },
    [](void* h) { return kqHandle::fromData(static_cast<HandleData*>(h)).getText(); },
    [](const char* text, int32_t* consumed) -> void*
    {
        kqObjectHandleManager* m = kqObjectHandleManager::getCurrent();
        if (!m || !text)
            return nullptr;
        kqHandle h = m->getHandle(text);
        if (h.isNull())
            return nullptr;
        *consumed = int32_t(strlen(text));
        return keepHandle(static_cast<kqHandle&&>(h));
    },
    [](uint32_t nsHash, const char* ns, uint32_t nameHash, const char* name) -> void*
    {
        kqObjectHandleManager* m = kqObjectHandleManager::getCurrent();
        if (!m)
            return nullptr;
        kqName n = name ? kqName(name) : kqName::fromHash(nameHash);
        kqName space = ns ? kqName(ns) : kqName::fromHash(nsHash);
        return keepHandle(m->getHandle(kqHandleName(space, n)));
    },
};

// Locks live in the manager's own memory pool (null: the default pool).
kqSemaphore* createLock(kqMemoryPool* pool)
{
    void* memory = kqDefaultAllocate(sizeof(kqSemaphore), alignof(kqSemaphore), pool);
    if (!memory)
        return nullptr;
    auto* s = new (memory) kqSemaphore;
    if (s->activate() != kSuccess)
    {
        s->~kqSemaphore();
        kqFreeMemory(memory);
        return nullptr;
    }
    return s;
}
void destroyLock(kqSemaphore*& s)
{
    if (!s)
        return;
    s->deactivate();
    s->~kqSemaphore();
    kqFreeMemory(s);
    s = nullptr;
}

// A handle may outlive its manager (one made before a Core starts reaches the singleton the
// Core releases): a pool that still lends records is kept for the rest of the process, so
// those handles read their names and drop without touching freed memory.
void keepHeldRecords(kqHandlesPool* pool)
{
    if (!pool || pool->getAllocatedCount() == 0)
        return;
    static std::mutex keptLock;
    static auto* kept = new std::vector<kqHandlesPool*>; // reachable to the end
    std::lock_guard<std::mutex> guard(keptLock);
    for (kqHandlesPool* k : *kept)
        if (k == pool)
            return;
    pool->addRef();
    kept->push_back(pool);
}

const char* const kAddSignature =
    "Vyx::Core::kqHandle Vyx::Core::kqObjectHandleManager::add(Vyx::Core::kqObject *, "
    "const Vyx::Core::kqHandleName &, kqBool)";
} // namespace

// Objects an unbinding dropped; released once the outer lock is let go.
class kqObjectHandleManager::Pending
{
public:
    ~Pending()
    {
        for (kqObject* object : objects)
            kqContainerRelease(object);
    }
    void add(kqObject* object) { objects.append(object); }
    kqVector<kqObject*> objects;
};

kqObjectHandleManager* kqObjectHandleManager::getCurrent()
{
    return gCurrent.load(std::memory_order_acquire);
}

bool kqObjectHandleManager::_fixedSize = false;

kqObjectHandleManager::kqObjectHandleManager(uint32_t capacity, uint32_t poolSize, bool fixedSize)
    : kqSingleton(kqRawInit{})
{
    // A C++-constructed object: its owner ends its life (the header kqObject() writes).
    initHeader(1u | kqHeader::kNotPoolOwned | (kqHeader::kConstructedInCpp << kqHeader::kPoolShift));
    _systemNamespaces = kqStringRefList::instantiateFromPool(nullptr);
    _handlePool = kqHandlesPool::instantiateFromPool(nullptr);
    _handleTable = kqNamespaceHashHandleTable::instantiateFromPool(nullptr);
    _objectToHandleTable = kqObjectHandleTable::instantiateFromPool(nullptr);
    activate(capacity, poolSize, fixedSize);
}

void kqObjectHandleManager::userInstantiate(bool fromFile)
{
    // Sized by the Core's start-up settings (their defaults when no Core runs).
    const kqCoreParameters& p = kqGetCoreParameters();
    activate(p.objectHandleCapacity > 0 ? uint32_t(p.objectHandleCapacity) : kDefaultCapacity,
             kqGetCoreStartupInputs().objectHandlePoolSize, _fixedSize);
    // Every thread reaches this manager (file reads resolve handle fields on any of them):
    // its own two locks guard it from the start.
    if (setThreadSafe(true) != kSuccess)
        kqReportHandler::reportError("handle manager: no locks, it serves one thread at a time");
    kqTSingleton<kqObjectHandleManager>::attach(this);
    kqSingleton::userInstantiate(fromFile);
}

void kqObjectHandleManager::activate(uint32_t capacity, uint32_t poolSize, bool fixedSize)
{
    _runtimeHandleName = kqName("runtime");
    if (capacity == 0)
        capacity = kDefaultCapacity;
    if (!_systemNamespaces || !_handlePool || !_handleTable || !_objectToHandleTable)
        return;
    _handleTable->activate(capacity);
    _objectToHandleTable->activate(capacity);
    _handlePool->_resetMode = true;
    _handlePool->setInitialCapacity(poolSize ? poolSize : capacity);
    _systemNamespaces->setCapacity(kSystemNamespaceReserve);
    if (fixedSize)
    {
        _handleTable->setAutoRehash(false);
        _objectToHandleTable->setAutoRehash(false);
        _handlePool->_fixed = true;
    }
    gCurrent.store(this, std::memory_order_release);
    // A bound object whose last outside reference goes is unbound by its release.
    kqSetUnbindHandleFunction(&kqUnbindObjectHandle);
    kqSetHandleServices(&kHandleServices);
}

kqObjectHandleManager::~kqObjectHandleManager()
{
    deactivate();
    kqObject* parts[] = {_systemNamespaces, _handlePool, _handleTable, _objectToHandleTable};
    _systemNamespaces = nullptr;
    _handlePool = nullptr;
    _handleTable = nullptr;
    _objectToHandleTable = nullptr;
    for (kqObject* part : parts)
        kqReleaseObject(part);
}

void kqObjectHandleManager::userRelease()
{
    deactivate();
    kqTSingleton<kqObjectHandleManager>::detach(this);
    kqSingleton::userRelease();
}

void kqObjectHandleManager::deactivate()
{
    if (_objectToHandleTable)
    {
        // Each unbinding shifts later entries back, so an entry that wrapped round to the
        // first slots could move behind a walk over the slots: take the objects first.
        Pending pending;
        lock();
        kqVector<kqObject*> bound;
        for (uint32_t i = _objectToHandleTable->getCapacity(); i-- > 0;)
            if (_objectToHandleTable->isValid(i))
                bound.append(_objectToHandleTable->keyAt(i));
        for (kqObject* object : bound)
            unbindObjectLocked(object, pending);
        unlock();
    }
    // Records still named by handles elsewhere keep only their names from here on.
    if (_handleTable)
        _handleTable->reset();
    keepHeldRecords(_handlePool);
    kqObjectHandleManager* self = this;
    if (gCurrent.compare_exchange_strong(self, nullptr) && kqGetHandleServices() == &kHandleServices)
        kqSetHandleServices(nullptr);
    setThreadSafe(false);
}

kqResult kqObjectHandleManager::setThreadSafe(bool on)
{
    if (on)
    {
        if (_lock)
            return kSuccess;
        _lock = createLock(getMemoryPool());
        _handleLock = createLock(getMemoryPool());
        if (!_lock || !_handleLock)
        {
            destroyLock(_lock);
            destroyLock(_handleLock);
            return kFailure;
        }
        return kSuccess;
    }
    destroyLock(_lock);
    destroyLock(_handleLock);
    return kSuccess;
}

void kqObjectHandleManager::lock()
{
    if (_lock)
        _lock->waitResource(true);
}
void kqObjectHandleManager::unlock()
{
    if (_lock)
        _lock->releaseResource();
}
void kqObjectHandleManager::lockHandles()
{
    if (_handleLock && tHandleLockDepth++ == 0)
        _handleLock->waitResource(true);
}
void kqObjectHandleManager::unlockHandles()
{
    if (_handleLock && --tHandleLockDepth == 0)
        _handleLock->releaseResource();
}

kqHandle kqObjectHandleManager::findOrCreate(const kqHandleName& name)
{
    lockHandles();
    uint64_t key = name.getKey();
    kqHandle* found = _handleTable->find(key);
    if (found)
    {
        kqHandle::Data* record = found->getData();
        // A handle first met as bare hashes learns its texts from the first caller with them.
        if (!record->_name.hasText() && name._name.hasText())
            record->_name = name._name;
        if (!record->_ns.hasText() && name._ns.hasText())
            record->_ns = name._ns;
        kqHandle h = *found;
        unlockHandles();
        return h;
    }
    kqHandle::Data* record = _handlePool->allocate();
    if (!record)
    {
        unlockHandles();
        return kqHandle();
    }
    record->refs.store(0, std::memory_order_relaxed);
    record->_name = name._name;
    record->_ns = name._ns;
    record->object = nullptr;
    kqHandle h = kqHandle::fromData(record);
    if (!_handleTable->insert(key, h))
    {
        // A full fixed table: the record goes back unused.
        h = kqHandle();
        _handlePool->release(record);
        unlockHandles();
        return kqHandle();
    }
    unlockHandles();
    return h;
}

kqHandle kqObjectHandleManager::getHandle(const kqHandleName& name)
{
    if (name.isEmpty())
        return kqHandle();
    lock();
    kqHandle h = findOrCreate(name);
    unlock();
    return h;
}

kqHandle kqObjectHandleManager::getHandle(const char* text)
{
    if (!text)
        return kqHandle();
    const char* dot = strchr(text, '.');
    size_t nsLength = dot ? size_t(dot - text) : 0;
    if (!dot || nsLength > 1023)
        return kqHandle(); // without a full stop, or a namespace over its limit, names no handle
    char ns[1024];
    memcpy(ns, text, nsLength);
    ns[nsLength] = '\0';
    return getHandle(kqHandleName(kqName(ns), kqName(dot + 1)));
}

kqHandle kqObjectHandleManager::lookupUnlocked(const kqHandleName& name)
{
    if (name.isEmpty())
        return kqHandle();
    lockHandles();
    kqHandle* found = _handleTable->find(name.getKey());
    kqHandle h = found ? *found : kqHandle();
    unlockHandles();
    return h;
}

kqHandle kqObjectHandleManager::lookupHandle(const kqHandleName& name)
{
    return lookupUnlocked(name);
}

kqHandle kqObjectHandleManager::add(kqObject* object, const kqHandleName& name, bool check)
{
    if (name.isEmpty())
        return kqHandle();
    Pending pending;
    lock();
    kqHandle h = addLocked(object, name, check, pending);
    unlock();
    return h;
}

kqHandle kqObjectHandleManager::addLocked(kqObject* object, const kqHandleName& name, bool check,
                                          Pending& pending)
{
    if (check)
    {
        kqHandle existing = lookupUnlocked(name);
        if (existing.getObject())
            kqReportHandler::reportWarning("%s: %s.%s handle %x.%x already added.", kAddSignature,
                                           name._ns.hasText() ? name._ns.getText() : "(null)",
                                           name._name.hasText() ? name._name.getText() : "(null)",
                                           name._ns._hash, name._name._hash);
    }
    unbindObjectLocked(object, pending);
    if (kqHandle named = lookupUnlocked(name); !named.isNull())
        unbindRecordLocked(named.getData(), pending);
    kqHandle h = findOrCreate(name);
    if (h.isNull() || !object)
        return h;
    kqHandle::Data* record = h.getData();
    if (!_objectToHandleTable->insert(object, record))
        return h;                                         // a full fixed table: the object stays unbound
    record->refs.fetch_add(1, std::memory_order_relaxed); // the binding's reference
    kqContainerAddRef(object);
    record->object = object;
    if (_objectToHandleTable->getCount() > _highWaterCount)
        _highWaterCount = _objectToHandleTable->getCount();
    return h;
}

kqHandle kqObjectHandleManager::createRuntimeHandle(kqObject* object)
{
    Pending pending;
    lock();
    if (_runtimeHandleId == 0)
    {
        // Every number has been handed out; reusing one would give two objects one handle.
        unlock();
        kqReportHandler::reportError("runtime handle values have overflowed!");
        return kqHandle();
    }
    uint32_t id = _runtimeHandleId++;
    kqHandle h = addLocked(object, kqHandleName(_runtimeHandleName, kqName::fromHash(id)), false, pending);
    unlock();
    return h;
}

kqHandle kqObjectHandleManager::handleForObjectLocked(kqObject* object)
{
    if (_resolveToHandleFunction)
    {
        kqHandleName name;
        if (_resolveToHandleFunction(object, name) == 1)
            return name.isEmpty() ? kqHandle() : findOrCreate(name);
    }
    kqHandle::Data* record = nullptr;
    if (!_objectToHandleTable->lookup(object, record))
        return kqHandle();
    return kqHandle::fromData(record);
}

kqHandle kqObjectHandleManager::getHandleForObject(kqObject* object)
{
    lock();
    kqHandle h = handleForObjectLocked(object);
    unlock();
    return h;
}

kqHandleName kqObjectHandleManager::getHandleName(kqObject* object)
{
    lock();
    kqHandleName name = handleForObjectLocked(object).getHandleName();
    unlock();
    return name;
}

kqResult kqObjectHandleManager::unbindRecordLocked(kqHandle::Data* record, Pending& pending)
{
    kqObject* object = record->object;
    if (!object)
        return kSuccess;
    kqObjectSetFlag(object, kqObjectFlag::kHasHandle, false);
    _objectToHandleTable->remove(object);
    record->object = nullptr;
    kqHandle::adopt(record); // drops the binding's reference; may retire the record
    pending.add(object);
    return kSuccess;
}

kqResult kqObjectHandleManager::unbindObjectLocked(kqObject* object, Pending& pending)
{
    kqHandle::Data* record = nullptr;
    if (!object || !_objectToHandleTable->lookup(object, record))
        return kFailure;
    return unbindRecordLocked(record, pending);
}

kqResult kqObjectHandleManager::unbindObject(kqObject* object)
{
    Pending pending;
    lock();
    kqResult r = unbindObjectLocked(object, pending);
    unlock();
    return r;
}

kqResult kqObjectHandleManager::unbindName(const kqHandleName& name)
{
    Pending pending;
    lock();
    kqHandle h = lookupUnlocked(name);
    kqResult r = h.isNull() ? kFailure : unbindRecordLocked(h.getData(), pending);
    unlock();
    return r;
}

void kqObjectHandleManager::retire(kqHandle::Data* record)
{
    lockHandles();
    // A concurrent lookup may have taken a new reference, or the record may be back in the
    // pool already: retire only a record the table still holds alone.
    kqHandle* held = _handleTable->find((uint64_t(record->_ns._hash) << 32) | record->_name._hash);
    if (held && held->getData() == record && record->refs.load(std::memory_order_acquire) == 1)
    {
        _handleTable->remove((uint64_t(record->_ns._hash) << 32) | record->_name._hash);
        _handlePool->release(record);
    }
    unlockHandles();
}

void kqObjectHandleManager::addNamespace(const kqStringRef& ns)
{
    lock();
    kqSortedInsertUnique(*_systemNamespaces, ns, kqStringRefAddressLess());
    unlock();
}

void kqObjectHandleManager::removeNamespace(const kqStringRef& ns)
{
    lock();
    int32_t i =
        kqLowerBound(_systemNamespaces->data(), _systemNamespaces->size(), ns, kqStringRefAddressLess());
    if (i < _systemNamespaces->size() && (*_systemNamespaces)[i] == ns)
        _systemNamespaces->remove(i);
    unlock();
}

bool kqObjectHandleManager::isInListedNamespace(kqObject* object)
{
    lock();
    kqHandle h = handleForObjectLocked(object);
    bool listed = false;
    if (h.getNamespace().hasText())
    {
        const kqStringRef& ns = h.getNamespace()._string;
        int32_t i =
            kqLowerBound(_systemNamespaces->data(), _systemNamespaces->size(), ns, kqStringRefAddressLess());
        listed = i < _systemNamespaces->size() && (*_systemNamespaces)[i] == ns;
    }
    unlock();
    return listed;
}

} // namespace Vyx::Core
