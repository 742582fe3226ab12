/*
 * Wraps pthread threads, mutexes and conditions and POSIX semaphores so that true means success. A
 * thread runs from create on; start, setPriority and destroy just report success, and join both
 * waits for the thread and releases it. The only state held here is the replaceable
 * thread-creating function.
 */
#include "online/zqPlatform/zqPlatformThread.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "online/zqPlatform/zqPlatformLog.h"

namespace zqPlatformThread {
namespace {
std::atomic<CreateFunction> gCreate{&pthread_create};
}

CreateFunction setCreateFunction(CreateFunction create)
{
    // Null becomes pthread_create, so gCreate never holds null and create can call it unchecked.
    // The previous function is returned for restoring later.
    return gCreate.exchange(create ? create : &pthread_create);
}

bool create(zqPlatformThreadEntry entry, void* argument, zqPlatformThreadHandle* thread, int /*priority*/,
            unsigned /*stackSize*/)
{
    if (!entry || !thread)
        return false;
    // pthread calls return the error number itself, so 0 is success. The new thread may already
    // run entry before this returns.
    return gCreate.load()(thread, nullptr, entry, argument) == 0;
}
bool start(zqPlatformThreadHandle, const void*, unsigned)
{
    return true;
}
bool setPriority(zqPlatformThreadHandle, int)
{
    return true;
}
bool destroy(zqPlatformThreadHandle)
{
    return true;
}
bool join(zqPlatformThreadHandle thread)
{
    return pthread_join(thread, nullptr) == 0;
}
} // namespace zqPlatformThread

namespace zqPlatformMutex {
bool init(pthread_mutex_t* mutex)
{
    return pthread_mutex_init(mutex, nullptr) == 0;
}
bool lock(pthread_mutex_t* mutex)
{
    return pthread_mutex_lock(mutex) == 0;
}
bool unlock(pthread_mutex_t* mutex)
{
    return pthread_mutex_unlock(mutex) == 0;
}
bool destroy(pthread_mutex_t* mutex)
{
    return pthread_mutex_destroy(mutex) == 0;
}
} // namespace zqPlatformMutex

namespace zqPlatformSemaphore {
bool init(sem_t* semaphore, unsigned initialCount)
{
    return sem_init(semaphore, 0, initialCount) == 0;
}
bool destroy(sem_t* semaphore)
{
    return sem_destroy(semaphore) == 0;
}
bool post(sem_t* semaphore)
{
    return sem_post(semaphore) == 0;
}
bool wait(sem_t* semaphore)
{
    // A signal handler can interrupt the wait with EINTR before a count is taken, so it starts
    // over; other errors end it.
    while (sem_wait(semaphore) != 0)
        if (errno != EINTR)
            return false;
    return true;
}
} // namespace zqPlatformSemaphore

namespace zqPlatformCondition {
bool init(pthread_cond_t* condition)
{
    return pthread_cond_init(condition, nullptr) == 0;
}
bool destroy(pthread_cond_t* condition)
{
    return pthread_cond_destroy(condition) == 0;
}
bool signal(pthread_cond_t* condition)
{
    return pthread_cond_signal(condition) == 0;
}
bool wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    // Releases the mutex while blocked and holds it again on return. Wakeups can be spurious, so
    // the caller must test its predicate again after true.
    const int result = pthread_cond_wait(condition, mutex);
    if (result != 0)
    {
        ZQ_LOG_ERR("platform/thread", "pthread: condition wait failed: %s", strerror(result));
        return false;
    }
    return true;
}
} // namespace zqPlatformCondition
