#pragma once
// The scene graph's tests' common ground: a registered Core with the attribute and scene-graph
// classes and the objects a test makes, released after it; TraversalTest adds one common
// traversal without a device, FrameTest one made when first asked for that culls through
// perspective(); and the views, boxes, geometries and frames the traversal tests are made of.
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
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformSequence.h"

namespace Vyx::Sg::Test
{

// Looking down -z, near 1, far 100 (row vectors).
inline Math::kqMatrix44f perspective()
{
    Math::kqMatrix44f m{};
    m[0] = 1.0f;
    m[5] = 1.0f;
    m[10] = -101.0f / 99.0f;
    m[11] = -1.0f;
    m[14] = -200.0f / 99.0f;
    return m;
}

inline Math::kqMatrix44f translation(float x, float y, float z)
{
    Math::kqMatrix44f m = Math::kqMatrix44fIdentity;
    m[12] = x, m[13] = y, m[14] = z;
    return m;
}

// A box of half-size h around (x, y, z); the caller holds it.
inline Math::kqAABox* box(float x, float y, float z, float h)
{
    Math::kqAABox* b = Math::kqAABox::instantiateFromPool(nullptr);
    b->_min = {x - h, y - h, z - h};
    b->_max = {x + h, y + h, z + h};
    return b;
}

// A geometry node (of class G) of one empty drawable, its box of half-size h around (x, y, z);
// the caller holds it. drawable, when given, is told the drawable.
template <class G = kqGeometry>
G* boxedGeometry(float x, float y, float z, float h, Attrs::kqGeometryAttr** drawable = nullptr)
{
    G* g = G::instantiateFromPool(nullptr);
    Attrs::kqGeometryAttr* d = Attrs::kqGeometryAttr::instantiateFromPool(nullptr);
    g->appendAttr(d);
    d->release();
    g->_bound = box(x, y, z, h);
    g->_trigger = true;
    if (drawable)
        *drawable = d;
    return g;
}

// One frame of t over root: what its display list holds, in order.
inline std::vector<Attrs::kqAttr*> frameOf(kqCommonTraversal* t, kqNode* root)
{
    t->endFrame();
    t->apply(root);
    Attrs::kqDisplayListAttr* list = t->finishFrame();
    std::vector<Attrs::kqAttr*> out;
    if (list && list->_contents)
        for (int32_t i = 0; i < list->_contents->getCount(); ++i)
            out.push_back((*list->_contents)[i]);
    return out;
}

// One entry of a display list: the frame's matrix copies (new objects every frame) by value,
// every other entry by identity.
struct ListEntry
{
    const Core::kqMetaObject* meta;
    const Attrs::kqAttr* attr;
    Math::kqMatrix44f m;
    bool operator==(const ListEntry& o) const { return meta == o.meta && attr == o.attr && m.isEqual(o.m); }
};

inline std::vector<ListEntry> entriesOf(Attrs::kqDisplayListAttr* list)
{
    std::vector<ListEntry> out;
    if (!list || !list->_contents)
        return out;
    for (int32_t i = 0; i < list->_contents->getCount(); ++i)
    {
        const Attrs::kqAttr* a = (*list->_contents)[i];
        ListEntry e{a->getMeta(), a, Math::kqMatrix44fIdentity};
        if (e.meta == Attrs::kqModelViewMatrixAttr::getClassMetaSafe() ||
            e.meta == Attrs::kqProjectionMatrixAttr::getClassMetaSafe())
        {
            e.m = e.meta == Attrs::kqModelViewMatrixAttr::getClassMetaSafe()
                      ? static_cast<const Attrs::kqModelViewMatrixAttr*>(a)->_m
                      : static_cast<const Attrs::kqProjectionMatrixAttr*>(a)->_m;
            e.attr = nullptr;
        }
        out.push_back(e);
    }
    return out;
}

class SgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Attrs::kqAttrsRegister();
        kqSgRegisterMetaObjects();
    }
    void TearDown() override
    {
        for (Core::kqObject* o : _owned)
            o->release();
        Core::kqCoreUnregister();
    }
    template <class T> T* own(T* o)
    {
        _owned.push_back(o);
        return o;
    }
    // A transform whose x translation is the time it is evaluated at (0 to 100 s).
    kqTransform* clock()
    {
        kqTransformSequence1_5* seq = own(kqTransformSequence1_5::instantiateFromPool(nullptr));
        seq->setComponentChannels(KQ_MATH_TRANSFORM_TRANSLATION);
        EXPECT_TRUE(seq->setKeyframeCount(2));
        seq->setTimeAsLong(1, 100000000000LL);
        seq->setTranslation(1, Math::kqVec3f{100.0f, 0.0f, 0.0f});
        seq->setDuration(100000000000LL);
        seq->_playMode = Utils::KQ_UTILS_PLAY_MODE_CLAMP;
        kqTransform* t = own(kqTransform::instantiateFromPool(nullptr));
        t->setTransformInput(seq);
        return t;
    }
    std::vector<Core::kqObject*> _owned;
};

class TraversalTest : public SgTest
{
protected:
    void SetUp() override
    {
        SgTest::SetUp();
        _t = kqCommonTraversal::instantiateFromPool(nullptr);
        _t->setVisualContext(nullptr);
    }
    void TearDown() override
    {
        _owned.push_back(_t); // after the objects it traversed
        SgTest::TearDown();
    }
    // A geometry node with one empty geometry attribute.
    kqGeometry* geometry()
    {
        kqGeometry* g = own(kqGeometry::instantiateFromPool(nullptr));
        Attrs::kqGeometryAttr* d = Attrs::kqGeometryAttr::instantiateFromPool(nullptr);
        g->appendAttr(d);
        d->release();
        return g;
    }
    kqCommonTraversal* _t = nullptr;
};

class FrameTest : public SgTest
{
protected:
    void TearDown() override
    {
        if (_t)
            _owned.push_back(_t); // after the objects it traversed
        SgTest::TearDown();
    }
    // The test's common traversal, without a device, culling through perspective().
    kqCommonTraversal* traversal()
    {
        if (!_t)
        {
            _t = kqCommonTraversal::instantiateFromPool(nullptr);
            _t->setVisualContext(nullptr);
            _t->setProjectionMatrix(perspective());
            _t->_frustCullState = true;
            configure(_t);
        }
        return _t;
    }
    virtual void configure(kqCommonTraversal*) {}
    // A geometry of one drawable, its box around (x, y, z), held by the test.
    kqGeometry* geometry(float x, float y, float z, Attrs::kqGeometryAttr** drawable = nullptr)
    {
        return own(boxedGeometry(x, y, z, 1.0f, drawable));
    }
    std::vector<Attrs::kqAttr*> frame(kqNode* root) { return frameOf(traversal(), root); }
    kqCommonTraversal* _t = nullptr;
};

} // namespace Vyx::Sg::Test
