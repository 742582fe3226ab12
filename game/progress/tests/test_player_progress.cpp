/*
 * Feeds a player-progress object game messages and direct setter calls, then compares its
 * counters, times and flags with worked values. The fixture owns two hand-moved clocks, so elapsed
 * time is exactly what a test adds between two calls. Song tests set the instrument and
 * difficulty, start the song on the tracker and only then send the result message, because a
 * completed song is counted under the current play. Results are read through the getters or
 * through a live reference to the record, which shows later changes without being fetched again.
 */
#include "support_challenges.h"

#include <limits>

#include "game/core/ModeManager.h"
#include "game/progress/ChallengeQueries.h"
#include "game/progress/PlayerProgress.h"

using namespace ProgressTest;
using Vyx::Game::ObjectMessage;

namespace {
struct Progress : Trees
{
    uint64_t nowMs = 1000;
    int64_t wall = 1'700'000'000;
    // The lambdas capture this and read the members when called, so a later change to nowMs or
    // wall is seen at once. The fixture must therefore outlive the PlayerProgress holding these
    // clocks.
    PlayerProgress::Clocks clocks()
    {
        return {[this] { return nowMs; }, [this] { return wall; }};
    }
    Beat* note(uint16_t flags, uint8_t gems, uint16_t hold = 0)
    {
        Beat* b = make<Beat>();
        b->mFlags = flags, b->mGems = gems, b->mHoldLength = hold;
        return b;
    }
};
} // namespace

// Subtype 0 reports a note as seen, while 1 and 2 report it as hit, so the six messages make three
// seen and three hit. Seen and hit carry separate Beat objects, so the kinds have to come from the
// content of each note, not from matching pointers.
TEST_F(Progress, NoteMessagesCountByKind)
{
    PlayerProgress p(clocks());
    p.setPlay({1, 2}); // bass
    const uint16_t strum = STRUM_left, phraseStart = 1, phraseEnd = 2, slide = 1 << 6;
    struct Msg { int32_t subtype; Beat* note; } msgs[] = {
        {0, note(strum, 1)},        {1, note(strum, 1)},         // a strum
        {0, note(phraseStart, 3)},  {2, note(phraseEnd | slide, 3, 200)}, // a tap chord, hammered on, a hold
        {0, note(0, 0x11)},         {1, note(0, 0x11)},          // an accent
    };
    for (const Msg& m : msgs)
        p.receive(ObjectMessage(11, m.subtype, m.note));
    const ProgressRecord& r = p.record();
    // The rows copy the counters when the table is built, so it must follow the messages. The
    // phrase row packs two counts into one number: 1 seen * 10 + 1 hit = 11.
    struct Expect { const char* what; int32_t got, want; } expects[] = {
        {"seen", r.notesSeen, 3},          {"hit", r.notesHit, 3},
        {"strum seen", r.strumGemsSeen, 1}, {"strum hit", r.strumGemsHit, 1},
        {"tap seen", r.tapGemsSeen, 1},    {"chords hit", r.tapChordsHit, 1},
        {"accent hit", r.accentNotesHit, 1}, {"slide hit", r.slideNotesHit, 1},
        {"hold hit", r.holdNotesHit, 1},   {"phrases", r.phrasesSeen * 10 + r.phrasesHit, 11},
        {"bass notes", r.perInstrument[PI_NotesHit][1], 3}, {"guitar notes", r.perInstrument[PI_NotesHit][0], 0},
    };
    for (const Expect& e : expects)
        EXPECT_EQ(e.got, e.want) << e.what;
}

TEST_F(Progress, MenuAndPlayTimes)
{
    PlayerProgress p(clocks());
    Vyx::Game::ModeLoadRequest song, menu;
    menu.modeType = 1;
    // Measured from a start time of zero, this leave would add 1000 ms, the clock's first value.
    p.receive(ObjectMessage(0, 11, reinterpret_cast<void*>(intptr_t(6)))); // left without entering
    EXPECT_EQ(p.getStoreScreensTimeMs(), 0u);
    p.receive(ObjectMessage::withNumber(0, 10, 6));
    nowMs += 250;
    p.receive(ObjectMessage::withNumber(0, 11, 6));
    p.receive(ObjectMessage::withNumber(0, 10, 99)); // not a recorded screen
    EXPECT_EQ(p.getStoreScreensTimeMs(), 250u);
    EXPECT_EQ(p.getTotalMenuTimeMs(), 250u);
    // Play time runs from the song's load to the menu's load, 91250 - 1250 = 90000 ms; the menu
    // time before it is not included.
    p.receive(ObjectMessage(0, 1, &song));
    nowMs += 90'000;
    p.receive(ObjectMessage(0, 1, &menu));
    p.receive(ObjectMessage(0, 2)); // nothing running: adds nothing
    EXPECT_EQ(p.getTotalGamePlayTime(), 90'000u);
}

TEST_F(Progress, SongResultsAndStarPower)
{
    // Needs two completed songs, so the quit in the middle of the series must leave it open until
    // the third song.
    ChallengeDesc* songs = challenge(counter<ChallengeComponentSongsCompleted>(2));
    auto* noStarPower = leaf<ChallengeComponentStarPowerActivationCounter>();
    ChallengeDesc* never = challenge(noStarPower);
    PlayerProgress p(clocks());
    p.tracker().loadChallenges({songs, never});
    p.setPlay({0, 3});
    struct Song { int32_t subtype; bool starPower; int32_t completed; bool songsDone, neverDone; } series[] = {
        {1, true, 1, false, false}, // completed, star power used
        {0, false, 1, false, false}, // quit: not completed
        {1, false, 2, true, false},  // the lifetime count already holds an activation
    };
    for (const Song& s : series)
    {
        p.tracker().startSong("", 0, 3);
        // The activation has to come before the result; sent after it, song 1 would end with no
        // star power counted and the second challenge could complete.
        if (s.starPower)
            p.receive(ObjectMessage(13, 8));
        p.receive(ObjectMessage::withNumber(17, s.subtype, 3));
        EXPECT_EQ(p.getSongsCompleted(), s.completed);
        EXPECT_EQ(Query::isComplete(songs), s.songsDone);
        EXPECT_EQ(Query::isComplete(never), s.neverDone);
    }
    EXPECT_EQ(p.getSongsCompletedOnDifficulty(3), 2);
    EXPECT_EQ(p.readCounter(GC_StarPowerUsedGuitar), 1);
}

// A song completed at a count the store kept at the type's top leaves it there (it wrapped).
TEST_F(Progress, ASongCompletedAtTheTopCountLeavesItThere)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    PlayerProgress p(clocks());
    Vyx::Game::SavedProgress saved;
    // Rows are instrument, difficulty, count. Difficulty 3 starts at the top and must not move,
    // while difficulty 2 starts one below and must still take its last step. Their sum, far above
    // the type's range, is held at kMax too.
    saved.songCounts = {{0, 3, kMax}, {0, 2, kMax - 1}};
    p.readSaved(saved);
    for (int32_t difficulty : {3, 2})
    {
        p.setPlay({0, difficulty});
        p.tracker().startSong("", 0, difficulty);
        p.receive(ObjectMessage::withNumber(17, 1, 3));
    }
    EXPECT_EQ(p.record().songsCompleted[0][3], kMax);
    EXPECT_EQ(p.record().songsCompleted[0][2], kMax);
    EXPECT_EQ(p.getSongsCompletedOnInstrument(0), kMax);
}

TEST_F(Progress, VersionsDevicesAndPurchases)
{
    PlayerProgress p(clocks());
    p.updateAppVersions(1, 2);
    // The first version is written once and stays at 1.2; only the current version follows later
    // calls.
    p.updateAppVersions(1, 3);
    EXPECT_EQ(p.readCounter(GC_FirstVersionMinor), 2);
    EXPECT_EQ(p.readCounter(GC_CurrentVersionMinor), 3);
    EXPECT_FALSE(p.isCurrentVersionRated());
    p.markRateAppAnswered();
    EXPECT_TRUE(p.isCurrentVersionRated());
    p.updateAppVersions(1, 4);
    EXPECT_FALSE(p.isCurrentVersionRated());
    // Five slots take the distinct ids in order of arrival. The second 11 is already held and uses
    // no slot, and 16 arrives when the slots are full, so it is dropped.
    for (int32_t id : {11, 12, 11, 13, 14, 15, 16})
        p.recordDeviceId(id);
    struct Slot { int32_t index, id; } slots[] = {{60, 11}, {61, 12}, {62, 13}, {63, 14}, {64, 15}};
    for (const Slot& s : slots)
        EXPECT_EQ(p.readCounter(s.index), s.id);
    p.markRunStart();
    wall += 30;
    p.recordPurchase();
    wall += 30;
    p.recordPurchase();
    // The second wait is measured from the first purchase: (30 + 30) / 2 = 30. Measured from the
    // run start, it would be (30 + 60) / 2 = 45.
    EXPECT_EQ(p.getAverageTimeBeforePurchase(), 30);
    // One day and one second ago counts as the second day, since a started day counts whole; 4
    // runs over 2 days then give 2 per day.
    p.setCounter(GC_FirstStartDate, int32_t(wall - 86400 - 1));
    p.record().gameRunCount = 4;
    EXPECT_EQ(p.getDaysSinceStart(), 2);
    EXPECT_EQ(p.getRunsPerDay(), 2);
    EXPECT_TRUE(p.isPromoUrlUnseen("a"));
    p.addPromoUrl("a");
    EXPECT_FALSE(p.isPromoUrlUnseen("a"));
}

// The interface's setters reach the fields the save mirror and the statistics read.
TEST_F(Progress, InterfaceSettersReachTheirFields)
{
    PlayerProgress p(clocks());
    const ProgressRecord& r = p.record();
    // Pointers into the live record show that a setter reached the intended field, which reading
    // back through readFlag alone would not prove.
    struct Flag { ScreenFlag flag; const bool* field; } flags[] = {
        {SF_ViewedTutorialFromPrompt, &r.viewedTutorialFromPrompt},
        {SF_PushNotificationsEnabled, &r.pushNotificationsEnabled},
        {SF_LaunchUrlSongPending, &r.launchUrlSongPending},
        {SF_SocialAccountValid, &r.facebookAccountValid},
        {SF_FocusModeNoticeSeen, &r.focusModeNoticeSeen},
    };
    for (const Flag& f : flags)
    {
        p.setFlag(f.flag, true);
        EXPECT_TRUE(*f.field) << f.flag;
        EXPECT_TRUE(p.readFlag(f.flag)) << f.flag;
        p.setFlag(f.flag, false);
        EXPECT_FALSE(*f.field) << f.flag;
    }
    EXPECT_FALSE(p.readFlag(ScreenFlag(99)));
    p.setFlag(ScreenFlag(99), true); // ignored
    // The set value depends on the index and the bump is added to it: for s = 3, 30 + 2 = 32.
    for (int32_t s = 0; s < SC_COUNT; ++s)
    {
        p.setSocial(SocialCounter(s), 10 * s);
        p.bumpSocial(SocialCounter(s), 2);
        EXPECT_EQ(r.social[s], 10 * s + 2) << s;
    }
    p.bumpSocial(SC_COUNT); // ignored
    p.setSocial(SocialCounter(-1), 5);
    EXPECT_EQ(p.readSocial(SC_COUNT), 0);
    p.bumpBragCount(3);
    EXPECT_EQ(r.bragCount, 3);
    p.setPendingChallengeStartSource(2);
    // Starting the challenge counts the pending source and clears it, so a later start is not
    // credited to the same source.
    p.receive(ObjectMessage(19, 1));
    EXPECT_EQ(p.readCounter(GC_ChallengesFromViewer), 1);
    EXPECT_EQ(r.pendingChallengeStartSource, 0);
}
