/*
 * Holds the game's enumerations as macro lists, each a series of X(name, value) entries that a
 * caller expands with a macro of its own. Here the lists become C++ enumerations, and the source
 * file expands the same lists into the name and value arrays behind the getters, so an entry is
 * added or changed in one place. The memory pool and print channel, priority and constant lists
 * have no enumeration below, because the framework headers included here supply those names. A new
 * enumeration needs its list, its C++ type, a getter declaration, a VQ_ENUM_GETTER line and a
 * place in the order table.
 */
#pragma once
// The game's enumerations: each list gives the C++ enumeration and the names and values its
// meta enumeration registers, in registration order (several names share a value).
#include <cstdint>

#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "game/core/MemorySystem.h"
#include "game/core/PrintChannels.h"

// TEMPO_All is negative, so a loop from 0 to below TEMPO_COUNT meets only the real tempos. Several
// lists here keep their special values below zero in the same way.
#define VQ_ENUM_SongTempo(X) \
    X(TEMPO_All, -1) \
    X(TEMPO_Medium, 0) \
    X(TEMPO_Fast, 1) \
    X(TEMPO_COUNT, 2)

// The count entry is registered like the others, so its name is also part of the meta enumeration.
// A new type goes before it and raises its value by hand, since the values are written out.
#define VQ_ENUM_MessageType(X) \
    X(MSGTYPE_HighScore, 0) \
    X(MSGTYPE_Challenge, 1) \
    X(MSGTYPE_GuitarLevelUp, 2) \
    X(MSGTYPE_BassLevelUp, 3) \
    X(MSGTYPE_AvatarUpdate, 4) \
    X(MSGTYPE_News, 5) \
    X(MSGTYPE_Patch, 6) \
    X(MSGTYPE_NewContent, 7) \
    X(MSGTYPE_COUNT, 8)

#define VQ_ENUM_Intensity(X) \
    X(INTENSITY_Simple, 0) \
    X(INTENSITY_Moderate, 1) \
    X(INTENSITY_Tough, 2) \
    X(INTENSITY_Ridiculous, 3) \
    X(INTENSITY_COUNT, 4)

// The values rise from worst to best, so ratings can be compared by size.
#define VQ_ENUM_RockRating(X) \
    X(ROCK_RATING_Awful, 0) \
    X(ROCK_RATING_Bad, 1) \
    X(ROCK_RATING_Ok, 2) \
    X(ROCK_RATING_Good, 3) \
    X(ROCK_RATING_COUNT, 4)

// The three negative values are not instruments and must not be used as an index. Guitar 0 and
// Bass 1 match the numbers the chart parser uses to choose a note list.
#define VQ_ENUM_Instrument(X) \
    X(INSTRUMENT_Any, -3) \
    X(INSTRUMENT_All, -2) \
    X(INSTRUMENT_Unknown, -1) \
    X(INSTRUMENT_Guitar, 0) \
    X(INSTRUMENT_Bass, 1) \
    X(INSTRUMENT_COUNT, 2)

// The 32 genres fill 0 to 31 in alphabetical order. Putting a new one in its alphabetical place
// would renumber those after it, and with them any stored number; adding it at 32 and raising the
// count keeps the old values.
#define VQ_ENUM_Genre(X) \
    X(GENRE_Unknown, -1) \
    X(GENRE_AlternativeMetal, 0) \
    X(GENRE_AlternativeRock, 1) \
    X(GENRE_BluesRock, 2) \
    X(GENRE_Britpop, 3) \
    X(GENRE_ClassicRock, 4) \
    X(GENRE_CountryRock, 5) \
    X(GENRE_Dance, 6) \
    X(GENRE_ElectronicRock, 7) \
    X(GENRE_Emo, 8) \
    X(GENRE_FolkRock, 9) \
    X(GENRE_FunkRock, 10) \
    X(GENRE_GlamRock, 11) \
    X(GENRE_Goth, 12) \
    X(GENRE_Grunge, 13) \
    X(GENRE_HardRock, 14) \
    X(GENRE_IndiePop, 15) \
    X(GENRE_IndieRock, 16) \
    X(GENRE_Industrial, 17) \
    X(GENRE_LatinRock, 18) \
    X(GENRE_Metal, 19) \
    X(GENRE_NewWave, 20) \
    X(GENRE_Pop, 21) \
    X(GENRE_PopPunk, 22) \
    X(GENRE_PopRock, 23) \
    X(GENRE_ProgressiveRock, 24) \
    X(GENRE_PsychedelicRock, 25) \
    X(GENRE_PunkRock, 26) \
    X(GENRE_RapRock, 27) \
    X(GENRE_ReggaeRock, 28) \
    X(GENRE_RockAndRoll, 29) \
    X(GENRE_SourthernRock, 30) \
    X(GENRE_Synthpop, 31) \
    X(GENRE_COUNT, 32)

// Two pairs share a value: unbeaten and 0_stars are both 0, and GoldStars equals STARRANK_COUNT,
// 6. An array of STARRANK_COUNT entries therefore has indexes 0 to 5 and no place for gold stars,
// and a value alone can't tell unbeaten from no stars.
#define VQ_ENUM_StarRank(X) \
    X(STARRANK_unbeaten, 0) \
    X(STARRANK_0_stars, 0) \
    X(STARRANK_1_star, 1) \
    X(STARRANK_2_stars, 2) \
    X(STARRANK_3_stars, 3) \
    X(STARRANK_4_stars, 4) \
    X(STARRANK_5_stars, 5) \
    X(STARRANK_COUNT, 6) \
    X(STARRANK_GoldStars, 6)

// These values match the order of the difficulty words in the chart parser, where a list index is
// instrument * 4 + difficulty: bass on Expert is 1 * 4 + 3 = 7.
#define VQ_ENUM_Difficulty(X) \
    X(DIFFICULTY_Easy, 0) \
    X(DIFFICULTY_Medium, 1) \
    X(DIFFICULTY_Hard, 2) \
    X(DIFFICULTY_Expert, 3) \
    X(DIFFICULTY_COUNT, 4)

// The lane values serve as bit positions in a note's gems: Yellow is 1 << 2 = 4, and Green with
// Blue is 1 | 8 = 9. GEM_First is another name for Green, and GEM_Mute shares 4 with GEM_COUNT, so
// a loop over the lanes stops before the mute.
#define VQ_ENUM_GemColor(X) \
    X(GEM_Invalid, -1) \
    X(GEM_First, 0) \
    X(GEM_Green, 0) \
    X(GEM_Red, 1) \
    X(GEM_Yellow, 2) \
    X(GEM_Blue, 3) \
    X(GEM_Mute, 4) \
    X(GEM_COUNT, 4)

#define VQ_ENUM_SlideAnimationLoop(X) \
    X(ANIMLOOP_Clamp, 0) \
    X(ANIMLOOP_NoClamp, 1) \
    X(ANIMLOOP_Bounce, 2)

#define VQ_ENUM_SlideTransition(X) \
    X(TRANSITION_None, 0) \
    X(TRANSITION_CameraFlash, 1) \
    X(TRANSITION_FadeOutIn, 2)

// The layers start at 1, so ANIMLAYER_COUNT is one past the last layer and not the number of
// layers, which is 8. An array indexed directly by layer needs 9 entries and leaves entry 0
// unused.
#define VQ_ENUM_AnimLayer(X) \
    X(ANIMLAYER_base, 1) \
    X(ANIMLAYER_face, 2) \
    X(ANIMLAYER_armL, 3) \
    X(ANIMLAYER_armR, 4) \
    X(ANIMLAYER_handL, 5) \
    X(ANIMLAYER_handR, 6) \
    X(ANIMLAYER_movement, 7) \
    X(ANIMLAYER_guitar, 8) \
    X(ANIMLAYER_COUNT, 9)

// Transition lies outside 0 to 2, so it must be tested for before a stance is used as an index.
#define VQ_ENUM_Stance(X) \
    X(STANCE_Transition, -1) \
    X(STANCE_A, 0) \
    X(STANCE_B, 1) \
    X(STANCE_C, 2) \
    X(STANCE_COUNT, 3)

#define VQ_ENUM_Gender(X) \
    X(GENDER_Unknown, -1) \
    X(GENDER_Male, 0) \
    X(GENDER_Female, 1) \
    X(GENDER_COUNT, 2)

// Single bits that a note combines: the chart word "star-last" sets 1 | 2 = 3, and a hammer-on
// strummed left is 64 | 8 = 72. The bits 4 and 32 have no name here. A new flag must be a free
// power of two and fit the 16-bit flags field of ChartNote.
#define VQ_ENUM_Flags(X) \
    X(STAR_beat, 1) \
    X(STAR_last, 2) \
    X(STRUM_left, 8) \
    X(STRUM_right, 16) \
    X(HAMMER_on, 64) \
    X(BOMB, 128)

// Unlike Flags these are plain numbers and not bits: 3 is TapChord, not Strum and Tap together, so
// compare them with == and don't combine them.
#define VQ_ENUM_NoteRestriction(X) \
    X(RESTRICTION_None, 0) \
    X(RESTRICTION_Strum, 1) \
    X(RESTRICTION_Tap, 2) \
    X(RESTRICTION_TapChord, 3) \
    X(RESTRICTION_HammeredOn, 4) \
    X(RESTRICTION_Accent, 5) \
    X(RESTRICTION_StrumLeft, 6)

#define VQ_ENUM_ResetCondition(X) \
    X(RESETCON_None, 0) \
    X(RESETCON_EndSong, 1) \
    X(RESETCON_EndSongList, 2) \
    X(RESETCON_EndPlayList, 3)

#define VQ_ENUM_ComponentCheckState(X) \
    X(STATE_CompNotFound, 0) \
    X(STATE_CompValid, 1) \
    X(STATE_CompInvalid, 2)

// None lies below Bronze, so a comparison by size ranks having no medal lowest.
#define VQ_ENUM_MedalValue(X) \
    X(MEDAL_None, -1) \
    X(MEDAL_Bronze, 0) \
    X(MEDAL_Silver, 1) \
    X(MEDAL_Gold, 2) \
    X(MEDAL_COUNT, 3)

#define VQ_ENUM_TieredIconType(X) \
    X(ICON_Small, 0) \
    X(ICON_Large, 1) \
    X(ICON_TYPE_COUNT, 2)

// There is no count entry, so code that walks the fourteen values has to name the last one,
// SUGGESTION_GoToStore, as its end.
#define VQ_ENUM_SuggestionType(X) \
    X(SUGGESTION_LowestStarRankSong, 0) \
    X(SUGGESTION_UnplayedSong, 1) \
    X(SUGGESTION_LowPlaycountSong, 2) \
    X(SUGGESTION_FavoriteChallengeType, 3) \
    X(SUGGESTION_AssetReward, 4) \
    X(SUGGESTION_MedalUp, 5) \
    X(SUGGESTION_NonFavoriteInstrument, 6) \
    X(SUGGESTION_FavoriteInstrument, 7) \
    X(SUGGESTION_FavoriteInstrumentSongSpecific, 8) \
    X(SUGGESTION_FavoriteInstrumentUncommonType, 9) \
    X(SUGGESTION_AnySongSpecificChallenge, 10) \
    X(SUGGESTION_AnyChallenge, 11) \
    X(SUGGESTION_NoChallenges, 12) \
    X(SUGGESTION_GoToStore, 13)

#define VQ_ENUM_SoundCategory(X) \
    X(SC_None, 0) \
    X(SC_Fx, 1) \
    X(SC_Stream, 2)

#define VQ_ENUM_MultiMode(X) \
    X(MODE_PlayRandom, 0) \
    X(MODE_PlayAll, 1) \
    X(MODE_PlayStereo, 2)

// Guitar and bass have the same numbers as in Instrument. This is the last data enumeration, and
// so the one registerGameEnums returns.
#define VQ_ENUM_Stat(X) \
    X(STAT_guitarSkill, 0) \
    X(STAT_bassSkill, 1) \
    X(STAT_COUNT, 2)

// The ids start at 38, so an array with one entry per pool is indexed by id - MP_BOOTSTRAP:
// MP_VERTEX gives 59 - 38 = 21, the last of MP_POOL_COUNT entries. MP_MAX_POOL is one past the
// last id, while MP_POOL_COUNT is a number of pools and not an id. Every value must agree with the
// framework's, which the source file checks at compile time.
#define VQ_ENUM_EMemoryPoolID(X) \
    X(MP_BOOTSTRAP, 38) \
    X(MP_ANIMATION, 39) \
    X(MP_ARCHIVE, 40) \
    X(MP_AUDIO, 41) \
    X(MP_AVATAR, 42) \
    X(MP_CHALLENGES, 43) \
    X(MP_ORBWEAVE, 44) \
    X(MP_FONT, 45) \
    X(MP_GAMEPLAY, 46) \
    X(MP_GRAPHICS_2D, 47) \
    X(MP_GRAPHICS_SYS, 48) \
    X(MP_IMAGE, 49) \
    X(MP_LOCALIZATION, 50) \
    X(MP_MODEL, 51) \
    X(MP_PERMANENT, 52) \
    X(MP_SHADER, 53) \
    X(MP_SONGLIST, 54) \
    X(MP_SPRITE_CACHE, 55) \
    X(MP_STORE, 56) \
    X(MP_TEMPORARY, 57) \
    X(MP_VENUE, 58) \
    X(MP_VERTEX, 59) \
    X(MP_MAX_POOL, 60) \
    X(MP_POOL_COUNT, 22)

// In each subchannel list 0 is the default. The numbers overlap between lists, so a subchannel
// means something only together with its channel.
#define VQ_ENUM_EUISubchannel(X) \
    X(eUIPS_Default, 0) \
    X(eUIPS_Store, 1)

#define VQ_ENUM_ESaveGameSubchannel(X) \
    X(eSPS_Default, 0) \
    X(eSPS_Status, 1)

#define VQ_ENUM_ELightingSubchannel(X) \
    X(eLPS_Default, 0) \
    X(eLPS_Status, 1)

#define VQ_ENUM_EOrbweaveSubchannel(X) \
    X(eQXPS_Default, 0) \
    X(eQXPS_Status, 1) \
    X(eQXPS_Event, 2) \
    X(eQXPS_Manager, 3) \
    X(eQXPS_Task, 4) \
    X(eQXPS_DownloadInterceptor, 5) \
    X(eQXPS_Keys, 6)

#define VQ_ENUM_EMemorySubchannel(X) \
    X(eMPS_Default, 0) \
    X(eMPS_Status, 1)

#define VQ_ENUM_EGameplaySubchannel(X) \
    X(eGPS_Default, 0) \
    X(eGPS_InputHandling, 1) \
    X(eGPS_StatTracking, 2)

#define VQ_ENUM_EContentPackSubchannel(X) \
    X(eCPPS_Default, 0) \
    X(eCPPS_Status, 1)

#define VQ_ENUM_ECommonPrintSubchannel(X) \
    X(eCPS_Default, 0) \
    X(eCPS_Status, 1) \
    X(eCPS_AudioSync, 2)

#define VQ_ENUM_EChallengesSubchannel(X) \
    X(eCHPS_Default, 0) \
    X(eCHPS_Status, 1)

#define VQ_ENUM_ECameraSubchannel(X) \
    X(eCMPS_Default, 0) \
    X(eCMPS_Status, 1)

#define VQ_ENUM_EAnimationSubchannel(X) \
    X(eAPS_Default, 0) \
    X(eAPS_Stageshow, 1) \
    X(eAPS_Preload, 2) \
    X(eAPS_Playback, 3) \
    X(eAPS_Combiner, 4)

// A mix of constants rather than a set of choices: a mask with the 31 lower bits set, two names
// for 0, and a buffer size. Looking up a name for 0 is therefore ambiguous.
#define VQ_ENUM_EPrintHandlerConstants(X) \
    X(ePHC_AllChannels, 2147483647) \
    X(ePHC_NoChannels, 0) \
    X(ePHC_DefaultChannel, 0) \
    X(ePHC_BufferSize, 2048)

#define VQ_ENUM_EPrintPriority(X) \
    X(ePP_Notice, 0) \
    X(ePP_Warning, 1) \
    X(ePP_Error, 2)

// The channels fill 0 to 10. Invalid is negative and comes last in the list, after the count, so
// the last entry is not the highest value.
#define VQ_ENUM_EPrintChannel(X) \
    X(ePC_Animation, 0) \
    X(ePC_Camera, 1) \
    X(ePC_Challenges, 2) \
    X(ePC_Common, 3) \
    X(ePC_ContentPack, 4) \
    X(ePC_Gameplay, 5) \
    X(ePC_Lighting, 6) \
    X(ePC_Memory, 7) \
    X(ePC_Orbweave, 8) \
    X(ePC_SaveGame, 9) \
    X(ePC_UI, 10) \
    X(ePC_ChannelCount, 11) \
    X(ePC_Invalid, -1)

namespace Vyx::Game::Data {

// Makes one enumerator from a list entry. It is needed only for the types below and is undefined
// after them.
#define VQ_ENUM_MEMBER(name, value) name = value,
// The types are unscoped, so all their enumerators share this namespace and each name must be
// unique across the lists. The fixed int32_t type matches the value arrays in the source file and
// lets negative entries such as TEMPO_All be stored.
enum SongTempo : int32_t
{
    VQ_ENUM_SongTempo(VQ_ENUM_MEMBER)
};
enum MessageType : int32_t
{
    VQ_ENUM_MessageType(VQ_ENUM_MEMBER)
};
enum Intensity : int32_t
{
    VQ_ENUM_Intensity(VQ_ENUM_MEMBER)
};
enum RockRating : int32_t
{
    VQ_ENUM_RockRating(VQ_ENUM_MEMBER)
};
enum Instrument : int32_t
{
    VQ_ENUM_Instrument(VQ_ENUM_MEMBER)
};
enum Genre : int32_t
{
    VQ_ENUM_Genre(VQ_ENUM_MEMBER)
};
enum StarRank : int32_t
{
    VQ_ENUM_StarRank(VQ_ENUM_MEMBER)
};
enum Difficulty : int32_t
{
    VQ_ENUM_Difficulty(VQ_ENUM_MEMBER)
};
enum GemColor : int32_t
{
    VQ_ENUM_GemColor(VQ_ENUM_MEMBER)
};
enum SlideAnimationLoop : int32_t
{
    VQ_ENUM_SlideAnimationLoop(VQ_ENUM_MEMBER)
};
enum SlideTransition : int32_t
{
    VQ_ENUM_SlideTransition(VQ_ENUM_MEMBER)
};
enum AnimLayer : int32_t
{
    VQ_ENUM_AnimLayer(VQ_ENUM_MEMBER)
};
enum Stance : int32_t
{
    VQ_ENUM_Stance(VQ_ENUM_MEMBER)
};
enum Gender : int32_t
{
    VQ_ENUM_Gender(VQ_ENUM_MEMBER)
};
enum Flags : int32_t
{
    VQ_ENUM_Flags(VQ_ENUM_MEMBER)
};
enum NoteRestriction : int32_t
{
    VQ_ENUM_NoteRestriction(VQ_ENUM_MEMBER)
};
enum ResetCondition : int32_t
{
    VQ_ENUM_ResetCondition(VQ_ENUM_MEMBER)
};
enum ComponentCheckState : int32_t
{
    VQ_ENUM_ComponentCheckState(VQ_ENUM_MEMBER)
};
enum MedalValue : int32_t
{
    VQ_ENUM_MedalValue(VQ_ENUM_MEMBER)
};
enum TieredIconType : int32_t
{
    VQ_ENUM_TieredIconType(VQ_ENUM_MEMBER)
};
enum SuggestionType : int32_t
{
    VQ_ENUM_SuggestionType(VQ_ENUM_MEMBER)
};
enum SoundCategory : int32_t
{
    VQ_ENUM_SoundCategory(VQ_ENUM_MEMBER)
};
enum MultiMode : int32_t
{
    VQ_ENUM_MultiMode(VQ_ENUM_MEMBER)
};
enum Stat : int32_t
{
    VQ_ENUM_Stat(VQ_ENUM_MEMBER)
};
enum EUISubchannel : int32_t
{
    VQ_ENUM_EUISubchannel(VQ_ENUM_MEMBER)
};
enum ESaveGameSubchannel : int32_t
{
    VQ_ENUM_ESaveGameSubchannel(VQ_ENUM_MEMBER)
};
enum ELightingSubchannel : int32_t
{
    VQ_ENUM_ELightingSubchannel(VQ_ENUM_MEMBER)
};
enum EOrbweaveSubchannel : int32_t
{
    VQ_ENUM_EOrbweaveSubchannel(VQ_ENUM_MEMBER)
};
enum EMemorySubchannel : int32_t
{
    VQ_ENUM_EMemorySubchannel(VQ_ENUM_MEMBER)
};
enum EGameplaySubchannel : int32_t
{
    VQ_ENUM_EGameplaySubchannel(VQ_ENUM_MEMBER)
};
enum EContentPackSubchannel : int32_t
{
    VQ_ENUM_EContentPackSubchannel(VQ_ENUM_MEMBER)
};
enum ECommonPrintSubchannel : int32_t
{
    VQ_ENUM_ECommonPrintSubchannel(VQ_ENUM_MEMBER)
};
enum EChallengesSubchannel : int32_t
{
    VQ_ENUM_EChallengesSubchannel(VQ_ENUM_MEMBER)
};
enum ECameraSubchannel : int32_t
{
    VQ_ENUM_ECameraSubchannel(VQ_ENUM_MEMBER)
};
enum EAnimationSubchannel : int32_t
{
    VQ_ENUM_EAnimationSubchannel(VQ_ENUM_MEMBER)
};
#undef VQ_ENUM_MEMBER

// The getters (created on first use) and the two register-all functions.
Core::kqMetaEnum* getSongTempoEnum();
Core::kqMetaEnum* getMessageTypeEnum();
Core::kqMetaEnum* getIntensityEnum();
Core::kqMetaEnum* getRockRatingEnum();
Core::kqMetaEnum* getInstrumentEnum();
Core::kqMetaEnum* getGenreEnum();
Core::kqMetaEnum* getStarRankEnum();
Core::kqMetaEnum* getDifficultyEnum();
Core::kqMetaEnum* getGemColorEnum();
Core::kqMetaEnum* getSlideAnimationLoopEnum();
Core::kqMetaEnum* getSlideTransitionEnum();
Core::kqMetaEnum* getAnimLayerEnum();
Core::kqMetaEnum* getStanceEnum();
Core::kqMetaEnum* getGenderEnum();
Core::kqMetaEnum* getFlagsEnum();
Core::kqMetaEnum* getNoteRestrictionEnum();
Core::kqMetaEnum* getResetConditionEnum();
Core::kqMetaEnum* getComponentCheckStateEnum();
Core::kqMetaEnum* getMedalValueEnum();
Core::kqMetaEnum* getTieredIconTypeEnum();
Core::kqMetaEnum* getSuggestionTypeEnum();
Core::kqMetaEnum* getSoundCategoryEnum();
Core::kqMetaEnum* getMultiModeEnum();
Core::kqMetaEnum* getStatEnum();
// From here on the getters belong to the system group, which registerGameSystemEnums creates.
Core::kqMetaEnum* getEMemoryPoolIDEnum();
Core::kqMetaEnum* getEUISubchannelEnum();
Core::kqMetaEnum* getESaveGameSubchannelEnum();
Core::kqMetaEnum* getELightingSubchannelEnum();
Core::kqMetaEnum* getEOrbweaveSubchannelEnum();
Core::kqMetaEnum* getEMemorySubchannelEnum();
Core::kqMetaEnum* getEGameplaySubchannelEnum();
Core::kqMetaEnum* getEContentPackSubchannelEnum();
Core::kqMetaEnum* getECommonPrintSubchannelEnum();
Core::kqMetaEnum* getEChallengesSubchannelEnum();
Core::kqMetaEnum* getECameraSubchannelEnum();
Core::kqMetaEnum* getEAnimationSubchannelEnum();
Core::kqMetaEnum* getEPrintHandlerConstantsEnum();
Core::kqMetaEnum* getEPrintPriorityEnum();
Core::kqMetaEnum* getEPrintChannelEnum();

// Creates every data enumeration not created yet; answers the last (Stat).
Core::kqMetaEnum* registerGameEnums();
// The same for the system enumerations; answers the last (EPrintChannel).
Core::kqMetaEnum* registerGameSystemEnums();
// Both lists' getters in their orders, data first (for listings).
const Core::kqMetaEnumGetter* getGameEnumOrder(int32_t* count);

} // namespace Vyx::Game::Data
