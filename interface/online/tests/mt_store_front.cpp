// The store front hears the connection and catalogue news on the thread that posts them (the
// game thread) and refreshes on the main thread, which that thread waits for.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/MainThreadQueue.h"
#include "interface/online/store/SongPackView.h"
#include "interface/online/tests/support_store_world.h"
#include "interface/shell/frontend/SongPreviewHelper.h"

namespace Vyx::Online {
namespace {

// The game's main-thread hop over the kit run loop's queue, as the program's.
struct LoopMainThread : Game::MainThread
{
    explicit LoopMainThread(Kit::MainThreadQueue& q) : queue(q) {}
    void performAndWait(const std::function<void()>& work) override { queue.performAndWait(work); }
    Kit::MainThreadQueue& queue;
};

TEST(StoreFrontThreads, NewsFromTheGameThreadRefreshesOnTheMainThread)
{
    StoreTest::StoreWorld world;
    LoopMainThread main(world.loop.queue());
    Game::MainThread* replaced = Game::gameServices().mainThread;
    Game::gameServices().mainThread = &main;
    ASSERT_TRUE(world.loadCatalogue([] {
        StoreTest::CatalogueSpec c;
        c.artists = {{"Late Shift", ""}};
        c.packs = {{1, true, true, "sample.pack0001", {{0, "Night Bus"}, {0, "Last Train"}}}};
        c.banners = {{0, "late_shift.png"}};
        c.featured = {0};
        return c;
    }()));
    world.answerProducts({{"sample.pack0001", "$0.00"}});
    auto store = world.openStore(false);
    ASSERT_EQ(store->overlay(), StoreViewController::Overlay::Offline);
    world.online->isConnected = true;
    std::atomic<bool> done{false};
    std::thread game([&] {
        for (const char* name : {"OrbweaveConnecting", "OrbweaveConnected", "ProductsPopulated"})
            world.announce(name);
        done = true;
    });
    while (!done)
        world.passes(1);
    game.join();
    EXPECT_EQ(store->overlay(), StoreViewController::Overlay::Hidden);
    EXPECT_EQ(store->banners().size(), 1u);
    Game::gameServices().mainThread = replaced;
}

// Every card hears every notification, the game thread's too (the connection's and every
// online task's): the card read the row of its preview there while the main thread changed it.
// Only the preview helper's notices, posted on the main thread, reach the rows (TSan).
TEST(StoreFrontThreads, ACardLeavesTheGameThreadsNoticesAlone)
{
    StoreTest::StoreWorld world;
    ASSERT_TRUE(world.loadCatalogue([] {
        StoreTest::CatalogueSpec c;
        c.artists = {{"Late Shift", ""}};
        c.packs = {{1, true, true, "sample.pack0001", {{0, "Night Bus"}, {0, "Last Train"}}}};
        c.popular = {0};
        return c;
    }()));
    Shell::SongPreviewHelper::Services& previews = Shell::SongPreviewHelper::services();
    previews.requestPreviewFile = [](const std::string&) {};
    previews.openStream = [](const std::string&) { return true; };
    previews.streamPlaying = [] { return true; };
    previews.stopStream = [] {};
    previews.post = [](const Game::ObjectMessage&) {};
    Shell::SongPreviewHelper::open();
    {
        auto lists = Game::StoreManager::getInstance()->catalogue();
        auto card = std::make_shared<SongPackView>(Kit::Rect(0, 0, 320, 100));
        card->refreshWithHostedContentPack(lists, lists->findHostedContentPack(1));
        ASSERT_NE(card->contentView(), nullptr);
        std::atomic<bool> done{false};
        std::thread game([&] {
            for (int i = 0; i < 2000; ++i)
                Kit::NotificationCentre::defaultCentre().post("OrbweaveReadStatsTaskDone");
            done = true;
        });
        for (int32_t press = 0; !done.load(); ++press)
        {
            card->enablePreviewButtons(true);
            card->previewButtonPressed(press % 2); // the row becomes current
            Shell::SongPreviewHelper::instance()->stopPreview(); // and is let go
        }
        game.join();
        EXPECT_EQ(card->currentRow(), -1);
    }
    Shell::SongPreviewHelper::close();
    Shell::SongPreviewHelper::resetServices();
}

} // namespace
} // namespace Vyx::Online
