#include "game/core/GameRegistration.h"

#include <iterator>

#include "game/core/ConfigFile.h"
#include "game/data/ChartData.h"
#include "game/data/SongData.h"
#include "game/data/StoreData.h"
#include "game/data/TextData.h"

namespace Vyx::Game {

namespace {
using namespace Data;

// The game system classes, then the game data classes, in the catalogue order.
const GameClassGetter kOrder[] = {
    &ContentPackManager::getClassMetaSafe,
    &ConfigFile::getClassMetaSafe,
    &ConfigEntryList::getClassMetaSafe,
    &ConfigEntry::getClassMetaSafe,
    &StoreManager::getClassMetaSafe,
    // The data classes.
    &BeatListObject::getClassMetaSafe,
    &BeatList::getClassMetaSafe,
    &Beat::getClassMetaSafe,
    &CameraEventListObject::getClassMetaSafe,
    &CameraEventList::getClassMetaSafe,
    &CameraEvent::getClassMetaSafe,
    &ContentPackInfo::getClassMetaSafe,
    &FretListObject::getClassMetaSafe,
    &FretList::getClassMetaSafe,
    &Fret::getClassMetaSafe,
    &LightShowEventListObject::getClassMetaSafe,
    &LightShowEventList::getClassMetaSafe,
    &LightShowEvent::getClassMetaSafe,
    &LocalizeKqx::getClassMetaSafe,
    &LocalizedStringList::getClassMetaSafe,
    &LocalizedString::getClassMetaSafe,
    &SongDefinition::getClassMetaSafe,
    &GenreList::getClassMetaSafe,
    &HighScoreData::getClassMetaSafe,
    &PersistentInstrumentData::getClassMetaSafe,
    &PersistentData::getClassMetaSafe,
    &IntArrayContainerList::getClassMetaSafe,
    &IntArrayContainer::getClassMetaSafe,
    &StoreSettings::getClassMetaSafe,
    &StorefrontBannerList::getClassMetaSafe,
    &SongListBannerList::getClassMetaSafe,
    &Banner::getClassMetaSafe,
    &HostedContentPackList::getClassMetaSafe,
    &HostedContentPack::getClassMetaSafe,
    &HostedSongList::getClassMetaSafe,
    &HostedSong::getClassMetaSafe,
    &PopularArtistList::getClassMetaSafe,
    &FeaturedArtistList::getClassMetaSafe,
    &HostedArtist::getClassMetaSafe,
    &TimeSigListObject::getClassMetaSafe,
    &TimeSigList::getClassMetaSafe,
    &TimeSig::getClassMetaSafe,
    &TimedEventListObject::getClassMetaSafe,
    &TimedEventList::getClassMetaSafe,
    &TimedEvent::getClassMetaSafe,
    &TimedSectionListObject::getClassMetaSafe,
    &TimedSectionList::getClassMetaSafe,
    &TimedSection::getClassMetaSafe,
    &VersionData::getClassMetaSafe,
};
constexpr int32_t kSystemCount = 5;
} // namespace

const GameClassGetter* getGameClassOrder(int32_t* count)
{
    if (count)
        *count = int32_t(std::size(kOrder));
    return kOrder;
}

void registerGameSystemMetaObjects()
{
    for (int32_t i = 0; i < kSystemCount; ++i)
        kOrder[i]();
}

void registerGameDataMetaObjects()
{
    for (int32_t i = kSystemCount; i < int32_t(std::size(kOrder)); ++i)
        kOrder[i]();
}

void registerGameClasses()
{
    registerGameSystemMetaObjects();
    registerGameDataMetaObjects();
}

} // namespace Vyx::Game
