// The guitar input resolver, scenario by scenario: a chart fragment, timed touches and the
// note events that must come out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "game/play/GuitarInputResolver.h"
#include "support_play.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Test;

namespace {

// Plays written touch scripts against a GuitarInputResolver and compares the messages it sends
// with an expected line of words. A script is parsed into events in time order, which are fed
// frame by frame through one TouchInput into a resolver over the scenario's notes; what the
// Recorder caught is then turned into words such as hit0. The recorder has to exist before the
// resolver, and the static auto-play switch is put back after the run. At the end the notes are
// read back and checked for changes.
constexpr uint16_t SP = 0x01, SPEND = 0x02, LEFT = 0x08, RIGHT = 0x10, HOPO = 0x40;
constexpr uint8_t MUTE = 0x10;

// Rows fill this by position, so the order of the fields is part of the table's format. The two
// switches may be left off; a row that needs only the second must still write the first, as
// HammerOnNeedingAHitAfterAMiss does with false, true.
struct Scenario
{
    const char* name;
    // Each row reads time, hold, flags, gems: {1000, 300, 0, 0x1} is a note at 1000 held for 300
    // on the lane at x 40. Gems have a bit per lane, so 0x3 asks for x 40 and x 120 together.
    // Times within a scenario must differ, since describe finds a note's index by its time.
    std::vector<NoteRow> notes;
    // "t dK x,y" down, "t mK x,y" move, "t uK" up (K the touch slot), "t reset" a pause.
    const char* script;
    const char* expected;
    bool autoPlay = false;
    bool hammerOnNeedsPrevHit = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Scenario's namespace.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const Scenario& s, std::ostream* out)
{
    *out << s.name;
}

struct ScriptEvent
{
    int32_t t;
    char op;
    int32_t slot;
    int32_t x, y;
};

std::vector<ScriptEvent> parse(const char* script)
{
    std::vector<ScriptEvent> events;
    std::stringstream all(script);
    std::string item;
    while (std::getline(all, item, ';'))
    {
        std::stringstream in(item);
        ScriptEvent e{0, 0, 0, 0, 0};
        std::string op;
        // Drops a piece without a time and a word, such as the blank left after a closing
        // semicolon.
        if (!(in >> e.t >> op))
            continue;
        e.op = op[0];
        // The slot is a single digit right after the letter: d1 gives '1' - '0' = 1. It becomes an
        // index into points, so it must be below kTouchPointCount.
        if (op != "reset")
            e.slot = op[1] - '0';
        else
            e.op = 'r';
        char comma;
        if (e.op == 'd' || e.op == 'm')
            in >> e.x >> comma >> e.y;
        events.push_back(e);
    }
    // play walks the events with one forward index, while a script may list one finger's whole
    // story before the next: 1600 u0 is written ahead of 1390 d1. The sort must be stable so that
    // events at one time keep their written order.
    std::stable_sort(events.begin(), events.end(), [](const ScriptEvent& a, const ScriptEvent& b) { return a.t < b.t; });
    return events;
}

// Indexed by the message subtype, so the words have to stay in the order of the NOTE_ values and
// reach up to NOTE_EventCount.
const char* const kShort[] = {"open", "hit",  "hammer", "miss", "prog", "held",  "letgo", "over",
                              "cut",  "broken", "pass", "lost", "reset", "wham", "unwham", "break"};

struct Played
{
    std::vector<Recorder::Entry> entries;
    std::string events;
    std::vector<NoteRow> notesAfter;
};

class ResolverScenarios : public PlayTest, public ::testing::WithParamInterface<Scenario>
{
protected:
    Played play(const Scenario& s)
    {
        setNotes(s.notes);
        tuning->_hammerOnNeedsPrevHit = s.hammerOnNeedsPrevHit;
        // This setting outlives the resolver, hence the switch back to false after the loop;
        // otherwise a later test in the same process that doesn't set it would inherit the
        // AutoPlay scenario's value.
        GuitarInputResolver::setAutoPlay(s.autoPlay);
        Recorder recorder; // before the resolver: its messages are seen in sending order
        TouchInput input;
        GuitarInputResolver resolver(NoteSpan::of(list), 3, tuning);
        const std::vector<ScriptEvent> script = parse(s.script);
        int32_t end = 0;
        // Runs on long enough for the last note to be judged and its sustain to end: {1600, 200}
        // takes the clock to at least 1600 + 200 + 400 = 2200 even when the script is empty.
        for (const NoteRow& n : s.notes)
            end = std::max(end, n.time + n.hold + 400);
        for (const ScriptEvent& e : script)
            end = std::max(end, e.t + 400);
        std::vector<int32_t> frames;
        for (int32_t t = -200; t <= end; t += 10)
            frames.push_back(t);
        // Each event also gets a frame at its exact time, which the edge cases rely on. A touch at
        // 1145 still hits the note at 1000 and one at 1146 does not; on the 10-step grid alone
        // both would arrive at 1150.
        for (const ScriptEvent& e : script)
            frames.push_back(e.t);
        std::sort(frames.begin(), frames.end());
        // unique drops only neighbouring duplicates, so the sort comes first. An event at 1000
        // coincides with the grid, and keeping both would update the resolver twice at one time.
        frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
        TouchPoint points[kTouchPointCount];
        size_t next = 0;
        for (int32_t t : frames)
        {
            bool reset = false;
            // Applies everything due by t before the single update, so two downs at 1000 reach the
            // resolver as one chord. A down and an up of one slot at the same time would leave
            // just the last state. points carries over between frames, so a finger stays down
            // until its u.
            for (; next < script.size() && script[next].t <= t; ++next)
            {
                const ScriptEvent& e = script[next];
                // Held back until after the update: in PauseCutsASustain the resolver first
                // advances to 1150 and is then reset.
                if (e.op == 'r')
                    reset = true;
                else if (e.op == 'u')
                    points[e.slot].down = false;
                else
                    points[e.slot] = {e.x, e.y, true};
            }
            input.updateFrom(points);
            resolver.update(t, input.getTouches());
            if (reset)
                resolver.reset();
        }
        GuitarInputResolver::setAutoPlay(false);
        Played run;
        run.entries = recorder.entries;
        run.events = describe(recorder.entries, s.notes);
        for (int32_t i = 0; i < list->size(); ++i)
        {
            const Vyx::Game::Data::Beat* b = (*list)[i];
            run.notesAfter.push_back({b->mTimestamp, b->mHoldLength, b->mFlags, b->mGems});
        }
        return run;
    }

    static std::string describe(const std::vector<Recorder::Entry>& entries, const std::vector<NoteRow>& notes)
    {
        // The first row with the message's time wins, so two notes at one time would share an
        // index. A question mark means the message carries a note whose time isn't in the
        // scenario.
        auto index = [&](const Recorder::Entry& e) {
            if (!e.data)
                return std::string("-");
            for (size_t i = 0; i < notes.size(); ++i)
                if (notes[i].time == e.timestamp)
                    return std::to_string(i);
            return std::string("?");
        };
        std::vector<std::string> words;
        for (const Recorder::Entry& e : entries)
        {
            std::string word;
            // Subtype numbers mean something only together with the type, and the range check
            // keeps kShort from being read out of bounds. Whatever fits neither branch leaves no
            // word.
            if (e.type == MessageType::kNoteEvent && e.subtype >= 0 && e.subtype < NOTE_EventCount)
                word = kShort[e.subtype] + index(e);
            else if (e.type == MessageType::kGameplayEvent && e.subtype == GAMEPLAY_PhraseCompleted)
                word = "phrase" + index(e);
            else
                continue;
            // Sustain progress goes out every frame: one word per run.
            if (e.subtype == NOTE_SustainProgress && e.type == MessageType::kNoteEvent && !words.empty() &&
                words.back() == word)
                continue;
            // Only neighbouring progress words fold, so prog0 returns once another word has come
            // between, as after wham0. Repeated breaks stay separate, as in break- break-.
            words.push_back(word);
        }
        std::string out;
        for (const std::string& w : words)
            out += (out.empty() ? "" : " ") + w;
        return out;
    }
};

// Lanes' centres on x: 40, 120, 200, 280; the tap band is y 380 to 480, the mute band from 280.
const Scenario kScenarios[] = {
    {"TapHit", {{1000, 0, 0, 0x1}}, "1000 d0 40,430; 1100 u0", "open0 hit0 pass0"},
    {"NoTouchMisses", {{1000, 0, 0, 0x1}}, "", "open0 miss0 pass0"},
    {"TouchBeforeTheFirstWindowIsIgnored", {{1000, 0, 0, 0x1}}, "500 d0 40,430; 600 u0", "open0 miss0 pass0"},
    {"WindowOpensAtItsEarlyEdge", {{1000, 0, 0, 0x1}}, "870 d0 40,430; 900 u0", "open0 hit0 pass0"},
    {"HitOnTheDeadline", {{1000, 0, 0, 0x1}}, "1145 d0 40,430; 1200 u0", "open0 hit0 pass0"},
    {"PastTheDeadlineMisses", {{1000, 0, 0, 0x1}}, "1146 d0 40,430; 1200 u0", "open0 miss0 pass0"},
    {"FingerDownBeforeTheWindowStaysLatched", {{1000, 0, 0, 0x1}}, "869 d0 40,430; 1200 u0", "open0 miss0 pass0"},
    {"TapBetweenNotesBreaksOnce",
     {{1000, 0, 0, 0x1}, {2000, 0, 0, 0x1}},
     "1000 d0 40,430; 1050 u0; 1400 d0 200,430; 1450 m0 210,430; 1600 u0; 2000 d0 40,430; 2050 u0",
     "open0 hit0 pass0 break- open1 hit1 pass1"},
    {"TwoTapsBetweenNotesBreakTwice",
     {{1000, 0, 0, 0x1}, {2000, 0, 0, 0x1}},
     "1000 d0 40,430; 1050 u0; 1400 d0 200,430; 1450 u0; 1500 d1 120,430; 1550 u1; 2000 d0 40,430; 2050 u0",
     "open0 hit0 pass0 break- break- open1 hit1 pass1"},
    {"WrongLaneThenTheRightOne", {{1000, 0, 0, 0x1}}, "960 d0 120,430; 980 u0; 1040 d0 40,430; 1100 u0",
     "open0 break0 hit0 pass0"},
    {"WrongLaneWithoutHitHasNoMiss", {{1000, 0, 0, 0x1}}, "960 d0 120,430; 980 u0", "open0 break0 pass0"},
    {"RestingFingerDoesNotHitTheNextNote",
     {{1000, 0, 0, 0x1}, {1300, 0, 0, 0x1}},
     "1000 d0 40,430; 1600 u0",
     "open0 hit0 pass0 open1 miss1 pass1"},
    {"LiftedFingerHitsTheNextNote",
     {{1000, 0, 0, 0x1}, {1300, 0, 0, 0x1}},
     "1000 d0 40,430; 1100 u0; 1300 d0 40,430; 1350 u0",
     "open0 hit0 pass0 open1 hit1 pass1"},
    {"OverlappingWindowsJudgeOnlyTheCurrentNote",
     {{1000, 0, 0, 0x1}, {1100, 0, 0, 0x2}},
     "1060 d0 40,430; 1120 u0",
     "open0 miss0 pass0 open1 break1 pass1"},
    {"ChordHit", {{1000, 0, 0, 0x3}}, "1000 d0 40,430; 1000 d1 120,430; 1100 u0; 1100 u1", "open0 hit0 pass0"},
    {"HalfAChordUntilTheDeadline", {{1000, 0, 0, 0x3}}, "1000 d0 40,430; 1300 u0", "open0 break0 pass0"},
    {"ChordWithAnExtraLane",
     {{1000, 0, 0, 0x3}},
     "1000 d0 40,430; 1000 d1 120,430; 1000 d2 200,430; 1100 u0; 1100 u1; 1100 u2",
     "open0 break0 pass0"},
    {"StrumRight", {{1000, 0, RIGHT, 0x3}}, "990 d0 40,430; 1000 m0 60,430; 1010 m0 80,430; 1020 u0",
     "open0 hit0 pass0"},
    {"StrumLeftFromLane3ToLane1",
     {{1000, 0, LEFT, 0xe}},
     "990 d0 280,430; 1000 m0 250,430; 1010 m0 200,430; 1020 m0 150,430; 1030 u0",
     "open0 hit0 pass0"},
    {"StrumTheWrongWay", {{1000, 0, RIGHT, 0x3}}, "990 d0 80,430; 1000 m0 60,430; 1010 m0 40,430; 1020 u0",
     "open0 break0 pass0"},
    {"LeftStrumWobblingAcross180Degrees",
     {{1000, 0, LEFT, 0xf}},
     "990 d0 300,430; 1000 m0 280,432; 1010 m0 260,428; 1020 m0 240,432; 1030 m0 220,428; 1040 m0 200,432;"
     "1050 m0 180,428; 1060 m0 160,432; 1070 m0 140,428; 1080 m0 120,432; 1090 m0 100,428; 1100 u0",
     "open0 hit0 pass0"},
    {"StrumWhileAFingerRestsAfterAHit",
     {{1000, 0, 0, 0x1}, {1400, 0, RIGHT, 0x1}},
     "1000 d0 40,430; 1600 u0; 1390 d1 20,430; 1400 m1 40,430; 1410 m1 60,430; 1420 u1",
     "open0 hit0 pass0 open1 hit1 pass1"},
    {"HammerOnAfterAHit",
     {{1000, 0, 0, 0x1}, {1400, 0, HOPO, 0x3}},
     "1000 d0 40,430; 1600 u0; 1420 d1 120,430; 1500 u1",
     "open0 hit0 pass0 open1 hammer1 pass1"},
    {"HammerOnAfterAMiss",
     {{1000, 0, 0, 0x1}, {1400, 0, HOPO, 0x3}},
     "1150 d0 40,430; 1600 u0; 1420 d1 120,430; 1500 u1",
     "open0 miss0 pass0 break- open1 hammer1 pass1"},
    {"HammerOnNeedingAHitAfterAMiss",
     {{1000, 0, 0, 0x1}, {1400, 0, HOPO, 0x3}},
     "1150 d0 40,430; 1600 u0; 1420 d1 120,430; 1500 u1",
     "open0 miss0 pass0 break- open1 miss1 pass1",
     false,
     true},
    {"MuteWithTwoFingers", {{1000, 0, 0, MUTE}}, "1000 d0 40,300; 1000 d1 200,300; 1100 u0; 1100 u1",
     "open0 hit0 pass0"},
    {"OneFingerDoesNotMute", {{1000, 0, 0, MUTE}}, "1000 d0 40,300; 1100 u0", "open0 break0 pass0"},
    {"SustainHeldToItsEnd", {{1000, 300, 0, 0x1}}, "1000 d0 40,430; 1500 u0", "open0 hit0 held0 prog0 over0 pass0"},
    {"LiftingDoesNotEndASustain", {{1000, 300, 0, 0x1}}, "1000 d0 40,430; 1100 u0",
     "open0 hit0 held0 prog0 letgo0 prog0 over0 pass0"},
    {"WrongLaneBreaksASustain",
     {{1000, 300, SP, 0x1}},
     "1000 d0 40,430; 1100 u0; 1200 d1 200,430; 1250 u1",
     "open0 hit0 held0 prog0 letgo0 prog0 over0 broken0 lost- pass0"},
    {"PauseCutsASustain", {{1000, 300, 0, 0x1}}, "1000 d0 40,430; 1500 u0; 1150 reset",
     "open0 hit0 held0 prog0 over0 cut0 pass0 reset-"},
    {"PauseBetweenNotes", {{1000, 0, 0, 0x1}}, "500 reset; 1000 d0 40,430; 1100 u0", "reset- open0 hit0 pass0"},
    {"WhammyOnAHeldSustain",
     {{1000, 1000, 0, 0x1}},
     "1000 d0 40,430; 1100 m0 60,430; 1110 m0 40,430; 1120 m0 60,430; 1700 u0",
     "open0 hit0 held0 prog0 wham0 prog0 unwham0 held0 prog0 letgo0 prog0 over0 pass0"},
    {"MissedPhraseNoteLosesThePhraseOnce",
     {{1000, 0, SP, 0x1}, {1300, 0, SP | SPEND, 0x1}},
     "1300 d0 40,430; 1350 u0",
     "open0 miss0 lost- pass0 open1 hit1 pass1"},
    {"StreakBreakLosesThePhrase",
     {{1000, 0, SP, 0x1}, {1300, 0, SP | SPEND, 0x1}},
     "960 d0 120,430; 980 u0; 1000 d0 40,430; 1050 u0; 1300 d0 40,430; 1350 u0",
     "open0 break0 lost- hit0 pass0 open1 hit1 pass1"},
    {"WholePhraseCompletes",
     {{1000, 0, SP, 0x1}, {1300, 0, SP | SPEND, 0x1}},
     "1000 d0 40,430; 1050 u0; 1300 d0 40,430; 1350 u0",
     "open0 hit0 pass0 open1 hit1 phrase1 pass1"},
    {"AutoPlay",
     {{1000, 0, 0, 0x1}, {1300, 0, HOPO, 0x2}, {1600, 200, SP | SPEND, 0x4}},
     "",
     "open0 hit0 pass0 open1 hammer1 pass1 open2 hit2 held2 phrase2 prog2 over2 pass2",
     true},
    {"NegativeNotesAreSkipped", {{-50, 0, 0, 0x1}, {1000, 0, 0, 0x1}}, "1000 d0 40,430; 1100 u0",
     "pass0 open1 hit1 pass1"},
};

TEST_P(ResolverScenarios, NoteEvents)
{
    const Scenario& s = GetParam();
    const Played run = play(s);
    EXPECT_EQ(run.events, s.expected);
    // The chart itself never changes, whatever was played.
    ASSERT_EQ(run.notesAfter.size(), s.notes.size());
    // The sizes were asserted, not just expected: a mismatch ends the test there and keeps this
    // loop from indexing past notesAfter.
    for (size_t i = 0; i < s.notes.size(); ++i)
    {
        EXPECT_EQ(run.notesAfter[i].hold, s.notes[i].hold);
        EXPECT_EQ(run.notesAfter[i].flags, s.notes[i].flags);
    }
}

// GoogleTest wants these names unique and made of letters, digits and underscores, so the scenario
// names must be too. One scenario can then be run by filter, as
// Resolver/ResolverScenarios.NoteEvents/TapHit.
INSTANTIATE_TEST_SUITE_P(Resolver, ResolverScenarios, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

} // namespace
