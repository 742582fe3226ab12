// The challenge details' criteria page rebuilt for Medal Run with silver done (the CRITERIA
// and COMPLETE sections on the area, their blocks filled again and their texts fitted, as the
// details screen rebuilds it each time it appears), against the kit
// measuring the same texts in the same styles and widths alone. Both through vxt, over the
// built data folder's challenges.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#define VQ_SAMPLE_DATA VQ_GAME_DATA
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/kit/view/Label.h"
#include "engine/core/object/kqObjectVector.h"
#include "game/data/ChallengeData.h"
#include "game/progress/ChallengeTracker.h"
#include "interface/play/challenges/Challenge.h"
#include "interface/play/challenges/ChallengeDetailPages.h"
#include "interface/play/challenges/ChallengeListViewController.h"
#include "interface/play/tests/support_challenge_world.h"

namespace {

using namespace Vyx;

// The challenge tests' world (the sample challenges), Medal Run's bronze and silver done.
struct ChallengeStage
{
    Kit::VxtTextRenderer text;
    std::unique_ptr<Play::Test::ChallengeWorld> world;
    Game::Data::ChallengeDesc* medal = nullptr;
    ChallengeStage()
    {
        Kit::TextRenderer::install(&text);
        world = std::make_unique<Play::Test::ChallengeWorld>();
        medal = &world->challenge("Medal Run");
        Play::Test::ChallengeWorld::completeTiers(*medal, 1);
    }
    ~ChallengeStage()
    {
        world.reset();
        Kit::TextRenderer::install(nullptr);
    }
};

void BM_CriteriaPage_Tiered(benchmark::State& state)
{
    ChallengeStage stage;
    Kit::ScrollView area(Kit::Rect(0, 0, 320, 236));
    for (auto _ : state)
    {
        Play::ChallengePages::buildCriteria(area, *stage.medal);
        benchmark::DoNotOptimize(area.contentSize());
    }
}
BENCHMARK(BM_CriteriaPage_Tiered)->Unit(benchmark::kMicrosecond);

void BM_LabelFit_SameTexts(benchmark::State& state)
{
    ChallengeStage stage;
    // The page once, for its labels' texts, styles and widths.
    Kit::ScrollView area(Kit::Rect(0, 0, 320, 236));
    Play::ChallengePages::buildCriteria(area, *stage.medal);
    struct Text
    {
        std::string text;
        Kit::TextStyle style;
        float width;
    };
    std::vector<Text> texts;
    std::function<void(Kit::View&)> walk = [&](Kit::View& v) {
        if (auto* l = dynamic_cast<Kit::Label*>(&v); l && !l->text().empty() && !l->isHidden())
            texts.push_back({l->text(), l->style(), l->frame().size.width});
        for (const auto& child : v.subviews())
            walk(*child);
    };
    walk(area);
    Kit::TextRenderer& renderer = Kit::TextRenderer::current();
    for (auto _ : state)
        for (const Text& t : texts)
            benchmark::DoNotOptimize(renderer.measure(t.text, t.style, t.width));
    state.counters["texts"] = double(texts.size());
}
BENCHMARK(BM_LabelFit_SameTexts)->Unit(benchmark::kMicrosecond);

// 200 more challenges in the stage's tracker: 140 of one counting leaf (a third each for
// guitar, bass and any instrument) and 60 tiered, each of three hidden tiers (loaded too) and
// for guitar or bass, a third of them with bronze done.
struct TwoHundred : ChallengeStage
{
    Game::Progress::ChallengeTracker& tracker;
    TwoHundred() : tracker(world->profile().tracker())
    {
        using namespace Game::Data;
        std::vector<ChallengeDesc*> made;
        // A list of the children (the list takes them over).
        auto listOf = [](std::initializer_list<ChallengeComponentBase*> items) {
            auto* list = ChallengeComponentListAndSync::instantiateFromPool(nullptr);
            Core::kqObjectVector<ChallengeComponentBase> children{list, &list->_children, "_children"};
            for (ChallengeComponentBase* item : items)
                children.append(item), item->release();
            return list;
        };
        auto instrumentLeaf = [](int32_t instrument) {
            auto* leaf = ChallengeComponentInstrument::instantiateFromPool(nullptr);
            leaf->_instrument = Instrument(instrument);
            return leaf;
        };
        auto counter = [] {
            auto* leaf = ChallengeComponentPointCounter::instantiateFromPool(nullptr);
            leaf->_targetPoints = 1 << 30;
            return leaf;
        };
        auto challenge = [&](ChallengeComponentBase* top, bool hidden) {
            ChallengeDesc* c = ChallengeDesc::instantiateFromPool(nullptr);
            c->_component = top; // the challenge holds the creation reference
            c->_isHidden = hidden;
            made.push_back(c);
            return c;
        };
        // A third each for guitar, bass and no instrument.
        for (int32_t i = 0; i < 140; ++i)
            challenge(i % 3 == 2 ? static_cast<ChallengeComponentBase*>(counter())
                                 : listOf({counter(), instrumentLeaf(i % 3)}), false)
                ->_hasInstrumentRequirement = i % 3 != 2;
        for (int32_t i = 0; i < 60; ++i)
        {
            ChallengeComponentChallengeCompleted* tiers[3];
            for (auto*& needs : tiers)
            {
                needs = ChallengeComponentChallengeCompleted::instantiateFromPool(nullptr);
                needs->_challengeToComplete = challenge(counter(), true);
                needs->_challengeToComplete->addRef();
            }
            ChallengeDesc* c = challenge(listOf({tiers[0], tiers[1], tiers[2], instrumentLeaf(i % 2)}), false);
            c->_isTieredChallenge = true;
            c->_hasInstrumentRequirement = true;
            if (i % 3 == 0)
                Play::Test::ChallengeWorld::completeTiers(*c, 0);
        }
        tracker.loadChallenges(made); // attaches the trees
        for (ChallengeDesc* c : made)
            c->release(); // the tracker holds them now
    }
};

// The viewer's three lists (general, guitar, bass) gathered and tallied, the guitar list
// sorted as its progress tab sorts it.
void BM_ViewerLists_200(benchmark::State& state)
{
    TwoHundred stage;
    using Lists = Play::ChallengeListViewController;
    int64_t rows = 0;
    for (auto _ : state)
    {
        Lists::Challenges lists[] = {Lists::getGeneralChallenges(), Lists::getInstrumentChallenges(0),
                                     Lists::getInstrumentChallenges(1)};
        int32_t counts = 0;
        for (const Lists::Challenges& l : lists)
            counts += Lists::tallyChallenges(l) + Lists::tallyCompleted(l);
        std::stable_sort(lists[1].begin(), lists[1].end(), [](const auto& a, const auto& b) {
            const int order = a->compareProgress(*b);
            return order != 0 ? order < 0 : a->compareByTitle(*b) < 0;
        });
        benchmark::DoNotOptimize(counts);
        rows = int64_t(lists[0].size() + lists[1].size() + lists[2].size());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ViewerLists_200)->Unit(benchmark::kMicrosecond);

// The tracker's six counts over the same challenges.
void BM_TrackerCounts_200(benchmark::State& state)
{
    TwoHundred stage;
    for (auto _ : state)
    {
        const auto& t = stage.tracker;
        benchmark::DoNotOptimize(t.countCompletedChallenges(true) + t.countChallenges(true) +
                                 t.countTieredChallenges(true) + t.countBronzeTierChallenges(true) +
                                 t.countSilverTierChallenges(true) + t.countCompleteTierChallenges(true));
    }
}
BENCHMARK(BM_TrackerCounts_200)->Unit(benchmark::kMicrosecond);

} // namespace
