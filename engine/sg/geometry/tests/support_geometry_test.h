#pragma once
// Fixtures for the geometry-buffer and procedural-geometry tests: the Core with the math,
// graphics, attribute and scene-graph classes registered for each test.
#include <gtest/gtest.h>

#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/tests/support/support_sg_classes.h"

namespace Vyx::Sg::Test
{

class GeometryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerSceneClasses();
    }
    void TearDown() override { Core::kqCoreUnregister(); }
};

// The values of one element of a vertex buffer, vertex by vertex (count of them).
inline std::vector<Math::kqVec4f> readElement(Gfx::kqVertexBuffer* buffer, uint32_t usage, uint32_t index,
                                              uint32_t count)
{
    std::vector<Math::kqVec4f> out;
    Gfx::kqVertexLock lock;
    if (!buffer || buffer->lock(lock, Gfx::kqVertexLock::kRead) != Core::kSuccess)
        return out;
    Gfx::kqVertexIterator it = lock.begin(usage, index);
    const Gfx::kqVertexIterator stop = lock.end(usage, index);
    for (uint32_t i = 0; i < count && it != stop; ++i, it.next())
    {
        Math::kqVec4f v;
        it.read(v);
        out.push_back(v);
    }
    buffer->unlock(lock);
    return out;
}

} // namespace Vyx::Sg::Test
