#pragma once
// The player of the one streamed track (a song or a preview), owned by the sound manager.
// It opens the track from the data folder or a content pack's device (the core-pack folder
// as the fallback of a data-folder track only), paused, and reports its position each frame.
#include <cstdint>

#include "engine/audio/context/kqAudioShapes.h"
#include "game/core/Object.h"

namespace Vyx::Audio {
class kqAudioContext;
class kqSound;
}

namespace Vyx::Game {

struct ContentPack;
class GameSoundManager;

class ZorvaAudioStreamer : public Object
{
public:
    static constexpr int32_t kTrackCount = 3;

    explicit ZorvaAudioStreamer(GameSoundManager* owner = nullptr) : _owner(owner) {}
    ~ZorvaAudioStreamer() override;
    ZorvaAudioStreamer(const ZorvaAudioStreamer&) = delete;
    ZorvaAudioStreamer& operator=(const ZorvaAudioStreamer&) = delete;

    void setContext(Audio::kqAudioContext* context) { _context = context; }
    // Reports the position to the owner.
    void update() override;

    // A track name that is not a plain relative name is refused (false).
    virtual bool open(const char* track, bool looping, bool startNow, const ContentPack* pack);
    virtual void play();
    virtual void stop();
    virtual void pause();
    virtual void resume();
    virtual Audio::kqKitDSPConnection* addDsp(Audio::kqKitDSP* dsp);
    virtual void setVolume(float volume);
    virtual float getVolume() const;
    virtual void setPan(float pan);
    virtual float getPan() const;
    virtual void setFrequency(float frequency);
    virtual float getFrequency() const;
    // The reserved operations keep the player's table of operations in its order; they
    // answer 0 and do nothing.
    virtual int32_t reserved20() const { return 0; }
    virtual int32_t reserved21() const { return 0; }
    virtual int32_t getPosition() const;
    virtual int32_t setPosition(int32_t ms);
    virtual int32_t getOpenProgress() const;
    virtual bool isPlaying() const;
    virtual bool isReady() const;
    // The same answer as isPlaying.
    virtual bool isChannelPlaying() const { return isPlaying(); }
    virtual bool hasSound() const { return _sound != nullptr; }
    virtual int32_t reserved29() const { return 0; }
    virtual int32_t reserved30() const { return 0; }
    // Like every query but hasSound, 0 without a sound.
    virtual int32_t getTrackCount() const { return _sound ? kTrackCount : 0; }
    virtual void reserved32() {}
    virtual int32_t reserved33() const { return 0; }
    virtual int32_t reserved34() const { return 0; }

    // The engine path the last open used ("" when none was tried or the name was refused).
    const char* getOpenedPath() const { return _path; }
    Audio::kqChannelHandle getChannel() const;

private:
    void releaseSound();

    GameSoundManager* _owner;
    Audio::kqAudioContext* _context = nullptr;
    Audio::kqSound* _sound = nullptr;
    bool _waiting = false;
    char _path[512] = {};
};

} // namespace Vyx::Game
