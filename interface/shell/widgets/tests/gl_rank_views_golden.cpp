// The rock-rank card, the rock-rank header and the progress bar through vxt on a 320x480
// surfaceless EGL surface, from their nibs in the source tree's interface folder, compared
// with golden/<case>.png within 2 per channel on all but 0.1 % of the pixels. The pictures
// are flat labelled blocks (support_rank_data.h). VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/kit/view/tests/support_kit_scene.h"
#include "interface/shell/widgets/LevelUpSubView.h"
#include "interface/shell/widgets/RockRankViews.h"
#include "interface/shell/widgets/tests/support_rank_data.h"

using namespace Vyx;
using namespace Vyx::Shell;
namespace Kit = Vyx::Kit;
namespace ST = Vyx::Shell::Test;

namespace {

// The path starts from __FILE__, so the pictures are looked for beside this source file and not in
// the working directory.
std::filesystem::path goldenDir()
{
    return std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
}

// Each pair is the experience a rank begins at and its title. The cases rest on these thresholds:
// 1500 lies halfway from 1000 to 2000 and 2500 is past the last, so a change here changes the
// pictures.
const std::vector<std::pair<int32_t, std::string>> kRanks = {{0, "Garage"}, {1000, "Club star"}, {2000, "Arena legend"}};

// Rank 2 (c 1000, n 2000) at 1500: bar 75, marker 131; the same full and lit; rank 1 empty.
void levelUpCards(Kit::Window& w, ST::RankData& data)
{
    const struct
    {
        int32_t rank, xp;
        bool active;
    } cards[] = {{1, 1500, false}, {1, 2500, true}, {0, 0, false}};
    float y = 30;
    for (const auto& c : cards)
    {
        // The index counts from 0, so 1 is "Club star", the rank 2 of the comment above.
        auto card = std::make_shared<LevelUpSubView>(data.rank(c.rank));
        card->setXpProgress(c.xp);
        if (c.active)
            card->setActive();
        // Only the origin is replaced and the card keeps its own size; the three cards stand at y
        // 30, 110 and 190.
        Kit::Rect f = card->frame();
        f.origin = {45, y};
        card->setFrame(f);
        w.addSubview(card);
        y += 80;
    }
}

// Containers 200 points wide at the fills of the bar's edge cases.
void progressBars(Kit::Window& w, ST::RankData&)
{
    // Before any limiting these come to 100, 0.8, 1.2, 2.2, 340, -40 and 50 points of the 200, so
    // the list has widths just under and over one point, one beyond the container and one below
    // zero.
    const float fills[] = {0.5f, 0.004f, 0.006f, 0.011f, 1.7f, -0.2f, 0.25f};
    float y = 30;
    for (float fill : fills)
    {
        auto container = std::make_shared<Kit::View>(Kit::Rect(60, y, 200, 20));
        container->setBackgroundColour({0.25f, 0.25f, 0.3f, 1});
        w.addSubview(container);
        auto bar = std::make_shared<UIVQProgressView>("ProgressBarLrg_LeftEnd.png", "ProgressBarLrg_RightEnd.png",
                                                      "ProgressBarLrg_Mid.png");
        container->addSubview(bar);
        bar->setProgress(fill);
        y += 50;
    }
}

void header(Kit::Window& w, ST::RankData& data, int32_t xp)
{
    // The header is handed no experience, so the value is set in the rank data before the view is
    // built.
    data.setExperience(xp);
    auto guitar = std::make_shared<RockRankHeaderView>(0);
    Kit::Rect f = guitar->frame();
    f.origin = {0, 40};
    guitar->setFrame(f);
    w.addSubview(guitar);
}

class RankViewsGolden : public Gfx::Test::GlDeviceTest
{
protected:
    // The draw services and the text renderer are process-wide, so they are installed before
    // anything is built and taken back before the comparison. The inner block ends the scene, the
    // list and the renderer while both are still installed; the text renderer is a local, so its
    // pointer must not stay installed after the return.
    template <class Build> void check(Build build, const char* name)
    {
        Gfx::kqVisualContext* d = device();
        Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
        Kit::VxtTextRenderer text;
        Kit::TextRenderer::install(&text);
        std::vector<uint8_t> actual;
        {
            ST::RankData data(kRanks, name);
            Kit::Test::KitScene scene;
            scene.window.setBackgroundColour({0.1f, 0.1f, 0.1f, 1});
            build(scene.window, data);
            scene.passes(1);
            Kit::DisplayList list;
            Kit::snapshotViewTree(scene.window, list);
            Kit::KitRenderer renderer(*d);
            actual = Kit::Test::drawGoldenList(*d, renderer, list);
        }
        Kit::TextRenderer::install(nullptr);
        Gfx::kqSetDrawServices(nullptr);
        // The last argument is the number of pixels that may differ: 320 * 480 / 1000 is 153 in
        // whole numbers.
        Gfx::Test::expectGoldenImage(goldenDir() / (std::string(name) + ".png"), name, actual,
                                     size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
    }
};

} // namespace

TEST_F(RankViewsGolden, LevelUpCardsHalfFullAndLit)
{
    KQ_OPEN_GL_DEVICE();
    check(&levelUpCards, "shell_level_up_cards_es2");
}

TEST_F(RankViewsGolden, ProgressBarsOf200Points)
{
    KQ_OPEN_GL_DEVICE();
    check(&progressBars, "shell_progress_bars_es2");
}

TEST_F(RankViewsGolden, RockRankHeaderAtAMiddleRank)
{
    KQ_OPEN_GL_DEVICE();
    // The lambda supplies the experience, which check does not pass to a builder.
    check([](Kit::Window& w, ST::RankData& data) { header(w, data, 1500); }, "shell_rank_header_middle_es2");
}

TEST_F(RankViewsGolden, RockRankHeaderAtTheTopRank)
{
    KQ_OPEN_GL_DEVICE();
    // 2500 is above the last threshold of 2000, so kRanks holds no next rank to fill towards.
    check([](Kit::Window& w, ST::RankData& data) { header(w, data, 2500); }, "shell_rank_header_top_es2");
}
