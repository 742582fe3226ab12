// The build's character animations loaded through the game's classes: the library over the
// sample catalogue fills every set the performer reads, each chart event names a datum, and
// every file a datum or the menu avatar names binds every track to the sample skeleton.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/animation/kqAnimCast.h"
#include "engine/anim/animation/kqAnimation2.h"
#include "engine/anim/animation/kqAnimationBinding2.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/anim/system/kqAnimationSystem2.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/data/AnimationData.h"
#include "game/data/ChartData.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/AnimationLibrary.h"
#include "tools/content/AnimationCheck.h"
#include "tools/content/AvatarRig.h"
#include "tools/content/tests/support_built_data.h"

using namespace Vyx;
using namespace Vyx::Game;
namespace Rig = Vyx::Game::Content::Rig;

namespace {

// Reads the built animations through the classes the game plays them with and checks that names,
// layers and bones agree. SetUp opens the data folder and takes the library; a test then walks the
// library's sets or loads files itself through load(), which notes each one for TearDown.
// boundBones() joins the two helpers: it loads a file, binds its animation to the skeleton rig()
// builds once per test, and returns the names of the bones moved. TearDown gives back files,
// skeleton and library before the base closes the pools and the file system they depend on.
struct BuiltAnimations : Content::Test::BuiltDataFolder
{
    void SetUp() override
    {
        // The macro can return from SetUp here, on a skip or a failed start, so the library is
        // asked for only once the folder is open.
        VQ_OPEN_BUILT_DATA("Kqx/AnimationData.kqx");
        library = AnimationLibrary::getInstance();
        ASSERT_NE(library, nullptr);
    }
    void TearDown() override
    {
        // When the folder did not open, the test body never ran and nothing is held.
        if (!started)
            return;
        // Each successful load() has its own entry, so a path loaded twice is also released and
        // unloaded twice.
        for (auto& [path, d] : loaded)
        {
            d->release();
            FileSystem::getInstance().unloadFile(path);
        }
        if (skeleton)
            skeleton->release();
        AnimationLibrary::destroyInstance();
        closeDataFolder();
    }
    Core::kqObjectDirectory* load(const std::string& path)
    {
        Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(path, nullptr, FileSystem::kPlain);
        // A failed load is returned as null and not noted, so TearDown meets no null entry.
        if (d)
            loaded.push_back({path, d});
        return d;
    }
    // The sample skeleton as the avatar's file holds it: its bones by name, parent and place.
    Anim::kqSkeleton2* rig()
    {
        // One skeleton serves all bindings of a test; building it for each file would repeat the
        // same work for hundreds of animations.
        if (skeleton)
            return skeleton;
        skeleton = Anim::kqSkeleton2::instantiateFromPool(nullptr);
        // The rig table's order becomes the skeleton's order, so bone i can be fetched by index i
        // right after it is appended, and a parent is given by its place in the same table.
        for (size_t i = 0; skeleton && i < Rig::kBoneCount; ++i)
        {
            EXPECT_EQ(skeleton->appendBone(Rig::kBones[i].parent, int32_t(i)), Core::kSuccess);
            Anim::kqSkeletonBone* bone = skeleton->getBone(int32_t(i));
            bone->setName(Rig::kBones[i].name);
            bone->_translation = {Rig::kBones[i].translation[0], Rig::kBones[i].translation[1], Rig::kBones[i].translation[2]};
        }
        EXPECT_EQ(skeleton->setInverseJointCount(int32_t(Rig::kBoneCount)), Core::kSuccess);
        return skeleton;
    }
    // The bones an animation file moves, each track bound to the skeleton; empty on failure.
    std::set<std::string> boundBones(const std::string& name)
    {
        const std::string path = "Animations/" + name + ".kqz";
        Core::kqObjectDirectory* d = load(path);
        // Each step passes null on, so a missing file, a file without an AnimationInfo and an
        // animation of another kind all end in the one failure below.
        auto* info = d ? Data::findFirst<Data::AnimationInfo>(d) : nullptr;
        auto* animation = info ? Anim::kqAsA<Anim::kqAnimation2Keyframed>(info->_actorAnimation) : nullptr;
        if (!animation)
        {
            ADD_FAILURE() << path << " holds no keyframed animation";
            return {};
        }
        // An empty string is the checker's answer for a file without a problem; any other text is
        // shown by the failed comparison.
        EXPECT_EQ(Content::animationFileProblem(d), "") << path;
        EXPECT_GT(animation->getDuration(), 0) << path;
        const int32_t index = animation->getBindingIndex(rig(), 0);
        const Anim::kqAnimationBinding2* binding = animation->getBinding(index);
        // Equal counts mean that every track found its bone. With 20 tracks and one naming a bone
        // the skeleton lacks, only 19 would bind and the check would fail.
        EXPECT_TRUE(binding && binding->_bindCount == animation->getTransformSourceCount()) << path;
        // A set, so two tracks on the same bone count once and the size can be compared with the
        // rig's bone count.
        std::set<std::string> bones;
        for (int32_t i = 0; i < animation->getTransformSourceCount(); ++i)
            bones.insert(animation->getTransformSource(i)->getNameOrNull());
        return bones;
    }

    AnimationLibrary* library = nullptr;
    Anim::kqSkeleton2* skeleton = nullptr;
    std::vector<std::pair<std::string, Core::kqObjectDirectory*>> loaded;
};

TEST_F(BuiltAnimations, EverySetThePerformerReadsIsFull)
{
    // Asserted, since the checks below read through these sets.
    ASSERT_TRUE(library->special() && library->fingers() && library->faces());
    for (int32_t e = 0; e < Data::SpecialAnimations::kTempoEntries; ++e)
    {
        EXPECT_NE(library->getDefaultAnimation(e), nullptr) << e;
        EXPECT_NE(library->getIntroAnimation(e), nullptr) << e;
    }
    for (int32_t e = 0; e < Data::SpecialAnimations::kResultEntries; ++e)
        EXPECT_NE(library->getSongOverAnimation(e), nullptr) << e;
    // Each star-power set: an intro and slides for every instrument and tempo.
    const Data::StarPowerAnimationsSet* sets = library->special()->_starPowerAnims;
    ASSERT_TRUE(sets && sets->size() >= 2);
    for (int32_t s = 0; s < sets->size(); ++s)
        for (int32_t e = 0; e < 4; ++e)
        {
            // The four entries cover two instruments times two tempos, the same pairs the loop
            // below asks the library for.
            EXPECT_NE((*sets)[s]->_introAnim[e], nullptr);
            ASSERT_NE((*sets)[s]->_slideshowAnim[e], nullptr);
            // At least three slides, because the library is asked below for slide 2, the third
            // counted from 0.
            EXPECT_GE((*sets)[s]->_slideshowAnim[e]->size(), 3);
        }
    for (int32_t instrument : {0, 1})
        for (int32_t tempo : {0, 1})
        {
            EXPECT_NE(library->pickStarPowerIntro(instrument, tempo), nullptr);
            EXPECT_NE(library->getStarPowerSlideAnimation(instrument, 2, tempo), nullptr);
        }
    ASSERT_NE(library->getNeckArmAnimation(), nullptr);
    EXPECT_EQ(library->getNeckArmAnimation()->_layer, Data::ANIMLAYER_armL);
    // Every key of the four lanes has arm places inside the neck and a finger animation.
    for (int key = 1; key < 16; ++key)
    {
        const float at = library->getFretPosition(uint8_t(key));
        EXPECT_TRUE(at > 0.0f && at < 1.0f && at != AnimationLibrary::kNoFretPosition) << key;
        // The library picks at random, so one run checks one entry for each key; the layer is a
        // rule for whichever entry comes up.
        const Data::AnimationDatum* finger = library->getRandomFingerAnimation(uint8_t(key));
        ASSERT_NE(finger, nullptr) << key;
        EXPECT_EQ(finger->_layer, Data::ANIMLAYER_handL);
    }
    for (int32_t instrument : {0, 1})
    {
        const Data::AnimationDatum* strum = library->getRandomStrumAnimation(instrument);
        ASSERT_NE(strum, nullptr);
        EXPECT_EQ(strum->_layer, Data::ANIMLAYER_handR);
        EXPECT_EQ(int32_t(strum->_instrument), instrument);
    }
    for (int32_t level = 0; level < Data::FacialAnimations::kLevelCount; ++level)
    {
        const Data::AnimationDatum* face = library->getRandomFacialAnimation(level);
        ASSERT_NE(face, nullptr) << level;
        EXPECT_EQ(face->_layer, Data::ANIMLAYER_face);
        EXPECT_FALSE(face->_loop); // the face channel refills when it ends
    }
    // The song-over data stop the hand channels and carry a face.
    const Data::AnimationDatum* over = library->getSongOverAnimation(5);
    // Checked for null and size first, because entry 0 is read on the next line.
    ASSERT_TRUE(over->_linkedAnimations && over->_linkedAnimations->size() == 1);
    EXPECT_EQ((*over->_linkedAnimations)[0]->_layer, Data::ANIMLAYER_face);
    ASSERT_NE(over->_haltLayers, nullptr);
    EXPECT_EQ(over->_haltLayers->size(), 3);
}

TEST_F(BuiltAnimations, EveryChartEventNamesADatumOfTheSameNameInBothCueFiles)
{
    std::set<std::string> seen;
    for (const char* level : {"openstrings", "fretrunner", "midnightstrum"})
    {
        std::vector<std::string> names[2];
        // Pass 0 reads the plain cue file and pass 1 the one with the "_3GS" suffix.
        for (int v = 0; v < 2; ++v)
        {
            Core::kqObjectDirectory* d = load(Data::ChartFiles::performerCues(level, v ? "_3GS" : ""));
            auto* list = d ? Data::findFirst<Data::TimedEventList>(d) : nullptr;
            ASSERT_NE(list, nullptr) << level;
            for (int32_t i = 0; i < list->size(); ++i)
                names[v].push_back((*list)[i]->mEvent.c_str());
        }
        // The lists keep order and repeats, so both files must have the same events in the same
        // sequence, not just the same set of names.
        EXPECT_EQ(names[0], names[1]) << level;
        ASSERT_FALSE(names[0].empty()) << level;
        for (const std::string& n : names[0])
        {
            EXPECT_NE(library->findAnimation(n.c_str()), nullptr) << level << ": " << n;
            seen.insert(n);
        }
    }
    // Gathered over all three levels and compared exactly: both names must be in use, and a cue
    // with a third name fails here even if the library knows it.
    EXPECT_EQ(seen, (std::set<std::string>{"idle", "strum_loop"}));
    // An event's datum is a copy with the event's length.
    Data::AnimationDatum* timed = library->makeEventDatum("strum_loop", 1688);
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->_scaledDuration, 1688);
}

// Base animations move every bone; the others only their layer's bones, never the root.
TEST_F(BuiltAnimations, EveryDatumsFileBindsToTheSampleSkeletonOnItsLayersBones)
{
    // The catalogue is read again as a plain file, which gives a list to hold the library's own
    // against.
    Core::kqObjectDirectory* catalogue = load(AnimationLibrary::kCatalogue);
    ASSERT_NE(catalogue, nullptr);
    int32_t data = 0;
    for (int32_t i = 0; i < catalogue->getObjectCount(); ++i)
    {
        auto* datum = Anim::kqAsA<Data::AnimationDatum>(catalogue->getObject(i));
        // Objects of other classes in the catalogue are passed over and not counted.
        if (!datum)
            continue;
        ++data;
        ASSERT_NE(library->findAnimation(datum->_key.c_str()), nullptr);
        for (bool male : {true, false})
        {
            // Asserted, because the name goes straight into a std::string, which must not be made
            // from null.
            ASSERT_NE(datum->fileFor(male), nullptr) << datum->_key.c_str();
            const std::set<std::string> bones = boundBones(datum->fileFor(male));
            if (datum->_layer == Data::ANIMLAYER_base)
                EXPECT_EQ(bones.size(), Rig::kBoneCount) << datum->_key.c_str();
            else
                EXPECT_TRUE(!bones.empty() && !bones.count("Bone_Root") && !bones.count("Bone_Pelvis"))
                    << datum->_key.c_str();
        }
    }
    // Each datum was found by its key above; the equal count adds that the library holds no more
    // and no fewer than the catalogue.
    EXPECT_EQ(library->count(), data);
}

TEST_F(BuiltAnimations, EveryMenuAnimationOfBothGendersBindsEveryBone)
{
    const std::vector<std::string> names = Content::menuAnimationNames();
    // Keeps the loop from passing on an empty or much shortened list.
    ASSERT_GT(names.size(), 150u);
    std::set<std::string> done;
    for (const std::string& name : names)
    {
        // The list may name a file more than once; insert() reports true only the first time, so
        // each file is loaded and bound once.
        if (done.insert(name).second)
        {
            EXPECT_EQ(boundBones(name).size(), Rig::kBoneCount) << name;
        }
    }
    EXPECT_TRUE(done.count("Female_MainMenu_JumpCirlce_T") && done.count("Male_MainMenu_ArmRaise") &&
                done.count("Avatar_move"));
}

// The guitar-playing idle poses the skeleton (the engine reads each key's turn as its
// conjugate): the fret hand below the shoulder and in front of the body, the root on the floor.
TEST_F(BuiltAnimations, TheDefaultAnimationPosesTheSkeletonWithTheArmsDown)
{
    Core::kqObjectDirectory* d = load("Animations/Perf_Idle_Medium.kqz");
    auto* info = d ? Data::findFirst<Data::AnimationInfo>(d) : nullptr;
    ASSERT_TRUE(info && info->_actorAnimation);
    Anim::kqAnimationCombiner2* combiner = Anim::kqAnimationCombiner2::instantiateFromPool(nullptr);
    ASSERT_NE(combiner, nullptr);
    // The same skeleton that at() searches below, so an index from findBone() fits the combiner's
    // matrices.
    combiner->setSkeleton(rig());
    Anim::kqAnimationPlayParameters play;
    play.setAnimation(info->_actorAnimation);
    play.priority = 1;
    // Starts as a failure, so an addAnimation() that never writes its result can't pass as a
    // success.
    Core::kqResult r = Core::kFailure;
    combiner->addAnimation(r, play);
    EXPECT_EQ(r, Core::kSuccess);
    // The pose is worked out here; the matrices are read only after it.
    combiner->update(250);
    const Math::kqMatrix44f* bones = combiner->getBoneMatrices();
    ASSERT_NE(bones, nullptr);
    auto at = [&](const char* bone) {
        // The translation is in row 3 of the matrix, so the bone's place is read from (3, 0) to
        // (3, 2).
        const Math::kqMatrix44f& m = bones[rig()->findBone(bone)];
        return Math::kqVec3f{m.at(3, 0), m.at(3, 1), m.at(3, 2)};
    };
    // The elbow below the shoulder, the hand forward at the guitar's neck.
    const Math::kqVec3f shoulder = at("Bone_L_UpperArm"), elbow = at("Bone_L_Forearm"), hand = at("Bone_L_Hand");
    // The margins rule out a skeleton left in its rest pose or bent the wrong way: with the
    // shoulder at a height of 1.40, the elbow has to be below 1.25 and the hand below 1.30.
    EXPECT_LT(elbow.y, shoulder.y - 0.15f);
    EXPECT_LT(hand.y, shoulder.y - 0.1f);
    EXPECT_GT(hand.z, shoulder.z + 0.25f);
    EXPECT_NEAR(at("Bone_Root").y, 0.0f, 0.05f);
    // Released inside the test, while the skeleton it uses and the animation pools are still
    // there.
    combiner->release();
}

} // namespace
