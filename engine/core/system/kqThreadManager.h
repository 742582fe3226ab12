#pragma once
// The single registry of the threads the engine knows. The first entry is the master
// thread (the one that started the Core); at most 256 threads are registered at a time.
// Notify functions hear of every registration (true) and removal (false), on the thread
// that registers or removes.
#include <pthread.h>

#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/system/kqThread.h"

namespace Vyx::Core {

using kqThreadNotifyFunction = void (*)(bool started, kqThread* thread);

// Lists of threads: kqThreadList holds a reference on each, kqNonRefCountedThreadList none.
KQ_DECLARE_OBJECT_LIST(kqThreadList, kqThread)

KQ_DECLARE_NON_REF_COUNTED_OBJECT_LIST(kqNonRefCountedThreadList, kqThread)

// The notify functions, in the order added.
KQ_DECLARE_DATA_LIST(kqThreadNotifyFunctionList, kqThreadNotifyFunction)

class kqThreadManager : public kqObject
{
    KQ_DECLARE_CLASS(kqThreadManager, kqObject)
public:
    static constexpr int kThreadListCapacity = 256;

    kqThreadManager();
    ~kqThreadManager() override;
    // A manager made by the meta object makes and frees its lists here.
    void userInstantiate(bool fromFile) override;
    void userRelease() override;
    // Registration creates the Core's manager and master thread.
    static void startUpOnRegistration();

    // The registered thread whose handle is the calling thread's, or null.
    virtual kqThread* getCurrentThread();

    // Creates the manager and its master thread (attached to the calling thread) and sets
    // the spin count; a second call does nothing. Registering a thread runs it on demand.
    static kqResult startUp();
    static void shutDown();

    static kqResult sleep(float seconds);
    static int getHardwareThreadCount();
    static uint32_t getCurrentThreadId();
    static void exitCurrentThread(int result);
    static kqResult joinThread(kqThread* thread);
    static int getThreadCount();
    // True when the calling thread is registered and was asked to stop.
    static bool isStopRequested();
    static kqResult addThreadNotifyFunction(kqThreadNotifyFunction function);
    static kqResult removeThreadNotifyFunction(kqThreadNotifyFunction function);
    static void notifyThreadFunctions(bool started, kqThread* thread);
    static kqResult addThread(kqThread* thread);
    static void removeThread(kqThread* thread);
    // Drops a thread object that is being destroyed while still listed, without notifying.
    static void forgetThread(kqThread* thread);

    // Guards the handles the lookup compares (process-wide, created on first use).
    static pthread_mutex_t& lookupMutex();

    // Registered threads (no references held: a thread unregisters itself before it is
    // released), at most kThreadListCapacity; the first is the master thread.
    kqNonRefCountedThreadList* _threadList = nullptr;
    int _threadCounter; // a field
    kqThreadNotifyFunctionList* _threadNotifyFunctionList = nullptr;
    kqThread* _master = nullptr;

private:
    void makeLists();
    void freeLists();
};

class kqOsxThreadManager : public kqThreadManager
{
    KQ_DECLARE_CLASS(kqOsxThreadManager, kqThreadManager)
public:
    kqOsxThreadManager() = default;
};

// The manager, or null before start-up.
kqThreadManager* kqGetThreadManager();

} // namespace Vyx::Core
