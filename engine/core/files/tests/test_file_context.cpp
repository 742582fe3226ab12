// The file context over the platform devices of a temporary tree: blocking and
// asynchronous operations, the write tree, the start-up devices, pausing and bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/tests/support_file_root.h"
#include "engine/core/platform/kqOsxStorageDevice.h"
#include "engine/core/system/kqThreadManager.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Testing;
using Item = kqFileWorkItem;

namespace
{

// Drives the file context directly: an operation returns a work item, kept in an ItemHolder, whose
// status tells the outcome. With a last argument of true the call returns when the work is
// finished; with false the item waits until update() or waitForWorkItem() carries it on. open also
// hands out a descriptor by reference, which the test releases itself, apart from the items.
// Contents are checked on disk, in the application folder or the write folder.
class FileContextTest : public FileRootTest
{
protected:
    // Writes bytes to an engine path through a blocking open, write and close.
    void writeThrough(const char* path, const std::string& bytes, uint8_t mode = Item::kModeWrite)
    {
        kqFileDescriptor* file = nullptr;
        ItemHolder open(context()->open(path, mode, file, true));
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller
        // carries on and fails on its own checks.
        ASSERT_EQ(open.status(), Item::kStatusComplete) << path;
        ItemHolder write(context()->queueWrite(bytes.data(), uint32_t(bytes.size()), 0, file, true));
        EXPECT_EQ(write.status(), Item::kStatusComplete);
        EXPECT_EQ(write->_bytesProcessed, bytes.size());
        ItemHolder close(context()->close(file, true));
        EXPECT_EQ(close.status(), Item::kStatusComplete);
        // Closing ends the use of the file but does not drop the caller's reference to the
        // descriptor.
        file->release();
    }
};

TEST_F(FileContextTest, StartUpDevicesAreRegisteredLongestNativePathFirst)
{
    std::vector<std::string> names;
    for (int i = 0; i < context()->getDeviceCount(); ++i)
        names.push_back(context()->getDevice(i)->getName());
    for (const char* name : {"host:", "disc:", "hdd:", "mem:", "ram:", "app:", "quorin:", "cwd:"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // Neighbours are compared with >=, so devices whose native paths are equally long may come in
    // either order.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_GE(strlen(context()->getDevice(int(i) - 1)->getNativePath()),
                  strlen(context()->getDevice(int(i))->getNativePath()));
    EXPECT_EQ(context()->getDevice(0)->_priority, kqStorageDevice::kDefaultPriority);
    EXPECT_EQ(context()->_archiveSearchPolicy, kqFileContext::kSearchArchivesFirst);
    EXPECT_STREQ(kqFileContext::getMediaName(KQ_CORE_MEDIA_RAM), "ram:");
}

TEST_F(FileContextTest, WritesGoToTheWriteTreeAndReadsLookThereFirst)
{
    writeThrough("host:/save/a.bin", "hello");
    EXPECT_EQ(readWholeFile(writeFolder() + "/save/a.bin"), "hello");
    // The missing "save" folder was made on the way, and in the write tree only.
    EXPECT_FALSE(pathExists(appFolder() + "/save"));

    // A copy in the write tree wins over the application folder's.
    writeWholeFile(appFolder() + "/b.bin", "original");
    writeWholeFile(writeFolder() + "/b.bin", "new");
    kqFile file;
    ASSERT_EQ(file.open("host:/b.bin", kqFile::kModeRead), kSuccess);
    // The two copies differ in length, 3 against 8 bytes, so the size alone tells which one was
    // opened.
    EXPECT_EQ(file.getSize(), 3);
    char text[16] = {};
    EXPECT_EQ(file.read(text, sizeof text), 3);
    EXPECT_STREQ(text, "new");
}

TEST_F(FileContextTest, BlockingWriteReadAppendListAndDelete)
{
    writeThrough("host:/data/log.txt", "one");
    kqFile file;
    ASSERT_EQ(file.open("host:/data/log.txt", kqFile::kModeReadWrite), kSuccess);
    ASSERT_EQ(file.seek(0, kqFile::kSeekEnd), kSuccess);
    EXPECT_EQ(file.write(" two", 4), 4);
    ASSERT_EQ(file.close(), kSuccess);
    EXPECT_EQ(readWholeFile(writeFolder() + "/data/log.txt"), "one two");

    writeThrough("host:/data/other.bin", "x");
    writeWholeFile(appFolder() + "/shipped.txt", "s");
    kqFolder folder("host:/data");
    // The list belongs to the caller and must be released. The pattern drops other.bin, and
    // shipped.txt lies outside "/data", so one name is left.
    kqStringRefList* names = folder.findFiles(false, "*.txt");
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->getCount(), 1);
    EXPECT_TRUE(kqStringListContains(names, "log.txt"));
    names->release();

    ItemHolder removed(context()->deleteFile("host:/data/log.txt", true));
    EXPECT_EQ(removed.status(), Item::kStatusComplete);
    EXPECT_FALSE(pathExists(writeFolder() + "/data/log.txt"));
    kqFileDescriptor* gone = nullptr;
    ItemHolder reopen(context()->open("host:/data/log.txt", Item::kModeRead, gone, true));
    EXPECT_EQ(reopen.status(), Item::kStatusInvalidPath);
    // Whether a failed open leaves a descriptor behind is not assumed here: one that was set is
    // released, null is skipped.
    if (gone)
        gone->release();
}

TEST_F(FileContextTest, AsynchronousMebibyteReadCompletesThroughUpdate)
{
    std::string bytes(1 << 20, 0);
    // i * 7 alone repeats every 256 bytes, so all blocks of 4096 would look alike. Adding i / 4096
    // gives each of the 256 blocks its own shift, and a block read into the wrong place is
    // noticed.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 4096);
    writeWholeFile(appFolder() + "/big.bin", bytes);

    kqFileDescriptor* file = nullptr;
    ItemHolder open(context()->open("host:/big.bin", Item::kModeRead, file, false));
    ASSERT_NE(open.get(), nullptr);
    // The bound turns an open that never finishes into a failed assertion instead of a hang.
    for (int i = 0; i < 100000 && !open->isFinished(); ++i)
        context()->update();
    ASSERT_EQ(open.status(), Item::kStatusComplete);
    EXPECT_EQ(file->_size, bytes.size());

    std::vector<char> target(bytes.size());
    // target must stay in place until the item is finished, as the bytes arrive after this call
    // has returned.
    ItemHolder read(context()->queueRead(target.data(), uint32_t(target.size()), 0, file, false));
    // Relies on the order of the status values: those of unfinished items are below
    // kStatusComplete.
    EXPECT_LT(read.status(), Item::kStatusComplete); // queued, not yet carried out
    for (int i = 0; i < 1000000 && !read->isFinished(); ++i)
    {
        context()->update();
        // Gives the I/O thread a chance to run between two rounds of update.
        std::this_thread::yield();
    }
    ASSERT_EQ(read.status(), Item::kStatusComplete);
    EXPECT_EQ(read->_bytesProcessed, bytes.size());
    EXPECT_EQ(memcmp(target.data(), bytes.data(), bytes.size()), 0);
    // The descriptor's device may pass the work on to another one; the transfer count is kept by
    // the device that serves it.
    auto* host = dynamic_cast<kqOsxStorageDevice*>(file->_device->getServingDevice());
    ASSERT_NE(host, nullptr);
    EXPECT_GE(host->getIoThreadTransferCount(), 1); // the I/O thread moved the bytes

    ItemHolder close(context()->close(file, false));
    EXPECT_EQ(context()->waitForWorkItem(close.get()), kSuccess);
    EXPECT_EQ(close.status(), Item::kStatusComplete);
    file->release();
}

TEST_F(FileContextTest, ReadsPastTheEndCompleteShort)
{
    writeWholeFile(appFolder() + "/short.bin", std::string(3000, 'a'));
    kqFile file;
    ASSERT_EQ(file.open("host:/short.bin", kqFile::kModeRead), kSuccess);
    char buffer[5000];
    ASSERT_EQ(file.seek(2990, kqFile::kSeekSet), kSuccess);
    // 3000 - 2990 leaves 10 bytes. The next read starts at the end and gives 0, still without an
    // error.
    EXPECT_EQ(file.read(buffer, 100), 10);
    EXPECT_EQ(file.read(buffer, 100), 0);
}

TEST_F(FileContextTest, BadInputGivesStatusesNeverACrash)
{
    // With these links a path made of ordinary names can lead out of the tree, so checking for
    // ".." alone would not stop it. One link is for reads, the other for writes.
    symlink("/", (appFolder() + "/outside").c_str());
    // Must return 0, which means that the write folder did not exist before; the link below needs
    // it.
    ASSERT_EQ(mkdir(writeFolder().c_str(), 0777), 0);
    symlink("/", (writeFolder() + "/escape").c_str());
    mkdir((appFolder() + "/folder").c_str(), 0777);
    struct Case
    {
        const char* path;
        uint8_t mode;
        uint8_t status;
    } cases[] = {
        {"nosuch:/a.bin", Item::kModeRead, Item::kStatusDeviceNotFound},
        {"host:/missing.bin", Item::kModeRead, Item::kStatusInvalidPath},
        {"host:/../up.bin", Item::kModeWrite, Item::kStatusInvalidPath},
        {"host:/a/../../up.bin", Item::kModeRead, Item::kStatusInvalidPath},
        {"host:/./a.bin", Item::kModeWrite, Item::kStatusInvalidPath},
        {"host:/outside/etc/passwd", Item::kModeRead, Item::kStatusInvalidPath},
        {"host:/escape/x.bin", Item::kModeWrite, Item::kStatusInvalidPath},
        {"ram:/none.bin", Item::kModeRead, Item::kStatusGeneralError},
    };
    // The statuses depend on the device too: a missing file is an invalid path on "host:" but a
    // general error on "ram:". A single "." in a path is refused just like "..".
    for (const Case& c : cases)
    {
        kqFileDescriptor* file = nullptr;
        ItemHolder item(context()->open(c.path, c.mode, file, true));
        ASSERT_NE(item.get(), nullptr) << c.path;
        EXPECT_EQ(item.status(), c.status) << c.path;
        if (file)
            file->release();
    }
    EXPECT_FALSE(pathExists(_root + "/up.bin"));

    // An absolute native path stays under the device root.
    ItemHolder absolute(context()->makeFolder("/etc", true));
    EXPECT_EQ(absolute.status(), Item::kStatusComplete);
    // makeFolder works in the application folder, unlike files opened for writing, which go to the
    // write tree.
    EXPECT_TRUE(pathExists(appFolder() + "/etc"));

    // A folder opened as a file reads nothing.
    kqFile folder;
    // Opening a folder succeeds; it is the read that yields no bytes.
    ASSERT_EQ(folder.open("host:/folder", kqFile::kModeRead), kSuccess);
    char byte;
    EXPECT_EQ(folder.read(&byte, 1), 0);

    // Closed files and unknown devices.
    kqFile closed;
    // On a file that was never opened, read and write report 0 bytes, printf gives -1, and seek
    // and close give kFailure.
    EXPECT_EQ(closed.read(&byte, 1), 0);
    EXPECT_EQ(closed.write(&byte, 1), 0);
    EXPECT_EQ(closed.printf("x"), -1);
    EXPECT_EQ(closed.seek(0, kqFile::kSeekSet), kFailure);
    EXPECT_EQ(closed.close(), kFailure);
    // Even a null descriptor gives back a work item, so the caller finds the reason in its status.
    ItemHolder notOpen(context()->close(nullptr, true));
    EXPECT_EQ(notOpen.status(), Item::kStatusBadParam);
    EXPECT_EQ(context()->getStorageDevice("elsewhere:/x"), nullptr);
    ItemHolder format(context()->formatDevice("host:/", true));
    EXPECT_EQ(format.status(), Item::kStatusGeneralError);
    ItemHolder rmMissing(context()->removeFolder("host:/no/such", true));
    // The same missing folder gives an invalid path when removed but a general error when listed
    // below.
    EXPECT_EQ(rmMissing.status(), Item::kStatusInvalidPath);
    ItemHolder listMissing(context()->listFolder("host:/no/such", "*", false, 1, true));
    EXPECT_EQ(listMissing.status(), Item::kStatusGeneralError);
}

TEST_F(FileContextTest, MediumDevicesAreMadeOnTheFlyOnlyForMediumNames)
{
    // The name matches with or without its ':'. The second removal fails because the device is
    // already gone.
    ASSERT_EQ(context()->removeStorageDeviceByName("disc"), kSuccess);
    EXPECT_EQ(context()->findStorageDeviceByName("disc:"), nullptr);
    EXPECT_EQ(context()->removeStorageDeviceByName("disc:"), kFailure);
    writeWholeFile(appFolder() + "/d.bin", "d");
    kqFile file;
    // Opening a path on the removed medium makes the device again, while "tape:" is no medium name
    // and the failed open leaves no device behind.
    EXPECT_EQ(file.open("disc:/d.bin", kqFile::kModeRead), kSuccess);
    EXPECT_NE(context()->findStorageDeviceByName("disc:"), nullptr);
    EXPECT_EQ(file.open("tape:/d.bin", kqFile::kModeRead), kFailure);
    EXPECT_EQ(context()->findStorageDeviceByName("tape:"), nullptr);
    // A name without ':' matches only a whole device name.
    EXPECT_EQ(context()->removeStorageDeviceByName("quo"), kFailure);
    EXPECT_EQ(context()->removeStorageDeviceByName("quorin"), kSuccess);
}

TEST_F(FileContextTest, VirtualDevicesServeTheirTargetFolder)
{
    mkdir((appFolder() + "/Songs").c_str(), 0777);
    writeWholeFile(appFolder() + "/Songs/s.kqz", "song");
    // The new name is given without ':' but is found as "songs:" afterwards.
    ASSERT_EQ(context()->addVirtualDevice("host:/Songs", "songs"), kSuccess);
    kqFile file;
    ASSERT_EQ(file.open("songs:/s.kqz", kqFile::kModeRead), kSuccess);
    char text[8] = {};
    EXPECT_EQ(file.read(text, 8), 4);
    EXPECT_STREQ(text, "song");
    EXPECT_TRUE(context()->findStorageDeviceByName("songs:")->getRemovableMedia());
    // The target must lie on a device that can be found; "tape:" is not one.
    EXPECT_EQ(context()->addVirtualDevice("tape:/x", "bad"), kFailure);
}

TEST_F(FileContextTest, MakeFolderPathCompletesThenFindsEveryLevel)
{
    ItemHolder first(context()->makeFolderPath("host:/a/b/c"));
    EXPECT_EQ(first.status(), Item::kStatusComplete);
    EXPECT_TRUE(pathExists(appFolder() + "/a/b/c"));
    ItemHolder again(context()->makeFolderPath("host:/a/b/c"));
    // The second call creates no level and says so with its own status. A caller that only needs
    // the folder has to accept this result as well as kStatusComplete.
    EXPECT_EQ(again.status(), Item::kStatusAlreadyExists);
    // A bare root names no level to make.
    ItemHolder none(context()->makeFolderPath("host:/"));
    EXPECT_EQ(none.status(), Item::kStatusInvalidPath);
}

TEST_F(FileContextTest, PauseAllHoldsServicingUntilResume)
{
    EXPECT_EQ(context()->resumeAll(), kFailure); // nothing to resume: the lock stays whole
    ASSERT_EQ(context()->pauseAll(), kSuccess);
    ItemHolder poll(context()->pollDevice("host:/", false));
    std::thread other([&] { context()->update(); }); // returns at once
    // The join would hang here if update() waited for the paused context instead of returning.
    other.join();
    // The item was queued during the pause and has not been started.
    EXPECT_EQ(poll.status(), Item::kStatusInactive);
    EXPECT_TRUE(context()->findStorageDeviceByName("host:")->getPaused());

    // A blocking operation of another thread waits for resumeAll.
    std::atomic<bool> done{false};
    std::thread blocked(
        [&]
        {
            ItemHolder item(context()->pollDevice("host:/", true));
            EXPECT_EQ(item.status(), Item::kStatusComplete);
            done = true;
        });
    // Gives the other thread 20 ms to reach its blocking call. If it is slower, done is still
    // false and the check holds all the same.
    usleep(20000);
    EXPECT_FALSE(done.load());
    ASSERT_EQ(context()->resumeAll(), kSuccess);
    // Must come after resumeAll: joining earlier would wait for a thread that itself waits for
    // this one.
    blocked.join();
    EXPECT_TRUE(done.load());
    // Nobody blocks on the first poll, so an update is needed to be certain that it gets serviced.
    context()->update();
    EXPECT_EQ(poll.status(), Item::kStatusComplete);
}

TEST_F(FileContextTest, ListingRecursesWithRelativeNames)
{
    // The outer folder comes first, since mkdir makes only one level at a time.
    for (const char* folder : {"/packs", "/packs/inner"})
        mkdir((appFolder() + folder).c_str(), 0777);
    for (const char* file : {"/packs/ContentPack1.kqa", "/packs/ContentPack2.kqa", "/packs/other.kqa",
                             "/packs/inner/ContentPack3.kqa"})
        writeWholeFile(appFolder() + file, "p");
    kqFolder folder("host:/packs");
    kqStringRefList* flat = folder.findFiles(false, "ContentPack*.kqa");
    ASSERT_NE(flat, nullptr);
    // "other.kqa" does not match the pattern, and ContentPack3 lies a level deeper, where a flat
    // search does not go.
    EXPECT_EQ(flat->getCount(), 2);
    flat->release();
    kqStringRefList* all = folder.findAll(true, "*");
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(kqStringListContains(all, "inner"));
    EXPECT_TRUE(kqStringListContains(all, "inner/ContentPack3.kqa"));
    // Three files in the folder, "inner" itself and the file within it make five; names below the
    // top carry their relative path.
    EXPECT_EQ(all->getCount(), 5);
    all->release();
    kqFolder empty;
    // A folder without a path answers null rather than an empty list, so there is nothing to
    // release.
    EXPECT_EQ(empty.findFiles(false, "*"), nullptr);
}

// Uses no fixture: the mapping is a plain function and needs neither files nor a context.
TEST(FileErrno, MapsBySymbolicName)
{
    struct
    {
        int error;
        uint8_t status;
    } table[] = {
        {ENOENT, Item::kStatusInvalidPath},       {ENOTDIR, Item::kStatusInvalidPath},
        {EISDIR, Item::kStatusInvalidPath},       {EINVAL, Item::kStatusInvalidPath},
        {ENAMETOOLONG, Item::kStatusInvalidPath}, {EBADF, Item::kStatusBadParam},
        {EFAULT, Item::kStatusBadParam},          {ENOMEM, Item::kStatusOutOfMemory},
        {EEXIST, Item::kStatusAlreadyExists},     {EMFILE, Item::kStatusTooManyOpenFiles},
        {ENOSPC, Item::kStatusDiskFull},          {ENOSYS, Item::kStatusDeviceNotInitialized},
        {EIO, Item::kStatusGeneralError},
    };
    for (auto& row : table)
        EXPECT_EQ(kqOsxStatusFromErrno(row.error), row.status) << row.error;
}

} // namespace

namespace
{

TEST_F(FileContextTest, ExhaustedFileObjectsAnswerNone)
{
    // The limit counts for each kind of object separately: one descriptor and one work item can
    // exist side by side.
    kqSetFileObjectCount(1);
    kqFileDescriptor* file = nullptr;
    // The descriptor takes the only place of its kind; the work item has its own.
    ItemHolder open(context()->open("host:/none.bin", Item::kModeWrite, file, true));
    ASSERT_NE(open.get(), nullptr);
    // The only work item is still held by open, so this call has none to return, and null is the
    // caller's only sign of it.
    ItemHolder second(context()->pollDevice("host:/", true));
    EXPECT_EQ(second.get(), nullptr);
    kqFileDescriptor* other = nullptr;
    EXPECT_EQ(context()->open("host:/two.bin", Item::kModeWrite, other, true), nullptr);
    EXPECT_EQ(other, nullptr);
    // The count must go up before the close, which needs a work item of its own while the first is
    // still held.
    kqSetFileObjectCount(kDefaultFileObjectCount);
    ItemHolder close(context()->close(file, true));
    EXPECT_EQ(close.status(), Item::kStatusComplete);
    file->release();
}

TEST_F(FileContextTest, AFileOutlivingTheContextIsOnlyDropped)
{
    kqFile file;
    ASSERT_EQ(file.open("host:/late.bin", kqFile::kModeWrite), kSuccess);
    kqFileContext::destroyInstance();
    char byte = 0;
    // The file object still exists but has nothing left to work on, so write moves 0 bytes and
    // close reports failure.
    EXPECT_EQ(file.write(&byte, 1), 0);
    EXPECT_EQ(file.close(), kFailure);
}

} // namespace

namespace
{

TEST_F(FileContextTest, ReleasingADeviceStopsItsIoThreadFirst)
{
    writeWholeFile(appFolder() + "/r.bin", std::string(100000, 'r'));
    // Taken before the device exists; activate starts one thread, and the count must be back here
    // after the release.
    int threadsBefore = kqThreadManager::getThreadCount();
    kqOsxStorageDevice* device = kqOsxStorageDevice::create();
    ASSERT_EQ(device->setup(appFolder().c_str(), "spare"), kSuccess);
    ASSERT_EQ(device->activate(), kSuccess);
    EXPECT_EQ(kqThreadManager::getThreadCount(), threadsBefore + 1);
    kqFileDescriptor* file = nullptr;
    ItemHolder open(context()->open("host:/r.bin", Item::kModeRead, file, true));
    ASSERT_EQ(open.status(), Item::kStatusComplete);
    // The file was opened through the context's own device. This device is set up by hand, so the
    // test calls its serviceWorkItems itself.
    file->setDevice(device); // served by the spare device from here
    std::vector<char> target(100000);
    ItemHolder read(context()->queueRead(target.data(), uint32_t(target.size()), 0, file, false));
    ASSERT_EQ(device->serviceWorkItems(false), kSuccess); // handed to the I/O thread
    // Drops the descriptor's hold on the device. Were it kept, the release below would not be the
    // last but the item's, and the thread could go on running.
    file->setDevice(nullptr);
    device->release(); // the last reference but the item's: waits for the thread
    EXPECT_EQ(kqThreadManager::getThreadCount(), threadsBefore);
    // The read was completed, not abandoned: all 100000 bytes are accounted for once the thread
    // has gone.
    EXPECT_EQ(read.status(), Item::kStatusComplete);
    EXPECT_EQ(read->_bytesProcessed, 100000u);
    file->release();
}

} // namespace
