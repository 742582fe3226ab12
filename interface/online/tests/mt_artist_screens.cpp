// The connection's notifications and the game's messages come from the game thread: the
// screens move their work to the main thread (waiting for the lost-connection pop-up, not for
// the browser's rebuild) while the main run loop keeps passing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "interface/online/artists/ArtistDetailsViewControllers.h"
#include "interface/online/store/ContentPackBrowserViewController.h"
#include "interface/online/store/DownloadProgressViewController.h"
#include "interface/online/tests/support_artist_world.h"
#include "interface/shell/Localization.h"

namespace Vyx::Online {
namespace {

struct ArtistThreads : ::testing::Test, Test::ArtistWorld
{
    // Posts from another thread while the main thread passes; the thread's own wait ends
    // once the main thread ran the work.
    void postFromGameThread(const std::function<void()>& posts)
    {
        std::atomic<bool> done{false};
        std::thread game([&] {
            posts();
            done = true;
        });
        while (!done.load())
            passes(1);
        game.join();
        passes(2);
    }
};

TEST_F(ArtistThreads, TheLostConnectionPopUpIsShownOnTheMainThread)
{
    Game::Data::HostedArtist* artist = catalogue.featured("Band");
    auto details = std::make_shared<FeaturedArtistDetailsViewController>();
    details->setHostedArtist(artist);
    show(details, "FeaturedArtistDetailsView");
    const std::thread::id main = std::this_thread::get_id();
    std::thread::id shownOn;
    artistServices().showOkPopUp = [&](const std::string& text, std::function<void()> action) {
        shownOn = std::this_thread::get_id();
        popUps.push_back(text);
        yesActions.push_back(std::move(action));
    };
    postFromGameThread([this] { post("OrbweaveDisconnected"); });
    ASSERT_EQ(popUps, std::vector<std::string>{Shell::localizedString("POPUP_lostInternetConnection")});
    EXPECT_EQ(shownOn, main);
    auto progress = show(std::make_shared<DownloadProgressViewController>(), "DownloadProgress");
    postFromGameThread([this] { post("OrbweaveOffline"); });
    EXPECT_EQ(popUps.size(), 2u);
    EXPECT_EQ(shownOn, main);
}

TEST_F(ArtistThreads, TheBrowserRebuildsOnTheMainThreadAfterAPackIsDeleted)
{
    auto browser = show(std::make_shared<ContentPackBrowserViewController>(), "ContentPackBrowser");
    const std::thread::id main = std::this_thread::get_id();
    std::thread::id refreshedOn, fadedOn;
    artistServices().refreshInbox = [&] { refreshedOn = std::this_thread::get_id(); };
    artistServices().startFadeIn = [&] { fadedOn = std::this_thread::get_id(); };
    std::thread::id gameThread;
    postFromGameThread([&] {
        gameThread = std::this_thread::get_id();
        gameMessage("contentPackDeleted");
        gameMessage("AvatarCompletelyLoaded");
    });
    EXPECT_EQ(refreshedOn, main);
    // The fade-in is the one call made on the posting thread.
    EXPECT_EQ(fadedOn, gameThread);
    EXPECT_TRUE(browser->overlay()->isHidden());
}

} // namespace
} // namespace Vyx::Online
