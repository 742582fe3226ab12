// Two threads read one mounted archive at once, one blocking and one through update() as
// the audio threads do: every read delivers its own bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/files/tests/support_archive.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Testing;
using Item = kqFileWorkItem;

namespace
{

class ArchiveThreadsTest : public ArchiveTest
{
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
            while (item && !item->isFinished())
            {
                context()->update();
                std::this_thread::yield();
            }
            if (!item || item->getStatus() != Item::kStatusComplete || item->_bytesProcessed != size ||
                !std::equal(out.begin(), out.end(), files[f].begin() + long(offset)))
                ++bad;
            if (item)
                item->release();
            if (Item* close = context()->close(file, true))
                close->release();
            file->release();
        }
    };
    std::thread a(reader, 0, true);
    std::thread b(reader, 1, false);
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_LE(kqArchive::getMostTasksInFlight(), kqArchive::kDefaultBlockCount);
}

} // namespace
