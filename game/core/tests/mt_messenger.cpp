#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "game/core/ObjectMessenger.h"

using namespace Vyx::Game;

namespace {

class Recorder : public Object
{
public:
    void receive(const ObjectMessage& m) override { values.push_back(m.mValue); }
    std::vector<int32_t> values;
};

} // namespace

TEST(ObjectMessengerThreads, PostsFromAnotherThreadArriveAtTheNextDrainInOrder)
{
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    messenger.initialise();
    Recorder recorder;
    messenger.subscribe(&recorder, 23);
    constexpr int kCount = 5000;
    std::atomic<int> posted{0};
    std::thread poster([&] {
        for (int i = 0; i < kCount; ++i)
        {
            EXPECT_TRUE(messenger.post({23, i}));
            posted.store(i + 1, std::memory_order_release);
        }
    });
    // The game thread drains while the other posts: every drain sees a prefix, in order.
    while (posted.load(std::memory_order_acquire) < kCount)
    {
        int before = posted.load(std::memory_order_acquire);
        messenger.drainPosted();
        EXPECT_GE(int(recorder.values.size()), before);
    }
    poster.join();
    messenger.drainPosted();
    ASSERT_EQ(int(recorder.values.size()), kCount);
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(recorder.values[i], i);
    messenger.unsubscribe(&recorder, 23);
}

TEST(ObjectMessengerThreads, APostRacingTheShutDownIsRefusedNotLost)
{
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    for (int round = 0; round < 20; ++round)
    {
        messenger.initialise();
        Recorder recorder;
        messenger.subscribe(&recorder, 22);
        std::atomic<int> accepted{0}, refused{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> posters;
        for (int t = 0; t < 3; ++t)
            posters.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 500; ++i)
                    (messenger.post({22, i}) ? accepted : refused).fetch_add(1);
            });
        go.store(true);
        messenger.drainPosted();
        int delivered = int(recorder.values.size());
        messenger.shutdown();
        for (std::thread& t : posters)
            t.join();
        messenger.drainPosted();
        EXPECT_EQ(int(recorder.values.size()), delivered); // nothing after the shut-down
        EXPECT_EQ(accepted.load() + refused.load(), 1500);
        EXPECT_GE(accepted.load(), delivered);
        messenger.unsubscribe(&recorder, 22);
    }
    messenger.initialise();
}
