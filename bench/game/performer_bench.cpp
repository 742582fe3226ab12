// The performer's frame against the combiner it drives: the sample performer's skeleton with
// an animation on each of its channels, the performer's update in each of its first four
// states plus the actor's update, against the actor's update alone on the same model.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/anim/actor/kqActor2.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/tests/support_game_core.h"
#include "game/play/PlayerState.h"
#include "game/presentation/AnimationLibrary.h"
#include "game/presentation/PerformerEntity.h"
#include "game/presentation/SceneEntity.h"
#include "game/presentation/SceneEntityFactory.h"
#include "tools/content/AvatarRig.h"

namespace
{

namespace fs = std::filesystem;
using namespace Vyx;

// Indexed by layer number less one: catalogue() gives "layer1" the first name and "layer8" the
// last. The order matters, because the catalogue also uses layer2 as the face animation and layer3
// as the neck arm's.
const char* const kLayers[] = {"ANIMLAYER_base", "ANIMLAYER_face", "ANIMLAYER_armL", "ANIMLAYER_armR",
                               "ANIMLAYER_handL", "ANIMLAYER_handR", "ANIMLAYER_movement", "ANIMLAYER_guitar"};

namespace Rig = Game::Content::Rig;
// The bone count, root included, not to be confused with the table Rig::kBones. Arrays that cover
// only the skinned bones have kBones - 1 entries.
constexpr int kBones = int(Rig::kBoneCount);

std::string vec(const float v[3])
{
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
}

// The sample performer's skeleton (every bone but the root skinned, its inverse joint the bind
// pose's model-space translation undone) under an actor and its combiner.
std::string rig()
{
    // The objects refer to each other by refname: the scene points to the actor, the actor to the
    // combiner, the combiner to the skeleton and the skeleton to its bone list.
    std::string s = "<kqx>\n<object refname=\"scene\" type=\"kqSceneInfo\" root=\"true\"><var name=\"_name\" "
                    "value=\"start=0 end=2000000000\"/><var name=\"_sceneGraph\" ref=\"this.actor\"/></object>\n"
                    "<object refname=\"rig\" type=\"kqSkeleton2\"><var name=\"_name\" value=\"rig\"/>"
                    "<var name=\"_boneList\" ref=\"this.bones\"/><var name=\"_inverseJointArray\" count=\"" +
                    std::to_string(kBones - 1) + "\">";
    // Model-space position of each bone, with the root left at the origin. One forward pass is
    // enough only if a parent comes before its children in the table; otherwise a child would add
    // to a position that is still zero.
    float at[kBones][3] = {};
    for (int i = 1; i < kBones; ++i)
    {
        for (int c = 0; c < 3; ++c)
            at[i][c] = at[Rig::kBones[i].parent][c] + Rig::kBones[i].translation[c];
        const float back[3] = {-at[i][0], -at[i][1], -at[i][2]};
        // An identity rotation with the translation in the last four values. Negating the position
        // is a full inverse here because the bones are written with a translation and no rotation.
        // A parent at y = 10 and a child offset of 5 put the child at 15, so its entry holds -15.
        s += "<arrayitem value=\"1,0,0,0, 0,1,0,0, 0,0,1,0, " + vec(back) + ",1\"/>";
    }
    s += "</var></object>\n<object refname=\"bones\" type=\"kqSkeletonBoneList\" count=\"" + std::to_string(kBones) + "\">";
    // List position is bone index, which is what _parentIndex below refers to, so the order must
    // be that of the rig table.
    for (int i = 0; i < kBones; ++i)
        s += "<listitem ref=\"this.b" + std::to_string(i) + "\"/>";
    s += "</object>\n";
    for (int i = 0; i < kBones; ++i)
    {
        s += "<object refname=\"b" + std::to_string(i) + "\" type=\"kqSkeletonBone\"><var name=\"_name\" value=\"" +
             Rig::kBones[i].name + "\"/>";
        // The root has neither parent nor blend matrix. The others are shifted down by one to
        // match _inverseJointArray: bone 1 uses matrix 0, bone 2 matrix 1.
        if (i > 0)
            s += "<var name=\"_parentIndex\" value=\"" + std::to_string(Rig::kBones[i].parent) +
                 "\"/><var name=\"_blendMatrixIndex\" value=\"" + std::to_string(i - 1) + "\"/><var name=\"_translation\" value=\"" +
                 vec(Rig::kBones[i].translation) + "\"/>";
        s += "</object>\n";
    }
    return s + "<object refname=\"actor\" type=\"kqActor2\"><var name=\"_name\" value=\"actor\"/>"
               "<var name=\"_animationSystem\" ref=\"this.combiner\"/></object>\n"
               "<object refname=\"combiner\" type=\"kqAnimationCombiner2\"><var name=\"_name\" value=\"combiner\"/>"
               "<var name=\"_skeleton\" ref=\"this.rig\"/></object>\n</kqx>\n";
}

// Every bone but the root turning about z over a second, by an angle of its own.
std::string animation(const std::string& name, float amount)
{
    std::string s = "<kqx>\n<object refname=\"info\" type=\"AnimationInfo\" root=\"true\"><var name=\"_name\" value=\"" +
                    name + "\"/><var name=\"_actorAnimation\" ref=\"this.anim\"/></object>\n"
                    "<object refname=\"anim\" type=\"kqAnimation2KeyframedRepeat\"><var name=\"_name\" value=\"" + name +
                    "\"/><var name=\"_transformSourceList\" ref=\"this.sources\"/><var name=\"_timeArray\" count=\"2\">"
                    "<arrayitem value=\"0\"/><arrayitem value=\"1000\"/></var><var name=\"_keyframeCount\" value=\"2\"/></object>\n"
                    "<object refname=\"sources\" type=\"kqTransformSource2List\" count=\"" + std::to_string(kBones - 1) + "\">";
    for (int i = 1; i < kBones; ++i)
        s += "<listitem ref=\"this.t" + std::to_string(i) + "\"/>";
    // One time list shared by all the tracks. Its two entries pair with the two translations and
    // two quaternions written for each bone below.
    s += "</object>\n<object refname=\"times\" type=\"kqIntList\" count=\"2\"><listitem value=\"0\"/><listitem value=\"1000\"/></object>\n";
    for (int i = 1; i < kBones; ++i)
    {
        // This is half the angle turned, as a quaternion about z is (0, 0, sin a, cos a). With
        // amount 0.3, a bone halfway through the table has a = 0.15 and turns 0.3 radians by the
        // second key.
        const float a = amount * float(i) / float(kBones), c = std::cos(a), z = std::sin(a);
        // Both translation keys hold the bind offset, so a bone turns in place and keeps its
        // distance from its parent.
        const std::string t = std::to_string(i), at = vec(Rig::kBones[i].translation);
        s += "<object refname=\"t" + t + "\" type=\"kqTransformSequence2\"><var name=\"_name\" value=\"" + Rig::kBones[i].name +
             "\"/><var name=\"_supportedTransforms\" value=\"3\"/><var name=\"_playMode\" value=\"0\"/>"
             "<var name=\"_duration\" value=\"1000\"/><var name=\"_timeList\" ref=\"this.times\"/>"
             "<var name=\"_translationList\" ref=\"this.m" + t + "\"/><var name=\"_quaternionList\" ref=\"this.q" + t + "\"/></object>\n"
             "<object refname=\"m" + t + "\" type=\"kqVec3fList\" count=\"2\"><listitem value=\"" + at + "\"/><listitem value=\"" + at +
             "\"/></object>\n<object refname=\"q" + t + "\" type=\"kqQuaternionfList\" count=\"2\"><listitem value=\"0,0,0,1\"/>"
             "<listitem value=\"0,0," + std::to_string(z) + "," + std::to_string(c) + "\"/></object>\n";
    }
    return s + "</kqx>\n";
}

// The catalogue: one looping datum per layer, the sets of the first four states naming them.
std::string catalogue()
{
    std::string s = "<kqx>\n";
    for (int l = 0; l < 8; ++l)
    {
        const std::string k = "layer" + std::to_string(l + 1);
        // The key doubles as the file name, and Stage writes a clip under each of these names.
        // Male and female name the same clip, so the choice between them does not alter the work
        // measured.
        s += "<object refname=\"" + k + "\" type=\"AnimationDatum\" root=\"true\"><var name=\"_key\" value=\"" + k +
             "\"/><var name=\"_maleFilename\" value=\"" + k + "\"/><var name=\"_femaleFilename\" value=\"" + k +
             "\"/><var name=\"_layer\" value=\"" + kLayers[l] + "\"/></object>\n";
    }
    // The four-slot arrays fill the first two slots and leave the last two empty.
    return s + "<object refname=\"special\" type=\"SpecialAnimations\" root=\"true\">"
               "<var name=\"_defaultAnim\" count=\"4\"><arrayitem ref=\"this.layer1\"/><arrayitem ref=\"this.layer1\"/><arrayitem/><arrayitem/></var>"
               "<var name=\"_introAnim\" count=\"4\"><arrayitem ref=\"this.layer1\"/><arrayitem ref=\"this.layer1\"/><arrayitem/><arrayitem/></var>"
               "</object>\n"
               "<object refname=\"fingers\" type=\"FingerAnimations\" root=\"true\"><var name=\"_neckArmAnim\" ref=\"this.layer3\"/></object>\n"
               "<object refname=\"faces\" type=\"FacialAnimations\" root=\"true\"><var name=\"_okayPlayAnims\" ref=\"this.faceList\"/></object>\n"
               "<object refname=\"faceList\" type=\"AnimationDatumList\" count=\"1\"><listitem ref=\"this.layer2\"/></object>\n</kqx>\n";
}

// A data folder of its own with a running Core, the game's classes and file system.
struct Stage
{
    // Building a Stage writes the content to disk, starts the engine and creates a performer with
    // its channels playing; destroying it undoes all that. The performer is given the address of
    // rock, so it is deleted in the destructor's body, before the members go.
    fs::path root;
    Game::RockMeterState rock;
    Game::PerformerEntity* performer = nullptr;

    Stage()
    {
        // The process id keeps simultaneous runs apart, and the removal clears anything left
        // behind under a reused id.
        root = fs::temp_directory_path() / ("tunelark_performer_bench_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "App" / "Data");
        Game::Test::startGameCore((root / "App").c_str());
        Game::AnimatedModel::startUp();
        Anim::kqAnimPools::createPools();
        Anim::kqActor2Helper::setInNodeActorUpdateEnabled(true);
        Game::EntityPool::init();
        // The files must be in place before the performer is created and the animations are looked
        // up. writeKqz also loads through the game's file system, so it has to follow
        // startGameCore.
        write("Avatars/DefaultAvatar.kqx", rig());
        write(Game::AnimationLibrary::kCatalogue, catalogue());
        for (int l = 1; l <= 8; ++l)
            writeKqz("Animations/layer" + std::to_string(l) + ".kqz", animation("layer" + std::to_string(l), 0.3f * float(l)));
        const int32_t at[3] = {0, 0, 0};
        performer = new Game::PerformerEntity(0, 0, 0, at, Game::defaultAvatarModelInfo(), &rock, nullptr, "", 2,
                                              "player", nullptr);
        // Every channel plays: the layers' data, and channel 0 the base animation too.
        for (int l = 1; l <= 8; ++l)
            performer->playDatum(Game::AnimationLibrary::getInstance()->findAnimation(("layer" + std::to_string(l)).c_str()),
                                 false);
        performer->model()->play("layer1", 0, true, 0, -1, -1);
    }
    ~Stage()
    {
        // Teardown runs against the order of setup: the performer goes before the library, pools
        // and core it was built on, and the folder goes last.
        delete performer;
        Game::AnimationLibrary::destroyInstance();
        Anim::kqAnimPools::releasePools();
        Game::Test::stopGameCore();
        fs::remove_all(root);
    }
    void write(const std::string& path, const std::string& text)
    {
        fs::path p = root / "App" / "Data" / path;
        fs::create_directories(p.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement.
        // writeKqz depends on that, as it loads the file straight after writing it.
        std::ofstream(p, std::ios::binary) << text;
    }
    // Makes the binary file from text: the text is written beside the target, as in
    // "layer1.kqz.source.kqx", loaded as an object directory and saved in KQZ form for this
    // platform. The source is then released and unloaded.
    void writeKqz(const std::string& path, const std::string& text)
    {
        const std::string source = path + ".source.kqx";
        write(source, text);
        Core::kqObjectDirectory* d = Game::FileSystem::getInstance().loadFile(source, nullptr, Game::FileSystem::kPlain);
        std::string error;
        if (d)
            Core::kqKQZWriteFile(d, Game::FileSystem::dataPath(path).c_str(), Core::kqKQZ::kPlatformThis,
                                 Core::kqKQZSaveOptions{}, error);
        if (d)
            d->release();
        Game::FileSystem::getInstance().unloadFile(source);
    }
    // Tests from the outside in, so a missing performer or model gives false instead of a null
    // dereference.
    bool ready() const { return performer && performer->model() && performer->model()->getActor(); }
};

// The actor's update at the frame's time: the combiner blending every channel's state.
void BM_CombinerUpdate(benchmark::State& state)
{
    // Set up outside the timed loop. As a local it is also torn down on the early return below.
    Stage stage;
    if (!stage.ready())
    {
        state.SkipWithError("the rig did not load");
        return;
    }
    Anim::kqActor2* actor = stage.performer->model()->getActor();
    int32_t t = 0;
    for (auto _ : state)
    {
        // Steps of 16 reach 100000 exactly after 6250 frames and restart at 0. As 100000 is a
        // whole number of 1000-unit clip loops, the wrap causes no jump in the pose.
        t = (t + 16) % 100000;
        Anim::kqActor2Helper::updateActor(actor, t);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CombinerUpdate);

// The same with the performer's update first, in state 0 (intro), 1 (playing), 2 (star-power
// intro) or 3 (star power); the states keep their channels (no channel ends in the run).
void BM_PerformerUpdate(benchmark::State& state)
{
    Stage stage;
    if (!stage.ready())
    {
        state.SkipWithError("the rig did not load");
        return;
    }
    // Set once before timing, so the cost of entering the state is not measured, only that of
    // staying in it.
    stage.performer->setState(int32_t(state.range(0)));
    Anim::kqActor2* actor = stage.performer->model()->getActor();
    int32_t t = 0;
    for (auto _ : state)
    {
        // The same clock as in BM_CombinerUpdate, so the difference between the two results is the
        // cost of the performer's update.
        t = (t + 16) % 100000;
        stage.performer->update();
        Anim::kqActor2Helper::updateActor(actor, t);
        benchmark::ClobberMemory();
    }
    state.SetLabel("state " + std::to_string(state.range(0)));
}
// DenseRange includes both ends, giving four runs, each with a Stage of its own.
BENCHMARK(BM_PerformerUpdate)->DenseRange(0, 3);

} // namespace
