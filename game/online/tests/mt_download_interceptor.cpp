// A content download's sink with the HTTP worker on its own thread, as it runs: chunks fed
// while the blocks are written and hashed on the sink's two threads, then finish, a cancel
// or a failed write from the game thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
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

// The bytes all blocks hold together. Tests size their data in multiples of it, since a feed
// longer than one ring can go on only when blocks are written out and reused.
constexpr size_t kRing = OrbweaveDownloadInterceptor::kBlockSize * OrbweaveDownloadInterceptor::kBlockCount;

// Atomic because the sink calls the write function from a thread of its own while the test thread
// resets the count.
std::atomic<int> gWrites{0};
// The third write fails: the disk is full.
ssize_t fullOnTheThird(int fd, const void* data, size_t count)
{
    // One failure only: calls one and two write through, the third fails, and a fourth would write
    // through again. A sink that went on after the error would therefore leave a file with a gap.
    if (++gWrites == 3)
    {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, count);
}

// A slow disk: every write waits, so the worker fills the ring and waits for a free block.
ssize_t slowWrite(int fd, const void* data, size_t count)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return ::write(fd, data, count);
}

struct SinkThreads : ::testing::Test
{
    // The app folder is a fresh temporary one for each test, and Documents must exist in it
    // because the sinks' destination lies there.
    void SetUp() override
    {
        Vyx::Core::kqSetFileAppFolder(app.path.c_str());
        fs::create_directories(fs::path(app.path) / "Documents");
    }
    // The replaced file calls and the app folder are set process-wide, not per sink, so both are
    // put back here or the next test would inherit them.
    void TearDown() override
    {
        OrbweaveDownloadInterceptor::setFileCalls({nullptr, nullptr});
        Vyx::Core::kqSetFileAppFolder(nullptr);
    }
    void keepAnEarlierCopy() const { onlinetest::writeFile(destination(), earlier); }
    fs::path destination() const { return fs::path(app.path) / "Documents" / "pack.kqa"; }
    // The worker feeds 16 KiB chunks until one is refused, counting what was taken.
    static std::thread worker(OrbweaveDownloadInterceptor& sink, const std::vector<uint8_t>& bytes,
                              std::atomic<uint64_t>& taken)
    {
        // The thread holds references to the sink, the bytes and the counter, so the caller must
        // join it before any of them goes out of scope.
        return std::thread([&sink, &bytes, &taken] {
            for (size_t at = 0; at < bytes.size(); at += 16384)
            {
                // The last chunk may be short: 40000 bytes go as 16384, 16384 and 7232.
                const uint32_t n = uint32_t(std::min<size_t>(16384, bytes.size() - at));
                const uint32_t r = sink.onData(bytes.data() + at, n);
                // A partly taken chunk still counts, so the total is exact even when the feed ends
                // on a refusal.
                taken += r;
                if (r < n)
                    return;
            }
        });
    }
    onlinetest::TempFolder app;
    // At 100 bytes it differs in length from every download here, so a comparison tells the kept
    // copy from a new one.
    const std::vector<uint8_t> earlier = onlinetest::pattern(100, 1);
};

} // namespace

TEST_F(SinkThreads, WholeDownloadsLandWithTheirDigest)
{
    for (int round = 0; round < 20; ++round)
    {
        // Round 0 is exactly one ring, round 1 two rings and 977 bytes, round 2 three rings and
        // 1954; so both an end on the ring's edge and ends off it are covered.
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
        // Moves the cancel later each round: round 0 cancels at once, perhaps before the first
        // chunk, and round 10 after at least 163840 bytes. The size check ends the wait should the
        // whole file be taken first.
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
    // Reset before the sink exists, so that its first write is counted as number one.
    gWrites = 0;
    OrbweaveDownloadInterceptor::setFileCalls({fullOnTheThird, nullptr});
    OrbweaveDownloadInterceptor sink("../Documents/pack.kqa", nullptr, false);
    ASSERT_TRUE(sink.isOpen());
    std::atomic<uint64_t> taken{0};
    worker(sink, bytes, taken).join();
    // Four rings cannot be buffered whole, so the worker has to meet the failure before its data
    // runs out.
    EXPECT_LT(taken.load(), bytes.size());
    EXPECT_FALSE(sink.finish(uint32_t(bytes.size())));
    EXPECT_FALSE(fs::exists(sink.partPath()));
    EXPECT_FALSE(fs::exists(destination()));
}

TEST_F(SinkThreads, ACancelWhileTheWorkerWaitsForABlockKeepsTheEarlierCopy)
{
    keepAnEarlierCopy();
    OrbweaveDownloadInterceptor::setFileCalls({slowWrite, nullptr});
    const std::vector<uint8_t> bytes = onlinetest::pattern(4 * kRing, 3);
    for (int round = 0; round < 5; ++round)
    {
        OrbweaveDownloadInterceptor sink("../Documents/pack.kqa", nullptr, false);
        ASSERT_TRUE(sink.isOpen());
        std::atomic<uint64_t> taken{0};
        std::thread feeding = worker(sink, bytes, taken);
        // More than a ring taken means blocks are already being reused behind the slow disk. The
        // loop ends on the count alone, so the target must stay within what the feed can deliver.
        while (taken.load() < kRing + uint64_t(round) * 16384)
            std::this_thread::yield();
        // The cancel waits for the chunk in hand (the worker may take the lock again first, so
        // the feed can run on); whatever was taken, nothing is installed.
        sink.cancel();
        feeding.join();
        EXPECT_FALSE(sink.finish(uint32_t(bytes.size())));
        EXPECT_FALSE(fs::exists(sink.partPath()));
        EXPECT_EQ(onlinetest::readFile(destination()), earlier);
    }
}

TEST_F(SinkThreads, ACancelRacingFinishEitherInstallsTheWholeFileOrKeepsTheEarlierCopy)
{
    const std::vector<uint8_t> bytes = onlinetest::pattern(2 * kRing + 500, 5);
    for (int round = 0; round < 30; ++round)
    {
        keepAnEarlierCopy();
        OrbweaveDownloadInterceptor sink("../Documents/pack.kqa", nullptr, false);
        ASSERT_TRUE(sink.isOpen());
        std::atomic<uint64_t> taken{0};
        worker(sink, bytes, taken).join();
        // Either side may win, so the test fixes no outcome: what finish returns decides which
        // content must be on disk. The check waits for the join, when neither call can still
        // change the file.
        std::thread cancelling([&sink] { sink.cancel(); });
        const bool installed = sink.finish(uint32_t(bytes.size()));
        cancelling.join();
        EXPECT_EQ(onlinetest::readFile(destination()), installed ? bytes : earlier);
        EXPECT_FALSE(fs::exists(sink.partPath()));
    }
}

TEST_F(SinkThreads, DestroyedUnfinishedWhileItsThreadsWriteLeavesNoFileAndKeepsTheEarlierCopy)
{
    keepAnEarlierCopy();
    OrbweaveDownloadInterceptor::setFileCalls({slowWrite, nullptr});
    // Three blocks beyond the ring make the worker wait for the slow writes, yet when the last
    // chunk is taken some blocks may still be unwritten as the sink is destroyed.
    const std::vector<uint8_t> bytes = onlinetest::pattern(kRing + 3 * OrbweaveDownloadInterceptor::kBlockSize, 6);
    std::string part;
    {
        OrbweaveDownloadInterceptor sink("../Documents/pack.kqa", nullptr, false);
        ASSERT_TRUE(sink.isOpen());
        // Copied out because the path is checked after the sink is gone.
        part = sink.partPath();
        std::atomic<uint64_t> taken{0};
        worker(sink, bytes, taken).join();
        ASSERT_EQ(taken.load(), bytes.size());
    }
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(onlinetest::readFile(destination()), earlier);
}

TEST_F(SinkThreads, AShortFileNamesItsSizeAndKeepsTheEarlierCopy)
{
    keepAnEarlierCopy();
    // Short by a byte, a block and the ring, past where the threads started.
    const std::vector<uint8_t> bytes = onlinetest::pattern(3 * kRing, 8);
    for (size_t missing : {size_t(1), OrbweaveDownloadInterceptor::kBlockSize, kRing})
    {
        SCOPED_TRACE(missing);
        OrbweaveDownloadInterceptor sink("../Documents/pack.kqa", nullptr, false);
        // Drops the tail only; finish is still told the full size, so the count of arrived bytes
        // is what gives the loss away.
        const std::vector<uint8_t> arrived(bytes.begin(), bytes.end() - std::ptrdiff_t(missing));
        std::atomic<uint64_t> taken{0};
        worker(sink, arrived, taken).join();
        EXPECT_FALSE(sink.finish(uint32_t(bytes.size())));
        EXPECT_EQ(sink.checkFailure(), "size: " + std::to_string(arrived.size()) +
                                           " bytes arrived, the transfer announced " + std::to_string(bytes.size()));
        EXPECT_FALSE(fs::exists(sink.partPath()));
        EXPECT_EQ(onlinetest::readFile(destination()), earlier);
    }
}
