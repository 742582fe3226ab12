// The content-streaming tasks against the in-process lobby and content servers: the starters'
// limits, downloads of every kind landing whole (bytes and SHA-256) in the application
// folder, the faults that must fail a download and keep the earlier copy, the listings and
// the user-file upload, each with its broadcast.
#include <chrono>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/files/kqPathSeam.h"
#include "game/core/ObjectMessenger.h"
#include "game/online/OrbweaveContentStreamingTask.h"
#include "game/online/OrbweaveDownloadInterceptor.h"
#include "game/online/tests/support_connection.h"
#include "game/online/tests/support_files.h"
#include "online/zqtest/zqTestHTTPServer.h"

using namespace Vyx::Game;
namespace fs = std::filesystem;

namespace {

using onlinetest::pattern;
using onlinetest::readFile;
using onlinetest::sha256Of;
using onlinetest::writeFile;

// Counts the direct entries of a folder. A folder that does not exist counts as 0, so the checks
// for leftover part files also hold when tmp was never created.
size_t filesIn(const fs::path& folder)
{
    std::error_code ignored;
    if (!fs::is_directory(folder, ignored))
        return 0;
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The fixture puts "Orbweave" before each name and "Done" or "Failed" after it, for example
// OrbweaveUploadUserFileTaskDone, and so observes twelve notifications. A name missing here would
// leave run() waiting for an end that is never recorded.
const char* const kTaskNames[] = {"DownloadPublisherFileTask", "DownloadUserFileTask", "DownloadUserFileBySlotTask",
                                  "ListAllPublisherFilesTask", "ListFilesByOwnerTask", "UploadUserFileTask"};

// What a task's end showed while it was delivered.
struct TaskEnd
{
    // Empty in the record that run() returns for a refused start or for a task that did not end in
    // time, so a comparison with "Failed" does not pass for those by accident.
    std::string end; // "Done" or "Failed"
    int32_t error = 0;
    uint32_t resultCount = 0;
    std::vector<std::string> fileNames;
    uint64_t uploadedFileID = 0;
    // Filled only for a task that ended Done and has an interceptor.
    std::vector<uint8_t> digest;
};

// Keeps the content events in the order they arrive. The connection's own events, 0 to 6, come
// under the same message type and are filtered out by number, so the logins the tests perform do
// not show up in the lists they compare.
struct ContentEventRecorder : Object
{
    void receive(const ObjectMessage& m) override
    {
        if (m.mType == OrbweaveManager::kOnlineMessageType && m.mValue >= 7)
            events.emplace_back(m.mValue, m.mpData);
    }
    std::vector<std::pair<int32_t, void*>> events;
};

// Adds to the connection fixture a temporary application folder, an HTTP server for the file bytes
// and a record of how each task ended. Tests start a task, then pass its id to run(), which pumps
// frames until record() has stored the end under that id.
struct ContentTest : onlinetest::ConnectionFixture
{
    void SetUp() override
    {
        onlinetest::ConnectionFixture::SetUp();
        // A failed ASSERT in the base SetUp() leaves only that function, so the failure has to be
        // asked for here before its servers are used.
        if (HasFatalFailure())
            return;
        // Points the file layer at the temporary folder, so that "../Documents/" and "../tmp/" in
        // the tests land below it. Only Documents is created here; tmp is not.
        Vyx::Core::kqSetFileAppFolder(app.path.c_str());
        fs::create_directories(documents());
        ASSERT_TRUE(http.start(0));
        lobby().setContentServer(&http);
        ObjectMessenger::getInstance().subscribe(&contentEvents, OrbweaveManager::kOnlineMessageType);
        // The lambda copies the pointer end, which refers to a string literal and so stays valid
        // for as long as the observer does.
        for (const char* n : kTaskNames)
            for (const char* end : {"Done", "Failed"})
                observers.push_back(centre.addInfoObserver(std::string("Orbweave") + n + end,
                                                           [this, end](const NotificationInfo& info) {
                                                               record(end, info);
                                                           }));
    }
    void TearDown() override
    {
        // The connection side goes down first, while the recorder, the folder and the HTTP server
        // it may still be using are in place.
        onlinetest::ConnectionFixture::TearDown();
        ObjectMessenger::getInstance().unsubscribe(&contentEvents, OrbweaveManager::kOnlineMessageType);
        Vyx::Core::kqSetFileAppFolder(nullptr);
        http.stop();
    }
    void record(const char* end, const NotificationInfo& info)
    {
        // Runs while the notification is being delivered and copies the values out, because the
        // tests read them later, when the task itself may be gone.
        const NotificationValue* id = findNotificationValue(info, "taskId");
        const NotificationValue* pointer = findNotificationValue(info, "taskPointer");
        ASSERT_TRUE(id && pointer && pointer->pointer);
        const auto* task = static_cast<const OrbweaveContentStreamingTask*>(pointer->pointer);
        TaskEnd e;
        e.end = end;
        e.error = task->mError;
        e.resultCount = task->mResultCount;
        // Bounded twice: the result count is the task's own number, and the array holds no more
        // than kMaxResults entries.
        for (uint32_t i = 0; i < task->mResultCount && i < OrbweaveContentStreamingTask::kMaxResults; ++i)
            e.fileNames.push_back(task->mResults[i].m_fileName);
        e.uploadedFileID = task->mUploadedFileID.m_fileID;
        if (task->interceptor() && e.end == "Done")
            e.digest.assign(task->interceptor()->digest(),
                            task->interceptor()->digest() + OrbweaveDownloadInterceptor::kDigestSize);
        // Stored last, since run() takes the presence of the id as the sign that the task has
        // ended.
        ends[uint32_t(id->number)] = e;
    }
    void frame() override
    {
        // While the lobby is held, the other servers and the manager go on but the lobby server is
        // not pumped. A request to it then stays unanswered, which keeps a task running for as
        // long as a test needs.
        if (!lobbyHeld)
            return onlinetest::ConnectionFixture::frame();
        servers->serve();
        manager->update();
        zqPlatformTime::sleep(1);
    }
    fs::path documents() const { return fs::path(app.path) / "Documents"; }
    fs::path tmp() const { return fs::path(app.path) / "tmp"; }
    bool online() { return goOnline() && connect(); }
    OrbweaveTaskManager& tasks() { return *OrbweaveTaskManager::getInstance(); }
    // Runs until the task has ended; its end, or an empty one.
    TaskEnd run(uint32_t id)
    {
        // An id of 0 means that the start was refused. It is answered at once, without waiting for
        // an end that cannot come.
        if (!id || !runUntil([&] { return ends.count(id) != 0; }))
            return {};
        return ends[id];
    }
    // A user file of the session's account in a slot, its bytes on the content server.
    uint64_t addUserFile(uint16_t slot, const std::vector<uint8_t>& bytes)
    {
        zqtest::LobbyServer::ContentFile f;
        // The id follows from the slot: slot 1 gives id 7001, name "user1" and path "/user/7001".
        // The bytes go to the HTTP server under the same path that the lobby's entry names, so the
        // two must stay in step. A second file for a slot replaces the first.
        f.id = 7000 + slot;
        f.owner = zqAuthUtility::getUserID(onlinetest::kName);
        f.slot = slot;
        f.size = uint32_t(bytes.size());
        f.name = "user" + std::to_string(slot);
        f.path = "/user/" + std::to_string(f.id);
        http.putFile(f.path, bytes);
        lobby().contentFiles()[f.id] = f;
        return f.id;
    }

    onlinetest::TempFolder app;
    zqtest::HTTPServer http;
    ContentEventRecorder contentEvents;
    std::map<uint32_t, TaskEnd> ends;
    bool lobbyHeld = false; // frames pump no lobby server
};

// Every starter, with arguments that are taken once connected.
struct StarterRow
{
    const char* name;
    // A plain function pointer, to which a lambda without captures converts. The slot is passed to
    // each starter, and those without one ignore it.
    uint32_t (*start)(OrbweaveTaskManager&, const char* path, int32_t slot);
};

// The order matters: the slot checks below pick the last two rows by the indices 2 and 3.
const StarterRow kStarters[] = {
    {"publisher download",
     [](OrbweaveTaskManager& t, const char* p, int32_t) { return t.startDownloadPublisherFileTask(1, p, nullptr, false); }},
    {"user download", [](OrbweaveTaskManager& t, const char* p, int32_t) { return t.startDownloadUserFileTask(1, p); }},
    {"slot download",
     [](OrbweaveTaskManager& t, const char* p, int32_t s) { return t.startDownloadUserFileBySlotTask("PlayerOne", s, p); }},
    {"upload", [](OrbweaveTaskManager& t, const char* p, int32_t s) { return t.startUploadUserFileTask(p, "up.png", s); }},
};

} // namespace

TEST_F(ContentTest, StartersAreRefusedOfflineAndOutsideTheirLimits)
{
    // "../Documents/" has 13 characters, so 114 letters make a path of exactly 127, the longest
    // that is taken; one letter more makes 128, which is refused.
    const std::string at127 = "../Documents/" + std::string(127 - 13, 'a');
    const std::string at128 = at127 + "a";
    // Both files really exist, so the upload starter can refuse the longer path for its length
    // alone and not because the file is missing.
    writeFile(documents() / (std::string(127 - 13, 'a')), {1, 2, 3});
    writeFile(documents() / (std::string(128 - 13, 'a')), {1, 2, 3});
    for (const StarterRow& row : kStarters)
        EXPECT_EQ(row.start(tasks(), at127.c_str(), 0), 0u) << row.name << " offline";
    EXPECT_EQ(tasks().startListAllPublisherFilesTask(3, 0, "StoreInfo.kqx"), 0u);
    EXPECT_EQ(tasks().startListFilesByOwnerTask("PlayerOne", 0), 0u);
    ASSERT_TRUE(online());

    for (const StarterRow& row : kStarters)
    {
        SCOPED_TRACE(row.name);
        EXPECT_NE(row.start(tasks(), at127.c_str(), 0), 0u);
        EXPECT_EQ(row.start(tasks(), at128.c_str(), 0), 0u);
        EXPECT_EQ(row.start(tasks(), "", 0), 0u);
        EXPECT_EQ(row.start(tasks(), nullptr, 0), 0u);
    }
    // The slot download and the upload take the slots 0 and 1 only.
    for (const StarterRow* row : {&kStarters[2], &kStarters[3]})
        for (const auto& [slot, taken] : {std::pair{-1, false}, {0, true}, {1, true}, {2, false}})
            EXPECT_EQ(row->start(tasks(), at127.c_str(), slot) != 0, taken) << row->name << " slot " << slot;
    // Names and filters: 1 to 63 and 1 to 127 characters.
    EXPECT_EQ(tasks().startDownloadUserFileBySlotTask(std::string(64, 'n').c_str(), 0, at127.c_str()), 0u);
    EXPECT_EQ(tasks().startDownloadUserFileBySlotTask("", 0, at127.c_str()), 0u);
    EXPECT_NE(tasks().startListFilesByOwnerTask(std::string(63, 'n').c_str(), 0), 0u);
    EXPECT_EQ(tasks().startListFilesByOwnerTask(std::string(64, 'n').c_str(), 0), 0u);
    // A null filter means no filter and is taken, while an empty string is refused as a filter of
    // length 0.
    EXPECT_NE(tasks().startListAllPublisherFilesTask(3, 0, nullptr), 0u);
    EXPECT_NE(tasks().startListAllPublisherFilesTask(3, 0, std::string(127, 'f').c_str()), 0u);
    EXPECT_EQ(tasks().startListAllPublisherFilesTask(3, 0, std::string(128, 'f').c_str()), 0u);
    EXPECT_EQ(tasks().startListAllPublisherFilesTask(3, 0, ""), 0u);
    // The upload's file must be there, below Documents or tmp, and not empty.
    writeFile(documents() / "empty.png", {});
    // In order: a file that is not there, one of 0 bytes, a path without the leading "../", an
    // absolute path, and one that begins in Documents but climbs out of it again.
    for (const char* path : {"../Documents/missing.png", "../Documents/empty.png", "Documents/aaa", "/etc/passwd",
                             "../Documents/../../etc/passwd"})
        EXPECT_EQ(tasks().startUploadUserFileTask(path, "up.png", 0), 0u) << path;
    EXPECT_EQ(tasks().startUploadUserFileTask(at127.c_str(), "", 0), 0u);
    EXPECT_EQ(tasks().startUploadUserFileTask(at127.c_str(), std::string(128, 'u').c_str(), 0), 0u);
    // The accepted starts were only meant to show a nonzero id; the queue is dropped so that none
    // of them runs on into the teardown.
    tasks().clear();
}

TEST_F(ContentTest, EveryDownloadKindLandsWholeAndMatches)
{
    ASSERT_TRUE(online());
    // The three contents differ in length and seed, so a file that lands under another's name
    // cannot match.
    const std::vector<uint8_t> publisher = pattern(200000, 1);
    const std::vector<uint8_t> slot1 = pattern(5000, 2);
    const std::vector<uint8_t> user = pattern(70000, 3);
    const uint64_t publisherID = lobby().addPublisherFile("pack.zip", 1, publisher);
    addUserFile(1, slot1);
    const uint64_t userID = addUserFile(0, user);
    struct Row
    {
        const char* name;
        uint32_t id;
        int32_t event;
        fs::path landed;
        const std::vector<uint8_t>* bytes;
    };
    // The move flag lands a tmp destination in Documents; "../../" is the same folder.
    const Row rows[] = {
        {"publisher, moved", tasks().startDownloadPublisherFileTask(publisherID, "../tmp/pack.zip", "/bundle", true), 7,
         documents() / "pack.zip", &publisher},
        {"publisher, in tmp", tasks().startDownloadPublisherFileTask(publisherID, "../tmp/kept.zip", nullptr, false), 7,
         tmp() / "kept.zip", &publisher},
        {"user file", tasks().startDownloadUserFileTask(userID, "../../Documents/user.bin"), 8,
         documents() / "user.bin", &user},
        {"slot", tasks().startDownloadUserFileBySlotTask("PlayerOne", 1, "../Documents/slot.png"), 9,
         documents() / "slot.png", &slot1},
    };
    // All four tasks were started while the table was filled in, before any frame ran. They are
    // then waited for in the same order, which is also the order the events must have.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const TaskEnd end = run(row.id);
        ASSERT_EQ(end.end, "Done");
        EXPECT_EQ(readFile(row.landed), *row.bytes);
        EXPECT_EQ(end.digest, sha256Of(*row.bytes));
    }
    std::vector<int32_t> events;
    for (const auto& e : contentEvents.events)
        events.push_back(e.first);
    EXPECT_EQ(events, (std::vector<int32_t>{7, 7, 8, 9}));
    EXPECT_EQ(filesIn(tmp()), 1u); // kept.zip only: no part file is left
    // With the move flag the file is installed in Documents and no copy stays at the destination
    // that was named.
    EXPECT_FALSE(fs::exists(tmp() / "pack.zip"));
}

// Each of these must end Failed, leave no part file and keep the earlier destination.
TEST_F(ContentTest, AFailedRefetchKeepsTheEarlierCopy)
{
    ASSERT_TRUE(online());
    // The lengths differ widely, 3000 against 150000 bytes, so a destination that was truncated or
    // partly overwritten cannot pass for the earlier copy.
    const std::vector<uint8_t> earlier = pattern(3000, 9);
    const std::vector<uint8_t> fresh = pattern(150000, 4);
    const uint64_t id = lobby().addPublisherFile("StoreInfo.kqx", 3, fresh);
    const std::string path = "/files/" + std::to_string(id);
    struct Row
    {
        const char* name;
        zqtest::HTTPFault fault;
        // The size the lobby tells the client, as opposed to what the HTTP server sends. The last
        // row announces 150001 bytes for a body of 150000, a transfer that looks complete to HTTP
        // and fails only on the count.
        uint32_t announced; // 0: the true size
    };
    const Row rows[] = {
        {"short body", zqtest::HTTPFault::ShortBody, 0},
        {"server error", zqtest::HTTPFault::ServerError, 0},
        // The server sends the whole body but its metadata announced another size.
        {"count below the size", zqtest::HTTPFault::None, uint32_t(fresh.size() + 1)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Written anew for each row, so that a copy lost in one row does not make the next one
        // fail as well.
        writeFile(documents() / "StoreInfo.kqx", earlier);
        http.setFault(path, row.fault);
        lobby().setAnnouncedSize(row.announced);
        const TaskEnd end = run(tasks().startDownloadPublisherFileTask(id, "../Documents/StoreInfo.kqx", nullptr, false));
        EXPECT_EQ(end.end, "Failed");
        EXPECT_EQ(end.error, int32_t(ZQ_CONTENT_ERROR_TRANSFER));
        EXPECT_EQ(readFile(documents() / "StoreInfo.kqx"), earlier);
        EXPECT_EQ(filesIn(tmp()), 0u);
    }
    // Then a good one replaces it.
    http.setFault(path, zqtest::HTTPFault::None);
    // An announced size of 0 brings back the true one. The same file and destination then succeed,
    // which shows that the failures left nothing behind that blocks a later download.
    lobby().setAnnouncedSize(0);
    EXPECT_EQ(run(tasks().startDownloadPublisherFileTask(id, "../Documents/StoreInfo.kqx", nullptr, false)).end, "Done");
    EXPECT_EQ(readFile(documents() / "StoreInfo.kqx"), fresh);
}

TEST_F(ContentTest, AStalledDownloadThatIsCancelledLeavesNothingAndKeepsTheEarlierCopy)
{
    ASSERT_TRUE(online());
    const std::vector<uint8_t> earlier = pattern(1000, 5);
    const uint64_t id = lobby().addPublisherFile("motd.txt", 1, pattern(400000, 6));
    http.setFault("/files/" + std::to_string(id), zqtest::HTTPFault::Stall);
    for (bool hadCopy : {true, false})
    {
        SCOPED_TRACE(hadCopy ? "with an earlier copy" : "without");
        std::error_code ignored;
        // The overload with an error code is used because the file need not exist; the second pass
        // must begin with no earlier copy.
        fs::remove(documents() / "motd.txt", ignored);
        if (hadCopy)
            writeFile(documents() / "motd.txt", earlier);
        const uint32_t taskId = tasks().startDownloadPublisherFileTask(id, "../Documents/motd.txt", nullptr, false);
        ASSERT_NE(taskId, 0u);
        // Some bytes have arrived, then nothing more does.
        ASSERT_TRUE(runUntil([&] {
            // There may be no current task yet, or another one, so both are ruled out before the
            // bytes are looked at. Waiting for a byte count above 0 makes sure that the abort hits
            // a transfer in progress.
            auto* t = static_cast<OrbweaveContentStreamingTask*>(manager->currentTask());
            return t && t->mTaskId == taskId && t->mBytesTransferred > 0;
        })) << (ends.count(taskId) ? ends[taskId].end + " " + std::to_string(ends[taskId].error) : "running");
        auto* task = static_cast<OrbweaveContentStreamingTask*>(manager->currentTask());
        ASSERT_TRUE(task->interceptor() && task->interceptor()->isOpen());
        // Copied before the abort, because the interceptor may go with its task and the path is
        // needed afterwards to see that the part file is gone.
        const std::string part = task->interceptor()->partPath();
        EXPECT_TRUE(fs::exists(part));
        // This only sets a flag; the task acts on it in a later frame, so its end has to be waited
        // for.
        task->mAbortRequested = true;
        const TaskEnd end = run(taskId);
        EXPECT_EQ(end.end, "Failed");
        EXPECT_FALSE(fs::exists(part));
        EXPECT_EQ(filesIn(tmp()), 0u);
        if (hadCopy)
        {
            EXPECT_EQ(readFile(documents() / "motd.txt"), earlier);
        }
        else
        {
            EXPECT_FALSE(fs::exists(documents() / "motd.txt"));
        }
    }
}

// A finished download's task goes once the next one has started: its sink is let go at once.
// It waited on the service until no transfer ran, which was the next task's: a stalled one
// held the game thread to the wait's end and the sink leaked (seen under LeakSanitizer).
TEST_F(ContentTest, AFinishedDownloadLetsItsSinkGoWhileTheNextTransferRuns)
{
    ASSERT_TRUE(online());
    const std::vector<uint8_t> whole = pattern(1000, 3);
    const uint64_t first = lobby().addPublisherFile("first.txt", 1, whole);
    const uint64_t stalled = lobby().addPublisherFile("second.txt", 1, pattern(400000, 4));
    http.setFault("/files/" + std::to_string(stalled), zqtest::HTTPFault::Stall);
    const uint32_t firstId = tasks().startDownloadPublisherFileTask(first, "../Documents/first.txt", nullptr, false);
    const uint32_t secondId =
        tasks().startDownloadPublisherFileTask(stalled, "../Documents/second.txt", nullptr, false);
    ASSERT_NE(firstId, 0u);
    ASSERT_NE(secondId, 0u);
    // The first runs past the tasks' start spacing (its lobby request unanswered meanwhile),
    // so the frame it ends in starts the second before the first goes.
    ASSERT_TRUE(runUntil([&] { return manager->currentTask() && manager->currentTask()->mTaskId == firstId; }));
    lobbyHeld = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    // Here runUntil() serves as a timed pump: it runs frames for 250 ms while the first task waits
    // for the lobby.
    ASSERT_TRUE(runUntil([&] { return std::chrono::steady_clock::now() > until; }));
    lobbyHeld = false;
    // Taken before the first task ends, so that the measured time includes letting its sink go.
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(run(firstId).end, "Done");
    // Waits until the second task has received bytes and stalled, the situation in which the first
    // one's sink must not be held.
    ASSERT_TRUE(runUntil([&] {
        auto* t = static_cast<OrbweaveContentStreamingTask*>(manager->currentTask());
        return t && t->mTaskId == secondId && t->mBytesTransferred > 0;
    }));
    EXPECT_EQ(readFile(documents() / "first.txt"), whole);
    // The wait on the stalled transfer ran its whole course (5 s) before the sink leaked.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(4));
    // The stalled transfer would not end by itself, so it is aborted and its end awaited before
    // the teardown.
    static_cast<OrbweaveContentStreamingTask*>(manager->currentTask())->mAbortRequested = true;
    EXPECT_EQ(run(secondId).end, "Failed");
    EXPECT_FALSE(fs::exists(documents() / "second.txt"));
}

TEST_F(ContentTest, ADestinationThatCannotBeWrittenFailsTheTask)
{
    ASSERT_TRUE(online());
    const uint64_t id = lobby().addPublisherFile("pack.zip", 1, pattern(4000, 7));
    fs::create_directories(documents() / "taken");
    struct Row
    {
        const char* name;
        const char* destination;
        // tmp itself is then a regular file, so no part file can be created below it.
        bool tmpIsAFile;
    };
    const Row rows[] = {
        {"outside the folders", "../Documents/../../x.zip", false},
        {"no application folder prefix", "/tmp/x.zip", false},
        {"a missing folder", "../Documents/nowhere/x.zip", false},
        {"a folder in the way (rename fails)", "../Documents/taken", false},
        {"the part file cannot open", "../Documents/x.zip", true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::error_code ignored;
        // Clears what the previous row left, which is either a folder or the file standing in its
        // place.
        fs::remove_all(tmp(), ignored);
        if (row.tmpIsAFile)
            writeFile(tmp(), {1});
        const size_t requests = http.requestCount();
        // The starter takes each of these paths; were one refused, run() would return an empty end
        // and not "Failed". The destination is judged by the running task.
        const TaskEnd end = run(tasks().startDownloadPublisherFileTask(id, row.destination, nullptr, false));
        EXPECT_EQ(end.end, "Failed");
        EXPECT_FALSE(fs::exists(documents() / "x.zip"));
        EXPECT_TRUE(fs::is_directory(documents() / "taken"));
        if (!row.tmpIsAFile)
        {
            EXPECT_EQ(filesIn(tmp()), 0u);
        }
        // Picks the three rows that can be judged before any transfer: the part file that cannot
        // open, the absolute path and the path that climbs out. The missing folder and the folder
        // in the way are not held to this, as they may show only when the file is put in place.
        if (row.tmpIsAFile || row.destination[0] == '/' || std::string(row.destination).find("/../") != std::string::npos)
        {
            EXPECT_EQ(http.requestCount(), requests); // nothing was fetched
        }
        fs::remove_all(tmp(), ignored);
    }
    // A failed download sends its notification but no content event.
    EXPECT_TRUE(contentEvents.events.empty());
}

TEST_F(ContentTest, TheListingsAndTheUploadEndWithTheirResultsAndEvents)
{
    ASSERT_TRUE(online());
    lobby().addPublisherFile("StoreInfo.kqx", 3, pattern(10, 1));
    lobby().addPublisherFile("other.kqx", 3, pattern(10, 2));
    lobby().addPublisherFile("motd.txt", 1, pattern(10, 3));
    addUserFile(0, pattern(10, 4));

    TaskEnd end = run(tasks().startListAllPublisherFilesTask(3, 0, "StoreInfo.kqx"));
    ASSERT_EQ(end.end, "Done");
    EXPECT_EQ(end.fileNames, (std::vector<std::string>{"StoreInfo.kqx"}));
    // Without a filter both files added with the number 3 are listed, and motd.txt, added with 1,
    // is not. The order is that in which they were added.
    end = run(tasks().startListAllPublisherFilesTask(3, 0));
    EXPECT_EQ(end.fileNames, (std::vector<std::string>{"StoreInfo.kqx", "other.kqx"}));
    end = run(tasks().startListFilesByOwnerTask("PlayerOne", 0));
    ASSERT_EQ(end.end, "Done");
    EXPECT_EQ(end.fileNames, (std::vector<std::string>{"user0"}));

    const std::vector<uint8_t> avatar = pattern(9000, 8);
    writeFile(documents() / "avatarHeadShot.png", avatar);
    end = run(tasks().startUploadUserFileTask("../../Documents/avatarHeadShot.png", "avatarHeadShot.png", 1));
    ASSERT_EQ(end.end, "Done");
    EXPECT_NE(end.uploadedFileID, 0u);
    EXPECT_EQ(http.getFile("/put/1/0"), avatar);
    // The upload must reach both servers: the bytes are on the HTTP server, and the lobby has an
    // entry under the id the task reported.
    ASSERT_EQ(lobby().contentFiles().count(end.uploadedFileID), 1u);
    EXPECT_EQ(lobby().contentFiles()[end.uploadedFileID].name, "avatarHeadShot.png");

    std::vector<int32_t> events;
    for (const auto& e : contentEvents.events)
        events.push_back(e.first);
    EXPECT_EQ(events, (std::vector<int32_t>{10, 10, 11, 12}));
}

// The interceptor on its own: the destination rule, a cancel, and writes and closes that fail.
TEST(DownloadInterceptor, DestinationsArePathsBelowDocumentsOrTmp)
{
    onlinetest::TempFolder app;
    Vyx::Core::kqSetFileAppFolder(app.path.c_str());
    const fs::path root(app.path);
    struct Row
    {
        const char* path;
        bool move;
        std::string expected; // "" refused
    };
    // A path is taken only if it begins with one or two "../" followed by Documents/ or tmp/ and
    // names something below that. Any later "..", a colon or a missing name refuses it. The move
    // flag changes only a leading tmp: "../tmp/x" becomes Documents/x, while
    // "../Documents/a/tmp/b" stays as it is.
    const Row rows[] = {
        {"../Documents/x", false, (root / "Documents/x").string()},
        {"../../Documents/x", false, (root / "Documents/x").string()},
        {"../tmp/x", false, (root / "tmp/x").string()},
        {"../tmp/x", true, (root / "Documents/x").string()},
        {"../Documents/Users/bob/a.png", true, (root / "Documents/Users/bob/a.png").string()},
        // "/tmp" further in is a folder name like any other.
        {"../Documents/a/tmp/b", true, (root / "Documents/a/tmp/b").string()},
        {"../../tmp/x", false, (root / "tmp/x").string()},
        {"x", false, ""},
        {"Documents/x", false, ""},
        {"/tmp/x", true, ""},
        {"../Documents/../x", false, ""},
        {"../Documents/a/../../x", false, ""},
        {"../Documents/", false, ""},
        {"../Other/x", false, ""},
        {"../../../Documents/x", false, ""},
        {"../Documents/c:x", false, ""},
        {"", false, ""},
    };
    // No file or folder is made for this: the result is worked out from the text and the
    // application folder alone.
    for (const Row& row : rows)
        EXPECT_EQ(OrbweaveDownloadInterceptor::resolveDestination(row.path, row.move), row.expected)
            << row.path << (row.move ? " moved" : "");
    EXPECT_EQ(OrbweaveDownloadInterceptor::resolveDestination(nullptr, false), "");
    Vyx::Core::kqSetFileAppFolder(nullptr);
}

namespace {

int gWrites = 0;
// Stands in for a disk that fills up: the first write takes half of what it is given, 500 of 1000
// bytes for example, and each later one fails. A caller that treats the short count as success, or
// gives up checking after the first call, would install a damaged file.
ssize_t halfThenFull(int fd, const void* data, size_t count)
{
    if (++gWrites == 1)
        return ::write(fd, data, count / 2);
    errno = ENOSPC;
    return -1;
}
// The descriptor is really closed, so the test leaks none, and only the result is false. errno is
// set after the close, which could otherwise overwrite it.
int failingClose(int fd)
{
    ::close(fd);
    errno = EIO;
    return -1;
}

// Drives an interceptor directly, without a manager or a server. An earlier file already lies at
// the destination, so each test can tell whether it was kept or replaced.
struct InterceptorTest : ::testing::Test
{
    void SetUp() override
    {
        Vyx::Core::kqSetFileAppFolder(app.path.c_str());
        fs::create_directories(fs::path(app.path) / "Documents");
        writeFile(destination(), earlier);
        gWrites = 0;
    }
    void TearDown() override
    {
        // The replaced file calls are shared by all interceptors, so they are put back here even
        // when a test leaves early on a failed ASSERT.
        OrbweaveDownloadInterceptor::setFileCalls({nullptr, nullptr});
        Vyx::Core::kqSetFileAppFolder(nullptr);
    }
    fs::path destination() const { return fs::path(app.path) / "Documents" / "file.bin"; }
    onlinetest::TempFolder app;
    const std::vector<uint8_t> earlier = pattern(100, 1);
    const std::vector<uint8_t> fresh = pattern(1000, 2);
};

} // namespace

// Bytes fed as the HTTP worker feeds them, in chunks, until one is not taken whole; the bytes taken.
uint64_t feed(OrbweaveDownloadInterceptor& sink, const std::vector<uint8_t>& bytes, size_t chunk)
{
    uint64_t taken = 0;
    for (size_t at = 0; at < bytes.size(); at += chunk)
    {
        // The last chunk is cut to what is left: 40000 bytes in chunks of 16384 go as 16384, 16384
        // and 7232.
        const uint32_t n = uint32_t(std::min(chunk, bytes.size() - at));
        const uint32_t r = sink.onData(bytes.data() + at, n);
        taken += r;
        // A short count is how the sink refuses data, and the transfer would end there. The total
        // returned is then below the size, which is what the callers compare.
        if (r < n)
            break;
    }
    return taken;
}

constexpr size_t kBlock = OrbweaveDownloadInterceptor::kBlockSize;
// What the sink can hold in memory. Feeding more than this succeeds only if the writer has emptied
// blocks in the meantime.
constexpr size_t kRing = OrbweaveDownloadInterceptor::kBlockSize * OrbweaveDownloadInterceptor::kBlockCount;

TEST_F(InterceptorTest, ACancelledDownloadWritesNothingMoreAndLeavesNoFile)
{
    // Within a block (nothing written yet) and past the ring (blocks with the writer).
    for (size_t size : {size_t(400), kRing + kBlock + 400})
    {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> bytes = pattern(size, 4);
        OrbweaveDownloadInterceptor sink("../Documents/file.bin", nullptr, false);
        ASSERT_TRUE(sink.isOpen());
        EXPECT_EQ(feed(sink, bytes, 16384), size);
        sink.cancel();
        EXPECT_EQ(sink.onData(fresh.data(), 600), 0u);
        // Counts the bytes taken, not those on disk: with 400 bytes no block has been written, and
        // the count is 400 all the same. The 600 refused after the cancel are not added.
        EXPECT_EQ(sink.bytesWritten(), size);
        // The part file still exists after the cancel and is removed by finish(), even though that
        // returns false.
        EXPECT_LE(fs::file_size(sink.partPath()), size);
        EXPECT_FALSE(sink.finish(uint32_t(size)));
        EXPECT_FALSE(fs::exists(sink.partPath()));
        EXPECT_EQ(readFile(destination()), earlier);
    }
}

TEST_F(InterceptorTest, AShortWriteOrAFailedCloseRemovesThePartFileAndKeepsTheDestination)
{
    // A file within a block is written at finish, which fails; past the ring the writer's
    // failure refuses the chunks after it, and the transfer ends.
    const std::vector<uint8_t> large = pattern(kRing + 2 * kBlock, 5);
    struct Row
    {
        const char* name;
        bool shortWrite;
        // A reference, so that the row can be recognised further down by the address of its vector
        // and not by comparing contents.
        const std::vector<uint8_t>& bytes;
    };
    for (const Row& row : {Row{"short write at finish", true, fresh}, Row{"short write on the writer", true, large},
                           Row{"failed close", false, fresh}})
    {
        SCOPED_TRACE(row.name);
        // The short write happens only on the first call after a reset; without this the second
        // row would begin with the full disk.
        gWrites = 0;
        OrbweaveDownloadInterceptor::setFileCalls(row.shortWrite ? OrbweaveDownloadInterceptor::FileCalls{halfThenFull, nullptr}
                                                                 : OrbweaveDownloadInterceptor::FileCalls{nullptr, failingClose});
        OrbweaveDownloadInterceptor sink("../Documents/file.bin", nullptr, false);
        ASSERT_TRUE(sink.isOpen());
        const uint64_t taken = feed(sink, row.bytes, 16384);
        // The large file must be cut off while it is being fed, whereas the small one fits in a
        // block and is taken whole, so that its failure appears only in finish().
        if (&row.bytes == &large)
            EXPECT_LT(taken, large.size());
        else
            EXPECT_EQ(taken, row.bytes.size());
        EXPECT_FALSE(sink.finish(uint32_t(row.bytes.size())));
        EXPECT_FALSE(fs::exists(sink.partPath()));
        EXPECT_EQ(readFile(destination()), earlier);
        OrbweaveDownloadInterceptor::setFileCalls({nullptr, nullptr});
    }
}

TEST_F(InterceptorTest, BlocksAndChunksOfEverySizeLandWholeWithTheirDigest)
{
    // Sizes about a block and about the ring's wrap, in chunks that do and do not divide a block.
    for (size_t size : {size_t(1), kBlock - 1, kBlock, kBlock + 1, kRing, 3 * kRing + 7})
        for (size_t chunk : {size_t(16384), size_t(1000), kBlock + 3})
        {
            SCOPED_TRACE(testing::Message() << size << " bytes in chunks of " << chunk);
            // The seed changes with size and chunk, so a file left over from the previous round is
            // unlikely to pass for the new one, even at the same size.
            const std::vector<uint8_t> bytes = pattern(size, uint8_t(size + chunk));
            OrbweaveDownloadInterceptor sink("../Documents/file.bin", nullptr, false);
            ASSERT_TRUE(sink.isOpen());
            EXPECT_EQ(feed(sink, bytes, chunk), size);
            ASSERT_TRUE(sink.finish(uint32_t(size)));
            // The loops make 18 rounds over one destination, so each also replaces the file of the
            // round before. The largest size, three rings and 7 bytes, wraps the ring several
            // times and ends in a block that is nearly empty.
            EXPECT_EQ(readFile(destination()), bytes);
            EXPECT_EQ(std::vector<uint8_t>(sink.digest(), sink.digest() + 32), sha256Of(bytes));
        }
}

TEST_F(InterceptorTest, AWholeFileIsRenamedOverTheDestinationWithItsDigest)
{
    OrbweaveDownloadInterceptor sink("../Documents/file.bin", "/base", false);
    ASSERT_TRUE(sink.isOpen());
    EXPECT_STREQ(sink.baseDirectory(), "/base");
    // The 1000 bytes go in as 10 and 990, to show that uneven pieces are joined without a gap and
    // hashed as one stream.
    EXPECT_EQ(sink.onData(fresh.data(), 10), 10u);
    EXPECT_EQ(sink.onData(fresh.data() + 10, uint32_t(fresh.size() - 10)), fresh.size() - 10);
    ASSERT_TRUE(sink.finish(uint32_t(fresh.size())));
    EXPECT_EQ(readFile(destination()), fresh);
    EXPECT_EQ(std::vector<uint8_t>(sink.digest(), sink.digest() + 32), sha256Of(fresh));
    EXPECT_FALSE(fs::exists(sink.partPath()));
    // The part file has already been renamed away, so a second finish() has nothing to install; it
    // must fail without touching the destination.
    EXPECT_FALSE(sink.finish(uint32_t(fresh.size()))); // once
    EXPECT_EQ(readFile(destination()), fresh);
}

TEST_F(InterceptorTest, NoBytesLandOnlyWhenNoneWereAnnounced)
{
    for (uint32_t announced : {100u, 0u})
    {
        SCOPED_TRACE(announced);
        OrbweaveDownloadInterceptor sink("../Documents/file.bin", nullptr, false);
        ASSERT_TRUE(sink.isOpen());
        // With 100 bytes announced and none received the transfer is incomplete, and the earlier
        // file stays. With 0 announced it is complete, and an empty file replaces the earlier one.
        EXPECT_EQ(sink.finish(announced), announced == 0);
        EXPECT_FALSE(fs::exists(sink.partPath()));
        EXPECT_EQ(readFile(destination()), announced == 0 ? std::vector<uint8_t>{} : earlier);
    }
    // No bytes hash as the empty input's SHA-256.
    OrbweaveDownloadInterceptor sink("../Documents/file.bin", nullptr, false);
    ASSERT_TRUE(sink.finish(0));
    EXPECT_EQ(sink.digest()[0], 0xe3);
    EXPECT_EQ(sink.digest()[1], 0xb0);
    EXPECT_EQ(sink.digest()[31], 0x55);
}

TEST_F(InterceptorTest, AFinishedSinkTakesNoMoreBytesAndKeepsWhatItInstalled)
{
    // Five bytes past the ring, so the file includes blocks passed to the writer during the feed
    // as well as a short rest left for finish().
    const std::vector<uint8_t> bytes = pattern(kRing + 5, 3);
    OrbweaveDownloadInterceptor sink("../Documents/file.bin", nullptr, false);
    EXPECT_EQ(feed(sink, bytes, 16384), bytes.size());
    ASSERT_TRUE(sink.finish(uint32_t(bytes.size())));
    // A second transfer fed to the same sink is refused whole and changes nothing.
    EXPECT_EQ(sink.onData(fresh.data(), uint32_t(fresh.size())), 0u);
    // A cancel that comes after finish() must have no effect: the sink does not count as
    // cancelled, and the installed file stays.
    sink.cancel();
    EXPECT_FALSE(sink.isCancelled());
    EXPECT_FALSE(sink.finish(uint32_t(fresh.size())));
    EXPECT_EQ(readFile(destination()), bytes);
}
