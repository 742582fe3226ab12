#pragma once
// Installed content packs and the store's catalogue.
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/files/kqArchive.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/system/kqSystemMetaFields.h"
#include "game/data/DataSupport.h"

namespace Vyx::Game::Data {

using namespace Vyx::Core;

// One installed pack. Only _version and _title are stored (its description file).
class ContentPackInfo : public kqObject
{
    KQ_DECLARE_CLASS(ContentPackInfo, kqObject)
public:
    int32_t _id; // -1: not to be merged
    float _version;
    kqStringRef _filename;
    kqStringRef _archiveName; // also the device name the archive is mounted as
    kqStringRef _title;
    kqArchive* _archive;
};

class ContentPackManager : public kqSingleton
{
    KQ_DECLARE_CLASS(ContentPackManager, kqSingleton)
public:
    VQ_SINGLETON_HOOKS(ContentPackManager)
    int32_t _maxContentPacks;
    kqStringRef _contentPackPath;
    kqVectorValue _contentPackFieldVector; // kqObjectRefMetaField
    kqVectorValue _contentPackInfoVector;  // ContentPackInfo
    kqMemoryPool* _contentPackMemoryPool;
};

class HostedArtist;

class Banner : public kqObject
{
    KQ_DECLARE_CLASS(Banner, kqObject)
public:
    HostedArtist* _artist; // not counted
    kqStringRef _fileName;
};

class HostedArtist : public kqObject
{
    KQ_DECLARE_CLASS(HostedArtist, kqObject)
public:
    kqStringRef _bio;
    kqStringRef _iTunesLink;
    kqStringRef _name;
    Banner* _featuredBanner;
    Banner* _storefrontBanner; // not counted
    kqStringRef _webLink;
    kqTimeOfDay _date;
    int32_t _popularity;
};

class HostedSong : public kqObject
{
    KQ_DECLARE_CLASS(HostedSong, kqObject)
public:
    HostedArtist* _artist; // not counted
    kqStringRef _name;
    kqStringRef _previewFileName;
};

KQ_DECLARE_OBJECT_LIST(HostedSongList, HostedSong)

class HostedContentPack : public kqObject
{
    KQ_DECLARE_CLASS(HostedContentPack, kqObject)
public:
    kqStringRef _orbweaveName;
    kqStringRef _localFileName;
    int32_t _packId;
    kqStringRef _price;
    bool _isFree;
    bool _forSale;
    kqStringRef _productId;
    HostedSongList* _songs;
    bool _isNew;
};

class StoreSettings : public kqObject
{
    KQ_DECLARE_CLASS(StoreSettings, kqObject)
public:
    kqStringRef _minimumVersion;
    bool _isOpen;
};

KQ_DECLARE_OBJECT_LIST(HostedContentPackList, HostedContentPack)
KQ_DECLARE_OBJECT_LIST(FeaturedArtistList, HostedArtist)
KQ_DECLARE_OBJECT_LIST(PopularArtistList, HostedArtist)
KQ_DECLARE_OBJECT_LIST(SongListBannerList, Banner)
KQ_DECLARE_OBJECT_LIST(StorefrontBannerList, Banner)

class StoreManager : public kqSingleton
{
    KQ_DECLARE_CLASS(StoreManager, kqSingleton)
public:
    VQ_SINGLETON_HOOKS(StoreManager)
    // Takes the catalogue objects of a loaded file (a later object of a class replaces an
    // earlier one); populated once all six are set. Answers whether it is populated.
    bool takeCatalogue(kqObject* const* objects, int32_t count);

    bool _populated;
    OpaqueWord _currentTaskId; // run-time: the pending download
    void* _storeMessageListener;
    HostedContentPackList* _contentPacks;
    FeaturedArtistList* _featuredArtists;
    PopularArtistList* _popularArtists;
    SongListBannerList* _songListBanners;
    StorefrontBannerList* _storefrontBanners;
    StoreSettings* _storeSettings;
};

} // namespace Vyx::Game::Data
