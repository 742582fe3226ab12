#pragma once
// Bone elements: one per bound bone of a playing state; each frame an element computes its
// bone's rotation and translation from the state's animation at the state's position.
#include "engine/anim/animation/kqAnimationEnums.h"
#include "engine/anim/ombrel/PgOmbrelDecoder.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/math/linear/kqVector.h"
#include "engine/math/quaternion/kqQuaternion.h"

namespace Vyx::Sg
{
class kqTransformSource2;
}

namespace Vyx::Anim
{

class kqAnimationState2;
class kqAnimationBinding2;

class kqBoneElement : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqBoneElement, kqObject)
public:
    kqAnimationState2* _animationState;
    Math::kqQuaternionf _quaternion; // default (0, 0, 0, 1)
    Math::kqVec3f _translation;
    int32_t _priority;
    ReflectionType _reflectionType;

    // Common part: the bone's reflection code, the state, the priority, the bind
    // translation (zero and identity for an additive state).
    virtual void setup(kqAnimationState2* state, int32_t bone, kqAnimationBinding2* binding, int32_t priority);
    virtual void evaluate() {}
    // Releases the state; identity rotation, zero translation, no reflection; keeps _priority.
    virtual void resetBoneElement();

    // Resets, then back to the pool of its exact class; false when that pool does not own it.
    bool returnToPool();

protected:
    void reflect();
};
KQ_DECLARE_OBJECT_LIST(kqBoneElementList, kqBoneElement)
KQ_DECLARE_OBJECT_LIST(kqBoneElementListList, kqBoneElementList)

// The bind pose's rotation (or the identity for an additive state); never changes.
class kqBoneElementConstant : public kqBoneElement
{
    KQ_DECLARE_CLASS(kqBoneElementConstant, kqBoneElement)
public:
    void setup(kqAnimationState2* state, int32_t bone, kqAnimationBinding2* binding, int32_t priority) override;
};

class kqBoneElementGeneric : public kqBoneElement
{
    KQ_DECLARE_CLASS(kqBoneElementGeneric, kqBoneElement)
public:
    Sg::kqTransformSource2* _transformSource;
    bool _useTranslation;
    int32_t _context; // key hint, default 1

    void setup(kqAnimationState2* state, int32_t bone, kqAnimationBinding2* binding, int32_t priority) override;
    // The source at the state's local time.
    void evaluate() override;
    void resetBoneElement() override;
};

class kqBoneElementKeyframed : public kqBoneElementGeneric
{
    KQ_DECLARE_CLASS(kqBoneElementKeyframed, kqBoneElementGeneric)
public:
    // The source at the keyframed state's key interval.
    void evaluate() override;
};

class kqBoneElementOmbrel : public kqBoneElement
{
    KQ_DECLARE_CLASS(kqBoneElementOmbrel, kqBoneElement)
public:
    PgAnimationContext* _context; // the state's; never read from files
    int32_t _boneId;              // track, default -1

    void setup(kqAnimationState2* state, int32_t bone, kqAnimationBinding2* binding, int32_t priority) override;
    void resetBoneElement() override;
    void finishRead() override;

protected:
    // The two keys of the track; false (nothing to do) without a context, with a track
    // outside the stream's bones, or while the context's keys mean nothing.
    bool keys(const OmbrelKey*& older, const OmbrelKey*& newer, float& t) const;
};

class kqBoneElementRotEn : public kqBoneElementOmbrel
{
    KQ_DECLARE_CLASS(kqBoneElementRotEn, kqBoneElementOmbrel)
public:
    void evaluate() override;
};

class kqBoneElementRotTxEn : public kqBoneElementOmbrel
{
    KQ_DECLARE_CLASS(kqBoneElementRotTxEn, kqBoneElementOmbrel)
public:
    void evaluate() override;
};

} // namespace Vyx::Anim
