// The resolver over the spawner's chart on the song clock, with the difficulty of the mode
// settings and the touches of the one touch input.
#include <gtest/gtest.h>

#include "game/core/ModeManager.h"
#include "game/play/GemSpawner.h"
#include "game/play/GuitarInputResolver.h"
#include "game/play/NoteEvents.h"
#include "game/play/SongChart.h"
#include "game/play/TouchInput.h"
#include "game/play/tests/support_chart.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Testing;

namespace {

// Checks the resolver when it gets its notes from a spawner and its update is handed neither time
// nor touches. One test writes a three-note song, loads it through a GemSpawner and plays one
// finger against it, counting the logged messages; the other builds a resolver with no spawner.
// The settings table must exist before the chart test sets its difficulty, so the fixture creates
// it in set-up and destroys it before the base tears down.
struct ResolverOverChart : PlayWorld
{
    void SetUp() override
    {
        PlayWorld::SetUp();
        ModeSettingsTable::create();
    }
    void TearDown() override
    {
        ModeSettingsTable::destroy();
        PlayWorld::TearDown();
    }
};

TEST_F(ResolverOverChart, JudgesTheChartsNotesOnTheSongClock)
{
    // Easy's windows are the tuning's too; the chart is the Easy one.
    ModeSettingsTable::get()->setDifficulty(Data::DIFFICULTY_Easy, 2);
    writeSong("song", Data::INSTRUMENT_Guitar, Data::DIFFICULTY_Easy,
              {{-20, 0x1}, {1000, 0x1}, {2000, 0x2, 0, 200}});
    GemSpawner spawner(new SongChart("song", Data::INSTRUMENT_Guitar, Data::DIFFICULTY_Easy, nullptr, nullptr),
                       Data::DIFFICULTY_Easy);
    // Listens before the resolver is built, because the pass of the note at -20 is sent during
    // construction, ahead of the first update.
    MessageLog log({MessageType::kNoteEvent});
    TouchInput input;
    GuitarInputResolver resolver(&spawner);
    EXPECT_EQ(resolver.getState(), GuitarInputResolver::kBeforeFirstNote);
    ASSERT_NE(resolver.getCurrentNote(), nullptr);
    EXPECT_EQ(resolver.getCurrentNote()->mTimestamp, 1000);
    EXPECT_EQ(log.count(MessageType::kNoteEvent, NOTE_Passed), 1) << "the negative note is skipped";
    TouchPoint points[kTouchPointCount];
    for (int32_t t = 0; t <= 2600; t += 20)
    {
        // The finger taps x 40 from 1000 to 1080, lifts, then rests on x 120 from 2000 on. The
        // lift matters: a finger that stays down doesn't hit the next note. The 200-long sustain
        // ends at 2200, well before the loop does.
        points[0] = {t < 1100 ? 40 : 120, 430, (t >= 1000 && t < 1100) || t >= 2000};
        at(t);
        input.updateFrom(points);
        resolver.update();
    }
    EXPECT_EQ(log.count(MessageType::kNoteEvent, NOTE_Hit), 2);
    EXPECT_EQ(log.count(MessageType::kNoteEvent, NOTE_SustainOver), 1);
    EXPECT_EQ(log.count(MessageType::kNoteEvent, NOTE_Missed), 0);
    EXPECT_EQ(resolver.getState(), GuitarInputResolver::kNoNotesLeft);
}

TEST_F(ResolverOverChart, WithoutAChartNothingIsJudged)
{
    GuitarInputResolver none(nullptr);
    EXPECT_EQ(none.getState(), GuitarInputResolver::kNoNotesLeft);
    // With a null spawner, update and reset must leave the state as construction set it.
    none.update();
    none.reset();
    EXPECT_EQ(none.getState(), GuitarInputResolver::kNoNotesLeft);
}

} // namespace
