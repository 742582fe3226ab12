#include <gtest/gtest.h>

#include <algorithm>

#include "game/core/ObjectMessenger.h"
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
