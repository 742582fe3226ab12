#include <gtest/gtest.h>

#include "engine/core/containers/kqQueue.h"

using namespace Vyx::Core;

namespace
{
void* item(uintptr_t n)
{
    return reinterpret_cast<void*>(n);
}
} // namespace

TEST(Queue, CapacityTwo)
{
    kqQueue q;
    EXPECT_EQ(q.getCount(), 0);
    EXPECT_TRUE(q.isFull()); // no slots before the first activation
    ASSERT_EQ(q.setMaxCapacity(2), kSuccess);
    ASSERT_EQ(q.activate(), kSuccess);
    EXPECT_EQ(q.setMaxCapacity(8), kFailure);
    EXPECT_EQ(q.insert(item(1), false), kSuccess);
    EXPECT_EQ(q.insert(item(2), false), kSuccess);
    EXPECT_TRUE(q.isFull());
    EXPECT_EQ(q.insert(item(3), false), kFailure);
    void* out = nullptr;
    EXPECT_EQ(q.remove(out, false), kSuccess);
    EXPECT_EQ(out, item(1));
    EXPECT_EQ(q.insert(item(3), false), kSuccess);
    EXPECT_EQ((*q._data)[0], item(3));
    EXPECT_EQ(q.getCount(), 2);
    EXPECT_EQ(q.activate(), kSuccess); // second activation keeps the state
    EXPECT_EQ(q.getCount(), 2);
}

TEST(Queue, InactiveFails)
{
    kqQueue q;
    void* out = nullptr;
    EXPECT_EQ(q.insert(item(1), false), kFailure);
    EXPECT_EQ(q.remove(out, false), kFailure);
    q.activate();
    q.deactivate();
    EXPECT_EQ(q.getCount(), 0);
    EXPECT_EQ(q.insert(item(1), false), kFailure);
}

// Near the turn of the counters the slot sequence stays continuous and FIFO.
TEST(Queue, CountersTurnWithoutBreakingOrder)
{
    kqQueue q;
    q.setMaxCapacity(3);
    q.activate();
    int32_t start = int32_t(q.getCounterPeriod()) - 4;
    q._insertElement = start;
    q._removeElement = start;
    for (uintptr_t i = 1; i <= 30; ++i)
    {
        ASSERT_EQ(q.insert(item(i), false), kSuccess);
        void* out = nullptr;
        ASSERT_EQ(q.remove(out, false), kSuccess);
        ASSERT_EQ(out, item(i));
        ASSERT_GE(q._insertElement.load(), 0);
    }
    EXPECT_LT(q._insertElement.load(), 40);
    EXPECT_EQ(q.getCounterPeriod() % 3, 0u);
}

// Elements left in the slots when a queue is taken down are never handed out again.
TEST(Queue, ReactivatedQueueHandsOutOnlyNewElements)
{
    kqQueue q;
    q.setMaxCapacity(4);
    ASSERT_EQ(q.activate(), kSuccess);
    q.insert(item(1), false);
    q.insert(item(2), false);
    q.deactivate();
    ASSERT_EQ(q.activate(), kSuccess);
    EXPECT_EQ(q.getCount(), 0);
    void* out = nullptr;
    EXPECT_EQ(q.remove(out, false), kFailure);
    for (uintptr_t i = 10; i < 14; ++i)
        ASSERT_EQ(q.insert(item(i), false), kSuccess);
    EXPECT_EQ(q.insert(item(99), false), kFailure);
    for (uintptr_t i = 10; i < 14; ++i)
    {
        ASSERT_EQ(q.remove(out, false), kSuccess);
        EXPECT_EQ(out, item(i));
    }
}
