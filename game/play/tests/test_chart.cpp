/*
 * Turns small song files into SongChart and GemTrack objects and checks the notes, paths and
 * problem texts that come out. The fixture writes the files and sets the song time through at(). A
 * track sends its cues from update(), so those tests set the time first, then update, then compare
 * what a MessageLog collected. Chart and track can hold the same loaded file at once, so both
 * orders of destruction are tried.
 */
#include <gtest/gtest.h>

#include "game/play/GemTrack.h"
#include "game/play/SongChart.h"
#include "game/play/SongClock.h"
#include "game/play/tests/support_chart.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Data;
using namespace Vyx::Game::Testing;

using ChartFilesTest = PlayWorld;

TEST(NoteHelpers, LanesAndChords)
{
    // Bits 0 to 3 of mGems are lanes, bit 4 is not: 0x12 has bits 1 and 4 set, so it is lane 1
    // alone and no chord, while 0x05 spans lanes 0 to 2. With no lane bit set, both lane helpers
    // give -1.
    struct Case
    {
        uint8_t gems;
        bool chord;
        int32_t low, high;
    } cases[] = {{0x00, false, -1, -1}, {0x01, false, 0, 0}, {0x08, false, 3, 3}, {0x05, true, 0, 2},
                 {0x0e, true, 1, 3},    {0x10, false, -1, -1}, {0x12, false, 1, 1}};
    for (const Case& c : cases)
    {
        Beat note(kqRawInit{});
        note.mGems = c.gems;
        EXPECT_EQ(isChordNote(note), c.chord) << int(c.gems);
        EXPECT_EQ(lowestLane(note), c.low) << int(c.gems);
        EXPECT_EQ(highestLane(note), c.high) << int(c.gems);
    }
}

TEST_F(ChartFilesTest, LoadsTheInstrumentsAndDifficultysFiles)
{
    writeSong("song", INSTRUMENT_Bass, DIFFICULTY_Hard, {{-200, 1}, {500, 1}, {900, 6}});
    // A guitar file of the same song and difficulty, with one note instead of three, exposes a
    // mix-up of instruments.
    writeNotes(ChartFiles::gems("song", INSTRUMENT_Guitar, DIFFICULTY_Hard), {{700, 2}});
    SongChart bass("song", INSTRUMENT_Bass, DIFFICULTY_Hard, nullptr, nullptr);
    EXPECT_EQ(bass.getProblems(), "");
    EXPECT_STREQ(bass.getDifficultyWord(), "bass_hard");
    ASSERT_EQ(bass.getNoteCount(), 3);
    EXPECT_EQ(bass.getNote(2)->mGems, 6);
    EXPECT_EQ(bass.getNote(3), nullptr);
    EXPECT_EQ(bass.getBeatCount(), 21);
    ASSERT_NE(bass.getTimeSignature(), nullptr);
    EXPECT_EQ(bass.getTimeSignature()->mNumerator, 4);
    SongChart guitar("song", INSTRUMENT_Guitar, DIFFICULTY_Hard, nullptr, nullptr);
    ASSERT_EQ(guitar.getNoteCount(), 1);
    EXPECT_EQ(guitar.getNote(0)->mTimestamp, 700);
}

TEST_F(ChartFilesTest, RefusesWhatCannotBePlayed)
{
    // Notes out of time order, a time signature of 0 beats: refused with a reason, nothing kept.
    writeSong("bad", INSTRUMENT_Guitar, DIFFICULTY_Expert, {{100, 1}, {900, 2}, {400, 4}});
    writeTimeSig(ChartFiles::timeSignature("bad"), 0);
    SongChart chart("bad", INSTRUMENT_Guitar, DIFFICULTY_Expert, nullptr, nullptr);
    EXPECT_EQ(chart.getNoteCount(), 0);
    EXPECT_EQ(chart.getTimeSignature(), nullptr);
    // The beat list still loads: a refused note list or time signature does not take it along.
    EXPECT_EQ(chart.getBeatCount(), 21);
    // Notes count from 0: note 2 is the third, whose 400 ms follows 900 ms. The two notes before
    // it are in order but are dropped as well.
    EXPECT_NE(chart.getProblems().find("note 2 at 400 ms comes before"), std::string::npos) << chart.getProblems();
    EXPECT_NE(chart.getProblems().find("0 beats per measure"), std::string::npos) << chart.getProblems();
    // Missing files: empty lists, each named.
    SongChart missing("nosuchsong", INSTRUMENT_Guitar, DIFFICULTY_Easy, nullptr, nullptr);
    EXPECT_EQ(missing.getNoteCount(), 0);
    EXPECT_EQ(missing.getBeatCount(), 0);
    EXPECT_NE(missing.getProblems().find("nosuchsong_gems_easy.kqz: does not load"), std::string::npos);
}

TEST_F(ChartFilesTest, SongNamesAreCheckedAndNeverCut)
{
    // A name far past 128 bytes loads whole; a name that leaves the chart folder loads nothing.
    std::string longName(140, 'x');
    // 144 characters in all; with this ending, a cut at 128 would show in the path compared below.
    longName += "_end";
    writeSong(longName, INSTRUMENT_Guitar, DIFFICULTY_Easy, {{100, 1}});
    SongChart chart(longName.c_str(), INSTRUMENT_Guitar, DIFFICULTY_Easy, nullptr, nullptr);
    EXPECT_EQ(chart.getNoteCount(), 1) << chart.getProblems();
    EXPECT_EQ(chart.getNotesPath(), "Audio/KQZ/" + longName + "_gems_easy.kqz");
    for (const char* bad : {"../Kqx/Songlist", "/etc/passwd", "", "cwd:x"})
    {
        SongChart refused(bad, INSTRUMENT_Guitar, DIFFICULTY_Easy, nullptr, nullptr);
        EXPECT_EQ(refused.getNoteCount(), 0) << bad;
        EXPECT_EQ(refused.getNotesPath(), "") << bad;
        EXPECT_NE(refused.getProblems().find("no plain relative song name"), std::string::npos) << bad;
    }
    SongChart nullName(nullptr, INSTRUMENT_Guitar, DIFFICULTY_Easy, nullptr, nullptr);
    EXPECT_EQ(nullName.getNoteCount(), 0);
}

TEST_F(ChartFilesTest, ClearPhraseFlagsRunsToThePhrasesLastNote)
{
    const uint16_t P = STAR_beat, L = STAR_beat | STAR_last;
    writeSong("phrase", 0, 3, {{0, 1, P}, {100, 1, P}, {200, 1, L}, {300, 1, P}, {400, 1, L}, {500, 1, P}});
    // Clearing starts at the given note and stops after the first one with STAR_last: from 1 it
    // clears notes 1 and 2 and leaves the phrase at 3 alone. From 5 no last note follows, so it
    // runs to the end of the chart. An index of -1 clears the whole chart, past both last notes.
    struct Case
    {
        int32_t from;
        std::vector<uint16_t> after;
    } cases[] = {
        {1, {P, 0, 0, P, L, P}}, {3, {P, P, L, 0, 0, P}}, {5, {P, P, L, P, L, 0}}, {-1, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SongChart chart("phrase", 0, 3, nullptr, nullptr);
        chart.clearPhraseFlags(c.from);
        for (int32_t i = 0; i < chart.getNoteCount(); ++i)
            EXPECT_EQ(chart.getNote(i)->mFlags, c.after[size_t(i)]) << "from " << c.from << " note " << i;
    }
}

TEST_F(ChartFilesTest, SongTimeIsTimerZeroLessTheIntro)
{
    at(0);
    EXPECT_EQ(songTimeMs(), 0);
    at(-2500);
    EXPECT_EQ(songTimeMs(), -2500);
    at(12345);
    EXPECT_EQ(songTimeMs(), 12345);
    EXPECT_EQ(timerTimeMs(), 12345 + intro);
}

TEST_F(ChartFilesTest, GemTrackCuesEachExpertNoteAhead)
{
    // Offsets: arm 225, fingers 150, strum 75 (defaults). The strum cue needs a hit before it.
    writeNotes(ChartFiles::gems("cues", INSTRUMENT_Bass, DIFFICULTY_Expert), {{-100, 1}, {1000, 1}, {2000, 2}});
    MessageLog log({25});
    GemTrack track("cues", INSTRUMENT_Bass, nullptr, nullptr);
    EXPECT_EQ(track.getPath(), "Audio/KQZ/cues_gems_bass_expert.kqz");
    // The note at -100 lies before song time 0 and is skipped, so the first one to cue is at 1000.
    ASSERT_NE(track.getCurrentNote(), nullptr);
    EXPECT_EQ(track.getCurrentNote()->mTimestamp, 1000);
    // Empties the log as it reads it, so each check sees only the cues sent since the one before.
    auto cues = [&] {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const ObjectMessage& m : log.messages)
            out.push_back({m.mValue, m.data<Beat>()->mTimestamp});
        log.messages.clear();
        return out;
    };
    using Cues = std::vector<std::pair<int32_t, int32_t>>;
    // The arm cue is due after 1000 - 225 = 775.
    at(775), track.update();
    EXPECT_EQ(cues(), Cues{}); // strictly later only
    at(776), track.update();
    EXPECT_EQ(cues(), (Cues{{1, 1000}}));
    // Fingers are due after 850 and the strum after 925, so this update passes both steps. The
    // strum step sends nothing but still moves the track on to the note at 2000.
    at(950), track.update(); // fingers, then the strum step: no hit yet, so no strum cue
    EXPECT_EQ(cues(), (Cues{{2, 1000}}));
    EXPECT_EQ(track.getCurrentNote()->mTimestamp, 2000);
    Beat hit(kqRawInit{});
    hit.mTimestamp = 1000;
    // Has to go out before the update at 1990, or cue 3 of the next note would be left out too.
    ObjectMessenger::getInstance().broadcast({11, 1, &hit});
    at(1990), track.update(); // all three cues of one note in one frame, in order
    EXPECT_EQ(cues(), (Cues{{1, 2000}, {2, 2000}, {3, 2000}}));
    EXPECT_EQ(track.getCurrentNote(), nullptr);
    at(5000), track.update();
    EXPECT_EQ(cues(), Cues{});
}

TEST_F(ChartFilesTest, TheChartAndTheTrackShareTheExpertFile)
{
    // Expert guitar: both read "<song>_gems_expert.kqz"; each unloads its own load.
    writeSong("shared", INSTRUMENT_Guitar, DIFFICULTY_Expert, {{100, 1}, {200, 2}});
    for (bool chartFirst : {true, false})
    {
        auto* chart = new SongChart("shared", INSTRUMENT_Guitar, DIFFICULTY_Expert, nullptr, nullptr);
        auto* track = new GemTrack("shared", INSTRUMENT_Guitar, nullptr, nullptr);
        EXPECT_EQ(chart->getNoteCount(), 2);
        ASSERT_NE(track->getCurrentNote(), nullptr);
        // Compares addresses, not contents: both objects point into one loaded copy, which must
        // last until the second of them is gone.
        EXPECT_EQ(track->getCurrentNote(), chart->getNote(0));
        if (chartFirst)
            delete chart, chart = nullptr;
        // Later than both notes, so update() has to step through them, in the first round with the
        // chart already deleted.
        at(1000);
        track->update(); // the track's notes outlive the chart
        delete track;
        delete chart;
    }
    SongChart again("shared", INSTRUMENT_Guitar, DIFFICULTY_Expert, nullptr, nullptr);
    EXPECT_EQ(again.getNoteCount(), 2);
}

TEST_F(ChartFilesTest, ATrackWithoutItsFileSendsNothing)
{
    MessageLog log({25});
    GemTrack track("absent", INSTRUMENT_Guitar, nullptr, nullptr);
    EXPECT_EQ(track.getCurrentNote(), nullptr);
    at(5000);
    track.update();
    EXPECT_EQ(log.messages.size(), 0u);
    // A name that climbs out of the chart folder leaves the track with an empty path.
    GemTrack unsafe("../../etc", INSTRUMENT_Bass, nullptr, nullptr);
    EXPECT_EQ(unsafe.getPath(), "");
}
