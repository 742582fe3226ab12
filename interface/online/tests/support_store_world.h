/*
 * Builds a store for tests out of two inputs the test controls: a catalogue described in plain
 * structs and a platform payment queue that just records. The structs become XML text, which is
 * written under a temporary application folder and read back by the store manager through the
 * engine's file context. Product answers skip the queue and go straight to the purchase manager.
 * The stage swaps process-wide state (file roots, the game's notification pointer, the store
 * services) while it lives, so one stage must be torn down before another is made.
 */
#pragma once
// The store screens' stage: the song list's world (the sample data folder, the screens on a
// navigation controller on a virtual kit clock, the play screens' asks recorded) read through
// an application folder of the test's own (the sample's copied),
// where the real store catalogue loads catalogues the test writes and the real purchase
// manager takes the products the test answers; the online screens registered, the game's
// notifications on the kit's default centre, the store's own asks recorded.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqTimeOfDay.h"
#include "game/core/GameServices.h"
#include "game/online/InAppPurchaseManager.h"
#include "game/online/StoreManager.h"
#include "interface/online/OnlineScreens.h"
#include "interface/online/store/StoreServices.h"
#include "interface/online/store/StoreViewController.h"
#include "interface/play/tests/support_song_world.h"
#include "interface/shell/widgets/DownloadableData.h"
#include "platform/store/vxpStore.h"

namespace Vyx::Online::StoreTest {

namespace fs = std::filesystem;

// The catalogue as the publisher writes it.
struct ArtistSpec
{
    std::string name;
    std::string date; // kqTimeOfDay text, "" for none
};
// A pack's position, not its id, names its XML objects: id 7 at index 0 becomes object pack0 with
// the file ContentPack7.kqa.
struct PackSpec
{
    // id, isFree and forSale have no default values, so give them when making a PackSpec, or they
    // stay indeterminate.
    int32_t id;
    bool isFree, forSale;
    std::string productId;
    // The artist index is not checked against the artists: with two artists, index 5 writes a
    // reference to this.artist5, which no object defines.
    std::vector<std::pair<int32_t, std::string>> songs; // artist index, title
};
struct BannerSpec
{
    int32_t artist;
    std::string fileName;
};
// The defaults give an open store whose minimum version 1.0 is below the 2.0 that StoreWorld
// reports, so a test sets just what it varies.
struct CatalogueSpec
{
    std::vector<ArtistSpec> artists;
    std::vector<PackSpec> packs;
    std::vector<BannerSpec> banners;
    std::vector<int32_t> featured, popular; // artist indices
    bool songListBanners = false;           // the banners are the song list's too
    std::string minimumVersion = "1.0";
    bool isOpen = true;
    // False leaves out the whole StoreSettings object, and minimumVersion and isOpen are then not
    // written at all.
    bool settings = true;
};

// Objects are tied together by refname and "this." references, so a list may name objects written
// further down. Texts from the spec go in as given and must already be valid inside an XML
// attribute.
inline std::string catalogueText(const CatalogueSpec& c)
{
    // Writes a top-level list: two items give count="2" and two listitem lines, and an empty
    // vector still gives an object, with count="0".
    auto list = [](const std::string& ref, const char* type, const std::vector<std::string>& items) {
        std::string x = "\t<object refname=\"" + ref + "\" type=\"" + type + "\" root=\"true\" count=\"" +
                        std::to_string(items.size()) + "\">\n";
        for (const std::string& i : items)
            x += "\t\t<listitem ref=\"this." + i + "\"/>\n";
        return x + "\t</object>\n";
    };
    auto var = [](const std::string& n, const std::string& v) { return "\t\t<var name=\"" + n + "\" value=\"" + v + "\"/>\n"; };
    auto ref = [](const std::string& n, const std::string& r) { return "\t\t<var name=\"" + n + "\" ref=\"this." + r + "\"/>\n"; };
    std::string x = "<kqx>\n";
    std::vector<std::string> packs, featured, popular, banners;
    for (size_t p = 0; p < c.packs.size(); ++p)
        packs.push_back("pack" + std::to_string(p));
    x += list("packs", "HostedContentPackList", packs);
    for (size_t p = 0; p < c.packs.size(); ++p)
    {
        const PackSpec& pack = c.packs[p];
        const std::string name = "pack" + std::to_string(p);
        x += "\t<object refname=\"" + name + "\" type=\"HostedContentPack\">\n" + var("_orbweaveName", name) +
             var("_localFileName", "ContentPack" + std::to_string(pack.id) + ".kqa") + var("_packId", std::to_string(pack.id)) +
             var("_isFree", pack.isFree ? "true" : "false") + var("_forSale", pack.forSale ? "true" : "false") +
             var("_productId", pack.productId) + ref("_songs", name + "_songs") + "\t</object>\n";
        // Song names carry the pack's name to stay unique across packs: the second song of the
        // second pack is pack1_song1, its preview pack1_1.ogg.
        std::vector<std::string> songs;
        for (size_t s = 0; s < pack.songs.size(); ++s)
            songs.push_back(name + "_song" + std::to_string(s));
        // Written by hand instead of through the list helper because this list is not a root: the
        // pack reaches it through its _songs reference.
        x += "\t<object refname=\"" + name + "_songs\" type=\"HostedSongList\" count=\"" + std::to_string(songs.size()) + "\">\n";
        for (const std::string& s : songs)
            x += "\t\t<listitem ref=\"this." + s + "\"/>\n";
        x += "\t</object>\n";
        for (size_t s = 0; s < pack.songs.size(); ++s)
            x += "\t<object refname=\"" + songs[s] + "\" type=\"HostedSong\">\n" +
                 ref("_artist", "artist" + std::to_string(pack.songs[s].first)) + var("_name", pack.songs[s].second) +
                 var("_previewFileName", name + "_" + std::to_string(s) + ".ogg") + "\t</object>\n";
    }
    for (size_t a = 0; a < c.artists.size(); ++a)
    {
        x += "\t<object refname=\"artist" + std::to_string(a) + "\" type=\"HostedArtist\">\n" + var("_name", c.artists[a].name);
        // Without a date the _date line is left out, which is not the same as an empty value.
        if (!c.artists[a].date.empty())
            x += var("_date", c.artists[a].date);
        x += "\t</object>\n";
    }
    for (size_t b = 0; b < c.banners.size(); ++b)
    {
        banners.push_back("banner" + std::to_string(b));
        x += "\t<object refname=\"banner" + std::to_string(b) + "\" type=\"Banner\">\n" +
             ref("_artist", "artist" + std::to_string(c.banners[b].artist)) + var("_fileName", c.banners[b].fileName) +
             "\t</object>\n";
    }
    for (int32_t a : c.featured)
        featured.push_back("artist" + std::to_string(a));
    for (int32_t a : c.popular)
        popular.push_back("artist" + std::to_string(a));
    // The lists come last, once the banner names are gathered. Storefront banners are listed in
    // full whatever the flag; songListBanners decides whether the song list gets the same names or
    // an empty list.
    x += list("featured", "FeaturedArtistList", featured) + list("popular", "PopularArtistList", popular) +
         list("songBanners", "SongListBannerList", c.songListBanners ? banners : std::vector<std::string>()) + list("storeBanners", "StorefrontBannerList", banners);
    if (c.settings)
        x += "\t<object refname=\"settings\" type=\"StoreSettings\" root=\"true\">\n" +
             var("_minimumVersion", c.minimumVersion) + var("_isOpen", c.isOpen ? "true" : "false") + "\t</object>\n";
    return x + "</kqx>\n";
}

// A time as the catalogue writes it.
inline std::string dateText(uint64_t seconds)
{
    Core::kqTimeOfDay t;
    t.setFromTime(time_t(seconds));
    char text[Core::kTimeOfDayTextSize];
    return Core::kqTimeOfDayToText(&t, text);
}

// The platform store's queue: requests recorded, answered by the test.
struct RecordedPaymentQueue : Platform::Store::PaymentQueue
{
    // Observers are dropped, so nothing comes back through this queue by itself; a test sees what
    // was asked and answers with answerProducts.
    void addObserver(Platform::Store::Observer*) override {}
    void removeObserver(Platform::Store::Observer*) override {}
    bool canMakePayments() const override { return true; }
    void requestProducts(const std::vector<std::string>& ids) override { requested.push_back(ids); }
    void addPayment(const std::string& id) override { payments.push_back(id); }
    void finishTransaction(const Platform::Store::Transaction&) override {}
    void restoreCompletedTransactions() override {}
    // One inner list for each request, so a test can tell one request for two products from two
    // requests for one.
    std::vector<std::vector<std::string>> requested;
    std::vector<std::string> payments;
};

// The sample data folder copied into a folder of the test's own.
struct LinkedAppFolder
{
    LinkedAppFolder()
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/vyx_store_XXXXXX";
        path = mkdtemp(pattern);
        // Copied, not linked: the engine's files refuse a link on their way.
        fs::copy(VQ_SAMPLE_DATA, path, fs::copy_options::recursive);
        // The stream in loadCatalogue does not create folders, so Documents must exist; this call
        // does no harm when the sample data already has it.
        fs::create_directories(path / "Documents");
    }
    ~LinkedAppFolder()
    {
        // The error code overload reports failures without throwing, and an exception leaving a
        // destructor would end the test program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

struct StoreWorld : Play::Test::SongWorld
{
    LinkedAppFolder folder;
    Game::LocalNotificationCentre centre{Kit::NotificationCentre::defaultCentre()};
    Game::NotificationCentre* replacedCentre = nullptr;
    RecordedPaymentQueue queue;
    std::vector<std::string> storeSounds, bannersAsked;
    std::vector<int32_t> soundSets;
    std::map<int32_t, int32_t> counters;
    uint64_t featuredVisit = 0, popularVisit = 0;
    std::string appVersion = "2.0";
    int clears = 0;
    std::vector<std::shared_ptr<Shell::DownloadableDataCallback>> bannerCallbacks;

    StoreWorld()
    {
        // The file context copies its roots when made: made again over the test's folder.
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(folder.path.c_str());
        Core::kqFileContext::getInstance();
        // The former pointer is kept for the destructor to put back, since centre is a member and
        // its address is no good once the world is gone.
        replacedCentre = Game::gameServices().notifications;
        Game::gameServices().notifications = &centre;
        Game::StoreManager::create(Game::StoreManager::Settings{});
        Game::InAppPurchaseManager::Settings s;
        // The manager gets the address of a member, so it must be closed before the world's
        // members are destroyed; the destructor body does that.
        s.paymentQueue = &queue;
        Game::InAppPurchaseManager::open(s);
        registerOnlineClasses();
        StoreViewController::resetStoreMenuDepth();
        // The services are shared by the process and these lambdas hold this, so the world must
        // not be copied or moved, and its destructor has to reset them.
        StoreServices& store = storeServices();
        store.playSound = [this](StoreSound sound) {
            storeSounds.push_back(sound == StoreSound::StartUp ? "startUp" : sound == StoreSound::PreviewButton ? "preview" : "cancelBuy");
        };
        store.loadSoundSet = [this](int32_t set) { soundSets.push_back(set); };
        // A counter the test has not set reads as 0, because the map's operator[] adds a zero
        // entry.
        store.counter = [this](int32_t i) { return counters[i]; };
        store.setCounter = [this](int32_t i, int32_t v) { counters[i] = v; };
        store.featuredVisit = [this] { return featuredVisit; };
        store.popularVisit = [this] { return popularVisit; };
        store.appVersion = [this] { return appVersion; };
        store.requestPublisherFile = [this](int32_t category, const std::string& name,
                                            std::shared_ptr<Shell::DownloadableDataCallback> callback) {
            // Recorded as category and name, so category 3 with a.png gives "3:a.png". The
            // callback at the same index is kept for the test to answer later.
            bannersAsked.push_back(std::to_string(category) + ":" + name);
            bannerCallbacks.push_back(std::move(callback));
        };
        store.clearPendingDownloads = [this] { ++clears; };
    }
    ~StoreWorld()
    {
        // An empty controller replaces the store screens and two passes run while the managers and
        // services they use still exist.
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
        Game::InAppPurchaseManager::close();
        Game::StoreManager::destroy();
        resetStoreServices();
        StoreViewController::resetStoreMenuDepth();
        Game::gameServices().notifications = replacedCentre;
        // The same three steps as in the constructor, back to the sample data; otherwise later
        // tests would read from the folder that is about to be removed.
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(VQ_SAMPLE_DATA);
        Core::kqFileContext::getInstance();
    }

    bool loadCatalogue(const CatalogueSpec& spec)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the load that follows sees the whole file.
        std::ofstream(folder.path / "Documents/StoreInfo.kqx", std::ios::binary) << catalogueText(spec);
        return Game::StoreManager::getInstance()->loadCatalogue("Documents/StoreInfo.kqx");
    }
    // The platform store's answer: these products known (price as it shows them).
    void answerProducts(const std::vector<std::pair<std::string, std::string>>& products)
    {
        Platform::Store::ProductsResponse response;
        // The product ID fills the first two fields. A product the test leaves out is simply
        // absent from the response.
        for (const auto& [id, price] : products)
            response.products.push_back({id, id, price});
        Game::InAppPurchaseManager::instance()->productsResponse(response);
    }
    // A connection notification as the online layer posts it.
    void announce(const std::string& name) { centre.post(name, "messageData", "0"); }

    std::shared_ptr<StoreViewController> openStore(bool firstMenu = true)
    {
        auto store = std::make_shared<StoreViewController>();
        store->setFirstMenu(firstMenu);
        return show(store, StoreViewController::kNib);
    }
};

} // namespace Vyx::Online::StoreTest
