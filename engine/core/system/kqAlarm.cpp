#include "engine/core/system/kqAlarm.h"

#include "engine/core/system/kqSystemObject.h"
#include "engine/core/system/kqSystemRegistration.h"
#include "engine/core/system/kqThreadManager.h"
#include "platform/posix/kqPlatformClock.h"

namespace Vyx::Core {

KQ_IMPLEMENT_ABSTRACT_CLASS(kqAlarm)
KQ_FIELDS(kqAlarm)
{
    r.abstractProxy(&kqSoftwareAlarm::getClassMetaSafe);
    KQ_FIELD(_time);
    KQ_FIELD(_function);
    KQ_FIELD(_arg);
}

KQ_IMPLEMENT_CLASS(kqSoftwareAlarm)
KQ_FIELDS(kqSoftwareAlarm)
{
    r.writeProxy(&kqAlarm::getClassMetaSafe);
    // Each alarm keeps the thread it was made with (bound to it); a copy never shares it.
    KQ_FIELD(_thread).construct(true).reconstruct(true).reset(kResetByNoReset).copy(kCopyByNoCopy);
    KQ_FIELD(_result);
}

kqSoftwareAlarm::kqSoftwareAlarm() : _thread(kqNewSystemObject<kqOsxThread>()), _result(0)
{
    bindThread();
}

kqSoftwareAlarm::~kqSoftwareAlarm()
{
    kqDeleteSystemObject(_thread); // cancels and waits for a running alarm
}

void kqSoftwareAlarm::bindThread()
{
    if (_thread)
    {
        _thread->_function = &alarmBody;
        _thread->_arg = this;
        _thread->_name = "kqAlarm";
    }
}

void kqSoftwareAlarm::userInstantiate(bool fromFile)
{
    kqAlarm::userInstantiate(fromFile);
    bindThread();
}

void kqSoftwareAlarm::userShallowCopy(const kqObject* source)
{
    kqAlarm::userShallowCopy(source);
    bindThread();
}

void kqSoftwareAlarm::userDeepCopy(const kqObject* source)
{
    kqAlarm::userDeepCopy(source);
    bindThread();
}

void kqSoftwareAlarm::userRelease()
{
    if (_thread && _thread->isActive())
    {
        _thread->kill();
        int ignored = 0;
        _thread->waitForResult(true, &ignored);
    }
    kqAlarm::userRelease();
}

int32_t kqSoftwareAlarm::alarmBody(void* self)
{
    auto* alarm = static_cast<kqSoftwareAlarm*>(self);
    double total = double(alarm->_time) * 1000000.0;
    // 64 bits: a delay of 2^32 microseconds (about 71 minutes) or more must not be cut short.
    constexpr double kLongest = 18446744073709549568.0; // the largest double below 2^64
    uint64_t left = total <= 0.0 ? 0 : (total >= kLongest ? UINT64_MAX : uint64_t(total));
    // The delay is slept in slices so that a cancel is seen promptly; the sum is the delay.
    do
    {
        if (alarm->_thread->isStopRequested())
            return 0;
        uint32_t slice = left < kSleepSliceMicroseconds ? uint32_t(left) : kSleepSliceMicroseconds;
        Platform::sleepMicroseconds(slice); // the sleep the thread manager takes, without float rounding
        left -= slice;
    } while (left > 0);
    if (alarm->_thread->isStopRequested())
        return 0;
    alarm->_result = alarm->_function ? alarm->_function(alarm->_arg) : 0;
    return 0;
}

kqResult kqSoftwareAlarm::start()
{
    return _thread ? _thread->start() : kFailure;
}

kqResult kqSoftwareAlarm::cancel()
{
    return _thread ? _thread->kill() : kFailure;
}

bool kqSoftwareAlarm::isActive()
{
    return _thread && _thread->isActive();
}

kqResult kqSoftwareAlarm::wait(bool block, int* result)
{
    if (!_thread)
        return kFailure;
    if (_thread->isActive() && block)
        kqThreadManager::joinThread(_thread);
    int threadResult = 0;
    if (_thread->waitForResult(block, &threadResult) != kSuccess)
        return kFailure;
    if (result)
        *result = _result;
    return kSuccess;
}

} // namespace Vyx::Core
