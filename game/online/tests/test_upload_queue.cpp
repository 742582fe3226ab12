// The upload queue against the in-process servers: scores in writes of 40 rows, scores kept
// while their write is refused (an anonymous account) until a write posts Done, requests
// made offline running in the first connected frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/files/kqPathSeam.h"
#include "game/online/OrbweaveStatsTasks.h"
#include "game/online/tests/support_world.h"
#include "online/zqtest/zqTestHTTPServer.h"

using namespace Vyx::Game;

namespace {

// Song i has board 1000 + i on guitar and the score 10 * (i + 1); no bass boards.
struct TableSource : UploadSource
{
    explicit TableSource(int32_t songs) : songs(songs) {}
    int32_t songCount() const override { return songs; }
    bool songScore(int32_t song, int32_t instrument, uint32_t* board, int64_t* score) const override
    {
        if (instrument != 0)
            return false;
        *board = 1000u + uint32_t(song);
        *score = 10 * (song + 1);
        return true;
    }
    int64_t rockRank(int32_t instrument) const override { return instrument ? 3 : 7; }
    bool fullBodyShotForFacebook() const override { return fullBody; }
    void uploadPlayerStats() override { ++statsUploads; }
    int32_t songs;
    int statsUploads = 0;
    bool fullBody = false;
};

struct QueueTest : onlinetest::WorldFixture
{
    OrbweaveUploadQueue* makeQueue(int32_t songs)
    {
        auto made = std::make_unique<TableSource>(songs);
        source = made.get();
        OrbweaveUploadQueue* queue = OrbweaveUploadQueue::create(&centre, std::move(made));
        for (const char* kind : {"Done", "Failed"})
            observers.push_back(centre.addInfoObserver(std::string("OrbweaveWriteToLeaderboardTask") + kind,
                                                       [this, kind](const NotificationInfo& info) {
                                                           const NotificationValue* p = findNotificationValue(info, "taskPointer");
                                                           const auto* task = static_cast<OrbweaveStatsWriteRemoteTask*>(p->pointer);
                                                           writes.push_back(std::string(kind) + " " +
                                                                            std::to_string(task->mRows.size()));
                                                       }));
        return queue;
    }
    size_t rowsOnSongBoards() const
    {
        size_t rows = 0;
        for (const auto& board : lobbyServer->boards())
            if (board.first >= 1000)
                rows += board.second.size();
        return rows;
    }
    bool connectNow() { return goOnline() && connect(); }
    bool idle()
    {
        return OrbweaveTaskManager::getInstance()->queuedCount() == 0 && !manager->currentTask();
    }
    TableSource* source = nullptr;
    std::vector<std::string> writes;
};

} // namespace

TEST_F(QueueTest, FortyFiveScoresReachTheirBoardsInWritesOfFortyAndFive)
{
    OrbweaveUploadQueue* queue = makeQueue(45);
    for (int32_t song = 0; song < 45; ++song)
        queue->queueSongScore(song, 0);
    queue->queueSongScore(3, 0); // once
    EXPECT_EQ(queue->queuedScoreCount(), 45u);
    ASSERT_TRUE(connectNow());
    ASSERT_TRUE(runUntil([&] { return writes.size() >= 4 && idle(); }));
    // Scores, then the guitar and bass rock-rank boards.
    EXPECT_EQ(writes, (std::vector<std::string>{"Done 40", "Done 5", "Done 1", "Done 1"}));
    EXPECT_EQ(rowsOnSongBoards(), 45u);
    EXPECT_EQ(lobbyServer->boards()[1000 + 44].begin()->second.rating, 450);
    EXPECT_EQ(lobbyServer->boards()[1].begin()->second.rating, 7);
    EXPECT_EQ(lobbyServer->boards()[8].begin()->second.rating, 3);
    EXPECT_EQ(queue->queuedScoreCount(), 0u);
    EXPECT_EQ(queue->scoresInFlight(), 0u);
    EXPECT_EQ(source->statsUploads, 1);
}

// Before: a refused write dropped its scores, so an anonymous player's best never reached
// its board once the account was named.
TEST_F(QueueTest, AnAnonymousAccountsScoresGoUpOnceNamed)
{
    AccountCredentials::getInstance()->mAnonymousAccount = true;
    OrbweaveUploadQueue* queue = makeQueue(3);
    for (int32_t song = 0; song < 3; ++song)
        queue->queueSongScore(song, 0);
    ASSERT_TRUE(connectNow());
    for (int i = 0; i < 200; ++i)
        frame();
    EXPECT_EQ(rowsOnSongBoards(), 0u);
    EXPECT_EQ(queue->queuedScoreCount(), 3u);
    AccountCredentials::getInstance()->mAnonymousAccount = false;
    queue->request(OrbweaveUploadQueue::UPLOAD_SONG_SCORES);
    ASSERT_TRUE(runUntil([&] { return rowsOnSongBoards() == 3 && idle(); }));
    EXPECT_EQ(queue->queuedScoreCount(), 0u);
    EXPECT_EQ(queue->scoresInFlight(), 0u);
}

// A write that fails keeps its scores; the next connection sends them.
TEST_F(QueueTest, AFailedWriteKeepsItsScoresForTheNextConnection)
{
    OrbweaveUploadQueue* queue = makeQueue(2);
    queue->queueSongScore(0, 0);
    queue->queueSongScore(1, 0);
    ASSERT_TRUE(connectNow());
    // The write is queued in this frame; the connection goes before it is answered.
    frame();
    EXPECT_EQ(queue->scoresInFlight(), 2u);
    manager->goOffline();
    EXPECT_EQ(queue->queuedScoreCount(), 2u);
    EXPECT_EQ(queue->scoresInFlight(), 0u);
    EXPECT_EQ(rowsOnSongBoards(), 0u);
    ASSERT_TRUE(connectNow());
    ASSERT_TRUE(runUntil([&] { return rowsOnSongBoards() == 2 && idle(); }));
    EXPECT_EQ(queue->queuedScoreCount(), 0u);
}

TEST_F(QueueTest, OfflineRequestsRunInTheFirstConnectedFrame)
{
    OrbweaveUploadQueue* queue = makeQueue(4);
    queue->queueAllSongScores();
    for (int i = 0; i < 20; ++i)
        frame();
    for (int32_t upload = 0; upload < OrbweaveUploadQueue::UPLOAD_COUNT; ++upload)
        EXPECT_TRUE(queue->isPending(upload)) << upload;
    EXPECT_EQ(OrbweaveTaskManager::getInstance()->queuedCount(), 0u);
    ASSERT_TRUE(connectNow());
    queue->update();
    for (int32_t upload = 0; upload < OrbweaveUploadQueue::UPLOAD_COUNT; ++upload)
        EXPECT_FALSE(queue->isPending(upload)) << upload;
    // One score write (the bass entries have no boards) and the two rock-rank writes.
    EXPECT_EQ(OrbweaveTaskManager::getInstance()->queuedCount(), 3u);
    EXPECT_EQ(queue->scoresInFlight(), 4u);
    EXPECT_EQ(source->statsUploads, 1);
}

// The avatar's file ID is the head shot's, or the full-body picture's when the system data
// asks for that one.
TEST_F(QueueTest, TheAvatarFileIdFollowsTheFullBodyShotSetting)
{
    namespace fs = std::filesystem;
    onlinetest::TempFolder app;
    Vyx::Core::kqSetFileAppFolder(app.path.c_str());
    fs::create_directories(fs::path(app.path) / "Documents");
    for (const char* name : {OrbweaveUploadQueue::kHeadShotName, OrbweaveUploadQueue::kFullBodyName})
        std::ofstream(fs::path(app.path) / "Documents" / name, std::ios::binary) << "picture " << name;
    zqtest::HTTPServer http;
    ASSERT_TRUE(http.start(0));
    lobby().setContentServer(&http);
    ASSERT_TRUE(connectNow());
    for (bool fullBody : {false, true})
    {
        SCOPED_TRACE(fullBody);
        OrbweaveUploadQueue::destroy();
        OrbweaveUploadQueue* queue = makeQueue(0);
        source->fullBody = fullBody;
        ASSERT_TRUE(runUntil([&] { return queue->getAvatarFileID() != 0 && idle(); }));
        const char* wanted = fullBody ? OrbweaveUploadQueue::kFullBodyName : OrbweaveUploadQueue::kHeadShotName;
        ASSERT_EQ(lobby().contentFiles().count(queue->getAvatarFileID()), 1u);
        EXPECT_EQ(lobby().contentFiles()[queue->getAvatarFileID()].name, wanted);
    }
    lobby().setContentServer(nullptr);
    http.stop();
    Vyx::Core::kqSetFileAppFolder(nullptr);
}
