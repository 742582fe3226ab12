// The device's CPU blending step on a GL context: the blended copy made through the
// format's blender into the source's kept array, and the per-frame cache.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/draw/kqDeviceArrayPools.h"
#include "engine/gfx/device/draw/kqVertexBlend.h"
#include "engine/gfx/device/draw/tests/support_draw_egl.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"

#include <cstring>

using namespace Vyx;
using namespace Vyx::Gfx;
using Math::kqMatrix44f;

namespace
{

// No count goes with the list, so the row with 44 ends it. The fifth number of a row is the one
// lock.begin() is asked for in SetUp: 0 position, 1 normal, 6 weights, 8 indices.
const kqVertexElement kSkin[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0},  // FLOAT3 position
                                 {2, 0, 0, 3, 1, 0, 0, 0, 0, 0},  // FLOAT3 normal
                                 {3, 0, 0, 4, 6, 0, 0, 0, 0, 0},  // FLOAT4 weights
                                 {23, 0, 0, 2, 8, 0, 0, 0, 0, 0}, // UBYTE4 indices, two used
                                 {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// Gives a test a device, a three-vertex skinned array and a palette of two matrices. The device
// and the array belong to the GL context, so the context is opened before them and closed after
// them.
class SoftwareBlending : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A host without such a context skips the test before anything is registered or made,
        // which is why TearDown has to cope with a null device.
        if (!gl.open(2))
            GTEST_SKIP() << "GL ES 2: " << gl.why();
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
        device = kqBaseVisualContext::instantiateFromPool(nullptr);
        ASSERT_EQ(device->instantiateGeometry(16, 16, 0, false), Core::kSuccess);
        format = kqVertexFormat::create(kSkin);
        ASSERT_NE(format, nullptr);
        buffer = kqVertexBuffer::create(3, format, kqDrawTriangles);
        ASSERT_NE(buffer, nullptr);
        // Converted before the lock and before the array is made, so the iterators write the
        // platform's layout and buffer->_format, read further down, is the format that goes with
        // it.
        ASSERT_EQ(buffer->convertToPlatform(kqGetDefaultVertexFormatPlatform(kqPlatformZorva)), Core::kSuccess);
        kqVertexLock lock;
        ASSERT_EQ(buffer->lock(lock, kqVertexLock::kWrite), Core::kSuccess);
        // One iterator for each element. They must advance together, or a vertex would get another
        // one's weights or indices.
        kqVertexIterator p = lock.begin(0, 0), w = lock.begin(6, 0), n = lock.begin(1, 0), i = lock.begin(8, 0);
        for (int v = 0; v < 3; ++v, p.next(), w.next(), n.next(), i.next())
        {
            // z is 0 at each vertex, so a z found after blending can come from the palette alone.
            // The w of 1 lets a matrix's translation act on the point.
            p.write(Math::kqVec4f{float(v), 1, 0, 1});
            // The two weights in use add up to 1. They pair with bones 0 and 1 below, and the
            // unused pair weighs 0.
            w.write(Math::kqVec4f{0.25f, 0.75f, 0, 0});
            n.write(Math::kqVec4f{0, 0, 1, 0});
            const uint8_t bones[4] = {0, 1, 0, 0};
            // The indices are bytes and go in raw, while write() is handed float vectors.
            std::memcpy(i._pointer, bones, 4);
        }
        buffer->unlock(lock);
        source = device->createVertexArrayFromData(buffer->getRunCounts(), buffer->getRunCount(), buffer->_format,
                                                   kqDrawTriangles, 0);
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->setBuffer(buffer), Core::kSuccess);
        palette.resize(2);
        palette[0].makeIdentity();
        palette[1].makeIdentity();
        // Bone 0 leaves a vertex where it is and bone 1 lifts it by 4, so a blended z is 0.25 * 0
        // + 0.75 * 4 = 3.
        palette[1].setTranslation(Math::kqVec3f{0, 0, 4});
    }
    void TearDown() override
    {
        // After a skip nothing was registered, and the context's own destructor does the closing.
        if (!device)
            return;
        // The geometry goes while the device and the GL context still exist. The buffer and the
        // format follow, then the core, and the context is closed last.
        device->releaseGeometry();
        device->release();
        if (buffer)
            buffer->release();
        if (format)
            format->release();
        Core::kqReportCapture::stop();
        Core::kqCoreUnregister();
        gl.close();
    }
    // z of the blended vertex v.
    float blendedZ(kqVertexArray* a, int v)
    {
        // Locks the array itself, not the test's buffer, so the value read is what the blend
        // stored there. The lock is given back before the result is returned.
        kqVertexLock lock;
        EXPECT_EQ(a->platformLock(lock, kqVertexLock::kRead), Core::kSuccess);
        kqVertexIterator it = lock.begin(0, 0);
        for (int i = 0; i < v; ++i)
            it.next();
        Math::kqVec4f r{};
        it.read(r);
        a->platformUnlock(lock);
        return r.z;
    }
    kqTestGlContext gl;
    kqBaseVisualContext* device = nullptr;
    kqVertexFormat* format = nullptr;
    kqVertexBuffer* buffer = nullptr;
    kqVertexArray* source = nullptr;
    std::vector<kqMatrix44f> palette;
};

} // namespace

TEST_F(SoftwareBlending, TheBlendedCopyWeighsThePalette)
{
    // The blender and the blended format come with the array's format. Without either of them
    // there would be no copy to test.
    ASSERT_NE(source->_format->_blender, nullptr);
    EXPECT_STREQ(source->_format->_blender->getName(), "Default");
    ASSERT_NE(source->_format->_softwareBlendedFormat, nullptr);
    ASSERT_EQ(device->setBlendMatrices(2, palette.data()), Core::kSuccess);
    kqVertexArray* b = device->getBlendedVertexArray(source, nullptr, true);
    ASSERT_NE(b, nullptr);
    // The source keeps the copy it was given, which is how a later blend can find the same array
    // again.
    EXPECT_EQ(source->_softwareBlendedVertexArray, b);
    // Vertex 2 shows that the blend ran to the last vertex: 0 * 0.25 + 4 * 0.75 = 3.
    EXPECT_FLOAT_EQ(blendedZ(b, 2), 0.75f * 4);
}

TEST_F(SoftwareBlending, ATaggedPaletteBlendsOncePerFrame)
{
    ASSERT_EQ(device->setBlendMatrices(2, palette.data()), Core::kSuccess);
    // A tag other than 0 names the state of the palette. While it stays the same, an earlier blend
    // of this source may be handed out again.
    device->_blendMatricesTag = 5;
    kqVertexArray* first = device->getBlendedVertexArray(source, nullptr, true);
    ASSERT_NE(first, nullptr);
    // Changed in place, with no second setBlendMatrices. The untagged blend below still sees the
    // 8, so the device reads these matrices through the pointer it was given, and they must
    // outlive its use of them.
    palette[1].setTranslation(Math::kqVec3f{0, 0, 8}); // the same tag: the cached blend stands
    EXPECT_EQ(device->getBlendedVertexArray(source, nullptr, false), first);
    // Still 0.75 * 4 from the first blend. A fresh one would give 6.
    EXPECT_FLOAT_EQ(blendedZ(first, 0), 3.0f);
    EXPECT_EQ(device->_cachedBlendedVertexArrays->getCount(), 1);
    device->_blendMatricesTag = 0; // untagged: blended again
    device->getBlendedVertexArray(source, nullptr, false);
    // 0.75 * 8 = 6, read through the first pointer: the new blend was written into the array the
    // source already kept.
    EXPECT_FLOAT_EQ(blendedZ(first, 0), 6.0f);
    device->clearBlendedVertexArrayCache();
    EXPECT_EQ(device->_cachedBlendedVertexArrays->getCount(), 0);
}

TEST_F(SoftwareBlending, AFailedBlendDropsTheCopy)
{
    // Each vertex refers to bone 1, but a palette of one matrix has index 0 alone, so the blend
    // can't finish.
    ASSERT_EQ(device->setBlendMatrices(1, palette.data()), Core::kSuccess); // index 1 lies past it
    Core::kqReportCapture::start();
    EXPECT_EQ(device->getBlendedVertexArray(source, nullptr, true), nullptr);
    Core::kqReportCapture::stop();
    EXPECT_EQ(source->_softwareBlendedVertexArray, nullptr);
    // One live array is the source. A copy left in the pool would make it two.
    EXPECT_EQ(kqLiveArrayCount(device->_vertexArrays), 1u);
}

// A copy dropped by a failed blend leaves no cache entry of an earlier tag naming it, and an
// array the caller gave as the destination stays the caller's.
TEST_F(SoftwareBlending, AFailedBlendLeavesNoCacheEntryOrCallersArrayBehind)
{
    // A good blend first, so that the source has a kept copy and the cache has an entry under tag
    // 5 that names it.
    ASSERT_EQ(device->setBlendMatrices(2, palette.data()), Core::kSuccess);
    device->_blendMatricesTag = 5;
    kqVertexArray* first = device->getBlendedVertexArray(source, nullptr, true);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(device->setBlendMatrices(1, palette.data()), Core::kSuccess); // index 1 lies past it
    // A new tag keeps the blend of tag 5 from being handed out, so the short palette is really
    // tried and fails.
    device->_blendMatricesTag = 6;
    Core::kqReportCapture::start();
    EXPECT_EQ(device->getBlendedVertexArray(source, nullptr, true), nullptr);
    // The failed blend freed the copy. An entry still naming it would hand out a pool element that
    // may since have become another array.
    for (const kqCachedBlendedVertexArray& r : *device->_cachedBlendedVertexArrays)
        EXPECT_NE(r._destination, first) << "tag " << r._tag;

    // Has the source's runs and the blended format, as a destination for this source needs.
    kqVertexArray* mine = device->createVertexArrayFromData(static_cast<const uint32_t*>(source->_vertexCountArray), source->_vertexCounts,
                                                            source->_format->_softwareBlendedFormat,
                                                            kqDrawTriangles, 0);
    ASSERT_NE(mine, nullptr);
    device->_blendMatricesTag = 0;
    // The answer is null again, but this time the device did not make the destination and so must
    // not delete it.
    EXPECT_EQ(device->getBlendedVertexArray(source, mine, true), nullptr);
    Core::kqReportCapture::stop();
    EXPECT_EQ(kqLiveArrayCount(device->_vertexArrays), 2u); // the source and mine
    device->deleteVertexArray(mine);
}
