#pragma once
// The music of the menus on the one audio stream: random songs, random previews, or the
// preview of the song the player looks at, which starts muffled and opens up. Fades the
// stream in and out by steps through a low-pass and a high-pass filter and moves from one
// choice to the next. The interface picks the mode with {24, 0, mode}.
#include <cstdint>
#include <functional>

#include "engine/audio/context/kqAudioShapes.h"
#include "game/core/GameServices.h"
#include "game/core/GameTimer.h"

namespace Vyx::Game::Data {
class SongDefinition;
}

namespace Vyx::Game {

class GameSoundManager;

class GameSongAudioController : public SongAudioController
{
public:
    enum Mode : int32_t
    {
        kNotStarted = -1,
        kSilence = 0,
        kFollowStream = 1,
        kRandomSong = 2,
        kRandomPreview = 3,
        kChosenPreview = 4,
    };
    enum PlayState : int32_t
    {
        kIdle = 0,
        kPlaying = 1,
        kOpening = 2,
        kStarting = 3,
        kFadingIn = 4,
        kFadingOut = 5,
    };
    static constexpr int32_t kFadeSteps = 30;
    static constexpr float kOpenLowPass = 22000.0f;
    static constexpr int32_t kModeMessage = 24;

    // The songs modes 2 and 3 draw from (the song list unless replaced).
    struct SongSource
    {
        std::function<int32_t()> count;
        std::function<Data::SongDefinition*(int32_t)> song;
    };

    explicit GameSongAudioController(GameSoundManager* manager = nullptr, SongSource songs = {});
    ~GameSongAudioController() override;
    GameSongAudioController(const GameSongAudioController&) = delete;
    GameSongAudioController& operator=(const GameSongAudioController&) = delete;

    static GameSongAudioController* getInstance();
    static void setSong(Data::SongDefinition* song);

    void setMode(int32_t mode);
    void stopMusic();
    void setMusicVolume(float volume);
    // The game modes change or the audio is suspended: the mode waits as pending and the
    // filters go with the audio context.
    void suspend();
    void startPreview(Data::SongDefinition* song, int32_t startMs, int32_t lengthMs, int32_t steps);

    // The framework's hooks around an audio suspension.
    void stop() override { suspend(); }
    void resume() override { createFilters(); }

    void update() override;
    void advance(int32_t frameMs);
    void receive(const ObjectMessage& message) override;

    int32_t getMode() const { return _mode; }
    int32_t getPendingMode() const { return _pendingMode; }
    int32_t getPlayState() const { return _playState; }
    int32_t getFadeStep() const { return _fadeStep; }
    int32_t getLastSongIndex() const { return _lastSong; }
    Audio::kqKitDSP* getLowPass() const { return _lowPass; }
    Audio::kqKitDSP* getHighPass() const { return _highPass; }
    bool isFilterFadeArmed() const { return _filterArmed; }
    float getLowPassCutoff() const { return _lowPassCutoff; }
    float getHighPassCutoff() const { return _highPassCutoff; }

private:
    void createFilters();
    void releaseFilters();
    void resetFilters();
    void setCutoffs(float lowPass, float highPass);
    void startMode();
    void openSong(Data::SongDefinition* song, int32_t startMs, int32_t lengthMs);
    void stepFilterFade(int32_t frameMs);

    int32_t _mode = kNotStarted;
    int32_t _pendingMode = 0;
    int32_t _playState = kIdle;
    int32_t _lastSong = -1;
    int32_t _fadeSteps = kFadeSteps;
    int32_t _fadeStep = 0;
    int32_t _startPosition = 0;
    int32_t _playLength = 0;
    int32_t _startTime = 0;
    GameTimer _timer;
    float _lastTimerSeconds = 0.0f;
    int32_t _nowMs = 0;
    Audio::kqKitDSP* _lowPass = nullptr;
    Audio::kqKitDSP* _highPass = nullptr;
    float _lowPassCutoff = 0.0f;
    float _highPassCutoff = 0.0f;
    int32_t _filterDelay = 0;
    int32_t _filterDelayElapsed = 0;
    int32_t _filterDuration = 0;
    int32_t _filterElapsed = 0;
    bool _filterArmed = false;
    Data::SongDefinition* _song = nullptr;
    GameSoundManager* _manager;
    SongSource _songs;
};

} // namespace Vyx::Game
