/*
 * Sets the defaults of the game's tuning values, answers look-ups in them by difficulty, rank or
 * index, and loads or resets the record that carries them. SystemDataManager::load installs the
 * first SystemData found in the tuning file, and a release build then copies the debugging fields
 * back from a fresh default record. SystemDataManager::unload puts a default record in its place.
 * Both release the old record, so a pointer to it or into it must not be kept across these calls.
 */
#include "game/data/SystemData.h"

#include <iterator>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/MemorySystem.h"
#include "game/data/TextData.h"

namespace Vyx::Game::Data {

KQ_IMPLEMENT_CLASS(SystemData)
KQ_FIELDS(SystemData)
{
    // getStarThreshold returns these five by rank exactly as they stand. It neither sorts nor
    // checks them, so the rising order from 0.3 to 2.8 has to be kept by whoever edits the values.
    KQ_FIELD(_starRank1BaseScoreThreshold).setDefault(0.3f);
    KQ_FIELD(_starRank2BaseScoreThreshold).setDefault(0.7f);
    KQ_FIELD(_starRank3BaseScoreThreshold).setDefault(1.3f);
    KQ_FIELD(_starRank4BaseScoreThreshold).setDefault(2.0f);
    KQ_FIELD(_starRank5BaseScoreThreshold).setDefault(2.8f);
    // The early and late windows start out the same for all four difficulties, 130 and 145
    // milliseconds. The getters reach them through kWindows, so a field added or renamed here
    // needs its entry there too.
    KQ_FIELD(_tapWindowEarlyMSEasy).setDefault(130);
    KQ_FIELD(_tapWindowLateMSEasy).setDefault(145);
    KQ_FIELD(_strumWindowEarlyMSEasy).setDefault(130);
    KQ_FIELD(_strumWindowLateMSEasy).setDefault(145);
    KQ_FIELD(_tapWindowEarlyMSMed).setDefault(130);
    KQ_FIELD(_tapWindowLateMSMed).setDefault(145);
    KQ_FIELD(_strumWindowEarlyMSMed).setDefault(130);
    KQ_FIELD(_strumWindowLateMSMed).setDefault(145);
    KQ_FIELD(_tapWindowEarlyMSHard).setDefault(130);
    KQ_FIELD(_tapWindowLateMSHard).setDefault(145);
    KQ_FIELD(_strumWindowEarlyMSHard).setDefault(130);
    KQ_FIELD(_strumWindowLateMSHard).setDefault(145);
    KQ_FIELD(_tapWindowEarlyMSExpert).setDefault(130);
    KQ_FIELD(_tapWindowLateMSExpert).setDefault(145);
    KQ_FIELD(_strumWindowEarlyMSExpert).setDefault(130);
    KQ_FIELD(_strumWindowLateMSExpert).setDefault(145);
    KQ_FIELD(_busyTimingThresholdFraction).setDefault(0.5f);
    KQ_FIELD(_strumZoneForgiveness).setDefault(0.25f);
    KQ_FIELD(_tapZoneHeight).setDefault(100);
    KQ_FIELD(_strumZoneHeight).setDefault(100);
    KQ_FIELD(_muteZoneHeight).setDefault(200);
    KQ_FIELD(_minTouchesForMute).setDefault(2);
    KQ_FIELD(_hammerOnNeedsPrevHit);
    // An array: setDefaultAll gives every element the same default, and 1.0 as a multiplier
    // changes nothing. It is called on the field object itself, which get() hands out.
    KQ_FIELD(_songCompletionMultipliers).get()->setDefaultAll(1.0f);
    KQ_FIELD(_songCompletionStatDecay).setDefault(0.93f);
    KQ_FIELD(_styleXpNewBonus).setDefault(50);
    KQ_FIELD(_styleXpGenreMatch).setDefault(20);
    // With these defaults two awards of 0.25 add up to the ready threshold of 0.5, so changing
    // either value changes that ratio.
    KQ_FIELD(_starPowerSequenceHitAward).setDefault(0.25f);
    KQ_FIELD(_starPowerReadyThreshold).setDefault(0.5f);
    KQ_FIELD(_starPowerFullDurationInMeasures).setDefault(8.0f);
    KQ_FIELD(_starPowerButtonLocation);
    KQ_FIELD(_starPowerButtonSize);
    KQ_FIELD(_starPowerAwardWhammyMs).setDefault(15000);
    KQ_FIELD(_starPowerAwardStarWhammyMs).setDefault(15000);
    KQ_FIELD(_starPowerAwardHoldMs).setDefault(15000);
    KQ_FIELD(_starPowerAwardStarHoldMs).setDefault(15000);
    // The four corners form a trapezoid: 142 wide at the top (236 - 94), 320 wide at the bottom,
    // and 334 high (480 - 146). The bottom has the larger y, so y grows downwards.
    KQ_FIELD(_highwayTopLeft).setDefault(Math::kqVec2f{94.0f, 146.0f});
    KQ_FIELD(_highwayTopRight).setDefault(Math::kqVec2f{236.0f, 146.0f});
    KQ_FIELD(_highwayBottomLeft).setDefault(Math::kqVec2f{0.0f, 480.0f});
    KQ_FIELD(_highwayBottomRight).setDefault(Math::kqVec2f{320.0f, 480.0f});
    // This and _gemExplosionsYPixels are separate fields with the same default, 50 above the
    // highway's bottom edge at 480. Moving one does not move the other.
    KQ_FIELD(_noteCatcherYPixels).setDefault(430.0f);
    KQ_FIELD(_gemExplosionsYPixels).setDefault(430.0f);
    KQ_FIELD(_hammerOnLineBottomYPixels).setDefault(460);
    // These fall from 60 to 33 as the difficulty rises. They are not part of kWindows, so the
    // window getters do not cover them.
    KQ_FIELD(_highwayDurationEasy).setDefault(60.0f);
    KQ_FIELD(_highwayDurationMed).setDefault(51.0f);
    KQ_FIELD(_highwayDurationHard).setDefault(39.0f);
    KQ_FIELD(_highwayDurationExpert).setDefault(33.0f);
    KQ_FIELD(_gemsFadeInMS).setDefault(250);
    KQ_FIELD(_gemsFadeOutMS).setDefault(150);
    KQ_FIELD(_gemsStartAlpha).setDefault(0.0f);
    KQ_FIELD(_gemsEndAlpha).setDefault(1.0f);
    KQ_FIELD(_starPowerSlideshowSlideNum).setDefault(4);
    KQ_FIELD(_starPowerSlideshowSlideDurationMs).setDefault(1200);
    KQ_FIELD(_starPowerPostSlideshowLightIntervalMs).setDefault(2000);
    KQ_FIELD(_songOverBackgroundFadeInMS).setDefault(250);
    KQ_FIELD(_notificationBackgroundSlideInMS).setDefault(150);
    KQ_FIELD(_notificationBackgroundSlideOutMS).setDefault(150);
    KQ_FIELD(_duroRuredoTopViewMoveDuration).setDefault(0.3f);
    KQ_FIELD(_duroRuredoBelowViewMoveDuration).setDefault(0.3f);
    KQ_FIELD(_duroRuredoOracleViewMoveDuration).setDefault(0.3f);
    KQ_FIELD(_duroRuredoSuggestionViewMoveDuration).setDefault(0.3f);
    KQ_FIELD(_duroRuredoForwardTransitionDelay).setDefault(0.4f);
    KQ_FIELD(_duroRuredoBackTransitionDelay).setDefault(0.4f);
    KQ_FIELD(_duroRuredoSmokeStepDuration).setDefault(0.5f);
    KQ_FIELD(_duroRuredoHumFadeDurationMs).setDefault(1000);
    KQ_FIELD(_postGameStarRankViewFinalY).setDefault(15);
    KQ_FIELD(_postGameStarRankEnter).setDefault(0.5f);
    KQ_FIELD(_postGameStarRankEnterDuration).setDefault(0.3f);
    KQ_FIELD(_postGameStar1Animate).setDefault(1.0f);
    KQ_FIELD(_postGameStarAnimateDelay).setDefault(0.2f);
    KQ_FIELD(_postGameStarRankViewStartMove).setDefault(2.6f);
    KQ_FIELD(_postGameScoreViewStartMove).setDefault(3.0f);
    KQ_FIELD(_postGameLevelUpDelay).setDefault(0.5f);
    KQ_FIELD(_postGameStarRankViewMoveDuration).setDefault(0.6f);
    KQ_FIELD(_postGameStatsViewMoveDuration).setDefault(0.3f);
    KQ_FIELD(_postGameLevelUpMoveDuration).setDefault(0.3f);
    KQ_FIELD(_postGameStarAnimationInterval).setDefault(0.05f);
    KQ_FIELD(_postGameStatColorAlternateInterval).setDefault(0.12f);
    KQ_FIELD(_postGameLevelUpBlinkInterval).setDefault(0.05f);
    KQ_FIELD(_postGameLevelUpFlashInterval).setDefault(0.05f);
    KQ_FIELD(_postGameScoreCountUpBy).setDefault(2000);
    KQ_FIELD(_postGameAccuracyCountUpBy).setDefault(2);
    KQ_FIELD(_postGameNotesSPCountUpBy).setDefault(50);
    KQ_FIELD(_postGameChallengeSPCountUpBy).setDefault(50);
    KQ_FIELD(_postGameAltColorCount).setDefault(6);
    KQ_FIELD(_sustainLineWidth).setDefault(0.1f);
    KQ_FIELD(_sustainCapLength).setDefault(2.0f);
    KQ_FIELD(_hammerOnLineWidth).setDefault(0.8f);
    KQ_FIELD(_strumArrowWidth).setDefault(5.0f);
    KQ_FIELD(_strumArrowOffset).setDefault(-2.0f);
    KQ_FIELD(_vibrationCycleMs).setDefault(300);
    KQ_FIELD(_vibrationAlphaCycleMs).setDefault(300);
    KQ_FIELD(_vibrationMaxWidth).setDefault(0.5f);
    KQ_FIELD(_useVibrations).setDefault(true);
    KQ_FIELD(_lowPassFrequencyGuitar).setDefault(3000.0f);
    KQ_FIELD(_lowPassFrequencyBass).setDefault(3000.0f);
    KQ_FIELD(_highPassFrequencyBass).setDefault(200.0f);
    KQ_FIELD(_volumeMusicUI).setDefault(1.0f);
    KQ_FIELD(_lowPassFrequencyMusicUI).setDefault(2000.0f);
    KQ_FIELD(_highPassFrequencyMusicUI).setDefault(0.0f);
    KQ_FIELD(_dspFadeMs).setDefault(2500);
    KQ_FIELD(_dspFadeDelayMs).setDefault(1000);
    KQ_FIELD(_crowdSfxFadeInMs).setDefault(500);
    KQ_FIELD(_crowdSfxFadeOutMs).setDefault(500);
    KQ_FIELD(_crowdSfxVolumePercentSongSelect).setDefault(75);
    KQ_FIELD(_whammySfxFadeInMs).setDefault(500);
    KQ_FIELD(_whammySfxFadeOutMs).setDefault(500);
    // This field and _calculateBaseScores are listed in kDebugFields, so a release build puts
    // their defaults back after loading. _calculateAndDisplayStarPowerInfo is not listed and keeps
    // what the file says.
    KQ_FIELD(_calculateSongLengths);
    KQ_FIELD(_calculateBaseScores);
    KQ_FIELD(_calculateAndDisplayStarPowerInfo);
    KQ_FIELD(_starPowerHeldNoteModifier).setDefault(0.75f);
    KQ_FIELD(_humanReadableDisplay).setDefault(true);
    KQ_FIELD(_totalIntroTimeMs).setDefault(10000);
    KQ_FIELD(_introVisualDelayMs).setDefault(400);
    KQ_FIELD(_introVisualLightTimeMs).setDefault(250);
    KQ_FIELD(_introHighwayRiseOffset).setDefault(250);
    KQ_FIELD(_introHighwayRiseTimeMs).setDefault(300);
    KQ_FIELD(_postEffectsEnable);
    KQ_FIELD(_bloomEnable);
    KQ_FIELD(_bloomThreshold).setDefault(0.3f);
    KQ_FIELD(_lightmapEnable);
    KQ_FIELD(_lightmapDebugDrawEnable);
    KQ_FIELD(_slideWidth3GS).setDefault(512);
    KQ_FIELD(_slideHeight3GS).setDefault(512);
    KQ_FIELD(_slideWidth2G).setDefault(512);
    KQ_FIELD(_slideHeight2G).setDefault(256);
    KQ_FIELD(_slideShowVerticalOffset2G);
    KQ_FIELD(_slideShowCenterSlide).setDefault(true);
    KQ_FIELD(_forceSlideShowEnable);
    KQ_FIELD(_oneLayerSlideShow);
    KQ_FIELD(_newspaperFactor).setDefault(Math::kqVec4f{0.7f, 0.7f, 0.7f, 1.0f});
    KQ_FIELD(_clearColor).setDefault(Math::kqVec4f{0.0f, 0.0f, 0.0f, 1.0f});
    KQ_FIELD(_gameplayWindowOffsetTop);
    KQ_FIELD(_gameplayWindowOffsetLeft);
    KQ_FIELD(_gameplayWindowOffsetBottom);
    KQ_FIELD(_gameplayWindowOffsetRight);
    KQ_FIELD(_maxNodesPerSceneDraw).setDefault(50);
    KQ_FIELD(_maxAttrsPerSceneDraw).setDefault(50);
    KQ_FIELD(_maxVertsPerSceneDraw).setDefault(2000);
    KQ_FIELD(_animMenuBlendTime).setDefault(250);
    KQ_FIELD(_animBaseLayerBlendTime).setDefault(100);
    KQ_FIELD(_animFaceLayerBlendTime).setDefault(100);
    KQ_FIELD(_animArmLayerBlendTime).setDefault(100);
    KQ_FIELD(_animHandLayerBlendTime).setDefault(100);
    KQ_FIELD(_fretArmMovementOffset).setDefault(225);
    KQ_FIELD(_fretFingerAnimOffset).setDefault(150);
    KQ_FIELD(_strumAnimOffset).setDefault(75);
    KQ_FIELD(_fretHandAnimSpeed).setDefault(3.0f);
    KQ_FIELD(_cameraVerticalOffsetPerMeter).setDefault(0.16f);
    KQ_FIELD(_cameraTargetOffset).setDefault(Math::kqVec3f{0.0f, 0.0f, 0.0f});
    KQ_FIELD(_cameraSourceOffset).setDefault(Math::kqVec3f{0.0f, 0.0f, 0.0f});
    KQ_FIELD(_overrideCamera);
    KQ_FIELD(_overrideCameraTarget);
    KQ_FIELD(_overrideCameraSource);
    KQ_FIELD(_drawGraphics2d).setDefault(true);
    // Listed in kDebugFields, so the default written here is what a release build runs with: a
    // file that says 3 still ends up as -1 there. The same goes for the drawing switches from
    // _drawScreenLog to _drawMood.
    KQ_FIELD(_overrideVenue).setDefault(-1);
    KQ_FIELD(_drawScreenLog).setDefault(true);
    KQ_FIELD(_drawFPS).setDefault(true);
    KQ_FIELD(_drawSongTime).setDefault(true);
    KQ_FIELD(_drawAnimName).setDefault(true);
    KQ_FIELD(_drawCameraName).setDefault(true);
    KQ_FIELD(_drawMood).setDefault(true);
    KQ_FIELD(_inactivityTimeoutMs).setDefault(30000.0f);
    KQ_FIELD(_uploadFullBodyShotToFacebook);
    KQ_FIELD(_multiplierMeterFillOffset).setDefault(Math::kqVec2f{2.0f, -8.0f});
    KQ_FIELD(_multiplierMeterStreakTextPosition).setDefault(Math::kqVec2f{45.0f, 55.0f});
    KQ_FIELD(_useContentPackArchives).setDefault(true);
    KQ_FIELD(_clearSavedData);
    // The kind of field is named outright for these six tables, and target gives the class their
    // handles refer to. The getters made by VQ_NAME_TABLE hand out pointers to single elements.
    KQ_FIELD_AS(_intensityNames, kqHandleArrayMetaField).target<LocalizedString>();
    KQ_FIELD_AS(_statNames, kqHandleArrayMetaField).target<LocalizedString>();
    KQ_FIELD_AS(_difficultyNames, kqHandleArrayMetaField).target<LocalizedString>();
    KQ_FIELD_AS(_instrumentNames, kqHandleArrayMetaField).target<LocalizedString>();
    KQ_FIELD_AS(_medalNames, kqHandleArrayMetaField).target<LocalizedString>();
    KQ_FIELD_AS(_genderNames, kqHandleArrayMetaField).target<LocalizedString>();
    KQ_FIELD(_favoriteChallengeTypeMinThrehold).setDefault(3);
    KQ_FIELD(_nonFavoriteChallengeTypeMaxThreshold).setDefault(4);
    KQ_FIELD(_enableMemoryPrinting);
    KQ_FIELD(_orbweaveAutoLogin);
    KQ_FIELD(_offlineDemoMode);
    KQ_FIELD(_lowMemoryTestingMode);
    // The limits are whole multiples of 1024 * 1024: 10485760 is 10 of them, 3145728 is 3 and
    // 7340032 is 7. The windows and iphone groups are separate fields with equal defaults, so a
    // change to one group has to be repeated in the other if they are to stay alike.
    KQ_FIELD(_windowsRenderDestMemoryLimit).setDefault(10485760);
    KQ_FIELD(_windowsAvatarMemoryLimit).setDefault(10485760);
    KQ_FIELD(_windowsVenueMemoryLimit).setDefault(10485760);
    KQ_FIELD(_windowsSpriteMemoryLimit).setDefault(10485760);
    KQ_FIELD(_windowsSlideShowInGameMemoryLimit).setDefault(3145728);
    KQ_FIELD(_windowsSlideShowFrontEndMemoryLimit).setDefault(7340032);
    KQ_FIELD(_windowsModelMemoryLimit).setDefault(10485760);
    KQ_FIELD(_windowsUnknownMemoryLimit);
    KQ_FIELD(_iphoneRenderDestMemoryLimit).setDefault(10485760);
    KQ_FIELD(_iphoneAvatarMemoryLimit).setDefault(10485760);
    KQ_FIELD(_iphoneVenueMemoryLimit).setDefault(10485760);
    KQ_FIELD(_iphoneSpriteMemoryLimit).setDefault(10485760);
    KQ_FIELD(_iphoneSlideShowInGameMemoryLimit).setDefault(3145728);
    KQ_FIELD(_iphoneSlideShowFrontEndMemoryLimit).setDefault(7340032);
    KQ_FIELD(_iphoneModelMemoryLimit).setDefault(10485760);
    KQ_FIELD(_iphoneUnknownMemoryLimit);
    KQ_FIELD(_maxAudioDriftMs).setDefault(50);
}

// The fields keepDebugDefaults resets in a release build. Each string must match the registered
// field name exactly: a name that is not found is skipped without a message, so renaming a field
// but not its entry here would let the file's value through.
const char* const SystemData::kDebugFields[] = {
    "_orbweaveAutoLogin",
    "_lowMemoryTestingMode",
    "_calculateSongLengths",
    "_calculateBaseScores",
    "_overrideCamera",
    "_overrideCameraTarget",
    "_overrideCameraSource",
    "_overrideVenue",
    "_drawScreenLog",
    "_drawFPS",
    "_drawSongTime",
    "_drawAnimName",
    "_drawCameraName",
    "_drawMood",
    "_clearSavedData",
};
// Taken from the array itself, so a name added above is counted without further change; it is 15
// now.
const int32_t SystemData::kDebugFieldCount = int32_t(sizeof(kDebugFields) / sizeof(kDebugFields[0]));

namespace {
// A row holds pointers to members, not values. The table can thus be constant and shared while the
// getters read whatever the current record contains.
struct Windows
{
    // The rows below are filled in this order: tap early, tap late, strum early, strum late. All
    // four have the same type, so the compiler would not notice two swapped entries.
    int32_t SystemData::*tapEarly, SystemData::*tapLate, SystemData::*strumEarly, SystemData::*strumLate;
};
// Indexed by the difficulty value, so the rows must stand in the order of the enum. If
// DIFFICULTY_COUNT grows, a row has to be added: a missing one would be filled with null member
// pointers, and validDifficulty would still let its index through.
const Windows kWindows[DIFFICULTY_COUNT] = {
    {&SystemData::_tapWindowEarlyMSEasy, &SystemData::_tapWindowLateMSEasy, &SystemData::_strumWindowEarlyMSEasy,
     &SystemData::_strumWindowLateMSEasy},
    {&SystemData::_tapWindowEarlyMSMed, &SystemData::_tapWindowLateMSMed, &SystemData::_strumWindowEarlyMSMed,
     &SystemData::_strumWindowLateMSMed},
    {&SystemData::_tapWindowEarlyMSHard, &SystemData::_tapWindowLateMSHard, &SystemData::_strumWindowEarlyMSHard,
     &SystemData::_strumWindowLateMSHard},
    {&SystemData::_tapWindowEarlyMSExpert, &SystemData::_tapWindowLateMSExpert,
     &SystemData::_strumWindowEarlyMSExpert, &SystemData::_strumWindowLateMSExpert},
};
// Guards the index into kWindows; DIFFICULTY_COUNT itself is already one past the last row.
bool validDifficulty(int32_t d) { return d >= 0 && d < DIFFICULTY_COUNT; }
} // namespace

int32_t SystemData::getEarlyWindowMs(int32_t difficulty, bool strum) const
{
    // The -1 marks an unknown difficulty and is not a window, so a caller has to test for it
    // before using the answer in a time comparison.
    if (!validDifficulty(difficulty))
        return -1;
    const Windows& w = kWindows[difficulty];
    // The condition selects the member pointer, and this->* then reads that member of this record.
    // The first row with strum false gives _tapWindowEarlyMSEasy, 130 by default.
    return this->*(strum ? w.strumEarly : w.tapEarly);
}

int32_t SystemData::getLateWindowMs(int32_t difficulty, bool strum) const
{
    // Has the same guard and the same -1 as getEarlyWindowMs, so one test in the caller serves
    // both.
    if (!validDifficulty(difficulty))
        return -1;
    const Windows& w = kWindows[difficulty];
    // The last row with strum true gives _strumWindowLateMSExpert, 145 by default.
    return this->*(strum ? w.strumLate : w.tapLate);
}

float SystemData::getStarThreshold(int32_t rank) const
{
    // Built anew on each call, so values loaded from the file are seen at once.
    const float thresholds[] = {_starRank1BaseScoreThreshold, _starRank2BaseScoreThreshold,
                                _starRank3BaseScoreThreshold, _starRank4BaseScoreThreshold,
                                _starRank5BaseScoreThreshold};
    // Ranks count from 1: rank 3 reads index 2, which is 1.3 by default. Any other rank, 0 and 6
    // included, gives 0.0, a threshold that every score from zero up meets, so the rank should be
    // checked before the answer is compared.
    return rank >= 1 && rank <= 5 ? thresholds[rank - 1] : 0.0f;
}

// Writes one getter per name table. std::size takes the bound from the declared array, so it
// follows a change of length in the class and would not compile for a plain pointer. The sign is
// tested first, so the cast to size_t sees no negative value. The answer points into the record
// and lasts only as long as the record does; an index out of range gives null.
#define VQ_NAME_TABLE(getter, table)                                                                         \
    const kqHandle* SystemData::getter(int32_t value) const                                                  \
    {                                                                                                        \
        return value >= 0 && size_t(value) < std::size(table) ? &table[value] : nullptr;                     \
    }
VQ_NAME_TABLE(getIntensityName, _intensityNames)
VQ_NAME_TABLE(getStatName, _statNames)
VQ_NAME_TABLE(getDifficultyName, _difficultyNames)
VQ_NAME_TABLE(getInstrumentName, _instrumentNames)
VQ_NAME_TABLE(getMedalName, _medalNames)
VQ_NAME_TABLE(getGenderName, _genderNames)
#undef VQ_NAME_TABLE

KQ_IMPLEMENT_CLASS(SystemDataManager)
KQ_FIELDS(SystemDataManager)
{
    // Asks the object system to create the record for the manager, so that the registered defaults
    // can be read even when load finds no file.
    KQ_FIELD(_data).construct(true).reconstruct(true);
    KQ_FIELD(_systemDataFilename).setDefault("Kqx/SystemData.kqx");
}

namespace {
// A release build keeps the defaults of the debugging aids whatever the file says.
void keepDebugDefaults(SystemData* data)
{
    // A debug build leaves the record as loaded, so the file can switch the debugging aids there.
    if (kDebugBuild)
        return;
    // A new instance carries the registered defaults, which saves keeping a second list of values
    // next to kDebugFields.
    SystemData* defaults = SystemData::instantiateFromPool(nullptr);
    if (!defaults)
        return;
    kqMetaObject* meta = SystemData::getClassMetaSafe();
    for (int32_t i = 0; i < SystemData::kDebugFieldCount; ++i)
        if (kqMetaField* field = meta->getField(SystemData::kDebugFields[i]))
            field->copyByValue(data, defaults);
    // The values have been copied, so the helper record is no longer needed.
    defaults->release();
}
} // namespace

// Answers true only when a record from the file was installed. On every false the previous _data
// stays in place, so callers can go on reading it.
bool SystemDataManager::load()
{
    const char* name = _systemDataFilename.c_str();
    if (!name || !*name)
        return false;
    // A missing tuning file is no error: the defaults stand, and nothing is reported.
    FileSystem& files = FileSystem::getInstance();
    // The file may lie on its own or in the core pack, so load gives up only when it is in
    // neither. Asking beforehand keeps a missing file away from loadFile.
    if (!files.fileExists(name) && !FileSystem::canOpen(FileSystem::corePackPath(name)))
        return false;
    // Loaded into the permanent pool because the record stays in use after the directory has been
    // released.
    kqObjectDirectory* directory =
        FileSystem::getInstance().loadFile(name, MemorySystem::getInstance().getPool(MP_PERMANENT), FileSystem::kPlain);
    if (!directory)
        return false;
    bool installed = false;
    kqMetaObject* meta = SystemData::getClassMetaSafe();
    // Ends at the first SystemData; further ones in the file are ignored.
    for (int32_t i = 0; i < directory->getObjectCount() && !installed; ++i)
        if (kqObject* object = directory->getObject(i); object && object->isOfType(meta))
        {
            // The manager's own reference. It has to exist before the directory is released below,
            // and before the old record goes in case both are the same object.
            object->addRef();
            if (_data)
                _data->release();
            _data = static_cast<SystemData*>(object);
            // Runs before the record is used any further, so a release build does not act on a
            // debugging value from the file.
            keepDebugDefaults(_data);
            installed = true;
        }
    // Tests whichever record is now in _data, even if the file held none. It only switches
    // printing on; a record with the flag off does not switch it off.
    if (_data && _data->_enableMemoryPrinting)
        MemorySystem::getInstance().setMemoryPrinting(true);
    directory->release();
    // The record lives on through _data; the file is not kept registered.
    FileSystem::getInstance().unloadFile(name, FileSystem::kPlain);
    return installed;
}

void SystemDataManager::unload()
{
    // Made before the old record is given up: if no instance can be had, the manager keeps the old
    // one and _data does not become null.
    SystemData* defaults = SystemData::instantiateFromPool(nullptr);
    if (!defaults)
        return;
    if (_data)
        _data->release();
    // Takes over the reference that came with the new instance, so there is no addRef here, unlike
    // in load, where the directory holds a reference of its own.
    _data = defaults;
}

} // namespace Vyx::Game::Data
