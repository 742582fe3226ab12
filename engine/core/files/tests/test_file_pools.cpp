// The file context's fixed pools and the platform device's write-path pool, with the memory
// context running as in the game: sized by the Core's start-up parameters and serving
// the work items, descriptors, path objects and write-path buffers.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/tests/support_file_root.h"
#include "engine/core/memory/kqFixedMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/platform/kqOsxFilePath.h"
#include "engine/core/platform/kqOsxStorageDevice.h"
#include "engine/core/system/kqCore.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Testing;
using Item = kqFileWorkItem;

namespace
{

// Differs from no other setting in the fixture: work items and descriptors both take their pool
// size from this one count.
constexpr int kGameFileItemCount = 64;

class FilePoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A file context left by an earlier test would keep the pools it was built with, so it
        // goes before the memory context starts.
        kqFileContext::destroyInstance();
        kqGetMemoryParameters() = kqMemoryParameters();
        kqGetMemorySettings().started = true;
        ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
        _root = makeTempRoot();
        ASSERT_FALSE(_root.empty());
        ASSERT_EQ(mkdir((_root + "/app").c_str(), 0777), 0);
        kqSetFileAppFolder((_root + "/app").c_str());
        kqSetFileWriteFolder(nullptr);
        // Has to be set before the first call of context(), because the file context reads its
        // pool sizes when it is created.
        kqGetCoreParameters().fileItemPoolCount = kGameFileItemCount;
    }
    void TearDown() override
    {
        // The file context goes first, while the memory context that serves its pools is still
        // running. The core parameters are global and return to their defaults for later tests.
        kqFileContext::destroyInstance();
        kqGetCoreParameters() = kqGetDefaultCoreParameters();
        kqMemoryContext::shutDown();
        kqGetMemorySettings().started = false;
        kqSetFileAppFolder(nullptr);
        removeTree(_root);
    }
    kqFileContext* context() { return kqFileContext::getInstance(); }
    // The platform device that host paths end up on.
    kqOsxStorageDevice* platformDevice()
    {
        // The device registered for the path may pass its work on to another, so the serving
        // device is asked for. The result is null when there is no device or it is of another
        // class; callers check it.
        kqStorageDevice* device = context()->getStorageDevice("host:/");
        return device ? dynamic_cast<kqOsxStorageDevice*>(device->getServingDevice()) : nullptr;
    }
    std::string _root;
};

TEST_F(FilePoolTest, ThePoolsAreSizedByTheStartUpParameters)
{
    kqFileContext* files = context();
    ASSERT_NE(files, nullptr);
    // Items and descriptors follow the start-up count, but the path pool's count comes from the
    // size of a path object: as many as fit in 65535 bytes, plus one. A size of 1000 bytes would
    // give 65 + 1 = 66.
    struct
    {
        kqFixedMemoryPool* pool;
        const char* name;
        uint32_t count;
    } table[] = {
        {files->_fileWorkItemPool, "FileWorkItem", uint32_t(kGameFileItemCount)},
        {files->_fileDescriptorPool, "FileDescriptor", uint32_t(kGameFileItemCount)},
        {files->_filePathPool, "FileName",
         uint32_t(65535 / kqOsxFilePath::getClassMetaSafe()->_sizeofSize + 1)},
    };
    for (auto& row : table)
    {
        ASSERT_NE(row.pool, nullptr) << row.name;
        EXPECT_TRUE(row.pool->isActive()) << row.name;
        EXPECT_STREQ(row.pool->getName(), row.name);
        EXPECT_EQ(row.pool->getElementCount(), row.count) << row.name;
    }
    EXPECT_EQ(files->getWorkItemPool(), files->_fileWorkItemPool);
    EXPECT_EQ(files->getDescriptorPool(), files->_fileDescriptorPool);
    EXPECT_EQ(files->getPathPool(), files->_filePathPool);
}

TEST_F(FilePoolTest, ItemsDescriptorsAndPathsComeFromThePools)
{
    kqFileContext* files = context();
    kqFileDescriptor* file = nullptr;
    {
        ItemHolder open(files->open("host:/pooled.bin", Item::kModeWrite, file, true));
        ASSERT_EQ(open.status(), Item::kStatusComplete);
        EXPECT_EQ(kqGetOwningMemoryPool(open.get()), files->_fileWorkItemPool);
        EXPECT_EQ(kqGetOwningMemoryPool(file), files->_fileDescriptorPool);
        EXPECT_EQ(files->_fileDescriptorPool->getBlocksAllocated(), 1u);
        // Path objects are taken for the operation and given back.
        EXPECT_GT(files->_filePathPool->getPeakBlocksAllocated(), 0u);
        // The peak above shows that path objects were in use; the current count of zero shows that
        // none is held once the open is complete, even though the file is still open.
        EXPECT_EQ(files->_filePathPool->getBlocksAllocated(), 0u);
        ItemHolder close(files->close(file, true));
        EXPECT_EQ(close.status(), Item::kStatusComplete);
    }
    // Closing ends the file's use but does not free its descriptor; the block returns to the pool
    // with this last reference.
    file->release();
    EXPECT_EQ(files->_fileDescriptorPool->getBlocksAllocated(), 0u);
    EXPECT_EQ(files->_fileWorkItemPool->getBlocksAllocated(), 0u);
}

TEST_F(FilePoolTest, AnExhaustedItemPoolAnswersNone)
{
    kqFileContext* files = context();
    std::vector<Item*> held;
    for (int i = 0; i < kGameFileItemCount; ++i)
    {
        Item* item = files->pollDevice("host:/", false);
        ASSERT_NE(item, nullptr) << i;
        held.push_back(item);
    }
    EXPECT_EQ(files->_fileWorkItemPool->getBlocksAllocated(), uint32_t(kGameFileItemCount));
    // Asking to wait makes no difference with the pool empty: the call answers null instead of
    // blocking until an item comes back.
    EXPECT_EQ(files->pollDevice("host:/", true), nullptr);
    // Finishes the queued polls before their items are released below.
    files->flush();
    for (Item* item : held)
        item->release();
    ItemHolder again(files->pollDevice("host:/", true));
    EXPECT_EQ(again.status(), Item::kStatusComplete);
}

TEST_F(FilePoolTest, TheDeviceBlockBoundCapsTheTransferBuffer)
{
    // Must come before platformDevice(), which creates the file context and with it the device
    // that sizes its buffer.
    kqGetCoreParameters().maxDeviceBlockSize = 4096;
    auto* device = platformDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->_bufferSize, 4096u);
    // Reads and writes larger than the buffer still arrive whole.
    std::string bytes(20000, 0);
    // Neighbouring bytes differ, so data that arrives shifted or repeated by a few bytes fails the
    // comparison. At 20000 bytes the content needs five buffers of 4096.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    {
        kqFile out;
        ASSERT_EQ(out.open("host:/big.bin", kqFile::kModeWrite), kSuccess);
        EXPECT_EQ(out.write(bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
    }
    kqBufferedFile in;
    ASSERT_EQ(in.open("host:/big.bin", kqFile::kModeRead), kSuccess);
    std::string back(bytes.size(), 0);
    // 4096 is no multiple of 100, so some reads cross a buffer's end; the one at 4000 covers bytes
    // 4000 to 4099.
    for (size_t at = 0; at < back.size(); at += 100)
        ASSERT_EQ(in.read(back.data() + at, 100), 100);
    EXPECT_EQ(back, bytes);
}

TEST_F(FilePoolTest, TheWritePathPoolServesTheWriteTreeBuffers)
{
    auto* device = platformDevice();
    ASSERT_NE(device, nullptr);
    kqHeapMemoryPool* pool = device->_writePathPool;
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->isActive());
    EXPECT_STREQ(pool->getName(), "ZorvaWritePath");
    EXPECT_EQ(pool->getSize(), kqOsxStorageDevice::kWritePathPoolSize);
    // Taken before the open, so the rise is measured against what earlier work had already
    // reached.
    uint32_t before = pool->getPeakBlocksAllocated();
    // Written straight to disk, so the engine first meets the file in the app folder, and the size
    // of 4 below shows that its content survived opening for writing.
    writeWholeFile(_root + "/app/keep.txt", "kept");
    kqFile file;
    ASSERT_EQ(file.open("host:/keep.txt", kqFile::kModeReadWrite), kSuccess);
    EXPECT_EQ(file.getSize(), 4);
    EXPECT_EQ(file.close(), kSuccess);
    // The write path and the copy buffer were taken together and given back.
    EXPECT_GE(pool->getPeakBlocksAllocated(), before + 2);
    EXPECT_EQ(pool->getBlocksAllocated(), 0u);
}

} // namespace
