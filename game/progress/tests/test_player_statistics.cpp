// The statistics snapshot: every key's value from a prepared record, the widths a peer reads,
// when the upload happens, and the values before any song on the sample content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/SongList.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/PlayerStatistics.h"
#include "game/progress/RockRanks.h"
#include "game/progress/StatisticsUpload.h"
#include "game/progress/tests/support_sample_data.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Progress;

namespace {

// The connection manager's pairs and the tasks the task manager was handed.
struct RecordingArchive : KeyArchiveService
{
    // Each switch takes away one thing an upload depends on, so a test can fail the steps one at a
    // time.
    bool managerExists = true;
    bool loggedIn = true;
    bool taskManagerExists = true;
    // The values begin at -1, which marks a key nobody has written and keeps it apart from a real
    // zero.
    StatisticsPairs held = makeStatisticsPairs();
    struct Task
    {
        std::string name;
        std::vector<KeyValuePair> pairs;
    };
    std::vector<Task> tasks;

    // Hands out the array itself and not a copy, so what the upload gathers can be checked in held
    // as well as in the queued task.
    KeyValuePair* statisticsPairs() override { return managerExists ? held.data() : nullptr; }
    bool isLoggedIn() const override { return loggedIn; }
    // Copies count pairs before returning, so a recorded task keeps its values even if the
    // caller's array is filled again. Without a task manager nothing is recorded and the refusal
    // is passed back.
    bool queueKeyValueWrite(const char* name, const KeyValuePair* pairs, int32_t count) override
    {
        if (!taskManagerExists)
            return false;
        tasks.push_back({name, std::vector<KeyValuePair>(pairs, pairs + count)});
        return true;
    }
};

// The answers vary with instrument i and, in most cases, with difficulty d, so a key filled with
// swapped arguments gets a visibly wrong number. For example, times played for instrument 1 at
// difficulty 2 is 10 + 2 + 1 = 13.
struct FakeSongs : SongStatistics
{
    int32_t songs = 3;
    int32_t songCount() const override { return songs; }
    // Three songs of five stars make 15 possible stars, so the percentages at keys 10 and 11 are
    // 700 / 15 = 46 and 400 / 15 = 26, rounded down.
    int32_t totalHighScoreStarRank(int32_t i) const override { return i == 0 ? 7 : 4; }
    int32_t totalTimesPlayed(int32_t i) const override { return 50 + i; }
    int32_t totalTimesPlayedAtDifficulty(int32_t i, int32_t d) const override { return 10 * i + d + 1; }
    int32_t totalTimesQuit(int32_t i) const override { return 3 + i; }
    int32_t totalStars(int32_t i) const override { return 30 + i; }
    int32_t countCompletedSongs(int32_t i) const override { return 2 + i; }
    // Fractions show that averages are cut off, not rounded: guitar gives 1.5, 1.75, 2.0 and 2.25,
    // uploaded from key 89 as 1, 1, 2, 2.
    float averageStarRank(int32_t i, int32_t d) const override { return 1.5f + float(i) + 0.25f * float(d); }
    float averageMultiplier(int32_t i) const override { return 2.75f + float(i); }
    int32_t highestBestScore(int32_t i) const override { return 90000 + i; }
    int32_t highestTotalStars(int32_t i) const override { return 18 + i; }
    int32_t highestScoreAtDifficulty(int32_t i, int32_t d) const override { return 1000 * (d + 1) + i; }
    // At difficulty 3 this answers 6, but the snapshot expects 5, because a gold rank is uploaded
    // as five stars.
    float highestStarRankAtDifficulty(int32_t, int32_t d) const override { return float(d + 3); }
    // Just below the next whole number, so rounding would show: guitar at difficulty 0 is 90.9 and
    // must arrive as 90, bass is 89.9 and must arrive as 89.
    float highestAccuracyAtDifficulty(int32_t i, int32_t d) const override { return 90.9f + float(d - i); }
    int32_t longestNoteStreakAtDifficulty(int32_t i, int32_t d) const override { return 100 * (d + 1) + 5 * i; }
};

struct FakeRanks : RankStatistics
{
    int32_t currentRankNumber(int32_t i) const override { return 4 + i; }
    int32_t experience(int32_t i) const override { return 1500 + i; }
    int32_t experienceToNextRank(int32_t i) const override { return 250 + i; }
};

struct FakeAvatars : AvatarStatistics
{
    int32_t outfitPiecesAvailable() const override { return 3; }
    int32_t outfitPieces() const override { return 8; }
    int32_t instrumentPiecesAvailable() const override { return 2; }
    int32_t instrumentPiecesShown() const override { return 3; }
    int32_t instrumentsAvailable(int32_t i) const override { return i == 0 ? 5 : 2; }
};

struct FakeChallenges : ChallengeCounts
{
    int32_t untiered(bool) const override { return 9; }
    // The two answers differ so that the keys reveal which count they use: key 12 is 3 * 100 / 9 =
    // 33, from all of them, while key 97 is the plain 2.
    int32_t untieredCompleted(bool all) const override { return all ? 3 : 2; }
    int32_t tiered(bool) const override { return 6; }
    // Counts fall as the tier rises, 4, 3 and 1 of 6, which gives keys 174 to 176 as 66, 50 and 16
    // percent.
    int32_t tieredAtLeast(int32_t tier, bool) const override { return tier == 0 ? 4 : tier == 1 ? 3 : 1; }
};

constexpr int64_t kFirstStart = 1'000'000;
constexpr int64_t kNow = kFirstStart + 3 * 86400 + 100; // into the fourth day

PlayerProgress::Clocks fixedClocks()
{
    return {[] { return uint64_t(1000); }, [] { return kNow; }};
}

// Every field the snapshot reads, each with a value of its own.
void prepare(ProgressRecord& r)
{
    // Each hit and seen pair becomes a percentage cut to a whole number at keys 78 to 86: 300 of
    // 400 is 75, 10 of 30 is 33 and 7 of 8 is 87. The whammied count is taken against the hold
    // notes seen, 2 of 8, giving 25.
    r.notesHit = 300, r.notesSeen = 400;
    r.tapGemsHit = 10, r.tapGemsSeen = 30;
    r.strumGemsHit = 45, r.strumGemsSeen = 60;
    r.tapChordsHit = 1, r.tapChordsSeen = 3;
    r.holdNotesHit = 7, r.holdNotesSeen = 8;
    r.holdNotesWhammied = 2;
    r.accentNotesHit = 9, r.accentNotesSeen = 10;
    r.slideNotesHit = 0, r.slideNotesSeen = 5;
    r.phrasesHit = 3, r.phrasesSeen = 4;
    // Meters used are the two counters set next, 6 + 4 = 10, against 5 filled, so key 208 is 200:
    // this percentage is not capped at 100.
    r.starPowerMetersFilled = 5;
    r.general[0] = 6, r.general[1] = 4;
    for (int32_t i = 2; i <= 8; ++i)
        r.general[i] = 19 + i; // 21 .. 27
    for (int32_t i = 9; i <= 17; ++i)
        r.general[i] = 21 + i; // 30 .. 38
    for (int32_t i = 18; i <= 28; ++i)
        r.general[i] = 22 + i; // 40 .. 50
    r.general[29] = 59;        // the body's piece index is not uploaded
    for (int32_t i = 30; i <= 39; ++i)
        r.general[i] = 30 + i; // 60 .. 69
    // The clock stands 259300 seconds after this date, which is key 171. That is the fourth day,
    // so the 4 runs set below make one run per day at key 192.
    r.general[40] = int32_t(kFirstStart);
    r.general[41] = 71, r.general[42] = 72;
    r.general[43] = int32_t(kNow - 500), r.general[44] = 1;
    // Two purchases after 90 seconds in total give the average of 45 at key 173.
    r.general[45] = 2, r.general[46] = 90;
    // These chain into percentages at keys 178 to 180: 6 of 8 is 75, 3 of 6 is 50 and 2 of 6 is
    // 33. The divisor changes after the first one.
    r.general[47] = 8, r.general[48] = 6, r.general[49] = 3, r.general[50] = 2;
    r.general[51] = 4, r.general[52] = 3, r.general[53] = 120;
    r.general[54] = 1, r.general[55] = 2, r.general[56] = 9, r.general[57] = 9;
    r.general[58] = 3, r.general[59] = 4;
    // The second value has its top bit set, so the counter holds a negative number; the upload
    // must still show 0xF0000001 and not a sign-extended value.
    r.general[60] = 0x12345678, r.general[61] = int32_t(0xF0000001u);
    // This number stands in no expected row, so a snapshot that picked up the counter by mistake
    // would fail.
    r.general[65] = 77777;
    // Not uploaded either: the social keys begin at 210 with index 1, whose value is 81.
    r.social[0] = 99;
    for (int32_t i = 1; i < 8; ++i)
        r.social[i] = 80 + i;
    // The keys run by statistic first and then by instrument. Statistic 3 for instrument 1 is 131
    // and lands on key 223 + 2 * 3 + 1 = 230.
    for (int32_t s = 0; s < 8; ++s)
        for (int32_t i = 0; i < 2; ++i)
            r.perInstrument[s][i] = 100 + 10 * s + i;
    r.viewedTutorialFromPrompt = true;
    r.pushNotificationsEnabled = false;
    r.facebookAccountValid = true;
    r.songsStartedFromQuickPlay = 11, r.songsStartedFromChallengeViewer = 12;
    r.bragCount = 17;
    // Guitar holds 1 to 4 and bass 5 to 8. The totals at keys 6 to 8 are 36, 10 and 26, and the
    // per-difficulty sums from key 15 are 6, 8, 10 and 12.
    for (int32_t d = 0; d < 4; ++d)
        r.songsCompleted[0][d] = d + 1, r.songsCompleted[1][d] = d + 5;
    // Menu m gets m + 1 seconds, so an expected value names the menu it came from: 41000 can only
    // be index 40. The 41 menus add up to 861000 ms, and with the 500000 ms of play they give the
    // 1361000 at key 51.
    for (int32_t m = 0; m < ProgressRecord::kMenuCount; ++m)
        r.menuTimes[m].total = 1000 * uint64_t(m + 1);
    r.gamePlayTime = 500000;
    r.gameRunCount = 4;
}

// Consecutive keys from `first`.
struct Row
{
    int32_t first;
    std::vector<int64_t> values;
};

// The table is built on the first call and shared afterwards. Its rows must cover the keys 0 to
// 254 exactly once, so a new key needs a value here and must not overlap its neighbour.
const std::vector<Row>& expectedSnapshot()
{
    static const std::vector<Row> rows = {
        {0, {4, 1500, 250, 5, 1501, 251}}, // ranks
        {6, {36, 10, 26, 300}},
        {10, {46, 26}}, // 7 / 15, 4 / 15 of the stars
        {12, {33, 37, 66}},
        {15, {6, 8, 10, 12}},
        {19, {11, 12}},
        {21, {1000, 2000, 3000, 4000, 5000, 6000, 13000, 14000}},
        {29, {15000, 16000, 17000, 18000, 19000, 20000, 21000}},
        {36, {29000, 27000, 30000, 28000}},
        {40, {41000, 34000}},
        {42, {35000, 36000, 37000, 38000, 39000, 40000}},
        {48, {5, 2, 4}},
        {51, {1361000, 18000, 41000, 84000, 124000, 114000, 225000, 19000}},
        {59, {50, 1, 2, 3, 4, 51, 11, 12, 13, 14}},
        {69, {21, 23, 22, 24, 25, 3, 26, 27, 17}},
        {78, {75, 33, 75, 33, 87, 25, 90, 0, 75}},
        {87, {5, 10}},
        {89, {1, 1, 2, 2, 2, 2, 3, 3}},
        {97, {2, 5, 2, 23}},
        // guitar: best score, most stars, then per difficulty played, score, rank, accuracy, streak
        {101, {90000, 18}},
        {103, {1, 1000, 3, 90, 100, 2, 2000, 4, 91, 200, 3, 3000, 5, 92, 300, 4, 4000, 5, 93, 400}},
        {123, {2}},
        {124, {90001, 19}},
        {126, {11, 1001, 3, 89, 105, 12, 2001, 4, 90, 205, 13, 3001, 5, 91, 305, 14, 4001, 5, 92, 405}},
        {146, {3, 7}},
        {148, {30, 31, 32, 33, 34, 35, 36, 37, 38}},
        {157, {4, 31, 5}},
        {160, {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50}},
        {171, {259300, 1, 45}},
        {174, {66, 50, 16}},
        {177, {6, 75, 50, 33}},
        {181, {60, 61, 62, 63, 64, 65, 66, 67, 68, 69}},
        {191, {4, 1, 75, 120, 0, 1, 2, 3, 4}},
        {200, {0x12345678, 0xF0000001, 0, 0, 0}}, // hashes zero-extended
        {205, {71, 72, 500000, 200, 1}},
        {210, {81, 82, 83, 84, 85, 86, 87}},
        {217, {2, 3, -1, -1, 6, 4}},
        {223, {100, 101, 110, 111, 120, 121, 130, 131, 140, 141, 150, 151, 160, 161, 170, 171}},
        {239, {30, 31}},
        {241, {9000, 10000, 11000, 22000, 23000, 12000, 8000, 24000, 25000, 26000, 7000, 31000, 32000, 33000}},
    };
    return rows;
}

struct Snapshot : ::testing::Test
{
    PlayerProgress progress{fixedClocks()};
    FakeSongs songs;
    FakeRanks ranks;
    FakeAvatars avatars;
    FakeChallenges challenges;
    // Declared before upload, which keeps its address: members are built in this order and
    // destroyed in reverse, so the pointer stays valid for the life of upload.
    RecordingArchive archive;
    StatsUpload upload{&archive};

    // Leaves the device model code at its default, so a code found after an upload must have come
    // from setDeviceModel. The pointers refer to members of the fixture, and the result must not
    // be kept beyond it.
    StatisticsInputs inputs()
    {
        StatisticsInputs in;
        in.progress = &progress;
        in.challenges = &challenges;
        in.songs = &songs;
        in.ranks = &ranks;
        in.avatars = &avatars;
        in.contentPackCount = 2;
        return in;
    }
    StatisticsPairs gather()
    {
        StatisticsPairs pairs = makeStatisticsPairs();
        StatisticsInputs in = inputs();
        in.deviceModelCode = 5;
        gatherPlayerStatistics(in, pairs);
        return pairs;
    }
};

} // namespace

TEST_F(Snapshot, EveryKeyFromThePreparedRecord)
{
    prepare(progress.record());
    upload.setDeviceModel("iPod2,1");
    ASSERT_TRUE(upload.gatherAndUpload(inputs()));
    ASSERT_EQ(archive.tasks.size(), 1u);
    const RecordingArchive::Task& task = archive.tasks[0];
    EXPECT_EQ(task.name, "WriteKeyValuePairsTask");
    ASSERT_EQ(task.pairs.size(), 255u);

    // Counts how often the table names a key. A gap leaves 0 and two overlapping rows give 2, so
    // the final loop checks the table itself as well as the values.
    std::vector<int> covered(255, 0);
    for (const Row& row : expectedSnapshot())
        for (size_t i = 0; i < row.values.size(); ++i)
        {
            const int32_t key = row.first + int32_t(i);
            // Stops the test before a row that runs too far can index past the 255 entries.
            ASSERT_LT(key, 255);
            ++covered[size_t(key)];
            EXPECT_EQ(task.pairs[size_t(key)].key, key);
            EXPECT_EQ(task.pairs[size_t(key)].value, row.values[i]) << "key " << key;
            EXPECT_EQ(archive.held[size_t(key)].value, row.values[i]) << "manager's pair " << key;
        }
    for (int32_t k = 0; k < 255; ++k)
        EXPECT_EQ(covered[size_t(k)], 1) << "key " << k << " in the table";
}

// What a peer reads: a 16-bit key and a signed 64-bit value of each kind.
TEST_F(Snapshot, ValueWidths)
{
    static_assert(sizeof(KeyValuePair::key) == 2 && sizeof(KeyValuePair::value) == 8);
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; whatever a case
        // changes has to be reached through the record it is given.
        void (*set)(ProgressRecord&);
        int32_t key;
        int64_t value;
    };
    // Values chosen to break under a wrong conversion. Cut to 32 bits, 5000000000 would arrive as
    // 705032704. A counter of -1 stays -1, but a hash stored as -2 must arrive as 4294967294. The
    // cases with no runs, meters or mail put a zero in a divisor and expect 0.
    const Case cases[] = {
        {"time past 32 bits", [](ProgressRecord& r) { r.gamePlayTime = 5'000'000'000ull; }, 207, 5'000'000'000},
        {"menu time past 32 bits", [](ProgressRecord& r) { r.menuTimes[40].total = 1ull << 33; }, 40, int64_t(1) << 33},
        {"negative counter sign-extended", [](ProgressRecord& r) { r.general[54] = -1; }, 196, -1},
        {"unset piece index", [](ProgressRecord& r) { r.general[35] = -1; }, 186, -1},
        {"hash with the top bit", [](ProgressRecord& r) { r.general[64] = -2; }, 204, 0xFFFFFFFE},
        {"no meters filled", [](ProgressRecord& r) { r.general[0] = 3, r.starPowerMetersFilled = 0; }, 208, 0},
        {"no runs", [](ProgressRecord& r) { r.gameRunCount = 0, r.general[52] = 2; }, 193, 0},
        {"no runs, seconds per run", [](ProgressRecord& r) { r.gameRunCount = 0, r.menuTimes[2].total = 9000; }, 157, 0},
        {"no mail read", [](ProgressRecord& r) { r.general[48] = 0, r.general[49] = 4; }, 179, 0},
        {"flag", [](ProgressRecord& r) { r.pushNotificationsEnabled = true; }, 195, 1},
    };
    for (const Case& c : cases)
    {
        // A fresh record for every case keeps one case's edge value from feeding the sums or
        // percentages of the next.
        PlayerProgress fresh{fixedClocks()};
        c.set(fresh.record());
        StatisticsPairs pairs = makeStatisticsPairs();
        // Only progress is given; the other sources stay unset, so the value under test can come
        // from the record alone.
        StatisticsInputs in;
        in.progress = &fresh;
        gatherPlayerStatistics(in, pairs);
        EXPECT_EQ(pairs[size_t(c.key)].value, c.value) << c.what;
    }
}

TEST_F(Snapshot, NothingHappensUnlessLoggedIn)
{
    struct Case
    {
        const char* what;
        bool manager, loggedIn, taskManager;
        bool queued;
    };
    const Case cases[] = {
        {"logged in", true, true, true, true},
        {"not logged in", true, false, true, false},
        {"no connection manager", false, true, true, false},
        {"no task manager", true, true, false, false},
    };
    for (const Case& c : cases)
    {
        RecordingArchive a;
        a.managerExists = c.manager, a.loggedIn = c.loggedIn, a.taskManagerExists = c.taskManager;
        StatsUpload u{&a};
        EXPECT_EQ(u.gatherAndUpload(inputs()), c.queued) << c.what;
        EXPECT_EQ(a.tasks.size(), c.queued ? 1u : 0u) << c.what;
        // Key 6 would become 0 in a gather from this empty record, so a remaining -1 shows that
        // the login check comes before the pairs are written.
        if (!c.loggedIn)
        {
            EXPECT_EQ(a.held[6].value, -1) << c.what << ": the pairs are untouched";
        }
    }
    // An archive object that offers nothing and an upload with no archive at all both answer
    // false, so callers need no check of their own.
    NullKeyArchiveService none;
    StatsUpload nullUpload{&none};
    EXPECT_FALSE(nullUpload.gatherAndUpload(inputs()));
    EXPECT_FALSE(StatsUpload{}.gatherAndUpload(inputs()));
}

TEST_F(Snapshot, EachUploadIsAFreshSnapshot)
{
    // Stale values are planted in two keys that this upload does not write. They must return to
    // -1, which requires a reset before the gathering; otherwise numbers from an earlier upload
    // would be sent again as current ones.
    archive.held[219].value = 5;
    archive.held[0].value = 12;
    StatisticsInputs in = inputs();
    in.ranks = nullptr; // no rank manager: its keys are not written
    ASSERT_TRUE(upload.gatherAndUpload(in));
    EXPECT_EQ(archive.held[219].value, -1);
    EXPECT_EQ(archive.held[0].value, -1);
    EXPECT_EQ(archive.tasks[0].pairs[219].value, -1);
}

TEST_F(Snapshot, MissingSourcesLeaveTheirKeys)
{
    StatisticsPairs pairs = makeStatisticsPairs();
    StatisticsInputs in;
    in.progress = &progress;
    gatherPlayerStatistics(in, pairs);
    // These keys draw on challenges, songs, ranks or avatars. They stay at -1, so a reader can
    // tell an absent source from a true count of zero.
    for (int32_t key : {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 74, 97, 98, 99, 123, 146, 174, 217, 239, 240})
        EXPECT_EQ(pairs[size_t(key)].value, -1) << "key " << key;
    // With no model set, the code is 7, the same one that an unrecognised model gets.
    EXPECT_EQ(pairs[48].value, 7);
    // Progress is present, so its keys are written even when the count is zero.
    EXPECT_EQ(pairs[6].value, 0);
}

// The match is exact: a lower-case letter or a trailing space falls through to 7, as do an empty
// and a null model. Code 7 is therefore shared by listed newer models and anything unknown, and
// cannot be turned back into a name.
TEST(DeviceModel, Codes)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"iPhone1,1", 1}, {"iPhone1,2", 2}, {"iPhone2,1", 3}, {"iPod1,1", 4}, {"iPod2,1", 5}, {"iPod3,1", 6},
        {"iPhone3,1", 7}, {"iPod4,1", 7},   {"iphone1,1", 7}, {"iPhone1,1 ", 7}, {"", 7}, {nullptr, 7},
    };
    for (auto [model, code] : cases)
    {
        EXPECT_EQ(deviceModelCode(model), code) << (model ? model : "(none)");
        StatsUpload u;
        u.setDeviceModel(model);
        EXPECT_EQ(u.deviceModel(), code);
    }
}

constexpr int32_t kSampleSongs = 3;

// A first run on the sample content: the song list's records and challenges as loaded.
struct FirstRun : ProgressTest::SampleDataFixture
{
    void TearDown() override
    {
        // The song list is a singleton whose records the tests write into. Destroying it here
        // keeps the scores of one test out of the next, which would otherwise find songs already
        // played.
        Data::SongList::destroyInstance();
        ProgressTest::SampleDataFixture::TearDown();
    }
};

TEST_F(FirstRun, KeysBeforeAnySong)
{
    PlayerProgress progress{fixedClocks()};
    // The challenges are loaded before the upload so that keys 12 and 97 have something to count
    // and report 0.
    ASSERT_GE(progress.loadChallengeFile(), 1);
    Data::SongList* list = Data::SongList::getInstance();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->getSongCount(), 1);
    RecordingArchive archive;
    StatsUpload upload{&archive};
    upload.setDeviceModel("Linux x86_64");
    ASSERT_TRUE(upload.gatherAndUpload(StatsUpload::GameSources{&progress}));
    const std::vector<KeyValuePair>& pairs = archive.tasks.at(0).pairs;
    // Nothing has been seen or played, so the percentages and averages have zero divisors and must
    // come out as 0.
    for (int32_t key : {10, 11, 78, 79, 80, 81, 82, 83, 84, 85, 86, 123, 146})
        EXPECT_EQ(pairs[size_t(key)].value, 0) << "key " << key;
    // No source fills these two keys, and they keep the -1 even when everything else is present.
    for (int32_t key : {219, 220})
        EXPECT_EQ(pairs[size_t(key)].value, -1) << "key " << key;
    EXPECT_EQ(pairs[48].value, 7);
    EXPECT_EQ(pairs[49].value, 0); // the null content-pack manager
    EXPECT_EQ(pairs[74].value, list->getSongCount());
    EXPECT_EQ(pairs[12].value, 0);
    EXPECT_EQ(pairs[97].value, 0);
    progress.unloadChallengeFile();
}

// Without ranks named by the caller, the world's rock-rank manager answers keys 0 to 5.
TEST_F(FirstRun, RankKeysFromTheRockRankManager)
{
    PlayerProgress progress{fixedClocks()};
    RockRankManager& ranks = RockRankManager::getInstance();
    // The figures below depend on this three-rank table; with another one the expected distances
    // would mean nothing.
    ASSERT_EQ(ranks.getRankCount(0), 3);
    ranks.setExperience(0, 2500); // the second rank, 8000 for the third
    ranks.setExperience(1, 9000); // the last rank
    RecordingArchive archive;
    StatsUpload upload{&archive};
    ASSERT_TRUE(upload.gatherAndUpload(StatsUpload::GameSources{&progress}));
    const std::vector<KeyValuePair>& pairs = archive.tasks.at(0).pairs;
    // Rank numbers count from 1. The first player is 8000 - 2500 = 5500 short of the third rank,
    // while the last rank has nothing above it and reports 0.
    const std::pair<int32_t, int64_t> expected[] = {{0, 2}, {1, 2500}, {2, 5500}, {3, 3}, {4, 9000}, {5, 0}};
    for (auto [key, value] : expected)
        EXPECT_EQ(pairs[size_t(key)].value, value) << "key " << key;
    // Drops the experience set above, which would otherwise stay in the singleton for later tests.
    RockRankManager::destroyInstance();
}

// The song list's records after a few songs: the sums, maxima and averages of the keys.
TEST_F(FirstRun, SongRecordsAfterPlay)
{
    PlayerProgress progress{fixedClocks()};
    Data::SongList* list = Data::SongList::getInstance();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getSongCount(), kSampleSongs);
    struct Played
    {
        int32_t song, instrument, difficulty;
        int8_t starRank, accuracy;
        int16_t streak;
        int32_t score, completed, quit, played;
        // A sum over the completed plays, not an average: 5.0 over 2 completions stands for 2.5.
        float multiplierTotal;
    };
    const Played played[] = {
        {0, 0, 3, 6, 97, 250, 123456, 2, 1, 3, 5.0f}, // gold stars on Expert
        {1, 0, 0, 3, 80, 40, 5000, 1, 0, 1, 1.5f},
        {1, 1, 1, 4, 70, 30, 7000, 1, 1, 2, 2.0f},
    };
    for (const Played& p : played)
    {
        // Records are kept per song, instrument and difficulty, so the rows for song 1 on guitar
        // and on bass do not touch each other.
        Data::PersistentData* d = list->getSong(p.song)->getPersistentData(p.instrument, p.difficulty);
        ASSERT_NE(d, nullptr);
        d->_starRank = p.starRank, d->_accuracy = p.accuracy, d->_noteStreak = p.streak, d->_score = p.score;
        d->_timesCompleted = p.completed, d->_timesQuit = p.quit, d->_timesPlayed = p.played;
        d->_totalAverageMultiplierValue = p.multiplierTotal;
        // The high score entry holds a rank of its own per instrument, apart from the difficulty
        // records, so both are set to keep the two sources in agreement.
        list->getSong(p.song)->getHighScore(p.instrument)->_starRank = p.starRank;
    }
    RecordingArchive archive;
    StatsUpload upload{&archive};
    ASSERT_TRUE(upload.gatherAndUpload(StatsUpload::GameSources{&progress}));
    const std::vector<KeyValuePair>& pairs = archive.tasks.at(0).pairs;
    // Sums cross songs within one instrument: guitar was played 3 + 1 = 4 times. Key 92 turns the
    // gold rank 6 into 5, and key 147 adds the quits of both instruments, 1 + 1 = 2. Difficulties
    // nobody played stay at 0, as keys 61 and 62 show.
    const std::pair<int32_t, int64_t> expected[] = {
        {10, (5 + 3) * 100 / (kSampleSongs * 5)}, // gold counts as 5
        {11, 4 * 100 / (kSampleSongs * 5)},
        {59, 4}, {60, 1}, {61, 0}, {62, 0}, {63, 3}, {64, 2}, {65, 0}, {66, 2},
        {89, 3}, {92, 5}, {94, 4}, {101, 123456}, {102, 5},
        {103, 1}, {104, 5000}, {105, 3}, {106, 80}, {107, 40},
        {118, 3}, {119, 123456}, {120, 5}, {121, 97}, {122, 250},
        {123, 2}, // (2.5 + 1.5) over the two songs completed on guitar
        {124, 7000}, {125, 4}, {146, 2}, {147, 2}, {217, 2}, {218, 1}, {239, 8}, {240, 4},
    };
    for (auto [key, value] : expected)
        EXPECT_EQ(pairs[size_t(key)].value, value) << "key " << key;
}
