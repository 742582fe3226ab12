#pragma once
// The base of the two 3D modes (the song mode and the menu mode): the song clock (game timer
// 0), the player's gameplay records and their objects, pausing and resuming. The venue's
// world, its lighting and entities, the scene-model slots and the HUD come from the
// presentation's and the HUD's services (null ones headless, which give nothing).
#include <cstdint>
#include <string>
#include <vector>

#include "game/core/GameTimer.h"
#include "game/core/ModeManager.h"

namespace Vyx::Game {

namespace Data {
class SongDefinition;
}
class GameplayObjectManager;
struct PlayerState;
struct ContentPack;

class ThreeDeeMode : public GameMode
{
public:
    // The flags a mode adds to the manager's view of it.
    bool active = true;
    bool paused = false;
    bool songFlag = false;

    // song: the data song played or shown (not owned; null: none).
    ThreeDeeMode(int32_t modeType, const ModeLoadRequest& request, const Data::SongDefinition* song);
    ~ThreeDeeMode() override;

    void update() override;
    void draw() const override;
    bool isSongMode() const override { return songFlag; }
    bool setUp() override;

    virtual void preUpdate() {}
    virtual void pause();
    virtual void resume();
    virtual void pauseClocks();
    virtual void resumeClocks();
    virtual int32_t getRockMeterDifficulty() const { return _difficulty; }
    // Widget types the HUD is asked for (ended by 8); the menu mode asks for none.
    virtual const int32_t* hudWidgetTypes() const;

    // Appends a member; bit 6 (64) of flags: the mode owns it (destroyed through pool).
    static constexpr uint32_t kOwned = 64;
    void addMember(Object* object, uint32_t flags, GamePool* pool);
    PlayerState* getPlayerState() const { return _playerState; }
    GameplayObjectManager* getGameplayObjects() const { return _gameplayObjects; }
    GameTimer* getGameTimer() const { return _gameTimer; }
    const Data::SongDefinition* getSong() const { return _song; }
    int32_t getDifficulty() const { return _difficulty; }
    // Gameplay object types 1 to 4 made afresh.
    void recreateGameplayObjects();

    // The live 3D mode (null between modes) and the frames its updates counted.
    static ThreeDeeMode* current();
    static uint32_t frameCount();

    // The content pack the venue's entities are read with (null: the game's own files).
    virtual const ContentPack* contentPack() const { return nullptr; }

protected:
    // The base score the score keeper rates stars against (0: none).
    virtual int32_t baseScore() const;
    GamePool* pool() const { return ModeManager::modePool(); }

    const Data::SongDefinition* _song;
    int32_t _difficulty;
    PlayerState* _playerState = nullptr;
    GameplayObjectManager* _gameplayObjects = nullptr;
    Object* _hudManager = nullptr; // the HUD's, released through it
    GameTimer* _gameTimer = nullptr;
    int32_t _venue;
    Object* _sceneModelSlots = nullptr; // the presentation's, not owned
    Object* _lightingManager = nullptr; // the venue's, released through it
    std::vector<std::string> _entityFiles;
};

// Game timer 0 in whole milliseconds (0 without the timer).
int32_t timerMs(const GameTimer* timer);

} // namespace Vyx::Game
