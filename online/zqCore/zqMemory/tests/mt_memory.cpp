#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "online/zqCore/zqMemory/zqMallocMemory.h"
#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace
{
// Blocks handed from the threads that make them to the threads that free them.
class Handoff
{
public:
    void put(void* p)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.push_back(p);
        m_ready.notify_one();
    }
    // Null once every maker is done and nothing is left.
    void* take()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_blocks.empty() || m_makers == 0; });
        if (m_blocks.empty())
            return nullptr;
        void* p = m_blocks.front();
        m_blocks.pop_front();
        return p;
    }
    void makerDone()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_makers;
        m_ready.notify_all();
    }
    int m_makers = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<void*> m_blocks;
};
} // namespace

// Message-sized blocks made on some threads and freed on others, while every thread also
// frees and remakes its own: each freeing thread keeps what it frees, and once all threads
// have ended the totals are back where they were and the list is whole.
TEST(MemoryThreads, BlocksFreedOnOtherThreadsAreCountedBackAndKeptThere)
{
    SdkScope sdk;
    const uint64_t blocksBefore = zqMallocMemory::getOutstandingBlocks();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    Handoff handoff;
    handoff.m_makers = kThreads;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                {
                    const size_t size = zqMallocMemory::kRecycledMin + size_t((i * 7 + t) % 256);
                    auto* own = static_cast<unsigned char*>(zqMemory::allocate(size));
                    memset(own, t, size);
                    auto* sent = static_cast<unsigned char*>(zqMemory::allocate(size));
                    memset(sent, 0x5A, size);
                    sent[0] = uint8_t(t);
                    handoff.put(sent);
                    zqMemory::deallocate(own);
                }
                handoff.makerDone();
            });
        threads.emplace_back(
            [&]
            {
                while (void* p = handoff.take())
                {
                    auto* bytes = static_cast<unsigned char*>(p);
                    EXPECT_EQ(bytes[1], 0x5A);
                    memset(bytes, 0, zqMallocMemory::kRecycledMin);
                    zqMemory::deallocate(p);
                    // A block of the class made here comes from what this thread kept.
                    void* again = zqMemory::allocate(900);
                    memset(again, 1, 900);
                    zqMemory::deallocate(again);
                }
            });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(zqMallocMemory::getOutstandingBlocks(), blocksBefore);
    EXPECT_EQ(sdk.stop(), 0u);
}
