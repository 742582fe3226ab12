#pragma once
// The stage data: venues and the pieces they are built from, the venue materials, the camera
// shots of "Kqx/CameraData.kqx", the lighting sets of a venue's lighting file and the info
// objects scene files place beside their nodes (cameras, spawn points). Pure data: the
// presentation reads it.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/object/kqSingleton.h"
#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/linear/kqVector.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/material/kqMaterial.h"
#include "game/data/DataSupport.h"

namespace Vyx::Attrs {
class kqTextureAttr2;
}
namespace Vyx::Core {
class kqMemoryPool;
}

namespace Vyx::Game::Data {

using namespace Vyx::Core;

class Sound;

// ---- venues -------------------------------------------------------------------------------

class VenuePiece : public kqObject
{
    KQ_DECLARE_CLASS(VenuePiece, kqObject)
public:
    kqStringRef _filename;
    Math::kqMatrix44f _transform;
};
KQ_DECLARE_OBJECT_LIST(VenuePieceList, VenuePiece)

class Venue : public kqObject
{
    KQ_DECLARE_CLASS(Venue, kqObject)
public:
    kqStringRef _name;
    VenuePieceList* _venuePieceList;
    kqStringRef _animationFilename;
    kqStringRef _cameraFilename;
    bool _useDefaultCameras; // default true
    kqStringRef _lightFilename;
    kqStringRef _lightmapFilename;
    Sound* _pyroSFX;
    Sound* _introSFX;
    Sound* _outroSFX;
};
KQ_DECLARE_OBJECT_LIST(VenueList, Venue)

// A loaded piece and the animations queued on it (run-time only).
class VenuePieceWrapper : public kqObject
{
    KQ_DECLARE_CLASS(VenuePieceWrapper, kqObject)
public:
    void* _modelWrapper;           // the piece's AnimatedModel, not counted
    kqVectorValue _animationQueue; // ModelAnimation references
};

// Keyed by the case-insensitive name hash of the piece's handle name; key 0 is the empty slot.
KQ_DECLARE_HASH_TABLE(VenuePieceHashTable, uint32_t, kqTRef<VenuePieceWrapper>)

class VenueDefaults : public kqObject
{
    KQ_DECLARE_CLASS(VenueDefaults, kqObject)
public:
    kqStringRef _gameplayDefault;
    kqStringRef _mainMenuDefault;
    int32_t _firstGameplayVenue; // default 1
    kqStringRef _defaultCameraFilename;
};

// ---- materials ----------------------------------------------------------------------------

class VenueMaterial : public Sg::kqFxMaterial
{
    KQ_DECLARE_CLASS(VenueMaterial, Sg::kqFxMaterial)
public:
    kqStringRef _diffuseTexture;
    bool _lightingenable; // default true

    // Two coordinate sets: the diffuse and the lightmap's.
    int32_t getTextureCoordCount() override { return 2; }
    // channel + 1 clamped to 0..2.
    int32_t getMappingChannel(int32_t channel) override;
};

class BasicMaterial : public Sg::kqFxMaterial
{
    KQ_DECLARE_CLASS(BasicMaterial, Sg::kqFxMaterial)
};

class DynamicLightmapMaterial : public Sg::kqFxMaterial
{
    KQ_DECLARE_CLASS(DynamicLightmapMaterial, Sg::kqFxMaterial)
public:
    kqStringRef _normalMap;
    kqStringRef _packedIrradianceMapA;
    kqStringRef _packedIrradianceMapB;
};

// ---- cameras ------------------------------------------------------------------------------

class CameraInfo : public kqInfo
{
    KQ_DECLARE_CLASS(CameraInfo, kqInfo)
public:
    kqVectorValue _nodes; // kqNode references
    kqStringRef _target;
    kqStringRef _source;
    Math::kqVec3f _targetOffset;
    Math::kqVec3f _sourceOffset;
    kqLongList* _hotFrameTimes; // constructed
    int32_t _currentHotFrame;   // default -1, not stored
};

class LevelInfo : public kqInfo
{
    KQ_DECLARE_CLASS(LevelInfo, kqInfo)
public:
    kqVectorValue _cameras; // CameraInfo references
};

// Registered as "CameraParameters"; CameraDatum names it as its nested class.
class CameraParameters : public kqObject
{
    KQ_DECLARE_CLASS(CameraParameters, kqObject)
public:
    bool _smoothPosition;       // default true
    float _positionSmoothSpeed; // default 5.0
    bool _smoothRotation;       // default true
    float _rotationSmoothSpeed; // default 5.0
};

class CameraDatum : public kqObject
{
    KQ_DECLARE_CLASS(CameraDatum, kqObject)
public:
    using CameraParameters = Data::CameraParameters;

    kqStringRef _key;
    kqStringRef _name;
    kqStringRef _mintName;
    bool _loop;
    CameraParameters* _parameters;
};
KQ_DECLARE_OBJECT_LIST(CameraDatumList, CameraDatum)

// The caller's key text is stored, not copied: the datum's own _key.
KQ_DECLARE_HASH_TABLE(CameraDatumHashTable, const char*, kqTRef<CameraDatum>)

class SpecialCameras : public kqObject
{
    KQ_DECLARE_CLASS(SpecialCameras, kqObject)
public:
    CameraDatum* _defaultCamera;
    CameraDatum* _introCamera;
    CameraDatum* _starPowerIntroCamera;
    CameraDatumList* _starPowerSlideshowCamera;
    CameraDatumList* _songOverCamera;
    CameraDatumList* _songOverCamera2G;
};

// ---- lighting -----------------------------------------------------------------------------

class LightDatum : public kqObject
{
    KQ_DECLARE_CLASS(LightDatum, kqObject)
public:
    static constexpr int32_t kLightCount = 6;

    kqStringRef _eventKey;
    kqStringRef _lightconeAnimName;
    bool _avatarNewspaperState;
    bool _venueNewspaperState;
    bool _avatarSilhouetteState;
    Math::kqVec4f _avatarSilhouetteColor;
    bool _venueSilhouetteState;
    Math::kqVec4f _venueSilhouetteColor;
    Attrs::kqTextureAttr2* _venueLightmap;
    Math::kqVec4f _avatarAmbientColorFixed;
    Math::kqVec4f _avatarKeyColorFixed;
    Math::kqVec4f _avatarRimColorFixed;
    Math::kqVec3f _avatarKeyDirectionFixed;
    Math::kqVec4f _avatarAmbientColorProg;
    Math::kqVec4f _avatarKeyColorProg;
    Math::kqVec4f _avatarRimColorProg;
    Math::kqVec3f _avatarKeyDirectionProg;
    Math::kqVec3f _avatarFillDirection[kLightCount];
    Math::kqVec4f _avatarFillColor[kLightCount];
    float _avatarIrradianceCoeff[kLightCount];
    Math::kqVec4f _avatarIrradianceColor[kLightCount];
};
KQ_DECLARE_OBJECT_LIST(LightDatumList, LightDatum)

KQ_DECLARE_HASH_TABLE(LightDatumHashTable, kqStringRef, kqTRef<LightDatum>)

class SpecialLighting : public kqObject
{
    KQ_DECLARE_CLASS(SpecialLighting, kqObject)
public:
    LightDatum* _defaultLighting;
    LightDatum* _introLighting;
    LightDatum* _starPowerIntroLighting;
    LightDatum* _starPowerSlideshowLighting;
    LightDatumList* _starPowerActiveLighting;
    LightDatum* _songOverLighting;
};

// ---- scene-file infos and the shader record -----------------------------------------------

class EntityInfo : public kqInfo
{
    KQ_DECLARE_CLASS(EntityInfo, kqInfo)
public:
    Math::kqVec3f _position;
    kqStringRef _entityType; // "none", "avatarSpawner", "playerSpawner", "lightCone"
    kqStringRef _hardText;
    int32_t _number;
};

// The reflected record of the shader libraries: the pool they load into and one handle per
// shader buffer. The fields register pool first.
class ShaderManager : public kqSingleton
{
    KQ_DECLARE_CLASS(ShaderManager, kqSingleton)
public:
    VQ_SINGLETON_HOOKS(ShaderManager)

    kqHandleList* _shaderHandles;   // constructed
    kqMemoryPool* _shaderMemoryPool;
};

} // namespace Vyx::Game::Data
