#pragma once
// The player statistics snapshot: 255 numbered values for the online key archive, gathered
// from the progress record, the challenge counts, the song list's per-song records, the rock
// ranks, the avatar system and the content packs. Pair k carries key k; a value nothing
// writes stays -1.
#include <array>
#include <cstdint>

#include "game/core/OnlineServices.h"

namespace Vyx::Game::Data {
class SongList;
}

namespace Vyx::Game::Progress {

class ChallengeTracker;
class PlayerProgress;

using StatisticsPairs = std::array<KeyValuePair, KeyArchiveService::kStatisticsPairCount>;

// Every pair at its own key with the value -1.
StatisticsPairs makeStatisticsPairs();

// The code of a hardware model string; 7 for any model not listed (and for none).
int32_t deviceModelCode(const char* model);

// The song list's sums, maxima and averages, per instrument (0 guitar, 1 bass) and
// difficulty (0 Easy to 3 Expert).
class SongStatistics
{
public:
    virtual ~SongStatistics() = default;
    virtual int32_t songCount() const = 0;
    // Each song's high-score star rank, 6 counting as 5.
    virtual int32_t totalHighScoreStarRank(int32_t instrument) const = 0;
    virtual int32_t totalTimesPlayed(int32_t instrument) const = 0;
    virtual int32_t totalTimesPlayedAtDifficulty(int32_t instrument, int32_t difficulty) const = 0;
    virtual int32_t totalTimesQuit(int32_t instrument) const = 0;
    virtual int32_t totalStars(int32_t instrument) const = 0;
    virtual int32_t countCompletedSongs(int32_t instrument) const = 0;
    virtual float averageStarRank(int32_t instrument, int32_t difficulty) const = 0;
    virtual float averageMultiplier(int32_t instrument) const = 0;
    virtual int32_t highestBestScore(int32_t instrument) const = 0;
    virtual int32_t highestTotalStars(int32_t instrument) const = 0;
    virtual int32_t highestScoreAtDifficulty(int32_t instrument, int32_t difficulty) const = 0;
    // Capped at 5.
    virtual float highestStarRankAtDifficulty(int32_t instrument, int32_t difficulty) const = 0;
    virtual float highestAccuracyAtDifficulty(int32_t instrument, int32_t difficulty) const = 0;
    virtual int32_t longestNoteStreakAtDifficulty(int32_t instrument, int32_t difficulty) const = 0;
};

// The game's song list.
class SongListStatistics : public SongStatistics
{
public:
    explicit SongListStatistics(const Data::SongList& songs) : _songs(songs) {}
    int32_t songCount() const override;
    int32_t totalHighScoreStarRank(int32_t instrument) const override;
    int32_t totalTimesPlayed(int32_t instrument) const override;
    int32_t totalTimesPlayedAtDifficulty(int32_t instrument, int32_t difficulty) const override;
    int32_t totalTimesQuit(int32_t instrument) const override;
    int32_t totalStars(int32_t instrument) const override;
    int32_t countCompletedSongs(int32_t instrument) const override;
    float averageStarRank(int32_t instrument, int32_t difficulty) const override;
    float averageMultiplier(int32_t instrument) const override;
    int32_t highestBestScore(int32_t instrument) const override;
    int32_t highestTotalStars(int32_t instrument) const override;
    int32_t highestScoreAtDifficulty(int32_t instrument, int32_t difficulty) const override;
    float highestStarRankAtDifficulty(int32_t instrument, int32_t difficulty) const override;
    float highestAccuracyAtDifficulty(int32_t instrument, int32_t difficulty) const override;
    int32_t longestNoteStreakAtDifficulty(int32_t instrument, int32_t difficulty) const override;

private:
    const Data::SongList& _songs;
};

// The challenge screens' counts (hidden challenges included where `all`).
class ChallengeCounts
{
public:
    virtual ~ChallengeCounts() = default;
    virtual int32_t untiered(bool all) const = 0;
    virtual int32_t untieredCompleted(bool all) const = 0;
    virtual int32_t tiered(bool all) const = 0;
    // Tier 0 bronze, 1 silver, 2 the last.
    virtual int32_t tieredAtLeast(int32_t tier, bool all) const = 0;
};

class TrackerChallengeCounts : public ChallengeCounts
{
public:
    explicit TrackerChallengeCounts(const ChallengeTracker& tracker) : _tracker(tracker) {}
    int32_t untiered(bool all) const override;
    int32_t untieredCompleted(bool all) const override;
    int32_t tiered(bool all) const override;
    int32_t tieredAtLeast(int32_t tier, bool all) const override;

private:
    const ChallengeTracker& _tracker;
};

// The rock rank of an instrument: the current rank's number, the experience, and what the
// next rank still needs (0 at the last rank).
class RankStatistics
{
public:
    virtual ~RankStatistics() = default;
    virtual int32_t currentRankNumber(int32_t instrument) const = 0;
    virtual int32_t experience(int32_t instrument) const = 0;
    virtual int32_t experienceToNextRank(int32_t instrument) const = 0;
};

class RockRankManager;
// The rock-rank manager's ranks and experience.
class RockRankStatistics : public RankStatistics
{
public:
    explicit RockRankStatistics(const RockRankManager& ranks) : _ranks(ranks) {}
    int32_t currentRankNumber(int32_t instrument) const override;
    int32_t experience(int32_t instrument) const override;
    int32_t experienceToNextRank(int32_t instrument) const override;

private:
    const RockRankManager& _ranks;
};

// The avatar system's piece counts.
class AvatarStatistics
{
public:
    virtual ~AvatarStatistics() = default;
    virtual int32_t outfitPiecesAvailable() const = 0;
    virtual int32_t outfitPieces() const = 0;
    virtual int32_t instrumentPiecesAvailable() const = 0;
    // Instrument pieces that are not hidden.
    virtual int32_t instrumentPiecesShown() const = 0;
    virtual int32_t instrumentsAvailable(int32_t instrument) const = 0;
};

// What one snapshot reads. The progress record is needed; a source left null leaves its
// keys at -1 (nothing known to write).
struct StatisticsInputs
{
    PlayerProgress* progress = nullptr;
    const ChallengeCounts* challenges = nullptr;
    const SongStatistics* songs = nullptr;
    const RankStatistics* ranks = nullptr;
    const AvatarStatistics* avatars = nullptr;
    int32_t contentPackCount = 0;
    int32_t deviceModelCode = 7;
};

// Fills every key the inputs give a value for; the others keep their value.
void gatherPlayerStatistics(const StatisticsInputs& in, StatisticsPairs& pairs);

} // namespace Vyx::Game::Progress
