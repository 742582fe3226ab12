// Transform nodes under the common traversal: the model-view and texture paths, hidden
// targets, and a run out of memory that stops instead of pushing a missing attribute.
#include <gtest/gtest.h>

#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/core/system/kqCore.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformFunctions.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "engine/sg/tests/support/support_traversal_test.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

// Sends transform nodes through the common traversal and reads the resulting attributes to see
// which matrices came out and whether the geometry below was drawn. The target and the class of a
// node select the matrix path, and a target without a stack hides the whole subtree. Nodes belong
// to the base fixture and are released in its TearDown, after the last frame has used them. Two
// tests reach further into the traversal: one uses up its heap and has to give the blocks back,
// the other fixes its time.
class TransformFunctionsTest : public Test::TraversalTest
{
protected:
    // The target is stored unchecked, so values without a stack can be tested. Only the x
    // translation of _m is written; the rest stays identity.
    kqTransform* transform(int32_t target, float x)
    {
        kqTransform* t = own(kqTransform::instantiateFromPool(nullptr));
        t->_target = target;
        t->_m.m[12] = x;
        return t;
    }
    std::vector<Attrs::kqAttr*> frame(kqNode* root)
    {
        return Sg::Test::frameOf(_t, root);
    }
    // Matches the exact class and skips null entries. The list is not cut at the last geometry, so
    // it can also hold matrices that restore the default state; the tests therefore search it for
    // a value and do not rely on the last entry.
    template <class A> static std::vector<A*> ofClass(const std::vector<Attrs::kqAttr*>& list)
    {
        std::vector<A*> out;
        for (Attrs::kqAttr* a : list)
            if (a && a->getMeta() == A::getClassMetaSafe())
                out.push_back(static_cast<A*>(a));
        return out;
    }
    // Geometry is the test for visibility, since matrices alone in the list draw nothing.
    static bool drawsSomething(const std::vector<Attrs::kqAttr*>& list)
    {
        return !ofClass<Attrs::kqGeometryAttr>(list).empty();
    }
};

TEST_F(TransformFunctionsTest, ChainsMultiplyIntoTheModelView)
{
    kqTransform* outer = transform(MODEL_VIEW_MATRIX, 1.0f);
    kqTransform* inner = transform(MODEL_VIEW_MATRIX, 2.0f);
    outer->appendChild(inner);
    inner->appendChild(geometry());
    const std::vector<Attrs::kqAttr*> list = frame(outer);
    ASSERT_TRUE(drawsSomething(list));
    bool found = false;
    // 1 + 2 = 3 is exact in float, so plain equality will do.
    for (Attrs::kqModelViewMatrixAttr* mv : ofClass<Attrs::kqModelViewMatrixAttr>(list))
        found = found || mv->_m.m[12] == 3.0f;
    EXPECT_TRUE(found) << "local x parent along the chain";
    EXPECT_EQ(inner->_m.m[12], 2.0f) << "the node's own matrix is never written";
}

TEST_F(TransformFunctionsTest, TargetsOutsideTheStacksHideTheSubtree)
{
    // Unit 0 is target 9, so 1 and 8 lie below the texture targets, while 17 and 24 would be units
    // 8 and 15, which a plain kqTransform does not serve.
    for (int32_t target : {1, 8, 17, 24})
    {
        kqTransform* t = transform(target, 0.0f);
        t->appendChild(geometry());
        EXPECT_FALSE(drawsSomething(frame(t))) << "target " << target;
    }
    kqTransform* t = transform(TEXTURE_MATRIX_0 + 2, 5.0f);
    t->appendChild(geometry());
    const std::vector<Attrs::kqAttr*> list = frame(t);
    EXPECT_TRUE(drawsSomething(list));
    std::vector<Attrs::kqTextureMatrixAttr*> textures = ofClass<Attrs::kqTextureMatrixAttr>(list);
    bool found = false;
    for (Attrs::kqTextureMatrixAttr* a : textures)
        found = found || (a->_cachedUnitID == 2 && a->_m.m[12] == 5.0f && !a->_isProjective);
    EXPECT_TRUE(found) << "unit 2 takes the node's matrix";
}

TEST_F(TransformFunctionsTest, SubclassesKeepTheirPath)
{
    // Both nodes below get target 17, which hides a plain kqTransform, so the different results
    // come from the class alone.
    kqModelViewTransform* mv = own(kqModelViewTransform::instantiateFromPool(nullptr));
    mv->_target = 17; // ignored: always the model-view path
    mv->appendChild(geometry());
    EXPECT_TRUE(drawsSomething(frame(mv)));
    kqVertexBlendTransform* vb = own(kqVertexBlendTransform::instantiateFromPool(nullptr));
    vb->_target = 17; // kqTransform's function: hidden
    vb->appendChild(geometry());
    EXPECT_FALSE(drawsSomething(frame(vb)));
}

// A texture transform's unit is _target - 9: one below unit 0 or past the texture-matrix
// stacks has no stack and hides its subtree; the units past 15 that have a stack take it.
TEST_F(TransformFunctionsTest, TextureTransformUnitsOutsideTheStacksHideTheSubtree)
{
    // These give units -9, -1, 32 and -10. Unit -1 is just below the first stack and 32 just past
    // the last.
    for (int32_t target : {0, 8, TEXTURE_MATRIX_0 + 32, -1})
    {
        kqTextureTransform* t = own(kqTextureTransform::instantiateFromPool(nullptr));
        t->_target = target;
        t->appendChild(geometry());
        EXPECT_FALSE(drawsSomething(frame(t))) << "target " << target;
    }
    kqTextureTransform* t = own(kqTextureTransform::instantiateFromPool(nullptr));
    // Target 29 is unit 20. It has a stack although a plain kqTransform is already hidden at
    // target 17.
    t->_target = TEXTURE_MATRIX_0 + 20;
    t->_m.m[12] = 3.0f;
    t->appendChild(geometry());
    const std::vector<Attrs::kqAttr*> list = frame(t);
    EXPECT_TRUE(drawsSomething(list));
    bool found = false;
    for (Attrs::kqTextureMatrixAttr* a : ofClass<Attrs::kqTextureMatrixAttr>(list))
        found = found || (a->_cachedUnitID == 20 && a->_m.m[12] == 3.0f);
    EXPECT_TRUE(found) << "unit 20 takes the node's matrix";
}

// With the output memory exhausted the paths had no attribute to push; they stop instead.
TEST_F(TransformFunctionsTest, OutOfMemoryStops)
{
    _t->endFrame();
    // Applying an empty node leaves instance 0 in a running state, so the transform function can
    // be called on it directly below.
    _t->apply(own(kqNode::instantiateFromPool(nullptr)));
    auto* instance = static_cast<kqCommonTraversalInstance*>(_t->getInstanceAt(0));
    ASSERT_NE(instance, nullptr);
    std::vector<void*> taken;
    // Takes blocks of the traversal's own size until the heap returns null, and keeps them so that
    // they can be freed later.
    while (void* block = kqTraversal::_heap->Alloc(size_t(kqTraversal::getBlockSize()), 16))
        taken.push_back(block);
    // The instance may still have room in a block it already holds. Making attributes until none
    // comes back uses that up; it has to follow the loop above, or the instance could fetch fresh
    // blocks.
    while (kqCommonTraversalInstance::newModelViewMatrixAttr(instance, Math::kqMatrix44fIdentity,
                                                             Math::kqMatrix44fIdentity))
    {
    }
    // One target for each path, model-view and texture, as both have to create an attribute before
    // they can push it.
    for (int32_t target : {int32_t(MODEL_VIEW_MATRIX), int32_t(TEXTURE_MATRIX_0)})
    {
        kqNode* node = transform(target, 1.0f);
        EXPECT_EQ(TransformFunctions::transform(instance, node), KQ_TRAVERSAL_STOP) << target;
    }
    // The heap is static and shared by traversals, so the blocks must go back before later tests
    // run.
    for (void* block : taken)
        kqTraversal::_heap->Free(block);
}

// The traversal time reaches a legacy source in nanoseconds quantised to 100 µs; a flat
// source, when both are attached, is the one evaluated; _m stays.
TEST_F(TransformFunctionsTest, SourcesGiveTheLocalMatrixAtTheTraversalTime)
{
    kqTransformSequence1_5* seq = own(kqTransformSequence1_5::instantiateFromPool(nullptr));
    seq->setComponentChannels(KQ_MATH_TRANSFORM_TRANSLATION);
    ASSERT_TRUE(seq->setKeyframeCount(2));
    // Key 1 is at 10 s with x = 10, so x equals the time in seconds and can be read directly as
    // the time the source was given.
    seq->setTimeAsLong(1, 10000000000LL);
    seq->setTranslation(1, Math::kqVec3f{10.0f, 0.0f, 0.0f});
    seq->setDuration(10000000000LL);
    seq->_playMode = Utils::KQ_UTILS_PLAY_MODE_CLAMP;
    // The node's own x is 7, a value that would stand out if _m were used in place of the source.
    kqTransform* t = transform(MODEL_VIEW_MATRIX, 7.0f);
    t->setTransformInput(seq);
    // The legacy source makes the node animated.
    EXPECT_EQ(t->getInherentFlags(), IS_ANIMATED);
    t->appendChild(geometry());
    _t->_userTimeState = true;
    // 1.23456 s is 12,345.6 steps of 100 µs. The fraction is dropped, not rounded, leaving 12,345
    // steps or 1.2345 s.
    _t->_time = 1.23456f;
    // Runs a new frame on each call and returns the last non-zero x. Zero is skipped because the
    // default matrices have it, and -1 means that no translated matrix was found.
    auto translationX = [&]() {
        float x = -1.0f;
        for (Attrs::kqModelViewMatrixAttr* mv : ofClass<Attrs::kqModelViewMatrixAttr>(frame(t)))
            if (mv->_m.m[12] != 0.0f)
                x = mv->_m.m[12];
        return x;
    };
    EXPECT_NEAR(translationX(), 1.2345f, 2e-6f) << "1.23456 s is 1,234,500,000 ns";
    kqTransformSource3* flat = own(kqTransformSource3::instantiateFromPool(nullptr));
    flat->buildFromSequence(seq);
    // Doubling the last key in the flat source alone makes the two sources disagree: 20 * 0.12345
    // = 2.469 here against 1.2345 from the sequence. The tolerance is tight enough to show that
    // the flat source gets the quantised time too.
    flat->getTranslation(1)[0] = 20.0f;
    t->setTransformInput3(flat);
    EXPECT_NEAR(translationX(), 2.469f, 4e-6f) << "the flat source wins";
    EXPECT_EQ(t->_m.m[12], 7.0f);
}

} // namespace
