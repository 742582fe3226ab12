#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/containers/kqQueue.h"

using namespace Vyx::Core;

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KQ_TEST_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(KQ_TEST_TSAN)
constexpr bool kUnderThreadSanitizer = true; // a tenth of the items keeps the run short
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

// Every item passes exactly once from 8 producers to 8 consumers.
TEST(QueueMT, EightProducersEightConsumersExactlyOnce)
{
    constexpr uint32_t kItems = kUnderThreadSanitizer ? 100000 : 1000000;
    constexpr int kThreads = 8;
    kqQueue q;
    q.setMaxCapacity(64);
    ASSERT_EQ(q.activate(), kSuccess);
    std::vector<std::atomic<uint8_t>> seen(kItems);
    std::atomic<uint32_t> received{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kThreads; ++p)
        threads.emplace_back(
            [&q, p]
            {
                for (uint32_t i = uint32_t(p); i < kItems; i += kThreads)
                    q.insert(reinterpret_cast<void*>(uintptr_t(i) + 1), true);
            });
    for (int c = 0; c < kThreads; ++c)
        threads.emplace_back(
            [&]
            {
                while (true)
                {
                    void* out = nullptr;
                    if (q.remove(out, true) != kSuccess)
                        return;
                    uintptr_t v = reinterpret_cast<uintptr_t>(out);
                    if (v == 0)
                        return; // stop marker
                    seen[v - 1].fetch_add(1, std::memory_order_relaxed);
                    received.fetch_add(1, std::memory_order_relaxed);
                }
            });
    for (int p = 0; p < kThreads; ++p)
        threads[size_t(p)].join();
    for (int c = 0; c < kThreads; ++c)
        q.insert(nullptr, true);
    for (size_t t = kThreads; t < threads.size(); ++t)
        threads[t].join();
    EXPECT_EQ(received.load(), kItems);
    for (uint32_t i = 0; i < kItems; ++i)
        ASSERT_EQ(seen[i].load(), 1) << i;
}

TEST(QueueMT, WaitingConsumerWakesWithTheElement)
{
    kqQueue q;
    q.setMaxCapacity(2);
    ASSERT_EQ(q.activate(), kSuccess);
    void* received = nullptr;
    std::thread consumer([&] { q.remove(received, true); });
    // The consumer may or may not be asleep yet; either way it gets this element.
    ASSERT_EQ(q.insert(reinterpret_cast<void*>(uintptr_t(42)), true), kSuccess);
    consumer.join();
    EXPECT_EQ(received, reinterpret_cast<void*>(uintptr_t(42)));
    EXPECT_EQ(q.getCount(), 0);
}

// Small queues make slots turn over constantly: every item still passes once, and what one
// consumer receives from one producer arrives in the order it was inserted.
TEST(QueueMT, SmallCapacitiesKeepEachProducersOrder)
{
    constexpr uint32_t kPerProducer = kUnderThreadSanitizer ? 3000 : 30000;
    constexpr int kThreads = 4;
    for (uint32_t capacity : {1u, 2u, 3u, 5u})
    {
        kqQueue q;
        q.setMaxCapacity(capacity);
        ASSERT_EQ(q.activate(), kSuccess);
        std::atomic<uint32_t> received{0};
        std::atomic<int> outOfOrder{0};
        std::vector<std::thread> threads;
        for (int p = 0; p < kThreads; ++p)
            threads.emplace_back(
                [&q, p]
                {
                    for (uint32_t i = 1; i <= kPerProducer; ++i)
                        q.insert(reinterpret_cast<void*>((uintptr_t(p) << 32) | i), true);
                });
        for (int c = 0; c < kThreads; ++c)
            threads.emplace_back(
                [&]
                {
                    uint32_t last[kThreads] = {};
                    while (true)
                    {
                        void* out = nullptr;
                        if (q.remove(out, true) != kSuccess || !out)
                            return;
                        uintptr_t v = reinterpret_cast<uintptr_t>(out);
                        uint32_t p = uint32_t(v >> 32), i = uint32_t(v);
                        if (i <= last[p])
                            outOfOrder.fetch_add(1, std::memory_order_relaxed);
                        last[p] = i;
                        received.fetch_add(1, std::memory_order_relaxed);
                    }
                });
        for (int p = 0; p < kThreads; ++p)
            threads[size_t(p)].join();
        for (int c = 0; c < kThreads; ++c)
            q.insert(nullptr, true);
        for (size_t t = kThreads; t < threads.size(); ++t)
            threads[t].join();
        EXPECT_EQ(received.load(), kPerProducer * kThreads) << capacity;
        EXPECT_EQ(outOfOrder.load(), 0) << capacity;
    }
}
