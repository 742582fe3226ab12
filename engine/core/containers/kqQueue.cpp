#include "engine/core/containers/kqQueue.h"

#include <pthread.h>

#include "engine/core/system/kqSpinLock.h"

namespace Vyx::Core
{

namespace
{
// Statically initialised, so there is no first-use race and nothing to tear down at exit.
// Sections under it are a few instructions long: a waiter spins briefly before it sleeps.
#if defined(PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP)
pthread_mutex_t gCriticalSection = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
#else
pthread_mutex_t gCriticalSection = PTHREAD_MUTEX_INITIALIZER;
#endif
// A waiting call first tries a few times: the other side usually frees a slot or stores an
// element within microseconds, and sleeping and waking costs far more than that.
constexpr int kTriesBeforeSleeping = 128;
} // namespace

void kqCriticalSectionMutex::lock()
{
    pthread_mutex_lock(&gCriticalSection);
}
void kqCriticalSectionMutex::unlock()
{
    pthread_mutex_unlock(&gCriticalSection);
}

kqQueue::kqQueue()
    : _queueSema(kqSemaphore::instantiateFromPool(nullptr)),
      _elementSema(kqSemaphore::instantiateFromPool(nullptr)),
      _data(kqRawRefList::instantiateFromPool(nullptr))
{
}

kqResult kqQueue::obtain(std::atomic<int32_t>& count, kqSemaphore* sleeper, bool wait)
{
    for (int i = 0; i < (wait ? kTriesBeforeSleeping : 1); ++i)
    {
        int32_t c = count.load(std::memory_order_relaxed);
        while (c > 0)
            if (count.compare_exchange_weak(c, c - 1, std::memory_order_acquire))
                return kSuccess;
        kqCpuPause();
    }
    if (!wait)
        return kFailure;
    // Counted as a waiter; the giver that finds the count negative wakes one.
    if (count.fetch_sub(1, std::memory_order_acquire) > 0)
        return kSuccess;
    return sleeper->waitResource(true);
}

void kqQueue::give(std::atomic<int32_t>& count, kqSemaphore* sleeper)
{
    if (count.fetch_add(1, std::memory_order_release) < 0)
        sleeper->releaseResource();
}

kqQueue::~kqQueue()
{
    userRelease();
    kqSemaphore* q = _queueSema;
    kqSemaphore* e = _elementSema;
    kqRawRefList* d = _data;
    _queueSema = _elementSema = nullptr;
    _data = nullptr;
    kqReleaseObject(q);
    kqReleaseObject(e);
    kqReleaseObject(d);
}

void kqQueue::userRelease()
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
    if (!_queueSema || !_elementSema || !_data)
        return kFailure;
    if (_data->setCapacity(int32_t(_maxCapacity)) != kSuccess ||
        _data->setCount(int32_t(_maxCapacity)) != kSuccess)
        return kFailure;
    // The semaphores only put waiters to sleep: they start empty.
    for (kqSemaphore* s : {_queueSema, _elementSema})
    {
        s->setInitCount(0);
        s->setMaxCount(UINT32_MAX >> 1);
    }
    _insertElement = 0;
    _removeElement = 0;
    _free = int32_t(_maxCapacity);
    _elements = 0;
    if (_queueSema->activate() != kSuccess)
        return kFailure;
    if (_elementSema->activate() != kSuccess)
    {
        _queueSema->deactivate();
        return kFailure;
    }
    _activated = true;
    return kSuccess;
}

kqResult kqQueue::deactivate()
{
    if (_elementSema)
        _elementSema->deactivate();
    if (_queueSema)
        _queueSema->deactivate();
    _activated = false;
    return kSuccess;
}

uint32_t kqQueue::getCounterPeriod() const
{
    uint32_t capacity = _data ? uint32_t(_data->getCapacity()) : 0;
    return capacity ? uint32_t(INT32_MAX) / capacity * capacity : 1;
}

int32_t kqQueue::takeTicket(std::atomic<int32_t>& counter) const
{
    // Under the critical section: the counter is one ahead of the slot it hands out.
    int32_t n = counter.load(std::memory_order_relaxed) + 1;
    counter.store(n == int32_t(getCounterPeriod()) ? 0 : n, std::memory_order_relaxed);
    return int32_t(uint32_t(n - 1) % uint32_t(_data->getCapacity()));
}

kqResult kqQueue::insert(void* element, bool wait)
{
    if (!_activated)
        return kFailure;
    if (obtain(_free, _queueSema, wait) != kSuccess)
        return kFailure;
    kqCriticalSectionMutex::lock();
    (*_data)[takeTicket(_insertElement)] = element;
    kqCriticalSectionMutex::unlock();
    give(_elements, _elementSema);
    return kSuccess;
}

kqResult kqQueue::remove(void*& element, bool wait)
{
    if (!_activated)
        return kFailure;
    if (obtain(_elements, _elementSema, wait) != kSuccess)
        return kFailure;
    kqCriticalSectionMutex::lock();
    element = (*_data)[takeTicket(_removeElement)];
    kqCriticalSectionMutex::unlock();
    give(_free, _queueSema);
    return kSuccess;
}

} // namespace Vyx::Core
