#include "engine/core/containers/kqQueue.h"

#include <pthread.h>

namespace Vyx::Core {

namespace {
// Statically initialised, so there is no first-use race and nothing to tear down at exit.
pthread_mutex_t gCriticalSection = PTHREAD_MUTEX_INITIALIZER;
} // namespace

void kqCriticalSectionMutex::lock() { pthread_mutex_lock(&gCriticalSection); }
void kqCriticalSectionMutex::unlock() { pthread_mutex_unlock(&gCriticalSection); }

kqQueue::kqQueue()
{
    _queueSema.setInitCount(_maxCapacity);
    _queueSema.setMaxCount(_maxCapacity);
    _elementSema.setInitCount(0);
    _elementSema.setMaxCount(_maxCapacity);
}

kqQueue::~kqQueue()
{
    if (_activated)
        deactivate();
}

kqResult kqQueue::setMaxCapacity(uint32_t n)
{
    if (_activated || n == 0 || n > uint32_t(INT32_MAX))
        return kFailure;
    _maxCapacity = n;
    return kSuccess;
}

kqResult kqQueue::activate()
{
    if (_activated)
        return kSuccess;
    if (_data.setCapacity(int32_t(_maxCapacity)) != kSuccess || _data.setCount(int32_t(_maxCapacity)) != kSuccess)
        return kFailure;
    _insertElement = 0;
    _removeElement = 0;
    _queueSema.setInitCount(_maxCapacity);
    _queueSema.setMaxCount(_maxCapacity);
    _elementSema.setInitCount(0);
    _elementSema.setMaxCount(_maxCapacity);
    if (_queueSema.activate() != kSuccess)
        return kFailure;
    if (_elementSema.activate() != kSuccess)
    {
        _queueSema.deactivate();
        return kFailure;
    }
    _activated = true;
    return kSuccess;
}

kqResult kqQueue::deactivate()
{
    _elementSema.deactivate();
    _queueSema.deactivate();
    _activated = false;
    return kSuccess;
}

uint32_t kqQueue::getCounterPeriod() const
{
    uint32_t capacity = uint32_t(_data.getCapacity());
    return capacity ? uint32_t(INT32_MAX) / capacity * capacity : 1;
}

int32_t kqQueue::takeTicket(std::atomic<int32_t>& counter) const
{
    // Under the critical section: the counter is one ahead of the slot it hands out.
    int32_t n = counter.load(std::memory_order_relaxed) + 1;
    counter.store(n == int32_t(getCounterPeriod()) ? 0 : n, std::memory_order_relaxed);
    return int32_t(uint32_t(n - 1) % uint32_t(_data.getCapacity()));
}

kqResult kqQueue::insert(void* element, bool wait)
{
    if (!_activated)
        return kFailure;
    if (_queueSema.waitResource(wait) != kSuccess)
        return kFailure;
    kqCriticalSectionMutex::lock();
    _data[takeTicket(_insertElement)] = element;
    kqCriticalSectionMutex::unlock();
    _elementSema.releaseResource();
    return kSuccess;
}

kqResult kqQueue::remove(void*& element, bool wait)
{
    if (!_activated)
        return kFailure;
    if (_elementSema.waitResource(wait) != kSuccess)
        return kFailure;
    kqCriticalSectionMutex::lock();
    element = _data[takeTicket(_removeElement)];
    kqCriticalSectionMutex::unlock();
    _queueSema.releaseResource();
    return kSuccess;
}

} // namespace Vyx::Core
