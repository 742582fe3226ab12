/*
 * Checks that the online form reached through PlayOnline::current() reports the connection
 * manager's state and the friend monitor's brag outcomes. The fixture installs its form after the
 * base fixture is set up, and each of its tests then drives the connection and reads the result
 * back through the form. The last test uses neither the fixture nor the installed form, to see the
 * answers given with nothing behind them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "game/online/tests/support_connection.h"
#include "interface/online/GamePlayOnline.h"

namespace Vyx::Online {
namespace {

struct GamePlayOnlineTest : onlinetest::ConnectionFixture
{
    void SetUp() override
    {
        onlinetest::ConnectionFixture::SetUp();
        Play::PlayOnline::install(form);
    }
    void TearDown() override
    {
        // Uninstalled before the base is torn down, so the current form is not this one while the
        // connection goes away.
        Play::PlayOnline::install(nullptr);
        onlinetest::ConnectionFixture::TearDown();
    }
    std::shared_ptr<GamePlayOnline> form = std::make_shared<GamePlayOnline>();
};

TEST_F(GamePlayOnlineTest, ConnectionAndPhaseAreTheManagers)
{
    Play::PlayOnline& online = Play::PlayOnline::current();
    EXPECT_FALSE(online.connected());
    EXPECT_EQ(online.connectionPhase(), 0);
    ASSERT_TRUE(goOnline());
    ASSERT_TRUE(manager->login());
    std::vector<int32_t> phases;
    ASSERT_TRUE(runUntil([&] {
        // Notes the phase only when it differs from the last one noted, and before the connected
        // check, so the final pass is recorded too.
        if (phases.empty() || phases.back() != online.connectionPhase())
            phases.push_back(online.connectionPhase());
        return online.connected();
    }));
    EXPECT_NE(std::find(phases.begin(), phases.end(), Play::PlayOnline::kPhaseAuthenticating), phases.end());
    EXPECT_NE(std::find(phases.begin(), phases.end(), Play::PlayOnline::kPhaseConnectingLobby), phases.end());
    EXPECT_EQ(online.connectionPhase(), 0);
    manager->goOffline();
    EXPECT_FALSE(online.connected());
}

TEST_F(GamePlayOnlineTest, BragOutcomeIsTheFriendMonitors)
{
    // Offline nothing is sent; connected, the friend monitor's own outcome of the same brag.
    std::vector<Game::BragOutcome> outcomes;
    Play::PlayOnline::current().shareBrag(Play::PlayOnline::kBragHighScore, {"song", "100"},
                                          [&](Game::BragOutcome o) { outcomes.push_back(o); });
    ASSERT_TRUE(goOnline() && connect());
    Play::PlayOnline::current().shareBrag(Play::PlayOnline::kBragHighScore, {"song", "100"},
                                          [&](Game::BragOutcome o) { outcomes.push_back(o); });
    std::vector<std::string> args{"song", "100"};
    Game::FriendMonitor::instance()->brag(Play::PlayOnline::kBragHighScore, &args,
                                          [&](Game::BragOutcome o) { outcomes.push_back(o); });
    // The last two outcomes are counted straight after their calls, so the callbacks must have run
    // by then. The count also guards the indexing below.
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0], Game::BragOutcome::NothingSent);
    EXPECT_EQ(outcomes[1], outcomes[2]);
}

TEST(GamePlayOnline, WithoutManagerOrSessionIsOfflineAndLoggedOut)
{
    GamePlayOnline online;
    EXPECT_FALSE(online.connected());
    EXPECT_EQ(online.connectionPhase(), 0);
    EXPECT_FALSE(online.facebookConnected());
}

} // namespace
} // namespace Vyx::Online
