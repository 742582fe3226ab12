// The challenge details' criteria page rebuilt for Medal Run with silver done (the CRITERIA
// and COMPLETE sections, each block loaded from its nib and its texts fitted), against the kit
// measuring the same texts in the same styles and widths alone. Both through vxt, over the
// built data folder's challenges.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#define VQ_SAMPLE_DATA VQ_GAME_DATA
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/kit/view/Label.h"
#include "interface/play/challenges/ChallengeDetailPages.h"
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

} // namespace
