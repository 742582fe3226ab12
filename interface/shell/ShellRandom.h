#pragma once
// The screens' random picks (the song list's random song and any other pick a screen makes)
// come from this one source, so a seeded run (`tunelark --window --shell --seed N`) picks the
// same things every time. Unseeded, it starts from the clock. Main thread; the lock only keeps
// a stray caller from tearing its state.
#include <chrono>
#include <cstdint>
#include <mutex>

namespace Vyx::Shell {

class ShellRandom
{
public:
    static void seed(uint64_t value)
    {
        std::lock_guard<std::mutex> hold(state().lock);
        state().value = value;
        state().seeded = true;
    }
    // The next 32 bits (splitmix64: any seed, 0 too, gives a full-period sequence).
    static uint32_t next()
    {
        std::lock_guard<std::mutex> hold(state().lock);
        State& s = state();
        if (!s.seeded)
        {
            s.value = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
            s.seeded = true;
        }
        uint64_t z = (s.value += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 32);
    }
    // 0 to count - 1; 0 for a count below 1.
    static int32_t below(int32_t count) { return count > 0 ? int32_t(next() % uint32_t(count)) : 0; }

private:
    struct State
    {
        std::mutex lock;
        uint64_t value = 0;
        bool seeded = false;
    };
    static State& state()
    {
        static State s;
        return s;
    }
};

} // namespace Vyx::Shell
