// Dynamic vertex buffers: allocation against the current buffer, rotation with two and three
// buffers, arrays released only after the frames that may draw them, swap callbacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/draw/kqDeviceArrayPools.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{

// Keeps each device made through it in a list, so TearDown releases them even when an assertion
// ends a test early.
class DynamicBuffers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
    }
    void TearDown() override
    {
        for (kqBaseVisualContext* d : devices)
        {
            d->releaseGeometry();
            d->release();
        }
        Core::kqReportCapture::stop();
        Core::kqCoreUnregister();
    }
    // The size is shared out among the buffers: 64 bytes make two of 32, and with three buffers 96
    // bytes also make 32 each.
    kqBaseVisualContext* device(uint32_t size, bool triple)
    {
        kqBaseVisualContext* d = kqBaseVisualContext::instantiateFromPool(nullptr);
        EXPECT_NE(d, nullptr);
        EXPECT_EQ(d->instantiateGeometry(16, 16, size, triple), Core::kSuccess);
        devices.push_back(d);
        return d;
    }
    std::vector<kqBaseVisualContext*> devices;
};

// A swap callback that adds one to the int its data points to.
void count(void* data) { ++*static_cast<int*>(data); }

} // namespace

TEST_F(DynamicBuffers, AnAllocationThatFillsTheBufferIsTheLast)
{
    kqBaseVisualContext* d = device(64, false); // 32 bytes each
    ASSERT_EQ(d->getDynamicVertexBufferSize(), 32u);
    uint8_t* a = static_cast<uint8_t*>(d->allocateDynamicVertexSpace(3, 1));
    // The offset is 3 after the first allocation and is rounded up to 4. The 28 bytes then end at
    // exactly 32, the last that fit.
    uint8_t* b = static_cast<uint8_t*>(d->allocateDynamicVertexSpace(29 - 1, 4)); // rounds 3 up to 4
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(b, a + 4);
    EXPECT_EQ(d->_dynamicVertexBufferOffset, 32u);
    // The full buffer answers null, and the refused request leaves the offset where it was.
    EXPECT_EQ(d->allocateDynamicVertexSpace(1, 1), nullptr);
    EXPECT_EQ(d->_dynamicVertexBufferOffset, 32u);
    EXPECT_EQ(d->_dynamicVRAMHighWater, 32u);
    d->swapDynamicBuffers();
    uint8_t* c = static_cast<uint8_t*>(d->allocateDynamicVertexSpace(32, 16));
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a); // the other buffer
    d->swapDynamicBuffers();
    // Two rotations lead back to the first buffer, which is filled from its start again.
    EXPECT_EQ(d->allocateDynamicVertexSpace(1, 1), a);
}

// A size near 2^32 wrapped the sum of offset and size to a small number and was granted.
TEST_F(DynamicBuffers, ASizePastWhatIsLeftIsRefusedWithoutWrapping)
{
    kqBaseVisualContext* d = device(64, false);
    ASSERT_NE(d->allocateDynamicVertexSpace(8, 4), nullptr);
    // 8 bytes are taken and 24 are left, so 25 is one too many. Added in 32 bits, 8 + 0xFFFFFFF8
    // would be 0 and seem to fit.
    for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFFCu, 25u})
        EXPECT_EQ(d->allocateDynamicVertexSpace(size, 4), nullptr) << size;
    // The size would fit, but rounding the offset 8 up to this alignment gives 0x80000000, far
    // past the end.
    EXPECT_EQ(d->allocateDynamicVertexSpace(8, 0x80000000u), nullptr); // rounding past the end
    EXPECT_EQ(d->_dynamicVertexBufferOffset, 8u);
    // The refusals cost nothing: exactly the 24 bytes left can still be had.
    EXPECT_NE(d->allocateDynamicVertexSpace(24, 4), nullptr);
}

TEST_F(DynamicBuffers, ZeroSizeAllocatesNothingButStillRotates)
{
    kqBaseVisualContext* d = device(0, false);
    EXPECT_EQ(d->_dynamicVertexBuffer[0]._block, nullptr);
    EXPECT_EQ(d->allocateDynamicVertexSpace(1, 1), nullptr);
    kqVertexArray* a = kqTakeVertexArrayElement(*d);
    ASSERT_NE(a, nullptr);
    d->queueVertexArrayRelease(a, true);
    // Without any buffer memory the rotation still counts frames and releases queued arrays, here
    // after two swaps.
    d->swapDynamicBuffers();
    d->swapDynamicBuffers();
    EXPECT_EQ(kqLiveArrayCount(d->_vertexArrays), 0u);
    EXPECT_EQ(d->_drawSequenceId, 2u);
}

TEST_F(DynamicBuffers, QueuedArraysWaitForEveryBufferInFlight)
{
    for (bool triple : {false, true})
    {
        kqBaseVisualContext* d = device(96, triple);
        kqVertexArray* a = kqTakeVertexArrayElement(*d);
        kqVertexArray* kept = kqTakeVertexArrayElement(*d);
        ASSERT_TRUE(a && kept);
        // Made the current array, to show that its release also clears the device's pointer to it.
        d->_vertexArray = a;
        EXPECT_EQ(d->queueVertexArrayRelease(a, true), Core::kSuccess);
        // Queued with false, so the rotations leave this one alone and the test deletes it at the
        // end.
        EXPECT_EQ(d->queueVertexArrayRelease(kept, false), Core::kSuccess);
        const uint32_t rotations = triple ? 3 : 2;
        // One swap less than there are buffers: a frame still in flight may draw the array, so
        // both must be live.
        for (uint32_t i = 1; i < rotations; ++i)
        {
            d->swapDynamicBuffers();
            EXPECT_EQ(kqLiveArrayCount(d->_vertexArrays), 2u) << triple << " after " << i;
        }
        d->swapDynamicBuffers();
        EXPECT_EQ(kqLiveArrayCount(d->_vertexArrays), 1u) << triple;
        EXPECT_EQ(d->_vertexArray, nullptr); // the current array went with it
        d->deleteVertexArray(kept);
    }
}

TEST_F(DynamicBuffers, CallbacksRunAtEachRotationAndGoInOneRemoval)
{
    kqBaseVisualContext* d = device(64, false);
    int a = 0, b = 0;
    ASSERT_NE(d->addSwapCallback(count, &a), nullptr);
    ASSERT_NE(d->addSwapCallback(count, &b), nullptr);
    // The same function and data a second time makes a second entry, and each entry is called at a
    // swap.
    ASSERT_NE(d->addSwapCallback(count, &a), nullptr);
    d->swapDynamicBuffers();
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    d->removeSwapCallback(count, &a);
    // Three entries less the two for a: one removal takes out both.
    EXPECT_EQ(d->_swapCallbacks->getCount(), 1);
    d->swapDynamicBuffers();
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
}

TEST_F(DynamicBuffers, AFullPoolAnswersNoArray)
{
    kqBaseVisualContext* d = kqBaseVisualContext::instantiateFromPool(nullptr);
    // Listed before the assertion, so the device is released even if that fails.
    devices.push_back(d);
    ASSERT_EQ(d->instantiateGeometry(2, 1, 64, false), Core::kSuccess);
    kqVertexArray* a = kqTakeVertexArrayElement(*d);
    kqVertexArray* b = kqTakeVertexArrayElement(*d);
    ASSERT_TRUE(a && b);
    Core::kqReportCapture::start();
    // The pool was made for two vertex arrays and doesn't grow. The third request gets null and
    // one report.
    EXPECT_EQ(kqTakeVertexArrayElement(*d), nullptr);
    Core::kqReportCapture::stop();
    ASSERT_EQ(Core::kqReportCapture::texts().size(), 1u);
    d->deleteVertexArray(a);
    // Deleting an array frees its place for the next request.
    EXPECT_NE(kqTakeVertexArrayElement(*d), nullptr);
}
