/*
 * Tests the challenge records in memory and through a data file: default values, the weights that
 * measure progress, rewards, and the ChallengeTree functions that check and summarise a
 * challenge's conditions. Loaded challenges go through collect, which leaves out those that cannot
 * be walked, and then through attach, which fills in the summary flags and the parent and
 * challenge links that the tests read. Records built by hand have plain pointer members, so a test
 * adds a reference whenever it stores one record in another. The later tests build graphs that are
 * wide in paths or deep in levels to hold the walks to their limits.
 */
#include <gtest/gtest.h>

#include "engine/core/object/kqObjectVector.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/data/ChallengeData.h"
#include "game/data/SystemData.h"
#include "support_data_folder.h"

using namespace Vyx::Game::Data;

namespace {
// Keeps the references of the records a test makes, so that a failed assertion, which leaves the
// test early, still gets them released.
struct Challenges : GameDataFolder
{
    // The reference belongs to the fixture: a test must not release the object, and must call
    // addRef before it assigns it to another record's member.
    template <class T> T* make()
    {
        T* object = T::instantiateFromPool(nullptr);
        made.push_back(object);
        return object;
    }
    // The records go before the base TearDown, which unregisters the Core they were made under.
    void TearDown() override
    {
        for (Vyx::Core::kqObject* o : made)
            o->release();
        GameDataFolder::TearDown();
    }
    std::vector<Vyx::Core::kqObject*> made;
};

template <class T> void setCounts(T* c, int32_t current, int32_t target);
} // namespace

TEST_F(Challenges, NewRecordsCarryTheirDefaults)
{
    auto* desc = make<ChallengeDesc>();
    EXPECT_TRUE(desc->_canBeSuggested);
    EXPECT_EQ(desc->_leaderBoard, -1);
    EXPECT_STREQ(desc->getName(), "");
    // An instrument condition starts with no instrument chosen, while the counting conditions
    // below start by accepting any.
    EXPECT_EQ(make<ChallengeComponentInstrument>()->_instrument, INSTRUMENT_Unknown);
    EXPECT_EQ(make<ChallengeComponentSongNotesHit>()->_instrument, INSTRUMENT_Any);
    EXPECT_EQ(make<ChallengeComponentHighScoreTotalAchieved>()->_instrument, INSTRUMENT_Any);
    EXPECT_EQ(make<LeaderBoard>()->_id, -1);
    EXPECT_STREQ(make<StatReward>()->getDescription(), "");
    EXPECT_STREQ(make<AssetReward>()->getIcon(), ""); // no asset: nothing to name
}

TEST_F(Challenges, LeafWeightsComeFromTheirCounts)
{
    auto* points = make<ChallengeComponentPointCounter>();
    points->_numPoints = 250, points->_targetPoints = 1000;
    auto* total = make<ChallengeComponentHighScoreTotalAchieved>();
    total->_currentScore = 40, total->_targetScore = 5000;
    auto* earned = make<ChallengeComponentStarPowerEarned>();
    earned->_earnedSP = 0.75f, earned->_targetSP = 0.5f;
    auto* streak = make<ChallengeComponentNoteStreak>();
    // A streak has no count to show: its current weight is 0 until it is completed and then jumps
    // to the full weight, here 3.
    streak->_weight = 3.0f;
    auto* past = make<ChallengeComponentSongsCompleted>();
    // Seven of five: the current weight is not held down to the total, so a caller can see more
    // than 100 percent.
    past->_numCompleted = 7, past->_targetCompleted = 5;
    struct Case { ChallengeComponentBase* c; float current, totalWeight; } cases[] = {
        {points, 250.0f, 1000.0f}, {total, 40.0f, 5000.0f}, // the target, not the current score
        {earned, 0.75f, 0.5f},     {streak, 0.0f, 3.0f},     {past, 7.0f, 5.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(c.c->getCurrWeight(), c.current) << c.c->getMeta()->getName();
        EXPECT_FLOAT_EQ(c.c->getTotalWeight(), c.totalWeight) << c.c->getMeta()->getName();
    }
    streak->_completed = true;
    EXPECT_FLOAT_EQ(streak->getCurrWeight(), 3.0f);
}

TEST_F(Challenges, RewardsLockAndUnlock)
{
    auto* reward = make<StatReward>();
    reward->_rewardStat = STAT_bassSkill;
    reward->_statAmount = 30;
    // Static, so that the lambda can write to them without a capture.
    static int32_t called = 0, amount = 0;
    setStatRewardFunction(STAT_bassSkill, [](int32_t stat, int32_t a) { called = stat, amount = a; });
    auto* rank = make<RockRank>();
    auto* title = make<LocalizedString>();
    title->_value = Vyx::Core::kqStringRef("Opener");
    rank->_title = title;
    // The rank's own share of the title; the fixture releases the one from make.
    title->addRef();
    // Unlocking does three things, checked in turn: it sets the flag, it stores the rank's title
    // as the event that earned the reward, and it calls the function set for the stat with the
    // stat and its amount, 30.
    EXPECT_TRUE(reward->unlock(rank));
    EXPECT_TRUE(reward->_unlocked);
    EXPECT_STREQ(reward->_earnedByEventName.c_str(), "Opener");
    EXPECT_EQ(called, STAT_bassSkill);
    EXPECT_EQ(amount, 30);
    reward->lock();
    EXPECT_FALSE(reward->_unlocked);
    // Locking clears the name to null and not to an empty string.
    EXPECT_EQ(reward->_earnedByEventName.c_str(), nullptr);
    // The function is set per stat and not per reward, so it is taken out again before other tests
    // run.
    setStatRewardFunction(STAT_bassSkill, nullptr);
    // A stat outside the enumeration names no display name and calls nothing.
    reward->_rewardStat = Stat(7);
    EXPECT_FALSE(reward->bindFunction());
    EXPECT_EQ(reward->getStatName(SystemDataManager::get()->getData()), nullptr);
    reward->_rewardStat = STAT_guitarSkill;
    // Addresses are compared: the first stat gives the first entry of the system data's names, not
    // a copy of it.
    EXPECT_EQ(reward->getStatName(SystemDataManager::get()->getData()), &SystemDataManager::get()->getData()->_statNames[0]);
}

TEST_F(Challenges, TreesAreSummarisedAndCyclesRefused)
{
    // Three listed challenges. The plain one nests an Or list over a song condition, a points
    // counter and a tiered list. loopA closes a cycle across challenges: loopA, needB, loopB,
    // needA and back to loopA. The last has a list that is its own child.
    write("Kqx/ChallengeData.kqx", R"(<kqx>
	<object refname="list" type="ChallengeDescList" root="true" count="3">
		<listitem ref="this.plain"/>
		<listitem ref="this.loopA"/>
		<listitem ref="this.selfish"/>
	</object>
	<object refname="plain" type="ChallengeDesc">
		<var name="_component" ref="this.or"/>
	</object>
	<object refname="or" type="ChallengeComponentListOr">
		<var name="_children" count="3">
			<vectoritem ref="this.song"/>
			<vectoritem ref="this.points"/>
			<vectoritem ref="this.tiers"/>
		</var>
	</object>
	<object refname="song" type="ChallengeComponentSongCurrentlyPlaying"/>
	<object refname="points" type="ChallengeComponentPointCounter">
		<var name="_targetPoints" value="1000"/>
		<var name="_numPoints" value="400"/>
	</object>
	<object refname="tiers" type="ChallengeComponentListAndSyncTiered">
		<var name="_children" count="1">
			<vectoritem ref="this.difficulty"/>
		</var>
	</object>
	<object refname="difficulty" type="ChallengeComponentDifficulty">
		<var name="_weight" value="2"/>
	</object>
	<object refname="loopA" type="ChallengeDesc">
		<var name="_component" ref="this.needB"/>
	</object>
	<object refname="needB" type="ChallengeComponentChallengeCompleted">
		<var name="_challengeToComplete" ref="this.loopB"/>
	</object>
	<object refname="loopB" type="ChallengeDesc">
		<var name="_component" ref="this.needA"/>
	</object>
	<object refname="needA" type="ChallengeComponentChallengeCompleted">
		<var name="_challengeToComplete" ref="this.loopA"/>
	</object>
	<object refname="selfish" type="ChallengeDesc">
		<var name="_component" ref="this.nest"/>
	</object>
	<object refname="nest" type="ChallengeComponentListAndAsync">
		<var name="_children" count="1">
			<vectoritem ref="this.nest"/>
		</var>
	</object>
</kqx>
)");
    Vyx::Core::kqObjectDirectory* d =
        Vyx::Game::FileSystem::getInstance().loadFile("Kqx/ChallengeData.kqx", nullptr, Vyx::Game::FileSystem::kPlain);
    ASSERT_NE(d, nullptr);
    std::vector<std::string> refused;
    // The kept challenges come with a reference each, which the caller releases below. The refused
    // list gets one reason for each tree left out, here those of loopA and selfish; loopB is only
    // reached through loopA and adds none.
    std::vector<ChallengeDesc*> kept = ChallengeTree::collect(d, &refused);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(refused.size(), 2u);
    ChallengeDesc* plain = kept[0];
    ChallengeTree::attach(plain);
    EXPECT_TRUE(plain->_hasSongComponent);
    // The difficulty condition sits two lists down, so the flags come from the whole tree and not
    // just from the top component's children.
    EXPECT_TRUE(plain->_hasDifficultyRequirement);
    EXPECT_TRUE(plain->_isTieredChallenge);
    EXPECT_FALSE(plain->_hasInstrumentRequirement);
    // The Or list answers for its heaviest child: the points counter.
    EXPECT_FLOAT_EQ(plain->_component->getTotalWeight(), 1000.0f);
    // The current weight is that of the same child that gave the total, 400 of 1000. The weights
    // are not added up, or the difficulty's 2 would show in the total.
    EXPECT_FLOAT_EQ(plain->_component->getCurrWeight(), 400.0f);
    // Child 1 is the points counter, in the file's order.
    auto* list = static_cast<ChallengeComponentListBase*>(plain->_component);
    EXPECT_EQ(list->getChild(1)->_parent, plain->_component);
    EXPECT_EQ(list->getChild(1)->_challenge, plain);
    for (ChallengeDesc* c : kept)
        c->release();
    // The refused trees had their closing links cut, so the file's objects all go.
    d->release();
    EXPECT_TRUE(Vyx::Game::FileSystem::getInstance().unloadFile("Kqx/ChallengeData.kqx"));
}

// Challenges that each complete the next one twice: the walks visit every challenge once,
// however many paths lead to it (a pack could otherwise stall the load for ever).
TEST_F(Challenges, SharedChallengesAreWalkedOnce)
{
    // Two links per level over 63 steps make 2 to the power of 63 paths to the last challenge, so
    // a walk that followed each path would not end.
    const int32_t kLevels = 64;
    std::vector<ChallengeDesc*> chain;
    for (int32_t i = 0; i < kLevels; ++i)
        chain.push_back(make<ChallengeDesc>());
    auto* song = make<ChallengeComponentSongCurrentlyPlaying>();
    song->addRef();
    // Only the last challenge has the song condition, so the flag on the first has to travel
    // through every level.
    chain.back()->_component = song;
    for (int32_t i = 0; i + 1 < kLevels; ++i)
    {
        auto* both = make<ChallengeComponentListAndAsync>();
        both->addRef();
        chain[size_t(i)]->_component = both;
        // A view over the list's raw children field, with the list as owner. append takes its own
        // reference, so needNext gets no addRef, unlike the records assigned directly.
        Vyx::Core::kqObjectVector<ChallengeComponentBase> children{both, &both->_children, "_children"};
        for (int32_t k = 0; k < 2; ++k)
        {
            auto* needNext = make<ChallengeComponentChallengeCompleted>();
            // One reference for each of the two links that lead to the next challenge.
            chain[size_t(i + 1)]->addRef();
            needNext->_challengeToComplete = chain[size_t(i + 1)];
            ASSERT_EQ(children.append(needNext), Vyx::Core::kSuccess);
        }
    }
    std::string problem;
    EXPECT_TRUE(ChallengeTree::isAcyclic(chain.front(), &problem)) << problem;
    ChallengeTree::attach(chain.front());
    EXPECT_TRUE(chain.front()->_hasSongComponent);
    EXPECT_FALSE(chain.front()->_hasDifficultyRequirement);
    // A child reached twice is shared and not a cycle, so both links must still be there
    // afterwards.
    ChallengeTree::cutCycles(chain.front()); // nothing to cut
    EXPECT_EQ(static_cast<ChallengeComponentListBase*>(chain.front()->_component)->getChildCount(), 2);

    // Lists that hold the next list twice, inside one challenge.
    ChallengeDesc* nested = make<ChallengeDesc>();
    // The same doubling without challenges in between: here the repeated nodes are the lists, so
    // visited lists have to be remembered as well as visited challenges.
    std::vector<ChallengeComponentListAndSync*> lists;
    for (int32_t i = 0; i < kLevels; ++i)
        lists.push_back(make<ChallengeComponentListAndSync>());
    lists.front()->addRef();
    nested->_component = lists.front();
    for (int32_t i = 0; i + 1 < kLevels; ++i)
    {
        Vyx::Core::kqObjectVector<ChallengeComponentBase> children{lists[size_t(i)], &lists[size_t(i)]->_children, "_children"};
        for (int32_t k = 0; k < 2; ++k)
            ASSERT_EQ(children.append(lists[size_t(i + 1)]), Vyx::Core::kSuccess);
    }
    EXPECT_TRUE(ChallengeTree::isAcyclic(nested, &problem)) << problem;
    ChallengeTree::attach(nested);
    // The last list, number 63, is held twice by number 62, so both links agree on its parent.
    EXPECT_EQ(lists.back()->_parent, lists[size_t(kLevels - 2)]);
    EXPECT_EQ(lists.back()->_challenge, nested);
}

// The walks over a tree recurse once per level: a tree deeper than the limit is refused
// with the reason, one of exactly the limit is taken.
TEST_F(Challenges, TreesDeeperThanTheLimitAreNotWalkable)
{
    // The two depths on either side of the limit: 1024 is taken, 1025 refused.
    for (int32_t depth : {ChallengeTree::kMaxDepth, ChallengeTree::kMaxDepth + 1})
    {
        // The challenge is the first node of the path, the leaf its last.
        ChallengeComponentBase* below = make<ChallengeComponentNoteStreak>();
        // Starts at 2 because the challenge and the leaf count as levels too: a depth of 1024
        // needs 1022 lists. The tree is built upwards, each new list taking the one below as its
        // child.
        for (int32_t i = 2; i < depth; ++i)
        {
            auto* list = make<ChallengeComponentListAndSync>();
            // The outer parentheses keep the commas inside the braces from being read as
            // separators of the macro's arguments.
            ASSERT_EQ((Vyx::Core::kqObjectVector<ChallengeComponentBase>{list, &list->_children, "_children"}
                           .append(below)),
                      Vyx::Core::kSuccess);
            below = list;
        }
        auto* c = make<ChallengeDesc>();
        below->addRef();
        c->_component = below;
        std::string problem;
        // Depth alone is no cycle, so this holds for both trees; only isWalkable applies the
        // limit.
        EXPECT_TRUE(ChallengeTree::isAcyclic(c));
        EXPECT_EQ(ChallengeTree::isWalkable(c, &problem), depth <= ChallengeTree::kMaxDepth) << depth;
        // An accepted tree leaves the problem text empty. The challenge was given no name, which
        // is why the reason calls it '(unnamed)'.
        EXPECT_EQ(problem, depth <= ChallengeTree::kMaxDepth
                               ? ""
                               : "challenge '(unnamed)': its conditions nest deeper than 1024 levels");
    }
}
