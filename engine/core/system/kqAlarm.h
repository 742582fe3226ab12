#pragma once
// Runs a function once after a delay. kqAlarm is the engine's class; kqSoftwareAlarm, the
// platform class (written to object files as kqAlarm), runs it on a thread of its own
// that sleeps the delay. Cancelling asks that thread to end; a cancelled alarm does not
// call its function.
#include "engine/core/object/kqRegistration.h"
#include "engine/core/system/kqThread.h"

namespace Vyx::Core {

class kqAlarm : public kqObject
{
    KQ_DECLARE_CLASS(kqAlarm, kqObject)
public:
    kqAlarm() : _time(0.0f), _function(nullptr), _arg(nullptr) {}

    // The engine class answers failure; its meta object creates kqSoftwareAlarm.
    virtual kqResult wait(bool, int*) { return kFailure; }
    virtual kqResult start() { return kFailure; }
    virtual kqResult cancel() { return kFailure; }
    virtual bool isActive() { return false; }

    float _time;
    kqThreadFunction _function;
    void* _arg;
};

class kqSoftwareAlarm : public kqAlarm
{
    KQ_DECLARE_CLASS(kqSoftwareAlarm, kqAlarm)
public:
    // The longest single sleep of the alarm's thread, so a cancel is seen promptly.
    static constexpr uint32_t kSleepSliceMicroseconds = 10000;

    kqSoftwareAlarm();
    ~kqSoftwareAlarm() override;
    // A meta-made alarm's thread is a constructed field: it is bound to the alarm here.
    void userInstantiate(bool fromFile) override;
    // A copy's thread runs the copy.
    void userShallowCopy(const kqObject* source) override;
    void userDeepCopy(const kqObject* source) override;
    // Cancels and waits: the alarm's thread must not outlive the alarm's memory.
    void userRelease() override;

    kqResult wait(bool block, int* result) override;
    kqResult start() override;
    kqResult cancel() override;
    bool isActive() override;

    kqThread* _thread; // created with the alarm (a kqOsxThread)
    int32_t _result;

private:
    void bindThread();
    static int32_t alarmBody(void* self);
};

} // namespace Vyx::Core
