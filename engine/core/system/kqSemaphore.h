#pragma once
// Counting semaphore. With the defaults (count 1) it is a lock that one holder takes at a
// time. No wait has a time-out: it blocks or it is one poll.
//
// kqSemaphore is the engine's class; kqOsxSemaphore is the platform class its meta object
// creates (written to object files as kqSemaphore). Pools and threads embed semaphores by
// value, so the platform storage (a POSIX sem_t here) lives in kqSemaphore itself and the
// platform class adds nothing.
#include <atomic>
#include <semaphore.h>

#include "engine/core/system/kqNamedObject.h"

namespace Vyx::Core {

class kqSemaphore : public kqNamedObject
{
    KQ_DECLARE_CLASS(kqSemaphore, kqNamedObject)
public:
    // Plain construction (embedded semaphores): the defaults of the registered fields.
    kqSemaphore() : _initCount(1), _maxCount(1), _isActive(false), _sema(), _semaCount(0) {}
    ~kqSemaphore() override;
    // Objects made by the meta object run no destructor: the platform semaphore goes here.
    void userRelease() override;

    virtual kqResult activate();
    virtual kqResult deactivate();
    virtual bool isActive() const { return _isActive; }

    virtual kqResult setInitCount(unsigned count);
    virtual unsigned getInitCount() const { return _initCount; }
    // Recorded and returned only; never enforced.
    virtual kqResult setMaxCount(unsigned count);
    virtual unsigned getMaxCount() const { return _maxCount; }
    // Informational: follows the platform count through atomic adds and may lag it.
    virtual int getCount() const { return _semaCount.load(); }

    virtual kqResult releaseResource();
    // Stops at the first failure; n <= 0 succeeds and changes nothing.
    virtual kqResult releaseMultipleResources(int n);
    // block false is a single poll.
    virtual kqResult waitResource(bool block = true);

    // Null until named: the string pool itself carries a semaphore, so construction interns nothing.
    const char* getName() const { return _name.isNull() ? "kqSemaphore" : _name.c_str(); }

    // Registered as fields of kqOsxSemaphore; they live here so that embedding works.
    unsigned _initCount;
    unsigned _maxCount;
    bool _isActive;
    sem_t _sema;
    std::atomic<int> _semaCount;
};

// The platform class the kqSemaphore meta object creates; written as kqSemaphore.
class kqOsxSemaphore : public kqSemaphore
{
    KQ_DECLARE_CLASS(kqOsxSemaphore, kqSemaphore)
public:
    kqOsxSemaphore() = default;
};

} // namespace Vyx::Core
