// Device arrays on a real GL context (surfaceless EGL): buffer objects made and filled,
// locks through the CPU copy or a mapping, the discard setting, refusals of other
// platforms' formats, release, and a stale GL error that must not fail a new array.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/draw/kqDeviceArrayPools.h"
#include "engine/gfx/device/draw/kqDrawGl.h"
#include "engine/gfx/device/draw/kqGeometryAttrRecord.h"
#include "engine/gfx/device/draw/tests/support_draw_egl.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{

// The position takes 12 bytes and the texture coordinate 8, which gives the 20-byte vertex that
// the data size test multiplies by 6.
const kqVertexElement kTable[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, // FLOAT3 position
                                  {1, 0, 0, 2, 5, 0, 0, 0, 0, 0}, // FLOAT2 texcoord 0
                                  {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// The parameter is the GL ES version to open: 2 or 1. SetUp registers the core and graphics
// classes, then makes a device with its geometry pools and one format, which the tests share
// through the members.
class DeviceArrays : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // The skip comes before anything is registered or created, which leaves device null for
        // TearDown to see.
        if (!gl.open(GetParam()))
            GTEST_SKIP() << "GL ES " << GetParam() << ": " << gl.why();
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
        // Needed before the tests look up index formats such as "i16" by name.
        kqIndexFormat::createAll();
        device = kqBaseVisualContext::instantiateFromPool(nullptr);
        ASSERT_EQ(device->instantiateGeometry(32, 32, 4096, false), Core::kSuccess);
        format = kqVertexFormat::create(kTable);
        ASSERT_NE(format, nullptr);
    }
    void TearDown() override
    {
        if (!device)
            return;
        // This flag is static and one test turns it on, so it is put back here for the tests that
        // follow.
        kqBaseVertexArray::_discardGeometry = false;
        device->releaseGeometry();
        device->release();
        if (format)
            format->release();
        kqIndexFormat::releaseAll();
        Core::kqReportCapture::stop();
        Core::kqCoreUnregister();
        // The context closes last, so it is still there while the device gives up its geometry.
        gl.close();
    }
    // Makes a buffer whose vertex i has the position (i, 2i, 3i), so vertex 1 reads back as (1, 2,
    // 3). The texture coordinates are left unwritten. The caller releases the buffer.
    kqVertexBuffer* buffer(uint32_t vertices)
    {
        kqVertexBuffer* b = kqVertexBuffer::create(vertices, format, kqDrawTriangles);
        kqVertexLock lock;
        EXPECT_EQ(b->lock(lock, kqVertexLock::kWrite), Core::kSuccess);
        kqVertexIterator it = lock.begin(0, 0), end = lock.end(0, 0);
        for (float i = 0; it != end; it.next(), i += 1)
            it.write(Math::kqVec4f{i, 2 * i, 3 * i, 1});
        b->unlock(lock);
        return b;
    }
    kqTestGlContext gl;
    kqBaseVisualContext* device = nullptr;
    kqVertexFormat* format = nullptr;
};

} // namespace

TEST_P(DeviceArrays, AnArrayOwnsABufferObjectOfItsDataSize)
{
    kqVertexArray* a = device->createVertexArray(6, format, kqDrawTriangles, 0);
    ASSERT_NE(a, nullptr);
    // 0xFFFFFFFF is the value for no buffer object; releaseResources puts it back.
    EXPECT_NE(a->_bufferObject, 0xFFFFFFFFu);
    EXPECT_EQ(a->_vertexCount, 6u);
    // With a single run the run count array is the array's own _vertexCount, seen through a
    // pointer.
    EXPECT_EQ(a->_vertexCountArray, &a->_vertexCount);
    EXPECT_EQ(a->_size, 6u * 20u);
    ASSERT_NE(a->_format, nullptr);
    EXPECT_NE(a->_format, format); // a format without a platform part is copied
    ASSERT_NE(a->_format->_platformFormat, nullptr);
    EXPECT_EQ(a->_format->_platformFormat->getPlatform(), kqPlatformZorva);
    device->deleteVertexArray(a);
}

// One INVALID_ENUM left by an earlier call made the next array's creation fail.
TEST_P(DeviceArrays, AStaleGlErrorDoesNotFailANewArray)
{
    const kqDrawGl& g = kqGetDrawGl();
    g.bindBuffer(0xDEAD, 0); // GL_INVALID_ENUM, left pending
    kqVertexArray* a = device->createVertexArray(3, format, kqDrawTriangles, 0);
    EXPECT_NE(a, nullptr);
    // Raised again so that the index array's creation also starts with an error pending.
    g.bindBuffer(0xDEAD, 0);
    kqIndexArray2* i = device->createIndexArray(3, kqIndexFormat::find("i16"), kqDrawTriangles, format);
    EXPECT_NE(i, nullptr);
    device->deleteVertexArray(a);
    device->deleteIndexArray(i);
}

TEST_P(DeviceArrays, AReadLockWithACpuCopyReadsTheCopy)
{
    kqVertexBuffer* b = buffer(4);
    kqVertexArray* a = device->createVertexArray(4, b->_format, kqDrawTriangles, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->setBuffer(b), Core::kSuccess);
    EXPECT_EQ(a->_buffer, b);
    kqVertexLock lock;
    ASSERT_EQ(a->platformLock(lock, kqVertexLock::kRead), Core::kSuccess);
    Core::kqMemoryBlockRef ref;
    ASSERT_EQ(b->_data.getMemory(&ref), Core::kSuccess);
    // Equal pointers show that the lock gave out the buffer's CPU memory and not a mapping of the
    // buffer object.
    EXPECT_EQ(lock._data, ref.pointer);
    Math::kqVec4f v;
    kqVertexIterator it = lock.begin(0, 0);
    it.next();
    it.read(v);
    // The iterator has moved to vertex 1, whose y is 2 * 1.
    EXPECT_EQ(v.y, 2.0f);
    a->platformUnlock(lock);
    EXPECT_EQ(lock._data, nullptr);
    device->deleteVertexArray(a);
    b->release();
}

TEST_P(DeviceArrays, AWriteLockMapsAndItsUnlockMarksTheSequence)
{
    kqVertexArray* a = device->createVertexArray(3, format, kqDrawTriangles, 0);
    ASSERT_NE(a, nullptr);
    // A value that can be recognised: the unlock has to copy it into the array's
    // _cacheFlushSequenceId.
    device->_drawSequenceId = 41;
    // platformUnlock takes no device argument, so the device that holds the sequence is set here
    // first.
    kqSetGeometryDevice(device);
    kqVertexLock lock;
    ASSERT_EQ(a->platformLock(lock, kqVertexLock::kWrite), Core::kSuccess);
    ASSERT_NE(lock._data, nullptr);
    EXPECT_EQ(lock._format, a->_format);
    EXPECT_EQ(lock._vertexCount, 3u);
    kqVertexIterator it = lock.begin(0, 0), end = lock.end(0, 0);
    for (; it != end; it.next())
        it.write(Math::kqVec4f{7, 8, 9, 1});
    a->platformUnlock(lock);
    EXPECT_EQ(a->_cacheFlushSequenceId, 41u);
    if (GetParam() >= 2)
    {
        // Read back through a read mapping (ES 3): the writes reached the buffer object.
        kqVertexLock back;
        ASSERT_EQ(a->platformLock(back, kqVertexLock::kRead), Core::kSuccess);
        Math::kqVec4f v;
        kqVertexIterator r = back.begin(0, 0);
        r.next(), r.read(v);
        EXPECT_EQ(v.x, 7.0f);
        EXPECT_EQ(v.z, 9.0f);
        a->platformUnlock(back);
    }
    device->deleteVertexArray(a);
}

TEST_P(DeviceArrays, DiscardedGeometryLeavesOnlyTheBufferObject)
{
    // Set before setBuffer, which under this setting fills the buffer object and then empties the
    // CPU copy.
    kqBaseVertexArray::_discardGeometry = true;
    kqVertexBuffer* b = buffer(3);
    kqVertexArray* a = device->createVertexArray(3, b->_format, kqDrawTriangles, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->setBuffer(b), Core::kSuccess);
    EXPECT_TRUE(b->_data.isEmpty());
    EXPECT_EQ(a->_buffer, b);
    EXPECT_EQ(a->_platformBuffer, nullptr);
    kqVertexLock lock;
    // The lock is expected to fail, so what it reports is captured here.
    Core::kqReportCapture::start();
    EXPECT_EQ(a->platformLock(lock, kqVertexLock::kRead), Core::kFailure);
    Core::kqReportCapture::stop();
    EXPECT_EQ(lock._data, nullptr);
    // Unlocking after a failed lock must be tolerated; _data is still null at this point.
    a->platformUnlock(lock);
    // Only the buffer object holds the vertices now, and it still draws.
    device->setVertexArray(a);
    EXPECT_EQ(device->draw(kqDrawTriangles, 1, 0), Core::kSuccess);
    EXPECT_EQ(device->_drawCallCount, 1);
    device->deleteVertexArray(a);
    b->release();
}

TEST_P(DeviceArrays, IndexBuffersTakeTheRunningLayoutAndOthersAreRefused)
{
    kqIndexBuffer* i16 = kqIndexBuffer::create(3, kqIndexFormat::find("i16"), kqDrawTriangles, format);
    ASSERT_NE(i16, nullptr);
    kqIndexArray2* a = device->createIndexArray(3, kqIndexFormat::find("i16"), kqDrawTriangles, format);
    ASSERT_NE(a, nullptr);
    // The format was found by its plain name, yet the array ends up with the running platform's
    // layout. setBuffer does the same to the buffer's own format, which is checked below.
    EXPECT_EQ(a->_format->_platform, kqPlatformZorva);
    EXPECT_EQ(a->_format->getWidth(), 2u);
    ASSERT_EQ(a->setBuffer(i16), Core::kSuccess);
    EXPECT_EQ(i16->_format->_platform, kqPlatformZorva);
    kqIndexBuffer* wii = kqIndexBuffer::create(3, kqIndexFormat::find("i16_wii"), kqDrawTriangles, format);
    // The refusal can be checked only where a buffer of the WII layout can be made.
    if (wii)
    {
        Core::kqReportCapture::start();
        EXPECT_EQ(a->setBuffer(wii), Core::kFailure);
        // Creating an array straight from the WII format is refused too, with null as the result.
        EXPECT_EQ(device->createIndexArray(3, wii->_format, kqDrawTriangles, format), nullptr);
        Core::kqReportCapture::stop();
        wii->release();
    }
    device->deleteIndexArray(a);
    i16->release();
}

TEST_P(DeviceArrays, ReleaseAndDeletionLeaveNothingBound)
{
    kqVertexArray* a = device->createVertexArray(3, format, kqDrawTriangles, 0);
    ASSERT_NE(a, nullptr);
    // Made the current array by hand, so that the deletion below has a binding to clear.
    device->_vertexArray = a;
    a->releaseResources(device);
    EXPECT_EQ(a->_bufferObject, 0xFFFFFFFFu);
    EXPECT_EQ(a->_size, 0xFEFEFEFEu);
    EXPECT_EQ(a->_format, nullptr);
    // The array has already given up its resources, so this also checks that deletion works after
    // an explicit release.
    device->deleteVertexArray(a);
    EXPECT_EQ(device->_vertexArray, nullptr);
    EXPECT_EQ(kqLiveArrayCount(device->_vertexArrays), 0u);
}

TEST_P(DeviceArrays, AGeometryRecordBuildsItsArraysOnce)
{
    kqGeometryAttrRecord empty;
    // A buffer of no vertices: setup must leave the record without an array.
    kqVertexBuffer* none = kqVertexBuffer::create(0, format, kqDrawTriangles);
    empty._vertexBuffer = none;
    empty.setup(device);
    EXPECT_EQ(empty._vertexArray, nullptr);
    kqGeometryAttrRecord g;
    g._vertexBuffer = buffer(6);
    g.setup(device);
    ASSERT_NE(g._vertexArray, nullptr);
    kqVertexArray* first = g._vertexArray;
    g.setup(device);
    // The same pointer after a second setup shows that the existing array was kept and not
    // rebuilt.
    EXPECT_EQ(g._vertexArray, first);
    device->deleteVertexArray(g._vertexArray);
    g._vertexBuffer->release();
    none->release();
}

TEST_P(DeviceArrays, AGeometryRecordRefusesAnIndexPastItsVertices)
{
    // Six vertices have the indices 0 to 5, so 5 is the last one accepted and 6 the first one
    // refused.
    for (const uint16_t last : {uint16_t(5), uint16_t(6)})
    {
        kqGeometryAttrRecord g;
        g._vertexBuffer = buffer(6);
        g._indexBuffer = kqIndexBuffer::create(3, kqIndexFormat::find("i16"), kqDrawTriangles, format);
        ASSERT_NE(g._indexBuffer, nullptr);
        kqIndexLock l;
        ASSERT_EQ(g._indexBuffer->lock(l, kqIndexLock::kWrite), Core::kSuccess);
        // With 2-byte indices, byte 4 is the third index, the last of the triangle.
        l.write(l._base + 4, last);
        g._indexBuffer->unlock(l);
        g.setup(device);
        // On a bad index neither array is made, so the record cannot be drawn with half its data.
        EXPECT_EQ(g._vertexArray != nullptr, last < 6) << last;
        EXPECT_EQ(g._indexArray != nullptr, last < 6) << last;
        if (g._indexArray)
            device->deleteIndexArray(g._indexArray);
        if (g._vertexArray)
            device->deleteVertexArray(g._vertexArray);
        g._indexBuffer->release();
        g._vertexBuffer->release();
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, DeviceArrays, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 2 ? "Es2" : "Es11"; });
