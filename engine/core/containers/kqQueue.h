#pragma once
// A bounded first-in-first-out queue of pointers for hand-over between threads: any number
// of producers and consumers, each waiting or trying once. An atomic counter per side gives
// each call its own slot, and each slot's turn word orders the store into it and the load
// from it, bounds what is stored by the capacity and puts waiting callers to sleep.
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
    bool isActive() const { return std::atomic_ref<bool>(const_cast<bool&>(_activated)).load(); }
    int32_t getCount() const;
    bool isFull() const { return _data && getCount() == _data->getCapacity(); }

    // The counters run modulo this multiple of the capacity, so they never overflow and the
    // slot sequence stays continuous across the turn.
    uint32_t getCounterPeriod() const;
    // Both counters to n (below the period) with every slot's turn to match, as if n calls
    // had passed on each side; only on an empty active queue with no call in flight.
    kqResult restartCountersAt(int32_t n);

    // Made with the queue, configured and active with it; the turn words do their counting.
    kqSemaphore* _queueSema = nullptr;
    kqSemaphore* _elementSema = nullptr;
    bool _activated = false;
    // Each counter on a cache line of its own: producers meet on the insert counter,
    // consumers on the remove counter, and a producer and a consumer only on a slot.
    alignas(64) std::atomic<int32_t> _insertElement{0};
    alignas(64) std::atomic<int32_t> _removeElement{0};
    kqRawRefList* _data = nullptr;
    uint32_t _maxCapacity = kDefaultCapacity;

private:
    uint32_t counterValue(const std::atomic<int32_t>& counter) const;
    uint32_t takeTicket(std::atomic<int32_t>& counter) const;
    bool tryTicket(std::atomic<int32_t>& counter, uint32_t phase, uint32_t& ticket) const;
    // Waits until the slot's turn word reaches the value (false when the queue is taken
    // down meanwhile), and moves it on, waking any thread asleep on it.
    bool awaitTurn(std::atomic<uint32_t>& turn, uint32_t value);
    static void passTurn(std::atomic<uint32_t>& turn, uint32_t value);
    // Turn values stay below the sleepers' mark; a caller is never more than one lap ahead
    // of its slot, so laps that far apart cannot be confused.
    static uint32_t turnValue(uint32_t v) { return v & 0x7fffffffu; }
    void freeTurns();

    // One word per slot (see insert), and the mark of a thread asleep on it.
    std::atomic<uint32_t>* _turns = nullptr;
    uint32_t _turnCount = 0;
    uint32_t _period = 1;
};

} // namespace Vyx::Core
