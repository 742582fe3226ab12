#pragma once
// A bounded first-in-first-out queue of pointers for hand-over between threads: any number
// of producers and consumers, each waiting or trying once. Two semaphores count free slots
// and stored elements; an atomic counter per side gives each call its own slot, and each
// slot's turn word orders the store into it and the load from it.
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
    // Both counters to n (below the period) with every slot's turn to match, as if n calls
    // had passed on each side; only on an empty active queue with no call in flight.
    kqResult restartCountersAt(int32_t n);

    // The semaphores only put callers to sleep: the counts live in _free and _elements, and a
    // semaphore is touched only when a caller has to wait (a negative count is the number of
    // waiters), so the common hand-over costs no system call.
    kqSemaphore* _queueSema = nullptr;
    kqSemaphore* _elementSema = nullptr;
    bool _activated = false;
    // Each count on a cache line of its own: producers and consumers meet on the two counts
    // only, not on each other's counters.
    alignas(64) std::atomic<int32_t> _insertElement{0};
    alignas(64) std::atomic<int32_t> _removeElement{0};
    kqRawRefList* _data = nullptr;
    uint32_t _maxCapacity = kDefaultCapacity;

private:
    uint32_t takeTicket(std::atomic<int32_t>& counter) const;
    static kqResult obtain(std::atomic<int32_t>& count, kqSemaphore* sleeper, bool wait);
    static void give(std::atomic<int32_t>& count, kqSemaphore* sleeper);
    // Waits until the slot's turn word reaches the value (its other side is mid-call), and
    // moves it on, waking any thread asleep on it.
    static void awaitTurn(std::atomic<uint32_t>& turn, uint32_t value);
    static void passTurn(std::atomic<uint32_t>& turn, uint32_t value);
    // Turn values are kept below the sleepers' mark; a waiter is never more than one lap
    // ahead of its slot, so laps that far apart cannot be confused.
    static uint32_t turnValue(uint32_t v) { return v & 0x7fffffffu; }
    void freeTurns();

    alignas(64) std::atomic<int32_t> _free{0};
    alignas(64) std::atomic<int32_t> _elements{0};
    // One word per slot: 2 * lap while the slot waits for that lap's store, 2 * lap + 1
    // while it holds that lap's element (a lap is a counter value divided by the capacity),
    // and the mark of a thread asleep on it.
    alignas(64) std::atomic<uint32_t>* _turns = nullptr;
    uint32_t _turnCount = 0;
    uint32_t _period = 1;
};

} // namespace Vyx::Core
