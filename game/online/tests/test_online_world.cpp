// The online world's objects of the mail and the survey: the inbox lives with the world (the
// save store's hooks reach it there), and a survey withdrawal an earlier run owes is taken up
// when the world is made and let go with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/files/kqPathSeam.h"
#include "game/core/GameServices.h"
#include "game/online/GameOnlineLayer.h"
#include "game/online/InboxManager.h"
#include "game/online/MediaTrack.h"
#include "game/online/tests/support_online.h"

using namespace Vyx::Game;
namespace fs = std::filesystem;

namespace {

struct OnlineWorldTest : ::testing::Test
{
    void SetUp() override
    {
        Vyx::Core::kqSetFileAppFolder(app.path.c_str());
        fs::create_directories(documents());
        settings.active = true;
        settings.credentials.keyFolder = app.path + "/keys";
    }
    void TearDown() override
    {
        resetGameServices();
        Vyx::Core::kqSetFileAppFolder(nullptr);
    }
    std::string documents() const { return app.path + "/Documents"; }

    onlinetest::TempFolder app;
    GameOnlineLayer::Settings settings;
};

} // namespace

TEST_F(OnlineWorldTest, TheInboxLivesWithTheWorld)
{
    GameOnlineLayer layer(settings);
    layer.startCore();
    ASSERT_EQ(InboxManager::instance(), nullptr);
    layer.createWorldObjects();
    InboxManager* inbox = InboxManager::instance();
    ASSERT_NE(inbox, nullptr);
    // The save store's load and save.
    inbox->addMailData(7, true, 2);
    const std::vector<InboxManager::SavedMail> saved = inbox->mailData();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].mailID, 7u);
    EXPECT_TRUE(saved[0].wasRead);
    EXPECT_EQ(saved[0].linkClickCount, 2);
    EXPECT_EQ(MediaTrack::withdrawalsOwed(), 0u) << "none owed";
    layer.releaseWorldObjects();
    EXPECT_EQ(InboxManager::instance(), nullptr);
    layer.stopCore();
}

TEST_F(OnlineWorldTest, AnOwedWithdrawalIsTakenUpWithTheWorld)
{
    std::ofstream(documents() + "/" + MediaTrack::kRemovalMark) << "../../Documents/mediaTrackInfo.txt\n";
    GameOnlineLayer layer(settings);
    layer.startCore();
    layer.createWorldObjects();
    EXPECT_EQ(MediaTrack::withdrawalsOwed(), 1u);
    layer.releaseWorldObjects();
    EXPECT_EQ(MediaTrack::withdrawalsOwed(), 0u);
    // Still owed: the next run asks again.
    EXPECT_TRUE(fs::exists(documents() + "/" + MediaTrack::kRemovalMark));
    layer.stopCore();
}
