/*
 * Collects player statistics from several sources into one table of numbered values, where a
 * statistic's key is also its position. Small adapters put the song list, the challenge tracker
 * and the rock ranks behind interfaces, and gatherPlayerStatistics asks each source that is
 * present. Values pass through Writer, which turns counts, times, flags, hashes and ratios into
 * signed 64-bit numbers. The key numbers are fixed in the code, many computed from a base and an
 * index, so changing a loop or a list moves statistics to other keys.
 */
#include "game/progress/PlayerStatistics.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game/data/SongList.h"
#include "game/progress/ChallengeTracker.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/RockRanks.h"

namespace Vyx::Game::Progress {

StatisticsPairs makeStatisticsPairs()
{
    StatisticsPairs pairs{};
    // Writer indexes by key, so entry k must carry key k. The value -1 remains wherever no source
    // writes.
    for (size_t k = 0; k < pairs.size(); ++k)
        pairs[k] = {uint16_t(k), -1};
    return pairs;
}

// The code is the position in the list plus one, so "iPod1,1" gives 4. A null or unlisted model
// gives 7. New entries in the middle would change the codes of those after them.
int32_t deviceModelCode(const char* model)
{
    static constexpr const char* kModels[] = {"iPhone1,1", "iPhone1,2", "iPhone2,1", "iPod1,1", "iPod2,1", "iPod3,1"};
    if (model)
        for (int32_t i = 0; i < int32_t(std::size(kModels)); ++i)
            if (std::strcmp(model, kModels[i]) == 0)
                return i + 1;
    return 7;
}

// Plain forwarding to the song list. writeSongs passes i as 0 or 1 for the instrument and d as 0
// to 3 for the difficulty.
int32_t SongListStatistics::songCount() const { return _songs.getSongCount(); }
int32_t SongListStatistics::totalHighScoreStarRank(int32_t i) const { return _songs.getTotalHighScoreStarRank(i); }
int32_t SongListStatistics::totalTimesPlayed(int32_t i) const { return _songs.getTotalTimesPlayed(i); }
int32_t SongListStatistics::totalTimesPlayedAtDifficulty(int32_t i, int32_t d) const { return _songs.getTotalTimesPlayedAtDifficulty(i, d); }
int32_t SongListStatistics::totalTimesQuit(int32_t i) const { return _songs.getTotalTimesQuit(i); }
int32_t SongListStatistics::totalStars(int32_t i) const { return _songs.getTotalStars(i); }
int32_t SongListStatistics::countCompletedSongs(int32_t i) const { return _songs.countCompletedSongs(i); }
float SongListStatistics::averageStarRank(int32_t i, int32_t d) const { return _songs.getAverageStarRank(i, d); }
float SongListStatistics::averageMultiplier(int32_t i) const { return _songs.getAverageMultiplier(i); }
int32_t SongListStatistics::highestBestScore(int32_t i) const { return _songs.getHighestBestScore(i); }
int32_t SongListStatistics::highestTotalStars(int32_t i) const { return _songs.getHighestTotalStars(i); }
int32_t SongListStatistics::highestScoreAtDifficulty(int32_t i, int32_t d) const { return _songs.getHighestScoreAtDifficulty(i, d); }
float SongListStatistics::highestStarRankAtDifficulty(int32_t i, int32_t d) const { return _songs.getHighestStarRankAtDifficulty(i, d); }
float SongListStatistics::highestAccuracyAtDifficulty(int32_t i, int32_t d) const { return _songs.getHighestAccuracyAtDifficulty(i, d); }
int32_t SongListStatistics::longestNoteStreakAtDifficulty(int32_t i, int32_t d) const { return _songs.getLongestNoteStreakAtDifficulty(i, d); }

int32_t TrackerChallengeCounts::untiered(bool all) const { return _tracker.countChallenges(all); }
int32_t TrackerChallengeCounts::untieredCompleted(bool all) const { return _tracker.countCompletedChallenges(all); }
int32_t TrackerChallengeCounts::tiered(bool all) const { return _tracker.countTieredChallenges(all); }
// Tiers 0, 1 and 2 map to the tracker's bronze, silver and complete counts; any other tier counts
// as 0.
int32_t TrackerChallengeCounts::tieredAtLeast(int32_t tier, bool all) const
{
    switch (tier)
    {
    case 0: return _tracker.countBronzeTierChallenges(all);
    case 1: return _tracker.countSilverTierChallenges(all);
    case 2: return _tracker.countCompleteTierChallenges(all);
    default: return 0;
    }
}

int32_t RockRankStatistics::currentRankNumber(int32_t i) const
{
    const Data::RockRank* rank = _ranks.getCurrentRank(i);
    // Having no current rank is reported as rank number 0.
    return rank ? rank->_number : 0;
}

int32_t RockRankStatistics::experience(int32_t i) const { return _ranks.getExperience(i); }

int32_t RockRankStatistics::experienceToNextRank(int32_t i) const
{
    const Data::RockRank* next = _ranks.getRockRank(i, _ranks.getRankIndex(i) + 1);
    // The subtraction is done in 64 bits and then clamped, so it cannot wrap. With 500 required
    // and 350 earned the result is 150; without a following rank it is 0.
    return next ? int32_t(std::clamp<int64_t>(int64_t(next->_xpRequired) - _ranks.getExperience(i), INT32_MIN, INT32_MAX)) : 0;
}

namespace {

// Writes values by their kind: counters sign-extended, times as unsigned 64-bit, flags 0 or
// 1, hashes zero-extended, floats truncated toward zero, ratios over 0 as 0.
struct Writer
{
    // Refers to the caller's table, so each write takes effect there at once.
    StatisticsPairs& pairs;

    // The key must lie within the table: it is used directly as an index, and a negative one would
    // turn into a huge size_t.
    void value(int32_t key, int64_t v) { pairs[size_t(key)].value = v; }
    void counter(int32_t key, int32_t v) { value(key, int64_t(v)); }
    void time(int32_t key, uint64_t ms) { value(key, int64_t(ms)); }
    void flag(int32_t key, bool on) { value(key, on ? 1 : 0); }
    // Going through uint32_t keeps a hash with its top bit set positive: -1 is written as
    // 4294967295, where counter() would write -1.
    void hash(int32_t key, int32_t h) { value(key, int64_t(uint32_t(h))); }
    void real(int32_t key, float f)
    {
        // This must come before the clamp, because fmin and fmax return the other operand for NaN,
        // which would turn it into the limit instead of 0.
        if (!std::isfinite(f))
            f = 0.0f;
        // Beyond what 64 bits hold the conversion would be undefined: clamp first.
        constexpr float kLimit = 9.2e18f;
        // Truncation drops the fraction on both sides of zero: 87.9 becomes 87 and -2.7 becomes
        // -2.
        value(key, int64_t(std::trunc(std::fmax(-kLimit, std::fmin(kLimit, f)))));
    }
    // Writes x as a whole percentage of y, rounded down for positive counts: 2 of 3 gives 66. A
    // zero y writes 0 instead of dividing.
    void percent(int32_t key, int64_t x, int64_t y)
    {
        if (y == 0)
            value(key, 0);
        else
            real(key, float(x) * 100.0f / float(y));
    }
};

// The interface bumps these from the main thread: one atomic read each.
int32_t shared(const int32_t& field)
{
    // atomic_ref needs a non-const object, hence the cast; the field is just loaded. Relaxed order
    // makes each value whole but promises nothing about how two separate reads relate.
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(field)).load(std::memory_order_relaxed);
}
bool shared(const bool& field)
{
    return std::atomic_ref<bool>(const_cast<bool&>(field)).load(std::memory_order_relaxed);
}

// Gives the listed menus consecutive keys from firstKey on. The call with 21 fills keys 21 to 28,
// and menu 12, seventh in its list, lands on 27. A longer list would run into the keys of the next
// group.
void menuKeys(Writer& w, const PlayerProgress& p, int32_t firstKey, std::initializer_list<int32_t> menus)
{
    int32_t key = firstKey;
    for (int32_t m : menus)
        w.time(key++, p.getMenuTimeMs({m}));
}

void writeProgress(Writer& w, const PlayerProgress& p)
{
    const ProgressRecord& r = p.record();
    auto g = [&p](int32_t index) { return p.readCounter(index); };
    // Read once, so the zero checks and the divisions below use the same number even if the
    // counter changes meanwhile.
    const int32_t runs = shared(r.gameRunCount);

    w.counter(6, p.getSongsCompleted());
    w.counter(7, p.getSongsCompletedOnInstrument(0));
    w.counter(8, p.getSongsCompletedOnInstrument(1));
    w.counter(9, r.notesHit);
    for (int32_t d = 0; d < 4; ++d)
        w.counter(15 + d, p.getSongsCompletedOnDifficulty(d));
    w.counter(19, r.songsStartedFromQuickPlay);
    w.counter(20, r.songsStartedFromChallengeViewer);
    menuKeys(w, p, 21, {0, 1, 2, 3, 4, 5, 12, 13});
    menuKeys(w, p, 29, {14, 15, 16, 17, 18, 19, 20});
    menuKeys(w, p, 36, {28, 26, 29, 27});
    menuKeys(w, p, 40, {40});
    menuKeys(w, p, 41, {33});
    menuKeys(w, p, 42, {34, 35, 36, 37, 38, 39});
    w.counter(50, runs);
    // Key 51 adds play time and menu time; key 207 further down holds play time alone.
    w.time(51, p.getTotalGamePlayTime() + p.getTotalMenuTimeMs());
    w.time(52, p.getAvatarCustomizationTimeMs());
    w.time(53, p.getPhotoSelectionTimeMs());
    w.time(54, p.getChallengeScreensTimeMs());
    w.time(55, p.getStoreScreensTimeMs());
    w.time(56, p.getLeaderboardScreensTimeMs());
    w.time(57, p.getStatsScreensTimeMs());
    w.time(58, p.getTutorialScreensTimeMs());
    w.counter(69, g(2));
    // Keys do not follow slot order here: slot 4 goes to key 70 and slot 3 to key 71.
    w.counter(70, g(4));
    w.counter(71, g(3));
    w.counter(72, g(5));
    w.counter(73, g(6));
    w.counter(75, g(GC_ChallengesFromSuggestions));
    w.counter(76, g(GC_ChallengesFromViewer));
    w.counter(77, shared(r.bragCount));
    w.percent(78, r.notesHit, r.notesSeen);
    w.percent(79, r.tapGemsHit, r.tapGemsSeen);
    w.percent(80, r.strumGemsHit, r.strumGemsSeen);
    w.percent(81, r.tapChordsHit, r.tapChordsSeen);
    w.percent(82, r.holdNotesHit, r.holdNotesSeen);
    w.percent(83, r.holdNotesWhammied, r.holdNotesSeen);
    w.percent(84, r.accentNotesHit, r.accentNotesSeen);
    w.percent(85, r.slideNotesHit, r.slideNotesSeen);
    w.percent(86, r.phrasesHit, r.phrasesSeen);
    w.counter(87, r.starPowerMetersFilled);
    // The first operand is widened before the addition, so two large 32-bit counters cannot
    // overflow. The sum is used again for key 208.
    const int64_t activations = int64_t(g(GC_StarPowerUsedGuitar)) + g(GC_StarPowerUsedBass);
    w.value(88, activations);
    w.value(100, int64_t(r.songsStartedFromQuickPlay) + r.songsStartedFromChallengeViewer);
    for (int32_t i = 0; i < 9; ++i)
        w.counter(148 + i, g(9 + i));
    // Average whole seconds per run, truncated at both divisions: 90500 ms over 4 runs becomes 90
    // s and then 22. Before any run is counted the result is 0.
    w.time(157, runs > 0 ? p.getAvatarCustomizationTimeMs() / 1000 / uint64_t(runs) : 0);
    w.time(158, runs > 0 ? p.getStoreScreensTimeMs() / 1000 / uint64_t(runs) : 0);
    w.counter(159, runs > 0 ? g(2) / runs : 0);
    for (int32_t i = 0; i < 11; ++i)
        w.counter(160 + i, g(18 + i));
    w.value(171, p.getSecondsSinceStart());
    w.counter(172, p.getRunsPerDay());
    w.counter(173, p.getAverageTimeBeforePurchase());
    w.counter(177, g(48));
    w.percent(178, g(48), g(47));
    // The two link ratios are measured against messages read, slot 48, while the read ratio above
    // is measured against all messages, slot 47.
    w.percent(179, g(49), g(48));
    w.percent(180, g(50), g(48));
    // Starts at slot 30, matching the saved slots: slot 29 is left out there too.
    for (int32_t i = 0; i < 10; ++i)
        w.counter(181 + i, g(30 + i));
    w.counter(191, g(51));
    w.flag(192, shared(r.viewedTutorialFromPrompt));
    w.percent(193, g(52), runs);
    w.counter(194, g(GC_TimeBeforeFirstSong));
    w.flag(195, shared(r.pushNotificationsEnabled));
    w.counter(196, g(GC_FirstVersionMajor));
    w.counter(197, g(GC_FirstVersionMinor));
    w.counter(198, g(GC_CurrentVersionMajor));
    w.counter(199, g(GC_CurrentVersionMinor));
    for (int32_t i = 0; i < 5; ++i)
        w.hash(200 + i, g(GC_DeviceIdFirst + i));
    w.counter(205, g(41));
    w.counter(206, g(42));
    w.time(207, p.getTotalGamePlayTime());
    w.percent(208, activations, r.starPowerMetersFilled);
    w.flag(209, shared(r.facebookAccountValid));
    // Starts at element 1, so the first social counter is not among keys 210 to 216.
    for (int32_t i = 0; i < 7; ++i)
        w.counter(210 + i, shared(r.social[1 + i]));
    w.counter(221, g(GC_StarPowerUsedGuitar));
    w.counter(222, g(GC_StarPowerUsedBass));
    // Interleaves the instruments: s = 3 with i = 1 goes to key 230, and the block covers 223 to
    // 238.
    for (int32_t s = 0; s < 8; ++s)
        for (int32_t i = 0; i < 2; ++i)
            w.counter(223 + 2 * s + i, r.perInstrument[s][i]);
    menuKeys(w, p, 241, {8, 9, 10, 21, 22, 11, 7, 23, 24, 25, 6, 30, 31, 32});
}

void writeSongs(Writer& w, const SongStatistics& s)
{
    // Five stars per song is the maximum. With 40 songs that is 200, so 100 stars earned are
    // written as 50 percent; an empty song list writes 0 below.
    const int64_t maxStars = int64_t(s.songCount()) * 5;
    for (int32_t i = 0; i < 2; ++i)
    {
        if (maxStars == 0)
            w.value(10 + i, 0);
        else
            w.real(10 + i, float(s.totalHighScoreStarRank(i)) / float(maxStars) * 100.0f);
        // Each instrument has five keys, a total followed by four difficulties: 59 to 63, then 64
        // to 68.
        const int32_t played = 59 + 5 * i;
        w.counter(played, s.totalTimesPlayed(i));
        for (int32_t d = 0; d < 4; ++d)
        {
            w.counter(played + 1 + d, s.totalTimesPlayedAtDifficulty(i, d));
            w.real(89 + 4 * i + d, s.averageStarRank(i, d));
        }
        // Each instrument owns 23 keys from here: two bests, four blocks of five, and the average
        // multiplier at offset 22. That gives 101 to 123 and 124 to 146.
        const int32_t best = 101 + 23 * i;
        w.counter(best, s.highestBestScore(i));
        w.counter(best + 1, s.highestTotalStars(i));
        for (int32_t d = 0; d < 4; ++d)
        {
            // For the second instrument at difficulty 2 the block starts at 124 + 2 + 10 = 136.
            const int32_t k = best + 2 + 5 * d;
            w.counter(k, s.totalTimesPlayedAtDifficulty(i, d));
            w.counter(k + 1, s.highestScoreAtDifficulty(i, d));
            // Capped at five stars, then truncated by real(), so 4.8 is written as 4.
            w.real(k + 2, std::fmin(s.highestStarRankAtDifficulty(i, d), 5.0f));
            w.real(k + 3, s.highestAccuracyAtDifficulty(i, d));
            w.counter(k + 4, s.longestNoteStreakAtDifficulty(i, d));
        }
        w.real(best + 22, s.averageMultiplier(i));
        w.counter(217 + i, s.countCompletedSongs(i));
        w.counter(239 + i, s.totalStars(i));
    }
    w.counter(74, s.songCount());
    w.value(147, int64_t(s.totalTimesQuit(0)) + s.totalTimesQuit(1));
}

} // namespace

// Fills the table in place. A null source is skipped and its keys keep what they held before,
// which is -1 in a fresh table, so a reused table can still carry earlier values.
void gatherPlayerStatistics(const StatisticsInputs& in, StatisticsPairs& pairs)
{
    Writer w{pairs};
    if (in.ranks)
        for (int32_t i = 0; i < 2; ++i)
        {
            // Three keys per instrument: 0 to 2 for the first, 3 to 5 for the second.
            w.counter(3 * i, in.ranks->currentRankNumber(i));
            w.counter(3 * i + 1, in.ranks->experience(i));
            w.counter(3 * i + 2, in.ranks->experienceToNextRank(i));
        }
    if (in.progress)
        writeProgress(w, *in.progress);
    if (in.songs)
        writeSongs(w, *in.songs);
    if (in.challenges)
    {
        const ChallengeCounts& c = *in.challenges;
        w.percent(12, c.untieredCompleted(true), c.untiered(true));
        w.counter(97, c.untieredCompleted(false));
        // The three tiers share one denominator, the count of tiered challenges, and go to keys
        // 174 to 176.
        for (int32_t t = 0; t < 3; ++t)
            w.percent(174 + t, c.tieredAtLeast(t, true), c.tiered(true));
    }
    if (in.avatars)
    {
        const AvatarStatistics& a = *in.avatars;
        w.percent(13, a.outfitPiecesAvailable(), a.outfitPieces());
        w.percent(14, a.instrumentPiecesAvailable(), a.instrumentPiecesShown());
        w.counter(98, a.instrumentsAvailable(0));
        w.counter(99, a.instrumentsAvailable(1));
    }
    // These two are plain values in the inputs, so they are written whichever sources are present.
    w.counter(48, in.deviceModelCode);
    w.counter(49, in.contentPackCount);
}

} // namespace Vyx::Game::Progress
