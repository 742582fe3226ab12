/*
 * Checks the stack manager and the render package builder together: classes are numbered into
 * units, the builder is initialised from that numbering, attributes are pushed and popped per
 * unit, and frame defaults are overridden and reset. The push tests compare the attribute in force
 * with the manager's default for the unit, so an unbalanced stack shows as a wrong pointer. Others
 * run the builder out of nodes, hand it units a class does not own, or number classes again after
 * or during a first numbering.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/sg/stacks/tests/support_stack_test.h"

using namespace Vyx;
using namespace Vyx::Sg;
using namespace Vyx::Sg::Test;
using Attrs::kqAttr;

namespace
{
int32_t idOf(Core::kqMetaObject* m)
{
    return m->_id;
}
} // namespace

// ---- numbering ---------------------------------------------------------------------------

TEST_F(StackTest, StaticAndDynamicClassesGetTheirUnits)
{
    kqAttrStackManager* m = standardManager();
    EXPECT_EQ(m->getNumAttrStacks(), 39);
    // tsFixedB reports 1 unit but owns handles 1 to 32, so its count is 32: the static range
    // decides. Dynamic bases start behind the static ones and add up the counts before them, 33 +
    // 1 + 1 = 35 for tsDynFour.
    struct Row
    {
        Core::kqMetaObject* meta;
        int32_t base, count;
    } rows[] = {{tsFixedA::getClassMetaSafe(), 0, 1},
                {tsFixedB::getClassMetaSafe(), 1, 32},
                {tsDynOne::getClassMetaSafe(), 33, 1},
                {tsDynOther::getClassMetaSafe(), 34, 1},
                {tsDynFour::getClassMetaSafe(), 35, 4}};
    for (const Row& r : rows)
    {
        EXPECT_EQ(m->getClassBase(idOf(r.meta)), r.base) << r.meta->getName();
        EXPECT_EQ(m->getClassUnitCount(idOf(r.meta)), r.count) << r.meta->getName();
        for (int32_t i = 0; i < r.count; ++i)
        {
            // Each unit has its own default slot, and until a frame overrides it both tables hold
            // the same pointer.
            kqAttr* d = m->getUnitDefaults()[r.base + i];
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->getMeta(), r.meta);
            EXPECT_EQ(m->getUnitDefaultsOriginal()[r.base + i], d);
        }
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(StackTest, ConflictingAndShortStaticRangesAreReported)
{
    // Both classes claim handle 5. The clash is reported once, and the total is 6 because the
    // numbering runs from 0 to the end of the highest static range.
    kqAttrStackManager* m = manager({tsFive::getClassMetaSafe(), tsFiveAgain::getClassMetaSafe()});
    EXPECT_EQ(reportCount("conflicting static handles"), 1);
    EXPECT_EQ(m->getNumAttrStacks(), 6);

    reports().clear();
    m = manager({tsShort::getClassMetaSafe()});
    // The range 2 to 4, end excluded, holds 2 units while the class reports 3; the range wins and
    // the count is cut to 2.
    EXPECT_EQ(reportCount("Runtime unit count of type tsShort is greater than static unit count!"), 1);
    EXPECT_EQ(m->getClassUnitCount(idOf(tsShort::getClassMetaSafe())), 2);
    EXPECT_EQ(m->getClassBase(idOf(tsShort::getClassMetaSafe())), 2);
}

TEST_F(StackTest, LightStateTableFollowsTheSetting)
{
    // Of the values set, only 12 is taken as given. Zero, -5 and 1 << 20 (1048576) are reported
    // and fall back to 256, the size that also applies, without a report, when nothing is set.
    struct Case
    {
        int value;
        bool set;
        int32_t entries;
        bool report;
    } cases[] = {{0, false, 256, false}, {12, true, 12, false}, {0, true, 256, true}, {-5, true, 256, true},
                 {1 << 20, true, 256, true}};
    for (const Case& c : cases)
    {
        // Has to come before the manager is made, so that the size follows this case's value and
        // not the one before.
        kqAttrStackManager::forgetSettings();
        reports().clear();
        if (c.set)
            Core::kqCoreGetRegistry()->setInt("Sg/@maxLightStateCount", c.value);
        kqAttrStackManager* m = kqAttrStackManager::instantiateFromPool(nullptr);
        EXPECT_EQ(m->getLightStateTableSize(), c.entries) << c.value;
        for (int32_t i = 0; i < m->getLightStateTableSize(); ++i)
            ASSERT_EQ(m->getLightStateTable()[i], -1);
        EXPECT_EQ(m->_lightAttrCountPtr, &m->_lightAttrCount);
        EXPECT_EQ(reported("Sg/@maxLightStateCount"), c.report) << c.value;
        m->release();
    }
}

// ---- stacks ------------------------------------------------------------------------------

TEST_F(StackTest, RecordsAreNativeSized)
{
    // With 8-byte pointers a node takes 16 bytes, a unit record 40, and a block of 128 nodes 2048.
    EXPECT_EQ(sizeof(kqStackNode), 2 * sizeof(void*));
    EXPECT_EQ(sizeof(kqStatePair) % sizeof(void*), 0u);
    EXPECT_GE(sizeof(kqStatePair), sizeof(void*) + sizeof(int16_t));
    EXPECT_EQ(sizeof(kqUnitRecord), 4 * sizeof(void*) + sizeof(void*)); // four pointers, then marker bytes padded
    EXPECT_EQ(kqRenderPackageBuilder::blockSizeFor(0, 0), 128 * sizeof(kqStackNode));
}

TEST_F(StackTest, PushAndPopRestoreAndListOnce)
{
    kqAttrStackManager* m = standardManager();
    ASSERT_TRUE(initBuilder(m));
    for (int32_t u = 0; u < m->getNumAttrStacks(); ++u)
        ASSERT_EQ(_builder.getAttrInForce(u), m->getUnitDefaults()[u]);
    // An attribute's unit is added to its class's base: unit 2 of tsDynFour is 35 + 2 = 37.
    const int32_t base = m->getClassBase(idOf(tsDynFour::getClassMetaSafe()));
    tsDynFour* a = make<tsDynFour>(2);
    EXPECT_TRUE(_builder.pushBaseAttr(a));
    EXPECT_EQ(_builder.getAttrInForce(base + 2), a);
    EXPECT_TRUE(_builder.popBaseAttr(a));
    EXPECT_EQ(_builder.getAttrInForce(base + 2), m->getUnitDefaults()[base + 2]);
    // A unit stays listed after its pop and is named a single time: one push and one pop leave one
    // entry, 37.
    EXPECT_EQ(_builder.getChangedCount(), 1);
    EXPECT_EQ(_builder.getChangeList()[0], base + 2);

    // An override stays in force over base pushes below it.
    tsDynFour* o = make<tsDynFour>(2);
    EXPECT_TRUE(_builder.pushOverrideAttr(o, base + 2));
    // The base push lands under the override, so unit 37 still answers with o, and the base pop
    // works while the override is on top.
    EXPECT_TRUE(_builder.pushBaseAttr(a));
    EXPECT_EQ(_builder.getAttrInForce(base + 2), o);
    EXPECT_TRUE(_builder.popBaseAttr(a));
    EXPECT_TRUE(_builder.popOverrideAttr(base + 2));
    EXPECT_EQ(_builder.getAttrInForce(base + 2), m->getUnitDefaults()[base + 2]);
    // Pops of empty stacks are refused, never a record taken for a node.
    EXPECT_FALSE(_builder.popAttr(base + 2));
    EXPECT_FALSE(_builder.popOverrideAttr(base + 2));
}

// Issue fault: a unit outside the class's count (or -1) indexed past the class's records.
TEST_F(StackTest, UnitsOutsideTheClassAreSkippedAndReportedOnce)
{
    kqAttrStackManager* m = standardManager();
    ASSERT_TRUE(initBuilder(m));
    // tsDynFour owns units 35 to 38. Adding 4 would give 39, one past the last unit, and adding -1
    // would give 34, which belongs to tsDynOther; for tsDynOne, 33 + 1 is 34 as well. Such units
    // must be refused, not land in a neighbour's stack.
    const int32_t units[] = {4, -1, 1};
    tsDynFour* past = make<tsDynFour>(units[0]);
    tsDynFour* minus = make<tsDynFour>(units[1]);
    tsDynOne* one = make<tsDynOne>(units[2]);
    EXPECT_EQ(_builder.unitOf(past), -1);
    EXPECT_FALSE(_builder.pushBaseAttr(past));
    EXPECT_FALSE(_builder.pushBaseAttr(minus));
    EXPECT_FALSE(_builder.pushBaseAttr(one));
    EXPECT_FALSE(_builder.popBaseAttr(one));
    EXPECT_FALSE(_builder.pushAttr(past, m->getNumAttrStacks()));
    EXPECT_FALSE(_builder.pushAttr(past, -1));
    EXPECT_EQ(_builder.getChangedCount(), 0);
    for (int32_t u = 0; u < m->getNumAttrStacks(); ++u)
        ASSERT_EQ(_builder.getAttrInForce(u), m->getUnitDefaults()[u]);
    EXPECT_EQ(reportCount("which its class does not have"), 2); // once per class
}

// Issue fault: the 128 nodes ran out (a set of 200 attributes) and a push took a null node.
TEST_F(StackTest, TwoHundredPushesTakeMoreNodes)
{
    // A class numbered alone and without a static range starts at base 0, so instance i lands on
    // unit i.
    kqAttrStackManager* m = manager({tsWide::getClassMetaSafe()});
    ASSERT_EQ(m->getNumAttrStacks(), 200);
    ASSERT_TRUE(initBuilder(m));
    std::vector<tsWide*> set;
    for (int32_t i = 0; i < 200; ++i)
        set.push_back(make<tsWide>(i));
    // Each push takes a node, so the 129th needs another block from the heap.
    for (tsWide* a : set)
        ASSERT_TRUE(_builder.pushBaseAttr(a));
    for (int32_t i = 0; i < 200; ++i)
        ASSERT_EQ(_builder.getAttrInForce(i), set[size_t(i)]);
    for (auto it = set.rbegin(); it != set.rend(); ++it)
        ASSERT_TRUE(_builder.popBaseAttr(*it));
    for (int32_t i = 0; i < 200; ++i)
        ASSERT_EQ(_builder.getAttrInForce(i), m->getUnitDefaults()[i]);
    EXPECT_FALSE(_builder.isOutOfMemory());
}

TEST_F(StackTest, WithoutMoreNodesTheRunIsOutOfMemoryAndStaysBalanced)
{
    kqAttrStackManager* m = manager({tsWide::getClassMetaSafe()});
    ASSERT_TRUE(initBuilder(m));
    // Fill the heap so that no further node block can be had.
    std::vector<void*> taken;
    // With 8-byte pointers 2048 bytes is exactly one block of 128 nodes, so once this fails no gap
    // is large enough for another.
    while (void* b = _heap.Alloc(2048, 16))
        taken.push_back(b);
    std::vector<tsWide*> set;
    for (int32_t i = 0; i < 200; ++i)
        set.push_back(make<tsWide>(i));
    int pushed = 0;
    for (tsWide* a : set)
        pushed += _builder.pushBaseAttr(a);
    EXPECT_EQ(pushed, kqRenderPackageBuilder::kNodeCount);
    EXPECT_TRUE(_builder.isOutOfMemory());
    // Runs over all 200, including the 72 whose push was refused. Their stacks are empty, so these
    // pops must change nothing; the 128 real ones then bring back the defaults.
    for (auto it = set.rbegin(); it != set.rend(); ++it)
        _builder.popBaseAttr(*it);
    for (int32_t i = 0; i < 200; ++i)
        ASSERT_EQ(_builder.getAttrInForce(i), m->getUnitDefaults()[i]) << i;
    for (void* b : taken)
        _heap.Free(b);
}

// Issue fault: collapsing a unit with only an override pushed freed the record itself.
TEST_F(StackTest, CollapseSkipsUnitsWithoutBasePushes)
{
    kqAttrStackManager* m = standardManager();
    ASSERT_TRUE(initBuilder(m));
    tsDynOne* o = make<tsDynOne>();
    tsDynOther* b = make<tsDynOther>();
    const int32_t uo = _builder.unitOf(o), ub = _builder.unitOf(b);
    ASSERT_TRUE(_builder.pushOverrideAttr(o, uo));
    ASSERT_TRUE(_builder.pushBaseAttr(b));
    // Only ub has a base push to take off. uo holds just the override, so it must be passed over
    // and keep o in force.
    _builder.collapseChanged();
    EXPECT_EQ(_builder.getAttrInForce(uo), o);
    EXPECT_EQ(_builder.getAttrInForce(ub), m->getUnitDefaults()[ub]);
    // The free list still holds only nodes: 128 pushes succeed, none hands out a record.
    int ok = 0;
    // The override still holds its node, so 127 pushes together with it make up the 128. A record
    // wrongly put on the free list would be handed out here and overwritten, which the check of uo
    // below would show.
    for (int i = 0; i < 127; ++i)
        ok += _builder.pushAttr(b, ub);
    EXPECT_EQ(ok, 127);
    EXPECT_EQ(_builder.getAttrInForce(uo), o);
    for (int i = 0; i < 127; ++i)
        _builder.popAttr(ub);
    EXPECT_TRUE(_builder.popOverrideAttr(uo));
    EXPECT_EQ(_builder.getAttrInForce(uo), m->getUnitDefaults()[uo]);
    EXPECT_EQ(_builder.getAttrInForce(ub), m->getUnitDefaults()[ub]);
}

TEST_F(StackTest, SetBaseAttributeReachesTheBottomOfTheBaseStack)
{
    kqAttrStackManager* m = standardManager();
    ASSERT_TRUE(initBuilder(m));
    tsDynOne* a = make<tsDynOne>();
    tsDynOne* frame = make<tsDynOne>();
    const int32_t u = _builder.unitOf(a);
    _builder.pushBaseAttr(a);
    // Replaces what lies under the pushes, not the top: a stays in force, and frame appears once a
    // is popped.
    _builder.setBaseAttribute(u, frame);
    EXPECT_EQ(_builder.getReferenceAttr(u), frame);
    EXPECT_EQ(_builder.getAttrInForce(u), a);
    _builder.popBaseAttr(a);
    EXPECT_EQ(_builder.getAttrInForce(u), frame);
}

// ---- frame defaults ----------------------------------------------------------------------

TEST_F(StackTest, OverrideDefaultListsAndResetFrameRestores)
{
    kqAttrStackManager* m = standardManager();
    ASSERT_TRUE(initBuilder(m));
    // The unit of tsDynOne in the standard layout.
    const int32_t u = 33;
    kqAttr* original = m->getUnitDefaults()[u];
    // Setting a unit to its own original is no override, so nothing is listed for resetFrame to
    // undo.
    m->overrideDefault(original, u, &_builder);
    EXPECT_EQ(m->_overriddenDefaults->size(), 0);
    tsDynOne* x = make<tsDynOne>();
    m->overrideDefault(x, u, &_builder);
    EXPECT_EQ(m->getUnitDefaults()[u], x);
    EXPECT_EQ(m->_overriddenDefaults->size(), 1);
    EXPECT_EQ(_builder.getReferenceAttr(u), x);
    m->resetFrame();
    EXPECT_EQ(m->getUnitDefaults()[u], original);
    EXPECT_EQ(m->_overriddenDefaults->size(), 0);
}

TEST_F(StackTest, CalculateOverridesRunsOncePerFrame)
{
    kqAttrStackManager* m = standardManager();
    ASSERT_TRUE(initBuilder(m));
    tsDynOne* a = make<tsDynOne>();
    _builder.pushBaseAttr(a);
    // Takes the pushed attribute as the frame default of unit 33 and lists that unit; units still
    // at their default are left off.
    m->calculateOverrides(&_builder);
    EXPECT_EQ(m->getUnitDefaults()[33], a);
    EXPECT_EQ(m->_overriddenDefaults->size(), 1);
    tsDynOther* b = make<tsDynOther>();
    _builder.pushBaseAttr(b);
    // b is pushed by now, yet a second call in the same frame does nothing: the list stays at 1
    // and unit 34 keeps its original.
    m->calculateOverrides(&_builder);
    EXPECT_EQ(m->_overriddenDefaults->size(), 1);
    EXPECT_EQ(m->getUnitDefaults()[34], m->getUnitDefaultsOriginal()[34]);
    m->resetFrame();
    // resetFrame also allows the calculation to run again. Both a and b are still pushed, so units
    // 33 and 34 are listed this time.
    m->calculateOverrides(&_builder);
    EXPECT_EQ(m->_overriddenDefaults->size(), 2);
}

TEST_F(StackTest, ASetPushedAndPoppedWhole)
{
    kqAttrStackManager* m = manager({tsWide::getClassMetaSafe()});
    ASSERT_TRUE(initBuilder(m));
    std::vector<kqAttr*> set;
    std::vector<int32_t> units;
    for (int32_t i = 0; i < 200; ++i)
    {
        set.push_back(make<tsWide>(i));
        units.push_back(_builder.unitOf(set.back()));
    }
    // Its cached unit is 0, but the unit array decides: with -1 beside it the attribute is
    // skipped, and unit 0 still shows set[0].
    set.push_back(make<tsWide>(0));
    units.push_back(-1); // no unit: skipped both ways
    EXPECT_EQ(_builder.pushAttrs(set.data(), units.data(), 201), 200);
    for (int32_t i = 0; i < 200; ++i)
        ASSERT_EQ(_builder.getAttrInForce(i), set[size_t(i)]);
    EXPECT_EQ(_builder.getChangedCount(), 200);
    EXPECT_EQ(_builder.popAttrs(units.data(), 201), 200);
    for (int32_t i = 0; i < 200; ++i)
        ASSERT_EQ(_builder.getAttrInForce(i), m->getUnitDefaults()[i]);
    EXPECT_EQ(_builder.popAttrs(units.data(), 201), 0); // nothing left to pop
    EXPECT_FALSE(_builder.isOutOfMemory());
}

TEST_F(StackTest, TheClassListHoldsConcreteAttributeClassesOnce)
{
    Core::kqMetaObjectList* list = kqAttrStackManager::getAttributeClassList();
    ASSERT_NE(list, nullptr);
    auto count = [&](Core::kqMetaObject* meta) { return std::count(list->begin(), list->end(), meta); };
    EXPECT_EQ(count(tsFixedA::getClassMetaSafe()), 1);
    tsFixedA::getClassMetaSafe();
    EXPECT_EQ(count(tsFixedA::getClassMetaSafe()), 1);
    EXPECT_EQ(count(Attrs::kqAttr::getClassMetaSafe()), 0);
    EXPECT_EQ(count(Attrs::kqVisualAttribute::getClassMetaSafe()), 0);
    EXPECT_EQ(count(Attrs::kqDisplayListAttr::getClassMetaSafe()), 1);
}

TEST_F(StackTest, ASetBeyondTheNodesStaysBalanced)
{
    kqAttrStackManager* m = manager({tsWide::getClassMetaSafe()});
    ASSERT_TRUE(initBuilder(m));
    std::vector<void*> taken;
    while (void* b = _heap.Alloc(2048, 16))
        taken.push_back(b);
    std::vector<kqAttr*> set;
    std::vector<int32_t> units;
    for (int32_t i = 0; i < 200; ++i)
    {
        set.push_back(make<tsWide>(i));
        units.push_back(i);
    }
    // The result is the number of attributes that got a node, 128 of 200. The same unit array can
    // go to popAttrs afterwards: the 72 units left without a push are skipped and not counted, so
    // a caller need not remember which ones failed.
    EXPECT_EQ(_builder.pushAttrs(set.data(), units.data(), 200), kqRenderPackageBuilder::kNodeCount);
    EXPECT_TRUE(_builder.isOutOfMemory());
    EXPECT_EQ(_builder.popAttrs(units.data(), 200), kqRenderPackageBuilder::kNodeCount);
    for (int32_t i = 0; i < 200; ++i)
        ASSERT_EQ(_builder.getAttrInForce(i), m->getUnitDefaults()[i]) << i;
    for (void* b : taken)
        _heap.Free(b);
}

// Fault found in review: a builder kept from run to run held the manager's tables after the
// manager numbered its units again (a new visual context, a class registered late): unit
// count, base table and defaults were the old ones, freed or moved.
TEST_F(StackTest, ANewNumberingBuildsTheBuilderAgain)
{
    kqAttrStackManager* m = manager({tsDynOne::getClassMetaSafe()});
    ASSERT_TRUE(initBuilder(m));
    EXPECT_TRUE(_builder.isInitialised());
    std::vector<Core::kqMetaObject*> more = {tsFixedA::getClassMetaSafe(), tsFixedB::getClassMetaSafe(),
                                             tsDynOne::getClassMetaSafe(), tsDynOther::getClassMetaSafe(),
                                             tsDynFour::getClassMetaSafe()};
    // The new range replaces the old numbering: tsDynOne is in both, moves from unit 0 to 33, and
    // the total is 39, not 40.
    m->registerAttributes(more.data(), more.data() + more.size());
    ASSERT_EQ(m->getNumAttrStacks(), 39);
    // The builder can tell that its numbering is out of date. init() has to run again before the
    // next push, to take up the new unit count and tables.
    EXPECT_FALSE(_builder.isInitialised());
    ASSERT_TRUE(initBuilder(m));
    EXPECT_TRUE(_builder.isInitialised());
    EXPECT_EQ(_builder._unitCount, 39);
    for (int32_t u = 0; u < m->getNumAttrStacks(); ++u)
        ASSERT_EQ(_builder.getAttrInForce(u), m->getUnitDefaults()[u]);
    // Unit 3 of tsDynFour is 35 + 3 = 38, the last unit, far beyond the single one the builder was
    // first set up for.
    tsDynFour* a = make<tsDynFour>(3);
    EXPECT_TRUE(_builder.pushBaseAttr(a));
    EXPECT_EQ(_builder.getAttrInForce(m->getClassBase(idOf(tsDynFour::getClassMetaSafe())) + 3), a);
    EXPECT_TRUE(_builder.popBaseAttr(a));
}

namespace Vyx::Sg::Test
{
// A class no one names before a numbering's probe does.
class tsLateComer : public Attrs::kqVisualAttribute
{
    KQ_DECLARE_CLASS(tsLateComer, Attrs::kqVisualAttribute)
};
KQ_IMPLEMENT_CLASS(tsLateComer)
KQ_NO_FIELDS(tsLateComer)
// Its probe's unit count is tsLateComer's first use: it registers in the middle of a numbering.
class tsNamesALateComer : public Attrs::kqVisualAttribute
{
    KQ_DECLARE_CLASS(tsNamesALateComer, Attrs::kqVisualAttribute)
public:
    int32_t getUnitCount(Gfx::kqCapabilityManager*) override
    {
        // Runs while the manager asks for this class's unit count, so the new class arrives before
        // that numbering is finished.
        tsLateComer::getClassMetaSafe();
        return 1;
    }
};
KQ_IMPLEMENT_CLASS(tsNamesALateComer)
KQ_NO_FIELDS(tsNamesALateComer)
} // namespace Vyx::Sg::Test

// Fault found in the window run: a class registering during a numbering numbered the manager
// again inside it; the outer numbering then zeroed the inner one's tables, so the late class
// had no stack and the defaults made for it were never released.
TEST_F(StackTest, AClassRegisteredDuringANumberingGetsItsStack)
{
    kqAttrStackManager* m = manager({tsNamesALateComer::getClassMetaSafe()});
    // Asked for only after manager() has returned; asking sooner would register the class ahead of
    // the numbering and miss the case.
    const int32_t late = idOf(tsLateComer::getClassMetaSafe());
    // The range given to manager() held one class, yet both must own a stack afterwards; a
    // negative base would mean none.
    ASSERT_GE(m->getClassBase(late), 0) << "the late class is numbered once the outer numbering is done";
    EXPECT_EQ(m->getClassUnitCount(late), 1);
    EXPECT_GE(m->getClassBase(idOf(tsNamesALateComer::getClassMetaSafe())), 0);
    for (int32_t u = 0; u < m->getNumAttrStacks(); ++u)
    {
        // Matching, non-null entries in both tables show that one complete numbering filled them.
        ASSERT_NE(m->getUnitDefaults()[u], nullptr) << u;
        EXPECT_EQ(m->getUnitDefaultsOriginal()[u], m->getUnitDefaults()[u]) << u;
    }
}
