#pragma once
// Runs a function once after a delay. kqAlarm is the engine's class; kqSoftwareAlarm, the
// platform class (written to object files as kqAlarm), runs it on a thread of its own
// that sleeps the delay. Cancelling asks that thread to end; a cancelled alarm does not
// call its function.
#include "engine/core/object/kqObject.h"
#include "engine/core/system/kqThread.h"

namespace Vyx::Core {

class kqAlarm : public kqObject
{
public:
    virtual kqResult wait(bool block, int* result) = 0;
    virtual kqResult start() = 0;
    virtual kqResult cancel() = 0;
    virtual bool isActive() = 0;

    float _time = 0.0f;
    kqThreadFunction _function = nullptr;
    void* _arg = nullptr;
};

class kqSoftwareAlarm : public kqAlarm
{
public:
    // The longest single sleep of the alarm's thread, so a cancel is seen promptly.
    static constexpr uint32_t kSleepSliceMicroseconds = 10000;

    kqSoftwareAlarm();
    ~kqSoftwareAlarm() override;

    kqResult wait(bool block, int* result) override;
    kqResult start() override;
    kqResult cancel() override;
    bool isActive() override;

    kqOsxThread* _thread = nullptr; // created with the alarm
    int32_t _result = 0;

private:
    static int32_t alarmBody(void* self);
};

} // namespace Vyx::Core
