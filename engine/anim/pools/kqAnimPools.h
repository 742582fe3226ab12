#pragma once
// The animation library's object pools: three of states, five of bone elements, each one
// process-wide instance made at start-up from the engine configuration. A fixed pool that is
// full answers null; callers give back what they took and fail.
#include "engine/anim/animation/kqAnimationState2.h"
#include "engine/anim/animation/kqBoneElement.h"
#include "engine/attrs/core/kqAttrPool.h"

namespace Vyx::Core
{
class kqRegistry;
}

namespace Vyx::Anim
{

#define KQ_ANIM_OBJECT_POOL(X, T)                                                                            \
    class X : public Attrs::kqTObjectPool<T>                                                                 \
    {                                                                                                        \
        KQ_DECLARE_CLASS_OVER(X, Attrs::kqTObjectPool<T>, Core::kqPool)                                      \
        X() = default;                                                                                       \
    };
KQ_ANIM_OBJECT_POOL(kqAnimationState2Pool, kqAnimationState2)
KQ_ANIM_OBJECT_POOL(kqAnimationState2KeyframedPool, kqAnimationState2Keyframed)
KQ_ANIM_OBJECT_POOL(kqAnimationState2OmbrelPool, kqAnimationState2Ombrel)
KQ_ANIM_OBJECT_POOL(kqBoneElementGenericPool, kqBoneElementGeneric)
KQ_ANIM_OBJECT_POOL(kqBoneElementKeyframedPool, kqBoneElementKeyframed)
KQ_ANIM_OBJECT_POOL(kqBoneElementRotEnPool, kqBoneElementRotEn)
KQ_ANIM_OBJECT_POOL(kqBoneElementRotTxEnPool, kqBoneElementRotTxEn)
KQ_ANIM_OBJECT_POOL(kqBoneElementConstantPool, kqBoneElementConstant)
#undef KQ_ANIM_OBJECT_POOL

struct kqAnimPools
{
    // Makes the eight pools in the Static memory pool from the registry's section Anim
    // (capacities, "boneElementPoolsFixed") and reads the store setting. A second call keeps
    // the pools there are.
    static Core::kqResult createPools(Core::kqRegistry& registry);
    static Core::kqResult createPools(); // from the engine configuration
    static void releasePools();

    // Null before createPools and after releasePools.
    static kqAnimationState2Pool* statePool();
    static kqAnimationState2KeyframedPool* keyframedStatePool();
    static kqAnimationState2OmbrelPool* ombrelStatePool();
    static kqBoneElementGenericPool* genericElementPool();
    static kqBoneElementKeyframedPool* keyframedElementPool();
    static kqBoneElementRotEnPool* rotEnElementPool();
    static kqBoneElementRotTxEnPool* rotTxEnElementPool();
    static kqBoneElementConstantPool* constantElementPool();

    // "Anim/@storeUnconcatenatedAnimationResults" (true before createPools reads it).
    static bool storeUnconcatenated();

    // A fresh state of the class the animation needs (keyframed, Ombrel, plain), not yet set
    // up; null when the pool is missing or fixed and full (a kqAnimationState2 pool never is).
    static kqAnimationState2* takeState(const kqAnimation2* animation);
    // A fresh element for the state's class and track (RotTxEn when the track has
    // translation); null when its pool is missing or fixed and full.
    static kqBoneElement* takeElement(const kqAnimationState2* state, int32_t track);

private:
    static Core::kqResult createPoolsFrom(Core::kqRegistry* registry);
};

} // namespace Vyx::Anim
