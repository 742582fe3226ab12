// The leaderboard name's flow against the in-process auth and lobby servers, with the real
// task and connection managers: a new name created, the old anonymous account deleted once
// that is Done and the log-in under the new name; a taken name left pending keeps the old
// account and its name.
#include <gtest/gtest.h>

#include "game/online/tests/support_connection.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/TextField.h"
#include "interface/online/boards/LeaderboardNameViewController.h"
#include "interface/online/tests/support_boards.h"

namespace Vyx::Online {
namespace {

struct NameAgainstServers : onlinetest::ConnectionFixture
{
    // The game's data first (it resets the game services), then the servers and managers.
    void SetUp() override
    {
        world = std::make_unique<Online::Test::BoardWorld>();
        resetBoardServices();
        ConnectionFixture::SetUp();
        // The task notifications reach the screens through the kit's default centre.
        Game::gameServices().notifications = &screens;
        Game::AccountCredentials::getInstance()->mAnonymousAccount = true;
    }
    void TearDown() override
    {
        world->navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        world->passes(2);
        PendingNameChange::forgetAll();
        ConnectionFixture::TearDown();
        world.reset();
    }
    // One frame of the servers and managers, and one of the screens.
    void step()
    {
        frame();
        world->passes(1);
    }
    template <class Done> bool until(Done done)
    {
        for (int i = 0; i < 8000 && !done(); ++i)
            step();
        return done();
    }
    bool hasAccount(const char* name)
    {
        zqtest::AuthServer::Account found;
        return auth().findAccount(zqAuthUtility::getUserID(name), &found);
    }
    std::shared_ptr<LeaderboardNameViewController> openAndRegister(const std::string& name)
    {
        auto screen = std::make_shared<LeaderboardNameViewController>();
        world->show(screen, "LeaderboardName");
        EXPECT_TRUE(until([this] { return !manager->mConnected.load(); })); // the screen dropped it
        screen->accountNameTextField()->setText(name);
        screen->emailBoxChanged();
        EXPECT_TRUE(screen->doneButton()->isEnabled());
        screen->doneButton()->sendActions(Kit::kTouchUpInside);
        EXPECT_NE(screen->currOrbweaveTask(), 0u);
        return screen;
    }
    void leave()
    {
        world->navigation->popViewController(false);
        world->passes(2);
    }
    Game::AccountCredentials& account() { return *Game::AccountCredentials::getInstance(); }

    std::unique_ptr<Online::Test::BoardWorld> world;
    Game::LocalNotificationCentre screens{Kit::NotificationCentre::defaultCentre()};
};

TEST_F(NameAgainstServers, ANewNameReplacesTheAnonymousAccount)
{
    ASSERT_TRUE(goOnline());
    ASSERT_TRUE(connect());
    auto screen = openAndRegister("RockStar_9");
    ASSERT_TRUE(until([this] { return !world->popUps.empty(); }));
    EXPECT_EQ(world->popUps, std::vector<std::string>{"Successfully registered Leaderboard name."});
    EXPECT_TRUE(hasAccount("RockStar_9"));
    EXPECT_TRUE(hasAccount(onlinetest::kName)); // kept until the screen goes
    EXPECT_FALSE(account().mAnonymousAccount);
    world->yesActions[0]();
    ASSERT_TRUE(until([this] { return !hasAccount(onlinetest::kName); }));
    EXPECT_TRUE(hasAccount("RockStar_9"));
    EXPECT_STREQ(account().getAccountName(), "RockStar_9");
    EXPECT_TRUE(until([this] { return manager->mConnected.load(); })); // logged in under the new name
}

TEST_F(NameAgainstServers, ATakenNameLeftPendingKeepsTheOldAccount)
{
    {
        zqAuthState scratch;
        ASSERT_EQ(zqtest::exchange(auth(), scratch, ZQ_AUTH_CREATE_ACCOUNT,
                                   zqAuthRequest::createAccount(zqGetSettings(), Game::OrbweaveManager::kTitleId,
                                                                "TakenName1", "another password")),
                  ZQ_AUTH_SUCCESS);
    }
    ASSERT_TRUE(goOnline());
    ASSERT_TRUE(connect());
    auto screen = openAndRegister("TakenName1");
    leave(); // before the creation has ended
    screen.reset();
    EXPECT_EQ(PendingNameChange::pendingCount(), 1u);
    ASSERT_TRUE(until([] { return PendingNameChange::pendingCount() == 0; }));
    for (int i = 0; i < 200; ++i)
        step();
    EXPECT_TRUE(hasAccount(onlinetest::kName));
    EXPECT_STREQ(account().getAccountName(), onlinetest::kName);
    EXPECT_TRUE(account().mAnonymousAccount);
    EXPECT_TRUE(world->popUps.empty());
    EXPECT_TRUE(until([this] { return manager->mConnected.load(); })); // logged in again under the old name
}

} // namespace
} // namespace Vyx::Online
