#pragma once
// The real HUD service: the song's HUD manager over the 3D mode's PlayerState, the HUD's
// strings (Localized/en.lproj/Localizable.kqx, read when the first manager is made) and the
// HUD group's display switch.
#include "game/core/PresentationServices.h"

namespace Vyx::Game {

class HudManager;

class GameHudService : public HudService
{
public:
    static constexpr const char* kStrings = "Localized/en.lproj/Localizable.kqx";

    ~GameHudService() override;
    Object* createHudManager() override;
    void releaseHudManager(Object* manager) override;
    Object* createSustainSparks() override;
    Object* createTouchTracer() override;
    void setHudDisplay(bool on) override;
    void requestWidgets(Object* manager, int32_t value, const int32_t* types) override;

    HudManager* current() const { return _manager; }

private:
    HudManager* _manager = nullptr;
    bool _stringsLoaded = false;
};

// Puts the service into gameServices() for its life (the previous one comes back after).
class ScopedGameHudService
{
public:
    ScopedGameHudService();
    ~ScopedGameHudService();
    GameHudService& service() { return _service; }

private:
    GameHudService _service;
    HudService* _previous;
};

} // namespace Vyx::Game
