/*
 * Connects the framework's service interfaces to the camera, venue, lighting, avatar and animation
 * code. The service methods are thin: they find the venue by index or from the running 3D mode and
 * build the entity asked for. GamePresentation puts the venue catalogue and the menu avatar source
 * in place of what was installed and puts the earlier ones back on release.
 * ScopedGameVenueServices does the same for the whole set of services and makers over its own
 * lifetime, so what is saved must be restored before the replacement is destroyed.
 */
#include "game/presentation/VenueServices.h"

#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/MemorySystem.h"
#include "game/core/ThreeDeeMode.h"
#include "game/data/SoundData.h"
#include "game/data/VenueData.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/AnimationLibrary.h"
#include "game/presentation/AvatarSystem.h"
#include "game/presentation/CameraController.h"
#include "game/presentation/CameraManager.h"
#include "game/presentation/CameraSetEntity.h"
#include "game/presentation/LightShowEntity.h"
#include "game/presentation/LightingManager.h"
#include "game/presentation/MenuAvatarEntity.h"
#include "game/presentation/SceneModelSlots.h"
#include "game/presentation/VenueManager.h"
#include "game/presentation/VenuePieceEntity.h"

namespace Vyx::Game {

namespace {
GamePool* gameplayPool() { return MemorySystem::getInstance().getPool(MP_GAMEPLAY); }

const char* nameOf(const Data::Sound* sound) { return sound ? sound->getNameOrNull() : nullptr; }

// The pose lists are indexed by gender, for which only 0 and 1 are accepted. Null when the avatar
// system, its settings, the list or the entry is missing, or the index is outside the list.
const Data::AvatarShotPose* shotPose(int32_t gender, int32_t index)
{
    const AvatarSystem* avatars = AvatarSystem::peekInstance();
    const Data::AvatarShotSetting* shots = avatars ? avatars->getShotSettings() : nullptr;
    const Data::AvatarShotPoseList* poses = shots && (gender == 0 || gender == 1) ? shots->_poseList[gender] : nullptr;
    return poses && index >= 0 && index < poses->size() ? (*poses)[index] : nullptr;
}

// Asks the system at every call: an entity may outlive it and then reads the defaults.
class AvatarSystemMenuSource : public MenuAvatarSource
{
public:
    int32_t gender() const override { return playerAvatarGender(); }
    // Zero for an unknown gender or without an avatar system, so a caller that loops over the
    // poses does nothing.
    int32_t poseCount(int32_t gender) const override
    {
        const AvatarSystem* avatars = AvatarSystem::peekInstance();
        const Data::AvatarShotSetting* shots = avatars ? avatars->getShotSettings() : nullptr;
        const Data::AvatarShotPoseList* poses =
            shots && (gender == 0 || gender == 1) ? shots->_poseList[gender] : nullptr;
        return poses ? poses->size() : 0;
    }
    const char* poseAnimation(int32_t gender, int32_t index) const override
    {
        const Data::AvatarShotPose* pose = shotPose(gender, index);
        return pose ? pose->_animationName.c_str() : nullptr;
    }
    bool poseHoldsInstrument(int32_t gender, int32_t index) const override
    {
        const Data::AvatarShotPose* pose = shotPose(gender, index);
        // A missing pose counts as holding the instrument.
        return pose ? pose->_holdsInstrument : true;
    }
    const char* shotCamera(int32_t gender, int32_t index) const override
    {
        const AvatarSystem* avatars = AvatarSystem::peekInstance();
        const Data::AvatarShotSetting* shots = avatars ? avatars->getShotSettings() : nullptr;
        const Core::kqStringRefList* cameras =
            shots && (gender == 0 || gender == 1) ? shots->_cameraList[gender] : nullptr;
        // The cameras are a list of their own, so their index is checked against that list and not
        // against the poses.
        return cameras && index >= 0 && index < cameras->size() ? (*cameras)[index].c_str() : nullptr;
    }
};
} // namespace

int32_t playerAvatarGender()
{
    // Peeks, so that asking for the gender does not create the avatar system; without one the
    // default is answered.
    AvatarSystem* avatars = AvatarSystem::peekInstance();
    return avatars ? avatars->getAvatarGender(avatars->getPlayerAvatar()) : AvatarSystem::kDefaultGender;
}

MenuAvatarSource& avatarSystemMenuSource()
{
    // Lives until the program ends, so a pointer to it stays valid after the presentation that
    // installed it is gone.
    static AvatarSystemMenuSource source;
    return source;
}

const Data::Venue* currentModeVenue()
{
    ThreeDeeMode* mode = ThreeDeeMode::current();
    // Null without a running mode, and also when the mode's venue index is not in the catalogue.
    // The first call may load the catalogue.
    return mode ? GameVenueManager::getInstance()->getVenue(mode->getRequest().venueIndex) : nullptr;
}

// Called for its effect: asking for the instance makes the manager.
void GameCameraService::createCameras() { CameraManager::getInstance(); }

void GameCameraService::releaseCameras() { CameraManager::destroyInstance(); }

void GameCameraService::releaseSceneModelSlots() { SceneModelSlots::destroyInstance(); }

Object* GameCameraService::createCameraDirector(const std::string& level)
{
    ThreeDeeMode* mode = ThreeDeeMode::current();
    // The venue may be null here. A failed allocation answers null instead of throwing.
    return new (std::nothrow) CameraController(currentModeVenue(), level, mode ? mode->contentPack() : nullptr);
}

Object* GameCameraService::getSceneModelSlots() { return SceneModelSlots::getInstance(); }

void GameCameraService::clearSceneModelSlots()
{
    if (SceneModelSlots* slots = SceneModelSlots::getInstance())
        slots->clear();
}

void GameCameraService::placeMenuCameraSet(int32_t venue)
{
    SceneModelSlots* slots = SceneModelSlots::getInstance();
    CameraSetEntity* set = gameCreate<CameraSetEntity>(gameplayPool(), GameVenueManager::getInstance()->getVenue(venue),
                                                       nullptr);
    // If either one is missing the set has no slot to go to, so it is given back to the pool it
    // was made from.
    if (!slots || !set)
    {
        gameDestroy(set, gameplayPool());
        return;
    }
    slots->set(set, SceneModelSlots::kCameraSlot);
    // Filling the slot does not select it; this makes the new camera set the current one.
    slots->current = SceneModelSlots::kCameraSlot;
}

Object* GameVenueService::createVenueWorld(int32_t venue)
{
    GameVenueManager* venues = GameVenueManager::getInstance();
    const Data::Venue* v = venues->getVenue(venue);
    // The directory goes along so that pieces without a handle can still be keyed by their name in
    // the file.
    return v ? new (std::nothrow) VenuePieceEntity(v, venues->getDirectory()) : nullptr;
}

Object* GameVenueService::createLightingManager(int32_t venue)
{
    LightingManager* manager = new (std::nothrow) LightingManager();
    // The manager is returned even when the venue is unknown; loadLighting then receives null.
    if (manager)
        manager->loadLighting(GameVenueManager::getInstance()->getVenue(venue));
    return manager;
}

// Matches the plain new in createLightingManager; an object made in a pool must not be passed
// here.
void GameVenueService::releaseLightingManager(Object* manager) { delete manager; }

// The result can be shorter than the piece list: of three pieces, one with an empty name and one
// with a refused path, a single file remains. A file used by two pieces appears twice.
std::vector<std::string> GameVenueService::entityFiles(int32_t venue) const
{
    std::vector<std::string> files;
    const Data::Venue* v = GameVenueManager::getInstance()->getVenue(venue);
    const Data::VenuePieceList* pieces = v ? v->_venuePieceList : nullptr;
    for (int32_t i = 0; pieces && i < pieces->size(); ++i)
    {
        const Data::VenuePiece* piece = (*pieces)[i];
        const char* file = piece ? piece->_filename.c_str() : nullptr;
        if (!file || !*file)
            continue;
        // Names from venue data load only as plain relative names (decision 468).
        if (!FileSystem::isSafePath(file))
        {
            VQ_ERROR("Venues", "piece file '%s' refused: not a plain relative name", file);
            continue;
        }
        files.emplace_back(file);
    }
    return files;
}

std::string GameVenueService::soundName(Sound sound) const
{
    // Sounds belong to the venue of the running mode, so outside a mode there are none.
    const Data::Venue* v = currentModeVenue();
    if (!v)
        return {};
    const char* name = nullptr;
    switch (sound)
    {
    case Sound::Intro:
        name = nameOf(v->_introSFX);
        break;
    case Sound::Ending:
        name = nameOf(v->_outroSFX);
        break;
    case Sound::Pyro:
        name = nameOf(v->_pyroSFX);
        break;
    // A venue has no sound of its own for these two, so the answer is empty.
    case Sound::Crowd:
    case Sound::EndingAlternative:
        break;
    }
    return name ? name : "";
}

void GamePresentation::firstEngineSetUp() { AnimatedModel::startUp(); }

void GamePresentation::createWorldTables()
{
    // A second call would otherwise save the catalogue manager itself as the service to put back.
    if (_installed)
        return;
    // Comes before the catalogue test, as the animation library is needed without venues too.
    AnimationLibrary::bindTimedEvents(AnimationLibrary::getInstance());
    // Without the catalogue in the data the framework's stand-in stays: one venue, no stage.
    if (!FileSystem::getInstance().fileExists(GameVenueManager::kCatalogue))
        return;
    _previousVenues = gameServices().venues;
    gameServices().venues = GameVenueManager::getInstance();
    _installed = true;
}

void GamePresentation::releaseWorldTables()
{
    // Put back before the manager is destroyed below, so that the services do not keep pointing at
    // it.
    if (_installed)
        gameServices().venues = _previousVenues;
    _installed = false;
    // Made on first use by the venue service too: it goes with the world's pool.
    GameVenueManager::destroyInstance();
    // The timed events are unbound before the library they were bound to is destroyed.
    AnimationLibrary::bindTimedEvents(nullptr);
    AnimationLibrary::destroyInstance();
}

void GamePresentation::createAvatarSystem()
{
    AvatarSystem* avatars = AvatarSystem::getInstance();
    if (Data::Avatar* player = avatars->getPlayerAvatar())
        avatars->applyDefaultConfig(player);
    // Guarded so that a repeated call does not save our own source as the previous one, which
    // would make the release put it back.
    if (!_menuSourceInstalled)
        _previousMenuSource = setMenuAvatarSource(&avatarSystemMenuSource());
    _menuSourceInstalled = true;
    // Posted last, when the player's configuration and the menu source are both in place.
    postGameNotification("AvatarCompletelyLoaded");
}

void GamePresentation::releaseAvatarSystem()
{
    // The flag is cleared afterwards, so the destructor does not put the source back a second
    // time.
    if (_menuSourceInstalled)
        setMenuAvatarSource(_previousMenuSource);
    _menuSourceInstalled = false;
    AvatarSystem::destroyInstance();
}

GamePresentation::~GamePresentation()
{
    // Covers a presentation that ends without releaseAvatarSystem. The avatar system itself is
    // left alone here.
    if (_menuSourceInstalled)
        setMenuAvatarSource(_previousMenuSource);
}

void GamePresentation::releaseAvatarPieces()
{
    // Peeks, so that a release does not create the system just to unload it.
    if (AvatarSystem* avatars = AvatarSystem::peekInstance())
        avatars->unload(false);
}

void GamePresentation::reloadAvatarPieces()
{
    AvatarSystem* avatars = AvatarSystem::peekInstance();
    if (!avatars)
        return;
    // The player's default configuration is applied again after the load, as when the system was
    // first created.
    avatars->load();
    if (Data::Avatar* player = avatars->getPlayerAvatar())
        avatars->applyDefaultConfig(player);
}

ScopedGameVenueServices::ScopedGameVenueServices()
    : _previousCameras(gameServices().cameras), _previousVenue(gameServices().venue),
      _previousVenues(gameServices().venues), _previousPresentation(gameServices().presentation),
      _previousLightShow(gameServices().lightShow)
{
    // The old pointers were saved in the initialiser list, before these lines replace them. The
    // new ones point into this object, so it must outlive their use, and nested scopes must end in
    // reverse order.
    GameServices& s = gameServices();
    s.cameras = &_cameras;
    s.venue = &_venue;
    s.presentation = &_presentation;
    s.lightShow = &_lightShow;
    // Each setter installs the new function and answers the one it replaced, which is kept for the
    // destructor.
    _previousAvatarMaker = setAvatarEntityMaker(makeMenuAvatarEntity);
    _previousLightConeMaker = setLightConeEntityMaker(makeLightConeEntity);
    _previousGenderSource = setPlayerGenderSource(playerAvatarGender);
    // Inside a running world the catalogue is there at once; otherwise it comes with the world.
    if (gameFlags().worldInitialised)
        s.venues = GameVenueManager::getInstance();
}

ScopedGameVenueServices::~ScopedGameVenueServices()
{
    GameServices& s = gameServices();
    s.cameras = _previousCameras;
    s.venue = _previousVenue;
    s.venues = _previousVenues;
    s.presentation = _previousPresentation;
    s.lightShow = _previousLightShow;
    setAvatarEntityMaker(_previousAvatarMaker);
    setLightConeEntityMaker(_previousLightConeMaker);
    setPlayerGenderSource(_previousGenderSource);
    // Follows the restoring of the services, so that they no longer point at the catalogue when it
    // goes. It also covers a world that ended without releaseWorldTables.
    GameVenueManager::destroyInstance();
    AnimationLibrary::bindTimedEvents(nullptr);
    AnimationLibrary::destroyInstance();
}

} // namespace Vyx::Game
