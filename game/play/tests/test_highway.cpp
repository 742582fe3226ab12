/*
 * Checks how the note highway maps distances to the screen, times its objects, plays its intro and
 * runs the star power effect. Tests write tuning values first and then call setUp, because the
 * projection takes its geometry and durations from the tuning data at that moment. Intro and
 * effect tests move the song clock with at() and call update() after each move, reading the
 * results from logged messages and public state. Service, sound and star power hooks are global
 * and point at locals, so each test that installs one puts it back before returning.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/GameServices.h"
#include "game/play/ScoreMessages.h"
#include "game/play/NoteHighway.h"
#include "game/play/StarPowerLink.h"
#include "game/play/tests/support_chart.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Data;
using namespace Vyx::Game::Testing;

using HighwayTest = PlayWorld;

namespace {
void setCorners(SystemData& d, const HighwayCorners& c)
{
    d._highwayTopLeft = {c.topLeftX, c.topLeftY};
    d._highwayTopRight = {c.topRightX, c.topRightY};
    d._highwayBottomLeft = {c.bottomLeftX, c.bottomLeftY};
    d._highwayBottomRight = {c.bottomRightX, c.bottomRightY};
    d._noteCatcherYPixels = c.catcherY;
}
} // namespace

// Distance grows as an object travels toward the player: nearDistance projects to the top edge and
// farDistance to the catcher line. The rows vary width, height and catcher position, so a
// projection with fixed numbers could not pass them all.
TEST_F(HighwayTest, TheTopAndTheCatcherAreWhereTheCornersSay)
{
    const HighwayCorners corners[] = {
        {94, 146, 236, 146, 0, 480, 320, 480, 430},
        {120, 100, 200, 100, 20, 470, 300, 470, 400},
        {60, 200, 260, 200, 0, 480, 320, 480, 460},
    };
    for (const HighwayCorners& c : corners)
        for (int32_t difficulty = 0; difficulty < 4; ++difficulty)
        {
            setCorners(tuningData(), c);
            HighwayProjection p;
            p.setUp(difficulty);
            EXPECT_NEAR(p.project(p.nearDistance).y, c.topLeftY, 1) << c.topLeftY << " " << difficulty;
            EXPECT_NEAR(p.project(p.farDistance).y, c.catcherY, 1) << c.catcherY << " " << difficulty;
            EXPECT_NEAR(p.scale(p.nearDistance), (c.topRightX - p.centreX) / 130.0f, 1e-3f);
            EXPECT_GT(p.scale(p.farDistance), p.scale(p.nearDistance)); // nearer is larger
            EXPECT_GT(p.bottomDistance(), p.farDistance);
        }
}

TEST_F(HighwayTest, CornersThatDivideByZeroAreRefused)
{
    SystemData& d = tuningData();
    // Each row breaks one requirement for a usable perspective, such as a top edge narrower than
    // the bottom one or a catcher below the top line. A bad set must be reported by cornersProblem
    // and also replaced by the defaults in setUp.
    const HighwayCorners bad[] = {
        {0, 146, 320, 146, 0, 480, 320, 480, 430},      // parallel edges: no vanishing point
        {94, 146, 236, 146, 0, 480, 320, 480, 146},     // catcher on the top line
        {94, 146, 236, 146, 0, 480, 320, 480, 100},     // catcher above the top
        {94, 480, 236, 480, 0, 146, 320, 146, 430},     // upside down
        {236, 146, 94, 146, 320, 480, 0, 480, 430},     // left and right swapped
        {0, 0, 0, 0, 0, 0, 0, 0, 0},                     // all zero
        {NAN, 146, 236, 146, 0, 480, 320, 480, 430},    // not a number
        {0, 146, 320, 146, 94, 480, 236, 480, 430},     // widening toward the top
    };
    // Set up before the loop, while the tuning data still holds its default corners, since
    // setCorners overwrites them on every pass.
    HighwayProjection reference;
    reference.setUp(3); // the defaults
    for (const HighwayCorners& c : bad)
    {
        EXPECT_NE(HighwayProjection::cornersProblem(c), "") << c.topLeftX << "," << c.catcherY;
        setCorners(d, c);
        HighwayProjection p;
        p.setUp(3);
        EXPECT_EQ(p.project(0).y, reference.project(0).y);
        EXPECT_EQ(p.project(p.farDistance).y, reference.project(reference.farDistance).y);
        // The range runs past endDistance on purpose: 1000 is far beyond any real object, and even
        // there the scale must stay finite.
        for (float dist : {0.0f, 10.0f, p.farDistance, p.endDistance, 1000.0f})
        {
            EXPECT_TRUE(std::isfinite(p.scale(dist)));
            EXPECT_LT(std::abs(p.project(dist).y), 1000000);
        }
    }
    // A fresh instance is needed because the fixture's data now holds the last bad row.
    SystemData* defaults = SystemData::instantiateFromPool(nullptr);
    EXPECT_EQ(HighwayProjection::cornersProblem(HighwayProjection::cornersOf(*defaults)), "");
    defaults->release();
}

// Lead time is the travel distance to the catcher at 30 units per second: 60 units take 2000 ms
// and 33 take 1100 ms. The end lies 145 ms of travel further, 4.35 units. Difficulties outside 0
// to 3 get an end of 0 and the minimum lead of 1 ms.
TEST_F(HighwayTest, LeadTimeFollowsTheDifficultyAndIsNeverZero)
{
    struct Case
    {
        int32_t difficulty;
        int32_t lead;
        float end;
    } cases[] = {{0, 2000, 60 + 145 * 0.03f}, {1, 1700, 51 + 145 * 0.03f}, {2, 1300, 39 + 145 * 0.03f},
                 {3, 1100, 33 + 145 * 0.03f}, {7, 1, 0.0f},                  {-1, 1, 0.0f}};
    for (const Case& c : cases)
    {
        HighwayProjection p;
        p.setUp(c.difficulty);
        int32_t lead = highwayLeadTimeMs(p);
        EXPECT_EQ(lead, c.lead) << c.difficulty;
        EXPECT_EQ(highwayScrollRatio(p, lead), 4096) << c.difficulty;
        EXPECT_NEAR(p.endDistance, c.end, 1e-3f) << c.difficulty;
    }
    tuningData()._highwayDurationExpert = 0.0f; // a pack cannot make the lead time 0 either
    HighwayProjection p;
    p.setUp(3);
    EXPECT_EQ(highwayLeadTimeMs(p), 1);
    EXPECT_EQ(highwayScrollRatio(p, highwayLeadTimeMs(p)), 4096);
}

TEST_F(HighwayTest, ObjectsTravelFromTheFarEndToTheCatcher)
{
    HighwayProjection p;
    p.setUp(3);
    HighwayFrameManager frames;
    const int32_t note = 5000, lead = highwayLeadTimeMs(p);
    // With a lead of 1100 ms the note at 5000 starts at distance 0 at 3900, is halfway (16.5) at
    // 4450 and reaches the catcher (33) at 5000. At 5100 it has moved on by 3 units, to 36, so
    // objects are not stopped at the catcher.
    struct Case
    {
        int32_t songTime;
        float distance;
    } cases[] = {{note - lead, 0.0f}, {note, p.farDistance}, {note - lead / 2, p.farDistance / 2}, {note + 100, 36.0f}};
    for (const Case& c : cases)
    {
        frames.setFrameFromSongTime(c.songTime);
        EXPECT_NEAR(highwayDistance(p, 4096, note, frames.getFrame()), c.distance, 1.0f) << c.songTime;
    }
    // Lanes at the catcher sit symmetrically about the centre.
    EXPECT_EQ(p.lanePoint(0).x + p.lanePoint(3).x, 2 * int32_t(p.centreX));
    EXPECT_LT(p.lanePoint(1).x, p.lanePoint(2).x);
    // The lane points take their height from their own tuning value, not from the projected
    // catcher line.
    EXPECT_EQ(p.lanePoint(2).y, int32_t(tuningData()._gemExplosionsYPixels));
}

TEST_F(HighwayTest, EnsureInstalledSetsUpOncePerDifficulty)
{
    const HighwayProjection& a = HighwayProjection::ensureInstalled(1);
    EXPECT_EQ(a.difficulty, 1);
    EXPECT_NEAR(a.farDistance, 51.0f, 1e-4f);
    tuningData()._highwayDurationMed = 40.0f;
    EXPECT_NEAR(HighwayProjection::ensureInstalled(1).farDistance, 51.0f, 1e-4f); // kept
    EXPECT_NEAR(HighwayProjection::ensureInstalled(2).farDistance, 39.0f, 1e-4f);
}

namespace {
// Plays the clock from the start of the intro in 25 ms steps, with untilMs included, and returns
// the values of everything logged so far. The log is not cleared, so a second call also returns
// the steps of the first.
std::vector<int32_t> runIntro(PlayWorld& world, NoteHighway& highway, MessageLog& log, int32_t untilMs)
{
    for (int32_t t = 0; t <= untilMs; t += 25)
    {
        world.at(t - world.intro);
        highway.update();
    }
    std::vector<int32_t> steps;
    for (const ObjectMessage& m : log.messages)
        steps.push_back(m.mValue);
    return steps;
}
struct FixedFunction : RenderSystem
{
    bool hasFixedFunction() const override { return true; }
};
} // namespace

TEST_F(HighwayTest, IntroSendsItsStepsAndTheHighwayRises)
{
    MessageLog log({22});
    // The intro sound plays once, on entering state 2: after the rise step {22, 8}, before {22, 0}.
    std::vector<size_t> introSounds;
    // The sink records how many messages were logged when the sound played; a single entry of 1
    // proves both that it played once and that it came right after the first step.
    GlobalSoundSink previous = setGlobalSoundSink([&](GlobalSound s) {
        EXPECT_EQ(s, GlobalSound::HighwayIntro);
        introSounds.push_back(log.messages.size());
    });
    NoteHighway highway;
    EXPECT_NEAR(highway.getModelY(), 250.0f, 1e-3f);
    std::vector<int32_t> steps = runIntro(*this, highway, log, 3000);
    // The sink captures locals by reference, so it must be replaced before they go out of scope.
    setGlobalSoundSink(previous);
    EXPECT_EQ(introSounds, std::vector<size_t>{1});
    EXPECT_EQ(steps, (std::vector<int32_t>{8, 0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(highway.getIntroState(), 9);
    EXPECT_FALSE(highway.isRising());
    EXPECT_NEAR(highway.getModelY(), 0.0f, 1e-3f);
    EXPECT_EQ(highway.getLightSprite(), nullptr); // destroyed in state 8
}

TEST_F(HighwayTest, WithoutTheShaderPathTheLastStepComesInStateEight)
{
    FixedFunction render;
    // Must be installed before the highway is constructed, as the missing light sprite is checked
    // straight after construction.
    gameServices().render = &render;
    MessageLog log({22});
    NoteHighway highway;
    EXPECT_EQ(highway.getLightSprite(), nullptr);
    // State 6 ends at 400 + 4 x 250 ms; state 8 starts then and sends the last step.
    std::vector<int32_t> steps = runIntro(*this, highway, log, 1350);
    EXPECT_EQ(steps, (std::vector<int32_t>{8, 0, 1, 2, 3, 4, 5, 6}));
    // Starts the clock again from the beginning with the same highway and log, so only the newest
    // step is checked.
    steps = runIntro(*this, highway, log, 1500);
    EXPECT_EQ(steps.back(), 7);
    EXPECT_EQ(highway.getIntroState(), 8);
    resetGameServices();
}

namespace {
struct ActiveStarPower : StarPowerLink
{
    bool active = true;
    bool isStarPowerActive() const override { return active; }
};
} // namespace

TEST_F(HighwayTest, StarPowerEffectHidesForASecondAfterAPhrase)
{
    ActiveStarPower power;
    setStarPowerLink(&power);
    StarPowerEffect effect;
    at(0);
    effect.update();
    EXPECT_TRUE(effect.isRunning());
    EXPECT_TRUE(effect.sprite(0, 0).visible); // stars in phase 0
    EXPECT_TRUE(effect.sprite(0, 1).mirrored);
    // Message 13 arrives at time 0 and hides the effect for one second: still hidden at 900, back
    // at 1100.
    ObjectMessenger::getInstance().broadcast({13, 0});
    at(900);
    effect.update();
    EXPECT_FALSE(effect.isRunning());
    EXPECT_FALSE(effect.sprite(0, 0).visible);
    at(1100);
    effect.update();
    EXPECT_TRUE(effect.isRunning());
    power.active = false;
    effect.update();
    EXPECT_FALSE(effect.isRunning());
    power.active = true;
    ObjectMessenger::getInstance().broadcast({17, 1});
    // Well beyond the one-second hiding time and with star power active, so only message 17 can be
    // keeping the effect off.
    at(5000);
    effect.update();
    EXPECT_FALSE(effect.isRunning()); // the song is over
    setStarPowerLink(nullptr);
}
