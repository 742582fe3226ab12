#include "engine/anim/pools/kqAnimPools.h"

#include "engine/anim/animation/kqAnimation2.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/anim/animation/kqAnimCast.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Anim
{

#define KQ_ANIM_OBJECT_POOL_ROWS(X, T)                                                                       \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        r.ensure(&T::getClassMetaSafe);                                                                      \
    }
KQ_ANIM_OBJECT_POOL_ROWS(kqAnimationState2Pool, kqAnimationState2)
KQ_ANIM_OBJECT_POOL_ROWS(kqAnimationState2KeyframedPool, kqAnimationState2Keyframed)
KQ_ANIM_OBJECT_POOL_ROWS(kqAnimationState2OmbrelPool, kqAnimationState2Ombrel)
KQ_ANIM_OBJECT_POOL_ROWS(kqBoneElementGenericPool, kqBoneElementGeneric)
KQ_ANIM_OBJECT_POOL_ROWS(kqBoneElementKeyframedPool, kqBoneElementKeyframed)
KQ_ANIM_OBJECT_POOL_ROWS(kqBoneElementRotEnPool, kqBoneElementRotEn)
KQ_ANIM_OBJECT_POOL_ROWS(kqBoneElementRotTxEnPool, kqBoneElementRotTxEn)
KQ_ANIM_OBJECT_POOL_ROWS(kqBoneElementConstantPool, kqBoneElementConstant)
#undef KQ_ANIM_OBJECT_POOL_ROWS

namespace
{
struct Pools
{
    kqAnimationState2Pool* state = nullptr;
    kqAnimationState2KeyframedPool* keyframedState = nullptr;
    kqAnimationState2OmbrelPool* ombrelState = nullptr;
    kqBoneElementGenericPool* generic = nullptr;
    kqBoneElementKeyframedPool* keyframed = nullptr;
    kqBoneElementRotEnPool* rotEn = nullptr;
    kqBoneElementRotTxEnPool* rotTxEn = nullptr;
    kqBoneElementConstantPool* constant = nullptr;
    bool store = true;
    bool made = false;
};
Pools gPools;

template <class P> P* makePool(Core::kqMemoryPool* memory, Core::kqRegistry* registry, const char* setting,
                               bool resetMode, bool fixed, bool& ok)
{
    P* pool = P::instantiateFromPool(memory);
    if (!pool)
    {
        Core::kqReportHandler::reportError("kqAnimPools: no memory for the pool read from %s", setting);
        ok = false;
        return nullptr;
    }
    pool->_resetMode = resetMode;
    int capacity = 0;
    if (registry)
        registry->getInt("Anim", setting, capacity);
    if (capacity < 0)
    {
        Core::kqReportHandler::reportError("Anim/@%s: %d is negative; 0 is used", setting, capacity);
        capacity = 0;
    }
    if (capacity > 0 && pool->setInitialCapacity(pool->_elementSize, pool->_elementAlignment, uint32_t(capacity),
                                                 Core::kqNoMemoryPool) != Core::kSuccess)
    {
        Core::kqReportHandler::reportError("Anim/@%s: no memory for %d elements", setting, capacity);
        ok = false;
    }
    pool->_fixed = fixed;
    return pool;
}

template <class P> void drop(P*& pool)
{
    if (pool)
        pool->release();
    pool = nullptr;
}

// A fixed pool that is full answers null: the caller fails cleanly.
template <class P> Core::kqObject* take(P* pool)
{
    return pool ? pool->allocate() : nullptr;
}
} // namespace

Core::kqResult kqAnimPools::createPools(Core::kqRegistry& registry) { return createPoolsFrom(&registry); }

Core::kqResult kqAnimPools::createPools() { return createPoolsFrom(Core::kqCoreGetRegistry()); }

Core::kqResult kqAnimPools::createPoolsFrom(Core::kqRegistry* registry)
{
    if (gPools.made)
        return Core::kSuccess;
    Core::kqMemoryContext* context = Core::kqMemoryContext::get();
    Core::kqMemoryPool* memory = context ? context->getStaticPool() : nullptr;
    bool fixed = false;
    if (registry)
        registry->getBool("Anim", "boneElementPoolsFixed", fixed);
    bool ok = true;
    gPools.generic = makePool<kqBoneElementGenericPool>(memory, registry, "boneElementGenericPoolInitialCapacity",
                                                        false, fixed, ok);
    gPools.keyframed = makePool<kqBoneElementKeyframedPool>(memory, registry,
                                                            "boneElementKeyframedPoolInitialCapacity", false, fixed, ok);
    gPools.rotEn =
        makePool<kqBoneElementRotEnPool>(memory, registry, "boneElementRotEnPoolInitialCapacity", false, fixed, ok);
    gPools.rotTxEn =
        makePool<kqBoneElementRotTxEnPool>(memory, registry, "boneElementRotTxEnPoolInitialCapacity", false, fixed, ok);
    gPools.constant = makePool<kqBoneElementConstantPool>(memory, registry, "boneElementConstantPoolInitialCapacity",
                                                          false, fixed, ok);
    gPools.state =
        makePool<kqAnimationState2Pool>(memory, registry, "animationStatePoolInitialCapacity", true, false, ok);
    gPools.keyframedState = makePool<kqAnimationState2KeyframedPool>(
        memory, registry, "animationStateKeyframedPoolInitialCapacity", true, false, ok);
    gPools.ombrelState = makePool<kqAnimationState2OmbrelPool>(
        memory, registry, "animationStateOmbrelPoolInitialCapacity", true, false, ok);
    gPools.store = true;
    if (registry)
        registry->getBool("Anim/@storeUnconcatenatedAnimationResults", gPools.store);
    gPools.made = true;
    if (!ok)
    {
        releasePools();
        return Core::kFailure;
    }
    return Core::kSuccess;
}

void kqAnimPools::releasePools()
{
    drop(gPools.generic);
    drop(gPools.keyframed);
    drop(gPools.rotEn);
    drop(gPools.rotTxEn);
    drop(gPools.constant);
    drop(gPools.state);
    drop(gPools.keyframedState);
    drop(gPools.ombrelState);
    gPools.store = true;
    gPools.made = false;
}

kqAnimationState2Pool* kqAnimPools::statePool() { return gPools.state; }
kqAnimationState2KeyframedPool* kqAnimPools::keyframedStatePool() { return gPools.keyframedState; }
kqAnimationState2OmbrelPool* kqAnimPools::ombrelStatePool() { return gPools.ombrelState; }
kqBoneElementGenericPool* kqAnimPools::genericElementPool() { return gPools.generic; }
kqBoneElementKeyframedPool* kqAnimPools::keyframedElementPool() { return gPools.keyframed; }
kqBoneElementRotEnPool* kqAnimPools::rotEnElementPool() { return gPools.rotEn; }
kqBoneElementRotTxEnPool* kqAnimPools::rotTxEnElementPool() { return gPools.rotTxEn; }
kqBoneElementConstantPool* kqAnimPools::constantElementPool() { return gPools.constant; }
bool kqAnimPools::storeUnconcatenated() { return gPools.store; }

kqAnimationState2* kqAnimPools::takeState(const kqAnimation2* animation)
{
    Core::kqObject* o = nullptr;
    if (kqIsA<kqAnimation2Keyframed>(animation))
        o = take(gPools.keyframedState);
    else if (kqIsA<kqAnimation2Ombrel>(animation))
        o = take(gPools.ombrelState);
    else
        o = take(gPools.state);
    return static_cast<kqAnimationState2*>(o);
}

kqBoneElement* kqAnimPools::takeElement(const kqAnimationState2* state, int32_t track)
{
    if (!state)
        return nullptr;
    Core::kqObject* o = nullptr;
    if (kqIsExactly<kqAnimationState2Ombrel>(state))
    {
        const auto* a = kqIsA<kqAnimation2Ombrel>(state->_animation) ? static_cast<const kqAnimation2Ombrel*>(state->_animation)
                                                                   : nullptr;
        o = a && a->hasTranslation(track) ? take(gPools.rotTxEn) : take(gPools.rotEn);
    }
    else if (kqIsExactly<kqAnimationState2Keyframed>(state))
        o = take(gPools.keyframed);
    else
        o = take(gPools.generic);
    return static_cast<kqBoneElement*>(o);
}

} // namespace Vyx::Anim
