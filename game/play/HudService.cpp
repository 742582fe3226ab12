#include "game/play/HudService.h"

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameServices.h"
#include "game/core/ThreeDeeMode.h"
#include "game/play/hud/Hud.h"

namespace Vyx::Game {

namespace {

// The PlayerState of the 3D mode being set up or running (null in the menus): the mode is
// current from its construction, before it is on the mode stack.
PlayerState* modePlayerState()
{
    ThreeDeeMode* mode = ThreeDeeMode::current();
    return mode ? mode->getPlayerState() : nullptr;
}

} // namespace

GameHudService::~GameHudService()
{
    if (_stringsLoaded)
        FileSystem::getInstance().unloadFile(kStrings);
}

Object* GameHudService::createHudManager()
{
    if (!_stringsLoaded)
    {
        // The game's texts may be loaded already; the HUD's strings are found by handle.
        if (Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(kStrings, nullptr, FileSystem::kPlain))
            d->release(), _stringsLoaded = true;
    }
    _manager = new HudManager(modePlayerState());
    return _manager;
}

Object* GameHudService::createSustainSparks()
{
    return new SustainSparkEffect(modePlayerState());
}

Object* GameHudService::createTouchTracer()
{
    return new TouchTracerEffect();
}

void GameHudService::releaseHudManager(Object* manager)
{
    if (manager == _manager)
        _manager = nullptr;
    delete manager;
}

void GameHudService::setHudDisplay(bool on)
{
    if (_manager)
        _manager->receive({HudService::kMessageType, on ? 2 : 3});
}

void GameHudService::requestWidgets(Object* manager, int32_t value, const int32_t* types)
{
    if (!manager)
        return;
    if (auto* hud = dynamic_cast<HudManager*>(manager))
        if (PlayerState* state = modePlayerState())
            hud->setPlayerState(state);
    manager->receive({kMessageType, value, const_cast<int32_t*>(types)});
}

ScopedGameHudService::ScopedGameHudService() : _previous(gameServices().hud)
{
    gameServices().hud = &_service;
}

ScopedGameHudService::~ScopedGameHudService()
{
    gameServices().hud = _previous;
}

} // namespace Vyx::Game
