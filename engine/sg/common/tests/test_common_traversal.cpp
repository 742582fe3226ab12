// The common traversal: its defaults, a frame into a display list, pushes and pops of
// attribute and override sets, frustum culls, out-of-memory runs, palettes and commands.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonAttrs.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/tests/support/support_traversal_test.h"

namespace Vyx::Sg::CommonTests
{

using Attrs::kqAttr;
using Core::kqReportCapture;
using Math::kqMatrix44f;

namespace
{

using Test::perspective;

// Builds small node graphs, runs them through a common traversal and checks the display list that
// comes out, mostly by looking for known attribute pointers in it. A graph test makes nodes, gives
// them to the fixture with own(), and calls frame(); tests below that level call endFrame() and
// apply() first, then take instance 0 and drive its builder or commands directly. The traversal,
// its sorter and the static block heap are shared state within a test, so the tests that drain the
// heap give the blocks back before they end. Sorter modes take effect through applyMode() after
// _mode is set.
class CommonTraversal : public Test::FrameTest
{
protected:
    // Frame copies (the view and projection) are new objects every frame: compared by value.
    static bool sameList(const std::vector<kqAttr*>& a, const std::vector<kqAttr*>& b)
    {
        // The sizes must match before the loop, which reads b at each index of a.
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
        {
            // Once both classes are known to be equal, testing the class of a[i] alone is enough
            // to make the casts of both entries valid.
            if (a[i]->getMeta() != b[i]->getMeta())
                return false;
            // Null after the class tests means the entry is no frame copy, and it is then compared
            // by address instead of by value.
            const kqMatrix44f *x = nullptr, *y = nullptr;
            // The comma joins the two assignments into one statement, so x and y are set together
            // or not at all.
            if (a[i]->getMeta() == Attrs::kqModelViewMatrixAttr::getClassMetaSafe())
                x = &static_cast<const Attrs::kqModelViewMatrixAttr*>(a[i])->_m,
                y = &static_cast<const Attrs::kqModelViewMatrixAttr*>(b[i])->_m;
            else if (a[i]->getMeta() == Attrs::kqProjectionMatrixAttr::getClassMetaSafe())
                x = &static_cast<const Attrs::kqProjectionMatrixAttr*>(a[i])->_m,
                y = &static_cast<const Attrs::kqProjectionMatrixAttr*>(b[i])->_m;
            if (x)
            {
                // The comparison is exact, without a tolerance: two frames from the same inputs
                // are expected to give the same floats. A NaN would count as a difference even
                // against itself.
                for (int k = 0; k < 16; ++k)
                    if ((*x)[k] != (*y)[k])
                        return false;
            }
            else if (a[i] != b[i])
                return false;
        }
        return true;
    }
    static bool holds(const std::vector<kqAttr*>& list, const kqAttr* a)
    {
        // The search is by address, so another attribute of the same class with equal values does
        // not count as a match.
        for (kqAttr* x : list)
            if (x == a)
                return true;
        return false;
    }
};

} // namespace

// A job's state is dirty either because its flag is set or because the instance's child tests
// differ from those last noted by the scheduler; the steps below separate the two causes.
TEST_F(CommonTraversal, JobStateIsDirtyWhenTheChildTestsChange)
{
    kqCommonTraversal* t = traversal();
    t->endFrame();
    kqTraversalInstance* instance = t->getInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(instance->isJobStateDirty()); // no scheduler: no job to tell
    kqTraversalJobScheduler* s = t->_scheduler;
    ASSERT_NE(s, nullptr);
    // The traversal's own scheduler is lent to the instance, since without one the question has
    // the fixed answer checked above.
    instance->_scheduler = s;
    s->_stateDirty = false;
    s->_oldTestState = 0;
    // The flag is off and the noted state is 0, so the single frustum cull bit is the one thing
    // that can make the answer true.
    instance->_testState = 1u << kFrustumCullTest;
    EXPECT_TRUE(instance->isJobStateDirty());
    // Clearing also copies the present test state into _oldTestState. If it reset the flag alone,
    // the two states would still differ and the instance would stay dirty.
    instance->clearJobStateDirty();
    EXPECT_EQ(s->_oldTestState, 1u << kFrustumCullTest);
    EXPECT_FALSE(instance->isJobStateDirty());
    // The test states are equal now, so this shows that the flag is sufficient by itself.
    instance->markJobStateDirty();
    EXPECT_TRUE(instance->isJobStateDirty());
    // The loan ends here, so the instance goes back to having no scheduler before the fixture is
    // torn down.
    instance->_scheduler = nullptr;
}

// Checks a traversal as the pool hands it out, before a frame or a fixture setting has touched it.
TEST_F(CommonTraversal, CreatedByClass)
{
    // This object is not given to own(), so the release at the end of the test is what lets it go.
    kqCommonTraversal* t = kqCommonTraversal::instantiateFromPool(nullptr);
    for (const kqMatrix44f* m : {&t->_viewMatrix, &t->_viewMatrixInverse, &t->_projMatrix})
        EXPECT_TRUE(m->isEqual(Math::kqMatrix44fIdentity));
    EXPECT_TRUE(t->_resetRenderPackageBuilder);
    EXPECT_NE(t->_attrStackManager, nullptr);
    EXPECT_NE(t->_sorter, nullptr);
    EXPECT_NE(t->_defaultMvmAttr, nullptr);
    EXPECT_NE(t->_defaultProjAttr, nullptr);
    EXPECT_NE(t->_defaultTextureMatrixAttr, nullptr);
    EXPECT_NE(t->_defaultBlendMatricesAttr, nullptr);
    EXPECT_NE(t->_defaultDebugTokenAttr, nullptr);
    EXPECT_NE(t->_clippingOffAttr, nullptr);
    EXPECT_NE(t->_blendMatrixTraversalInfo, nullptr);
    EXPECT_GT(kqCommonTraversal::getClassMetaSafe()->_id, 0);
    // Both command ids must have a function registered; a null here would mean that the id has
    // none.
    EXPECT_NE(kqTraversal::getCmdFunction(CMD_LIGHTSET), nullptr);
    EXPECT_NE(kqTraversal::getCmdFunction(CMD_BLENDMATRIXSELECT), nullptr);
    // The builder record is this host's size; the instance holds it whole.
    EXPECT_GE(sizeof(kqCommonTraversalInstance), sizeof(kqTraversalInstance) + sizeof(kqRenderPackageBuilder));
    t->release();
}

// The render traversal's table: every node class with a function of its own gets it, whichever
// library registers it; the clamping time transform takes the time transform's.
TEST_F(CommonTraversal, EveryNodeClassOfTheTableHasItsFunction)
{
    // Classes are found by name so that the test needs no header for the libraries that define
    // them. An empty index is skipped, and an unknown name gives null, which the callers report as
    // a failure.
    auto metaNamed = [](const char* name) -> Core::kqMetaObject*
    {
        for (int32_t i = 0; i < Core::kqMetaObject::getMetaObjectCount(); ++i)
        {
            Core::kqMetaObject* m = Core::kqMetaObject::getMetaObjectByIndex(i);
            if (m && std::strcmp(m->getName(), name) == 0)
                return m;
        }
        return nullptr;
    };
    kqCommonTraversal* t = own(kqCommonTraversal::instantiateFromPool(nullptr));
    kqTraversalInstance* instance = t->getInstance();
    ASSERT_TRUE(instance && instance->hasFunctionTable());
    // The count is made signed to match the class ids, which the range check below also tests for
    // being negative.
    const int32_t size = int32_t(instance->_traversalFunctionVector._count);
    // A null class, a negative id and an id at or past the end of the table give null, so a bad
    // class fails an expectation and does not read outside the table.
    auto functionOf = [&](Core::kqMetaObject* m) -> kqTraversalNodeFunction
    { return m && m->_id >= 0 && m->_id < size ? instance->_traversalFunctions[m->_id] : nullptr; };
    for (const char* name : {"kqNode", "kqGroup"})
        EXPECT_NE(functionOf(metaNamed(name)), nullptr) << name;
    for (const char* name :
         {"kqLightStateSet", "kqLightSet", "kqGeometry", "kqBlendMatrixSelect", "kqAttrSet", "kqOverrideAttrSet",
          "kqModelViewTransform", "kqTextureTransform", "kqTransform", "kqSwitch", "kqRepeatTimeTransform",
          "kqTimeTransform", "kqModelViewMatrixBoneSelect", "kqBillboard", "kqTechniqueInstance", "kqFxMaterialNode",
          "kqSpatialNode", "kqLod", "kqProjectiveShadowShader", "kqTransformRecorder"})
    {
        Core::kqMetaObject* m = metaNamed(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_NE(functionOf(m), nullptr) << name;
        // A class without its own entry can take over its parent's function and would still be
        // non-null. Comparing with the parent tells an own function from an inherited one.
        EXPECT_NE(functionOf(m), functionOf(m->_parent)) << name << " has no function of its own";
    }
    // Two nulls would also be equal, but kqTimeTransform was shown to have a function in the loop
    // above.
    EXPECT_EQ(functionOf(metaNamed("kqClampTimeTransform")), functionOf(metaNamed("kqTimeTransform")));
}

// Setting a view matrix normally refreshes its inverse; when there is no inverse, the last good
// one has to stay in place.
TEST_F(CommonTraversal, SingularViewMatrixKeepsTheInverse)
{
    kqCommonTraversal* t = traversal();
    kqMatrix44f m = Math::kqMatrix44fIdentity;
    // Element 12 is the x translation: a view moved by 5 has an inverse moved by -5, which proves
    // that the inverse was computed before the singular matrix arrives.
    m[12] = 5.0f;
    t->setViewMatrix(m);
    // This is a copy by value, so the second setViewMatrix cannot change what the result is
    // compared with.
    const kqMatrix44f inverse = t->_viewMatrixInverse;
    EXPECT_FLOAT_EQ(inverse[12], -5.0f);
    t->setViewMatrix(kqMatrix44f{});
    EXPECT_TRUE(t->_viewMatrixInverse.isEqual(inverse));
}

// One frame covers the four positions that matter to the frustum test: inside, behind the eye,
// across a plane and fully outside.
TEST_F(CommonTraversal, FrameCullsAndPushesSets)
{
    kqAttrSet* root = own(kqAttrSet::instantiateFromPool(nullptr));
    Attrs::kqDepthStateAttr* depth = Attrs::kqDepthStateAttr::instantiateFromPool(nullptr);
    depth->_enabled = true;
    root->appendAttr(depth);
    // The test drops its own reference once the set holds the attribute. The pointer stays good
    // for the comparisons below because root lives until the fixture lets it go.
    depth->release();
    Attrs::kqGeometryAttr *front = nullptr, *behind = nullptr, *straddling = nullptr, *left = nullptr;
    root->appendChild(geometry(0, 0, -10, &front));
    root->appendChild(geometry(0, 0, 10, &behind));    // behind the eye
    // The cull must be conservative: an object partly inside is kept, and dropping it would make
    // things vanish at the screen edge.
    root->appendChild(geometry(10, 0, -10, &straddling)); // across the right plane
    root->appendChild(geometry(-40, 0, -10, &left));  // outside
    std::vector<kqAttr*> list = frame(root);
    EXPECT_TRUE(holds(list, front));
    EXPECT_TRUE(holds(list, straddling));
    EXPECT_FALSE(holds(list, behind));
    EXPECT_FALSE(holds(list, left));
    EXPECT_TRUE(holds(list, depth)) << "the set's attribute is in force for its geometry";
    EXPECT_FALSE(traversal()->_outOfMemory);
    // Every stack is back at its base: a second frame gives the same list (the frame's own
    // model-view and projection copies aside, which live in that frame's memory).
    std::vector<kqAttr*> again = frame(root);
    // This has to stop the test on failure, because the loop below indexes the second list with
    // the first list's size.
    ASSERT_EQ(again.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->getMeta() != Attrs::kqModelViewMatrixAttr::getClassMetaSafe() &&
            list[i]->getMeta() != Attrs::kqProjectionMatrixAttr::getClassMetaSafe())
        {
            EXPECT_EQ(again[i], list[i]) << i;
        }
}

// The three geometries share one position inside the view, so a missing one is missing because of
// its switch and not because of the cull.
TEST_F(CommonTraversal, TriggerOffOrInvisibleDrawsNothing)
{
    kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
    Attrs::kqGeometryAttr *off = nullptr, *hidden = nullptr, *shown = nullptr;
    kqGeometry* g = geometry(0, 0, -10, &off);
    // _trigger off and the IS_INVISIBLE flag are two separate ways to keep a geometry from being
    // drawn, and each is tried on a node of its own.
    g->_trigger = false;
    root->appendChild(g);
    kqGeometry* h = geometry(0, 0, -10, &hidden);
    // The bit is added to the flags already there, so the node differs from the visible one in
    // this respect alone.
    h->_flags |= IS_INVISIBLE;
    root->appendChild(h);
    root->appendChild(geometry(0, 0, -10, &shown));
    std::vector<kqAttr*> list = frame(root);
    EXPECT_FALSE(holds(list, off));
    EXPECT_FALSE(holds(list, hidden));
    EXPECT_TRUE(holds(list, shown));
}

// Both sets carry a depth state, so they compete for the same unit. With an ordinary outer set the
// inner one would win, as NestedSetsRestoreTheOuterAttribute shows; the override set reverses
// that.
TEST_F(CommonTraversal, OverrideSetStaysInForce)
{
    kqOverrideAttrSet* over = own(kqOverrideAttrSet::instantiateFromPool(nullptr));
    Attrs::kqDepthStateAttr* off = Attrs::kqDepthStateAttr::instantiateFromPool(nullptr);
    off->_enabled = false;
    over->appendAttr(off);
    off->release();
    // The inner set is an ordinary one that asks for the opposite depth state, so the two possible
    // outcomes can be told apart in the list.
    kqAttrSet* inner = own(kqAttrSet::instantiateFromPool(nullptr));
    Attrs::kqDepthStateAttr* on = Attrs::kqDepthStateAttr::instantiateFromPool(nullptr);
    on->_enabled = true;
    inner->appendAttr(on);
    on->release();
    over->appendChild(inner);
    inner->appendChild(geometry(0, 0, -10));
    std::vector<kqAttr*> list = frame(over);
    EXPECT_TRUE(holds(list, off));
    EXPECT_FALSE(holds(list, on)) << "the override wins over what the subtree pushes";
}

// With no block left for a run the list has to come out without the geometry and the traversal has
// to say so; it must also recover once memory is back.
TEST_F(CommonTraversal, ExhaustedHeapDiscardsTheRun)
{
    kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
    Attrs::kqGeometryAttr* d = nullptr;
    root->appendChild(geometry(0, 0, -10, &d));
    // The geometry is shown to draw while memory is available, so its absence later can be put
    // down to the empty heap.
    ASSERT_TRUE(holds(frame(root), d));
    std::vector<void*> taken;
    frame(root);
    frame(root); // nothing of earlier runs is left in the heap
    // Two ends of frame let go of blocks still held for the latest runs. Blocks left with the
    // traversal would escape the draining below and could let the next frame succeed.
    traversal()->endFrame();
    traversal()->endFrame();
    // Blocks of the traversal's own size are taken until Alloc returns null. They are kept in a
    // list because the heap is static and must get them back.
    while (void* block = kqTraversal::_heap->Alloc(size_t(kqTraversal::getBlockSize()), 16))
        taken.push_back(block);
    std::vector<kqAttr*> list = frame(root);
    EXPECT_FALSE(holds(list, d));
    EXPECT_TRUE(traversal()->_outOfMemory);
    // The blocks go back before endFrame, which then clears the flag. The flag is read first
    // because it describes the run that has just failed.
    for (void* block : taken)
        kqTraversal::_heap->Free(block);
    traversal()->endFrame();
    EXPECT_FALSE(traversal()->_outOfMemory);
}

// With the output memory exhausted no model-view is made: null, never pushed.
TEST_F(CommonTraversal, FullOutputPoolGivesNoModelView)
{
    kqCommonTraversal* t = traversal();
    t->endFrame();
    // Applying an empty node is the cheapest way to get an instance with its builder at index 0,
    // without any drawable in its output.
    t->apply(own(kqNode::instantiateFromPool(nullptr)));
    auto* instance = static_cast<kqCommonTraversalInstance*>(t->getInstanceAt(0));
    ASSERT_NE(instance, nullptr);
    // The heap is drained after the instance exists, so the instance starts from the output memory
    // it already has but cannot get another block.
    std::vector<void*> taken;
    while (void* block = kqTraversal::_heap->Alloc(size_t(kqTraversal::getBlockSize()), 16))
        taken.push_back(block);
    Attrs::kqModelViewMatrixAttr* last = nullptr;
    // The first calls may still succeed from the memory in hand. The bound keeps the test finite
    // if null is never returned; last is then non-null and the expectation below fails.
    for (int i = 0; i < 10000; ++i)
    {
        last = kqCommonTraversalInstance::newModelViewMatrixAttr(instance, Math::kqMatrix44fIdentity,
                                                                 Math::kqMatrix44fIdentity);
        if (!last)
            break;
    }
    EXPECT_EQ(last, nullptr);
    EXPECT_TRUE(instance->isOutOfMemory());
    // The push refuses a null attribute and returns false, so a caller can pass on the result of a
    // failed allocation and learn of it here.
    EXPECT_FALSE(kqCommonTraversalInstance::pushAttr(&instance->_rpBuilder, nullptr, kModelViewMatrixUnit));
    for (void* block : taken)
        kqTraversal::_heap->Free(block);
}

// 64 x count is computed in 64 bits: a count whose bytes wrap 32 bits is refused.
TEST_F(CommonTraversal, PaletteCountsDoNotWrap)
{
    Core::kqFieldMemory record{};
    // Three matrices need 3 x 64 = 192 bytes.
    EXPECT_TRUE(kqCommonTraversalInstance::allocatePalette(&record, 3));
    ASSERT_TRUE(record.hasMemory());
    EXPECT_EQ(record.getSize(), 3 * sizeof(kqMatrix44f));
    // The last of the three is checked, since a fill that stopped short would leave it without the
    // identity.
    EXPECT_TRUE(static_cast<kqMatrix44f*>(record._block)[2].isEqual(Math::kqMatrix44fIdentity));
    record.freeMemory();
    Core::kqFieldMemory huge{};
    // 0x4000000 is 2^26, and 2^26 x 64 = 2^32, which becomes 0 when cut to 32 bits. The request
    // would then look tiny while the count stayed huge.
    EXPECT_FALSE(kqCommonTraversalInstance::allocatePalette(&huge, 0x4000000)); // 64 x that is 2^32
    EXPECT_FALSE(huge.hasMemory());
    // A negative count is refused too, on a record that the refusal above left without memory.
    EXPECT_FALSE(kqCommonTraversalInstance::allocatePalette(&huge, -1));
}

// Two attributes recorded for one select node, palette and index range must end up with the same
// matrix array after the replay.
TEST_F(CommonTraversal, BlendCommandSharesMatricesAndClampsIndices)
{
    kqCommonTraversal* t = traversal();
    t->endFrame();
    t->apply(own(kqNode::instantiateFromPool(nullptr)));
    auto* instance = static_cast<kqCommonTraversalInstance*>(t->getInstanceAt(0));
    kqMatrix44f palette[2] = {Math::kqMatrix44fIdentity, Math::kqMatrix44fIdentity};
    // The palette entries differ in their x translation, 0 and 7, so a result shows which entry it
    // was taken from.
    palette[1][12] = 7.0f;
    // With a palette of two, the indices pick entry 1 (x = 7), then entry 0, and 99 lies past the
    // end and gives the identity.
    const int32_t indices[] = {1, 0, 99};
    // Two separate copies are needed: with a single attribute the test for a shared array would
    // compare a pointer with itself.
    auto* a = static_cast<Attrs::kqBlendMatricesAttr*>(instance->copyAttr(t->_defaultBlendMatricesAttr));
    auto* b = static_cast<Attrs::kqBlendMatricesAttr*>(instance->copyAttr(t->_defaultBlendMatricesAttr));
    ASSERT_TRUE(a && b);
    kqNode* select = own(kqNode::instantiateFromPool(nullptr));
    // The index range is half open, from indices up to but not including indices + 3, which gives
    // the count of 3 checked after the replay.
    ASSERT_TRUE(CommonCommands::recordBlendMatrixSelect(instance, select, a, palette, 2, indices, indices + 3));
    ASSERT_TRUE(CommonCommands::recordBlendMatrixSelect(instance, select, b, palette, 2, indices, indices + 3));
    // The results are read after the replay, which runs the recorded commands; recording alone is
    // not taken to have filled the attributes.
    instance->replay();
    ASSERT_EQ(a->_currentMatrixCount, 3u);
    ASSERT_EQ(a->_matrixCache._block, b->_matrixCache._block) << "one array per selection and frame";
    const auto* m = static_cast<const kqMatrix44f*>(a->_matrixCache._block);
    EXPECT_FLOAT_EQ(m[0][12], 7.0f);
    EXPECT_TRUE(m[2].isEqual(Math::kqMatrix44fIdentity)) << "an index past the palette takes the identity";
    // The array has to start on a 16-byte boundary, as aligned SIMD loads of the matrices require.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % 16, 0u);
}

// A plain TEST without the fixture: it brings the core up and down itself, so that the setting is
// in the registry before the class is first asked for.
TEST(CommonTraversalSettings, BadBufferSizeIsRefusedReported)
{
    // One size is negative and the other is far too large; both must be reported and leave the
    // buffer without memory.
    for (int size : {-1, 1 << 30})
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Core::kqCoreGetRegistry()->setInt("Sg/@dynamicBoneBlendMatricesBufferSize", size);
        // The capture surrounds the class call alone, so a report from core start-up cannot
        // satisfy the check.
        kqReportCapture::start();
        kqCommonTraversal::getClassMetaSafe();
        kqReportCapture::stop();
        EXPECT_FALSE(kqReportCapture::texts().empty()) << size;
        EXPECT_EQ(kqCommonTraversal::_dynamicBoneBlendMatricesBuffer._block, nullptr) << size;
        // The core is taken down within the loop so that the second size meets a new registration
        // of the class and not the result of the first.
        Core::kqCoreUnregister();
    }
}

} // namespace Vyx::Sg::CommonTests

namespace Vyx::Sg::CommonTests
{

// The texture-matrix routine: the given matrix first, then the unit's texture matrix in
// force; a full output memory used to hand back null to a caller that wrote through it.
TEST_F(CommonTraversal, TextureMatrixGivenFirstThenTheUnit)
{
    kqCommonTraversal* t = traversal();
    // The default attribute gets unusual values so that the result shows where each field comes
    // from: 7 and 2 are carried over, while the projective flag is not and the cached unit is the
    // unit asked for.
    t->_defaultTextureMatrixAttr->_unitID = 7;
    t->_defaultTextureMatrixAttr->_outputElementCount = 2;
    t->_defaultTextureMatrixAttr->_isProjective = true;
    t->endFrame();
    t->apply(own(kqNode::instantiateFromPool(nullptr)));
    auto* instance = static_cast<kqCommonTraversalInstance*>(t->getInstanceAt(0));
    // Unit 1's matrix in force: a scale by 2.
    t->_resetRenderPackageBuilder = false;
    instance->setup();
    // The push below works on this builder, so the test cannot go on without it.
    ASSERT_TRUE(instance->_rpBuilder.isInitialised());
    auto* scale = Attrs::kqTextureMatrixAttr::instantiateFromPool(nullptr);
    scale->_m = Math::kqMatrix44fIdentity;
    scale->_m[0] = scale->_m[5] = scale->_m[10] = 2.0f;
    // Texture matrix units follow one another from kTextureMatrixUnit, so adding 1 addresses the
    // matrix of texture unit 1.
    ASSERT_TRUE(kqCommonTraversalInstance::pushAttr(&instance->_rpBuilder, scale, kTextureMatrixUnit + 1));
    kqMatrix44f m = Math::kqMatrix44fIdentity;
    m[12] = 1.0f, m[13] = 2.0f, m[14] = 3.0f;
    Attrs::kqTextureMatrixAttr* a = instance->newTextureMatrixAttr(m, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    kqMatrix44f want;
    // The order shows in the translation: the given x of 1 is scaled to 2 when the given matrix
    // comes first, and would stay 1 the other way round.
    Math::multiply(want, m, scale->_m);
    EXPECT_TRUE(a->_m.isEqual(want));
    EXPECT_EQ(a->_m[12], 2.0f);
    EXPECT_FALSE(a->_isProjective);
    EXPECT_EQ(a->_cachedUnitID, 1);
    EXPECT_EQ(a->_unitID, 7);
    EXPECT_EQ(a->_outputElementCount, 2);
    // The push is undone before the memory is exhausted, which leaves the unit as it was and the
    // scale out of force before its release.
    kqCommonTraversalInstance::popAttr(&instance->_rpBuilder, kTextureMatrixUnit + 1);
    // No unit 32, and a full output memory: null, reported.
    kqReportCapture::start();
    EXPECT_EQ(instance->newTextureMatrixAttr(m, 32), nullptr);
    // -1 tests the lower end of the range as 32 tests the upper; both must be turned away before
    // the unit is used to find a matrix.
    EXPECT_EQ(instance->newTextureMatrixAttr(m, -1), nullptr);
    std::vector<void*> taken;
    while (void* block = kqTraversal::_heap->Alloc(size_t(kqTraversal::getBlockSize()), 16))
        taken.push_back(block);
    // Starting from a non-null pointer lets the loop begin; it stops at the first null or after
    // 10000 calls.
    Attrs::kqTextureMatrixAttr* last = a;
    for (int i = 0; i < 10000 && last; ++i)
        last = instance->newTextureMatrixAttr(m, 0);
    kqReportCapture::stop();
    EXPECT_EQ(last, nullptr);
    EXPECT_TRUE(instance->isOutOfMemory());
    // Three reports are the least possible: one for each of the two bad units and one for the full
    // memory.
    EXPECT_GE(kqReportCapture::texts().size(), 3u);
    for (void* block : taken)
        kqTraversal::_heap->Free(block);
    scale->release();
}

} // namespace Vyx::Sg::CommonTests

namespace Vyx::Sg::CommonTests
{

// A whole list pushed at once, popped in reverse: the stacks are back where they were.
TEST_F(CommonTraversal, AttributeListsPushAndPop)
{
    kqCommonTraversal* t = traversal();
    t->_resetRenderPackageBuilder = false;
    t->endFrame();
    t->apply(own(kqNode::instantiateFromPool(nullptr)));
    auto* instance = static_cast<kqCommonTraversalInstance*>(t->getInstanceAt(0));
    instance->setup();
    ASSERT_TRUE(instance->_rpBuilder.isInitialised());
    Attrs::kqAttrList* list = own(Attrs::kqAttrList::instantiateFromPool(nullptr));
    Attrs::kqDepthStateAttr* depth = Attrs::kqDepthStateAttr::instantiateFromPool(nullptr);
    Attrs::kqBlendStateAttr* blend = Attrs::kqBlendStateAttr::instantiateFromPool(nullptr);
    list->append(depth);
    list->append(blend);
    // The depth unit is asked of the builder, which maps an attribute to the stack it belongs on.
    const int32_t depthUnit = instance->_rpBuilder.unitOf(depth);
    // What is in force is noted before the push, because restoring exactly this pointer is what
    // the pop has to achieve.
    kqAttr* before = instance->getAttrInForce(depthUnit);
    // The return value is the number of attributes pushed, and popAttrList gives the matching
    // number, so a list that is only partly handled shows up in the count.
    EXPECT_EQ(kqCommonTraversalInstance::pushAttrList(&instance->_rpBuilder, list), 2);
    EXPECT_EQ(instance->getAttrInForce(depthUnit), depth);
    EXPECT_EQ(instance->getAttrInForce(kBlendStateUnit), blend);
    EXPECT_EQ(kqCommonTraversalInstance::popAttrList(&instance->_rpBuilder, list), 2);
    EXPECT_EQ(instance->getAttrInForce(depthUnit), before);
    // The test keeps its own references until the pops and comparisons are over, so both pointers
    // stay valid throughout.
    depth->release();
    blend->release();
}

} // namespace Vyx::Sg::CommonTests

namespace Vyx::Sg::CommonTests
{

// Every layer has its own traversal: releasing one used to let go of a reference its pool
// never took on the instance class, so instances made afterwards lost their streams and
// every later traversal drew nothing.
TEST_F(CommonTraversal, AnotherTraversalDrawsAfterOneIsReleased)
{
    kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
    Attrs::kqGeometryAttr* d = nullptr;
    root->appendChild(geometry(0, 0, -10, &d));
    // This traversal exists before the other is released and is used afterwards, which covers an
    // object that lives across the release as well as a new one.
    kqCommonTraversal* alive = kqCommonTraversal::instantiateFromPool(nullptr);
    alive->setVisualContext(nullptr);
    const size_t first = frame(root).size();
    _t->release();
    // With the pointer cleared the fixture no longer holds the released object, and the next
    // frame() has to work with a new traversal.
    _t = nullptr;
    std::vector<kqAttr*> again = frame(root);
    EXPECT_EQ(again.size(), first);
    EXPECT_TRUE(holds(again, d));
    // This traversal is outside the fixture, so the frame is driven by hand in the required order:
    // endFrame, apply, finishFrame. Repeating it also covers runs on recycled instances.
    for (int run = 0; run < 3; ++run)
    {
        alive->endFrame();
        alive->apply(root);
        Attrs::kqDisplayListAttr* list = alive->finishFrame();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(size_t(list->_contents->getCount()), first) << "a traversal alive across the release, run " << run;
    }
    alive->release();
}

} // namespace Vyx::Sg::CommonTests

namespace Vyx::Sg::CommonTests
{

// A new traversal culls nothing and its sorter keeps graph order: the game turns both on.
// With them on, the box behind the eye goes, the straddling one stays, and transparent
// packages come farthest first.
TEST_F(CommonTraversal, DefaultModesAgainstTheGameModes)
{
    kqAttrSet* root = own(kqAttrSet::instantiateFromPool(nullptr));
    Attrs::kqBlendStateAttr* blend = Attrs::kqBlendStateAttr::instantiateFromPool(nullptr);
    // Enabled blending makes these geometries transparent, which puts them under the distance mode
    // chosen below.
    blend->_enabled = true;
    root->appendAttr(blend);
    blend->release();
    Attrs::kqGeometryAttr *nearer = nullptr, *farthest = nullptr, *middle = nullptr, *behind = nullptr,
                          *straddling = nullptr;
    root->appendChild(geometry(0, 0, -5, &nearer));
    root->appendChild(geometry(0, 0, -40, &farthest));
    root->appendChild(geometry(0, 0, 10, &behind));
    root->appendChild(geometry(0, 0, -20, &middle));
    root->appendChild(geometry(10, 0, -10, &straddling));
    kqCommonTraversal* t = traversal();
    // The fixture's traversal culls, as FrameCullsAndPushesSets relies on, so culling is switched
    // off here to match a new traversal.
    t->_frustCullState = false;
    ASSERT_NE(t->_sorter, nullptr);
    EXPECT_EQ(t->_sorter->_mode, 0);
    // Reduces a list to the wanted attributes in the order they appear. A missing one is absent
    // and a repeated one appears twice, so one comparison checks presence, count and order.
    auto order = [](const std::vector<kqAttr*>& list, std::initializer_list<const kqAttr*> wanted) {
        std::vector<const kqAttr*> seen;
        for (kqAttr* a : list)
            for (const kqAttr* w : wanted)
                if (a == w)
                    seen.push_back(a);
        return seen;
    };
    std::vector<kqAttr*> list = frame(root);
    // Graph order mixes the depths as 5, 40, behind, 20 and 10, so it cannot be mistaken for a
    // distance order.
    EXPECT_EQ(order(list, {nearer, farthest, behind, middle, straddling}),
              (std::vector<const kqAttr*>{nearer, farthest, behind, middle, straddling}));
    t->_frustCullState = true;
    t->_sorter->_mode = SORT_TRANSPARENT_DISTANCE;
    // Changing _mode is followed by applyMode() so that the sorter takes up the new mode before
    // the next frame.
    t->_sorter->applyMode();
    for (int run = 0; run < 3; ++run)
    {
        list = frame(root);
        // Farthest first gives 40, 20, the straddling one at depth 10, then 5; the one behind the
        // eye is gone.
        EXPECT_EQ(order(list, {nearer, farthest, behind, middle, straddling}),
                  (std::vector<const kqAttr*>{farthest, middle, straddling, nearer}))
            << "run " << run;
    }
}

// Several traversals over many frames: instances are recycled, never piled up, and every
// frame gives the same list.
TEST_F(CommonTraversal, ManyFramesManyTraversalsRecycle)
{
    kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
    // The twenty geometries cycle through x from -2 to 2 and go back from z = -10 to z = -29, so
    // their model-view matrices differ.
    for (int i = 0; i < 20; ++i)
        root->appendChild(geometry(float(i % 5) - 2.0f, 0, -10.0f - float(i)));
    std::vector<kqCommonTraversal*> layers;
    for (int i = 0; i < 3; ++i)
    {
        // These traversals are outside the fixture, so each one needs its own context, projection
        // and cull setting, and is released by hand at the end.
        kqCommonTraversal* t = kqCommonTraversal::instantiateFromPool(nullptr);
        t->setVisualContext(nullptr);
        t->setProjectionMatrix(perspective());
        t->_frustCullState = true;
        layers.push_back(t);
    }
    std::vector<size_t> first(layers.size(), 0);
    int32_t buffered[3] = {0, 0, 0};
    for (int frameNo = 0; frameNo < 300; ++frameNo)
        for (size_t l = 0; l < layers.size(); ++l)
        {
            kqCommonTraversal* t = layers[l];
            t->endFrame();
            t->apply(root);
            // The graph is applied twice within one frame, so the recycling is tested with more
            // than a single walk between endFrame and finishFrame.
            t->apply(root);
            Attrs::kqDisplayListAttr* list = t->finishFrame();
            ASSERT_NE(list, nullptr);
            ASSERT_FALSE(t->_outOfMemory) << "frame " << frameNo;
            const size_t n = size_t(list->_contents->getCount());
            // The first frame sets the expected size for its own layer; the layers are not
            // compared with each other.
            if (frameNo == 0)
                first[l] = n;
            ASSERT_EQ(n, first[l]) << "frame " << frameNo << " layer " << l;
            // The first ten frames are left for the pools to fill. From then on live and buffered
            // instances together must stay at this number, so a single instance lost per frame
            // fails at frame 11.
            if (frameNo == 10)
                buffered[l] = t->getInstanceCount() + t->getBufferedInstanceCount();
            if (frameNo > 10)
            {
                ASSERT_EQ(t->getInstanceCount() + t->getBufferedInstanceCount(), buffered[l]) << frameNo;
            }
        }
    for (kqCommonTraversal* t : layers)
        t->release();
}

} // namespace Vyx::Sg::CommonTests

namespace Vyx::Sg::CommonTests
{

// A heap that runs dry in the middle of a walk: the run is dropped whole, and the next
// frame with memory back is complete.
TEST_F(CommonTraversal, HeapRunningDryMidWalkDropsTheRun)
{
    kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
    // Three thousand drawables make a run too large for the four spare blocks that the last pass
    // leaves.
    std::vector<Attrs::kqGeometryAttr*> drawables(3000, nullptr);
    for (size_t i = 0; i < drawables.size(); ++i)
        root->appendChild(geometry(0, 0, -10, &drawables[i]));
    // Counts the free blocks by taking them until Alloc fails and then returning them, so the heap
    // is as full afterwards as before.
    auto freeBlocks = [] {
        std::vector<void*> taken;
        while (void* block = kqTraversal::_heap->Alloc(size_t(kqTraversal::getBlockSize()), 16))
            taken.push_back(block);
        for (void* block : taken)
            kqTraversal::_heap->Free(block);
        return taken.size();
    };
    const size_t full = frame(root).size();
    ASSERT_FALSE(traversal()->_outOfMemory);
    // Two ends of frame release what the full run still holds, so the block count taken next is a
    // fair baseline for the end of the test.
    traversal()->endFrame();
    traversal()->endFrame();
    const size_t blocks = freeBlocks();
    // Leaving from 0 to 4 blocks makes the memory run out at a different point of the walk in each
    // pass.
    for (int spare = 0; spare <= 4; ++spare)
    {
        // A complete frame and two ends of frame bring the traversal to the same settled state
        // before each draining.
        frame(root);
        traversal()->endFrame();
        traversal()->endFrame();
        std::vector<void*> taken;
        while (void* block = kqTraversal::_heap->Alloc(size_t(kqTraversal::getBlockSize()), 16))
            taken.push_back(block);
        // The test for an empty list guards back() and pop_back() in case fewer blocks were taken
        // than are to be given back.
        for (int i = 0; i < spare && !taken.empty(); ++i)
        {
            kqTraversal::_heap->Free(taken.back());
            taken.pop_back();
        }
        std::vector<kqAttr*> list = frame(root);
        EXPECT_TRUE(traversal()->_outOfMemory) << spare;
        // The first drawable is reached early, when some memory may still be there. Its absence
        // shows that the run was dropped whole and not just cut off at the end.
        EXPECT_FALSE(holds(list, drawables.front())) << spare;
        EXPECT_FALSE(holds(list, drawables.back())) << spare;
        for (void* block : taken)
            kqTraversal::_heap->Free(block);
        // The full size must return in the very next frame, so nothing of the failed run may stay
        // on the attribute stacks or in the output.
        EXPECT_EQ(frame(root).size(), full) << spare;
        EXPECT_FALSE(traversal()->_outOfMemory) << spare;
    }
    traversal()->endFrame();
    traversal()->endFrame();
    // The same count as before the failed runs means that a run abandoned half way does not keep
    // blocks.
    EXPECT_EQ(freeBlocks(), blocks) << "every block of the dropped runs is back";
}

} // namespace Vyx::Sg::CommonTests

namespace Vyx::Sg::CommonTests
{

// Nested sets on one unit: the inner one is in force for its geometry only; the geometry
// after it is drawn with the outer one again.
TEST_F(CommonTraversal, NestedSetsRestoreTheOuterAttribute)
{
    kqAttrSet* outer = own(kqAttrSet::instantiateFromPool(nullptr));
    Attrs::kqDepthStateAttr* a = Attrs::kqDepthStateAttr::instantiateFromPool(nullptr);
    a->_enabled = true;
    outer->appendAttr(a);
    a->release();
    kqAttrSet* inner = own(kqAttrSet::instantiateFromPool(nullptr));
    Attrs::kqDepthStateAttr* b = Attrs::kqDepthStateAttr::instantiateFromPool(nullptr);
    // Both depth states go to one unit but differ in value and address, so the list shows which
    // one was in force.
    b->_enabled = false;
    inner->appendAttr(b);
    b->release();
    Attrs::kqGeometryAttr *first = nullptr, *second = nullptr, *third = nullptr;
    outer->appendChild(geometry(0, 0, -10, &first));
    outer->appendChild(inner);
    inner->appendChild(geometry(0, 0, -10, &second));
    outer->appendChild(geometry(0, 0, -10, &third));
    // The second run would show a stack that the first one left unbalanced.
    for (int run = 0; run < 2; ++run)
    {
        std::vector<kqAttr*> list = frame(outer);
        // The list is read as a renderer would: the last depth state seen applies to the drawables
        // after it. For a, first, b, second, a, third this gives a, b, a; if the pop did not bring
        // a back, third would read b.
        const kqAttr* depthAt[3] = {nullptr, nullptr, nullptr};
        const kqAttr* depth = nullptr;
        for (kqAttr* x : list)
        {
            if (x == a || x == b)
                depth = x;
            if (x == first)
                depthAt[0] = depth;
            if (x == second)
                depthAt[1] = depth;
            if (x == third)
                depthAt[2] = depth;
        }
        EXPECT_EQ(depthAt[0], a) << run;
        EXPECT_EQ(depthAt[1], b) << run;
        EXPECT_EQ(depthAt[2], a) << run;
    }
}

} // namespace Vyx::Sg::CommonTests

namespace Vyx::Sg::CommonTests
{

// The render thread draws a frame's list while the game makes the next one: the list's
// own copies stay as they were through that next frame.
TEST_F(CommonTraversal, ListOutlivesTheNextFrame)
{
    kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
    for (int i = 0; i < 50; ++i)
        root->appendChild(geometry(0, 0, -10.0f - float(i)));
    kqCommonTraversal* t = traversal();
    // Pairs the pointer into the frame's memory with its value at the time, so a later overwrite
    // can be seen as a difference.
    struct Copy
    {
        Attrs::kqModelViewMatrixAttr* attr;
        kqMatrix44f m;
    };
    std::vector<Copy> previous;
    for (int frameNo = 0; frameNo < 6; ++frameNo)
    {
        kqMatrix44f view = Math::kqMatrix44fIdentity;
        view[12] = float(frameNo); // every frame its own model-view values
        t->setViewMatrix(view);
        std::vector<kqAttr*> list = frame(root);
        // The check comes after the next frame has been made and before the saved copies are
        // replaced. If frame 1 had reused the memory of frame 0, element 12 would have moved with
        // the view.
        for (const Copy& c : previous)
            for (int k = 0; k < 16; ++k)
                ASSERT_EQ(c.attr->_m[k], c.m[k]) << "frame " << frameNo << " element " << k;
        // Older entries are dropped because the promise covers one further frame; their memory may
        // be reused after that.
        previous.clear();
        for (kqAttr* x : list)
            if (x->getMeta() == Attrs::kqModelViewMatrixAttr::getClassMetaSafe())
            {
                auto* mv = static_cast<Attrs::kqModelViewMatrixAttr*>(x);
                previous.push_back({mv, mv->_m});
            }
        // Without a model-view in the list the comparison in the next pass would have nothing to
        // check and would succeed for no reason.
        ASSERT_FALSE(previous.empty());
    }
}

} // namespace Vyx::Sg::CommonTests

namespace Vyx::Sg::CommonTests
{

// Texture grouping is the sorter's texture mode: sets alternating two textures come out
// grouped by texture, the same way every frame.
TEST_F(CommonTraversal, TextureModeGroupsAlternatingSets)
{
    kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
    // Two attribute objects used in turn by six sets; the sorter has to bring together the sets
    // that use the same object.
    Attrs::kqTextureBindAttr2* binds[2] = {Attrs::kqTextureBindAttr2::instantiateFromPool(nullptr),
                                           Attrs::kqTextureBindAttr2::instantiateFromPool(nullptr)};
    std::vector<std::pair<kqAttr*, int>> drawn;
    for (int i = 0; i < 6; ++i)
    {
        kqAttrSet* set = own(kqAttrSet::instantiateFromPool(nullptr));
        // Both textures are put on unit 0, so they replace each other there and the order of
        // drawing decides how often the binding changes.
        binds[i % 2]->_unitID = 0;
        binds[i % 2]->_cachedUnitID = 0;
        set->appendAttr(binds[i % 2]);
        Attrs::kqGeometryAttr* d = nullptr;
        set->appendChild(geometry(0, 0, -10, &d));
        root->appendChild(set);
        // Each drawable is remembered with its texture index, which lets the drawing order be read
        // back as a row of zeros and ones.
        drawn.push_back({d, i % 2});
    }
    for (Attrs::kqTextureBindAttr2* b : binds)
        b->release();
    kqCommonTraversal* t = traversal();
    t->_sorter->_mode = SORT_OPAQUE_TEXTURE;
    t->_sorter->applyMode();
    std::vector<int> order;
    for (int run = 0; run < 2; ++run)
    {
        std::vector<int> textures;
        for (kqAttr* x : frame(root))
            for (const auto& [d, texture] : drawn)
                if (x == d)
                    textures.push_back(texture);
        ASSERT_EQ(textures.size(), drawn.size());
        // Graph order 0, 1, 0, 1, 0, 1 has five changes; grouped, as 0, 0, 0, 1, 1, 1 or the
        // reverse, it has one. Which texture comes first is left open.
        int changes = 0;
        for (size_t i = 1; i < textures.size(); ++i)
            changes += textures[i] != textures[i - 1];
        EXPECT_EQ(changes, 1) << "run " << run;
        // The first run fixes which group leads, and the second must agree with it.
        if (run == 0)
            order = textures;
        EXPECT_EQ(textures, order);
    }
}

} // namespace Vyx::Sg::CommonTests

namespace Vyx::Sg::CommonTests
{

// Consecutive geometries under one state share a package; the display list is the one that a
// package per geometry gives. Without sharing (the sorter locks its output count, with room
// enough never to stop) the same frame is the reference, in each sorter mode.
TEST_F(CommonTraversal, SharedPackagesEmitTheSameList)
{
    kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
    Attrs::kqBlendStateAttr* blend = Attrs::kqBlendStateAttr::instantiateFromPool(nullptr);
    blend->_enabled = true;
    Attrs::kqDepthStateAttr* depth = Attrs::kqDepthStateAttr::instantiateFromPool(nullptr);
    // The cases follow one another in graph order, each one a reason to go on with a package or to
    // start another.
    root->appendChild(geometry(0, 0, -10));
    root->appendChild(geometry(0, 0, -10));
    kqAttrSet* glass = own(kqAttrSet::instantiateFromPool(nullptr));
    glass->appendAttr(blend);
    for (int i = 0; i < 3; ++i)
        glass->appendChild(geometry(0, 0, -20));
    glass->appendChild(geometry(0, 0, -30)); // another distance: another key
    root->appendChild(glass);
    root->appendChild(geometry(0, 0, -10)); // after a pop: the state changed
    kqAttrSet* flat = own(kqAttrSet::instantiateFromPool(nullptr));
    flat->appendAttr(depth);
    flat->appendChild(geometry(0, 0, -10));
    root->appendChild(flat);
    for (int i = 0; i < 70; ++i) // past 64 drawables under one state
        root->appendChild(geometry(0, 0, -10));
    // One geometry with two drawables counts once where each geometry has its package, but adds
    // two entries to the list.
    kqGeometry* two = geometry(0, 0, -10);
    Attrs::kqGeometryAttr* second = Attrs::kqGeometryAttr::instantiateFromPool(nullptr);
    two->appendAttr(second);
    second->release();
    root->appendChild(two);
    blend->release();
    depth->release();

    const auto same = sameList;
    kqCommonTraversal* t = traversal();
    // Culling is off so that the whole set of geometries is recorded and the package count below
    // can be exact.
    t->_frustCullState = false;
    t->_resetRenderPackageBuilder = false; // as the game runs it: the builder counts on
    // Packages the frame's instance recorded (the builders count on from frame to frame).
    std::map<const kqTraversalInstance*, int32_t> counted;
    // The builder's count keeps growing, so the packages of a frame are the growth since this
    // instance was last seen. The map is keyed by instance because frames can use different ones;
    // calling this after each frame keeps the differences to one frame.
    auto packages = [&] {
        auto* instance = static_cast<kqCommonTraversalInstance*>(t->getInstanceAt(0));
        if (!instance)
            return -1;
        const int32_t n = instance->_rpBuilder.getPackageCount() - counted[instance];
        counted[instance] = instance->_rpBuilder.getPackageCount();
        return n;
    };
    const int32_t modes[] = {0, SORT_OPAQUE_TEXTURE | SORT_TRANSPARENT_DISTANCE,
                             SORT_OPAQUE_DISTANCE_FTB | SORT_TRANSPARENT_DISTANCE};
    for (int32_t mode : modes)
    {
        t->_sorter->_mode = mode;
        t->_sorter->applyMode();
        // A locked output count turns sharing off, and the room reserved next is far above the 79
        // packages needed.
        t->_sorter->_lockOutputCount = true;
        t->_sorter->reserveOutput(4096);
        // Two frames are run and their counts thrown away, which brings the stored counts up to
        // date for the instances in use before the measured frames.
        frame(root), packages();
        frame(root), packages();
        const std::vector<kqAttr*> separate = frame(root);
        const int32_t separatePackages = packages();
        t->_sorter->_lockOutputCount = false;
        // The reference list is still readable after this frame, because a list's own copies last
        // through the next one, as ListOutlivesTheNextFrame checks.
        const std::vector<kqAttr*> shared = frame(root);
        const int32_t sharedPackages = packages();
        EXPECT_GT(separate.size(), 80u) << mode;
        EXPECT_TRUE(same(separate, shared)) << mode;
        // 2 at the start, 4 in glass, 1 after it, 1 in flat, 70 in the long run and 1 with two
        // drawables make 79.
        EXPECT_EQ(separatePackages, 79) << mode; // one a geometry
        // The runs are the first two, the three in glass, the one at -30, the one after glass, and
        // flat: five. The last 72 drawables need at least two packages of up to 64, which gives 7
        // and leaves one to spare.
        EXPECT_LE(sharedPackages, 8) << mode;
    }
}

// Sharing under changing state: texture sets alternating with runs inside each, an override
// set over a nested set, a member culled (behind the eye), one invisible and one without
// drawables between members, and two distances. With culling on, the list shared packages
// give is the list of a package per geometry in every sorter mode, frame after frame.
TEST_F(CommonTraversal, SharedPackagesFollowEveryStateChange)
{
    kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
    Attrs::kqTextureBindAttr2* binds[2] = {Attrs::kqTextureBindAttr2::instantiateFromPool(nullptr),
                                           Attrs::kqTextureBindAttr2::instantiateFromPool(nullptr)};
    // Four sets of three geometries use textures 0, 1, 0, 1, so sharing is possible inside a set
    // but must stop at each change.
    for (int i = 0; i < 4; ++i)
    {
        kqAttrSet* set = own(kqAttrSet::instantiateFromPool(nullptr));
        binds[i % 2]->_unitID = binds[i % 2]->_cachedUnitID = 0;
        set->appendAttr(binds[i % 2]);
        for (int k = 0; k < 3; ++k)
            set->appendChild(geometry(0, 0, -10));
        root->appendChild(set);
    }
    for (Attrs::kqTextureBindAttr2* b : binds)
        b->release();
    root->appendChild(geometry(0, 0, -10));
    root->appendChild(geometry(0, 0, 10)); // behind the eye: culled
    root->appendChild(geometry(0, 0, -10));
    kqGeometry* hidden = geometry(0, 0, -10);
    hidden->_flags |= IS_INVISIBLE;
    root->appendChild(hidden);
    root->appendChild(geometry(0, 0, -10));
    // A geometry that is switched on but has no drawable attribute; it must add nothing and must
    // not disturb the run around it.
    kqGeometry* empty = own(kqGeometry::instantiateFromPool(nullptr));
    empty->_trigger = true;
    root->appendChild(empty);
    root->appendChild(geometry(0, 0, -10));
    // The same state at another distance, placed between two at -10, so a package shared across it
    // would carry the wrong distance in the distance modes.
    root->appendChild(geometry(0, 0, -40));
    root->appendChild(geometry(0, 0, -10));

    kqOverrideAttrSet* over = own(kqOverrideAttrSet::instantiateFromPool(nullptr));
    Attrs::kqBlendStateAttr* blend = Attrs::kqBlendStateAttr::instantiateFromPool(nullptr);
    blend->_enabled = true;
    over->appendAttr(blend);
    blend->release();
    over->appendChild(geometry(0, 0, -20));
    // The inner set brings a blend state that the override beats and a depth state that nothing
    // opposes, so the state in force still changes on entering and leaving it.
    kqAttrSet* inner = own(kqAttrSet::instantiateFromPool(nullptr));
    Attrs::kqBlendStateAttr* plain = Attrs::kqBlendStateAttr::instantiateFromPool(nullptr);
    Attrs::kqDepthStateAttr* depth = Attrs::kqDepthStateAttr::instantiateFromPool(nullptr);
    inner->appendAttr(plain);
    inner->appendAttr(depth);
    plain->release();
    depth->release();
    inner->appendChild(geometry(0, 0, -20));
    inner->appendChild(geometry(0, 0, -20));
    over->appendChild(inner);
    // The depth state of the inner set is gone again here while the override's blend state is
    // still in force.
    over->appendChild(geometry(0, 0, -20));
    root->appendChild(over);
    root->appendChild(geometry(0, 0, -10));

    kqCommonTraversal* t = traversal();
    t->_resetRenderPackageBuilder = false;
    // Counts are kept for each instance and turned into differences, since the builders are not
    // reset between frames.
    std::map<const kqTraversalInstance*, int32_t> counted;
    auto packages = [&] {
        auto* instance = static_cast<kqCommonTraversalInstance*>(t->getInstanceAt(0));
        if (!instance)
            return -1;
        const int32_t n = instance->_rpBuilder.getPackageCount() - counted[instance];
        counted[instance] = instance->_rpBuilder.getPackageCount();
        return n;
    };
    const int32_t modes[] = {0, SORT_OPAQUE_TEXTURE, SORT_OPAQUE_TEXTURE | SORT_TRANSPARENT_DISTANCE,
                             SORT_OPAQUE_DISTANCE_FTB | SORT_TRANSPARENT_DISTANCE};
    for (int32_t mode : modes)
    {
        t->_sorter->_mode = mode;
        t->_sorter->applyMode();
        t->_sorter->_lockOutputCount = true;
        t->_sorter->reserveOutput(4096);
        frame(root), packages();
        // Taken while the count is locked, this is the frame without sharing that the later lists
        // are held against.
        const std::vector<kqAttr*> separate = frame(root);
        const int32_t separatePackages = packages();
        t->_sorter->_lockOutputCount = false;
        for (int run = 0; run < 2; ++run)
        {
            // The frame runs inside this check and its packages are counted straight after, so the
            // next line measures that same frame.
            EXPECT_TRUE(sameList(separate, frame(root))) << "mode " << mode << ", run " << run;
            EXPECT_LT(packages(), separatePackages) << "mode " << mode << ": packages were shared";
        }
        // 23 geometries are visible: 12 in the texture sets, 6 loose ones, 4 under the override
        // and the last one. This keeps two nearly empty lists from passing as equal.
        EXPECT_GT(separate.size(), 20u) << mode;
    }
}

} // namespace Vyx::Sg::CommonTests
