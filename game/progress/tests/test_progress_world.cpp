// A headless song on the sample content with the world's progress services: the profile,
// the challenges, the experience and the rewards after it, and a content-pack change in the
// world's order that relinks every reward to its challenges and ranks.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "game/core/GameServices.h"
#include "game/play/HeadlessRunner.h"
#include "game/play/SongResult.h"
#include "game/progress/ProgressServices.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Progress;

namespace {

std::map<std::string, uint32_t> eventCounts()
{
    std::map<std::string, uint32_t> counts;
    if (RewardManager* m = RewardManager::getInstanceIfCreated())
        for (Data::Reward* r : m->getRewards())
            counts[r->getName()] = r->_events._count;
    return counts;
}

} // namespace

TEST(ProgressWorld, ASongAwardsExperienceAndRewardsThenPacksReloadInOrder)
{
    HeadlessOptions options;
    options.dataFolder = VQ_SAMPLE_DATA;
    options.autoplay = true;
    options.gameSound = false;
    options.difficulty = 2; // the sample "first" challenge asks for Open Strings on Hard
    bool checked = false;
    options.onFrame = [&](int64_t frame) {
        if (frame != -1)
            return;
        auto* service = dynamic_cast<PlayerProgressGameService*>(gameServices().progress);
        ASSERT_NE(service, nullptr);
        ASSERT_NE(service->get(), nullptr);
        PlayerProgress& p = *service->get();
        RockRankManager* ranks = RockRankManager::getInstanceIfCreated();
        ASSERT_NE(ranks, nullptr);
        ASSERT_NE(RewardManager::getInstanceIfCreated(), nullptr);

        EXPECT_EQ(p.getSongsCompletedOnInstrument(0), 1);
        EXPECT_STREQ(p.record().lastSongName, "Open Strings");
        // The song's award plus the guitar experience of whatever it earned: the challenges
        // completed in it and the ranks reached.
        int32_t expected = SongResult::get().experienceEarned;
        auto statAmount = [&](const Data::RewardEvent* event) {
            forEachReward(event, [&](Data::Reward* r) {
                if (auto* stat = dynamic_cast<Data::StatReward*>(r); stat && stat->_rewardStat == Data::STAT_guitarSkill)
                    expected += stat->_statAmount;
            });
        };
        EXPECT_GT(expected, 0);
        EXPECT_GE(p.tracker().countChallenges(true), 6);
        EXPECT_EQ(p.record().notesHit, SongResult::get().notesHit);
        EXPECT_FALSE(p.tracker().completedThisSong().empty());
        for (Data::ChallengeDesc* c : p.tracker().completedThisSong())
            statAmount(c);
        for (Data::RockRank* r : ranks->getNewRanks(0))
            statAmount(r);
        EXPECT_EQ(ranks->getExperience(0), expected);

        // The content-pack change, in its order.
        const auto before = eventCounts();
        const int32_t challenges = p.tracker().countChallenges(true);
        EXPECT_GT(before.at("Guitar skill +100"), 6u); // the six ranks and the challenges naming it
        GameServices& s = gameServices();
        s.challenges->unloadChallenges();
        s.rewards->unload();
        s.ranks->unload();
        EXPECT_TRUE(eventCounts().empty());
        EXPECT_EQ(p.tracker().countChallenges(true), 0);
        s.rewards->load();
        s.challenges->reloadChallenges();
        s.ranks->load();
        EXPECT_EQ(eventCounts(), before);
        EXPECT_EQ(p.tracker().countChallenges(true), challenges);
        // The ranks start again from the save store's values.
        EXPECT_EQ(ranks->getExperience(0), 0);
        EXPECT_EQ(ranks->setExperience(0, expected), ranks->findRankForExperience(0, expected)->_number - 1);
        checked = true;
    };
    FILE* sink = std::fopen("/dev/null", "w");
    HeadlessResult result;
    int status = runHeadlessSong(options, sink, stderr, &result);
    std::fclose(sink);
    resetGameServices();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(result.completed);
    EXPECT_TRUE(checked);
    // The world released them at its shut-down.
    EXPECT_EQ(RockRankManager::getInstanceIfCreated(), nullptr);
    EXPECT_EQ(RewardManager::getInstanceIfCreated(), nullptr);
}
