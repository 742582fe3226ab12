#pragma once
// An event: raised or clear. Waiters block until it is raised; an auto-reset signal is
// consumed by the one waiter that returns, a manual one lets every waiter pass until it
// is cleared. Like kqSemaphore, the platform storage (a POSIX mutex and condition
// variable) lives in kqSignal so that signals can be embedded; kqOsxSignal is the
// platform class the meta object creates (written to object files as kqSignal).
#include <pthread.h>

#include "engine/core/system/kqNamedObject.h"

namespace Vyx::Core {

class kqSignal : public kqNamedObject
{
    KQ_DECLARE_CLASS(kqSignal, kqNamedObject)
public:
    // Plain construction (embedded signals): the defaults of the registered fields.
    kqSignal() : _mutex(), _cond(), _raised(false), _active(false), _autoReset(false) {}
    ~kqSignal() override;
    // Objects made by the meta object run no destructor: the platform objects go here.
    void userRelease() override;

    virtual kqResult activate(bool raised, bool autoReset);
    virtual kqResult deactivate();
    virtual bool isActive() const { return _active; }
    virtual void raise();
    virtual void clear();
    virtual bool isRaised();
    virtual void wait();

    const char* getName() const { return _name.isNull() ? "kqSignal" : _name.c_str(); }

    // Registered as fields of kqOsxSignal; they live here so that embedding works.
    pthread_mutex_t _mutex;
    pthread_cond_t _cond;
    bool _raised;
    bool _active;
    bool _autoReset;
};

// The platform class the kqSignal meta object creates; written as kqSignal.
class kqOsxSignal : public kqSignal
{
    KQ_DECLARE_CLASS(kqOsxSignal, kqSignal)
public:
    kqOsxSignal() = default;
};

} // namespace Vyx::Core
