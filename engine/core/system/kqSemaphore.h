#pragma once
// Counting semaphore over POSIX sem_t. With the defaults (count 1) it is a lock that
// one holder takes at a time. No wait has a time-out: it blocks or it is one poll.
#include <atomic>
#include <semaphore.h>

#include "engine/core/base/kqBase.h"

namespace Vyx::Core {

class kqSemaphore
{
public:
    kqSemaphore() = default;
    ~kqSemaphore();
    kqSemaphore(const kqSemaphore&) = delete;
    kqSemaphore& operator=(const kqSemaphore&) = delete;

    kqResult activate();
    kqResult deactivate();
    bool isActive() const { return _isActive; }

    kqResult setInitCount(unsigned count);
    unsigned getInitCount() const { return _initCount; }
    kqResult setMaxCount(unsigned count);
    unsigned getMaxCount() const { return _maxCount; }
    int getCount() const { return _semaCount.load(); }

    kqResult releaseResource();
    kqResult releaseMultipleResources(int n);
    // block false is a single poll.
    kqResult waitResource(bool block = true);

private:
    unsigned _initCount = 1;
    unsigned _maxCount = 1;
    bool _isActive = false;
    sem_t _sema{};
    std::atomic<int> _semaCount{0};
};

} // namespace Vyx::Core
