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

#include "engine/core/object/kqObject.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Core {

class kqSemaphore : public kqObject
{
public:
    kqSemaphore() = default;
    ~kqSemaphore() override;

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

    kqStringRef _name;
    unsigned _initCount = 1;
    unsigned _maxCount = 1;
    bool _isActive = false;
    sem_t _sema{};
    std::atomic<int> _semaCount{0};
};

// The platform class; its fields are those of kqSemaphore (the platform semaphore is a sem_t).
class kqOsxSemaphore : public kqSemaphore
{
};

} // namespace Vyx::Core
