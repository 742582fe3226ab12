#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "game/core/GameAlloc.h"
#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"
#include "game/play/PlayerState.h"
#include "game/play/Scoring.h"
#include "game/presentation/CameraController.h"
#include "game/presentation/CameraManager.h"
#include "game/presentation/CameraSetEntity.h"
#include "game/presentation/SceneModelSlots.h"
#include "support_venue_folder.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Test;

namespace {

std::string shot(const char* key, const char* camera, const char* parameters = nullptr)
{
    std::string s = std::string("\t<object refname=\"") + key + "\" type=\"CameraDatum\" root=\"true\">\n" +
                    "\t\t<var name=\"_key\" value=\"" + key + "\"/>\n\t\t<var name=\"_name\" value=\"" + camera +
                    "\"/>\n";
    if (parameters)
        s += std::string("\t\t<var name=\"_parameters\" ref=\"this.") + parameters + "\"/>\n";
    return s + "\t</object>\n";
}

const char* kParameters = "\t<object refname=\"slow\" type=\"CameraParameters\" root=\"true\">\n"
                          "\t\t<var name=\"_positionSmoothSpeed\" value=\"1\"/>\n"
                          "\t\t<var name=\"_rotationSmoothSpeed\" value=\"1\"/>\n\t</object>\n";

std::string special(const char* fields)
{
    return std::string("\t<object refname=\"special\" type=\"SpecialCameras\" root=\"true\">\n") + fields +
           "\t</object>\n";
}

std::string events(std::initializer_list<std::pair<int, const char*>> list)
{
    std::string items, objects;
    int n = 0;
    for (const auto& [time, key] : list)
    {
        std::string name = "e" + std::to_string(n++);
        items += "\t\t<listitem ref=\"this." + name + "\"/>\n";
        objects += "\t<object refname=\"" + name + "\" type=\"CameraEvent\">\n\t\t<var name=\"time\" value=\"" +
                   std::to_string(time) + "\"/>\n\t\t<var name=\"eventID\" value=\"" + key + "\"/>\n\t</object>\n";
    }
    return "\t<object refname=\"list\" type=\"CameraEventList\" root=\"true\" count=\"" + std::to_string(n) +
           "\">\n" + items + "\t</object>\n" + objects;
}

struct Cuts : Object
{
    Cuts() { ObjectMessenger::getInstance().subscribe(this, 28); }
    ~Cuts() override { ObjectMessenger::getInstance().unsubscribe(this, 28); }
    void receive(const ObjectMessage&) override { ++count; }
    int count = 0;
};

struct Cameras : VenueFolder
{
    void TearDown() override
    {
        SceneModelSlots::destroyInstance();
        CameraManager::destroyInstance();
        VenueFolder::TearDown();
    }
    void place(const char* name, float x, float y = 0, float z = 0) { models.shared->cameras[name] = poseAt(x, y, z); }
    BoundCameraModels models;
};

} // namespace

TEST_F(Cameras, TheEyeFollowsAQuarterOfHalfAUnitAndCutsAtOne)
{
    writeKqx(CameraManager::kCatalogue, std::string(kParameters) + shot("follow", "A", "slow"));
    place("A", 0);
    CameraSetEntity set(nullptr, CameraManager::getInstance()->findCamera("follow"));
    ASSERT_TRUE(set.hasCurrentCamera());
    EXPECT_FLOAT_EQ(set.eye().x, 0.0f);
    EXPECT_FLOAT_EQ(set.fieldOfView(), 45.0f);
    set.step(0.25f); // the first step after a switch still jumps
    struct Step { float x; float dt; float eye; } steps[] = {
        {0.5f, 0.25f, 0.125f},  // a quarter of the way
        {1.125f + 0.5f, 2.0f, 1.625f}, // speed x dt above 1: there at once
        {1.625f + 1.0f, 0.25f, 2.625f}, // one unit away: a cut
    };
    for (const Step& s : steps)
    {
        place("A", s.x);
        set.step(s.dt);
        EXPECT_FLOAT_EQ(set.eye().x, s.eye) << s.x;
        EXPECT_FLOAT_EQ(set.target().z, -1.0f); // looking down the pose's negative third row
        EXPECT_FLOAT_EQ(set.up().y, 1.0f);
    }
    // A switch jumps, whatever the smoothing; the next frames smooth again.
    place("A", 3.125f);
    set.setCamera(set.datum(), 0, true);
    EXPECT_FLOAT_EQ(set.eye().x, 3.125f);
    EXPECT_EQ(models.shared->direction, 0);
}

// Before: a NaN rotation speed from the catalogue made the shown orientation NaN for the
// whole shot (each turn starts from the last); speeds not above zero now do not smooth.
TEST_F(Cameras, SmoothingSpeedsThatAreNotAboveZeroDoNotSmooth)
{
    for (const char* speed : {"nan", "-1", "0"})
    {
        const std::string parameters = std::string("\t<object refname=\"odd\" type=\"CameraParameters\" root=\"true\">\n") +
                                       "\t\t<var name=\"_positionSmoothSpeed\" value=\"" + speed + "\"/>\n" +
                                       "\t\t<var name=\"_rotationSmoothSpeed\" value=\"" + speed + "\"/>\n\t</object>\n";
        writeKqx(CameraManager::kCatalogue, parameters + shot("odd", "A", "odd"));
        CameraManager::destroyInstance();
        place("A", 0);
        CameraSetEntity set(nullptr, CameraManager::getInstance()->findCamera("odd"));
        ASSERT_TRUE(set.hasCurrentCamera()) << speed;
        set.step(0.25f);
        place("A", 0.5f);
        for (int frame = 0; frame < 3; ++frame)
            set.step(0.25f);
        EXPECT_FLOAT_EQ(set.eye().x, 0.5f) << speed;
        EXPECT_FLOAT_EQ(set.target().z, -1.0f) << speed;
        EXPECT_FLOAT_EQ(set.up().y, 1.0f) << speed;
    }
}

// Before: a shot without parameters left them null for the step to read.
TEST_F(Cameras, AShotWithoutParametersIsNotSmoothed)
{
    writeKqx(CameraManager::kCatalogue, shot("bare", "A"));
    place("A", 0);
    Data::CameraDatum* bare = CameraManager::getInstance()->findCamera("bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->_parameters, nullptr);
    CameraSetEntity set(nullptr, bare);
    place("A", 0.5f);
    set.step(0.25f);
    EXPECT_FLOAT_EQ(set.eye().x, 0.5f);
}

// Before: with no datum and no default shot the set read the null datum's name.
TEST_F(Cameras, WithoutADatumOrADefaultTheViewStaysWhereItIs)
{
    writeKqx(CameraManager::kCatalogue, shot("other", "A"));
    place("A", 7);
    CameraSetEntity set(nullptr, nullptr);
    EXPECT_FALSE(set.hasCurrentCamera());
    set.step(0.25f);
    EXPECT_FLOAT_EQ(set.eye().z, -115.0f);
    EXPECT_FLOAT_EQ(set.target().y, 1.0f);
    EXPECT_FLOAT_EQ(set.fieldOfView(), 27.0f);
}

TEST_F(Cameras, TheCatalogueGivesEveryShotTheFirstParametersAndFindsItsSpecials)
{
    writeKqx(CameraManager::kCatalogue,
             std::string(kParameters) + shot("a", "A") + shot("b", "B") +
                 special("\t\t<var name=\"_defaultCamera\" ref=\"this.b\"/>\n"));
    CameraManager& cameras = *CameraManager::getInstance();
    ASSERT_NE(cameras.findCamera("a"), nullptr);
    EXPECT_EQ(cameras.findCamera("a")->_parameters, cameras.getDefaultParameters());
    std::string key = "b";
    EXPECT_EQ(cameras.findCamera(key.c_str()), cameras.getDefaultCamera());
    EXPECT_EQ(cameras.findCamera("c"), nullptr);
    EXPECT_EQ(cameras.getIntroCamera(), nullptr);
    EXPECT_EQ(cameras.getStarPowerSlideshowCamera(0), nullptr);
    EXPECT_EQ(cameras.getSongOverCamera(), nullptr);
}

TEST_F(Cameras, EventsCutWhenPassedAndStarPowerRestoresTheSavedShot)
{
    writeKqx(CameraManager::kCatalogue,
             shot("intro", "I") + shot("a", "A") + shot("b", "B") + shot("sp", "S") + shot("def", "D") +
                 special("\t\t<var name=\"_defaultCamera\" ref=\"this.def\"/>\n"
                         "\t\t<var name=\"_introCamera\" ref=\"this.intro\"/>\n"
                         "\t\t<var name=\"_starPowerIntroCamera\" ref=\"this.sp\"/>\n"));
    for (const char* c : {"I", "A", "B", "S", "D"})
        place(c, 0);
    writeKqz("Audio/KQZ/tune_camera_3GS.kqz", events({{1000, "a"}, {2000, "b"}, {3000, "missing"}}));
    int32_t now = 0;
    Cuts cuts;
    CameraController director(nullptr, "tune", nullptr, [&now] { return now; });
    CameraManager& cameras = *CameraManager::getInstance();
    EXPECT_EQ(director.getEventCount(), 3);
    EXPECT_EQ(director.getEventOffsetMs(), 0);
    EXPECT_EQ(director.getCurrentCamera(), cameras.getIntroCamera());
    EXPECT_EQ(cuts.count, 1);
    EXPECT_EQ(SceneModelSlots::getInstance()->at(2), director.getCameraSet());
    EXPECT_EQ(SceneModelSlots::getInstance()->current, 2);

    now = 1000; // equal time: not yet due
    director.update();
    EXPECT_EQ(director.getState(), CameraController::kEvents);
    EXPECT_EQ(director.getCurrentCamera(), cameras.getIntroCamera());
    now = 1001;
    director.update();
    EXPECT_EQ(director.getCurrentCamera(), cameras.findCamera("a"));
    EXPECT_EQ(cuts.count, 2);

    director.receive({13, 8});
    EXPECT_EQ(director.getCurrentCamera(), cameras.findCamera("sp"));
    director.receive({13, 10});
    EXPECT_EQ(director.getState(), CameraController::kStarPowerSlideShow);
    now = 3500; // both later events pass during the slide show, the last naming no shot
    director.receive({13, 12});
    EXPECT_EQ(director.getState(), CameraController::kEvents);
    EXPECT_EQ(director.getCurrentCamera(), cameras.findCamera("a"));
    EXPECT_EQ(director.getCursor(), 3);
    EXPECT_EQ(cuts.count, 4);

    director.setCamera(cameras.findCamera("a")); // the current shot: no {28}
    EXPECT_EQ(cuts.count, 4);
    director.receive({13, 11, reinterpret_cast<void*>(intptr_t(5))}); // no such slide: no cut
    EXPECT_EQ(cuts.count, 4);
    director.receive({21, 0}); // no song-over list: state 4 all the same
    EXPECT_EQ(director.getState(), CameraController::kSongOver);
    EXPECT_EQ(cuts.count, 4);
}

// A broken entry in the cue list (an item that names no event) is passed over: the later cues
// still cut.
TEST_F(Cameras, AnEmptyCueIsPassedOverAndTheLaterCuesStillCut)
{
    writeKqx(CameraManager::kCatalogue, shot("a", "A") + shot("b", "B"));
    place("A", 0);
    place("B", 0);
    std::string list = events({{1000, "a"}, {2000, "b"}});
    const std::string second = "\t\t<listitem ref=\"this.e1\"/>\n";
    list.replace(list.find(second), 0, "\t\t<listitem/>\n");
    list.replace(list.find("count=\"2\""), 9, "count=\"3\"");
    writeKqz("Audio/KQZ/tune_camera_3GS.kqz", list);
    int32_t now = 0;
    CameraController director(nullptr, "tune", nullptr, [&now] { return now; });
    ASSERT_EQ(director.getEventCount(), 3);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("1 of 3 entries name no event") != std::string::npos;
    }));
    now = 1500;
    director.update();
    director.update();
    EXPECT_EQ(director.getCurrentCamera(), CameraManager::getInstance()->findCamera("a"));
    now = 2500;
    director.update();
    EXPECT_EQ(director.getCurrentCamera(), CameraManager::getInstance()->findCamera("b"));
    EXPECT_EQ(director.getCursor(), 3);
}

TEST_F(Cameras, ASlideDeviceCutsThreeSecondsEarlyFromTheUnsuffixedFile)
{
    FixedFunctionRender render;
    RenderSystem* previous = gameServices().render;
    gameServices().render = &render;
    {
        writeKqx(CameraManager::kCatalogue, shot("a", "A"));
        place("A", 0);
        writeKqz("Audio/KQZ/tune_camera.kqz", events({{10000, "a"}}));
        int32_t now = 0;
        CameraController director(nullptr, "tune", nullptr, [&now] { return now; });
        EXPECT_EQ(director.getFileName(), "tune_camera.kqz");
        EXPECT_EQ(director.getEventOffsetMs(), 3000);
        EXPECT_EQ(director.getEventCount(), 1);
        director.update();
        now = 7000;
        director.update();
        EXPECT_EQ(director.getCurrentCamera(), nullptr);
        now = 7001;
        director.update();
        EXPECT_EQ(director.getCurrentCamera(), CameraManager::getInstance()->findCamera("a"));
    }
    SceneModelSlots::destroyInstance();
    CameraManager::destroyInstance();
    gameServices().render = previous;
}

namespace {

namespace Math = Vyx::Math;

// A camera at (x, y, z) looking along the floor, turned `degrees` to its left from -z: the
// rows of its world matrix are its side, its up and its back, as the stage's poses are.
Math::kqMatrix44f poseTurned(float degrees, float x = 0, float y = 0, float z = 0)
{
    const float a = degrees * 3.14159265f / 180.0f;
    Math::kqMatrix44f m = poseAt(x, y, z);
    const float rows[3][3] = {{std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.at(r, c) = rows[r][c];
    return m;
}

// The way the view looks: from the eye to the target.
Math::kqVec3f lookOf(const SceneCamera& c)
{
    return {c.target().x - c.eye().x, c.target().y - c.eye().y, c.target().z - c.eye().z};
}

void expectLook(const SceneCamera& c, float degrees, const char* what)
{
    const float a = degrees * 3.14159265f / 180.0f;
    const Math::kqVec3f look = lookOf(c);
    EXPECT_NEAR(look.x, -std::sin(a), 1e-3f) << what;
    EXPECT_NEAR(look.y, 0.0f, 1e-3f) << what;
    EXPECT_NEAR(look.z, -std::cos(a), 1e-3f) << what;
    EXPECT_NEAR(c.up().x, 0.0f, 1e-3f) << what;
    EXPECT_NEAR(c.up().y, 1.0f, 1e-3f) << what;
    EXPECT_NEAR(c.up().z, 0.0f, 1e-3f) << what;
}

const std::string kShots = shot("intro", "I") + shot("a", "A") + shot("b", "B") + shot("sp", "S") +
                           shot("slide", "L") + shot("end", "E") + shot("end2", "F") + shot("def", "D") +
                           "\t<object refname=\"slides\" type=\"CameraDatumList\" count=\"1\">\n"
                           "\t\t<listitem ref=\"this.slide\"/>\n\t</object>\n"
                           "\t<object refname=\"ends\" type=\"CameraDatumList\" count=\"1\">\n"
                           "\t\t<listitem ref=\"this.end\"/>\n\t</object>\n"
                           "\t<object refname=\"ends2\" type=\"CameraDatumList\" count=\"1\">\n"
                           "\t\t<listitem ref=\"this.end2\"/>\n\t</object>\n" +
                           special("\t\t<var name=\"_defaultCamera\" ref=\"this.def\"/>\n"
                                   "\t\t<var name=\"_introCamera\" ref=\"this.intro\"/>\n"
                                   "\t\t<var name=\"_starPowerIntroCamera\" ref=\"this.sp\"/>\n"
                                   "\t\t<var name=\"_starPowerSlideshowCamera\" ref=\"this.slides\"/>\n"
                                   "\t\t<var name=\"_songOverCamera\" ref=\"this.ends\"/>\n"
                                   "\t\t<var name=\"_songOverCamera2G\" ref=\"this.ends2\"/>\n");

struct Director : Cameras
{
    void SetUp() override
    {
        Cameras::SetUp();
        writeKqx(CameraManager::kCatalogue, kShots);
        for (const char* c : {"I", "A", "B", "S", "L", "E", "F", "D"})
            place(c, 0);
    }
    const Data::CameraDatum* find(const char* key) { return CameraManager::getInstance()->findCamera(key); }
    int32_t now = 0;
    Cuts cuts;
};

} // namespace

// The orientation follows as the eye does: smoothed by the shot's speed, at once on a switch.
// The view looks along the pose's negative third row whichever way the pose is turned.
TEST_F(Cameras, TheViewTurnsAQuarterOfTheWayAndASwitchTurnsAtOnce)
{
    writeKqx(CameraManager::kCatalogue, std::string(kParameters) + shot("turn", "A", "slow"));
    models.shared->cameras["A"] = poseTurned(0);
    CameraSetEntity set(nullptr, CameraManager::getInstance()->findCamera("turn"));
    ASSERT_TRUE(set.hasCurrentCamera());
    expectLook(set, 0, "the first pose");
    set.step(0.25f); // the first step after a switch still jumps
    expectLook(set, 0, "the first step");
    models.shared->cameras["A"] = poseTurned(90);
    set.step(0.25f); // speed 1 x 0.25: a quarter of the turn
    expectLook(set, 22.5f, "a quarter of a 90-degree turn");
    set.step(4.0f); // speed x dt above 1: there at once
    expectLook(set, 90, "the whole turn");
    models.shared->cameras["A"] = poseTurned(180, 0.25f);
    set.setCamera(set.datum(), 0, true);
    expectLook(set, 180, "after a switch");
    EXPECT_FLOAT_EQ(set.eye().x, 0.25f);
}

// Once the end of the song is reached star power starts no cut; the end of the slide show and
// the song's end still act.
TEST_F(Director, AtTheEndOfTheSongOnlyTheSlideShowsEndAndSongOverAct)
{
    StarPowerState power;
    StarPowerMeter meter(&power);
    CameraController director(nullptr, "tune", nullptr, [this] { return now; });
    director.update();
    ASSERT_EQ(director.getState(), CameraController::kEvents);
    meter.setEndOfSongReached(true);
    const int before = cuts.count;
    const struct
    {
        ObjectMessage message;
        int32_t state;
        const char* camera;
    } steps[] = {
        {{13, 8}, CameraController::kEvents, "intro"},
        {{13, 10}, CameraController::kEvents, "intro"},
        {ObjectMessage::withNumber(13, 11, 0), CameraController::kEvents, "intro"},
        {{13, 12}, CameraController::kEvents, "intro"},
        {{21, 0}, CameraController::kSongOver, "end"},
    };
    for (const auto& s : steps)
    {
        director.receive(s.message);
        EXPECT_EQ(director.getState(), s.state) << s.message.mType << "/" << s.message.mValue;
        EXPECT_EQ(director.getCurrentCamera(), find(s.camera)) << s.message.mType << "/" << s.message.mValue;
    }
    EXPECT_EQ(cuts.count, before + 1);
}

// Before the end the slide show's snapshots cut to their slide's shot without a change of
// state; an index outside the list cuts nothing.
TEST_F(Director, StarPowerSnapshotsCutToTheirSlidesShot)
{
    StarPowerState power;
    StarPowerMeter meter(&power);
    CameraController director(nullptr, "tune", nullptr, [this] { return now; });
    director.update();
    director.receive({13, 8});
    director.receive({13, 10});
    ASSERT_EQ(director.getState(), CameraController::kStarPowerSlideShow);
    for (const int index : {-1, 1, 7})
    {
        director.receive(ObjectMessage::withNumber(13, 11, index));
        EXPECT_EQ(director.getCurrentCamera(), find("sp")) << index;
    }
    director.receive(ObjectMessage::withNumber(13, 11, 0));
    EXPECT_EQ(director.getCurrentCamera(), find("slide"));
    EXPECT_EQ(director.getState(), CameraController::kStarPowerSlideShow);
    director.receive({13, 12}); // no cue passed: the shot from before star power
    EXPECT_EQ(director.getCurrentCamera(), find("intro"));
}

// Every due cue cuts in turn, each announced; the first update's catch-up cuts once, to the
// last due cue's shot. A cue before the song's start is passed over at construction.
TEST_F(Director, DueCuesCutInTurnAndTheFirstUpdateCatchesUpOnce)
{
    writeKqz("Audio/KQZ/tune_camera_3GS.kqz", events({{-500, "b"}, {1000, "a"}, {1500, "b"}, {3000, "a"}, {3500, "b"}}));
    CameraController director(nullptr, "tune", nullptr, [this] { return now; });
    EXPECT_EQ(director.getCursor(), 1);
    EXPECT_EQ(cuts.count, 1); // the intro shot
    now = 2000; // the first update: both passed cues, one cut to the later one's shot
    director.update();
    EXPECT_EQ(director.getCurrentCamera(), find("b"));
    EXPECT_EQ(cuts.count, 2);
    EXPECT_EQ(director.getCursor(), 3);
    now = 4000; // later updates: each passed cue cuts
    director.update();
    EXPECT_EQ(director.getCurrentCamera(), find("b"));
    EXPECT_EQ(cuts.count, 4);
    EXPECT_EQ(director.getCursor(), 5);
}

// A shot whose camera the venue's set lacks shows the default shot; without a default there
// is no cut, and a cut to the shot already shown sends no message.
TEST_F(Director, AShotTheSetLacksFallsBackToTheDefault)
{
    CameraController director(nullptr, "tune", nullptr, [this] { return now; });
    models.shared->cameras.erase("B");
    const int before = cuts.count;
    director.setCamera(find("b"));
    EXPECT_EQ(director.getCurrentCamera(), find("def"));
    EXPECT_EQ(cuts.count, before + 1);
    director.setCamera(find("b")); // the default again: already shown
    EXPECT_EQ(cuts.count, before + 1);
    director.setCamera(nullptr);
    EXPECT_EQ(director.getCurrentCamera(), find("def"));
}

// With the scene hidden no cue file is read and star power is not heard; the song's end
// still cuts.
TEST_F(Director, AHiddenSceneReadsNoCuesAndOnlyTheSongsEndCuts)
{
    writeKqz("Audio/KQZ/tune_camera_3GS.kqz", events({{1000, "a"}}));
    gameServices().render->setSceneHidden(true);
    CameraController director(nullptr, "tune", nullptr, [this] { return now; });
    EXPECT_EQ(director.getEventCount(), 0);
    EXPECT_EQ(director.getFileName(), "");
    EXPECT_EQ(director.getCurrentCamera(), nullptr);
    now = 2000;
    director.update();
    EXPECT_EQ(director.getState(), CameraController::kEvents);
    ObjectMessenger::getInstance().broadcast({13, 8});
    EXPECT_EQ(director.getState(), CameraController::kEvents);
    EXPECT_EQ(director.getCurrentCamera(), nullptr);
    ObjectMessenger::getInstance().broadcast({21, 0});
    EXPECT_EQ(director.getState(), CameraController::kSongOver);
    EXPECT_EQ(director.getCurrentCamera(), find("end"));
    EXPECT_EQ(cuts.count, 1);
}

// The song's end picks from the device class's list: the programmable one's, or the
// fixed-function one's.
TEST_F(Director, TheSongsEndShotComesFromTheDeviceClassesList)
{
    {
        CameraController director(nullptr, "tune", nullptr, [this] { return now; });
        director.receive({21, 0});
        EXPECT_EQ(director.getCurrentCamera(), find("end"));
    }
    FixedFunctionRender render;
    RenderSystem* previous = gameServices().render;
    gameServices().render = &render;
    {
        CameraController director(nullptr, "tune", nullptr, [this] { return now; });
        director.receive({21, 0});
        EXPECT_EQ(director.getCurrentCamera(), find("end2"));
    }
    gameServices().render = previous;
}

// The catalogue: a later shot under a key replaces the earlier, the last special cameras
// win; a missing catalogue answers null everywhere and a director cuts nothing.
TEST_F(Cameras, TheCatalogueKeepsTheLastShotOfAKeyAndTheLastSpecials)
{
    writeKqx(CameraManager::kCatalogue,
             shot("first", "A") + shot("k", "A") + "\t<object refname=\"k2\" type=\"CameraDatum\" root=\"true\">\n"
                 "\t\t<var name=\"_key\" value=\"k\"/>\n\t\t<var name=\"_name\" value=\"B\"/>\n\t</object>\n" +
                 special("\t\t<var name=\"_defaultCamera\" ref=\"this.first\"/>\n") +
                 "\t<object refname=\"later\" type=\"SpecialCameras\" root=\"true\">\n"
                 "\t\t<var name=\"_defaultCamera\" ref=\"this.k2\"/>\n\t</object>\n");
    CameraManager& cameras = *CameraManager::getInstance();
    ASSERT_NE(cameras.findCamera("k"), nullptr);
    EXPECT_STREQ(cameras.findCamera("k")->_name.c_str(), "B");
    EXPECT_EQ(cameras.getDefaultCamera(), cameras.findCamera("k"));
    EXPECT_EQ(cameras.getDefaultParameters(), nullptr);
    CameraManager::destroyInstance();

    std::filesystem::remove(app / "Data" / CameraManager::kCatalogue);
    place("A", 3);
    CameraManager& none = *CameraManager::getInstance();
    for (const char* key : {"first", "k", ""})
        EXPECT_EQ(none.findCamera(key), nullptr) << key;
    EXPECT_EQ(none.getDefaultCamera(), nullptr);
    EXPECT_EQ(none.getIntroCamera(), nullptr);
    EXPECT_EQ(none.getStarPowerIntroCamera(), nullptr);
    EXPECT_EQ(none.getStarPowerSlideshowCamera(0), nullptr);
    EXPECT_EQ(none.getSongOverCamera(), nullptr);
    Cuts cuts;
    int32_t now = 0;
    CameraController director(nullptr, "tune", nullptr, [&now] { return now; });
    director.update();
    director.receive({21, 0});
    EXPECT_EQ(director.getCurrentCamera(), nullptr);
    EXPECT_EQ(cuts.count, 0);
    EXPECT_FLOAT_EQ(director.getCameraSet()->eye().z, -115.0f); // the view stays where it started
}

namespace {
struct Drawn : Object
{
    explicit Drawn(int* count) : count(count) {}
    void draw() const override { ++*count; }
    int* count;
};
} // namespace

// Only the current slot is drawn; with none current (-1) nothing is.
TEST_F(Cameras, TheSlotsDrawOnlyTheCurrentOne)
{
    SceneModelSlots& slots = *SceneModelSlots::getInstance();
    int first = 0, second = 0;
    GamePool* pool = MemorySystem::getInstance().getPool(MP_GAMEPLAY);
    slots.set(gameCreate<Drawn>(pool, &first), 0);
    slots.set(gameCreate<Drawn>(pool, &second), 2);
    const struct
    {
        int32_t current;
        int first, second;
    } steps[] = {{SceneModelSlots::kNone, 0, 0}, {2, 0, 1}, {0, 1, 1}, {5, 1, 1}};
    for (const auto& s : steps)
    {
        slots.current = s.current;
        slots.draw();
        EXPECT_EQ(first, s.first) << s.current;
        EXPECT_EQ(second, s.second) << s.current;
    }
}
