/*
 * Keeps one constant table of class-metadata getters and walks it to have each class's getter
 * called in a fixed sequence. The table is a single flat array split by position: a leading block
 * of system classes and, behind it, the data classes. Two functions each run one block, a third
 * runs both in turn, and a fourth hands the whole table to callers that want to read the order
 * themselves. Nothing is stored besides the table, so the result of registration lies entirely in
 * what the getters do when called.
 */
#include "game/core/GameRegistration.h"

#include <iterator>

#include "game/core/ConfigFile.h"
#include "game/core/ShaderManager.h"
#include "game/data/AnimationData.h"
#include "game/data/AvatarData.h"
#include "game/data/ChallengeData.h"
#include "game/data/ChartData.h"
#include "game/data/SlideShowData.h"
#include "game/data/SongData.h"
#include "game/data/SoundData.h"
#include "game/data/StoreData.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/data/TutorialData.h"
#include "game/data/VenueData.h"
#include "game/presentation/RenderSystemShaders.h"
#include "game/ui2d/SpriteCatalogue.h"

namespace Vyx::Game {

namespace {

// The game system classes, then the game data classes, in the catalogue order (classes of
// the catalogue that are not built yet have no place here).
const GameClassGetter kOrder[] = {
    &Data::AnimationController::getClassMetaSafe,
    &AvatarShader::getClassMetaSafe,
    &Data::CarConfiguration::getClassMetaSafe,
    &Data::ContentPackManager::getClassMetaSafe,
    &Data::ExternalImageSystem::getClassMetaSafe,
    &Data::ExternalLoadedImage::getClassMetaSafe,
    &Data::GameTime::getClassMetaSafe,
    &Data::PrintHandler::getClassMetaSafe,
    &Data::ConfigFile::getClassMetaSafe,
    &Data::ConfigEntryList::getClassMetaSafe,
    &Data::ConfigEntry::getClassMetaSafe,
    &Data::ShaderManager::getClassMetaSafe,
    &Data::SpriteAnimationSystem::getClassMetaSafe,
    &Data::StoreManager::getClassMetaSafe,
    &Data::SystemDataManager::getClassMetaSafe,
    &VenueShader::getClassMetaSafe,
    // The data classes.
    &Data::FacialAnimations::getClassMetaSafe,
    &Data::FingerAnimations::getClassMetaSafe,
    &Data::FingerAnimationHashTable::getClassMetaSafe,
    &Data::FretPositionsHashTable::getClassMetaSafe,
    &Data::SpecialAnimations::getClassMetaSafe,
    &Data::StarPowerAnimationsSet::getClassMetaSafe,
    &Data::StarPowerAnimations::getClassMetaSafe,
    &Data::AnimationDatumHashTable::getClassMetaSafe,
    &Data::AnimationDatumList::getClassMetaSafe,
    &Data::AnimationDatum::getClassMetaSafe,
    &Data::AnimationInfo::getClassMetaSafe,
    &ZorvaSpriteOptInfo::getClassMetaSafe,
    &ZorvaTransformPool::getClassMetaSafe,
    &ZorvaSpriteBucketList::getClassMetaSafe,
    &ZorvaSpriteBucket::getClassMetaSafe,
    &ZorvaSpriteVertexArrayList::getClassMetaSafe,
    &ZorvaSpriteVertexArray::getClassMetaSafe,
    &ZorvaSpriteList::getClassMetaSafe,
    &ZorvaSprite::getClassMetaSafe,
    &ZorvaBox::getClassMetaSafe,
    &ZorvaSpriteCellList::getClassMetaSafe,
    &ZorvaSpriteCell::getClassMetaSafe,
    &Data::AssetReward::getClassMetaSafe,
    &Data::Avatar::getClassMetaSafe,
    &Data::AssignedAvatarPieceArrayMetaField::getClassMetaSafe,
    &Data::AssignedAvatarPieceMetaField::getClassMetaSafe,
    &Data::AvatarBoneScaleList::getClassMetaSafe,
    &Data::AvatarBoneScale::getClassMetaSafe,
    &Data::AvatarShotSettingList::getClassMetaSafe,
    &Data::AvatarShotSetting::getClassMetaSafe,
    &Data::AvatarShotPoseList::getClassMetaSafe,
    &Data::AvatarShotPose::getClassMetaSafe,
    &Data::AvatarPieceList::getClassMetaSafe,
    &Data::PickerPaletteList::getClassMetaSafe,
    &Data::PickerPalette::getClassMetaSafe,
    &Data::PickerColor::getClassMetaSafe,
    &Data::AvatarPiece::getClassMetaSafe,
    &Data::AvatarPieceImageInfo::getClassMetaSafe,
    &Data::AvatarPieceTypeList::getClassMetaSafe,
    &Data::AvatarPieceType::getClassMetaSafe,
    &Data::AvatarConfig::getClassMetaSafe,
    &Data::AvatarMaterial::getClassMetaSafe,
    &Data::BasicMaterial::getClassMetaSafe,
    &Data::BeatListObject::getClassMetaSafe,
    &Data::BeatList::getClassMetaSafe,
    &Data::Beat::getClassMetaSafe,
    &Data::SpecialCameras::getClassMetaSafe,
    &Data::CameraDatumHashTable::getClassMetaSafe,
    &Data::CameraDatumList::getClassMetaSafe,
    &Data::CameraDatum::getClassMetaSafe,
    &Data::CameraEventListObject::getClassMetaSafe,
    &Data::CameraEventList::getClassMetaSafe,
    &Data::CameraEvent::getClassMetaSafe,
    &Data::CameraInfo::getClassMetaSafe,
    &Data::TieredIconFileList::getClassMetaSafe,
    &Data::ChallengeComponentChallengeCompleted::getClassMetaSafe,
    &Data::ChallengeComponentRockMeterChanged::getClassMetaSafe,
    &Data::ChallengeComponentRockMeterMaintained::getClassMetaSafe,
    &Data::ChallengeComponentPercentageNotesHit::getClassMetaSafe,
    &Data::ChallengeComponentHighScoreStarsAchieved::getClassMetaSafe,
    &Data::ChallengeComponentHighScoreTotalAchieved::getClassMetaSafe,
    &Data::ChallengeComponentStarsAchieved::getClassMetaSafe,
    &Data::ChallengeComponentInstrument::getClassMetaSafe,
    &Data::ChallengeComponentNotesHitInStarPower::getClassMetaSafe,
    &Data::ChallengeComponentStarPowerActivationCounter::getClassMetaSafe,
    &Data::ChallengeComponentStarPowerEarned::getClassMetaSafe,
    &Data::ChallengeComponentStarPowerSequenceCounter::getClassMetaSafe,
    &Data::ChallengeComponentNoteStreak::getClassMetaSafe,
    &Data::ChallengeComponentPointCounter::getClassMetaSafe,
    &Data::ChallengeComponentSongsCompleted::getClassMetaSafe,
    &Data::ChallengeComponentSongCompletedCount::getClassMetaSafe,
    &Data::ChallengeComponentUniqueSongsCompleted::getClassMetaSafe,
    &Data::ChallengeComponentDifficulty::getClassMetaSafe,
    &Data::ChallengeComponentMultiplier::getClassMetaSafe,
    &Data::ChallengeComponentHoldOrWhammyDuration::getClassMetaSafe,
    &Data::ChallengeComponentHoldNoteDuration::getClassMetaSafe,
    &Data::ChallengeComponentSustainNotesWhammied::getClassMetaSafe,
    &Data::ChallengeComponentSongNotesHit::getClassMetaSafe,
    &Data::ChallengeComponentSongCurrentlyPlaying::getClassMetaSafe,
    &Data::ChallengeComponentListAndSyncTiered::getClassMetaSafe,
    &Data::ChallengeComponentListAndAsync::getClassMetaSafe,
    &Data::ChallengeComponentListAndSync::getClassMetaSafe,
    &Data::ChallengeComponentListOr::getClassMetaSafe,
    &Data::ChallengeComponentListBase::getClassMetaSafe,
    &Data::ChallengeComponentBase::getClassMetaSafe,
    &Data::ChallengeDescList::getClassMetaSafe,
    &Data::ChallengeDesc::getClassMetaSafe,
    &Data::ChallengeSuggestionListList::getClassMetaSafe,
    &Data::ChallengeSuggestionList::getClassMetaSafe,
    &Data::StoreChallengeSuggestion::getClassMetaSafe,
    &Data::ChallengeSuggestion::getClassMetaSafe,
    &Data::ContentPackInfo::getClassMetaSafe,
    &Data::CreditDefinition::getClassMetaSafe,
    &Data::DynamicLightmapMaterial::getClassMetaSafe,
    &Data::EntityInfo::getClassMetaSafe,
    &ExternalImageInfo::getClassMetaSafe,
    &Data::FretListObject::getClassMetaSafe,
    &Data::FretList::getClassMetaSafe,
    &Data::Fret::getClassMetaSafe,
    &Data::GlobalSounds::getClassMetaSafe,
    &Data::LeaderBoard::getClassMetaSafe,
    &Data::LevelInfo::getClassMetaSafe,
    &Data::SpecialLighting::getClassMetaSafe,
    &Data::LightDatumHashTable::getClassMetaSafe,
    &Data::LightDatumList::getClassMetaSafe,
    &Data::LightDatum::getClassMetaSafe,
    &Data::LightShowEventListObject::getClassMetaSafe,
    &Data::LightShowEventList::getClassMetaSafe,
    &Data::LightShowEvent::getClassMetaSafe,
    &Data::LocalizeKqx::getClassMetaSafe,
    &Data::LocalizedStringList::getClassMetaSafe,
    &Data::LocalizedString::getClassMetaSafe,
    &Data::ModelAnimationEventHashTable::getClassMetaSafe,
    &Data::ModelAnimationList::getClassMetaSafe,
    &Data::ModelAnimation::getClassMetaSafe,
    &Data::MovementAnimation::getClassMetaSafe,
    &Data::RewardList::getClassMetaSafe,
    &Data::Reward::getClassMetaSafe,
    &Data::RewardEventList::getClassMetaSafe,
    &Data::RewardEvent::getClassMetaSafe,
    &Data::RockRankInstrumentLists::getClassMetaSafe,
    &Data::RockRankList::getClassMetaSafe,
    &Data::RockRank::getClassMetaSafe,
    &Data::SlideMaterial::getClassMetaSafe,
    &Data::SlideAnimation::getClassMetaSafe,
    &Data::SlideOverlay::getClassMetaSafe,
    &Data::SpecialSlideshowLooks::getClassMetaSafe,
    &Data::SlideShowLookHashTable::getClassMetaSafe,
    &Data::SlideShowLookList::getClassMetaSafe,
    &Data::SlideShowLook::getClassMetaSafe,
    &Data::SongDefinition::getClassMetaSafe,
    &Data::GenreList::getClassMetaSafe,
    &Data::HighScoreData::getClassMetaSafe,
    &Data::PersistentInstrumentData::getClassMetaSafe,
    &Data::PersistentData::getClassMetaSafe,
    &Data::IntArrayContainerList::getClassMetaSafe,
    &Data::IntArrayContainer::getClassMetaSafe,
    &Data::Sound::getClassMetaSafe,
    &Data::SoundDefinition::getClassMetaSafe,
    &SpriteAnimation::getClassMetaSafe,
    &SpriteAnimationFile::getClassMetaSafe,
    &SpriteAnimations::getClassMetaSafe,
    &GemAnimation::getClassMetaSafe,
    &Data::StatReward::getClassMetaSafe,
    &Data::StoreSettings::getClassMetaSafe,
    &Data::StorefrontBannerList::getClassMetaSafe,
    &Data::SongListBannerList::getClassMetaSafe,
    &Data::Banner::getClassMetaSafe,
    &Data::HostedContentPackList::getClassMetaSafe,
    &Data::HostedContentPack::getClassMetaSafe,
    &Data::HostedSongList::getClassMetaSafe,
    &Data::HostedSong::getClassMetaSafe,
    &Data::PopularArtistList::getClassMetaSafe,
    &Data::FeaturedArtistList::getClassMetaSafe,
    &Data::HostedArtist::getClassMetaSafe,
    &Data::SystemData::getClassMetaSafe,
    &Data::TimeSigListObject::getClassMetaSafe,
    &Data::TimeSigList::getClassMetaSafe,
    &Data::TimeSig::getClassMetaSafe,
    &Data::TimedEventListObject::getClassMetaSafe,
    &Data::TimedEventList::getClassMetaSafe,
    &Data::TimedEvent::getClassMetaSafe,
    &Data::TimedSectionListObject::getClassMetaSafe,
    &Data::TimedSectionList::getClassMetaSafe,
    &Data::TimedSection::getClassMetaSafe,
    &Data::TutorialDefinition::getClassMetaSafe,
    &Data::UnlockableAsset::getClassMetaSafe,
    &Data::VenueDefaults::getClassMetaSafe,
    &Data::VenuePieceHashTable::getClassMetaSafe,
    &Data::VenuePieceWrapper::getClassMetaSafe,
    &Data::VenueList::getClassMetaSafe,
    &Data::VenuePieceList::getClassMetaSafe,
    &Data::VenuePiece::getClassMetaSafe,
    &Data::Venue::getClassMetaSafe,
    &Data::VenueMaterial::getClassMetaSafe,
    &Data::VersionData::getClassMetaSafe,
    &kqShaderBufferInfo::getClassMetaSafe,
    &kqShaderProgramInfo::getClassMetaSafe,
    &Data::AnimLayerList::getClassMetaSafe,
    &Data::CameraParameters::getClassMetaSafe,
};
// How many entries at the front of kOrder belong to the system block: index 15, VenueShader, is
// the last of them and index 16, FacialAnimations, is the first data class. The number is kept by
// hand and the compiler does not compare it with the table. Adding a system class to the front
// block means raising it by one; otherwise VenueShader slides to index 16 and is called with the
// data classes instead. Removing one without lowering it pulls FacialAnimations into the system
// pass. It must also never exceed the table's length, because the system loop has no other bound.
constexpr int32_t kSystemCount = 16;
} // namespace

// Gives read access to the same table the registration loops use, so a reader sees exactly the
// sequence in which the getters are called. It only hands out the table and calls no getter, so it
// can be used before or after registration. The list is flat: system and data classes follow one
// another with no marker between them, and the position of the split is not reported.
const GameClassGetter* getGameClassOrder(int32_t* count)
{
    // A null count is accepted and simply skipped. The table has no terminating entry, though, so
    // a caller that means to walk it has to ask for the count; the returned pointer alone does not
    // tell where the list ends.
    if (count)
        *count = int32_t(std::size(kOrder));
    // The array has static storage, so the pointer stays valid for the whole run and the caller
    // must not free it. Its elements are const and cannot be replaced through it.
    return kOrder;
}

// Runs the leading block of the table on its own, for callers that need the system classes without
// the data classes. No record is kept of an earlier run: calling this and then registerGameClasses
// calls these sixteen getters a second time.
void registerGameSystemMetaObjects()
{
    // The getter's result is dropped because the call itself is what counts here. Entries are
    // called without a null check, so each place in the table must hold a real function.
    for (int32_t i = 0; i < kSystemCount; ++i)
        kOrder[i]();
}

// Runs the rest of the table, from the first data class to the end. It does not check that the
// system block has run before it; a caller using the two halves separately has to keep that order
// itself if it wants the table's sequence.
void registerGameDataMetaObjects()
{
    // Starting at the index where the system loop stops means the two passes together cover each
    // entry exactly once, with no gap or overlap. The upper bound comes from the array itself, so
    // a data class appended at the end is picked up without touching any constant. The cast keeps
    // the comparison between signed values, as std::size yields an unsigned one.
    for (int32_t i = kSystemCount; i < int32_t(std::size(kOrder)); ++i)
        kOrder[i]();
}

// The full registration in one call. Going through the two halves rather than a third loop keeps
// the split in one place, so a change to kSystemCount cannot make this function miss or repeat an
// entry as long as the count stays within the table.
void registerGameClasses()
{
    // System classes go first because they stand first in the table; swapping these two calls
    // would make the calling sequence differ from the one getGameClassOrder reports.
    registerGameSystemMetaObjects();
    registerGameDataMetaObjects();
}

} // namespace Vyx::Game
