#pragma once
// The game's one place for sound: the table of named effects from the global sound file,
// the effects of the current sound set, eight playback slots with volume, pan and speed,
// pausing with the game, and the one streamed track (a song or a preview). It drives the
// engine audio context only; the kit's own threads run underneath it, so slot and stream
// changes are made under its lock.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/context/kqAudioShapes.h"
#include "engine/core/system/kqSemaphore.h"
#include "game/core/GameplayServices.h"
#include "game/data/SoundData.h"
#include "game/play/ScoreMessages.h"
#include "game/play/ZorvaAudioStreamer.h"

namespace Vyx::Audio {
class kqAudioContext;
}

namespace Vyx::Game::Data {
class SongDefinition;
}

namespace Vyx::Game {

struct ContentPack;

class GameSoundManager : public SoundManager
{
public:
    static constexpr int32_t kSlotCount = 8;
    static constexpr const char* kGlobalSoundFile = "Audio/sound_global.kqx";
    // The time from a play call to the first audible frame on our audio-kit layer (measured,
    // see docs/decisions.md); stands where the original kit's 46 ms stood.
    static constexpr int32_t kStartDelayMs = 0;
    // How long a resume waits for a reopened stream before the song goes on without it.
    static constexpr int32_t kStreamWaitMs = 2000;

    enum SoundSet : int32_t
    {
        kSetMenus = 0,
        kSetGame = 1,
        kSetStore = 2,
        kSetDuroRuredo = 3,
        kSetPostGame = 4,
        kSetAll = 5,
    };
    enum CategoryMask : uint32_t
    {
        kMaskFx = 1u << 1,
        kMaskStream = 1u << 2,
    };

    static GameSoundManager& getInstance();
    GameSoundManager();
    ~GameSoundManager() override;
    GameSoundManager(const GameSoundManager&) = delete;
    GameSoundManager& operator=(const GameSoundManager&) = delete;

    // The framework's sound service.
    bool isStarted() const override { return _initialised; }
    // Again from the file the last start-up read (the global one at first).
    void initialiseWorldSound() override;
    void update() override;
    void tick() override { syncStream(); }
    void stopAllSounds() override { stopAll(); }
    void shutdown() override;
    void switchSoundSet(int32_t set) override { loadSoundSet(set); }
    // Channel 0 is the song stream's.
    void stopChannel(int32_t channel) override { stopStream(channel); }
    void setChannelVolume(int32_t channel, float volume) override { setStreamVolume(channel, volume); }
    // The sound table's entry the current venue names.
    void playVenueSound(VenueSound sound) override;

    // False when the audio context does not start (the manager then stays silent).
    bool initialize(const char* path = kGlobalSoundFile);
    bool isInitialised() const { return _initialised; }
    void loadSoundSet(int32_t set);
    int32_t getSoundSet() const { return _soundSet; }

    Data::GlobalSounds* getGlobalSounds() const { return _sounds.global; }
    const std::vector<Data::Sound*>& getSounds() const { return _sounds.sounds; }
    Data::Sound* findSound(const char* name) const { return _sounds.find(name); }

    std::vector<int32_t> playSound(Data::Sound* sound);
    // The `GlobalSounds` entry of a role (null without the file or the entry), and playing it.
    Data::Sound* getGlobalSound(GlobalSound sound) const;
    void playGlobalSound(GlobalSound sound);
    int32_t playSoundOnce(Data::Sound* sound);
    bool stopSound(const Data::Sound* sound);
    void stopSlot(int32_t index);
    void stopCategories(uint32_t mask);
    void stopAll();
    int32_t countPlaying(const Data::Sound* sound) const;
    bool isSlotBusy(int32_t index) const;
    // Whether the slot still plays one of the sound's definitions (slots are reused).
    bool slotPlays(int32_t index, const Data::Sound* sound) const;
    Audio::kqChannelHandle getSlotChannel(int32_t index) const;

    void setSlotVolume(int32_t index, float volume);
    void setSlotPan(int32_t index, float pan);
    void setSlotFrequency(int32_t index, float frequency);
    void setMasterVolume(float volume);
    void setCategoryVolumes(uint32_t mask, float volume);
    float getCategoryVolume(int32_t category) const;
    void setSpeedModifier(float modifier);

    void pauseAll() override;
    void resumeAll() override;
    bool isPaused() const { return _paused; }

    // The stream (index 0 only; other indexes do nothing). 0 on success, -1 on failure.
    int32_t openStream(int32_t index, const char* track, bool looping, const ContentPack* pack);
    int32_t openSongStream(int32_t index, const Data::SongDefinition* song, bool looping);
    void playStream(int32_t index);
    void stopStream(int32_t index);
    void pauseStream(int32_t index);
    void resumeStream(int32_t index);
    void setStreamVolume(int32_t index, float volume);
    float getStreamVolume() const { return _streamVolume; }
    Audio::kqKitDSPConnection* addStreamDsp(int32_t index, Audio::kqKitDSP* dsp);
    bool isStreamReady(int32_t index = 0) const;
    bool hasStream(int32_t index = 0) const;
    bool isStreamPlaying(int32_t index = 0) const;
    ZorvaAudioStreamer* getStreamer() { return &_streamer; }
    // Waits (pumping the kit) until the stream is ready; false when it never became ready
    // within the time or there is no stream to wait for: the song then goes on silently.
    bool waitForStreamReady(int32_t timeoutMs = kStreamWaitMs);

    // The song clock's side of the stream.
    void setGameSongTime(int32_t ms) { _gameSongTime = ms; }
    void reportStreamPosition(int32_t ms);
    void syncStream();
    int32_t getGameSongTime() const { return _gameSongTime; }
    int32_t getStreamSongTime() const { return _streamSongTime; }
    int32_t getDrift() const { return _drift; }
    // How far the song mode moves game timer 0 back when it first sees song time t >= 0, so
    // that song time 0 lies at the audible start: t + start delay + output latency in ms.
    int32_t songStartShiftMs(int32_t songTimeMs) const;

    // Output latency in seconds: the sink's queue read at initialisation (SDL2's buffer; 0 for
    // the null and WAV sinks), unless one was injected.
    float getOutputLatency() const { return _outputLatency; }
    void injectOutputLatency(float seconds);
    // Whether the top game mode is the song mode (the drift check runs only then).
    void setSongModeQuery(std::function<bool()> query) { _songModeActive = std::move(query); }

    Audio::kqAudioContext* getContext() const { return _context; }

private:
    template <class Step> void onStream(int32_t index, Step step);
    template <class Step> void onSlot(int32_t index, Step step);
    struct Slot
    {
        Data::SoundDefinition* definition = nullptr;
        Audio::kqChannelHandle channel{}; // its own: a sound in two slots has two channels
        int32_t category = 1;
        float volume = 1.0f;
        float pan = 0.0f;
        float frequency = 16000.0f;
        bool speedModifier = true;
    };
    class Lock;

    void clearSlots();
    void loadSoundFile(const char* path);
    int32_t startDefinition(Data::SoundDefinition* definition);
    void applyVolume(int32_t index);
    void applyFrequency(int32_t index);
    void applyStreamVolume();
    void reapplyAll();
    void stopSlotLocked(int32_t index);
    // Every slot and the stream, with the stream's open and pause counts.
    void stopEverythingLocked();
    Audio::kqSound* engineSound(const Data::SoundDefinition* definition) const;
    // The content pack the open track reads from stays held (mounted through a refresh)
    // while the stream has its sound; called outside the lock after every stream change.
    void syncStreamPack();

    Slot _slots[kSlotCount];
    bool _initialised = false;
    Data::SoundSet _sounds;
    ZorvaAudioStreamer _streamer;
    const ContentPack* _openedPack = nullptr; // the pack of the streamer's sound
    const ContentPack* _heldPack = nullptr;
    int32_t _streamTrackOpen = 0;
    int32_t _streamPauseDepth = 0;
    float _streamVolume = 1.0f;
    float _speedModifier = 1.0f;
    bool _paused = false;
    Audio::kqAudioContext* _context = nullptr;
    float _masterVolume = 1.0f;
    float _effectVolume = 1.0f;
    float _streamFactor = 1.0f;
    mutable Core::kqSemaphore _lock;
    float _outputLatency = 0.0f;
    bool _latencyInjected = false;
    int32_t _gameSongTime = 0;
    int32_t _streamSongTime = 0;
    int32_t _drift = 0;
    int32_t _soundSet = -1;
    uint32_t _frames = 0;
    std::string _loadedFile;
    std::function<bool()> _songModeActive;
};

// Puts the game's sound manager in the framework's services (in place of the null one).
void useGameSoundManager();

// The pause screen's missed-note sound switch (on by default, also headless).
void setMissedNoteSoundOn(bool on);
bool isMissedNoteSoundOn();

} // namespace Vyx::Game
