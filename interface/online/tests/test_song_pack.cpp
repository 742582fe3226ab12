// The pack card over the real catalogue, purchase manager and song list: the action button's
// states and presses, the card nibs by song count (none for 4 or 7), and the preview rows
// with the preview helper's lock, its 20 s limit and its notifications.
#include <gtest/gtest.h>

#include "game/core/ContentPacks.h"
#include "game/data/SongData.h"
#include "game/data/SongList.h"
#include "game/data/StoreData.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/view/Label.h"
#include "interface/online/store/SongPackView.h"
#include "interface/online/tests/support_store_world.h"
#include "interface/shell/frontend/SongPreviewHelper.h"
#include "interface/shell/widgets/CommonViews.h"

namespace Vyx::Online {
namespace {

using StoreTest::CatalogueSpec;
using StoreTest::PackSpec;

// Installed packs as the content-pack manager lists them.
struct InstalledPacks : Game::ContentPackManager
{
    std::shared_ptr<const Game::ContentPackList> packList() const override
    {
        return std::make_shared<const Game::ContentPackList>(entries);
    }
    Game::ContentPackList entries;
};

PackSpec packOf(int32_t id, size_t songs, bool isFree = false, const std::string& product = "")
{
    PackSpec p{id, isFree, true, product.empty() ? "sample.pack" + std::to_string(id) : product, {}};
    for (size_t s = 0; s < songs; ++s)
        p.songs.push_back({0, "Song " + std::to_string(s + 1)});
    return p;
}

// The artist the packs' songs are by, held by the popular list (songs do not hold it).
CatalogueSpec oneArtist()
{
    CatalogueSpec spec;
    spec.artists = {{"Late Shift", ""}};
    spec.popular = {0};
    return spec;
}

struct SongPack : ::testing::Test
{
    StoreTest::StoreWorld world;
    InstalledPacks installed;
    Game::ContentPackManager* replacedPacks = nullptr;
    std::vector<Game::Data::ContentPackInfo*> infos;
    std::vector<std::string> requested, streamed, events;
    bool streamPlays = true;
    int32_t observer = 0;

    SongPack()
    {
        replacedPacks = Game::gameServices().contentPacks;
        Game::gameServices().contentPacks = &installed;
        Shell::SongPreviewHelper::Services& s = Shell::SongPreviewHelper::services();
        s.requestPreviewFile = [this](const std::string& name) { requested.push_back(name); };
        s.openStream = [this](const std::string& path) {
            streamed.push_back(path);
            return true;
        };
        s.streamPlaying = [this] { return streamPlays; };
        s.stopStream = [] {};
        s.setPreviewSong = [](Game::Data::SongDefinition*) {};
        s.post = [](const Game::ObjectMessage&) {};
        Shell::SongPreviewHelper::open();
        observer = Kit::NotificationCentre::defaultCentre().addObserver("", [this](const Kit::Notification& n) {
            if (n.name.rfind("SongPreview", 0) == 0 || n.name.find("ContentPack") != std::string::npos)
                events.push_back(n.name);
        });
    }
    ~SongPack()
    {
        Kit::NotificationCentre::defaultCentre().removeObserver(observer);
        Shell::SongPreviewHelper::close();
        Shell::SongPreviewHelper::resetServices();
        if (Game::Data::SongList* list = Game::Data::SongList::getInstanceIfCreated())
            for (int32_t i = 0; i < list->getSongCount(); ++i)
                list->getSong(i)->_contentPack = nullptr;
        for (Game::Data::ContentPackInfo* info : infos)
            info->release();
        Game::gameServices().contentPacks = replacedPacks;
    }

    // An installed pack of that id supplying the song list's songs from `first` on.
    void install(int32_t id, int32_t first, int32_t count)
    {
        Game::Data::ContentPackInfo* info = Game::Data::ContentPackInfo::instantiateFromPool(nullptr);
        info->_id = id;
        infos.push_back(info);
        installed.entries.push_back({id, 1.0f, "Documents/ContentPack.kqa", "ContentPack", "Pack"});
        Game::Data::SongList& songs = world.songs();
        for (int32_t i = first; i < first + count && i < songs.getSongCount(); ++i)
            songs.getSong(i)->_contentPack = info;
    }
    // The song list made again from a file of that many songs.
    void useSongs(int32_t count)
    {
        std::string x = "<kqx>\n";
        for (int32_t i = 0; i < count; ++i)
            x += "\t<object refname=\"s" + std::to_string(i) + "\" type=\"SongDefinition\" root=\"true\">\n"
                 "\t\t<var name=\"_songString\" value=\"Track " + std::to_string(i + 1) + "\"/>\n"
                 "\t\t<var name=\"_artistString\" value=\"Band " + std::to_string(i + 1) + "\"/>\n\t</object>\n";
        std::ofstream(world.folder.path / "Data/Kqx/Songlist.kqx", std::ios::binary) << x + "</kqx>\n";
        Game::Data::SongList::destroyInstance();
        ASSERT_EQ(world.songs().getSongCount(), count);
    }
    std::shared_ptr<SongPackView> storeCard(int32_t id)
    {
        auto lists = Game::StoreManager::getInstance()->catalogue();
        auto card = std::make_shared<SongPackView>(Kit::Rect(0, 40, 320, 100));
        card->refreshWithHostedContentPack(lists, lists->findHostedContentPack(id));
        return card;
    }
    std::shared_ptr<SongPackView> browserCard(int32_t index)
    {
        auto card = std::make_shared<SongPackView>(Kit::Rect(0, 40, 320, 100));
        card->setInContentPackManager(true);
        card->refreshWithContentPackIndex(index);
        return card;
    }
    Shell::SongPreviewHelper& previews() { return *Shell::SongPreviewHelper::instance(); }
};

// Store cards: the price as the platform store shows it, "$?.??" before it is known, "Free",
// and a disabled "Purchased" once the pack is installed.
TEST_F(SongPack, TheStoreCardsCaption)
{
    CatalogueSpec spec = oneArtist();
    spec.packs = {packOf(1, 2, true), packOf(2, 3), packOf(3, 6)};
    ASSERT_TRUE(world.loadCatalogue(spec));
    world.answerProducts({{"sample.pack2", "€0.99"}});
    install(1, 0, 2);
    struct Case
    {
        int32_t id;
        const char* caption;
        bool enabled;
        float height;
    } cases[] = {{1, "Purchased", false, 96}, {2, "€0.99", true, 136}, {3, "$?.??", true, 256}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto card = storeCard(c.id);
        ASSERT_NE(card->contentView(), nullptr);
        EXPECT_EQ(card->buyButton()->titleForState(Kit::kStateNormal), c.caption);
        EXPECT_EQ(card->buyButton()->titleForState(Kit::kStateDisabled), c.caption);
        EXPECT_EQ(card->buyButton()->isEnabled(), c.enabled);
        EXPECT_FLOAT_EQ(card->frame().size.height, c.height);
        EXPECT_FLOAT_EQ(card->frame().origin.y, 40) << "the card keeps its origin";
        EXPECT_EQ(card->songLabel(0)->text(), "Song 1");
        EXPECT_EQ(card->bandLabel(0)->text(), "Late Shift");
    }
    installed.entries.clear();
    auto free = storeCard(1);
    EXPECT_EQ(free->buyButton()->titleForState(Kit::kStateNormal), "Free");
    EXPECT_EQ(free->buyButton()->titleStyle().font.size, 16);
}

// Packs of 4 or 7 songs have no card nib: a catalogue card of zero height, a browser card that
// keeps its creation frame and no content.
// The songs' artists are not counted: an artist in neither artist list (a band with packs,
// neither featured nor popular) was freed with the catalogue's load, and the card read its
// name from freed memory (ASan). The catalogue keeps every artist of its file.
TEST_F(SongPack, ACardNamesTheBandOfAnArtistInNoList)
{
    CatalogueSpec spec;
    spec.artists = {{"Listed", ""}, {"Unlisted", ""}};
    spec.popular = {0};
    spec.packs = {PackSpec{7, true, true, "sample.pack7", {{1, "One"}, {1, "Two"}}}};
    ASSERT_TRUE(world.loadCatalogue(spec));
    auto card = storeCard(7);
    ASSERT_NE(card->contentView(), nullptr);
    for (int32_t row = 0; row < 2; ++row)
        EXPECT_EQ(card->bandLabel(row)->text(), "Unlisted");
}

TEST_F(SongPack, PacksOfFourAndSevenSongsGetNoCard)
{
    CatalogueSpec spec = oneArtist();
    spec.packs = {packOf(4, 4, true), packOf(7, 7, true)};
    ASSERT_TRUE(world.loadCatalogue(spec));
    for (int32_t id : {4, 7})
    {
        auto card = storeCard(id);
        EXPECT_EQ(card->contentView(), nullptr) << id;
        EXPECT_FLOAT_EQ(card->frame().size.height, 0) << id;
    }
    useSongs(8);
    install(9, 0, 7);
    auto seven = browserCard(0);
    EXPECT_EQ(seven->getSongCountForContentPackId(), 7);
    EXPECT_EQ(seven->contentView(), nullptr);
    EXPECT_FLOAT_EQ(seven->frame().size.height, 100) << "the creation frame";
    // Six installed songs: the rows follow the song list's order.
    installed.entries.clear();
    for (int32_t i = 0; i < 8; ++i)
        world.songs().getSong(i)->_contentPack = nullptr;
    install(10, 2, 6);
    auto six = browserCard(0);
    ASSERT_NE(six->contentView(), nullptr);
    EXPECT_EQ(six->songLabel(0)->text(), "Track 3");
    EXPECT_EQ(six->bandLabel(5)->text(), "Band 8");
    EXPECT_EQ(six->buyButton()->titleForState(Kit::kStateNormal), "Delete");
}

TEST_F(SongPack, TheBrowserCardDownloadsAndDeletes)
{
    CatalogueSpec spec = oneArtist();
    spec.packs = {packOf(1, 2, true)};
    ASSERT_TRUE(world.loadCatalogue(spec));
    install(1, 0, 2);
    auto card = browserCard(0);
    ASSERT_NE(card->contentView(), nullptr);
    EXPECT_TRUE(card->downloaded());
    card->buyButtonTouchUpInside();
    ASSERT_EQ(world.popUps, std::vector<std::string>{"Delete this song pack? You can download it again from the store."});
    world.posted.clear();
    world.yesActions.back()();
    EXPECT_EQ(world.posted, std::vector<std::string>{"32,0,1"});
    EXPECT_NE(std::find(events.begin(), events.end(), "DeletingContentPack"), events.end());
    // Not installed: "Download", its question, and offline (no catalogue pack) only a log line.
    installed.entries.clear();
    card->refreshButtonState();
    EXPECT_EQ(card->buyButton()->titleForState(Kit::kStateNormal), "Download");
    EXPECT_EQ(card->buyButton()->titleStyle().font.size, 12);
    card->buyButtonTouchUpInside();
    EXPECT_EQ(world.popUps.back(), "Download this song pack?");
    Game::StoreManager::getInstance()->clear();
    auto offline = std::make_shared<SongPackView>(Kit::Rect(0, 0, 320, 100));
    offline->setInContentPackManager(true);
    install(5, 0, 2);
    offline->refreshWithContentPackIndex(0);
    installed.entries.clear();
    offline->refreshButtonState();
    const size_t shown = world.popUps.size();
    testing::internal::CaptureStdout();
    offline->buyButtonTouchUpInside();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(world.popUps.size(), shown);
    EXPECT_NE(log.find("Can't download a content pack while offline!"), std::string::npos);
}

TEST_F(SongPack, APricedPackWithoutItsProductFailsToPurchase)
{
    CatalogueSpec spec = oneArtist();
    spec.packs = {packOf(2, 3)};
    ASSERT_TRUE(world.loadCatalogue(spec));
    auto card = storeCard(2);
    testing::internal::CaptureStdout();
    card->buyButtonTouchUpInside();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Failed to purchase!"), std::string::npos);
    EXPECT_EQ(world.storeSounds, std::vector<std::string>{"cancelBuy"});
    ASSERT_EQ(world.popUps.size(), 1u);
    EXPECT_EQ(world.popUps[0], Shell::localizedString("POPUP_failedToPurchase"));
    EXPECT_EQ(card->buyButton()->titleForState(Kit::kStateNormal), "$?.??");
    // Known now: the purchase goes to the platform store.
    world.answerProducts({{"sample.pack2", "$0.99"}});
    card->buyButtonTouchUpInside();
    EXPECT_EQ(world.queue.payments, std::vector<std::string>{"sample.pack2"});
    EXPECT_EQ(world.popUps.size(), 1u);
}

// The preview rows: a press fetches, a second within 0.2 s is ignored, one after it stops; a
// press on another row resets the first; a song without a preview only sounds; a preview
// stops by itself after 20 s, "SongPreviewStopped" once.
TEST_F(SongPack, PreviewRowsLockForAFifthOfASecondAndStopAfterTwentySeconds)
{
    CatalogueSpec spec = oneArtist();
    spec.packs = {packOf(2, 3)};
    ASSERT_TRUE(world.loadCatalogue(spec));
    auto card = storeCard(2);
    card->previewButtonPressed(0);
    EXPECT_EQ(requested, std::vector<std::string>{"pack0_0.ogg"});
    EXPECT_EQ(card->currentRow(), 0);
    EXPECT_FALSE(card->progressImage(0)->isHidden());
    EXPECT_FALSE(card->previewButtonsEnabled());
    card->previewButtonPressed(0);
    EXPECT_EQ(world.storeSounds.size(), 1u) << "locked: not even the sound";
    world.passSeconds(0.25);
    EXPECT_TRUE(card->previewButtonsEnabled());
    Shell::DownloadableSongPreviewCallback::previewDownloaded()("/cache/pack0_0.ogg");
    EXPECT_TRUE(previews().playing());
    EXPECT_EQ(events, std::vector<std::string>{"SongPreviewStarted"});
    EXPECT_TRUE(card->progressImage(0)->hasTimer());
    // Another row: the first stops (its row reset), the new one fetches.
    card->previewButtonPressed(1);
    EXPECT_EQ(requested.back(), "pack0_1.ogg");
    EXPECT_EQ(card->currentRow(), 1);
    EXPECT_TRUE(card->progressImage(0)->isHidden());
    world.passSeconds(0.25);
    Shell::DownloadableSongPreviewCallback::previewDownloaded()("/cache/pack0_1.ogg");
    ASSERT_TRUE(previews().isPreviewingHostedSong("pack0_1.ogg"));
    events.clear();
    world.passSeconds(Shell::SongPreviewHelper::kPreviewSeconds + 1);
    EXPECT_EQ(events, std::vector<std::string>{"SongPreviewStopped"});
    EXPECT_EQ(card->currentRow(), -1);
    EXPECT_TRUE(card->progressImage(1)->isHidden());
    // A second press after the lock stops a playing preview.
    card->previewButtonPressed(2);
    world.passSeconds(0.25);
    Shell::DownloadableSongPreviewCallback::previewDownloaded()("/cache/pack0_2.ogg");
    card->previewButtonPressed(2);
    EXPECT_FALSE(previews().isPreviewingSong());
    EXPECT_EQ(card->currentRow(), -1);
}

TEST_F(SongPack, ASongWithoutAPreviewOnlySounds)
{
    CatalogueSpec spec = oneArtist();
    spec.packs = {packOf(2, 2)};
    std::string text = StoreTest::catalogueText(spec);
    const std::string preview = "<var name=\"_previewFileName\" value=\"pack0_1.ogg\"/>";
    text.erase(text.find(preview), preview.size());
    std::ofstream(world.folder.path / "Documents/StoreInfo.kqx", std::ios::binary) << text;
    ASSERT_TRUE(Game::StoreManager::getInstance()->loadCatalogue("Documents/StoreInfo.kqx"));
    auto card = storeCard(2);
    card->previewButtonPressed(1);
    EXPECT_EQ(world.storeSounds, std::vector<std::string>{"preview"});
    EXPECT_TRUE(requested.empty());
    EXPECT_TRUE(card->previewButtonsEnabled());
    EXPECT_EQ(card->currentRow(), -1);
}

TEST_F(SongPack, AnInstalledSongsPreviewIsTheSongAudioControllers)
{
    useSongs(3);
    install(1, 0, 2);
    auto card = browserCard(0);
    ASSERT_NE(card->contentView(), nullptr);
    card->previewButtonPressed(1);
    EXPECT_TRUE(previews().playing());
    EXPECT_TRUE(previews().isPreviewingLocalSong(world.songs().getSong(1)));
    EXPECT_EQ(events, (std::vector<std::string>{"SongPreviewStarted"}));
    EXPECT_TRUE(card->progressImage(1)->hasTimer());
    world.passSeconds(0.25);
    card->previewButtonPressed(1); // the same row again: stopped
    EXPECT_FALSE(previews().isPreviewingSong());
    EXPECT_EQ(card->currentRow(), -1);
}

} // namespace
} // namespace Vyx::Online
