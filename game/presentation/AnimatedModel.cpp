/*
 * Loads a model's scene from object files, hangs it under a time transform and a transform, and
 * plays animations on it through nine channels. A channel pairs a controller, which holds the
 * time, with an animation; the animation's priority is its channel number and ties the states in
 * the actor's combiner to the channels. The order is load, loadAnimationList, which creates
 * channel 1's controller, then play. Per frame, update moves the controllers, passes their times
 * to the combiner and moves the world matrix, and draw hands the root to the render system. Files
 * are given back by path, after the pointers into them are dropped.
 */
#include "game/presentation/AnimatedModel.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "engine/anim/actor/kqActor2.h"
#include "engine/anim/animation/kqAnimCast.h"
#include "engine/anim/animation/kqAnimation2.h"
#include "engine/anim/catalogue/kqAnimRegistration.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/anim/system/kqAnimationSystem2.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/math/quaternion/kqQuaternion.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/transform/kqBoneSelect.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformRecorders.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "engine/sg/transform/kqTransformSource2.h"
#include "game/core/FileSystem.h"
#include "game/core/ShaderManager.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/core/ModeManager.h"
#include "game/data/AvatarData.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/data/VenueData.h"
#include "game/presentation/AnimatedCameraSet.h"
#include "game/presentation/AvatarSystem.h"
#include "game/presentation/RenderSystem.h"

namespace Vyx::Game
{

using Anim::kqActor2;
using Anim::kqAnimation2;
using Anim::kqAnimationCombiner2;
using Anim::kqAnimationState2;
using Anim::kqSkeleton2;
using Data::AnimationController;
using Data::AnimationInfo;
using Data::toSaturatedInt;

namespace
{

// One hook for the whole program, null until it is set; addAttrSet calls it for each set it
// builds.
AnimatedModel::LightingAttrsHook gLightingAttrs = nullptr;

constexpr const char* kArea = "AnimatedModel";
// A scene graph from a file may share subgraphs: the actor search gives up after this many nodes.
constexpr int32_t kMaxActorSearchVisits = 100000;

// Clamps where a plain cast would wrap: 3000000000 gives 2147483647.
int32_t saturate(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

GamePool* gamePool(int32_t id) { return MemorySystem::getInstance().getPool(id); }

bool isSlideShowMode() { return gameServices().render->isSlideShowMode(); }

// Loading and unloading both build the path here, so a file is given back under the name it was
// loaded with: "walk" gives "Animations/walk.kqz".
std::string animationFilePath(const char* name) { return std::string("Animations/") + name + ".kqz"; }

// Every occurrence of from (ignoring case) replaced by to.
std::string replaceNoCase(std::string text, const char* from, const char* to)
{
    const size_t n = strlen(from);
    for (size_t at = 0; at + n <= text.size();)
    {
        if (strncasecmp(text.c_str() + at, from, n) == 0)
        {
            text.replace(at, n, to);
            // Goes on behind the inserted text, so a replacement that contains the searched text
            // is not replaced again.
            at += strlen(to);
        }
        else
            ++at;
    }
    return text;
}

// A name from data that names a file: only a safe relative path loads (decision 468).
bool isSafeName(const std::string& path)
{
    if (FileSystem::isSafePath(path))
        return true;
    VQ_ERROR(kArea, "refused file name '%s': relative paths inside the data folder only", path.c_str());
    return false;
}

// The first AnimationInfo of the animation file, or null (the file stays loaded when found).
AnimationInfo* loadAnimationInfo(const std::string& path)
{
    // The name is checked before the file system is asked for the file, so a refused name does not
    // reach it.
    if (!isSafeName(path) || !FileSystem::getInstance().fileExists(path))
        return nullptr;
    Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(path, gamePool(MP_ANIMATION), FileSystem::kPlain);
    if (!d)
        return nullptr;
    auto* info = static_cast<AnimationInfo*>(d->getObjectOfType(AnimationInfo::getClassMetaSafe(), 0));
    // Ends the reference to the directory, not the load: a caller that gets an info must later
    // call unloadFile with the same path.
    d->release();
    if (!info)
        FileSystem::getInstance().unloadFile(path);
    return info;
}

// A decimal int as %d reads it; false when there is none or it leaves the int range.
bool readInt(const char*& p, int32_t& out)
{
    // The cast matters for bytes above 127: as negative chars they would be outside what isspace
    // accepts.
    while (*p && isspace(static_cast<unsigned char>(*p)))
        ++p;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // make a good number fail.
    errno = 0;
    const long long v = strtoll(p, &end, 10);
    if (end == p || errno == ERANGE || v > INT32_MAX || v < INT32_MIN)
        return false;
    // Result and read position change on success alone, so after a failure the caller still stands
    // at the text that was not a number.
    out = int32_t(v);
    p = end;
    return true;
}

// The 64-bit form of readInt; it needs no loop over blanks because strtoll skips them itself.
bool readLong(const char*& p, int64_t& out)
{
    char* end = nullptr;
    errno = 0;
    const long long v = strtoll(p, &end, 10);
    if (end == p || errno == ERANGE)
        return false;
    out = v;
    p = end;
    return true;
}

// "start=%lld end=%lld" read completely (64-bit nanoseconds).
bool readSceneRange(const char* name, int64_t& begin, int64_t& end)
{
    // "start=0 end=2000000000" gives 0 and 2000000000, two seconds. When the second number fails,
    // begin has already been written, so the caller may use the pair only after true.
    if (!name || strncmp(name, "start=", 6) != 0)
        return false;
    const char* p = name + 6;
    if (!readLong(p, begin))
        return false;
    while (*p && isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (strncmp(p, "end=", 4) != 0)
        return false;
    p += 4;
    return readLong(p, end);
}

// Nanoseconds to ms in 64 bits, saturated to the int range.
int32_t nanosecondsToMs(int64_t ns) { return saturate(ns / 1000000); }

// The channel a skeletal animation plays on (its priority); -1 outside the nine.
int32_t channelOf(const kqAnimation2* animation)
{
    if (!animation)
        return -1;
    // bindChannelAnimation writes the channel number into the priority; a priority that comes from
    // data can be outside the range and gets -1, which matches no channel.
    const int32_t c = animation->_priority;
    return c >= 0 && c < AnimatedModel::kChannelCount ? c : -1;
}

} // namespace

// ---- controllers' helpers ---------------------------------------------------------------

int32_t AnimatedModel::framesToMs(int64_t frame) { return saturate(frame * 100 / 3); }

// Index of the first state at or after first that plays this very animation object, or -1 when
// there is none or no combiner. A negative first starts at 0.
int32_t findAnimationState(const kqAnimationCombiner2* combiner, const kqAnimation2* animation, int32_t first)
{
    if (!combiner)
        return -1;
    for (int32_t i = std::max(first, 0); i < combiner->getStateCount(); ++i)
    {
        const kqAnimationState2* s = combiner->getState(i);
        if (s && s->_animation == animation)
            return i;
    }
    return -1;
}

// ---- construction and destruction -------------------------------------------------------

AnimatedModel::AnimatedModel(GamePool* pool) : _scenePool(pool), _listPool(pool)
{
    _worldMatrix.makeIdentity();
    Sg::kqTransform* transform = Sg::kqTransform::instantiateFromPool(pool);
    Sg::kqTimeTransform* time = Sg::kqTimeTransform::instantiateFromPool(pool);
    if (transform)
        transform->_m.makeIdentity();
    if (time)
        time->_scale = 0.0f;
    // The chain is time transform, then transform, then the loaded scene: the time transform is
    // the root that is drawn and the transform is the place where load attaches.
    if (transform && time)
        time->appendChild(transform);
    // adopt takes over the creation reference, so nothing is released here.
    _transform.adopt(transform);
    _timeTransform.adopt(time);
    _root = time;
    _attachPoint = transform;
}

AnimatedModel::~AnimatedModel()
{
    // This has to come while _actor is set, since unlockBone returns at once without an actor and
    // the bone would keep its changed parent.
    if (_actor && hasLockedBone())
        unlockBone(_lockedBone.c_str());
    // Only the player's avatar was let go, so another avatar shown by this model kept a
    // pointer to it: the avatar the scene was built for is the one cleared.
    if (_avatar && _avatar->_modelWrapper == this)
    {
        // buildAvatarScene gave the avatar a counted reference to this model's transform, which is
        // given back here. If another model has taken the avatar over since, the test above fails
        // and that model's transform stays.
        _avatar->_modelWrapper = nullptr;
        Core::kqReleaseObject(_avatar->_transform);
        _avatar->_transform = nullptr;
    }
    _avatar = nullptr;
    // The scene graph leaves the tree before clearScene unloads the file it came from.
    if (_attachPoint)
        _attachPoint->removeAllChildren();
    _root = nullptr;
    _attachPoint = nullptr;
    _timeTransform = nullptr;
    _transform = nullptr;
    _attrSet = nullptr;
    // The channels are emptied before clearScene, because the combiner is reached through _actor
    // and clearScene sets that to null.
    for (int32_t c = 0; c < kChannelCount; ++c)
    {
        emptyChannel(c); // without an actor no combiner state is touched
        _channels[c].controller = nullptr;
    }
    // List nodes and channel 1 may each hold a loaded animation file; both are given back after
    // the combiner states that played them are gone.
    dropAnimationList();
    dropChannelAnimations();
    clearScene();
    _lockedBone = Core::kqStringRef();
}

// Loads, lists and starts a model in one go. The caller owns the result and gives it back with
// destroy, which uses the same pool; null comes back when the pool has no room for the model.
AnimatedModel* AnimatedModel::createFromInfo(const ModelInfo& info)
{
    GamePool* pool = gamePool(MP_GAMEPLAY);
    AnimatedModel* model = gameCreate<AnimatedModel>(pool, pool);
    if (!model)
        return nullptr;
    model->load(info.modelPath.c_str(), true);
    // Either flag adds an attribute set, but flags[1] alone makes it a lit one.
    if (info.flags[1] || info.flags[2])
        model->addAttrSet(info.flags[1] != 0);
    // Without a list name the model's own path is used, and readTextList turns its .kqz into .txt.
    // The call also creates channel 1's controller, so it must come before play.
    model->loadAnimationList(info.listName.empty() ? info.modelPath.c_str() : info.listName.c_str());
    model->emptyHook(0);
    model->play(nullptr, kForward, true, kBaseChannel, -1, -1);
    return model;
}

// The model must come from the gameplay pool, as those of createFromInfo and AnimatedCameraSet do.
void AnimatedModel::destroy(AnimatedModel* model) { gameDestroy(model, gamePool(MP_GAMEPLAY)); }

void AnimatedModel::registerModelClasses()
{
    // Object files name their classes: the scene-graph and animation classes a model file
    // holds must be registered before the first load. There is no by-name registration to end.
    Core::kqHeapMemoryPool::getClassMetaSafe();
    // The image plug-ins too: without them no capture or texture converts between formats.
    Gfx::kqGfxRegisterMetaObjects();
    Sg::kqSgRegisterMetaObjects();
    Anim::kqAnimRegisterEnums();
    Anim::kqAnimRegisterMetaObjects();
    // The venue materials' passes name the shader libraries' programs.
    ShaderManager::registerLibraryClasses();
}

// Has to run before the first model or camera set is loaded: model files need their classes
// registered, and camera sets need their factory bound.
void AnimatedModel::startUp()
{
    registerModelClasses();
    bindAnimatedCameraSets();
}

void AnimatedModel::setLightingAttrsHook(LightingAttrsHook hook) { gLightingAttrs = hook; }

// For operations that change a channel: a bad number is logged with the operation's name. The
// getters return null for it without a log line.
bool AnimatedModel::isChannel(int32_t channel, const char* operation) const
{
    if (channel >= 0 && channel < kChannelCount)
        return true;
    VQ_ERROR(kArea, "%s: channel %d is not one of the nine", operation, int(channel));
    return false;
}

const AnimatedModel::Channel* AnimatedModel::getChannel(int32_t channel) const
{
    return channel >= 0 && channel < kChannelCount ? &_channels[channel] : nullptr;
}

// Null without an actor, or when the actor's animation system is not a combiner; the callers then
// leave the animation states alone.
kqAnimationCombiner2* AnimatedModel::getCombiner() const
{
    return _actor ? Anim::kqAsA<kqAnimationCombiner2>(_actor->_animationSystem) : nullptr;
}

kqSkeleton2* AnimatedModel::getSkeleton() const
{
    kqAnimationCombiner2* combiner = getCombiner();
    return combiner ? combiner->_skeleton : nullptr;
}

// ---- loading ----------------------------------------------------------------------------

void AnimatedModel::clearScene()
{
    // The pointers to the actor, scene and cameras go first, because the objects belong to the
    // files that are unloaded below.
    _actor = nullptr;
    _scene = nullptr;
    _cameras.clear();
    for (const std::string& path : _loadedFiles)
        FileSystem::getInstance().unloadFile(path);
    _loadedFiles.clear();
}

void AnimatedModel::load(const char* path, bool replace)
{
    if (replace)
        clearScene();
    if (!path)
        return;
    std::string file = path;
    if (file.find("DefaultAvatar") != std::string::npos)
        file = replaceNoCase(file, ".kqz", ".kqx"); // the default avatar is an XML object file
    Core::kqObjectDirectory* directory = nullptr;
    if (isSafeName(file) && FileSystem::getInstance().fileExists(file))
        directory = FileSystem::getInstance().loadFile(file, _scenePool, FileSystem::kPlain);
    _loadedFiles.push_back(file);

    Sg::kqSceneInfo* scene = nullptr;
    Core::kqSmartPointer<Sg::kqSceneInfo> built;
    if (directory)
    {
        // Cameras are added to those already there, so several files loaded with replace false
        // build up one collection.
        for (int32_t i = 0; i < directory->getObjectCount(); ++i)
            if (auto* camera = Anim::kqAsA<Data::CameraInfo>(directory->getObject(i)))
                _cameras.emplace_back(camera);
        // The first scene info, unless a car configuration comes before it: then the scene is
        // built for the avatar it names.
        for (int32_t i = 0; i < directory->getObjectCount() && !scene; ++i)
        {
            Core::kqObject* o = directory->getObject(i);
            if (auto* car = Anim::kqAsA<Data::CarConfiguration>(o))
            {
                // built holds the creation reference while load runs. A null result ends the
                // search too: a scene info later in the file is not taken instead.
                built.adopt(buildAvatarScene(car));
                scene = built;
                break;
            }
            scene = Anim::kqAsA<Sg::kqSceneInfo>(o);
        }
    }
    if (scene)
    {
        int64_t begin = 0, end = 0;
        // A scene name of the form "start=... end=..." overrides the range stored in the scene;
        // with another name the stored range stays.
        if (readSceneRange(scene->_name.c_str(), begin, end))
        {
            scene->_animationBegin = begin;
            scene->_animationEnd = end;
        }
    }
    // A file added to the model (replace false) that brings no scene leaves the one loaded.
    if (scene || replace)
        _scene = scene;
    // Without replace the new graph is attached beside the earlier ones.
    if (replace && _attachPoint)
        _attachPoint->removeAllChildren();
    if (scene && scene->_sceneGraph && _attachPoint)
    {
        _attachPoint->appendChild(scene->_sceneGraph);
        // An explicit stack replaces recursion, so a deep graph cannot exhaust the call stack. The
        // last actor visited wins: of two actor children A and B, B is popped first and A second,
        // so A is taken.
        std::vector<Sg::kqNode*> stack{scene->_sceneGraph};
        kqActor2* actor = nullptr;
        for (int32_t visits = 0; !stack.empty() && visits < kMaxActorSearchVisits; ++visits)
        {
            Sg::kqNode* node = stack.back();
            stack.pop_back();
            if (auto* a = Anim::kqAsA<kqActor2>(node))
                actor = a;
            if (auto* group = Anim::kqAsA<Sg::kqGroup>(node))
                for (int32_t k = 0; k < group->getChildCount(); ++k)
                    if (Sg::kqNode* child = group->getChild(k))
                        stack.push_back(child);
        }
        _actor = actor;
    }
    // The scene and cameras stay usable after this, since the file remains loaded until clearScene
    // unloads it by path.
    if (directory)
        directory->release();
}

// Builds scale transform, attribute set and the avatar's actor, one under the other, in a new
// scene info. The caller owns the returned reference. Null means there is no avatar system, no
// avatar of that name, no actor on it, or no memory.
Sg::kqSceneInfo* AnimatedModel::buildAvatarScene(const Data::CarConfiguration* car)
{
    AvatarSystem* avatars = AvatarSystem::getInstance();
    Data::Avatar* avatar = avatars ? avatars->findAvatar(car->getNameOrNull()) : nullptr;
    if (!avatar || !avatar->_actor)
        return nullptr;
    // The link goes both ways: the destructor uses _avatar to find the avatar and _modelWrapper to
    // see whether it still belongs to this model.
    avatar->_modelWrapper = this;
    _avatar = avatar;
    Sg::kqTransform* scale = Sg::kqTransform::instantiateFromPool(_scenePool);
    Sg::kqAttrSet* set = Sg::kqAttrSet::instantiateFromPool(_scenePool);
    auto* info = Sg::kqSceneInfo::instantiateFromPool(_scenePool);
    if (!scale || !set || !info)
    {
        // Some of the three may have been created; those are given back, so a partial failure
        // leaks nothing.
        Core::kqReleaseObject(scale);
        Core::kqReleaseObject(set);
        Core::kqReleaseObject(info);
        return nullptr;
    }
    Math::kqMatrix44f m;
    m.makeIdentity();
    m.at(0, 0) = car->_scale.x;
    m.at(1, 1) = car->_scale.y;
    m.at(2, 2) = car->_scale.z;
    scale->setMatrix(&m);
    // Switches vertex blending on for the actor below the set; if the attribute cannot be created,
    // the scene is built without it.
    if (auto* blend = Attrs::kqVertexBlendStateAttr::instantiateFromPool(_scenePool))
    {
        blend->_enabled = true;
        set->appendAttr(blend);
        blend->release();
    }
    set->appendChild(avatar->_actor);
    scale->appendChild(set);
    // The transform above now holds the set as its child, so the creation reference can go.
    set->release();
    // The new reference is taken before the old one is released, which keeps the count right even
    // when the avatar already points to this same transform.
    Core::kqAddRefObject(_transform.get());
    Core::kqReleaseObject(avatar->_transform);
    avatar->_transform = _transform;
    info->setName(avatar->_actor->getNameOrNull());
    info->_sceneGraph = scale; // the creation reference goes to the field
    // Before a settings table exists the avatar gets instrument 0.
    const ModeSettings* settings = ModeSettingsTable::exists() ? ModeSettingsTable::get(0) : nullptr;
    avatars->setActiveInstrument(avatar, settings ? settings->getInstrument(2) : 0);
    return info;
}

void AnimatedModel::reload(const char* path)
{
    // One path serves both steps: "Stage.kqz" loads the model, and its list is then read from
    // "Stage.txt".
    load(path, true);
    loadAnimationList(path);
}

void AnimatedModel::loadAnimationList(const char* name)
{
    // The old list and the channels' animations go even when the name is null or empty, so such a
    // call empties the list.
    dropAnimationList();
    dropChannelAnimations();
    // The controller is created once and kept through later lists, so its time and flags stay
    // until play sets a new range.
    if (!_channels[kBaseChannel].controller)
        _channels[kBaseChannel].controller.adopt(AnimationController::instantiateFromPool(_scenePool));
    if (name && *name)
        readTextList(name);
}

void AnimatedModel::readTextList(const char* name)
{
    const std::string path = replaceNoCase(name, ".kqz", ".txt");
    if (!isSafeName(path))
        return;
    int64_t size = 0;
    void* data = FileSystem::getInstance().loadRawFile(path, true, &size);
    if (!data)
        return;
    // The text is copied so that the raw file can be released at once; a negative size counts as
    // 0.
    std::string text(static_cast<const char*>(data), size_t(std::max<int64_t>(size, 0)));
    FileSystem::getInstance().releaseRawFile(data);
    size_t at = 0;
    while (at < text.size())
    {
        // Either line end stops a line, and the last line needs none.
        size_t stop = text.find_first_of("\n\r", at);
        if (stop == std::string::npos)
            stop = text.size();
        const std::string line = text.substr(at, stop - at);
        // Name, start frame, end frame: the name keeps at most 255 characters of its word.
        const char* p = line.c_str();
        while (*p && isspace(static_cast<unsigned char>(*p)))
            ++p;
        const char* word = p;
        while (*p && !isspace(static_cast<unsigned char>(*p)))
            ++p;
        const size_t length = size_t(p - word);
        int32_t first = 0, last = 0;
        // A line without a name and two whole numbers is skipped. "walk 0 30" gives a node from 0
        // to 1000 ms, as 30 * 100 / 3 = 1000.
        if (length > 0 && readInt(p, first) && readInt(p, last))
        {
            char nodeName[kNameCapacity];
            const size_t n = std::min(length, size_t(kNameCapacity - 1));
            memcpy(nodeName, word, n);
            nodeName[n] = 0;
            if (ListNode* node = makeNode(nodeName, framesToMs(first), framesToMs(last), nullptr))
            {
                // Nodes go in at the head, so of two lines with the same name the later one is
                // found first.
                node->next = _list;
                _list = node;
            }
        }
        at = stop;
        // Steps over the second character of a "\r\n" pair, empty lines, leading blanks and zero
        // bytes, so that the next round starts at a word.
        while (at < text.size() && (text[at] == 0 || isspace(static_cast<unsigned char>(text[at]))))
            ++at;
    }
}

// Returns the node unlinked: the caller puts it into _list. Null means the pool had no room, and a
// caller that loaded a file for the node must then unload it.
AnimatedModel::ListNode* AnimatedModel::makeNode(const char* name, int32_t start, int32_t end,
                                                 AnimationInfo* animation)
{
    ListNode* node = gameCreate<ListNode>(_listPool);
    if (!node)
        return nullptr;
    // Cuts a long name to the array and ends it with a zero; a null name becomes an empty one.
    snprintf(node->name, sizeof node->name, "%s", name ? name : "");
    node->start = start;
    node->end = end;
    node->animation = animation;
    node->next = nullptr;
    // The pool is stored per node because loadAnimation and addModelAnimation can change _listPool
    // while older nodes are still in the list.
    node->pool = _listPool;
    return node;
}

// Nodes that hold an animation stand for one loaded file each, which is unloaded with them; nodes
// from a text list have no file.
void AnimatedModel::dropAnimationList()
{
    while (ListNode* node = _list)
    {
        _list = node->next;
        if (node->animation)
        {
            // The reference goes before the file that holds the animation.
            node->animation = nullptr;
            FileSystem::getInstance().unloadFile(animationFilePath(node->name));
        }
        gameDestroy(node, node->pool);
    }
}

// Clears the animation on all nine channels, then unloads the file that play loaded directly for
// channel 1, if there is one. Controllers and combiner states are not touched.
void AnimatedModel::dropChannelAnimations()
{
    for (Channel& ch : _channels)
        ch.animation = nullptr;
    if (!_channelOneFile.empty())
    {
        FileSystem::getInstance().unloadFile(_channelOneFile);
        _channelOneFile.clear();
    }
}

namespace
{
// A switched-on state attribute of the class at the end of the set's attributes.
template <class State> void appendSwitchedOn(Sg::kqAttrSet* set, GamePool* pool)
{
    if (State* state = State::instantiateFromPool(pool))
    {
        state->_enabled = true;
        set->appendAttr(state);
        // The set holds the attribute now, so the creation reference is released.
        state->release();
    }
}
} // namespace

// Makes the set the new root and takes over its creation reference.
void AnimatedModel::placeAttrSetAbove(Sg::kqAttrSet* set, Sg::kqNode* child)
{
    // The child is attached first: from addBlendAttrSet it can be the current _attrSet, whose
    // reference the adopt below replaces.
    if (child)
        set->appendChild(child);
    _attrSet.adopt(set);
    _root = set;
}

// Puts the set directly above the time transform, so a set placed earlier is replaced as root and
// not stacked.
void AnimatedModel::addAttrSet(bool lit)
{
    Sg::kqAttrSet* set = Sg::kqAttrSet::instantiateFromPool(_scenePool);
    if (!set)
        return;
    // The hook sees the set while it is still empty, so its attributes come before the lighting
    // state.
    if (gLightingAttrs)
        gLightingAttrs(set, lit);
    if (lit)
        appendSwitchedOn<Attrs::kqLightingStateAttr>(set, _scenePool);
    placeAttrSetAbove(set, _timeTransform);
}

void AnimatedModel::addBlendAttrSet()
{
    Sg::kqAttrSet* set = Sg::kqAttrSet::instantiateFromPool(_scenePool);
    if (!set)
        return;
    appendSwitchedOn<Attrs::kqBlendStateAttr>(set, _scenePool);
    // Goes above the current root, so a set from addAttrSet stays in the tree below it.
    placeAttrSetAbove(set, _root);
}

// Compares names with their case and returns the first match; a null name finds nothing.
const AnimatedModel::ListNode* AnimatedModel::findListNode(const char* name) const
{
    for (const ListNode* node = _list; node && name; node = node->next)
        if (strcmp(node->name, name) == 0)
            return node;
    return nullptr;
}

bool AnimatedModel::hasAnimation(const char* name) const { return findListNode(name) != nullptr; }

// Adds an animation file to the list, running from 0 to its own duration. A name that is already
// listed is left as it is, whether it came from a file or a text list.
void AnimatedModel::loadAnimation(const char* name, GamePool* pool)
{
    if (!name || hasAnimation(name))
        return;
    AnimationInfo* info = loadAnimationInfo(animationFilePath(name));
    if (!info)
        return;
    // Without loadAnimationList there is no channel 1 controller; the file just loaded is then
    // given back and the list stays unchanged.
    if (!_channels[kBaseChannel].controller)
    {
        FileSystem::getInstance().unloadFile(animationFilePath(name));
        return;
    }
    // The pool also stays in force for nodes made later.
    if (pool)
        _listPool = pool;
    if (ListNode* node = makeNode(name, 0, info->getDurationMs(), info))
    {
        // From here the node answers for the file: dropping or unloading it unloads the file as
        // well.
        node->next = _list;
        _list = node;
    }
    else
        FileSystem::getInstance().unloadFile(animationFilePath(name));
}

// Adds a range of the model's own timeline, with no file behind it: frames 30 to 60 become 1000 to
// 2000 ms. Names are not checked for duplicates; the newest is found first.
void AnimatedModel::addModelAnimation(const Data::ModelAnimation& animation, GamePool* pool)
{
    if (pool)
        _listPool = pool;
    if (ListNode* node = makeNode(animation._animName.c_str(), framesToMs(animation._startFrame),
                                  framesToMs(animation._endFrame), nullptr))
    {
        node->next = _list;
        _list = node;
    }
}

void AnimatedModel::unloadNode(ListNode* node)
{
    if (!node->animation)
        return;
    // Channels that play this animation are emptied first, so no combiner state of theirs still
    // points into the file when it is unloaded.
    if (_actor)
        for (int32_t c = 0; c < kChannelCount; ++c)
            if (_channels[c].animation == node->animation)
                emptyChannel(c);
    node->animation = nullptr;
    FileSystem::getInstance().unloadFile(animationFilePath(node->name));
}

void AnimatedModel::unloadAnimation(const char* name)
{
    if (!name)
        return;
    // link points at the pointer that leads to the node, so the head and later nodes are unlinked
    // the same way. Case is ignored here, and the first match alone is removed.
    for (ListNode** link = &_list; *link; link = &(*link)->next)
        if (strcasecmp((*link)->name, name) == 0)
        {
            ListNode* node = *link;
            unloadNode(node);
            *link = node->next;
            gameDestroy(node, node->pool);
            return;
        }
}

// Searches the cameras of the files loaded so far, in load order and with exact case. Without a
// scene nothing is found.
Data::CameraInfo* AnimatedModel::findCameraInfo(const char* name) const
{
    if (!_scene || !name)
        return nullptr;
    for (const auto& camera : _cameras)
    {
        // A camera without a name is compared as an empty one.
        const char* own = camera->_name.c_str();
        if (strcmp(own ? own : "", name) == 0)
            return camera.get();
    }
    return nullptr;
}

void AnimatedModel::removeSkeletonBindings(kqSkeleton2* skeleton)
{
    for (ListNode* node = _list; node; node = node->next)
        if (node->animation && node->animation->_actorAnimation)
            node->animation->_actorAnimation->removeBindings(skeleton);
}

// ---- frame and drawing ------------------------------------------------------------------

void AnimatedModel::update()
{
    // The order matters: the controllers move first, the states then take their times, movement is
    // read at those times, and pruning comes last. Without a game time the step is 0 and the pose
    // stays.
    Data::GameTime* time = Data::GameTime::getInstance();
    updateChannels(time ? time->getGameDeltaMs() : 0, time ? time->getDeltaTime() : 0.0f);
    syncAnimationStates();
    applyMovement();
    pruneBlendedStates();
}

void AnimatedModel::draw() const
{
    if (!_root)
        return;
    // The transform gets the world matrix at draw time, so changes by setWorldMatrix and
    // applyMovement show at the next draw.
    if (_transform)
        _transform->_m = _worldMatrix;
    if (GameRenderSystem* render = GameRenderSystem::current())
        render->addToLayer(_root, _layer);
}

Math::kqMatrix44f& AnimatedModel::setWorldMatrix(const Math::kqMatrix44f& m)
{
    _worldMatrix = m;
    return _worldMatrix;
}

void AnimatedModel::setChannelOneTime()
{
    AnimationController* controller = _channels[kBaseChannel].controller;
    if (!controller)
        return;
    // 2500 ms become 2.5 s. This is also the time syncAnimationStates measures the other channels
    // against.
    _sceneTime = float(toSaturatedInt(controller->_currentTime)) / 1000.0f;
    if (_timeTransform)
    {
        // With scale 0 the time from above counts for nothing and the bias alone sets the time of
        // the scene below.
        _timeTransform->_scale = 0.0f;
        _timeTransform->_bias = _sceneTime;
    }
}

void AnimatedModel::updateChannels(int32_t dtMs, float dtSeconds)
{
    const bool slides = isSlideShowMode();
    for (int32_t c = 0; c < kChannelCount; ++c)
    {
        Channel& ch = _channels[c];
        // Hold frames are kept in slide show mode only; elsewhere they are cleared at each update.
        if (!slides)
            ch.holdFrame = -1;
        AnimationController* controller = ch.controller;
        if (!controller)
            continue;
        // Both directions advance alike, since the controller's own _reverse flag decides which
        // way the time runs. In stopped mode the time stays.
        if (ch.mode == kForward || ch.mode == kReverse)
            controller->advance(dtMs);
        else if (ch.mode == kFraction)
        {
            // The step ends exactly at the target: at 0.9 with target 1.0, speed 2 and 0.1 s, the
            // step of 0.2 is cut to reach 1.0.
            const float step = dtSeconds * ch.fractionSpeed;
            if (ch.fraction < ch.targetFraction)
                ch.fraction = std::min(ch.fraction + step, ch.targetFraction);
            else if (ch.fraction > ch.targetFraction)
                ch.fraction = std::max(ch.fraction - step, ch.targetFraction);
            // The fraction is a place in the range: 0.25 of 0 to 2000 ms is 500 ms. Doubles keep
            // the difference exact for large times.
            const double span = double(controller->_endTime) - double(controller->_startTime);
            controller->_currentTime =
                float(toSaturatedInt(double(controller->_startTime) + double(ch.fraction) * span));
        }
        // Must follow the change of the controller's time, or the scene would lag one update
        // behind.
        if (c == kBaseChannel)
            setChannelOneTime();
    }
}

void AnimatedModel::syncAnimationStates()
{
    kqAnimationCombiner2* combiner = _actor ? Anim::kqAsA<kqAnimationCombiner2>(_actor->_animationSystem) : nullptr;
    if (!combiner)
        return;
    // The actor's update (command 2) takes the walk's seconds to ms the same way.
    const int64_t t = Sg::CommonCommands::timeInMs(_sceneTime);
    for (int32_t i = 0; i < combiner->getStateCount(); ++i)
    {
        kqAnimationState2* state = combiner->getState(i);
        const int32_t c = state ? channelOf(state->_animation) : -1;
        if (c < 0 || !_channels[c].animation)
            continue; // states of other channels, or of channel numbers from data outside the nine
        const Channel& ch = _channels[c];
        // The channel's current animation follows its controller. With the scene at 2000 ms and
        // the controller at 500, the bias is -1500 and the local time 2000 - 1500 = 500.
        if (state->_animation == ch.animation->_actorAnimation)
        {
            if (ch.controller)
                state->_timeBias = saturate(int64_t(toSaturatedInt(ch.controller->_currentTime)) - t);
        }
        else
            state->_timeBias = saturate(int64_t(state->_localTime) - t);
        // A state of an older animation, still being blended over, had its bias set from its own
        // local time, so this gives the same value again and its pose stands still.
        state->_localTime = saturate(t + state->_timeBias);
    }
}

void AnimatedModel::applyMovement()
{
    for (const Channel& ch : _channels)
    {
        if (!ch.animation || !ch.controller || !ch.animation->_movementAnimation)
            continue;
        Sg::kqTransformSequence1_5* track = ch.animation->_movementAnimation->_transformSource;
        if (!track)
            continue;
        Math::kqMatrix44f m;
        m.makeIdentity();
        // Widened before the product: from 2148 ms on, the nanoseconds no longer fit 32 bits.
        const int64_t ns = int64_t(toSaturatedInt(ch.controller->_currentTime)) * 1000000;
        // The track's matrix goes onto the world matrix left by the last update or setWorldMatrix;
        // a result other than 1 leaves it unchanged.
        if (track->getMatrix(m, ns) == 1)
            _worldMatrix.preMultiply(m);
    }
}

// Removes the states a channel no longer needs: once its current animation has blend ratio 1, the
// older ones under it are hidden. With "walk" and a fully blended "run" on one channel, "walk"
// goes and "run" stays.
void AnimatedModel::pruneBlendedStates()
{
    kqAnimationCombiner2* combiner = getCombiner();
    if (!combiner)
        return;
    for (int32_t i = 0; i < combiner->getStateCount();)
    {
        kqAnimationState2* s = combiner->getState(i);
        const int32_t c = s ? channelOf(s->_animation) : -1;
        const AnimationInfo* info = c >= 0 ? _channels[c].animation.get() : nullptr;
        kqAnimation2* current = info ? info->_actorAnimation : nullptr;
        const int32_t a = current ? findAnimationState(combiner, current, 0) : -1;
        // a != i keeps the current animation's own state; a is -1 when the channel has no
        // animation in the combiner, and then nothing goes.
        if (a >= 0 && a != i && combiner->getState(a)->_currentBlendRatio >= 1.0f)
        {
            combiner->removeAnimationState(s); // the list moved up: the same place again
            continue;
        }
        ++i;
    }
}

// ---- playback ---------------------------------------------------------------------------

int32_t AnimatedModel::getBlendTime(int32_t channel) const
{
    // -1 stands for no override, so an override of 0 is possible and switches blending off.
    if (_blendTimeOverride != -1)
        return _blendTimeOverride;
    // Slide show frames change at once, without a blend.
    if (isSlideShowMode())
        return 0;
    const Data::SystemDataManager* manager = Data::SystemDataManager::get();
    const Data::SystemData* data = manager ? manager->getData() : nullptr;
    if (!data)
        return 0;
    ModeManager* modes = ModeManager::peekInstance();
    // Outside a song channel 1 alone blends, with the menu's time.
    if (!modes || !modes->isSongModeActive())
        return channel == kBaseChannel ? data->_animMenuBlendTime : 0;
    switch (channel)
    {
    case 1:
        return data->_animBaseLayerBlendTime;
    case 2:
        return data->_animFaceLayerBlendTime;
    case 3:
    case 4:
        return data->_animArmLayerBlendTime;
    case 5:
    case 6:
        return data->_animHandLayerBlendTime;
    default:
        return 0;
    }
}

// Starts the channel's animation in the actor's combiner. It does nothing without a scene, an
// actor, a skeleton or a binding of the animation to that skeleton, so a model without an actor
// can still run its controllers.
void AnimatedModel::bindChannelAnimation(int32_t c)
{
    if (c < 0 || c >= kChannelCount || !_scene || !_actor)
        return;
    AnimationInfo* info = _channels[c].animation;
    kqAnimation2* animation = info ? info->_actorAnimation : nullptr;
    kqAnimationCombiner2* combiner = getCombiner();
    if (!animation || !combiner || !combiner->_skeleton)
        return;
    Anim::kqAnimationBinding2* binding = animation->getBinding(animation->getBindingIndex(combiner->_skeleton, 0));
    if (!binding)
        return;
    Anim::kqAnimationPlayParameters p;
    p.setAnimation(animation);
    p.setBinding(binding);
    p.reflectionType = Anim::kReflectNone;
    p.animationStartTime = 0;
    if (combiner->getStateCount() > 0)
    {
        // A second state of the same animation would play it twice, so the one there is kept.
        if (findAnimationState(combiner, animation, 0) != -1)
            return; // already playing
        int32_t first = -1, count = 0;
        for (int32_t i = 0; i < combiner->getStateCount(); ++i)
            if (channelOf(combiner->getState(i)->_animation) == c)
            {
                if (first < 0)
                    first = i;
                ++count;
            }
        // A single state of the channel stays: the new animation blends in over it.
        if (count >= 2)
            combiner->removeAnimationState(combiner->getState(first));
        // The priority must be written before the state is used: channelOf reads it to find the
        // state's channel.
        animation->_priority = c;
        p.priority = c;
        if (combiner->getStateCount() > 0)
        {
            // The blend flag is the engine's blend combine mode (decision 1003).
            p.combineMode = Anim::kBlend;
            p.transitionMode = Anim::kEaseInToBlend;
            p.blendStartRatio = 0.0f;
            p.blendEndRatio = 1.0f;
            p.blendDuration = getBlendTime(c);
            // On channels 3 and 6 the animation is added to the pose below.
            p.additive = c == 3 || c == 6;
        }
        else
        {
            p.combineMode = Anim::kOverride;
            p.transitionMode = Anim::kEaseInReplaceAll;
        }
    }
    else
    {
        if (c != kBaseChannel)
            return; // the other layers wait until the base layer plays
        animation->_priority = kBaseChannel;
        p.priority = kBaseChannel;
        // Nothing plays yet, so there is nothing to blend from and the first animation takes over
        // directly.
        p.combineMode = Anim::kOverride;
        p.transitionMode = Anim::kEaseInReplaceAll;
    }
    Core::kqResult result = Core::kFailure;
    combiner->addAnimation(result, p);
}

// Sets what a channel plays. A name in the list gives that node's range; on channel 1 a name with
// an empty list loads the file itself, and a null name takes the scene's own range. When nothing
// fits, the range stays and the mode alone changes.
void AnimatedModel::play(const char* name, int32_t type, bool loop, int32_t c, int32_t hold, int32_t duration)
{
    if (!isChannel(c, "play"))
        return;
    const bool slides = isSlideShowMode();
    // In slide show mode channels 3 to 6 are left out before anything is changed.
    if (slides && c >= 3 && c <= 6)
        return;
    Channel& ch = _channels[c];
    // These two channels get no range and no animation here; the mode is stored and that is all.
    if (c == 0 || c == kBoneLockChannel)
        hold = -1;
    else
    {
        // hold is a frame at 30 per second: frame 15 is 500 ms.
        const int32_t h = saturate(int64_t(hold) * 1000 / 30);
        // A held frame counts in slide show mode alone; otherwise hold becomes -1 and the full
        // range plays.
        const bool held = slides && hold >= 0;
        if (!held)
            hold = -1;
        // The fraction channel gets its time from a fraction, so a direction has no meaning there.
        const bool reverse = type == kReverse && c != kFractionChannel;
        // Durations of 0 or less play at natural speed: a duration of 0 from data would divide by zero.
        auto speedFor = [duration](int32_t start, int32_t end) {
            // The speed that fits the range into the duration: 2000 ms in 1000 ms gives 2.0.
            return duration > 0 ? float(double(int64_t(end) - start) / double(duration)) : 1.0f;
        };
        if (c == kBaseChannel && ch.controller)
        {
            // Stopping marks the controller as done; other types clear that mark, so a finished
            // channel can run again.
            if (type == kStopped)
                ch.controller->_done = true;
            else
            {
                ch.controller->_reverse = type != kForward;
                ch.controller->_done = false;
            }
        }
        // Once a list exists it decides: a name missing from it is not looked up as a file.
        if (name && _list)
        {
            const ListNode* node = findListNode(name);
            if (!node)
                hold = -1;
            else
            {
                // When the same animation is played again it is not bound anew; the range below
                // restarts it without a new blend.
                if (node->animation && node->animation.get() != ch.animation.get())
                {
                    ch.animation = node->animation.get();
                    bindChannelAnimation(c);
                }
                // Other channels get their controller at their first play, while channel 1's comes
                // from loadAnimationList.
                if (c != kBaseChannel && !ch.controller)
                    ch.controller.adopt(AnimationController::instantiateFromPool(_scenePool));
                if (ch.controller)
                {
                    int32_t start = node->start;
                    // The range ends 1 ms before the node's end but not before its start: 0 to
                    // 1000 gives 999, and 500 to 500 stays 500.
                    int32_t end = saturate(std::max(int64_t(node->end) - 1, int64_t(node->start)));
                    if (held)
                        start = end = h;
                    ch.controller->setRange(start, end, loop, reverse, speedFor(start, end));
                }
            }
        }
        else if (name && c == kBaseChannel)
        {
            // The earlier file is unloaded before _channelOneFile takes the new path, otherwise
            // its path would be lost and the file kept.
            dropChannelAnimations();
            const std::string path = animationFilePath(name);
            AnimationInfo* info = loadAnimationInfo(path);
            if (info)
                _channelOneFile = path;
            ch.animation = info;
            if (ch.controller && info)
            {
                int32_t start = 0, end = info->getDurationMs();
                if (held)
                    start = end = h;
                ch.controller->setRange(start, end, loop, reverse, speedFor(start, end));
            }
            else
                hold = -1;
            bindChannelAnimation(c);
        }
        else if (!name && c == kBaseChannel)
        {
            dropChannelAnimations();
            if (ch.controller && _scene)
            {
                const int32_t start = nanosecondsToMs(_scene->_animationBegin);
                const int32_t end = nanosecondsToMs(_scene->_animationEnd);
                // The scene's own range loops forward whatever type and loop say.
                ch.controller->setRange(start, end, true, false, speedFor(start, end));
            }
            hold = -1;
        }
        else
            hold = -1;
    }
    // The states take the new controller times now, so a draw before the next update does not show
    // the old pose.
    syncAnimationStates();
    // The fraction channel runs in fraction mode whatever type was passed.
    ch.mode = c == kFractionChannel ? kFraction : type;
    ch.holdFrame = hold;
}

AnimationController* AnimatedModel::getChannelController(int32_t c) const
{
    return c >= 0 && c < kChannelCount ? _channels[c].controller.get() : nullptr;
}

void AnimatedModel::setChannelParameter(bool loop, int32_t c)
{
    if (AnimationController* controller = getChannelController(c))
        controller->_loop = loop;
}

// The direction comes first and the channel second. Stopping leaves range and time alone; a type
// other than kForward or kStopped runs backwards.
void AnimatedModel::setChannelDirection(int32_t type, int32_t c)
{
    AnimationController* controller = getChannelController(c);
    if (!controller)
        return;
    if (type == kStopped)
        controller->_done = true;
    else
    {
        controller->_reverse = type != kForward;
        controller->_done = false;
    }
}

void AnimatedModel::rewindFrameRange(AnimationController* controller)
{
    if (controller)
        controller->rewind();
}

void AnimatedModel::setChannelFractionTarget(float target, float speed, int32_t c)
{
    if (!isChannel(c, "setChannelFractionTarget"))
        return;
    // The fraction itself does not jump: updateChannels moves it by speed per second, so from 0 to
    // 1.0 at speed 0.5 takes two seconds.
    _channels[c].targetFraction = target;
    _channels[c].fractionSpeed = speed;
}

bool AnimatedModel::isChannelDone(int32_t c) const
{
    // A channel without a controller is not done here, although getChannelState reports it as
    // finished.
    const AnimationController* controller = getChannelController(c);
    return controller && controller->_done;
}

bool AnimatedModel::isChannelLooping(int32_t c) const
{
    const AnimationController* controller = getChannelController(c);
    return controller && controller->_loop;
}

int32_t AnimatedModel::getChannelState(int32_t c) const
{
    const AnimationController* controller = getChannelController(c);
    // 2 is finished or without a controller, 1 runs backwards, 0 runs forwards.
    return !controller || controller->_done ? 2 : (controller->_reverse ? 1 : 0);
}

void AnimatedModel::removeStatesOfChannel(int32_t c)
{
    kqAnimationCombiner2* combiner = getCombiner();
    if (!combiner)
        return;
    // Goes from the end, since a removal moves up the states behind it and a forward walk would
    // skip one.
    for (int32_t i = combiner->getStateCount() - 1; i >= 0; --i)
        if (channelOf(combiner->getState(i)->_animation) == c)
            combiner->removeAnimationState(combiner->getState(i));
}

// Takes the channel number unchecked, so callers pass one of the nine. The controller stays,
// marked as done, for the next play.
void AnimatedModel::emptyChannel(int32_t c)
{
    removeStatesOfChannel(c);
    Channel& ch = _channels[c];
    if (ch.controller)
    {
        ch.controller->_done = true;
        ch.holdFrame = -1;
    }
    ch.animation = nullptr;
}

void AnimatedModel::removeChannelStates(int32_t c)
{
    if (_actor && isChannel(c, "removeChannelStates"))
        emptyChannel(c);
}

// Keeps the channel's newest state and removes the older ones: with its states at 0, 2 and 4, it
// removes 2 and then 0.
void AnimatedModel::pruneChannelStates(int32_t c)
{
    kqAnimationCombiner2* combiner = getCombiner();
    if (!combiner || !isChannel(c, "pruneChannelStates"))
        return;
    int32_t last = -1;
    for (int32_t i = 0; i < combiner->getStateCount(); ++i)
        if (channelOf(combiner->getState(i)->_animation) == c)
            last = i;
    for (int32_t i = last - 1; i >= 0; --i)
        if (channelOf(combiner->getState(i)->_animation) == c)
            combiner->removeAnimationState(combiner->getState(i));
}

// Jumps to the end of playback: the range's end going forwards, its start going backwards. Stopped
// and fraction channels keep their time.
void AnimatedModel::finishAllChannels()
{
    for (int32_t c = 0; c < kChannelCount; ++c)
    {
        Channel& ch = _channels[c];
        if (!ch.controller)
            continue;
        if (ch.mode == kReverse)
            ch.controller->_currentTime = float(ch.controller->_startTime);
        else if (ch.mode == kForward)
            ch.controller->_currentTime = float(ch.controller->_endTime);
        // The scene time must be set before syncAnimationStates below, which measures the states
        // against it.
        if (c == kBaseChannel)
            setChannelOneTime();
    }
    if (!_actor)
        return;
    syncAnimationStates();
    // The system is updated here so that the bones have their final pose at once and not after the
    // next frame.
    if (_actor->_animationSystem)
        _actor->_animationSystem->update(Sg::CommonCommands::timeInMs(_sceneTime));
}

// ---- the bone lock ----------------------------------------------------------------------

bool AnimatedModel::addLockAnimation(int32_t bone, kqAnimation2* animation)
{
    kqAnimationCombiner2* combiner = getCombiner();
    kqSkeleton2* skeleton = combiner ? combiner->_skeleton : nullptr;
    if (!skeleton || !animation)
        return false;
    Anim::kqSkeletonBone* b = skeleton->getBone(bone);
    // unlockBone writes this index back. The bone index is not checked here; lockBone and
    // relockBone let no index below 1 through.
    _savedParentIndex = b->_parentIndex;
    b->_parentIndex = 0; // the bone now hangs from the root
    Anim::kqAnimationPlayParameters p;
    p.setAnimation(animation);
    p.setBinding(animation->getBinding(animation->getBindingIndex(skeleton, 0)));
    // Override without a transition: the lock takes effect at once, and its priority lets
    // removeStatesOfChannel find it again.
    p.combineMode = Anim::kOverride;
    p.transitionMode = Anim::kNone;
    p.priority = kBoneLockChannel;
    Core::kqResult result = Core::kFailure;
    combiner->addAnimation(result, p);
    return true;
}

// Fixes one bone in place, with the given animation or, for null, with one built from the bone's
// present matrix. Locking the same bone again renews the lock; while another bone is locked the
// answer is false.
bool AnimatedModel::lockBone(const char* bone, kqAnimation2* animation)
{
    if (!_actor || !bone)
        return false;
    if (hasLockedBone() && strcmp(_lockedBone.c_str(), bone) == 0)
        unlockBone(bone);
    if (hasLockedBone())
        return false;
    kqAnimationCombiner2* combiner = getCombiner();
    kqSkeleton2* skeleton = combiner ? combiner->_skeleton : nullptr;
    if (!skeleton)
        return false;
    const int32_t b = skeleton->findBone(bone);
    // Index -1 would address no bone; the root hanging from the root would be its own parent.
    if (b <= 0)
    {
        VQ_ERROR(kArea, "lockBone: '%s' %s: nothing is locked", bone,
                 b < 0 ? "is not a bone of the skeleton" : "is the root bone");
        return false;
    }
    // Keeps an animation built below alive until the combiner has been given it.
    Core::kqSmartPointer<kqAnimation2> hold = animation;
    if (!animation)
    {
        // The matrix array can be shorter than the skeleton, so the index is checked before it is
        // read.
        if (b >= combiner->getBoneMatrixCount())
            return false;
        const Math::kqMatrix44f& m = combiner->getBoneMatrices()[b];
        Math::kqQuaternionf q;
        q.setFromMatrix(m);
        Math::kqVec3f v;
        m.getTranslation(v);
        Sg::kqTransformSequence2* sequence = Sg::kqTransformSequence2::instantiateFromPool(_scenePool);
        auto* generic = Anim::kqAnimation2Generic::instantiateFromPool(_scenePool);
        if (!sequence || !generic || !generic->_transformSourceList)
        {
            Core::kqReleaseObject(sequence);
            Core::kqReleaseObject(generic);
            return false;
        }
        hold.adopt(generic);
        sequence->_name = bone;
        sequence->setSupportedTransforms(3);
        // Two equal keys at times 0 and 1 make a track that gives the same pose at either end.
        for (int32_t key = 0; key < 2; ++key)
        {
            if (sequence->_timeList)
                sequence->_timeList->append(key);
            if (sequence->_translationList)
                sequence->_translationList->append(v);
            if (sequence->_quaternionList)
                sequence->_quaternionList->append(q);
        }
        sequence->_duration = 1;
        generic->_transformSourceList->append(sequence);
        sequence->release();
        generic->_name = bone;
        // Marks the animation as the lock's, which is how findBoneLockAnimation and unlockBone
        // recognise its state.
        generic->_priority = kBoneLockChannel;
    }
    if (!addLockAnimation(b, hold))
        return false;
    // The name is stored after success, so a failed attempt leaves the model without a lock.
    _lockedBone = bone;
    return true;
}

// Acts for the bone that is locked and ignores other names, so a caller cannot end a lock on a
// different bone by mistake.
void AnimatedModel::unlockBone(const char* bone)
{
    if (!_actor || !bone || !hasLockedBone() || strcmp(_lockedBone.c_str(), bone) != 0)
        return;
    removeStatesOfChannel(kBoneLockChannel);
    if (kqSkeleton2* skeleton = getSkeleton())
    {
        const int32_t b = skeleton->findBone(bone);
        // If the skeleton no longer has the bone, or it is the root, no parent is written.
        if (b > 0)
            skeleton->getBone(b)->_parentIndex = _savedParentIndex;
    }
    _lockedBone = Core::kqStringRef();
}

kqAnimation2* AnimatedModel::findBoneLockAnimation() const
{
    kqAnimationCombiner2* combiner = getCombiner();
    // The combiner is tested in the loop condition, so without one the search ends at once with
    // null.
    for (int32_t i = 0; combiner && i < combiner->getStateCount(); ++i)
        if (channelOf(combiner->getState(i)->_animation) == kBoneLockChannel)
            return combiner->getState(i)->_animation;
    return nullptr;
}

// Puts the remembered lock onto the skeleton the actor has now, looking the bone up by name again
// because its index may differ. It builds no animation: null gives false.
bool AnimatedModel::relockBone(kqAnimation2* animation)
{
    if (!hasLockedBone())
        return false;
    kqSkeleton2* skeleton = getSkeleton();
    const int32_t b = skeleton ? skeleton->findBone(_lockedBone.c_str()) : -1;
    if (b <= 0)
    {
        VQ_ERROR(kArea, "relockBone: '%s' %s: the lock is dropped", _lockedBone.c_str(),
                 b < 0 ? "is not a bone of the skeleton" : "is the root bone");
        // The bone cannot be held on this skeleton, so state and name both go and a later lockBone
        // starts afresh.
        removeStatesOfChannel(kBoneLockChannel);
        _lockedBone = Core::kqStringRef();
        return false;
    }
    return addLockAnimation(b, animation);
}

// ---- actor files ------------------------------------------------------------------------

kqActor2* loadActorFile(const char* path)
{
    if (!path || !isSafeName(path) || !FileSystem::getInstance().fileExists(path))
        return nullptr;
    Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(path, nullptr, FileSystem::kPlain);
    if (!d)
        return nullptr;
    auto* scene = static_cast<Sg::kqSceneInfo*>(d->getObjectOfType(Sg::kqSceneInfo::getClassMetaSafe(), 0));
    // The actor must be the root of the scene graph; it is not searched for deeper down, as load
    // does.
    kqActor2* actor = scene ? Anim::kqAsA<kqActor2>(scene->_sceneGraph) : nullptr;
    // The file is not unloaded here, so the returned actor stays valid; it belongs to the file and
    // not to the caller.
    d->release();
    return actor;
}

// Rewrites the blend matrix indices in the source's graph to the target's numbering, matching
// bones by name. The change is made in place, so a second run on the same source would translate
// indices already translated.
void retargetBlendMatrices(kqActor2* target, kqActor2* source)
{
    auto skeletonOf = [](kqActor2* actor) -> kqSkeleton2* {
        return actor && actor->_animationSystem ? actor->_animationSystem->_skeleton : nullptr;
    };
    kqSkeleton2* from = skeletonOf(source);
    kqSkeleton2* to = skeletonOf(target);
    if (!from || !to)
        return;
    std::unordered_map<int32_t, int32_t> map;
    for (int32_t i = 0; i < from->getBoneCount(); ++i)
    {
        const Anim::kqSkeletonBone* bone = from->getBone(i);
        // -1 marks a bone without a blend matrix, so there is no index to translate.
        if (!bone || bone->_blendMatrixIndex == -1)
            continue;
        const int32_t t = to->findBone(bone->_name.c_str());
        // If a bone has index 4 in the source and 9 in the target, the pair 4 to 9 is stored;
        // bones unknown to the target get no pair.
        if (t >= 0)
            map.emplace(bone->_blendMatrixIndex, to->getBone(t)->_blendMatrixIndex);
    }
    std::vector<Sg::kqNode*> stack{source};
    for (int32_t visits = 0; !stack.empty() && visits < kMaxActorSearchVisits; ++visits)
    {
        Sg::kqNode* node = stack.back();
        stack.pop_back();
        if (auto* select = Anim::kqAsA<Sg::kqBlendMatrixSelect>(node); select && select->_blendMatrixIndices)
            for (int32_t k = 0; k < select->_blendMatrixIndices->getCount(); ++k)
            {
                int32_t& index = (*select->_blendMatrixIndices)[k];
                auto found = map.find(index);
                // An index without a pair becomes -1, so it cannot point at some other bone's
                // matrix in the target.
                index = found == map.end() ? -1 : found->second;
            }
        if (auto* group = Anim::kqAsA<Sg::kqGroup>(node))
            for (int32_t k = 0; k < group->getChildCount(); ++k)
                if (Sg::kqNode* child = group->getChild(k))
                    stack.push_back(child);
    }
}

} // namespace Vyx::Game
