// The light show: a song's light cues (written here) carried out as the song clock passes them,
// the fixed moments of star power, the song result and the song's end, against the venue's
// lighting (a real lighting manager over a light file written here) and a recording slide side.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/core/ObjectMessenger.h"
#include "game/data/SystemData.h"
#include "game/data/VenueData.h"
#include "game/play/PlayerState.h"
#include "game/play/ScoreMessages.h"
#include "game/play/Scoring.h"
#include "game/presentation/LightShowController.h"
#include "game/presentation/LightShowSlides.h"
#include "game/presentation/LightingManager.h"
#include "game/ui2d/Random.h"
#include "support_venue_folder.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Test;

namespace {

using Show = LightShowController;

std::string datum(const char* key, const char* cone = "")
{
    return std::string("\t<object refname=\"") + key + "\" type=\"LightDatum\" root=\"true\">\n" +
           "\t\t<var name=\"_eventKey\" value=\"" + key + "\"/>\n\t\t<var name=\"_lightconeAnimName\" value=\"" +
           cone + "\"/>\n\t</object>\n";
}

// The venue's sets: one per moment of the song, two for the light cycling, and Red for a cue.
const std::string kLights =
    datum("Blue", "Sweep") + datum("Intro") + datum("SpIntro") + datum("Snap") + datum("Red", "Nothing") +
    datum("Green", "Pulse") + datum("End") +
    "\t<object refname=\"active\" type=\"LightDatumList\" root=\"true\" count=\"2\">\n"
    "\t\t<listitem ref=\"this.Red\"/><listitem ref=\"this.Green\"/>\n\t</object>\n"
    "\t<object refname=\"special\" type=\"SpecialLighting\" root=\"true\">\n"
    "\t\t<var name=\"_defaultLighting\" ref=\"this.Blue\"/>\n"
    "\t\t<var name=\"_introLighting\" ref=\"this.Intro\"/>\n"
    "\t\t<var name=\"_starPowerIntroLighting\" ref=\"this.SpIntro\"/>\n"
    "\t\t<var name=\"_starPowerSlideshowLighting\" ref=\"this.Snap\"/>\n"
    "\t\t<var name=\"_starPowerActiveLighting\" ref=\"this.active\"/>\n"
    "\t\t<var name=\"_songOverLighting\" ref=\"this.End\"/>\n\t</object>\n";

std::string cues(std::initializer_list<std::pair<int, const char*>> list)
{
    std::string items, objects;
    int n = 0;
    for (const auto& [time, name] : list)
    {
        std::string ref = "e" + std::to_string(n++);
        items += "\t\t<listitem ref=\"this." + ref + "\"/>\n";
        objects += "\t<object refname=\"" + ref + "\" type=\"LightShowEvent\">\n\t\t<var name=\"time\" value=\"" +
                   std::to_string(time) + "\"/>\n\t\t<var name=\"eventID\" value=\"" + name + "\"/>\n\t</object>\n";
    }
    return "\t<object refname=\"list\" type=\"LightShowEventList\" root=\"true\" count=\"" + std::to_string(n) +
           "\">\n" + items + "\t</object>\n" + objects;
}

// Every message the show sends, as "type/subtype what".
struct Heard : Object
{
    Heard()
    {
        for (int32_t type : {12, 13, 31})
            ObjectMessenger::getInstance().subscribe(this, type);
    }
    ~Heard() override
    {
        for (int32_t type : {12, 13, 31})
            ObjectMessenger::getInstance().unsubscribe(this, type);
    }
    void receive(const ObjectMessage& m) override
    {
        std::string line = std::to_string(m.mType) + "/" + std::to_string(m.mValue);
        if (m.mType == 12 && m.mValue == 0 && m.mpData)
            line += " " + std::string(m.data<Data::LightDatum>()->_eventKey.c_str());
        else if (m.mType == 13 && m.mValue == 11)
            line += " " + std::to_string(m.number());
        else if (m.mType == 31)
            line += " " + std::string(m.data<const char>());
        lines.push_back(line);
    }
    std::vector<std::string> take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
};

// The slide side: looks by name (tokens standing for them) and what the show asked.
struct Slides : LightShowSlides
{
    const Data::SlideShowLook* look(const std::string& name)
    {
        if (name.empty())
            return nullptr;
        names.push_back(name);
        return reinterpret_cast<const Data::SlideShowLook*>(&names.back());
    }
    const Data::SlideShowLook* find(const std::string& name) const
    {
        for (const std::string& n : names)
            if (n == name)
                return reinterpret_cast<const Data::SlideShowLook*>(&n);
        return nullptr;
    }
    static std::string nameOf(const Data::SlideShowLook* look)
    {
        return *reinterpret_cast<const std::string*>(look);
    }
    const Data::SlideShowLook* findLook(const char* name) const override { return find(name); }
    const Data::SlideShowLook* introLook() const override { return find("intro"); }
    const Data::SlideShowLook* starPowerIntroLook() const override { return find("spIntro"); }
    const Data::SlideShowLook* starPowerSlideshowLook(int32_t index) const override
    {
        return index >= 0 && index < int32_t(snapshots.size()) ? find(snapshots[size_t(index)]) : nullptr;
    }
    const Data::SlideShowLook* songSuccessLook() const override { return find("success"); }
    void resetSlideState() override { calls.push_back("reset"); }
    void scheduleSlideLook(const Data::SlideShowLook* l, int32_t ms, bool force) override
    {
        calls.push_back("look " + nameOf(l) + " " + std::to_string(ms) + (force ? " forced" : ""));
    }
    void startCameraFlash() override { calls.push_back("flash"); }
    void setOneLayerSlideShow(bool on) override { calls.push_back(on ? "one layer" : "two layers"); }
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    std::deque<std::string> names; // stable addresses
    std::vector<std::string> snapshots;
    std::vector<std::string> calls;
};

struct Render : RenderSystem
{
    bool fixed = false;
    bool hasFixedFunction() const override { return fixed; }
};

using Lines = std::vector<std::string>;

struct LightShow : VenueFolder
{
    void SetUp() override
    {
        VenueFolder::SetUp();
        gameServices().render = &render;
        Data::SystemData& t = *Data::SystemDataManager::get()->getData();
        t._starPowerSlideshowSlideNum = 3;
        t._starPowerSlideshowSlideDurationMs = 1000;
        t._starPowerPostSlideshowLightIntervalMs = 500;
        t._forceSlideShowEnable = false;
        t._totalIntroTimeMs = 0;
        venue = Data::Venue::instantiateFromPool(nullptr);
        venue->_lightFilename = "Venues/Stage_light.kqx";
        writeKqx("Venues/Stage_light.kqx", kLights);
        lighting = std::make_unique<LightingManager>();
        lighting->loadLighting(venue);
        previousSink = setGlobalSoundSink([this](GlobalSound s) { sounds.push_back(s); });
        for (const char* name : {"intro", "spIntro", "snap0", "snap1", "Red", "success"})
            slides.look(name);
        slides.snapshots = {"snap0", "snap1"}; // one short of the three snapshots
    }
    void TearDown() override
    {
        setGlobalSoundSink(previousSink);
        lighting.reset();
        venue->release();
        VenueFolder::TearDown();
    }
    // The show after its first update (in the timeline), with what that sent dropped.
    std::unique_ptr<Show> start(const char* level = "tune")
    {
        auto show = std::make_unique<Show>(level, nullptr, [this] { return now; }, &slides);
        show->update();
        heard.take();
        slides.take();
        sounds.clear();
        return show;
    }
    // Star power on and its intro over at `at`: the snapshots begin.
    void toSnapshots(Show& show, int32_t at)
    {
        show.receive({13, 8});
        now = at;
        show.receive({13, 10});
        ASSERT_EQ(show.getState(), Show::kStarPowerSlideShow);
        heard.take();
        slides.take();
    }

    Render render;
    std::unique_ptr<LightingManager> lighting;
    Data::Venue* venue = nullptr;
    Heard heard;
    Slides slides;
    std::vector<GlobalSound> sounds;
    GlobalSoundSink previousSink;
    int32_t now = 0;
};

} // namespace

// Construction sends the intro's lighting and schedules its look; the first update enters the
// timeline with the slide show off.
TEST_F(LightShow, TheStartSendsTheIntroAndTheFirstUpdateEntersTheTimeline)
{
    writeKqz("Audio/KQZ/tune_lightshow_3GS.kqz", cues({{-50, "Red"}, {1000, "Red"}}));
    now = 40;
    render.setSlideShowMode(true);
    Show show("tune", nullptr, [this] { return now; }, &slides);
    EXPECT_EQ(show.getFileName(), "tune_lightshow_3GS.kqz");
    EXPECT_EQ(show.getEventOffsetMs(), 0);
    EXPECT_EQ(show.getEventCount(), 2);
    EXPECT_EQ(show.getCursor(), 1); // the cue before the song's start is passed over
    EXPECT_EQ(show.getState(), Show::kStart);
    EXPECT_EQ(heard.take(), Lines{"12/0 Intro"});
    EXPECT_EQ(slides.take(), (Lines{"reset", "look intro 40"}));
    EXPECT_FALSE(render.isSlideShowMode());
    show.update();
    EXPECT_EQ(show.getState(), Show::kTimeline);
    EXPECT_TRUE(heard.take().empty());
}

// On a slide device cues are carried out 3000 ms early from the unsuffixed file, and the look
// is still scheduled for the cue's own time. A cue at exactly the lead time waits a frame.
TEST_F(LightShow, OnASlideDeviceACueAt20000IsCarriedOutAfter17000)
{
    writeKqz("Audio/KQZ/tune_lightshow.kqz", cues({{20000, "Red"}, {20500, "Unknown"}}));
    const struct
    {
        bool fixed, forced;
    } devices[] = {{true, false}, {false, true}};
    for (const auto& d : devices)
    {
        render.fixed = d.fixed;
        Data::SystemDataManager::get()->getData()->_forceSlideShowEnable = d.forced;
        now = 0;
        auto show = start();
        EXPECT_EQ(show->getFileName(), "tune_lightshow.kqz") << d.fixed;
        EXPECT_EQ(show->getEventOffsetMs(), 3000) << d.fixed;
        now = 17000;
        show->update();
        EXPECT_TRUE(heard.take().empty()) << d.fixed;
        now = 17001;
        show->update();
        EXPECT_EQ(heard.take(), (Lines{"31/0 Red", "12/0 Red"})) << d.fixed;
        EXPECT_EQ(slides.take(), Lines{"look Red 20000"}) << d.fixed;
        EXPECT_EQ(show->getCursor(), 1) << d.fixed;
        now = 17600; // a name with neither lighting nor look: only the venue event
        show->update();
        EXPECT_EQ(heard.take(), Lines{"31/0 Unknown"}) << d.fixed;
        EXPECT_TRUE(slides.take().empty()) << d.fixed;
    }
}

// The named cues: the cheer and the pyro's sound and message, the slide-show stretches (not on
// a slide device, whose whole song is slides); several cues due in one frame all run, in order.
TEST_F(LightShow, NamedCuesPlaySoundsAndSwitchTheSlideShowStretches)
{
    writeKqz("Audio/KQZ/tune_lightshow_3GS.kqz",
             cues({{100, "LIGHT_CrowdCheer"}, {200, "LIGHT_PyroEvent"}, {300, "LIGHT_EnterSlideshowMode"},
                   {400, "LIGHT_ExitSlideshowMode"}}));
    writeKqz("Audio/KQZ/tune_lightshow.kqz", cues({{3300, "LIGHT_EnterSlideshowMode"}}));
    auto show = start();
    now = 250;
    show->update();
    EXPECT_EQ(heard.take(), (Lines{"31/0 LIGHT_CrowdCheer", "31/0 LIGHT_PyroEvent", "12/1"}));
    EXPECT_EQ(sounds, std::vector<GlobalSound>{GlobalSound::CrowdTrigger});
    now = 350;
    show->update();
    EXPECT_TRUE(render.isSlideShowMode());
    now = 450;
    show->update();
    EXPECT_FALSE(render.isSlideShowMode());
    EXPECT_EQ(show->getCursor(), 4);

    render.fixed = true;
    now = 0;
    auto slideDevice = start();
    now = 400;
    slideDevice->update();
    EXPECT_EQ(heard.take(), Lines{"31/0 LIGHT_EnterSlideshowMode"});
    EXPECT_FALSE(render.isSlideShowMode());
}

// Three snapshots 1000 ms apart from the intro's end at T, the last with its own sound and the
// one past the look list with the flash; {13, 12} at T + 3000, then the lights cycle every
// 500 ms through the active sets.
TEST_F(LightShow, ThreeSnapshotsAThousandApartThenTheLightsCycle)
{
    auto show = start();
    show->receive({13, 8});
    EXPECT_EQ(show->getState(), Show::kStarPowerIntro);
    EXPECT_EQ(heard.take(), Lines{"12/0 SpIntro"});
    EXPECT_EQ(slides.take(), Lines{"look spIntro 0"});
    const int32_t T = 5000;
    now = T;
    show->receive({13, 10});
    EXPECT_TRUE(render.isSlideShowMode());
    const struct
    {
        int32_t at;
        Lines messages;
        Lines slideCalls;
        std::vector<GlobalSound> sound;
    } frames[] = {
        {T, {"13/11 0", "12/0 Snap"}, {"look snap0 5000"}, {GlobalSound::StarPowerSnapshot}},
        {T + 999, {}, {}, {}},
        {T + 1000, {"13/11 1", "12/0 Snap"}, {"look snap1 6000"}, {GlobalSound::StarPowerSnapshot}},
        {T + 2000, {"13/11 2", "12/0 Snap"}, {"flash"}, {GlobalSound::StarPowerSnapshotFinal}},
        {T + 2999, {}, {}, {}},
        {T + 3000, {"13/12"}, {}, {}},
    };
    for (const auto& f : frames)
    {
        now = f.at;
        show->update();
        EXPECT_EQ(heard.take(), f.messages) << f.at;
        EXPECT_EQ(slides.take(), f.slideCalls) << f.at;
        EXPECT_EQ(std::exchange(sounds, {}), f.sound) << f.at;
    }
    EXPECT_EQ(show->getState(), Show::kStarPowerActive);
    EXPECT_FALSE(render.isSlideShowMode());
    EXPECT_EQ(show->getNextSlideTimeMs(), T + 3000);

    gameRandom().setSeed(11);
    for (int32_t step = 0; step < 12; ++step)
    {
        now = T + 3000 + 500 * step;
        show->update();
        const int32_t index = show->getSlideIndex();
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 3);
        // Index 2 is past the two active sets: no lighting, and no look (the flash).
        const Lines expected = index < 2 ? Lines{index == 0 ? "12/0 Red" : "12/0 Green"} : Lines{};
        EXPECT_EQ(heard.take(), expected) << step;
        EXPECT_EQ(slides.take(), index < 2 ? Lines{"look snap" + std::to_string(index) + " " +
                                                   std::to_string(now)}
                                           : Lines{"flash"})
            << step;
        EXPECT_EQ(show->getNextSlideTimeMs(), now + 500);
        show->update(); // not yet the next time: nothing
        EXPECT_TRUE(heard.take().empty());
    }
    gameRandom().release();
}

// Star power running out in the intro or the snapshots cuts the slide show short with
// {13, 12}; in the light cycling it has already ended, so nothing is sent. Cues that fell due
// meanwhile are passed over, not carried out.
TEST_F(LightShow, StarPowerEndingInTwoThreeAndFourReturnsToTheTimeline)
{
    writeKqz("Audio/KQZ/tune_lightshow_3GS.kqz", cues({{1500, "Red"}, {9000, "Red"}}));
    const struct
    {
        int32_t state;
        Lines sent;
    } rows[] = {
        {Show::kStarPowerIntro, {"13/12"}},
        {Show::kStarPowerSlideShow, {"13/12"}},
        {Show::kStarPowerActive, {}},
    };
    for (const auto& r : rows)
    {
        now = 1000;
        auto show = start();
        show->receive({13, 8});
        if (r.state >= Show::kStarPowerSlideShow)
            show->receive({13, 10});
        if (r.state == Show::kStarPowerActive)
            for (int32_t snapshot = 0; snapshot <= 3; ++snapshot, now += 1000)
                show->update();
        ASSERT_EQ(show->getState(), r.state);
        render.setSlideShowMode(true);
        now = 8000;
        heard.take();
        show->receive({13, 9});
        EXPECT_EQ(heard.take(), r.sent) << r.state;
        EXPECT_EQ(show->getState(), Show::kTimeline) << r.state;
        EXPECT_FALSE(render.isSlideShowMode()) << r.state;
        EXPECT_EQ(show->getCursor(), 1) << r.state; // the cue at 1500 went by unseen
        show->update();
        EXPECT_TRUE(heard.take().empty()) << r.state;
        now = 9001;
        show->update();
        EXPECT_EQ(heard.take(), (Lines{"31/0 Red", "12/0 Red"})) << r.state;
    }
}

// In the last 5500 ms star power starts nothing; the intro's end returns to the timeline and
// star power's end sends no {13, 12}. The song result and its end act as always.
TEST_F(LightShow, InTheLast5500MsStarPowerIsIgnoredAndTheEndStillActs)
{
    StarPowerState power;
    StarPowerMeter meter(&power);
    auto show = start();
    show->receive({13, 8}); // before the end: the intro
    meter.setEndOfSongReached(true);
    heard.take();
    slides.take();
    const struct
    {
        ObjectMessage message;
        int32_t state;
    } steps[] = {
        {{13, 10}, Show::kTimeline}, // ending: back to the timeline, not the snapshots
        {{13, 8}, Show::kTimeline},
        {{13, 10}, Show::kTimeline},
        {{13, 9}, Show::kTimeline},
    };
    for (const auto& s : steps)
    {
        show->receive(s.message);
        EXPECT_EQ(show->getState(), s.state) << s.message.mValue;
    }
    EXPECT_TRUE(heard.take().empty());
    EXPECT_TRUE(slides.take().empty());

    render.setSceneHidden(true);
    show->receive({17, 1});
    EXPECT_EQ(show->getState(), Show::kSongResult);
    EXPECT_FALSE(render.isSceneHidden());
    render.setProgressiveDrawing(true);
    now = 61000;
    show->receive({21, 0});
    EXPECT_EQ(show->getState(), Show::kSongOver);
    EXPECT_EQ(heard.take(), Lines{"12/0 End"});
    EXPECT_EQ(slides.take(), (Lines{"two layers", "look success 61000 forced"}));
    EXPECT_FALSE(render.isProgressiveDrawing());
    EXPECT_TRUE(render.isSlideShowMode());
}

// On a fixed-function device the star-power looks give the flash; the slide-show mode is the
// whole song's and the show leaves it alone.
TEST_F(LightShow, OnAFixedFunctionDeviceTheLooksGiveTheFlash)
{
    render.fixed = true;
    render.setSlideShowMode(true);
    auto show = start();
    toSnapshots(*show, 2000);
    EXPECT_TRUE(render.isSlideShowMode());
    show->update();
    EXPECT_EQ(slides.take(), Lines{"flash"});
    show->receive({13, 9});
    EXPECT_TRUE(render.isSlideShowMode());
}

// Before: the light cycling took a random number modulo a snapshot count of 0. Now the
// snapshots end at once and the cycling changes nothing.
TEST_F(LightShow, WithNoSnapshotsTheSlideShowEndsAtOnceAndTheLightsStay)
{
    Data::SystemDataManager::get()->getData()->_starPowerSlideshowSlideNum = 0;
    auto show = start();
    toSnapshots(*show, 3000);
    show->update();
    EXPECT_EQ(heard.take(), Lines{"13/12"});
    EXPECT_EQ(show->getState(), Show::kStarPowerActive);
    for (int32_t step = 0; step < 4; ++step, now += 1000)
        show->update();
    EXPECT_TRUE(heard.take().empty());
    EXPECT_TRUE(slides.take().empty());
    EXPECT_EQ(show->getSlideIndex(), 0);
    EXPECT_TRUE(sounds.empty());
}

// With the scene hidden no file is loaded, star power's messages are not heard and the
// timeline waits; the song result and the song's end still switch the state.
TEST_F(LightShow, WithTheSceneHiddenOnlyTheResultAndTheEndAct)
{
    writeKqz("Audio/KQZ/tune_lightshow_3GS.kqz", cues({{100, "Red"}}));
    render.setSceneHidden(true);
    auto show = start();
    EXPECT_EQ(show->getFileName(), "");
    EXPECT_EQ(show->getEventCount(), 0);
    now = 500;
    show->update();
    ObjectMessenger::getInstance().broadcast({13, 8});
    EXPECT_EQ(show->getState(), Show::kTimeline);
    ObjectMessenger::getInstance().broadcast({17, 1});
    EXPECT_EQ(show->getState(), Show::kSongResult);
    ObjectMessenger::getInstance().broadcast({21, 0});
    EXPECT_EQ(show->getState(), Show::kSongOver);
}

// A level name from song data that is no plain relative name loads no file; a song without a
// light file still runs its fixed moments.
TEST_F(LightShow, AnUnsafeLevelNameOrAMissingFileGivesNoCues)
{
    writeKqz("tune_lightshow_3GS.kqz", cues({{100, "Red"}}));
    for (const char* level : {"../../tune", "nothing"})
    {
        auto show = start(level);
        EXPECT_EQ(show->getFileName(), "") << level;
        EXPECT_EQ(show->getEventCount(), 0) << level;
        show->receive({13, 8});
        EXPECT_EQ(show->getState(), Show::kStarPowerIntro) << level;
    }
}
