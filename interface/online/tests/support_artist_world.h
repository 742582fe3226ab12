/*
 * Supplies the artist and pack screens with a catalogue of pooled, reference-counted records and
 * with service lambdas that answer from plain fields. The lambdas read those fields at each call,
 * so a test can change an answer while a screen is open and the next request sees it. Requests are
 * counted or stored for the test to check, and stored callbacks wait until the test runs them. The
 * destructor clears the screens first, because the lambdas point into this object.
 */
#pragma once
// The artist and pack screens' stage: the song world (the game's data, the screens in a
// window over the sample interface bundle, the play flow's asks recorded), a catalogue built
// in memory, and the screens' asks of the store's managers answered and recorded.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/data/StoreData.h"
#include "game/online/StoreManager.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/online/OnlineScreens.h"
#include "interface/online/artists/ArtistServices.h"
#include "interface/play/tests/support_song_world.h"
#include "interface/shell/widgets/DownloadableData.h"
#include "interface/shell/widgets/DownloadableImages.h"

namespace Vyx::Online::Test {

namespace Data = Game::Data;

// A catalogue made of records in memory; each list holds its records, each record its own.
struct CatalogueBuilder
{
    // The catalogue service hands out this same object, so records appended later also show up for
    // a screen that already holds it.
    std::shared_ptr<Game::StoreCatalogueLists> lists = std::make_shared<Game::StoreCatalogueLists>();

    CatalogueBuilder()
    {
        // These lists have to exist before featured, popular or pack is called, since those append
        // without a null check.
        lists->contentPacks = Data::HostedContentPackList::instantiateFromPool();
        lists->featuredArtists = Data::FeaturedArtistList::instantiateFromPool();
        lists->popularArtists = Data::PopularArtistList::instantiateFromPool();
        lists->songListBanners = Data::SongListBannerList::instantiateFromPool();
        lists->storefrontBanners = Data::StorefrontBannerList::instantiateFromPool();
        lists->storeSettings = Data::StoreSettings::instantiateFromPool();
    }
    // An artist in no list yet (the builder's reference; the lists take their own).
    Data::HostedArtist* artist(const std::string& name, int32_t popularity = 0, const std::string& banner = "")
    {
        // The new record arrives with one reference, which this function gives up once held has
        // taken its own.
        Data::HostedArtist* a = Data::HostedArtist::instantiateFromPool();
        a->_name = name.c_str();
        a->_popularity = popularity;
        if (!banner.empty())
        {
            Data::Banner* b = Data::Banner::instantiateFromPool();
            b->_fileName = banner.c_str();
            // Banner and artist refer to each other, so either can be reached from the other.
            b->_artist = a;
            a->_featuredBanner = b; // the artist's reference
        }
        // This has to come before the release: otherwise the last reference could go and the
        // returned pointer would be dead.
        held.emplace_back(a);
        a->release(); // the builder's kqTRef holds it now
        return a;
    }
    // Each call makes a new record, even for a name used before. Calling featured and popular with
    // one name therefore gives two separate artists; to have one artist in both lists, append the
    // same pointer.
    Data::HostedArtist* featured(const std::string& name, int32_t popularity = 0, const std::string& banner = "")
    {
        Data::HostedArtist* a = artist(name, popularity, banner);
        lists->featuredArtists->append(a);
        return a;
    }
    Data::HostedArtist* popular(const std::string& name, int32_t popularity = 0)
    {
        Data::HostedArtist* a = artist(name, popularity);
        lists->popularArtists->append(a);
        return a;
    }
    struct PackSpec
    {
        // The song count is not a constructor argument; set songs afterwards, where 0 gives a pack
        // with an empty song list.
        PackSpec(int32_t id = 1, bool isFree = true, bool forSale = true, bool isNew = false, std::string productId = {})
            : id(id), isFree(isFree), forSale(forSale), isNew(isNew), productId(std::move(productId))
        {
        }
        int32_t id;
        bool isFree, forSale, isNew;
        std::string productId;
        int32_t songs = 2;
    };
    // The artist is stored on each song and not on the pack, so a pack with no songs has no link
    // to it. The returned pointer is borrowed: after the release, the contentPacks list is what
    // keeps the pack alive.
    Data::HostedContentPack* pack(Data::HostedArtist* by, const PackSpec& spec)
    {
        Data::HostedContentPack* p = Data::HostedContentPack::instantiateFromPool();
        p->_packId = spec.id;
        p->_isFree = spec.isFree;
        p->_forSale = spec.forSale;
        p->_isNew = spec.isNew;
        p->_productId = spec.productId.c_str();
        // The three zeros are fixed text and not padding: id 7 gives ContentPack0007.kqa, but id
        // 12 gives ContentPack00012.kqa.
        const std::string local = "ContentPack000" + std::to_string(spec.id) + ".kqa";
        p->_localFileName = local.c_str();
        Data::HostedSongList* songs = Data::HostedSongList::instantiateFromPool();
        for (int32_t i = 0; i < spec.songs; ++i)
        {
            Data::HostedSong* song = Data::HostedSong::instantiateFromPool();
            song->_artist = by;
            const std::string name = "Song " + std::to_string(i + 1);
            song->_name = name.c_str();
            songs->append(song);
            // The list holds its own reference by now, so the creating one is dropped. The song
            // list itself is not released, because its first reference passes to the pack.
            song->release();
        }
        p->_songs = songs; // the pack's reference
        lists->contentPacks->append(p);
        p->release();
        return p;
    }

    // Keeps every artist made here alive as long as the builder, including those that were put in
    // no list.
    std::vector<Core::kqTRef<Data::HostedArtist>> held;
};

// A song pack card standing in for the store's: a view of a fixed height per pack.
class StandInCard : public Kit::View
{
public:
    StandInCard(const Kit::Rect& frame, int32_t packId) : Kit::View(frame), packId(packId) {}
    // Lets a test tell which pack a card was made for.
    int32_t packId;
    int32_t refreshes = 0;
};

struct ArtistWorld : Play::Test::SongWorld
{
    // Both card makers use this height in place of the one in the frame they are given, so a
    // layout can be worked out in advance.
    static constexpr float kCardHeight = 190;

    CatalogueBuilder catalogue;
    std::set<int32_t> installed;
    std::set<std::string> products;
    bool isConnected = true;
    bool running = false;
    // Nothing here advances bytes or size; the test sets them to stand for a download's progress.
    uint32_t bytes = 0;
    int32_t size = 0;
    int cancels = 0, storeMenuPushes = 0, storeMenuPops = 0, saves = 0, clears = 0, previewStops = 0, fadeIns = 0,
        inboxRefreshes = 0;
    bool idleDisabled = false;
    std::vector<std::string> played, opened;
    std::vector<int32_t> counters;
    // Holds one time per list, so a later visit overwrites the earlier one.
    std::map<int32_t, uint64_t> visits;
    // The clock stands still until the test changes it.
    uint64_t nowSeconds = 1700000000;
    bool canOpen = true;
    // The publisher-file requests, in order: (category, name).
    std::vector<std::pair<int32_t, std::string>> requests;
    // Filled together with requests, so callbacks[i] belongs to requests[i].
    std::vector<std::shared_ptr<Shell::DownloadableDataCallback>> callbacks;
    // The installed packs the browser's cards stand for (by index); -1: no card fits.
    std::vector<int32_t> installedCards;

    ArtistWorld()
    {
        registerOnlineClasses();
        Shell::registerDownloadableViewClasses();
        ArtistServices& s = artistServices();
        s.catalogue = [this] { return std::shared_ptr<const Game::StoreCatalogueLists>(catalogue.lists); };
        s.productKnown = [this](const std::string& id) { return products.count(id) != 0; };
        s.downloadRunning = [this] { return running; };
        s.downloadBytes = [this] { return bytes; };
        s.downloadSize = [this] { return size; };
        s.cancelPurchase = [this] { ++cancels; };
        s.hasPack = [this](int32_t id) { return installed.count(id) != 0; };
        s.connected = [this] { return isConnected; };
        s.pushStoreMenu = [this] { ++storeMenuPushes; };
        s.popStoreMenu = [this] { ++storeMenuPops; };
        s.playSound = [this](const std::string& sound) { played.push_back(sound); };
        s.showOkPopUp = [this](const std::string& text, std::function<void()> action) {
            popUps.push_back(text);
            yesActions.push_back(std::move(action));
            // An empty entry keeps noActions in step with popUps and yesActions, so one index
            // finds all three for a pop-up.
            noActions.push_back({});
        };
        s.closePopUp = [this] { ++popUpsClosed; };
        s.setIdleTimerDisabled = [this](bool on) { idleDisabled = on; };
        s.bumpCounter = [this](int32_t c) { counters.push_back(c); };
        s.recordListVisit = [this](int32_t list, uint64_t seconds) { visits[list] = seconds; };
        s.saveGame = [this] { ++saves; };
        s.now = [this] { return nowSeconds; };
        s.openURL = [this](const std::string& url) {
            opened.push_back(url);
            return canOpen;
        };
        s.requestPublisherFile = [this](int32_t category, const std::string& name,
                                        std::shared_ptr<Shell::DownloadableDataCallback> callback) {
            requests.emplace_back(category, name);
            callbacks.push_back(std::move(callback));
        };
        s.clearPendingDownloads = [this] { ++clears; };
        s.stopPreview = [this] { ++previewStops; };
        s.startFadeIn = [this] { ++fadeIns; };
        s.refreshInbox = [this] { ++inboxRefreshes; };
        s.makeHostedPackCard = [](const Data::HostedContentPack* pack, const Kit::Rect& frame) {
            auto card = std::make_shared<StandInCard>(Kit::Rect(frame.origin.x, frame.origin.y, frame.size.width,
                                                               kCardHeight),
                                                     pack->_packId);
            return std::shared_ptr<Kit::View>(card);
        };
        // The return type is spelled out because nullptr and a StandInCard pointer would not
        // deduce to the same type.
        s.makeInstalledPackCard = [this](int32_t index, const Kit::Rect& frame) -> std::shared_ptr<Kit::View> {
            // An index below 0, an index past the end and a negative entry all mean no card. With
            // installedCards {4, -1}, index 0 gives a card for pack 4, while 1 and 2 give null.
            if (index < 0 || size_t(index) >= installedCards.size() || installedCards[size_t(index)] < 0)
                return nullptr;
            return std::make_shared<StandInCard>(
                Kit::Rect(frame.origin.x, frame.origin.y, frame.size.width, kCardHeight), installedCards[size_t(index)]);
        };
        s.refreshCardButtonState = [](Kit::View& card) {
            // Views of other classes are passed over without being counted.
            if (auto* c = dynamic_cast<StandInCard*>(&card))
                ++c->refreshes;
        };
    }
    ~ArtistWorld()
    {
        // Removing the screens and running two passes comes before the reset, so anything they ask
        // for on the way out still reaches live lambdas and members.
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
        resetArtistServices();
    }

    // Posts on the calling thread and runs no passes, so it can be used from a second thread while
    // the main thread serves its loop.
    void post(const std::string& name) { Kit::NotificationCentre::defaultCentre().post(name); }
    // All game events share one notification name; the event itself travels as the VQgame_message
    // value, which is what a screen has to compare.
    void gameMessage(const std::string& event)
    {
        Kit::NotificationCentre::defaultCentre().post("gameNotifyXcode", nullptr,
                                                      Kit::UserInfo{{"VQgame_message", event}});
    }
    // The top screen of a class, or null.
    template <class T> std::shared_ptr<T> topAs() const { return std::dynamic_pointer_cast<T>(top()); }
};

} // namespace Vyx::Online::Test
