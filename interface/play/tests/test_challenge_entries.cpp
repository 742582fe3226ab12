// The challenge entries over the sample challenges: texts, medals, rewards, orderings and the
// reference name a brag carries.
#include <gtest/gtest.h>

#include "engine/core/strings/kqObjectHandleManager.h"
#include "interface/play/tests/support_challenge_world.h"

using namespace Vyx;
using namespace Vyx::Play;
using Game::Data::ChallengeDesc;

namespace {

// A Challenge reads the description it was given by address, so a change made to the world's data
// also shows in entries made earlier. Several tests depend on that.
struct ChallengeEntries : ::testing::Test
{
    Play::Test::ChallengeWorld world;
    Challenge of(const char* title) { return Challenge(&world.challenge(title)); }
};

TEST_F(ChallengeEntries, SampleChallengesReadTheirTexts)
{
    ASSERT_GE(world.loaded, 8);
    struct Row
    {
        const char* title;
        const char* type;
        int32_t instrument;
        const char* instrumentText;
        const char* reward;
        int32_t points;
        int32_t assets;
    };
    // Instrument -1 reads SPECIAL, 0 GUITAR and 1 BASS. Gear replaces the points in the reward
    // text only: Medal Run still counts its 1250 points.
    const Row rows[] = {
        {"Open and Shut", "Song", -1, "SPECIAL", "100", 100, 0},
        {"Short Tour", "Career", -1, "SPECIAL", "100", 100, 0},
        {"The Climb", "Career", 1, "BASS", "750", 750, 0},
        {"Medal Run", "Skill", 0, "GUITAR", "Custom Gear", 1250, 1},
        {"Two Step", "Song", 1, "BASS", "250", 250, 0},
    };
    for (const Row& r : rows)
    {
        Challenge c = of(r.title);
        EXPECT_EQ(c.title(), r.title);
        EXPECT_EQ(c.type(), r.type) << r.title;
        EXPECT_EQ(c.instrument(), r.instrument) << r.title;
        EXPECT_EQ(c.instrumentAsString(), r.instrumentText) << r.title;
        EXPECT_EQ(c.rewardAsString(), r.reward) << r.title;
        EXPECT_EQ(c.rewardSP(), r.points) << r.title;
        EXPECT_EQ(c.numRewardAssets(), r.assets) << r.title;
        EXPECT_EQ(c.progressAsString(), "NONE") << r.title;
        EXPECT_TRUE(c.isValid()) << r.title;
    }
    EXPECT_EQ(of("Medal Run").description(), "Earn 4 stars on any song on guitar.");
    EXPECT_EQ(of("Two Step").description(), "Play Fret Runner and Midnight Strum on bass.");
    EXPECT_EQ(of("Open and Shut").songTitle(), "");
    // An entry without a description answers with empty or neutral values instead of failing.
    EXPECT_EQ(Challenge().title(), "");
    EXPECT_EQ(Challenge().progressAsString(), "NONE");
}

TEST_F(ChallengeEntries, NoComponentIsInvalidAndReadsNone)
{
    ChallengeDesc& c = world.challenge("Open and Shut");
    Game::Data::ChallengeComponentBase* kept = c._component;
    // Completed before the component is taken away, so the NONE below can come only from the
    // missing component. COMPLETE returns once the pointer is put back.
    Play::Test::ChallengeWorld::complete(c);
    c._component = nullptr;
    Challenge e(&c);
    EXPECT_FALSE(e.isValid());
    EXPECT_EQ(e.progressAsString(), "NONE");
    // -1 stands for no progress to show.
    EXPECT_EQ(e.progressNumber(), -1);
    c._component = kept;
    EXPECT_TRUE(e.isValid());
    EXPECT_EQ(e.progressAsString(), "COMPLETE");
}

TEST_F(ChallengeEntries, MedalsReadAndSortByProgress)
{
    ChallengeDesc& medal = world.challenge("Medal Run");
    ChallengeDesc& first = world.challenge("Open and Shut");
    Challenge m(&medal), f(&first);
    // Progress ranks none, bronze, silver, then gold, and only the sign of the result is compared.
    EXPECT_EQ(m.compareProgress(f), 0); // neither has a medal
    // Bronze only: the text is silver's.
    Play::Test::ChallengeWorld::completeTiers(medal, 0);
    EXPECT_EQ(m.progressAsString(), "BRONZE");
    EXPECT_EQ(m.description(), "Earn 5 stars on any song on guitar on expert.");
    EXPECT_GT(m.compareProgress(f), 0);
    // The text describes the next medal to win, so with silver done it moves on to gold's task.
    Play::Test::ChallengeWorld::completeTiers(medal, 1);
    EXPECT_EQ(m.progressAsString(), "SILVER");
    EXPECT_EQ(m.description(), "Hit every note of a song on guitar on expert.");
    // A complete untiered challenge sorts with gold.
    Play::Test::ChallengeWorld::complete(first);
    EXPECT_EQ(f.progressAsString(), "COMPLETE");
    EXPECT_LT(m.compareProgress(f), 0);
    EXPECT_GT(f.compareProgress(m), 0);
    Play::Test::ChallengeWorld::completeTiers(medal, 2);
    // With the last tier won the entry reads COMPLETE and not the medal's name, which is why it
    // now ties with the completed untiered challenge.
    EXPECT_EQ(m.progressAsString(), "COMPLETE");
    EXPECT_EQ(m.compareProgress(f), 0);
    // Gold keeps the gold text.
    EXPECT_EQ(m.description(), "Hit every note of a song on guitar on expert.");
}

TEST_F(ChallengeEntries, CompletedEvenWithGear)
{
    ChallengeDesc& medal = world.challenge("Medal Run");
    Challenge m(&medal);
    EXPECT_EQ(m.rewardAsString(), "Custom Gear");
    // Once completed, the text no longer names the gear, but the asset count below stays 1.
    Play::Test::ChallengeWorld::complete(medal);
    EXPECT_EQ(m.rewardAsString(), "Completed");
    EXPECT_EQ(m.numRewardAssets(), 1);
}

// Points past the 32-bit range read as the largest count, never as a negative one.
TEST_F(ChallengeEntries, HugeSkillPointsStopAtTheLargestCount)
{
    ChallengeDesc& medal = world.challenge("Medal Run");
    // The list starts with the challenge itself, so its own rewards are changed along with those
    // of the tiers collected next.
    std::vector<const ChallengeDesc*> all{&medal};
    Game::Progress::Query::collectTierChallenges(&medal, all);
    // Pairs each reward with the amount it had when met, to be written back at the end.
    std::vector<std::pair<Game::Data::StatReward*, int32_t>> kept;
    for (const ChallengeDesc* c : all)
        for (int32_t i = 0; c->_rewards && i < c->_rewards->size(); ++i)
            if (Core::kqObject* o = (*c->_rewards)[i].getObject(); o && o->isOfType(Game::Data::StatReward::getClassMetaSafe()))
            {
                auto* stat = static_cast<Game::Data::StatReward*>(o);
                kept.push_back({stat, stat->_statAmount});
                stat->_statAmount = INT32_MAX;
            }
    // Overflow needs two rewards: a single INT32_MAX would read as INT32_MAX without any limit
    // being applied.
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(Challenge(&medal).rewardSP(), INT32_MAX);
    for (auto& [stat, amount] : kept)
        stat->_statAmount = -INT32_MAX;
    // The lower end is limited too. One -INT32_MAX is still one above INT32_MIN, so reaching
    // INT32_MIN shows that the sum was limited.
    EXPECT_EQ(Challenge(&medal).rewardSP(), INT32_MIN);
    // Backwards matters for a reward met twice: it is kept first with its real amount, say 500,
    // then with INT32_MAX. Going back writes INT32_MAX first and 500 last.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) // a reward listed twice keeps its first value
        it->first->_statAmount = it->second;
    EXPECT_EQ(Challenge(&medal).rewardSP(), 1250);
}

TEST_F(ChallengeEntries, InstrumentRequiredButNeitherAllowedIsSpecial)
{
    ChallengeDesc& step = world.challenge("Two Step");
    const auto* list = static_cast<const Game::Data::ChallengeComponentListBase*>(step._component);
    // Relies on child 2 of the sample's list being the instrument component, as the cast does not
    // check it.
    auto* bass = const_cast<Game::Data::ChallengeComponentInstrument*>(
        static_cast<const Game::Data::ChallengeComponentInstrument*>(list->getChild(2)));
    ASSERT_TRUE(step._hasInstrumentRequirement);
    // 7 is neither guitar nor bass, so the requirement flag stays set while both instruments are
    // ruled out.
    bass->_instrument = Game::Data::Instrument(7);
    EXPECT_EQ(Challenge(&step).instrument(), -1);
    EXPECT_EQ(Challenge(&step).instrumentAsString(), "SPECIAL");
    bass->_instrument = Game::Data::INSTRUMENT_Bass;
    EXPECT_EQ(Challenge(&step).instrumentAsString(), "BASS");
}

TEST_F(ChallengeEntries, Orderings)
{
    // The second entry for the same challenge shows that a result of 0 comes from equal contents
    // and not from being the same object.
    Challenge first = of("Open and Shut"), again = of("Open and Shut"), step = of("Two Step"), medal = of("Medal Run"),
              tour = of("Short Tour");
    EXPECT_LT(first.compareByTitle(step), 0);
    EXPECT_GT(first.compareByReverseTitle(step), 0);
    EXPECT_EQ(first.compareByReverseTitle(again), 0);
    EXPECT_EQ(first.compareByTitle(again), 0);
    // Career before Song; within Song by title.
    EXPECT_LT(tour.compareByTypeThenTitle(first), 0);
    EXPECT_LT(first.compareByTypeThenTitle(step), 0);
    // 100 before 250; gear (reads 0) after both.
    EXPECT_LT(first.compareAsNumbers(step), 0);
    // Plain ascending order would put a 0 before 100, so a reward that is not a number has to be
    // sorted last on purpose.
    EXPECT_GT(medal.compareAsNumbers(step), 0);
    EXPECT_EQ(first.compareAsNumbers(tour), 0);
}

TEST_F(ChallengeEntries, ReferenceNameLeadsBackToTheChallenge)
{
    ChallengeDesc& medal = world.challenge("Medal Run");
    const std::string name = Challenge(&medal).getHandleRefName();
    EXPECT_EQ(name.substr(name.find('.') + 1), "ch_medal") << name;
    // Looks the name up as a receiver of the brag would have to, and must arrive at the very same
    // object, not an equal one.
    Core::kqHandle back = Core::kqObjectHandleManager::getCurrent()->getHandle(name.c_str());
    EXPECT_EQ(back.getObject(), &medal);
    EXPECT_EQ(Challenge().getHandleRefName(), "");
}

} // namespace
