// Animated models and their channels: the controller's table, the text list, a model and its
// animations loaded from object files written here, blending on the actor, the bone lock and
// channel numbers and times from data.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "engine/anim/actor/kqActor2.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/anim/system/kqAnimationSystem2.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/transform/kqBoneSelect.h"
#include "engine/sg/transform/kqTransformRecorders.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "game/data/AnimationData.h"
#include "game/data/SystemData.h"
#include "game/data/VenueData.h"
#include "game/data/tests/support_data_folder.h"
#include "game/presentation/AnimatedModel.h"
#include "support_rig_files.h"
#include "support_venue_folder.h"

using namespace Vyx;
using Game::AnimatedModel;
using Game::FileSystem;
using Game::Data::AnimationController;

namespace
{

// ---- the controller ---------------------------------------------------------------------

struct Advance
{
    // The label is streamed into each failed check, so it is what tells a reader which row of the
    // table broke.
    const char* what;
    int32_t start, end;
    // The time the controller holds before the step. It may lie far outside start to end, as times
    // read from data can.
    float current;
    bool loop, reverse;
    float speed;
    // Elapsed milliseconds before the speed is applied: 400 at speed 0.5 moves the time by 200.
    int32_t dt;
    float expectTime;
    // Expected to be true only when the step runs past the limit of a range that does not loop, or
    // when a looping range has no length.
    bool expectDone;
};

// Each row sets up one controller, makes a single advance and checks the time and the done flag.
// The test has no fixture, so it registers the core itself before it takes controllers from their
// pool, and unregisters it after the last release.
TEST(AnimationControllerTable, AdvancesWrapsAndStops)
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    // Forward wrapping keeps the remainder: 0 + 1250 in a range of 1000 gives 250. Reverse
    // wrapping counts back from the end: 100 - 300 is 200 below the start, so 1000 - 200 = 800. In
    // the huge rows the time saturates first: 2147483647 % 1000 leaves 647, and the reverse row
    // leaves 1000 - 648 = 352.
    const Advance cases[] = {
        {"looping lands past the end", 0, 1000, 0, true, false, 1.0f, 1250, 250.0f, false},
        {"a single run stops at the end", 0, 1000, 0, false, false, 1.0f, 1250, 1000.0f, true},
        {"exactly the end is not yet the end", 0, 1000, 0, false, false, 1.0f, 1000, 1000.0f, false},
        {"reverse looping wraps from the end", 0, 1000, 100, true, true, 1.0f, 300, 800.0f, false},
        {"reverse single run stops at the start", 0, 1000, 100, false, true, 1.0f, 300, 0.0f, true},
        {"the speed scales the step", 0, 1000, 0, false, false, 0.5f, 400, 200.0f, false},
        {"an empty looping range stops", 400, 400, 400, true, false, 1.0f, 10, 400.0f, true},
        // Times from data past the int range: the wrap works on saturated 64-bit values.
        {"a huge time wraps into the range", 0, 1000, 3e38f, true, false, 1.0f, 16,
         float(int64_t(INT32_MAX) % 1000), false},
        {"the widest range does not overflow", INT32_MIN, INT32_MAX, 3e38f, true, false, 1.0f, 16, float(INT32_MIN),
         false},
        {"a huge reverse time wraps too", 0, 1000, -3e38f, true, true, 1.0f, 16,
         float(1000 - (1000 - int64_t(INT32_MIN)) % 1000), false},
    };
    for (const Advance& c : cases)
    {
        AnimationController* a = AnimationController::instantiateFromPool(nullptr);
        ASSERT_NE(a, nullptr);
        // The range is set before the time and the done flag, because setRange also places the
        // current time: a reverse range would otherwise start from its end and not from the row's
        // value.
        a->setRange(c.start, c.end, c.loop, c.reverse, c.speed);
        a->_currentTime = c.current;
        a->_done = false;
        a->advance(c.dt);
        EXPECT_FLOAT_EQ(a->_currentTime, c.expectTime) << c.what;
        EXPECT_EQ(a->_done, c.expectDone) << c.what;
        a->release();
    }
    Core::kqCoreUnregister();
}

// A fresh controller has nothing to play and so reports done. A reverse range begins at its end,
// both when it is set and when it is rewound.
TEST(AnimationControllerTable, ANewControllerIsDoneAndRewindsToItsEnd)
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    AnimationController* a = AnimationController::instantiateFromPool(nullptr);
    EXPECT_TRUE(a->_done);
    EXPECT_FLOAT_EQ(a->_speedScale, 1.0f);
    a->setRange(100, 900, true, true, 1.0f);
    EXPECT_FLOAT_EQ(a->_currentTime, 900.0f);
    // The time is moved off the end first, so that the rewind below has something to undo;
    // rewinding also clears the done flag that the new controller started with.
    a->_currentTime = 300.0f;
    AnimatedModel::rewindFrameRange(a);
    EXPECT_FLOAT_EQ(a->_currentTime, 900.0f);
    EXPECT_FALSE(a->_done);
    a->release();
    Core::kqCoreUnregister();
}

// Converting NaN or an out-of-range floating value straight to int is undefined in C++, so the
// helper must catch these cases before it casts: NaN becomes 0 and values that are too large stop
// at the int limits.
TEST(SaturatedTimes, NaNAndHugeValuesStayInTheIntRange)
{
    EXPECT_EQ(Game::Data::toSaturatedInt(std::nan("")), 0);
    EXPECT_EQ(Game::Data::toSaturatedInt(3e38), INT32_MAX);
    EXPECT_EQ(Game::Data::toSaturatedInt(-3e38), INT32_MIN);
    // Values in range are cut toward zero, not rounded down, which would give -13.
    EXPECT_EQ(Game::Data::toSaturatedInt(-12.7), -12);
    // frame x 100 / 3 in 64 bits: 2^30 frames would wrap in 32.
    EXPECT_EQ(AnimatedModel::framesToMs(30), 1000);
    EXPECT_EQ(AnimatedModel::framesToMs(12), 400);
    // 2^30 x 100 / 3 is about 35.8 thousand million. It fits in 64 bits and is then held at
    // INT32_MAX; the negative limit below saturates the same way at INT32_MIN.
    EXPECT_EQ(AnimatedModel::framesToMs(int64_t(1) << 30), INT32_MAX);
    EXPECT_EQ(AnimatedModel::framesToMs(INT32_MIN), INT32_MIN);
}

// ---- models over a data folder -----------------------------------------------------------

using Game::Test::animationFile;
using Game::Test::rigFile;

// Fixture for tests that need files on disk. It adds the model start-up and the animation pools to
// the data folder, and undoes them in reverse order. Models that are locals of a test body are
// destroyed before TearDown runs, so they are gone when the pools are released.
struct AnimatedModels : GameDataFolder
{
    void SetUp() override
    {
        GameDataFolder::SetUp();
        AnimatedModel::startUp();
        ASSERT_EQ(Anim::kqAnimPools::createPools(), Core::kSuccess);
    }
    void TearDown() override
    {
        Anim::kqAnimPools::releasePools();
        GameDataFolder::TearDown();
    }
    // Writes the XML text and turns it into the engine object file the game loads.
    void writeObjectFile(const std::string& path, const std::string& text)
    {
        // The last four characters are taken to be the extension, so "Models/rig.kqz" is written
        // as "Models/rig_source.kqx". The path must therefore end in a dot and three letters.
        const std::string source = path.substr(0, path.size() - 4) + "_source.kqx";
        write(source, text);
        Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(source, nullptr, FileSystem::kPlain);
        ASSERT_NE(d, nullptr) << source;
        std::string error;
        // The ASSERT macros leave by a plain return, so this helper has to return void. A failure
        // ends the helper only; the calling test carries on.
        ASSERT_EQ(Core::kqKQZWriteFile(d, FileSystem::dataPath(path).c_str(), Core::kqKQZ::kPlatformThis,
                                       Core::kqKQZSaveOptions{}, error),
                  Core::kSuccess)
            << error;
        // The file system keeps its own entry for the source besides the reference returned to
        // this helper. Both are given up, so that only the written object file is left for the
        // test to load.
        d->release();
        FileSystem::getInstance().unloadFile(source);
    }
    // Matches part of a line, so a test can look for the telling words of a message without
    // repeating its prefix.
    bool logged(const std::string& text) const
    {
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(AnimatedModels, TheTextListReadsFrameRangesAndSkipsWhatDoesNotRead)
{
    const std::string longName(300, 'n');
    // The text mixes both line endings, a blank line, a line without numbers, an overlong name and
    // a repeated name. TooBig is dropped because its end does not fit in 32 bits, while Huge does
    // fit as a frame number and saturates only when it is turned into milliseconds.
    write("Models/prop.txt", "Idle 0 30\r\nHit 12 12\n\n  bad line\n" + longName +
                                 " 0 3\nHuge 1073741824 1073741825\nTooBig 0 99999999999\nIdle 0 60\n");
    AnimatedModel model(nullptr);
    // The list is found from the model's file name by exchanging the extension for .txt, here with
    // the extension in capitals.
    model.loadAnimationList("Models/prop.KQZ");
    // The later line of a name wins: nodes go to the head of the list.
    const AnimatedModel::ListNode* idle = model.findListNode("Idle");
    ASSERT_NE(idle, nullptr);
    // 60 frames x 100 / 3 = 2000 ms. The earlier Idle line would have given 1000.
    EXPECT_EQ(idle->end, 2000);
    const AnimatedModel::ListNode* hit = model.findListNode("Hit");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->start, 400);
    EXPECT_EQ(hit->end, 400);
    // A word longer than the name keeps its first 255 characters.
    const AnimatedModel::ListNode* cut = model.findListNode(longName.substr(0, 255).c_str());
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->end, 100);
    const AnimatedModel::ListNode* huge = model.findListNode("Huge");
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->start, INT32_MAX);
    EXPECT_EQ(model.findListNode("bad"), nullptr);
    EXPECT_EQ(model.findListNode("TooBig"), nullptr);
    int32_t count = 0;
    for (const AnimatedModel::ListNode* n = model.getAnimationList(); n; n = n->next)
        ++count;
    // Idle twice, Hit, the cut name and Huge. A repeated name does not replace the older node, it
    // only hides it from findListNode.
    EXPECT_EQ(count, 5);
    // The nodes do not depend on the raw text, which is let go once it has been read.
    EXPECT_FALSE(FileSystem::getInstance().isRawFileLoaded("Models/prop.txt"));
}

// Follows play from a list range to the controller's times, speed and mode. In these calls the
// number after the name is the type, the fourth argument is the channel, the fifth a frame to hold
// and the last a duration in milliseconds, with -1 for no hold frame or duration.
TEST_F(AnimatedModels, ListRangesPlayAsTheTableSays)
{
    write("Models/prop.txt", "Idle 0 30\nHit 12 12\n");
    AnimatedModel model(nullptr);
    model.loadAnimationList("Models/prop.kqz");
    // A channel that has just received its controller counts as done.
    EXPECT_TRUE(model.isChannelDone(1));
    EXPECT_EQ(model.getChannelState(1), 2);

    model.play("Idle", 0, false, 2, -1, -1);
    AnimationController* face = model.getChannelController(2);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->_startTime, 0);
    // 30 frames are 1000 ms, and the range stops one millisecond short of that.
    EXPECT_EQ(face->_endTime, 999);
    EXPECT_FALSE(face->_done);
    EXPECT_FLOAT_EQ(face->_speedScale, 1.0f);

    model.play("Hit", 0, true, 4, -1, -1);
    EXPECT_EQ(model.getChannelController(4)->_startTime, 400);
    // A range of one frame is not shortened, as 400 to 399 would put the end before the start.
    EXPECT_EQ(model.getChannelController(4)->_endTime, 400);
    EXPECT_TRUE(model.isChannelDone(4)); // done at once

    // A duration scales the speed; a duration of 0 from data plays at natural speed.
    model.play("Idle", 0, false, 5, -1, 333);
    // The natural length over the wanted one: 999 / 333 = 3. A duration of zero or less must not
    // reach this division, so the two calls below fall back to a speed of 1.
    EXPECT_FLOAT_EQ(model.getChannelController(5)->_speedScale, 3.0f);
    model.play("Idle", 0, false, 5, -1, 0);
    EXPECT_FLOAT_EQ(model.getChannelController(5)->_speedScale, 1.0f);
    model.play("Idle", 0, false, 5, -1, -7);
    EXPECT_FLOAT_EQ(model.getChannelController(5)->_speedScale, 1.0f);

    // Channel 3 follows a fraction whatever the type.
    model.play("Idle", 1, false, 3, -1, -1);
    EXPECT_EQ(model.getChannel(3)->mode, AnimatedModel::kFraction);
    // The end is raised from 999 to 1000 to make the result a round number: a fraction of 0.5 then
    // stands for 500 ms. The one-second step is long enough to reach the target.
    model.getChannelController(3)->_endTime = 1000;
    model.setChannelFractionTarget(0.5f, 1.0f, 3);
    model.updateChannels(16, 1.0f);
    EXPECT_FLOAT_EQ(model.getChannelController(3)->_currentTime, 500.0f);

    // An unknown name changes no controller; the mode is still the type.
    model.play("Missing", 1, false, 2, -1, -1);
    // The pointer taken from channel 2 earlier is still the channel's controller, and it keeps the
    // Idle range although the play call failed to find its name.
    EXPECT_EQ(face->_endTime, 999);
    EXPECT_EQ(model.getChannel(2)->mode, AnimatedModel::kReverse);

    // In slide-show mode the arm and hand layers do nothing; a hold frame holds its pose.
    Game::gameServices().render->setSlideShowMode(true);
    model.play("Idle", 0, true, 6, 10, -1);
    // Layers above channel 1 get a controller when something first plays on them, so a null here
    // shows that the call was dropped early.
    EXPECT_EQ(model.getChannelController(6), nullptr);
    model.play("Idle", 0, true, 1, 30, -1);
    AnimationController* base = model.getChannelController(1);
    // Frame 30 is 1000 ms. Start and end are both set to it and the controller is already done, so
    // time passing cannot move the pose.
    EXPECT_EQ(base->_startTime, 1000);
    EXPECT_EQ(base->_endTime, 1000);
    EXPECT_TRUE(base->_done);
    EXPECT_EQ(model.getChannel(1)->holdFrame, 30);
    model.updateChannels(16, 0.016f);
    EXPECT_EQ(model.getChannel(1)->holdFrame, 30);
    Game::gameServices().render->setSlideShowMode(false);
    model.updateChannels(16, 0.016f);
    // The first update outside the slide show drops the hold frame; the update made during the
    // show had left it alone.
    EXPECT_EQ(model.getChannel(1)->holdFrame, -1);
}

// Checks the order in which the sources of a blend time are asked: an override first, then the
// slide show, which gives 0, then the mode and the channel.
TEST_F(AnimatedModels, BlendTimesFollowTheOverrideTheSlideShowAndTheMode)
{
    Game::Data::SystemData* data = Game::Data::SystemDataManager::get()->getData();
    ASSERT_NE(data, nullptr);
    data->_animMenuBlendTime = 250;
    // Set to a value other than zero so that the 0 read for channel 2 below proves that the face
    // time is not used outside a song mode.
    data->_animFaceLayerBlendTime = 70;
    AnimatedModel model(nullptr);
    // Outside a song mode: the menu time on the base layer, nothing on the others.
    EXPECT_EQ(model.getBlendTime(1), 250);
    EXPECT_EQ(model.getBlendTime(2), 0);
    Game::gameServices().render->setSlideShowMode(true);
    EXPECT_EQ(model.getBlendTime(1), 0);
    model.setBlendTimeOverride(40);
    EXPECT_EQ(model.getBlendTime(1), 40); // the override holds in the slide show too
    EXPECT_EQ(model.getBlendTime(7), 40);
    Game::gameServices().render->setSlideShowMode(false);
    // A negative value takes the override away; 0 cannot serve for that, since it is a blend time
    // in its own right.
    model.setBlendTimeOverride(-1);
    EXPECT_EQ(model.getBlendTime(0), 0);
}

// Channel numbers can come from data, so each entry point has to check the range before it indexes
// the channels. The valid numbers are 0 to 8, and 9 is the first one past them.
TEST_F(AnimatedModels, ChannelNumbersOutsideTheNineDoNothing)
{
    write("Models/prop.txt", "Idle 0 30\n");
    AnimatedModel model(nullptr);
    model.loadAnimationList("Models/prop.kqz");
    for (int32_t channel : {40, -1, 9, INT32_MIN})
    {
        model.play("Idle", 0, false, channel, -1, -1);
        model.setChannelFractionTarget(1.0f, 1.0f, channel);
        model.removeChannelStates(channel);
        EXPECT_EQ(model.getChannelController(channel), nullptr);
        EXPECT_EQ(model.getChannelState(channel), 2);
        // An invalid channel is not done, although its state reads 2 like that of a fresh channel
        // 1, whose isChannelDone is true. The two calls cannot stand in for each other.
        EXPECT_FALSE(model.isChannelDone(channel));
    }
    EXPECT_TRUE(logged("channel 40 is not one of the nine"));
    // Starts at 2 because channel 1 has a controller before anything is played. The loop shows
    // that a bad number did not spill over into a neighbouring channel.
    for (int32_t c = 2; c < AnimatedModel::kChannelCount; ++c)
        EXPECT_EQ(model.getChannelController(c), nullptr) << c;
}

TEST_F(AnimatedModels, AModelFileLoadsItsActorCamerasAndTimeline)
{
    writeObjectFile("Models/rig.kqz", rigFile());
    AnimatedModel::ModelInfo info;
    info.modelPath = "Models/rig.kqz";
    info.flags[1] = 1;
    // The model made here belongs to the caller and is handed back through destroy, after which
    // base and the other pointers taken from it must not be used.
    AnimatedModel* model = AnimatedModel::createFromInfo(info);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->getScene(), nullptr);
    // The scene counts in nanoseconds and the controllers in milliseconds, so this is the 2000
    // expected of channel 1 below.
    EXPECT_EQ(model->getScene()->_animationEnd, 2000000000);
    ASSERT_NE(model->getActor(), nullptr);
    ASSERT_NE(model->getCombiner(), nullptr);
    ASSERT_NE(model->findCameraInfo("cam1"), nullptr);
    EXPECT_EQ(model->findCameraInfo("cam2"), nullptr);
    // The lit attribute set is the root, above the time transform.
    ASSERT_NE(model->getAttrSet(), nullptr);
    EXPECT_EQ(model->getRoot(), static_cast<Sg::kqNode*>(model->getAttrSet()));
    EXPECT_EQ(model->getAttrSet()->getAttrCount(), 1);

    // Channel 1 loops the scene's own timeline: 0 to 2000 ms, driving the time transform.
    AnimationController* base = model->getChannelController(1);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->_startTime, 0);
    EXPECT_EQ(base->_endTime, 2000);
    EXPECT_TRUE(base->_loop);
    model->updateChannels(2500, 2.5f);
    // 2500 ms in a looping range of 2000 wraps to 500. The time transform gets it in seconds as
    // its bias, and its scale of 0 keeps any incoming time from adding to it.
    EXPECT_FLOAT_EQ(base->_currentTime, 500.0f);
    EXPECT_FLOAT_EQ(model->getTimeTransform()->_bias, 0.5f);
    EXPECT_FLOAT_EQ(model->getTimeTransform()->_scale, 0.0f);
    AnimatedModel::destroy(model);
    // Nothing of the file is left registered.
    EXPECT_FALSE(FileSystem::getInstance().unloadFile("Models/rig.kqz"));

    // The default avatar is an XML object file, whatever case its name's extension has.
    write("Avatars/DefaultAvatar.kqx", rigFile());
    AnimatedModel avatar(nullptr);
    // Asks for a .KQZ name while only the .kqx file exists. The list of loaded files must record
    // the name that was really opened.
    avatar.load("Avatars/DefaultAvatar.KQZ", true);
    EXPECT_NE(avatar.getActor(), nullptr);
    ASSERT_EQ(avatar.getLoadedFiles().size(), 1u);
    EXPECT_EQ(avatar.getLoadedFiles()[0], "Avatars/DefaultAvatar.kqx");
}

// Retargeting goes from a blend matrix index to the source bone that uses it, then by that bone's
// name to the index in the target skeleton. Indices that cannot be followed all the way become -1.
TEST_F(AnimatedModels, ActorFilesLoadAndBlendMatricesFollowBoneNames)
{
    writeObjectFile("Models/rig.kqz", rigFile());
    Anim::kqActor2* actor = Game::loadActorFile("Models/rig.kqz");
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(Game::loadActorFile("Models/none.kqz"), nullptr);

    // The source names its blend matrices by other bones: spine 1 in the target, 0 here.
    Anim::kqSkeleton2* from = Anim::kqSkeleton2::instantiateFromPool(nullptr);
    const char* names[] = {"root", "spine", "tail"};
    const int32_t blend[] = {-1, 0, 1};
    for (int32_t i = 0; i < 3; ++i)
    {
        Anim::kqSkeletonBone* bone = Anim::kqSkeletonBone::instantiateFromPool(nullptr);
        bone->_name = names[i];
        bone->_blendMatrixIndex = blend[i];
        from->_boneList->append(bone);
        // The bone list holds its own reference, so the one from creation can be given up at once.
        bone->release();
    }
    auto* system = Anim::kqAnimationCombiner2::instantiateFromPool(nullptr);
    system->setSkeleton(from);
    Anim::kqActor2* source = Anim::kqActor2::instantiateFromPool(nullptr);
    source->setAnimationSystem(system);
    auto* select = Sg::kqBlendMatrixSelect::instantiateFromPool(nullptr);
    select->_blendMatrixIndices->append(0);
    select->_blendMatrixIndices->append(1);
    // No source bone has blend matrix 5, so this entry fails at the first lookup, whereas index 1
    // finds "tail" and fails at the second.
    select->_blendMatrixIndices->append(5);
    source->appendChild(select);
    Game::retargetBlendMatrices(actor, source);
    EXPECT_EQ((*select->_blendMatrixIndices)[0], 1);  // spine
    EXPECT_EQ((*select->_blendMatrixIndices)[1], -1); // tail: not in the target
    EXPECT_EQ((*select->_blendMatrixIndices)[2], -1); // no bone of the source
    select->release();
    source->release();
    system->release();
    from->release();
    // The test does not release the actor itself; it unloads the file once the actor is no longer
    // needed.
    FileSystem::getInstance().unloadFile("Models/rig.kqz");
}

// A camera set adds further camera files to the venue's (the main menu's photo booth): one
// missing must keep the loaded scene, whose timeline poses the cameras (without it the menu
// venue drew black).
TEST_F(AnimatedModels, AnAddedFileWithNoSceneKeepsTheLoadedScene)
{
    writeObjectFile("Models/rig.kqz", rigFile());
    AnimatedModel model(nullptr);
    model.load("Models/rig.kqz", true);
    Sg::kqSceneInfo* scene = model.getScene();
    ASSERT_NE(scene, nullptr);
    // The second argument tells whether the load replaces what the model has. With false, a failed
    // load must leave both the scene and its cameras in place.
    model.load("Models/none.kqz", false);
    EXPECT_EQ(model.getScene(), scene);
    EXPECT_NE(model.findCameraInfo("cam1"), nullptr);
    model.load("Models/none.kqz", true); // a replacing load clears it
    EXPECT_EQ(model.getScene(), nullptr);
}

// A name is checked after it has been made into a path: the logged text already carries the folder
// and the extension. A refused name leaves the channel's file and the set of loaded animations as
// they were.
TEST_F(AnimatedModels, AMissingFileIsRecordedAndNamesFromDataLoadOnlyWhenSafe)
{
    AnimatedModel model(nullptr);
    model.load("Models/none.kqz", true);
    EXPECT_EQ(model.getScene(), nullptr);
    // A file that was not found still gets its entry in the list of loaded files.
    ASSERT_EQ(model.getLoadedFiles().size(), 1u);
    model.loadAnimationList("Models/none.kqz");
    model.play("../../etc/passwd", 0, true, 1, -1, -1);
    EXPECT_TRUE(model.getChannelOneFile().empty());
    model.loadAnimation("../secret", nullptr);
    EXPECT_FALSE(model.hasAnimation("../secret"));
    model.loadAnimationList("/etc/hosts.kqz");
    EXPECT_TRUE(logged("refused file name 'Animations/../../etc/passwd.kqz'"));
    EXPECT_TRUE(logged("refused file name '/etc/hosts.txt'"));
}

// Follows states through the combiner: play adds one, each frame advances and blends them, and
// pruning removes the older one when the newer has full weight. A state is tied to its channel by
// its animation's priority, which holds the channel number.
TEST_F(AnimatedModels, ChannelsBlendOnTheActorAndTheOlderStateGoes)
{
    writeObjectFile("Models/rig.kqz", rigFile());
    writeObjectFile("Animations/bend.kqz", animationFile("bend", 0.9f));
    writeObjectFile("Animations/sway.kqz", animationFile("sway", 0.7f));
    AnimatedModel model(nullptr);
    model.load("Models/rig.kqz", true);
    model.loadAnimationList("");
    // 100 ms is short enough to finish within the frames below, yet longer than one frame of 16
    // ms, so both stages of the blend can be seen.
    model.setBlendTimeOverride(100);
    ASSERT_NE(model.getCombiner(), nullptr);
    Anim::kqAnimationCombiner2* combiner = model.getCombiner();

    // Only the base layer starts an idle combiner; another layer waits.
    model.loadAnimation("sway", nullptr);
    ASSERT_TRUE(model.hasAnimation("sway"));
    model.play("sway", 0, true, 2, -1, -1);
    EXPECT_EQ(combiner->getStateCount(), 0);

    // Channel 1 by file name with the list in place finds the list first: reload without.
    model.unloadAnimation("SWAY");
    EXPECT_FALSE(model.hasAnimation("sway"));
    // "bend" has not been loaded before. On channel 1 play fetches the file by itself, and the
    // path it used is kept as the channel's file.
    model.play("bend", 0, true, 1, -1, -1);
    EXPECT_EQ(model.getChannelOneFile(), "Animations/bend.kqz");
    ASSERT_EQ(combiner->getStateCount(), 1);
    EXPECT_EQ(combiner->getState(0)->_animation->_priority, 1);

    model.loadAnimation("sway", nullptr);
    model.play("sway", 0, true, 1, -1, -1);
    ASSERT_EQ(combiner->getStateCount(), 2);
    Anim::kqAnimation2* sway = model.getChannel(1)->animation->_actorAnimation;
    EXPECT_EQ(Game::findAnimationState(combiner, sway, 0), 1);
    // Playing it again changes nothing.
    model.bindChannelAnimation(1);
    EXPECT_EQ(combiner->getStateCount(), 2);

    // While the newer state blends in, the older one stays; once at 1 it goes.
    model.updateChannels(16, 0.016f);
    // The order within a frame matters: the controllers move first, their times are copied into
    // the states, the combiner blends with those times, and only then can pruning judge the
    // weights.
    model.syncAnimationStates();
    combiner->update(Sg::CommonCommands::timeInMs(model.getSceneTime()));
    model.pruneBlendedStates();
    EXPECT_EQ(combiner->getStateCount(), 2);
    // 20 frames of 16 ms add 320 ms, well past the 100 ms blend.
    for (int frame = 0; frame < 20; ++frame)
    {
        model.updateChannels(16, 0.016f);
        model.syncAnimationStates();
        combiner->update(Sg::CommonCommands::timeInMs(model.getSceneTime()));
        model.pruneBlendedStates();
    }
    ASSERT_EQ(combiner->getStateCount(), 1);
    EXPECT_EQ(combiner->getState(0)->_animation, sway);
    // The state's local time is the controller's float time cut to whole milliseconds.
    EXPECT_EQ(combiner->getState(0)->_localTime, int32_t(model.getChannelController(1)->_currentTime));

    // A state whose animation names a channel outside the nine is left alone.
    sway->_priority = 40;
    const int32_t before = combiner->getState(0)->_localTime;
    model.syncAnimationStates();
    model.pruneBlendedStates();
    EXPECT_EQ(combiner->getState(0)->_localTime, before);
    model.removeChannelStates(40);
    EXPECT_EQ(combiner->getStateCount(), 1);
    // Restored so that the state belongs to channel 1 again and the next call can find it.
    sway->_priority = 1;
    model.removeChannelStates(1);
    EXPECT_EQ(combiner->getStateCount(), 0);
    EXPECT_TRUE(model.isChannelDone(1));
}

// Locking hangs a bone from another parent and adds an animation that holds it; unlocking has to
// undo both. Refused locks must leave the skeleton as it was.
TEST_F(AnimatedModels, TheBoneLockHoldsOneBoneAndRefusesWhatItCannotLock)
{
    writeObjectFile("Models/rig.kqz", rigFile());
    writeObjectFile("Animations/bend.kqz", animationFile("bend", 0.9f));
    AnimatedModel model(nullptr);
    model.load("Models/rig.kqz", true);
    model.loadAnimationList("");
    model.play("bend", 0, true, 1, -1, -1);
    Anim::kqAnimationCombiner2* combiner = model.getCombiner();
    ASSERT_NE(combiner, nullptr);
    combiner->update(0);
    Anim::kqSkeleton2* rig = combiner->_skeleton;

    // A bone the skeleton lacks, and the root hanging from itself: nothing is locked.
    EXPECT_FALSE(model.lockBone("tail", nullptr));
    EXPECT_FALSE(model.lockBone("root", nullptr));
    EXPECT_FALSE(model.hasLockedBone());
    EXPECT_TRUE(logged("'tail' is not a bone of the skeleton"));
    EXPECT_TRUE(logged("'root' is the root bone"));
    // The root is its own parent in this skeleton, at index 0, so it has no other bone to be moved
    // away from.
    EXPECT_EQ(rig->getBone(0)->_parentIndex, 0);

    ASSERT_TRUE(model.lockBone("spine", nullptr));
    EXPECT_STREQ(model.getLockedBone(), "spine");
    // Bone 2 hangs from bone 1. The lock moves it to bone 0 and saves the 1, which unlockBone
    // writes back.
    EXPECT_EQ(model.getSavedParentIndex(), 1);
    EXPECT_EQ(rig->getBone(2)->_parentIndex, 0);
    Anim::kqAnimation2* hold = model.findBoneLockAnimation();
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(hold->_priority, AnimatedModel::kBoneLockChannel);
    // Another bone while one is locked: nothing.
    EXPECT_FALSE(model.lockBone("hip", nullptr));

    model.unlockBone("spine");
    EXPECT_FALSE(model.hasLockedBone());
    EXPECT_EQ(rig->getBone(2)->_parentIndex, 1);
    EXPECT_EQ(model.findBoneLockAnimation(), nullptr);

    // A relock after the bone left the skeleton drops the lock.
    ASSERT_TRUE(model.lockBone("spine", nullptr));
    // Held by a smart pointer because the failed relock removes the hold animation from the model,
    // while the test still has to pass it in and keep it alive during that call.
    Core::kqSmartPointer<Anim::kqAnimation2> again = model.findBoneLockAnimation();
    ASSERT_NE(again.get(), nullptr);
    // Renaming stands for the bone leaving the skeleton: the relock looks the bone up by name and
    // no longer finds "spine".
    rig->getBone(2)->_name = "chest";
    EXPECT_FALSE(model.relockBone(again));
    EXPECT_FALSE(model.hasLockedBone());
    EXPECT_TRUE(logged("relockBone: 'spine' is not a bone of the skeleton"));
    EXPECT_EQ(model.findBoneLockAnimation(), nullptr);
}

// Builds an animation that has movement but no actor part, writes it out and plays it on a model
// without a file, so the world matrix can change only through the track.
TEST_F(AnimatedModels, RootMotionMovesTheWorldMatrixOverTheKeysSpan)
{
    using Game::Data::AnimationInfo;
    using Game::Data::MovementAnimation;
    Sg::kqTransformSequence1_5* track = Game::Test::lineTrack(2500000000LL, Math::kqVec3f{10.0f, 0.0f, 0.0f});
    ASSERT_EQ(track->getKeyframeCount(), 2);
    MovementAnimation* move = MovementAnimation::instantiateFromPool(nullptr);
    // The assignment takes over the reference from creation, and the same goes for the movement
    // given to info. That is why neither the track nor the movement is released here.
    move->_transformSource = track;
    AnimationInfo* info = AnimationInfo::instantiateFromPool(nullptr);
    info->_movementAnimation = move;
    AnimationInfo* none = AnimationInfo::instantiateFromPool(nullptr);
    EXPECT_EQ(move->getDurationMs(), 2500);
    EXPECT_EQ(info->getDurationMs(), 2500);
    EXPECT_EQ(none->getDurationMs(), 0);
    none->release();

    Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
    d->appendNamedObject(info, Core::kqName("walk"));
    d->appendNamedObject(move, Core::kqName("walkMove"));
    d->appendNamedObject(track, Core::kqName("walkTrack"));
    info->release(); // the directory holds the three; the info holds the movement, it the track
    std::string error;
    ASSERT_EQ(Core::kqKQZWriteFile(d, FileSystem::dataPath("Animations/walk.kqz").c_str(), Core::kqKQZ::kPlatformThis,
                                   Core::kqKQZSaveOptions{}, error),
              Core::kSuccess)
        << error;
    d->release();

    AnimatedModel model(nullptr);
    model.loadAnimationList("");
    model.loadAnimation("walk", nullptr);
    ASSERT_TRUE(model.hasAnimation("walk"));
    model.play("walk", 0, false, 2, -1, -1);
    ASSERT_NE(model.getChannelController(2), nullptr);
    // The duration of 2500 less one millisecond, as with the ranges from a list.
    EXPECT_EQ(model.getChannelController(2)->_endTime, 2499);
    model.updateChannels(1250, 1.25f);
    model.applyMovement();
    // Half of the 2500 ms between the keys gives half of 10 units. Measured against the
    // controller's 2499 the result would be about 5.002, outside the tolerance. The translation is
    // in row 3.
    EXPECT_NEAR(model.getWorldMatrix().at(3, 0), 5.0f, 1e-3f);
}

TEST_F(AnimatedModels, TheWorldMatrixIsSetAndMovesTheTransformWhenDrawn)
{
    AnimatedModel model(nullptr);
    Math::kqMatrix44f m;
    m.makeIdentity();
    m.setTranslation(Math::kqVec3f{1.0f, 2.0f, 3.0f});
    // Comparing addresses shows that the setter returns the stored matrix itself and not a copy.
    EXPECT_EQ(&model.setWorldMatrix(m), &model.getWorldMatrix());
    EXPECT_TRUE(model.getWorldMatrix().isEqual(m));
    model.draw(); // no render system: the transform still takes the matrix
    EXPECT_TRUE(model.getTransform()->_m.isEqual(m));
    // Rows 0-2 scale, the translation row does not (the engine's row scaling).
    m.preScale(Math::kqVec3f{2.0f, 3.0f, 4.0f});
    EXPECT_FLOAT_EQ(m.at(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(m.at(2, 2), 4.0f);
    // The y translation is still 2; had row 3 been scaled as well, it would have changed.
    EXPECT_FLOAT_EQ(m.at(3, 1), 2.0f);
}

} // namespace
