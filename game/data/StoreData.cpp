/*
 * Registers the fields of the content pack and store classes with the object system and gathers a
 * loaded catalogue into the StoreManager. StoreManager::takeCatalogue offers each object to six
 * typed slots, and the take helper lets in only an object of the slot's class, moving the
 * references as it does so. The slots are not emptied between calls, so a later catalogue replaces
 * just the parts it contains.
 */
#include "game/data/StoreData.h"

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Game::Data {

KQ_IMPLEMENT_CLASS(ContentPackInfo)
KQ_FIELDS(ContentPackInfo)
{
    KQ_FIELD(_id).setDefault(-1).persistent(false);
    KQ_FIELD(_version);
    KQ_FIELD(_filename).setDefault("").persistent(false);
    KQ_FIELD(_archiveName).setDefault("").persistent(false);
    KQ_FIELD(_title).setDefault("");
    KQ_FIELD(_archive).persistent(false);
}

KQ_IMPLEMENT_CLASS(ContentPackManager)
KQ_FIELDS(ContentPackManager)
{
    KQ_FIELD(_maxContentPacks).setDefault(500);
    KQ_FIELD(_contentPackPath).setDefault("");
    KQ_FIELD(_contentPackFieldVector).target<kqObjectRefMetaField>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_contentPackInfoVector).target<ContentPackInfo>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_contentPackMemoryPool);
}

KQ_IMPLEMENT_CLASS(Banner)
KQ_FIELDS(Banner)
{
    // The artist holds a counted reference to its featured banner; counting the way back as well
    // would keep both alive for good.
    KQ_FIELD(_artist).refCounted(false);
    KQ_FIELD(_fileName);
}

KQ_IMPLEMENT_CLASS(HostedArtist)
KQ_FIELDS(HostedArtist)
{
    KQ_FIELD(_bio);
    KQ_FIELD(_iTunesLink);
    KQ_FIELD(_name);
    KQ_FIELD(_featuredBanner);
    // Unlike _featuredBanner this does not keep the banner alive, so another owner has to.
    KQ_FIELD(_storefrontBanner).refCounted(false);
    KQ_FIELD(_webLink);
    KQ_FIELD(_date);
    KQ_FIELD(_popularity);
}

KQ_IMPLEMENT_CLASS(HostedSong)
KQ_FIELDS(HostedSong)
{
    KQ_FIELD(_artist).refCounted(false);
    KQ_FIELD(_name);
    KQ_FIELD(_previewFileName);
}

KQ_OBJECT_LIST_ROWS(HostedSongList, HostedSong)

KQ_IMPLEMENT_CLASS(HostedContentPack)
KQ_FIELDS(HostedContentPack)
{
    KQ_FIELD(_orbweaveName);
    KQ_FIELD(_localFileName);
    KQ_FIELD(_packId);
    KQ_FIELD(_price);
    KQ_FIELD(_isFree);
    KQ_FIELD(_forSale);
    KQ_FIELD(_productId);
    KQ_FIELD(_songs);
    KQ_FIELD(_isNew);
}

KQ_IMPLEMENT_CLASS(StoreSettings)
KQ_FIELDS(StoreSettings)
{
    KQ_FIELD(_minimumVersion);
    KQ_FIELD(_isOpen);
}

KQ_OBJECT_LIST_ROWS(HostedContentPackList, HostedContentPack)
KQ_OBJECT_LIST_ROWS(FeaturedArtistList, HostedArtist)
KQ_OBJECT_LIST_ROWS(PopularArtistList, HostedArtist)
KQ_OBJECT_LIST_ROWS(SongListBannerList, Banner)
KQ_OBJECT_LIST_ROWS(StorefrontBannerList, Banner)

KQ_IMPLEMENT_CLASS(StoreManager)
KQ_FIELDS(StoreManager)
{
    KQ_FIELD(_populated);
    KQ_FIELD(_currentTaskId).alignment(4).persistent(false); // a run-time task number, never a stored value
    KQ_FIELD(_storeMessageListener).persistent(false);
    KQ_FIELD(_contentPacks);
    KQ_FIELD(_featuredArtists);
    KQ_FIELD(_popularArtists);
    KQ_FIELD(_songListBanners);
    KQ_FIELD(_storefrontBanners);
    KQ_FIELD(_storeSettings);
}

namespace {
template <class T> void take(T*& slot, kqObject* object)
{
    // The type test is what makes the static_cast below valid; a null or foreign object leaves the
    // slot as it was.
    if (object && object->isOfType(T::getClassMetaSafe()))
    {
        // Added before the old reference is dropped: if the slot already holds this very object,
        // releasing first could destroy it.
        object->addRef();
        if (slot)
            slot->release();
        slot = static_cast<T*>(object);
    }
}
} // namespace

bool StoreManager::takeCatalogue(kqObject* const* objects, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // No slot is chosen beforehand: each call tests the type itself, and an object that fits
        // none is passed over.
        take(_contentPacks, objects[i]);
        take(_featuredArtists, objects[i]);
        take(_popularArtists, objects[i]);
        take(_songListBanners, objects[i]);
        take(_storefrontBanners, objects[i]);
        take(_storeSettings, objects[i]);
    }
    // Judges the slots, not this call's objects. Five parts in one call and the sixth in the next
    // make the second call answer true, and a call with a count of 0 reports what earlier calls
    // left.
    _populated = _contentPacks && _featuredArtists && _popularArtists && _songListBanners && _storefrontBanners &&
                 _storeSettings;
    return _populated;
}

} // namespace Vyx::Game::Data
