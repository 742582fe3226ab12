#pragma once
// Loops that fade in and out with what happens: a player of one sound with timed volume
// fades; the crowd ambience with the muffling of the instrument track on misses; the whammy
// loop behind the held-note tracker.
#include <cstdint>
#include <vector>

#include "engine/audio/context/kqAudioShapes.h"
#include "game/core/Object.h"
#include "game/play/SustainTracker.h"

namespace Vyx::Game::Data {
class Sound;
}

namespace Vyx::Game {

class GameSoundManager;

class LoopingSoundPlayer : public Object
{
public:
    enum State : int32_t
    {
        kSuspended = 0,
        kIdle = 1,
        kPlaying = 2,
        kFading = 3,
    };

    explicit LoopingSoundPlayer(Data::Sound* sound = nullptr, GameSoundManager* manager = nullptr);
    ~LoopingSoundPlayer() override;
    LoopingSoundPlayer(const LoopingSoundPlayer&) = delete;
    LoopingSoundPlayer& operator=(const LoopingSoundPlayer&) = delete;

    void setSound(Data::Sound* sound) { _sound = sound; }
    Data::Sound* getSound() const { return _sound; }
    void start();
    void stop();
    void setVolume(float volume);
    void fadeTo(int32_t ms, float target);
    void fadeIn(int32_t ms) { fadeTo(ms, 1.0f); }
    void fadeOut(int32_t ms) { fadeTo(ms, 0.0f); }
    // A fade set up without starting the sound.
    void prepareFade(int32_t ms, float target);

    // Advances by the game clock's frame time.
    void update() override;
    void advance(int32_t frameMs);
    void receive(const ObjectMessage& message) override;

    State getState() const { return _state; }
    float getVolume() const { return _volume; }
    int32_t getFadeDuration() const { return _fadeDuration; }
    int32_t getFadeElapsed() const { return _fadeElapsed; }
    const std::vector<int32_t>& getSlots() const { return _slots; }

private:
    // Drops the slots the manager has freed or given to another sound since.
    void pruneSlots();
    void applyVolume();
    void releaseSlots();

    Data::Sound* _sound;
    std::vector<int32_t> _slots;
    State _state = kIdle;
    State _stateBeforeSuspend = kIdle;
    bool _resumePending = false;
    int32_t _fadeDuration = 0;
    int32_t _fadeElapsed = 0;
    float _volume = 0.0f;
    float _fadeStart = 0.0f;
    float _fadeTarget = 1.0f;
    GameSoundManager* _manager;
};

// The crowd ambience and the filters of the instrument track (the gameplay object that the
// scoring objects create for a song).
class CrowdAndTrackEffect : public Object
{
public:
    explicit CrowdAndTrackEffect(int32_t instrument, GameSoundManager* manager = nullptr);
    ~CrowdAndTrackEffect() override;
    CrowdAndTrackEffect(const CrowdAndTrackEffect&) = delete;
    CrowdAndTrackEffect& operator=(const CrowdAndTrackEffect&) = delete;

    void update() override;
    void receive(const ObjectMessage& message) override;

    bool areFiltersAttached() const { return _attached; }
    bool isMuffled() const { return _muffled; }
    Audio::kqKitDSP* getLowPass() const { return _lowPass; }
    Audio::kqKitDSP* getHighPass() const { return _highPass; }
    LoopingSoundPlayer& getCrowd() { return _crowd; }

private:
    void releaseFilters();
    void clearMuffle();
    void muffle();

    int32_t _instrument;
    int32_t _streamIndex = 0;
    Audio::kqKitDSP* _lowPass = nullptr;
    float _lowPassCutoff = 0.0f;
    Audio::kqKitDSP* _highPass = nullptr;
    float _highPassCutoff = 0.0f;
    bool _attached = false;
    bool _muffled = false;
    LoopingSoundPlayer _crowd;
    GameSoundManager* _manager;
};

// The whammy loop: one looping player of the global whammy sound, faded by the held-note
// tracker and stepped by it every frame.
class WhammyLoop : public WhammySound
{
public:
    explicit WhammyLoop(GameSoundManager* manager = nullptr) : _player(nullptr, manager), _manager(manager) {}
    void fadeIn(int32_t ms) override { _player.fadeIn(ms); }
    void fadeOut(int32_t ms) override { _player.fadeOut(ms); }
    void step() override;
    LoopingSoundPlayer& getPlayer() { return _player; }

private:
    LoopingSoundPlayer _player;
    GameSoundManager* _manager;
};

} // namespace Vyx::Game
