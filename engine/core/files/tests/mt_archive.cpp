// Two threads read one mounted archive at once, one blocking and one through update() as
// the audio threads do: every read delivers its own bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/core/files/tests/support_archive.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Testing;
using Item = kqFileWorkItem;

namespace
{

class ArchiveThreadsTest : public ArchiveTest
{
protected:
    // Services until the read ends (or the limit passes), as a thread polling update() does.
    void serviceUntilEnded(Item* item, int limit = 1000000)
    {
        for (int i = 0; item && !item->isFinished() && i < limit; ++i)
        {
            context()->update();
            std::this_thread::yield();
        }
    }
    // Lets the read go and closes its file.
    void endRead(Item* item, kqFileDescriptor* file)
    {
        if (item)
            item->release();
        if (Item* close = context()->close(file, true))
            close->release();
        file->release();
    }
};

TEST_F(ArchiveThreadsTest, TwoReaderThreadsGetTheirOwnBytes)
{
    kqArchiveWriter writer({});
    std::vector<std::vector<uint8_t>> files;
    for (int i = 0; i < 4; ++i)
    {
        files.push_back(i % 2 ? noiseBytes(50000 + i * 30000, i) : compressibleBytes(90000 + i * 20000, i));
        writer.addBytes("f" + std::to_string(i), files.back());
    }
    ASSERT_NE(mount(pack("pack.kqa", writer)), nullptr);

    std::atomic<int> bad{0};
    auto reader = [&](int which, bool blocking) {
        for (int round = 0; round < 12; ++round)
        {
            int f = (which + round) % 4;
            uint64_t offset = uint64_t(round) * 4099 % files[f].size();
            uint32_t size = uint32_t(files[f].size() - offset);
            kqFileDescriptor* file = nullptr;
            Item* open = context()->open(("f" + std::to_string(f)).c_str(), Item::kModeRead, file, true);
            if (!open || open->getStatus() != Item::kStatusComplete)
            {
                ++bad;
                if (open)
                    open->release();
                if (file)
                    file->release();
                continue;
            }
            open->release();
            std::vector<uint8_t> out(size);
            Item* item = context()->queueRead(out.data(), size, offset, file, blocking);
            serviceUntilEnded(item, 1 << 30);
            if (!item || item->getStatus() != Item::kStatusComplete || item->_bytesProcessed != size ||
                !std::equal(out.begin(), out.end(), files[f].begin() + long(offset)))
                ++bad;
            endRead(item, file);
        }
    };
    std::thread a(reader, 0, true);
    std::thread b(reader, 1, false);
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_LE(kqArchive::getMostTasksInFlight(), kqArchive::kDefaultBlockCount);
}

// An archive unmounted, or the archive system shut down, while threads keep reading from it,
// blocking and through update(): the pending reads end without the ending thread touching
// the devices under the archive outside the file context's lock. Every read ends with its
// own bytes or an error, or is never queued.
TEST_F(ArchiveThreadsTest, AnUnmountOrShutdownWhileOthersReadEndsTheirReadsCleanly)
{
    for (int round = 0; round < 8; ++round)
    {
        const bool shutDown = round % 4 >= 2; // the archive system goes instead of the archive
        if (!kqArchive::isInitialized())
        {
            ASSERT_EQ(kqArchive::initialize(), kSuccess);
        }
        kqArchiveWriter writer({});
        const auto blocks = compressibleBytes(300000, 1);
        const auto whole = noiseBytes(50000, 2);
        writer.addBytes("blocks.bin", blocks);
        writer.addBytes("whole.bin", whole);
        kqArchive* archive = mount(pack("gone.kqa", writer));
        ASSERT_NE(archive, nullptr);
        std::atomic<bool> stop{false};
        std::atomic<int> bad{0};
        auto reader = [&](const char* name, const std::vector<uint8_t>& bytes, bool blocking) {
            while (!stop)
            {
                kqFileDescriptor* file = nullptr;
                Item* open = context()->open(name, Item::kModeRead, file, true);
                bool opened = open && open->getStatus() == Item::kStatusComplete;
                if (open)
                    open->release();
                if (!opened)
                {
                    if (file)
                        file->release();
                    std::this_thread::yield();
                    continue;
                }
                uint32_t size = uint32_t(bytes.size() - 100);
                std::vector<uint8_t> out(size);
                Item* item = context()->queueRead(out.data(), size, 100, file, blocking);
                // An item left inactive on the unmounted archive was never queued.
                bool queued = item && !(item->getStatus() == Item::kStatusInactive && item->_file &&
                                        item->_file->_device == archive);
                if (queued)
                    serviceUntilEnded(item);
                if (queued && (!item->isFinished() || (item->getStatus() == Item::kStatusComplete &&
                                                       !std::equal(out.begin(), out.end(), bytes.begin() + 100))))
                    ++bad;
                endRead(item, file);
            }
        };
        std::thread a(reader, "blocks.bin", std::cref(blocks), round % 2 == 0);
        std::thread b(reader, "whole.bin", std::cref(whole), round % 2 == 1);
        std::thread c(reader, "blocks.bin", std::cref(blocks), round % 2 == 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + round * 5));
        if (shutDown)
            kqArchive::shutdown();
        else
            EXPECT_EQ(archive->unmount(), kSuccess);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop = true;
        a.join();
        b.join();
        c.join();
        EXPECT_EQ(bad.load(), 0) << round;
        if (shutDown)
        {
            EXPECT_EQ(archive->unmount(), kSuccess);
        }
    }
}

// Reads of a file stored whole and of one stored in blocks, cancelled at random moments
// while a thread services the devices through update() and the waiters service them
// themselves: every read ends, complete with its own bytes or with an error, and nothing
// lands in a buffer after its read ended otherwise. A read still open when the bound
// passes fails the program rather than hang the suite.
TEST_F(ArchiveThreadsTest, ReadsCancelledWhileOthersServiceEveryoneEnd)
{
    kqArchiveWriter::Options whole;
    whole.storage = kqArchiveWriter::kStorageWhole;
    kqArchiveWriter wholeWriter(whole);
    const auto wholeBytes = noiseBytes(60000, 4);
    wholeWriter.addBytes("whole.bin", wholeBytes);
    ASSERT_NE(mount(pack("whole.kqa", wholeWriter)), nullptr);
    kqArchiveWriter::Options blocks;
    blocks.storage = kqArchiveWriter::kStorageBlocks;
    kqArchiveWriter blockWriter(blocks);
    const auto blockBytes = compressibleBytes(200000, 5);
    blockWriter.addBytes("blocks.bin", blockBytes);
    ASSERT_NE(mount(pack("blocks.kqa", blockWriter)), nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> ended{0}, cancelled{0}, bad{0};
    constexpr int kReaders = 4, kRoundsEach = 60;
    std::thread servicer([&] {
        while (!stop)
        {
            context()->update();
            std::this_thread::yield();
        }
    });
    auto reader = [&](int which) {
        uint32_t x = 2654435761u * uint32_t(which + 1);
        for (int round = 0; round < kRoundsEach; ++round)
        {
            x = x * 1103515245u + 12345u;
            const bool ofWhole = (x >> 8) % 2 == 0;
            const std::vector<uint8_t>& bytes = ofWhole ? wholeBytes : blockBytes;
            kqFileDescriptor* file = nullptr;
            ItemHolder open(context()->open(ofWhole ? "whole.bin" : "blocks.bin", Item::kModeRead, file, true));
            if (open.status() != Item::kStatusComplete)
            {
                ++bad;
                if (file)
                    file->release();
                continue;
            }
            const uint64_t offset = (x >> 4) % 5000;
            const uint32_t size = uint32_t(bytes.size() - offset);
            std::vector<uint8_t> out(size, 0xEE);
            ItemHolder item(context()->queueRead(out.data(), size, offset, file, false));
            if (!item.get())
            {
                ++bad;
                file->release();
                continue;
            }
            // At once (the read still in its device's queue, as a rule) or a moment later.
            for (uint32_t spin = (x >> 12) % 2 == 0 ? 0 : (x >> 13) % 200; spin > 0; --spin)
                std::this_thread::yield();
            if ((x >> 20) % 4 != 0)
            {
                context()->cancelWorkItem(item.get());
                ++cancelled;
            }
            if ((x >> 24) % 2 == 0)
                context()->waitForWorkItem(item.get());
            else
                while (!item->isFinished())
                    std::this_thread::yield();
            if (item.status() == Item::kStatusComplete)
            {
                if (item->_bytesProcessed != size || !std::equal(out.begin(), out.end(), bytes.begin() + long(offset)))
                    ++bad;
            }
            else
            {
                // Ended otherwise: what is in the buffer now stays there.
                const std::vector<uint8_t> seen = out;
                for (int i = 0; i < 20; ++i)
                    context()->update();
                if (out != seen)
                    ++bad;
            }
            ++ended;
            ItemHolder close(context()->close(file, true));
            file->release();
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i)
        readers.emplace_back(reader, i);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ended.load() < kReaders * kRoundsEach)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf(stderr, "reads still open after 60 s: %d of %d ended\n", ended.load(),
                         kReaders * kRoundsEach);
            std::fflush(stderr);
            std::_Exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (std::thread& t : readers)
        t.join();
    stop = true;
    servicer.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(cancelled.load(), 0);
}

} // namespace
