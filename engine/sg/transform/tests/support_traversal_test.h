#pragma once
// A registered Core with the attribute and scene-graph classes and the objects a test makes,
// released after it; TraversalTest adds one common traversal without a device.
#include <gtest/gtest.h>

#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/system/kqCore.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonTraversal.h"

namespace Vyx::Sg::Test
{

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

} // namespace Vyx::Sg::Test
