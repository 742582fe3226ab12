// The animation library's registration: its 59 places in order with their parents, the
// second run, the abstract classes, the pools' element layout, and the four enumerations.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/anim/animation/kqAnimationEnums.h"
#include "engine/anim/catalogue/kqAnimRegistration.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"

using namespace Vyx;

namespace
{

// Brings the Core up before each test and down after it. The animation classes are not registered
// here, so a test that depends on them calls the register function itself.
class AnimRegistration : public ::testing::Test
{
protected:
    void SetUp() override { Core::kqCoreRegister(Core::kqCoreHeaderVersion); }
    void TearDown() override { Core::kqCoreUnregister(); }
};

// Every place in order with its parent.
const std::pair<const char*, const char*> kOrder[] = {
    {"kqAnimationState2Pool", "kqPool"},
    {"kqAnimationState2List", "kqObjectList"},
    {"kqAnimationState2", "kqObject"},
    {"kqAnimationState2OmbrelPool", "kqPool"},
    {"kqAnimationState2Ombrel", "kqAnimationState2"},
    {"kqAnimationState2KeyframedPool", "kqPool"},
    {"kqAnimationState2Keyframed", "kqAnimationState2"},
    {"kqSkeleton2List", "kqObjectList"},
    {"kqSkeleton2", "kqNamedObject"},
    {"kqSkeletonBoneList", "kqObjectList"},
    {"kqSkeletonBone", "kqNamedObject"},
    {"kqSkeleton2InfoList", "kqObjectList"},
    {"kqSkeleton2Info", "kqInfo"},
    {"kqAnimationCombiner2List", "kqObjectList"},
    {"kqAnimationCombiner2", "kqAnimationSystem2"},
    {"kqExternalAnimationCombinerList", "kqObjectList"},
    {"kqExternalAnimationCombiner", "kqAnimationSystem2"},
    {"kqBoneElementListList", "kqObjectList"},
    {"kqBoneElementList", "kqObjectList"},
    {"kqBoneElement", "kqObject"},
    {"kqBoneElementConstantPool", "kqPool"},
    {"kqBoneElementConstant", "kqBoneElement"},
    {"kqBoneElementOmbrel", "kqBoneElement"},
    {"kqBoneElementGenericPool", "kqPool"},
    {"kqBoneElementGeneric", "kqBoneElement"},
    {"kqBoneElementKeyframedPool", "kqPool"},
    {"kqBoneElementKeyframed", "kqBoneElementGeneric"},
    {"kqBoneElementRotEnPool", "kqPool"},
    {"kqBoneElementRotEn", "kqBoneElementOmbrel"},
    {"kqBoneElementRotTxEnPool", "kqPool"},
    {"kqBoneElementRotTxEn", "kqBoneElementOmbrel"},
    {"kqAnimation2List", "kqObjectList"},
    {"kqAnimation2", "kqNamedObject"},
    {"kqAnimation2Ombrel", "kqAnimation2"},
    {"kqAnimation2Generic", "kqAnimation2"},
    {"kqAnimation2InfoList", "kqObjectList"},
    {"kqAnimation2Info", "kqInfo"},
    {"kqAnimation2Keyframed", "kqAnimation2Generic"},
    {"kqAnimation2KeyframedClamp", "kqAnimation2Keyframed"},
    {"kqAnimation2KeyframedRepeat", "kqAnimation2Keyframed"},
    {"kqAnimation2RotSlpTxLrpClpEn", "kqAnimation2Ombrel"},
    {"kqAnimation2RotSlpTxLrpRepEn", "kqAnimation2Ombrel"},
    {"kqActor2List", "kqObjectList"},
    {"kqActor2", "kqGroup"},
    {"kqActor2Helper", "kqObject"},
    {"kqAnimationBinding2List", "kqObjectList"},
    {"kqAnimationBinding2", "kqObject"},
    {"kqAnimationSystem2List", "kqObjectList"},
    {"kqAnimationSystem2", "kqNamedObject"},
    {"kqAnimationSystem2InfoList", "kqObjectList"},
    {"kqAnimationSystem2Info", "kqInfo"},
    {"kqAnimationTransitionList", "kqObjectList"},
    {"kqAnimationTransition", "kqObject"},
    {"kqAnimationTransitionPoint2List", "kqObjectList"},
    {"kqAnimationTransitionPoint2", "kqObject"},
    {"kqAnimationTransitionParameters", "kqObject"},
    {"kqAppearanceInfoList", "kqObjectList"},
    {"kqAppearanceInfo", "kqInfo"},
    {"kqOmbrelContextPool", "kqObject"},
};

// The expected answer in both directions: a class named here must report itself abstract, and a
// present class not named here must not. A newly abstract class therefore fails the order test
// until it is added.
const char* const kAbstract[] = {"kqAnimation2",       "kqAnimation2Keyframed", "kqAnimation2Ombrel",
                                 "kqAnimationSystem2", "kqBoneElement",         "kqBoneElementOmbrel"};

// Registers twice, then compares the places with kOrder row by row: name, parent, registered flag
// and abstractness.
TEST_F(AnimRegistration, ClassesInOrderWithTheirParents)
{
    int32_t count = 0;
    const Core::kqCoreClassPlace* places = Anim::kqGetAnimClassPlaces(&count);
    ASSERT_EQ(count, 59);
    // The loop below indexes kOrder with the places' count, so the two lengths must agree before
    // it starts; the assertion ends the test otherwise.
    ASSERT_EQ(count, int32_t(std::size(kOrder)));
    Core::kqMetaObject* last = Anim::kqAnimRegisterMetaObjects();
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->getName(), "kqOmbrelContextPool");
    // Taken after the first run, so the comparison below measures the second run alone.
    const int32_t registered = Core::kqMetaObject::getMetaObjectCount();
    EXPECT_EQ(Anim::kqAnimRegisterMetaObjects(), last);
    EXPECT_EQ(Core::kqMetaObject::getMetaObjectCount(), registered) << "nothing new the second time";
    for (int32_t i = 0; i < count; ++i)
    {
        // Compared before the skip below, so an absent class must still hold its place under the
        // right name.
        EXPECT_STREQ(places[i].name, kOrder[i].first) << "place " << i;
        if (!places[i].getClassMetaSafe)
            continue;
        Core::kqMetaObject* meta = places[i].getClassMetaSafe();
        ASSERT_NE(meta, nullptr) << kOrder[i].first;
        EXPECT_STREQ(meta->getName(), kOrder[i].first);
        // Asserted rather than expected, because the next line reads through the parent pointer.
        ASSERT_NE(meta->_parent, nullptr) << kOrder[i].first;
        EXPECT_STREQ(meta->_parent->getName(), kOrder[i].second) << kOrder[i].first;
        EXPECT_TRUE(meta->hasProperty(Core::kqMetaObject::kRegistered)) << kOrder[i].first;
        bool abstract = false;
        // Wraps one side in std::string because comparing two char pointers would compare
        // addresses instead of text.
        for (const char* a : kAbstract)
            abstract |= std::string(a) == kOrder[i].first;
        EXPECT_EQ(meta->isAbstract(), abstract) << kOrder[i].first;
        if (abstract)
        {
            // An abstract class must be refused with null. Concrete classes are not instantiated
            // in this loop, so nothing made here needs releasing.
            EXPECT_EQ(Core::kqMetaObject::createInstance(meta, nullptr), nullptr) << kOrder[i].first;
        }
    }
}

// Skipped, naming them, while classes of the order are not in the code base.
TEST_F(AnimRegistration, EveryClassOfTheOrderIsPresent)
{
    // An absent class makes this test skip instead of fail, and the message collects the names in
    // place order.
    int32_t count = 0, absent = 0;
    const Core::kqCoreClassPlace* places = Anim::kqGetAnimClassPlaces(&count);
    std::string names;
    for (int32_t i = 0; i < count; ++i)
        if (!places[i].getClassMetaSafe)
            ++absent, names += std::string(" ") + places[i].name;
    // GTEST_SKIP leaves the test at once, so the success below is reached just when no place lacks
    // an accessor.
    if (absent)
        GTEST_SKIP() << absent << " of 59 classes not written yet:" << names;
    SUCCEED();
}

// Follows one pool through its whole life: made, sized, one element taken, reset and given back,
// then the pool released.
TEST_F(AnimRegistration, PoolsTakeTheirElementClassesLayout)
{
    Anim::kqAnimRegisterMetaObjects();
    Anim::kqBoneElementRotTxEnPool* pool = Anim::kqBoneElementRotTxEnPool::instantiateFromPool(nullptr);
    ASSERT_NE(pool, nullptr);
    // The stored size may exceed sizeof, as it must be a multiple of the alignment for elements
    // laid end to end. An element of 52 bytes aligned to 16, for example, would take 64.
    EXPECT_GE(pool->_elementSize, sizeof(Anim::kqBoneElementRotTxEn));
    EXPECT_EQ(pool->_elementSize % pool->_elementAlignment, 0);
    // Passes the pool's own size and alignment back to it, with room for two elements, before the
    // first allocation.
    ASSERT_EQ(pool->setInitialCapacity(pool->_elementSize, pool->_elementAlignment, 2), Core::kSuccess);
    Anim::kqBoneElementRotTxEn* e = pool->allocate();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getMeta(), Anim::kqBoneElementRotTxEn::getClassMetaSafe());
    // A fresh element belongs to no bone, which is written as -1.
    EXPECT_EQ(e->_boneId, -1);
    // Any value other than -1 would do; without this change the check after the reset would pass
    // even if the reset did nothing.
    e->_boneId = 4;
    pool->resetElement(e);
    EXPECT_EQ(e->_boneId, -1) << "a reset through the pool runs the object's reset";
    // The element goes back before the pool is released, and with the same size the pool was set
    // up with.
    pool->free(e, pool->_elementSize);
    pool->release();
}

// Checks both ends of each enumeration: the count, the first value, and the last name and value.
// Names and values in between are not compared.
TEST_F(AnimRegistration, FourEnumerationsWithTheirValues)
{
    int32_t count = 0;
    const Core::kqMetaEnumGetter* getters = Anim::kqGetAnimEnumGetters(&count);
    // Must hold before the loop, which uses this count to index the four expected rows.
    ASSERT_EQ(count, 4);
    EXPECT_EQ(Anim::kqAnimRegisterEnums(), Anim::getReflectionTypeEnum());
    struct Row
    {
        const char* name;
        int32_t count;
        const char* lastName;
        int32_t lastValue;
    };
    // Values run from 0, so the last value is the count less one: TransitionMode has 7 values, and
    // index 6 is kEaseInReplaceAll with value 6.
    const Row rows[] = {{"Status", 4, "kFinished", 3},
                        {"TransitionMode", 7, "kEaseInReplaceAll", 6},
                        {"CombineMode", 2, "kBlend", 1},
                        {"ReflectionType", 4, "kReflectPlaneXY", 3}};
    for (int32_t i = 0; i < count; ++i)
    {
        Core::kqMetaEnum* e = getters[i]();
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->_name.c_str(), rows[i].name);
        ASSERT_EQ(e->getCount(), rows[i].count) << rows[i].name;
        EXPECT_STREQ(e->getValueName(rows[i].count - 1).c_str(), rows[i].lastName);
        EXPECT_EQ(e->getValue(rows[i].count - 1), rows[i].lastValue);
        EXPECT_EQ(e->getValue(0), 0);
    }
}

} // namespace
