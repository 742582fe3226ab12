/*
 * Feeds HUD widgets hand-built messages and song times, without drawing anything, and reads back
 * what they would show. Typically a PlayerState is built first and a widget over it; state fields
 * are set, a message goes in through receive, then update or step runs if the value is computed
 * there, and the accessors are checked. The order matters because several messages carry no value
 * and only tell the widget to read the state again. The log sink, sprite clock, sound sink and
 * message table outlive a single test, so whatever a test puts into them is taken out before its
 * locals go.
 */
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "game/core/GameLog.h"
#include "game/data/ChallengeData.h"
#include "game/data/ChartData.h"
#include "game/data/TextData.h"
#include "game/data/GameEnums.h"
#include "game/play/hud/Hud.h"
#include "game/play/HudText.h"
#include "game/play/NoteEvents.h"
#include "game/play/ScoreMessages.h"
#include "game/play/TouchInput.h"
#include "game/play/tests/support_score.h"

using namespace Vyx::Game;

namespace {

// Collects log lines for as long as it lives. The sink captures this, so the object must stay
// where it was built. The destructor sets an empty sink rather than an earlier one, so two of
// these must not overlap.
struct Errors
{
    Errors() { setGameLogSink([this](const std::string& l) { lines.push_back(l); }); }
    ~Errors() { setGameLogSink({}); }
    std::vector<std::string> lines;
};

// Builds a type 2 message: value 0 requests the listed widgets, 1 releases them. The message
// carries just a pointer with no length, so the list needs its own end mark and must outlive the
// receive call.
ObjectMessage widgets(int32_t value, const std::vector<int32_t>& list)
{
    return {2, value, const_cast<int32_t*>(list.data())};
}

} // namespace

TEST(HudManager, RequestsCountAndReleasesDrop)
{
    PlayerState state(3, nullptr);
    HudManager hud(&state);
    // The closing 8 is the end mark, not a widget type: the first list names widget 3, the second
    // widgets 3 and 4.
    const std::vector<int32_t> three = {3, 8}, both = {3, 4, 8};
    hud.receive(widgets(0, three));
    hud.receive(widgets(0, both));
    ASSERT_NE(hud.widget(3), nullptr);
    ASSERT_NE(hud.widget(4), nullptr);
    // After both requests widget 3 counts two and widget 4 one. The pointer is kept to show that
    // the first release leaves the same object in place, rather than making a new one.
    Object* star = hud.widget(3);
    hud.receive(widgets(1, three));
    EXPECT_EQ(hud.widget(3), star) << "requested twice, released once: it stays";
    EXPECT_EQ(hud.requests(3), 1);
    hud.receive(widgets(1, both));
    EXPECT_EQ(hud.widget(3), nullptr);
    EXPECT_EQ(hud.widget(4), nullptr);
    hud.receive(widgets(1, both)); // more releases than requests change nothing
    EXPECT_EQ(hud.requests(3), 0);
    // Type 2 messages with other values need no list: 3 hides the HUD and 2 shows it, while 4 and
    // 5 clear and set the player state's enabled flag.
    hud.receive({2, 3});
    EXPECT_FALSE(hud.visible());
    hud.receive({2, 2});
    EXPECT_TRUE(hud.visible());
    hud.receive({2, 4});
    EXPECT_FALSE(state.enabled);
    hud.receive({2, 5});
    EXPECT_TRUE(state.enabled);
}

// The list comes with the message: a type outside the eight slots, or a list that never ends,
// used to index the slot tables past their end.
TEST(HudManager, ListsWithOtherTypesOrWithoutTheirEndAreRefused)
{
    PlayerState state(3, nullptr);
    HudManager hud(&state);
    Errors errors;
    // The valid 0 stands before the 9 on purpose: a manager that made widgets while still reading
    // would have created widget 0 before meeting the bad entry.
    const std::vector<int32_t> bad = {0, 9, 8}, negative = {-1, 8};
    hud.receive(widgets(0, bad));
    hud.receive(widgets(0, negative));
    // Forty entries of a valid type, so the missing 8 is the one thing wrong with this list.
    std::vector<int32_t> endless(40, 2);
    hud.receive(widgets(0, endless));
    hud.receive(widgets(1, bad));
    for (int32_t t = 0; t < HudManager::kTypes; ++t)
        EXPECT_EQ(hud.requests(t), 0) << t;
    EXPECT_EQ(hud.widget(0), nullptr) << "a refused list makes nothing, not even its good entries";
    // One line per refused message, in sending order: the request with 9, the one with -1, the
    // endless one, then the release with 9. A release is checked like a request.
    ASSERT_EQ(errors.lines.size(), 4u);
    EXPECT_NE(errors.lines[0].find("widget type 9"), std::string::npos) << errors.lines[0];
    EXPECT_NE(errors.lines[2].find("without its end"), std::string::npos) << errors.lines[2];
    // A null list has no expectation after it; the line passes by returning.
    hud.receive({2, 0, nullptr});
}

TEST(SongProgressMeter, BarFillAndTexts)
{
    PlayerState state(3, nullptr);
    SongProgressMeter m(&state);
    m.setSongLengthMs(100000);
    for (int i = 0; i < 10; ++i)
    {
        // Seven of ten notes are hit. A hit note sends both events, and the passed count is the
        // divisor, which gives 70%.
        if (i < 7)
            m.receive({MessageType::kNoteEvent, NOTE_Hit});
        m.receive({MessageType::kNoteEvent, NOTE_Passed});
    }
    // step takes the song time itself, not the time since the last step. The bar is 228 wide when
    // full, so 40000 of 100000 ms gives 91.2, cut to 91, and 60 seconds are left.
    m.step(40000);
    EXPECT_EQ(m.bar(), 91);
    EXPECT_EQ(m.fill(), 60);
    EXPECT_STREQ(m.accuracyText(), "70%");
    EXPECT_STREQ(m.timeText(), "-1:00");
    // Going back to 17000 ms leaves 83 seconds, shown as 1:23; the text follows the time given,
    // even when it is earlier than before.
    m.step(100000 - 83000);
    EXPECT_STREQ(m.timeText(), "-1:23");
    m.step(95000);
    EXPECT_STREQ(m.timeText(), "-0:05");
    m.step(500000);
    EXPECT_EQ(m.bar(), 228) << "elapsed time is held to the song's length";
    // This meter gets neither a length nor a note, so both of its divisors are still unset.
    SongProgressMeter none(&state);
    none.step(1000);
    EXPECT_EQ(none.fill(), 0);
    EXPECT_STREQ(none.accuracyText(), "0%") << "no note passed";
}

// A song of length 0 used to divide the bar by zero.
TEST(SongProgressMeter, ASongOfNoLengthHasNoBar)
{
    PlayerState state(3, nullptr);
    SongProgressMeter m(&state);
    m.setSongLengthMs(0);
    m.receive({MessageType::kNoteEvent, NOTE_Hit});
    m.receive({MessageType::kNoteEvent, NOTE_Passed});
    m.step(5000);
    EXPECT_EQ(m.bar(), 0);
    EXPECT_STREQ(m.timeText(), "-0:00");
}

// Localised formats come from data and went to printf as they were.
TEST(HudText, FormatsHoldExactlyTheExpectedConversions)
{
    // want lists the conversion letters the arguments need, in order. A doubled percent sign
    // prints itself and does not count, while widths, length modifiers, positional arguments and a
    // lone percent sign at the end are refused, even when the number of conversions fits.
    struct Case
    {
        const char* format;
        const char* want;
        bool ok;
    } cases[] = {
        {"Notes hit: %d / %d", "dd", true},  {"%d%% of %d", "dd", true},   {"100%%: %d %d", "dd", true},
        {"%d", "dd", false},                 {"%d %d %d", "dd", false},   {"%s %d", "dd", false},
        {"%d %n", "dd", false},              {"%5d %d", "dd", false},     {"%ld %d", "dd", false},
        {"%1$d %2$d", "dd", false},          {"%d %d %", "dd", false},    {"Done: %s", "s", true},
        {"%s %s", "s", false},               {"no conversion", "s", false}, {"%x", "s", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hudFormatAccepts(c.format, c.want), c.ok) << c.format;
    // Sixteen bytes hold 15 characters and the terminator, which is exactly the length of the cut
    // text expected below.
    char out[16];
    Errors errors;
    hudFormatInts(out, sizeof out, "%s%s%s%n", "%d / %d", 3, 9, "UI_Test");
    EXPECT_STREQ(out, "3 / 9") << "the built-in text stands in";
    hudFormatInts(out, sizeof out, "%d %d and far too long a tail", "-", 12345, 67890, "UI_Test");
    EXPECT_STREQ(out, "12345 67890 and") << "cut to the buffer";
    hudFormatText(out, sizeof out, "%d", "[%s]", "ok", "HUD_Test");
    EXPECT_STREQ(out, "[ok]");
    // The two lines come from the refused formats, one under UI_Test and one under HUD_Test. The
    // overlong format is a valid one, so cutting its result reports nothing.
    EXPECT_EQ(errors.lines.size(), 2u) << "each key reported once";
}

TEST(PracticeNotesHitCounter, CountsHitsAgainstTheTotal)
{
    PlayerState state(3, nullptr);
    // The total comes from the player state; the messages only add hits. A hammer-on counts like a
    // plain hit and a miss does not.
    state.practiceNoteTotal = 12;
    PracticeNotesHitCounter c(&state);
    c.receive({MessageType::kNoteEvent, NOTE_Hit});
    c.receive({MessageType::kNoteEvent, NOTE_HitHammerOn});
    c.receive({MessageType::kNoteEvent, NOTE_Missed});
    c.update();
    EXPECT_STREQ(c.shown(), "2 / 12") << "no localised format bound: the built-in one";
}

TEST(HudMessageSelector, PrioritiesAndEntries)
{
    PlayerState state(3, nullptr);
    // The selector writes its choice into the state's hudMessages, so h shows each decision
    // straight after receive.
    HudMessageSelector s(&state);
    HudMessageState& h = state.hudMessages;
    s.receive(ObjectMessage::withNumber(16, 0, 0)); // challenge notice, priority 7
    EXPECT_EQ(h.currentEntry, 0);
    EXPECT_EQ(h.messageCounter, 0);
    // The lower priority number wins: 4 replaces 7, but 7 does not replace 4.
    s.receive(ObjectMessage::withNumber(16, 0, 2)); // low memory, priority 4, replaces it
    EXPECT_EQ(h.currentEntry, 2);
    s.receive(ObjectMessage::withNumber(16, 0, 0));
    EXPECT_EQ(h.currentEntry, 2) << "a challenge notice does not replace a showing low-memory notice";
    s.receive(ObjectMessage::withNumber(16, 0, 2));
    // The counter moves with accepted requests only: 0 after the first, 1 after the low-memory
    // notice, still 1 after the refused challenge notice, 2 now.
    EXPECT_EQ(h.messageCounter, 2) << "equal priority replaces";
    s.receive(ObjectMessage::withNumber(16, 1, 2));
    EXPECT_EQ(h.currentEntry, 1) << "the banner leaves at once";
    s.receive(ObjectMessage::withNumber(16, 2, 0));
    EXPECT_EQ(h.currentEntry, -1);
    // The entry comes in the message: only the table's three (it used to index past them).
    Errors errors;
    // Entries 16 and -2 lie on either side of the valid 0 to 2. Keeping the counter shows that a
    // refused entry does not even count as a new message.
    const int32_t counter = h.messageCounter;
    s.receive(ObjectMessage::withNumber(16, 0, 16));
    s.receive(ObjectMessage::withNumber(16, 0, -2));
    EXPECT_EQ(h.messageCounter, counter);
    EXPECT_EQ(h.currentEntry, -1);
    EXPECT_EQ(errors.lines.size(), 2u);
}

// Takes note() from PlayFixture; its arguments are the fret bits, start, length and flags.
struct StrumPadHudTest : Vyx::Game::Testing::PlayFixture
{
};

TEST_F(StrumPadHudTest, TheNextNotesFretsLight)
{
    using Vyx::Game::Data::Beat;
    PlayerState state(3, nullptr);
    StrumPadHud pad(&state);
    auto show = [&](uint8_t gems, uint16_t flags) {
        pad.receive({MessageType::kNoteEvent, NOTE_WindowOpened, note(gems, 0, 0, flags)});
    };
    // Writes the four lanes as text, a lit lane as its digit and a dark one as a dot. which picks
    // the set of lights: 0 the normal ones, 1 the star-power ones.
    auto lit = [&](int which) {
        std::string s;
        for (int k = 0; k < 4; ++k)
            s += pad.laneLight(k, which) ? char('0' + k) : '.';
        return s;
    };
    // Bit k of the gems is lane k, so 0x06 is lanes 1 and 2. A strum lights just one of them,
    // chosen by its direction; without a strum flag, as with 0x09 below, both lanes of the chord
    // light.
    show(0x06, Vyx::Game::Data::STRUM_right);
    EXPECT_EQ(lit(0), ".1..") << "strum right: the lowest fret";
    show(0x06, Vyx::Game::Data::STRUM_left);
    EXPECT_EQ(lit(0), "..2.") << "strum left: the highest fret";
    show(0x09, 0);
    EXPECT_EQ(lit(0), "0..3") << "a tap chord: every fret";
    show(Beat::kMuteBit, Vyx::Game::Data::STRUM_right);
    EXPECT_EQ(lit(0), "0..3") << "a mute note keeps the fret lights";
    EXPECT_TRUE(pad.muteLight(false));
    show(0x02, 0);
    EXPECT_TRUE(pad.muteLight(false)) << "a fret note keeps the mute lights";
    // The message brings no star-power value, so the flag has to be set before it is sent. Lane 1,
    // lit by the last fret note, then moves from one set to the other.
    state.starPower.active = true;
    pad.receive({13, 8});
    EXPECT_EQ(lit(0), "....");
    EXPECT_EQ(lit(1), ".1..") << "star power swaps the lit frets to their star-power lights";
    EXPECT_TRUE(pad.starPad());
    // A passed note clears the fret lights and the mute lights together, though a new note of one
    // kind leaves the other kind's lights alone.
    pad.receive({MessageType::kNoteEvent, NOTE_Passed});
    EXPECT_EQ(lit(1), "....");
    EXPECT_FALSE(pad.muteLight(false));
}

TEST(MultiplierMeter, StreakSegments)
{
    PlayerState state(3, nullptr);
    MultiplierMeter m(&state);
    // Each pair is a streak and its lit segments out of ten. A full ten stays lit until the next
    // hit: 20 shows 10, not 0, and 11 starts again at 1. Past 30 the meter stays full, so 35 shows
    // 10 rather than 5.
    const int cases[][2] = {{10, 10}, {11, 1}, {20, 10}, {29, 9}, {35, 10}, {0, 0}, {7, 7}};
    for (auto [streak, lit] : cases)
    {
        m.receive(ObjectMessage::withNumber(ScoreMessage::kType, ScoreMessage::kStreak, streak));
        EXPECT_EQ(m.litSegments(), lit) << streak;
    }
    // The multiplier message has no number; the meter reads the multiplier and the star-power flag
    // from the state when it arrives. That is why the same message is sent again once star power
    // is on.
    state.score.multiplier = 4;
    m.receive({ScoreMessage::kType, ScoreMessage::kMultiplier});
    EXPECT_EQ(m.segmentFrame(0), 2);
    EXPECT_EQ(m.multiplierFrame(), 3);
    state.starPower.active = true;
    m.receive({ScoreMessage::kType, ScoreMessage::kMultiplier});
    EXPECT_EQ(m.segmentFrame(9), 3);
    EXPECT_EQ(m.multiplierFrame(), 5);
}

TEST(ScoreDisplay, StarsAndScore)
{
    PlayerState state(3, nullptr);
    ScoreDisplay d(&state);
    state.score.shownScore = 12345;
    // With 3.4 stars the fourth star, index 3, shows its four tenths as frame 4, and the fifth is
    // still empty.
    state.score.stars = 3.4f;
    d.update();
    EXPECT_STREQ(d.scoreText(), "12345");
    EXPECT_EQ(d.starFrame(3), 4);
    EXPECT_EQ(d.starFrame(4), 0);
}

struct SustainSparkTest : Vyx::Game::Testing::PlayFixture
{
};

TEST_F(SustainSparkTest, SparksShowWhileHeldAndLeaveAtTheEnd)
{
    PlayerState state(3, nullptr);
    SustainSparkEffect sparks(&state);
    // 0x05 is lanes 0 and 2; a start of 1000 and a length of 500 put the end at 1500. The hit sets
    // that end, and the progress event brings the sparks up.
    auto* chord = note(0x05, 1000, 500);
    sparks.receive({MessageType::kNoteEvent, NOTE_Hit, chord});
    EXPECT_EQ(sparks.endMs(), 1500);
    sparks.receive({MessageType::kNoteEvent, NOTE_SustainProgress, chord});
    EXPECT_TRUE(sparks.sparkShown(0, false));
    EXPECT_FALSE(sparks.sparkShown(1, false));
    EXPECT_TRUE(sparks.sparkShown(2, false));
    // The end is inclusive: at 1500 the sparks still show, at 1501 they are gone.
    sparks.step(1500);
    EXPECT_TRUE(sparks.sparkShown(0, false));
    sparks.step(1501);
    EXPECT_FALSE(sparks.sparkShown(0, false)) << "past the note's end";
    state.starPower.active = true;
    // Progress brings sparks back after they ended. No step follows, so this note's short length
    // plays no part in the checks.
    sparks.receive({MessageType::kNoteEvent, NOTE_SustainProgress, note(0x06, 0, 10, Vyx::Game::Data::STRUM_left)});
    EXPECT_TRUE(sparks.sparkShown(2, true)) << "strum left: the highest fret, in star power";
    EXPECT_FALSE(sparks.sparkShown(1, true));
    // A broken sustain comes with no note, so the sparks must go without one being read.
    sparks.receive({MessageType::kNoteEvent, NOTE_SustainBroken, nullptr});
    EXPECT_FALSE(sparks.sparkShown(2, true));
    sparks.receive({MessageType::kNoteEvent, NOTE_Hit, note(0x01, 0, 0)});
    EXPECT_EQ(sparks.endMs(), SustainSparkEffect::kNever) << "a note without length never ends them";
}

// A completed star-power phrase plays the lightning bolts' sound; a beat line plays nothing.
TEST_F(SustainSparkTest, ACompletedPhrasePlaysTheLightningBolts)
{
    PlayerState state(3, nullptr);
    SustainSparkEffect sparks(&state);
    std::vector<GlobalSound> played;
    // The sink holds a reference to the local played, so the previous sink goes back before the
    // test ends.
    GlobalSoundSink previous = setGlobalSoundSink([&](GlobalSound s) { played.push_back(s); });
    sparks.receive({StarPowerMessage::kType, StarPowerMessage::kBeat, nullptr});
    EXPECT_TRUE(played.empty());
    sparks.receive({StarPowerMessage::kType, StarPowerMessage::kPhraseCompleted, note(0x01, 0, 0)});
    setGlobalSoundSink(previous);
    EXPECT_EQ(played, std::vector<GlobalSound>{GlobalSound::LightningBolts});
}

TEST(HudIntroSlide, TheOffsetShrinksOverTheRiseTime)
{
    // The offset is the part of the rise still to go: after 250 of 1000 ms, three quarters of 60
    // is 45. At 999 ms a tenth of a point is left and still counts as 1, so 0 is reached only at
    // the full time. A rise time of zero or less means no slide at all.
    struct Case
    {
        int32_t elapsed, rise, riseMs, offset;
    } cases[] = {
        {0, 100, 1000, 100}, {500, 100, 1000, 50}, {999, 100, 1000, 1}, {1000, 100, 1000, 0},
        {5000, 100, 1000, 0}, {10, 100, 0, 0}, {10, 100, -5, 0}, {250, 60, 1000, 45},
        // A rise past the screen's reach is held there (float(INT32_MAX) converted back was
        // undefined).
        {0, INT32_MAX, 1000, 65536}, {500, INT32_MAX, 1000, 32768}, {1000, INT32_MAX, 1000, 0},
        {0, INT32_MIN, 1000, -65536},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HudIntroSlide::offsetAt(c.elapsed, c.rise, c.riseMs), c.offset) << c.elapsed << " " << c.riseMs;
}

TEST(HudMessageWidget, TheBannerSlidesInHoldsAndLeaves)
{
    // The sprite clock reads this variable by reference, so time moves only when the test moves
    // it, and the clock source is reset before the variable goes.
    int32_t now = 0;
    Vyx::Game::setSpriteClockSource([&now] { return now; });
    PlayerState state(3, nullptr);
    HudMessageSelector selector(&state);
    HudMessageWidget banner(&state);
    selector.receive(ObjectMessage::withNumber(16, 0, 2)); // low memory: 5000 ms, slides of 200
    banner.update();
    EXPECT_EQ(banner.phase(), 1);
    EXPECT_EQ(banner.holderState(), 1) << "the holder comes down first";
    // The guard makes a holder that never arrives fail the next checks instead of hanging the
    // test.
    int guard = 0;
    while (banner.holderState() != 2 && guard++ < 1000)
        now += 10, banner.update();
    EXPECT_EQ(banner.phase(), 1);
    // The text's slide starts once the holder is down. The 5000 ms include the slide in: 200 and
    // then 4800 bring the slide out, which takes another 200.
    now += 200, banner.update();
    EXPECT_EQ(banner.phase(), 2);
    now += 4800, banner.update();
    EXPECT_EQ(banner.phase(), 3);
    now += 200, banner.update();
    EXPECT_EQ(banner.phase(), 0);
    EXPECT_STREQ(banner.bannerText(), "");
    EXPECT_EQ(banner.holderState(), 3) << "nothing pending: the holder goes up";
    // Message 17 with value 1 marks the song's end. The request after it would otherwise start the
    // banner again, as the first one did.
    banner.receive({17, 1});
    selector.receive(ObjectMessage::withNumber(16, 0, 2));
    banner.update();
    EXPECT_EQ(banner.phase(), 0) << "after the song nothing more starts";
    Vyx::Game::setSpriteClockSource({});
}

TEST(TouchTracerEffect, TracersComeWithTheTrailAndAreBounded)
{
    TouchTracerEffect tracers;
    TouchTrailPoint p{100, 300, 45.0f};
    for (int i = 0; i < 100; ++i)
        tracers.receive({MessageType::kTouchTrail, 0, &p});
    // A trail message may come without a point; it has to be survived and must not push the count
    // over the bound.
    tracers.receive({MessageType::kTouchTrail, 0, nullptr});
    EXPECT_EQ(tracers.tracerCount(), TouchTracerEffect::kMaxTracers);
    tracers.update();
    EXPECT_EQ(tracers.tracerCount(), 0) << "without animation data a tracer lasts one frame";
}

// A press let go inside the button pauses and plays the select sound; let go outside, or
// while the button is disabled, neither. Without sprite data the button's box is the point
// at the screen's origin (edges included).
TEST(PauseButtonHud, ALetGoInsideBroadcastsThePauseAndPlaysTheSelectSound)
{
    // The button is given no pointer to the input. Declared first, the input outlives the button,
    // and the touches reach it through updateFrom.
    TouchInput input;
    std::vector<GlobalSound> played;
    GlobalSoundSink previous = setGlobalSoundSink([&](GlobalSound s) { played.push_back(s); });
    PauseButtonHud button;
    // Each call is one frame: the new touch state goes in first, then the button looks at it. A
    // tap therefore takes two calls, down and up. With y fixed at 0, x = 0 is on the button and x
    // = 50 is off it.
    auto touch = [&](bool down, int x) {
        TouchPoint points[TouchInput::kTouchCount];
        points[0] = {x, 0, down};
        input.updateFrom(points);
        button.update();
    };
    touch(true, 0), touch(false, 0);
    EXPECT_EQ(played, (std::vector<GlobalSound>{GlobalSound::UISelect}));
    touch(true, 0), touch(false, 50); // let go outside
    EXPECT_EQ(played.size(), 1u);
    button.receive({0, 3, nullptr}); // {0, 3}: disabled
    touch(true, 0), touch(false, 0);
    EXPECT_EQ(played.size(), 1u);
    setGlobalSoundSink(previous);
}

// {18, 0, challenge} set only entry 0's challenge, so the challenge banner's text was always
// empty; and the table (a process-wide one) kept the challenge, which is not counted, past
// the song.
TEST(HudMessageSelector, AChallengeNamesTheBannerAndGoesWithTheSong)
{
    using namespace Vyx::Game::Data;
    PlayerState state(3, nullptr);
    HudMessageTable& table = HudMessageTable::getInstance();
    auto* title = LocalizedString::instantiateFromPool(nullptr);
    title->_value = "First Steps";
    auto* desc = ChallengeDesc::instantiateFromPool(nullptr);
    // The description finds its name through this reference, and the selector copies the title's
    // text from there into the entry's argument.
    desc->_name.setObject(title);
    {
        // The inner scope ends the selector's life while the test still holds the challenge, so
        // the checks after it see what its destructor left in the shared table.
        HudMessageSelector s(&state);
        s.receive({18, 0, desc});
        EXPECT_EQ(table.entry(0)->challenge, desc);
        EXPECT_EQ(table.entry(0)->argument, "First Steps");
        // Without the strings file the built-in format shows the title alone.
        EXPECT_EQ(table.textOf(0), "First Steps");
        s.receive({18, 0, nullptr});
        EXPECT_EQ(table.textOf(0), "");
        // Set once more after the null cleared it, so that the destructor has something to remove.
        s.receive({18, 0, desc});
    }
    EXPECT_EQ(table.entry(0)->challenge, nullptr) << "the song's selector is gone";
    EXPECT_EQ(table.entry(0)->argument, "");
    // Released only now that the table no longer points at the challenge.
    desc->release();
    title->release();
}

// The banner's medal was always the complete medal; a tiered challenge shows its last
// completed tier's.
TEST(HudMessageWidget, TheMedalIsTheLastCompletedTiers)
{
    // Without tiers the tier number is ignored. With them 0, 1 and 2 choose bronze, silver and
    // gold, and a number on either side of that range gives no medal.
    struct Case
    {
        bool tiered;
        int32_t tier;
        const char* medal;
    } cases[] = {
        {false, -1, "_hudCompleteMedal"}, {true, 0, "_hudBronzeMedal"}, {true, 1, "_hudSilverMedal"},
        {true, 2, "_hudGoldMedal"},       {true, -1, nullptr},          {true, 3, nullptr},
    };
    for (const Case& c : cases)
    {
        const char* medal = HudMessageWidget::medalFor(c.tiered, c.tier);
        if (c.medal)
            EXPECT_STREQ(medal, c.medal) << c.tier;
        else
            EXPECT_EQ(medal, nullptr) << c.tier;
    }
}

// Tuning floats from the data file reached int conversions unchecked (undefined for a NaN
// or a value past int32): held to the screen's reach and reported once per field.
TEST(HudText, TuningPointsOutsideTheScreensReachAreHeld)
{
    Errors errors;
    // Fractions are cut towards zero, so -8.5 becomes -8 and not -9.
    EXPECT_EQ(hudPoint(45.9f, "a"), 45);
    EXPECT_EQ(hudPoint(-8.5f, "a"), -8);
    EXPECT_EQ(hudPoint(1e20f, "_starPowerButtonLocation"), 65536);
    EXPECT_EQ(hudPoint(-1e20f, "_starPowerButtonLocation"), -65536);
    // NaN and infinity become 0; infinity is not held at 65536 the way a large finite value is.
    EXPECT_EQ(hudPoint(std::numeric_limits<float>::quiet_NaN(), "_multiplierMeterFillOffset"), 0);
    EXPECT_EQ(hudPoint(std::numeric_limits<float>::infinity(), "_multiplierMeterFillOffset"), 0);
    // Four values were out of reach but under two field names, and the second value of each name
    // adds no line.
    ASSERT_EQ(errors.lines.size(), 2u) << "once per field";
    EXPECT_NE(errors.lines[0].find("_starPowerButtonLocation"), std::string::npos) << errors.lines[0];
}
