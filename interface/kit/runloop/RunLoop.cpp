/*
 * Runs a list of timers, a list of observers, a work queue and an animator from repeated calls to
 * runPass. Delayed performs are one-shot timers that also carry a target and a selector, so both
 * kinds fire by the same path. Cancelling or removing only marks an entry; runPass erases the
 * marked ones after its loops, so a callback may cancel timers or remove observers while a loop is
 * walking them.
 */
#include "interface/kit/runloop/RunLoop.h"

#include <algorithm>

namespace Vyx::Kit
{

namespace
{
RunLoop* mainLoop = nullptr;
constexpr double kMinInterval = 0.0001;
} // namespace

RunLoop::RunLoop(KitClock::Mode mode) : _clock(mode) {}

RunLoop::~RunLoop()
{
    _queue.close();
    if (mainLoop == this)
        mainLoop = nullptr;
}

RunLoop* RunLoop::main() { return mainLoop; }
void RunLoop::installMain(RunLoop* loop) { mainLoop = loop; }

void RunLoop::insert(std::shared_ptr<Timer> t)
{
    t->_order = _nextOrder++;
    _timers.push_back(std::move(t));
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double interval, bool repeats, Timer::Fire fire)
{
    auto t = std::make_shared<Timer>();
    // A zero interval would leave a repeating timer's catch-up loop in runPass without an end, as
    // its fire time would never move.
    t->_interval = std::max(interval, kMinInterval);
    t->_start = now();
    t->_fireTime = t->_start + t->_interval;
    t->_repeats = repeats;
    t->_fire = std::move(fire);
    insert(t);
    return t;
}

void RunLoop::performAfter(const void* target, const std::string& selector, double delay, std::function<void()> work)
{
    auto t = std::make_shared<Timer>();
    // A negative delay counts as zero, which makes the fire time now, so the perform is due the
    // next time a pass collects timers.
    t->_interval = std::max(delay, 0.0);
    t->_fireTime = now() + t->_interval;
    t->_target = target;
    t->_selector = selector;
    t->_fire = [work = std::move(work)](Timer&) { work(); };
    insert(std::move(t));
}

void RunLoop::cancelPerforms(const void* target)
{
    for (auto& t : _timers)
        if (t->_target == target && target)
            t->invalidate();
}

void RunLoop::cancelPerforms(const void* target, const std::string& selector)
{
    for (auto& t : _timers)
        if (t->_target == target && target && t->_selector == selector)
            t->invalidate();
}

size_t RunLoop::pendingPerforms(const void* target) const
{
    return size_t(std::count_if(_timers.begin(), _timers.end(),
                                [&](const auto& t) { return t->_target == target && t->isValid(); }));
}

size_t RunLoop::liveTimers() const
{
    return size_t(std::count_if(_timers.begin(), _timers.end(), [](const auto& t) { return t->isValid(); }));
}

int32_t RunLoop::addPassObserver(std::function<void(double)> observer)
{
    _observers.push_back({_nextObserver, std::move(observer)});
    return _nextObserver++;
}

void RunLoop::removePassObserver(int32_t id)
{
    for (auto& o : _observers)
        if (o.id == id)
            o.fn = nullptr;
}

void RunLoop::runPass()
{
    if (_clock.isVirtual())
        _clock.step();
    _queue.drain();

    // Read once, after the drain: timers, observers and animations all see the same time, and a
    // zero-delay perform made by queued work is already due below.
    double t = now();
    // Due timers in fire-time order (then scheduling order); a timer scheduled by a firing
    // one waits for a later pass.
    std::vector<std::shared_ptr<Timer>> due;
    for (auto& timer : _timers)
        if (timer->isValid() && timer->_fireTime <= t)
            due.push_back(timer);
    std::sort(due.begin(), due.end(),
              [](const auto& a, const auto& b)
              { return a->_fireTime != b->_fireTime ? a->_fireTime < b->_fireTime : a->_order < b->_order; });
    for (auto& timer : due)
    {
        if (!timer->isValid())
            continue; // invalidated by an earlier one this pass
        // The state is settled before the call. At t = 1/60 s a 0.001 s timer moves on from 0.001
        // to 0.017 (n = 17) and fires once; a one-shot is already invalid while its callback runs.
        if (timer->_repeats)
            while (timer->_fireTime <= t)
                timer->_fireTime = timer->_start + timer->_interval * double(++timer->_fires);
        else
            timer->_valid = false;
        timer->_fire(*timer);
    }
    _timers.erase(std::remove_if(_timers.begin(), _timers.end(), [](const auto& x) { return !x->isValid(); }),
                  _timers.end());

    // Walked by index because an observer may add another and move the vector's storage; one added
    // here is called in this same pass.
    for (size_t i = 0; i < _observers.size(); ++i)
        if (_observers[i].fn)
        {
            auto fn = _observers[i].fn; // the observer may remove itself
            fn(t);
        }
    _observers.erase(std::remove_if(_observers.begin(), _observers.end(), [](const Observer& o) { return !o.fn; }),
                     _observers.end());

    _animator.step(t);
}

} // namespace Vyx::Kit
