// The store front hears the connection and catalogue news on the thread that posts them (the
// game thread) and refreshes on the main thread, which that thread waits for.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "interface/kit/runloop/MainThreadQueue.h"
#include "interface/online/tests/support_store_world.h"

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

} // namespace
} // namespace Vyx::Online
