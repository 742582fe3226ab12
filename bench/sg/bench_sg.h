#pragma once
// The scene of the traversal benchmarks: a group of model-view transforms (moved 0..9 in x),
// each over geometries of one drawable. Classes registered by the caller.
#include <cstdint>
#include <vector>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/system/kqCore.h"
#include "engine/math/linear/kqMatrix44.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/transform/kqTransform.h"

// Keeps an object a benchmark holds for the whole program (its scene, traversal or device)
// until the Core shuts down, then releases it, the last kept first: before the pools report
// what is still allocated. A device goes after every other object (traversals and their
// builders may still reach it). Call it once the Core runs.
inline void vyxBenchKeepUntilShutDown(Vyx::Core::kqObject* object, bool device = false)
{
    // Objects, then devices; never destroyed: the Core shuts down at exit, after the statics go.
    static std::vector<Vyx::Core::kqObject*>* const kept = new std::vector<Vyx::Core::kqObject*>[2];
    static const bool registered = Vyx::Core::kqCoreAddShutdownCallback(
                                       []
                                       {
                                           for (int i = 0; i < 2; ++i)
                                               for (std::vector<Vyx::Core::kqObject*>& list = kept[i];
                                                    !list.empty();)
                                               {
                                                   list.back()->release();
                                                   list.pop_back();
                                               }
                                       }) == Vyx::Core::kSuccess;
    if (registered && object)
        kept[device ? 1 : 0].push_back(object);
}

// The traversal benchmarks' scene: 1,000 transforms of 9 geometries under one group (10,001
// nodes), made alike for the rival library.
inline constexpr int32_t kVyxBenchTransforms = 1000;
inline constexpr int32_t kVyxBenchGeometriesPerTransform = 9;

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
