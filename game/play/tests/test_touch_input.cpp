// Touch states, button zones, swipe trackers, and what the resolver reports beside its note
// events: hold and whammy time, the tap-frame count and the touch trail.
#include <gtest/gtest.h>

#include <cmath>

#include "game/play/EngineInput.h"
#include "game/play/GuitarInputResolver.h"
#include "support_play.h"
#include "support_touch_frames.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Test;

namespace {

struct Points
{
    TouchPoint p[kTouchPointCount];
    Points& down(int slot, int x, int y)
    {
        p[slot] = {x, y, true};
        return *this;
    }
    Points& up(int slot)
    {
        p[slot].down = false;
        return *this;
    }
};

TEST(TouchInput, EdgesAndPlaces)
{
    TouchInput input;
    EXPECT_EQ(TouchInput::getInstance(), &input);
    Points pts;
    input.updateFrom(pts.down(0, 10, 20).p);
    EXPECT_TRUE(input.getTouch(0).pressed);
    EXPECT_TRUE(input.getTouch(0).down);
    input.updateFrom(pts.down(0, 15, 25).p);
    EXPECT_FALSE(input.getTouch(0).pressed);
    EXPECT_EQ(input.getTouch(0).x, 15);
    input.updateFrom(pts.up(0).p);
    EXPECT_TRUE(input.getTouch(0).released);
    EXPECT_FALSE(input.getTouch(0).down);
    EXPECT_EQ(input.getTouch(0).x, 15); // a released touch keeps its last place
    EXPECT_EQ(input.getTouch(0).y, 25);
    input.updateFrom(pts.p);
    EXPECT_FALSE(input.getTouch(0).released);
    // Down and up between two frames: never seen.
    EXPECT_FALSE(input.getTouch(1).pressed || input.getTouch(1).down);
}

TEST(TouchInput, ZonesGiveBitsOnPressOnly)
{
    TouchInput input;
    ButtonZone a{{0, 0, 100, 100}, 0x1}, b{{200, 0, 100, 100}, 0x4};
    input.registerZone(&a);
    input.registerZone(&b);
    Points pts;
    input.updateFrom(pts.down(0, 100, 100).down(1, 200, 50).p); // both edges count
    EXPECT_EQ(input.getButtonBits(), 0x5);
    input.updateFrom(pts.p);
    EXPECT_EQ(input.getButtonBits(), 0);
    input.unregisterZone(&a);
    input.updateFrom(pts.up(0).up(1).p);
    input.updateFrom(pts.down(0, 50, 50).p);
    EXPECT_EQ(input.getButtonBits(), 0);
    ButtonZone many[8];
    for (ButtonZone& z : many)
        input.registerZone(&z); // six free slots: the last two are dropped
}

TEST(TouchInput, TheInstanceGoesWithTheObject)
{
    {
        TouchInput input;
        EXPECT_EQ(TouchInput::getInstance(), &input);
    }
    EXPECT_EQ(TouchInput::getInstance(), nullptr);
}

TEST(SwipeTracker, TurnsWrapAt180Degrees)
{
    const struct
    {
        float a, b, turn;
    } cases[] = {{179, -179, 2}, {-170, 175, 15}, {10, -10, 20}, {90, -90, 180}, {0, 146, 146}, {-45, 100, 145}};
    for (const auto& c : cases)
        EXPECT_NEAR(SwipeTracker::turnBetween(c.a, c.b), c.turn, 1e-3) << c.a << " " << c.b;
}

TEST(SwipeTracker, StepsGrowWithTheDistanceMoved)
{
    // Squared distance of one move and the steps it adds.
    const struct
    {
        int dx, dy, steps;
    } cases[] = {{5, 0, 0}, {3, 4, 0}, {5, 1, 1}, {10, 0, 1}, {10, 1, 2}, {15, 0, 2}, {15, 1, 3}, {40, 0, 3}};
    for (const auto& c : cases)
    {
        SwipeTracker t;
        t.setArea({0, 380, 320, 100});
        TouchState s{100, 430, 1, 0, 1, 0};
        t.step(s);
        EXPECT_EQ(t.getSteps(), 1);
        s.pressed = 0;
        s.x += c.dx;
        s.y += c.dy;
        t.step(s);
        EXPECT_EQ(t.getSteps(), 1 + c.steps) << c.dx << "," << c.dy;
    }
}

TEST(SwipeTracker, StartedOutsideTheStrumAreaNeverCounts)
{
    SwipeTracker t;
    t.setArea({0, 380, 320, 100});
    TouchState s{100, 300, 1, 0, 1, 0};
    t.step(s);
    s.pressed = 0;
    for (int y = 330; y <= 470; y += 20)
    {
        s.y = y;
        t.step(s);
    }
    EXPECT_FALSE(t.isActive());
    s.down = 0;
    t.step(s);
    s = {100, 430, 1, 0, 1, 0};
    t.step(s);
    s.pressed = 0;
    s.x = 130;
    t.step(s);
    EXPECT_TRUE(t.isActive());
    EXPECT_NEAR(t.getAngle(), 0.0f, 1e-4);
}

TEST(SwipeTracker, AReversalRestartsTheSwipe)
{
    SwipeTracker t;
    t.setArea({0, 380, 320, 100});
    TouchState s{100, 430, 1, 0, 1, 0};
    t.step(s);
    s.pressed = 0;
    for (int x : {130, 160})
    {
        s.x = x;
        t.step(s);
    }
    t.consume();
    EXPECT_FALSE(t.isActive());
    s.x = 130; // back the other way: a new swipe from the turning point, not consumed
    t.step(s);
    EXPECT_EQ(t.getStart(), Position(160, 430));
    EXPECT_EQ(t.getSteps(), 4);
    EXPECT_TRUE(t.isActive());
    EXPECT_NEAR(std::fabs(t.getAngle()), 180.0f, 1e-4);
}

struct ResolverReports : PlayTest
{
    struct Frame
    {
        int32_t t;
        Points pts;
    };
    // Plays frames at the given times and answers the recorder's entries.
    std::vector<Recorder::Entry> play(const std::vector<Frame>& frames)
    {
        Recorder recorder;
        TouchInput input;
        GuitarInputResolver resolver(NoteSpan::of(list), 3, tuning);
        for (const Frame& f : frames)
        {
            input.updateFrom(f.pts.p);
            resolver.update(f.t, input.getTouches());
            tapFrames.push_back(GuitarInputResolver::getTapFrameCount());
        }
        return recorder.entries;
    }
    static int32_t total(const std::vector<Recorder::Entry>& entries, int32_t subtype)
    {
        int32_t sum = 0;
        for (const Recorder::Entry& e : entries)
            if (e.type == MessageType::kGameplayEvent && e.subtype == subtype)
                sum += e.number;
        return sum;
    }
    std::vector<int32_t> tapFrames;
};

TEST_F(ResolverReports, HoldTimeAddsUpToTheTimeHeld)
{
    setNotes({{1000, 500, 0x01, 0x1}, {2000, 0, 0x03, 0x1}});
    Points held;
    held.down(0, 40, 430);
    std::vector<Frame> frames;
    for (int32_t t = 900; t <= 1300; t += 20)
        frames.push_back({t, t >= 1000 ? held : Points()});
    const auto entries = play(frames);
    // Held from the hit at 1000 to the release at 1300; in an intact phrase.
    EXPECT_EQ(total(entries, GAMEPLAY_HoldTimeInPhrase), 300);
    EXPECT_EQ(total(entries, GAMEPLAY_HoldTime), 0);
}

TEST_F(ResolverReports, WhammyTimeIsReportedApartFromHoldTime)
{
    setNotes({{1000, 800, 0, 0x1}});
    std::vector<Frame> frames;
    for (int32_t t = 900; t <= 1700; t += 20)
    {
        Points p;
        if (t >= 1000)
            p.down(0, t >= 1100 && t < 1300 ? (t / 20 % 2 ? 60 : 30) : 40, 430);
        frames.push_back({t, p});
    }
    const auto entries = play(frames);
    const int32_t whammy = total(entries, GAMEPLAY_WhammyTime), hold = total(entries, GAMEPLAY_HoldTime);
    EXPECT_GT(whammy, 150);
    EXPECT_EQ(whammy + hold, 700); // every millisecond from the hit to the last frame, once
}

TEST_F(ResolverReports, TheWindowFrameStepsTouchesOnce)
{
    setNotes({{1000, 0, 0x10, 0x3}});
    // A swipe under way while the window opens at 870: one trail point per frame.
    std::vector<Frame> frames{{790, Points()}};
    for (int32_t t = 800, x = 10; t <= 900; t += 10, x += 2)
    {
        Points p;
        p.down(0, x, 430);
        frames.push_back({t, p});
    }
    const auto entries = play(frames);
    int32_t trails = 0;
    for (const Recorder::Entry& e : entries)
        trails += e.type == MessageType::kTouchTrail;
    EXPECT_EQ(trails, 8); // from the first step at 830 on, one a frame
    EXPECT_EQ(tapFrames, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(ResolverReports, ResetWithoutNotesOnlyAnnouncesIt)
{
    Recorder recorder;
    GuitarInputResolver resolver(NoteSpan::of(list), 3, tuning);
    EXPECT_EQ(resolver.getState(), GuitarInputResolver::kNoNotesLeft);
    resolver.reset();
    EXPECT_EQ(resolver.getState(), GuitarInputResolver::kNoNotesLeft);
    ASSERT_EQ(recorder.entries.size(), 1u);
    EXPECT_EQ(recorder.entries[0].subtype, NOTE_InputReset);
}

TEST_F(ResolverReports, DeadlinesAndSustainEnds)
{
    // Busy notes cut the deadline; a sustain ends one early window before the next note.
    setNotes({{1000, 900, 0, 0x1}, {1200, 0, 0x10, 0x1}, {5000, 0, 0, 0x1}});
    GuitarInputResolver resolver(NoteSpan::of(list), 3, tuning);
    EXPECT_EQ(resolver.getDeadline(), 1000 + 100);
    EXPECT_EQ(resolver.getSustainEnd(), 1200 - 130);
    GuitarInputResolver unknown(NoteSpan::of(list), 7, tuning);
    EXPECT_EQ(unknown.getDeadline(), 1000 - 1); // an unknown difficulty has -1 windows
}

} // namespace

namespace {

using EngineInputTest = PlayTest;

TEST_F(EngineInputTest, TouchesWrittenReachTheTouchStatesThroughTheDevice)
{
    ASSERT_TRUE(EngineInput::setUp(nullptr)); // headless: no window
    ASSERT_NE(EngineInput::getTouchDevice(), nullptr);
    EngineInput service;
    TouchInput input;
    auto frame = [&] { EXPECT_TRUE(takeTouchFrame(service, input)); };
    EngineInput::writeTouch(2, true, 120.7f, 430.2f);
    EngineInput::writeTouch(7, true, 1, 1); // no such slot
    frame();
    EXPECT_TRUE(input.getTouch(2).pressed);
    EXPECT_EQ(input.getTouch(2).x, 120);
    EXPECT_EQ(input.getTouch(2).y, 430);
    EXPECT_FALSE(service.isTouch0Down());
    EngineInput::writeTouch(0, true, 10, 10);
    frame();
    EXPECT_TRUE(service.isTouch0Down());
    EngineInput::writeTouch(2, false, 121, 431);
    frame();
    EXPECT_TRUE(input.getTouch(2).released);
    EngineInput::shutDown();
    EXPECT_EQ(EngineInput::getTouchDevice(), nullptr);
    size_t count = 5;
    EXPECT_EQ(service.getSignals(count), nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(EngineInputTest, ATouchDownAndUpWithinOneFrameIsSeenForOneFrame)
{
    // Writes between frames ('d' down, 'u' up; '|' a frame), and what slot 1 reads in each
    // frame: 'P' pressed, 'D' held, 'R' released, '-' up. A lift and a new touch within one
    // frame of a held touch read as held on ("d|ud|u|").
    struct Case
    {
        const char* writes;
        const char* frames;
    } cases[] = {
        {"du|", "P"},           {"du||", "PR"},         {"d|u|", "PR"},         {"dddu||", "PR"},
        {"d|d|u|", "PDR"},      {"d|ud|u|", "PDR"},     {"dud|u|", "PR"},       {"u|du|du||", "-PRP"},
        {"du|d|u||", "PRPR"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(EngineInput::setUp(nullptr));
        EngineInput service;
        TouchInput input;
        std::string seen;
        for (const char* w = c.writes; *w; ++w)
        {
            if (*w != '|')
            {
                EngineInput::writeTouch(1, *w == 'd', 150, 430);
                continue;
            }
            ASSERT_TRUE(takeTouchFrame(service, input));
            const TouchState& t = input.getTouch(1);
            seen += t.pressed ? 'P' : t.released ? 'R' : t.down ? 'D' : '-';
            if (t.down)
            {
                EXPECT_EQ(t.position().x, 150);
            }
        }
        EXPECT_EQ(seen, c.frames) << c.writes;
        EngineInput::shutDown();
    }
}

TEST_F(EngineInputTest, TheServiceMakesTheTouchInputAtWorldSetUpAndDropsItAtShutDown)
{
    // World set-up creates the touch input through the service; the frame tick reads touches
    // only while it exists.
    EngineInput service;
    ASSERT_EQ(TouchInput::getInstance(), nullptr);
    service.create();
    ASSERT_TRUE(service.exists());
    TouchInput* made = TouchInput::getInstance();
    service.create(); // a second call keeps the one there is
    EXPECT_EQ(TouchInput::getInstance(), made);
    service.destroy();
    EXPECT_FALSE(service.exists());
    // One made by someone else stays theirs.
    TouchInput own;
    service.create();
    EXPECT_EQ(TouchInput::getInstance(), &own);
    service.destroy();
    EXPECT_EQ(TouchInput::getInstance(), &own);
}

} // namespace
