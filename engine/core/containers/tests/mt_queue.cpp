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

// Producers run produce(p); each consumer hands every element it removes to
// consume(state, element), its state made by consume.start(),
// until the stop marker (null) that each gets once the producers are done.
template <class Produce, class Consume>
void runProducersAndConsumers(kqQueue& q, int threadsPerSide, Produce produce, Consume consume)
{
    std::vector<std::thread> threads;
    for (int p = 0; p < threadsPerSide; ++p)
        threads.emplace_back([&produce, p] { produce(p); });
    for (int c = 0; c < threadsPerSide; ++c)
        threads.emplace_back(
            [&q, &consume]
            {
                auto state = consume.start();
                while (true)
                {
                    void* out = nullptr;
                    if (q.remove(out, true) != kSuccess || !out)
                        return;
                    consume(state, reinterpret_cast<uintptr_t>(out));
                }
            });
    for (int p = 0; p < threadsPerSide; ++p)
        threads[size_t(p)].join();
    for (int c = 0; c < threadsPerSide; ++c)
        q.insert(nullptr, true);
    for (size_t t = size_t(threadsPerSide); t < threads.size(); ++t)
        threads[t].join();
}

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
    struct Count
    {
        std::vector<std::atomic<uint8_t>>& seen;
        std::atomic<uint32_t>& received;
        int start() const { return 0; }
        void operator()(int, uintptr_t v) const
        {
            seen[v - 1].fetch_add(1, std::memory_order_relaxed);
            received.fetch_add(1, std::memory_order_relaxed);
        }
    };
    runProducersAndConsumers(
        q, kThreads,
        [&q](int p)
        {
            for (uint32_t i = uint32_t(p); i < kItems; i += kThreads)
                q.insert(reinterpret_cast<void*>(uintptr_t(i) + 1), true);
        },
        Count{seen, received});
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
        // Each consumer keeps the last item it saw of each producer.
        struct InOrder
        {
            std::atomic<uint32_t>& received;
            std::atomic<int>& outOfOrder;
            std::vector<uint32_t> start() const { return std::vector<uint32_t>(kThreads, 0); }
            void operator()(std::vector<uint32_t>& last, uintptr_t v) const
            {
                uint32_t p = uint32_t(v >> 32), i = uint32_t(v);
                if (i <= last[p])
                    outOfOrder.fetch_add(1, std::memory_order_relaxed);
                last[p] = i;
                received.fetch_add(1, std::memory_order_relaxed);
            }
        };
        runProducersAndConsumers(
            q, kThreads,
            [&q](int p)
            {
                for (uint32_t i = 1; i <= kPerProducer; ++i)
                    q.insert(reinterpret_cast<void*>((uintptr_t(p) << 32) | i), true);
            },
            InOrder{received, outOfOrder});
        EXPECT_EQ(received.load(), kPerProducer * kThreads) << capacity;
        EXPECT_EQ(outOfOrder.load(), 0) << capacity;
    }
}
