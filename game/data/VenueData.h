#pragma once
// The stage data: venues and their pieces, the camera catalogue's shots, and the lighting
// sets of a venue. Loaded from engine object files; the presentation reads them.
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/math/meta/kqMathMetaFields.h"

namespace Vyx::Attrs {
class kqTextureAttr2;
}

namespace Vyx::Game::Data {

using namespace Vyx::Core;

class Sound;

// The smoothing of one camera shot (registered as "CameraParameters").
class CameraParameters : public kqObject
{
    KQ_DECLARE_CLASS(CameraParameters, kqObject)
public:
    bool _smoothPosition;
    float _positionSmoothSpeed; // per second
    bool _smoothRotation;
    float _rotationSmoothSpeed; // per second
};

// One named shot: `_key` is what events name, `_name` the camera in the venue's camera set.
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
// Keyed by the datum's own `_key` text (the table keeps the pointer, not a copy).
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
    CameraDatumList* _songOverCamera2G; // the fixed-function device class
};

// One look of the stage. Fixed: the fixed-function path's values; Prog: the programmable one's.
class LightDatum : public kqObject
{
    KQ_DECLARE_CLASS(LightDatum, kqObject)
public:
    static constexpr int32_t kFillCount = 6;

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
    Math::kqVec3f _avatarFillDirection[kFillCount];
    Math::kqVec4f _avatarFillColor[kFillCount];
    float _avatarIrradianceCoeff[kFillCount];
    Math::kqVec4f _avatarIrradianceColor[kFillCount];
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

// One model of a venue and where it stands.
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
    bool _useDefaultCameras;
    kqStringRef _lightFilename;
    kqStringRef _lightmapFilename;
    Sound* _pyroSFX;
    Sound* _introSFX;
    Sound* _outroSFX;
};

KQ_DECLARE_OBJECT_LIST(VenueList, Venue)

class VenueDefaults : public kqObject
{
    KQ_DECLARE_CLASS(VenueDefaults, kqObject)
public:
    kqStringRef _gameplayDefault;
    kqStringRef _mainMenuDefault;
    int32_t _firstGameplayVenue;
    kqStringRef _defaultCameraFilename;
};

} // namespace Vyx::Game::Data
