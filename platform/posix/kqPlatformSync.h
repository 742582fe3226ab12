#pragma once
// POSIX stand-ins for the platform's synchronisation calls: counting semaphores (the
// original Mach semaphores), with waits retried over signal interruptions and a zero
// time-out read as one poll.
#include <semaphore.h>

namespace Vyx::Platform {

// True on success.
bool semaphoreCreate(sem_t* sema, unsigned count);
void semaphoreDestroy(sem_t* sema);
bool semaphoreSignal(sem_t* sema);
// block false is a single poll.
bool semaphoreWait(sem_t* sema, bool block);

} // namespace Vyx::Platform
