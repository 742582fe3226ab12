#pragma once
// Animation systems: they pose a skeleton each frame into bone matrices (model space) and
// blend (skinning) matrices. The combiner plays any number of animation states at once, each
// contributing one pooled bone element per bound bone, and blends them per bone by priority;
// the external combiner takes local matrices its user writes.
#include <climits>

#include "engine/anim/animation/kqAnimation2.h"
#include "engine/anim/animation/kqAnimationBinding2.h"
#include "engine/anim/animation/kqAnimationState2.h"
#include "engine/anim/animation/kqBoneElement.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/core/containers/kqDataList.h"

namespace Vyx::Anim
{

class kqAnimationSystem2 : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqAnimationSystem2, kqNamedObject)
public:
    static constexpr int32_t kNotComputed = INT_MIN;

    kqSkeleton2* _skeleton;
    Core::kqMemoryRefValue _concatenatedBoneMatrixArray;  // kqMatrix44f per bone, model space
    Core::kqMemoryRefValue _concatenatedBlendMatrixArray; // kqMatrix44f per inverse joint
    int32_t _matrixArrayTime;                             // ms of the last update, kNotComputed

    // Sizes both arrays for the skeleton and fills them with identity.
    virtual void setSkeleton(kqSkeleton2* skeleton);
    virtual bool hasSkeleton() const { return _skeleton != nullptr; }
    // Nothing in the base class (it is abstract: never made).
    virtual void update(int32_t timeMs) { KQ_UNUSED(timeMs); }

    // The bind pose's local matrix into the local array for one bone; 0 or below: every
    // bone from 1 on.
    void setBindPose(int32_t bone);

    int32_t getBoneMatrixCount() const { return int32_t(_concatenatedBoneMatrixArray._size / sizeof(kqMatrix44f)); }
    int32_t getBlendMatrixCount() const { return int32_t(_concatenatedBlendMatrixArray._size / sizeof(kqMatrix44f)); }
    kqMatrix44f* getBoneMatrices() const { return static_cast<kqMatrix44f*>(_concatenatedBoneMatrixArray._block); }
    kqMatrix44f* getBlendMatrices() const { return static_cast<kqMatrix44f*>(_concatenatedBlendMatrixArray._block); }
    // Where local matrices are written: the unconcatenated array when the system has one,
    // else the bone matrices (concatenated in place).
    virtual kqMatrix44f* getLocalMatrices() const { return getBoneMatrices(); }

protected:
    // C[i] = L[i] x C[parent] from bone 1 (bone 0 is the root: it is neither read nor
    // inherited), blend matrices from the inverse joints in bone order.
    void concatenate();
};
KQ_DECLARE_OBJECT_LIST(kqAnimationSystem2List, kqAnimationSystem2)

// What a caller fills to start an animation (kqAnimationCombiner2::addAnimation). Holds a
// reference to the animation and to the binding while it lives.
struct kqAnimationPlayParameters
{
    kqAnimationPlayParameters() = default;
    kqAnimationPlayParameters(const kqAnimationPlayParameters&) = delete;
    kqAnimationPlayParameters& operator=(const kqAnimationPlayParameters&) = delete;
    ~kqAnimationPlayParameters();
    void setAnimation(kqAnimation2* a);
    void setBinding(kqAnimationBinding2* b);

    kqAnimation2* animation = nullptr;
    int32_t combineMode = kBlend;
    int32_t transitionMode = kEaseInReplaceAll;
    int32_t status = kPlaying;
    int32_t priority = -1;                   // 0 or below: the animation's own
    kqAnimationBinding2* binding = nullptr;  // null: looked up or made for the skeleton
    int32_t reflectionType = kReflectNone;
    float blendStartRatio = -1.0f;
    float blendEndRatio = -1.0f;             // both -1: no explicit blend
    int32_t blendDuration = 0;
    int32_t animationStartTime = 0;
    bool additive = false;
};

class kqAnimationCombiner2 : public kqAnimationSystem2
{
    KQ_DECLARE_CLASS(kqAnimationCombiner2, kqAnimationSystem2)
public:
    kqBoneElementListList* _boneElementListList; // per bone, its elements by ascending priority
    Core::kqIntList* _boneElementBaseList;       // per bone, the lowest element shown
    kqAnimationState2List* _animationStateList;  // active states in the order they came
    Core::kqMemoryRefValue _unconcatenatedMatrixArray; // kqMatrix44f per bone, local

    // Starts an animation; kFailure (nothing changed) when it cannot be bound, the binding
    // does not fit the skeleton, or a pool has nothing left.
    void addAnimation(Core::kqResult& out, const kqAnimationPlayParameters& p);
    void removeAnimationState(kqAnimationState2* state);
    void removeAnimation(const kqAnimation2* animation);
    void removeAllAnimationStates();
    // The animation's effective weight at a bone, from the top of the bone's list down.
    float getBoneBlendWeight(const kqAnimation2* animation, int32_t bone) const;
    // The state a transition of the given state's animation can begin from, or null.
    kqAnimationState2* findTransitionBase(const kqAnimationState2* state, kqAnimationTransition** transition = nullptr) const;

    void setSkeleton(kqSkeleton2* skeleton) override;
    void update(int32_t timeMs) override;
    kqMatrix44f* getLocalMatrices() const override;

    int32_t getStateCount() const { return _animationStateList ? _animationStateList->size() : 0; }
    kqAnimationState2* getState(int32_t i) const { return (*_animationStateList)[i]; }
    int32_t getBoneListCount() const { return _boneElementListList ? _boneElementListList->size() : 0; }

    void userInstantiate(bool fromFile) override;
    void userRelease() override;

private:
    void insertElement(int32_t bone, kqBoneElement* element);
    void recomputeBase(int32_t bone);
    void recomputeAllBases();
    bool advance(kqAnimationState2* state, int32_t t);
    void startState(kqAnimationState2* state, int32_t t, bool& skipRest);
    void beginTransition(kqAnimationState2* n, kqAnimationState2* base, kqAnimationTransition* tr, int32_t t);
    void completeReplaceAll(kqAnimationState2* n);
    void evaluateSingle();
    void evaluateBlended();
    void dropElementsOf(kqAnimationState2* state);
    bool sizeLocalArray(int32_t bones);
    // The owned lists made where a file named none; false (reported) when they cannot be.
    bool ensureLists();
    // Every list, state and element present, the elements' states among the combiner's.
    bool isWellFormed() const;
    // Gives back whatever the lists and the state list hold, null entries too.
    void dropEverything();
};
KQ_DECLARE_OBJECT_LIST(kqAnimationCombiner2List, kqAnimationCombiner2)

class kqExternalAnimationCombiner : public kqAnimationSystem2
{
    KQ_DECLARE_CLASS(kqExternalAnimationCombiner, kqAnimationSystem2)
public:
    Core::kqMemoryRefValue _unconcatenatedMatrixArray; // kqMatrix44f per bone, written by its user

    void setSkeleton(kqSkeleton2* skeleton) override;
    // Concatenates from bone 0 (a bone with a negative parent takes its local matrix); the
    // time is not used.
    void update(int32_t timeMs) override;
    kqMatrix44f* getLocalMatrices() const override;
    // The bind pose: per bone the inverse of its inverse joint (identity when unskinned) with
    // the bone's translation.
    void setDefaultPose();
};
KQ_DECLARE_OBJECT_LIST(kqExternalAnimationCombinerList, kqExternalAnimationCombiner)

// The animation systems of an object file.
class kqAnimationSystem2Info : public Core::kqInfo
{
    KQ_DECLARE_CLASS(kqAnimationSystem2Info, kqInfo)
public:
    kqAnimationSystem2List* _animationSystemList;
};
KQ_DECLARE_OBJECT_LIST(kqAnimationSystem2InfoList, kqAnimationSystem2Info)

} // namespace Vyx::Anim
