#pragma once
// The presentation's camera and venue services in place of the framework's null ones: the
// camera catalogue, a song's camera director, the scene-model slots with the menu's camera
// set; the venue catalogue, a mode's lighting manager, its entity files and its sounds.
#include "game/core/GameServices.h"
#include "game/presentation/LightShowController.h"
#include "game/presentation/SceneEntityFactory.h"

namespace Vyx::Game {

namespace Data {
class Venue;
}
class MenuAvatarSource;

// The player avatar's gender from the avatar system: 1 without the system, the player or its
// configuration.
int32_t playerAvatarGender();
// The menu avatar's gender and photo-booth shot settings from the avatar system (the defaults
// while there is none); installed for the menu avatar while the presentation's system lives.
MenuAvatarSource& avatarSystemMenuSource();

class GameCameraService : public CameraService
{
public:
    void createCameras() override;
    void releaseCameras() override;
    void releaseSceneModelSlots() override;
    // For the current 3D mode's venue and content pack.
    Object* createCameraDirector(const std::string& level) override;
    Object* getSceneModelSlots() override;
    void clearSceneModelSlots() override;
    void placeMenuCameraSet(int32_t venue) override;
};

class GameVenueService : public VenueService
{
public:
    // The venue's pieces (a VenuePieceEntity, made with new); null without the venue.
    Object* createVenueWorld(int32_t venue) override;
    Object* createLightingManager(int32_t venue) override;
    void releaseLightingManager(Object* manager) override;
    // The venue's piece files that are plain relative names, in list order.
    std::vector<std::string> entityFiles(int32_t venue) const override;
    // The avatar, the performer and the light cones over the mode's creation record.
    EntityFactory* entityFactory() override { return &_factory; }
    void setPlayerCreationInfo(PlayerState* state) override { _playerState = state; }
    PlayerState* getPlayerCreationInfo() const { return _playerState; }
    std::string soundName(Sound sound) const override;

private:
    PlayerState* _playerState = nullptr;
    SceneEntityFactory _factory{&_playerState};
};

// The presentation's world set-up: the animated models' classes at the engine's first set-up,
// the animation library (with the song events' data) and the venue catalogue as the game's
// venue manager from the world tables' creation to their release (both live in the world's
// permanent pool).
class GamePresentation : public NullPresentation
{
public:
    GamePresentation() = default;
    ~GamePresentation() override;
    GamePresentation(const GamePresentation&) = delete;
    GamePresentation& operator=(const GamePresentation&) = delete;
    void firstEngineSetUp() override;
    void createWorldTables() override;
    void releaseWorldTables() override;
    // The avatar system; the player in the default configuration and outfit (no save store
    // dresses it on this host), announced as completely loaded.
    void createAvatarSystem() override;
    void releaseAvatarSystem() override;
    void releaseAvatarPieces() override;
    void reloadAvatarPieces() override;

private:
    VenueManager* _previousVenues = nullptr;
    bool _installed = false;
    MenuAvatarSource* _previousMenuSource = nullptr;
    bool _menuSourceInstalled = false;
};

// The venue of the current 3D mode (null, reported, when its index is none of the catalogue's).
const Data::Venue* currentModeVenue();

// Installs the camera, venue, slide-show and light-show services, the presentation and the entity
// factory's avatar and light-cone makers and gender source while it lives (the venue catalogue with
// the world; at once when no world is to come up); puts back what was there.
class ScopedGameVenueServices
{
public:
    ScopedGameVenueServices();
    ~ScopedGameVenueServices();
    ScopedGameVenueServices(const ScopedGameVenueServices&) = delete;
    ScopedGameVenueServices& operator=(const ScopedGameVenueServices&) = delete;

private:
    GameCameraService _cameras;
    GameVenueService _venue;
    GamePresentation _presentation;
    GameLightShowService _lightShow; // the slide shows' looks and the song's light show
    CameraService* _previousCameras;
    VenueService* _previousVenue;
    VenueManager* _previousVenues;
    Presentation* _previousPresentation;
    LightShowService* _previousLightShow;
    AvatarEntityMaker _previousAvatarMaker = nullptr;
    LightConeEntityMaker _previousLightConeMaker = nullptr;
    PlayerGenderSource _previousGenderSource = nullptr;
};

} // namespace Vyx::Game
