/*
 * Checks how a song is split into sections, when it completes and what goes into the result, and
 * then how timed events are delivered. Tests set the song time, call update() and broadcast raw
 * message numbers for notes and scores. SongSections counts these and asks for completion with
 * message 20; SongModeStandIn answers with {15, 2}, which closes the song. SongResult is one
 * shared object, so it is cleared for each test. The timed event tests also change global hooks
 * and undo them at the end.
 */
#include <gtest/gtest.h>

#include "game/play/SongResult.h"
#include "game/play/SongSections.h"
#include "game/play/tests/support_chart.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Data;
using namespace Vyx::Game::Testing;

namespace {

struct SectionsTest : PlayWorld
{
    void SetUp() override
    {
        PlayWorld::SetUp();
        // The result outlives a single test, so counts from an earlier one would otherwise be read
        // here.
        SongResult::get() = SongResult{};
    }
    void TearDown() override
    {
        SongResult::destroy();
        PlayWorld::TearDown();
    }
    void frame(SongSections& s, int32_t songMs)
    {
        // The time has to be set before update(), which compares it with the markers.
        at(songMs);
        s.update();
    }
    static void note(int32_t value, bool withNote = true)
    {
        // The message carries just a pointer, so the note is static. Its time of 0 matters: a
        // passed note with a negative time is left out of the count.
        static Beat beat(Vyx::Core::kqRawInit{});
        beat.mTimestamp = 0;
        ObjectMessenger::getInstance().broadcast({11, value, withNote ? &beat : nullptr});
    }
    static void score(int32_t value, int32_t number)
    {
        ObjectMessenger::getInstance().broadcast(ObjectMessage::withNumber(15, value, number));
    }
    // Plays n notes: hits, then misses, each one passed.
    static void play(int32_t hits, int32_t misses)
    {
        // Value 1 is a hit, 3 a miss and 10 a passed note. Accuracy is hits over passed notes, so
        // each note needs both messages.
        for (int32_t i = 0; i < hits; ++i)
            note(1), note(10);
        for (int32_t i = 0; i < misses; ++i)
            note(3), note(10);
    }
};

// Completes the song as the song mode does on {20}: {15, 2}.
struct SongModeStandIn : Object
{
    SongModeStandIn() { ObjectMessenger::getInstance().subscribe(this, 20); }
    ~SongModeStandIn() override { ObjectMessenger::getInstance().unsubscribe(this, 20); }
    void receive(const ObjectMessage&) override
    {
        ++completions;
        // This is sent from inside receive(), so the song is already complete when the update()
        // that sent message 20 returns.
        ObjectMessenger::getInstance().broadcast({15, 2});
    }
    int32_t completions = 0;
};

} // namespace

TEST_F(SectionsTest, MarkersOpenSectionsAndTheLastCompletesTheSong)
{
    writeSections(ChartFiles::sections("song"), {{-50, "before"}, {0, "intro"}, {1000, "verse"}, {2000, "end"}});
    MessageLog log({20, 26});
    SongModeStandIn mode;
    int32_t shown = 0;
    SongSections sections("song_sections.kqz", &shown, nullptr, 10000);
    EXPECT_EQ(sections.getMarkers().getMarkerCount(), 4);
    EXPECT_EQ(sections.getSlotCount(), 0);
    frame(sections, -10);
    // The slots are counted at the first update, not on construction: four markers less the one at
    // -50 leave three.
    EXPECT_EQ(sections.getSlotCount(), 3);
    EXPECT_EQ(log.messages.size(), 0u); // the marker before the song is skipped
    play(1, 0);                          // before the first marker: counted in section 0
    frame(sections, 0);
    EXPECT_EQ(sections.getCurrentSection(), 0);
    EXPECT_EQ(sections.getSectionName(), "intro");
    // The multiplier becomes 2 from here; the note played before the song counted with 1.
    score(1, 2);
    play(2, 1);
    score(0, 3);
    frame(sections, 1500);
    EXPECT_EQ(sections.getRecord(0).name, "intro");
    EXPECT_EQ(sections.getRecord(0).counts.hits, 3);
    EXPECT_EQ(sections.getRecord(0).accuracy, 75);
    // The sum of 7 over 4 notes is cut to 1 by integer division.
    EXPECT_EQ(sections.getRecord(0).averageMultiplier, (1 + 2 + 2 + 2) / 4);
    play(4, 0);
    // The score is read through this pointer, so setting it before the last marker is reached is
    // enough.
    shown = 1234;
    frame(sections, 2000);
    EXPECT_EQ(mode.completions, 1);
    EXPECT_TRUE(sections.isDone());
    // Two section messages, for intro and verse, then the completion request. The last marker
    // opens no section of its own.
    ASSERT_EQ(log.messages.size(), 3u);
    EXPECT_EQ(log.messages[2].mType, 20);
    const SongResult& r = SongResult::get();
    EXPECT_EQ(r.notesHit, 7);
    EXPECT_EQ(r.notesMissed, 1);
    EXPECT_EQ(r.notesPassed, 8);
    // 7 of 8 is 87.5, rounded down.
    EXPECT_EQ(r.accuracy, 87);
    EXPECT_EQ(r.bestStreak, 3);
    EXPECT_EQ(r.score, 1234);
    EXPECT_EQ(r.sectionCount, 3);
    EXPECT_STREQ(r.sections[0].name, "intro");
    EXPECT_EQ(r.sections[1].accuracy, 100);
    // Multiplier sum 1 + 2 x 3 + 2 x 4 = 15 over 8 notes: 1.8.
    EXPECT_EQ(r.averageMultiplierUnits, 1);
    EXPECT_EQ(r.averageMultiplierTenths, 8);
    frame(sections, 30000); // done: nothing more
    EXPECT_EQ(mode.completions, 1);
}

TEST_F(SectionsTest, ANoteBeforeTheSongsStartIsNotCountedAsPassed)
{
    // The resolver steps past such notes when it is made; a full combo still reads 100%.
    struct Row
    {
        int32_t time;
        bool withNote;
        int32_t passed;
    };
    // A passed note counts from time 0 on, and also when the message has no note. With two hits
    // the accuracy is 200 / 2 = 100 or 200 / 3 = 66.
    for (const Row& row : {Row{-1, true, 2}, Row{-500, true, 2}, Row{0, true, 3}, Row{0, false, 3}})
    {
        SCOPED_TRACE(row.time);
        SongResult::get() = SongResult{};
        SongModeStandIn mode;
        SongSections sections("none_sections.kqz", nullptr, nullptr, 1000);
        Beat early(Vyx::Core::kqRawInit{});
        early.mTimestamp = row.time;
        ObjectMessenger::getInstance().broadcast({11, 10, row.withNote ? &early : nullptr});
        play(2, 0);
        frame(sections, 1000);
        ASSERT_TRUE(sections.isDone());
        EXPECT_EQ(SongResult::get().notesPassed, row.passed);
        EXPECT_EQ(SongResult::get().accuracy, 200 / row.passed);
    }
}

TEST_F(SectionsTest, ASongWithoutALastMarkerCompletesAtItsEnd)
{
    // No section file at all, and a file whose only markers lie before the song.
    writeSections(ChartFiles::sections("early"), {{-100, "a"}, {-50, "b"}});
    // Neither file has a marker inside the song, so the song's length of 20000 ms decides: nothing
    // happens at 19999 and completion comes at 20000.
    for (const char* file : {"missing_sections.kqz", "early_sections.kqz"})
    {
        SongModeStandIn mode;
        SongSections sections(file, nullptr, nullptr, 20000);
        frame(sections, 0);
        play(9, 1);
        frame(sections, 19999);
        EXPECT_EQ(mode.completions, 0) << file;
        frame(sections, 20000);
        EXPECT_EQ(mode.completions, 1) << file;
        EXPECT_TRUE(sections.completedAtSongEnd());
        EXPECT_EQ(SongResult::get().accuracy, 90) << file; // the whole song is the one span
        frame(sections, 25000);
        EXPECT_EQ(mode.completions, 1) << file;
    }
}

TEST_F(SectionsTest, FortyMarkersKeepThirtyTwoRecords)
{
    std::vector<std::pair<int32_t, std::string>> markers;
    for (int32_t i = 0; i < 40; ++i)
        markers.push_back({i * 100, "section_with_a_long_name_" + std::to_string(i)});
    writeSections(ChartFiles::sections("long"), markers);
    SongModeStandIn mode;
    SongSections sections("long_sections.kqz", nullptr, nullptr, 10000);
    // The 40th marker, at 3900, ends the song, so 39 sections get one hit each. Records stop at
    // 32, while the total of hits goes on to 39.
    for (int32_t i = 0; i < 39; ++i)
    {
        frame(sections, i * 100);
        play(1, 0);
    }
    frame(sections, 3900);
    EXPECT_EQ(mode.completions, 1);
    EXPECT_EQ(sections.getSlotCount(), 32);
    const SongResult& r = SongResult::get();
    EXPECT_EQ(r.sectionCount, 32);
    EXPECT_EQ(r.notesHit, 39);     // every hit counts
    EXPECT_EQ(r.accuracy, 100);     // from the 32 closed sections only
    // Names are cut to 15 characters in the result.
    EXPECT_EQ(std::string(r.sections[31].name).size(), 15u);
}

TEST_F(SectionsTest, APauseWritesTheResultSoFar)
{
    writeSections(ChartFiles::sections("p"), {{0, "a"}, {5000, "end"}});
    SongSections sections("p_sections.kqz", nullptr, nullptr, 10000);
    frame(sections, 10);
    play(2, 1);
    // Message 13 adds the 25 star power points. Note value 11 is a lost phrase and 15 a broken
    // streak, which is counted separately with and without a note.
    ObjectMessenger::getInstance().broadcast({13, 0});
    note(11);
    note(15, false);
    note(15, true);
    // The pause writes the counts gathered so far, but the accuracy stays 0 although two of three
    // notes were hit.
    ObjectMessenger::getInstance().broadcast({0, 3});
    const SongResult& r = SongResult::get();
    EXPECT_EQ(r.notesHit, 2);
    EXPECT_EQ(r.notesMissed, 1);
    EXPECT_EQ(r.starPowerPoints, 25);
    EXPECT_EQ(r.phraseLosses, 1);
    EXPECT_EQ(r.streakBreaksWithoutNote, 1);
    EXPECT_EQ(r.streakBreaksWithNote, 1);
    EXPECT_EQ(r.accuracy, 0); // not before the song's end
}

TEST_F(SectionsTest, UnsafeNamesReadNothing)
{
    // A name that leaves the song folder is refused before a path is built, so the path stays
    // empty and no markers are loaded.
    SongSections sections("../Kqx/SystemData.kqx", nullptr, nullptr, 100);
    EXPECT_EQ(sections.getMarkers().getPath(), "");
    EXPECT_EQ(sections.getMarkers().getMarkerCount(), 0);
}

namespace {
struct Owner : Object
{
    void receive(const ObjectMessage& m) override { got.push_back(m); }
    std::vector<ObjectMessage> got;
};
void* lookup(const char* name, uint32_t duration, void* context)
{
    // Records each request in the vector passed as context. The context pointer itself is returned
    // for a known name, so the test can recognise it in the message.
    static_cast<std::vector<std::pair<std::string, uint32_t>>*>(context)->push_back({name, duration});
    return std::string(name) == "known" ? context : nullptr;
}
} // namespace

TEST_F(SectionsTest, TimedEventsReachTheirOwnerWithTheAnimationOrNull)
{
    writeList<TimedEventList>("Audio/KQZ/events.kqz", [&](TimedEventList* list) {
        for (auto [t, name] : {std::pair{0, "known"}, std::pair{500, "unknown"}, std::pair{4000, "known"}})
        {
            TimedEvent* e = append<TimedEvent>(list);
            e->mTimestamp = t, e->mEvent = Vyx::Core::kqStringRef(name), e->mScaledDuration = 7;
        }
    });
    std::vector<std::pair<std::string, uint32_t>> asked;
    TimedEventPlayer::setAnimationLookup(&lookup, &asked);
    Owner owner;
    TimedEventPlayer player(&owner);
    EXPECT_EQ(player.getLeadTimeMs(), 0);
    ASSERT_TRUE(player.load("events.kqz", nullptr));
    // At 600 ms the events at 0 and 500 are due and the one at 4000 is not. Two lookups in total
    // show that the animation is asked for when an event fires, not when the list is loaded.
    at(600);
    player.update();
    ASSERT_EQ(owner.got.size(), 2u);
    EXPECT_EQ(owner.got[0].mType, 25);
    EXPECT_EQ(owner.got[0].mpData, &asked);
    // An unknown animation still produces a message, with a null payload.
    EXPECT_EQ(owner.got[1].mpData, nullptr);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].second, 7u);
    // The lookup is static and points at a local vector, so it must be cleared before that vector
    // goes away.
    TimedEventPlayer::setAnimationLookup(nullptr, nullptr);
}

namespace {
struct FixedFunctionDevice : RenderSystem
{
    bool hasFixedFunction() const override { return true; }
};
} // namespace

TEST_F(SectionsTest, WithoutTheShaderPathTimedEventsFireThreeSecondsEarly)
{
    writeList<TimedEventList>("Audio/KQZ/early.kqz", [&](TimedEventList* list) {
        TimedEvent* e = append<TimedEvent>(list);
        e->mTimestamp = 5000, e->mEvent = Vyx::Core::kqStringRef("x"), e->mScaledDuration = 1;
    });
    FixedFunctionDevice render;
    // The device is local to this test, so the global services are reset at the end to drop the
    // pointer.
    gameServices().render = &render;
    MessageLog log({25});
    TimedEventPlayer player; // no owner: broadcast
    EXPECT_EQ(player.getLeadTimeMs(), 3000);
    ASSERT_TRUE(player.load("early.kqz", nullptr));
    // With the lead of 3000 ms an event at 5000 fires at song time 2000, hence the checks at 1999
    // and 2000.
    at(1999);
    player.update();
    EXPECT_EQ(log.messages.size(), 0u);
    at(2000);
    player.update();
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].mpData, nullptr);
    resetGameServices();
}
