// The physical device's service: read and write joining through the buffer item (on an
// instrumented memory-backed device), pending counts, failures; and the "ram:" device.
#include <gtest/gtest.h>

#include <string>

#include <cstring>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqMemoryStorageDevice.h"
#include "engine/core/files/tests/support_devices.h"
#include "engine/core/files/tests/support_file_root.h"
#include "engine/core/object/kqFieldRegistrar.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Testing;
using Item = kqFileWorkItem;

namespace
{

// A device over one vector that records every transfer it is asked for.
class RecordingDevice : public kqPhysicalStorageDevice
{
    KQ_DECLARE_CLASS(RecordingDevice, kqPhysicalStorageDevice)
public:
    static RecordingDevice* make() { return instantiateFromPool(nullptr); }
    // No destructor runs for objects made by the meta object: the vectors let go here.
    void userRelease() override
    {
        // Swapping with an empty vector frees the storage at once, whereas clear() would keep the
        // capacity allocated.
        std::vector<char>().swap(bytes);
        std::vector<Transfer>().swap(transfers);
        kqPhysicalStorageDevice::userRelease();
    }
    struct Transfer
    {
        uint8_t type;
        uint64_t offset;
        uint32_t size;
    };
    // The size reported is the vector's length at this moment. The fixture opens its file while
    // the vector is empty, and tests that fill it later rely on read() going by the vector
    // instead.
    kqResult open(Item* item) override
    {
        return openAtOnce(item, this, bytes.size());
    }
    kqResult close(Item* item) override { return closeAtOnce(item); }
    kqResult read(Item* item) override
    {
        // Recorded before the failure check, so a refused read shows up in the list as well.
        transfers.push_back({Item::kTypeRead, item->_offset, item->_size});
        if (failNext)
            return unsupported(item);
        // Reads are cut at the end of the data. With 50000 bytes held, 32768 asked for at 34816
        // gives 50000 - 34816 = 15184; an offset at or past the end gives 0.
        uint64_t end = std::min<uint64_t>(item->_offset + item->_size, bytes.size());
        uint64_t n = item->_offset < end ? end - item->_offset : 0;
        // The source offset is clamped too, so the pointer stays within the vector even when
        // nothing is copied.
        memcpy(item->_buffer, bytes.data() + std::min<uint64_t>(item->_offset, bytes.size()), n);
        return transferred(item, n);
    }
    kqResult write(Item* item) override
    {
        transfers.push_back({Item::kTypeWrite, item->_offset, item->_size});
        // The vector grows to the end of the write, and resize fills a gap with zeros: after 300
        // bytes at the start, 10 bytes at 1000 make it 1010 long.
        if (bytes.size() < item->_offset + item->_size)
            bytes.resize(item->_offset + item->_size);
        memcpy(bytes.data() + item->_offset, item->_buffer, item->_size);
        return transferred(item, item->_size);
    }
    // Transfers are carried out inside read() and write(), so nothing is left under way to cancel
    // or to wait for.
    kqResult cancel(Item*) override { return kSuccess; }
    kqResult waitWorkItem(Item*, bool) override { return kSuccess; }
    kqResult activate() override
    {
        // These two values decide the transfers the tests expect: buffer reads of 32768 bytes that
        // start on multiples of 2048. They are in place before the base class activates.
        _optimalTransferSize = 32768;
        _readMediaAlignment = 2048;
        return kqPhysicalStorageDevice::activate();
    }

    std::vector<char> bytes;
    std::vector<Transfer> transfers;
    // Stays in force until a test clears it; read() does not reset it.
    bool failNext = false;
};
KQ_IMPLEMENT_CLASS(RecordingDevice)
KQ_NO_FIELDS(RecordingDevice)

class StorageDeviceTest : public FileRootTest
{
protected:
    void SetUp() override
    {
        FileRootTest::SetUp();
        device = RecordingDevice::make();
        // A fatal assertion inside a helper leaves just that helper; the macro makes SetUp stop as
        // well, before it opens a file on a device that was not added.
        ASSERT_NO_FATAL_FAILURE(addTestDevice(device, "test"));
        ItemHolder open(context()->open("test:/f.bin", Item::kModeReadWrite, file, true));
        ASSERT_EQ(open.status(), Item::kStatusComplete);
    }
    void TearDown() override
    {
        if (file)
            file->release();
        device->release();
        FileRootTest::TearDown();
    }
    RecordingDevice* device = nullptr;
    kqFileDescriptor* file = nullptr;
};

TEST_F(StorageDeviceTest, TouchingWritesAreJoinedIntoOneTransfer)
{
    char data[3][100];
    std::vector<ItemHolder*> items;
    for (int i = 0; i < 3; ++i)
    {
        memset(data[i], 'a' + i, 100);
        items.push_back(new ItemHolder(context()->queueWrite(data[i], 100, uint64_t(i) * 100, file, false)));
    }
    char far[10] = "farfarfar";
    ItemHolder apart(context()->queueWrite(far, 10, 1000, file, false));
    EXPECT_EQ(device->getPendingCount(), 4); // all still in the scheduler
    EXPECT_EQ(context()->flush(), kSuccess);

    // Bytes 0 to 299 touch and go out together, while the write at 1000 leaves a gap and keeps its
    // own transfer.
    ASSERT_EQ(device->transfers.size(), 2u);
    EXPECT_EQ(device->transfers[0].offset, 0u);
    EXPECT_EQ(device->transfers[0].size, 300u);
    EXPECT_EQ(device->transfers[1].offset, 1000u);
    EXPECT_EQ(device->transfers[1].size, 10u);
    for (ItemHolder* item : items)
    {
        EXPECT_EQ(item->status(), Item::kStatusComplete);
        // A joined item still reports its own 100 bytes, not the 300 of the shared transfer.
        EXPECT_EQ((*item)->_bytesProcessed, 100u);
        delete item;
    }
    EXPECT_EQ(apart.status(), Item::kStatusComplete);
    // Five bytes on each side of the seam at 100 show that the pieces were joined in the right
    // order.
    EXPECT_EQ(std::string(device->bytes.data() + 95, 10), "aaaaabbbbb");
    EXPECT_EQ(file->_size, 1010u);
    EXPECT_EQ(device->getPendingCount(), 0);
}

TEST_F(StorageDeviceTest, SmallReadsShareOneBufferedTransfer)
{
    device->bytes.resize(50000);
    for (size_t i = 0; i < device->bytes.size(); ++i)
        device->bytes[i] = char(i % 251);
    char a[100], b[100], c[4000];
    ItemHolder first(context()->queueRead(a, 100, 3000, file, false));
    ItemHolder second(context()->queueRead(b, 100, 3100, file, false));
    ItemHolder third(context()->queueRead(c, 4000, 32000, file, false)); // runs past the buffer
    // Waiting for the last item also completes the two before it, as the status checks show.
    EXPECT_EQ(context()->waitForWorkItem(third.get()), kSuccess);
    for (ItemHolder* item : {&first, &second, &third})
        EXPECT_EQ(item->status(), Item::kStatusComplete);
    EXPECT_EQ(third->_bytesProcessed, 4000u);
    // 3000 rounds down to 2048, so the first buffer holds 2048 to 34815 and serves both small
    // reads. The third read covers 32000 to 35999: 2816 bytes come from that buffer and the
    // remaining 1184 from a second one at 34816.
    ASSERT_EQ(device->transfers.size(), 2u);
    EXPECT_EQ(device->transfers[0].offset, 2048u); // aligned start, one whole buffer
    EXPECT_EQ(device->transfers[0].size, 32768u);
    EXPECT_EQ(device->transfers[1].offset, 2048u + 32768u);
    EXPECT_EQ(memcmp(a, device->bytes.data() + 3000, 100), 0);
    EXPECT_EQ(memcmp(b, device->bytes.data() + 3100, 100), 0);
    EXPECT_EQ(memcmp(c, device->bytes.data() + 32000, 4000), 0);
    EXPECT_EQ(device->getBufferTransferCount(), 2);

    // An aligned read of a whole buffer or more goes straight to the caller's memory.
    std::vector<char> big(65536);
    // Offset 0 is aligned and 65536 is twice the buffer, so the transfer list grows while the
    // count of buffer transfers stays at 2.
    ItemHolder direct(context()->queueRead(big.data(), 65536, 0, file, true));
    EXPECT_EQ(direct.status(), Item::kStatusComplete);
    EXPECT_EQ(device->transfers.back().size, 65536u);
    EXPECT_EQ(device->getBufferTransferCount(), 2);
}

TEST_F(StorageDeviceTest, AFailedBufferReadAnswersForItsItem)
{
    device->bytes.resize(100);
    device->failNext = true;
    char a[10];
    ItemHolder read(context()->queueRead(a, 10, 5, file, true));
    EXPECT_EQ(read.status(), Item::kStatusGeneralError);
    device->failNext = false;
    // The same range is read again: a buffer whose read failed must not be taken as filled, or
    // this read would be served from it.
    ItemHolder again(context()->queueRead(a, 10, 5, file, true));
    EXPECT_EQ(again.status(), Item::kStatusComplete);
    EXPECT_EQ(device->getPendingCount(), 0);
}

TEST_F(StorageDeviceTest, AnUnknownItemTypeFinishesWithAnError)
{
    // The call waits, so an item that the device cannot serve still has to be finished, with an
    // error, or the wait would not end. The same holds below for a folder request, which this
    // device does not implement.
    ItemHolder odd(context()->queueWorkItem(file, 42, nullptr, 0, 0, 0, 0, nullptr, device, true));
    EXPECT_EQ(odd.status(), Item::kStatusGeneralError);
    ItemHolder unsupported(
        context()->queueWorkItem(nullptr, Item::kTypeMkdir, nullptr, 0, 0, 0, 0, "test:/d", device, true));
    EXPECT_EQ(unsupported.status(), Item::kStatusGeneralError);
}

class MemoryDeviceTest : public FileRootTest
{
protected:
    kqMemoryStorageDevice* ram()
    {
        return dynamic_cast<kqMemoryStorageDevice*>(context()->getStorageDevice("ram:"));
    }
    uint8_t openStatus(const char* path, uint8_t mode)
    {
        kqFileDescriptor* file = nullptr;
        ItemHolder item(context()->open(path, mode, file, true));
        // A failed open may leave no descriptor to close. The status returned is that of the open;
        // the result of the close is not looked at.
        if (file)
        {
            ItemHolder close(context()->close(file, true));
            file->release();
        }
        return item.status();
    }
};

TEST_F(MemoryDeviceTest, OpeningMissingFilesAndCreatingThem)
{
    EXPECT_EQ(openStatus("ram:/a.bin", Item::kModeRead), Item::kStatusGeneralError);
    EXPECT_EQ(openStatus("ram:/a.bin", Item::kModeWrite), Item::kStatusComplete);
    EXPECT_EQ(openStatus("ram:/a.bin", Item::kModeRead), Item::kStatusComplete);
    EXPECT_EQ(ram()->getEntryCount(), 1);
}

TEST_F(MemoryDeviceTest, ReadAndWriteBoundsOfAHundredByteFile)
{
    kqFile file;
    ASSERT_EQ(file.open("ram:/h.bin", kqFile::kModeReadWrite), kSuccess);
    char data[100];
    memset(data, 'x', sizeof data);
    ASSERT_EQ(file.write(data, 100), 100);
    kqFileContext* c = context();
    char out[10];
    // Of 10 bytes asked for at 95, the 5 up to the end arrive. A read exactly at the end succeeds
    // with 0 bytes, and one that starts a byte later is an error.
    struct
    {
        uint64_t offset;
        uint8_t status;
        uint32_t bytes;
    } reads[] = {
        {95, Item::kStatusComplete, 5}, {100, Item::kStatusComplete, 0}, {101, Item::kStatusGeneralError, 0}};
    for (auto& r : reads)
    {
        ItemHolder read(c->queueRead(out, 10, r.offset, file._file, true));
        EXPECT_EQ(read.status(), r.status) << r.offset;
        EXPECT_EQ(read->_bytesProcessed, r.bytes) << r.offset;
    }
    ItemHolder grow(c->queueWrite(data, 10, 100, file._file, true));
    EXPECT_EQ(grow.status(), Item::kStatusComplete);
    EXPECT_EQ(file._file->_size, 110u);
    // Writing at the end extends the file, but a write that would leave a gap is refused and
    // changes nothing: the used space stays at 110.
    ItemHolder gap(c->queueWrite(data, 10, 111, file._file, true));
    EXPECT_EQ(gap.status(), Item::kStatusGeneralError);
    EXPECT_EQ(ram()->getUsedSpace(), 110u);
}

// A report printed line by line: the block grows ahead of the file, but the file holds
// exactly what was written and the device counts only its bytes.
TEST_F(MemoryDeviceTest, ManySmallWritesKeepEveryByteAndCountOnlyTheFile)
{
    std::string expected;
    {
        kqFile file;
        ASSERT_EQ(file.open("ram:/report.txt", kqFile::kModeWrite), kSuccess);
        for (int i = 0; i < 5000; ++i)
        {
            std::string line = "line " + std::to_string(i) + "\n";
            ASSERT_EQ(file.write(line.data(), int64_t(line.size())), int64_t(line.size()));
            expected += line;
        }
    }
    EXPECT_EQ(ram()->getUsedSpace(), expected.size());
    kqFile file;
    ASSERT_EQ(file.open("ram:/report.txt", kqFile::kModeRead), kSuccess);
    // Sixteen bytes more than the file holds, so a read that ran into the block's spare room would
    // return too much. The lines add up to 48890 bytes.
    std::string back(expected.size() + 16, '\0');
    int64_t n = file.read(back.data(), int64_t(back.size()));
    ASSERT_EQ(n, int64_t(expected.size()));
    back.resize(size_t(n));
    EXPECT_EQ(back, expected);
}

// Writing a file anew replaces it, as on the platform device: no old tail stays behind.
// Opened for reading and writing, its bytes are kept.
TEST_F(MemoryDeviceTest, OpeningForWritingAloneStartsTheFileAnew)
{
    // ASSERT returns from the function without a value, so it fits this lambda but not the next,
    // which returns a string and therefore uses EXPECT.
    auto put = [](const char* text, int mode)
    {
        kqFile file;
        ASSERT_EQ(file.open("ram:/again.txt", mode), kSuccess);
        ASSERT_EQ(file.write(text, int64_t(strlen(text))), int64_t(strlen(text)));
    };
    auto get = []
    {
        kqFile file;
        EXPECT_EQ(file.open("ram:/again.txt", kqFile::kModeRead), kSuccess);
        char out[64] = {};
        // One byte less than the array is read, and a negative count from a failed read becomes an
        // empty string.
        int64_t n = file.read(out, sizeof out - 1);
        return std::string(out, size_t(n > 0 ? n : 0));
    };
    put("a longer first text", kqFile::kModeWrite);
    put("short", kqFile::kModeWriteText);
    EXPECT_EQ(get(), "short");
    EXPECT_EQ(ram()->getUsedSpace(), 5u);
    // The single byte overwrites the first of the five and leaves "hort" in place.
    put("S", kqFile::kModeReadWrite);
    EXPECT_EQ(get(), "Short");
}

TEST_F(MemoryDeviceTest, AddedEntriesWrapCallerMemoryReadOnly)
{
    // The entry refers to this array instead of copying it, as the pointer check after detaching
    // shows, so the memory has to outlive the entry. The size passed leaves out the closing zero:
    // 9 bytes.
    static char text[] = "<Quorin/>";
    EXPECT_EQ(context()->addMemoryFile("host:/quorin.xml", text, sizeof text - 1), kFailure);
    EXPECT_EQ(ram()->getEntryCount(), 0);
    ASSERT_EQ(context()->addMemoryFile("ram:/quorin.xml", text, sizeof text - 1), kSuccess);
    kqFile file;
    ASSERT_EQ(file.open("ram:/quorin.xml", kqFile::kModeRead), kSuccess);
    char out[32] = {};
    EXPECT_EQ(file.read(out, sizeof out), 9);
    EXPECT_STREQ(out, "<Quorin/>");
    EXPECT_EQ(openStatus("ram:/quorin.xml", Item::kModeWrite), Item::kStatusGeneralError);

    void* memory = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(context()->detachMemoryFile("ram:/quorin.xml", &memory, &size), kSuccess);
    EXPECT_EQ(memory, text);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(openStatus("ram:/quorin.xml", Item::kModeRead), Item::kStatusGeneralError);
    // The file still open sees an empty file, never the bytes it handed over.
    EXPECT_EQ(file.read(out, sizeof out), 0);
    EXPECT_EQ(context()->removeMemoryFile("ram:/quorin.xml"), kFailure);
}

TEST_F(MemoryDeviceTest, UnlinkAndRemoveLeaveOpenFilesReadable)
{
    kqFile writer;
    ASSERT_EQ(writer.open("ram:/u.bin", kqFile::kModeWrite), kSuccess);
    ASSERT_EQ(writer.write("abc", 3), 3);
    ItemHolder unlink(context()->deleteFile("ram:/u.bin", true));
    EXPECT_EQ(unlink.status(), Item::kStatusComplete);
    // The name is gone at once, although the writer still has the file open.
    ItemHolder twice(context()->deleteFile("ram:/u.bin", true));
    EXPECT_EQ(twice.status(), Item::kStatusGeneralError);
    EXPECT_EQ(writer.write("d", 1), 1); // the bytes live until the file closes
    EXPECT_EQ(writer.close(), kSuccess);
    ItemHolder folder(context()->makeFolder("ram:/f", true));
    EXPECT_EQ(folder.status(), Item::kStatusGeneralError);
}

} // namespace

namespace
{

TEST_F(StorageDeviceTest, AReplacedSchedulerHandsItsWaitingItemsOver)
{
    char data[10] = "123456789";
    ItemHolder waiting(context()->queueWrite(data, 10, 0, file, false));
    // The item was queued in the device's earlier scheduler. Replacing that one must move the item
    // across, or the wait below would find nothing to serve it; the count goes from 1 to 0 as it
    // completes.
    kqFileScheduler* scheduler = kqFileScheduler::create();
    context()->setScheduler("test:/f.bin", scheduler);
    EXPECT_EQ(scheduler->getCount(), 1);
    EXPECT_EQ(context()->waitForWorkItem(waiting.get()), kSuccess);
    EXPECT_EQ(waiting.status(), Item::kStatusComplete);
    EXPECT_EQ(scheduler->getCount(), 0);
    scheduler->release();
}

} // namespace
