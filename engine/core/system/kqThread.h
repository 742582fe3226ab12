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

#include "engine/core/object/kqObject.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core {

class kqThread;
using kqThreadFunction = int32_t (*)(void* arg);

class kqThread : public kqObject
{
public:
    enum Priority : int
    {
        kLow = 50,
        kNormal = 128,
        kHigh = 200,
        kUrgent = 255,
    };

    kqThread();
    ~kqThread() override;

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
    // No known use; reports failure.
    virtual kqResult unusedOperation() { return kFailure; }

    // Failure while active.
    kqResult setStackSize(unsigned size);
    kqResult setUserStack(void* stack, unsigned size);

    // Set by kill/stop; the thread's function reads it and returns.
    bool isStopRequested() const { return _stopRequested.load(std::memory_order_acquire); }
    void setName(const char* name) { _name = name; }
    const char* getName() const { return _name.isNull() ? "" : _name.c_str(); }

    kqStringRef _name{"kqThread"};
    int _priority = kNormal;
    void* _arg = nullptr;
    void* _stack = nullptr;
    unsigned _stackSize = 4096;
    kqThreadFunction _function = nullptr;
    bool _isMaster = false;
    bool _userStack = false;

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
public:
    static constexpr unsigned kDefaultStackSize = 0x10000;

    kqOsxThread();
    ~kqOsxThread() override;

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

    pthread_t _threadID{};
    kqSemaphore* _threadDoneSema = nullptr; // created with the thread, initial count 0
    int32_t _result = 0;
    std::atomic<bool> _isActive{false};

private:
    static void* threadBody(void* self);
    void finish(int result);
    void joinPlatformThread();

    kqSemaphore _startGate;             // the body waits until start has stored the handle
    std::atomic<bool> _joinable{false}; // a platform thread was created and not yet joined
};

} // namespace Vyx::Core
