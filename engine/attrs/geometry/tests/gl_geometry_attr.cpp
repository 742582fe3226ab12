// The geometry attribute on a real device (surfaceless EGL): arrays made once and drawn,
// draws past the data refused, preloading only on the thread that holds the device, and
// owned and handed-in arrays at reset.
#include <string>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"

using namespace Vyx;
using namespace Vyx::Attrs;
using namespace Vyx::Gfx;

namespace
{

const kqVertexElement kPosition[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// Each quad() call adds its format, buffer and geometry to held, which owns their creation
// references until TearDown, so the tests release nothing themselves.
class GlGeometryAttr : public Gfx::Test::GlDeviceTest
{
protected:
    void TearDown() override
    {
        // Released before the base class takes its turn, while the fixture's device is still
        // there. The order of creation works because the geometry holds its own reference to the
        // buffer.
        for (Core::kqObject* o : held)
            o->release();
        held.clear();
        Gfx::Test::GlDeviceTest::TearDown();
    }
    // A triangle strip over the screen, in the running layout.
    kqGeometryAttr* quad(uint32_t vertices = 4)
    {
        kqAttrsRegister();
        kqVertexFormat* format = kqVertexFormat::create(kPosition);
        held.push_back(format);
        kqVertexBuffer* b = kqVertexBuffer::create(vertices, format, kqDrawTriangleStrip);
        held.push_back(b);
        kqVertexLock lock;
        EXPECT_EQ(b->lock(lock, kqVertexLock::kWrite), Core::kSuccess);
        // The corners are in strip order, so four vertices make two triangles that cover the
        // screen. Other vertex counts repeat the list or cut it short.
        const float xy[][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        uint32_t i = 0;
        for (kqVertexIterator it = lock.begin(0, 0), end = lock.end(0, 0); it != end; it.next(), ++i)
            it.write(Math::kqVec4f{xy[i % 4][0], xy[i % 4][1], 0, 1});
        b->unlock(lock);
        kqGeometryAttr* g = kqGeometryAttr::instantiateFromPool(nullptr);
        held.push_back(g);
        g->setVertexBuffer(b);
        return g;
    }
    std::vector<Core::kqObject*> held;
};

} // namespace

TEST_F(GlGeometryAttr, AppliedItMakesItsArraysOnceAndDraws)
{
    KQ_OPEN_GL_DEVICE();
    kqGeometryAttr* g = quad();
    // The count is compared with this starting value, so draws made earlier on the device do not
    // matter.
    const int32_t draws = device()->_drawCallCount;
    g->apply(device());
    ASSERT_NE(g->_vertexArray, nullptr);
    kqVertexArray* first = g->_vertexArray;
    g->apply(device());
    EXPECT_EQ(g->_vertexArray, first);
    EXPECT_EQ(device()->_drawCallCount, draws + 2);
    EXPECT_EQ(device()->_vertexArray, nullptr); // unbound after the draw
    g->reset();
    EXPECT_EQ(g->_vertexArray, nullptr);
}

TEST_F(GlGeometryAttr, ADrawPastTheDataDrawsNothing)
{
    KQ_OPEN_GL_DEVICE();
    kqGeometryAttr* g = quad();
    g->_offset = 3;
    // The strip needs 3 + (2 + 2) = 7 elements and has 4, so apply reports the range and returns
    // before binding anything.
    g->_primitiveCount = 2;
    const int32_t draws = device()->_drawCallCount;
    g->apply(device());
    EXPECT_EQ(device()->_drawCallCount, draws);
    EXPECT_TRUE(reported("past the 4 elements"));
    g->_offset = 0; // a strip of one vertex draws nothing either, instead of wrapping
    kqGeometryAttr* one = quad(1);
    one->apply(device());
    EXPECT_EQ(device()->_drawCallCount, draws);
}

TEST_F(GlGeometryAttr, PreloadingNeedsTheThreadThatHoldsTheDevice)
{
    KQ_OPEN_GL_DEVICE();
    // The local name hides the fixture's list, but quad() still records its objects in the member.
    kqGeometryAttr* held = quad(); // registers the class, whose hook reads the setting
    kqGeometryAttr* loose = quad();
    // Saved and changed only after quad(), because the registration hook would overwrite a value
    // set earlier.
    const bool before = kqGeometryAttr::_preloadGeometry;
    kqGeometryAttr::_preloadGeometry = true;
    ASSERT_TRUE(kqGeometryAttr::callingThreadHoldsDevice(device()));
    held->finishRead();
    EXPECT_NE(held->_vertexArray, nullptr);
    ASSERT_EQ(device()->releaseDevice(), Core::kSuccess);
    EXPECT_FALSE(kqGeometryAttr::callingThreadHoldsDevice(device()));
    // Emptied so that the loop below sees only what finishRead itself reports.
    reports().clear();
    loose->finishRead();
    for (const std::string& r : reports())
        ADD_FAILURE() << "a device call without the device: " << r;
    EXPECT_EQ(loose->_vertexArray, nullptr);
    // The context has to be back on this thread before the arrays are deleted, by reset() here and
    // in TearDown.
    ASSERT_EQ(device()->acquireDevice(), Core::kSuccess);
    // The flag is static, so leaving it true would make later tests preload as well.
    kqGeometryAttr::_preloadGeometry = before;
    held->reset();
}

TEST_F(GlGeometryAttr, AHandedInArraySurvivesReset)
{
    KQ_OPEN_GL_DEVICE();
    kqGeometryAttr* owner = quad();
    owner->apply(device());
    ASSERT_NE(owner->_vertexArray, nullptr);
    kqGeometryAttr* borrower = quad();
    // With dynamic 1 the borrower keeps the bare pointer and its reset() only clears it, so the
    // owner must be reset last.
    borrower->setVertexArray(owner->_vertexArray, 1);
    borrower->reset();
    EXPECT_EQ(borrower->_vertexArray, nullptr);
    EXPECT_NE(owner->_vertexArray->_bufferObject, 0xFFFFFFFFu); // still the owner's, still alive
    owner->reset();
}
