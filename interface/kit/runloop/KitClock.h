#pragma once
// The kit's clock in seconds: real (the steady clock from construction) or virtual (moved
// only by advance; the run loop steps it 1/60 s a pass), so every timed behaviour of the
// kit can be replayed exactly.
#include <chrono>

namespace Vyx::Kit
{

class KitClock
{
public:
    enum class Mode
    {
        Real,
        Virtual,
    };
    static constexpr double kVirtualStep = 1.0 / 60.0;

    explicit KitClock(Mode mode = Mode::Real) : _mode(mode), _start(std::chrono::steady_clock::now()) {}
    Mode mode() const { return _mode; }
    bool isVirtual() const { return _mode == Mode::Virtual; }
    double now() const;
    // Virtual clocks only; a real clock ignores them. Steps are counted, not summed, so 30
    // steps are exactly half a second.
    void step() { _steps += _mode == Mode::Virtual ? 1 : 0; }
    void advance(double seconds);

private:
    Mode _mode;
    std::chrono::steady_clock::time_point _start;
    long long _steps = 0;
    double _extra = 0;
};

} // namespace Vyx::Kit
