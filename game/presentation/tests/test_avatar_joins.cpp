// Where the avatar system meets the scene: the venue services install the entity factory's
// makers and the player's gender, the menu avatar reads the photo booth's shot settings from
// the avatar system, and every menu scene's set-up clears the menu avatar's shared state.
#include <gtest/gtest.h>

#include "game/presentation/LightShowEntity.h"
#include "game/presentation/MenuAvatarEntity.h"
#include "game/presentation/VenueServices.h"
#include "support_avatar_folder.h"

using namespace Vyx;
using namespace Vyx::Game;

namespace {

SceneEntity* otherAvatar(const int32_t*, const AnimatedModel::ModelInfo&, const ContentPack*) { return nullptr; }
SceneEntity* otherCone(const int32_t*, const AnimatedModel::ModelInfo&) { return nullptr; }
int32_t otherGender() { return 0; }

const char* const kShots = R"(
<object refname="shots" type="AvatarShotSetting" root="true">
  <var name="_cameraList" count="2"><arrayitem ref="this.camerasM"/><arrayitem ref="this.camerasF"/></var>
  <var name="_poseList" count="2"><arrayitem/><arrayitem ref="this.posesF"/></var>
</object>
<object refname="camerasM" type="kqStringRefList" count="1"><listitem value="Photo_Male"/></object>
<object refname="camerasF" type="kqStringRefList" count="2"><listitem value="Photo_Wide"/><listitem value="Photo_Close"/></object>
<object refname="posesF" type="AvatarShotPoseList" count="2"><listitem ref="this.rock"/><listitem ref="this.wave"/></object>
<object refname="rock" type="AvatarShotPose"><var name="_animationName" value="Female_Photo_Rock"/></object>
<object refname="wave" type="AvatarShotPose"><var name="_animationName" value="Female_Photo_Wave"/>
  <var name="_holdsInstrument" value="false"/></object>
)";

struct AvatarJoins : Test::AvatarFolder
{
    void send(int32_t subtype, intptr_t number)
    {
        ObjectMessenger::getInstance().broadcast(ObjectMessage::withNumber(AvatarSystem::kMessageType, subtype, number));
    }
};

} // namespace

// The makers and the gender source are the scope's while it lives; then what was there.
TEST_F(AvatarJoins, TheVenueServicesInstallTheFactorysMakersAndPutBackWhatWasThere)
{
    setAvatarEntityMaker(otherAvatar);
    setLightConeEntityMaker(otherCone);
    setPlayerGenderSource(otherGender);
    {
        ScopedGameVenueServices services;
        EXPECT_EQ(setAvatarEntityMaker(otherAvatar), &makeMenuAvatarEntity);
        EXPECT_EQ(setLightConeEntityMaker(otherCone), &makeLightConeEntity);
        EXPECT_EQ(setPlayerGenderSource(otherGender), &playerAvatarGender);
        setAvatarEntityMaker(makeMenuAvatarEntity);
        setLightConeEntityMaker(makeLightConeEntity);
        setPlayerGenderSource(playerAvatarGender);
    }
    EXPECT_EQ(setAvatarEntityMaker(nullptr), &otherAvatar);
    EXPECT_EQ(setLightConeEntityMaker(nullptr), &otherCone);
    EXPECT_EQ(setPlayerGenderSource(nullptr), &otherGender);
}

// 1 without the system, without a configuration; then the configuration's gender.
TEST_F(AvatarJoins, ThePlayersGenderComesFromTheAvatarSystem)
{
    EXPECT_EQ(playerAvatarGender(), 1);
    EXPECT_EQ(AvatarSystem::peekInstance(), nullptr) << "asking makes no system";
    writeAvatarData();
    system();
    EXPECT_EQ(playerAvatarGender(), 1) << "no configuration yet";
    send(AvatarSystem::kSetGender, 0);
    EXPECT_EQ(playerAvatarGender(), 0);
    EXPECT_EQ(avatarSystemMenuSource().gender(), 0);
    send(AvatarSystem::kSetGender, 1);
    EXPECT_EQ(playerAvatarGender(), 1);
}

// The shot settings by gender; a missing list, gender or index reads as none.
TEST_F(AvatarJoins, TheMenuSourceReadsTheShotSettingsByGender)
{
    MenuAvatarSource& source = avatarSystemMenuSource();
    EXPECT_EQ(source.poseCount(1), 0) << "no system";
    EXPECT_EQ(source.shotCamera(1, 0), nullptr);
    writeAvatarData();
    writeKqx("Kqx/AvatarShotSettings.kqx", kShots);
    system();
    const struct
    {
        int32_t gender, index;
        const char *pose, *camera;
        bool holds;
    } rows[] = {
        {1, 0, "Female_Photo_Rock", "Photo_Wide", true},
        {1, 1, "Female_Photo_Wave", "Photo_Close", false},
        {1, 2, nullptr, nullptr, true},
        {1, -1, nullptr, nullptr, true},
        {0, 0, nullptr, "Photo_Male", true},
        {2, 0, nullptr, nullptr, true},
        {-1, 0, nullptr, nullptr, true},
    };
    EXPECT_EQ(source.poseCount(1), 2);
    EXPECT_EQ(source.poseCount(0), 0) << "no pose list";
    EXPECT_EQ(source.poseCount(2), 0);
    for (const auto& r : rows)
    {
        const char* pose = source.poseAnimation(r.gender, r.index);
        const char* camera = source.shotCamera(r.gender, r.index);
        EXPECT_STREQ(pose ? pose : "(none)", r.pose ? r.pose : "(none)") << r.gender << "/" << r.index;
        EXPECT_STREQ(camera ? camera : "(none)", r.camera ? r.camera : "(none)") << r.gender << "/" << r.index;
        EXPECT_EQ(source.poseHoldsInstrument(r.gender, r.index), r.holds) << r.gender << "/" << r.index;
    }
    AvatarSystem::destroyInstance();
    EXPECT_EQ(source.poseCount(1), 0) << "an entity outliving the system reads the defaults";
}

// The presentation's avatar system puts its source in place of the default for new menu avatars.
TEST_F(AvatarJoins, TheMenuAvatarReadsTheAvatarSystemWhileItLives)
{
    GamePresentation presentation;
    MenuAvatarSource* before = setMenuAvatarSource(nullptr);
    EXPECT_EQ(before, nullptr);
    presentation.createAvatarSystem();
    EXPECT_EQ(setMenuAvatarSource(nullptr), &avatarSystemMenuSource());
    setMenuAvatarSource(&avatarSystemMenuSource());
    presentation.releaseAvatarSystem();
    EXPECT_EQ(setMenuAvatarSource(nullptr), nullptr) << "the default again";
}
