// The whole road of the connection manager against the in-process servers on 127.0.0.1: the
// UDP stack, both lookups, the login at the auth server and the encrypted lobby session, with
// the notifications and events in order; refused logins, a lobby that goes away, a login
// after a disconnect, and the key-archive write of the statistics.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/online/tests/support_connection.h"
#include "game/progress/StatisticsUpload.h"

using namespace Vyx::Game;

namespace {
// Adds nothing to ConnectionFixture, whose manager, log, states, auth() and lobby() the tests use
// directly; the separate type gives these tests a suite name of their own.
struct LoginTest : onlinetest::ConnectionFixture
{
};
using onlinetest::kName;
using onlinetest::kPassword;
} // namespace

TEST_F(LoginTest, StartToConnectedPassesEveryStateWithItsAnnouncementsInOrder)
{
    states.push_back(manager->state());
    ASSERT_TRUE(manager->start());
    states.push_back(manager->state());
    ASSERT_TRUE(runUntil([this] { return manager->mOnline.load(); }));
    ASSERT_TRUE(manager->login());
    states.push_back(manager->state());
    ASSERT_TRUE(runUntil([this] { return manager->mConnected.load(); }));
    // Three of these eight entries are pushed by hand: 0 before start(), 1 after it and 4 after
    // login(). The other five have to be recorded while runUntil() runs frames. The 0 in the
    // middle is the idle state of a manager that is online but has not logged in yet.
    EXPECT_EQ(states, (std::vector<int32_t>{0, 1, 2, 3, 0, 4, 5, 0}));
    // A notification and the event that goes with it are logged as neighbours, the notification
    // first; OrbweaveAuthenticated 700 has no event of its own. Comparing the whole list also
    // catches a doubled or an extra announcement.
    const std::vector<std::string> expected{"OrbweaveOnline 0",        "event 4",           "OrbweaveConnecting 0", "event 1",
                                            "OrbweaveAuthenticated 700", "OrbweaveConnected 2", "event 0"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(lobby().isLoggedIn());
    EXPECT_EQ(lobby().getError(), "");
    EXPECT_EQ(auth().logins(), 1u);
    EXPECT_FALSE(manager->getAuthService() == nullptr); // made again on demand while online
}

TEST_F(LoginTest, LoginBeforeOnlineOrDuringALoginIsRefused)
{
    EXPECT_FALSE(manager->login());
    EXPECT_FALSE(manager->disconnect());
    ASSERT_TRUE(goOnline());
    // The state is idle again here, yet start() is refused because the manager is online: idle
    // alone does not mean that a start will be taken.
    EXPECT_FALSE(manager->start());
    ASSERT_TRUE(manager->login());
    EXPECT_EQ(manager->state(), OrbweaveManager::STATE_AUTHENTICATING);
    EXPECT_FALSE(manager->login());
    EXPECT_FALSE(manager->disconnect());
    ASSERT_TRUE(runUntil([this] { return manager->mConnected.load(); }));
    EXPECT_FALSE(manager->login()); // connected
    // A count of one shows that the refused calls sent no login of their own to the server.
    EXPECT_EQ(auth().logins(), 1u);
}

TEST_F(LoginTest, AWrongPasswordGivesSevenSixteenAndStaysOnline)
{
    ASSERT_TRUE(AccountCredentials::getInstance()->setPassword("not the password"));
    ASSERT_TRUE(goOnline());
    // Going online has logged its own announcements; they are dropped so that the expected list
    // can begin at the login.
    log.clear();
    ASSERT_TRUE(manager->login());
    // The state is already authenticating when login() returns, so waiting for idle waits for the
    // server's answer and cannot succeed at once.
    ASSERT_TRUE(runUntil([this] { return manager->state() == OrbweaveManager::STATE_IDLE; }));
    const std::vector<std::string> expected{"OrbweaveConnecting 0", "event 1", "OrbweaveAuthenticateFailed 716",
                                            "event 5 716"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(manager->mOnline);
    EXPECT_FALSE(manager->mConnected);
    // Online still: the right password logs in without a new lookup.
    ASSERT_TRUE(AccountCredentials::getInstance()->setPassword(kPassword));
    EXPECT_TRUE(connect());
}

TEST_F(LoginTest, ARecordThatDoesNotOpenIsNeverSentAndGoesTheSevenSixteenWay)
{
    AccountCredentials* account = AccountCredentials::getInstance();
    std::vector<uint8_t> record(account->getSealedPassword(),
                                account->getSealedPassword() + AccountCredentials::kSealedPasswordSize);
    // Flips one bit of the first byte after the nonce. The length stays right, so
    // setSealedPassword() takes the record and the damage shows only when login() tries to open
    // it.
    record[AccountCredentials::kNonceSize] ^= 0x80;
    ASSERT_TRUE(account->setSealedPassword(record.data(), record.size()));
    ASSERT_TRUE(goOnline());
    log.clear();
    ASSERT_TRUE(manager->login());
    // No frame runs between login() and this comparison: the failure is announced inside the call,
    // which returns true all the same.
    const std::vector<std::string> expected{"OrbweaveConnecting 0", "event 1", "OrbweaveAuthenticateFailed 716",
                                            "event 5 716"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(manager->state(), OrbweaveManager::STATE_IDLE);
    EXPECT_TRUE(manager->mOnline);
    // These frames give a request sent by mistake the time to reach the auth server; a count of 0
    // read at once would prove little.
    for (int i = 0; i < 50; ++i)
        frame();
    EXPECT_EQ(auth().logins(), 0u);
}

TEST_F(LoginTest, AServerCloseGivesOfflineThenTheLobbyLostEvent)
{
    ASSERT_TRUE(goOnline());
    ASSERT_TRUE(connect());
    log.clear();
    lobby().closeClient();
    ASSERT_TRUE(runUntil([this] { return !manager->mOnline.load(); }));
    const std::vector<std::string> expected{"OrbweaveOffline 0", "event 3", "event 6"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(manager->mConnected);
    EXPECT_EQ(manager->state(), OrbweaveManager::STATE_IDLE);
    EXPECT_FALSE(manager->getLobbyService());
    EXPECT_EQ(zqNet::getInstance()->getStatus(), zqNetImpl::ZQ_NET_UNINITIALIZED);
}

TEST_F(LoginTest, AfterADisconnectALoginNeedsNoLookup)
{
    ASSERT_TRUE(goOnline());
    ASSERT_TRUE(connect());
    log.clear();
    // Read after the first connection, so that the equal count further down covers the disconnect
    // and the second login and nothing before them.
    const int resolves = onlinetest::g_resolves.load();
    ASSERT_TRUE(manager->disconnect());
    // disconnect() announces inside the call, so the log is complete without a frame in between.
    EXPECT_EQ(log, (std::vector<std::string>{"OrbweaveDisconnected 0", "event 2"}));
    EXPECT_TRUE(manager->mOnline);
    EXPECT_FALSE(manager->mConnected);
    EXPECT_FALSE(manager->getLobbyService());
    ASSERT_TRUE(connect());
    EXPECT_EQ(onlinetest::g_resolves.load(), resolves);
    EXPECT_EQ(auth().logins(), 2u);
}

TEST_F(LoginTest, TheStatisticsPairsGoToTheKeyArchive)
{
    KeyValuePair* pairs = manager->statisticsPairs();
    ASSERT_TRUE(pairs);
    // A fresh table has key i at index i and the value -1 throughout, which is why an index can
    // serve as a key below: pairs[200] arrives as archive key 200.
    for (int32_t i = 0; i < KeyArchiveService::kStatisticsPairCount; ++i)
    {
        EXPECT_EQ(pairs[i].key, i);
        EXPECT_EQ(pairs[i].value, -1);
    }
    EXPECT_FALSE(manager->isLoggedIn());
    EXPECT_FALSE(manager->queueKeyValueWrite(KeyArchiveService::kWriteTaskName, pairs, 255)); // not connected
    ASSERT_TRUE(goOnline());
    ASSERT_TRUE(connect());
    EXPECT_TRUE(manager->isLoggedIn());
    pairs[3].value = 1234;
    pairs[200].value = 55;
    std::vector<std::string> ends;
    observers.push_back(centre.addInfoObserver("OrbweaveWriteKeyValuePairsTaskDone",
                                               [&](const NotificationInfo&) { ends.push_back("done"); }));
    ASSERT_TRUE(manager->queueKeyValueWrite(KeyArchiveService::kWriteTaskName, pairs, 255));
    ASSERT_TRUE(runUntil([&] { return !ends.empty(); }));
    const uint64_t user = zqAuthUtility::getUserID(kName);
    EXPECT_EQ(lobby().keyArchive()[user][3], 1234);
    EXPECT_EQ(lobby().keyArchive()[user][200], 55);

    // The statistics upload, with the manager as its key archive: the whole table arrives.
    Progress::StatsUpload upload(manager);
    Progress::StatisticsInputs inputs;
    inputs.contentPackCount = 3;
    ASSERT_TRUE(upload.gatherAndUpload(inputs));
    // One entry came from the write above, so a size of 2 means that the upload ended as a single
    // further write task.
    ASSERT_TRUE(runUntil([&] { return ends.size() == 2; }));
    std::map<uint16_t, int64_t>& archive = lobby().keyArchive()[user];
    // The upload refills the manager's own table, so pairs now holds the expected values and no
    // longer the 1234 set by hand.
    for (int32_t i = 0; i < KeyArchiveService::kStatisticsPairCount; ++i)
        EXPECT_EQ(archive[uint16_t(i)], pairs[i].value) << i;
    EXPECT_EQ(archive[3], -1); // a fresh snapshot, not the earlier write
}

TEST_F(LoginTest, ALobbyThatCannotBeReachedGivesConnectFailedThenOffline)
{
    ASSERT_TRUE(goOnline());
    // Done after goOnline(), when the lobby's name has already been looked up, so the failure
    // falls on the connection and not on the lookup.
    lobbyServer.reset(); // nothing listens on the lobby's port any more
    log.clear();
    ASSERT_TRUE(manager->login());
    ASSERT_TRUE(runUntil([this] { return !manager->mOnline.load(); }));
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[2], "OrbweaveAuthenticated 700");
    // rfind() with position 0 is a test for the prefix. The number behind it is left open, except
    // that it must not be the 2 of a successful connection.
    EXPECT_EQ(log[3].rfind("OrbweaveConnectFailed ", 0), 0u) << log[3];
    EXPECT_NE(log[3], "OrbweaveConnectFailed 2");
    const std::vector<std::string> tail(log.end() - 2, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"OrbweaveOffline 0", "event 3"}));
    EXPECT_EQ(zqNet::getInstance()->getStatus(), zqNetImpl::ZQ_NET_UNINITIALIZED);
}
