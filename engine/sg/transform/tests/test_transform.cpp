// Transform nodes without sources, and the source classes' stored forms.
#include <gtest/gtest.h>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/transform/kqBoneSelect.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformSequence.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

// Checks transform nodes and their sources as plain objects, without running a traversal. A new
// object starts with one reference held by the test, and attaching a flat source to a node adds
// another, so the tests release what they made before TearDown unregisters the core. The sources
// decide much of a node's behaviour: what a reset does, whether the node counts as animated and
// whether it is transformable. The switch for conversion on read is static and outlives a test, so
// the test that turns it on also turns it off.
class Transforms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The core comes first, because the scene-graph classes are registered with it.
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqSgRegisterMetaObjects();
    }
    void TearDown() override { Core::kqCoreUnregister(); }
};

Math::kqMatrix44f translation(float x, float y, float z)
{
    Math::kqMatrix44f m = Math::kqMatrix44fIdentity;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

TEST_F(Transforms, DefaultsAndFlags)
{
    kqTransform* t = kqTransform::instantiateFromPool(nullptr);
    EXPECT_EQ(t->_target, MODEL_VIEW_MATRIX);
    EXPECT_EQ(t->_transformInput, nullptr);
    EXPECT_EQ(t->_transformInput3, nullptr);
    // Exact comparison is right here: the default is the identity itself, not a computed result.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t->_m.m[i], Math::kqMatrix44fIdentity.m[i]);
    EXPECT_EQ(t->getInherentFlags(), 0) << "no source: not animated";
    EXPECT_EQ(t->_flags & IS_ANIMATED, 0);
    t->release();
}

TEST_F(Transforms, SetMatrixTransformAndReset)
{
    kqTransform* t = kqTransform::instantiateFromPool(nullptr);
    const Math::kqMatrix44f a = translation(1, 2, 3);
    // setMatrix returns the node, so calls can be chained.
    EXPECT_EQ(t->setMatrix(&a), t);
    t->transform(translation(10, 0, 0));
    // The x values add up, 1 + 10 = 11, while y stays at 2 because the second matrix has no y
    // part.
    EXPECT_EQ(t->_m.m[12], 11.0f) << "_m x m: m applied after _m";
    EXPECT_EQ(t->_m.m[13], 2.0f);
    t->resetAttributes();
    EXPECT_EQ(t->_m.m[12], 11.0f) << "without a source, reset leaves _m";
    kqTransformSource3* flat = kqTransformSource3::instantiateFromPool(nullptr);
    // From here on the reset behaves differently: a source supplies the local matrix, so _m no
    // longer has to be preserved.
    t->setTransformInput3(flat);
    t->resetAttributes();
    EXPECT_EQ(t->_m.m[12], 0.0f) << "with a source, _m becomes identity";
    EXPECT_EQ(t->getInherentFlags(), 0) << "a flat source alone does not animate the node";
    // One reference is the test's and one the node's. Releasing the node, whose last reference
    // this test holds, gives the second one back.
    EXPECT_EQ(flat->getRefCount(), 2u);
    t->release();
    EXPECT_EQ(flat->getRefCount(), 1u);
    flat->release();
}

TEST_F(Transforms, Transformability)
{
    kqTransform* t = kqTransform::instantiateFromPool(nullptr);
    EXPECT_TRUE(t->isTransformable());
    kqTransformSource3* flat = kqTransformSource3::instantiateFromPool(nullptr);
    t->setTransformInput3(flat);
    EXPECT_TRUE(t->isTransformable()) << "zero centre of rotation";
    // A non-zero w alone is enough to make the node untransformable; x, y and z are still zero.
    flat->_centerOfRotation.w = 1.0f;
    EXPECT_FALSE(t->isTransformable());
    // The source is detached first, so that the next failure can come from the two parents alone.
    t->setTransformInput3(nullptr);
    kqGroup* p1 = kqGroup::instantiateFromPool(nullptr);
    kqGroup* p2 = kqGroup::instantiateFromPool(nullptr);
    p1->appendChild(t);
    p2->appendChild(t);
    EXPECT_FALSE(t->isTransformable()) << "two parents";
    p1->release();
    p2->release();
    t->release();
    flat->release();
}

TEST_F(Transforms, SourceClasses)
{
    EXPECT_TRUE(kqTransformSource::getClassMetaSafe()->isAbstract());
    kqTransformSource3* flat = kqTransformSource3::instantiateFromPool(nullptr);
    EXPECT_EQ(flat->_duration, -1.0f);
    EXPECT_EQ(flat->_keyframeTimeOffset, 0.0f);
    EXPECT_EQ(flat->_playMode, Utils::KQ_UTILS_PLAY_MODE_REPEAT);
    EXPECT_EQ(flat->_data._count, 0u);
    EXPECT_EQ(flat->_centerOfRotation.x, 0.0f);
    flat->release();
    // The own fields come last, in registration order; only _transformInput3 is not stored.
    Core::kqMetaObject* meta = kqTransform::getClassMetaSafe();
    const char* order[] = {"_m", "_target", "_transformInput", "_transformInput3"};
    // Inherited fields have the lower indices, so the class's own four start at n - 4: with 10
    // fields they would be 6 to 9. The assertion below keeps that index from going negative.
    const int32_t n = meta->getMetaFieldCount();
    ASSERT_GE(n, 4);
    for (int32_t k = 0; k < 4; ++k)
    {
        Core::kqMetaField* f = meta->getIndexedMetaField(n - 4 + k);
        EXPECT_STREQ(f->_fieldName.c_str(), order[k]);
        // A flat source that is not stored has to be made again after reading, which finishRead
        // can do from the stored _transformInput.
        EXPECT_EQ(f->isPersistent(), k != 3) << order[k];
    }
}

TEST_F(Transforms, TheStackHoldsNoReferences)
{
    kqTransformStack* stack = kqTransformStack::instantiateFromPool(nullptr);
    kqTransform* t = kqTransform::instantiateFromPool(nullptr);
    // The stack does not add a reference, so whoever pushes a node must keep it alive for as long
    // as it is on the stack.
    stack->push(t);
    EXPECT_EQ(t->getRefCount(), 1u);
    EXPECT_EQ(stack->getCount(), 1);
    stack->release();
    EXPECT_EQ(t->getRefCount(), 1u);
    t->release();
}

TEST_F(Transforms, BoneSelectDefaults)
{
    kqModelViewMatrixBoneSelect* bone = kqModelViewMatrixBoneSelect::instantiateFromPool(nullptr);
    EXPECT_EQ(bone->_matrixIndex, 1);
    bone->release();
    kqBlendMatrixSelect* blend = kqBlendMatrixSelect::instantiateFromPool(nullptr);
    // This stops the test on failure, because the next line goes through the pointer.
    ASSERT_NE(blend->_blendMatrixIndices, nullptr) << "made with the object";
    EXPECT_EQ(blend->_blendMatrixIndices->getCount(), 0);
    blend->release();
}

// With the conversion switch on, reading makes one flat source per sequence, shared.
TEST_F(Transforms, ConversionOnReadSharesOneFlatSource)
{
    kqTransformSequence1_5* seq = kqTransformSequence1_5::instantiateFromPool(nullptr);
    ASSERT_TRUE(seq->setKeyframeCount(2));
    // Times are in nanoseconds, so key 1 lies at one second with x = 4, while key 0 keeps its
    // defaults.
    seq->setTimeAsLong(1, 1000000000);
    seq->setTranslation(1, Math::kqVec3f{4, 0, 0});
    seq->setDuration(1000000000);
    kqTransform* a = kqTransform::instantiateFromPool(nullptr);
    kqTransform* b = kqTransform::instantiateFromPool(nullptr);
    a->setTransformInput(seq);
    b->setTransformInput(seq);
    a->finishRead();
    EXPECT_EQ(a->_transformInput3, nullptr) << "the switch is off at start";
    kqTransform::transformSequenceConversionEnabled = true;
    a->finishRead();
    b->finishRead();
    // The switch goes off before the first ASSERT below. A failing ASSERT leaves the test at once
    // and would otherwise leave conversion on for later tests.
    kqTransform::transformSequenceConversionEnabled = false;
    ASSERT_NE(a->_transformInput3, nullptr);
    EXPECT_EQ(a->_transformInput3, b->_transformInput3);
    // The sequence remembers the flat source made from it, which is how the second node's read
    // finds the same one.
    EXPECT_EQ(seq->_newTransformSource, a->_transformInput3);
    EXPECT_EQ(a->_transformInput3->getKeyCount(), 2);
    Math::kqMatrix44f m;
    a->_transformInput3->getMatrix(m, 0.5f);
    // Half a second is midway between the keys, so x is 0 + 0.5 * 4 = 2.
    EXPECT_NEAR(m.m[12], 2.0f, 1e-5f);
    EXPECT_TRUE(a->isTransformable());
    a->release();
    b->release();
    seq->release();
}

} // namespace
