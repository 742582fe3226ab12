// The matrix stack against products written out, its empty-stack cases, and the value
// holders with their lists and stacks as the meta system sees them.
#include <gtest/gtest.h>

#include "engine/math/base/tests/kqMathCoreTest.h"

#include <cmath>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/utils/values/kqMatrixStack.h"
#include "engine/utils/values/kqValueObjects.h"

using namespace Vyx::Core;
using namespace Vyx::Math;
using namespace Vyx::Utils;

namespace
{

// Volumes keep process-wide tables that a Core stop lets go: every test runs with the Core.
class MatrixStack : public Vyx::Math::Test::kqMathCoreTest
{
};
class ClassStacks : public Vyx::Math::Test::kqMathCoreTest
{
};
class ValueObjects : public Vyx::Math::Test::kqMathCoreTest
{
};

// The offsets end up in the last row of the sixteen floats: y in element 13 and z in element 14.
// The growth test below reads element 13 directly.
kqMatrix44f translation(float x, float y, float z)
{
    kqMatrix44f m;
    m.makeTranslation(kqVec3f{x, y, z});
    return m;
}

kqMatrix44f rotationZ(float angle)
{
    kqMatrix44f m;
    m.makeRotation(0, 0, angle);
    return m;
}

// Row by column product, a times b, written out with plain loops so that the expected values do
// not come from the stack's own multiplication. The sum goes into a separate matrix, so the same
// matrix may be passed for both operands.
kqMatrix44f product(const kqMatrix44f& a, const kqMatrix44f& b)
{
    kqMatrix44f out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.at(r, k) * b.at(k, c);
            out.at(r, c) = sum;
        }
    return out;
}

// Compares with an absolute tolerance, which suits the small numbers used here. The growth test
// has values up to 2^39 and compares them exactly instead.
void expectNear(const kqMatrix44f& got, const kqMatrix44f& want)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-5f) << "element " << k;
}

// One run of the push test: pre selects pushPreMultiply and preMultiply, otherwise the post forms
// are called.
struct StackCase
{
    const char* name;
    bool pre;
};

TEST_F(MatrixStack, PushWithAProductKeepsTheOldTopBelow)
{
    // A translation and a rotation do not commute here, so m times t and t times m differ and an
    // implementation with the operands swapped fails. Two translations would give the same result
    // in either order and hide that.
    const kqMatrix44f t = translation(1, 2, 3), m = rotationZ(0.5f);
    for (StackCase c : {StackCase{"pre", true}, StackCase{"post", false}})
    {
        // expectNear reports just an element index, so the trace adds which of the two runs
        // failed.
        SCOPED_TRACE(c.name);
        kqMatrixStack* s = kqMatrixStack::instantiateFromPool(nullptr);
        ASSERT_NE(s, nullptr);
        // On an empty stack: m itself.
        EXPECT_EQ(c.pre ? s->pushPreMultiply(t) : s->pushPostMultiply(t), 0);
        // The pushing calls return the index of the new top, 0 here and 1 for the next push. The
        // in-place calls further down return a result code instead.
        expectNear(s->top(), t);
        EXPECT_EQ(c.pre ? s->pushPreMultiply(m) : s->pushPostMultiply(m), 1);
        ASSERT_EQ(s->size(), 2);
        // The push multiplies a copy: t must still stand unchanged at index 0, while index 1 holds
        // m times t for pre and t times m for post.
        expectNear((*s)[0], t);
        expectNear((*s)[1], c.pre ? product(m, t) : product(t, m));
        // In place: the count stays.
        EXPECT_EQ(c.pre ? s->preMultiply(m) : s->postMultiply(m), kSuccess);
        EXPECT_EQ(s->size(), 2);
        // The top already held one product, so a second factor m joins on the same side: m(mt) for
        // pre, (tm)m for post.
        expectNear((*s)[1], c.pre ? product(m, product(m, t)) : product(product(t, m), m));
        s->release();
    }
}

TEST_F(MatrixStack, AnEmptyStackReadsNothingBeforeItsStorage)
{
    kqMatrixStack* s = kqMatrixStack::instantiateFromPool(nullptr);
    ASSERT_NE(s, nullptr);
    // There is no top to multiply, so both in-place calls fail and must not create an element,
    // which the size of 0 confirms. This differs from pushPreMultiply and pushPostMultiply, which
    // accept an empty stack and store the matrix itself.
    EXPECT_EQ(s->preMultiply(translation(1, 0, 0)), kFailure);
    EXPECT_EQ(s->postMultiply(translation(1, 0, 0)), kFailure);
    EXPECT_EQ(s->size(), 0);
    // The transform of an empty stack is the identity.
    EXPECT_EQ(s->push(), 0);
    expectNear(s->top(), kqMatrix44fIdentity);
    s->release();
}

TEST_F(MatrixStack, GrowsThroughPushesOfItsOwnTopAndCleansToItsCount)
{
    kqMatrixStack* s = kqMatrixStack::instantiateFromPool(nullptr);
    ASSERT_NE(s, nullptr);
    // A step of 1 along y doubles with each self-multiplication: element 13 runs 1, 2, 4 and so on
    // up to 2^39 at index 39. Powers of two are exact in a float, so the check can ask for
    // equality. An argument read after its block had moved would break the sequence.
    const kqMatrix44f step = translation(0, 1, 0);
    ASSERT_EQ(s->push(step), 0);
    // Every push copies the top while the block may move under it.
    for (int i = 1; i < 40; ++i)
        ASSERT_EQ(s->pushPostMultiply(s->top()), i);
    // Each top is the one below times itself: translations of 2^i.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ((*s)[i][13], std::ldexp(1.0f, i)) << i;
    // The count drops from 40 to 3 before the capacity is set, since forty matrices do not fit
    // into four places. A capacity of 4 leaves one place spare, so clean() has something to trim
    // when it brings the capacity down to 3.
    s->setCount(3);
    s->setCapacity(4);
    s->clean();
    EXPECT_EQ(s->_capacity, 3);
    EXPECT_EQ(s->size(), 3);
    s->pop();
    EXPECT_EQ(s->size(), 2);
    s->release();
}

TEST_F(MatrixStack, RegisteredAsAStackOfMatrices)
{
    // The cast gives null for a field of another kind as well as for a null field, so the
    // assertion after it covers both before _memType is read.
    auto* data = dynamic_cast<kqMemoryRefMetaField*>(kqMatrixStack::getClassMetaSafe()->getField("_data"));
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->_memType, nullptr);
    EXPECT_STREQ(data->_memType->getClassName(), "kqMatrix44fMetaField");
    EXPECT_EQ(data->_memTypeAlignment, 4);
    // The matrix stack holds values and derives straight from kqDataList, unlike the stacks of
    // object pointers in the next test, whose parent is kqNonRefCountedObjectStack.
    EXPECT_EQ(kqMatrixStack::getClassMetaSafe()->_parent, kqDataList::getClassMetaSafe());
}

TEST_F(ClassStacks, EachRegistersTheClassItHoldsAndCountsNothing)
{
    struct Case
    {
        // Held as a function and not as a finished meta object, so the class is asked for inside
        // the loop, just before the checks on it.
        kqMetaObject* (*stack)();
        const char* holds;
    };
    const Case cases[] = {{&kqVolumeStack::getClassMetaSafe, "kqVolume"},
                          {&kqVolumeListStack::getClassMetaSafe, "kqVolumeList"},
                          {&kqNonRefCountedMatrixObjectListStack::getClassMetaSafe, "kqNonRefCountedMatrixObjectList"}};
    for (const Case& c : cases)
    {
        kqMetaObject* meta = c.stack();
        ASSERT_NE(meta, nullptr) << c.holds;
        // The held class is looked up by name after the stack's meta was fetched, because naming
        // the element class is part of registering the stack. For kqVolumeStack the name is
        // "kqVolume".
        EXPECT_NE(kqFindMetaObject(c.holds), nullptr) << c.holds;
        EXPECT_EQ(meta->_parent, kqNonRefCountedObjectStack::getClassMetaSafe());
    }
    kqVolumeStack* stack = kqVolumeStack::instantiateFromPool(nullptr);
    kqSphere* sphere = kqSphere::instantiateFromPool(nullptr);
    ASSERT_TRUE(stack && sphere);
    EXPECT_EQ(stack->push(sphere), 0);
    // The stack is released with the sphere still on it, the moment at which a counting container
    // would give up a reference. The one from instantiateFromPool must remain for the test to
    // release.
    stack->release();
    EXPECT_EQ(sphere->getRefCount(), 1u) << "the stack took no reference and released none";
    sphere->release();
}

TEST_F(ValueObjects, HoldOneValueThatCopiesAndReadsBackAsText)
{
    kqMatrixObject* m = kqMatrixObject::instantiateFromPool(nullptr);
    kqVec3fObject* v3 = kqVec3fObject::instantiateFromPool(nullptr);
    kqVec4fObject* v4 = kqVec4fObject::instantiateFromPool(nullptr);
    ASSERT_TRUE(m && v3 && v4);
    // A new matrix holder starts as sixteen zeros, not as the identity.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(m->_m[k], 0.0f);
    m->_m = translation(4, 5, 6);
    v3->_value = kqVec3f{1, 2, 3};
    v4->_value = kqVec4f{1, 2, 3, 4};
    for (kqObject* o : {static_cast<kqObject*>(m), static_cast<kqObject*>(v3), static_cast<kqObject*>(v4)})
    {
        kqObject* copy = o->createCopy(1);
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->isAlikeDeep(o)) << o->getMeta()->getName();
        // Takes the last field as the holder's value. This relies on the value being registered
        // after the inherited fields; a field added behind it would be tested in its place.
        kqMetaField* field = o->getMeta()->getIndexedMetaField(o->getMeta()->getMetaFieldCount() - 1);
        kqStringRef text = field->toTextInObject(o, nullptr);
        // The reset copy must first differ from the source. Otherwise the final comparison would
        // pass even if reading the text did nothing.
        copy->reset();
        EXPECT_FALSE(copy->isAlikeDeep(o));
        EXPECT_GT(field->fromTextInObject(copy, text.c_str(), nullptr), 0) << text.c_str();
        EXPECT_TRUE(copy->isAlikeDeep(o)) << text.c_str();
        copy->release();
    }
    m->release();
    v3->release();
    v4->release();
}

TEST_F(ValueObjects, ListsNameTheirElementClass)
{
    struct Case
    {
        kqObject* list;
        kqMetaObject* element;
        // Selects the expected parent: kqObjectList when true, kqNonRefCountedObjectList when
        // false. The element class is the same for both lists of a pair.
        bool counted;
    };
    const Case cases[] = {
        {kqVec4fObjectList::instantiateFromPool(nullptr), kqVec4fObject::getClassMetaSafe(), true},
        {kqNonRefCountedVec4fObjectList::instantiateFromPool(nullptr), kqVec4fObject::getClassMetaSafe(), false},
        {kqVec3fObjectList::instantiateFromPool(nullptr), kqVec3fObject::getClassMetaSafe(), true},
        {kqNonRefCountedVec3fObjectList::instantiateFromPool(nullptr), kqVec3fObject::getClassMetaSafe(), false},
        {kqMatrixObjectList::instantiateFromPool(nullptr), kqMatrixObject::getClassMetaSafe(), true},
        {kqNonRefCountedMatrixObjectList::instantiateFromPool(nullptr), kqMatrixObject::getClassMetaSafe(), false},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.list, nullptr);
        kqMetaObject* base = c.counted ? kqObjectList::getClassMetaSafe() : kqNonRefCountedObjectList::getClassMetaSafe();
        EXPECT_EQ(c.list->getMeta()->_parent, base) << c.list->getMeta()->getName();
        // Both families must also be a kqDataList, since getElementType() is asked through that
        // type.
        auto* list = dynamic_cast<kqDataList*>(c.list);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getElementType(), c.element);
        c.list->release();
    }
}

} // namespace
