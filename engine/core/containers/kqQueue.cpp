#include "engine/core/containers/kqQueue.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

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
// A slot's turn is late only while a thread that took its counter is between the counter
// and the store or load: a few instructions, unless that thread lost its processor. Then
// the waiter sleeps on the turn word, so that it does not keep the late thread off.
constexpr int kTurnSpinsBeforeSleeping = 64;
// Set in a turn word by a thread asleep on it; whoever moves the turn on wakes the sleepers.
constexpr uint32_t kTurnWaited = 1u << 31;

inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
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
        pause();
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

void kqQueue::awaitTurn(std::atomic<uint32_t>& turn, uint32_t value)
{
    for (int spins = 0; spins < kTurnSpinsBeforeSleeping; ++spins)
    {
        if ((turn.load(std::memory_order_acquire) & ~kTurnWaited) == value)
            return;
        pause();
    }
    uint32_t seen = turn.load(std::memory_order_acquire);
    while ((seen & ~kTurnWaited) != value)
    {
        if (!(seen & kTurnWaited) &&
            !turn.compare_exchange_weak(seen, seen | kTurnWaited, std::memory_order_acquire))
            continue;
        syscall(SYS_futex, &turn, FUTEX_WAIT_PRIVATE, seen | kTurnWaited, nullptr, nullptr, 0);
        seen = turn.load(std::memory_order_acquire);
    }
}

void kqQueue::passTurn(std::atomic<uint32_t>& turn, uint32_t value)
{
    // A store and a load may both be asleep on one slot: all are woken.
    if (turn.exchange(value & ~kTurnWaited, std::memory_order_release) & kTurnWaited)
        syscall(SYS_futex, &turn, FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

void kqQueue::freeTurns()
{
    if (_turns)
        freeInOwnPool(_turns);
    _turns = nullptr;
    _turnCount = 0;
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
    freeTurns();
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
    // A slot is a counter value modulo the slot list's capacity.
    if (uint32_t slots = uint32_t(_data->getCapacity()); _turnCount != slots)
    {
        freeTurns();
        _turns = static_cast<std::atomic<uint32_t>*>(allocateZeroedInOwnPool(slots, sizeof(*_turns)));
        if (!_turns)
            return kFailure;
        _turnCount = slots;
    }
    // Every slot waits for the first lap's store.
    for (uint32_t i = 0; i < _turnCount; ++i)
        _turns[i].store(0, std::memory_order_relaxed);
    _period = getCounterPeriod();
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

uint32_t kqQueue::takeTicket(std::atomic<int32_t>& counter) const
{
    // The counter's value before the call: one behind the count of calls, turning at the
    // period so that the slot sequence stays continuous. One add, not a compare-and-swap
    // loop: the call that takes the period's last value takes the period off again, and
    // the few calls that come between read past the period and take it off their own value.
    uint32_t t = uint32_t(counter.fetch_add(1, std::memory_order_relaxed));
    if (t == _period - 1)
        counter.fetch_sub(int32_t(_period), std::memory_order_relaxed);
    return t >= _period ? t - _period : t;
}

kqResult kqQueue::restartCountersAt(int32_t n)
{
    if (!_activated || n < 0 || uint32_t(n) >= _period || getCount() != 0)
        return kFailure;
    _insertElement.store(n, std::memory_order_relaxed);
    _removeElement.store(n, std::memory_order_relaxed);
    // The first counter value at or after n that names the slot gives its lap, counted
    // round the period.
    uint32_t laps = _period / _turnCount;
    for (uint32_t slot = 0; slot < _turnCount; ++slot)
    {
        uint32_t lap = uint32_t(n) / _turnCount + (slot < uint32_t(n) % _turnCount ? 1 : 0);
        _turns[slot].store(turnValue(2 * (lap % laps)), std::memory_order_release);
    }
    return kSuccess;
}

// A call with counter value t uses slot t mod capacity in lap t / capacity. A store waits
// for the slot's previous element to have been loaded, a load for its element to have
// been stored; both are rare, since the counts already hold each side back.
kqResult kqQueue::insert(void* element, bool wait)
{
    if (!_activated)
        return kFailure;
    if (obtain(_free, _queueSema, wait) != kSuccess)
        return kFailure;
    uint32_t t = takeTicket(_insertElement);
    uint32_t slot = t % _turnCount;
    uint32_t lap = t / _turnCount;
    awaitTurn(_turns[slot], turnValue(2 * lap));
    (*_data)[int32_t(slot)] = element;
    passTurn(_turns[slot], turnValue(2 * lap + 1));
    give(_elements, _elementSema);
    return kSuccess;
}

kqResult kqQueue::remove(void*& element, bool wait)
{
    if (!_activated)
        return kFailure;
    if (obtain(_elements, _elementSema, wait) != kSuccess)
        return kFailure;
    uint32_t t = takeTicket(_removeElement);
    uint32_t slot = t % _turnCount;
    uint32_t lap = t / _turnCount;
    awaitTurn(_turns[slot], turnValue(2 * lap + 1));
    element = (*_data)[int32_t(slot)];
    // The next lap's store, or the first lap's once the counters turn.
    passTurn(_turns[slot], lap + 1 == _period / _turnCount ? 0 : turnValue(2 * (lap + 1)));
    give(_free, _queueSema);
    return kSuccess;
}

} // namespace Vyx::Core
