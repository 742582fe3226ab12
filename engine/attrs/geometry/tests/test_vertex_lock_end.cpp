// Where a locked vertex element ends: one past the element of the last vertex, with the
// stride of the element's stream, after the earlier streams rounded up to the alignment.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{

class VertexLockEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
    }
    void TearDown() override
    {
        if (format)
            format->release();
        Core::kqCoreUnregister();
    }
    kqVertexLock lockOver(const kqVertexElement* table, uint32_t vertices)
    {
        format = kqVertexFormat::create(table);
        EXPECT_NE(format, nullptr);
        kqVertexLock lock;
        lock._format = format;
        lock._data = data;
        lock._vertexCount = vertices;
        return lock;
    }
    alignas(16) uint8_t data[512] = {};
    kqVertexFormat* format = nullptr;
};

} // namespace

TEST_F(VertexLockEnd, OneStreamEndsAfterTheLastVertexAtTheElementsOffset)
{
    const kqVertexElement table[] = {{2, 0, 0, 3, KQ_VERTEX_USAGE_POSITION, 0, 0, 0, 0, 0},
                                     {2, 0, 0, 3, KQ_VERTEX_USAGE_NORMAL, 0, 0, 0, 0, 0},
                                     {1, 0, 0, 2, KQ_VERTEX_USAGE_TEXCOORD, 0, 0, 0, 0, 0},
                                     {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    kqVertexLock lock = lockOver(table, 10);
    ASSERT_EQ(format->getStreamStride(0), 32u);
    const kqVertexIterator end = lock.end(KQ_VERTEX_USAGE_TEXCOORD, 0);
    EXPECT_EQ(end._pointer, data + 344);
    EXPECT_EQ(end._stride, 32u);
}

TEST_F(VertexLockEnd, ALaterStreamStartsAfterTheAlignedEarlierOnes)
{
    const kqVertexElement table[] = {{2, 0, 0, 3, KQ_VERTEX_USAGE_POSITION, 0, 0, 0, 0, 0},
                                     {0, 1, 0, 1, KQ_VERTEX_USAGE_TEXCOORD, 0, 0, 0, 0, 0},
                                     {0, 1, 0, 1, KQ_VERTEX_USAGE_TEXCOORD, 1, 0, 0, 0, 0},
                                     {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    kqVertexLock lock = lockOver(table, 3);
    ASSERT_EQ(format->getStreamStride(0), 12u);
    ASSERT_EQ(format->getStreamStride(1), 8u);
    // Without a part: 4-byte alignment, so stream 1 starts right after 3 x 12.
    EXPECT_EQ(lock.end(KQ_VERTEX_USAGE_TEXCOORD, 1)._pointer, data + 36 + 24 + 4);
    // A part that aligns streams to 16 (its layout is not needed for the address rule).
    format->_platformFormat = kqGetDefaultVertexFormatPlatform(kqPlatformXenon);
    ASSERT_EQ(format->getStreamAlignment(), 16u);
    // 36 bytes of stream 0 rounded up to 48, then 3 x 8, then the element's offset 4.
    const kqVertexIterator end = lock.end(KQ_VERTEX_USAGE_TEXCOORD, 1);
    format->_platformFormat = nullptr;
    EXPECT_EQ(end._pointer, data + 48 + 24 + 4);
    EXPECT_EQ(end._stride, 8u);
}

TEST_F(VertexLockEnd, AUsageTheFormatLacksGivesAClearedIterator)
{
    const kqVertexElement table[] = {{2, 0, 0, 3, KQ_VERTEX_USAGE_POSITION, 0, 0, 0, 0, 0},
                                     {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    kqVertexLock lock = lockOver(table, 4);
    const kqVertexIterator end = lock.end(KQ_VERTEX_USAGE_COLOR, 0);
    EXPECT_EQ(end._pointer, nullptr);
    EXPECT_EQ(end._stride, 0u);
    EXPECT_EQ(end._remaining, 0u);
}
