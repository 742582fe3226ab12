/*
 * Builds and tears down what a 3D mode needs, and drives it each frame. setUp() creates the timer
 * and player state first, then the gameplay objects that use them, then the HUD widgets, lighting,
 * world and entities. Objects borrowed from services sit in the member list beside owned ones, so
 * the destructor takes them out and returns them before it clears the list. Pausing stops member
 * updates, clocks and sound together.
 */
#include "game/core/ThreeDeeMode.h"

#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/SongData.h"
#include "game/data/TextData.h"
#include "game/play/EntityPlacement.h"
#include "game/play/GameplayObjects.h"
#include "game/play/PlayerState.h"

namespace Vyx::Game {

namespace {
ThreeDeeMode* theCurrentMode = nullptr;
// Shared by successive modes and not reset when one is constructed.
uint32_t theFrameCount = 0;

// Passed on as a bare pointer, so the end mark is what tells the receiver where the list stops.
constexpr int32_t kHudWidgets[] = {0, 1, 2, 3, 4, 5, 7, HudService::kWidgetListEnd};
// The widgets built afresh with the gameplay objects.
constexpr int32_t kRecreatedWidgets[] = {1, 3, 4, 5, HudService::kWidgetListEnd};

// Copies the types into an array closed by an end mark, so {1, 2, 3, 4} is sent as those four and
// kListEnd. At most kTypeCount types fit. The array lives on the stack and is valid only during
// the broadcast. Value 0 asks for the objects to be made, 1 for them to be removed.
void requestGameplayObjects(int32_t value, std::initializer_list<int32_t> types)
{
    int32_t list[GameplayObjectManager::kTypeCount + 1];
    int32_t n = 0;
    for (int32_t t : types)
        list[n++] = t;
    list[n] = GameplayObjectManager::kListEnd;
    ObjectMessenger::getInstance().broadcast({GameplayObjectManager::kMessageType, value, list});
}
} // namespace

// The cast drops the fraction: 1.2345 seconds gives 1234.
int32_t timerMs(const GameTimer* timer) { return timer ? int32_t(timer->getElapsed() * 1000.0f) : 0; }

ThreeDeeMode::ThreeDeeMode(int32_t modeType, const ModeLoadRequest& request, const Data::SongDefinition* song)
    : GameMode(modeType, request), _song(song), _difficulty(request.difficulty), _venue(request.venueIndex)
{
    theCurrentMode = this;
}

ThreeDeeMode* ThreeDeeMode::current() { return theCurrentMode; }
uint32_t ThreeDeeMode::frameCount() { return theFrameCount; }

const int32_t* ThreeDeeMode::hudWidgetTypes() const { return kHudWidgets; }

int32_t ThreeDeeMode::baseScore() const { return 0; }

bool ThreeDeeMode::setUp()
{
    GameServices& services = gameServices();
    services.render->drawFrame();
    _gameTimer = gameCreate<GameTimer>(pool(), 0);
    if (!_gameTimer)
        return false;
    if (Data::GameTime* clocks = Data::GameTime::getInstance())
        clocks->reset();
    MemorySystem::logMilestone("Start of init2D");
    _playerState = gameCreate<PlayerState>(pool(), getRockMeterDifficulty(), _song);
    if (!_playerState)
        return false;
    // The HUD's manager first: it is updated and drawn ahead of the gameplay objects.
    _hudManager = services.hud->createHudManager();
    if (_hudManager)
        add(_hudManager, false);
    // baseScore() is virtual, and calling it here instead of in the constructor lets the derived
    // mode's override answer.
    _gameplayObjects = gameCreate<GameplayObjectManager>(pool(), _playerState, baseScore(), pool());
    if (!_gameplayObjects)
        return false;
    addMember(_gameplayObjects, kOwned, pool());
    requestGameplayObjects(0, {GameplayObjectManager::kRockMeter});
    services.hud->requestWidgets(_hudManager, 0, hudWidgetTypes());
    requestGameplayObjects(0, {GameplayObjectManager::kStarPowerMeter, GameplayObjectManager::kScoreKeeper,
                               GameplayObjectManager::kCrowdAndTrackEffect, GameplayObjectManager::kHudMessageSelector});
    MemorySystem::logMilestone("End of init2D");
    _sceneModelSlots = services.cameras->getSceneModelSlots();
    // Flags of 0 leave ownership with the service; a null result is simply skipped by addMember().
    addMember(_sceneModelSlots, 0, nullptr);
    VenueService& venue = *services.venue;
    _lightingManager = venue.createLightingManager(_venue);
    addMember(_lightingManager, 0, nullptr);
    MemorySystem::logMilestone("Start of initWorld");
    // Made with new by the service: owned, destroyed without a pool.
    addMember(venue.createVenueWorld(_venue), kOwned, nullptr);
    MemorySystem::logMilestone("End of initWorld");
    // Set before the entities are placed, and cleared in the destructor because the player state
    // dies with this mode.
    venue.setPlayerCreationInfo(_playerState);
    _entityFiles = venue.entityFiles(_venue);
    // An empty factory takes the place of a missing one, since placeEntities() is given a
    // reference.
    EntityFactory none;
    EntityFactory* factory = venue.entityFactory();
    placeEntities(*this, _entityFiles, _song, contentPack(), factory ? *factory : none, pool());
    return true;
}

ThreeDeeMode::~ThreeDeeMode()
{
    // A newer mode may already have registered itself, and its entry must stay.
    if (theCurrentMode == this)
        theCurrentMode = nullptr;
    GameServices& services = gameServices();
    unloadEntityFiles(_entityFiles);
    services.venue->setPlayerCreationInfo(nullptr);
    if (_lightingManager)
    {
        // Removed from the list before its service releases it, so removeAll() does not meet a
        // released object. The slots and the HUD manager below follow the same order.
        remove(_lightingManager);
        services.venue->releaseLightingManager(_lightingManager);
    }
    if (_sceneModelSlots)
    {
        remove(_sceneModelSlots);
        services.cameras->clearSceneModelSlots();
    }
    if (_hudManager)
    {
        remove(_hudManager);
        services.hud->releaseHudManager(_hudManager);
    }
    removeAll();
    // Destroyed after the members, because the gameplay object manager was built with a pointer to
    // it.
    gameDestroy(_playerState, pool());
    gameDestroy(_gameTimer, pool());
    services.render->drawFrame();
}

// An owned object that the list refuses is destroyed here, while one that is not owned is left
// alone. The pool matters only for owned objects.
void ThreeDeeMode::addMember(Object* object, uint32_t flags, GamePool* memberPool)
{
    if (!object)
        return;
    bool owned = (flags & kOwned) != 0;
    if (!add(object, owned, owned ? memberPool : nullptr) && owned)
        gameDestroy(object, memberPool);
}

void ThreeDeeMode::update()
{
    // Counts paused frames as well, since it comes before the pause check.
    ++theFrameCount;
    if (paused)
        return;
    preUpdate();
    GameMode::update();
}

void ThreeDeeMode::draw() const
{
    if (_lightingManager)
        _lightingManager->draw();
    GameMode::draw();
}

void ThreeDeeMode::pause()
{
    paused = true;
    pauseClocks();
    gameServices().sound->pauseAll();
}

void ThreeDeeMode::resume()
{
    paused = false;
    resumeClocks();
    gameServices().sound->resumeAll();
}

// The mode's own timer and the shared game time stop together, so that neither runs ahead during a
// pause. Either may be absent.
void ThreeDeeMode::pauseClocks()
{
    if (_gameTimer)
        _gameTimer->pause();
    if (Data::GameTime* clocks = Data::GameTime::getInstance())
        clocks->pauseGameTime();
}

void ThreeDeeMode::resumeClocks()
{
    if (_gameTimer)
        _gameTimer->resume();
    if (Data::GameTime* clocks = Data::GameTime::getInstance())
        clocks->resumeGameTime();
}

// Sends the removal request (1) before the creation request (0) for the same types, then does
// likewise for the widgets. Widgets 0, 2 and 7 are not in the second list and stay as they are.
void ThreeDeeMode::recreateGameplayObjects()
{
    std::initializer_list<int32_t> types = {1, 2, 3, 4};
    requestGameplayObjects(1, types);
    requestGameplayObjects(0, types);
    HudService& hud = *gameServices().hud;
    hud.requestWidgets(_hudManager, 1, kRecreatedWidgets);
    hud.requestWidgets(_hudManager, 0, kRecreatedWidgets);
}

} // namespace Vyx::Game
