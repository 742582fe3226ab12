#include "engine/core/system/kqThreadManager.h"

#include "engine/core/system/kqCore.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/core/memory/kqAllocation.h"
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
pthread_mutex_t gStartUp = PTHREAD_MUTEX_INITIALIZER;

struct CriticalSection
{
    CriticalSection() { pthread_mutex_lock(&gCriticalSection); }
    ~CriticalSection() { pthread_mutex_unlock(&gCriticalSection); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
};

bool sameName(const char* a, const char* b)
{
    return strcmp(a ? a : "", b ? b : "") == 0;
}
} // namespace

kqThreadManager* kqGetThreadManager()
{
    return gManager.load(std::memory_order_acquire);
}

pthread_mutex_t& kqThreadManager::lookupMutex()
{
    return gLookup;
}

KQ_IMPLEMENT_CLASS_FULL(kqThreadManager, "kqThreadManager", nullptr, &kqThreadManager::startUpOnRegistration,
                        nullptr, (void)0)
KQ_FIELDS(kqThreadManager)
{
    r.abstractProxy(&kqOsxThreadManager::getClassMetaSafe);
    KQ_FIELD(_threadCounter);
}

KQ_IMPLEMENT_CLASS(kqOsxThreadManager)
KQ_FIELDS(kqOsxThreadManager)
{
    r.writeProxy(&kqThreadManager::getClassMetaSafe);
}

void kqThreadManager::startUpOnRegistration()
{
    startUp();
}

kqThreadManager::kqThreadManager() : _threadCounter(0)
{
    _threadList = static_cast<kqThread**>(kqDefaultCalloc(kThreadListCapacity, sizeof(kqThread*)));
}

kqThreadManager::~kqThreadManager()
{
    freeLists();
}

void kqThreadManager::userInstantiate(bool fromFile)
{
    kqObject::userInstantiate(fromFile);
    if (!_threadList)
        _threadList = static_cast<kqThread**>(kqDefaultCalloc(kThreadListCapacity, sizeof(kqThread*)));
}

void kqThreadManager::userRelease()
{
    freeLists();
    kqObject::userRelease();
}

void kqThreadManager::freeLists()
{
    kqFreeMemory(_threadList);
    kqFreeMemory(_threadNotifyFunctionList);
    _threadList = nullptr;
    _threadNotifyFunctionList = nullptr;
    _threadCount = _notifyCount = _notifyCapacity = 0;
}

kqThread* kqThreadManager::getCurrentThread()
{
    pthread_t self = pthread_self();
    kqThread* found = nullptr;
    pthread_mutex_lock(&gCriticalSection);
    pthread_mutex_lock(&gLookup);
    for (int i = 0; i < _threadCount && !found; ++i)
    {
        auto* thread = dynamic_cast<kqOsxThread*>(_threadList[i]);
        if (thread && pthread_equal(thread->_threadID, self))
            found = thread;
    }
    pthread_mutex_unlock(&gLookup);
    pthread_mutex_unlock(&gCriticalSection);
    return found;
}

kqResult kqThreadManager::startUp()
{
    pthread_mutex_lock(&gStartUp);
    kqResult result = kSuccess;
    if (!gManager.load())
    {
        auto* manager = kqNewSystemObject<kqOsxThreadManager>();
        auto* master = kqNewSystemObject<kqOsxThread>();
        if (!manager || !master || !manager->_threadList)
        {
            kqDeleteSystemObject(master);
            kqDeleteSystemObject(manager);
            result = kFailure;
        }
        else
        {
            master->_isMaster = true;
            master->attachToCurrentThread();
            manager->_master = master;
            gManager.store(manager, std::memory_order_release);
            addThread(master);
            int count = master->internalGetHardwareThreadCount();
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
    return manager->_threadCount;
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
    if (manager->_notifyCount == manager->_notifyCapacity)
    {
        int capacity = manager->_notifyCapacity ? manager->_notifyCapacity * 2 : 8;
        void* grown = kqDefaultReallocate(manager->_threadNotifyFunctionList,
                                          size_t(capacity) * sizeof(kqThreadNotifyFunction));
        if (!grown)
            return kFailure;
        manager->_threadNotifyFunctionList = static_cast<kqThreadNotifyFunction*>(grown);
        manager->_notifyCapacity = capacity;
    }
    manager->_threadNotifyFunctionList[manager->_notifyCount++] = function;
    return kSuccess;
}

kqResult kqThreadManager::removeThreadNotifyFunction(kqThreadNotifyFunction function)
{
    kqThreadManager* manager = kqGetThreadManager();
    if (!manager)
        return kFailure;
    CriticalSection lock;
    for (int i = 0; i < manager->_notifyCount; ++i)
        if (manager->_threadNotifyFunctionList[i] == function)
        {
            memmove(&manager->_threadNotifyFunctionList[i], &manager->_threadNotifyFunctionList[i + 1],
                    size_t(manager->_notifyCount - i - 1) * sizeof(kqThreadNotifyFunction));
            --manager->_notifyCount;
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
        count = manager->_notifyCount;
        if (count > int(KQ_ARRAY_COUNT(inlineCopy)))
            local = static_cast<kqThreadNotifyFunction*>(
                kqDefaultAllocate(size_t(count) * sizeof(kqThreadNotifyFunction)));
        if (!local)
        {
            local = inlineCopy;
            count = int(KQ_ARRAY_COUNT(inlineCopy));
            kqReportHandler::reportError("kqThreadManager: out of memory copying the notify list");
        }
        if (count > 0)
            memcpy(local, manager->_threadNotifyFunctionList, size_t(count) * sizeof(kqThreadNotifyFunction));
    }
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
        for (int i = 0; i < manager->_threadCount; ++i)
            if (sameName(manager->_threadList[i]->_name.c_str(), name))
            {
                snprintf(unique, sizeof unique, "%s%d", name ? name : "", manager->_threadCounter++);
                matched = true;
            }
    }
    if (matched)
        thread->_name = unique;
    {
        CriticalSection lock;
        if (manager->_threadCount >= kThreadListCapacity)
            return kFailure;
        manager->_threadList[manager->_threadCount++] = thread;
    }
    notifyThreadFunctions(true, thread);
    return kSuccess;
}

namespace {
bool unlist(kqThreadManager* manager, kqThread* thread)
{
    CriticalSection lock;
    for (int i = 0; i < manager->_threadCount; ++i)
        if (manager->_threadList[i] == thread)
        {
            memmove(&manager->_threadList[i], &manager->_threadList[i + 1],
                    size_t(manager->_threadCount - i - 1) * sizeof(kqThread*));
            --manager->_threadCount;
            return true;
        }
    return false;
}

bool isListed(kqThreadManager* manager, kqThread* thread)
{
    CriticalSection lock;
    for (int i = 0; i < manager->_threadCount; ++i)
        if (manager->_threadList[i] == thread)
            return true;
    return false;
}
} // namespace

void kqThreadManager::removeThread(kqThread* thread)
{
    kqThreadManager* manager = kqGetThreadManager();
    // Only a registered thread is announced as ending, and only once.
    if (!manager || !thread || !isListed(manager, thread))
        return;
    notifyThreadFunctions(false, thread);
    unlist(manager, thread);
}

void kqThreadManager::forgetThread(kqThread* thread)
{
    kqThreadManager* manager = kqGetThreadManager();
    if (manager && thread)
        unlist(manager, thread);
}

} // namespace Vyx::Core
