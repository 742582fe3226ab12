#pragma once
// A bounded first-in-first-out queue of pointers for hand-over between threads: any number
// of producers and consumers, each waiting or trying once. Two semaphores count free slots
// and stored elements; an atomic counter per side gives each call its own slot, and the
// process-wide critical section orders the store into a slot and the load from it.
// The queue holds no references on what it carries.
#include <atomic>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core
{

// The one process-wide mutex taken around short critical sections. Not recursive.
class kqCriticalSectionMutex
{
public:
    static void lock();
    static void unlock();
};

// Made by its meta object a queue owns its semaphores and slot list from creation (owned
// fields); made in C++ its constructor makes them. Either way the last release or the
// destructor takes it down.
class kqQueue : public kqObject
{
    KQ_DECLARE_CLASS(kqQueue, kqObject)
public:
    static constexpr uint32_t kDefaultCapacity = 512;

    kqQueue();
    ~kqQueue() override;
    void userRelease() override;

    kqResult setMaxCapacity(uint32_t n);
    kqResult activate();
    kqResult deactivate();
    kqResult insert(void* element, bool wait);
    kqResult remove(void*& element, bool wait);
    bool isActive() const { return _activated; }
    int32_t getCount() const
    {
        int32_t n = _elements.load(std::memory_order_relaxed);
        return _activated && n > 0 ? n : 0;
    }
    bool isFull() const { return _data && getCount() == _data->getCapacity(); }

    // The counters run modulo this multiple of the capacity, so they never overflow and the
    // slot sequence stays continuous across the turn.
    uint32_t getCounterPeriod() const;

    // The semaphores only put callers to sleep: the counts live in _free and _elements, and a
    // semaphore is touched only when a caller has to wait (a negative count is the number of
    // waiters), so the common hand-over costs no system call.
    kqSemaphore* _queueSema = nullptr;
    kqSemaphore* _elementSema = nullptr;
    bool _activated = false;
    std::atomic<int32_t> _insertElement{0};
    std::atomic<int32_t> _removeElement{0};
    kqRawRefList* _data = nullptr;
    uint32_t _maxCapacity = kDefaultCapacity;

private:
    int32_t takeTicket(std::atomic<int32_t>& counter) const;
    static kqResult obtain(std::atomic<int32_t>& count, kqSemaphore* sleeper, bool wait);
    static void give(std::atomic<int32_t>& count, kqSemaphore* sleeper);

    std::atomic<int32_t> _free{0};
    std::atomic<int32_t> _elements{0};
};

} // namespace Vyx::Core
