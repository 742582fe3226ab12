// The login monitor against the in-process servers with a fake reachability: offline demo,
// no network, the offline and anonymous limits, a fresh install's anonymous account and the
// refused stored password.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "game/online/tests/support_world.h"

using namespace Vyx::Game;

namespace {

// Steps the login monitor frame by frame and checks its effect on the manager, the stored account,
// the messages and the saves. A typical test sets the fake reachability, builds the monitor with
// makeMonitor, then calls frame or runUntil until a state or a connection appears. Monitor,
// manager and credentials are shared instances, so a test that needs a fresh count or account
// destroys and recreates the instance first. expectAnonymousAccount gathers the checks on a newly
// made account and compares the client's record with the server's.
struct MonitorTest : onlinetest::WorldFixture
{
    // Looked up at each call: a reference kept in the fixture would still name the old instance
    // after a test destroys and recreates the credentials.
    AccountCredentials& account() { return *AccountCredentials::getInstance(); }
    std::string openedPassword()
    {
        char buffer[AccountCredentials::kPasswordCapacity];
        const char* opened = account().getPassword(buffer, sizeof buffer);
        // The text is copied before the buffer is cleared, since opened may point into it. Null is
        // handled apart because building a std::string from a null pointer is undefined.
        std::string out = opened ? opened : "";
        // An optimiser may drop a plain memset on a buffer that is about to go out of scope;
        // explicit_bzero is kept.
        explicit_bzero(buffer, sizeof buffer);
        return out;
    }
    // The account the record names now is an anonymous one the server made.
    void expectAnonymousAccount(const std::string& previousName)
    {
        const std::string name = account().getAccountName();
        EXPECT_NE(name, previousName);
        EXPECT_GE(name.size(), 6u);
        EXPECT_LE(name.size(), 20u);
        // The cast matters: isdigit on a negative char is undefined.
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(uint8_t(c)); })) << name;
        const std::string password = openedPassword();
        EXPECT_EQ(password.size(), 40u);
        EXPECT_TRUE(std::all_of(password.begin(), password.end(), [](char c) { return std::isxdigit(uint8_t(c)); }));
        EXPECT_NE(password, gameServices().device->deviceIdentifier());
        EXPECT_TRUE(account().mValidAccount);
        EXPECT_TRUE(account().mAnonymousAccount);
        zqtest::AuthServer::Account made;
        // The id is computed from the name the client holds, so finding it shows that client and
        // server agree on the account.
        EXPECT_TRUE(auth().findAccount(zqAuthUtility::getUserID(name.c_str()), &made));
        // An ASSERT that fails in this helper leaves the helper alone; the calling test carries on
        // with its next statement.
        ASSERT_GE(saves.writes, 1);
        EXPECT_EQ(saves.saved, account().toSaved());
        // The anonymous password is in no log line of any channel nor in any saved byte.
        for (const zqtest::LogLine& l : sdk->log.lines)
            EXPECT_EQ(l.message.find(password), std::string::npos) << l.message;
        // An empty password would be found at position 0 of any string, so these searches also
        // fail when the password could not be opened.
        for (const std::string& l : gameLog)
            EXPECT_EQ(l.find(password), std::string::npos) << l;
        // The bytes become a string through iterators, so a zero byte in a saved value does not
        // end the search early.
        for (const auto& entry : saves.saved)
            EXPECT_EQ(std::string(entry.second.begin(), entry.second.end()).find(password), std::string::npos)
                << entry.first;
    }
};

} // namespace

// The host is reachable here, so the idle manager is due to the demo argument and not to a missing
// network. The log and the catalogue refresh are checked before the first frame: both come from
// creating the monitor.
TEST_F(MonitorTest, OfflineDemoReportsConnectedAndNeverStartsTheNetwork)
{
    reachability.setReachable(true);
    makeMonitor(true);
    EXPECT_EQ(log, (std::vector<std::string>{"OrbweaveConnected none", "event 0"}));
    EXPECT_EQ(catalogue.refreshes, 1);
    for (int i = 0; i < 50; ++i)
        frame();
    EXPECT_FALSE(manager->mOnline);
    EXPECT_EQ(manager->state(), OrbweaveManager::STATE_IDLE);
}

TEST_F(MonitorTest, AnUnreachableHostNeverStartsTheManager)
{
    OrbweaveLoginMonitor* monitor = makeMonitor();
    for (int i = 0; i < 100; ++i)
        frame();
    EXPECT_FALSE(monitor->reachable());
    EXPECT_EQ(monitor->monitorState(), OrbweaveLoginMonitor::MONITOR_IDLE);
    EXPECT_FALSE(manager->mOnline);
    EXPECT_EQ(manager->state(), OrbweaveManager::STATE_IDLE);
}

// The two rows sit on either side of the limit: after 14 events the monitor still starts the
// manager, after 15 it does not.
TEST_F(MonitorTest, FifteenOfflineEventsStopItForTheRun)
{
    struct Row
    {
        int events;
        bool starts;
    };
    for (const Row& r : {Row{14, true}, Row{15, false}})
    {
        SCOPED_TRACE(r.events);
        // A new monitor begins its count at zero; without this the second row would carry on from
        // the first row's events.
        OrbweaveLoginMonitor::destroy();
        OrbweaveLoginMonitor* monitor = makeMonitor();
        // The events go straight to the messenger, so the count rises without the manager having
        // been online.
        for (int i = 0; i < r.events; ++i)
            ObjectMessenger::getInstance().broadcast({OrbweaveManager::kOnlineMessageType, OrbweaveManager::EVENT_OFFLINE});
        EXPECT_EQ(monitor->offlineCount(), r.events);
        reachability.setReachable(true);
        frame();
        EXPECT_EQ(monitor->monitorState() != OrbweaveLoginMonitor::MONITOR_IDLE, r.starts);
        EXPECT_EQ(manager->state() != OrbweaveManager::STATE_IDLE, r.starts);
        // Losing the host sends the manager offline: its event and the monitor's own count.
        reachability.setReachable(false);
        frame();
        EXPECT_EQ(manager->state(), OrbweaveManager::STATE_IDLE);
        // A started row goes from 14 to 16, one for the manager's event and one for the monitor's
        // own count. The row that never started stays at 15, since there was nothing to take
        // offline.
        EXPECT_EQ(monitor->offlineCount(), r.starts ? r.events + 2 : r.events);
    }
}

TEST_F(MonitorTest, TheTwentiethAnonymousAttemptPostsItsMessageAndStaysOffline)
{
    OrbweaveLoginMonitor* monitor = makeMonitor();
    for (int i = 0; i < 19; ++i)
        monitor->countAnonymousAttempt();
    EXPECT_FALSE(posted("tooManyAnonymousAccountAttempts"));
    monitor->countAnonymousAttempt();
    // Comparing the whole list also shows that the message was posted once and that nothing else
    // was.
    EXPECT_EQ(messages, std::vector<std::string>{"tooManyAnonymousAccountAttempts"});
    reachability.setReachable(true);
    for (int i = 0; i < 50; ++i)
        frame();
    EXPECT_FALSE(manager->mOnline);
    EXPECT_EQ(monitor->monitorState(), OrbweaveLoginMonitor::MONITOR_IDLE);
}

TEST_F(MonitorTest, AFreshInstallMakesAnAnonymousAccountAndConnects)
{
    // The credentials are replaced before the monitor is made, so the monitor starts with a record
    // that has no account in it.
    AccountCredentials::destroy();
    CredentialSettings settings;
    settings.keyFolder = keys.path;
    AccountCredentials::create(settings);
    // Counted before the monitor runs, so that the check below proves exactly one account was
    // made, not one for each frame or retry.
    const size_t before = auth().accountCount();
    OrbweaveLoginMonitor* monitor = makeMonitor();
    reachability.setReachable(true);
    ASSERT_TRUE(runUntil([this] { return manager->mConnected.load(); }));
    EXPECT_EQ(monitor->monitorState(), OrbweaveLoginMonitor::MONITOR_CONNECTED);
    EXPECT_EQ(monitor->anonymousAttempts(), 1);
    EXPECT_EQ(auth().accountCount(), before + 1);
    expectAnonymousAccount("");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(catalogue.refreshes, 1);
}

// A stored password the server refuses: a named account is told, an anonymous one is not;
// both get a new anonymous account and connect with it.
TEST_F(MonitorTest, ARefusedStoredPasswordMakesANewAnonymousAccount)
{
    for (bool anonymous : {false, true})
    {
        SCOPED_TRACE(anonymous);
        messages.clear();
        // The monitor goes before the manager is taken offline, so the old one cannot react to
        // that event. A connection left from the first pass would satisfy the mConnected wait
        // below at once.
        OrbweaveLoginMonitor::destroy();
        manager->goOffline();
        // expectAnonymousAccount asks for at least one write; the reset keeps the first pass from
        // answering for the second.
        saves.writes = 0;
        ASSERT_TRUE(account().setAccountName(onlinetest::kName));
        ASSERT_TRUE(account().setPassword("not the password"));
        account().mValidAccount = true;
        account().mAnonymousAccount = anonymous;
        makeMonitor();
        reachability.setReachable(true);
        ASSERT_TRUE(runUntil([this] { return manager->mConnected.load(); }));
        EXPECT_EQ(posted("incorrectOrbweavePasswordCreatingNewAccount"), !anonymous);
        EXPECT_EQ(messages.size(), anonymous ? 0u : 1u);
        expectAnonymousAccount(onlinetest::kName);
    }
}

// A creation the handler did not start (the leaderboard name screen's, the account screen's)
// is the screen's to answer: its end made a new anonymous identity, replacing the player's
// name and password under the screen (the old account could not be logged into again), and
// counted an anonymous attempt.
TEST_F(MonitorTest, OnlyItsOwnCreationsEndTheHandlersAttempts)
{
    ASSERT_TRUE(account().setAccountName("TakenName1"));
    ASSERT_TRUE(account().setPassword("the player's password"));
    account().mValidAccount = true;
    account().mAnonymousAccount = true;
    OrbweaveLoginMonitor* monitor = makeMonitor();
    const int attempts = monitor->anonymousAttempts();
    // This test starts no creation, so neither task id can belong to the handler. Both the failed
    // and the done ending are posted, as each could replace the identity.
    centre.postInfo(OrbweaveAccountHandler::kFailedName, {NotificationValue::ofNumber("taskId", 77)});
    centre.postInfo(OrbweaveAccountHandler::kDoneName, {NotificationValue::ofNumber("taskId", 78)});
    EXPECT_STREQ(account().getAccountName(), "TakenName1");
    EXPECT_EQ(openedPassword(), "the player's password");
    EXPECT_TRUE(account().mValidAccount);
    EXPECT_TRUE(account().mAnonymousAccount);
    EXPECT_EQ(monitor->anonymousAttempts(), attempts);
    EXPECT_EQ(saves.writes, 0);
}

TEST_F(MonitorTest, ALobbyThatGoesAwayDropsTheMonitorUntilTheHostIsLost)
{
    account().mValidAccount = true;
    OrbweaveLoginMonitor* monitor = makeMonitor();
    reachability.setReachable(true);
    ASSERT_TRUE(runUntil([this] { return manager->mConnected.load(); }));
    // Destroying the in-process server ends the connection while the reachability still answers
    // true, which separates a dropped lobby from a lost host.
    lobbyServer.reset();
    ASSERT_TRUE(runUntil([monitor] { return monitor->monitorState() == OrbweaveLoginMonitor::MONITOR_DROPPED; }));
    EXPECT_TRUE(posted("bootedFromOnline"));
    // These frames would give a monitor that retried by itself the time to do so.
    for (int i = 0; i < 50; ++i)
        frame();
    EXPECT_EQ(monitor->monitorState(), OrbweaveLoginMonitor::MONITOR_DROPPED);
    reachability.setReachable(false);
    frame();
    EXPECT_EQ(monitor->monitorState(), OrbweaveLoginMonitor::MONITOR_IDLE);
}

// Going to the background leaves the monitor idle rather than dropped. That is why clearing the
// flag is enough to connect again, without the host being lost in between.
TEST_F(MonitorTest, TheBackgroundSendsTheGameOffline)
{
    account().mValidAccount = true;
    OrbweaveLoginMonitor* monitor = makeMonitor();
    reachability.setReachable(true);
    ASSERT_TRUE(runUntil([this] { return manager->mConnected.load(); }));
    gameFlags().applicationInBackground = true;
    frame();
    EXPECT_FALSE(manager->mOnline);
    EXPECT_EQ(monitor->monitorState(), OrbweaveLoginMonitor::MONITOR_IDLE);
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_FALSE(manager->mOnline);
    gameFlags().applicationInBackground = false;
    ASSERT_TRUE(runUntil([this] { return manager->mConnected.load(); }));
}
