#pragma once
// An event: raised or clear. Waiters block until it is raised; an auto-reset signal is
// consumed by the one waiter that returns, a manual one lets every waiter pass until it
// is cleared. Like kqSemaphore, the platform storage (a POSIX mutex and condition
// variable) lives in kqSignal so that signals can be embedded; kqOsxSignal is the
// platform class the meta object creates (written to object files as kqSignal).
#include <pthread.h>

#include "engine/core/object/kqObject.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Core {

class kqSignal : public kqObject
{
public:
    kqSignal() = default;
    ~kqSignal() override;

    virtual kqResult activate(bool raised, bool autoReset);
    virtual kqResult deactivate();
    virtual bool isActive() const { return _active; }
    virtual void raise();
    virtual void clear();
    virtual bool isRaised();
    virtual void wait();

    const char* getName() const { return _name.isNull() ? "kqSignal" : _name.c_str(); }

    kqStringRef _name;
    pthread_mutex_t _mutex{};
    pthread_cond_t _cond{};
    bool _raised = false;
    bool _active = false;
    bool _autoReset = false;
};

class kqOsxSignal : public kqSignal
{
};

} // namespace Vyx::Core
