#pragma once
// One thread of execution the engine knows. kqThread is the engine's class; kqOsxThread
// (POSIX threads) is the platform class its meta object creates, written to object files
// as kqThread. The thread that starts the Core is represented by a master kqThread whose
// operations also serve the platform's static services (sleep, thread identity).
//
// Threads are stopped cooperatively: kill and stop ask the thread to end, its function
// reads isStopRequested (or kqThreadManager::isStopRequested) and returns. Releasing a
// thread object waits for its platform thread to end.
#include <atomic>
#include <pthread.h>

#include "engine/core/system/kqNamedObject.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core {

class kqThread;
using kqThreadFunction = int32_t (*)(void* arg);

class kqThread : public kqNamedObject
{
    KQ_DECLARE_CLASS(kqThread, kqNamedObject)
public:
    enum Priority : int
    {
        kLow = 50,
        kNormal = 128,
        kHigh = 200,
        kUrgent = 255,
    };

    // Plain construction: the defaults of the registered fields.
    kqThread();
    ~kqThread() override;
    // Objects made by the meta object run no destructor: the clean-up of ~kqThread.
    void userRelease() override;

    virtual kqResult sleep(float seconds);
    virtual kqResult yield();
    virtual kqResult join(kqThread* other);
    virtual void exit(int result);
    virtual int internalGetHardwareThreadCount() { return 1; }
    virtual uint32_t getThreadId();
    virtual bool isSameThread(kqThread* other);
    virtual kqResult start();
    virtual kqResult kill();
    virtual bool isActive() const { return false; }
    virtual kqResult waitForResult(bool block, int* result);
    virtual int getRequiredStackAlignment() { return 4; }
    virtual int getRequiredStackSizeDivisibility() { return 1; }
    virtual kqResult stop() { return kill(); }
    virtual kqResult setPriority(int priority);
    virtual void attachToCurrentThread() {}
    // The thread object the calling thread runs (or was attached to), or null; no lock taken.
    static kqThread* getCurrentObject();
    static void setCurrentObject(kqThread* thread);
    // No known use; reports failure.
    virtual kqResult unusedOperation() { return kFailure; }

    // Failure while active.
    kqResult setStackSize(unsigned size);
    kqResult setUserStack(void* stack, unsigned size);

    // Set by kill/stop; the thread's function reads it and returns.
    bool isStopRequested() const { return _stopRequested.load(std::memory_order_acquire); }
    const char* getName() const { return _name.isNull() ? "" : _name.c_str(); }

    static constexpr unsigned kBaseStackSize = 4096;

    // Members without initialisers: the meta object writes them from the field defaults.
    int _priority;
    void* _arg;
    void* _stack;
    unsigned _stackSize;
    kqThreadFunction _function;
    bool _isMaster;
    bool _userStack;

protected:
    void freeOwnedStack();

    // Run-time state, not a stored field.
    std::atomic<bool> _stopRequested{false};
};

// Platform threads never get less stack than the host's minimum; a smaller request is raised.
unsigned kqPlatformStackSize(unsigned requested);

// The scheduling policy and priority that a 0-255 priority maps to: SCHED_OTHER up to 199,
// SCHED_FIFO from 200, priority = min + p * (max - min) / 255 of that policy.
void kqMapThreadPriority(int priority, int* policy, int* schedPriority);

class kqOsxThread : public kqThread
{
    KQ_DECLARE_CLASS(kqOsxThread, kqThread)
public:
    static constexpr unsigned kDefaultStackSize = 0x10000;

    // Plain construction owns its done-semaphore; a thread made by the meta object holds
    // it as a constructed field instead.
    kqOsxThread();
    ~kqOsxThread() override;
    void userInstantiate(bool fromFile) override;
    void userRelease() override;

    kqResult sleep(float seconds) override;
    kqResult yield() override;
    kqResult join(kqThread* other) override;
    void exit(int result) override;
    int internalGetHardwareThreadCount() override { return 2; }
    uint32_t getThreadId() override;
    bool isSameThread(kqThread* other) override;
    kqResult start() override;
    kqResult kill() override;
    bool isActive() const override { return _isActive.load(std::memory_order_acquire); }
    kqResult waitForResult(bool block, int* result) override;
    kqResult setPriority(int priority) override;
    void attachToCurrentThread() override;

    // The platform handle, read under the thread manager's lookup lock.
    pthread_t getHandle() const;

    pthread_t _threadID;
    kqSemaphore* _threadDoneSema; // created with the thread, initial count 0
    int32_t _result;
    std::atomic<bool> _isActive;

private:
    // Stops a running thread and joins it: its memory must outlive it.
    void shutDownThread();
    static void* threadBody(void* self);
    void finish(int result);
    void joinPlatformThread();

    kqSemaphore _startGate;             // the body waits until start has stored the handle
    std::atomic<bool> _joinable{false}; // a platform thread was created and not yet joined
};

} // namespace Vyx::Core
