// The game thread's "ScreenShotCaptured" against the main thread leaving the booth: the
// handler waits for the views' reload on the main thread while the booth's removal of its
// observer waits for the delivery; neither is left waiting, and nothing is shared unguarded.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "interface/profile/tests/support_photo_booth.h"

namespace Vyx::Profile {
namespace {

TEST(PhotoBoothThreads, APictureNoticeNeverWaitsOnALeavingBooth)
{
    Profile::Test::BoothWorld world;
    // The stand-in game's broadcasts come from its own thread here: kept out of the record.
    photoBooth().broadcast = [](const Game::ObjectMessage&) {};
    world.show(std::make_shared<Play::Test::StandInScreen>("AvatarHomeViewController"), "");
    for (int round = 0; round < 3; ++round)
    {
        auto booth = world.openBooth();
        std::atomic<bool> stop{false};
        std::atomic<int> sent{0};
        std::thread game([&] {
            // A bounded run, so the main thread's queue of reloads stays short.
            while (!stop.load() && sent.load() < 200)
            {
                Kit::NotificationCentre::defaultCentre().post(
                    Shell::kGameNotification, nullptr, Kit::UserInfo{{Shell::kGameMessageKey, std::string("ScreenShotCaptured")}});
                sent.fetch_add(1);
            }
        });
        while (sent.load() < 20)
            world.passes(1);
        world.navigation->popViewController(false);
        world.passes(2);
        stop.store(true);
        game.join();
        world.passes(3);
        EXPECT_EQ(world.stack().back(), "AvatarHomeViewController") << round;
    }
}

} // namespace
} // namespace Vyx::Profile
