#pragma once
// The SDK's mutex, semaphore and condition over the platform primitives, and its worker
// thread: a body whose run is called on a new thread with the thread's own copy of the start
// arguments. Bodies that loop poll their stop flag.
#include <atomic>
#include <cstdint>

#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqPlatform/zqPlatformThread.h"

class zqMutex
{
public:
    ZQ_MEMORY_OPERATORS
    zqMutex() { zqPlatformMutex::init(&m_mutex); }
    ~zqMutex() { zqPlatformMutex::destroy(&m_mutex); }
    zqMutex(const zqMutex&) = delete;
    zqMutex& operator=(const zqMutex&) = delete;
    void lock() { zqPlatformMutex::lock(&m_mutex); }
    void unlock() { zqPlatformMutex::unlock(&m_mutex); }
    pthread_mutex_t* getPlatformMutex() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
};

class zqMutexLock
{
public:
    explicit zqMutexLock(zqMutex& mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~zqMutexLock() { m_mutex.unlock(); }
    zqMutexLock(const zqMutexLock&) = delete;
    zqMutexLock& operator=(const zqMutexLock&) = delete;

private:
    zqMutex& m_mutex;
};

class zqSemaphore
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqSemaphore(unsigned initialCount) { zqPlatformSemaphore::init(&m_semaphore, initialCount); }
    ~zqSemaphore() { zqPlatformSemaphore::destroy(&m_semaphore); }
    zqSemaphore(const zqSemaphore&) = delete;
    zqSemaphore& operator=(const zqSemaphore&) = delete;
    bool post() { return zqPlatformSemaphore::post(&m_semaphore); }
    bool wait() { return zqPlatformSemaphore::wait(&m_semaphore); }

private:
    sem_t m_semaphore;
};

// Waits with the caller's mutex, which the caller holds while it tests its condition.
class zqConditionSignal
{
public:
    ZQ_MEMORY_OPERATORS
    zqConditionSignal() { zqPlatformCondition::init(&m_condition); }
    ~zqConditionSignal() { zqPlatformCondition::destroy(&m_condition); }
    zqConditionSignal(const zqConditionSignal&) = delete;
    zqConditionSignal& operator=(const zqConditionSignal&) = delete;
    bool wait(zqMutex& held) { return zqPlatformCondition::wait(&m_condition, held.getPlatformMutex()); }
    bool signal() { return zqPlatformCondition::signal(&m_condition); }

private:
    pthread_cond_t m_condition;
};

class zqThreadBody
{
public:
    ZQ_MEMORY_OPERATORS
    virtual ~zqThreadBody() = default;
    virtual void run(void* arguments) = 0;
    virtual void stop() { m_stop.store(true); }
    bool isStopping() const { return m_stop.load(); }
    void clearStop() { m_stop.store(false); }

private:
    std::atomic<bool> m_stop{false};
};

class zqWorkerThread
{
public:
    ZQ_MEMORY_OPERATORS
    zqWorkerThread(zqThreadBody* body, int priority, unsigned stackSize);
    ~zqWorkerThread();
    zqWorkerThread(const zqWorkerThread&) = delete;
    zqWorkerThread& operator=(const zqWorkerThread&) = delete;

    // False without a body, while a thread runs, or when no thread could be made (then the
    // thread is not running and needs no join).
    bool start(const void* arguments, unsigned argumentSize);
    void stop();
    // Waits for the thread (when one was made) and frees the argument copy.
    void join();
    bool isRunning() const { return m_running.load(); }
    zqThreadBody* getThreadBody() const { return m_body; }
    zqPlatformThreadHandle getHandle() const { return m_handle; }
    void setPriority(int priority);
    int getPriority() const { return m_priority; }
    unsigned getStackSize() const { return m_stackSize; }

private:
    static void* entry(void* self);

    zqThreadBody* m_body;
    uint8_t* m_arguments = nullptr;
    zqPlatformThreadHandle m_handle{};
    bool m_joinable = false;
    std::atomic<bool> m_running{false};
    unsigned m_stackSize;
    int m_priority;
};
