// The store front's refresh over a catalogue of twenty artists with a banner and a free pack
// each (the readiness test, the catalogue walk, twenty banner buttons remade and asked of the
// publisher-file cache, the markers), against the kit making and placing the same twenty
// buttons (pictures, spinner, alternative text, tag and action) in the same content view.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

// Defined ahead of the project headers below, so that any of them that reads the macro sees the
// built game data.
#define VQ_SAMPLE_DATA VQ_GAME_DATA
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/online/tests/support_store_world.h"
#include "interface/shell/widgets/DownloadableData.h"
#include "interface/shell/widgets/DownloadableImages.h"
#include "interface/shell/widgets/ShellImages.h"

namespace {

using namespace Vyx;

constexpr int kBanners = 20;

// Index i ties the records together: for i = 0 the pack is number 1, "sample.pack1", its two songs
// carry 0, and the banner and the featured entry also carry 0. Pack numbers therefore run from 1
// to 20 while artist indices run from 0 to 19.
Online::StoreTest::CatalogueSpec twentyArtists()
{
    Online::StoreTest::CatalogueSpec c;
    for (int i = 0; i < kBanners; ++i)
    {
        c.artists.push_back({"Artist " + std::to_string(i), ""});
        c.packs.push_back({i + 1, true, true, "sample.pack" + std::to_string(i + 1),
                           {{i, "First " + std::to_string(i)}, {i, "Second " + std::to_string(i)}}});
        c.banners.push_back({i, "banner" + std::to_string(i) + ".png"});
        c.featured.push_back(i);
    }
    return c;
}

struct StoreStage
{
    // Declared before the store so that it is destroyed after this struct's hold on the screen is
    // released.
    std::unique_ptr<Online::StoreTest::StoreWorld> world = std::make_unique<Online::StoreTest::StoreWorld>();
    std::shared_ptr<Online::StoreViewController> store;
    StoreStage()
    {
        world->online->isConnected = true;
        world->loadCatalogue(twentyArtists());
        world->answerProducts({});
        // Only the cache's asks are kept from here on (none piles up).
        Online::storeServices().requestPublisherFile = [](int32_t, const std::string&,
                                                          std::shared_ptr<Shell::DownloadableDataCallback>) {};
        // Opened last: the connection, catalogue and product answer are already in place, and
        // requests made while opening also reach the empty handler above.
        store = world->openStore(false);
    }
};

void BM_StoreFrontRefresh_20Banners(benchmark::State& state)
{
    StoreStage stage;
    for (auto _ : state)
    {
        // The stage is built once outside the loop, so opening the store is not timed, only this
        // repeated refresh.
        stage.store->handleOrbweaveStatusChange();
        benchmark::DoNotOptimize(stage.store->banners().size());
    }
    state.counters["pages"] = double(stage.store->banners().size());
}
BENCHMARK(BM_StoreFrontRefresh_20Banners)->Unit(benchmark::kMicrosecond);

void BM_KitLayout_SameButtons(benchmark::State& state)
{
    StoreStage stage;
    Kit::View& content = *stage.store->contentView();
    const float width = stage.store->scrollView()->frame().size.width;
    std::vector<std::shared_ptr<Shell::DownloadableImageButton>> buttons;
    for (auto _ : state)
    {
        // Clearing the vector alone would not take the last pass's buttons out of the view. The
        // first pass finds none, and the store's own subviews are left alone.
        for (const auto& b : buttons)
            b->removeFromSuperview();
        buttons.clear();
        std::shared_ptr<const Kit::KitImage> image = Shell::imageNamed(Online::StoreViewController::kDefaultBanner);
        std::shared_ptr<const Kit::KitImage> hit = Shell::imageNamed(Online::StoreViewController::kBannerHit);
        const Kit::Size size = image->size();
        for (int i = 0; i < kBanners; ++i)
        {
            // Centres the picture within page i, with the margin cut to a whole number. With a
            // width of 480 and a picture 301 wide, 89.5 becomes 89, so button 2 starts at 89 + 960
            // = 1049.
            auto button = std::make_shared<Shell::DownloadableImageButton>(
                Kit::Rect(std::trunc((width - size.width) * 0.5f) + width * float(i), 0, size.width, size.height));
            button->setExclusiveTouch(true);
            button->setBackgroundImage(hit, Kit::kStateHighlighted);
            button->setBackgroundImage(image, Kit::kStateNormal);
            button->setActivityIndicatorAt({128, 96});
            button->setAltText("Artist " + std::to_string(i), {32, 176});
            button->setTag(i);
            button->addTarget(Kit::kTouchUpInside, [](Kit::Control&, Kit::ControlEvent) {});
            // Made for each button so that its cost is counted; no request is issued with it here.
            auto callback = std::make_shared<Shell::DownloadableImageCallback>();
            callback->setTarget(button);
            content.addSubview(button);
            buttons.push_back(std::move(button));
        }
        // One page per button, so a width of 480 gives 9600; the height is kept.
        content.setFrame(Kit::Rect(0, 0, width * kBanners, content.frame().size.height));
        benchmark::DoNotOptimize(buttons.size());
    }
    // The last pass leaves its buttons in the view, so they are taken out before the stage goes.
    for (const auto& b : buttons)
        b->removeFromSuperview();
}
BENCHMARK(BM_KitLayout_SameButtons)->Unit(benchmark::kMicrosecond);

} // namespace
