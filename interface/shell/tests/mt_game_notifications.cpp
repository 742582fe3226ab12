#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "interface/shell/GameNotifications.h"
#include "interface/shell/MainQueue.h"

using namespace Vyx::Shell;

namespace {

// Opens once; every wait after that passes.
class Gate
{
public:
    void open() { _promise.set_value(); }
    void wait() { _future.wait(); }

private:
    std::promise<void> _promise;
    std::shared_future<void> _future = _promise.get_future().share();
};

} // namespace

// The fault: delivery ran unlocked, so a screen that unregistered on the main thread was
// still called on the game thread afterwards.
TEST(GameNotifications, RemovalWaitsForADeliveryOnAnotherThread)
{
    GameNotificationCentre centre;
    Gate entered, release;
    std::atomic<bool> handlerDone{false};
    const int id = centre.addGameEventObserver([&](const std::string&) {
        entered.open();
        release.wait();
        handlerDone = true;
    });
    std::thread game([&] { centre.postGameMessage("songOver"); });
    entered.wait();

    std::atomic<bool> removed{false};
    bool doneAtRemoval = false;
    std::thread main([&] {
        centre.removeObserver(id);
        doneAtRemoval = handlerDone;
        removed = true;
    });
    // Either the removal returned (the fault) or it is waiting for the delivery.
    while (!removed && centre.waitingRemovals() == 0)
        std::this_thread::yield();
    release.open();
    main.join();
    game.join();
    EXPECT_TRUE(doneAtRemoval);
    EXPECT_EQ(centre.observerCount(), 0u);
}

TEST(GameNotifications, NoCallStartsAfterRemoval)
{
    GameNotificationCentre centre;
    std::atomic<int> calls{0};
    const int id = centre.addGameEventObserver([&](const std::string&) { ++calls; });
    centre.postGameMessage("gamepaused");
    centre.removeObserver(id);
    centre.removeObserver(id); // unknown now: ignored
    centre.postGameMessage("gamepaused");
    EXPECT_EQ(calls, 1);
}

TEST(GameNotifications, AnObserverMayRemoveItselfOrAnotherInsideItsCall)
{
    GameNotificationCentre centre;
    int other = 0, self = 0, otherCalls = 0, selfCalls = 0;
    self = centre.addGameEventObserver([&](const std::string&) {
        ++selfCalls;
        centre.removeObserver(self);
        centre.removeObserver(other);
    });
    other = centre.addGameEventObserver([&](const std::string&) { ++otherCalls; });
    std::thread game([&] { centre.postGameMessage("songOver"); });
    game.join();
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(otherCalls, 0); // removed before its turn
    EXPECT_EQ(centre.observerCount(), 0u);
}

// The pause overlay's quit: its handler waits on the main thread for the pop, and the pop
// unregisters the overlay; the removal must not wait for the handler that waits for it.
TEST(GameNotifications, RemovalInsideMainThreadWorkADeliveryWaitsFor)
{
    ManualMainQueue queue;
    GameNotificationCentre centre;
    int id = 0;
    bool ran = false;
    id = centre.addGameEventObserver([&](const std::string& event) {
        if (event == "newGameModeLoaded")
            ran = queue.performAndWait([&] { centre.removeObserver(id); });
    });
    std::thread game([&] {
        centre.postGameMessage("newGameModeLoaded");
        queue.stop(); // lets the main loop below end
    });
    while (queue.waitForWork())
        queue.runPending();
    game.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(centre.observerCount(), 0u);
}

TEST(GameNotifications, EventsReachOnlyGameEventObserversAndAreLostWithoutOne)
{
    GameNotificationCentre centre;
    centre.postGameMessage("lost"); // nobody listens: nothing is kept
    std::vector<std::string> events, raw;
    centre.addGameEventObserver([&](const std::string& e) { events.push_back(e); });
    centre.addObserver("StoreManagerPopulated", [&](const std::string& k, const std::string& v) {
        raw.push_back(k + "=" + v);
    });
    centre.postGameMessage("songOver");
    centre.post(kGameNotification, "other", "ignored");
    centre.post("StoreManagerPopulated", "", "");
    EXPECT_EQ(events, std::vector<std::string>{"songOver"});
    EXPECT_EQ(raw, std::vector<std::string>{"="});
}

TEST(GameNotifications, PostsAndRemovalsRaceWithoutCallsAfterRemoval)
{
    GameNotificationCentre centre;
    std::atomic<bool> stop{false};
    std::thread game([&] {
        while (!stop)
            centre.postGameMessage("tick");
    });
    for (int round = 0; round < 300; ++round)
    {
        auto alive = std::make_shared<std::atomic<bool>>(true);
        std::atomic<bool> late{false};
        const int id = centre.addGameEventObserver([alive, &late](const std::string&) {
            if (!*alive)
                late = true;
        });
        std::this_thread::yield();
        centre.removeObserver(id);
        *alive = false; // the screen is gone
        ASSERT_FALSE(late);
    }
    stop = true;
    game.join();
}

TEST(ObjectMessageWrapper, CopiesTheWholeMessage)
{
    int data = 0;
    ObjectMessageWrapper wrapper({30, 10, &data});
    Vyx::Game::ObjectMessage m = wrapper.msg();
    EXPECT_EQ(m.mType, 30);
    EXPECT_EQ(m.mValue, 10);
    EXPECT_EQ(m.mpData, &data);
    wrapper.setMsg({0, 2});
    EXPECT_EQ(wrapper.msg().mType, 0);
    EXPECT_EQ(wrapper.msg().mpData, nullptr);
}

TEST(MainQueue, WaitsRunOnTheMainThreadAndStopEndsThem)
{
    ManualMainQueue queue;
    std::thread::id ranOn;
    std::thread game([&] { EXPECT_TRUE(queue.performAndWait([&] { ranOn = std::this_thread::get_id(); })); });
    ASSERT_TRUE(queue.waitForWork());
    queue.runPending();
    game.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    // On the main thread: at once.
    bool now = false;
    EXPECT_TRUE(queue.performAndWait([&] { now = true; }));
    EXPECT_TRUE(now);

    // A wait whose work never started ends at stop, and the work never runs after.
    bool late = false, answered = true;
    std::thread waiter([&] { answered = queue.performAndWait([&] { late = true; }); });
    ASSERT_TRUE(queue.waitForWork());
    queue.stop();
    waiter.join();
    EXPECT_FALSE(answered);
    queue.runPending();
    EXPECT_FALSE(late);
    EXPECT_FALSE(queue.post([] {}));
    EXPECT_FALSE(queue.waitForWork());
}
