#pragma once
// Thin forwards to POSIX threads and semaphores. Priority and stack size are accepted and
// not applied: a small stack overflows inside the resolver's calls on this host.
#include <pthread.h>
#include <semaphore.h>

using zqPlatformThreadHandle = pthread_t;
using zqPlatformThreadEntry = void* (*)(void*);

namespace zqPlatformThread {
bool create(zqPlatformThreadEntry entry, void* argument, zqPlatformThreadHandle* thread, int priority,
            unsigned stackSize);
bool start(zqPlatformThreadHandle thread, const void* argument, unsigned argumentSize);
bool setPriority(zqPlatformThreadHandle thread, int priority);
bool destroy(zqPlatformThreadHandle thread);
bool join(zqPlatformThreadHandle thread);
// Tests replace the thread-creating call (null restores pthread_create).
using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
CreateFunction setCreateFunction(CreateFunction create);
} // namespace zqPlatformThread

namespace zqPlatformMutex {
bool init(pthread_mutex_t* mutex);
bool lock(pthread_mutex_t* mutex);
bool unlock(pthread_mutex_t* mutex);
bool destroy(pthread_mutex_t* mutex);
} // namespace zqPlatformMutex

namespace zqPlatformSemaphore {
// The semaphore lives in the caller's storage.
bool init(sem_t* semaphore, unsigned initialCount);
bool destroy(sem_t* semaphore);
bool post(sem_t* semaphore);
// Blocks until a count is available (retried over interruptions).
bool wait(sem_t* semaphore);
} // namespace zqPlatformSemaphore

namespace zqPlatformCondition {
bool init(pthread_cond_t* condition);
bool destroy(pthread_cond_t* condition);
bool signal(pthread_cond_t* condition);
// Waits with the caller's mutex, which the caller holds and tests its predicate under: a
// signal given before the wait is then never lost.
bool wait(pthread_cond_t* condition, pthread_mutex_t* mutex);
} // namespace zqPlatformCondition
