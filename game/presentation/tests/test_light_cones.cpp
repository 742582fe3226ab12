// Light cones: a cone model with its animation list written here, made as the venue's spawner
// makes it, following the lighting sets a real lighting manager applies.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/anim/pools/kqAnimPools.h"
#include "engine/sg/transform/kqTransform.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/VenueData.h"
#include "game/presentation/LightShowEntity.h"
#include "game/presentation/LightingManager.h"
#include "game/presentation/VenuePieceEntity.h"
#include "support_venue_folder.h"

using namespace Vyx;
using namespace Vyx::Game;
using namespace Vyx::Game::Test;

namespace {

std::string datum(const char* key, const char* cone)
{
    return std::string("\t<object refname=\"") + key + "\" type=\"LightDatum\" root=\"true\">\n" +
           "\t\t<var name=\"_eventKey\" value=\"" + key + "\"/>\n\t\t<var name=\"_lightconeAnimName\" value=\"" +
           cone + "\"/>\n\t</object>\n";
}

struct LightCones : VenueFolder
{
    void SetUp() override
    {
        VenueFolder::SetUp();
        AnimatedModel::startUp();
        ASSERT_EQ(Anim::kqAnimPools::createPools(), Core::kSuccess);
        writeKqz("Models/cone.kqz", "\t<object refname=\"scene\" type=\"kqSceneInfo\" root=\"true\">\n"
                                    "\t\t<var name=\"_name\" value=\"start=0 end=4000000000\"/>\n"
                                    "\t\t<var name=\"_sceneGraph\" ref=\"this.g\"/>\n\t</object>\n"
                                    "\t<object refname=\"g\" type=\"kqGroup\"/>\n");
        write("Models/cone.txt", "Sweep 0 30\nPulse 30 60\n");
        writeKqx("Venues/Stage_light.kqx",
                 datum("Blue", "Sweep") + datum("Red", "Nothing") + datum("Green", "Pulse") + datum("Dark", "") +
                     "\t<object refname=\"special\" type=\"SpecialLighting\" root=\"true\">\n"
                     "\t\t<var name=\"_defaultLighting\" ref=\"this.Blue\"/>\n\t</object>\n");
        venue = Data::Venue::instantiateFromPool(nullptr);
        venue->_lightFilename = "Venues/Stage_light.kqx";
    }
    void TearDown() override
    {
        lighting.reset();
        venue->release();
        Anim::kqAnimPools::releasePools();
        VenueFolder::TearDown();
    }
    void light()
    {
        lighting = std::make_unique<LightingManager>();
        lighting->loadLighting(venue);
    }
    using Cone = std::unique_ptr<LightShowEntity>;
    static bool hidden(const LightShowEntity& cone) { return (cone.flags & SceneEntity::kHiddenFlag) != 0; }
    static const Data::AnimationController* base(const LightShowEntity& cone)
    {
        return cone.model()->getChannelController(AnimatedModel::kBaseChannel);
    }

    Data::Venue* venue = nullptr;
    std::unique_ptr<LightingManager> lighting;
};

} // namespace

// Made as the spawner makes it: on the props layer, its controller an owned child that has
// applied the default set's cone animation (looping on channel 1).
TEST_F(LightCones, AConeStartsWithTheDefaultSetsAnimationOnTheLightLayer)
{
    light();
    Cone cone(createLightConeEntity(4096, 0, 0, "cone"));
    ASSERT_NE(cone, nullptr);
    ASSERT_NE(cone->model(), nullptr);
    EXPECT_EQ(cone->model()->getLayer(), 3);
    EXPECT_EQ(cone->model()->getChannelOneFile(), "");
    EXPECT_EQ(cone->getCount(), 1);
    EXPECT_NE(dynamic_cast<LightConeController*>(cone->first()->object), nullptr);
    EXPECT_TRUE(cone->first()->owned);
    EXPECT_FALSE(hidden(*cone));
    EXPECT_EQ(base(*cone)->_startTime, 0);
    EXPECT_EQ(base(*cone)->_endTime, 999);
    EXPECT_TRUE(base(*cone)->_loop);
    EXPECT_FALSE(base(*cone)->_done);
}

// Each applied set plays its cone animation; a set naming none the model has (or none at all)
// hides the cone until one does. Other lighting messages are not the cones'.
TEST_F(LightCones, EachSetPlaysItsAnimationOrHidesTheCone)
{
    light();
    Cone cone(createLightConeEntity(0, 0, 0, "cone"));
    ASSERT_NE(cone, nullptr);
    const struct
    {
        ObjectMessage message;
        bool hidden;
        int32_t start;
    } steps[] = {
        {{12, 0, lighting->findLighting("Red")}, true, 0},
        {{12, 0, lighting->findLighting("Green")}, false, 1000},
        {{12, 1, lighting->findLighting("Red")}, false, 1000}, // the pyro cue
        {{12, 0, nullptr}, false, 1000},
        {{12, 0, lighting->findLighting("Dark")}, true, 1000},
        {{12, 0, lighting->findLighting("Blue")}, false, 0},
    };
    for (const auto& s : steps)
    {
        ObjectMessenger::getInstance().broadcast(s.message);
        EXPECT_EQ(hidden(*cone), s.hidden) << s.message.mValue;
        EXPECT_EQ(base(*cone)->_startTime, s.start) << s.message.mValue;
    }
}

// Without a lighting manager nothing is applied at first: the cone shows its own timeline.
TEST_F(LightCones, WithoutLightingTheConeKeepsItsOwnTimeline)
{
    Cone cone(createLightConeEntity(0, 0, 0, "cone"));
    ASSERT_NE(cone, nullptr);
    EXPECT_FALSE(hidden(*cone));
    light();
    ObjectMessenger::getInstance().broadcast({12, 0, lighting->findLighting("Green")});
    EXPECT_EQ(base(*cone)->_startTime, 1000);
}

// The cone's name comes from venue data: only a plain relative name under "Models/" is made,
// by name or through the entity factory's record.
TEST_F(LightCones, AConeNameThatIsNoPlainRelativeNameIsRefused)
{
    auto refused = [this] {
        return std::any_of(log.begin(), log.end(), [](const std::string& line) {
            return line.find("not a plain relative name") != std::string::npos;
        });
    };
    for (const char* name : {"../cone", "/tmp/cone", "", static_cast<const char*>(nullptr)})
    {
        log.clear();
        EXPECT_EQ(createLightConeEntity(0, 0, 0, name), nullptr) << (name ? name : "null");
        EXPECT_TRUE(refused()) << (name ? name : "null");
    }
    const int32_t at[3] = {0, 0, 0};
    for (const char* path : {"Models/../../cone.kqz", ""})
    {
        log.clear();
        AnimatedModel::ModelInfo info;
        info.modelPath = path;
        EXPECT_EQ(makeLightConeEntity(at, info), nullptr) << path;
        EXPECT_TRUE(refused()) << path;
    }
    AnimatedModel::ModelInfo info;
    info.modelPath = info.listName = "Models/cone.kqz";
    std::unique_ptr<SceneEntity> made(makeLightConeEntity(at, info));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<LightShowEntity*>(made.get()), nullptr);
}

// A cone draws only while the venue-drawing switch is on (and it is not hidden); it animates
// all the same.
TEST_F(LightCones, AConeDrawsOnlyWithTheVenueSwitchOn)
{
    Cone cone(createLightConeEntity(4096 * 5, 0, 0, "cone"));
    ASSERT_NE(cone, nullptr);
    cone->update();
    ASSERT_TRUE(VenuePieceEntity::isDrawVenue());
    VenuePieceEntity::setDrawVenue(false);
    cone->draw(); // not drawn: the model's transform never takes the cone's place
    EXPECT_FLOAT_EQ(cone->model()->getTransform()->_m.at(3, 0), 0.0f);
    VenuePieceEntity::setDrawVenue(true);
    cone->flags |= SceneEntity::kHiddenFlag;
    cone->draw();
    EXPECT_FLOAT_EQ(cone->model()->getTransform()->_m.at(3, 0), 0.0f);
    cone->flags &= ~SceneEntity::kHiddenFlag;
    cone->draw();
    EXPECT_FLOAT_EQ(cone->model()->getTransform()->_m.at(3, 0), 5.0f);
}
