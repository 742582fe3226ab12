#pragma once
// The main thread's run loop: one pass runs the work posted to the main thread, the timers
// and delayed performs that are due, the per-pass observers (scrolling, frame animations)
// and the view animations, in that order, against the kit clock (stepped 1/60 s a pass
// first when it is virtual). Main thread only, except the queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/runloop/Animator.h"
#include "interface/kit/runloop/KitClock.h"
#include "interface/kit/runloop/MainThreadQueue.h"

namespace Vyx::Kit
{

class RunLoop;

class Timer
{
public:
    using Fire = std::function<void(Timer&)>;
    void invalidate() { _valid = false; }
    bool isValid() const { return _valid; }
    bool repeats() const { return _repeats; }
    double interval() const { return _interval; }
    double fireTime() const { return _fireTime; }

private:
    friend class RunLoop;
    Fire _fire;
    double _interval = 0;
    double _fireTime = 0;
    double _start = 0; // repeating fires at start + n x interval (no drift)
    uint64_t _fires = 1;
    uint64_t _order = 0;
    bool _repeats = false;
    bool _valid = true;
    const void* _target = nullptr; // delayed performs: target and selector name, for cancels
    std::string _selector;
};

class RunLoop
{
public:
    explicit RunLoop(KitClock::Mode mode = KitClock::Mode::Real);
    ~RunLoop();

    // The run loop the kit's views use (timers, animations); null when none is installed.
    static RunLoop* main();
    static void installMain(RunLoop* loop);

    KitClock& clock() { return _clock; }
    double now() const { return _clock.now(); }
    MainThreadQueue& queue() { return _queue; }
    Animator& animator() { return _animator; }

    // A timer first firing `interval` seconds from now (intervals under 0.1 ms are taken as
    // 0.1 ms); a repeating one fires at most once a pass, missed fires dropped.
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, Timer::Fire fire);
    // Runs `work` once after `delay`, under a target and a name that cancels find it by.
    void performAfter(const void* target, const std::string& selector, double delay, std::function<void()> work);
    // Cancels the target's pending performs: all, or those of one name.
    void cancelPerforms(const void* target);
    void cancelPerforms(const void* target, const std::string& selector);
    size_t pendingPerforms(const void* target) const;
    // Timers and performs still to fire.
    size_t liveTimers() const;

    // Called every pass after the timers; the answer removes it.
    int32_t addPassObserver(std::function<void(double now)> observer);
    void removePassObserver(int32_t id);

    // Animations at the kit clock's time.
    void animate(const AnimationOptions& options, const std::function<void()>& changes)
    {
        _animator.animate(options, changes, now());
    }
    void beginAnimations(const std::string& name = {}, void* context = nullptr) { _animator.begin(name, context); }
    AnimationOptions* openAnimation() { return _animator.open(); }
    void commitAnimations() { _animator.commit(now()); }

    void runPass();

private:
    void insert(std::shared_ptr<Timer> t);

    KitClock _clock;
    MainThreadQueue _queue;
    Animator _animator;
    std::vector<std::shared_ptr<Timer>> _timers;
    uint64_t _nextOrder = 0;
    struct Observer
    {
        int32_t id;
        std::function<void(double)> fn;
    };
    std::vector<Observer> _observers;
    int32_t _nextObserver = 1;
};

// Installs a run loop as the main one for a scope (tests, the program's main).
class ScopedMainRunLoop
{
public:
    explicit ScopedMainRunLoop(RunLoop& loop) : _previous(RunLoop::main()) { RunLoop::installMain(&loop); }
    ~ScopedMainRunLoop() { RunLoop::installMain(_previous); }
    ScopedMainRunLoop(const ScopedMainRunLoop&) = delete;
    ScopedMainRunLoop& operator=(const ScopedMainRunLoop&) = delete;

private:
    RunLoop* _previous;
};

} // namespace Vyx::Kit
