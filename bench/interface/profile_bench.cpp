// Fifty statistics rows drawn whole by their cells (the background, the caption, the value
// ending at x 294 or five stars), against the kit's labels drawing the same captions and value
// texts in the same fonts. Both through vxt into display lists, over the built data folder's
// interface bundle.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

// Times two ways of drawing the same fifty statistics rows and compares them. StatsStage installs
// the text renderer, then the world, then fills the cells, and both benches build one, so they
// share the same rows. One bench lets the cells draw themselves, while the other first turns the
// cells' captions and values into labels and times drawing those. Each pass draws into a new
// display list, whose size is handed to the benchmark library so that the work is kept. The macro
// must stand above the includes, since a header sees only what is defined before it.
#define VQ_SAMPLE_DATA VQ_GAME_DATA
#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/kit/view/Label.h"
#include "interface/profile/tests/support_stats_world.h"

namespace {

using namespace Vyx;
using N = Profile::StatsNumber;

constexpr int kRows = 50;

// The world (the bundle's pictures) and fifty rows cycling through the kinds.
struct StatsStage
{
    // Declared first so that it is destroyed last: the installed renderer is a pointer to this
    // member, and the world and cells go before it.
    Kit::VxtTextRenderer text;
    std::unique_ptr<Profile::Test::StatsWorld> world;
    std::vector<std::unique_ptr<Profile::StatsDetailsCell>> cells;
    StatsStage()
    {
        Kit::TextRenderer::install(&text);
        world = std::make_unique<Profile::Test::StatsWorld>();
        const Profile::StatsRowValues kinds[] = {
            {"Songs Played", N::integer(1234), {}, Profile::kStatsNumber, false},
            {"Average Stars on Expert", N::real(3.46f), {}, Profile::kStatsOneDecimal, true},
            {"Time Playing Songs", N::integer(90061), {}, Profile::kStatsDuration, false},
            {"Notes Hit", N::real(87.5f), {}, Profile::kStatsPercentage, false},
            {"Guitars Unlocked", N::integer(3), N::integer(7), Profile::kStatsFraction, false},
            {"Best Stars", N::integer(4), {}, Profile::kStatsStarRank, false},
            {"Perfect Stars", N::integer(6), {}, Profile::kStatsStarRank, false},
        };
        // Seven kinds over fifty rows: row 0 and row 7 are both "Songs Played", and since 50 is 7
        // * 7 + 1 that kind has eight rows and the others seven.
        for (int i = 0; i < kRows; ++i)
        {
            cells.push_back(std::make_unique<Profile::StatsDetailsCell>());
            cells.back()->setValues(kinds[i % (sizeof kinds / sizeof kinds[0])]);
        }
    }
    ~StatsStage()
    {
        // Teardown runs opposite to the setup: cells, then the world, then the renderer pointer,
        // which is cleared while the text member still exists.
        cells.clear();
        world.reset();
        Kit::TextRenderer::install(nullptr);
    }
};

void BM_StatsDetailsDraw_50Rows(benchmark::State& state)
{
    StatsStage stage;
    for (auto _ : state)
    {
        Kit::DisplayList list;
        {
            // The inner scope ends the context before the list's size is read and before the list
            // itself goes.
            Kit::DrawContext context(list);
            for (const auto& cell : stage.cells)
                cell->drawContentView(context, Kit::Rect(0, 0, 320, 49));
        }
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_StatsDetailsDraw_50Rows)->Unit(benchmark::kMicrosecond);

void BM_KitLabels_SameTexts(benchmark::State& state)
{
    StatsStage stage;
    std::vector<std::unique_ptr<Kit::Label>> labels;
    for (const auto& cell : stage.cells)
    {
        // Fonts and texts are worked out here, ahead of the timed loop, so the labels' figure
        // covers drawing alone.
        const Kit::Font& captionFont = cell->useSmallFont ? Profile::StatsDetailsCell::smallCaptionFont()
                                                          : Profile::StatsDetailsCell::captionFont();
        labels.push_back(std::make_unique<Kit::Label>(Kit::Rect(8, 13, 200, 20)));
        labels.back()->setText(cell->title);
        labels.back()->setFont(captionFont);
        labels.back()->setTextColour(Kit::Colour::white());
        // A row without a value text adds just its caption label, so the number of labels is not
        // simply twice the rows.
        if (auto value = Profile::StatsDetailsCell::valueText(cell->type, cell->arg1, cell->arg2))
        {
            // Right-aligned in a box from 194 to 194 + 100 = 294, which puts the value's end where
            // the cells put it.
            labels.push_back(std::make_unique<Kit::Label>(Kit::Rect(194, 13, 100, 20)));
            labels.back()->setText(*value);
            labels.back()->setFont(Profile::StatsDetailsCell::valueFont());
            labels.back()->setTextColour(Profile::StatsDetailsCell::valueColour());
            labels.back()->setTextAlignment(Kit::TextAlignment::Right);
        }
    }
    for (auto _ : state)
    {
        Kit::DisplayList list;
        for (const auto& label : labels)
            label->drawContent(list);
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_KitLabels_SameTexts)->Unit(benchmark::kMicrosecond);

} // namespace
