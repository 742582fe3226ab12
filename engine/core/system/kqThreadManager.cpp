/*
 * Keeps the process-wide list of registered threads and the list of functions told when one joins
 * or leaves. startUp builds the manager and master thread, publishes the manager through gManager
 * and then registers the master; shutDown takes this apart in reverse. The static calls work on
 * the published manager, and those that need the master or add a thread start it on demand. While
 * it is published, its lists are searched and changed under gCriticalSection, but notify functions
 * run with that mutex released so that they can call back in.
 */
#include "engine/core/system/kqThreadManager.h"

#include "engine/core/system/kqCore.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqSpinLock.h"
#include "engine/core/system/kqSystemObject.h"
#include "engine/core/system/kqSystemRegistration.h"

namespace Vyx::Core {

namespace {
std::atomic<kqThreadManager*> gManager{nullptr};
// Guards the thread and notify lists (the Core's process-wide critical section).
pthread_mutex_t gCriticalSection = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t gLookup = PTHREAD_MUTEX_INITIALIZER;
// Serialises startUp and shutDown. It is not recursive, so a notify function called for the master
// thread from inside either of them must not call them again.
pthread_mutex_t gStartUp = PTHREAD_MUTEX_INITIALIZER;

// Holds gCriticalSection for a scope, so early returns release it too. The mutex is not recursive:
// code holding it must not call a function that takes it.
struct CriticalSection
{
    CriticalSection() { pthread_mutex_lock(&gCriticalSection); }
    ~CriticalSection() { pthread_mutex_unlock(&gCriticalSection); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
};

// strcmp needs two real strings, so a null name is replaced first; two null names therefore
// compare equal.
bool sameName(const char* a, const char* b)
{
    return strcmp(a ? a : "", b ? b : "") == 0;
}
} // namespace

kqThreadManager* kqGetThreadManager()
{
    // Pairs with the release store in startUp, so a caller that sees the manager also sees its
    // lists and _master filled in.
    return gManager.load(std::memory_order_acquire);
}

pthread_mutex_t& kqThreadManager::lookupMutex()
{
    return gLookup;
}

KQ_OBJECT_LIST_ROWS(kqThreadList, kqThread)

KQ_IMPLEMENT_CLASS(kqNonRefCountedThreadList)
KQ_FIELDS(kqNonRefCountedThreadList)
{
    r.ensure(&kqThread::getClassMetaSafe);
}

KQ_IMPLEMENT_CLASS(kqThreadNotifyFunctionList)
KQ_FIELDS(kqThreadNotifyFunctionList)
{
    r.inheritedAs<kqMemoryRefMetaField>("_data").elements<kqRawRefMetaField>();
}

KQ_IMPLEMENT_CLASS_FULL(kqThreadManager, "kqThreadManager", nullptr, &kqThreadManager::startUpOnRegistration,
                        nullptr, (void)0)
KQ_FIELDS(kqThreadManager)
{
    r.abstractProxy(&kqOsxThreadManager::getClassMetaSafe);
    KQ_FIELD(_threadList).construct(true).reconstruct(true);
    KQ_FIELD(_threadCounter);
    KQ_FIELD(_threadNotifyFunctionList).construct(true).reconstruct(true);
}

KQ_IMPLEMENT_CLASS(kqOsxThreadManager)
KQ_FIELDS(kqOsxThreadManager)
{
    r.writeProxy(&kqThreadManager::getClassMetaSafe);
}

// The result of startUp is dropped here. After a failure no manager is published, so the first
// call that needs the master or adds a thread tries again.
void kqThreadManager::startUpOnRegistration()
{
    startUp();
}

kqThreadManager::kqThreadManager() : _threadCounter(0)
{
    makeLists();
}

kqThreadManager::~kqThreadManager()
{
    freeLists();
}

void kqThreadManager::userInstantiate(bool fromFile)
{
    kqObject::userInstantiate(fromFile);
    makeLists();
}

void kqThreadManager::userRelease()
{
    freeLists();
    kqObject::userRelease();
}

// A manager made in C++ makes its lists itself; one made by its meta object has them made
// with it. Either way the thread list is sized once: it never grows.
void kqThreadManager::makeLists()
{
    // Both the constructor and userInstantiate come here, so a list that already exists is kept.
    if (!_threadList)
        _threadList = kqNonRefCountedThreadList::instantiateFromPool(nullptr);
    if (!_threadNotifyFunctionList)
        _threadNotifyFunctionList = kqThreadNotifyFunctionList::instantiateFromPool(nullptr);
    if (_threadList && _threadList->getCapacity() < kThreadListCapacity &&
        _threadList->setCapacity(kThreadListCapacity) != kSuccess)
        kqReportHandler::reportError("kqThreadManager: no memory for the thread list");
}

void kqThreadManager::freeLists()
{
    if (_threadList)
        _threadList->release();
    if (_threadNotifyFunctionList)
        _threadNotifyFunctionList->release();
    // Cleared so that a destructor running after userRelease finds nothing left to release a
    // second time.
    _threadList = nullptr;
    _threadNotifyFunctionList = nullptr;
}

kqThread* kqThreadManager::getCurrentThread()
{
    pthread_t self = pthread_self();
    kqThread* found = nullptr;
    // The first mutex keeps the list still, the second the handles being compared. Code that needs
    // both must take them in this order, or two threads could each wait for the other.
    pthread_mutex_lock(&gCriticalSection);
    pthread_mutex_lock(&gLookup);
    for (int i = 0; _threadList && i < _threadList->getCount() && !found; ++i)
    {
        auto* thread = dynamic_cast<kqOsxThread*>((*_threadList)[i]);
        if (thread && pthread_equal(thread->_threadID, self))
            found = thread;
    }
    pthread_mutex_unlock(&gLookup);
    pthread_mutex_unlock(&gCriticalSection);
    return found;
}

kqResult kqThreadManager::startUp()
{
    // Registration's lock first: making the manager registers its list classes, and a
    // singleton made under that lock (the Core's start-up) may start the first thread.
    std::lock_guard<std::recursive_mutex> registration(kqMetaSystem::registrationLock());
    // Held across both the check and the creation, so two threads starting at once make one
    // manager; the second finds it and returns kSuccess.
    pthread_mutex_lock(&gStartUp);
    kqResult result = kSuccess;
    if (!gManager.load())
    {
        auto* manager = kqNewSystemObject<kqOsxThreadManager>();
        auto* master = kqNewSystemObject<kqOsxThread>();
        // Either object or either list may be missing. Nothing has been published yet, so both
        // objects are dropped and a later call can start afresh.
        if (!manager || !master || !manager->_threadList || !manager->_threadNotifyFunctionList)
        {
            kqDeleteSystemObject(master);
            kqDeleteSystemObject(manager);
            result = kFailure;
        }
        else
        {
            master->_isMaster = true;
            master->attachToCurrentThread();
            // Set before the manager is published, because masterThread reads it as soon as it
            // sees one.
            manager->_master = master;
            // Published before addThread, which calls startUp when it finds no manager and would
            // then block on gStartUp, already held here.
            gManager.store(manager, std::memory_order_release);
            addThread(master);
            int count = master->internalGetHardwareThreadCount();
            // Eight hardware threads give 9000 and one gives 2000; a count of 0 gives 1.
            kqSetSpinCount(count ? count * 1000 + 1000 : 1);
            // Made while a Core runs: its memory goes with the Core, so the manager does too.
            kqCoreAddShutdownCallback(&kqThreadManager::shutDown);
        }
    }
    pthread_mutex_unlock(&gStartUp);
    return result;
}

void kqThreadManager::shutDown()
{
    pthread_mutex_lock(&gStartUp);
    kqThreadManager* manager = gManager.load();
    if (manager)
    {
        kqThread* master = manager->_master;
        // Unregistering needs the published manager: with gManager null, removeThread returns at
        // once and the notify functions would not hear of the master ending.
        removeThread(master);
        gManager.store(nullptr, std::memory_order_release);
        kqDeleteSystemObject(master);
        kqDeleteSystemObject(manager);
    }
    pthread_mutex_unlock(&gStartUp);
}

namespace {
kqThread* masterThread()
{
    if (!kqGetThreadManager())
        kqThreadManager::startUp();
    // Read again because the result of startUp is ignored: a failed start shows up as null, which
    // each caller turns into its own fallback.
    kqThreadManager* manager = kqGetThreadManager();
    return manager ? manager->_master : nullptr;
}
} // namespace

kqResult kqThreadManager::sleep(float seconds)
{
    kqThread* master = masterThread();
    return master ? master->sleep(seconds) : kFailure;
}

int kqThreadManager::getHardwareThreadCount()
{
    kqThread* master = masterThread();
    return master ? master->internalGetHardwareThreadCount() : 1;
}

uint32_t kqThreadManager::getCurrentThreadId()
{
    kqThread* master = masterThread();
    return master ? master->getThreadId() : 0;
}

void kqThreadManager::exitCurrentThread(int result)
{
    kqThreadManager* manager = kqGetThreadManager();
    kqThread* current = manager ? manager->getCurrentThread() : nullptr;
    if (current)
        current->exit(result);
}

kqResult kqThreadManager::joinThread(kqThread* thread)
{
    // Any thread may wait: the join itself does not depend on the caller being registered.
    kqThread* master = masterThread();
    return (master && thread) ? master->join(thread) : kFailure;
}

int kqThreadManager::getThreadCount()
{
    kqThreadManager* manager = kqGetThreadManager();
    if (!manager)
        return 0;
    CriticalSection lock;
    return manager->_threadList ? manager->_threadList->getCount() : 0;
}

bool kqThreadManager::isStopRequested()
{
    kqThreadManager* manager = kqGetThreadManager();
    kqThread* current = manager ? manager->getCurrentThread() : nullptr;
    return current && current->isStopRequested();
}

kqResult kqThreadManager::addThreadNotifyFunction(kqThreadNotifyFunction function)
{
    kqThreadManager* manager = kqGetThreadManager();
    if (!manager || !function)
        return kFailure;
    CriticalSection lock;
    kqThreadNotifyFunctionList* list = manager->_threadNotifyFunctionList;
    return list ? list->append(function) : kFailure;
}

kqResult kqThreadManager::removeThreadNotifyFunction(kqThreadNotifyFunction function)
{
    kqThreadManager* manager = kqGetThreadManager();
    if (!manager)
        return kFailure;
    CriticalSection lock;
    kqThreadNotifyFunctionList* list = manager->_threadNotifyFunctionList;
    for (int i = 0; list && i < list->getCount(); ++i)
        if ((*list)[i] == function)
        {
            list->removeElement(i, list->getElementSize());
            return kSuccess;
        }
    return kFailure;
}

void kqThreadManager::notifyThreadFunctions(bool started, kqThread* thread)
{
    kqThreadManager* manager = kqGetThreadManager();
    if (!manager)
        return;
    // Called outside the lock; copy the list so a function may add or remove others.
    kqThreadNotifyFunction inlineCopy[32];
    kqThreadNotifyFunction* local = inlineCopy;
    int count = 0;
    {
        CriticalSection lock;
        kqThreadNotifyFunctionList* list = manager->_threadNotifyFunctionList;
        count = list ? list->getCount() : 0;
        if (count > int(KQ_ARRAY_COUNT(inlineCopy)))
            local = static_cast<kqThreadNotifyFunction*>(
                kqDefaultAllocate(size_t(count) * sizeof(kqThreadNotifyFunction)));
        // If the heap block for more than 32 functions cannot be had, the first 32 are still
        // called and the rest miss this event.
        if (!local)
        {
            local = inlineCopy;
            count = int(KQ_ARRAY_COUNT(inlineCopy));
            kqReportHandler::reportError("kqThreadManager: out of memory copying the notify list");
        }
        if (count > 0)
            memcpy(local, list->data(), size_t(count) * sizeof(kqThreadNotifyFunction));
    }
    // Works from the copy, so a function removed during this loop is still called for this event,
    // and one added is not.
    for (int i = 0; i < count; ++i)
        local[i](started, thread);
    if (local != inlineCopy)
        kqFreeMemory(local);
}

kqResult kqThreadManager::addThread(kqThread* thread)
{
    if (!thread)
        return kFailure;
    if (!kqGetThreadManager())
        startUp();
    kqThreadManager* manager = kqGetThreadManager();
    if (!manager)
        return kFailure;

    char unique[100];
    bool matched = false;
    {
        CriticalSection lock;
        const char* name = thread->_name.c_str();
        for (kqThread* listed : *manager->_threadList)
            if (sameName(listed->_name.c_str(), name))
            {
                // With the counter at 3, a thread named Worker that clashes with one listed Worker
                // becomes Worker3. Text beyond 99 characters is cut to fit.
                snprintf(unique, sizeof unique, "%s%d", name ? name : "", manager->_threadCounter++);
                matched = true;
            }
    }
    if (matched)
        thread->_name = unique;
    {
        CriticalSection lock;
        // The list never grows past its capacity.
        if (manager->_threadList->getCount() >= kThreadListCapacity ||
            manager->_threadList->append(thread) != kSuccess)
            return kFailure;
    }
    // Reached only once the thread is listed, so a refused thread is not announced. The lock's
    // scope has closed first, because notifyThreadFunctions takes the same mutex.
    notifyThreadFunctions(true, thread);
    return kSuccess;
}

namespace {
// The caller must hold gCriticalSection, and the index is good only until it is released, since a
// removal may shift the entries. A missing list gives -1 too.
int findListed(kqThreadManager* manager, kqThread* thread)
{
    kqNonRefCountedThreadList* list = manager->_threadList;
    for (int i = 0; list && i < list->getCount(); ++i)
        if ((*list)[i] == thread)
            return i;
    return -1;
}

bool unlist(kqThreadManager* manager, kqThread* thread)
{
    CriticalSection lock;
    int index = findListed(manager, thread);
    if (index < 0)
        return false;
    manager->_threadList->removeElement(index, manager->_threadList->getElementSize());
    return true;
}

bool isListed(kqThreadManager* manager, kqThread* thread)
{
    CriticalSection lock;
    return findListed(manager, thread) >= 0;
}
} // namespace

void kqThreadManager::removeThread(kqThread* thread)
{
    kqThreadManager* manager = kqGetThreadManager();
    // Only a registered thread is announced as ending, and only once.
    if (!manager || !thread || !isListed(manager, thread))
        return;
    // The functions run while the thread is still listed, so one that calls getCurrentThread on
    // the ending thread can still find it.
    notifyThreadFunctions(false, thread);
    unlist(manager, thread);
}

// The list holds bare pointers, so an entry left behind would point at a destroyed object. A
// thread that is not listed is ignored.
void kqThreadManager::forgetThread(kqThread* thread)
{
    kqThreadManager* manager = kqGetThreadManager();
    if (manager && thread)
        unlist(manager, thread);
}

} // namespace Vyx::Core
