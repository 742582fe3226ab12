/*
 * Describes the sprite sheet and animation table classes to the reflection system, so that object
 * files can fill them, and adds the lookups that run on the filled objects. SpriteAnimations::find
 * turns a field name and an entry number into an animation by trying the lane records, then the
 * vectors and fixed arrays, then a table of single members. ExternalImageInfo forwards its
 * instantiation and release to two static hooks shared by all its instances.
 * registerSpriteDataClasses has to run before any file holding these classes is read.
 */
#include "game/ui2d/SpriteData.h"

#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/gfx/image/kqImage2.h"

namespace Vyx::Game
{

KQ_IMPLEMENT_CLASS(ZorvaSpriteCell)
KQ_FIELDS(ZorvaSpriteCell)
{
    KQ_FIELD(_animIndex);
    KQ_FIELD(_cellIndex);
    KQ_FIELD(_x);
    KQ_FIELD(_y);
    KQ_FIELD(_width);
    KQ_FIELD(_height);
    KQ_FIELD(_offsetX);
    KQ_FIELD(_offsetY);
    KQ_FIELD(_sortKey);
    KQ_FIELD(_image);
    KQ_FIELD(_imageHandle);
    KQ_FIELD(_rotated);
    KQ_FIELD(_textureLeft);
    KQ_FIELD(_textureRight);
    KQ_FIELD(_textureTop);
    KQ_FIELD(_textureBottom);
}

// Resolves the handle anew on each call and stores nothing in _image, so a change in what the
// handle is bound to shows up at the next call. getImage comes here when _image is null.
Gfx::kqImage2* ZorvaSpriteCell::getHandleImage() const
{
    Core::kqObject* bound = _imageHandle.getObject();
    // A handle can be bound to any kqObject, so the class is checked before the cast. An object of
    // another class counts as no image.
    if (bound && bound->isOfType(Gfx::kqImage2::getClassMetaSafe()))
        return static_cast<Gfx::kqImage2*>(bound);
    return nullptr;
}

KQ_OBJECT_LIST_ROWS(ZorvaSpriteCellList, ZorvaSpriteCell)

KQ_IMPLEMENT_CLASS(ZorvaBox)
KQ_FIELDS(ZorvaBox)
{
    KQ_FIELD(_x);
    KQ_FIELD(_y);
    KQ_FIELD(_width);
    KQ_FIELD(_height);
}

KQ_IMPLEMENT_CLASS(ZorvaSprite)
KQ_FIELDS(ZorvaSprite)
{
    KQ_FIELD(_cellList);
    KQ_FIELD(_cellCount);
    KQ_FIELD(_rollover);
    KQ_FIELD(_loops);
    KQ_FIELD(_boundingBox);
    KQ_FIELD(_animName).setDefault("");
}

KQ_OBJECT_LIST_ROWS(ZorvaSpriteList, ZorvaSprite)

KQ_IMPLEMENT_CLASS(ZorvaSpriteOptInfo)
KQ_FIELDS(ZorvaSpriteOptInfo)
{
    KQ_FIELD(_splitSize).setDefault(512);
    KQ_FIELD(_precache).setDefault("");
    KQ_FIELD(_alphaThreshold).setDefault(8u);
    KQ_FIELD(_sortKey);
}

KQ_IMPLEMENT_CLASS(SpriteAnimationFile)
KQ_FIELDS(SpriteAnimationFile)
{
    KQ_FIELD(_filename).setDefault("");
    KQ_FIELD(_precache).setDefault("");
    // Left out of stored data because it describes run-time state:
    // SpriteAnimationSystem::unprecache takes a non-null list to mean that the sheet is loaded.
    KQ_FIELD(_spriteList).persistent(false);
}

KQ_IMPLEMENT_CLASS(SpriteAnimation)
KQ_FIELDS(SpriteAnimation)
{
    KQ_FIELD(_animationName).setDefault("");
    // This link leads from an animation returned by find to the record of the sheet that has to be
    // loaded before it can be drawn.
    KQ_FIELD(_animationFile);
}

KQ_IMPLEMENT_CLASS(GemAnimation)
KQ_FIELDS(GemAnimation)
{
    KQ_FIELD(_normalGems);
    KQ_FIELD(_hammerGems);
    KQ_FIELD(_strummerLeftGems);
    KQ_FIELD(_normalStarGems);
    KQ_FIELD(_hammerStarGems);
    KQ_FIELD(_strummerLeftStarGems);
    KQ_FIELD(_strumLights);
    KQ_FIELD(_holds);
    KQ_FIELD(_holdCaps);
}

// SpriteAnimations::find does not read this registration. It compares names against its own
// strings, so a field that is added or renamed here needs the same change there.
KQ_IMPLEMENT_CLASS(SpriteAnimations)
KQ_FIELDS(SpriteAnimations)
{
    // A kqVectorValue carries no element type of its own, so the registration names the class its
    // references point to. entryOf has to be called with that same class.
    KQ_FIELD(_gems).target<GemAnimation>().elements<Core::kqObjectRefMetaField>();
    KQ_FIELD(_muteGems);
    KQ_FIELD(_muteStarGems);
    KQ_FIELD(_hammerOnLine);
    KQ_FIELD(_strumArrow2);
    KQ_FIELD(_strumArrow3);
    KQ_FIELD(_holdsStrumLeft);
    KQ_FIELD(_holdCapsStrumLeft);
    KQ_FIELD(_holdsStrumRight);
    KQ_FIELD(_holdCapsStrumRight);
    KQ_FIELD(_holdsDisabled);
    KQ_FIELD(_holdCapsDisabled);
    KQ_FIELD(_holdsStarPower);
    KQ_FIELD(_holdCapsStarPower);
    KQ_FIELD(_holdsVibration);
    KQ_FIELD(_holdsVibrationWiggle);
    KQ_FIELD(_holdCapsVibration);
    KQ_FIELD(_whammyEffectStarPower);
    KQ_FIELD(_fret);
    KQ_FIELD(_fretStarPower);
    KQ_FIELD(_explosions).target<SpriteAnimation>().elements<Core::kqObjectRefMetaField>();
    KQ_FIELD(_explosionStarPower);
    KQ_FIELD(_leftExplosions).target<SpriteAnimation>().elements<Core::kqObjectRefMetaField>();
    KQ_FIELD(_leftExplosionStarPower);
    KQ_FIELD(_muteExplosion);
    KQ_FIELD(_muteExplosionStarPower);
    KQ_FIELD(_introStrumExplosion);
    KQ_FIELD(_resumeBackground);
    KQ_FIELD(_countdown);
    KQ_FIELD(_starPowerStars);
    KQ_FIELD(_starPowerWave);
    KQ_FIELD(_starPowerPulse);
    KQ_FIELD(_starPowerRail);
    KQ_FIELD(_starPowerGlow);
    KQ_FIELD(_hudIconHolder);
    KQ_FIELD(_hudTextHolder);
    KQ_FIELD(_hudCompleteMedal);
    KQ_FIELD(_hudBronzeMedal);
    KQ_FIELD(_hudSilverMedal);
    KQ_FIELD(_hudGoldMedal);
    KQ_FIELD(_hudMeterOverlay);
    KQ_FIELD(_hudMeterArrow);
    KQ_FIELD(_hudMeterProgressTail);
    KQ_FIELD(_hudMeterProgressFill);
    KQ_FIELD(_hudMeterProgressHead);
    KQ_FIELD(_hudMeterProgressGlow);
    KQ_FIELD(_hudMeterTimeLeftFill);
    KQ_FIELD(_hudScoreMeterBg);
    KQ_FIELD(_hudStarRating);
    KQ_FIELD(_hudMultMBg01);
    KQ_FIELD(_hudMultMBg02);
    KQ_FIELD(_hudMultMBgFill);
    KQ_FIELD(_hudMultMBgStreakCounter);
    KQ_FIELD(_strumPad);
    KQ_FIELD(_strumPadStarPower);
    KQ_FIELD(_strumLightMute);
    KQ_FIELD(_strumLightMuteStarPower);
    KQ_FIELD(_strumPadDarken);
    KQ_FIELD(_strumPadWhitePulse);
    KQ_FIELD(_pauseButton);
    KQ_FIELD(_starMeterBg);
    KQ_FIELD(_starMeterFill);
    KQ_FIELD(_starPowerButton);
    KQ_FIELD(_starMeterReady);
    KQ_FIELD(_tracer);
    KQ_FIELD(_gemSparkHighway);
    KQ_FIELD(_gemSparkHighwayStarPower);
}

namespace
{

// Pairs a field name with a pointer to member, so one loop in find can reach any single animation
// of whichever table it is called on.
struct SingleMember
{
    const char* name;
    SpriteAnimation* SpriteAnimations::*member;
};

// Holds the plain pointer members; the vectors and fixed arrays are handled by name in find
// because they need an entry. A new single member without a row here is still loaded, but find
// answers null for it.
const SingleMember kSingles[] = {
    {"_holdsStrumLeft", &SpriteAnimations::_holdsStrumLeft},
    {"_holdCapsStrumLeft", &SpriteAnimations::_holdCapsStrumLeft},
    {"_holdsStrumRight", &SpriteAnimations::_holdsStrumRight},
    {"_holdCapsStrumRight", &SpriteAnimations::_holdCapsStrumRight},
    {"_holdsDisabled", &SpriteAnimations::_holdsDisabled},
    {"_holdCapsDisabled", &SpriteAnimations::_holdCapsDisabled},
    {"_holdsStarPower", &SpriteAnimations::_holdsStarPower},
    {"_holdCapsStarPower", &SpriteAnimations::_holdCapsStarPower},
    {"_holdsVibration", &SpriteAnimations::_holdsVibration},
    {"_holdsVibrationWiggle", &SpriteAnimations::_holdsVibrationWiggle},
    {"_holdCapsVibration", &SpriteAnimations::_holdCapsVibration},
    {"_whammyEffectStarPower", &SpriteAnimations::_whammyEffectStarPower},
    {"_fret", &SpriteAnimations::_fret},
    {"_fretStarPower", &SpriteAnimations::_fretStarPower},
    {"_explosionStarPower", &SpriteAnimations::_explosionStarPower},
    {"_leftExplosionStarPower", &SpriteAnimations::_leftExplosionStarPower},
    {"_muteExplosion", &SpriteAnimations::_muteExplosion},
    {"_muteExplosionStarPower", &SpriteAnimations::_muteExplosionStarPower},
    {"_introStrumExplosion", &SpriteAnimations::_introStrumExplosion},
    {"_resumeBackground", &SpriteAnimations::_resumeBackground},
    {"_countdown", &SpriteAnimations::_countdown},
    {"_starPowerStars", &SpriteAnimations::_starPowerStars},
    {"_starPowerWave", &SpriteAnimations::_starPowerWave},
    {"_starPowerPulse", &SpriteAnimations::_starPowerPulse},
    {"_starPowerRail", &SpriteAnimations::_starPowerRail},
    {"_starPowerGlow", &SpriteAnimations::_starPowerGlow},
    {"_hudIconHolder", &SpriteAnimations::_hudIconHolder},
    {"_hudTextHolder", &SpriteAnimations::_hudTextHolder},
    {"_hudCompleteMedal", &SpriteAnimations::_hudCompleteMedal},
    {"_hudBronzeMedal", &SpriteAnimations::_hudBronzeMedal},
    {"_hudSilverMedal", &SpriteAnimations::_hudSilverMedal},
    {"_hudGoldMedal", &SpriteAnimations::_hudGoldMedal},
    {"_hudMeterOverlay", &SpriteAnimations::_hudMeterOverlay},
    {"_hudMeterArrow", &SpriteAnimations::_hudMeterArrow},
    {"_hudMeterProgressTail", &SpriteAnimations::_hudMeterProgressTail},
    {"_hudMeterProgressFill", &SpriteAnimations::_hudMeterProgressFill},
    {"_hudMeterProgressHead", &SpriteAnimations::_hudMeterProgressHead},
    {"_hudMeterProgressGlow", &SpriteAnimations::_hudMeterProgressGlow},
    {"_hudMeterTimeLeftFill", &SpriteAnimations::_hudMeterTimeLeftFill},
    {"_hudScoreMeterBg", &SpriteAnimations::_hudScoreMeterBg},
    {"_hudStarRating", &SpriteAnimations::_hudStarRating},
    {"_hudMultMBg01", &SpriteAnimations::_hudMultMBg01},
    {"_hudMultMBg02", &SpriteAnimations::_hudMultMBg02},
    {"_hudMultMBgFill", &SpriteAnimations::_hudMultMBgFill},
    {"_hudMultMBgStreakCounter", &SpriteAnimations::_hudMultMBgStreakCounter},
    {"_strumPad", &SpriteAnimations::_strumPad},
    {"_strumPadStarPower", &SpriteAnimations::_strumPadStarPower},
    {"_strumLightMute", &SpriteAnimations::_strumLightMute},
    {"_strumLightMuteStarPower", &SpriteAnimations::_strumLightMuteStarPower},
    {"_strumPadDarken", &SpriteAnimations::_strumPadDarken},
    {"_strumPadWhitePulse", &SpriteAnimations::_strumPadWhitePulse},
    {"_pauseButton", &SpriteAnimations::_pauseButton},
    {"_starMeterBg", &SpriteAnimations::_starMeterBg},
    {"_starMeterFill", &SpriteAnimations::_starMeterFill},
    {"_starPowerButton", &SpriteAnimations::_starPowerButton},
    {"_starMeterReady", &SpriteAnimations::_starMeterReady},
    {"_tracer", &SpriteAnimations::_tracer},
    {"_gemSparkHighway", &SpriteAnimations::_gemSparkHighway},
    {"_gemSparkHighwayStarPower", &SpriteAnimations::_gemSparkHighwayStarPower},
};

// Entry i of a vector of references to T, null outside it.
template <class T>
T* entryOf(const kqVectorValue& vector, int32_t entry)
{
    // The block is untyped, so T must be the class the vector was registered with; nothing here
    // can detect a wrong one. An empty vector without a block gives null. The sign is tested
    // before the conversion to unsigned, so the count comparison sees non-negative values.
    auto* const* items = static_cast<T* const*>(vector._storage._block);
    return items && entry >= 0 && uint32_t(entry) < vector._count ? items[entry] : nullptr;
}

// The bound comes from the array's own type, so each member gets its right limit: entry 2 is valid
// for the three strum arrows in _strumArrow2 but gives null for the two looks in _muteGems.
template <size_t N>
SpriteAnimation* entryOf(SpriteAnimation* const (&array)[N], int32_t entry)
{
    return entry >= 0 && size_t(entry) < N ? array[entry] : nullptr;
}

} // namespace

// The lane number is checked against the count stored in the table, not against a fixed number of
// lanes. A reference inside the vector can itself be null, so callers must test the result either
// way.
const GemAnimation* SpriteAnimations::lane(int32_t k) const
{
    return entryOf<GemAnimation>(_gems, k);
}

// Names are matched exactly, case and leading underscore included. The meaning of entry depends on
// the member: lane and look combined, lane alone, a plain index, or nothing at all.
SpriteAnimation* SpriteAnimations::find(const char* member, int32_t entry) const
{
    if (!member)
        return nullptr;
    // Each accessor returns the address of the first of two looks. All seven arrays have the same
    // length, so one function type serves them and the caller adds the look as an offset.
    struct Looks
    {
        const char* name;
        SpriteAnimation* const* (*of)(const GemAnimation&);
    };
    // Entry 5 of "_hammerGems" is lane 5 / 2 = 2 and look 5 % 2 = 1, which is _hammerGems[1] of
    // the third record. An array added here must also have two elements, since the remainder is
    // used as its index without a further check.
    static const Looks kLaneLooks[] = {
        {"_normalGems", [](const GemAnimation& g) { return &g._normalGems[0]; }},
        {"_hammerGems", [](const GemAnimation& g) { return &g._hammerGems[0]; }},
        {"_strummerLeftGems", [](const GemAnimation& g) { return &g._strummerLeftGems[0]; }},
        {"_normalStarGems", [](const GemAnimation& g) { return &g._normalStarGems[0]; }},
        {"_hammerStarGems", [](const GemAnimation& g) { return &g._hammerStarGems[0]; }},
        {"_strummerLeftStarGems", [](const GemAnimation& g) { return &g._strummerLeftStarGems[0]; }},
        {"_strumLights", [](const GemAnimation& g) { return &g._strumLights[0]; }},
    };
    // A lane record's two looks: entry 2 x lane + look (a negative entry names no lane).
    for (const Looks& l : kLaneLooks)
        if (!std::strcmp(member, l.name))
        {
            // The sign test is needed because integer division truncates towards zero: entry -1
            // would give lane 0 and a remainder of -1, which reads before the start of the array.
            // Too large an entry is caught by lane.
            const GemAnimation* record = entry >= 0 ? lane(entry / 2) : nullptr;
            return record ? l.of(*record)[entry % 2] : nullptr;
        }
    // Entry is the lane itself here, unlike for "_normalGems": entry 2 means lane 2 under "_gems"
    // but lane 1, look 0 under "_normalGems". The same holds for "_holds" and "_holdCaps" below.
    if (!std::strcmp(member, "_gems"))
        return lane(entry) ? lane(entry)->_normalGems[0] : nullptr;
    if (!std::strcmp(member, "_holds"))
        return lane(entry) ? lane(entry)->_holds : nullptr;
    if (!std::strcmp(member, "_holdCaps"))
        return lane(entry) ? lane(entry)->_holdCaps : nullptr;
    // Entry is a plain index into the vector or array from here on, and entryOf turns one that is
    // out of range into null.
    if (!std::strcmp(member, "_explosions"))
        return entryOf<SpriteAnimation>(_explosions, entry);
    if (!std::strcmp(member, "_leftExplosions"))
        return entryOf<SpriteAnimation>(_leftExplosions, entry);
    if (!std::strcmp(member, "_muteGems"))
        return entryOf(_muteGems, entry);
    if (!std::strcmp(member, "_muteStarGems"))
        return entryOf(_muteStarGems, entry);
    if (!std::strcmp(member, "_hammerOnLine"))
        return entryOf(_hammerOnLine, entry);
    if (!std::strcmp(member, "_strumArrow2"))
        return entryOf(_strumArrow2, entry);
    if (!std::strcmp(member, "_strumArrow3"))
        return entryOf(_strumArrow3, entry);
    // Entry is ignored for single members, so any value gives the same animation. The result may
    // still be null when the table leaves that member unset.
    for (const SingleMember& m : kSingles)
        if (!std::strcmp(member, m.name))
            return this->*m.member;
    return nullptr;
}

// Both hooks start out null, and instances then skip the calls. They are shared by all records, so
// they should be in place before files with embedded images are instantiated: a record that came
// earlier is not offered to the load hook again from here.
ExternalImageInfo::Hook ExternalImageInfo::_loadedCallback = nullptr;
ExternalImageInfo::Hook ExternalImageInfo::_unloadedCallback = nullptr;

KQ_IMPLEMENT_CLASS(ExternalImageInfo)
KQ_FIELDS(ExternalImageInfo)
{
    KQ_FIELD(_imagePath).setDefault("");
    // Remembers that the load hook was called for this record, so that release can pair it with
    // the unload hook. It is run-time state and is not stored.
    KQ_FIELD(_loadedCalled).persistent(false);
    KQ_FIELD(_poolName).setDefault("");
    KQ_FIELD(_discardOriginal).setDefault(true);
    KQ_FIELD(_image).persistent(false);
    KQ_STATIC_FIELD("_loadedCallback", Core::kqStructMetaField, &ExternalImageInfo::_loadedCallback);
    KQ_STATIC_FIELD("_unloadedCallback", Core::kqStructMetaField, &ExternalImageInfo::_unloadedCallback);
}

// The load hook runs for records that come from a file. One made in code with fromFile false gets
// no call, and its flag is left unset by this method.
void ExternalImageInfo::userInstantiate(bool fromFile)
{
    kqInfo::userInstantiate(fromFile);
    if (fromFile && _loadedCallback)
    {
        // Set before the call, so the hook already sees the record marked. The flag says that the
        // hook was called, not that an image was found.
        _loadedCalled = true;
        _loadedCallback(this);
    }
}

// The unload hook is called for records whose load hook ran, which keeps the two calls paired.
void ExternalImageInfo::userRelease()
{
    if (_loadedCalled && _unloadedCallback)
    {
        // Cleared before the call, so a second release of the same record does not run the hook
        // again. The base release comes last, after the hook has finished with the record.
        _loadedCalled = false;
        _unloadedCallback(this);
    }
    kqInfo::userRelease();
}

// Called at the start of each table load and again by registerSpriteCatalogueClasses, so it has to
// stay harmless when repeated. A new class that appears in sprite or animation files belongs in
// this list too.
void registerSpriteDataClasses()
{
    ZorvaSpriteCell::getClassMetaSafe();
    ZorvaSpriteCellList::getClassMetaSafe();
    ZorvaBox::getClassMetaSafe();
    ZorvaSprite::getClassMetaSafe();
    ZorvaSpriteList::getClassMetaSafe();
    ZorvaSpriteOptInfo::getClassMetaSafe();
    SpriteAnimationFile::getClassMetaSafe();
    SpriteAnimation::getClassMetaSafe();
    SpriteAnimations::getClassMetaSafe();
    GemAnimation::getClassMetaSafe();
    ExternalImageInfo::getClassMetaSafe();
}

} // namespace Vyx::Game
