// The leaderboard screens against the in-process auth and lobby servers, with the real task
// and connection managers: a new name created, the old anonymous account deleted once that is
// Done and the log-in under the new name; a taken name left pending keeps the old account and
// its name; a board read around the player, and the lobby stopped under a board (the spinner
// stays, back works, the board reads again once the lobby is back).
#include <gtest/gtest.h>

#include "game/online/tests/support_connection.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/TextField.h"
#include "interface/online/boards/LeaderBoardEntries.h"
#include "interface/online/boards/LeaderBoardViewController.h"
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
        nameRowsByAccount();
    }
    // Stats rows carry the auth server's account names, as zqserver's do.
    void nameRowsByAccount()
    {
        lobby().setAccountNamer([this](uint64_t user) {
            zqtest::AuthServer::Account found;
            return auth().findAccount(user, &found) ? found.name : std::string();
        });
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
    // The guitar rock-rank board: 24 rivals and the player 13th.
    void seedBoard()
    {
        lobby().setTitleRowValues(true); // the game's rows end with the title's value
        auto& board = lobby().boards()[1];
        for (uint64_t i = 0; i < 24; ++i)
            board[5000 + i].rating = int64_t(100000 - 1000 * (i < 12 ? i : i + 1));
        board[zqAuthUtility::getUserID(onlinetest::kName)].rating = 100000 - 1000 * 12;
    }
    std::shared_ptr<LeaderBoardViewController> openGuitarRanks()
    {
        auto board = std::make_shared<LeaderBoardViewController>();
        board->setTitleOfLeaderBoard("GUITAR RANK");
        board->setIsSongLeaderBoard(false);
        board->setInstrument(0);
        world->show(board, "LeaderBoard");
        return board;
    }
    // The lobby again on its port, as the fixture made it.
    bool restartLobby(uint16_t port)
    {
        lobbyServer = std::make_unique<zqtest::LobbyServer>();
        lobby().setEncrypted(true);
        lobby().setTicketOpener([this](const uint8_t* ticket, uint8_t* key, uint64_t* user) {
            zqtest::authwire::Ticket t;
            if (!auth().openLobbyTicket(ticket, &t))
                return false;
            std::memcpy(key, t.lobbyKey, 24);
            *user = zqAuthUtility::getUserID(t.userName.c_str());
            return true;
        });
        nameRowsByAccount();
        return lobby().start(port);
    }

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

TEST_F(NameAgainstServers, ABoardAroundThePlayerAndTheLobbyStoppedUnderIt)
{
    account().mAnonymousAccount = false;
    seedBoard();
    ASSERT_TRUE(goOnline());
    ASSERT_TRUE(connect());
    auto board = openGuitarRanks();
    ASSERT_TRUE(until([&] { return !board->entries().empty(); }));
    // Ten rows around the player (13th): ranks 8 to 17, its own row the sixth, named by account.
    ASSERT_EQ(board->entries().size(), 10u);
    EXPECT_EQ(board->entryAt(0)->rank, 8);
    EXPECT_EQ(board->entryAt(9)->rank, 17);
    EXPECT_EQ(board->entryAt(5)->name, onlinetest::kName);
    EXPECT_EQ(board->entryAt(4)->name, "player5011"); // a row without an account keeps its ID name
    EXPECT_EQ(board->totalEntriesQueried(), 25);
    EXPECT_TRUE(board->showFooter());
    world->navigation->popViewController(false);
    world->passes(2);
    board.reset();

    // The lobby stops: the board's read never comes, the spinner stays, back leaves.
    const uint16_t port = lobby().getPort();
    lobbyServer.reset();
    ASSERT_TRUE(until([this] { return !manager->mConnected.load(); }));
    board = openGuitarRanks();
    for (int i = 0; i < 300; ++i)
        step();
    EXPECT_TRUE(board->entries().empty());
    EXPECT_TRUE(board->activityIndicatorView()->isAnimating());
    EXPECT_TRUE(board->tableView()->isHidden());
    board->back();
    world->passSeconds(2);
    EXPECT_EQ(world->stack(), std::vector<std::string>{"ViewController"});
    board.reset();

    // Back on its port and logged in again: the board reads once more.
    ASSERT_TRUE(restartLobby(port));
    seedBoard();
    ASSERT_TRUE(until([this] { return manager->state() == 0; }));
    if (!manager->mOnline.load())
    {
        ASSERT_TRUE(goOnline());
    }
    ASSERT_TRUE(connect());
    board = openGuitarRanks();
    ASSERT_TRUE(until([&] { return !board->entries().empty(); }));
    EXPECT_EQ(board->entries().size(), 10u);
    EXPECT_FALSE(board->activityIndicatorView()->isAnimating());
}

} // namespace
} // namespace Vyx::Online
