#pragma once
// The reflected data of the 2D layer's sprite sheets and animation table: the cells cut from a
// sheet image, the sprites (animations) made of them, the animation table that names every
// animation and the file that holds it, and the record other data files embed for a loose 2D
// texture. Objects of these classes come from engine object files.
#include <cstdint>

#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Gfx
{
class kqImage2;
}

namespace Vyx::Game
{

using Core::kqHandle;
using Core::kqInfo;
using Core::kqObject;
using Core::kqStringRef;
using Core::kqVectorValue;

// One cut-out cell: where it lies in the sheet image (_x, _y, _width, _height, in texels; a
// turned cell stores its unturned size), where it is drawn from the sprite's anchor
// (_offsetX, _offsetY) and the sheet edges as texture coordinates.
class ZorvaSpriteCell : public kqObject
{
    KQ_DECLARE_CLASS(ZorvaSpriteCell, kqObject)
public:
    int16_t _animIndex;
    int16_t _cellIndex;
    int16_t _x;
    int16_t _y;
    int16_t _width;
    int16_t _height;
    int16_t _offsetX;
    int16_t _offsetY;
    int32_t _sortKey;
    Gfx::kqImage2* _image;
    kqHandle _imageHandle;
    bool _rotated;
    float _textureLeft;
    float _textureRight;
    float _textureTop;
    float _textureBottom;

    // The sheet image: _image, or the one bound to _imageHandle; null when neither.
    Gfx::kqImage2* getImage() const { return _image ? _image : getHandleImage(); }
    Gfx::kqImage2* getHandleImage() const;
};

KQ_DECLARE_OBJECT_LIST(ZorvaSpriteCellList, ZorvaSpriteCell)

// An integer rectangle: the box around every cell of a sprite, from its anchor.
class ZorvaBox : public kqObject
{
    KQ_DECLARE_CLASS(ZorvaBox, kqObject)
public:
    int32_t _x;
    int32_t _y;
    int32_t _width;
    int32_t _height;
};

// One animation of a sheet: its cells in play order.
class ZorvaSprite : public kqInfo
{
    KQ_DECLARE_CLASS(ZorvaSprite, kqInfo)
public:
    ZorvaSpriteCellList* _cellList;
    int32_t _cellCount;
    int32_t _rollover;
    bool _loops;
    ZorvaBox* _boundingBox;
    kqStringRef _animName;

    // Cell i, or null when i is outside the count or the list (a file may disagree with itself).
    ZorvaSpriteCell* getCell(int32_t i) const
    {
        if (i < 0 || i >= _cellCount || !_cellList || i >= _cellList->size())
            return nullptr;
        return (*_cellList)[i];
    }
};

KQ_DECLARE_OBJECT_LIST(ZorvaSpriteList, ZorvaSprite)

// The options a sheet was cut with: carried in the data, not read at run time.
class ZorvaSpriteOptInfo : public kqInfo
{
    KQ_DECLARE_CLASS(ZorvaSpriteOptInfo, kqInfo)
public:
    int32_t _splitSize;
    kqStringRef _precache;
    uint32_t _alphaThreshold;
    int32_t _sortKey;
};

// A sheet file of the animation table: its path below "Sprites/", the precache group it
// belongs to and, while loaded, its sprites.
class SpriteAnimationFile : public kqObject
{
    KQ_DECLARE_CLASS(SpriteAnimationFile, kqObject)
public:
    kqStringRef _filename;
    kqStringRef _precache;
    ZorvaSpriteList* _spriteList; // not stored; set while the sheet is loaded
};

// A named animation and the sheet file that holds it.
class SpriteAnimation : public kqObject
{
    KQ_DECLARE_CLASS(SpriteAnimation, kqObject)
public:
    kqStringRef _animationName;
    SpriteAnimationFile* _animationFile;
};

// One lane's gem animations: each array by look (0 normal, 1 star power); the strum
// lights are the strum pad's light under the lane (0 normal, 1 star power).
class GemAnimation : public kqObject
{
    KQ_DECLARE_CLASS(GemAnimation, kqObject)
public:
    SpriteAnimation* _normalGems[2];
    SpriteAnimation* _hammerGems[2];
    SpriteAnimation* _strummerLeftGems[2];
    SpriteAnimation* _normalStarGems[2];
    SpriteAnimation* _hammerStarGems[2];
    SpriteAnimation* _strummerLeftStarGems[2];
    SpriteAnimation* _strumLights[2];
    SpriteAnimation* _holds;
    SpriteAnimation* _holdCaps;
};

// The game's table of sprite animations for the highway and the HUD (the animation table
// file's one object). The vectors are by lane; the fixed arrays by look (0 normal, 1 star power)
// or, for the strum arrows, by kind (0 right, 1 left, 2 star power).
class SpriteAnimations : public kqObject
{
    KQ_DECLARE_CLASS(SpriteAnimations, kqObject)
public:
    kqVectorValue _gems; // GemAnimation references, one record a lane
    SpriteAnimation* _muteGems[2];
    SpriteAnimation* _muteStarGems[2];
    SpriteAnimation* _hammerOnLine[2];
    SpriteAnimation* _strumArrow2[3];
    SpriteAnimation* _strumArrow3[3];
    SpriteAnimation* _holdsStrumLeft;
    SpriteAnimation* _holdCapsStrumLeft;
    SpriteAnimation* _holdsStrumRight;
    SpriteAnimation* _holdCapsStrumRight;
    SpriteAnimation* _holdsDisabled;
    SpriteAnimation* _holdCapsDisabled;
    SpriteAnimation* _holdsStarPower;
    SpriteAnimation* _holdCapsStarPower;
    SpriteAnimation* _holdsVibration;
    SpriteAnimation* _holdsVibrationWiggle;
    SpriteAnimation* _holdCapsVibration;
    SpriteAnimation* _whammyEffectStarPower;
    SpriteAnimation* _fret;
    SpriteAnimation* _fretStarPower;
    kqVectorValue _explosions; // SpriteAnimation references
    SpriteAnimation* _explosionStarPower;
    kqVectorValue _leftExplosions; // SpriteAnimation references
    SpriteAnimation* _leftExplosionStarPower;
    SpriteAnimation* _muteExplosion;
    SpriteAnimation* _muteExplosionStarPower;
    SpriteAnimation* _introStrumExplosion;
    SpriteAnimation* _resumeBackground;
    SpriteAnimation* _countdown;
    SpriteAnimation* _starPowerStars;
    SpriteAnimation* _starPowerWave;
    SpriteAnimation* _starPowerPulse;
    SpriteAnimation* _starPowerRail;
    SpriteAnimation* _starPowerGlow;
    SpriteAnimation* _hudIconHolder;
    SpriteAnimation* _hudTextHolder;
    SpriteAnimation* _hudCompleteMedal;
    SpriteAnimation* _hudBronzeMedal;
    SpriteAnimation* _hudSilverMedal;
    SpriteAnimation* _hudGoldMedal;
    SpriteAnimation* _hudMeterOverlay;
    SpriteAnimation* _hudMeterArrow;
    SpriteAnimation* _hudMeterProgressTail;
    SpriteAnimation* _hudMeterProgressFill;
    SpriteAnimation* _hudMeterProgressHead;
    SpriteAnimation* _hudMeterProgressGlow;
    SpriteAnimation* _hudMeterTimeLeftFill;
    SpriteAnimation* _hudScoreMeterBg;
    SpriteAnimation* _hudStarRating;
    SpriteAnimation* _hudMultMBg01;
    SpriteAnimation* _hudMultMBg02;
    SpriteAnimation* _hudMultMBgFill;
    SpriteAnimation* _hudMultMBgStreakCounter;
    SpriteAnimation* _strumPad;
    SpriteAnimation* _strumPadStarPower;
    SpriteAnimation* _strumLightMute;
    SpriteAnimation* _strumLightMuteStarPower;
    SpriteAnimation* _strumPadDarken;
    SpriteAnimation* _strumPadWhitePulse;
    SpriteAnimation* _pauseButton;
    SpriteAnimation* _starMeterBg;
    SpriteAnimation* _starMeterFill;
    SpriteAnimation* _starPowerButton;
    SpriteAnimation* _starMeterReady;
    SpriteAnimation* _tracer;
    SpriteAnimation* _gemSparkHighway;
    SpriteAnimation* _gemSparkHighwayStarPower;

    // A member by its field name ("_strumPad"; the vectors and arrays give their entry), null
    // when the name, the entry or the member is missing. A lane record's two-look arrays
    // ("_normalGems" ... "_strumLights") take entry 2 x lane + look, its "_holds" and
    // "_holdCaps" the lane; "_gems" answers the lane's normal gem.
    SpriteAnimation* find(const char* member, int32_t entry = 0) const;
    // Lane k's record, null when the table has none.
    const GemAnimation* lane(int32_t k) const;
};

// The record other data files embed for a loose 2D texture. Instantiated for use it asks
// the load hook for its image; released, the unload hook.
class ExternalImageInfo : public kqInfo
{
    KQ_DECLARE_CLASS(ExternalImageInfo, kqInfo)
public:
    using Hook = void (*)(ExternalImageInfo*);

    kqStringRef _imagePath;
    bool _loadedCalled;
    kqStringRef _poolName;
    bool _discardOriginal;
    Gfx::kqImage2* _image; // not stored; set by the image system

    static Hook _loadedCallback;
    static Hook _unloadedCallback;

    void userInstantiate(bool fromFile) override;
    void userRelease() override;
};

// Registers every class above (before a sprite or animation file is read).
void registerSpriteDataClasses();

} // namespace Vyx::Game
