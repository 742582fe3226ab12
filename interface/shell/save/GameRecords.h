#pragma once
// What the save store copies to and from: the game's records as plain data, and the stand-ins
// of the services not built yet (the avatar system and the inbox), as far as the store needs them.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Vyx::Shell::Save {

struct SongRecord
{
    struct Best
    {
        int32_t difficulty = 0, score = 0, starRank = 0;
    };
    struct Result
    {
        int32_t timesCompleted = 0, timesPlayed = 0, timesQuit = 0;
        float totalAverageMultiplierValue = 0.0f;
        int32_t score = 0;
        int8_t starRank = 0;
        int16_t noteStreak = 0;
        int8_t accuracy = 0;
        bool operator==(const Result&) const = default;
    };
    std::string refName; // the song's handle text
    Best best[2];
    Result results[2][4];
};

struct RewardRecord
{
    std::string refName;
    bool unlocked = false;
};

struct PieceRecord
{
    std::string refName;
    int32_t timesWorn = 0;
};

struct ChallengeRecord
{
    std::string refName;
    size_t stateSize = 0;
    std::vector<uint8_t> state; // what saveState writes, stateSize bytes
};

struct GameRecords
{
    // The song-play settings for the player.
    int32_t difficulty = 1, instrument = 0;
    bool focusMode = false;
    int32_t experience[2] = {0, 0};
    // Profile scalars by attribute name ("PlayerStats" and "PlayerStats2" fields of the same name).
    std::map<std::string, int64_t> playerStats, playerStats2;
    int32_t songsCompleted[2][4] = {};
    int32_t runCount = 0;
    int64_t playTime = 0;
    int64_t menuTime[41] = {};
    std::vector<std::string> declinedPromos;
    std::vector<SongRecord> songs;
    std::vector<RewardRecord> rewards;
    std::vector<PieceRecord> pieces;
    std::vector<ChallengeRecord> challenges;
    int32_t completionsRecorded = 0; // restored challenge states counted
    // The avatar's eye and skin colour per gender (gender x 2 + kind) and the photo booth's shot.
    int32_t optionalColors[4] = {};
    int32_t shotPose = 0, shotBackground = 0, shotCamera = 0, shotHeadX = 0, shotHeadY = 0;
    std::string deviceId;      // the device's identifier text, the old hash's seed
    bool clearSavedData = false; // the tuning flag
};

// An inbox of entries keyed by id, in id order.
class Inbox
{
public:
    struct Entry
    {
        uint64_t mailID = 0;
        bool wasRead = false;
        int32_t linkClickCount = 0;
    };
    void addMailData(uint64_t id, bool wasRead, int32_t clicks) { _entries[id] = Entry{id, wasRead, clicks}; }
    int getNumEntries() const { return int(_entries.size()); }
    const Entry* getEntryAt(int index) const;
    void clear() { _entries.clear(); }

private:
    std::map<uint64_t, Entry> _entries;
};

// The avatar system until its issue: requests are queued and applied in order on the game
// thread (applyPending); pieces come from a list, each gender has a default outfit.
class NullAvatarSystem
{
public:
    struct Worn
    {
        std::string refName;
        int32_t firstPalette = 0, secondPalette = 0;
        bool operator==(const Worn&) const = default;
    };
    NullAvatarSystem(std::vector<std::string> pieces, std::vector<std::string> defaultOutfit[2]);

    // Requests (any thread).
    void postSetGender(int gender);
    void postReset();
    void postPieceColor(const std::string& piece, int layer, int32_t index);
    void postWear(const std::string& piece);
    void postEyeColor(int32_t index);
    void postSkinColor(int32_t index);
    // Game thread, once a pass: applies the requests queued so far, in order.
    void applyPending();

    bool resolves(const std::string& piece) const;
    int gender() const { return _gender; }
    void setSuppressDefaultOutfit(bool on) { _suppress = on; }
    void setPendingPieceCount(int n) { _pending = n; }
    int pendingPieceCount() const { return _pending; }
    const std::vector<Worn>& worn() const { return _worn; }
    std::vector<Worn>& worn() { return _worn; }
    int32_t eyeColor() const { return _eye; }
    int32_t skinColor() const { return _skin; }
    int resets() const { return _resets; }
    // What the game's avatar system wears now, for a save to write (main thread, between passes).
    void mirror(int gender, std::vector<Worn> worn) { _gender = gender, _worn = std::move(worn); }

    // The game's avatar system behind the stand-in, where one runs (the shell's store): stored
    // pieces resolve by its data, and each wear applied, with its colours, goes on to it.
    std::function<bool(const std::string&)> gameResolves;
    std::function<void(const Worn&)> gameWear;

    // Game messages ("UpdateDisableCreateDefaultAvatar", "GenderSelected", "AvatarCompletelyLoaded").
    std::function<void(const std::string&)> gameMessage;
    std::function<void(bool)> setSavingBlocked, setAvatarSavingEnabled;

private:
    std::vector<std::string> _pieces;
    std::vector<std::string> _defaults[2];
    void push(std::function<void()> request);
    std::mutex _lock;
    std::deque<std::function<void()>> _queue;
    int _gender = 1;
    bool _suppress = false;
    int _pending = 0;
    std::vector<Worn> _worn;
    std::map<std::string, int32_t> _palette[2]; // colours asked before the wear
    int32_t _eye = 0, _skin = 0;
    int _resets = 0;
};

} // namespace Vyx::Shell::Save
