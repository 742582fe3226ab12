// The store front ready (two banner pages, the "new" marker) and offline, and the pack cards
// in each state (store: "Free", a price, "$?.??", "Purchased"; browser: "Download", "Delete"
// with a preview row playing), drawn through vxt on a 320x480 surfaceless EGL surface on the
// virtual kit clock, each compared with its golden/<name>.png within 2 per channel on all but
// 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "game/core/ContentPacks.h"
#include "game/data/SongData.h"
#include "game/data/StoreData.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/online/store/SongPackView.h"
#include "interface/online/tests/support_store_world.h"
#include "interface/play/tests/support_play_golden.h"
#include "interface/shell/frontend/SongPreviewHelper.h"

using namespace Vyx;

namespace
{

// Installs the vxt text renderer around each test. The renderer object belongs to the fixture and
// is registered by address, so TearDown has to unregister it before the fixture is destroyed.
class StoreGolden : public Vyx::Play::Test::PlayGoldenTest
{
protected:
    void SetUp() override
    {
        Vyx::Play::Test::PlayGoldenTest::SetUp();
        Kit::TextRenderer::install(&_text);
    }
    // Also clears the draw services that the tests set in their own bodies. GoogleTest runs this
    // after a failed ASSERT too, so a test that returns early leaves neither pointer installed.
    void TearDown() override
    {
        Kit::TextRenderer::install(nullptr);
        Gfx::kqSetDrawServices(nullptr);
        Vyx::Play::Test::PlayGoldenTest::TearDown();
    }
    Kit::VxtTextRenderer _text;
};

// Both tests load this catalogue. Banners, featured and popular name artists by position in the
// artist list, so 0 is Late Shift and 1 is Paper Kites.
Online::StoreTest::CatalogueSpec catalogue()
{
    Online::StoreTest::CatalogueSpec c;
    // 1700000100 is 100 later than the visit times the store front test sets, which makes Late
    // Shift newer than the last visit.
    c.artists = {{"Late Shift", Online::StoreTest::dateText(1700000100)}, {"Paper Kites", ""}};
    c.packs = {{1, true, true, "sample.pack0001", {{0, "Night Bus"}, {0, "Last Train"}}},
               {2, false, true, "sample.pack0002", {{1, "Folded"}, {1, "Creased"}, {1, "Pressed"}}},
               {3, false, true, "sample.pack0003", {{1, "Lantern"}, {1, "Tide"}}},
               {4, false, true, "sample.pack0004", {{0, "Morning"}, {0, "Evening"}}}};
    c.banners = {{0, "late_shift.png"}, {1, "paper_kites.png"}};
    c.featured = {0};
    c.popular = {1};
    return c;
}

// Installed packs as the content-pack manager lists them.
struct InstalledPacks : Game::ContentPackManager
{
    // Each call copies the entries, so a pack pushed later appears in the next list asked for but
    // not in one already handed out.
    std::shared_ptr<const Game::ContentPackList> packList() const override
    {
        return std::make_shared<const Game::ContentPackList>(entries);
    }
    Game::ContentPackList entries;
};

} // namespace

TEST_F(StoreGolden, TheStoreFrontReadyAndOffline)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Online::StoreTest::StoreWorld world;
    world.online->isConnected = true;
    world.featuredVisit = 1700000000;
    world.popularVisit = 1700000000;
    ASSERT_TRUE(world.loadCatalogue(catalogue()));
    // Only pack 2 gets a price here; the products of the other packs stay unanswered.
    world.answerProducts({{"sample.pack0002", "$0.99"}});
    auto store = world.openStore(false);
    world.passSeconds(1);
    // Stops before any drawing is compared if the two catalogue banners did not become two
    // buttons.
    ASSERT_EQ(store->banners().size(), 2u);
    expectGolden(world.window, "store_front_ready_es2");
    // The flag changes before the announcement, so a handler that reads the connection on that
    // message already finds it down.
    world.online->isConnected = false;
    world.announce("OrbweaveOffline");
    world.passSeconds(1);
    expectGolden(world.window, "store_front_offline_es2");
}

TEST_F(StoreGolden, ThePackCardsInEachState)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Online::StoreTest::StoreWorld world;
    InstalledPacks installed;
    Game::ContentPackManager* replaced = Game::gameServices().contentPacks;
    Game::gameServices().contentPacks = &installed;
    ASSERT_TRUE(world.loadCatalogue(catalogue()));
    world.answerProducts({{"sample.pack0002", "€0.99"}, {"sample.pack0004", "$0.99"}});
    Game::Data::ContentPackInfo* info = Game::Data::ContentPackInfo::instantiateFromPool(nullptr);
    info->_id = 4;
    // The id 4 matches both the info above and pack 4 of the catalogue; that match is what ties
    // the installed pack to its store card.
    installed.entries.push_back({4, 1.0f, "Documents/ContentPack0004.kqa", "ContentPack0004", "Pack"});
    // The installed pack supplies the song list's second and third songs.
    Game::Data::SongList& songs = world.songs();
    songs.getSong(1)->_contentPack = info;
    songs.getSong(2)->_contentPack = info;
    auto lists = Game::StoreManager::getInstance()->catalogue();
    Kit::View* page = world.navigation->viewControllers().front()->view();
    float y = 0;
    // From top to bottom the cards are free, priced, without a known price, and installed.
    for (int32_t id : {1, 2, 3, 4})
    {
        auto card = std::make_shared<Online::SongPackView>(Kit::Rect(0, y, 320, 100));
        card->refreshWithHostedContentPack(lists, lists->findHostedContentPack(id));
        page->addSubview(card);
        // Advances by the height the card has after its refresh, not by the 100 it was built with.
        // At 100 each, the fourth card would start at 300 and end at 400, inside the 480 high
        // surface.
        y += card->frame().size.height;
    }
    world.passSeconds(1);
    expectGolden(world.window, "store_cards_es2");

    // The browser's cards: one to download, one installed to delete with its second song's
    // preview playing.
    for (const auto& v : std::vector<std::shared_ptr<Kit::View>>(page->subviews()))
        v->removeFromSuperview();
    Shell::SongPreviewHelper::Services& s = Shell::SongPreviewHelper::services();
    // Empty handlers, set before the helper opens, let the card enter its playing state without a
    // song being loaded or a message posted.
    s.setPreviewSong = [](Game::Data::SongDefinition*) {};
    s.post = [](const Game::ObjectMessage&) {};
    Shell::SongPreviewHelper::open();
    auto download = std::make_shared<Online::SongPackView>(Kit::Rect(0, 0, 320, 100));
    download->setInContentPackManager(true);
    download->refreshWithHostedContentPack(lists, lists->findHostedContentPack(3));
    page->addSubview(download);
    auto remove = std::make_shared<Online::SongPackView>(Kit::Rect(0, download->frame().size.height, 320, 100));
    remove->setInContentPackManager(true);
    // This is a position in the installed list, not a pack id: 0 is the single entry, pack 4.
    remove->refreshWithContentPackIndex(0);
    page->addSubview(remove);
    remove->previewButtonPressed(1);
    world.passSeconds(1);
    expectGolden(world.window, "store_browser_cards_es2");

    // Closes while the empty handlers are still in place, then restores the helper's services.
    Shell::SongPreviewHelper::close();
    Shell::SongPreviewHelper::resetServices();
    // The songs drop their pointers to the info before the test releases it below.
    songs.getSong(1)->_contentPack = nullptr;
    songs.getSong(2)->_contentPack = nullptr;
    for (const auto& v : std::vector<std::shared_ptr<Kit::View>>(page->subviews()))
        v->removeFromSuperview();
    info->release();
    Game::gameServices().contentPacks = replaced;
}
