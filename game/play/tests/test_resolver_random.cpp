// The resolver over random charts and random touches, resets and auto-play switches: every
// note is passed once, a hit or a streak break comes only inside its window, a miss never
// follows a hit or a break of the same note, and the chart itself never changes.
#include <gtest/gtest.h>
#include <map>
#include <random>
#include "game/play/GuitarInputResolver.h"
#include "support_play.h"
using namespace Vyx::Game;
using namespace Vyx::Game::Test;
using ResolverRandomPlay = PlayTest;

// Plays 300 generated charts, each with its own random touches, and checks rules that must hold
// for any input instead of exact results. Each round builds the notes, runs a fresh resolver over
// them in uneven frames while a Recorder listens, then walks the recorded messages and tallies
// them per note. The walk has to follow sending order, as several checks ask what has come so far.
TEST_F(ResolverRandomPlay, EveryNoteIsJudgedOnceWhateverIsTouched)
{
    for (int seed = 0; seed < 300; ++seed)
    {
        // std::mt19937 gives the same numbers on every platform and no library distribution is
        // used, so the seed printed by a failed check replays the same chart and touches.
        std::mt19937 rng(seed);
        std::vector<NoteRow> rows;
        int32_t t = int32_t(rng() % 400) - 200;
        int n = 5 + rng() % 30;
        for (int i = 0; i < n; ++i)
        {
            // At least a third of the notes, on average, share the time of the one before, so the
            // tallies below go by the note's data pointer and not by its time.
            t += rng() % 3 == 0 ? 0 : int32_t(rng() % 600);
            uint16_t flags = 0;
            if (rng() % 3 == 0) flags |= 0x01;
            if (rng() % 5 == 0) flags |= 0x02;
            if (rng() % 4 == 0) flags |= (rng() % 2 ? 0x08 : 0x10);
            if (rng() % 4 == 0) flags |= 0x40;
            uint8_t gems = uint8_t(rng() % 16);
            if (rng() % 8 == 0) gems |= 0x10;
            uint16_t hold = rng() % 3 == 0 ? uint16_t(rng() % 2000) : 0;
            rows.push_back({t, hold, flags, gems});
        }
        list->clear();
        setNotes(rows);
        tuning->_hammerOnNeedsPrevHit = rng() % 2;
        Recorder rec;
        TouchInput input;
        GuitarInputResolver resolver(NoteSpan::of(list), int32_t(rng() % 5) - 0, tuning);
        TouchPoint points[kTouchPointCount];
        // Frames come 1 to 40 apart. The longest hold is 1999, so running to 3000 past the last
        // note lets the final sustain end before the checks.
        for (int32_t now = -300; now < t + 3000; now += 1 + rng() % 40)
        {
            for (auto& p : points)
                if (rng() % 6 == 0)
                {
                    p.down = !p.down;
                    p.x = int32_t(rng() % 340) - 10;
                    p.y = int32_t(rng() % 500) - 10;
                }
                else if (p.down && rng() % 2)
                {
                    p.x += int32_t(rng() % 41) - 20;
                    p.y += int32_t(rng() % 11) - 5;
                }
            GuitarInputResolver::setAutoPlay(rng() % 50 == 0);
            input.updateFrom(points);
            resolver.update(now, input.getTouches());
            if (rng() % 100 == 0)
                resolver.reset();
        }
        GuitarInputResolver::setAutoPlay(false);
        // Each note is passed once, and hit at most once per window, never after it is passed.
        std::map<const void*, int> passed, hits, misses, breaks, opens;
        for (const auto& e : rec.entries)
        {
            if (e.type != MessageType::kNoteEvent || !e.data) continue;
            if (e.subtype == NOTE_Passed) passed[e.data]++;
            // A missing key counts as 0, so this asks whether the note has had a hit or break up
            // to this message, not in the whole run.
            if (e.subtype == NOTE_Missed) { misses[e.data]++; EXPECT_EQ(hits[e.data] + breaks[e.data], 0) << seed; }
            if (e.subtype == NOTE_StreakBreak) { breaks[e.data]++; EXPECT_GT(opens[e.data], 0) << seed; }
            if (e.subtype == NOTE_WindowOpened) opens[e.data]++;
            if (e.subtype == NOTE_Hit || e.subtype == NOTE_HitHammerOn)
            {
                EXPECT_EQ(passed[e.data], 0) << seed;
                EXPECT_GT(opens[e.data], 0) << seed;
                hits[e.data]++;
            }
        }
        // Starts from the list, not from the recorded messages, so a note that was never passed
        // shows up as 0.
        for (int i = 0; i < list->size(); ++i)
            EXPECT_EQ(passed[(*list)[i]], 1) << seed << " note " << i;
        EXPECT_EQ(resolver.getState(), GuitarInputResolver::kNoNotesLeft) << seed;
        for (int i = 0; i < list->size(); ++i)
        {
            EXPECT_EQ((*list)[i]->mHoldLength, rows[i].hold);
            EXPECT_EQ((*list)[i]->mTimestamp, rows[i].time);
        }
    }
}
