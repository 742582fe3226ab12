/*
 * Keeps two constant tables, one of class places and one of enumeration getters, and either hands
 * them out or walks them to register the library's types. Row order is registration order, and the
 * last row of each table also decides what the matching register function answers. The functions
 * pass whole arrays to the Core helpers and keep no state of their own here, so a new row needs no
 * change in their bodies.
 */
#include "engine/anim/catalogue/kqAnimRegistration.h"

#include "engine/anim/animation/kqAnimation2.h"
#include "engine/anim/animation/kqAnimationBinding2.h"
#include "engine/anim/animation/kqAnimationEnums.h"
#include "engine/anim/animation/kqAnimationState2.h"
#include "engine/anim/animation/kqBoneElement.h"
#include "engine/anim/actor/kqActor2.h"
#include "engine/anim/catalogue/kqAppearanceInfo.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/anim/pools/kqOmbrelContextPool.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/anim/system/kqAnimationSystem2.h"
#include "engine/core/base/kqBase.h"

namespace Vyx::Anim
{

namespace
{
using Core::kqCoreClassPlace;
// clang-format off
#define KQ_PRESENT(X) kqCoreClassPlace{#X, &X::getClassMetaSafe}
// Stringizes the name alone, so the class need not be declared, whereas KQ_PRESENT takes the
// address of getClassMetaSafe and needs the class from an included header.
#define KQ_ABSENT(name) kqCoreClassPlace{#name, nullptr}
// clang-format on

// The order of registration. A class not in the code base yet keeps its place with no
// accessor; the catalogue's test lists which.
const Core::kqCoreClassPlace kPlaces[] = {
    KQ_PRESENT(kqAnimationState2Pool),
    KQ_PRESENT(kqAnimationState2List),
    KQ_PRESENT(kqAnimationState2),
    KQ_PRESENT(kqAnimationState2OmbrelPool),
    KQ_PRESENT(kqAnimationState2Ombrel),
    KQ_PRESENT(kqAnimationState2KeyframedPool),
    KQ_PRESENT(kqAnimationState2Keyframed),
    KQ_PRESENT(kqSkeleton2List),
    KQ_PRESENT(kqSkeleton2),
    KQ_PRESENT(kqSkeletonBoneList),
    KQ_PRESENT(kqSkeletonBone),
    KQ_PRESENT(kqSkeleton2InfoList),
    KQ_PRESENT(kqSkeleton2Info),
    KQ_PRESENT(kqAnimationCombiner2List),
    KQ_PRESENT(kqAnimationCombiner2),
    KQ_PRESENT(kqExternalAnimationCombinerList),
    KQ_PRESENT(kqExternalAnimationCombiner),
    KQ_PRESENT(kqBoneElementListList),
    KQ_PRESENT(kqBoneElementList),
    KQ_PRESENT(kqBoneElement),
    KQ_PRESENT(kqBoneElementConstantPool),
    KQ_PRESENT(kqBoneElementConstant),
    KQ_PRESENT(kqBoneElementOmbrel),
    KQ_PRESENT(kqBoneElementGenericPool),
    KQ_PRESENT(kqBoneElementGeneric),
    KQ_PRESENT(kqBoneElementKeyframedPool),
    KQ_PRESENT(kqBoneElementKeyframed),
    KQ_PRESENT(kqBoneElementRotEnPool),
    KQ_PRESENT(kqBoneElementRotEn),
    KQ_PRESENT(kqBoneElementRotTxEnPool),
    KQ_PRESENT(kqBoneElementRotTxEn),
    KQ_PRESENT(kqAnimation2List),
    KQ_PRESENT(kqAnimation2),
    KQ_PRESENT(kqAnimation2Ombrel),
    KQ_PRESENT(kqAnimation2Generic),
    KQ_PRESENT(kqAnimation2InfoList),
    KQ_PRESENT(kqAnimation2Info),
    KQ_PRESENT(kqAnimation2Keyframed),
    KQ_PRESENT(kqAnimation2KeyframedClamp),
    KQ_PRESENT(kqAnimation2KeyframedRepeat),
    KQ_PRESENT(kqAnimation2RotSlpTxLrpClpEn),
    KQ_PRESENT(kqAnimation2RotSlpTxLrpRepEn),
    KQ_PRESENT(kqActor2List),
    KQ_PRESENT(kqActor2),
    KQ_PRESENT(kqActor2Helper),
    KQ_PRESENT(kqAnimationBinding2List),
    KQ_PRESENT(kqAnimationBinding2),
    KQ_PRESENT(kqAnimationSystem2List),
    KQ_PRESENT(kqAnimationSystem2),
    KQ_PRESENT(kqAnimationSystem2InfoList),
    KQ_PRESENT(kqAnimationSystem2Info),
    KQ_PRESENT(kqAnimationTransitionList),
    KQ_PRESENT(kqAnimationTransition),
    KQ_PRESENT(kqAnimationTransitionPoint2List),
    KQ_PRESENT(kqAnimationTransitionPoint2),
    KQ_PRESENT(kqAnimationTransitionParameters),
    KQ_PRESENT(kqAppearanceInfoList),
    KQ_PRESENT(kqAppearanceInfo),
    KQ_PRESENT(kqOmbrelContextPool),
};
// Counts places, not accessors, so an absent class is still one of the 59. Adding or removing a
// row stops the build here until the number is changed, and the test's own table and count must
// follow.
static_assert(KQ_ARRAY_COUNT(kPlaces) == 59, "the animation library registers 59 classes");

// The test pairs these with its expected rows by index, so a reordering shows up there.
const Core::kqMetaEnumGetter kGetters[] = {
    &getStatusEnum,
    &getTransitionModeEnum,
    &getCombineModeEnum,
    &getReflectionTypeEnum,
};

#undef KQ_PRESENT
#undef KQ_ABSENT
} // namespace

// The rows have static storage, so the pointer stays valid for the whole run and the caller must
// not free it.
const Core::kqCoreClassPlace* kqGetAnimClassPlaces(int32_t* count)
{
    return Core::kqCatalogueRows(kPlaces, count);
}

const Core::kqMetaEnumGetter* kqGetAnimEnumGetters(int32_t* count)
{
    return Core::kqCatalogueRows(kGetters, count);
}

// The answer comes from the last place alone and says nothing about how the earlier ones fared.
Core::kqMetaObject* kqAnimRegisterMetaObjects()
{
    Core::kqRegisterPlaces(kPlaces);
    // With 59 places this is index 58, kqOmbrelContextPool.
    const Core::kqCoreClassPlace& last = kPlaces[KQ_ARRAY_COUNT(kPlaces) - 1];
    // An absent last class has no accessor to call, so null here means absent, not that
    // registration failed.
    return last.getClassMetaSafe ? last.getClassMetaSafe() : nullptr;
}

// Running through the getters in table order makes ReflectionType the last, and so the one
// answered.
Core::kqMetaEnum* kqAnimRegisterEnums()
{
    return Core::kqRegisterEnumsInOrder(kGetters);
}

} // namespace Vyx::Anim
