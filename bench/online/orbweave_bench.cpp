// The game's online layer against the SDK calls it is made of, on a connected lobby of the
// in-process servers (127.0.0.1): the whole online frame (connection manager, login monitor,
// upload queue) on an idle connection against the lobby's own pump, and a key-archive read
// as an online task (starter, runner, notifications) against the same read made directly; a
// content pack's install (listing, download, digest, archive check, rename) against the plain
// download task of a file of the same size (the goal's reference, BM_ContentDownload_1MiB, is the
// SDK's own download in services_bench.cpp).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "bench/support/online_lobby.h"
#include "engine/core/files/kqArchiveWriter.h"
#include "engine/core/files/kqPathSeam.h"
#include "game/core/GameServices.h"
#include "game/online/OrbweaveLoginMonitor.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTaskManager.h"
#include "game/online/OrbweaveContentStreamingTask.h"
#include "game/online/OrbweaveUploadQueue.h"
#include "online/zqLobby/zqKeyArchive/zqKeyArchive.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqNet/zqNet.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqtest/zqTestHTTPServer.h"
#include "online/zqtest/zqTestLobbyServer.h"
#include "platform/posix/kqPlatformReachability.h"

using namespace Vyx::Game;

namespace {

constexpr const char* kName = "BenchPlayer";

// The lobby and the world's online objects, brought up to an idle connected lobby by the
// login monitor itself.
struct ConnectedWorld : Vyx::Bench::OnlineLobby
{
    ConnectedWorld() : OnlineLobby({kName, "bench password one"})
    {
        gameServices().notifications = &centre;
        OrbweaveTaskManager::create();
        manager = OrbweaveManager::create(zqNet::getInstance());
        gameServices().connection = manager;
        OrbweaveLoginMonitor::Settings watch;
        watch.reachability = &reachability;
        monitor = OrbweaveLoginMonitor::create(watch);
        queue = OrbweaveUploadQueue::create(&centre);
        for (int i = 0; i < 20000 && !(manager->mConnected && idle()); ++i)
        {
            serve();
            frame();
            ticks() += OrbweaveTaskManager::kStartSpacingTicks;
            zqPlatformTime::sleep(1);
        }
    }
    ~ConnectedWorld()
    {
        OrbweaveUploadQueue::destroy();
        OrbweaveLoginMonitor::destroy();
        OrbweaveManager::destroy();
        OrbweaveTaskManager::destroy();
    }
    bool ready() const { return manager->mConnected.load() && idle(); }
    // False, with the benchmark skipped, unless connected with what it needs.
    bool readyFor(benchmark::State& state, bool needed = true) const
    {
        if (ready() && needed)
            return true;
        // What was missing, so that a skip on a loaded machine can be told from a fault.
        const OrbweaveTask* task = manager->currentTask();
        const std::string why = !manager->mConnected ? "not connected (state " + std::to_string(manager->state()) + ")"
                                : !idle() ? std::string("not idle: ") + (task ? task->mTaskName : "tasks queued")
                                          : "not connected: the service is missing";
        state.SkipWithError(why.c_str());
        return false;
    }
    bool idle() const { return OrbweaveTaskManager::getInstance()->queuedCount() == 0 && !manager->currentTask(); }
    void serve()
    {
        servers->serve();
        lobby->pump(0);
    }
    // The game's whole online step of one frame.
    void frame()
    {
        manager->update();
        monitor->update();
        queue->update();
    }

    LocalNotificationCentre centre;
    Vyx::Platform::FakeReachability reachability{true};
    OrbweaveManager* manager = nullptr;
    OrbweaveLoginMonitor* monitor = nullptr;
    OrbweaveUploadQueue* queue = nullptr;
};

void BM_LobbyPump_Idle(benchmark::State& state)
{
    ConnectedWorld world;
    zqLobbyService* lobby = world.manager->getLobbyService();
    if (!world.readyFor(state, lobby != nullptr))
        return;
    for (auto _ : state)
    {
        lobby->pump();
        benchmark::DoNotOptimize(lobby->getStatus());
    }
}
BENCHMARK(BM_LobbyPump_Idle);

void BM_OnlineFrame_Connected(benchmark::State& state)
{
    ConnectedWorld world;
    if (!world.readyFor(state))
        return;
    for (auto _ : state)
        world.frame();
    if (!world.manager->mConnected)
        state.SkipWithError("the connection went");
}
BENCHMARK(BM_OnlineFrame_Connected);

void BM_ZqKeyArchiveRead_Direct(benchmark::State& state)
{
    ConnectedWorld world;
    zqLobbyService* lobby = world.manager->getLobbyService();
    zqKeyArchive* archive = lobby ? lobby->getKeyArchive() : nullptr;
    if (!world.readyFor(state, archive != nullptr))
        return;
    const uint64_t user = zqAuthUtility::getUserID(kName);
    static zqKeyValuePair pairs[KeyArchiveService::kStatisticsPairCount];
    for (auto _ : state)
    {
        zqReference<zqRemoteTask> task;
        archive->readAll(task, user, false, false, pairs, KeyArchiveService::kStatisticsPairCount);
        while (task && task->getStatus() == ZQ_PENDING)
        {
            world.lobby->pump(0);
            lobby->pump();
        }
        if (!task || task->getStatus() != ZQ_DONE)
        {
            state.SkipWithError("the read failed");
            break;
        }
    }
}
BENCHMARK(BM_ZqKeyArchiveRead_Direct);

void BM_OnlineTask_KeyArchiveRead(benchmark::State& state)
{
    ConnectedWorld world;
    if (!world.readyFor(state))
        return;
    int ended = 0;
    bool failed = false;
    const int observers[2] = {
        world.centre.addInfoObserver("OrbweaveReadKeyValuePairsTaskDone", [&](const NotificationInfo&) { ++ended; }),
        world.centre.addInfoObserver("OrbweaveReadKeyValuePairsTaskFailed", [&](const NotificationInfo&) {
            ++ended;
            failed = true;
        })};
    OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
    for (auto _ : state)
    {
        const int before = ended;
        if (!tasks->startReadKeyValuePairsTask())
        {
            state.SkipWithError("the starter refused");
            break;
        }
        while (ended == before)
        {
            world.lobby->pump(0);
            world.manager->update();
            world.ticks() += OrbweaveTaskManager::kStartSpacingTicks;
        }
        if (failed)
        {
            state.SkipWithError("the read failed");
            break;
        }
    }
    for (int id : observers)
        world.centre.removeObserver(id);
}
BENCHMARK(BM_OnlineTask_KeyArchiveRead);

// A 1 MiB pack of pack number 1: its description and 1 MiB of data stored in raw blocks, so
// the archive check walks every block.
std::vector<uint8_t> megabytePack()
{
    Vyx::Core::kqArchiveWriter::Options options;
    options.storage = Vyx::Core::kqArchiveWriter::kStorageRawBlocks;
    Vyx::Core::kqArchiveWriter writer(options);
    const std::string description = "<kqx/>\n";
    writer.addBytes("DescriptionPack0001.kqx", std::vector<uint8_t>(description.begin(), description.end()));
    std::vector<uint8_t> data((1u << 20) - 4096);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 131 + (i >> 9));
    writer.addBytes("Data/track.ogg", std::move(data));
    Vyx::Core::kqArchiveMemorySink sink;
    return writer.write(sink) ? sink.bytes : std::vector<uint8_t>();
}

// The connected world with a content server and an application folder to download into.
struct ContentWorld : ConnectedWorld
{
    ContentWorld()
    {
        Vyx::Core::kqSetFileAppFolder(app.path.c_str());
        std::filesystem::create_directories(std::filesystem::path(app.path) / "Documents");
        http.start(0);
        lobby->setContentServer(&http);
        pack = megabytePack();
        packId = lobby->addPublisherFile("pack0001", 3, pack);
        // A loaded machine may need longer than the world's own wait.
        for (int i = 0; i < 20000 && !ready(); ++i)
        {
            serve();
            frame();
            ticks() += OrbweaveTaskManager::kStartSpacingTicks;
            zqPlatformTime::sleep(1);
        }
        for (const char* task : {"ListAllPublisherFilesTask", "DownloadPublisherFileTask"})
            for (const char* end : {"Done", "Failed"})
                observers.push_back(centre.addInfoObserver(std::string("Orbweave") + task + end,
                                                           [this, end](const NotificationInfo& info) {
                                                               // The task goes after its notification: its listing is copied.
                                                               const NotificationValue* p = findNotificationValue(info, "taskPointer");
                                                               const auto* t = p ? static_cast<const OrbweaveContentStreamingTask*>(p->pointer) : nullptr;
                                                               listed = t && t->mKind == OrbweaveContentStreamingTask::KIND_LIST_ALL_PUBLISHER_FILES &&
                                                                        t->mResultCount > 0;
                                                               if (listed)
                                                                   listing = t->mResults[0];
                                                               lastFailed = std::strcmp(end, "Failed") == 0;
                                                               ++ended;
                                                           }));
    }
    ~ContentWorld()
    {
        for (int id : observers)
            centre.removeObserver(id);
        http.stop();
        Vyx::Core::kqSetFileAppFolder(nullptr);
    }
    // Runs the task to its end; false when it failed.
    bool run(uint32_t id)
    {
        if (!id)
            return false;
        const int before = ended;
        while (ended == before)
        {
            lobby->pump(0);
            manager->update();
            ticks() += OrbweaveTaskManager::kStartSpacingTicks;
        }
        return !lastFailed;
    }
    onlinetest::TempFolder app;
    zqtest::HTTPServer http;
    std::vector<uint8_t> pack;
    uint64_t packId = 0;
    std::vector<int> observers;
    int ended = 0;
    bool lastFailed = false;
    bool listed = false;
    zqFileMetaData listing;
};

// A content world's benchmark: skipped unless the pack was built and the world is connected;
// each iteration is one body, which answers what failed (null when nothing did).
template <class Body>
void runContentBenchmark(benchmark::State& state, Body body)
{
    ContentWorld world;
    if (world.pack.empty())
    {
        state.SkipWithError("the pack was not built");
        return;
    }
    if (!world.readyFor(state))
        return;
    OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
    for (auto _ : state)
        if (const char* failed = body(world, *tasks))
        {
            state.SkipWithError(failed);
            break;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(world.pack.size()));
}

// A file the last iteration left is removed outside the timing: a purchase installs into an
// empty slot, and replacing a file costs what the replace costs (BM_PackReinstall_1MiB).
void removeUntimed(benchmark::State& state, const std::filesystem::path& file)
{
    state.PauseTiming();
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    state.ResumeTiming();
}

// The same file as a plain download task (no listing, no check): what the install adds to it.
void BM_OnlineTask_Download_1MiB(benchmark::State& state)
{
    runContentBenchmark(state, [&state](ContentWorld& world, OrbweaveTaskManager& tasks) -> const char* {
        removeUntimed(state, std::filesystem::path(world.app.path) / "tmp" / "plain.kqa");
        return world.run(tasks.startDownloadPublisherFileTask(world.packId, "../tmp/plain.kqa", nullptr, false))
                   ? nullptr
                   : "the download failed";
    });
}
BENCHMARK(BM_OnlineTask_Download_1MiB)->UseRealTime();

const char* installPack(ContentWorld& world, OrbweaveTaskManager& tasks)
{
    if (!world.run(tasks.startListAllPublisherFilesTask(3, 0, "pack0001")))
        return "the listing failed";
    if (!world.listed || !world.run(tasks.startDownloadContentPackTask(world.listing, "../tmp/ContentPack0001.kqa",
                                                                        world.app.path.c_str(), 1)))
        return "the install failed";
    return nullptr;
}

// A purchase: the pack goes into an empty slot.
void BM_PackInstall_1MiB(benchmark::State& state)
{
    runContentBenchmark(state, [&state](ContentWorld& world, OrbweaveTaskManager& tasks) {
        removeUntimed(state, std::filesystem::path(world.app.path) / "Documents" / "ContentPack0001.kqa");
        return installPack(world, tasks);
    });
}
BENCHMARK(BM_PackInstall_1MiB)->UseRealTime();

// A re-install: the new pack replaces the installed one (the last iteration's), which makes
// the file system write the new file out at the rename.
void BM_PackReinstall_1MiB(benchmark::State& state) { runContentBenchmark(state, installPack); }
BENCHMARK(BM_PackReinstall_1MiB)->UseRealTime();

} // namespace
