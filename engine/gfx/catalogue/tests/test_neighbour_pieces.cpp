// What the neighbouring libraries' registration hooks set up, with and without settings,
// and the Core pieces those hooks and field callbacks rely on.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/containers/kqHashTable.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/catalogue/kqNeighbourPieces.h"
#include "engine/math/catalogue/kqMathContainers.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{

// Base of the small hierarchy that ClassIndicesAndTheAttributeClassList numbers.
// kqTestAbstractNode derives from it and kqTestGroup from that, while kqTestOther hangs directly
// under kqObject, so one set of classes covers the base itself, an abstract subclass, a concrete
// class below an abstract one, and an unrelated class.
class kqTestNode : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTestNode, Core::kqObject)
};
class kqTestAbstractNode : public kqTestNode
{
    KQ_DECLARE_CLASS(kqTestAbstractNode, kqTestNode)
};
class kqTestGroup : public kqTestAbstractNode
{
    KQ_DECLARE_CLASS(kqTestGroup, kqTestAbstractNode)
};
class kqTestOther : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTestOther, Core::kqObject)
};

} // namespace

// Only kqTestAbstractNode is registered as abstract. That one difference is what makes the two
// counters in the numbering test give different results.
KQ_IMPLEMENT_CLASS(kqTestNode)
KQ_NO_FIELDS(kqTestNode)
KQ_IMPLEMENT_ABSTRACT_CLASS(kqTestAbstractNode)
KQ_NO_FIELDS(kqTestAbstractNode)
KQ_IMPLEMENT_CLASS(kqTestGroup)
KQ_NO_FIELDS(kqTestGroup)
KQ_IMPLEMENT_CLASS(kqTestOther)
KQ_NO_FIELDS(kqTestOther)

namespace
{

// Gives each test a registered Core and an empty registry of its own, so settings written by one
// test are not seen by the next.
class NeighbourPieces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Core comes first because the registry on the next line is itself a Core object created
        // through its class.
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        _registry = Core::kqRegistry::instantiateFromPool(nullptr);
        ASSERT_NE(_registry, nullptr);
    }
    void TearDown() override
    {
        // Released while Core is still registered, the reverse of the order in SetUp.
        _registry->release();
        Core::kqCoreUnregister();
    }
    Core::kqRegistry* _registry = nullptr;
};

TEST_F(NeighbourPieces, AnimPoolsWithoutSettings)
{
    // A null registry and an empty one must give the same defaults. The cast gives both list
    // elements the same type, without which the braced list would not compile.
    for (Core::kqRegistry* registry : {static_cast<Core::kqRegistry*>(nullptr), _registry})
    {
        const kqAnimPoolSettings s = kqReadAnimPoolSettings(registry);
        for (int32_t i = 0; i < kqAnimPoolCount; ++i)
        {
            EXPECT_FALSE(s.pools[i].fixed) << s.pools[i].poolClass;
            EXPECT_EQ(s.pools[i].capacity, 0) << s.pools[i].poolClass;
            // Without settings the reset mode depends on the pool's position alone: false for
            // indices 0 to 4, true from 5 up.
            EXPECT_EQ(s.pools[i].resetMode, i >= 5) << s.pools[i].poolClass;
        }
        EXPECT_TRUE(s.storeUnconcatenatedResults);
    }
}

TEST_F(NeighbourPieces, AnimPoolsWithTheGameSettings)
{
    _registry->setBool("Anim", "boneElementPoolsFixed", true);
    _registry->setInt("Anim", "boneElementGenericPoolInitialCapacity", 2);
    _registry->setInt("Anim", "boneElementRotEnPoolInitialCapacity", 256);
    _registry->setInt("Anim", "boneElementRotTxEnPoolInitialCapacity", 256);
    _registry->setInt("Anim", "animationStatePoolInitialCapacity", -5); // refused: 0
    _registry->setBool("Anim", "storeUnconcatenatedAnimationResults", false);
    const kqAnimPoolSettings s = kqReadAnimPoolSettings(_registry);
    // Expected capacities by pool index. Index 0 gets the 2, indices 2 and 3 get the 256s, and
    // index 1 stays at 0 because no setting was written for it. The refused -5 also ends up as one
    // of the zeros.
    const int32_t capacities[kqAnimPoolCount] = {2, 0, 256, 256, 0, 0, 0, 0};
    for (int32_t i = 0; i < kqAnimPoolCount; ++i)
    {
        EXPECT_EQ(s.pools[i].capacity, capacities[i]) << s.pools[i].poolClass;
        // One switch fixes indices 0 to 4 together, whatever their capacity: index 1 is fixed
        // although its capacity is 0.
        EXPECT_EQ(s.pools[i].fixed, i < 5) << s.pools[i].poolClass << ": only the bone-element pools";
    }
    // The two names pin both ends of the pool order, which the index-based expectations in these
    // two tests rely on.
    EXPECT_STREQ(s.pools[0].poolClass, "kqBoneElementGenericPool");
    EXPECT_STREQ(s.pools[7].poolClass, "kqAnimationState2OmbrelPool");
    EXPECT_FALSE(s.storeUnconcatenatedResults);
}

TEST_F(NeighbourPieces, CommonTraversalBuffer)
{
    // Nothing is set yet, so the shared matrices are off and even the array capacity is 0, not the
    // 1000 seen once the switch is on.
    kqCommonTraversalSettings none = kqReadCommonTraversalSettings(_registry);
    EXPECT_FALSE(none.sharedBlendMatrixInfo);
    EXPECT_EQ(none.dynamicBufferBytes, 0);
    EXPECT_EQ(none.dynamicArraysCapacity, 0);
    _registry->setBool("Sg", "useSharedBlendMatrices", true);
    _registry->setInt("Sg", "dynamicBoneBlendMatricesBufferSize", 4096);
    kqCommonTraversalSettings set = kqReadCommonTraversalSettings(_registry);
    EXPECT_TRUE(set.sharedBlendMatrixInfo);
    EXPECT_EQ(set.dynamicBufferBytes, 4096);
    // The 1000, 4 and 16 are not written to the registry by this test; only the switch and the
    // 4096 are. The reader supplies the rest.
    EXPECT_EQ(set.dynamicArraysCapacity, 1000);
    EXPECT_EQ(set.dynamicArraysElementSize, 4);
    EXPECT_EQ(set.dynamicBufferAlignment, 16);
    _registry->setInt("Sg", "dynamicBoneBlendMatricesBufferSize", -1);
    EXPECT_EQ(kqReadCommonTraversalSettings(_registry).dynamicBufferBytes, 0)
        << "no buffer of a negative size";
}

TEST_F(NeighbourPieces, ClassIndicesAndTheAttributeClassList)
{
    // Each counter holds the getter of the base class to number under, whether abstract classes
    // get a number, and the starting index. Both use kqTestNode as the base, so only the flag
    // differs.
    kqClassIndexCounter nodes{&kqTestNode::getClassMetaSafe, true, 0};
    kqClassIndexCounter attrs{&kqTestNode::getClassMetaSafe, false, 0};
    // Indices follow the order of the calls. The unrelated class stands second to show that a
    // skipped class uses up no number: the next node class still gets 1.
    Core::kqMetaObject* order[] = {kqTestNode::getClassMetaSafe(), kqTestOther::getClassMetaSafe(),
                                   kqTestAbstractNode::getClassMetaSafe(), kqTestGroup::getClassMetaSafe()};
    // With abstract classes counted, the node counter gives 0, skip, 1, 2. Without them the
    // attribute counter gives 0, skip, skip, 1, so kqTestGroup is 2 in one numbering and 1 in the
    // other.
    const int32_t nodeIds[] = {0, -1, 1, 2}, attrIds[] = {0, -1, -1, 1};
    for (int32_t i = 0; i < 4; ++i)
    {
        order[i]->_id = -1;
        kqAssignClassIndex(nodes, order[i]);
        EXPECT_EQ(order[i]->_id, nodeIds[i]) << order[i]->getName() << ": abstract node classes numbered too";
        // Both counters write the same _id. Without this reset kqTestAbstractNode would still show
        // the 1 from the node counter and the check for -1 would fail.
        order[i]->_id = -1;
        kqAssignClassIndex(attrs, order[i]);
        EXPECT_EQ(order[i]->_id, attrIds[i]) << order[i]->getName() << ": abstract attribute classes not";
    }
    static kqAttributeClassList list;
    // The list is static and outlives the test body, so it is emptied here in case the test is
    // repeated in one process.
    list.count = 0;
    for (Core::kqMetaObject* meta : order)
        kqAddAttributeClass(list, &kqTestNode::getClassMetaSafe, meta);
    // order[3] was already added by the loop, so this call must return false and leave the count
    // at 2.
    EXPECT_FALSE(kqAddAttributeClass(list, &kqTestNode::getClassMetaSafe, order[3])) << "not appended again";
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.classes[0], order[0]);
    EXPECT_EQ(list.classes[1], order[3]);
}

TEST_F(NeighbourPieces, BoundsTraversalsServeTheirExactClasses)
{
    using T = kqBoundsTraversal;
    using F = kqBoundsFunction;
    // One row per class name with the function expected from each traversal. The columns are
    // independent: kqNode has no create function but has the other two, and kqGeometry is
    // optimized with the plain node function.
    const struct
    {
        const char* nodeClass;
        F create, optimize, remove;
    } rows[] = {
        {"kqNode", F::kNone, F::kNode, F::kNode},
        {"kqGroup", F::kGroup, F::kGroup, F::kGroup},
        {"kqGeometry", F::kGeometry, F::kNode, F::kNone},
        {"kqTransform", F::kTransform, F::kTransform, F::kNone},
        {"kqBlendMatrixSelect", F::kBlendMatrixSelect, F::kNone, F::kNone},
        {"kqModelViewMatrixBoneSelect", F::kBoneSelect, F::kNone, F::kNone},
        {"kqGroupDerived", F::kNone, F::kNone, F::kNone}, // a subclass gets nothing
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(kqBoundsFunctionFor(T::kCreate, row.nodeClass), row.create) << row.nodeClass;
        EXPECT_EQ(kqBoundsFunctionFor(T::kOptimize, row.nodeClass), row.optimize) << row.nodeClass;
        EXPECT_EQ(kqBoundsFunctionFor(T::kRemove, row.nodeClass), row.remove) << row.nodeClass;
    }
}

TEST_F(NeighbourPieces, SmokeSwitch)
{
    // The argument must equal "smoke" or "smokelite" as a whole, in upper or lower case. A longer
    // word that merely starts with "smoke" does not count.
    const struct
    {
        const char* argument;
        bool smoke;
    } rows[] = {{"SMOKE", true},   {"smokelite", true}, {"SmokeLite", true},
                {"smokey", false}, {"smoke=1", false},  {"", false}};
    for (const auto& row : rows)
    {
        // A fresh flag for each row, so a match in an earlier row cannot carry over.
        kqSmokeTestFlag flag{0};
        // The tested word comes after an unrelated "-x", so the parser has to look past the first
        // argument.
        const char* argv[] = {"game", "-x", row.argument};
        flag.parseLaunchArguments(3, argv);
        EXPECT_EQ(flag.isSmokeTest(), row.smoke) << row.argument;
    }
    kqSmokeTestFlag flag{0};
    const char* programOnly[] = {"smoke"};
    flag.parseLaunchArguments(1, programOnly);
    EXPECT_FALSE(flag.isSmokeTest()) << "the program name is not an argument";
}

TEST_F(NeighbourPieces, CorePiecesTheHooksUse)
{
    // 64-bit keys hash to their low 32 bits; a table read from a file gets the function back.
    using Table = Core::kqTUHashTable<unsigned long long, void*>;
    // The key is 0x100000002. Its low word is 2 and its high word 1 is dropped; mixing the two
    // words by exclusive or would give 3.
    EXPECT_EQ(Table::hash((1ull << 32) | 2ull), 2u);
    // Typed set-default operations pass every value on, zero after a non-zero one included.
    auto* duration =
        Core::kqNewMetaField<Core::kqLongMetaField>(Core::kqObjectPoolById(Core::kqPoolId::kMetaData));
    auto* start =
        Core::kqNewMetaField<Core::kqDoubleMetaField>(Core::kqObjectPoolById(Core::kqPoolId::kMetaData));
    ASSERT_TRUE(duration && start);
    // The argument types match the pointer types through which the defaults are read back below.
    duration->setDefault(int64_t(-1));
    start->setDefault(-1.0);
    ASSERT_NE(duration->getDefault(), nullptr);
    EXPECT_EQ(*static_cast<const int64_t*>(duration->getDefault()), -1);
    EXPECT_EQ(*static_cast<const double*>(start->getDefault()), -1.0);
    // A setter that treated zero as nothing to store would leave the earlier -1 in place.
    duration->setDefault(int64_t(0));
    EXPECT_EQ(*static_cast<const int64_t*>(duration->getDefault()), 0);
    // The interpolation defaults: three elements written one by one into fresh storage.
    auto* methods = Core::kqNewMetaField<Core::kqUnsignedCharArrayMetaField>(
        Core::kqObjectPoolById(Core::kqPoolId::kMetaData));
    ASSERT_NE(methods, nullptr);
    // With three elements, indices 0 to 2 fill the whole array and the three-byte comparison below
    // covers all of it.
    methods->_num = 3;
    methods->setDefault(0, uint8_t(1));
    methods->setDefault(1, uint8_t(3));
    methods->setDefault(2, uint8_t(1));
    ASSERT_NE(methods->getDefault(), nullptr);
    const uint8_t want[] = {1, 3, 1};
    EXPECT_EQ(memcmp(methods->getDefault(), want, 3), 0);
    methods->release();
    duration->release();
    start->release();
}

// Does not use the NeighbourPieces fixture, because it must look at the pool after
// kqCoreUnregister, which the fixture calls only once the test body has ended.
TEST(NeighbourOmbrel, ContextPoolMadeOnceReplacedAndReleasedAtShutDown)
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    // Added before anything is created; the last two checks depend on this shut-down step.
    ASSERT_TRUE(kqAddOmbrelContextPoolShutDown());
    EXPECT_EQ(kqGetOmbrelContextPool(), nullptr);
    EXPECT_EQ(kqGetOmbrelMemoryManager(), nullptr);
    kqCreateOmbrelContextPool();
    PgOSMemoryManagement* manager = kqGetOmbrelMemoryManager();
    kqOmbrelContextPool* first = kqGetOmbrelContextPool();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->_contextCount, 0) << "a new pool holds no decoder contexts";
    // Marks the first pool. A count of 0 after the second creation then proves a new pool even if
    // it is allocated at the same address, which comparing pointers could not.
    first->_contextCount = 7;
    kqCreateOmbrelContextPool();
    EXPECT_EQ(kqGetOmbrelMemoryManager(), manager) << "the memory manager is made the first time only";
    ASSERT_NE(kqGetOmbrelContextPool(), nullptr);
    EXPECT_EQ(kqGetOmbrelContextPool()->_contextCount, 0) << "a new pool replaces the old one";
    Core::kqCoreUnregister();
    EXPECT_EQ(kqGetOmbrelContextPool(), nullptr) << "released at shut-down";
    EXPECT_EQ(kqGetOmbrelMemoryManager(), nullptr) << "freed at shut-down, with its holder";
}

// Empty on purpose: these tests compare only the addresses of the two functions and never call
// them.
void actorUpdate(void*, void*) {}
void commonCommand(void*, void*) {}

TEST_F(NeighbourPieces, ActorTraversalFunctions)
{
    kqTraversalCommandTable commands{};
    // The function is installed even with the switch off. The switch only changes what
    // kqActorUpdateRuns answers.
    const kqActorTraversalSetUp off = kqInstallActorTraversalFunctions(_registry, commands, &actorUpdate);
    EXPECT_FALSE(off.inNodeActorUpdate);
    EXPECT_FALSE(kqActorUpdateRuns(off)) << "no update while the switch is off";
    EXPECT_STREQ(off.nodeClass, "kqActor2");
    EXPECT_STREQ(off.traversalClass, "kqCommonTraversal");
    // The update is command 2, so the count becomes 3, one past the highest command set, and the
    // unused entries 0 and 1 stay null.
    ASSERT_EQ(commands.count, 3);
    EXPECT_EQ(commands.functions[0], nullptr);
    EXPECT_EQ(commands.functions[1], nullptr);
    EXPECT_EQ(commands.functions[2], &actorUpdate);

    // After the common traversal's commands 0 and 1: they stay.
    kqTraversalCommandTable common{};
    ASSERT_TRUE(kqSetCommandFunction(common, 0, &commonCommand));
    ASSERT_TRUE(kqSetCommandFunction(common, 1, &commonCommand));
    _registry->setBool("Anim", "enableInNodeActorUpdate", true);
    const kqActorTraversalSetUp on = kqInstallActorTraversalFunctions(_registry, common, &actorUpdate);
    EXPECT_TRUE(kqActorUpdateRuns(on));
    ASSERT_EQ(common.count, 3);
    EXPECT_EQ(common.functions[0], &commonCommand);
    EXPECT_EQ(common.functions[1], &commonCommand);
    EXPECT_EQ(common.functions[2], &actorUpdate);
    // kCapacity is the first index past the end and -1 the first below the start; both must be
    // refused.
    EXPECT_FALSE(kqSetCommandFunction(common, kqTraversalCommandTable::kCapacity, &actorUpdate));
    EXPECT_FALSE(kqSetCommandFunction(common, -1, &actorUpdate));
    EXPECT_EQ(common.count, 3) << "a command outside the table stores nothing";
}

TEST_F(NeighbourPieces, PoolClassesAddNoFields)
{
    Core::kqMetaObject* pool = Core::kqPool::getClassMetaSafe();
    for (Core::kqMetaObject* meta : {Core::kqIntPool::getClassMetaSafe(), Math::kqVec4fPool::getClassMetaSafe(),
                                     Math::kqMatrix44fPool::getClassMetaSafe()})
    {
        ASSERT_NE(meta, nullptr);
        EXPECT_TRUE(meta->isOfType(pool)) << meta->getName();
        // Must hold before the loop, which uses this count to index the fields of both classes.
        ASSERT_EQ(meta->getMetaFieldCount(), pool->getMetaFieldCount()) << meta->getName();
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
            EXPECT_EQ(meta->getIndexedMetaField(i), pool->getIndexedMetaField(i)) << meta->getName();
    }
}

} // namespace
