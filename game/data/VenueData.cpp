/*
 * Registers the venue, camera, lighting, material and shader records with the object system, which
 * learns from it their fields, defaults and reference targets. Nearly all of it is declaration;
 * getMappingChannel is the one ordinary function. Records nest: a venue holds its piece list, and
 * a level refers to cameras that refer to scene nodes. The hash tables add no fields of their own.
 */
#include "game/data/VenueData.h"

#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/sg/nodes/kqNode.h"
#include "game/data/AnimationData.h"
#include "game/data/SoundData.h"

namespace Vyx::Game::Data {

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
    // On by default, so a venue whose data does not mention this field uses the default cameras.
    KQ_FIELD(_useDefaultCameras).setDefault(true);
    KQ_FIELD(_lightFilename);
    KQ_FIELD(_lightmapFilename);
    KQ_FIELD(_pyroSFX);
    KQ_FIELD(_introSFX);
    KQ_FIELD(_outroSFX);
}
KQ_OBJECT_LIST_ROWS(VenueList, Venue)

KQ_IMPLEMENT_CLASS(VenuePieceWrapper)
KQ_FIELDS(VenuePieceWrapper)
{
    KQ_FIELD(_modelWrapper);
    // A vector of object references, with ModelAnimation given as the class they point to.
    KQ_FIELD(_animationQueue).target<ModelAnimation>().elements<kqObjectRefMetaField>();
}

// Built at run time only: the inherited key and value fields stay as they are.
KQ_IMPLEMENT_CLASS(VenuePieceHashTable)
KQ_NO_FIELDS(VenuePieceHashTable)

KQ_IMPLEMENT_CLASS(VenueDefaults)
KQ_FIELDS(VenueDefaults)
{
    KQ_FIELD(_gameplayDefault).setDefault("");
    KQ_FIELD(_mainMenuDefault).setDefault("");
    KQ_FIELD(_firstGameplayVenue).setDefault(1);
    KQ_FIELD(_defaultCameraFilename);
}

KQ_IMPLEMENT_CLASS(VenueMaterial)
KQ_FIELDS(VenueMaterial)
{
    // The field belongs to a base class. Registering it again here changes only its default, so a
    // venue material gets its own effect file without the data having to name one.
    r.inheritedAs<kqStringMetaField>("_fxFilename").setDefault("materials:/venue.fx");
    KQ_FIELD(_diffuseTexture);
    KQ_FIELD(_lightingenable).setDefault(true);
}

// Folds any integer into 0, 1 or 2: -3 gives 0, 0 gives 1, and both 1 and 7 give 2. The result is
// therefore always in range, even for odd input.
int32_t VenueMaterial::getMappingChannel(int32_t channel)
{
    return channel < 0 ? 0 : channel == 0 ? 1 : 2;
}

KQ_IMPLEMENT_CLASS(BasicMaterial)
KQ_NO_FIELDS(BasicMaterial)

KQ_IMPLEMENT_CLASS(DynamicLightmapMaterial)
KQ_FIELDS(DynamicLightmapMaterial)
{
    r.inheritedAs<kqStringMetaField>("_fxFilename").setDefault("materials:/dynamiclightmap.fx");
    KQ_FIELD(_normalMap);
    KQ_FIELD(_packedIrradianceMapA);
    KQ_FIELD(_packedIrradianceMapB);
}

KQ_IMPLEMENT_CLASS(CameraInfo)
KQ_FIELDS(CameraInfo)
{
    KQ_FIELD(_nodes).target<Sg::kqNode>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_target);
    KQ_FIELD(_source);
    KQ_FIELD(_targetOffset);
    KQ_FIELD(_sourceOffset);
    // Constructed with the record, unlike the plain fields above it, so a new CameraInfo already
    // has this object.
    KQ_FIELD(_hotFrameTimes).construct(true).reconstruct(true);
    // Run-time state, kept out of stored data. The default of -1 is no valid index, so it cannot
    // be mistaken for the first hot frame, 0.
    KQ_FIELD(_currentHotFrame).setDefault(-1).persistent(false);
}

KQ_IMPLEMENT_CLASS(LevelInfo)
KQ_FIELDS(LevelInfo)
{
    KQ_FIELD(_cameras).target<CameraInfo>().elements<kqObjectRefMetaField>();
}

KQ_IMPLEMENT_CLASS(CameraParameters)
KQ_FIELDS(CameraParameters)
{
    // Position and rotation are smoothed independently, each with its own switch and speed; both
    // start switched on at speed 5.
    KQ_FIELD(_smoothPosition).setDefault(true);
    KQ_FIELD(_positionSmoothSpeed).setDefault(5.0f);
    KQ_FIELD(_smoothRotation).setDefault(true);
    KQ_FIELD(_rotationSmoothSpeed).setDefault(5.0f);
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

KQ_IMPLEMENT_CLASS(CameraDatumHashTable)
KQ_NO_FIELDS(CameraDatumHashTable)

KQ_IMPLEMENT_CLASS(SpecialCameras)
KQ_FIELDS(SpecialCameras)
{
    KQ_FIELD(_defaultCamera);
    KQ_FIELD(_introCamera);
    KQ_FIELD(_starPowerIntroCamera);
    KQ_FIELD(_starPowerSlideshowCamera);
    KQ_FIELD(_songOverCamera);
    // The song-over camera is the only one here with a separate 2G field; the other cameras have a
    // single field each.
    KQ_FIELD(_songOverCamera2G);
}

KQ_IMPLEMENT_CLASS(LightDatum)
KQ_FIELDS(LightDatum)
{
    // Every vector's default is the zero vector: no default is stored.
    KQ_FIELD(_eventKey);
    KQ_FIELD(_lightconeAnimName);
    KQ_FIELD(_avatarNewspaperState);
    KQ_FIELD(_venueNewspaperState);
    KQ_FIELD(_avatarSilhouetteState);
    KQ_FIELD(_avatarSilhouetteColor);
    KQ_FIELD(_venueSilhouetteState);
    KQ_FIELD(_venueSilhouetteColor);
    KQ_FIELD(_venueLightmap);
    // Ambient, key and rim colour and key direction exist twice, as a Fixed set and a Prog set,
    // and a change to one set usually needs its twin. The fill and irradiance values below exist
    // once.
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

KQ_IMPLEMENT_CLASS(LightDatumHashTable)
KQ_NO_FIELDS(LightDatumHashTable)

KQ_IMPLEMENT_CLASS(SpecialLighting)
KQ_FIELDS(SpecialLighting)
{
    KQ_FIELD(_defaultLighting);
    KQ_FIELD(_introLighting);
    KQ_FIELD(_starPowerIntroLighting);
    KQ_FIELD(_starPowerSlideshowLighting);
    // Star power has a lighting for its active phase, while SpecialCameras has no camera field for
    // that phase, so the two records do not match field by field.
    KQ_FIELD(_starPowerActiveLighting);
    KQ_FIELD(_songOverLighting);
}

KQ_IMPLEMENT_CLASS(EntityInfo)
KQ_FIELDS(EntityInfo)
{
    KQ_FIELD(_position);
    KQ_FIELD(_entityType);
    KQ_FIELD(_hardText);
    KQ_FIELD(_number);
}

KQ_IMPLEMENT_CLASS(ShaderManager)
KQ_FIELDS(ShaderManager)
{
    KQ_FIELD(_shaderMemoryPool);
    // Constructed together with the manager, so the container is there before a shader is added.
    KQ_FIELD(_shaderHandles).construct(true).reconstruct(true);
}

} // namespace Vyx::Game::Data
