/*
 * Builds the meta enumerations from the lists in the header and registers them in a fixed order.
 * Each VQ_ENUM_GETTER line expands one list twice, into a name array and a value array, and
 * defines the getter that uses them. The getters then stand in one table, split by kDataCount into
 * data and system enumerations, and each register function walks its own part.
 */
#include "game/data/GameEnums.h"

#include <iterator>

namespace Vyx::Game::Data {

// Turns one list entry into its string, so the C++ name and the registered name can't drift apart.
#define VQ_ENUM_NAME(name, value) #name,
#define VQ_ENUM_VALUE(name, value) value,
// Both arrays come from the same list, so index i in one matches index i in the other; GemColor
// starts with "GEM_Invalid" and -1. The anonymous namespace keeps the arrays private to this
// source, while the getter stays outside it to match its declaration in the header.
#define VQ_ENUM_GETTER(E) \
    namespace { \
    const char* const k##E##Names[] = {VQ_ENUM_##E(VQ_ENUM_NAME)}; \
    const int32_t k##E##Values[] = {VQ_ENUM_##E(VQ_ENUM_VALUE)}; \
    } \
    KQ_META_ENUM_GETTER(get##E##Enum, #E, k##E##Names, k##E##Values, false)

VQ_ENUM_GETTER(SongTempo)
VQ_ENUM_GETTER(MessageType)
VQ_ENUM_GETTER(Intensity)
VQ_ENUM_GETTER(RockRating)
VQ_ENUM_GETTER(Instrument)
VQ_ENUM_GETTER(Genre)
VQ_ENUM_GETTER(StarRank)
VQ_ENUM_GETTER(Difficulty)
VQ_ENUM_GETTER(GemColor)
VQ_ENUM_GETTER(SlideAnimationLoop)
VQ_ENUM_GETTER(SlideTransition)
VQ_ENUM_GETTER(AnimLayer)
VQ_ENUM_GETTER(Stance)
VQ_ENUM_GETTER(Gender)
VQ_ENUM_GETTER(Flags)
VQ_ENUM_GETTER(NoteRestriction)
VQ_ENUM_GETTER(ResetCondition)
VQ_ENUM_GETTER(ComponentCheckState)
VQ_ENUM_GETTER(MedalValue)
VQ_ENUM_GETTER(TieredIconType)
VQ_ENUM_GETTER(SuggestionType)
VQ_ENUM_GETTER(SoundCategory)
VQ_ENUM_GETTER(MultiMode)
VQ_ENUM_GETTER(Stat)
VQ_ENUM_GETTER(EMemoryPoolID)
VQ_ENUM_GETTER(EUISubchannel)
VQ_ENUM_GETTER(ESaveGameSubchannel)
VQ_ENUM_GETTER(ELightingSubchannel)
VQ_ENUM_GETTER(EOrbweaveSubchannel)
VQ_ENUM_GETTER(EMemorySubchannel)
VQ_ENUM_GETTER(EGameplaySubchannel)
VQ_ENUM_GETTER(EContentPackSubchannel)
VQ_ENUM_GETTER(ECommonPrintSubchannel)
VQ_ENUM_GETTER(EChallengesSubchannel)
VQ_ENUM_GETTER(ECameraSubchannel)
VQ_ENUM_GETTER(EAnimationSubchannel)
VQ_ENUM_GETTER(EPrintHandlerConstants)
VQ_ENUM_GETTER(EPrintPriority)
VQ_ENUM_GETTER(EPrintChannel)

// The C++ enumerations of the framework carry the same values.
static_assert(MP_BOOTSTRAP == 38);
// A list entry for these names is only a number, so a change in the framework's own enumeration
// stops the build here instead of registering an old value.
static_assert(MP_ANIMATION == 39);
static_assert(MP_ARCHIVE == 40);
static_assert(MP_AUDIO == 41);
static_assert(MP_AVATAR == 42);
static_assert(MP_CHALLENGES == 43);
static_assert(MP_ORBWEAVE == 44);
static_assert(MP_FONT == 45);
static_assert(MP_GAMEPLAY == 46);
static_assert(MP_GRAPHICS_2D == 47);
static_assert(MP_GRAPHICS_SYS == 48);
static_assert(MP_IMAGE == 49);
static_assert(MP_LOCALIZATION == 50);
static_assert(MP_MODEL == 51);
static_assert(MP_PERMANENT == 52);
static_assert(MP_SHADER == 53);
static_assert(MP_SONGLIST == 54);
static_assert(MP_SPRITE_CACHE == 55);
static_assert(MP_STORE == 56);
static_assert(MP_TEMPORARY == 57);
static_assert(MP_VENUE == 58);
static_assert(MP_VERTEX == 59);
static_assert(MP_MAX_POOL == 60);
// The pool ids run from 38 to 59, which makes 60 - 38 = 22 pools.
static_assert(MP_POOL_COUNT == 22);
static_assert(ePC_Animation == 0);
static_assert(ePC_Camera == 1);
static_assert(ePC_Challenges == 2);
static_assert(ePC_Common == 3);
static_assert(ePC_ContentPack == 4);
static_assert(ePC_Gameplay == 5);
static_assert(ePC_Lighting == 6);
static_assert(ePC_Memory == 7);
static_assert(ePC_Orbweave == 8);
static_assert(ePC_SaveGame == 9);
static_assert(ePC_UI == 10);
static_assert(ePC_ChannelCount == 11);
static_assert(ePC_Invalid == -1);
static_assert(ePHC_AllChannels == 2147483647);
static_assert(ePHC_NoChannels == 0);
static_assert(ePHC_DefaultChannel == 0);
static_assert(ePHC_BufferSize == 2048);
static_assert(ePP_Notice == 0);
static_assert(ePP_Warning == 1);
static_assert(ePP_Error == 2);

namespace {
// The order here is the registration order. A new data enumeration goes before
// getEMemoryPoolIDEnum and needs kDataCount raised by one; a system enumeration goes after it and
// leaves the count alone.
const Core::kqMetaEnumGetter kOrder[] = {
    &getSongTempoEnum,
    &getMessageTypeEnum,
    &getIntensityEnum,
    &getRockRatingEnum,
    &getInstrumentEnum,
    &getGenreEnum,
    &getStarRankEnum,
    &getDifficultyEnum,
    &getGemColorEnum,
    &getSlideAnimationLoopEnum,
    &getSlideTransitionEnum,
    &getAnimLayerEnum,
    &getStanceEnum,
    &getGenderEnum,
    &getFlagsEnum,
    &getNoteRestrictionEnum,
    &getResetConditionEnum,
    &getComponentCheckStateEnum,
    &getMedalValueEnum,
    &getTieredIconTypeEnum,
    &getSuggestionTypeEnum,
    &getSoundCategoryEnum,
    &getMultiModeEnum,
    &getStatEnum,
    &getEMemoryPoolIDEnum,
    &getEUISubchannelEnum,
    &getESaveGameSubchannelEnum,
    &getELightingSubchannelEnum,
    &getEOrbweaveSubchannelEnum,
    &getEMemorySubchannelEnum,
    &getEGameplaySubchannelEnum,
    &getEContentPackSubchannelEnum,
    &getECommonPrintSubchannelEnum,
    &getEChallengesSubchannelEnum,
    &getECameraSubchannelEnum,
    &getEAnimationSubchannelEnum,
    &getEPrintHandlerConstantsEnum,
    &getEPrintPriorityEnum,
    &getEPrintChannelEnum,
};
// Entries 0 to 23 end with Stat; entry 24, EMemoryPoolID, is the first system one.
constexpr int32_t kDataCount = 24;
} // namespace

// Calling a getter is what creates its enumeration, so the loop needs nothing from the results but
// the last.
Core::kqMetaEnum* registerGameEnums()
{
    Core::kqMetaEnum* last = nullptr;
    for (int32_t i = 0; i < kDataCount; ++i)
        last = kOrder[i]();
    return last;
}

Core::kqMetaEnum* registerGameSystemEnums()
{
    Core::kqMetaEnum* last = nullptr;
    // Runs to the real end of the table, so entries added at the end are picked up without another
    // constant.
    for (int32_t i = kDataCount; i < int32_t(std::size(kOrder)); ++i)
        last = kOrder[i]();
    return last;
}

// The table is static, so the pointer stays valid and the caller must not free it; count may be
// null.
const Core::kqMetaEnumGetter* getGameEnumOrder(int32_t* count)
{
    if (count)
        *count = int32_t(std::size(kOrder));
    return kOrder;
}

} // namespace Vyx::Game::Data
