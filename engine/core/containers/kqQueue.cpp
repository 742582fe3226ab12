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
// A waiting call first tries a while: the other side usually frees the slot or stores its
// element within microseconds, and sleeping and waking costs far more than that.
constexpr int kTriesBeforeSleeping = 128;
// Set in a turn word by a thread asleep on it; whoever moves the turn on wakes the sleepers.
constexpr uint32_t kTurnWaited = 1u << 31;

inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void wakeAll(std::atomic<uint32_t>& turn)
{
    syscall(SYS_futex, &turn, FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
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

void kqQueue::freeTurns()
{
    if (_turns)
        freeInOwnPool(_turns);
    _turns = nullptr;
    _turnCount = 0;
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
    _insertElement = 0;
    _removeElement = 0;
    // The turn words count and put callers to sleep; the semaphores keep their place in
    // the queue's state (configured and active with it) and are not waited on.
    _queueSema->setInitCount(_maxCapacity);
    _queueSema->setMaxCount(_maxCapacity);
    _elementSema->setInitCount(0);
    _elementSema->setMaxCount(_maxCapacity);
    if (_queueSema->activate() != kSuccess)
        return kFailure;
    if (_elementSema->activate() != kSuccess)
    {
        _queueSema->deactivate();
        return kFailure;
    }
    std::atomic_ref<bool>(_activated).store(true);
    return kSuccess;
}

kqResult kqQueue::deactivate()
{
    if (_elementSema)
        _elementSema->deactivate();
    if (_queueSema)
        _queueSema->deactivate();
    std::atomic_ref<bool>(_activated).store(false);
    // Callers asleep on a turn wake and fail. Taking the mark off makes a sleeper that has
    // not gone to sleep yet return at once.
    for (uint32_t i = 0; i < _turnCount; ++i)
        if (_turns[i].fetch_and(~kTurnWaited) & kTurnWaited)
            wakeAll(_turns[i]);
    return kSuccess;
}

uint32_t kqQueue::getCounterPeriod() const
{
    uint32_t capacity = _data ? uint32_t(_data->getCapacity()) : 0;
    return capacity ? uint32_t(INT32_MAX) / capacity * capacity : 1;
}

int32_t kqQueue::getCount() const
{
    if (!isActive() || !_turnCount)
        return 0;
    // Stored elements are the calls taken on the insert side less those on the remove
    // side, within the capacity: waiting removers run ahead, waiting inserters behind.
    int64_t d = int64_t(counterValue(_insertElement)) - int64_t(counterValue(_removeElement));
    if (d < -int64_t(_period / 2))
        d += _period;
    else if (d > int64_t(_period / 2))
        d -= _period;
    return d <= 0 ? 0 : d >= int64_t(_turnCount) ? int32_t(_turnCount) : int32_t(d);
}

uint32_t kqQueue::counterValue(const std::atomic<int32_t>& counter) const
{
    uint32_t t = uint32_t(counter.load(std::memory_order_relaxed));
    return t >= _period ? t - _period : t;
}

uint32_t kqQueue::takeTicket(std::atomic<int32_t>& counter) const
{
    // The counter's value before the call, turning at the period so that the slot sequence
    // stays continuous. One add, not a compare-and-swap loop: the call that takes the
    // period's last value takes the period off again, and the few calls that come between
    // read past the period and take it off their own value.
    uint32_t t = uint32_t(counter.fetch_add(1, std::memory_order_relaxed));
    if (t == _period - 1)
        counter.fetch_sub(int32_t(_period), std::memory_order_relaxed);
    return t >= _period ? t - _period : t;
}

bool kqQueue::tryTicket(std::atomic<int32_t>& counter, uint32_t phase, uint32_t& ticket) const
{
    // Taken only when its slot is ready for it now: a full (or empty) queue stays unchanged.
    int32_t n = counter.load(std::memory_order_relaxed);
    for (;;)
    {
        uint32_t t = uint32_t(n) >= _period ? uint32_t(n) - _period : uint32_t(n);
        uint32_t value = turnValue(2 * (t / _turnCount) + phase);
        if ((_turns[t % _turnCount].load(std::memory_order_acquire) & ~kTurnWaited) != value)
            return false;
        if (counter.compare_exchange_weak(n, n + 1, std::memory_order_relaxed))
        {
            if (t == _period - 1)
                counter.fetch_sub(int32_t(_period), std::memory_order_relaxed);
            ticket = t;
            return true;
        }
    }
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

bool kqQueue::awaitTurn(std::atomic<uint32_t>& turn, uint32_t value)
{
    for (int tries = 0; tries < kTriesBeforeSleeping; ++tries)
    {
        if ((turn.load(std::memory_order_acquire) & ~kTurnWaited) == value)
            return true;
        pause();
    }
    uint32_t seen = turn.load(std::memory_order_acquire);
    while ((seen & ~kTurnWaited) != value)
    {
        if (!(seen & kTurnWaited) &&
            !turn.compare_exchange_weak(seen, seen | kTurnWaited, std::memory_order_seq_cst))
            continue;
        // Marked first, then the queue's state read: deactivation either is seen here or
        // finds the mark and wakes this caller.
        if (!isActive())
            return false;
        syscall(SYS_futex, &turn, FUTEX_WAIT_PRIVATE, seen | kTurnWaited, nullptr, nullptr, 0);
        seen = turn.load(std::memory_order_acquire);
    }
    return true;
}

void kqQueue::passTurn(std::atomic<uint32_t>& turn, uint32_t value)
{
    // A store and a load may both be asleep on one slot: all are woken.
    if (turn.exchange(value, std::memory_order_release) & kTurnWaited)
        wakeAll(turn);
}

// A call with counter value t uses slot t mod capacity in lap t / capacity; the slot's
// turn word is 2 * lap while it waits for that lap's store and 2 * lap + 1 while it holds
// that lap's element. A waiting call takes its counter value at once and waits for its
// turn; a call that tries once takes one only when its slot's turn has come.
kqResult kqQueue::insert(void* element, bool wait)
{
    if (!isActive())
        return kFailure;
    uint32_t t;
    if (!wait)
    {
        if (!tryTicket(_insertElement, 0, t))
            return kFailure;
    }
    else
        t = takeTicket(_insertElement);
    uint32_t slot = t % _turnCount;
    uint32_t lap = t / _turnCount;
    if (wait && !awaitTurn(_turns[slot], turnValue(2 * lap)))
        return kFailure;
    (*_data)[int32_t(slot)] = element;
    passTurn(_turns[slot], turnValue(2 * lap + 1));
    return kSuccess;
}

kqResult kqQueue::remove(void*& element, bool wait)
{
    if (!isActive())
        return kFailure;
    uint32_t t;
    if (!wait)
    {
        if (!tryTicket(_removeElement, 1, t))
            return kFailure;
    }
    else
        t = takeTicket(_removeElement);
    uint32_t slot = t % _turnCount;
    uint32_t lap = t / _turnCount;
    if (wait && !awaitTurn(_turns[slot], turnValue(2 * lap + 1)))
        return kFailure;
    element = (*_data)[int32_t(slot)];
    // The next lap's store, or the first lap's once the counters turn.
    passTurn(_turns[slot], lap + 1 == _period / _turnCount ? 0 : turnValue(2 * (lap + 1)));
    return kSuccess;
}

} // namespace Vyx::Core
