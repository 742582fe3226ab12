// The purchase manager between its two threads: the game thread pumps the online tasks and
// posts their notifications, which the manager compares with the task it waits for and runs
// on the main thread through its queue; the main thread starts the downloads and reads their
// progress, as the store screens do.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game/online/OrbweaveContentStreamingTask.h"
#include "game/online/tests/support_store.h"
#include "interface/kit/runloop/MainThreadQueue.h"

using namespace storetest;

namespace {

struct QueueMainThread : MainThread
{
    explicit QueueMainThread(Vyx::Kit::MainThreadQueue& q) : queue(q) {}
    void performAndWait(const std::function<void()>& work) override { queue.performAndWait(work); }
    Vyx::Kit::MainThreadQueue& queue;
};

struct PurchaseThreads : StoreWorld
{
    // The game thread's pass: the servers, the online layer, the posted requests (a refresh).
    void gameFrame()
    {
        onlinetest::ConnectionFixture::frame();
        ObjectMessenger::getInstance().drainPosted();
    }
    // The main thread's pass: the store's callbacks and the work handed to it.
    void mainPass(Vyx::Kit::MainThreadQueue& queue)
    {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> hold(mainLock);
            now.swap(mainQueue);
        }
        for (auto& f : now)
            f();
        queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

} // namespace

TEST_F(PurchaseThreads, DownloadsStartedOnTheMainThreadInstallWhileTheGameThreadPumps)
{
    // Both threads log.
    std::mutex logLock;
    std::vector<std::string> lines;
    const GameLogSink fixtureSink = setGameLogSink([&](const std::string& line) {
        std::lock_guard<std::mutex> hold(logLock);
        lines.push_back(line);
    });
    // The screens' notifications arrive on both threads.
    std::atomic<int> refreshed{0}, failed{0};
    const int refreshObserver = centre.addObserver("gameNotifyXcode", [&](const std::string&, const std::string& v) {
        if (v == "contentPacksRefreshed")
            ++refreshed;
    });
    const int failObserver =
        centre.addObserver("ContentPackDownloadFailed", [&](const std::string&, const std::string&) { ++failed; });
    // The fixture's record of the store's notifications is one thread's: it goes (the
    // connection log's observers before it stay; only the game thread posts those).
    const size_t connectionObservers = std::size(onlinetest::kConnectionNotifications);
    for (size_t i = connectionObservers; i < observers.size(); ++i)
        centre.removeObserver(observers[i]);
    observers.resize(connectionObservers);
    ASSERT_TRUE(online());
    const CataloguePack sample{1, "pack0001", "ContentPack0001.kqa", "sample.pack0001"};
    ASSERT_TRUE(loadCatalogue(catalogueText({sample})));
    ASSERT_TRUE(runUntil([this] {
        std::lock_guard<std::mutex> hold(mainLock);
        return !purchases().busy() && mainQueue.empty();
    }));
    lobby().addPublisherFile("pack0001", 3, samplePack);

    Vyx::Kit::MainThreadQueue queue;
    QueueMainThread main(queue);
    MainThread* const previous = gameServices().mainThread;
    gameServices().mainThread = &main;
    std::atomic<bool> stop{false}, ended{false};
    std::thread game([&] {
        while (!stop.load())
            gameFrame();
        ended = true;
    });
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(round);
        const auto lists = catalogue().catalogue();
        bool started = false;
        for (int i = 0; i < 5000 && !started; ++i)
        {
            started = purchases().downloadContentPack(lists->findHostedContentPack(1));
            if (!started)
                mainPass(queue);
        }
        ASSERT_TRUE(started);
        // The progress screen reads the running download's byte count each pass (never the
        // task, which the game thread ends and frees).
        uint32_t progress = 0;
        for (int i = 0; i < 10000 && refreshed.load() <= round; ++i)
        {
            progress = std::max<uint32_t>(progress, purchases().currentDownloadBytes());
            mainPass(queue);
        }
        EXPECT_LE(progress, samplePack.size());
        EXPECT_EQ(purchases().currentDownloadBytes(), 0u);
        EXPECT_EQ(refreshed.load(), round + 1);
        for (int i = 0; i < 100 && purchases().busy(); ++i)
            mainPass(queue);
        EXPECT_FALSE(purchases().busy());
    }
    stop = true;
    // The game thread may be waiting on the queue as it ends.
    while (!ended.load())
        mainPass(queue);
    game.join();
    gameServices().mainThread = previous;
    EXPECT_EQ(failed.load(), 0);
    EXPECT_TRUE(packs->hasPack(1));
    EXPECT_EQ(readBytes(documents() / "ContentPack0001.kqa"), samplePack);
    centre.removeObserver(refreshObserver);
    centre.removeObserver(failObserver);
    setGameLogSink(fixtureSink);
}
