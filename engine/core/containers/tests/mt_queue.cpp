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
