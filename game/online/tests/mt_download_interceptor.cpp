// A content download's sink with the HTTP worker on its own thread, as it runs: chunks fed
// while the blocks are written and hashed on the sink's two threads, then finish, a cancel
// or a failed write from the game thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "engine/core/files/kqPathSeam.h"
#include "game/online/OrbweaveDownloadInterceptor.h"
#include "game/online/tests/support_files.h"
#include "game/online/tests/support_online.h"

using namespace Vyx::Game;
namespace fs = std::filesystem;

namespace {

constexpr size_t kRing = OrbweaveDownloadInterceptor::kBlockSize * OrbweaveDownloadInterceptor::kBlockCount;

std::atomic<int> gWrites{0};
// The third write fails: the disk is full.
ssize_t fullOnTheThird(int fd, const void* data, size_t count)
{
    if (++gWrites == 3)
    {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, count);
}

struct SinkThreads : ::testing::Test
{
    void SetUp() override
    {
        Vyx::Core::kqSetFileAppFolder(app.path.c_str());
        fs::create_directories(fs::path(app.path) / "Documents");
    }
    void TearDown() override
    {
        OrbweaveDownloadInterceptor::setFileCalls({nullptr, nullptr});
        Vyx::Core::kqSetFileAppFolder(nullptr);
    }
    fs::path destination() const { return fs::path(app.path) / "Documents" / "pack.kqa"; }
    // The worker feeds 16 KiB chunks until one is refused, counting what was taken.
    static std::thread worker(OrbweaveDownloadInterceptor& sink, const std::vector<uint8_t>& bytes,
                              std::atomic<uint64_t>& taken)
    {
        return std::thread([&sink, &bytes, &taken] {
            for (size_t at = 0; at < bytes.size(); at += 16384)
            {
                const uint32_t n = uint32_t(std::min<size_t>(16384, bytes.size() - at));
                const uint32_t r = sink.onData(bytes.data() + at, n);
                taken += r;
                if (r < n)
                    return;
            }
        });
    }
    onlinetest::TempFolder app;
};

} // namespace

TEST_F(SinkThreads, WholeDownloadsLandWithTheirDigest)
{
    for (int round = 0; round < 20; ++round)
    {
        const std::vector<uint8_t> bytes =
            onlinetest::pattern(kRing * size_t(1 + round % 3) + size_t(round) * 977, uint8_t(round));
        OrbweaveDownloadInterceptor sink("../Documents/pack.kqa", nullptr, false);
        ASSERT_TRUE(sink.isOpen());
        std::atomic<uint64_t> taken{0};
        worker(sink, bytes, taken).join();
        ASSERT_EQ(taken.load(), bytes.size());
        ASSERT_TRUE(sink.finish(uint32_t(bytes.size())));
        EXPECT_EQ(onlinetest::readFile(destination()), bytes);
        EXPECT_EQ(std::vector<uint8_t>(sink.digest(), sink.digest() + 32), onlinetest::sha256Of(bytes));
    }
}

TEST_F(SinkThreads, ACancelDuringTheFeedEndsItAndLeavesNoFile)
{
    const std::vector<uint8_t> bytes = onlinetest::pattern(4 * kRing, 7);
    for (int round = 0; round < 50; ++round)
    {
        OrbweaveDownloadInterceptor sink("../Documents/pack.kqa", nullptr, false);
        ASSERT_TRUE(sink.isOpen());
        std::atomic<uint64_t> taken{0};
        std::thread feeding = worker(sink, bytes, taken);
        while (taken.load() < uint64_t(round) * 16384 && taken.load() < bytes.size())
            std::this_thread::yield();
        sink.cancel();
        feeding.join();
        EXPECT_FALSE(sink.finish(uint32_t(bytes.size())));
        EXPECT_FALSE(fs::exists(sink.partPath()));
        EXPECT_FALSE(fs::exists(destination()));
    }
}

TEST_F(SinkThreads, AFailedWriteOnTheWriterEndsTheFeed)
{
    const std::vector<uint8_t> bytes = onlinetest::pattern(4 * kRing, 9);
    gWrites = 0;
    OrbweaveDownloadInterceptor::setFileCalls({fullOnTheThird, nullptr});
    OrbweaveDownloadInterceptor sink("../Documents/pack.kqa", nullptr, false);
    ASSERT_TRUE(sink.isOpen());
    std::atomic<uint64_t> taken{0};
    worker(sink, bytes, taken).join();
    EXPECT_LT(taken.load(), bytes.size());
    EXPECT_FALSE(sink.finish(uint32_t(bytes.size())));
    EXPECT_FALSE(fs::exists(sink.partPath()));
    EXPECT_FALSE(fs::exists(destination()));
}
