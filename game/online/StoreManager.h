#pragma once
// The store's catalogue: "StoreInfo.kqx" fetched as a publisher file on connecting (on each
// connection until one loaded), loaded, and sorted into the six lists of the reflected
// Data::StoreManager; "StoreManagerPopulated" announces it. In offline demo mode it is read
// from "Data/OfflineDemoMode" instead, whose files are first copied into the documents folder.
//
// The game thread loads; the main thread (the store screens, the purchase manager) reads the
// catalogue through catalogue(), a whole set of lists swapped in when a load is done.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/containers/kqContainerRef.h"
#include "game/core/Object.h"
#include "game/online/StoreCatalogue.h"

namespace Vyx::Game {

namespace Data {
class HostedArtist;
class HostedContentPack;
class HostedContentPackList;
class FeaturedArtistList;
class PopularArtistList;
class SongListBannerList;
class StorefrontBannerList;
class StoreSettings;
} // namespace Data

// One loaded catalogue: the six lists, each holding one reference, released with the last reader.
struct StoreCatalogueLists
{
    StoreCatalogueLists() = default;
    ~StoreCatalogueLists();
    StoreCatalogueLists(const StoreCatalogueLists&) = delete;
    StoreCatalogueLists& operator=(const StoreCatalogueLists&) = delete;

    Data::HostedContentPackList* contentPacks = nullptr;
    Data::FeaturedArtistList* featuredArtists = nullptr;
    Data::PopularArtistList* popularArtists = nullptr;
    Data::SongListBannerList* songListBanners = nullptr;
    Data::StorefrontBannerList* storefrontBanners = nullptr;
    Data::StoreSettings* storeSettings = nullptr;
    // Every artist of the file, held: the songs' and banners' artists do not count theirs, and
    // an artist in neither artist list was freed with the load while its songs still named it.
    std::vector<Core::kqTRef<Data::HostedArtist>> artists;

    bool populated() const;
    // The pack of that number or product ID, or null.
    const Data::HostedContentPack* findHostedContentPack(int32_t packId) const;
    const Data::HostedContentPack* findPackByProductId(const std::string& productId) const;
    // Every pack with a song by the artist, once each, in catalogue order.
    std::vector<const Data::HostedContentPack*> getContentPacksForArtist(const Data::HostedArtist* artist) const;
    // The product IDs of the packs, in list order, each once.
    std::vector<std::string> productIds() const;
};

class StoreManager : public StoreCatalogueService
{
public:
    static constexpr const char* kCatalogueName = "StoreInfo.kqx";
    static constexpr const char* kOfflineDemoFolder = "Data/OfflineDemoMode";
    static constexpr const char* kPopulatedNotification = "StoreManagerPopulated";
    static constexpr int32_t kCatalogueCategory = 3;
    static constexpr size_t kCopyBufferSize = 65536;

    struct Settings
    {
        bool offlineDemo = false;
    };

    // The manager of the run, put in force as the store catalogue; a second create answers it.
    static StoreManager* create(const Settings& settings);
    static void destroy();
    static StoreManager* getInstance();

    explicit StoreManager(const Settings& settings);
    ~StoreManager() override;
    StoreManager(const StoreManager&) = delete;
    StoreManager& operator=(const StoreManager&) = delete;

    // Game thread. True when the catalogue is loaded or a fetch started.
    bool refreshCatalogue();
    void refresh() override { refreshCatalogue(); }
    // Game thread: a file below the application folder ("Documents/StoreInfo.kqx",
    // "Data/OfflineDemoMode/StoreInfo.kqx"); answers whether the catalogue is populated.
    bool loadCatalogue(const std::string& path);
    void clear();
    // The type 9 events of the online layer (the listener hands them on).
    void onOnlineEvent(const ObjectMessage& message);

    // Any thread: the catalogue as last loaded (never null; empty before a load).
    std::shared_ptr<const StoreCatalogueLists> catalogue() const;
    bool isPopulated() const { return catalogue()->populated(); }
    uint32_t currentTaskId() const { return _currentTaskId; }

    // Every file of "Data/OfflineDemoMode" into "Documents"; false when one did not copy.
    static bool copyOfflineDemoFiles();
    // One file whole; false (and no copy left) when either does not open or the source ends
    // early, or a write falls short.
    static bool copyFile(const std::string& source, const std::string& destination);
    // Tests: the read call the copy uses (null: the system's), to play a shrinking source.
    using ReadCall = long (*)(int fd, void* buffer, unsigned long size);
    static void setCopyReadCall(ReadCall call);

private:
    struct Listener : Object
    {
        explicit Listener(StoreManager& m);
        ~Listener() override;
        void receive(const ObjectMessage& message) override;
        StoreManager& manager;
    };
    void publish(std::shared_ptr<const StoreCatalogueLists> lists);

    Settings _settings;
    uint32_t _currentTaskId = 0;
    std::unique_ptr<Listener> _listener;
    mutable std::mutex _lock; // the pointer only
    std::shared_ptr<const StoreCatalogueLists> _catalogue;
};

} // namespace Vyx::Game
