// Reads of archived files that cannot complete: each ends with its status, never stays
// active or leaves a waiter spinning. Every wait runs under a watchdog that fails the
// program rather than hang the suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/files/tests/support_archive.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Testing;
using Item = kqFileWorkItem;

namespace
{

// Runs the step on a thread of its own; one still running after the bound ends the program
// with a failure (a step spinning under the file context's lock cannot be stopped).
template <class Step> auto bounded(int milliseconds, const char* what, Step step)
{
    std::packaged_task<decltype(step())()> task(step);
    auto result = task.get_future();
    std::thread runner(std::move(task));
    if (result.wait_for(std::chrono::milliseconds(milliseconds)) != std::future_status::ready)
    {
        std::fprintf(stderr, "%s: still running after %d ms\n", what, milliseconds);
        std::fflush(stderr);
        std::_Exit(1);
    }
    runner.join();
    return result.get();
}

constexpr int kBoundMs = 10000;

class ArchiveEndingTest : public ArchiveTest
{
protected:
    // An inner archive stored whole in an outer one, mounted on its descriptor; the inner
    // one holds a file stored in compressed blocks, one in raw blocks and one stored whole.
    void mountNested()
    {
        kqArchiveWriter::Options compressed;
        compressed.storage = kqArchiveWriter::kStorageBlocks;
        kqArchiveWriter inner(compressed);
        inner.addBytes("inner/packed.bin", compressibleBytes(100000, 8));
        kqArchiveMemorySink innerBytes;
        ASSERT_TRUE(inner.write(innerBytes));
        kqArchiveWriter::Options raw;
        raw.storage = kqArchiveWriter::kStorageRawBlocks;
        kqArchiveWriter innerRaw(raw);
        innerRaw.addBytes("inner/raw.bin", noiseBytes(70000, 3));
        kqArchiveMemorySink innerRawBytes;
        ASSERT_TRUE(innerRaw.write(innerRawBytes));
        kqArchiveWriter::Options whole;
        whole.storage = kqArchiveWriter::kStorageWhole;
        kqArchiveWriter outer(whole);
        outer.addBytes("packs/inner.kqa", innerBytes.bytes);
        outer.addBytes("packs/raw.kqa", innerRawBytes.bytes);
        _outer = mount(pack("outer.kqa", outer));
        ASSERT_NE(_outer, nullptr);
        for (const char* path : {"packs/inner.kqa", "packs/raw.kqa"})
        {
            kqFileDescriptor* descriptor = nullptr;
            ItemHolder open(context()->open(path, Item::kModeRead, descriptor, true));
            ASSERT_EQ(open.status(), Item::kStatusComplete) << path;
            kqArchive* nested = kqArchive::instantiateFromPool(nullptr);
            ASSERT_EQ(nested->mountOnDescriptor(descriptor), kSuccess) << path;
            _nested.push_back(nested);
            _descriptors.push_back(descriptor);
        }
    }

    void TearDown() override
    {
        for (kqArchive* nested : _nested)
        {
            nested->unmount();
            nested->release();
        }
        for (kqFileDescriptor* descriptor : _descriptors)
            descriptor->release();
        _nested.clear();
        _descriptors.clear();
        ArchiveTest::TearDown();
    }

    kqArchive* _outer = nullptr;
    std::vector<kqArchive*> _nested;
    std::vector<kqFileDescriptor*> _descriptors;
};

// The outer archive goes while the inner one stays mounted: its device refuses every block
// read of the inner archive's files, and each read ends with that refusal.
TEST_F(ArchiveEndingTest, AReadWhoseBlockReadsTheDeviceRefusesEndsWithItsStatus)
{
    mountNested();
    ASSERT_FALSE(HasFatalFailure());
    // Both read back while the outer archive is there.
    EXPECT_EQ(read("inner/packed.bin", 10, 50000, true).status, Item::kStatusComplete);
    EXPECT_EQ(read("inner/raw.bin", 10, 50000, false).status, Item::kStatusComplete);
    ASSERT_EQ(_outer->unmount(), kSuccess);

    for (const char* name : {"inner/packed.bin", "inner/raw.bin"})
        for (bool blocking : {false, true})
        {
            SCOPED_TRACE(std::string(name) + (blocking ? " blocking" : " asynchronous"));
            kqFileDescriptor* file = nullptr;
            ItemHolder open(context()->open(name, Item::kModeRead, file, true));
            ASSERT_EQ(open.status(), Item::kStatusComplete);
            // Blocks no earlier read left in the cache.
            std::vector<uint8_t> buffer(25000);
            ItemHolder item(bounded(kBoundMs, "a refused blocking read", [&] {
                return context()->queueRead(buffer.data(), 25000, 68000, file, blocking);
            }));
            ASSERT_NE(item.get(), nullptr);
            for (int i = 0; i < 1000 && !item->isFinished(); ++i)
                context()->update();
            EXPECT_TRUE(item->isFinished()) << "status " << int(item.status());
            EXPECT_NE(item.status(), Item::kStatusComplete);
            EXPECT_EQ(item->_bytesProcessed, 0u);
            ItemHolder close(context()->close(file, true));
            file->release();
        }
}

// A cancelled read of a file stored whole, before its device took it: it ends as cancelled
// and a waiter returns.
TEST_F(ArchiveEndingTest, ACancelledReadOfAFileStoredWholeEnds)
{
    kqArchiveWriter::Options whole;
    whole.storage = kqArchiveWriter::kStorageWhole;
    kqArchiveWriter writer(whole);
    writer.addBytes("whole.bin", noiseBytes(50000, 5));
    kqArchive* archive = mount(pack("whole.kqa", writer));
    ASSERT_NE(archive, nullptr);
    kqStorageDevice* device = archive->_fileDescriptor->_device->getServingDevice();
    ASSERT_NE(device, nullptr);
    kqFileDescriptor* file = nullptr;
    ItemHolder open(context()->open("whole.bin", Item::kModeRead, file, true));
    ASSERT_EQ(open.status(), Item::kStatusComplete);
    std::vector<uint8_t> buffer(50000, 0xEE);
    ASSERT_EQ(device->pause(), kSuccess);
    ItemHolder item(context()->queueRead(buffer.data(), 50000, 0, file, false));
    ASSERT_NE(item.get(), nullptr);
    EXPECT_EQ(context()->cancelWorkItem(item.get()), kSuccess);
    EXPECT_TRUE(item->isFinished()) << "status " << int(item.status());
    EXPECT_NE(item.status(), Item::kStatusComplete);
    ASSERT_EQ(device->resume(), kSuccess);
    EXPECT_EQ(bounded(kBoundMs, "a wait for a cancelled read", [&] { return context()->waitForWorkItem(item.get()); }),
              kSuccess);
    for (int i = 0; i < 20; ++i)
        context()->update();
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xEE; }))
        << "nothing lands after the cancel";
    // The file reads again.
    EXPECT_EQ(read("whole.bin", 0, 50000, true).bytes, noiseBytes(50000, 5));
    ItemHolder close(context()->close(file, true));
    file->release();
}

} // namespace
