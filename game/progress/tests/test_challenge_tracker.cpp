/*
 * Drives a ChallengeTracker with small hand-built challenge trees and checks what it offers,
 * completes, announces and grants. A test builds its trees with the fixture's helpers, loads them,
 * and calls startSong(), which puts the conditions that can be met now into pending lists by kind.
 * Song events such as points, streaks, notes and meter zones then advance the conditions waiting
 * there, and songResult() closes the song. A Recorder handed to the tracker collects the
 * announcements and grants. The meter zone has to be set before startSong(), because a maintained
 * condition offered at the start is judged against the zone at that moment.
 */
#include "support_challenges.h"

#include "game/progress/ChallengeComponents.h"
#include "game/progress/ChallengeQueries.h"

using namespace ProgressTest;

namespace {
struct Tracker : Trees
{
    const Beat& note(uint16_t flags, uint8_t gems)
    {
        Beat* b = make<Beat>();
        b->mFlags = flags, b->mGems = gems, b->mHoldLength = 0;
        return *b;
    }
};
} // namespace

TEST_F(Tracker, SyncListsOfferOneChildAtATime)
{
    auto* difficulty = leaf<ChallengeComponentDifficulty>();
    difficulty->_difficulty = DIFFICULTY_Medium;
    auto* streak = counter<ChallengeComponentNoteStreak>(5);
    auto* points = counter<ChallengeComponentPointCounter>(100);
    ChallengeDesc* c = challenge(list<ChallengeComponentListAndSync>({difficulty, streak, points}));
    Recorder env;
    ChallengeTracker t(&env);
    t.loadChallenges({c});
    struct Step { const char* what; int32_t streakPending, pointsPending, announced; };
    t.startSong("", 0, DIFFICULTY_Hard); // the difficulty completes at registration
    // The list hands over one child at a time: the difficulty is met at once, so the streak waits;
    // a streak of 5 meets it and the points take its place; 60 and 40 add up to 100 and finish the
    // challenge, which is announced once.
    const Step steps[] = {{"armed", 1, 0, 0}, {"streak", 0, 1, 0}, {"points", 0, 0, 1}};
    for (const Step& s : steps)
    {
        if (std::string(s.what) == "streak")
            t.setNoteStreak(5);
        if (std::string(s.what) == "points")
            t.addPoints(60), t.addPoints(40);
        EXPECT_EQ(int32_t(t.pending(PENDING_NoteStreak).size()), s.streakPending) << s.what;
        EXPECT_EQ(int32_t(t.pending(PENDING_PointCounter).size()), s.pointsPending) << s.what;
        EXPECT_EQ(int32_t(env.announced.size()), s.announced) << s.what;
    }
    EXPECT_TRUE(Query::isComplete(c));
    // A sync list whose difficulty does not match never offers its later children.
    Component::reset(c->_component);
    // Hard met the Medium condition above but Easy does not, so the difficulty acts as a minimum
    // and the list stops at its first child.
    t.startSong("", 0, DIFFICULTY_Easy);
    EXPECT_TRUE(t.pending(PENDING_NoteStreak).empty());
}

TEST_F(Tracker, ATopLevelDependencyCountsOnce)
{
    ChallengeDesc* a = challenge(counter<ChallengeComponentSongNotesHit>(3));
    ChallengeDesc* b = challenge(needs(a));
    Recorder env;
    ChallengeTracker t(&env);
    t.loadChallenges({a, b});
    t.startSong("", 0, 0);
    // The counter can be reached from the first challenge and through the second one's dependency.
    // It must wait in the list once, or a single note would be counted twice.
    EXPECT_EQ(t.pending(PENDING_SongNotesHit).size(), 1u);
    for (int i = 0; i < 2; ++i)
        t.addNotesHit(note(0, 1), false);
    EXPECT_EQ(static_cast<ChallengeComponentSongNotesHit*>(a->_component)->_noteCount, 2);
    EXPECT_FALSE(Query::isComplete(a));
    t.addNotesHit(note(0, 1), false);
    // The third note completes a, and b follows within the same event because a was all it needed.
    // The dependency is announced first.
    ASSERT_EQ(env.announced.size(), 2u);
    EXPECT_EQ(env.announced[0], a);
    EXPECT_EQ(env.announced[1], b);
    EXPECT_EQ(t.completedThisSong().size(), 2u);
}

TEST_F(Tracker, ACompletionAnnouncesAndGrantsOnce)
{
    // Both children of the either-list meet the same event; two dependants wait on it.
    ChallengeDesc* a = challenge(list<ChallengeComponentListOr>({counter<ChallengeComponentNoteStreak>(3),
                                                                  counter<ChallengeComponentNoteStreak>(2)}));
    auto* reward = make<StatReward>();
    a->_rewards = make<RewardList>();
    a->_rewards->addRef();
    Vyx::Core::kqHandle h;
    h.setObject(reward);
    a->_rewards->insertAt(0, h);
    ChallengeDesc* b = challenge(needs(a));
    ChallengeDesc* c2 = challenge(needs(a));
    Recorder env;
    ChallengeTracker t(&env);
    t.loadChallenges({a, b, c2});
    t.startSong("", 0, 0);
    // Reaches both targets, 3 and 2, in one event. One child is enough for the either-list, and
    // the other must not complete the challenge again or grant its reward twice.
    t.setNoteStreak(5);
    t.completeAllChallenges(); // already complete: nothing again
    EXPECT_EQ(std::count(env.announced.begin(), env.announced.end(), a), 1);
    EXPECT_EQ(env.granted.size(), 1u);
    EXPECT_EQ(env.granted[0].first, reward);
    EXPECT_EQ(env.granted[0].second, a);
    EXPECT_EQ(env.announced.size(), 3u);
    // A finished challenge must leave nothing waiting, including the sibling condition in the
    // either-list.
    for (int k = 0; k < PENDING_COUNT; ++k)
        EXPECT_TRUE(t.pending(PendingKind(k)).empty()) << k;
}

// The debug switch completes every shape of tree, lists included, each announced once.
TEST_F(Tracker, CompleteAllCompletesEveryShape)
{
    auto guitar = [this] {
        auto* i = leaf<ChallengeComponentInstrument>();
        i->_instrument = INSTRUMENT_Guitar;
        return i;
    };
    auto tier = [&](int32_t points) {
        return list<ChallengeComponentListAndSync>({guitar(), counter<ChallengeComponentPointCounter>(points)});
    };
    struct Case { const char* what; ChallengeComponentBase* top; };
    // A row's index is also its challenge's index in all, which the loop at the end relies on to
    // name the shape that failed.
    const Case cases[] = {
        {"leaf", counter<ChallengeComponentPointCounter>(100)},
        {"sync", list<ChallengeComponentListAndSync>({guitar(), counter<ChallengeComponentNoteStreak>(5),
                                                      counter<ChallengeComponentPointCounter>(100)})},
        {"async", list<ChallengeComponentListAndAsync>({guitar(), counter<ChallengeComponentMultiplier>(4)})},
        {"either", list<ChallengeComponentListOr>({counter<ChallengeComponentNoteStreak>(9),
                                                   counter<ChallengeComponentMultiplier>(4)})},
        {"nested", list<ChallengeComponentListAndAsync>(
                       {guitar(), list<ChallengeComponentListAndSync>(
                                      {counter<ChallengeComponentNoteStreak>(5),
                                       counter<ChallengeComponentMultiplier>(4)})})},
        {"tiered", list<ChallengeComponentListAndSyncTiered>({tier(10), tier(20)})},
    };
    std::vector<ChallengeDesc*> all;
    for (const Case& k : cases)
        all.push_back(challenge(k.top));
    Recorder env;
    ChallengeTracker t(&env);
    t.loadChallenges(all);
    t.startSong("", 0, 0);
    t.completeAllChallenges();
    t.completeAllChallenges(); // all complete now: nothing again
    for (size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_TRUE(Query::isComplete(all[i])) << cases[i].what;
        EXPECT_EQ(std::count(env.announced.begin(), env.announced.end(), all[i]), 1) << cases[i].what;
    }
    // The tallies must agree with the flags as well: a forced completion has to be counted like
    // one reached by playing.
    EXPECT_EQ(t.countCompletedChallenges(true), t.countChallenges(true));
    EXPECT_EQ(t.getCompletedInstrumentChallengeCount(0), t.getInstrumentChallengeCount(0));
    for (int k = 0; k < PENDING_COUNT; ++k)
        EXPECT_TRUE(t.pending(PendingKind(k)).empty()) << k;
}

TEST_F(Tracker, MaintainedZonesLeaveForTheSong)
{
    // With zone 2 held, the condition is complete from the start yet stays pending, so that a
    // later change can still take it away. A move to 1 clears it and removes it for the song.
    // Starting at 1 leaves it waiting but unmet, and arriving at 2 later does not help.
    struct Case { int32_t startZone, wanted; std::vector<int32_t> zones; bool stillPending, completed; } cases[] = {
        {2, 2, {}, true, true},
        {2, 2, {1}, false, false},
        {2, 2, {1, 2}, false, false}, // the zone coming back does not bring it back
        {1, 2, {2}, true, false},     // not the zone at song start: never met
    };
    for (const Case& k : cases)
    {
        auto* m = leaf<ChallengeComponentRockMeterMaintained>();
        m->_value = RockRating(k.wanted);
        ChallengeDesc* c = challenge(m);
        ChallengeTracker t;
        t.loadChallenges({c});
        t.setRockMeterZone(k.startZone);
        t.startSong("", 0, 0);
        for (int32_t z : k.zones)
            t.setRockMeterZone(z);
        EXPECT_EQ(!t.pending(PENDING_RockMeterMaintained).empty(), k.stillPending) << k.startZone << "->" << k.zones.size();
        EXPECT_EQ(m->_completed, k.completed) << k.startZone << "->" << k.zones.size();
    }
}

// In a sequence, a later child's completion offers the sequence's first incomplete child
// again: a "maintained" condition that left for the song stays gone even with its zone back.
TEST_F(Tracker, AMaintainedConditionThatLeftIsNotOfferedAgainInTheSong)
{
    // In the last row the zone is 2 again by the time the points are added. Completing the points
    // makes the list look for its first unfinished child, which is the maintained one; if it were
    // offered afresh, it would be met at zone 2 and the challenge would wrongly complete.
    struct Case { std::vector<int32_t> zones; bool maintained, complete; } cases[] = {
        {{}, true, true},
        {{1}, false, false},
        {{1, 2}, false, false},
    };
    for (const Case& k : cases)
    {
        auto* m = leaf<ChallengeComponentRockMeterMaintained>();
        m->_value = RockRating(2);
        auto* points = counter<ChallengeComponentPointCounter>(10);
        ChallengeDesc* c = challenge(list<ChallengeComponentListAndSync>({m, points}));
        Recorder r;
        ChallengeTracker t(&r);
        t.loadChallenges({c});
        t.setRockMeterZone(2);
        t.startSong("", 0, 0);
        for (int32_t z : k.zones)
            t.setRockMeterZone(z);
        t.addPoints(10);
        EXPECT_EQ(m->_completed, k.maintained) << k.zones.size();
        EXPECT_EQ(Query::isComplete(c), k.complete) << k.zones.size();
        EXPECT_EQ(r.announced.size(), k.complete ? 1u : 0u) << k.zones.size();
        EXPECT_TRUE(t.pending(PENDING_RockMeterMaintained).empty() || k.zones.empty()) << k.zones.size();
        t.unloadChallenges();
    }
}

// A challenge whose last condition met is a "maintained" zone (met as it is offered, not by
// an event) is completed at the song's result when the zone held: announced, granted, counted.
TEST_F(Tracker, AChallengeCompleteThroughAHeldZoneCompletesAtTheResult)
{
    // Without a sequence both conditions are met as the song starts, and the 10 points matter to
    // neither. In a sequence the points finish first and the maintained condition is then offered
    // at zone 2. Either way no later event completes the challenge, so songResult() must do it.
    struct Case { bool sequence; std::vector<int32_t> zones; bool completed; } cases[] = {
        {false, {}, true},
        {false, {1, 2}, false},
        {true, {}, true},
        {true, {1}, false},
    };
    for (const Case& k : cases)
    {
        auto* m = leaf<ChallengeComponentRockMeterMaintained>();
        m->_value = RockRating(2);
        ChallengeComponentBase* held = m;
        if (k.sequence)
            held = list<ChallengeComponentListAndSync>({counter<ChallengeComponentPointCounter>(10), m});
        auto* instrument = leaf<ChallengeComponentInstrument>(); // a guitar challenge, for its tally
        instrument->_instrument = INSTRUMENT_Guitar;
        ChallengeDesc* guitar = challenge(list<ChallengeComponentListAndAsync>({instrument, held}));
        Recorder r;
        ChallengeTracker t(&r);
        t.loadChallenges({guitar});
        t.setRockMeterZone(2);
        t.startSong("", 0, 0);
        t.addPoints(10);
        for (int32_t z : k.zones)
            t.setRockMeterZone(z);
        t.songResult(1, 100, 5);
        EXPECT_EQ(Query::isComplete(guitar), k.completed) << k.sequence << " " << k.zones.size();
        EXPECT_EQ(r.announced.size(), k.completed ? 1u : 0u) << k.sequence << " " << k.zones.size();
        EXPECT_EQ(t.getCompletedInstrumentChallengeCount(0), k.completed ? 1 : 0) << k.sequence << " " << k.zones.size();
        t.unloadChallenges();
    }
}

TEST_F(Tracker, SongResultsByHowTheSongEnded)
{
    // The first value says how the song ended: the song counter moves for 1 and not for 0 or 2,
    // while stars count for 0 as well as 1. The target is 3 stars, so 4 meets it and 2 does not.
    // The row with ending 2 stays below that target and so says nothing about stars for that
    // ending.
    struct Case { int32_t subtype, stars; bool songsDone, starsDone; } cases[] = {
        {1, 4, true, true}, {0, 4, false, true}, {2, 2, false, false}, {1, 2, true, false}};
    for (const Case& k : cases)
    {
        ChallengeDesc* songs = challenge(counter<ChallengeComponentSongsCompleted>(1));
        ChallengeDesc* stars = challenge(counter<ChallengeComponentStarsAchieved>(3));
        ChallengeTracker t;
        t.loadChallenges({songs, stars});
        t.startSong("", 0, 0);
        t.songResult(k.subtype, 90, k.stars);
        EXPECT_EQ(Query::isComplete(songs), k.songsDone) << k.subtype;
        EXPECT_EQ(Query::isComplete(stars), k.starsDone) << k.subtype;
    }
}

TEST_F(Tracker, EndOfSongResetsCountersOfUnfinishedChallenges)
{
    auto* points = counter<ChallengeComponentPointCounter>(100);
    points->_resetCondition = RESETCON_EndSong;
    ChallengeDesc* c = challenge(points);
    ChallengeTracker t;
    t.loadChallenges({c});
    t.startSong("", 0, 0);
    t.addPoints(50);
    // 50 of 100 points leaves the challenge unfinished, so the end-of-song reset brings the
    // counter back to 0 instead of carrying the 50 into the next song.
    t.songResult(1, 0, 0);
    EXPECT_EQ(points->_numPoints, 0);
}

TEST_F(Tracker, NoteRestrictions)
{
    const uint16_t left = STRUM_left;
    // Gems are read as bits: 3 has two low bits set and counts as a chord, 1 does not. The plain
    // strum restriction needs a strum flag on the beat, while a hammered note is told by the
    // separate argument to addNotesHit() and not by the beat.
    struct Case { NoteRestriction r; uint16_t flags; uint8_t gems; bool hammer; int32_t counted; } cases[] = {
        {RESTRICTION_None, 0, 1, false, 1},     {RESTRICTION_Strum, left, 1, false, 1},
        {RESTRICTION_Strum, 0, 1, false, 0},    {RESTRICTION_Tap, 0, 1, false, 1},
        {RESTRICTION_Tap, 0, 0x10, false, 0},   {RESTRICTION_TapChord, 0, 3, false, 1},
        {RESTRICTION_TapChord, 0, 1, false, 0}, {RESTRICTION_HammeredOn, 0, 1, true, 1},
        {RESTRICTION_HammeredOn, 0, 1, false, 0}, {RESTRICTION_Accent, 0, 0x11, false, 1},
        {RESTRICTION_StrumLeft, left, 1, false, 1},
    };
    for (const Case& k : cases)
    {
        // A target of 10 keeps the condition open after one note, so the count reads 0 or 1 for
        // whether the restriction let the note through.
        auto* hits = counter<ChallengeComponentSongNotesHit>(10);
        hits->_noteRestriction = k.r;
        ChallengeTracker t;
        t.loadChallenges({challenge(hits)});
        t.startSong("", 0, 0);
        t.addNotesHit(note(k.flags, k.gems), k.hammer);
        EXPECT_EQ(hits->_noteCount, k.counted) << int(k.r) << " flags " << k.flags;
    }
    // Against the lifetime statistic: met at the first event.
    auto* stats = counter<ChallengeComponentSongNotesHit>(10);
    stats->_checkAgainstStats = true;
    Recorder env;
    env.stat = 12;
    ChallengeTracker t(&env);
    t.loadChallenges({challenge(stats)});
    t.startSong("", 0, 0);
    t.addNotesHit(note(0, 1), false);
    EXPECT_TRUE(stats->_completed);
}

TEST_F(Tracker, CyclesAreRefusedAtLoad)
{
    ChallengeDesc* a = challenge(nullptr);
    ChallengeDesc* b = challenge(needs(a));
    a->_component = needs(b);
    ChallengeTracker t;
    t.loadChallenges({a, b});
    EXPECT_EQ(t.countChallenges(true), 0);
    t.startSong("", 0, 0); // ends
    // Breaks the loop by hand before the fixture tears the trees down.
    ChallengeTree::cutCycles(a);
}

TEST_F(Tracker, UnloadingEmptiesThePendingLists)
{
    ChallengeDesc* c = challenge(counter<ChallengeComponentPointCounter>(5));
    ChallengeTracker t;
    t.loadChallenges({c});
    t.startSong("", 0, 0);
    // Taken while the challenge is loaded and kept across the unload. The tracker must replace its
    // data and not empty it in place, or this holder would see the list change under it.
    auto held = t.snapshot();
    ASSERT_EQ(t.pending(PENDING_PointCounter).size(), 1u);
    t.unloadChallenges();
    EXPECT_TRUE(t.pending(PENDING_PointCounter).empty());
    t.addPoints(10); // touches nothing freed
    EXPECT_EQ(held->challenges.size(), 1u); // a reader's snapshot stays valid
    EXPECT_EQ(t.countChallenges(true), 0);
}

TEST_F(Tracker, TalliesByCategory)
{
    auto instrument = [&](Instrument i) {
        auto* c = leaf<ChallengeComponentInstrument>();
        c->_instrument = i;
        return c;
    };
    auto* song = make<SongDefinition>();
    song->_songString = "fretrunner";
    auto* playing = leaf<ChallengeComponentSongCurrentlyPlaying>();
    playing->_song.setObject(song);
    // Has a song but no instrument, so it belongs to the song tally and to none of the instrument
    // tallies.
    ChallengeDesc* songChallenge = challenge(list<ChallengeComponentListAndAsync>({playing, counter<ChallengeComponentPointCounter>(1)}));
    ChallengeDesc* guitar = challenge(list<ChallengeComponentListAndAsync>({instrument(INSTRUMENT_Guitar), counter<ChallengeComponentPointCounter>(1)}));
    ChallengeDesc* bass = challenge(list<ChallengeComponentListAndAsync>({instrument(INSTRUMENT_Bass), counter<ChallengeComponentPointCounter>(1)}));
    ChallengeTracker t;
    t.loadChallenges({songChallenge, guitar, bass});
    EXPECT_EQ(t.getSongChallengeCount(), 1);
    EXPECT_EQ(t.getInstrumentChallengeCount(0), 1);
    EXPECT_EQ(t.getInstrumentChallengeCount(1), 1);
    EXPECT_EQ(t.getInstrumentChallengeCount(2), 0);
    t.startSong("fretrunner", INSTRUMENT_Bass, 0);
    // One point is enough for each counter, so what separates the three is the other condition:
    // the song name and Bass match, Guitar does not.
    t.addPoints(1);
    EXPECT_TRUE(Query::isComplete(songChallenge));
    EXPECT_TRUE(Query::isComplete(bass));
    EXPECT_FALSE(Query::isComplete(guitar));
    EXPECT_EQ(t.getCompletedSongChallengeCount(), 1);
    EXPECT_EQ(t.getCompletedInstrumentChallengeCount(1), 1);
    EXPECT_EQ(t.countSongChallenges(song), 1);
    EXPECT_EQ(t.countCompletedChallenges(true), 2);
    t.resetCompletionCounts();
    EXPECT_EQ(t.getCompletedInstrumentChallengeCount(1), 0);
    t.recordCompletion(bass);
    EXPECT_EQ(t.getCompletedInstrumentChallengeCount(1), 1);
}

TEST_F(Tracker, FavouriteTypeFromAnyNumberOfTypes)
{
    ChallengeTracker t;
    std::vector<ChallengeDesc*> all;
    // More types than the old fixed tables held; type 7 has the best ratio below 1.
    for (int type = 0; type < 40; ++type)
        for (int k = 0; k < 4; ++k)
        {
            auto* p = counter<ChallengeComponentPointCounter>(1);
            // Of 4 challenges each, type 7 has 3 done (0.75), type 3 has 2 (0.5) and type 5 has
            // all 4. Type 5 has the highest ratio but nothing left to play, so type 7 wins.
            p->_completed = (type == 7 && k < 3) || (type == 3 && k < 2) || (type == 5);
            all.push_back(challenge(p, ("type" + std::to_string(type)).c_str()));
        }
    t.loadChallenges(all);
    // The argument is the least number of completed challenges a type needs: type 7 passes with 3
    // against 1. Asked for 4, it falls short.
    EXPECT_EQ(t.findFavoriteChallengeType(1), "type7");
    EXPECT_EQ(t.findFavoriteChallengeType(4), ""); // only the all-complete type reaches 4
}
