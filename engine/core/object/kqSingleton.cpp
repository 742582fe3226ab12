/*
 * Keeps one process-wide list of live singletons and two chains of static start-up entries,
 * guarded by a single mutex. Static initialisers push the entries; when kqSingleton is registered
 * during Core start-up, the hook walks the Core chain, then the host chain, and what each entry
 * makes lands in the list. At shut-down a queued callback empties the list from its tail, ending
 * each object through its entry's destroy or by dropping a reference, then resets both flags for
 * the next Core. The mutex is not recursive, so singletons are made and ended only while it is
 * free.
 */
#include "engine/core/object/kqSingleton.h"

#include <new>

#include "engine/core/containers/kqObjectList.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"

namespace Vyx::Core
{

namespace
{
constexpr int32_t kCoreSingletonCapacity = 16;

struct SingletonState
{
    std::mutex lock;
    kqNonRefCountedObjectList* list = nullptr;
    kqStartupSingletonEntry* coreChain = nullptr;
    kqStartupSingletonEntry* hostChain = nullptr;
    // Per Core: the shut-down step is queued and the start-up singletons are made once.
    bool shutdownStepAdded = false;
    bool startupDone = false;
};
SingletonState& singletons()
{
    // Never destroyed: singletons may be released during static tear-down. Constant
    // initialised members, so static initialisers may push entries before anything else.
    static SingletonState* s = new SingletonState;
    return *s;
}

// Called with the lock held.
kqNonRefCountedObjectList* ensureList(SingletonState& s)
{
    if (s.list)
        return s.list;
    kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kStatic);
    void* memory =
        kqDefaultAllocate(sizeof(kqNonRefCountedObjectList), alignof(kqNonRefCountedObjectList), pool);
    if (!memory)
        return nullptr;
    // Built by placement new in raw pool memory, so releaseAll has to run the destructor by hand
    // before it frees the block.
    s.list = ::new (memory) kqNonRefCountedObjectList();
    s.list->setCapacity(kCoreSingletonCapacity);
    return s.list;
}

// Finds the entry whose destroy has to end this instance; the lock must be held. Null means that
// no such entry claims it and a plain release() is due.
kqStartupSingletonEntry* ownerEntryOf(SingletonState& s, const kqObject* instance)
{
    for (kqStartupSingletonEntry* chain : {s.coreChain, s.hostChain})
        for (kqStartupSingletonEntry* e = chain; e; e = e->next)
            if (e->instance == instance && e->destroy)
                return e;
    return nullptr;
}

void releaseCoreSingletons()
{
    // releaseAll takes the lock itself in every round, so it has to finish before the guard below
    // exists; the other order would deadlock.
    kqSingleton::releaseAll();
    std::lock_guard<std::mutex> guard(singletons().lock);
    singletons().shutdownStepAdded = false;
    singletons().startupDone = false;
}

// Runs without the state lock, because creation leads to registerSingleton, which takes it. An
// entry with getClassMeta never reaches create.
void makeFromEntry(kqStartupSingletonEntry* e)
{
    if (e->getClassMeta)
    {
        // A class that already has an instance is left alone, for instance when an earlier entry's
        // creation asked for it through getInstance.
        kqMetaObject* meta = e->getClassMeta();
        // The instance enters the list from its own userInstantiate; its creation reference
        // is what keeps it alive until shut-down.
        if (meta && meta->_instanceCount.load() == 0)
            kqMetaObject::createInstance(meta, kqObjectPoolById(kqPoolId::kStatic));
        return;
    }
    if (!e->create)
        return;
    kqObject* made = e->create();
    e->instance = made;
    if (made)
        kqSingleton::registerSingleton(made);
}
} // namespace

// The entry is linked in place, not copied, so it must outlive the chain and be pushed once:
// pushing the current head again would make next point at the entry itself, and the chain walks
// would never end.
int kqPushStartupSingleton(kqStartupSingletonEntry* entry)
{
    std::lock_guard<std::mutex> guard(singletons().lock);
    entry->next = singletons().hostChain;
    singletons().hostChain = entry;
    return 1;
}

int kqPushCoreStartupSingleton(kqStartupSingletonEntry* entry)
{
    std::lock_guard<std::mutex> guard(singletons().lock);
    entry->next = singletons().coreChain;
    singletons().coreChain = entry;
    return 1;
}

std::recursive_mutex& kqSingleton::creationLock()
{
    // The lock is recursive, so a singleton whose creation asks for another one on the same thread
    // does not block itself.
    return kqMetaSystem::registrationLock();
}

void kqSingleton::registerSingleton(kqObject* instance)
{
    if (!instance)
        return;
    SingletonState& s = singletons();
    std::lock_guard<std::mutex> guard(s.lock);
    kqNonRefCountedObjectList* list = ensureList(s);
    if (!list)
        return;
    // A singleton may be listed by its own attach and again by makeFromEntry; a second listing
    // would make releaseAll end it twice.
    for (kqObject* listed : *list)
        if (listed == instance)
            return;
    list->append(instance); // the list takes no reference
}

void kqSingleton::unregisterSingleton(kqObject* instance)
{
    SingletonState& s = singletons();
    std::lock_guard<std::mutex> guard(s.lock);
    // A start-up service ended early by its own code is no longer its entry's: a later
    // singleton made at the same address must be released, not handed to that entry's end.
    for (kqStartupSingletonEntry* chain : {s.coreChain, s.hostChain})
        for (kqStartupSingletonEntry* e = chain; e; e = e->next)
            if (e->instance == instance)
                e->instance = nullptr;
    if (!s.list)
        return;
    for (int32_t i = 0; i < s.list->getCount(); ++i)
        if ((*s.list)[i] == instance)
        {
            s.list->removeElement(i, int32_t(sizeof(kqObject*)));
            return;
        }
}

int32_t kqSingleton::getSingletonCount()
{
    std::lock_guard<std::mutex> guard(singletons().lock);
    return singletons().list ? singletons().list->getCount() : 0;
}

kqObject* kqSingleton::getSingleton(int32_t index)
{
    std::lock_guard<std::mutex> guard(singletons().lock);
    kqNonRefCountedObjectList* list = singletons().list;
    // The count may have changed since the caller asked for it, so a stale index gives null. The
    // pointer carries no reference of its own.
    return list && index >= 0 && index < list->getCount() ? (*list)[index] : nullptr;
}

// Takes the tail afresh in each round and ends it outside the lock, as its detach calls
// unregisterSingleton. With A, B, C listed, C goes first; if ending C registers D, D goes before
// B.
void kqSingleton::releaseAll()
{
    SingletonState& s = singletons();
    for (;;)
    {
        kqObject* last = nullptr;
        kqStartupSingletonEntry* owner = nullptr;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (!s.list || s.list->getCount() == 0)
                break;
            int32_t at = s.list->getCount() - 1;
            last = (*s.list)[at];
            // Out of the list first: a singleton that does not detach itself still goes.
            s.list->removeElement(at, int32_t(sizeof(kqObject*)));
            owner = ownerEntryOf(s, last);
            if (owner)
                owner->instance = nullptr;
        }
        if (owner)
            owner->destroy(last);
        else
            last->release();
    }
    // The pointer is cleared under the lock, so a later registration builds a new list through
    // ensureList.
    kqNonRefCountedObjectList* list = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        list = s.list;
        s.list = nullptr;
    }
    if (list)
    {
        list->~kqNonRefCountedObjectList();
        kqFreeMemory(list);
    }
}

void kqSingleton::createStartupSingletons()
{
    if (!kqCoreIsInitialising())
        return;
    SingletonState& s = singletons();
    kqStartupSingletonEntry* chains[2];
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.startupDone)
            return;
        // Set before anything is made, so a second call for the same Core returns above.
        s.startupDone = true;
        if (!s.shutdownStepAdded && kqCoreAddShutdownCallback(&releaseCoreSingletons) == kSuccess)
            s.shutdownStepAdded = true;
        ensureList(s);
        // Only the heads are copied: an entry pushed after this point sits in front of them and is
        // not made in this pass.
        chains[0] = s.coreChain;
        chains[1] = s.hostChain;
    }
    std::lock_guard<std::recursive_mutex> creation(creationLock());
    for (kqStartupSingletonEntry* chain : chains)
        for (kqStartupSingletonEntry* e = chain; e; e = e->next)
            makeFromEntry(e);
}

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqSingleton, &kqSingleton::createStartupSingletons)
KQ_FIELDS(kqSingleton)
{
    // The Core's shut-down releases the singletons (added once per Core).
    std::lock_guard<std::mutex> guard(singletons().lock);
    // This and createStartupSingletons test the flag under the same lock, so whichever comes first
    // adds the step and the other skips it.
    if (!singletons().shutdownStepAdded && kqCoreIsInitialising() &&
        kqCoreAddShutdownCallback(&releaseCoreSingletons) == kSuccess)
        singletons().shutdownStepAdded = true;
}

} // namespace Vyx::Core
