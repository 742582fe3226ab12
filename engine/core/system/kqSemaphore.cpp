#include "engine/core/system/kqSemaphore.h"

#include "platform/posix/kqPlatformSync.h"

namespace Vyx::Core {

kqSemaphore::~kqSemaphore()
{
    if (_isActive)
        kqSemaphore::deactivate();
}

kqResult kqSemaphore::activate()
{
    if (_isActive || !Platform::semaphoreCreate(&_sema, _initCount))
        return kFailure;
    _semaCount.store(int(_initCount));
    _isActive = true;
    return kSuccess;
}

kqResult kqSemaphore::deactivate()
{
    if (_isActive)
        Platform::semaphoreDestroy(&_sema);
    _sema = sem_t{};
    _semaCount.store(0);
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
    if (!Platform::semaphoreSignal(&_sema))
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
    if (!_isActive || !Platform::semaphoreWait(&_sema, block))
        return kFailure;
    _semaCount.fetch_sub(1);
    return kSuccess;
}

} // namespace Vyx::Core
