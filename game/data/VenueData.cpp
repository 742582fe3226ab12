#include "game/data/VenueData.h"

#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "game/data/SoundData.h"

namespace Vyx::Game::Data {

namespace {
constexpr float kSmoothSpeed = 5.0f;
} // namespace

// The tables' element kinds: their keys and counted values.
#define VQ_HASH_TABLE_ROWS(X, KeyKind, ValueKind)                                                            \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        r.inheritedAs<kqMemoryRefMetaField>("_values").elements<ValueKind>();                                \
        r.inheritedAs<kqMemoryRefMetaField>("_keys").elements<KeyKind>();                                    \
    }

KQ_IMPLEMENT_CLASS(CameraParameters)
KQ_FIELDS(CameraParameters)
{
    KQ_FIELD(_smoothPosition).setDefault(true);
    KQ_FIELD(_positionSmoothSpeed).setDefault(kSmoothSpeed);
    KQ_FIELD(_smoothRotation).setDefault(true);
    KQ_FIELD(_rotationSmoothSpeed).setDefault(kSmoothSpeed);
}

KQ_IMPLEMENT_CLASS(CameraDatum)
KQ_FIELDS(CameraDatum)
{
    KQ_FIELD(_key);
    KQ_FIELD(_name);
    KQ_FIELD(_mintName);
    KQ_FIELD(_loop);
    KQ_FIELD(_parameters);
}

KQ_OBJECT_LIST_ROWS(CameraDatumList, CameraDatum)
VQ_HASH_TABLE_ROWS(CameraDatumHashTable, kqStringMetaField, kqObjectRefMetaField)

KQ_IMPLEMENT_CLASS(SpecialCameras)
KQ_FIELDS(SpecialCameras)
{
    KQ_FIELD(_defaultCamera);
    KQ_FIELD(_introCamera);
    KQ_FIELD(_starPowerIntroCamera);
    KQ_FIELD(_starPowerSlideshowCamera);
    KQ_FIELD(_songOverCamera);
    KQ_FIELD(_songOverCamera2G);
}

KQ_IMPLEMENT_CLASS(LightDatum)
KQ_FIELDS(LightDatum)
{
    KQ_FIELD(_eventKey);
    KQ_FIELD(_lightconeAnimName);
    KQ_FIELD(_avatarNewspaperState);
    KQ_FIELD(_venueNewspaperState);
    KQ_FIELD(_avatarSilhouetteState);
    KQ_FIELD(_avatarSilhouetteColor);
    KQ_FIELD(_venueSilhouetteState);
    KQ_FIELD(_venueSilhouetteColor);
    KQ_FIELD(_venueLightmap);
    KQ_FIELD(_avatarAmbientColorFixed);
    KQ_FIELD(_avatarKeyColorFixed);
    KQ_FIELD(_avatarRimColorFixed);
    KQ_FIELD(_avatarKeyDirectionFixed);
    KQ_FIELD(_avatarAmbientColorProg);
    KQ_FIELD(_avatarKeyColorProg);
    KQ_FIELD(_avatarRimColorProg);
    KQ_FIELD(_avatarKeyDirectionProg);
    KQ_FIELD(_avatarFillDirection);
    KQ_FIELD(_avatarFillColor);
    KQ_FIELD(_avatarIrradianceCoeff);
    KQ_FIELD(_avatarIrradianceColor);
}

KQ_OBJECT_LIST_ROWS(LightDatumList, LightDatum)
VQ_HASH_TABLE_ROWS(LightDatumHashTable, kqStringMetaField, kqObjectRefMetaField)

KQ_IMPLEMENT_CLASS(SpecialLighting)
KQ_FIELDS(SpecialLighting)
{
    KQ_FIELD(_defaultLighting);
    KQ_FIELD(_introLighting);
    KQ_FIELD(_starPowerIntroLighting);
    KQ_FIELD(_starPowerSlideshowLighting);
    KQ_FIELD(_starPowerActiveLighting);
    KQ_FIELD(_songOverLighting);
}

KQ_IMPLEMENT_CLASS(VenuePiece)
KQ_FIELDS(VenuePiece)
{
    KQ_FIELD(_filename);
    KQ_FIELD(_transform);
}

KQ_OBJECT_LIST_ROWS(VenuePieceList, VenuePiece)

KQ_IMPLEMENT_CLASS(Venue)
KQ_FIELDS(Venue)
{
    KQ_FIELD(_name);
    KQ_FIELD(_venuePieceList);
    KQ_FIELD(_animationFilename);
    KQ_FIELD(_cameraFilename);
    KQ_FIELD(_useDefaultCameras).setDefault(true);
    KQ_FIELD(_lightFilename);
    KQ_FIELD(_lightmapFilename);
    KQ_FIELD(_pyroSFX);
    KQ_FIELD(_introSFX);
    KQ_FIELD(_outroSFX);
}

KQ_OBJECT_LIST_ROWS(VenueList, Venue)

KQ_IMPLEMENT_CLASS(VenueDefaults)
KQ_FIELDS(VenueDefaults)
{
    KQ_FIELD(_gameplayDefault).setDefault("");
    KQ_FIELD(_mainMenuDefault).setDefault("");
    KQ_FIELD(_firstGameplayVenue).setDefault(1);
    KQ_FIELD(_defaultCameraFilename);
}

} // namespace Vyx::Game::Data
