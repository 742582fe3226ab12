// The shell's calls into the online layer, against the in-process auth and lobby servers.
#include <gtest/gtest.h>

#include "game/online/OrbweaveStatsTasks.h"
#include "game/online/tests/support_connection.h"
#include "game/progress/RockRanks.h"
#include "interface/shell/ShellUtilities.h"

using namespace Vyx::Game;
using Vyx::Shell::uploadRockRankExperience;

namespace {

struct RockRankUpload : onlinetest::ConnectionFixture
{
    void TearDown() override
    {
        Progress::RockRankManager::destroyInstance();
        ConnectionFixture::TearDown();
    }
};

} // namespace

// The experience (not the rank) on each instrument's board, under the player.
TEST_F(RockRankUpload, TheExperienceGoesToTheInstrumentsBoard)
{
    ASSERT_TRUE(manager->start() && runUntil([this] { return manager->mOnline.load(); }));
    ASSERT_TRUE(connect());
    Progress::RockRankManager& ranks = Progress::RockRankManager::getInstance();
    ranks.setExperience(0, 2500);
    ranks.setExperience(1, 9000);
    const uint32_t guitar = uploadRockRankExperience(0), bass = uploadRockRankExperience(1);
    ASSERT_NE(guitar, 0u);
    ASSERT_NE(bass, 0u);
    const uint64_t me = zqAuthUtility::getUserID(onlinetest::kName);
    ASSERT_TRUE(runUntil([&] { return lobby().boards()[1].count(me) && lobby().boards()[8].count(me); }));
    EXPECT_EQ(lobby().boards()[1][me].rating, 2500);
    EXPECT_EQ(lobby().boards()[8][me].rating, 9000);
}

// Offline the starter refuses (and releases the row); another instrument queues nothing.
TEST_F(RockRankUpload, NothingIsQueuedOfflineOrForAnotherInstrument)
{
    EXPECT_EQ(uploadRockRankExperience(0), 0u);
    ASSERT_TRUE(manager->start() && runUntil([this] { return manager->mOnline.load(); }));
    ASSERT_TRUE(connect());
    for (int32_t instrument : {-1, 2})
        EXPECT_EQ(uploadRockRankExperience(instrument), 0u) << instrument;
    EXPECT_FALSE(Vyx::Shell::isStoreDownloadInProgress());
}
