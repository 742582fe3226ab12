/*
 * Declares one flat record of public tuning fields, a few read-only lookups over it, and the
 * singleton that holds the current record. Game code gets the record from the manager and then
 * reads a field directly, or calls a getter that picks the field for a difficulty, a star rank or
 * an enumeration value. The manager swaps the whole record when it loads or unloads, so all fields
 * change together and none is merged with the earlier values.
 */
#pragma once
// The game's tuning values: one object of 202 fields whose registered defaults are a complete
// working configuration, loaded from "Kqx/SystemData.kqx" by SystemDataManager.
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "game/data/DataSupport.h"
#include "game/data/GameEnums.h"

namespace Vyx::Game::Data {

using namespace Vyx::Core;

// The members have no initialisers here. Their starting values come from the defaults given at
// field registration, so a member added to this class needs a registration entry before it has a
// default or can be read from a file.
class SystemData : public kqObject
{
    KQ_DECLARE_CLASS(SystemData, kqObject)
public:
    // The hit window of a difficulty (Easy to Expert) for strum or tap notes, in
    // milliseconds; -1 for any other difficulty.
    int32_t getEarlyWindowMs(int32_t difficulty, bool strum) const;
    // Same arguments and same -1 fallback as the early window. A caller must test for -1 before
    // using the result as a width, or an unknown difficulty would turn into a window of negative
    // length.
    int32_t getLateWindowMs(int32_t difficulty, bool strum) const;
    // The star thresholds as multiples of the base score, rank 1 to 5; 0 out of range.
    float getStarThreshold(int32_t rank) const;

    // The display-name handle of an enumeration value, range-checked (null outside).
    const kqHandle* getIntensityName(int32_t value) const;
    // The value is the index into the matching name array, so the accepted range is that array's
    // size: for the two stat names, 0 and 1 give a handle and 2 gives null.
    const kqHandle* getStatName(int32_t value) const;
    const kqHandle* getDifficultyName(int32_t value) const;
    const kqHandle* getInstrumentName(int32_t value) const;
    const kqHandle* getMedalName(int32_t value) const;
    const kqHandle* getGenderName(int32_t value) const;

    // The fields that are debugging aids: only a debug build takes their values from a file.
    static const char* const kDebugFields[];
    // The array above is declared without a bound, so code that includes this header cannot take
    // its size and has to loop up to this count. The two must change together when a debug field
    // is added or removed.
    static const int32_t kDebugFieldCount;

    // Field members in stored order (registration order differs).
    float _songCompletionMultipliers[4];
    float _songCompletionStatDecay;
    int32_t _styleXpNewBonus;
    int32_t _styleXpGenreMatch;
    float _starPowerSequenceHitAward;
    float _starPowerReadyThreshold;
    float _starPowerFullDurationInMeasures;
    Math::kqVec2f _starPowerButtonLocation[2];
    Math::kqVec2f _starPowerButtonSize[2];
    int32_t _starPowerAwardWhammyMs;
    int32_t _starPowerAwardStarWhammyMs;
    int32_t _starPowerAwardHoldMs;
    int32_t _starPowerAwardStarHoldMs;
    bool _calculateAndDisplayStarPowerInfo;
    float _starPowerHeldNoteModifier;
    bool _humanReadableDisplay;
    bool _orbweaveAutoLogin;
    bool _offlineDemoMode;
    bool _lowMemoryTestingMode;
    // Two blocks of eight limits follow, one per platform, with the same categories in the same
    // order. A category added to one block needs its partner in the other.
    int32_t _windowsRenderDestMemoryLimit;
    int32_t _windowsAvatarMemoryLimit;
    int32_t _windowsVenueMemoryLimit;
    int32_t _windowsSpriteMemoryLimit;
    int32_t _windowsSlideShowInGameMemoryLimit;
    int32_t _windowsSlideShowFrontEndMemoryLimit;
    int32_t _windowsModelMemoryLimit;
    int32_t _windowsUnknownMemoryLimit;
    int32_t _iphoneRenderDestMemoryLimit;
    int32_t _iphoneAvatarMemoryLimit;
    int32_t _iphoneVenueMemoryLimit;
    int32_t _iphoneSpriteMemoryLimit;
    int32_t _iphoneSlideShowInGameMemoryLimit;
    int32_t _iphoneSlideShowFrontEndMemoryLimit;
    int32_t _iphoneModelMemoryLimit;
    int32_t _iphoneUnknownMemoryLimit;
    int32_t _maxAudioDriftMs;
    // Five separate fields, not an array: getStarThreshold maps rank 1 to the first and rank 5 to
    // the last. They are factors, not points, so with a base score of 10000 a value of 1.5 means
    // 15000 points.
    float _starRank1BaseScoreThreshold;
    float _starRank2BaseScoreThreshold;
    float _starRank3BaseScoreThreshold;
    float _starRank4BaseScoreThreshold;
    float _starRank5BaseScoreThreshold;
    // Sixteen fields in a repeating pattern: tap early, tap late, strum early, strum late, once
    // for each of Easy, Med, Hard and Expert. The window getters hide this layout, so callers
    // should pass the difficulty and the strum flag instead of choosing a field themselves.
    int32_t _tapWindowEarlyMSEasy;
    int32_t _tapWindowLateMSEasy;
    int32_t _strumWindowEarlyMSEasy;
    int32_t _strumWindowLateMSEasy;
    int32_t _tapWindowEarlyMSMed;
    int32_t _tapWindowLateMSMed;
    int32_t _strumWindowEarlyMSMed;
    int32_t _strumWindowLateMSMed;
    int32_t _tapWindowEarlyMSHard;
    int32_t _tapWindowLateMSHard;
    int32_t _strumWindowEarlyMSHard;
    int32_t _strumWindowLateMSHard;
    int32_t _tapWindowEarlyMSExpert;
    int32_t _tapWindowLateMSExpert;
    int32_t _strumWindowEarlyMSExpert;
    int32_t _strumWindowLateMSExpert;
    float _busyTimingThresholdFraction;
    float _strumZoneForgiveness;
    int32_t _tapZoneHeight;
    int32_t _strumZoneHeight;
    int32_t _muteZoneHeight;
    int32_t _minTouchesForMute;
    bool _hammerOnNeedsPrevHit;
    // The four corners are independent points, so the highway can be a trapezoid that narrows
    // towards the top; code must not assume that opposite sides are parallel or of equal length.
    Math::kqVec2f _highwayTopLeft;
    Math::kqVec2f _highwayTopRight;
    Math::kqVec2f _highwayBottomLeft;
    Math::kqVec2f _highwayBottomRight;
    float _noteCatcherYPixels;
    float _gemExplosionsYPixels;
    int32_t _hammerOnLineBottomYPixels;
    // One value per difficulty, as with the hit windows, but this class has no getter that chooses
    // among the four, so the reader of these fields does the selection and decides what an unknown
    // difficulty gets.
    float _highwayDurationEasy;
    float _highwayDurationMed;
    float _highwayDurationHard;
    float _highwayDurationExpert;
    int32_t _gemsFadeInMS;
    int32_t _gemsFadeOutMS;
    float _gemsStartAlpha;
    float _gemsEndAlpha;
    int32_t _starPowerSlideshowSlideNum;
    int32_t _starPowerSlideshowSlideDurationMs;
    int32_t _starPowerPostSlideshowLightIntervalMs;
    int32_t _songOverBackgroundFadeInMS;
    int32_t _notificationBackgroundSlideInMS;
    int32_t _notificationBackgroundSlideOutMS;
    float _duroRuredoTopViewMoveDuration;
    float _duroRuredoBelowViewMoveDuration;
    float _duroRuredoOracleViewMoveDuration;
    float _duroRuredoSuggestionViewMoveDuration;
    float _duroRuredoForwardTransitionDelay;
    float _duroRuredoBackTransitionDelay;
    float _duroRuredoSmokeStepDuration;
    int32_t _duroRuredoHumFadeDurationMs;
    int32_t _postGameStarRankViewFinalY;
    float _postGameStarRankEnter;
    float _postGameStarRankEnterDuration;
    float _postGameStar1Animate;
    float _postGameStarAnimateDelay;
    float _postGameStarRankViewStartMove;
    float _postGameScoreViewStartMove;
    float _postGameLevelUpDelay;
    float _postGameStarRankViewMoveDuration;
    float _postGameStatsViewMoveDuration;
    float _postGameLevelUpMoveDuration;
    float _postGameStarAnimationInterval;
    float _postGameStatColorAlternateInterval;
    float _postGameLevelUpBlinkInterval;
    float _postGameLevelUpFlashInterval;
    int32_t _postGameScoreCountUpBy;
    int32_t _postGameAccuracyCountUpBy;
    int32_t _postGameNotesSPCountUpBy;
    int32_t _postGameChallengeSPCountUpBy;
    int32_t _postGameAltColorCount;
    float _sustainLineWidth;
    float _sustainCapLength;
    float _hammerOnLineWidth;
    float _strumArrowWidth;
    float _strumArrowOffset;
    int32_t _vibrationCycleMs;
    int32_t _vibrationAlphaCycleMs;
    float _vibrationMaxWidth;
    bool _useVibrations;
    float _lowPassFrequencyGuitar;
    float _lowPassFrequencyBass;
    float _highPassFrequencyBass;
    float _volumeMusicUI;
    float _lowPassFrequencyMusicUI;
    float _highPassFrequencyMusicUI;
    int32_t _dspFadeMs;
    int32_t _dspFadeDelayMs;
    int32_t _crowdSfxFadeInMs;
    int32_t _crowdSfxFadeOutMs;
    // An integer percentage, where the music volume above is a float; the two cannot be swapped or
    // compared without scaling.
    int32_t _crowdSfxVolumePercentSongSelect;
    int32_t _whammySfxFadeInMs;
    int32_t _whammySfxFadeOutMs;
    bool _calculateSongLengths;
    bool _calculateBaseScores;
    int32_t _totalIntroTimeMs;
    int32_t _introVisualDelayMs;
    int32_t _introVisualLightTimeMs;
    int32_t _introHighwayRiseOffset;
    int32_t _introHighwayRiseTimeMs;
    bool _postEffectsEnable;
    bool _bloomEnable;
    float _bloomThreshold;
    bool _lightmapEnable;
    bool _lightmapDebugDrawEnable;
    // The slide size is held once for 3GS and once for 2G. The vertical offset exists for 2G
    // alone, so code shared by both has to treat it as a special case.
    int32_t _slideWidth3GS;
    int32_t _slideHeight3GS;
    int32_t _slideWidth2G;
    int32_t _slideHeight2G;
    int32_t _slideShowVerticalOffset2G;
    bool _slideShowCenterSlide;
    bool _forceSlideShowEnable;
    bool _oneLayerSlideShow;
    Math::kqVec4f _newspaperFactor;
    Math::kqVec4f _clearColor;
    int32_t _gameplayWindowOffsetTop;
    int32_t _gameplayWindowOffsetLeft;
    int32_t _gameplayWindowOffsetBottom;
    int32_t _gameplayWindowOffsetRight;
    int32_t _maxNodesPerSceneDraw;
    int32_t _maxAttrsPerSceneDraw;
    int32_t _maxVertsPerSceneDraw;
    int32_t _animMenuBlendTime;
    int32_t _animBaseLayerBlendTime;
    int32_t _animFaceLayerBlendTime;
    int32_t _animArmLayerBlendTime;
    int32_t _animHandLayerBlendTime;
    int32_t _fretArmMovementOffset;
    int32_t _fretFingerAnimOffset;
    int32_t _strumAnimOffset;
    float _fretHandAnimSpeed;
    float _cameraVerticalOffsetPerMeter;
    // CameraInfo has a target offset and a source offset of its own, under similar names. These
    // two belong to the global tuning record and are not tied to a single camera.
    Math::kqVec3f _cameraTargetOffset;
    Math::kqVec3f _cameraSourceOffset;
    kqStringRef _overrideCamera;
    kqStringRef _overrideCameraTarget;
    kqStringRef _overrideCameraSource;
    bool _drawGraphics2d;
    int32_t _overrideVenue;
    bool _drawScreenLog;
    bool _drawFPS;
    bool _drawSongTime;
    bool _drawAnimName;
    bool _drawCameraName;
    bool _drawMood;
    // A float, although the other millisecond fields of this record are integers. Convert with
    // care when comparing it with an integer clock reading.
    float _inactivityTimeoutMs;
    bool _uploadFullBodyShotToFacebook;
    Math::kqVec2f _multiplierMeterFillOffset;
    Math::kqVec2f _multiplierMeterStreakTextPosition;
    bool _useContentPackArchives;
    bool _clearSavedData;
    // In these six arrays the index is the enumeration value, so the order of the entries matters,
    // and an enumeration that grows needs a longer array here as well as a wider range check in
    // its getter. A handle becomes display text through localizedText, which gives null unless the
    // handle designates a LocalizedString.
    kqHandle _intensityNames[4];
    kqHandle _statNames[2];
    kqHandle _difficultyNames[4];
    kqHandle _instrumentNames[2];
    kqHandle _medalNames[3];
    kqHandle _genderNames[2];
    int32_t _favoriteChallengeTypeMinThrehold;
    int32_t _nonFavoriteChallengeTypeMaxThreshold;
    bool _enableMemoryPrinting;
};

// The singleton the game reaches its tuning values through. It holds a default SystemData
// from its creation, so readers never meet a null record.
class SystemDataManager : public kqSingleton
{
    KQ_DECLARE_CLASS(SystemDataManager, kqSingleton)
public:
    VQ_SINGLETON_HOOKS(SystemDataManager)
    static SystemDataManager* get() { return kqTSingleton<SystemDataManager>::getInstance(); }

    // Installs the first SystemData of the file (the data folder, then the core packs);
    // missing file or record: the defaults stay. Answers whether a record was installed.
    bool load();
    // Drops the loaded record for a default one (readers still never meet a null record).
    void unload();
    // Hands out the bare pointer and adds no reference. Since load and unload replace the record,
    // fetch it again for each use; a pointer kept across either call no longer leads to the
    // current values.
    SystemData* getData() const { return _data; }

    kqStringRef _systemDataFilename;
    // Replaced as a whole, never set to null: getData returns it without a test and its callers
    // rely on that.
    SystemData* _data; // constructed
};

} // namespace Vyx::Game::Data
