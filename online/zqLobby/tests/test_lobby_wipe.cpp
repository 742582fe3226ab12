// Freed SDK memory holds no session key: the memory hooks keep a copy of every block as it is
// freed, and the copies are searched once the key is known.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "online/zqCore/zqContainers/zqCircularBuffer.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthService.h"
#include "online/zqtest/zqTestAuthServer.h"
#include "online/zqtest/zqTestLog.h"

namespace {
// Wraps the installed hooks; the test server's thread may allocate too.
struct FreedBlocks
{
    static FreedBlocks*& current()
    {
        static FreedBlocks* c = nullptr;
        return c;
    }
    FreedBlocks()
    {
        allocate = zqMemory::getAllocateFunction();
        deallocate = zqMemory::getDeallocateFunction();
        reallocate = zqMemory::getReallocateFunction();
        current() = this;
        zqMemory::setAllocateFunction(&onAllocate);
        zqMemory::setDeallocateFunction(&onDeallocate);
        zqMemory::setReallocateFunction(&onReallocate);
    }
    ~FreedBlocks()
    {
        zqMemory::setAllocateFunction(allocate);
        zqMemory::setDeallocateFunction(deallocate);
        zqMemory::setReallocateFunction(reallocate);
        current() = nullptr;
    }
    void keep(void* p)
    {
        auto it = sizes.find(p);
        if (it == sizes.end())
            return;
        const auto* b = static_cast<const uint8_t*>(p);
        freed.emplace_back(b, b + it->second);
        sizes.erase(it);
    }
    static void* onAllocate(size_t size)
    {
        FreedBlocks& f = *current();
        void* p = f.allocate(size);
        std::lock_guard<std::mutex> lock(f.mutex);
        f.sizes[p] = size;
        return p;
    }
    static void onDeallocate(void* p)
    {
        FreedBlocks& f = *current();
        {
            std::lock_guard<std::mutex> lock(f.mutex);
            f.keep(p);
        }
        f.deallocate(p);
    }
    static void* onReallocate(void* p, size_t size)
    {
        FreedBlocks& f = *current();
        {
            std::lock_guard<std::mutex> lock(f.mutex);
            f.keep(p);
        }
        void* q = f.reallocate(p, size);
        std::lock_guard<std::mutex> lock(f.mutex);
        f.sizes[q] = size;
        return q;
    }
    // How many freed blocks hold the bytes, at any bit offset (bit streams pack them unaligned).
    size_t holding(const uint8_t* bytes, size_t n)
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t count = 0;
        for (const auto& b : freed)
        {
            for (int shift = 0; shift < 8; ++shift)
            {
                std::vector<uint8_t> d(b.size());
                for (size_t m = 0; m < b.size(); ++m)
                    d[m] = uint8_t(b[m] >> shift | (shift && m + 1 < b.size() ? b[m + 1] << (8 - shift) : 0));
                if (d.size() >= n && memmem(d.data(), d.size(), bytes, n))
                {
                    ++count;
                    break;
                }
            }
        }
        return count;
    }
    size_t freedCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return freed.size();
    }

    zqAllocateFunction allocate;
    zqDeallocateFunction deallocate;
    zqReallocateFunction reallocate;
    std::mutex mutex;
    std::unordered_map<void*, size_t> sizes;
    std::vector<std::vector<uint8_t>> freed;
};
} // namespace

// Before: the reply's bit buffer and the connection's incoming buffer went back to the heap
// with the session key of the anonymous ticket's reply in the clear.
TEST(LobbyWipe, AnAnonymousTicketLeavesNoSessionKeyInFreedMemory)
{
    zqtest::SdkScope sdk;
    {
        FreedBlocks hooks;
        zqtest::AuthServer server;
        ASSERT_TRUE(server.start());
        {
            zqAuthService auth(5310, zqAddr((std::string("127.0.0.1:") + std::to_string(server.port())).c_str()));
            ASSERT_TRUE(auth.getAnonymousTicket());
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (auth.pump() != 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(auth.getStatus(), 0u);
            ASSERT_EQ(auth.getErrorCode(), ZQ_AUTH_SUCCESS);
            uint8_t key[24];
            server.lastSessionKey(key);
            ASSERT_EQ(memcmp(auth.getAuthInfo() + ZQ_AUTH_BLOCK_KEY_OFFSET, key, 24), 0);
            // The connection and the reply are gone by now; the key lives on in the block only.
            EXPECT_GT(hooks.freedCount(), 0u);
            EXPECT_EQ(hooks.holding(key, sizeof key), 0u);
        }
        server.stop();
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

// Compacting leaves no second copy of the data behind it.
TEST(LobbyWipe, CompactingABufferClearsTheTailItLeft)
{
    zqtest::SdkScope sdk;
    {
        uint8_t block[16];
        memset(block, 0, sizeof block);
        zqCircularBuffer<uint8_t> buffer(sizeof block, block);
        const uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        ASSERT_TRUE(buffer.appendBuffer(data, sizeof data));
        ASSERT_TRUE(buffer.freeBlock(8));
        buffer.alignUsedBlock();
        EXPECT_EQ(buffer.getUsedBlockSize(), 4u);
        const uint8_t expected[16] = {9, 10, 11, 12};
        EXPECT_EQ(memcmp(block, expected, sizeof block), 0);
        buffer.wipe();
        EXPECT_EQ(memcmp(block, std::vector<uint8_t>(16, 0).data(), sizeof block), 0);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}
