// A platform object file inside an archive (deflated blocks, and stored whole), loaded on
// three threads at once, blocking (pieces serviced by the file context's service thread,
// which inflates the archive's blocks there) and step by step: every load gives the objects
// written.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqArchiveWriter.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZLoader.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"

namespace Vyx::Core::Test
{

namespace
{

// Each test starts with a temporary host folder and an archive system started afresh. HostFolder
// remakes the file context, so the folder comes before the archive system; TearDown goes the other
// way.
class KqzArchiveLoads : public ObjectFilesTest
{
protected:
    std::optional<HostFolder> _folder;

    void SetUp() override
    {
        ObjectFilesTest::SetUp();
        _folder.emplace("vyx_kqz_pack");
        ASSERT_TRUE(_folder->made());
        ASSERT_NE(kqFileContext::getInstance(), nullptr);
        // The block count is set while the archive system is down, so initialize() starts with the
        // default whatever count was set before.
        kqArchive::shutdown();
        kqArchive::setBlockCount(kqArchive::kDefaultBlockCount);
        ASSERT_EQ(kqArchive::initialize(), kSuccess);
    }
    void TearDown() override
    {
        // The piece size outlives a test, and a failed ASSERT leaves the test body early, so it is
        // put back to 0 here, where gtest still comes.
        kqKQZPiecesForTest(0, false);
        kqArchive::shutdown();
        // The test writes pack.kqa by its path and not through put(), so the folder does not know
        // the name; left there, it would keep rmdir from removing the folder.
        remove((_folder->path() + "/pack.kqa").c_str());
        _folder.reset();
        ObjectFilesTest::TearDown();
    }
};

// One file is built from d, then packed and loaded for two storages and two piece sizes. Each of
// the four cases makes one load on this thread and nine on the others, and compares every object
// with its original in d.
TEST_F(KqzArchiveLoads, LoadsFromAnArchiveOnSeveralThreadsGiveTheObjectsWritten)
{
    constexpr int kHolders = 400;
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    for (int i = 0; i < kHolders; ++i)
    {
        auto* h = kqKqxHolder::instantiateFromPool();
        h->_id = i;
        // Byte k of holder i is i + k modulo 256, so holders 44 and 300 have the same block (300 -
        // 256 = 44) and differ by _id alone.
        ASSERT_EQ(fillBytes(h, "_bytes", 1000, 1, i), kSuccess);
        d->appendObject(h, kUnnamed);
        h->release();
    }
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_EQ(kqKQZBuildFile(d, kqKQZ::kPlatformThis, kqKQZSaveOptions{}, file, error), kSuccess) << error;
    for (auto storage : {kqArchiveWriter::kStorageBlocks, kqArchiveWriter::kStorageWhole})
    {
        SCOPED_TRACE(storage == kqArchiveWriter::kStorageBlocks ? "deflated blocks" : "stored whole");
        kqArchiveWriter::Options options;
        options.storage = storage;
        kqArchiveWriter writer(options);
        writer.addBytes("data/pack.kqz", file);
        ASSERT_TRUE(kqWriteArchiveFile(writer, (_folder->path() + "/pack.kqa").c_str(), error)) << error;
        kqArchive* archive = kqArchive::instantiateFromPool(nullptr);
        // "host:/" names the HostFolder's path, so this is the file just written.
        ASSERT_EQ(archive->mount("host:/pack.kqa", nullptr), kSuccess);
        for (uint32_t pieceSize : {0u, 4096u})
        {
            SCOPED_TRACE(testing::Message() << "pieces " << pieceSize);
            kqKQZPiecesForTest(pieceSize, false);
            std::atomic<int> wrong{0};
            // One load here first: the directories' table of loaders is filled on first use.
            auto loadOnce = [&](bool blocking) {
                kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
                kqResult result =
                    kqObjectDirectory::read(back, "data/pack.kqz", blocking ? kBlocking : kNonBlocking, nullptr, false);
                // Until the load ends (a count of turns can run out on a loaded machine),
                // within a generous time.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                // A null _loader means that no load is under way. A failure or the deadline also
                // ends the loop, so a stuck load cannot hang the test.
                while (result == kSuccess && back->_loader && std::chrono::steady_clock::now() < deadline)
                {
                    kqFileContext::getInstance()->update();
                    result = kqObjectDirectory::updateRead(back, kNonBlocking);
                    std::this_thread::yield();
                }
                // The count is compared first, so the loop below asks back only for objects it
                // has.
                bool same = result == kSuccess && back->getObjectCount() == kHolders;
                for (int32_t i = 0; same && i < kHolders; ++i)
                    same = d->getObject(i)->isAlikeDeep(back->getObject(i));
                back->release();
                return same;
            };
            ASSERT_TRUE(loadOnce(true));
            std::vector<std::thread> threads;
            // Threads 0 and 1 load blocking and thread 2 step by step. t is captured by value
            // because the loop changes it; the rest is captured by reference and outlives the
            // threads, which are joined below.
            for (int t = 0; t < 3; ++t)
                threads.emplace_back([&, t] {
                    for (int round = 0; round < 3; ++round)
                        wrong += !loadOnce(t < 2);
                });
            for (std::thread& t : threads)
                t.join();
            EXPECT_EQ(wrong.load(), 0);
        }
        // The next storage writes its archive to the same path, so this one is unmounted first.
        archive->unmount();
        archive->release();
    }
    d->release();
}

} // namespace

} // namespace Vyx::Core::Test
