#include "platform/posix/kqPlatformSync.h"

#include <cerrno>
#include <climits>

namespace Vyx::Platform {

bool semaphoreCreate(sem_t* sema, unsigned count)
{
    // sem_init refuses counts above SEM_VALUE_MAX itself; keep the error path explicit.
    if (count > unsigned(SEM_VALUE_MAX))
        return false;
    return sem_init(sema, 0, count) == 0;
}

void semaphoreDestroy(sem_t* sema)
{
    sem_destroy(sema);
}

bool semaphoreSignal(sem_t* sema)
{
    return sem_post(sema) == 0;
}

bool semaphoreWait(sem_t* sema, bool block)
{
    int rc;
    // A signal handler interrupting the wait is not a failure of the wait.
    do
        rc = block ? sem_wait(sema) : sem_trywait(sema);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace Vyx::Platform
