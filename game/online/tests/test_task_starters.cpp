// The task starters against the in-process auth and lobby servers: each is refused while
// offline and outside its field limits, and a taken one ends Done at its server, whose
// request log names the service. A refused leaderboard write destroys the rows it was given.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "game/core/FileSystem.h"
#include "game/online/OrbweaveKeyArchiveTask.h"
#include "game/online/OrbweaveMailTask.h"
#include "game/online/OrbweaveSocialTasks.h"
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
    // Runs until the task of that ID and name has ended: "Done" or "Failed" ("" when not);
    // onEnd sees the task while its end is delivered.
    std::string waitEnd(uint32_t id, const std::string& name)
    {
        std::string end;
        std::vector<int> mine;
        for (const char* kind : {"Done", "Failed"})
            mine.push_back(centre.addInfoObserver("Orbweave" + name + kind, [&, kind, id](const NotificationInfo& info) {
                const NotificationValue* taskId = findNotificationValue(info, "taskId");
                const NotificationValue* task = findNotificationValue(info, "taskPointer");
                if (!taskId || uint32_t(taskId->number) != id || !task)
                    return;
                end = kind;
                onEnd(static_cast<OrbweaveTask*>(task->pointer));
            }));
        runUntil([&] { return !end.empty(); });
        for (int observer : mine)
            centre.removeObserver(observer);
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
    const char* const texts[6] = {"a", "b", "c", "d", "e", "f"};
    const uint64_t ids[1] = {5};
    const std::vector<Row> rows = {
        {"CreateAccount", [](OrbweaveTaskManager& t) { return t.startCreateAccountTask(); }},
        {"WriteToLeaderboard",
         [&](OrbweaveTaskManager& t) {
             VQStatInfo* row[1] = {new CountedRow(5)};
             return t.startWriteToLeaderboardTask(boards, row, 1);
         }},
        {"WriteKeyValuePairs", [](OrbweaveTaskManager& t) { return t.startWriteKeyValuePairsTask(); }},
        {"ChangePassword", [](OrbweaveTaskManager& t) { return t.startChangePasswordTask("another password"); }},
        {"DeleteAccount", [](OrbweaveTaskManager& t) { return t.startDeleteAccountTask("PlayerOne", "password"); }},
        {"ReadByRank", [](OrbweaveTaskManager& t) { return t.startReadLeaderboardByRankTask(1, 1); }},
        {"ReadByRating", [](OrbweaveTaskManager& t) { return t.startReadLeaderboardByRatingTask(1); }},
        {"ReadByPivot", [](OrbweaveTaskManager& t) { return t.startReadLeaderboardByPivotTask(1, "PlayerOne"); }},
        {"ReadByIDs", [&](OrbweaveTaskManager& t) { return t.startReadLeaderboardByIDsTask(1, ids, 1); }},
        {"ReadByNames", [&](OrbweaveTaskManager& t) { return t.startReadLeaderboardByNamesTask(1, texts, 1); }},
        {"RegisterVELT", [](OrbweaveTaskManager& t) { return t.startRegisterVELTAccountTask("e@x", "30", "pw", "n"); }},
        {"RegisterFacebook", [](OrbweaveTaskManager& t) { return t.startRegisterFacebookAccountTask("token"); }},
        {"PostFacebook", [&](OrbweaveTaskManager& t) { return t.startPostFacebookMessageTask(texts); }},
        {"UnregisterFacebook", [](OrbweaveTaskManager& t) { return t.startUnregisterFacebookAccountTask(); }},
        {"UploadPhoto", [](OrbweaveTaskManager& t) { return t.startUploadPhotoTask(3, "caption"); }},
        {"AcceptProposal", [](OrbweaveTaskManager& t) { return t.startAcceptProposalTask("Friend"); }},
        {"GetFriends", [](OrbweaveTaskManager& t) { return t.startGetFriendsTask(); }},
        {"GetIncoming", [](OrbweaveTaskManager& t) { return t.startGetIncomingProposalsTask(); }},
        {"GetOutgoing", [](OrbweaveTaskManager& t) { return t.startGetOutgoingProposalsTask(); }},
        {"Propose", [](OrbweaveTaskManager& t) { return t.startProposeFriendshipTask("Friend"); }},
        {"Reject", [](OrbweaveTaskManager& t) { return t.startRejectProposalTask("Friend"); }},
        {"RemoveFriend", [](OrbweaveTaskManager& t) { return t.startRemoveFriendTask("Friend"); }},
        {"Withdraw", [](OrbweaveTaskManager& t) { return t.startWithdrawProposalTask("Friend"); }},
        {"ReadKeyValuePairs", [](OrbweaveTaskManager& t) { return t.startReadKeyValuePairsTask("Friend"); }},
        {"SendMail", [](OrbweaveTaskManager& t) { return t.startSendMailTask("Friend", nullptr); }},
        {"GetMailHeaders", [](OrbweaveTaskManager& t) { return t.startGetMailHeadersTask(); }},
        {"GetMail", [](OrbweaveTaskManager& t) { return t.startGetMailTask(4); }},
        {"GetMails", [&](OrbweaveTaskManager& t) { return t.startGetMailsTask(ids, 1); }},
        {"DeleteMail", [](OrbweaveTaskManager& t) { return t.startDeleteMailTask(4); }},
        {"Push", [&](OrbweaveTaskManager& t) { return t.startSendApplePushNotificationTask("hi", ids, 1); }},
        {"DeviceToken", [](OrbweaveTaskManager& t) { return t.startSendAppleDeviceTokenTask("tok", 3); }},
        {"UploadFile", [](OrbweaveTaskManager& t) { return t.startUploadFileTask("file.txt"); }},
        {"RemoveFile", [](OrbweaveTaskManager& t) { return t.startRemoveFileTask("file.txt"); }},
        {"RegisterTwitter", [](OrbweaveTaskManager& t) { return t.startRegisterTwitterAccountTask("token"); }},
        {"PostTwitter", [](OrbweaveTaskManager& t) { return t.startPostTwitterMessageTask("hello"); }},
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
    int32_t error = 0;
    onEnd = [&](OrbweaveTask* t) { error = t->mError; };
    const uint32_t id = tasks->startCreateAccountTask();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(waitEnd(id, "CreateAccountTask"), "Done");
    EXPECT_EQ(error, 700);
    EXPECT_EQ(auth().accountCount(), before + 1);
    zqtest::AuthServer::Account made;
    EXPECT_TRUE(auth().findAccount(zqAuthUtility::getUserID("NewPlayer7"), &made));
    // The same name again: the server's "name taken" ends it Failed with the code kept.
    const uint32_t again = tasks->startCreateAccountTask();
    ASSERT_NE(again, 0u);
    EXPECT_EQ(waitEnd(again, "CreateAccountTask"), "Failed");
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
    const uint32_t id = tasks->startCreateAccountTask();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(waitEnd(id, "CreateAccountTask"), "Failed");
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
    const uint32_t id = tasks->startWriteToLeaderboardTask(boards, rows, 3);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(waitEnd(id, "WriteToLeaderboardTask"), "Done");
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
    const uint32_t id = tasks->startWriteKeyValuePairsTask();
    ASSERT_NE(id, 0u);
    pairs[7].value = 99; // copied when queued
    EXPECT_EQ(waitEnd(id, KeyArchiveService::kWriteTaskName), "Done");
    EXPECT_EQ(services(), std::vector<int>{15});
    EXPECT_EQ(lobby().keyArchive()[zqAuthUtility::getUserID(onlinetest::kName)][7], 77);
}

// All 255 statistics pairs go up in one write and come back whole in one read; a key the
// server holds past them is not read past the task's room.
TEST_F(StarterTest, TheWholeStatisticsTableGoesUpAndComesBack)
{
    ASSERT_TRUE(connectNow());
    KeyValuePair* pairs = manager->statisticsPairs();
    for (int32_t i = 0; i < KeyArchiveService::kStatisticsPairCount; ++i)
        pairs[i].value = 1000 + i;
    const uint32_t write = tasks->startWriteKeyValuePairsTask();
    ASSERT_NE(write, 0u);
    ASSERT_EQ(waitEnd(write, KeyArchiveService::kWriteTaskName), "Done");
    const uint64_t me = zqAuthUtility::getUserID(onlinetest::kName);
    ASSERT_EQ(lobby().keyArchive()[me].size(), 255u);
    lobby().keyArchive()[me][255] = 5;
    std::vector<int64_t> read;
    uint32_t count = 0;
    onEnd = [&](OrbweaveTask* task) {
        auto* r = static_cast<OrbweaveKeyArchiveReadTask*>(task);
        count = r->mResultCount;
        for (const zqKeyValuePair& p : r->mPairs)
            read.push_back(p.m_value);
    };
    const uint32_t id = tasks->startReadKeyValuePairsTask(nullptr);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(waitEnd(id, "ReadKeyValuePairsTask"), "Done");
    EXPECT_EQ(count, 255u);
    ASSERT_EQ(read.size(), 255u);
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i], int64_t(1000 + i)) << i;
}

namespace {

std::string text(size_t length, char c = 'x') { return std::string(length, c); }

// A mail record: the magic, header and body sizes, then the body's bytes.
std::vector<uint8_t> mailRecord(uint32_t magic, uint32_t headerSize, uint32_t bodySize)
{
    std::vector<uint8_t> record(1024, 0);
    const uint32_t words[3] = {magic, headerSize, bodySize};
    std::memcpy(record.data(), words, sizeof words);
    for (size_t i = 12; i < record.size(); ++i)
        record[i] = uint8_t('a' + i % 26);
    return record;
}

} // namespace

// The field limits, each side of the edge, connected.
TEST_F(StarterTest, ArgumentsOutsideTheirFieldsRefuseTheStarter)
{
    ASSERT_TRUE(connectNow());
    const std::vector<uint64_t> ids(51, 7);
    std::vector<std::string> names(31, "Friend");
    std::vector<const char*> namePointers;
    for (const std::string& n : names)
        namePointers.push_back(n.c_str());
    const std::vector<uint8_t> fullMail = mailRecord(OrbweaveMailTask::kMailMagic, 536, 488);
    const std::vector<uint8_t> longMail = mailRecord(OrbweaveMailTask::kMailMagic, 536, 489);
    // 32 bits would wrap this to 1 byte.
    const std::vector<uint8_t> wrappingMail = mailRecord(OrbweaveMailTask::kMailMagic, 0xFFFFFFFFu, 2);
    const std::string token256 = text(256), token257 = text(257);
    struct Row
    {
        std::string what;
        std::function<uint32_t()> start;
        bool taken;
    };
    OrbweaveTaskManager& t = *tasks;
    const std::vector<Row> rows = {
        {"new password 7", [&] { return t.startChangePasswordTask(text(7).c_str()); }, false},
        {"new password 8", [&] { return t.startChangePasswordTask(text(8).c_str()); }, true},
        {"new password 63", [&] { return t.startChangePasswordTask(text(63).c_str()); }, true},
        {"new password 64", [&] { return t.startChangePasswordTask(text(64).c_str()); }, false},
        {"delete name 63", [&] { return t.startDeleteAccountTask(text(63).c_str(), "password"); }, true},
        {"delete name 64", [&] { return t.startDeleteAccountTask(text(64).c_str(), "password"); }, false},
        {"delete password 64", [&] { return t.startDeleteAccountTask("PlayerOne", text(64).c_str()); }, false},
        {"pivot without a name", [&] { return t.startReadLeaderboardByPivotTask(1, ""); }, false},
        {"30 names", [&] { return t.startReadLeaderboardByNamesTask(1, namePointers.data(), 30); }, true},
        {"31 names", [&] { return t.startReadLeaderboardByNamesTask(1, namePointers.data(), 31); }, false},
        {"no IDs", [&] { return t.startReadLeaderboardByIDsTask(1, ids.data(), 0); }, false},
        {"31 IDs", [&] { return t.startReadLeaderboardByIDsTask(1, ids.data(), 31); }, false},
        {"link token 63", [&] { return t.startRegisterFacebookAccountTask(text(63).c_str()); }, true},
        {"link token 64", [&] { return t.startRegisterFacebookAccountTask(text(64).c_str()); }, false},
        {"empty link token", [&] { return t.startRegisterTwitterAccountTask(""); }, false},
        {"recipient 31", [&] { return t.startSendMailTask(text(31).c_str(), fullMail.data()); }, true},
        {"recipient 32", [&] { return t.startSendMailTask(text(32).c_str(), fullMail.data()); }, false},
        {"mail of 1025 bytes", [&] { return t.startSendMailTask("Friend", longMail.data()); }, false},
        {"mail sizes past 2^32", [&] { return t.startSendMailTask("Friend", wrappingMail.data()); }, false},
        // A plain text in the mail record's place (no mail's mark): it was sent as an empty mail.
        {"text that is no mail", [&] { return t.startSendMailTask("Friend", "Hello there, this is no mail"); }, false},
        {"50 mail IDs", [&] { return t.startGetMailsTask(ids.data(), 50); }, true},
        {"51 mail IDs", [&] { return t.startGetMailsTask(ids.data(), 51); }, false},
        {"push 255", [&] { return t.startSendApplePushNotificationTask(text(255).c_str(), ids.data(), 1); }, true},
        {"push 256", [&] { return t.startSendApplePushNotificationTask(text(256).c_str(), ids.data(), 1); }, false},
        {"push to nobody", [&] { return t.startSendApplePushNotificationTask("hi", ids.data(), 0); }, false},
        {"token 256", [&] { return t.startSendAppleDeviceTokenTask(token256.data(), 256); }, true},
        {"token 257", [&] { return t.startSendAppleDeviceTokenTask(token257.data(), 257); }, false},
        {"remove path 127", [&] { return t.startRemoveFileTask(text(127).c_str()); }, true},
        {"remove path 128", [&] { return t.startRemoveFileTask(text(128).c_str()); }, false},
        {"upload path 128", [&] { return t.startUploadFileTask(text(128).c_str()); }, false},
        {"upload of no file", [&] { return t.startUploadFileTask("missing.txt"); }, false},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.start() != 0, r.taken);
        EXPECT_EQ(tasks->queuedCount(), r.taken ? 1u : 0u);
        tasks->clear();
    }
}

TEST_F(StarterTest, TheVELTStarterRefusesAndWipesTheScreensTexts)
{
    ASSERT_TRUE(connectNow());
    AccountCredentials* account = AccountCredentials::getInstance();
    std::strcpy(account->mVELTEmailAddress, "me@example.test");
    std::strcpy(account->mVELTDateOfBirth, "1990");
    std::strcpy(account->mVELTPassword, "velt secret");
    std::strcpy(account->mVELTAccountName, "VeltName");
    EXPECT_EQ(tasks->startRegisterVELTAccountTask(account->mVELTEmailAddress, account->mVELTDateOfBirth,
                                                  account->mVELTPassword, account->mVELTAccountName),
              0u);
    EXPECT_EQ(tasks->queuedCount(), 0u);
    for (const char* field : {account->mVELTEmailAddress, account->mVELTDateOfBirth, account->mVELTPassword,
                              account->mVELTAccountName})
        EXPECT_STREQ(field, "");
}

// One row per lobby starter: Done at the lobby, its request under the service it names, and
// what the task or the server holds afterwards.
TEST_F(StarterTest, EveryLobbyStarterEndsDoneAtItsService)
{
    ASSERT_TRUE(connectNow());
    const uint64_t me = zqAuthUtility::getUserID(onlinetest::kName);
    const uint64_t pal = zqAuthUtility::getUserID("Friend");
    lobby().setTitleRowValues(true);
    lobby().boards()[5][pal] = {900, 2, 41};
    lobby().boards()[5][me] = {500, 2, 0};
    lobby().boards()[5][zqAuthUtility::getUserID("Low")] = {1, 2, 0}; // the one row at rating 1
    lobby().keyArchive()[pal][12] = 1200;
    lobby().mailboxes()[me].push_back({77, pal, std::vector<uint8_t>(1024, 'm')});
    lobby().mailboxes()[me].push_back({78, pal, {'h', 'i'}});
    lobby().friendList().push_back(pal);
    std::vector<std::string> linkChecks;
    lobby().setLinkTokenChecker([&](uint8_t service, const std::string& account, const std::string& token) {
        linkChecks.push_back(std::to_string(service) + " " + account + " " + token);
        return token == "good-token";
    });
    AccountCredentials* account = AccountCredentials::getInstance();
    ASSERT_TRUE(account->setFacebookAccountName("fb.player"));
    ASSERT_TRUE(account->setTwitterAccountName("tw.player"));
    const char* const texts[6] = {"one", "two", "three", "four", "five", "six"};
    const char* const pivotNames[2] = {"Friend", onlinetest::kName};
    const uint64_t mailIDs[2] = {77, 78};
    const uint64_t recipients[2] = {pal, me};
    const std::vector<uint8_t> mail = mailRecord(OrbweaveMailTask::kMailMagic, 536, 20);

    using Check = std::function<void(OrbweaveTask*)>;
    struct Row
    {
        const char* name;
        std::function<uint32_t()> start;
        int service;
        Check check;
    };
    OrbweaveTaskManager& t = *tasks;
    auto readOf = [](OrbweaveTask* task) { return static_cast<OrbweaveStatsReadRemoteTask*>(task); };
    const std::vector<Row> rows = {
        {"GetReadLeaderboardByRankTask", [&] { return t.startReadLeaderboardByRankTask(5, 1); }, 4,
         [&](OrbweaveTask* task) {
             ASSERT_EQ(readOf(task)->mResultCount, 3u);
             EXPECT_EQ(readOf(task)->mRows[0].m_entityID, pal);
             EXPECT_EQ(readOf(task)->mRows[0].m_rating, 900);
             EXPECT_EQ(readOf(task)->mRows[0].mTitleValue, 41);
         }},
        {"GetReadLeaderboardByRatingTask", [&] { return t.startReadLeaderboardByRatingTask(5); }, 4,
         [&](OrbweaveTask* task) {
             ASSERT_EQ(readOf(task)->mResultCount, 1u);
             EXPECT_EQ(readOf(task)->mRows[0].m_rating, 1);
         }},
        {"GetReadLeaderboardByPivotTask", [&] { return t.startReadLeaderboardByPivotTask(5, onlinetest::kName); }, 4,
         [&](OrbweaveTask* task) { EXPECT_EQ(readOf(task)->mResultCount, 3u); }},
        {"GetReadLeaderboardByIDTask", [&] { return t.startReadLeaderboardByNamesTask(5, pivotNames, 1); }, 4,
         [&](OrbweaveTask* task) {
             ASSERT_EQ(readOf(task)->mResultCount, 1u);
             EXPECT_EQ(readOf(task)->mRows[0].m_entityID, pal);
         }},
        {"GetReadLeaderboardByIDTask", [&] { return t.startReadLeaderboardByIDsTask(5, &me, 1); }, 4,
         [&](OrbweaveTask* task) {
             ASSERT_EQ(readOf(task)->mResultCount, 1u);
             EXPECT_EQ(readOf(task)->mRows[0].m_rating, 500);
         }},
        {"RegisterFacebookAccountTask", [&] { return t.startRegisterFacebookAccountTask("good-token"); }, 36,
         [&](OrbweaveTask* task) {
             EXPECT_STREQ(static_cast<OrbweaveFacebookTask*>(task)->mLinkToken, ""); // not kept once sent
             EXPECT_TRUE(lobby().registrations()[36]);
         }},
        {"PostFacebookMessageTask", [&] { return t.startPostFacebookMessageTask(texts); }, 36, nullptr},
        {"UploadPhotoTask", [&] { return t.startUploadPhotoTask(9001, "at the show"); }, 36, nullptr},
        {"UnregisterFacebookAccountTask", [&] { return t.startUnregisterFacebookAccountTask(); }, 36,
         [&](OrbweaveTask*) { EXPECT_FALSE(lobby().registrations()[36]); }},
        {"GetFriendsTask", [&] { return t.startGetFriendsTask(); }, 9,
         [&](OrbweaveTask* task) {
             auto* f = static_cast<OrbweaveFriendsTask*>(task);
             ASSERT_EQ(f->mResultCount, 1u);
             EXPECT_EQ(f->mFriends[0].m_userID, pal);
         }},
        {"RemoveFriendTask", [&] { return t.startRemoveFriendTask("Friend"); }, 9,
         [&](OrbweaveTask*) { EXPECT_TRUE(lobby().friendList().empty()); }},
        {"ProposeFriendshipTask", [&] { return t.startProposeFriendshipTask("Friend"); }, 9,
         [&](OrbweaveTask*) { EXPECT_TRUE(lobby().proposals().count(pal)); }},
        {"GetOutgoingProposalsTask", [&] { return t.startGetOutgoingProposalsTask(); }, 9,
         [&](OrbweaveTask* task) {
             auto* f = static_cast<OrbweaveFriendsTask*>(task);
             ASSERT_EQ(f->mResultCount, 1u);
             EXPECT_EQ(f->mProposals[0].m_userID, pal);
         }},
        {"GetIncomingProposalsTask", [&] { return t.startGetIncomingProposalsTask(); }, 9, nullptr},
        {"WithdrawProposalTask", [&] { return t.startWithdrawProposalTask("Friend"); }, 9, nullptr},
        {"RejectProposalTask", [&] { return t.startRejectProposalTask("Friend"); }, 9, nullptr},
        {"AcceptProposalTask", [&] { return t.startAcceptProposalTask("Friend"); }, 9,
         [&](OrbweaveTask*) { EXPECT_EQ(lobby().friendList(), std::vector<uint64_t>{pal}); }},
        {"ReadKeyValuePairsTask", [&] { return t.startReadKeyValuePairsTask("Friend"); }, 15,
         [&](OrbweaveTask* task) {
             auto* k = static_cast<OrbweaveKeyArchiveReadTask*>(task);
             ASSERT_GE(k->mResultCount, 1u);
             EXPECT_EQ(k->mPairs[0].m_key, 12);
             EXPECT_EQ(k->mPairs[0].m_value, 1200);
         }},
        {"SendMailTask", [&] { return t.startSendMailTask("Friend", mail.data()); }, 6,
         [&](OrbweaveTask*) {
             ASSERT_EQ(lobby().mailboxes()[pal].size(), 1u);
             EXPECT_EQ(lobby().mailboxes()[pal][0].body, std::vector<uint8_t>(mail.begin(), mail.begin() + 556));
         }},
        {"GetMailHeadersTask", [&] { return t.startGetMailHeadersTask(); }, 6,
         [&](OrbweaveTask* task) {
             auto* m = static_cast<OrbweaveMailTask*>(task);
             ASSERT_EQ(m->mMailCount, 2u);
             EXPECT_EQ(m->mHeaders[1].m_mailID, 78u);
         }},
        {"GetMailTask", [&] { return t.startGetMailsTask(mailIDs, 2); }, 6,
         [&](OrbweaveTask* task) {
             auto* m = static_cast<OrbweaveMailTask*>(task);
             ASSERT_EQ(m->mMailCount, 2u);
             const auto* full = static_cast<const char*>(m->mMails[0].m_buffer);
             EXPECT_EQ(std::strlen(full), 1023u); // the full 1024 bytes, cut to fit the terminator
             EXPECT_STREQ(static_cast<const char*>(m->mMails[1].m_buffer), "hi");
         }},
        {"GetMailTask", [&] { return t.startGetMailTask(78); }, 6,
         [&](OrbweaveTask* task) { EXPECT_EQ(static_cast<OrbweaveMailTask*>(task)->mMailCount, 1u); }},
        {"DeleteMailTask", [&] { return t.startDeleteMailTask(77); }, 6,
         [&](OrbweaveTask*) { EXPECT_EQ(lobby().mailboxes()[me].size(), 1u); }},
        {"SendApplePushNotificationTask",
         [&] { return t.startSendApplePushNotificationTask("your turn", recipients, 2); }, 37, nullptr},
        {"SendAppleDeviceTokenTask", [&] { return t.startSendAppleDeviceTokenTask("\x01\x02\x03", 3); }, 37, nullptr},
        {"RegisterTwitterAccountTask", [&] { return t.startRegisterTwitterAccountTask("good-token"); }, 35,
         [&](OrbweaveTask*) { EXPECT_TRUE(lobby().registrations()[35]); }},
        {"PostTwitterMessageTask", [&] { return t.startPostTwitterMessageTask(text(140).c_str()); }, 35, nullptr},
        {"RemoveFileTask", [&] { return t.startRemoveFileTask("old.txt"); }, 10, nullptr},
    };
    lobby().userFiles()[me]["old.txt"].id = 1;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        lobby().clearRequestLog();
        onEnd = r.check ? r.check : Check([](OrbweaveTask*) {});
        const uint32_t id = r.start();
        ASSERT_NE(id, 0u);
        EXPECT_EQ(waitEnd(id, r.name), "Done");
        EXPECT_EQ(services(), std::vector<int>{r.service});
    }
    EXPECT_EQ(lobby().getError(), "");
    EXPECT_EQ(linkChecks, (std::vector<std::string>{"36 fb.player good-token", "35 tw.player good-token"}));
}

// A reply that announces more records than the task has room for: the counts the screens
// index by never pass the records the task holds.
TEST_F(StarterTest, AReplyCountingPastItsRecordsGivesOnlyTheRecordsHeld)
{
    ASSERT_TRUE(connectNow());
    const uint64_t me = zqAuthUtility::getUserID(onlinetest::kName);
    for (uint64_t i = 0; i < OrbweaveMailTask::kMaxMails; ++i)
        lobby().mailboxes()[me].push_back({100 + i, me, {'x'}});
    lobby().setNextReplyFault(zqtest::LobbyFault::CountPastRecords);
    uint32_t count = 0;
    uint32_t results = 0;
    onEnd = [&](OrbweaveTask* task) {
        count = static_cast<OrbweaveMailTask*>(task)->mMailCount;
        results = static_cast<OrbweaveMailTask*>(task)->mResultCount;
    };
    const uint32_t id = tasks->startGetMailHeadersTask();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(waitEnd(id, "GetMailHeadersTask"), "Done");
    EXPECT_EQ(count, OrbweaveMailTask::kMaxMails);
    EXPECT_EQ(results, OrbweaveMailTask::kMaxMails);
}

TEST_F(StarterTest, ThePasswordTasksEndDoneAtTheAuthServer)
{
    ASSERT_TRUE(goOnline());
    AccountCredentials* account = AccountCredentials::getInstance();
    uint32_t id = tasks->startChangePasswordTask("the next password");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(waitEnd(id, "ChangePasswordTask"), "Done");
    char buffer[AccountCredentials::kPasswordCapacity];
    ASSERT_TRUE(account->getPassword(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "the next password"); // kept once the server took it

    // A refused change (the old password is wrong now) keeps what the credentials hold.
    id = tasks->startDeleteAccountTask(onlinetest::kName, onlinetest::kPassword);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(waitEnd(id, "DeleteAccountTask"), "Failed");
    id = tasks->startDeleteAccountTask(onlinetest::kName, "the next password");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(waitEnd(id, "DeleteAccountTask"), "Done");
    zqtest::AuthServer::Account gone;
    EXPECT_FALSE(auth().findAccount(zqAuthUtility::getUserID(onlinetest::kName), &gone));
    for (const std::string& l : gameLog)
        EXPECT_EQ(l.find("the next password"), std::string::npos) << l;
}

TEST_F(StarterTest, ATweetOverOneHundredFortyCharactersIsPostedAsInvalidPost)
{
    ASSERT_TRUE(connectNow());
    for (size_t length : {140u, 141u})
    {
        SCOPED_TRACE(length);
        lobby().clearRequestLog();
        const uint32_t id = tasks->startPostTwitterMessageTask(text(length, 't').c_str());
        ASSERT_NE(id, 0u);
        EXPECT_EQ(waitEnd(id, "PostTwitterMessageTask"), "Done");
        ASSERT_EQ(lobby().getRequestLog().size(), 1u);
        const std::vector<uint8_t>& request = lobby().getRequestLog()[0];
        const std::string sent(request.begin(), request.end());
        EXPECT_EQ(sent.find("Invalid Post") != std::string::npos, length == 141);
        // The service's field holds 139 characters and the terminator.
        EXPECT_EQ(sent.find(text(139, 't')) != std::string::npos, length == 140);
    }
}

// The link token travels once, over the encrypted lobby; a token the provider does not
// stand behind fails the task; no channel logs it.
TEST_F(StarterTest, ARegistrationCarriesTheLinkTokenAndNeverLogsIt)
{
    ASSERT_TRUE(connectNow());
    ASSERT_TRUE(AccountCredentials::getInstance()->setFacebookAccountName("fb.player"));
    lobby().setLinkTokenChecker([](uint8_t, const std::string&, const std::string& token) { return token == "yes"; });
    const uint32_t id = tasks->startRegisterFacebookAccountTask("stale-link-token");
    ASSERT_NE(id, 0u);
    int32_t error = 0;
    onEnd = [&](OrbweaveTask* task) { error = task->mError; };
    EXPECT_EQ(waitEnd(id, "RegisterFacebookAccountTask"), "Failed");
    EXPECT_EQ(error, int32_t(zqtest::LobbyServer::kLinkTokenRefused));
    EXPECT_FALSE(lobby().registrations()[36]);
    EXPECT_GT(lobby().getEncryptedFrames(), 0u);
    for (const zqtest::LogLine& l : sdk->log.lines)
        EXPECT_EQ(l.message.find("stale-link-token"), std::string::npos) << l.message;
    for (const std::string& l : gameLog)
        EXPECT_EQ(l.find("stale-link-token"), std::string::npos) << l;
}

// The upload loads through the game's file system: a name of 127 characters is taken and its
// bytes reach the player's stored files; the loaded file is let go with the task.
TEST_F(StarterTest, AStorageUploadSendsTheLoadedFileUnderItsName)
{
    onlinetest::TempFolder app;
    std::filesystem::create_directories(app.path + "/Data");
    const std::string name = text(123, 'n') + ".txt";
    {
        std::FILE* f = std::fopen((app.path + "/Data/" + name).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("survey rows", f);
        std::fclose(f);
    }
    Vyx::Core::kqFileContext::destroyInstance();
    Vyx::Core::kqSetFileAppFolder(app.path.c_str());
    FileSystem::getInstance().init();
    ASSERT_TRUE(connectNow());
    lobby().clearRequestLog();
    const uint32_t id = tasks->startUploadFileTask(name.c_str());
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(FileSystem::getInstance().isRawFileLoaded(name));
    EXPECT_EQ(waitEnd(id, "UploadFileTask"), "Done");
    EXPECT_EQ(services(), std::vector<int>{10});
    const auto& stored = lobby().userFiles()[zqAuthUtility::getUserID(onlinetest::kName)][name];
    EXPECT_EQ(std::string(stored.data.begin(), stored.data.end()), "survey rows");
    EXPECT_TRUE(stored.flag);
    runUntil([] { return false; }, 3);
    EXPECT_FALSE(FileSystem::getInstance().isRawFileLoaded(name));
    FileSystem::getInstance().shutdown();
    Vyx::Core::kqFileContext::destroyInstance();
    Vyx::Core::kqSetFileAppFolder(nullptr);
}
