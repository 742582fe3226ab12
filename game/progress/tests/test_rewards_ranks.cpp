// Rewards granted and locked, the reward manager's loading, rock ranks reached with
// experience, and the experience of a completed song.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/data/SystemData.h"
#include "game/progress/ProgressServices.h"
#include "game/progress/tests/support_challenges.h"

using namespace Vyx::Game::Progress;
using namespace Vyx::Game::Data;

namespace {

struct Rewards : ProgressTest::Trees
{
    void TearDown() override
    {
        RockRankManager::destroyInstance();
        RewardManager::destroyInstance();
        ProgressTest::Trees::TearDown();
    }
    // Guitar ranks at the given requirements (numbered from 1 unless given), each granting
    // the named reward; bass has one rank at 0.
    void writeRanks(const std::vector<int32_t>& xp, const char* reward, std::vector<int32_t> numbers = {})
    {
        std::string guitar, ranks;
        for (size_t i = 0; i < xp.size(); ++i)
        {
            std::string n = std::to_string(i);
            guitar += "<listitem ref=\"this.g" + n + "\"/>";
            int32_t number = numbers.empty() ? int32_t(i) + 1 : numbers[i];
            ranks += "<object refname=\"g" + n + "\" type=\"RockRank\"><var name=\"_xpRequired\" value=\"" +
                     std::to_string(xp[i]) + "\"/><var name=\"_number\" value=\"" + std::to_string(number) +
                     "\"/><var name=\"_rewards\" ref=\"this.r" + n + "\"/></object><object refname=\"r" + n +
                     "\" type=\"RewardList\" count=\"1\"><listitem value=\"RewardData." + reward + "\"/></object>";
        }
        write("Kqx/RockRanks.kqx",
              "<kqx><object refname=\"ranks\" type=\"RockRankInstrumentLists\" root=\"true\"><var name=\"_list\">"
              "<arrayitem ref=\"this.guitar\"/><arrayitem ref=\"this.bass\"/></var></object>"
              "<object refname=\"guitar\" type=\"RockRankList\" count=\"" + std::to_string(xp.size()) + "\">" + guitar +
              "</object><object refname=\"bass\" type=\"RockRankList\" count=\"1\"><listitem ref=\"this.b0\"/></object>"
              "<object refname=\"b0\" type=\"RockRank\"><var name=\"_xpRequired\" value=\"0\"/>"
              "<var name=\"_number\" value=\"1\"/></object>" + ranks + "</kqx>");
    }
    void writeRewards()
    {
        write("Kqx/RewardData.kqx",
              "<kqx><object refname=\"bass_one\" type=\"StatReward\" root=\"true\">"
              "<var name=\"_rewardStat\" value=\"STAT_bassSkill\"/><var name=\"_statAmount\" value=\"1\"/>"
              "<var name=\"_name\" value=\"One bass\"/></object>"
              "<object refname=\"guitar_lots\" type=\"StatReward\" root=\"true\">"
              "<var name=\"_rewardStat\" value=\"STAT_guitarSkill\"/><var name=\"_statAmount\" value=\"1000\"/></object>"
              "<object refname=\"asset\" type=\"AssetReward\" root=\"true\"><var name=\"_asset\" ref=\"this.hat\"/></object>"
              "<object refname=\"hat\" type=\"UnlockableAsset\"/>"
              "<object refname=\"empty\" type=\"AssetReward\" root=\"true\"/>"
              "<object refname=\"odd\" type=\"StatReward\" root=\"true\">"
              "<var name=\"_rewardStat\" value=\"7\"/><var name=\"_statAmount\" value=\"50\"/></object></kqx>");
    }
    static Reward* reward(const char* name) { return RewardManager::getInstance().findReward(name); }
    static std::vector<int32_t> numbers(const std::vector<RockRank*>& ranks)
    {
        std::vector<int32_t> out;
        for (RockRank* r : ranks)
            out.push_back(r->_number);
        return out;
    }
};

TEST_F(Rewards, GrantRulesByKind)
{
    writeRewards();
    RewardManager& m = RewardManager::getInstance();
    ASSERT_EQ(m.getRewards().size(), 5u);
    // A stat without a name in the tuning tables is named by its amount alone.
    EXPECT_STREQ(m.getRewards()[4]->getName(), "50");
    EXPECT_FALSE(grantReward(m.getRewards()[4], nullptr));
    // The data's name is kept; a stat reward without one is named from its amount.
    EXPECT_STREQ(m.getRewards()[0]->getName(), "One bass");
    EXPECT_EQ(std::string(m.getRewards()[1]->getName()).rfind("1000", 0), 0u);
    auto* asset = static_cast<AssetReward*>(m.getRewards()[2]);
    ASSERT_NE(asset->_asset, nullptr);
    EXPECT_EQ(asset->_asset->_reward, asset);

    ChallengeDesc* first = challenge(nullptr);
    ChallengeDesc* second = challenge(nullptr);
    auto* firstName = make<LocalizedString>();
    firstName->_value = "First";
    first->_name.setObject(firstName);
    auto* secondName = make<LocalizedString>();
    secondName->_value = "Second";
    second->_name.setObject(secondName);

    EXPECT_TRUE(grantReward(asset, first));
    EXPECT_STREQ(asset->_earnedByEventName.c_str(), "First");
    // Already unlocked: the earning event stays the first.
    EXPECT_TRUE(grantReward(asset, second));
    EXPECT_STREQ(asset->_earnedByEventName.c_str(), "First");
    // An asset reward without its asset has nothing to unlock.
    EXPECT_FALSE(grantReward(m.getRewards()[3], first));
    EXPECT_FALSE(m.getRewards()[3]->_unlocked);
    lockReward(asset);
    EXPECT_FALSE(asset->_unlocked);
    EXPECT_EQ(asset->_earnedByEventName.c_str() ? *asset->_earnedByEventName.c_str() : '\0', '\0');

    // A stat reward adds its amount each time; a stat outside the enumeration adds nothing.
    RockRankManager& ranks = RockRankManager::getInstance();
    EXPECT_TRUE(grantReward(m.getRewards()[0], first));
    EXPECT_TRUE(grantReward(m.getRewards()[0], first));
    EXPECT_EQ(ranks.getExperience(1), 2);
    auto* odd = make<StatReward>();
    odd->_rewardStat = Stat(7);
    odd->_statAmount = 50;
    odd->_rewardStatFunction.function = &RockRankManager::addStatExperience;
    EXPECT_FALSE(grantReward(odd, first));
    EXPECT_EQ(ranks.getExperience(0) + ranks.getExperience(1), 2);

    // The debug unlock grants every stat reward once per call.
    m.unlockAll();
    m.unlockAll();
    EXPECT_EQ(ranks.getExperience(1), 4);
    EXPECT_EQ(ranks.getExperience(0), 2000);
    EXPECT_TRUE(asset->_unlocked);
    m.lockAll();
    for (Reward* r : m.getRewards())
        EXPECT_FALSE(r->_unlocked) << r->getName();
}

TEST_F(Rewards, RanksReachedByExperience)
{
    writeRewards();
    struct Case
    {
        const char* what;
        std::vector<int32_t> xp;
        std::vector<int32_t> additions;
        std::vector<int32_t> reached; // rank numbers, in order
        int32_t index, bassXp;
    } cases[] = {
        {"three thresholds in one addition", {0, 100, 200, 300, 1000}, {350}, {2, 3, 4}, 3, 3},
        {"one at a time", {0, 100, 200}, {100, 50, 50}, {2, 3}, 2, 2},
        {"short of the next", {0, 100}, {99}, {}, 0, 0},
        {"beyond the last changes only experience", {0, 100}, {100, 5000}, {2}, 1, 1},
        {"a table of one rank", {0}, {10}, {}, 0, 0},
    };
    for (const Case& c : cases)
    {
        RockRankManager::destroyInstance();
        RewardManager::destroyInstance();
        writeRanks(c.xp, "bass_one");
        RewardManager::getInstance();
        RockRankManager& m = RockRankManager::getInstance();
        int32_t total = 0;
        for (int32_t a : c.additions)
            m.addExperience(0, a), total += a;
        EXPECT_EQ(numbers(m.getNewRanks(0)), c.reached) << c.what;
        EXPECT_EQ(m.getRankIndex(0), c.index) << c.what;
        EXPECT_EQ(m.getExperience(0), total) << c.what;
        // Each rank's reward (one bass experience) granted once per rank reached.
        EXPECT_EQ(m.getExperience(1), c.bassXp) << c.what;
        EXPECT_EQ(m.countNewRanks(), int32_t(c.reached.size())) << c.what;
        // Read back from the save store, the same rank, nothing granted, nothing new.
        m.clearNewRanks();
        EXPECT_EQ(m.setExperience(0, total), c.index) << c.what;
        EXPECT_EQ(m.countNewRanks(), 0) << c.what;
        EXPECT_EQ(m.getExperience(1), c.bassXp) << c.what;
    }
}

TEST_F(Rewards, GrantedExperienceReachesFurtherRanksOnce)
{
    // Every guitar rank grants 1000 guitar experience: one addition reaches them all, each once.
    writeRewards();
    writeRanks({0, 100, 1100, 2100, 9000}, "guitar_lots");
    RewardManager::getInstance();
    RockRankManager& m = RockRankManager::getInstance();
    m.addExperience(0, 100);
    EXPECT_EQ(numbers(m.getNewRanks(0)), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(m.getExperience(0), 3100);
    EXPECT_EQ(m.getRankIndex(0), 3);
}

TEST_F(Rewards, RankQueriesStayInTheTables)
{
    writeRewards();
    // Numbers that are not positions: the index is the position found.
    writeRanks({50, 100, 200}, "bass_one", {7, 7, 9});
    RewardManager::getInstance();
    RockRankManager& m = RockRankManager::getInstance();
    struct Case { int32_t instrument, xp, index; int32_t found; } cases[] = {
        {0, 10, 0, -1}, {0, 50, 0, 7}, {0, 150, 1, 7}, {0, 999, 2, 9}, {1, 0, 0, 1}, {2, 500, 0, -1}, {-1, 5, 0, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(m.setExperience(c.instrument, c.xp), c.index) << c.instrument << " " << c.xp;
        RockRank* found = m.findRankForExperience(c.instrument, c.xp);
        EXPECT_EQ(found ? found->_number : -1, c.found) << c.instrument << " " << c.xp;
    }
    EXPECT_EQ(m.getRockRank(0, 3), nullptr);
    EXPECT_EQ(m.getRockRank(0, -1), nullptr);
    EXPECT_EQ(m.getRockRank(2, 0), nullptr);
    m.addExperience(5, 100); // no such instrument: nothing
    EXPECT_EQ(m.countNewRanks(), 0);

    m.setExperience(0, 0);
    m.maxOutRanks();
    EXPECT_EQ(m.getExperience(0), 200);
    EXPECT_EQ(m.getRankIndex(0), 2);
    EXPECT_TRUE(reward("One bass")->_unlocked);
    m.resetRanks();
    EXPECT_EQ(m.getExperience(0), 0);
    EXPECT_EQ(m.getRankIndex(0), 0);
    EXPECT_EQ(m.countNewRanks(), 0);
    EXPECT_FALSE(reward("One bass")->_unlocked);
}

TEST_F(Rewards, MissingRankTablesGiveEmptyOnes)
{
    writeRewards();
    write("Kqx/RockRanks.kqx", "<kqx><object refname=\"lonely\" type=\"RockRank\" root=\"true\"/></kqx>");
    RockRankManager& m = RockRankManager::getInstance();
    EXPECT_EQ(m.getRankCount(0), 0);
    m.addExperience(0, 500);
    EXPECT_EQ(m.getExperience(0), 500);
    EXPECT_EQ(m.setExperience(0, 500), 0);
    EXPECT_EQ(m.getCurrentRank(0), nullptr);
    m.maxOutRanks();
    EXPECT_EQ(m.countNewRanks(), 0);
}

TEST_F(Rewards, EventsFollowLoadsAndUnloads)
{
    writeRewards();
    writeRanks({0, 100}, "bass_one");
    RewardManager& rewards = RewardManager::getInstance();
    RockRankManager& ranks = RockRankManager::getInstance();
    Reward* bass = reward("One bass");
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(bass->_events._count, 2u);
    // Ranks unloaded before rewards (the world's shut-down): the rewards hold no rank.
    ranks.unload();
    EXPECT_EQ(bass->_events._count, 0u);
    ranks.load();
    EXPECT_EQ(bass->_events._count, 2u);
    // The pack-change order: rewards first, then ranks find no rewards to touch.
    rewards.unload();
    EXPECT_TRUE(rewards.getRewards().empty());
    ranks.unload();
    rewards.load();
    ranks.load();
    EXPECT_EQ(reward("One bass")->_events._count, 2u);
}

TEST_F(Rewards, SongExperience)
{
    auto* tuning = make<SystemData>();
    tuning->_songCompletionMultipliers[0] = 1.0f;
    tuning->_songCompletionMultipliers[1] = 1.5f;
    tuning->_songCompletionMultipliers[2] = 2.0f;
    tuning->_songCompletionMultipliers[3] = 3.0f;
    tuning->_songCompletionStatDecay = 0.9f;
    struct Case { int32_t hits, difficulty, n, xp; } cases[] = {
        {100, 0, 1, 90},   // the first completion already decays once
        {100, 0, 2, 80},   // 0.9f squared in single precision is just under 0.81
        {101, 0, 1, 90},   // 90.9: one truncation of the whole product
        {3, 1, 1, 4},      // 4.05
        {0, 3, 1, 0},
        {250, 3, 0, 750},
        {100, 4, 1, 0},    // no such difficulty
        {100, -1, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(songExperience(*tuning, c.hits, c.difficulty, c.n), c.xp) << c.hits << " " << c.difficulty << " " << c.n;
}

} // namespace
