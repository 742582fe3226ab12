// Main-thread calls against the game thread's running update: logins, disconnects, going
// offline and task starters, while every notification's handler waits for the main thread
// (as the purchase manager's do). Update delivers outside its lock, so nothing deadlocks.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "game/core/GameServices.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTask.h"
#include "game/online/OrbweaveTaskManager.h"

using namespace Vyx::Game;

namespace {

// Work handed to the main thread; the giver waits until it ran.
class MainQueue
{
public:
    void performAndWait(std::function<void()> work)
    {
        std::unique_lock<std::mutex> hold(_lock);
        const uint64_t ticket = ++_given;
        _jobs.push_back(std::move(work));
        _wake.notify_all();
        _wake.wait(hold, [&] { return _ran >= ticket; });
    }
    void drain()
    {
        std::unique_lock<std::mutex> hold(_lock);
        while (!_jobs.empty())
        {
            std::function<void()> job = std::move(_jobs.front());
            _jobs.pop_front();
            hold.unlock();
            job();
            hold.lock();
            ++_ran;
            _wake.notify_all();
        }
    }

private:
    std::mutex _lock;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    uint64_t _given = 0;
    uint64_t _ran = 0;
};

struct QuickTask : OrbweaveTask
{
    int start() override
    {
        setName("Quick");
        return 1;
    }
    void update() override
    {
        if (!mDone)
            finishDone();
    }
};

} // namespace

TEST(ConnectionThreads, MainThreadCallsAgainstARunningUpdateNeverDeadlock)
{
    LocalNotificationCentre centre;
    gameServices().notifications = &centre;
    OrbweaveTaskManager* tasks = OrbweaveTaskManager::create();
    OrbweaveManager* manager = OrbweaveManager::create(); // this thread is the game thread
    // Every task may start at once: the clock moves a second per reading.
    std::atomic<uint32_t> ticks{0};
    const GameClockSource previousClock = setGameClockSource([&] { return ticks += 262144; });

    MainQueue mainQueue;
    std::atomic<int> handled{0};
    const auto waitingHandler = [&](const NotificationInfo&) {
        mainQueue.performAndWait([&] { ++handled; });
    };
    const int offline = centre.addInfoObserver("OrbweaveOffline", waitingHandler);
    const int started = centre.addInfoObserver("OrbweaveQuickStarted", waitingHandler);
    const int done = centre.addInfoObserver("OrbweaveQuickDone", waitingHandler);

    std::atomic<bool> finished{false};
    std::atomic<bool> gameStopped{false};
    std::thread main([&] {
        for (int round = 0; round < 10000; ++round)
        {
            mainQueue.drain();
            EXPECT_FALSE(manager->login()); // offline: refused, under the lock
            EXPECT_FALSE(manager->disconnect());
            if (round % 3 == 0)
                manager->goOffline();
            if (round % 2 == 0)
            {
                EXPECT_NE(tasks->addTask(new QuickTask()), 0u);
            }
            (void)tasks->canStartLobbyTasks();
            (void)manager->state();
            // A starter's readiness, offline: refused.
            EXPECT_EQ(tasks->startGetFriendsTask(), 0u);
        }
        finished = true;
        while (!gameStopped.load())
        {
            mainQueue.drain();
            std::this_thread::yield();
        }
        mainQueue.drain();
    });
    while (!finished.load())
        manager->update();
    manager->update();
    gameStopped = true;
    main.join();

    EXPECT_GT(handled.load(), 0);
    centre.removeObserver(offline);
    centre.removeObserver(started);
    centre.removeObserver(done);
    OrbweaveManager::destroy();
    OrbweaveTaskManager::destroy();
    setGameClockSource(previousClock);
    resetGameServices();
}
