// The menu avatar: a model whose animation list (written here) holds the menu animations of
// both genders, driven by type-30 messages, with the menu camera set in scene-model slot 2.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/anim/pools/kqAnimPools.h"
#include "game/core/MemorySystem.h"
#include "game/presentation/CameraManager.h"
#include "game/presentation/CameraSetEntity.h"
#include "game/presentation/MenuAvatarEntity.h"
#include "game/presentation/SceneModelSlots.h"
#include "support_rig_files.h"
#include "support_venue_folder.h"

using namespace Vyx;
using namespace Vyx::Game;
using namespace Vyx::Game::Test;

namespace {

// Each name 30 frames (1000 ms) long, one after the other.
const char* const kAnimations[] = {
    "Female_MainMenu_Idle",     "Female_MainMenu_ArmRaise_T", "Female_MainMenu_MMToHome",
    "Female_Avatar_HomeIdle",   "Female_MainMenu_HomeToMM",   "Female_Avatar_BodyToGuitar",
    "Female_Avatar_GuitarIdle", "Male_MainMenu_Idle",         "Female_Avatar_BodyPartIdle",
    "Female_Photo_Pose",
};

int32_t startOf(const char* name)
{
    for (int32_t i = 0; i < int32_t(std::size(kAnimations)); ++i)
        if (std::string(kAnimations[i]) == name)
            return i * 1000;
    return -1;
}

// A rig (root, hip, the guitar bone) under an actor, in a scene with a 20 s timeline.
const std::string kRig = Test::rigObjects("Bone_Guitar_Body", "20000000000");

struct Avatar : MenuAvatarSource
{
    int32_t g = 1;
    int32_t gender() const override { return g; }
    int32_t poseCount(int32_t) const override { return 2; }
    const char* poseAnimation(int32_t, int32_t i) const override { return i < 2 ? "Female_Photo_Pose" : nullptr; }
    bool poseHoldsInstrument(int32_t, int32_t i) const override { return i == 0; }
    const char* shotCamera(int32_t, int32_t i) const override { return i == 0 ? "Av_HomePan" : nullptr; }
};

struct MenuAvatar : VenueFolder
{
    void SetUp() override
    {
        VenueFolder::SetUp();
        AnimatedModel::startUp();
        ASSERT_EQ(Anim::kqAnimPools::createPools(), Core::kSuccess);
        writeKqz("Avatars/menu.kqz", kRig);
        std::string list;
        for (const char* name : kAnimations)
            list += std::string(name) + " " + std::to_string(startOf(name) * 30 / 1000) + " " +
                    std::to_string(startOf(name) * 30 / 1000 + 30) + "\n";
        write("Avatars/menu.txt", list);
        std::string shots;
        for (const char* key : {"Av_HomeIdle_In", "Av_HomePan"})
            shots += std::string("\t<object refname=\"") + key + "\" type=\"CameraDatum\" root=\"true\">\n" +
                     "\t\t<var name=\"_key\" value=\"" + key + "\"/>\n\t\t<var name=\"_name\" value=\"" + key +
                     "\"/>\n\t</object>\n";
        writeKqx(CameraManager::kCatalogue, shots);
        models.shared->cameras["Av_HomeIdle_In"] = poseAt(0, 0, 0);
        models.shared->cameras["Av_HomePan"] = poseAt(1, 0, 0);
        cameras = gameCreate<CameraSetEntity>(MemorySystem::getInstance().getPool(MP_GAMEPLAY), nullptr, nullptr);
        SceneModelSlots::getInstance()->set(cameras, SceneModelSlots::kCameraSlot);
        MenuAvatarEntity::resetSharedState();
        AnimatedModel::ModelInfo info;
        info.modelPath = "Avatars/menu.kqz";
        entity = std::make_unique<MenuAvatarEntity>(0, 0, 0, info, &avatar);
    }
    void TearDown() override
    {
        entity.reset();
        SceneModelSlots::destroyInstance();
        CameraManager::destroyInstance();
        Anim::kqAnimPools::releasePools();
        VenueFolder::TearDown();
    }
    void send(int32_t value, intptr_t number) { entity->receive(ObjectMessage::withNumber(30, value, number)); }
    void send(int32_t value, const void* data) { entity->receive({30, value, const_cast<void*>(data)}); }
    AnimatedModel& model() { return *entity->model(); }
    const Data::AnimationController& base() { return *model().getChannelController(1); }
    // Channel 1 to the end of its pass, then the entity's frame.
    void finishPass()
    {
        model().updateChannels(1100, 1.1f);
        entity->update();
    }
    // Whether channel 1 now plays that name from its start (looping or once).
    void expectPlaying(const char* name, bool loop, const char* what)
    {
        EXPECT_EQ(base()._startTime, startOf(name)) << what;
        EXPECT_EQ(base()._loop, loop) << what;
        EXPECT_FALSE(base()._done) << what;
    }
    bool logged(const char* text) const
    {
        return std::any_of(log.begin(), log.end(),
                           [text](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    BoundCameraModels models;
    Avatar avatar;
    CameraSetEntity* cameras = nullptr; // slot 2 owns it
    std::unique_ptr<MenuAvatarEntity> entity;
};

} // namespace

TEST(MenuAvatarTables, TheTablesNameEveryViewEntryAndGender)
{
    EXPECT_STREQ(MenuAvatarEntity::cameraOfView(0), "Av_HomeIdle_In");
    EXPECT_STREQ(MenuAvatarEntity::cameraOfView(33), "Mm_SubMenuToOption4");
    EXPECT_EQ(MenuAvatarEntity::cameraOfView(34), nullptr);
    EXPECT_EQ(MenuAvatarEntity::menuAnimationIndex(17), 20);
    EXPECT_EQ(MenuAvatarEntity::menuAnimationIndex(18), 29);
    EXPECT_EQ(MenuAvatarEntity::menuAnimationIndex(28), 10);
    EXPECT_EQ(MenuAvatarEntity::menuAnimationIndex(35), 28);
    EXPECT_EQ(MenuAvatarEntity::menuAnimationIndex(36), -1);
    const struct
    {
        int32_t gender, entry;
        const char *first, *followUp;
    } rows[] = {
        {0, 0, "Male_MainMenu_Idle", "Male_MainMenu_Idle"},
        {0, 11, "Male_Avatar_BodyToGuitar", "Male_Avatar_GuitarIdle"},
        {0, 29, "Male_MainMenu_ArmRaise", "Male_MainMenu_Idle"},
        {0, 38, "Male_MainMenu_SlowTempo", "Male_MainMenu_Idle"},
        {1, 33, "Female_MainMenu_JumpCirlce_T", "Female_MainMenu_Idle"},
        {1, 27, "Female_Avatar_Feet_Fidget_01", "Female_Avatar_FeetIdle"},
        {1, 39, "Female_Avatar_BodyPartIdle", "Female_Avatar_BodyPartIdle"},
        {1, 28, "", ""},
        {1, 40, "", ""},
        {2, 0, "", ""},
    };
    for (const auto& r : rows)
    {
        EXPECT_STREQ(MenuAvatarEntity::firstAnimation(r.gender, r.entry), r.first) << r.gender << "/" << r.entry;
        EXPECT_STREQ(MenuAvatarEntity::followUpAnimation(r.gender, r.entry), r.followUp) << r.gender << "/" << r.entry;
    }
}

// The entity factory's maker gives a menu avatar at the spawner's position.
TEST_F(MenuAvatar, TheFactorysMakerGivesAMenuAvatar)
{
    const int32_t at[3] = {4096, 0, 0};
    AnimatedModel::ModelInfo info;
    info.modelPath = "Avatars/menu.kqz";
    std::unique_ptr<SceneEntity> made(makeMenuAvatarEntity(at, info, nullptr));
    ASSERT_NE(dynamic_cast<MenuAvatarEntity*>(made.get()), nullptr);
    EXPECT_FLOAT_EQ(made->worldMatrix()->m[12], 1.0f);
    EXPECT_TRUE(made->flags & SceneEntity::kHiddenFlag);
}

// Hidden until its first animation; a view plays its entry and cuts the camera to the view's.
TEST_F(MenuAvatar, AViewPlaysItsEntryAndCutsTheCamera)
{
    EXPECT_TRUE(entity->flags & SceneEntity::kHiddenFlag);
    send(4, intptr_t(0)); // home: entry 1
    EXPECT_EQ(MenuAvatarEntity::currentView(), 0);
    EXPECT_FALSE(entity->flags & SceneEntity::kHiddenFlag);
    expectPlaying("Female_Avatar_HomeIdle", false, "view 0");
    EXPECT_EQ(entity->followUpIdle(), "Female_Avatar_HomeIdle");
    EXPECT_EQ(cameras->datum(), CameraManager::getInstance()->findCamera("Av_HomeIdle_In"));
    EXPECT_EQ(SceneModelSlots::getInstance()->current, SceneModelSlots::kCameraSlot);
    send(4, intptr_t(1)); // no such shot: the animation changes, the camera does not
    EXPECT_EQ(cameras->datum(), CameraManager::getInstance()->findCamera("Av_HomeIdle_In"));
}

// {30, 8, 29} in the main-menu idle: the idle action waits for the idle's pass to end and the
// idle loops again after it; a second {30, 8} meanwhile is ignored.
TEST_F(MenuAvatar, AnIdleActionWaitsForTheLoopAndASecondOneIsIgnored)
{
    send(7, intptr_t(0));
    finishPass();
    expectPlaying("Female_MainMenu_Idle", true, "the idle loops");
    send(8, intptr_t(29));
    EXPECT_EQ(entity->queuedAnimation(), "Female_MainMenu_ArmRaise_T");
    EXPECT_FALSE(base()._loop); // this pass is the last
    send(8, intptr_t(30));
    EXPECT_EQ(entity->queuedAnimation(), "Female_MainMenu_ArmRaise_T");
    finishPass();
    expectPlaying("Female_MainMenu_ArmRaise_T", false, "the action");
    EXPECT_STREQ(entity->channel1Animation, "Female_MainMenu_ArmRaise_T");
    finishPass();
    expectPlaying("Female_MainMenu_Idle", true, "the idle again");
}

// {30, 16, guitar bone} then {30, 7, 3}: the transition waits for the current animation to end
// (when the bone is locked), then plays; {30, 17} with a lock pending only cancels it.
TEST_F(MenuAvatar, APendingLockHoldsTheTransitionAndSeventeenCancelsIt)
{
    send(7, intptr_t(0));
    finishPass();
    send(16, MenuAvatarEntity::kGuitarBone);
    ASSERT_TRUE(entity->hasPendingBoneLock());
    send(7, intptr_t(3));
    EXPECT_EQ(entity->queuedAnimation(), "Female_MainMenu_MMToHome");
    EXPECT_EQ(entity->followUpIdle(), "Female_Avatar_HomeIdle");
    expectPlaying("Female_MainMenu_Idle", false, "the idle's last pass");
    EXPECT_FALSE(model().hasLockedBone());
    finishPass();
    EXPECT_FALSE(entity->hasPendingBoneLock());
    EXPECT_STREQ(model().getLockedBone(), MenuAvatarEntity::kGuitarBone);
    expectPlaying("Female_MainMenu_MMToHome", false, "the transition");

    send(17, MenuAvatarEntity::kGuitarBone); // nothing pending: the bone is picked up
    EXPECT_FALSE(model().hasLockedBone());
    send(16, MenuAvatarEntity::kGuitarBone);
    send(17, MenuAvatarEntity::kGuitarBone);
    EXPECT_FALSE(entity->hasPendingBoneLock());
    finishPass();
    EXPECT_FALSE(model().hasLockedBone()); // only the pending lock was cancelled
    send(7, intptr_t(4)); // nothing pending: it plays at once
    expectPlaying("Female_MainMenu_HomeToMM", false, "at once");
    EXPECT_TRUE(entity->queuedAnimation().empty());
}

// The instrument fidget has no animation: nothing is queued and the loop goes on.
TEST_F(MenuAvatar, TheInstrumentFidgetQueuesNothing)
{
    send(7, intptr_t(0));
    finishPass();
    send(8, intptr_t(28));
    EXPECT_TRUE(entity->queuedAnimation().empty());
    EXPECT_TRUE(entity->followUpIdle().empty());
    EXPECT_TRUE(base()._loop);
}

// {30, 9} loads the gender's animations once: the second time with the same gender changes
// nothing; another gender unloads the first one's.
TEST_F(MenuAvatar, PreloadingTwiceWithTheSameGenderLoadsNothingMore)
{
    send(4, intptr_t(0));
    send(9, nullptr);
    EXPECT_EQ(MenuAvatarEntity::preloadedGender(), 1);
    expectPlaying("Female_Avatar_HomeIdle", false, "the view again after the guitar is put down");
    EXPECT_STREQ(model().getLockedBone(), MenuAvatarEntity::kGuitarBone);
    model().updateChannels(300, 0.3f);
    send(9, nullptr);
    EXPECT_FLOAT_EQ(base()._currentTime, float(startOf("Female_Avatar_HomeIdle") + 300));
    EXPECT_TRUE(model().hasAnimation("Female_MainMenu_Idle"));
    avatar.g = 0;
    send(9, nullptr);
    EXPECT_EQ(MenuAvatarEntity::preloadedGender(), 0);
    EXPECT_FALSE(model().hasAnimation("Female_MainMenu_Idle"));
    EXPECT_FALSE(model().hasAnimation("Female_Photo_Pose")); // both genders' poses go
    EXPECT_TRUE(model().hasAnimation("Male_MainMenu_Idle"));
}

// A new menu scene forgets the preloaded gender but not the view: its new model loads the
// animations again and starts where the guitar was put down.
TEST_F(MenuAvatar, ANewMenuSceneLoadsAgainAndKeepsTheView)
{
    send(4, intptr_t(0));
    send(9, nullptr);
    MenuAvatarEntity::forgetPreloadedGender();
    EXPECT_EQ(MenuAvatarEntity::preloadedGender(), -1);
    EXPECT_EQ(MenuAvatarEntity::currentView(), 0);
    entity.reset();
    AnimatedModel::ModelInfo info;
    info.modelPath = "Avatars/menu.kqz";
    entity = std::make_unique<MenuAvatarEntity>(0, 0, 0, info, &avatar);
    send(9, nullptr);
    EXPECT_EQ(MenuAvatarEntity::preloadedGender(), 1);
    EXPECT_TRUE(model().hasAnimation("Female_MainMenu_Idle"));
    expectPlaying("Female_Avatar_HomeIdle", false, "the kept view in the new scene");
    EXPECT_STREQ(model().getLockedBone(), MenuAvatarEntity::kGuitarBone);
}

// Before: view, entry, pose and camera indices from the interface indexed the tables and the
// pose list unchecked. Now an index outside them is reported and changes nothing.
TEST_F(MenuAvatar, IndicesOutsideTheTablesChangeNothing)
{
    send(4, intptr_t(0));
    const PhotoBoothSelection badPose{5, 0, 0, 0, 0};
    const struct
    {
        int32_t value;
        intptr_t number;
        const void* data;
    } messages[] = {
        {4, 34, nullptr}, {4, -1, nullptr}, {6, 40, nullptr}, {7, 40, nullptr},
        {7, -2, nullptr}, {8, 99, nullptr}, {12, 0, &badPose},
    };
    for (const auto& m : messages)
    {
        log.clear();
        if (m.data)
            send(m.value, m.data);
        else
            send(m.value, m.number);
        EXPECT_EQ(MenuAvatarEntity::currentView(), 0) << m.value << "/" << m.number;
        expectPlaying("Female_Avatar_HomeIdle", false, "unchanged");
        EXPECT_EQ(entity->followUpIdle(), "Female_Avatar_HomeIdle") << m.value << "/" << m.number;
        EXPECT_TRUE(entity->queuedAnimation().empty()) << m.value << "/" << m.number;
        EXPECT_EQ(cameras->datum(), CameraManager::getInstance()->findCamera("Av_HomeIdle_In"));
        EXPECT_TRUE(logged("outside the menu avatar's tables")) << m.value << "/" << m.number;
    }
}

// The photo booth: opening applies a pending lock at once and keeps the lock's animation; a
// pose plays and takes the shot's camera, one without the instrument leaving the guitar down;
// closing puts the guitar down again when nothing holds it.
TEST_F(MenuAvatar, ThePhotoBoothPosesAndKeepsTheGuitarWhereItWasPut)
{
    send(7, intptr_t(0));
    entity->update();
    send(16, MenuAvatarEntity::kGuitarBone);
    send(13, nullptr);
    EXPECT_FALSE(entity->hasPendingBoneLock());
    ASSERT_TRUE(model().hasLockedBone());
    SceneModelSlots::getInstance()->current = SceneModelSlots::kCameraSlot;
    const PhotoBoothSelection holding{0, 0, 0, 0, 0};
    send(12, &holding);
    EXPECT_FALSE(entity->flags & SceneEntity::kHiddenFlag);
    EXPECT_EQ(base()._startTime, startOf("Female_Photo_Pose"));
    EXPECT_EQ(cameras->datum(), CameraManager::getInstance()->findCamera("Av_HomePan"));
    EXPECT_TRUE(entity->followUpIdle().empty());
    EXPECT_FALSE(model().hasLockedBone()); // the pose holds the instrument
    const PhotoBoothSelection without{1, 0, 7, 0, 0}; // no such camera: the camera stays
    send(12, &without);
    EXPECT_TRUE(model().hasLockedBone());
    EXPECT_EQ(cameras->datum(), CameraManager::getInstance()->findCamera("Av_HomePan"));
    send(12, &holding);
    send(14, nullptr);
    EXPECT_STREQ(model().getLockedBone(), MenuAvatarEntity::kGuitarBone);
}
