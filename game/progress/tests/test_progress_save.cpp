// The profile's mirror in the save store, the restore order and the start of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "game/progress/ChallengeQueries.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/tests/support_challenges.h"

using namespace ProgressTest;
using Vyx::Game::SaveBridge;
using Vyx::Game::SavedProgress;

namespace {

// Keeps what it is given and answers it back; logs each call.
struct RecordingSaves : SaveBridge
{
    void requestSongCompletedSave() override { log.push_back("song"); }
    void requestQuitSave() override { log.push_back("quit"); }
    void readSaveStore() override { log.push_back("read store"); }
    void writeProgress(const SavedProgress& p) override
    {
        log.push_back("write");
        // Keeps a full copy, so later changes to the caller's object do not alter what a following
        // read returns.
        stored = p;
        has = true;
    }
    // Fills p even when nothing was ever written; only the return value tells the caller whether
    // there is a profile to apply.
    bool readProgress(SavedProgress& p) override
    {
        log.push_back("read");
        p = stored;
        return has;
    }
    void saveUserSpentTime() override { log.push_back("time"); }
    SavedProgress stored;
    bool has = false;
    std::vector<std::string> log;
};

// An attribute is identified by entity and name together. The result points into p.attributes, so
// it holds only until that vector is changed; null means the attribute was not written.
const SavedProgress::Attribute* find(const SavedProgress& p, const char* entity, const char* name)
{
    for (const auto& a : p.attributes)
        if (a.entity == entity && a.name == name)
            return &a;
    return nullptr;
}

// The date is read through the pointer at each call, so a test moves time by assigning to its own
// variable, which must outlive the progress object.
PlayerProgress::Clocks fixedClocks(int64_t* date)
{
    return {[] { return uint64_t(1); }, [date] { return *date; }};
}

// Ties stored names to record fields. The save data is found again by these strings, so renaming
// one or pointing it at another field would lose or mix up existing progress. The values run from
// 11 to 30 without repeats, so a crossed pair shows which field was taken.
TEST(ProgressSave, AttributesNameTheirFields)
{
    PlayerProgress p;
    ProgressRecord& r = p.record();
    struct Case
    {
        const char* entity;
        const char* name;
        void* field;
        int64_t value;
    };
    const Case cases[] = {
        {"PlayerStats", "totalNotesHit", &r.notesHit, 11},
        {"PlayerStats", "totalStarPowerSequenceHit", &r.phrasesHit, 12},
        {"PlayerStats", "totalStarPowerMetersUsedBass", &r.general[1], 13},
        {"PlayerStats", "totalChallengesStartedFromDuroRuredo", &r.general[7], 14},
        {"PlayerStats", "totalTimesItunesWasSelected", &r.general[12], 15},
        {"PlayerStats", "totalTimesSelectingAvatarBody", &r.general[18], 16},
        {"PlayerStats", "totalTimesSelectingAvatarFeet", &r.general[28], 17},
        {"PlayerStats", "avatarPieceSelectedIndexInstrument", &r.general[30], 18},
        {"PlayerStats", "avatarPieceSelectedIndexFeet", &r.general[39], 19},
        {"PlayerStats", "startDateAsIntervalSince1970", &r.general[40], 20},
        {"PlayerStats", "totalTimeBeforeMakingPurchaseForAverageTimeStat", &r.general[46], 21},
        {"PlayerStats", "timeBeforeFirstSongPlay", &r.general[53], 22},
        {"PlayerStats", "currentAppMinorVersion", &r.general[59], 23},
        {"PlayerStats", "deviceIdFive", &r.general[64], 24},
        {"PlayerStats", "totalTimesVisitedPhotobooth", &r.social[0], 25},
        {"PlayerStats2", "facebookMessageCount", &r.social[7], 26},
        {"PlayerStats2", "totalNotesHitGuitar", &r.perInstrument[0][0], 27},
        {"PlayerStats2", "totalHoldNotesWhammiedBass", &r.perInstrument[7][1], 28},
        {"PlayerStats", "numSongsStartedFromChallengeViewer", &r.songsStartedFromChallengeViewer, 29},
        {"PlayerStats", "gameRunCount", &r.gameRunCount, 30},
    };
    for (const Case& c : cases)
    {
        // The fields listed are 32 bits wide, so exactly four bytes are copied; copying the 64-bit
        // value would overwrite the neighbouring field.
        int32_t v = int32_t(c.value);
        std::memcpy(c.field, &v, sizeof v);
    }
    // Needs 33 bits: a save through a 32-bit value would leave 0x23456789.
    r.gamePlayTime = 0x123456789ull;
    r.popularArtistTimeStamp = -5;
    r.focusModeNoticeSeen = true;
    SavedProgress out;
    p.writeSaved(out);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SavedProgress::Attribute* a = find(out, c.entity, c.name);
        // Ends the test here if the name is missing, before the pointer is used.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->value, c.value);
    }
    EXPECT_EQ(find(out, "PlayerStats", "gamePlayTime")->value, 0x123456789ll);
    EXPECT_EQ(find(out, "PlayerStats2", "popularArtistTimeStamp")->value, -5);
    EXPECT_EQ(find(out, "PlayerStats2", "hasSeenFocusModeNotification")->value, 1);
    // The one-run fields are not saved.
    for (const char* name : {"avatarPieceSelectedIndexBody", "longestStreak", "pointsTotal", "highestMultiplier"})
        EXPECT_EQ(find(out, "PlayerStats", name), nullptr) << name;
    // Every attribute once per entity.
    std::set<std::string> names;
    // The set refuses a second insert of the same text. The entity is part of the text because
    // only the pair has to be unique.
    for (const auto& a : out.attributes)
        EXPECT_TRUE(names.insert(a.entity + "." + a.name).second) << a.name;
    // Two instruments by four difficulties, and one row per menu. Rows are written even though
    // their counts are zero here.
    EXPECT_EQ(out.songCounts.size(), 8u);
    EXPECT_EQ(out.menuTimes.size(), 41u);
}

TEST(ProgressSave, TheRecordComesBackThroughTheBridge)
{
    PlayerProgress a;
    int32_t n = 1;
    // Walks the field list itself, so a field added there is covered without touching this test.
    // The running number gives the integers distinct values, while flags take its parity: 1 sets
    // true, 2 sets false.
    for (const SaveField& f : PlayerProgress::saveFields())
    {
        auto* at = reinterpret_cast<unsigned char*>(&a.record()) + f.offset;
        if (f.width == SaveField::Bool)
            *reinterpret_cast<bool*>(at) = (n++ % 2) != 0;
        else if (f.width == SaveField::Int32)
            std::memcpy(at, &n, sizeof n), ++n;
        else
        {
            // Shifted above the low 32 bits, which stay zero, so a field restored through a 32-bit
            // value would come back as 0 and fail the comparison.
            int64_t v = int64_t(n++) << 33;
            std::memcpy(at, &v, sizeof v);
        }
    }
    // The last valid place of each table, where a loop ending one too early would leave a zero.
    a.record().songsCompleted[1][3] = 9;
    a.record().menuTimes[40].total = 77;
    a.record().longestStreak = 50; // not saved
    a.addPromoUrl("http://promo/1");
    RecordingSaves saves;
    a.saveTo(saves);

    PlayerProgress b;
    EXPECT_TRUE(b.restoreFrom(saves));
    // Saving makes one write and restoring one read; neither asks for the store to be loaded or
    // for another save.
    EXPECT_EQ(saves.log, (std::vector<std::string>{"write", "read"}));
    for (const SaveField& f : PlayerProgress::saveFields())
    {
        // Compares only the bytes that belong to the field, since a wider comparison would run
        // into its neighbour.
        size_t size = f.width == SaveField::Bool ? 1 : f.width == SaveField::Int32 ? 4 : 8;
        EXPECT_EQ(std::memcmp(reinterpret_cast<unsigned char*>(&a.record()) + f.offset,
                              reinterpret_cast<unsigned char*>(&b.record()) + f.offset, size),
                  0)
            << f.attribute;
    }
    EXPECT_EQ(b.record().songsCompleted[1][3], 9);
    EXPECT_EQ(b.record().menuTimes[40].total, 77u);
    EXPECT_EQ(b.record().longestStreak, 0);
    EXPECT_FALSE(b.isPromoUrlUnseen("http://promo/1"));

    // Rows naming no place of the record are dropped; a store with no profile changes nothing.
    SavedProgress odd;
    // Valid instruments are 0 and 1 and valid difficulties 0 to 3, so each row is out by one in a
    // single index. Menu rows are limited to 0 to 40 in the same way. Applied unchecked, such a
    // row would write outside its table.
    odd.songCounts = {{2, 0, 5}, {0, 4, 5}, {-1, 0, 5}};
    odd.menuTimes = {{41, 5}, {-1, 5}};
    PlayerProgress c;
    c.readSaved(odd);
    EXPECT_EQ(c.getSongsCompleted(), 0);
    EXPECT_EQ(c.getTotalMenuTimeMs(), 0u);
    RecordingSaves empty;
    EXPECT_FALSE(c.restoreFrom(empty));
}

// The store keeps each count as a 32-bit value: the sums of counts near the type's ends stay
// at them (they were summed in 32 bits: two of INT32_MAX gave a negative number of songs).
TEST(ProgressSave, SongCountSumsStayAtTheIntegerEnds)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
    // Each case goes in through readSaved, the way the store delivers counts. Adding 1 to the top
    // stays at the top, where 32-bit addition would turn negative. Top plus bottom is exactly -1,
    // so a sum that fits the range is returned unchanged.
    struct Case
    {
        const char* what;
        int32_t count[2][4];
        int32_t total, guitar, bass, easy;
    } const cases[] = {
        {"small", {{1, 2, 3, 4}, {5, 6, 7, 8}}, 36, 10, 26, 6},
        {"all at the top", {{kMax, kMax, kMax, kMax}, {kMax, kMax, kMax, kMax}}, kMax, kMax, kMax, kMax},
        {"two at the top", {{kMax, 0, 0, 0}, {1, 0, 0, 0}}, kMax, kMax, 1, kMax},
        {"top and bottom", {{kMax, 0, 0, 0}, {kMin, 0, 0, 0}}, -1, kMax, kMin, -1},
        {"all at the bottom", {{kMin, kMin, kMin, kMin}, {kMin, kMin, kMin, kMin}}, kMin, kMin, kMin, kMin},
    };
    for (const Case& c : cases)
    {
        SavedProgress saved;
        // The last expected column adds difficulty 0 over both instruments: 1 + 5 = 6 in the small
        // case.
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t d = 0; d < 4; ++d)
                saved.songCounts.push_back({i, d, c.count[i][d]});
        PlayerProgress p;
        p.readSaved(saved);
        EXPECT_EQ(p.getSongsCompleted(), c.total) << c.what;
        EXPECT_EQ(p.getSongsCompletedOnInstrument(0), c.guitar) << c.what;
        EXPECT_EQ(p.getSongsCompletedOnInstrument(1), c.bass) << c.what;
        EXPECT_EQ(p.getSongsCompletedOnDifficulty(0), c.easy) << c.what;
    }
}

// Adds nothing to Trees; it gives the restore tests a suite of their own while keeping the
// builders for challenges.
struct Restore : Trees
{
};

// Restoring has a fixed order because later steps read what earlier ones produce: states first,
// then the completion counts, then the reward flags and last the experience of each instrument.
TEST_F(Restore, StatesApplyOnlyAtTheirLengthThenCompletionsThenRewardsThenExperience)
{
    PlayerProgress p;
    auto make = [&](const char* key)
    {
        ChallengeDesc* c = challenge(list<ChallengeComponentListAndAsync>({counter<ChallengeComponentPointCounter>(10), [&] {
                                         // The lambda is called on the spot, so the instrument is
                                         // set before the leaf goes into the list.
                                         auto* i = leaf<ChallengeComponentInstrument>();
                                         i->_instrument = INSTRUMENT_Guitar;
                                         return i;
                                     }()}));
        // The name has to be set before saving, since it is the key under which the state is
        // stored and found again.
        c->_name.setFromText(key);
        ChallengeTree::attach(c);
        return c;
    };
    ChallengeDesc* right = make("Test.right");
    ChallengeDesc* wrong = make("Test.wrong");
    p.tracker().loadChallenges({right, wrong});
    // A completed state, saved, then the challenges reset.
    for (ChallengeDesc* c : {right, wrong})
        for (int32_t i = 0; i < 2; ++i)
            static_cast<ChallengeComponentListBase*>(c->_component)->getChild(i)->_completed = true;
    SavedProgress saved;
    p.writeSaved(saved);
    ASSERT_EQ(saved.challengeStates.size(), 2u);
    // Clears the completion just saved, so anything complete after the restore came from the
    // stored bytes.
    p.tracker().resetAllChallenges();
    // One extra byte makes the length differ from what the challenge expects. Its state is then
    // refused whole, and the challenge stays as the reset left it.
    for (auto& s : saved.challengeStates)
        if (s.challenge == "Test.wrong")
            s.bytes.push_back(0); // one byte too many: not applied
    // No loaded challenge has this name, so the entry is passed over without disturbing the
    // others.
    saved.challengeStates.push_back({"Test.unknown", {1, 2, 3}});
    saved.attributes.push_back({"PlayerStats", "guitarSkill", 1200});
    saved.attributes.push_back({"PlayerStats", "bassSkill", 300});

    std::vector<std::string> order;
    RestoreSteps steps;
    // Records how many guitar challenges count as completed at the moment of the call. A 1 here
    // proves that the states were applied and counted before the rewards were handled; run too
    // early, it would log 0.
    steps.restoreRewardFlags = [&]
    { order.push_back("rewards after " + std::to_string(p.tracker().getCompletedInstrumentChallengeCount(0))); };
    steps.setExperience = [&](int32_t i, int32_t xp) { order.push_back("xp " + std::to_string(i) + " " + std::to_string(xp)); };
    p.restore(saved, steps);
    EXPECT_TRUE(Query::isComplete(right));
    EXPECT_FALSE(Query::isComplete(wrong));
    EXPECT_EQ(order, (std::vector<std::string>{"rewards after 1", "xp 0 1200", "xp 1 300"}));
    p.tracker().unloadChallenges();
}

// Saved states go by challenge name: a state stored twice (damaged or made-up save data)
// counts its challenge once, and two challenges sharing a name each get back their own
// state, in the order they were saved; the shared name is reported at load.
TEST_F(Restore, EachChallengeTakesOneStateAndCountsOnce)
{
    PlayerProgress p;
    auto guitar = [&](const char* key)
    {
        auto* instrument = leaf<ChallengeComponentInstrument>();
        instrument->_instrument = INSTRUMENT_Guitar;
        ChallengeDesc* c = challenge(
            list<ChallengeComponentListAndAsync>({counter<ChallengeComponentPointCounter>(10), instrument}));
        c->_name.setFromText(key);
        ChallengeTree::attach(c);
        return c;
    };
    ChallengeDesc* once = guitar("Test.once");
    // The two twins share a name, so only their order of loading can tell their states apart.
    ChallengeDesc* first = guitar("Test.twin");
    ChallengeDesc* second = guitar("Test.twin");
    auto logged = [&](const std::string& text)
    {
        return std::count_if(log.begin(), log.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    // Lines logged while the challenges were built are dropped, so the count of one below refers
    // to the load alone.
    log.clear();
    p.tracker().loadChallenges({once, first, second});
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(logged("2 challenges are named 'Test.twin'"), 1);
    auto points = [](ChallengeDesc* c)
    {
        // Relies on the order used when the list was built: child 0 is the point counter and child
        // 1 the instrument check.
        return static_cast<ChallengeComponentPointCounter*>(
            static_cast<ChallengeComponentListBase*>(c->_component)->getChild(0));
    };
    auto complete = [&](ChallengeDesc* c)
    {
        points(c)->_completed = true;
        static_cast<ChallengeComponentListBase*>(c->_component)->getChild(1)->_completed = true;
    };
    // The twins get different states, 4 points against completed, so handing them back in the
    // wrong order would fail on both.
    complete(once);
    points(first)->_numPoints = 4;
    complete(second);
    SavedProgress saved;
    p.writeSaved(saved);
    ASSERT_EQ(saved.challengeStates.size(), 3u);
    // States are saved in load order, so index 0 belongs to "Test.once". The copy sits at the end,
    // after its only challenge has already taken a state.
    saved.challengeStates.push_back(saved.challengeStates[0]); // "Test.once" stored twice
    p.tracker().resetAllChallenges();
    log.clear();
    p.restore(saved, {});
    EXPECT_TRUE(Query::isComplete(once));
    EXPECT_FALSE(Query::isComplete(first));
    EXPECT_EQ(points(first)->_numPoints, 4);
    EXPECT_TRUE(Query::isComplete(second));
    // These are "Test.once" and the second twin. Counting the duplicate as well would make 3.
    EXPECT_EQ(p.tracker().getCompletedInstrumentChallengeCount(0), 2);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(logged("saved progress of 'Test.once': more states than the 1 challenge(s) of that name"), 1);
    p.tracker().unloadChallenges();
}

// The cases build on each other: one progress object lives through all three runs, so the expected
// counts are running totals. Pushes go 1, 1, 2 and headphones 0, 1, 2.
TEST(RunStart, TheMainMenusBookkeeping)
{
    int64_t date = 1000;
    PlayerProgress p(fixedClocks(&date));
    RecordingSaves saves;
    struct Case
    {
        RunStart run;
        int64_t date;
        int32_t runs, push, headphones, firstMajor, currentMajor;
        int32_t devices; // device id slots in use
    };
    const Case cases[] = {
        {{true, false, true, 1, 2, 0x111}, 1000, 1, 1, 0, 1, 1, 1},
        {{false, true, false, 1, 3, 0x111}, 5000, 2, 1, 1, 1, 1, 1}, // the same device again
        {{true, true, true, 2, 0, 0x222}, 9000, 3, 2, 2, 1, 2, 2},
    };
    for (const Case& c : cases)
    {
        date = c.date;
        // The record outlives the simulated run, so the start mark of the previous one must be
        // cleared by hand.
        p.record().general[GC_RunStart] = 0; // a fresh run of the program
        p.startRun(c.run, &saves);
        EXPECT_EQ(p.record().gameRunCount, c.runs);
        EXPECT_EQ(p.readCounter(GC_FirstStartDate), 1000); // set by the first run only
        EXPECT_EQ(p.readCounter(GC_RunStart), c.date);
        EXPECT_EQ(p.readCounter(GC_StartedFromPush), c.push);
        EXPECT_EQ(p.readCounter(GC_PlayedWithHeadphones), c.headphones);
        EXPECT_EQ(p.record().pushNotificationsEnabled, c.run.pushNotificationsEnabled);
        // The first version keeps the 1 of the first run even when the third run reports major
        // version 2, while the current version follows.
        EXPECT_EQ(p.readCounter(GC_FirstVersionMajor), c.firstMajor);
        EXPECT_EQ(p.readCounter(GC_CurrentVersionMajor), c.currentMajor);
        // Counts the slots that are not zero. Running twice on 0x111 fills one slot, and 0x222
        // takes the second.
        int32_t used = 0;
        for (int32_t i = GC_DeviceIdFirst; i <= GC_DeviceIdLast; ++i)
            used += p.readCounter(i) != 0;
        EXPECT_EQ(used, c.devices);
    }
    // Each start stores the time spent once and requests no other save.
    EXPECT_EQ(saves.log, (std::vector<std::string>{"time", "time", "time"}));
}

} // namespace

namespace {
// The save store's key of a challenge is its name handle's text, whatever its length.
TEST_F(Restore, ChallengeKeysAreTheWholeNameText)
{
    ChallengeDesc* c = challenge(counter<ChallengeComponentPointCounter>(10));
    EXPECT_EQ(PlayerProgress::challengeKey(c), ""); // no name: not saved
    std::string tail;
    // The name grows by one letter per round, giving texts of 6 to 94 characters, so a key cut at
    // a fixed length within that range would fail at the first longer name. The letter changes
    // with the length, starting at b, so the lost or repeated part shows in the output.
    for (int32_t length = 1; length < 90; ++length)
    {
        tail += char('a' + length % 26);
        const std::string text = "Test." + tail;
        c->_name.setFromText(text.c_str());
        EXPECT_EQ(PlayerProgress::challengeKey(c), text);
    }
}
} // namespace
