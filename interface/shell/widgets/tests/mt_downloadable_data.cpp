// The publisher-file cache against a fake task service whose tasks end on a second thread
// (as the game thread pumps the online layer), the callbacks run by the main run loop.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/files/kqPathSeam.h"
#include "game/online/OrbweaveContentStreamingTask.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/view/View.h"
#include "interface/shell/widgets/DownloadableData.h"
#include "interface/shell/widgets/tests/support_widgets.h"

using namespace Vyx;
using namespace Vyx::Shell;
namespace fs = std::filesystem;

namespace {

// The modification time the published files carry, in seconds; the age test sets its local copies
// relative to it.
constexpr uint32_t kServiceTime = 1700000000;

// One file on the fake service: a listing reports its ID, time, category and name, and a download
// writes its bytes.
struct Published
{
    int32_t category;
    std::string name;
    uint64_t fileID;
    uint32_t modified;
    std::string bytes;
};

// The online layer as the manager sees it: list and download queue a job; a worker thread
// ends each job with its notification, the task record valid only while it is delivered.
class FakeTasks
{
public:
    explicit FakeTasks(fs::path app) : _app(std::move(app)), _worker([this] { run(); }) {}
    // Stopping does not drop work: the worker leaves only when the queue is empty, so jobs still
    // queued, held ones too, are ended and announced before join returns.
    ~FakeTasks()
    {
        {
            std::lock_guard<std::mutex> hold(_lock);
            _stop = true;
        }
        _wake.notify_all();
        _worker.join();
    }
    // The worker reads the files and the failure switch without the lock, so the tests change them
    // only while no job is running: before a request or after settle.
    std::vector<Published> files;
    bool failDownloads = false;
    bool connected = true;
    int listings = 0, downloads = 0; // main thread only

    // Returns the task's ID, or 0 without a connection, when nothing is queued. The count goes up
    // at the call and not when the task ends, so a test can check it without waiting.
    uint32_t list(int32_t category, const std::string& name)
    {
        if (!connected)
            return 0;
        ++listings;
        return queue({true, category, name, 0, ""});
    }
    // The destination is expected to begin with "../", which end cuts off:
    // "../tmp/Cache/SongPreviews/a.png" is written to tmp/Cache/SongPreviews/a.png below the
    // application folder.
    uint32_t download(uint64_t fileID, const std::string& destination)
    {
        if (!connected)
            return 0;
        ++downloads;
        return queue({false, 0, "", fileID, destination});
    }
    // Until every job has ended (held jobs wait, and count as none).
    void waitIdle()
    {
        // An empty queue is not enough, since a job leaves the queue before it is carried out;
        // _busy covers the time until its notification has been delivered.
        std::unique_lock<std::mutex> hold(_lock);
        _idle.wait(hold, [this] { return (_jobs.empty() || _held) && !_busy; });
    }
    // While on, queued jobs wait: a test acts on the requests before any is answered.
    void holdJobs(bool on)
    {
        {
            std::lock_guard<std::mutex> hold(_lock);
            _held = on;
        }
        // Both sides are woken: releasing lets the worker take jobs, and holding may fulfil the
        // condition of waitIdle. A job already taken is not stopped.
        _wake.notify_all();
        _idle.notify_all();
    }

private:
    // A listing fills category and name, a download fileID and destination; queue gives the ID.
    struct Job
    {
        bool listing;
        int32_t category;
        std::string name;
        uint64_t fileID;
        std::string destination;
        uint32_t id = 0;
    };
    // The ID is given and the job queued under one lock. Once the lock is free the worker may end
    // the job, even before the caller has looked at the returned ID, which is why some tests hold
    // the jobs.
    uint32_t queue(Job job)
    {
        std::lock_guard<std::mutex> hold(_lock);
        job.id = _nextId++;
        _jobs.push_back(job);
        _wake.notify_all();
        return job.id;
    }
    void run()
    {
        for (;;)
        {
            Job job;
            {
                std::unique_lock<std::mutex> hold(_lock);
                _wake.wait(hold, [this] { return _stop || (!_held && !_jobs.empty()); });
                // The wait ends with an empty queue only when stopping. With jobs left the loop
                // goes on, so the queue is emptied first.
                if (_jobs.empty())
                    return;
                job = _jobs.front();
                _jobs.pop_front();
                _busy = true;
            }
            // Runs without the lock, because an observer of the notification may call back into
            // queue or waitIdle, and std::mutex cannot be locked twice by one thread.
            end(job);
            {
                std::lock_guard<std::mutex> hold(_lock);
                _busy = false;
            }
            _idle.notify_all();
        }
    }
    void end(const Job& job)
    {
        Game::OrbweaveContentStreamingTask task;
        task.mTaskId = job.id;
        std::string name;
        if (job.listing)
        {
            name = "OrbweaveListAllPublisherFilesTaskDone";
            // Matches by category alone and stops at 16 results, so the requested name plays no
            // part here. A category with no files still ends as done, with a result count of 0.
            for (const Published& p : files)
                if (p.category == job.category && task.mResultCount < 16)
                {
                    zqFileMetaData& r = task.mResults[task.mResultCount++];
                    r.m_fileID = p.fileID;
                    r.m_modifiedTime = p.modified;
                    r.m_category = uint16_t(p.category);
                    // A name too long for the field is cut and still ends with a zero.
                    std::snprintf(r.m_fileName, sizeof r.m_fileName, "%s", p.name.c_str());
                }
        }
        else
        {
            // The destination as the download layer resolves it below the application folder;
            // as there, a folder that is not there fails the task (the part file's rename).
            const fs::path path = _app / job.destination.substr(3);
            const Published* p = nullptr;
            for (const Published& f : files)
                if (f.fileID == job.fileID)
                    p = &f;
            if (!fs::is_directory(path.parent_path()))
                name = "OrbweaveDownloadPublisherFileTaskFailed";
            else if (failDownloads || !p)
            {
                // Leaves bytes at the destination on purpose, so that the manager's clearing up
                // after a failure can be tested. An unknown file ID ends the same way.
                std::ofstream(path, std::ios::binary) << "part"; // a broken transfer's bytes
                name = "OrbweaveDownloadPublisherFileTaskFailed";
            }
            else
            {
                std::ofstream(path, std::ios::binary) << p->bytes;
                task.mTransfer.m_modifiedTime = p->modified;
                name = "OrbweaveDownloadPublisherFileTaskDone";
            }
        }
        // Posted from the worker thread. The record is cast to its base before it becomes a void
        // pointer: a receiver casting back to OrbweaveTask gets the right address only if that is
        // the type that went in.
        Kit::NotificationCentre::defaultCentre().post(
            name, nullptr,
            {{"taskId", int64_t(job.id)}, {"taskPointer", static_cast<void*>(static_cast<Game::OrbweaveTask*>(&task))}});
    }

    fs::path _app;
    // Guards the job queue, the three flags below and the next ID.
    std::mutex _lock;
    std::condition_variable _wake, _idle;
    std::deque<Job> _jobs;
    bool _busy = false, _stop = false, _held = false;
    // Starts well above 0, the value list and download return for no task.
    uint32_t _nextId = 100;
    // Declared last because members are made in this order: the thread starts in the constructor
    // and uses the lock, the conditions and the queue at once.
    std::thread _worker;
};

// Sets the access and modification times alike. A failed assertion in a helper ends the helper and
// not the calling test, which goes on with the failure recorded.
void setTime(const fs::path& path, uint32_t seconds)
{
    struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Each test gets an empty application folder, a worker of its own and the one shared manager,
// opened in SetUp and closed in TearDown.
struct Cache : ::testing::Test
{
    // The process ID and the test's name keep test processes that run side by side out of each
    // other's files.
    fs::path app = fs::temp_directory_path() / ("vq_cache_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Shell::Test::VirtualLoop run;
    std::unique_ptr<FakeTasks> tasks;
    bool populated = true, demo = false;
    DownloadableDataManager& manager = DownloadableDataManager::instance();

    void SetUp() override
    {
        // Clears what a run that broke off may have left under the same name.
        fs::remove_all(app);
        fs::create_directories(app / "Documents");
        fs::create_directories(app / "tmp");
        // The folder is set before the manager is opened, so the manager never works with another
        // one in a test.
        Core::kqSetFileAppFolder(app.c_str());
        tasks = std::make_unique<FakeTasks>(app);
        DownloadableDataManager::Hooks hooks;
        // The hooks read the fixture's members at each call, so a test can switch populated or
        // demo between two requests.
        hooks.storePopulated = [this] { return populated; };
        hooks.offlineDemo = [this] { return demo; };
        hooks.listFiles = [this](int32_t c, const std::string& n) { return tasks->list(c, n); };
        hooks.downloadFile = [this](uint64_t id, const std::string& d) { return tasks->download(id, d); };
        manager.setHooks(hooks);
        manager.open();
    }
    void TearDown() override
    {
        // The order matters. The manager is closed while its hooks still work, then the hooks,
        // which point into this fixture, are dropped. Ending the tasks joins the worker, and only
        // after that is the folder removed, as a running download could still write to it.
        manager.close();
        manager.setHooks({});
        tasks.reset();
        Core::kqSetFileAppFolder(nullptr);
        fs::remove_all(app);
    }
    // Until the worker and the main queue are both quiet.
    void settle()
    {
        // One request can need several rounds: the worker ends the listing, the main loop takes
        // the answer and starts the download, the worker ends that, and the main loop delivers the
        // path. The fixed number also lets a test end whose request is never answered. Held jobs
        // do not block it.
        for (int i = 0; i < 20; ++i)
        {
            tasks->waitIdle();
            run.loop.runPass();
        }
    }
    std::shared_ptr<DownloadableDataCallback> ask(int32_t category, const std::string& name)
    {
        auto callback = std::make_shared<DownloadableDataCallback>();
        manager.requestPublisherFileByCategory(category, name, callback);
        return callback;
    }
    std::string read(const std::string& path)
    {
        // A file that cannot be opened reads as an empty string, so comparing with the expected
        // bytes also shows that the file is there.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

} // namespace

TEST_F(Cache, TwoRequestsBeforeTheAnswerShareOneRequestAndOnePath)
{
    tasks->files = {{2, "header.png", 7, kServiceTime, "banner"}};
    // Held: the worker could answer (and the download end) between the two requests.
    tasks->holdJobs(true);
    auto first = ask(2, "header.png");
    auto second = ask(2, "header.png");
    // The second request joined the first while its listing was still held, so the two count as
    // one pending file.
    EXPECT_EQ(manager.pendingCount(), 1u);
    tasks->holdJobs(false);
    settle();
    ASSERT_TRUE(first->downloadedFilePath() && second->downloadedFilePath());
    EXPECT_EQ(*first->downloadedFilePath(), *second->downloadedFilePath());
    EXPECT_EQ(read(*first->downloadedFilePath()), "banner");
    // Compares the files and not the text of the paths, so a path that goes through ".." still
    // matches.
    EXPECT_TRUE(fs::equivalent(*first->downloadedFilePath(), app / "Documents/Cache/SongListBanner/header.png"));
    EXPECT_EQ(manager.pendingCount(), 0u);
    // The second listing the joining request started is not tracked.
    EXPECT_EQ(tasks->listings, 2);
    EXPECT_EQ(tasks->downloads, 1);
    EXPECT_EQ(manager.getMetaDataFromCache(2, "header.png")->timeStamp, kServiceTime);
}

TEST_F(Cache, ALocalCopyAsOldAsTheServicesIsCurrentAndAnOlderOneIsFetched)
{
    const struct
    {
        const char* name;
        int64_t localAge; // seconds before the service's time
        int downloads;
    } cases[] = {{"same.png", 0, 0}, {"newer.png", -5, 0}, {"older.png", 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The list grows from case to case, so the IDs 1, 2 and 3 stay distinct, which the lookup
        // by ID in a download needs.
        tasks->files.push_back({4, c.name, uint64_t(tasks->files.size() + 1), kServiceTime, "new"});
        const fs::path local = app / "Documents/Cache/StoreBanner" / c.name;
        fs::create_directories(local.parent_path());
        std::ofstream(local) << "old";
        // With a service time of 1700000000 the local times are 1700000000, 1700000005 and
        // 1699999999; only the last is older and is downloaded.
        setTime(local, uint32_t(int64_t(kServiceTime) - c.localAge));
        // The counter runs on over the cases, so each one checks the difference.
        const int before = tasks->downloads;
        auto callback = ask(4, c.name);
        settle();
        ASSERT_TRUE(callback->downloadedFilePath());
        EXPECT_EQ(tasks->downloads - before, c.downloads);
        EXPECT_EQ(read(*callback->downloadedFilePath()), c.downloads ? "new" : "old");
    }
}

TEST_F(Cache, TheSecondRequestInARunIsAnsweredFromTheCacheWithNoTask)
{
    tasks->files = {{5, "artist.png", 9, kServiceTime, "art"}};
    ask(5, "artist.png");
    settle();
    const int listings = tasks->listings, downloads = tasks->downloads;
    auto again = ask(5, "artist.png");
    // Checked before settle: a request answered from the cache is not pending even for a moment.
    EXPECT_EQ(manager.pendingCount(), 0u);
    settle();
    ASSERT_TRUE(again->downloadedFilePath());
    EXPECT_EQ(read(*again->downloadedFilePath()), "art");
    EXPECT_EQ(tasks->listings, listings);
    EXPECT_EQ(tasks->downloads, downloads);
    // Once the file has gone, the known file ID is downloaded again (no listing).
    fs::remove(*again->downloadedFilePath());
    auto gone = ask(5, "artist.png");
    settle();
    EXPECT_TRUE(gone->downloadedFilePath());
    EXPECT_EQ(tasks->listings, listings);
    EXPECT_EQ(tasks->downloads, downloads + 1);
}

TEST_F(Cache, OfflineDemoAnswersOnlyFromAFileThere)
{
    demo = true;
    tasks->files = {{2, "header.png", 7, kServiceTime, "banner"}};
    auto missing = ask(2, "header.png");
    settle();
    EXPECT_FALSE(missing->downloadedFilePath());
    EXPECT_EQ(tasks->listings, 0);
    fs::create_directories(app / "Documents/Cache/SongListBanner");
    // The bytes differ from the service's "banner", so the text read back shows that the local
    // file was the answer.
    std::ofstream(app / "Documents/Cache/SongListBanner/header.png") << "demo";
    auto present = ask(2, "header.png");
    settle();
    ASSERT_TRUE(present->downloadedFilePath());
    EXPECT_EQ(read(*present->downloadedFilePath()), "demo");
}

// A fresh install has no cache folder: each category's is made for its first download (the
// download's rename into a missing folder failed, so no banner or preview ever came).
TEST_F(Cache, EachCategorysFolderIsMadeForItsFirstDownload)
{
    const struct
    {
        int32_t category;
        const char* file;
    } cases[] = {
        {2, "Documents/Cache/SongListBanner/a.png"}, {4, "Documents/Cache/StoreBanner/a.png"},
        {5, "Documents/Cache/ArtistDetailBanner/a.png"}, {6, "tmp/Cache/SongPreviews/a.png"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        // The fixture makes only Documents and tmp. This makes sure that the folder is missing at
        // the start, as otherwise the case would prove nothing.
        ASSERT_FALSE(fs::exists(fs::path(app / c.file).parent_path()));
        // The name is the same in each category, so the ID (42, 44, 45, 46) tells the files apart.
        tasks->files = {{c.category, "a.png", 40 + uint64_t(c.category), kServiceTime, "picture"}};
        auto callback = ask(c.category, "a.png");
        settle();
        ASSERT_TRUE(callback->downloadedFilePath());
        EXPECT_TRUE(fs::equivalent(*callback->downloadedFilePath(), app / c.file));
        EXPECT_EQ(read(*callback->downloadedFilePath()), "picture");
    }
}

TEST_F(Cache, SongPreviewsLiveInTheTemporaryFolder)
{
    tasks->files = {{6, "preview.ogg", 3, kServiceTime, "sound"}};
    auto callback = ask(6, "preview.ogg");
    settle();
    ASSERT_TRUE(callback->downloadedFilePath());
    EXPECT_TRUE(fs::equivalent(*callback->downloadedFilePath(), app / "tmp/Cache/SongPreviews/preview.ogg"));
    EXPECT_EQ(DownloadableDataManager::getRelativeCachePath(6, "preview.ogg"), "../tmp/Cache/SongPreviews/preview.ogg");
    EXPECT_FALSE(fs::exists(app / "Documents/Cache/SongPreviews"));
    // Read back from there too: the second request is the cache's.
    auto again = ask(6, "preview.ogg");
    settle();
    EXPECT_EQ(tasks->downloads, 1);
    EXPECT_EQ(read(*again->downloadedFilePath()), "sound");
}

TEST_F(Cache, NamesThatWouldLeaveTheirFolderAreRefused)
{
    // The longest accepted: "../Documents/Cache/SongListBanner/" is 34 bytes, 93 more make 127.
    const std::string longest(127 - 34, 'a');
    const struct
    {
        int32_t category;
        std::string name;
        bool refused;
    } cases[] = {
        {2, "../../evil.png", true}, {2, "sub/dir.png", true},  {2, "..", true},
        {2, "a..b", true},           {2, "tab\tname", true},     {2, std::string("del\x7f"), true},
        {2, "", true},               {2, longest + "a", true},   {7, "x.png", true},
        {-1, "x.png", true},         {2, longest, false},        {2, "plain name.png", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The function returns a text that is empty for an accepted name.
        EXPECT_EQ(!DownloadableDataManager::refusedName(c.category, c.name).empty(), c.refused);
        const int before = tasks->listings;
        ask(c.category, c.name);
        // No settle is needed: a listing is counted during the request itself. The two accepted
        // names each start one although nothing is published yet.
        EXPECT_EQ(tasks->listings - before, c.refused ? 0 : 1);
    }
    // Lets the two accepted listings end before the files are replaced, since the worker reads
    // that list without the lock.
    settle();
    // A listing's entries are checked too: the bad one is not kept.
    tasks->files = {{4, "../escape.png", 1, kServiceTime, "x"}, {4, "good.png", 2, kServiceTime, "g"}};
    // Both entries arrive in the same listing, so this also shows that a refused entry does not
    // spoil the good one beside it.
    auto callback = ask(4, "good.png");
    settle();
    EXPECT_TRUE(callback->downloadedFilePath());
    EXPECT_FALSE(manager.getMetaDataFromCache(4, "../escape.png"));
    EXPECT_FALSE(fs::exists(app / "Documents/Cache/escape.png"));
}

// The fault: a failed download left its bytes at the cache path, newer than the service's
// copy, so the next run's listing took them as current.
TEST_F(Cache, AFailedDownloadLeavesNoFileAndNoAnswer)
{
    tasks->files = {{2, "header.png", 7, kServiceTime, "banner"}};
    tasks->failDownloads = true;
    auto callback = ask(2, "header.png");
    settle();
    EXPECT_FALSE(callback->downloadedFilePath());
    // The fake has written "part" to this path, so the file is missing only if the manager removed
    // it.
    EXPECT_FALSE(fs::exists(app / "Documents/Cache/SongListBanner/header.png"));
    EXPECT_EQ(manager.pendingCount(), 0u);
    // Asked again it downloads again, and is answered.
    tasks->failDownloads = false;
    auto again = ask(2, "header.png");
    settle();
    ASSERT_TRUE(again->downloadedFilePath());
    EXPECT_EQ(read(*again->downloadedFilePath()), "banner");
}

TEST_F(Cache, NothingHappensUnpopulatedOfflineOrForAnUnpublishedFile)
{
    populated = false;
    // The store's state is asked at the time of the request, so switching it back on the next line
    // does not revive this one.
    auto early = ask(2, "header.png");
    populated = true;
    tasks->connected = false;
    auto offline = ask(2, "header.png");
    tasks->connected = true;
    auto unpublished = ask(2, "nothere.png");
    settle();
    // The one listing belongs to the unpublished file: the first request stops before the service,
    // and the second gets 0 back and is not counted.
    EXPECT_EQ(tasks->listings, 1);
    EXPECT_EQ(manager.pendingCount(), 0u);
    for (const auto& c : {early, offline, unpublished})
        EXPECT_FALSE(c->downloadedFilePath());
}

TEST_F(Cache, ClearedRequestsAreNeverAnswered)
{
    // The file is published and could be downloaded, so only the clearing can explain that no
    // download follows.
    tasks->files = {{2, "header.png", 7, kServiceTime, "banner"}};
    // The listing is held until the requests are cleared: its end must then start nothing.
    tasks->holdJobs(true);
    auto callback = ask(2, "header.png");
    manager.clearPendingDownloadTasks();
    tasks->holdJobs(false);
    settle();
    EXPECT_FALSE(callback->downloadedFilePath());
    EXPECT_EQ(tasks->downloads, 0);
}

// Needs neither the manager nor a loop, as call and setTarget work directly on the callback. The
// two objects go through the two orders: target first, then path, and the other way round.
TEST(DownloadableCallback, ATargetSetAfterTheDeliveryIsUpdatedThen)
{
    struct Recording : DownloadableDataCallback
    {
        std::vector<std::string> updates;
        void updateTarget(const std::shared_ptr<Kit::View>&, const std::string& path) override { updates.push_back(path); }
    };
    Recording early, late;
    early.setTarget(std::make_shared<Kit::View>());
    early.call("/a");
    late.call("/b");
    // Without a target the path is kept and nothing is updated; the comparisons below then ask for
    // exactly one update each.
    EXPECT_TRUE(late.updates.empty());
    late.setTarget(std::make_shared<Kit::View>());
    EXPECT_EQ(early.updates, std::vector<std::string>{"/a"});
    EXPECT_EQ(late.updates, std::vector<std::string>{"/b"});
}
