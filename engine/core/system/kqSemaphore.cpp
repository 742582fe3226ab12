#include "engine/core/system/kqSemaphore.h"

#include <cerrno>

namespace Vyx::Core {

kqSemaphore::~kqSemaphore()
{
    if (_isActive)
        deactivate();
}

kqResult kqSemaphore::activate()
{
    if (_isActive || sem_init(&_sema, 0, _initCount) != 0)
        return kFailure;
    _semaCount = int(_initCount);
    _isActive = true;
    return kSuccess;
}

kqResult kqSemaphore::deactivate()
{
    if (_isActive)
        sem_destroy(&_sema);
    _semaCount = 0;
    _isActive = false;
    return kSuccess;
}

kqResult kqSemaphore::setInitCount(unsigned count)
{
    if (_isActive)
        return kFailure;
    _initCount = count;
    return kSuccess;
}

kqResult kqSemaphore::setMaxCount(unsigned count)
{
    if (_isActive)
        return kFailure;
    _maxCount = count;
    return kSuccess;
}

kqResult kqSemaphore::releaseResource()
{
    if (!_isActive)
        return kFailure;
    _semaCount.fetch_add(1);
    if (sem_post(&_sema) != 0)
    {
        _semaCount.fetch_sub(1);
        return kFailure;
    }
    return kSuccess;
}

kqResult kqSemaphore::releaseMultipleResources(int n)
{
    for (int i = 0; i < n; ++i)
        if (releaseResource() != kSuccess)
            return kFailure;
    return kSuccess;
}

kqResult kqSemaphore::waitResource(bool block)
{
    if (!_isActive)
        return kFailure;
    int rc;
    if (block)
    {
        // A signal handler interrupting the wait is not a failure of the wait.
        do
            rc = sem_wait(&_sema);
        while (rc != 0 && errno == EINTR);
    }
    else
    {
        do
            rc = sem_trywait(&_sema);
        while (rc != 0 && errno == EINTR);
    }
    if (rc != 0)
        return kFailure;
    _semaCount.fetch_sub(1);
    return kSuccess;
}

} // namespace Vyx::Core
