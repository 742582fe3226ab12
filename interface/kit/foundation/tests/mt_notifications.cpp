// The notification centre across threads: removal waits for a delivery running on another
// thread, so a removed observer is never called afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/MainThreadQueue.h"

using namespace Vyx::Kit;

TEST(KitNotificationCentreThreads, RemovalWaitsForARunningDeliveryAndNoneFollows)
{
    NotificationCentre centre;
    std::atomic<int> phase{0}; // 1: inside the delivery, 2: the remover is waiting
    std::atomic<bool> callsAfterRemoval{false};
    std::atomic<bool> removed{false};
    int32_t id = centre.addObserver("tick",
                                    [&](const Notification&)
                                    {
                                        if (removed)
                                            callsAfterRemoval = true;
                                        phase = 1;
                                        while (phase.load() != 2)
                                            std::this_thread::yield();
                                        // Still inside: the remover must not have returned yet.
                                        EXPECT_FALSE(removed.load());
                                    });
    std::thread poster([&] { centre.post("tick"); });
    while (phase.load() != 1)
        std::this_thread::yield();
    std::thread remover(
        [&]
        {
            centre.removeObserver(id);
            removed = true;
        });
    // Give the remover a moment to reach its wait, then let the delivery end.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    phase = 2;
    poster.join();
    remover.join();
    EXPECT_TRUE(removed.load());
    centre.post("tick");
    EXPECT_FALSE(callsAfterRemoval.load());
}

// A delivery that waits on the main thread for work which removes its own observer: the
// removal must not wait for the delivery that waits for it (decision 990).
TEST(KitNotificationCentreThreads, RemovalInsideMainThreadWorkADeliveryWaitsForReturns)
{
    NotificationCentre centre;
    MainThreadQueue main;
    int32_t id = 0;
    bool ran = false;
    id = centre.addObserver("quit", [&](const Notification&) {
        ran = main.performAndWait([&] { centre.removeObserver(id); });
    });
    std::thread game([&] {
        centre.post("quit");
        main.close(); // lets the main loop below end
    });
    while (main.waitForWork())
        main.drain();
    game.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(centre.observerCount(), 0u);
    EXPECT_EQ(centre.waitingRemovals(), 0u);
}

// The main thread removes an observer (a screen going) while the game thread's delivery to it
// waits for other main-thread work: that work runs inside the removal, once, the delivery
// ends, and the removal returns (it used to wait for ever, the queue never running again).
TEST(KitNotificationCentreThreads, RemovalRunsTheMainThreadWorkARunningDeliveryWaitsFor)
{
    NotificationCentre centre;
    MainThreadQueue main;
    std::atomic<int> workRuns{0};
    std::atomic<bool> afterWait{false};
    const int32_t id = centre.addObserver("gameNotifyXcode", [&](const Notification&) {
        main.performAndWait([&] { ++workRuns; });
        afterWait = true;
    });
    std::thread game([&] { centre.post("gameNotifyXcode"); });
    ASSERT_TRUE(main.waitForWork()); // the delivery now waits on this thread
    centre.removeObserver(id);
    EXPECT_EQ(workRuns.load(), 1);
    EXPECT_TRUE(afterWait.load()); // the delivery had ended
    game.join();
    main.drain(); // the queued entry of that work runs nothing more
    EXPECT_EQ(workRuns.load(), 1);
    EXPECT_EQ(centre.waitingRemovals(), 0u);
}
