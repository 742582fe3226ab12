/*
 * Checks what a challenge answers about itself: its saved bytes, empty lists, tiers with their
 * icons and progress, and the difficulty and instrument it asks for. The trees come from the
 * fixture's helpers and are mostly questioned directly through Query and Component. Only the tier
 * test runs a tracker, because its tiers must be completed by songs.
 */
#include "support_challenges.h"

#include "game/progress/ChallengeComponents.h"
#include "game/progress/ChallengeQueries.h"

using namespace ProgressTest;

namespace {
struct State : Trees
{
};
} // namespace

TEST_F(State, SavedStringsAreLittleEndianLeafByLeaf)
{
    auto* points = counter<ChallengeComponentPointCounter>(1000);
    // Four different bytes, so a wrong byte order would show in the saved string.
    points->_numPoints = 0x01020304;
    auto* streak = counter<ChallengeComponentNoteStreak>(5);
    streak->_completed = true;
    auto* earned = leaf<ChallengeComponentStarPowerEarned>();
    earned->_earnedSP = 1.0f;
    ChallengeDesc* c = challenge(list<ChallengeComponentListAndAsync>({points, streak, earned}));
    std::vector<uint8_t> bytes = Query::saveState(c);
    // Each leaf writes its completed flag, then its value if it has one to keep. Points give 0 and
    // 4 3 2 1, the streak only its flag 1, and the earned star power 0 and then 1.0f, which is
    // 0x3f800000, as 0 0 0x80 0x3f. That makes 5 + 1 + 5 = 11 bytes; the list adds none.
    const std::vector<uint8_t> expected = {0, 4, 3, 2, 1, 1, 0, 0, 0, 0x80, 0x3f};
    EXPECT_EQ(bytes, expected);
    Component::reset(c->_component);
    EXPECT_EQ(points->_numPoints, 0);
    struct Case { std::vector<uint8_t> stored; bool applied; } cases[] = {
        {expected, true},
        {std::vector<uint8_t>(expected.begin(), expected.end() - 1), false}, // one short
        {[&] { auto v = expected; v.push_back(0); return v; }(), false},     // one long
        {{}, false},
    };
    // Every case starts from a reset tree, so a refused string must leave the zeros in place: no
    // leaf may be filled before the length is found wrong.
    for (const Case& k : cases)
    {
        Component::reset(c->_component);
        EXPECT_EQ(Query::loadState(c, k.stored.data(), k.stored.size()), k.applied) << k.stored.size();
        EXPECT_EQ(points->_numPoints, k.applied ? 0x01020304 : 0) << k.stored.size();
        EXPECT_EQ(streak->_completed, k.applied);
        EXPECT_FLOAT_EQ(earned->_earnedSP, k.applied ? 1.0f : 0.0f);
    }
}

TEST_F(State, ListsWithoutChildren)
{
    // With no children, Or has nothing that could complete it, while both And lists have nothing
    // left to wait for.
    struct Case { ChallengeComponentBase* list; bool complete; } cases[] = {
        {list<ChallengeComponentListOr>({}), false},
        {list<ChallengeComponentListAndAsync>({}), true},
        {list<ChallengeComponentListAndSync>({}), true},
    };
    for (const Case& k : cases)
    {
        EXPECT_EQ(Component::isComplete(k.list), k.complete) << k.list->getMeta()->getName();
        EXPECT_EQ(Component::stateSize(k.list), 0u);
        // These lists go into no challenge, so the tree reference is given back here; the one in
        // made lasts until TearDown.
        k.list->release();
    }
    auto* empty = list<ChallengeComponentListOr>({});
    EXPECT_FLOAT_EQ(empty->getCurrWeight(), 0.0f);
    EXPECT_FLOAT_EQ(empty->getTotalWeight(), 0.0f);
    empty->release();
}

TEST_F(State, TiersIconsAndProgress)
{
    // The tiers ask for 100, 200 and 300 points.
    std::vector<ChallengeDesc*> tiers;
    for (int i = 0; i < 3; ++i)
    {
        auto* text = make<LocalizedString>();
        text->_value = ("tier " + std::to_string(i)).c_str();
        ChallengeDesc* tier = challenge(counter<ChallengeComponentPointCounter>(100 * (i + 1)));
        tier->_description.setObject(text);
        tiers.push_back(tier);
    }
    // Two icons per tier, small then large, so an icon sits at twice the tier plus the second
    // argument: tier 1 large is 2 * 1 + 1 = 3, s_large.
    auto* icons = make<TieredIconFileList>();
    for (const char* n : {"b_small", "b_large", "s_small", "s_large", "g_small", "g_large"})
        icons->insertAt(icons->size(), Vyx::Core::kqStringRef(n));
    auto* tiered = list<ChallengeComponentListAndSyncTiered>({needs(tiers[0]), needs(tiers[1]), needs(tiers[2])});
    tiered->_iconList.setObject(icons);
    ChallengeDesc* c = challenge(tiered);
    ChallengeTracker t;
    t.loadChallenges({c, tiers[0], tiers[1], tiers[2]});
    for (ChallengeDesc* tier : tiers)
    {
        // The parent links are set by hand, each with its own reference to c; the loop at the end
        // gives these back.
        tier->_parentChallenge = c;
        c->addRef();
    }
    ASSERT_TRUE(c->_isTieredChallenge);
    // Tier -1 asks for the icon of the last completed tier. With tier 1 done and large asked for,
    // that is s_large; with none done it falls back to b_small, even though large was asked for.
    struct Step { int32_t points, last, current; const char* description; const char* icon0; const char* iconNeg1; } steps[] = {
        {0, -1, 0, "tier 0", "b_small", "b_small"},
        {100, 0, 1, "tier 1", "b_small", "b_large"},
        {100, 1, 2, "tier 2", "b_small", "s_large"},
        {100, 2, 2, "tier 2", "b_small", "g_large"}, // all done: the last tier stays current
    };
    for (const Step& s : steps)
    {
        if (s.points)
        {
            t.startSong("", 0, 0);
            // Each song brings exactly the next tier's target: 100 * 1, 100 * 2, 100 * 3. The
            // expected tiers rely on every song counting from zero, since a carried 100 + 200
            // would already reach the last tier's 300.
            t.addPoints(s.points * (s.last + 1));
        }
        EXPECT_EQ(Query::getLastCompletedTier(c), s.last) << s.description;
        EXPECT_EQ(Query::getCurrentTier(c), s.current) << s.description;
        EXPECT_STREQ(Query::getDescription(c), s.description);
        EXPECT_EQ(Query::getTierIcon(c, 0, 0), s.icon0);
        EXPECT_EQ(Query::getTierIcon(c, 1, -1), s.iconNeg1);
        if (s.last == 0)
        {
            EXPECT_TRUE(Query::isNextTier(c, tiers[1]));
        }
    }
    // Index 2 * 3 = 6, one past the six names.
    EXPECT_EQ(Query::getTierIcon(c, 0, 3), ""); // past the list
    // Twice this tier does not fit in 32 bits, so the bounds check has to hold without a wrapped
    // index.
    EXPECT_EQ(Query::getTierIcon(c, 1, INT32_MAX), ""); // far past it
    EXPECT_EQ(t.countTieredChallenges(true), 1);
    EXPECT_EQ(t.countCompleteTierChallenges(true), 1);
    EXPECT_EQ(t.countChallenges(true), 3); // tiers themselves are untiered challenges
    // Hidden tiers show through the parent only when they are its next tier.
    Component::reset(c->_component);
    // The tiers' own counters and the leaves in c that wait for them keep separate completed
    // flags, so the tiers are reset too. With none done, the first tier is the next one and the
    // second is not.
    for (ChallengeDesc* tier : tiers)
        Component::reset(tier->_component), tier->_isHidden = true;
    EXPECT_EQ(ChallengeTracker::getVisibleChallenge(tiers[0]), c);
    EXPECT_EQ(ChallengeTracker::getVisibleChallenge(tiers[1]), nullptr);
    auto* half = static_cast<ChallengeComponentPointCounter*>(tiers[0]->_component);
    half->_numPoints = 50;
    EXPECT_FLOAT_EQ(Query::getProgress(tiers[0]), 0.5f);
    for (ChallengeDesc* tier : tiers) // the parent links close a reference cycle
        tier->_parentChallenge = nullptr, c->release();
}

TEST_F(State, DifficultyAndInstrumentChecks)
{
    auto difficulty = [&](Difficulty d, bool exact) {
        auto* c = leaf<ChallengeComponentDifficulty>();
        c->_difficulty = d, c->_explicitDifficulty = exact;
        return c;
    };
    // Without the exact flag the difficulty is a minimum: Medium is 1, so 3 passes and 0 fails.
    // With it only 1 passes, and even the harder 2 is refused.
    struct Case { Difficulty need; bool exact; int32_t played; bool meets; } cases[] = {
        {DIFFICULTY_Medium, false, 1, true}, {DIFFICULTY_Medium, false, 3, true},
        {DIFFICULTY_Medium, false, 0, false}, {DIFFICULTY_Medium, true, 2, false}, {DIFFICULTY_Medium, true, 1, true},
    };
    for (const Case& k : cases)
    {
        ChallengeDesc* c = challenge(difficulty(k.need, k.exact));
        // No tracker loads this challenge, so the test attaches its tree itself before asking.
        ChallengeTree::attach(c);
        EXPECT_EQ(Query::meetsDifficulty(c, k.played), k.meets) << k.need << k.exact << k.played;
    }
    ChallengeDesc* none = challenge(counter<ChallengeComponentPointCounter>(1));
    // Without a difficulty leaf there is no demand, so even the lowest difficulty meets it.
    EXPECT_TRUE(Query::meetsDifficulty(none, 0));
    // An untiered challenge allows the instrument of a challenge it depends on.
    auto* bass = leaf<ChallengeComponentInstrument>();
    bass->_instrument = INSTRUMENT_Bass;
    ChallengeDesc* dep = challenge(bass);
    // The top has no instrument leaf of its own; the bass leaf is reached through the needed
    // challenge, and it also rules guitar out.
    ChallengeDesc* top = challenge(needs(dep));
    EXPECT_TRUE(Query::allowsInstrument(top, INSTRUMENT_Bass));
    EXPECT_FALSE(Query::allowsInstrument(top, INSTRUMENT_Guitar));
}
