// The kinds found without the registry's lock, the walks over trees larger than their
// in-place visited set, the tree shapes the tracker takes at load (their answers equal the
// walks', flags and values read live) and the answers kept while no completion flag changes.
#include <functional>

#include "support_challenges.h"

#include "game/progress/ChallengeComponents.h"
#include "game/progress/ChallengeQueries.h"

using namespace ProgressTest;
namespace Query = Vyx::Game::Progress::Query;
namespace Component = Vyx::Game::Progress::Component;
using Vyx::Core::kqMetaObject;

namespace {

struct Shapes : Trees
{
    // Every registered class under the meta, itself first.
    static void eachClass(kqMetaObject* meta, const std::function<void(kqMetaObject*)>& visit)
    {
        visit(meta);
        for (int32_t i = 0; i < meta->getChildCount(); ++i)
            eachClass(meta->getChild(i), visit);
    }
    // The shape's answers against the walks', for both instruments.
    static void expectSameAnswers(const ChallengeDesc* c, const Query::TreeShape& shape, const std::string& when)
    {
        for (int32_t instrument : {INSTRUMENT_Guitar, INSTRUMENT_Bass})
            EXPECT_EQ(Query::allowsInstrument(c, instrument, shape), Query::allowsInstrument(c, instrument))
                << when << " instrument " << instrument;
        EXPECT_EQ(Query::getLastCompletedTier(c, shape), Query::getLastCompletedTier(c)) << when;
        EXPECT_EQ(Query::isComplete(c, shape), Query::isComplete(c)) << when;
        std::vector<const ChallengeDesc*> tiers;
        Query::collectTierChallenges(c, tiers);
        int32_t hidden = 0, done = 0;
        for (const ChallengeDesc* t : tiers)
            hidden += t->_isHidden, done += t->_isHidden && Query::isComplete(t);
        EXPECT_EQ(Query::countHiddenTiers(shape), hidden) << when;
        EXPECT_EQ(Query::countHiddenTiersDone(shape), done) << when;
    }
    ChallengeComponentInstrument* instrument(Instrument i)
    {
        auto* leaf = this->leaf<ChallengeComponentInstrument>();
        leaf->_instrument = i;
        return leaf;
    }
    ChallengeDesc* hiddenTier(ChallengeComponentBase* top)
    {
        ChallengeDesc* c = challenge(top);
        c->_isHidden = true;
        return c;
    }
};

TEST_F(Shapes, EveryComponentClassHasTheKindsTheRegistryGives)
{
    int32_t classes = 0;
    eachClass(ChallengeComponentBase::getClassMetaSafe(), [&](kqMetaObject* meta) {
        ++classes;
        auto* node = static_cast<ChallengeComponentBase*>(Vyx::Core::kqMetaCreateInstance(meta, nullptr));
        if (!node)
            return; // abstract: never met in a tree
        made.push_back(node);
        const struct
        {
            uint32_t bit;
            bool registry;
        } cases[] = {
            {Component::KIND_List, node->isOfType(ChallengeComponentListBase::getClassMetaSafe())},
            {Component::KIND_Or, node->isOfType(ChallengeComponentListOr::getClassMetaSafe())},
            {Component::KIND_And, node->isOfType(ChallengeComponentListAndSync::getClassMetaSafe()) ||
                                      node->isOfType(ChallengeComponentListAndAsync::getClassMetaSafe())},
            {Component::KIND_Tiered, node->isOfType(ChallengeComponentListAndSyncTiered::getClassMetaSafe())},
            {Component::KIND_ChallengeCompleted, node->isOfType(ChallengeComponentChallengeCompleted::getClassMetaSafe())},
            {Component::KIND_Instrument, node->isOfType(ChallengeComponentInstrument::getClassMetaSafe())},
            {Component::KIND_Song, node->isOfType(ChallengeComponentSongCurrentlyPlaying::getClassMetaSafe())},
            {Component::KIND_Difficulty, node->isOfType(ChallengeComponentDifficulty::getClassMetaSafe())},
        };
        // Asked twice: the second answer comes through the hint the first left.
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& k : cases)
                EXPECT_EQ((Component::kindOf(node) & k.bit) != 0, k.registry) << meta->getName() << " bit " << k.bit;
    });
    EXPECT_EQ(classes, 30); // the base, the five lists and the 24 leaves
    EXPECT_EQ(Component::kindOf(nullptr), 0u);
}

// 40 tiers and 40 instrument leaves: past the 32 nodes a walk keeps in place.
TEST_F(Shapes, WalksOverMoreNodesThanSitInPlace)
{
    std::vector<ChallengeComponentBase*> children;
    for (int i = 0; i < 40; ++i)
        children.push_back(needs(hiddenTier(instrument(i == 39 ? INSTRUMENT_Bass : INSTRUMENT_Guitar))));
    ChallengeDesc* shared = hiddenTier(instrument(INSTRUMENT_Guitar));
    children.push_back(needs(shared));
    children.push_back(needs(shared)); // met twice, gathered once
    auto* top = leaf<ChallengeComponentListAndSync>();
    Vyx::Core::kqObjectVector<ChallengeComponentBase> v{top, &top->_children, "_children"};
    for (ChallengeComponentBase* c : children)
        v.append(c), c->release();
    ChallengeDesc* c = challenge(top);
    std::vector<const ChallengeDesc*> tiers;
    Query::collectTierChallenges(c, tiers);
    ASSERT_EQ(tiers.size(), 42u); // itself, 40 tiers, the shared one
    EXPECT_EQ(tiers[0], c);
    EXPECT_EQ(tiers[41], shared);
    EXPECT_TRUE(Query::allowsInstrument(c, INSTRUMENT_Bass)); // the 40th tier's tree
    const Query::TreeShape shape = Query::shapeOf(c);
    expectSameAnswers(c, shape, "40 tiers");
    EXPECT_EQ(Query::countHiddenTiers(shape), 41);
}

// A tiered challenge whose tiers allow guitar, bass, then guitar, and an untiered one that
// needs another challenge: at each step of completion the shape answers as the walks do.
TEST_F(Shapes, ShapesAnswerAsTheWalksAtEveryStep)
{
    ChallengeDesc* tier[3] = {hiddenTier(list<ChallengeComponentListAndSync>({instrument(INSTRUMENT_Guitar), counter<ChallengeComponentPointCounter>(5)})),
                              hiddenTier(list<ChallengeComponentListAndSync>({instrument(INSTRUMENT_Bass), counter<ChallengeComponentPointCounter>(5)})),
                              hiddenTier(list<ChallengeComponentListAndSync>({instrument(INSTRUMENT_Guitar), counter<ChallengeComponentPointCounter>(5)}))};
    ChallengeDesc* tiered = challenge(list<ChallengeComponentListAndSync>(
        {list<ChallengeComponentListAndSyncTiered>({needs(tier[0]), needs(tier[1]), needs(tier[2])})}));
    tiered->_isTieredChallenge = true;
    ChallengeDesc* other = challenge(list<ChallengeComponentListOr>({instrument(INSTRUMENT_Bass)}));
    ChallengeDesc* untiered = challenge(list<ChallengeComponentListAndSync>({instrument(INSTRUMENT_Guitar), needs(other)}));
    ChallengeDesc* bare = challenge(nullptr);
    const Query::TreeShape tieredShape = Query::shapeOf(tiered), untieredShape = Query::shapeOf(untiered),
                           bareShape = Query::shapeOf(bare), none = Query::shapeOf(nullptr);
    expectSameAnswers(bare, bareShape, "no tree");
    EXPECT_FALSE(Query::allowsInstrument(nullptr, INSTRUMENT_Guitar, none));
    auto completeTier = [](ChallengeDesc* t, ChallengeComponentBase* leaf) {
        Component::completeTree(t->_component);
        Component::completeTree(leaf);
    };
    const auto* tiers = static_cast<const ChallengeComponentListBase*>(
        static_cast<const ChallengeComponentListBase*>(tiered->_component)->getChild(0));
    for (int32_t done = -1; done < 3; ++done)
    {
        if (done >= 0)
            completeTier(tier[done], tiers->getChild(done));
        const std::string when = "tiers done to " + std::to_string(done);
        expectSameAnswers(tiered, tieredShape, when);
        expectSameAnswers(untiered, untieredShape, when);
    }
    EXPECT_TRUE(Query::allowsInstrument(untiered, INSTRUMENT_Bass, untieredShape)); // the needed one's leaf
    Component::completeTree(other->_component);
    Component::completeTree(untiered->_component);
    expectSameAnswers(untiered, untieredShape, "untiered done");
    // Values are read live: an instrument changed after the shape was taken shows.
    auto* leaf = const_cast<ChallengeComponentInstrument*>(untieredShape.instrumentLeaves[0][0]);
    leaf->_instrument = Instrument(7);
    expectSameAnswers(untiered, untieredShape, "instrument changed");
}

TEST_F(Shapes, AKeptAnswerStandsUntilACompletionFlagChanges)
{
    auto* flag = leaf<ChallengeComponentPointCounter>();
    made.push_back(flag); // the tree's reference
    Component::KeptAnswer kept;
    int32_t worked = 0;
    auto ask = [&] { return kept.get([&] { return ++worked, int32_t(Component::completedFlag(flag)); }); };
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(worked, 1);
    Component::setCompleted(flag, false); // no change, no count
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(worked, 1);
    Component::setCompleted(flag, true);
    EXPECT_EQ(ask(), 1);
    EXPECT_EQ(worked, 2);
    // A tracker's new set counts as a change too.
    ChallengeTracker t;
    t.unloadChallenges();
    EXPECT_EQ(ask(), 1);
    EXPECT_EQ(worked, 3);
    // Answers outside a byte are worked out each time; a copy starts empty.
    Component::KeptAnswer large;
    EXPECT_EQ(large.get([&] { return ++worked, 1000; }), 1000);
    EXPECT_EQ(large.get([&] { return ++worked, 1000; }), 1000);
    EXPECT_EQ(worked, 5);
    const Component::KeptAnswer copy = kept;
    EXPECT_EQ(copy.get([&] { return ++worked, -1; }), -1);
    EXPECT_EQ(worked, 6);
}

// The tracker's set carries a shape per challenge, kept ones shared through a second load.
TEST_F(Shapes, TheTrackersSetHasAShapePerChallenge)
{
    ChallengeDesc* a = challenge(instrument(INSTRUMENT_Guitar));
    ChallengeDesc* b = challenge(instrument(INSTRUMENT_Bass));
    ChallengeTracker t;
    t.loadChallenges(std::vector<ChallengeDesc*>{a});
    t.loadChallenges(std::vector<ChallengeDesc*>{b});
    auto set = t.snapshot();
    ASSERT_TRUE(set->shapes);
    ASSERT_EQ(set->shapes->size(), 2u);
    EXPECT_TRUE(Query::allowsInstrument(a, INSTRUMENT_Guitar, (*set->shapes)[0]));
    EXPECT_TRUE(Query::allowsInstrument(b, INSTRUMENT_Bass, (*set->shapes)[1]));
    EXPECT_FALSE(Query::allowsInstrument(b, INSTRUMENT_Guitar, (*set->shapes)[1]));
    set.reset();
    t.unloadChallenges();
    EXPECT_FALSE(t.snapshot()->shapes);
}

} // namespace
