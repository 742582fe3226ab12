#pragma once
// A drawable of positions only, for the traversal tests that look at bounds and hits: the
// format with one position element, the points written into a buffer of it, and the fixture
// holding what such a test makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/base/kqBase.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/math/linear/kqVector.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/tests/support/support_sg_classes.h"

namespace Vyx::Sg::Test
{

inline const Gfx::kqVertexElement kPositionOnly[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// The points in runs of primitive, in a buffer of format (made from kPositionOnly); the
// drawable holds the buffer.
inline Attrs::kqGeometryAttr* positionDrawable(Gfx::kqVertexFormat* format, const std::vector<Math::kqVec3f>& points,
                                               const std::vector<uint32_t>& runs, Gfx::KQ_GFX_DRAW primitive)
{
    Gfx::kqVertexBuffer* b = Gfx::kqVertexBuffer::createStreams(runs.data(), uint32_t(runs.size()), format, primitive);
    Gfx::kqVertexLock lock;
    if (b->lock(lock, Gfx::kqVertexLock::kWrite) == Core::kSuccess)
    {
        Gfx::kqVertexIterator p = lock.begin(0, 0);
        for (const Math::kqVec3f& v : points)
        {
            p.write(Math::kqVec4f{v.x, v.y, v.z, 1});
            p.next();
        }
        b->unlock(lock);
    }
    Attrs::kqGeometryAttr* d = Attrs::kqGeometryAttr::instantiateFromPool(nullptr);
    d->setBuffers(b, nullptr);
    b->release();
    return d;
}

// The scene classes; what own() was given is released, last first, and no node or volume may
// outlive the test.
class PositionSceneTest : public ::testing::Test
{
protected:
    void SetUp() override { registerSceneClasses(); }
    void TearDown() override
    {
        for (auto it = _owned.rbegin(); it != _owned.rend(); ++it)
            (*it)->release();
        _owned.clear();
        EXPECT_EQ(kqNode::getClassMetaSafe()->getInstanceCount(true), 0) << "every node released";
        EXPECT_EQ(Math::kqVolume::getClassMetaSafe()->getInstanceCount(true), 0) << "every volume released";
        Core::kqCoreUnregister();
    }
    template <class T> T* own(T* object)
    {
        _owned.push_back(object);
        return object;
    }
    // The points in runs of primitive, in the test's position-only format.
    Attrs::kqGeometryAttr* drawable(const std::vector<Math::kqVec3f>& points, const std::vector<uint32_t>& runs,
                                    Gfx::KQ_GFX_DRAW primitive)
    {
        if (!_format)
            _format = own(Gfx::kqVertexFormat::create(kPositionOnly));
        return positionDrawable(_format, points, runs, primitive);
    }

    std::vector<Core::kqObject*> _owned;
    Gfx::kqVertexFormat* _format = nullptr;
};

} // namespace Vyx::Sg::Test
