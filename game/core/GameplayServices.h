#pragma once
// What the world's start-up, frame and shut-down call of the gameplay subsystems built by
// the other game issues: the sound manager, touch input, the song result record, the
// player progress, rewards, rock ranks, challenges and the save bridge. Interfaces with
// Null stand-ins, so the framework's world runs on its own.
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

namespace Vyx::Game {

class Object;

class SoundManager
{
public:
    // The venue's own sounds a song plays: before it, under it, when it is over, and with
    // the light show's pyro events.
    enum class VenueSound
    {
        Intro,
        Crowd,
        Ending,
        Pyro,
    };
    static constexpr int32_t kMenuSounds = 0;
    static constexpr int32_t kGameSounds = 1;

    virtual ~SoundManager() = default;
    virtual bool isStarted() const = 0;
    // With the global sound definitions.
    virtual void initialiseWorldSound() = 0;
    virtual void update() = 0;
    virtual void tick() = 0;
    virtual void stopAllSounds() = 0;
    virtual void shutdown() = 0;
    virtual void switchSoundSet(int32_t set) = 0;
    virtual void pauseAll() = 0;
    virtual void resumeAll() = 0;
    // What the current venue names for it (none: nothing plays); the ending sound falls back
    // to its alternative when it does not start.
    virtual void playVenueSound(VenueSound sound) = 0;
    virtual void stopChannel(int32_t channel) = 0;
    virtual void setChannelVolume(int32_t channel, float volume) = 0;
};

// The game's touch input object: updated first in each frame tick; its touch 0 and this
// frame's touch buttons go into the button record.
class TouchInputService
{
public:
    virtual ~TouchInputService() = default;
    virtual void create() = 0;
    virtual void destroy() = 0;
    virtual bool exists() const = 0;
    virtual void update() = 0;
    virtual bool isTouch0Down() const = 0;
    virtual uint32_t getTouchButtonBits() const = 0;
};

// The record of the song just played.
class SongResultService
{
public:
    virtual ~SongResultService() = default;
    virtual void create() = 0;
    virtual void release() = 0;
};

class PlayerProgressService
{
public:
    virtual ~PlayerProgressService() = default;
    virtual void create() = 0;
    virtual void release() = 0;
    virtual void update() = 0;
    virtual uint64_t getTotalGamePlayTime() const = 0;
    // The time before the first song play, noted once.
    virtual void noteFirstSongPlay() = 0;
    virtual void recordLastSong(int32_t score, const std::string& title, const std::string& artist) = 0;
    // The store's purchase counters (a payment was started).
    virtual void recordStorePurchase() {}
};

// Rewards and rock ranks reload around content-pack changes.
class RewardService
{
public:
    virtual ~RewardService() = default;
    virtual void create() = 0;
    virtual void release() = 0;
    virtual void load() = 0;
    virtual void unload() = 0;
};

class RankService
{
public:
    virtual ~RankService() = default;
    virtual void create() = 0;
    virtual void release() = 0;
    virtual void load() = 0;
    virtual void unload() = 0;
    // The lists of ranks newly reached, emptied when a song starts.
    virtual void clearNewRanks() = 0;
    virtual void addExperience(int32_t instrument, int32_t experience) = 0;
};

class ChallengeService
{
public:
    virtual ~ChallengeService() = default;
    virtual void create() = 0;
    virtual void release() = 0;
    virtual void unloadChallenges() = 0;
    virtual void reloadChallenges() = 0;
    // The challenge tracker follows this mode's song (its level name).
    virtual void startTracker(Object* mode, const std::string& level) = 0;
};

// The player's profile as the save store keeps it: attributes of the entities
// "PlayerStats" and "PlayerStats2", its item rows and the challenges' state strings.
struct SavedProgress
{
    struct Attribute
    {
        std::string entity;
        std::string name;
        int64_t value;
    };
    struct SongCount
    {
        int32_t instrument, difficulty, count;
    };
    struct MenuTime
    {
        int32_t menuID;
        uint64_t time;
    };
    struct ChallengeState
    {
        std::string challenge; // the challenge's title handle, "namespace.name"
        std::vector<uint8_t> bytes;
    };
    std::vector<Attribute> attributes;
    std::vector<SongCount> songCounts; // "SongCountData" items
    std::vector<MenuTime> menuTimes;   // "InMenuTime" items
    std::vector<std::string> promoUrls; // "PromoURL" items
    std::vector<ChallengeState> challengeStates;
};

// The save store's account entity: key and bytes, in the keys' order.
using SavedAccount = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

class SaveBridge
{
public:
    virtual ~SaveBridge() = default;
    virtual void requestSongCompletedSave() = 0;
    virtual void requestQuitSave() = 0;
    // The save store read again (after content-pack changes).
    virtual void readSaveStore() = 0;
    // Everything saved now; and saves dropped while blocked (a content-pack change).
    virtual void saveAll() {}
    virtual void setSavingBlocked(bool on) { (void)on; }
    virtual bool savingBlocked() const { return false; }
    // The player's avatar into the store now (the game thread waits); and whether an avatar
    // save asked for meanwhile is carried out (off while the avatar changes).
    virtual void saveAvatar() {}
    virtual void setAvatarSavingEnabled(bool on) { (void)on; }
    // The profile into the store, and back; false when the store holds none.
    virtual void writeProgress(const SavedProgress&) {}
    virtual bool readProgress(SavedProgress&) { return false; }
    // The time data (run count, play time, menu times, promo URLs) saved now.
    virtual void saveUserSpentTime() {}
    // The account entity (AccountCredentials::toSaved), and back; false when the store holds none.
    virtual void writeAccount(const SavedAccount&) {}
    virtual bool readAccount(SavedAccount&) { return false; }
};

class NullSoundManager : public SoundManager
{
public:
    bool isStarted() const override { return _started; }
    void initialiseWorldSound() override { _started = true; }
    void update() override {}
    void tick() override {}
    void stopAllSounds() override {}
    void shutdown() override { _started = false; }
    void switchSoundSet(int32_t) override {}
    void pauseAll() override {}
    void resumeAll() override {}
    void playVenueSound(VenueSound) override {}
    void stopChannel(int32_t) override {}
    void setChannelVolume(int32_t, float) override {}

private:
    bool _started = false;
};

class NullTouchInputService : public TouchInputService
{
public:
    void create() override { _exists = true; }
    void destroy() override { _exists = false; }
    bool exists() const override { return _exists; }
    void update() override {}
    bool isTouch0Down() const override { return false; }
    uint32_t getTouchButtonBits() const override { return 0; }

private:
    bool _exists = false;
};

class NullSongResultService : public SongResultService
{
public:
    void create() override {}
    void release() override {}
};

class NullPlayerProgressService : public PlayerProgressService
{
public:
    void create() override {}
    void release() override {}
    void update() override {}
    uint64_t getTotalGamePlayTime() const override { return 0; }
    void noteFirstSongPlay() override {}
    void recordLastSong(int32_t, const std::string&, const std::string&) override {}
};

class NullRewardService : public RewardService
{
public:
    void create() override {}
    void release() override {}
    void load() override {}
    void unload() override {}
};

class NullRankService : public RankService
{
public:
    void create() override {}
    void release() override {}
    void load() override {}
    void unload() override {}
    void clearNewRanks() override {}
    void addExperience(int32_t, int32_t) override {}
};

class NullChallengeService : public ChallengeService
{
public:
    void create() override {}
    void release() override {}
    void unloadChallenges() override {}
    void reloadChallenges() override {}
    void startTracker(Object*, const std::string&) override {}
};

class NullSaveBridge : public SaveBridge
{
public:
    void requestSongCompletedSave() override {}
    void requestQuitSave() override {}
    void readSaveStore() override {}
};

} // namespace Vyx::Game
