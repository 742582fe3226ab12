// The procedural geometry builder on a real device: begin hands out an attribute over a
// locked transient array, end unlocks it, and the pools change places at every frame advance
// so an attribute lives through the frame after its own.
#include <gtest/gtest.h>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/geometry/kqGeometryBuffer.h"
#include "engine/sg/geometry/kqProcGeometry.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

class GlProcBuilder : public Gfx::Test::GlDeviceTest
{
protected:
    void SetUp() override
    {
        GlDeviceTest::SetUp();
        Math::kqMathRegisterMetaObjects();
        Attrs::kqAttrsRegister();
        kqSgRegisterMetaObjects();
    }
    struct Triangles
    {
        kqProcGeometryBuilder* builder = nullptr;
        Attrs::kqGeometryAttr* attr = nullptr;
        kqProcGeometryHelper w{};
    };
    // A builder on the default triangle format with a three-vertex attribute begun.
    static ::testing::AssertionResult beginTriangles(Triangles& t)
    {
        t.builder = kqProcGeometryBuilder::instantiateFromPool(nullptr);
        if (t.builder->setDefaultVertexFormat(Gfx::kqDrawTriangles) != Core::kSuccess)
            return ::testing::AssertionFailure() << "the default triangle format was refused";
        if (t.builder->begin(3, &t.attr, &t.w) != Core::kSuccess)
            return ::testing::AssertionFailure() << "begin(3) failed";
        return ::testing::AssertionSuccess();
    }
};

kqProcVertex at(float x, float y)
{
    kqProcVertex v{};
    v._position = {x, y, 0};
    v._color = 0xFFFFFFFFu;
    return v;
}

TEST_F(GlProcBuilder, BeginWritesEndUnlocksAndThePoolsSwapPerFrame)
{
    KQ_OPEN_GL_DEVICE();
    kqProcGeometryBuilder* builder = kqProcGeometryBuilder::instantiateFromPool(nullptr);
    ASSERT_EQ(builder->_callbackDevice, Gfx::kqBaseVisualContext::getCurrent()) << "the frame callback is entered";
    ASSERT_EQ(builder->setDefaultVertexFormat(Gfx::kqDrawTriangleStrip), Core::kSuccess);
    Attrs::kqGeometryAttr* attr = nullptr;
    kqProcGeometryHelper w{};
    ASSERT_EQ(builder->begin(10, &attr, &w), Core::kSuccess);
    ASSERT_NE(attr, nullptr);
    EXPECT_NE(attr->_vertexArray, nullptr);
    EXPECT_TRUE(attr->_isDynamic);
    EXPECT_EQ(w._maxVerts, 10);
    EXPECT_EQ(w._componentFlags, 49u);
    EXPECT_EQ(builder->_vertexLockTable->getCount(), 1);
    w.selectWriteFunc();
    EXPECT_EQ(w.addQuad(at(0, 0), at(1, 0), at(0, 1), at(1, 1)), Core::kSuccess);
    EXPECT_EQ(w.beginStrip(), Core::kSuccess);
    EXPECT_EQ(w.addQuad(at(2, 0), at(3, 0), at(2, 1), at(3, 1)), Core::kSuccess);
    EXPECT_EQ(w.addQuad(at(4, 0), at(5, 0), at(4, 1), at(5, 1)), Core::kFailure) << "the array holds 10";
    builder->end(attr);
    EXPECT_EQ(builder->_vertexLockTable->getCount(), 0);
    builder->end(attr); // a second end finds no lock and unlocks nothing
    attr->_primitiveCount = kqGetPrimitiveCount(uint32_t(w._primNumVerts), 1, w._primitiveType);
    EXPECT_EQ(attr->_primitiveCount, 8u);

    Attrs::kqGeometryAttrPool* first = builder->_geometryAttrPool0;
    device()->swapDynamicBuffers();
    EXPECT_EQ(builder->_geometryAttrPool1, first) << "last frame's pool";
    device()->swapDynamicBuffers();
    EXPECT_EQ(builder->_geometryAttrPool0, first) << "reset and in use again";
    builder->release();
    device()->swapDynamicBuffers(); // released: the callback is gone
    SUCCEED();
}

// A format put in the field itself (or read from a file) has not been through the setter:
// begin checks it and gives the lock table its slots, so it writes as a set format does.
TEST_F(GlProcBuilder, AFormatAssignedToTheFieldIsTakenUpAtBegin)
{
    KQ_OPEN_GL_DEVICE();
    kqProcGeometryBuilder* source = kqProcGeometryBuilder::instantiateFromPool(nullptr);
    ASSERT_EQ(source->setDefaultVertexFormat(Gfx::kqDrawTriangles), Core::kSuccess);
    kqProcGeometryBuilder* builder = kqProcGeometryBuilder::instantiateFromPool(nullptr);
    ASSERT_EQ(builder->_vertexLockTable->getCapacity(), 0u);
    builder->_vertexFormat = source->_vertexFormat;
    builder->_vertexFormat->addRef();
    builder->_primitiveType = Gfx::kqDrawTriangles;
    Attrs::kqGeometryAttr* attr = nullptr;
    kqProcGeometryHelper w{};
    ASSERT_EQ(builder->begin(3, &attr, &w), Core::kSuccess);
    EXPECT_EQ(builder->_vertexLockTable->getCapacity(), kqProcGeometryBuilder::kLockTableCapacity);
    EXPECT_EQ(builder->_vertexLockTable->getCount(), 1);
    builder->end(attr);
    EXPECT_EQ(builder->_vertexLockTable->getCount(), 0);

    // One the writer cannot fill is refused with a report, as the setter refuses it.
    const Gfx::kqVertexElement normalsOnly[] = {
        {Gfx::KQ_VERTEX_TYPE_FLOAT3, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_NORMAL, 0, 0, 0, 0, 0},
        {Gfx::KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    Gfx::kqVertexFormat* unwritable = Gfx::kqVertexFormat::instantiateFromPool(nullptr);
    ASSERT_EQ(unwritable->setElements(normalsOnly), Core::kSuccess);
    Core::kqReleaseObject(builder->_vertexFormat);
    builder->_vertexFormat = unwritable; // the builder holds the one reference
    reports().clear();
    EXPECT_EQ(builder->begin(3, &attr, &w), Core::kFailure);
    EXPECT_EQ(attr, nullptr);
    EXPECT_TRUE(reported("has no position"));
    builder->release();
    source->release();
}

// A format set while an attribute is still open keeps that attribute's lock: end unmaps its
// array (its vertices reach the draw) and the array can be locked again.
TEST_F(GlProcBuilder, SettingAFormatKeepsTheLocksStillOpen)
{
    KQ_OPEN_GL_DEVICE();
    Triangles tri;
    ASSERT_TRUE(beginTriangles(tri));
    tri.w.selectWriteFunc();
    ASSERT_EQ(tri.w.addVertex(at(0, 0)), Core::kSuccess);
    ASSERT_EQ(tri.builder->setDefaultVertexFormat(Gfx::kqDrawTriangleStrip), Core::kSuccess);
    EXPECT_EQ(tri.builder->_vertexLockTable->getCount(), 1) << "the open lock is still recorded";
    EXPECT_EQ(tri.w.addVertex(at(1, 0)), Core::kSuccess) << "the writer still writes its own array";
    tri.builder->end(tri.attr);
    EXPECT_EQ(tri.builder->_vertexLockTable->getCount(), 0);
    Gfx::kqVertexLock again;
    reports().clear();
    EXPECT_EQ(tri.attr->lockVertices(again, Gfx::kqVertexLock::kWrite), Core::kSuccess)
        << "end unmapped the array";
    tri.attr->unlockVertices(again);
    EXPECT_FALSE(reported("cannot be mapped"));
    tri.builder->release();
}

// A format given new elements after it was set is checked again at the next begin: a colour
// word over a 2-byte colour element would be written past the array's last vertex.
TEST_F(GlProcBuilder, AFormatChangedInPlaceIsCheckedAgainAtBegin)
{
    KQ_OPEN_GL_DEVICE();
    Triangles tri;
    ASSERT_TRUE(beginTriangles(tri));
    tri.builder->end(tri.attr);
    const Gfx::kqVertexElement narrowColour[] = {
        {Gfx::KQ_VERTEX_TYPE_FLOAT3, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_POSITION, 0, 0, 0, 0, 0},
        {Gfx::KQ_VERTEX_TYPE_UBYTE2N_COLOR_5650, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_COLOR, 0, 0, 0, 0, 0},
        {Gfx::KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    ASSERT_EQ(tri.builder->_vertexFormat->setElements(narrowColour), Core::kSuccess);
    reports().clear();
    EXPECT_EQ(tri.builder->begin(3, &tri.attr, &tri.w), Core::kFailure);
    EXPECT_EQ(tri.attr, nullptr);
    EXPECT_TRUE(reported("is not one the writer fills"));
    tri.builder->release();
}

// A builder whose device is no longer the process's current one (another was made since)
// still takes its frame callback off its own device when it is released: that device's
// next frame advance must not call into the released builder.
TEST_F(GlProcBuilder, AReleasedBuilderLeavesNoFrameCallbackOnItsDevice)
{
    KQ_OPEN_GL_DEVICE();
    const int32_t before = device()->_swapCallbacks->getCount();
    kqProcGeometryBuilder* builder = kqProcGeometryBuilder::instantiateFromPool(nullptr);
    ASSERT_EQ(builder->_callbackDevice, device());
    ASSERT_EQ(device()->_swapCallbacks->getCount(), before + 1);
    auto* other = static_cast<Gfx::kqVisualContext*>(
        Core::kqMetaObject::createInstance(Gfx::kqVisualContext::getClassMetaSafe(), nullptr));
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(Gfx::kqBaseVisualContext::getCurrent(), other);
    builder->release();
    other->release();
    ASSERT_EQ(Gfx::kqBaseVisualContext::getCurrent(), device()) << "the device still alive is current again";
    EXPECT_EQ(device()->_swapCallbacks->getCount(), before) << "the callback still names the released builder";
    device()->swapDynamicBuffers();
}

} // namespace
