// The task starters against the in-process auth and lobby servers: each is refused while
// offline and outside its field limits, and a taken one ends Done at its server, whose
// request log names the service. A refused leaderboard write destroys the rows it was given.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/online/OrbweaveStatsTasks.h"
#include "game/online/tests/support_connection.h"

using namespace Vyx::Game;

namespace {

int gRowsDestroyed = 0;

struct CountedRow : VQStatInfo
{
    explicit CountedRow(int64_t rating) : VQStatInfo(rating) {}
    ~CountedRow() override { ++gRowsDestroyed; }
};

struct StarterTest : onlinetest::ConnectionFixture
{
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        tasks = OrbweaveTaskManager::getInstance();
        gRowsDestroyed = 0;
    }
    bool connectNow() { return goOnline() && connect(); }
    // Runs until the task of that ID and name has ended: "Done" or "Failed" ("" when not).
    std::string waitEnd(uint32_t id, const std::string& name, OrbweaveTask** ended = nullptr)
    {
        std::string end;
        for (const char* kind : {"Done", "Failed"})
            observers.push_back(centre.addInfoObserver("Orbweave" + name + kind, [&, kind, id](const NotificationInfo& info) {
                const NotificationValue* taskId = findNotificationValue(info, "taskId");
                const NotificationValue* task = findNotificationValue(info, "taskPointer");
                if (!taskId || uint32_t(taskId->number) != id)
                    return;
                end = kind;
                if (ended && task)
                    onEnd(static_cast<OrbweaveTask*>(task->pointer));
            }));
        runUntil([&] { return !end.empty(); });
        return end;
    }
    // The lobby request log's service bytes, in order.
    std::vector<int> services() const
    {
        std::vector<int> out;
        for (const std::vector<uint8_t>& r : lobbyServer->getRequestLog())
            out.push_back(r.empty() ? -1 : r[0]);
        return out;
    }
    std::function<void(OrbweaveTask*)> onEnd = [](OrbweaveTask*) {};
    OrbweaveTaskManager* tasks = nullptr;
};

} // namespace

// One row per starter: refused while offline, nothing queued.
TEST_F(StarterTest, EveryStarterIsRefusedOffline)
{
    struct Row
    {
        const char* name;
        std::function<uint32_t(OrbweaveTaskManager&)> start;
    };
    const uint32_t boards[1] = {1};
    const std::vector<Row> rows = {
        {"CreateAccount", [](OrbweaveTaskManager& t) { return t.startCreateAccountTask(); }},
        {"WriteToLeaderboard",
         [&](OrbweaveTaskManager& t) {
             VQStatInfo* row[1] = {new CountedRow(5)};
             return t.startWriteToLeaderboardTask(boards, row, 1);
         }},
        {"WriteKeyValuePairs", [](OrbweaveTaskManager& t) { return t.startWriteKeyValuePairsTask(); }},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.start(*tasks), 0u);
        EXPECT_EQ(tasks->queuedCount(), 0u);
    }
    EXPECT_EQ(gRowsDestroyed, 1);
}

TEST_F(StarterTest, CreateAccountEndsDoneAtTheAuthServer)
{
    ASSERT_TRUE(goOnline());
    AccountCredentials* account = AccountCredentials::getInstance();
    ASSERT_TRUE(account->setAccountName("NewPlayer7"));
    ASSERT_TRUE(account->setPassword("a new password"));
    const size_t before = auth().accountCount();
    OrbweaveTask* ended = nullptr;
    int32_t error = 0;
    onEnd = [&](OrbweaveTask* t) {
        ended = t;
        error = t->mError;
    };
    const uint32_t id = tasks->startCreateAccountTask();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(waitEnd(id, "CreateAccountTask", &ended), "Done");
    EXPECT_EQ(error, 700);
    EXPECT_EQ(auth().accountCount(), before + 1);
    zqtest::AuthServer::Account made;
    EXPECT_TRUE(auth().findAccount(zqAuthUtility::getUserID("NewPlayer7"), &made));
    // The same name again: the server's "name taken" ends it Failed with the code kept.
    const uint32_t again = tasks->startCreateAccountTask();
    ASSERT_NE(again, 0u);
    EXPECT_EQ(waitEnd(again, "CreateAccountTask", &ended), "Failed");
    EXPECT_EQ(error, int32_t(zqtest::kAuthNameTaken));
}

TEST_F(StarterTest, CreateAccountWithARecordThatDoesNotOpenFailsWithoutARequest)
{
    ASSERT_TRUE(goOnline());
    AccountCredentials* account = AccountCredentials::getInstance();
    std::vector<uint8_t> sealed(account->getSealedPassword(),
                                account->getSealedPassword() + AccountCredentials::kSealedPasswordSize);
    sealed[20] ^= 1;
    ASSERT_TRUE(account->setSealedPassword(sealed.data(), sealed.size()));
    const size_t before = auth().accountCount();
    int32_t error = 0;
    onEnd = [&](OrbweaveTask* t) { error = t->mError; };
    OrbweaveTask* ended = nullptr;
    const uint32_t id = tasks->startCreateAccountTask();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(waitEnd(id, "CreateAccountTask", &ended), "Failed");
    EXPECT_EQ(error, int32_t(OrbweaveManager::kPasswordRefused));
    EXPECT_EQ(auth().accountCount(), before);
}

TEST_F(StarterTest, ALeaderboardWriteReachesItsBoardsUnderThePlayer)
{
    ASSERT_TRUE(connectNow());
    lobby().clearRequestLog();
    const uint32_t boards[3] = {1, 8, 4242};
    VQStatInfo* rows[3] = {new CountedRow(100), new CountedRow(200), new CountedRow(300)};
    int64_t board = 0;
    onEnd = [&](OrbweaveTask* t) { board = static_cast<OrbweaveStatsWriteRemoteTask*>(t)->getLeaderboardID(); };
    OrbweaveTask* ended = nullptr;
    const uint32_t id = tasks->startWriteToLeaderboardTask(boards, rows, 3);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(waitEnd(id, "WriteToLeaderboardTask", &ended), "Done");
    EXPECT_EQ(board, 1);
    EXPECT_EQ(services(), std::vector<int>{ZQ_SERVICE_STATS});
    const uint64_t me = zqAuthUtility::getUserID(onlinetest::kName);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_TRUE(lobby().boards()[boards[i]].count(me));
        EXPECT_EQ(lobby().boards()[boards[i]][me].rating, 100 * (i + 1));
        EXPECT_EQ(lobby().boards()[boards[i]][me].writeType, 2);
    }
    runUntil([] { return false; }, 3);
    EXPECT_EQ(gRowsDestroyed, 3); // with the task
}

// A refused write (offline, anonymous, no boards) destroys every row it was handed.
TEST_F(StarterTest, ARefusedLeaderboardWriteDestroysTheRows)
{
    const uint32_t boards[2] = {1, 8};
    auto refused = [&](const uint32_t* ids) {
        VQStatInfo* rows[2] = {new CountedRow(1), new CountedRow(2)};
        return tasks->startWriteToLeaderboardTask(ids, rows, 2);
    };
    EXPECT_EQ(refused(boards), 0u); // offline
    EXPECT_EQ(gRowsDestroyed, 2);
    ASSERT_TRUE(connectNow());
    AccountCredentials::getInstance()->mAnonymousAccount = true;
    EXPECT_EQ(refused(boards), 0u);
    EXPECT_EQ(gRowsDestroyed, 4);
    AccountCredentials::getInstance()->mAnonymousAccount = false;
    EXPECT_EQ(refused(nullptr), 0u);
    EXPECT_EQ(gRowsDestroyed, 6);
    EXPECT_EQ(tasks->startWriteToLeaderboardTask(boards, nullptr, 2), 0u);
    EXPECT_EQ(tasks->queuedCount(), 0u);
}

TEST_F(StarterTest, TheStatisticsPairsWriteEndsDoneAtTheKeyArchive)
{
    ASSERT_TRUE(connectNow());
    lobby().clearRequestLog();
    KeyValuePair* pairs = manager->statisticsPairs();
    pairs[7].value = 77;
    OrbweaveTask* ended = nullptr;
    const uint32_t id = tasks->startWriteKeyValuePairsTask();
    ASSERT_NE(id, 0u);
    pairs[7].value = 99; // copied when queued
    EXPECT_EQ(waitEnd(id, KeyArchiveService::kWriteTaskName, &ended), "Done");
    EXPECT_EQ(services(), std::vector<int>{15});
    EXPECT_EQ(lobby().keyArchive()[zqAuthUtility::getUserID(onlinetest::kName)][7], 77);
}
