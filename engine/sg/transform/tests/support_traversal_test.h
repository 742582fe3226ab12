#pragma once
// A registered Core with the attribute and scene-graph classes, one common traversal without
// a device, and the objects a test makes, released after it.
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

class TraversalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Attrs::kqAttrsRegister();
        kqSgRegisterMetaObjects();
        _t = kqCommonTraversal::instantiateFromPool(nullptr);
        _t->setVisualContext(nullptr);
    }
    void TearDown() override
    {
        for (Core::kqObject* o : _owned)
            o->release();
        _t->release();
        Core::kqCoreUnregister();
    }
    template <class T> T* own(T* o)
    {
        _owned.push_back(o);
        return o;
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
    std::vector<Core::kqObject*> _owned;
};

} // namespace Vyx::Sg::Test
