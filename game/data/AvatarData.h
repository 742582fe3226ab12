#pragma once
// The avatar data: the pieces an avatar can wear and their types, the per-gender
// configurations, the colour pickers, the photo-booth shot settings, the avatar material and
// the avatar itself (its worn entries, palette and instrument slots), and the scene
// configuration a model file names an avatar with. Pure data: the avatar system of the
// presentation reads and changes it.
#include <atomic>
#include <cstdint>

#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/math/linear/kqVector.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/material/kqMaterial.h"
#include "game/data/ChallengeData.h"
#include "game/data/GameEnums.h"

namespace Vyx::Anim {
class kqActor2;
class kqAnimation2;
class kqSkeleton2;
} // namespace Vyx::Anim
namespace Vyx::Sg {
class kqNode;
class kqSceneInfo;
class kqTransform;
} // namespace Vyx::Sg

namespace Vyx::Game {
class ExternalImageInfo;
}

namespace Vyx::Game::Data {

using namespace Vyx::Core;

class AvatarPiece;
class AvatarPieceType;
class AvatarConfig;
class ContentPackInfo;
class LocalizedString;

// One worn entry: the piece (not counted) and whether its alternative file is shown.
struct AssignedAvatarPiece
{
    AvatarPiece* _piece;
    bool _alt;
};

class AssignedAvatarPieceMetaField : public kqCompoundMetaField
{
    KQ_DECLARE_FIELD_KIND(AssignedAvatarPieceMetaField, kqCompoundMetaField)
public:
    KQ_COMPOUND_KIND_OF(AssignedAvatarPiece)
};
KQ_DECLARE_COMPOUND_ARRAY_KIND(AssignedAvatarPieceArrayMetaField, AssignedAvatarPieceMetaField, AssignedAvatarPiece)

class AvatarPieceImageInfo : public kqObject
{
    KQ_DECLARE_CLASS(AvatarPieceImageInfo, kqObject)
public:
    kqVectorValue _images;      // ExternalImageInfo references
    uint32_t _colorPaletteMask; // default every bit: the first composite always runs

    int32_t getImageCount() const { return int32_t(_images._count); }
    ExternalImageInfo* getImage(int32_t i) const;
    kqResult appendImage(ExternalImageInfo* image);
};

class AvatarPiece : public UnlockableAsset
{
    KQ_DECLARE_CLASS(AvatarPiece, UnlockableAsset)
public:
    const char* getName() const override;
    const char* getDescription() const override;
    const kqStringRef& getIcon() const override { return _icon; }

    // The blend texture for a piece painted onto another; else the alternative file for
    // variant 1 when set, else the file. Never null.
    const char* getFileName(int32_t variant) const;
    // False for a blend piece; else whether getFileName has no text.
    bool isFileNameEmpty(int32_t variant) const;
    bool isBlendPiece() const;
    Sg::kqNode* getSceneRoot() const;

    LocalizedString* _displayName;
    AvatarPieceType* _type;
    kqStringRef _file;
    kqStringRef _altFile;
    kqStringRef _icon;
    Sg::kqSceneInfo* _scene; // not stored
    int32_t _loadCount;      // not stored
    ContentPackInfo* _contentPack; // not stored
    Gender _gender;                // default female
    AvatarPieceImageInfo* _imageInfo; // not stored
    LocalizedString* _description;
    int32_t _timesWorn;
    bool _cover;
    bool _firstColorExists;     // default true
    bool _secondaryColorExists; // default true
    kqStringRef _blendTextureFile;
};
KQ_DECLARE_OBJECT_LIST(AvatarPieceList, AvatarPiece)

class AvatarPieceTypeList;

class AvatarPieceType : public kqNamedObject
{
    KQ_DECLARE_CLASS(AvatarPieceType, kqNamedObject)
public:
    int32_t getPieceCount() const { return int32_t(_pieces._count); }
    AvatarPiece* getPiece(int32_t i) const;
    kqResult appendPiece(AvatarPiece* piece);
    void clearPieces() { _pieces._count = 0; }

    kqVectorValue _pieces; // not stored, not counted: filled when the pieces load
    AvatarPieceTypeList* _children;  // constructed
    AvatarPieceTypeList* _neighbors; // constructed
    uint32_t _selectedFirstPaletteIndex;
    uint32_t _selectedSecondPaletteIndex;
    uint32_t _firstColorIndex;
    uint32_t _secondColorIndex;
    kqStringRef _iconName;
    kqStringRef _iconOnName;
    LocalizedString* _displayName;
    Instrument _instrumentType; // default -1: clothing
    bool _maleEnabled;          // default true
    bool _femaleEnabled;        // default true
    AvatarPieceType* _blendImageType;
};
KQ_DECLARE_OBJECT_LIST(AvatarPieceTypeList, AvatarPieceType)

// A piece's wear count and a type's chosen palette entries: the editor screens write them on
// the main thread while the game thread reads them, so every access is a relaxed atomic one.
inline int32_t loadTimesWorn(const AvatarPiece& piece)
{
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(piece._timesWorn)).load(std::memory_order_relaxed);
}
inline void storeTimesWorn(AvatarPiece& piece, int32_t n)
{
    std::atomic_ref<int32_t>(piece._timesWorn).store(n, std::memory_order_relaxed);
}
inline void bumpTimesWorn(AvatarPiece& piece)
{
    std::atomic_ref<int32_t>(piece._timesWorn).fetch_add(1, std::memory_order_relaxed);
}
// Layer 0 the first colour's entry, any other the second's.
inline uint32_t loadSelectedPaletteIndex(const AvatarPieceType& type, int32_t layer)
{
    uint32_t& field = const_cast<uint32_t&>(layer == 0 ? type._selectedFirstPaletteIndex : type._selectedSecondPaletteIndex);
    return std::atomic_ref<uint32_t>(field).load(std::memory_order_relaxed);
}
inline void storeSelectedPaletteIndex(AvatarPieceType& type, int32_t layer, uint32_t index)
{
    uint32_t& field = layer == 0 ? type._selectedFirstPaletteIndex : type._selectedSecondPaletteIndex;
    std::atomic_ref<uint32_t>(field).store(index, std::memory_order_relaxed);
}

class AvatarBoneScale : public kqObject
{
    KQ_DECLARE_CLASS(AvatarBoneScale, kqObject)
public:
    kqStringRef _boneName;
    int32_t _boneIndex; // default -1, not stored
    float _ratio;
    float _yRatio; // default -1: _ratio for both axes
};
KQ_DECLARE_OBJECT_LIST(AvatarBoneScaleList, AvatarBoneScale)

class AvatarConfig : public kqNamedObject
{
    KQ_DECLARE_CLASS(AvatarConfig, kqNamedObject)
public:
    Gender _gender; // default female
    kqStringRef _skeletonFile;
    Anim::kqSkeleton2* _skeleton; // not stored
    kqStringRef _defaultAnimationFile;
    Anim::kqAnimation2* _defaultAnimation;
    AvatarPieceList* _defaultPieces;
    AvatarBoneScaleList* _girthScales; // constructed
};

class AvatarShotPose : public kqObject
{
    KQ_DECLARE_CLASS(AvatarShotPose, kqObject)
public:
    kqStringRef _animationName;
    bool _holdsInstrument; // default true
};
KQ_DECLARE_OBJECT_LIST(AvatarShotPoseList, AvatarShotPose)

class AvatarShotSetting : public kqObject
{
    KQ_DECLARE_CLASS(AvatarShotSetting, kqObject)
public:
    kqStringRefList* _cameraList[2]; // by gender
    AvatarShotPoseList* _poseList[2]; // by gender
    kqStringRefList* _BGList;
};
KQ_DECLARE_OBJECT_LIST(AvatarShotSettingList, AvatarShotSetting)

class PickerColor : public kqObject
{
    KQ_DECLARE_CLASS(PickerColor, kqObject)
public:
    Math::kqVec3f _color; // red, green, blue in 0..255
};
KQ_DECLARE_OBJECT_LIST(PickerPalette, PickerColor)
KQ_DECLARE_OBJECT_LIST(PickerPaletteList, PickerPalette)

class AvatarMaterial : public Sg::kqFxMaterial
{
    KQ_DECLARE_CLASS(AvatarMaterial, Sg::kqFxMaterial)
public:
    kqStringRef _diffuseTexture;
    float _mipBias;
    bool _mipbiasenable;
};

class Avatar : public kqNamedObject
{
    KQ_DECLARE_CLASS(Avatar, kqNamedObject)
public:
    static constexpr int32_t kPaletteSize = 32;

    int32_t getPieceCount() const { return int32_t(_pieces._count); }
    // Null past the count.
    const AssignedAvatarPiece* getEntry(int32_t index) const;
    // The piece's scene root joins the actor's children; the entry is appended. Answers the
    // new count.
    int32_t addPiece(AvatarPiece* piece, int32_t variant);
    // Answers the new count; an index not below the count changes nothing.
    int32_t removePiece(int32_t index);
    int32_t getPaletteCount() const { return int32_t(_colorPalette._count); }
    Math::kqVec4f* getPalette() const { return static_cast<Math::kqVec4f*>(_colorPalette._storage._block); }
    // The palette's count set to its capacity (32), every entry white.
    void resetPalette();

    Anim::kqActor2* _actor;
    Anim::kqSkeleton2* _skeleton;
    kqVectorValue _pieces; // AssignedAvatarPiece
    float _height;
    float _girth;
    void* _modelWrapper; // the AnimatedModel showing the avatar, not counted
    Sg::kqTransform* _transform;
    AvatarConfig* _config;
    kqVectorValue _colorPalette; // kqVec4f, not stored
    Instrument _activeInstrument;
    AvatarPiece* _activeInstrumentPiece[2]; // guitar, bass
};

// A model file's stand-in for an avatar: the avatar of its name is drawn, scaled.
class CarConfiguration : public kqInfo
{
    KQ_DECLARE_CLASS(CarConfiguration, kqInfo)
public:
    kqVectorValue _parts; // strings
    Math::kqVec3f _scale; // default (1, 1, 1)
};

} // namespace Vyx::Game::Data
