#pragma once
// The player's profile in memory: lifetime play statistics, songs completed, time in songs
// and menus, the interface's usage counters, version and device bookkeeping and the
// challenge tracker. The game thread keeps it current from the song's and menus' messages;
// the interface bumps its counters from the main thread through single atomic accesses.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/core/GameplayServices.h"
#include "game/core/Object.h"
#include "game/progress/ChallengeTracker.h"

namespace Vyx::Game::Progress {

// The saved and per-run fields, zero-filled at creation (the -1 fields set by reset()).
struct ProgressRecord
{
    static constexpr int32_t kGeneralCount = 66;
    static constexpr int32_t kMenuCount = 41;
    static constexpr int32_t kNameSize = 128;

    int32_t longestStreak;
    int32_t pointsTotal;
    int32_t notesHit;
    int32_t notesSeen;
    int32_t highestMultiplier;
    int32_t notesHitInStarPower;
    int32_t tapGemsSeen, tapGemsHit;
    int32_t strumGemsSeen, strumGemsHit;
    int32_t tapChordsSeen, tapChordsHit;
    int32_t holdNotesSeen, holdNotesHit;
    int32_t holdNotesWhammied;
    int32_t accentNotesSeen, accentNotesHit;
    int32_t slideNotesSeen, slideNotesHit;
    int32_t phrasesSeen, phrasesHit;
    int32_t starPowerMetersFilled;
    int32_t general[kGeneralCount];
    char lastSongName[kNameSize];
    char lastArtistName[kNameSize];
    int32_t social[8];
    // pairs (guitar, bass): notes, tap gems, tap chords, strum gems, accents, slides, holds, whammied
    int32_t perInstrument[8][2];
    bool inStarPower;
    bool whammyCounted;
    bool phraseIntact;
    bool viewedTutorialFromPrompt;
    bool pushNotificationsEnabled;
    bool launchUrlSongPending;
    bool facebookAccountValid;
    bool focusModeNoticeSeen;
    int32_t songsStartedFromQuickPlay;
    int32_t songsStartedFromChallengeViewer;
    int32_t bragCount;
    int32_t songsCompleted[2][4];
    struct MenuTime
    {
        uint64_t total;
        uint64_t enteredAt;
    } menuTimes[kMenuCount];
    uint64_t gamePlayTime;
    uint64_t playStartedAt;
    int32_t pendingChallengeStartSource;
    int32_t gameRunCount;
    int64_t featuredArtistTimeStamp;
    int64_t popularArtistTimeStamp;
};

enum PerInstrumentStat : int32_t
{
    PI_NotesHit,
    PI_TapGemsHit,
    PI_TapChordsHit,
    PI_StrumGemsHit,
    PI_AccentNotesHit,
    PI_SlideNotesHit,
    PI_HoldNotesHit,
    PI_HoldNotesWhammied,
};

// General counters with a meaning the code uses.
enum GeneralCounter : int32_t
{
    GC_StarPowerUsedGuitar = 0,
    GC_StarPowerUsedBass = 1,
    GC_StorePurchases = 4,
    GC_ChallengesFromSuggestions = 7,
    GC_ChallengesFromViewer = 8,
    GC_FirstStartDate = 40,
    GC_RunStart = 43,
    GC_PurchasesThisRun = 44,
    GC_PurchasesForAverage = 45,
    GC_SecondsBeforePurchase = 46,
    GC_StartedFromPush = 51,
    GC_PlayedWithHeadphones = 52,
    GC_TimeBeforeFirstSong = 53,
    GC_FirstVersionMajor = 54,
    GC_FirstVersionMinor = 55,
    GC_RatedVersionMajor = 56,
    GC_RatedVersionMinor = 57,
    GC_CurrentVersionMajor = 58,
    GC_CurrentVersionMinor = 59,
    GC_DeviceIdFirst = 60,
    GC_DeviceIdLast = 64,
    GC_LastScore = 65,
};

// The social counters, in record order.
enum SocialCounter : int32_t
{
    SC_PhotoboothVisits,
    SC_PostGameSkillPointsShared,
    SC_PostGameStatsShared,
    SC_PhotoboothShared,
    SC_TellAFriendPostGame,
    SC_TellAFriendCommunity,
    SC_ContactUsCommunity,
    SC_SocialMessages,
    SC_COUNT
};

// The flags the screens set.
enum ScreenFlag : int32_t
{
    SF_ViewedTutorialFromPrompt,
    SF_PushNotificationsEnabled,
    SF_LaunchUrlSongPending,
    SF_SocialAccountValid,
    SF_FocusModeNoticeSeen,
};

// One mirrored field: its attribute, entity ("PlayerStats" or "PlayerStats2"), width and
// place in the record.
struct SaveField
{
    enum Width : int32_t
    {
        Int32,
        Bool,
        UInt64,
        Int64,
    };
    const char* attribute;
    const char* entity;
    Width width;
    size_t offset;
};

// What a run's start is told by the platform (the main menu's start-up statistics).
struct RunStart
{
    bool fromPushNotification = false;
    bool headphoneRoute = false;
    bool pushNotificationsEnabled = false;
    int32_t appMajorVersion = 0;
    int32_t appMinorVersion = 0;
    int32_t deviceIdHash = 0;
};

// The restore steps the save store runs after the profile's fields, owned elsewhere.
struct RestoreSteps
{
    std::function<void()> restoreRewardFlags;
    std::function<void(int32_t instrument, int32_t experience)> setExperience;
};

class PlayerProgress : public Object, public TrackerEnvironment
{
public:
    struct Clocks
    {
        std::function<uint64_t()> nowMs;       // monotonic milliseconds
        std::function<int64_t()> secondsSince1970; // the wall clock for dates
    };
    // The instrument and difficulty of the mode settings, asked at each message.
    struct Play
    {
        int32_t instrument = 0;
        int32_t difficulty = 0;
    };

    explicit PlayerProgress(Clocks clocks = {}, bool subscribe = false);
    ~PlayerProgress() override;

    ProgressRecord& record() { return _r; }
    const ProgressRecord& record() const { return _r; }
    ChallengeTracker& tracker() { return _tracker; }
    void setPlay(Play play) { _play = play; }

    void receive(const ObjectMessage& message) override;

    // Main-thread access to the usage counters: one atomic access each.
    int32_t readCounter(int32_t index) const;
    void bumpCounter(int32_t index, int32_t by = 1);
    void setCounter(int32_t index, int32_t value);
    // The other fields the interface sets, the same way.
    int32_t readSocial(SocialCounter index) const;
    void bumpSocial(SocialCounter index, int32_t by = 1);
    void setSocial(SocialCounter index, int32_t value);
    int32_t readBragCount() const;
    void bumpBragCount(int32_t by = 1);
    bool readFlag(ScreenFlag flag) const;
    void setFlag(ScreenFlag flag, bool on);
    // Set by the challenge screens before they start a song; taken at the song's start.
    int32_t readPendingChallengeStartSource() const;
    void setPendingChallengeStartSource(int32_t source);

    int32_t getSongsCompleted() const;
    int32_t getSongsCompletedOnInstrument(int32_t instrument) const;
    int32_t getSongsCompletedOnDifficulty(int32_t difficulty) const;
    int32_t getFavoriteInstrument() const;
    uint64_t getMenuTimeMs(std::initializer_list<int32_t> menus) const;
    uint64_t getAvatarCustomizationTimeMs() const { return getMenuTimeMs({2, 3, 4, 5}); }
    uint64_t getStatsScreensTimeMs() const { return getMenuTimeMs({34, 35, 36, 37, 38, 39}); }
    uint64_t getChallengeScreensTimeMs() const { return getMenuTimeMs({11, 12, 13, 21, 22}); }
    uint64_t getPhotoSelectionTimeMs() const { return getMenuTimeMs({40}); }
    uint64_t getStoreScreensTimeMs() const { return getMenuTimeMs({6, 7, 23, 24, 25, 33}); }
    uint64_t getLeaderboardScreensTimeMs() const { return getMenuTimeMs({26, 27, 28, 29}); }
    uint64_t getTutorialScreensTimeMs() const { return getMenuTimeMs({8, 9}); }
    uint64_t getTotalMenuTimeMs() const;
    uint64_t getTotalGamePlayTime() const;
    int64_t getSecondsSinceStart() const;
    int32_t getDaysSinceStart() const;
    int32_t getRunsPerDay() const;
    int64_t getSecondsSinceRunStart() const;
    int32_t getAverageTimeBeforePurchase() const;
    bool isPromoUrlUnseen(const std::string& url) const;
    void addPromoUrl(const std::string& url) { _promoUrls.push_back(url); }
    const std::vector<std::string>& promoUrls() const { return _promoUrls; }

    void markRunStart();
    int32_t getTimeBeforeFirstSongPlay();
    void markRateAppAnswered();
    bool isCurrentVersionRated() const;
    void updateAppVersions(int32_t major, int32_t minor);
    void recordDeviceId(int32_t hash);
    void recordPurchase();
    // A store purchase started: the total, and the average-time statistic's record.
    void recordStorePurchase();
    // The main menu's start-of-run bookkeeping, ending with the time data's save.
    void startRun(const RunStart& run, SaveBridge* saves = nullptr);

    // The save store's mirror: the fields in record order, then the items.
    static const std::vector<SaveField>& saveFields();
    void writeSaved(SavedProgress& out) const;
    // The saved fields back into the record; attributes it does not name are left alone.
    void readSaved(const SavedProgress& in);
    void saveTo(SaveBridge& saves) const;
    // Fields, then the challenge tallies reset, the stored states applied (the n-th state of
    // a name to the n-th challenge of that name, when its length is the state size) and each
    // restored challenge's completion counted once, the reward flags, the experience.
    bool restoreFrom(SaveBridge& saves, const RestoreSteps& steps = {});
    void restore(const SavedProgress& in, const RestoreSteps& steps = {});
    static std::string challengeKey(const ChallengeDesc* c);

    // The last finished song (its title, artist and score).
    void recordLastSong(const char* title, const char* artist, int32_t score);

    // Loads "Kqx/ChallengeData.kqz" with every pack's version merged; a file that cannot be
    // loaded leaves the list empty. Answers the number of challenges loaded.
    int32_t loadChallengeFile(std::vector<std::string>* refused = nullptr);
    void unloadChallengeFile();
    int32_t reloadChallengeFile(std::vector<std::string>* refused = nullptr);

    // Type 18 naming the challenge, then type 16 subtype 0 (the HUD's completion notice).
    void announce(ChallengeDesc* named) override;

    // The tracker's view of the lifetime statistics.
    int32_t notesHitStat(Data::NoteRestriction r, int32_t instrument) const override;
    int32_t whammiedStat(int32_t instrument) const override;
    int32_t starPowerUsedStat(int32_t instrument) const override;

    // The song list's figures for the tracker (kind: 0 songs completed at least once, 1 times
    // completed, 2 best scores, 3 stars); null answers 0. The song list is wired in by the game.
    std::function<int32_t(int32_t kind, int32_t instrument)> songFigures;
    int32_t countCompletedSongs(int32_t i) const override { return songFigures ? songFigures(0, i) : 0; }
    int32_t totalTimesCompleted(int32_t i) const override { return songFigures ? songFigures(1, i) : 0; }
    int32_t totalBestScore(int32_t i) const override { return songFigures ? songFigures(2, i) : 0; }
    int32_t totalStars(int32_t i) const override { return songFigures ? songFigures(3, i) : 0; }

    // Where the time data go when the game stops (the save bridge's user-time save).
    std::function<void()> saveUserSpentTime;

private:
    uint64_t now() const;
    void stopPlayClock();
    void noteEvent(int32_t subtype, const Data::Beat* note);
    void gameplayEvent(int32_t subtype, const ObjectMessage& m);
    int32_t instrument() const { return _play.instrument == 1 ? 1 : 0; }
    int32_t& perInstrument(PerInstrumentStat s) { return _r.perInstrument[s][instrument()]; }

    ProgressRecord _r{};
    ChallengeTracker _tracker;
    Clocks _clocks;
    Play _play;
    std::vector<std::string> _promoUrls;
    bool _subscribed = false;
    bool _fileLoaded = false;
};

// The framework's player progress service over a PlayerProgress.
class PlayerProgressGameService : public PlayerProgressService
{
public:
    void create() override;
    void release() override;
    void update() override {}
    uint64_t getTotalGamePlayTime() const override { return _progress ? _progress->getTotalGamePlayTime() : 0; }
    void noteFirstSongPlay() override;
    void recordLastSong(int32_t score, const std::string& title, const std::string& artist) override;
    void recordStorePurchase() override
    {
        if (_progress)
            _progress->recordStorePurchase();
    }
    PlayerProgress* get() const { return _progress; }

private:
    PlayerProgress* _progress = nullptr;
};

// The framework's challenge service over the profile's tracker: the challenge file loaded
// at start-up, reloaded around pack changes, armed at each song's set-up.
class ChallengeGameService : public ChallengeService
{
public:
    explicit ChallengeGameService(PlayerProgressGameService* progress) : _progress(progress) {}
    void create() override;
    void release() override { unloadChallenges(); }
    void unloadChallenges() override;
    void reloadChallenges() override;
    void startTracker(Object* mode, const std::string& level) override;

private:
    PlayerProgress* get() const { return _progress ? _progress->get() : nullptr; }
    PlayerProgressGameService* _progress;
};

} // namespace Vyx::Game::Progress
