// Quick taps written by the touch view's thread while the game thread takes its frames: each
// tap, down and up again between two frames, is seen as exactly one press and one release.
#include <atomic>
#include <thread>

#include "support_play.h"
#include "support_touch_frames.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Test;

namespace {

using TouchTapThreads = PlayTest;

TEST_F(TouchTapThreads, EveryTapBetweenFramesIsOnePressAndOneRelease)
{
    ASSERT_TRUE(EngineInput::setUp(nullptr));
    constexpr int32_t kTaps = 300;
    constexpr int32_t kSlot = 3;
    std::atomic<int32_t> frames{0};
    std::atomic<bool> done{false};
    std::thread view([&] {
        for (int32_t i = 0; i < kTaps; ++i)
        {
            // Three frames between taps: a tap that lands after a frame's look but before
            // that frame is counted is pressed in the next frame and released in the one
            // after, and the next press must come after that release.
            const int32_t from = frames.load();
            while (frames.load() < from + 3)
                std::this_thread::yield();
            EngineInput::writeTouch(kSlot, true, float(10 + i % 300), 430.0f);
            EngineInput::writeTouch(kSlot, false, float(10 + i % 300), 430.0f);
            // A finger held on another slot meanwhile moves (no press of its own).
            EngineInput::writeTouch(0, true, float(i % 320), 100.0f);
        }
        done = true;
    });
    EngineInput service;
    TouchInput input;
    int32_t pressed = 0, released = 0, slot0Presses = 0;
    // A few frames after the last tap, so its release is seen too.
    for (int32_t after = 0; after < 4;)
    {
        ASSERT_TRUE(takeTouchFrame(service, input));
        pressed += input.getTouch(kSlot).pressed;
        released += input.getTouch(kSlot).released;
        slot0Presses += input.getTouch(0).pressed;
        frames.fetch_add(1);
        if (done.load())
            ++after;
        else
            std::this_thread::yield();
    }
    view.join();
    EXPECT_EQ(pressed, kTaps);
    EXPECT_EQ(released, kTaps);
    EXPECT_EQ(slot0Presses, 1);
    EngineInput::shutDown();
}

// Touches written while the game thread makes and ends the input context (a song starting
// and ending under a held mouse button) never reach a device that was let go.
TEST_F(TouchTapThreads, WritesDuringSetUpAndShutDownReachNoFreedDevice)
{
    std::atomic<bool> done{false};
    std::thread view([&] {
        for (int32_t i = 0; !done.load(); ++i)
            EngineInput::writeTouch(i % 4, (i & 1) != 0, float(i % 320), 240.0f);
    });
    for (int32_t round = 0; round < 200; ++round)
    {
        ASSERT_TRUE(EngineInput::setUp(nullptr));
        EngineInput::shutDown();
    }
    done = true;
    view.join();
    EXPECT_EQ(EngineInput::getTouchDevice(), nullptr);
}

} // namespace
