// The geometry attribute without a GL context: primitive counts, the draw range, the
// buffers converted where they are attached, deindexing, relinking, transforms, the
// catalogue row, and the preload that only a thread holding the device may do.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"

using namespace Vyx;
using namespace Vyx::Attrs;
using namespace Vyx::Gfx;
using Math::kqVec4f;

namespace
{

// Both elements lie in stream 0, 12 bytes each, so the normal follows the position at offset 12.
const kqVertexElement kPositionNormal[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0},  // FLOAT3 position
                                           {2, 0, 0, 3, 1, 0, 0, 0, 0, 0},  // FLOAT3 normal
                                           {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
// The blend indices are what makes geometry count as skinned for transform. There is no normal
// here, so vertices() writes positions only.
const kqVertexElement kSkinned[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0},   // FLOAT3 position
                                    {26, 0, 0, 4, 8, 0, 0, 0, 0, 0},  // UBYTE4N blend indices
                                    {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

class GeometryAttr : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
        kqAttrsRegister();
        kqIndexFormat::createAll();
        Core::kqReportCapture::start();
    }
    void TearDown() override
    {
        // The held references go while the core is still registered, since releasing an object
        // needs its class.
        for (Core::kqObject* o : held)
            o->release();
        Core::kqReportCapture::stop();
        kqIndexFormat::releaseAll();
        Core::kqCoreUnregister();
    }
    // Takes over one reference of the caller, which TearDown releases. An object the test does not
    // own a reference to needs an addRef first.
    template <class T> T* keep(T* o)
    {
        held.push_back(o);
        return o;
    }
    kqVertexFormat* format(const kqVertexElement* table) { return keep(kqVertexFormat::create(table)); }
    // Vertices whose position is (i, 2i, 3i) and normal (0, 0, 1), in the running layout.
    kqVertexBuffer* vertices(const std::vector<uint32_t>& runs, KQ_GFX_DRAW primitive,
                             const kqVertexElement* table = kPositionNormal)
    {
        // Each entry of runs is the vertex count of one strip or fan; {4, 4} makes 8 vertices in
        // two runs. The format is a new object on every call, even for the same table.
        kqVertexBuffer* b = keep(kqVertexBuffer::createStreams(runs.data(), uint32_t(runs.size()), format(table), primitive));
        kqVertexLock lock;
        EXPECT_EQ(b->lock(lock, kqVertexLock::kWrite), Core::kSuccess);
        kqVertexIterator p = lock.begin(KQ_VERTEX_USAGE_POSITION, 0), pe = lock.end(KQ_VERTEX_USAGE_POSITION, 0);
        // The counter runs on across the runs, so vertex 2 gets (2, 4, 6) whatever run it is in.
        for (float i = 0; p != pe; p.next(), i += 1)
            p.write(kqVec4f{i, 2 * i, 3 * i, 1});
        kqVertexIterator n = lock.begin(KQ_VERTEX_USAGE_NORMAL, 0), ne = lock.end(KQ_VERTEX_USAGE_NORMAL, 0);
        // A format without normals gives a cleared iterator; the null test on _pointer stops the
        // loop before anything is written through it.
        for (; n._pointer && n != ne; n.next())
            n.write(kqVec4f{0, 0, 1, 1});
        b->unlock(lock);
        // In the running layout, as data made for this device is.
        EXPECT_EQ(b->convertToPlatform(kqGetDefaultVertexFormatPlatform(kqPlatformZorva)), Core::kSuccess);
        return b;
    }
    kqIndexBuffer* indices(const std::vector<uint16_t>& values, kqVertexFormat* vertexFormat, KQ_GFX_DRAW primitive)
    {
        // The index buffer is tied to the vertex format it is made for, which is why tests pass
        // the _format of the vertex buffer they attach with it.
        kqIndexBuffer* b =
            keep(kqIndexBuffer::create(uint32_t(values.size()), kqIndexFormat::find("i16"), primitive, vertexFormat));
        kqIndexLock l;
        EXPECT_EQ(b->lock(l, kqIndexLock::kWrite), Core::kSuccess);
        // The indices begin after the header, so the write position starts past it.
        uint8_t* at = l._base + l._headerSize;
        for (uint16_t v : values)
        {
            l.write(at, v);
            // One index spans _slotsPerVertex slots of _width bytes. With one slot of 2 bytes the
            // step is 2, and index 3 lies 6 bytes after the first.
            at += uint64_t(l._slotsPerVertex) * l._width;
        }
        b->unlock(l);
        return b;
    }
    kqGeometryAttr* geometry() { return keep(kqGeometryAttr::instantiateFromPool(nullptr)); }
    // Walks from the first vertex with the lock's own iterator, so it reads correctly in whichever
    // layout the buffer is at the moment. The vertex must lie below the vertex count; a failed
    // lock gives a zero vector.
    static kqVec4f position(kqVertexBuffer* b, uint32_t vertex)
    {
        kqVertexLock lock;
        kqVec4f v{};
        if (b->lock(lock, kqVertexLock::kRead) != Core::kSuccess)
            return v;
        kqVertexIterator p = lock.begin(KQ_VERTEX_USAGE_POSITION, 0);
        for (uint32_t i = 0; i < vertex; ++i)
            p.next();
        p.read(v);
        b->unlock(lock);
        return v;
    }
    // Looks for a part of the text in the reports captured since SetUp, so a test need not repeat
    // the whole message.
    static bool reported(const char* part)
    {
        for (const std::string& t : Core::kqReportCapture::texts())
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }
    // One owned reference per entry, released in the order in which they were added.
    std::vector<Core::kqObject*> held;
};

} // namespace

// Strips and fans count per run: a run too short for one primitive adds none, where n - s and
// n - 2s wrapped to about four thousand million primitives.
TEST(GeometryPrimitiveCount, StripsCountPerRunAndNeverWrap)
{
    struct Case
    {
        int32_t primitive;
        std::vector<uint32_t> runs;
        uint32_t expected;
    } const cases[] = {
        {4, {4, 4}, 4},    // two strips of 4: 8 - 2 x 2
        {4, {0}, 0},       // an empty strip
        {4, {1}, 0},       // one vertex
        {4, {1, 4}, 2},    // a short strip beside a full one
        {5, {3, 1, 5}, 4}, // fans alike
        {2, {0, 0}, 0},    // empty line strips
        {2, {1, 3}, 2},    // a lone vertex and a strip of two lines
        {3, {7}, 2},       // triangles
        {1, {5}, 2},       // lines
        {0, {3}, 3},       // points
        {6, {8}, 0},       // quads draw nothing
        {4, {}, 0},        // no vertices at all
    };
    for (const Case& c : cases)
    {
        uint32_t n = 0;
        for (uint32_t r : c.runs)
            n += r;
        // The runs matter beside the total: {1, 4} gives 0 + (4 - 2) = 2, while the total alone
        // would give 5 - 2 x 2 = 1.
        EXPECT_EQ(kqCountPrimitives(KQ_GFX_DRAW(c.primitive), n, c.runs.data(), uint32_t(c.runs.size())), c.expected)
            << "type " << c.primitive << ", " << c.runs.size() << " runs";
    }
    // Without a count array the data is one run.
    EXPECT_EQ(kqCountPrimitives(kqDrawTriangleStrip, 5, nullptr, 0), 3u);
    // One run of 5 gives 5 - 2 = 3 triangles; a run of 1 must give 0, not 1 - 2 wrapped around.
    EXPECT_EQ(kqCountPrimitives(kqDrawTriangleStrip, 1, nullptr, 0), 0u);
}

TEST_F(GeometryAttr, APrimitiveCountOfZeroDrawsAllOfTheIndices)
{
    kqGeometryAttr* g = geometry();
    // One run of 8 vertices would make 6 triangles, so the 4 expected below can only come from the
    // two index runs, 2 + 2.
    kqVertexBuffer* v = vertices({8}, kqDrawTriangleStrip);
    const uint32_t runs[] = {4, 4};
    kqIndexBuffer* ib = keep(kqIndexBuffer::createStreams(runs, 2, kqIndexFormat::find("i16"), kqDrawTriangleStrip,
                                                          v->_format));
    g->setBuffers(v, ib);
    EXPECT_EQ(g->getStripCount(), 2u);
    EXPECT_EQ(g->getPrimitiveCount(), 4u);
    // A count other than zero is returned as it stands and replaces the one worked out from the
    // data.
    g->_primitiveCount = 3;
    EXPECT_EQ(g->getPrimitiveCount(), 3u);
}

TEST_F(GeometryAttr, ADrawPastTheDataIsRefused)
{
    kqGeometryAttr* g = geometry();
    g->setBuffers(vertices({6}, kqDrawTriangles), nullptr);
    // The offset counts vertices and the count triangles, over 6 vertices: 3 + 3 x 1 = 6 still
    // fits, 4 + 3 x 1 = 7 does not, and an empty draw at the very end is allowed. The last two
    // cases both come to 2 in 32-bit arithmetic, 0xFFFFFFFF + 3 and 0x55555556 x 3, and would pass
    // if the sum were not made wider.
    struct Case
    {
        uint32_t offset, count;
        bool fits;
    } const cases[] = {{0, 2, true}, {3, 1, true}, {4, 1, false}, {0, 3, false}, {6, 0, true},
                       {0xFFFFFFFFu, 1, false}, {0, 0x55555556u, false}};
    for (const Case& c : cases)
    {
        g->_offset = c.offset;
        EXPECT_EQ(g->drawFits(c.count), c.fits) << c.offset << " + " << c.count;
    }
    // Strips: the elements of the runs begun.
    kqGeometryAttr* s = geometry();
    s->setBuffers(vertices({4, 4}, kqDrawTriangleStrip), nullptr);
    // Each run of 4 gives 2 triangles, so 4 triangles use both runs and all 8 vertices; a fifth
    // would need a third run.
    EXPECT_TRUE(s->drawFits(4));
    EXPECT_FALSE(s->drawFits(5));
    // From offset 2 only 6 vertices remain, while 4 triangles still need the 8 of two whole runs.
    s->_offset = 2;
    EXPECT_FALSE(s->drawFits(4));
}

TEST_F(GeometryAttr, BuffersAreConvertedWhereTheyAreAttached)
{
    kqVertexBuffer* v = vertices({3}, kqDrawTriangles);
    // vertices() leaves the buffer in the running layout, so it is put into another one first to
    // give the attach something to convert.
    v->convertToPlatform(kqGetDefaultVertexFormatPlatform(kqPlatformOsx));
    ASSERT_EQ(v->_format->_platformFormat->getPlatform(), kqPlatformOsx);
    kqGeometryAttr* g = geometry();
    g->setVertexBuffer(v);
    ASSERT_NE(v->_format->_platformFormat, nullptr);
    // The conversion happens in place, on the same buffer object, and the data survives it: vertex
    // 2 still has y = 2 x 2 = 4.
    EXPECT_EQ(v->_format->_platformFormat->getPlatform(), kqPlatformZorva);
    EXPECT_EQ(position(v, 2).y, 4.0f);
}

TEST_F(GeometryAttr, SetupLeavesABufferOfAnotherLayoutAsItIs)
{
    kqGeometryAttr* g = geometry();
    kqVertexBuffer* v = vertices({3}, kqDrawTriangles);
    g->setVertexBuffer(v);
    // Changed behind the attribute's back: setup (the render thread) must not rewrite it.
    v->convertToPlatform(kqGetDefaultVertexFormatPlatform(kqPlatformOsx));
    kqVisualContext* device =
        keep(static_cast<kqVisualContext*>(Core::kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), nullptr)));
    // Setup meets the foreign layout, makes no vertex array and reports it, where attaching the
    // buffer would have converted it.
    g->setup(device);
    EXPECT_EQ(v->_format->_platformFormat->getPlatform(), kqPlatformOsx);
    EXPECT_EQ(g->_vertexArray, nullptr);
    EXPECT_TRUE(reported("not drawn here"));
}

TEST_F(GeometryAttr, PreloadWaitsForTheThreadThatHoldsTheDevice)
{
    kqVisualContext* device =
        keep(static_cast<kqVisualContext*>(Core::kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), nullptr)));
    // Creating the context makes it the current one, so a missing device cannot be the reason why
    // nothing is preloaded below.
    ASSERT_EQ(kqBaseVisualContext::getCurrent(), device);
    // The flag is static and shared by every test of the process, so its value is put back after
    // use.
    const bool before = kqGeometryAttr::_preloadGeometry;
    kqGeometryAttr::_preloadGeometry = true;
    kqGeometryAttr* g = geometry();
    g->setVertexBuffer(vertices({3}, kqDrawTriangles));
    g->finishRead(); // this thread holds no GL context of the device
    kqGeometryAttr::_preloadGeometry = before;
    // A current context is not enough: the calling thread must also hold the device, and this one
    // does not.
    EXPECT_FALSE(kqGeometryAttr::callingThreadHoldsDevice(device));
    EXPECT_EQ(g->_vertexArray, nullptr);
}

TEST_F(GeometryAttr, DeindexCopiesOneVertexPerIndex)
{
    kqGeometryAttr* g = geometry();
    kqVertexBuffer* v = vertices({4}, kqDrawTriangles);
    // Six indices into four vertices, with 3 and 1 used twice, so the result must have six
    // vertices and repeat those two.
    g->setBuffers(v, indices({3, 1, 0, 2, 3, 1}, v->_format, kqDrawTriangles));
    ASSERT_EQ(g->deindex(), Core::kSuccess);
    EXPECT_EQ(g->_indexBuffer, nullptr);
    ASSERT_NE(g->_vertexBuffer, v);
    // The attribute owns the new buffer. The fixture keeps it as well, so the addRef on the next
    // line balances the release in TearDown; the old buffer v is already held.
    held.push_back(g->_vertexBuffer);
    g->_vertexBuffer->addRef();
    ASSERT_EQ(g->_vertexBuffer->_vertexCount, 6u);
    // The x of each source vertex is its own number, so the x values of the result read back as
    // the index list.
    const float expected[] = {3, 1, 0, 2, 3, 1};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(position(g->_vertexBuffer, i).x, expected[i]) << i;
}

// An index past the vertices copied from outside the vertex data.
TEST_F(GeometryAttr, DeindexRefusesAnIndexPastTheVertices)
{
    kqGeometryAttr* g = geometry();
    kqVertexBuffer* v = vertices({4}, kqDrawTriangles);
    // The first two indices are valid, so the refusal has to come from checking every index and
    // not just the first.
    kqIndexBuffer* ib = indices({0, 1, 4000}, v->_format, kqDrawTriangles);
    g->setBuffers(v, ib);
    EXPECT_EQ(g->deindex(), Core::kFailure);
    // A refused deindex leaves both buffers attached as they were, with no half-converted state.
    EXPECT_EQ(g->_indexBuffer, ib);
    EXPECT_EQ(g->_vertexBuffer, v);
    EXPECT_TRUE(reported("past the 4 vertices"));
}

TEST_F(GeometryAttr, ANewVertexFormatRelinksTheIndexBuffer)
{
    kqGeometryAttr* g = geometry();
    kqVertexBuffer* v = vertices({4}, kqDrawTriangles);
    kqIndexBuffer* ib = indices({3, 2, 1}, v->_format, kqDrawTriangles);
    g->setBuffers(v, ib);
    EXPECT_EQ(g->_indexBuffer, ib);
    // The same table but a new format object, which is enough to make the link of the index buffer
    // stale.
    kqVertexBuffer* other = vertices({4}, kqDrawTriangles);
    g->setVertexBuffer(other);
    // The relinked indices live in a new buffer; the old one keeps its own format, so other users
    // of it see no change.
    ASSERT_NE(g->_indexBuffer, ib);
    EXPECT_EQ(g->_indexBuffer->_vertexFormat, other->_format);
    kqIndexLock l;
    ASSERT_EQ(g->_indexBuffer->lock(l, kqIndexLock::kRead), Core::kSuccess);
    const uint8_t* at = l._base + l._headerSize;
    EXPECT_EQ(l.read(at), 3u);
    // Two steps past the first index is the third, 1 in {3, 2, 1}: the values are carried over and
    // only the format differs.
    EXPECT_EQ(l.read(at + uint64_t(l._slotsPerVertex) * l._width * 2), 1u);
    g->_indexBuffer->unlock(l);
}

TEST_F(GeometryAttr, TransformMovesPointsAndKeepsNormalsUnit)
{
    kqGeometryAttr* g = geometry();
    kqVertexBuffer* v = vertices({3}, kqDrawTriangles);
    g->setVertexBuffer(v);
    Math::kqMatrix44f m = Math::kqMatrix44fIdentity;
    // Scales by 2, 3 and 4 and moves x by 1, so vertex 1 at (1, 2, 3) goes to (2 x 1 + 1, 3 x 2, 4
    // x 3) = (3, 6, 12).
    m.m[0] = 2, m.m[5] = 3, m.m[10] = 4, m.m[12] = 1;
    g->transform(m);
    const kqVec4f p = position(v, 1);
    EXPECT_EQ(p.x, 3.0f);
    EXPECT_EQ(p.y, 6.0f);
    EXPECT_EQ(p.z, 12.0f);
    kqVertexLock lock;
    ASSERT_EQ(v->lock(lock, kqVertexLock::kRead), Core::kSuccess);
    kqVec4f n{};
    lock.begin(KQ_VERTEX_USAGE_NORMAL, 0).read(n);
    v->unlock(lock);
    // The normal (0, 0, 1) lies along the axis scaled by 4, so its length stays 1 only if it is
    // normalized after the transform.
    EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-6f);
    // Skinned geometry keeps its bind pose.
    kqGeometryAttr* s = geometry();
    kqVertexBuffer* skinned = vertices({3}, kqDrawTriangles, kSkinned);
    s->setVertexBuffer(skinned);
    s->transform(m);
    // The same matrix would have moved x from 1 to 3; it is unchanged because of the blend
    // indices.
    EXPECT_EQ(position(skinned, 1).x, 1.0f);
}

TEST_F(GeometryAttr, WithoutAVertexBufferNothingIsMadeOrDrawn)
{
    kqGeometryAttr* g = geometry();
    kqVisualContext* device =
        keep(static_cast<kqVisualContext*>(Core::kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), nullptr)));
    // A device is given, so the missing vertex buffer alone must stop apply before it makes a
    // vertex array.
    g->apply(device);
    EXPECT_EQ(g->_vertexArray, nullptr);
    EXPECT_EQ(g->getPrimitiveCount(), 0u);
}

TEST_F(GeometryAttr, TheCatalogueRowKeepsDeviceArraysOutOfFilesAndCopies)
{
    Core::kqMetaObject* meta = kqGeometryAttr::getClassMetaSafe();
    for (const char* name : {"_vertexBuffer", "_indexBuffer", "_offset", "_primitiveCount"})
        EXPECT_TRUE(meta->getField(name) && meta->getField(name)->isPersistent()) << name;
    // The fields must exist in the catalogue and yet not be persistent; a missing field fails the
    // test just like a stored one.
    for (const char* name : {"_vertexArray", "_indexArray", "_isDynamic"})
        EXPECT_TRUE(meta->getField(name) && !meta->getField(name)->isPersistent()) << name;
    kqGeometryAttr* g = geometry();
    g->_vertexArray = reinterpret_cast<kqVertexArray*>(g); // any non-null value: never followed
    g->_isDynamic = true;
    auto* copy = keep(static_cast<kqGeometryAttr*>(g->createCopy(1)));
    EXPECT_EQ(copy->_vertexArray, nullptr);
    // Cleared before TearDown releases g, which would otherwise treat the made-up pointer as a
    // real vertex array.
    g->_vertexArray = nullptr;
    EXPECT_FALSE(kqGeometryAttr::_preloadGeometry); // the setting is absent
    // Edge geometry does nothing and owns its record.
    auto* edge = keep(kqEdgeGeometryAttr::instantiateFromPool(nullptr));
    EXPECT_NE(edge->_geometry, nullptr);
    EXPECT_EQ(edge->getUnitCount(nullptr), 1);
}

TEST(GeometryAttrSetting, PreloadGeometryIsReadFromTheRegistryAtRegistration)
{
    // True comes first and false last, so the static flag ends as false, the value the catalogue
    // test above expects.
    for (const bool value : {true, false})
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Core::kqRegistry* registry = Core::kqCoreGetRegistry();
        ASSERT_NE(registry, nullptr);
        // The setting has to be in the registry before the class is registered by the
        // getClassMetaSafe call below, as it is read at that moment and not later.
        registry->setBool("Sg/@preloadGeometry", value);
        kqGeometryAttr::getClassMetaSafe();
        EXPECT_EQ(kqGeometryAttr::_preloadGeometry, value);
        // Unregistering drops the class, so the next round registers it afresh and reads the
        // setting again.
        Core::kqCoreUnregister();
    }
}
