#pragma once
// Animated models: one loaded 3D scene under a small graph of its own (an optional attribute
// set, a time transform, a transform), the actor found in it and nine animation channels,
// each timed by an AnimationController. Animations come from animation files
// ("Animations/<name>.kqz") or from a text list of frame ranges beside the model. Each frame
// the channels advance, channel 1 drives the scene's own timeline, and the channel times are
// handed to the actor's animation states; the model draws its graph into one render layer.
//
// Channels: 0 spare, 1 base layer, 2 face, 3 and 4 arms (3 driven by a fraction, additive),
// 5 and 6 hands (6 additive), 7 spare, 8 bone lock. A skeletal animation's _priority is the
// channel it plays on; channel numbers from data outside 0-8 do nothing. Game thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object/kqObject.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/math/linear/kqMatrix44.h"
#include "game/core/GameAlloc.h"
#include "game/core/Object.h"
#include "game/data/AnimationData.h"

namespace Vyx::Anim
{
class kqActor2;
class kqAnimation2;
class kqAnimationCombiner2;
class kqSkeleton2;
} // namespace Vyx::Anim

namespace Vyx::Sg
{
class kqAttrSet;
class kqNode;
class kqSceneInfo;
class kqTimeTransform;
class kqTransform;
} // namespace Vyx::Sg

namespace Vyx::Game
{

namespace Data
{
class Avatar;
class CameraInfo;
class CarConfiguration;
} // namespace Data

class AnimatedModel : public Object
{
public:
    static constexpr int32_t kChannelCount = 9;
    static constexpr int32_t kBaseChannel = 1;
    static constexpr int32_t kFractionChannel = 3;
    static constexpr int32_t kBoneLockChannel = 8;
    static constexpr int32_t kNameCapacity = 256; // a list name keeps at most 255 characters

    enum ChannelMode : int32_t
    {
        kForward = 0,
        kReverse = 1,
        kStopped = 2,
        kFraction = 3,
    };

    struct Channel
    {
        Core::kqSmartPointer<Data::AnimationInfo> animation; // null: the scene's own timeline
        Core::kqSmartPointer<Data::AnimationController> controller;
        int32_t mode = kForward;
        float fraction = 0.0f;
        float targetFraction = 0.0f;
        float fractionSpeed = 0.0f; // fraction units per second
        int32_t holdFrame = -1;     // held in slide-show mode; -1 for none
    };

    // One named animation: a frame range of the scene's timeline, or an animation file's info.
    struct ListNode
    {
        char name[kNameCapacity];
        int32_t start; // ms
        int32_t end;   // ms
        Core::kqSmartPointer<Data::AnimationInfo> animation;
        ListNode* next;
        GamePool* pool; // the pool the node came from, which it goes back to
    };

    // What the gameplay code builds a model from.
    struct ModelInfo
    {
        std::string modelPath;
        bool alternative = false;
        std::string listName; // empty: the model path
        int32_t value = 0;
        uint8_t flags[3] = {0, 0, 0}; // [1] a lit attribute set, [2] an unlit one
    };

    // Adds the render system's lighting attributes to a model's attribute set.
    using LightingAttrsHook = void (*)(Sg::kqAttrSet* set, bool lit);

    explicit AnimatedModel(GamePool* pool);
    ~AnimatedModel() override;
    AnimatedModel(const AnimatedModel&) = delete;
    AnimatedModel& operator=(const AnimatedModel&) = delete;

    // ---- creation and loading ------------------------------------------------------------
    // A model in the gameplay pool with its scene, list and channel 1 looping the scene's own
    // timeline; give it back with destroy. Null when it cannot be made.
    static AnimatedModel* createFromInfo(const ModelInfo& info);
    static void destroy(AnimatedModel* model);
    // Once, after the file system is mounted: registers the heap pool's class and switches the
    // Core's on-demand class registration off; binds the camera set's model to this class.
    static void startUp();
    // The classes model, camera-set and movement files hold (startUp's registration): the data
    // check reads those files with them.
    static void registerModelClasses();
    // Process-wide; null: the attribute set gets only its lighting state.
    static void setLightingAttrsHook(LightingAttrsHook hook);

    // A null path does nothing more than clear (with replace). A missing file is still
    // recorded: no scene, no actor.
    void load(const char* path, bool replace);
    void reload(const char* path);
    // Drops the list and every channel animation, makes sure channel 1 has a controller and
    // reads the text list (the name with ".kqz" made ".txt") when the name is not empty.
    void loadAnimationList(const char* name);
    // A kqAttrSet above the time transform as the new root with the lighting attributes (and
    // a lighting state when lit); the blend form puts a blend state above the current root.
    void addAttrSet(bool lit);
    void addBlendAttrSet();
    void loadAnimation(const char* name, GamePool* pool);
    void addModelAnimation(const Data::ModelAnimation& animation, GamePool* pool);
    bool hasAnimation(const char* name) const;
    void unloadAnimation(const char* name);
    Data::CameraInfo* findCameraInfo(const char* name) const;
    static float getCameraFieldOfView() { return 90.0f; }
    void removeSkeletonBindings(Anim::kqSkeleton2* skeleton);

    // ---- frame and drawing ---------------------------------------------------------------
    // Channels by the game clock's frame time, then the actor's states, root motion and the
    // clean-up of superseded states.
    void update() override;
    void draw() const override;
    void setLayer(int32_t layer) { _layer = layer; }
    int32_t getLayer() const { return _layer; }
    Math::kqMatrix44f& getWorldMatrix() { return _worldMatrix; }
    // Copies the 16 floats in order; answers the world matrix.
    Math::kqMatrix44f& setWorldMatrix(const Math::kqMatrix44f& m);
    void emptyHook(int32_t) {}
    void emptyHook(int32_t, int32_t) {}

    // ---- playback ------------------------------------------------------------------------
    // type 0 forward, 1 reverse, 2 stopped, 3 fraction; hold frame -1 for none; duration in ms,
    // -1 (or any duration of 0 or less) for natural speed.
    void play(const char* name, int32_t type, bool loop, int32_t channel, int32_t holdFrame, int32_t duration);
    Data::AnimationController* getChannelController(int32_t channel) const;
    void setChannelParameter(bool loop, int32_t channel);
    void setChannelDirection(int32_t type, int32_t channel);
    static void rewindFrameRange(Data::AnimationController* controller);
    void setChannelFractionTarget(float target, float speed, int32_t channel);
    void setChannelTarget(float target, float speed, int32_t channel) { setChannelFractionTarget(target, speed, channel); }
    bool isChannelDone(int32_t channel) const;
    bool isChannelLooping(int32_t channel) const;
    // 2 without a controller or when done, else the controller's direction (0 or 1).
    int32_t getChannelState(int32_t channel) const;
    void removeChannelStates(int32_t channel);
    void pruneChannelStates(int32_t channel);
    void finishAllChannels();
    void setBlendTimeOverride(int32_t ms) { _blendTimeOverride = ms; }
    int32_t getBlendTime(int32_t channel) const;
    // Takes the bone out of its parent's motion and holds it by an animation on channel 8 (its
    // current pose when none is given). False, with nothing locked, without an actor, while
    // another bone is locked, or for a bone the skeleton lacks or the root (reported).
    bool lockBone(const char* bone, Anim::kqAnimation2* animation);
    void unlockBone(const char* bone);
    Anim::kqAnimation2* findBoneLockAnimation() const;
    // The locked bone again with another animation; a bone gone from the skeleton (or become
    // the root) drops the lock instead (reported).
    bool relockBone(Anim::kqAnimation2* animation);

    // The update's steps.
    void updateChannels(int32_t dtMs, float dtSeconds);
    void syncAnimationStates();
    void applyMovement();
    void applyRootTransforms() { applyMovement(); }
    void pruneBlendedStates();
    void bindChannelAnimation(int32_t channel);

    // ---- state ---------------------------------------------------------------------------
    const Channel* getChannel(int32_t channel) const;
    Sg::kqSceneInfo* getScene() const { return _scene; }
    Anim::kqActor2* getActor() const { return _actor; }
    Anim::kqAnimationCombiner2* getCombiner() const;
    Sg::kqNode* getRoot() const { return _root; }
    Sg::kqTimeTransform* getTimeTransform() const { return _timeTransform; }
    Sg::kqTransform* getTransform() const { return _transform; }
    Sg::kqAttrSet* getAttrSet() const { return _attrSet; }
    const ListNode* getAnimationList() const { return _list; }
    const ListNode* findListNode(const char* name) const;
    float getSceneTime() const { return _sceneTime; }
    const char* getLockedBone() const { return _lockedBone.c_str(); }
    bool hasLockedBone() const { return !_lockedBone.isNull(); }
    int32_t getSavedParentIndex() const { return _savedParentIndex; }
    const std::vector<Core::kqSmartPointer<Data::CameraInfo>>& getCameras() const { return _cameras; }
    const std::vector<std::string>& getLoadedFiles() const { return _loadedFiles; }
    const std::string& getChannelOneFile() const { return _channelOneFile; }

    // Frames at 30 per second to ms (64 bits, saturated to the int range).
    static int32_t framesToMs(int64_t frame);

private:
    bool isChannel(int32_t channel, const char* operation) const;
    void clearScene();
    // The scene of a car configuration: the avatar of its name, scaled, under a vertex-blend
    // state; this model shows the avatar from then on. Null without the avatar.
    Sg::kqSceneInfo* buildAvatarScene(const Data::CarConfiguration* car);
    void dropAnimationList();
    void dropChannelAnimations();
    void unloadNode(ListNode* node);
    ListNode* makeNode(const char* name, int32_t start, int32_t end, Data::AnimationInfo* animation);
    void readTextList(const char* name);
    void setChannelOneTime();
    // The set becomes the root, holding child.
    void placeAttrSetAbove(Sg::kqAttrSet* set, Sg::kqNode* child);
    void emptyChannel(int32_t channel);
    void removeStatesOfChannel(int32_t channel);
    Anim::kqSkeleton2* getSkeleton() const;
    bool addLockAnimation(int32_t bone, Anim::kqAnimation2* animation);

    Core::kqSmartPointer<Sg::kqSceneInfo> _scene;
    Channel _channels[kChannelCount];
    Core::kqSmartPointer<Sg::kqNode> _root;
    Core::kqSmartPointer<Sg::kqTransform> _attachPoint;
    Core::kqSmartPointer<Sg::kqTimeTransform> _timeTransform;
    Core::kqSmartPointer<Sg::kqTransform> _transform;
    Core::kqSmartPointer<Sg::kqAttrSet> _attrSet;
    Core::kqSmartPointer<Anim::kqActor2> _actor;
    std::vector<Core::kqSmartPointer<Data::CameraInfo>> _cameras;
    GamePool* _scenePool;
    GamePool* _listPool;
    std::vector<std::string> _loadedFiles;
    std::string _channelOneFile; // "Animations/<name>.kqz" loaded by play on channel 1, or empty
    Math::kqMatrix44f _worldMatrix;
    int32_t _layer = 1;
    ListNode* _list = nullptr;
    float _sceneTime = 0.0f;
    int32_t _blendTimeOverride = -1;
    Core::kqStringRef _lockedBone;
    int32_t _savedParentIndex = -1;
    Core::kqSmartPointer<Data::Avatar> _avatar; // the avatar a car configuration named
};

// ---- actor files ------------------------------------------------------------------------
// The first scene info's graph of an object file when it is an actor; null otherwise. The
// file stays loaded (the directory holds the actor) until the caller unloads it.
Anim::kqActor2* loadActorFile(const char* path);
// Every blend-matrix selection below the source renumbered to the target's bones of the same
// names (-1 when unmapped).
void retargetBlendMatrices(Anim::kqActor2* target, Anim::kqActor2* source);
// The first state at or after first whose animation is the animation, -1 when none.
int32_t findAnimationState(const Anim::kqAnimationCombiner2* combiner, const Anim::kqAnimation2* animation,
                           int32_t first);

} // namespace Vyx::Game
