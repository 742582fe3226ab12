#pragma once
// The scene of the traversal benchmarks: a group of model-view transforms (moved 0..9 in x),
// each over geometries of one drawable. Classes registered by the caller.
#include <cstdint>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/math/linear/kqMatrix44.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/transform/kqTransform.h"

inline Vyx::Sg::kqGroup* vyxBenchTransformScene(int32_t transforms, int32_t geometriesPerTransform)
{
    using namespace Vyx;
    auto* group = Sg::kqGroup::instantiateFromPool(nullptr);
    for (int32_t t = 0; t < transforms; ++t)
    {
        auto* transform = Sg::kqModelViewTransform::instantiateFromPool(nullptr);
        transform->_m = Math::kqMatrix44fIdentity;
        transform->_m[12] = float(t % 10);
        for (int32_t g = 0; g < geometriesPerTransform; ++g)
        {
            auto* geometry = Sg::kqGeometry::instantiateFromPool(nullptr);
            auto* drawable = Attrs::kqGeometryAttr::instantiateFromPool(nullptr);
            geometry->appendAttr(drawable);
            geometry->_trigger = true;
            transform->appendChild(geometry);
            drawable->release();
            geometry->release();
        }
        group->appendChild(transform);
        transform->release();
    }
    return group;
}
