// Several threads doing file work through one context at once: blocking file objects,
// asynchronous reads driven by update, memory files, listings and device removal by name
// while others walk the device list.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/tests/support_file_root.h"
#include "engine/core/memory/kqFixedMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/system/kqCore.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Testing;
using Item = kqFileWorkItem;

namespace
{

constexpr int kWorkers = 4;
constexpr int kRounds = 20;

// Length and fill letter depend on the worker, and length also on the round, so bytes from another
// worker or an earlier round fail the comparison. Worker 1 in round 2 gets a 17-character header
// and 3000 + 500 + 74 letters 'b', 3591 bytes in all.
std::string contentOf(int worker, int round)
{
    std::string text = "worker " + std::to_string(worker) + " round " + std::to_string(round) + ":";
    text.append(size_t(3000 + worker * 500 + round * 37), char('a' + worker));
    return text;
}

class ConcurrentFilesTest : public FileRootTest
{
};

// The workers keep to paths of their own, so any mismatch comes from sharing the context and not
// from two threads writing one file. One more thread polls a shared file and another adds and
// removes devices until the rest are done.
TEST_F(ConcurrentFilesTest, ThreadsWriteReadListAndDeleteThroughOneContext)
{
    std::atomic<int> failures{0};
    std::atomic<bool> stop{false};
    // Worker threads only count failures; the one expectation on the count runs on the test's
    // thread after the joins.
    auto check = [&](bool ok)
    {
        if (!ok)
            failures.fetch_add(1);
    };

    // The folder has to exist before the device thread starts, since every device it adds maps to
    // it.
    ASSERT_EQ(mkdir((appFolder() + "/extra").c_str(), 0777), 0);
    // The workers race to make their first string lists (shared field descriptions).
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w)
        threads.emplace_back(
            [&, w]
            {
                std::string path = "host:/w" + std::to_string(w) + "/data.bin";
                std::string ram = "ram:/w" + std::to_string(w) + ".bin";
                for (int r = 0; r < kRounds; ++r)
                {
                    std::string text = contentOf(w, r);
                    kqFile out;
                    check(out.open(path.c_str(), kqFile::kModeWrite) == kSuccess);
                    check(out.write(text.data(), int64_t(text.size())) == int64_t(text.size()));
                    // The formatted tail goes after the text, so the file is longer than what is
                    // read back below. Only its success is checked, not its bytes.
                    check(out.printf("|%d", r) > 0);
                    check(out.close() == kSuccess);

                    kqBufferedFile in;
                    check(in.open(path.c_str(), kqFile::kModeRead) == kSuccess);
                    std::string back(text.size(), 0);
                    check(in.read(back.data(), int64_t(back.size())) == int64_t(back.size()));
                    check(back == text);
                    in.close();

                    kqFile memory;
                    check(memory.open(ram.c_str(), kqFile::kModeReadWrite) == kSuccess);
                    check(memory.write(text.data(), 100) == 100);
                    memory.close();

                    kqFolder folder(("host:/w" + std::to_string(w)).c_str());
                    // The list belongs to the caller once returned and is released below when it
                    // is not null.
                    kqStringRefList* names = folder.findFiles(false, "*.bin");
                    check(names && kqStringListContains(names, "data.bin"));
                    if (names)
                        names->release();
                }
                ItemHolder gone(kqFileContext::getInstance()->deleteFile(path.c_str(), true));
                check(gone.status() == Item::kStatusComplete);
            });

    // Asynchronous reads of one shared file, driven by update from this thread.
    std::string shared(256 * 1024, 's');
    // Written before the polling thread starts. The workers already run, but none of them touches
    // this path.
    writeWholeFile(appFolder() + "/shared.bin", shared);
    threads.emplace_back(
        [&]
        {
            kqFileContext* context = kqFileContext::getInstance();
            for (int r = 0; r < kRounds; ++r)
            {
                kqFileDescriptor* file = nullptr;
                ItemHolder open(context->open("host:/shared.bin", Item::kModeRead, file, false));
                if (!open.get())
                {
                    check(false);
                    continue;
                }
                check(context->waitForWorkItem(open.get()) == kSuccess);
                std::vector<char> target(shared.size());
                // The read fills target after this call returns, so the buffer must outlive it.
                // The loop below has no limit: a read that never ends hangs the test instead of
                // failing it.
                ItemHolder read(context->queueRead(target.data(), uint32_t(target.size()), 0, file, false));
                while (read.get() && !read->isFinished())
                {
                    context->update();
                    std::this_thread::yield();
                }
                check(read.status() == Item::kStatusComplete && read->_bytesProcessed == shared.size());
                check(memcmp(target.data(), shared.data(), shared.size()) == 0);
                ItemHolder close(context->close(file, true));
                check(close.status() == Item::kStatusComplete);
                file->release();
            }
        });

    // Devices come and go by name while the others look devices up. They map a folder of
    // their own: a device on the root itself would take over the paths the others use.
    threads.emplace_back(
        [&]
        {
            kqFileContext* context = kqFileContext::getInstance();
            int round = 0;
            while (!stop.load())
            {
                // Names cycle through extra0, extra1, extra2 and back to extra0. Each is removed
                // in the pass that added it, so a name is free again when its turn comes.
                std::string name = "extra" + std::to_string(round++ % 3);
                check(context->addVirtualDevice("host:/extra", name.c_str()) == kSuccess);
                check(context->removeStorageDeviceByName(name.c_str()) == kSuccess);
                context->update();
            }
        });

    // The device thread runs until stop is set and must be the last one in the vector. All others
    // are joined first, so devices change for as long as they work; joining the last one before
    // setting stop would never return.
    for (size_t i = 0; i + 1 < threads.size(); ++i)
        threads[i].join();
    stop = true;
    threads.back().join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(kqFileContext::getInstance()->flush(), kSuccess);
}

// A service thread told to expect items serves those handed over while it watches, goes back
// to sleep when none come, and stops promptly when the context goes while it watches.
TEST_F(ConcurrentFilesTest, AServiceThreadToldToExpectItemsServesThemOrSleepsAgain)
{
    std::string bytes(200 * 1024, 0);
    // The step of 13 is odd, so the pattern (5, 18, 31, ...) runs through all 256 byte values
    // before repeating. Data landing at a wrong offset shows unless it is off by a multiple of
    // 256.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13 + 5);
    writeWholeFile(appFolder() + "/expected.bin", bytes);
    std::atomic<int> failures{0};
    // One full read through the service thread: optionally announce it, optionally wait until the
    // watch is over, open, queue without blocking, hand the item over and wait for it. It must
    // succeed whether or not the thread was told to expect it.
    auto readInBackground = [&](bool expect, bool late)
    {
        kqFileContext* context = kqFileContext::getInstance();
        if (expect)
            context->expectBackgroundWork();
        if (late)
            std::this_thread::sleep_for(std::chrono::milliseconds(3)); // past the watch
        kqFileDescriptor* file = nullptr;
        ItemHolder open(context->open("host:/expected.bin", Item::kModeRead, file, true));
        std::string back(bytes.size(), 0);
        ItemHolder read(file ? context->queueRead(back.data(), uint32_t(back.size()), 0, file, false) : nullptr);
        // The order matters: a null item stops the chain before it is handed over, and the bytes
        // are compared only once the read is complete.
        bool ok = read.get() && context->serviceInBackground(read.get()) == kSuccess &&
                  context->waitForBackgroundItem(read.get()) == kSuccess && read.status() == Item::kStatusComplete &&
                  back == bytes;
        if (file)
        {
            // The wait comes before the close and the last release of the file, while the holder
            // still keeps the read item alive.
            context->waitForBackgroundRelease(read.get());
            ItemHolder close(context->close(file, true));
            file->release();
        }
        if (!ok)
            failures.fetch_add(1);
    };
    for (int round = 0; round < kRounds; ++round)
    {
        // Rounds 3, 7, 11, 15 and 19 come late, after the watch. The second call reads without any
        // announcement.
        readInBackground(true, round % 4 == 3);
        readInBackground(false, false);
    }
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w)
        threads.emplace_back(
            [&, w]
            {
                // Adding the worker number staggers the late reads: worker 0 is late in rounds 0,
                // 5, 10 and 15, worker 1 in rounds 4, 9, 14 and 19. Late and prompt items
                // therefore mix.
                for (int round = 0; round < kRounds; ++round)
                    readInBackground(true, (round + w) % 5 == 0);
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Each pass makes a new context, because the one before was destroyed, and destroys it
    // straight after the announcement, with no item queued.
    for (int round = 0; round < 5; ++round)
    {
        kqFileContext::getInstance()->expectBackgroundWork();
        kqFileContext::destroyInstance();
    }
}

// With the memory context running the context's locked pools serve every thread's items,
// descriptors and path objects; everything goes back to them.
TEST(ConcurrentFilePools, ThreadsShareTheLockedPools)
{
    // Any context left from an earlier test goes first. The memory context, the folders and the
    // pool count are then set up before getInstance makes the new context, which has to find them
    // in place.
    kqFileContext::destroyInstance();
    kqGetMemoryParameters() = kqMemoryParameters();
    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
    std::string root = makeTempRoot();
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(mkdir((root + "/app").c_str(), 0777), 0);
    kqSetFileAppFolder((root + "/app").c_str());
    kqSetFileWriteFolder(nullptr);
    kqGetCoreParameters().fileItemPoolCount = 64;
    kqFileContext* context = kqFileContext::getInstance();
    ASSERT_NE(context, nullptr);
    // Without this check the counts at the end could pass on pools that nobody used.
    ASSERT_EQ(context->getWorkItemPool(), context->_fileWorkItemPool);

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w)
        threads.emplace_back(
            [&, w]
            {
                std::string path = "host:/p" + std::to_string(w) + ".bin";
                for (int r = 0; r < kRounds; ++r)
                {
                    std::string text = contentOf(w, r);
                    kqFile out;
                    bool ok = out.open(path.c_str(), kqFile::kModeWrite) == kSuccess &&
                              out.write(text.data(), int64_t(text.size())) == int64_t(text.size()) &&
                              out.close() == kSuccess;
                    kqFile in;
                    std::string back(text.size(), 0);
                    // Read-write mode has to keep what the file holds: the same text is expected
                    // back from it.
                    ok = ok && in.open(path.c_str(), kqFile::kModeReadWrite) == kSuccess &&
                         in.read(back.data(), int64_t(back.size())) == int64_t(back.size()) && back == text;
                    in.close();
                    if (!ok)
                        failures.fetch_add(1);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // The counts are read after all threads are joined and the context is flushed, so no worker
    // still holds an item. A peak above zero shows that the pool served the work, and zero now
    // shows that every item came back.
    EXPECT_EQ(context->flush(), kSuccess);
    EXPECT_GT(context->_fileWorkItemPool->getPeakBlocksAllocated(), 0u);
    EXPECT_EQ(context->_fileWorkItemPool->getBlocksAllocated(), 0u);
    // The device's buffer item may still hold the last file it read.
    EXPECT_LE(context->_fileDescriptorPool->getBlocksAllocated(), 1u);
    EXPECT_EQ(context->_filePathPool->getBlocksAllocated(), 0u);

    // The context goes while the memory context still runs, because its pools must be given back
    // to it. The parameters and folder are then reset for the tests that follow.
    kqFileContext::destroyInstance();
    kqGetCoreParameters() = kqGetDefaultCoreParameters();
    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;
    kqSetFileAppFolder(nullptr);
    removeTree(root);
}

} // namespace
