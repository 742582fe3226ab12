#pragma once
// The game thread's pass lock: held by the game thread for each pass and let go while it
// waits on the main thread; a save the game thread does not wait for (a delayed or a direct
// one) takes it on the main thread, so it runs between passes and the game's records, which
// carry no lock, do not change under it.
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Vyx::Shell {

class PassLock
{
public:
    // Game thread, around each pass: waits while a save holds the lock.
    void beginPass();
    void endPass();

    // The calling thread waits on the main thread: the pass it is in (of any lock) is let go
    // meanwhile and taken again after. Nothing on a thread outside a pass.
    class Released
    {
    public:
        Released();
        ~Released();
        Released(const Released&) = delete;
        Released& operator=(const Released&) = delete;

    private:
        PassLock* _lock;
    };

    // Main thread, for a save: waits until no pass runs (running meanwhile the main-thread
    // work the game thread waits for, so a wait that did not let go cannot deadlock).
    // Nested holds are one; a null lock, or the game thread inside its own pass, holds nothing.
    class Held
    {
    public:
        explicit Held(PassLock* lock);
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        PassLock* _lock;
    };

    bool inPass() const;
    bool saving() const;

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    bool _inPass = false;
    int _saves = 0;
    std::thread::id _passThread;
};

} // namespace Vyx::Shell
