#pragma once
// The challenge tracker: every loaded challenge, one pending list per component kind armed
// at song start, the event operations fed by the player progress, completion with its
// announcements and rewards, and the tallies the screens read.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/data/ChallengeData.h"
#include "game/data/ChartData.h"
#include "game/data/SongData.h"
#include "game/progress/ChallengeQueries.h"

namespace Vyx::Core {
class kqObjectDirectory;
}

namespace Vyx::Game::Progress {

using Data::ChallengeComponentBase;
using Data::ChallengeDesc;

// The pending lists, in their fixed order.
enum PendingKind : int32_t
{
    PENDING_SongNotesHit,
    PENDING_SustainNotesWhammied,
    PENDING_HoldNoteDuration,
    PENDING_HoldOrWhammyDuration,
    PENDING_Multiplier,
    PENDING_UniqueSongsCompleted,
    PENDING_SongCompletedCount,
    PENDING_SongsCompleted,
    PENDING_PointCounter,
    PENDING_NoteStreak,
    PENDING_StarsAchieved,
    PENDING_HighScoreTotalAchieved,
    PENDING_HighScoreStarsAchieved,
    PENDING_RockMeterChanged,
    PENDING_RockMeterMaintained,
    PENDING_PercentageNotesHit,
    PENDING_ChallengeCompleted,
    PENDING_StarPowerSequenceCounter,
    PENDING_StarPowerEarned,
    PENDING_StarPowerActivationCounter,
    PENDING_NotesHitInStarPower,
    PENDING_NoStarPowerActivation,
    PENDING_COUNT
};

// What the tracker reads of the profile and the song list, and what it tells the game.
// The defaults answer 0 and do nothing; the player progress and the tests supply their own.
class TrackerEnvironment
{
public:
    virtual ~TrackerEnvironment() = default;
    // Lifetime statistics for _checkAgainstStats; instrument 0 or 1, anything else: all.
    virtual int32_t notesHitStat(Data::NoteRestriction, int32_t /*instrument*/) const { return 0; }
    virtual int32_t whammiedStat(int32_t /*instrument*/) const { return 0; }
    virtual int32_t starPowerUsedStat(int32_t /*instrument*/) const { return 0; }
    // The song list's figures on an instrument.
    virtual int32_t countCompletedSongs(int32_t /*instrument*/) const { return 0; }
    virtual int32_t totalTimesCompleted(int32_t /*instrument*/) const { return 0; }
    virtual int32_t totalBestScore(int32_t /*instrument*/) const { return 0; }
    virtual int32_t totalStars(int32_t /*instrument*/) const { return 0; }
    // Type 18 (data: the challenge to name) then type 16 subtype 0.
    virtual void announce(ChallengeDesc* /*named*/) {}
    // Through the reward rules (an asset once, a stat every time).
    virtual void grantReward(Data::Reward* reward, ChallengeDesc* challenge);
};

// The challenges the screens count over: held by reference while any reader holds it.
struct ChallengeSet
{
    std::vector<ChallengeDesc*> challenges; // one reference each
    // Each challenge's tree shape, in the same order, taken when the set is published; held
    // apart, so that the lists gathered from the set keep them without keeping the set.
    std::shared_ptr<const std::vector<Query::TreeShape>> shapes;
    ChallengeSet() = default;
    ChallengeSet(const ChallengeSet&) = delete;
    ChallengeSet& operator=(const ChallengeSet&) = delete;
    ~ChallengeSet();
};

class ChallengeTracker
{
public:
    explicit ChallengeTracker(TrackerEnvironment* environment = nullptr);
    ~ChallengeTracker();
    ChallengeTracker(const ChallengeTracker&) = delete;
    ChallengeTracker& operator=(const ChallengeTracker&) = delete;

    // Takes every challenge of the directory's lists; cycles are refused (named in *refused).
    void loadChallenges(Core::kqObjectDirectory* directory, std::vector<std::string>* refused = nullptr);
    // Takes references on challenges already checked (ChallengeTree::collect's output).
    void loadChallenges(const std::vector<ChallengeDesc*>& challenges);
    // Answers the released set: it lives on while a reader holds it.
    std::weak_ptr<const ChallengeSet> unloadChallenges();
    // Unloads, clears the six tallies and loads again: the totals are recounted, the
    // completed tallies stay 0 until the save store is read.
    void reloadChallenges(Core::kqObjectDirectory* directory, std::vector<std::string>* refused = nullptr);
    void resetCompletionCounts();
    void resetTallies()
    {
        for (auto& t : _tally)
            t = 0;
    }
    void recordCompletion(ChallengeDesc* challenge);

    // Arms the pending lists for one song (its _songString, the mode settings' instrument
    // and the song mode's difficulty).
    void startSong(const char* songString, int32_t instrument, int32_t difficulty);

    void addNotesHit(const Data::Beat& note, bool hammerOn);
    void addSustainsWhammied(int32_t count);
    void addHoldDuration(int32_t ms);
    void addHoldOrWhammyDuration(int32_t ms, bool whammy);
    void setMultiplier(int32_t value);
    void setNoteStreak(int32_t value);
    void addPoints(int32_t points);
    void addStarPowerSequences(int32_t count);
    void addStarPowerEarned(float amount);
    void addStarPowerActivations(int32_t count);
    void setNotesHitInStarPower(int32_t count);
    void setRockMeterZone(int32_t zone);
    // Message type 17: subtype 1 when completed; the song's accuracy percent and stars.
    void songResult(int32_t subtype, int32_t accuracyPercent, int32_t wholeStars);

    // Debug: every challenge not complete has its whole tree marked complete and is completed.
    void completeAllChallenges();
    void resetAllChallenges();

    // Screen counts: safe from another thread during a reload (they walk a held snapshot).
    int32_t countCompletedChallenges(bool all) const;
    int32_t countChallenges(bool all) const;
    int32_t countTieredChallenges(bool all) const;
    int32_t countBronzeTierChallenges(bool all) const { return countTierAtLeast(0, all); }
    int32_t countSilverTierChallenges(bool all) const { return countTierAtLeast(1, all); }
    int32_t countCompleteTierChallenges(bool all) const { return countTierAtLeast(2, all); }
    int32_t countSongChallenges(const Data::SongDefinition* song) const;
    int32_t countCompletedSongChallenges(const Data::SongDefinition* song) const;
    int32_t getSongChallengeCount() const { return _tally[0].load(); }
    int32_t getCompletedSongChallengeCount() const { return _tally[1].load(); }
    int32_t getInstrumentChallengeCount(int32_t instrument) const;
    int32_t getCompletedInstrumentChallengeCount(int32_t instrument) const;
    // The favourite type's name ("" when none) given the data's minimum completed count.
    std::string findFavoriteChallengeType(int32_t minCompleted) const;
    static ChallengeDesc* getVisibleChallenge(ChallengeDesc* challenge);

    std::shared_ptr<const ChallengeSet> snapshot() const
    {
        std::lock_guard<std::mutex> hold(_setLock);
        return _set;
    }
    const std::vector<ChallengeComponentBase*>& pending(PendingKind kind) const { return _pending[size_t(kind)]; }
    const std::vector<ChallengeDesc*>& completedThisSong() const { return _completedThisSong; }
    int32_t currentZone() const { return _zone; }

private:
    // Challenges of the set that share a name, each name reported once.
    static void reportSharedNames(const ChallengeSet& set);
    void registerChallenge(ChallengeDesc* challenge);
    void registerComponent(ChallengeComponentBase* component);
    void append(PendingKind kind, ChallengeComponentBase* component);
    void removePending(PendingKind kind, ChallengeComponentBase* component);
    void completeComponent(ChallengeComponentBase* component);
    void advanceParent(ChallengeComponentBase* list);
    void completeChallenge(ChallengeDesc* challenge);
    void countCompleted(ChallengeDesc* challenge);
    void clearSongState();
    // Walks a copy of the list: completing may remove entries and register new ones.
    template <class Met> void walk(PendingKind kind, Met met);
    int32_t countTierAtLeast(int32_t tier, bool all) const;
    int32_t category(const ChallengeDesc* challenge) const; // 0 song, 1 guitar, 2 bass, -1 none

    TrackerEnvironment _defaultEnvironment;
    TrackerEnvironment* _env;
    // Only the pointer is guarded (a copy or a swap): readers then walk their own copy.
    mutable std::mutex _setLock;
    std::shared_ptr<const ChallengeSet> _set;
    void publish(std::shared_ptr<const ChallengeSet> set, std::shared_ptr<const ChallengeSet>* old = nullptr);
    std::array<std::vector<ChallengeComponentBase*>, PENDING_COUNT> _pending;
    std::unordered_set<const ChallengeComponentBase*> _isPending;
    std::unordered_set<const ChallengeDesc*> _registered; // this song: each challenge once
    std::unordered_set<const ChallengeComponentBase*> _zoneLeft; // maintained, gone for this song
    std::vector<ChallengeDesc*> _completedThisSong;
    std::unordered_set<const ChallengeDesc*> _completedSet;
    std::string _song;
    int32_t _instrument = 0;
    int32_t _difficulty = 0;
    int32_t _zone = 0;
    int32_t _notesInStarPower = 0;
    // song, completed song, guitar, completed guitar, bass, completed bass
    std::array<std::atomic<int32_t>, 6> _tally{};
};

} // namespace Vyx::Game::Progress
