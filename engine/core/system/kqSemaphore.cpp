#include "engine/core/system/kqSemaphore.h"

#include "engine/core/system/kqSystemRegistration.h"
#include "platform/posix/kqPlatformSync.h"

namespace Vyx::Core {

KQ_IMPLEMENT_ABSTRACT_CLASS(kqSemaphore)
KQ_FIELDS(kqSemaphore)
{
    r.abstractProxy(&kqOsxSemaphore::getClassMetaSafe);
    r.inheritedAs<kqStringMetaField>("_name").setDefault("kqSemaphore");
}

KQ_IMPLEMENT_CLASS(kqOsxSemaphore)
KQ_FIELDS(kqOsxSemaphore)
{
    r.writeProxy(&kqSemaphore::getClassMetaSafe);
    KQ_HELD_FIELD(kqSemaphore, _initCount).setDefault(1u);
    KQ_HELD_FIELD(kqSemaphore, _maxCount).setDefault(1u);
    // A copy never shares the platform semaphore: it starts inactive.
    KQ_HELD_FIELD(kqSemaphore, _isActive).copy(kCopyByReset);
    KQ_HELD_FIELD(kqSemaphore, _sema).alignment(alignof(sem_t)).copy(kCopyByReset);
    KQ_HELD_FIELD_AS(kqSemaphore, _semaCount, kqIntMetaField).copy(kCopyByReset);
}

void kqSemaphore::userRelease()
{
    if (_isActive)
        kqSemaphore::deactivate();
    kqNamedObject::userRelease();
}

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
