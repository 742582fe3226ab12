// The registered file-layer classes: names, parents, abstract flags and fields in order;
// each class made through its meta object carries the defaults of its rows and works; the
// abstract physical device is made as the platform's device.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/containers/kqQueue.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqMemoryStorageDevice.h"
#include "engine/core/files/tests/support_file_root.h"
#include "engine/core/memory/kqFixedMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/platform/kqOsxStorageDevice.h"
#include "engine/core/system/kqSignal.h"
#include "engine/core/system/kqThread.h"
#include "engine/core/system/tests/kqReportCapture.h"

#include <sys/stat.h>

using namespace Vyx::Core;
using namespace Vyx::Core::Testing;
using Item = kqFileWorkItem;

namespace
{

// One expected registration, checked against the live meta object. The class is held as a pointer
// to its accessor, so building the table calls nothing during static initialisation; the accessor
// runs when the test reaches the row.
struct ClassRow
{
    kqMetaObject* (*meta)();
    const char* name;
    const char* parent;
    bool abstract;
    // Every field, inherited first: "name:kind" with the kind's name less "kq" and "MetaField".
    const char* fields;
};

// These macros are string literals that the compiler joins to the text next to them. Each entry
// needs its closing space, the last one included, because describe() puts a space after each field
// and the texts are compared whole.
#define KQ_STORAGE_FIELDS                                                                                    \
    "_name:String _path:String _internalNativePath:String _nativePath:String _nativeMedia:String "           \
    "_priority:Int "
// Opens with the storage fields because inherited fields come first in a class's indexed order. A
// field registered on kqStorageDevice is therefore added once above and reaches the rows of the
// physical, platform, memory and virtual devices alike.
#define KQ_PHYSICAL_FIELDS                                                                                   \
    KQ_STORAGE_FIELDS "_scheduler:ObjectRef _workList:ObjectRef _readMediaAlignment:UnsignedInt "            \
                      "_writeMediaAlignment:UnsignedInt "                                                    \
                      "_memoryAlignment:UnsignedInt _optimalTransferSize:UnsignedInt _readOnly:Bool "        \
                      "_removableMedia:Bool _paused:Bool _mediaPosition:UnsignedLong _bufferItem:ObjectRef " \
                      "_bufferSize:UnsignedInt "
#define KQ_FILE_FIELDS "_file:ObjectRef _mode:Enum _offset:Long "

// The field texts pin order as well as names and kinds: swapping two registered fields fails a row
// just as a missing one does. A change to a class's registration has to be made here too, in the
// same position.
const ClassRow kRows[] = {
    {&kqStorageDevice::getClassMetaSafe, "kqStorageDevice", "kqObject", true, KQ_STORAGE_FIELDS},
    {&kqPhysicalStorageDevice::getClassMetaSafe, "kqPhysicalStorageDevice", "kqStorageDevice", true,
     KQ_PHYSICAL_FIELDS},
    {&kqOsxStorageDevice::getClassMetaSafe, "kqOsxStorageDevice", "kqPhysicalStorageDevice", false,
     KQ_PHYSICAL_FIELDS "_asyncThread:Struct _itemInQueue:ObjectRef _ioSignal:ObjectRef _writePathPool:ObjectRef "},
    {&kqMemoryStorageDevice::getClassMetaSafe, "kqMemoryStorageDevice", "kqPhysicalStorageDevice", false,
     KQ_PHYSICAL_FIELDS "_pool:ObjectRef _entryList:ObjectRef _entryListLock:ObjectRef "},
    {&kqVirtualStorageDevice::getClassMetaSafe, "kqVirtualStorageDevice", "kqStorageDevice", false,
     KQ_STORAGE_FIELDS "_activated:Bool _underlyingDevice:ObjectRef "},
    {&kqMemoryStorageEntry::getClassMetaSafe, "kqMemoryStorageEntry", "kqNamedObject", false,
     "_name:String _memory:MemoryRef _offset:UnsignedLong "},
    {&kqFolder::getClassMetaSafe, "kqFolder", "kqObject", false, "_folderName:String "},
    {&kqFileWorkItem::getClassMetaSafe, "kqFileWorkItem", "kqObject", false,
     "_file:ObjectRef _buffer:RawRef _offset:UnsignedLong _size:UnsignedInt _bytesProcessed:UnsignedInt "
     "_type:UnsignedChar _priority:UnsignedChar _flags:UnsignedChar _status:UnsignedChar _path:String "
     "_id:Int "},
    {&kqFileScheduler::getClassMetaSafe, "kqFileScheduler", "kqObject", false, "_workList:ObjectRef "},
    {&kqFileDescriptor::getClassMetaSafe, "kqFileDescriptor", "kqObject", false,
     "_path:String _id:UnsignedInt _position:UnsignedLong _size:UnsignedLong _handle:RawRef "
     "_device:ObjectRef "},
    {&kqFileContext::getClassMetaSafe, "kqFileContext", "kqSingleton", false,
     "_devices:ObjectRef _sortedSearchDevices:ObjectRef _masterLock:ObjectRef _fileWorkItemPool:ObjectRef "
     "_fileDescriptorPool:ObjectRef "
     "_filePathPool:ObjectRef _archiveSearchPolicy:Enum _warnOnMainThreadBlockingIO:Bool "},
    {&kqFile::getClassMetaSafe, "kqFile", "kqObject", false, KQ_FILE_FIELDS},
    {&kqBufferedFile::getClassMetaSafe, "kqBufferedFile", "kqFile", false,
     KQ_FILE_FIELDS "_buffer:MemoryRef _bufferPos:Long _bufferLen:Long "},
};

// Flattens a class's fields, in index order, into the form the rows use, so that one string
// comparison covers count, order, names and kinds. A class with no fields gives an empty string.
std::string describe(const kqMetaObject* meta)
{
    std::string text;
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        const kqMetaField* f = meta->getIndexedMetaField(i);
        std::string kind = f->getClassName();
        // Eleven is the length of "kq" plus "MetaField", so a kind named just "kqMetaField" keeps
        // its full name instead of shrinking to nothing. For "kqIntMetaField", 14 characters long,
        // the cut starts at 2 and takes 14 - 2 - 9 = 3, leaving "Int". Only the prefix and the
        // length are tested; the last nine characters are dropped whatever they are.
        if (kind.rfind("kq", 0) == 0 && kind.size() > 11)
            kind = kind.substr(2, kind.size() - 2 - 9);
        text += std::string(f->name()) + ":" + kind + " ";
    }
    return text;
}

// The cast is unchecked, so the name must be that of an object reference field. A null from the
// lookup stays null through the cast, and the caller tests for it before reading the field's
// flags.
kqObjectRefMetaField* refField(kqMetaObject* meta, const char* name)
{
    return static_cast<kqObjectRefMetaField*>(meta->getField(name));
}

} // namespace

TEST(FilesCatalogue, ClassesRegisterAsTheRowsSay)
{
    for (const ClassRow& row : kRows)
    {
        SCOPED_TRACE(row.name);
        // The accessor is called here for the first time in the row, so a class that fails to
        // register shows up under its own name in the trace.
        kqMetaObject* meta = row.meta();
        ASSERT_NE(meta, nullptr);
        EXPECT_STREQ(meta->getName(), row.name);
        // Stops the test instead of carrying on, since the next check reads the parent's name
        // through this pointer.
        ASSERT_NE(meta->_parent, nullptr);
        EXPECT_STREQ(meta->_parent->getName(), row.parent);
        EXPECT_EQ(meta->isAbstract(), row.abstract);
        // describe() returns a std::string, so this compares characters and not addresses. On a
        // failure both lists are printed in full, which shows the field that moved or changed
        // kind.
        EXPECT_EQ(describe(meta), row.fields);
    }
}

// Checks what the field texts above cannot show, since they say only "ObjectRef": which class a
// reference points to, whether it holds a count on its target, and whether the target is made
// along with the owner.
TEST(FilesCatalogue, ReferenceFieldsTargetCountAndConstructAsTheRowsSay)
{
    struct RefRow
    {
        kqMetaObject* (*meta)();
        const char* field;
        kqMetaObject* (*target)();
        // True when the field itself owns a reference to its target. The descriptor's _device is
        // the one row with false.
        bool counted;
        // True when a new owner comes with the target already made, as a device does with its
        // _bufferItem; false when the field starts null and is filled later, as with a virtual
        // device's _underlyingDevice.
        bool constructed;
    };
    const RefRow rows[] = {
        {&kqPhysicalStorageDevice::getClassMetaSafe, "_scheduler", &kqFileScheduler::getClassMetaSafe, true,
         false},
        {&kqPhysicalStorageDevice::getClassMetaSafe, "_workList", &kqFileWorkItemList::getClassMetaSafe, true,
         true},
        {&kqFileScheduler::getClassMetaSafe, "_workList", &kqFileWorkItemList::getClassMetaSafe, true, true},
        {&kqOsxStorageDevice::getClassMetaSafe, "_itemInQueue", &kqQueue::getClassMetaSafe, true, true},
        {&kqOsxStorageDevice::getClassMetaSafe, "_writePathPool", &kqHeapMemoryPool::getClassMetaSafe, true, true},
        {&kqMemoryStorageDevice::getClassMetaSafe, "_entryList", &kqMemoryStorageEntryList::getClassMetaSafe,
         true, true},
        {&kqFileContext::getClassMetaSafe, "_devices", &kqStorageDeviceList::getClassMetaSafe, true, true},
        {&kqFileContext::getClassMetaSafe, "_sortedSearchDevices", &kqStorageDeviceList::getClassMetaSafe,
         true, true},
        {&kqPhysicalStorageDevice::getClassMetaSafe, "_bufferItem", &kqFileWorkItem::getClassMetaSafe, true,
         true},
        {&kqOsxStorageDevice::getClassMetaSafe, "_ioSignal", &kqSignal::getClassMetaSafe, true, true},
        {&kqMemoryStorageDevice::getClassMetaSafe, "_pool", &kqMemoryPool::getClassMetaSafe, true, false},
        {&kqMemoryStorageDevice::getClassMetaSafe, "_entryListLock", &kqSemaphore::getClassMetaSafe, true,
         true},
        {&kqVirtualStorageDevice::getClassMetaSafe, "_underlyingDevice", &kqStorageDevice::getClassMetaSafe,
         true, false},
        {&kqFileWorkItem::getClassMetaSafe, "_file", &kqFileDescriptor::getClassMetaSafe, true, false},
        {&kqFileDescriptor::getClassMetaSafe, "_device", &kqStorageDevice::getClassMetaSafe, false, false},
        {&kqFileContext::getClassMetaSafe, "_masterLock", &kqSemaphore::getClassMetaSafe, true, true},
        {&kqFileContext::getClassMetaSafe, "_fileWorkItemPool", &kqFixedMemoryPool::getClassMetaSafe, true,
         true},
        {&kqFileContext::getClassMetaSafe, "_fileDescriptorPool", &kqFixedMemoryPool::getClassMetaSafe, true,
         true},
        {&kqFileContext::getClassMetaSafe, "_filePathPool", &kqFixedMemoryPool::getClassMetaSafe, true, true},
        {&kqFile::getClassMetaSafe, "_file", &kqFileDescriptor::getClassMetaSafe, true, false},
    };
    for (const RefRow& row : rows)
    {
        SCOPED_TRACE(row.field);
        // The field is looked up on the class named in the row, so a field that a derived class
        // inherits is listed once, under the class that declares it.
        kqObjectRefMetaField* f = refField(row.meta(), row.field);
        ASSERT_NE(f, nullptr);
        // Compares addresses: the field must refer to the same meta object that the target's
        // accessor returns, not merely to one with an equal name.
        EXPECT_EQ(f->_metaObject, row.target());
        EXPECT_EQ(f->_refCounted, row.counted);
        EXPECT_EQ(f->_construct, row.constructed);
    }
    // Run-time state stays out of object files.
    EXPECT_FALSE(kqFile::getClassMetaSafe()->getField("_file")->isPersistent());
    // The counterpart of the check above: persistence is set field by field, so within one kqFile
    // the descriptor is left out while the offset is kept.
    EXPECT_TRUE(kqFile::getClassMetaSafe()->getField("_offset")->isPersistent());
    EXPECT_TRUE(
        static_cast<kqMemoryRefMetaField*>(kqMemoryStorageEntry::getClassMetaSafe()->getField("_memory"))
            ->_destruct);
}

// A typed list differs from kqObjectList only in the element class it reports, so the test
// compares the field count with the parent's and then asks a real instance for its element type.
TEST(FilesCatalogue, ListClassesHoldTheirElementClass)
{
    struct ListRow
    {
        kqMetaObject* (*meta)();
        kqMetaObject* (*element)();
    };
    const ListRow rows[] = {
        {&kqStorageDeviceList::getClassMetaSafe, &kqStorageDevice::getClassMetaSafe},
        {&kqMemoryStorageEntryList::getClassMetaSafe, &kqMemoryStorageEntry::getClassMetaSafe},
        {&kqFileWorkItemList::getClassMetaSafe, &kqFileWorkItem::getClassMetaSafe},
        {&kqFileDescriptorList::getClassMetaSafe, &kqFileDescriptor::getClassMetaSafe},
    };
    for (const ListRow& row : rows)
    {
        kqMetaObject* meta = row.meta();
        SCOPED_TRACE(meta->getName());
        EXPECT_STREQ(meta->_parent->getName(), "kqObjectList");
        EXPECT_EQ(meta->getMetaFieldCount(), meta->_parent->getMetaFieldCount()); // no fields of their own
        // The loop knows the class only as a meta object, so the list is made through
        // createInstance and handled as a kqDataList, the type through which the element class is
        // asked.
        auto* list = static_cast<kqDataList*>(kqMetaObject::createInstance(meta, nullptr));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getElementType(), row.element());
        list->release();
    }
}

// The field text says only "Enum", so this test follows each field to the function that supplies
// its enumeration, then checks that enumeration's name and sample values.
TEST(FilesCatalogue, EnumFieldsNameTheirEnumerations)
{
    auto* mode = static_cast<kqEnumMetaField*>(kqFile::getClassMetaSafe()->getField("_mode"));
    ASSERT_NE(mode, nullptr);
    // The field holds the function and not the enumeration, and the check compares function
    // addresses. Another function returning an equal enumeration would fail it.
    EXPECT_EQ(mode->_getMetaEnumFunction, &kqGetFileModeEnum);
    kqMetaEnum* modes = kqGetFileModeEnum();
    ASSERT_NE(modes, nullptr);
    EXPECT_STREQ(modes->_name.c_str(), "Mode");
    // Adding or removing a file mode changes this count, so the enumeration's registration and
    // this number have to move together.
    EXPECT_EQ(modes->getCount(), 7);
    EXPECT_STREQ(modes->getValueString(kqFile::kModeReadWriteText).c_str(), "kModeReadWriteText");
    auto* policy =
        static_cast<kqEnumMetaField*>(kqFileContext::getClassMetaSafe()->getField("_archiveSearchPolicy"));
    ASSERT_NE(policy, nullptr);
    EXPECT_EQ(policy->_getMetaEnumFunction, &kqGetArchiveSearchPolicyEnum);
    EXPECT_STREQ(kqGetArchiveSearchPolicyEnum()->_name.c_str(), "ArchiveSearchPolicy");
    // Ties the number 1 to its name. A new context is expected to start with this same policy, so
    // renumbering the enumeration affects both checks.
    EXPECT_STREQ(kqGetArchiveSearchPolicyEnum()->getValueString(1).c_str(), "kSearchArchivesFirst");
}

// Asking an abstract class for an instance has to give the platform's concrete class, while a
// concrete class derived from it must still give itself.
TEST(FilesCatalogue, PlatformDeviceIsMadeForItsAbstractClassAndWrittenAsIt)
{
    kqPhysicalStorageDevice* device = kqPhysicalStorageDevice::instantiateFromPool(nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->getClassName(), "kqOsxStorageDevice");
    EXPECT_EQ(device->getMeta(), kqOsxStorageDevice::getClassMetaSafe());
    // The platform class names its abstract parent as the class to write in its place. The getter
    // returns an accessor function, so what is compared is the address of that function, not a
    // meta object.
    EXPECT_EQ(kqOsxStorageDevice::getClassMetaSafe()->getWriteProxyFunction(),
              &kqPhysicalStorageDevice::getClassMetaSafe);
    // The memory device derives from the physical one but is made as itself.
    kqMemoryStorageDevice* memory = kqMemoryStorageDevice::instantiateFromPool(nullptr);
    ASSERT_NE(memory, nullptr);
    EXPECT_STREQ(memory->getClassName(), "kqMemoryStorageDevice");
    memory->release();
    device->release();
    EXPECT_EQ(kqOsxStorageDevice::getClassMetaSafe()->getInstanceCount(false), 0);
    // A physical device is made with a work item of its own in _bufferItem. A count of zero here
    // shows that the item went with its device and not just that the device went.
    EXPECT_EQ(kqFileWorkItem::getClassMetaSafe()->getInstanceCount(false), 0);
}

// Makes one object of each class with no context involved, checks its starting values, then
// follows the reference counts as objects are tied together and released. The descriptor and the
// device are shared between steps, so the expected counts depend on the order of the steps.
TEST(FilesCatalogue, ObjectsFromTheirMetaObjectsCarryTheDefaults)
{
    kqFileDescriptor* descriptor = kqFileDescriptor::instantiateFromPool(nullptr);
    ASSERT_NE(descriptor, nullptr);
    // A new descriptor's id has all 32 bits set, so 0 is not the mark of an unassigned one.
    EXPECT_EQ(descriptor->_id, 0xFFFFFFFFu);
    EXPECT_EQ(descriptor->_handle, kInvalidFileHandle);
    EXPECT_EQ(descriptor->_device, nullptr);
    EXPECT_STREQ(descriptor->_path.c_str(), "");

    Item* item = Item::instantiateFromPool(nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getStatus(), Item::kStatusInactive);
    EXPECT_EQ(item->_type, Item::kTypeInvalid);
    EXPECT_EQ(item->_file, nullptr);
    // The item takes a reference of its own beside the test's, which makes 1 + 1 = 2. Releasing
    // the item must bring the descriptor back to 1 and not destroy it, because the next steps
    // still use it.
    item->setFile(descriptor);
    EXPECT_EQ(descriptor->getReferenceCount(), 2u);
    item->release(); // lets its descriptor go
    EXPECT_EQ(descriptor->getReferenceCount(), 1u);

    kqStorageDevice* device = kqPhysicalStorageDevice::instantiateFromPool(nullptr);
    auto* physical = static_cast<kqPhysicalStorageDevice*>(device);
    EXPECT_EQ(device->_priority, kqStorageDevice::kDefaultPriority);
    EXPECT_EQ(physical->_readMediaAlignment, 1u);
    EXPECT_EQ(physical->_optimalTransferSize, 1u);
    // Follows from the _bufferItem row marked as constructed: the item is there before setup() or
    // activate() has been called.
    EXPECT_NE(physical->_bufferItem, nullptr);
    EXPECT_FALSE(device->isActive());
    // A descriptor's device is not counted by the field: releasing the descriptor after
    // setDevice lets only the reference setDevice took go.
    descriptor->setDevice(device);
    EXPECT_EQ(device->getReferenceCount(), 2u);
    descriptor->release();
    EXPECT_EQ(device->getReferenceCount(), 1u);
    // A device stored in the field by other means is not released with the descriptor.
    kqFileDescriptor* plain = kqFileDescriptor::instantiateFromPool(nullptr);
    // A bare assignment takes no reference, so the device still counts 1 while the descriptor
    // points to it. If the descriptor's release gave one back regardless, the device would be
    // destroyed here and the lines below would use freed memory.
    plain->_device = device;
    plain->release();
    EXPECT_EQ(device->getReferenceCount(), 1u);
    device->release();

    kqVirtualStorageDevice* virtualDevice = kqVirtualStorageDevice::instantiateFromPool(nullptr);
    EXPECT_EQ(virtualDevice->_priority, kqStorageDevice::kDefaultPriority);
    EXPECT_FALSE(virtualDevice->_activated);
    EXPECT_EQ(virtualDevice->_underlyingDevice, nullptr);
    virtualDevice->release();

    kqMemoryStorageDevice* memory = kqMemoryStorageDevice::instantiateFromPool(nullptr);
    ASSERT_NE(memory->_entryListLock, nullptr);
    // A lock that exists is not enough; it must also be active on a device that has had no setup.
    EXPECT_TRUE(memory->_entryListLock->isActive());
    EXPECT_EQ(memory->getEntryCount(), 0);
    memory->release();

    kqMemoryStorageEntry* entry = kqMemoryStorageEntry::create("ram:/a.bin");
    EXPECT_STREQ(entry->getEntryName(), "ram:/a.bin");
    EXPECT_EQ(entry->getBytes(), nullptr);
    EXPECT_EQ(entry->_offset, 0u);
    entry->release();

    kqFileScheduler* scheduler = kqFileScheduler::instantiateFromPool(nullptr);
    Item* queued = Item::instantiateFromPool(nullptr);
    EXPECT_EQ(scheduler->addWorkItem(queued), kSuccess);
    EXPECT_EQ(scheduler->getCount(), 1);
    scheduler->release(); // lets the waiting item go
    // The test still holds its own reference, so the item outlives the scheduler. A count of 1
    // means that the scheduler gave back what it took and no more.
    EXPECT_EQ(queued->getReferenceCount(), 1u);
    queued->release();

    kqFile* file = kqFile::instantiateFromPool(nullptr);
    EXPECT_EQ(file->_mode, 0);
    EXPECT_EQ(file->_offset, 0);
    EXPECT_FALSE(file->isOpen());
    // A closed file answers -1 although its _offset is 0, so a caller can tell "not open" from "at
    // the start".
    EXPECT_EQ(file->tell(), -1);
    file->release();
    kqBufferedFile* buffered = kqBufferedFile::instantiateFromPool(nullptr);
    EXPECT_EQ(buffered->_buffer._block, nullptr);
    EXPECT_EQ(buffered->_bufferPos, 0);
    buffered->release();
    kqFolder* folder = kqFolder::instantiateFromPool(nullptr);
    EXPECT_STREQ(folder->_folderName.c_str(), "");
    folder->release();

    // The counts belong to the whole process, so an object kept alive by an earlier test fails
    // this loop as surely as a missing release above. The message names the class concerned.
    for (kqMetaObject* meta :
         {kqFileDescriptor::getClassMetaSafe(), kqFileWorkItem::getClassMetaSafe(),
          kqOsxStorageDevice::getClassMetaSafe(), kqVirtualStorageDevice::getClassMetaSafe(),
          kqMemoryStorageDevice::getClassMetaSafe(), kqMemoryStorageEntry::getClassMetaSafe(),
          kqFileScheduler::getClassMetaSafe(), kqFile::getClassMetaSafe(), kqBufferedFile::getClassMetaSafe(),
          kqFolder::getClassMetaSafe()})
        EXPECT_EQ(meta->getInstanceCount(false), 0) << meta->getName();
}

// ---- a context made through its meta object ----

namespace
{
// Adds nothing to the fixture; it gives these tests a suite name of their own with the same
// folders and context.
class MetaContextTest : public FileRootTest
{
};
} // namespace

// Checks the context the fixture works with: made by its meta object, holding its lock and item
// pool, and serving each medium with the expected device class.
TEST_F(MetaContextTest, TheSingletonIsMadeByItsMetaObjectWithItsDefaults)
{
    kqFileContext* current = context();
    EXPECT_EQ(current->getMeta(), kqFileContext::getClassMetaSafe());
    EXPECT_EQ(current->_archiveSearchPolicy, kqFileContext::kSearchArchivesFirst);
    EXPECT_FALSE(current->_warnOnMainThreadBlockingIO);
    ASSERT_NE(current->_masterLock, nullptr);
    EXPECT_TRUE(current->_masterLock->isActive());
    EXPECT_NE(current->_fileWorkItemPool, nullptr);
    // The generic singleton accessor and the fixture must agree on one object; two instances would
    // each have their own devices and locks.
    EXPECT_EQ(kqTSingleton<kqFileContext>::getInstance(), current);
    // The medium devices are the platform's physical devices.
    kqStorageDevice* host = current->findStorageDeviceByName("host:");
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host->getClassName(), "kqOsxStorageDevice");
    EXPECT_STREQ(current->findStorageDeviceByName("ram:")->getClassName(), "kqMemoryStorageDevice");
    EXPECT_STREQ(current->findStorageDeviceByName("app:")->getClassName(), "kqVirtualStorageDevice");
}

TEST_F(MetaContextTest, AContextFromInstantiateFromPoolWritesAndReadsFiles)
{
    // The fixture's context has to go first. An instance made while another is current does not
    // replace it, so without this step the calls below would go on using the old context.
    kqFileContext::destroyInstance();
    ASSERT_EQ(kqFileContext::getInstanceIfCreated(), nullptr);
    kqFileContext* made = kqFileContext::instantiateFromPool(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(kqFileContext::getInstance(), made);

    kqFile* out = kqFile::instantiateFromPool(nullptr);
    ASSERT_EQ(out->open("host:/meta/a.txt", kqFile::kModeWrite), kSuccess);
    EXPECT_EQ(out->write("through meta", 12), 12);
    out->release(); // closes it
    // The write folder stands for "host:", so "host:/meta/a.txt" is looked for at /meta/a.txt
    // beneath it. The check comes after the release because that is what closes the file.
    EXPECT_EQ(readWholeFile(writeFolder() + "/meta/a.txt"), "through meta");

    kqBufferedFile* in = kqBufferedFile::instantiateFromPool(nullptr);
    ASSERT_EQ(in->open("host:/meta/a.txt", kqFile::kModeRead), kSuccess);
    // Zeroed, so the twelve characters read into it are already followed by a terminator when the
    // text is compared.
    char text[16] = {};
    EXPECT_EQ(in->read(text, 7), 7);
    // The file holds 12 characters and the first read took 7, so a request for 8 gets the 5 that
    // remain. A read that meets the end of the file returns the short count and not an error. The
    // split also makes the buffered file carry its position from one call to the next.
    EXPECT_EQ(in->read(text + 7, 8), 5);
    EXPECT_STREQ(text, "through meta");
    in->release();

    kqFolder* folder = kqFolder::instantiateFromPool(nullptr);
    folder->_folderName.set("host:/meta");
    kqStringRefList* names = folder->findFiles(false, "*.txt");
    ASSERT_NE(names, nullptr);
    EXPECT_TRUE(kqStringListContains(names, "a.txt"));
    // The list returned by findFiles() belongs to the caller, who must release it.
    names->release();
    folder->release();

    // The context holds its devices, so it must be destroyed before the counts below can reach
    // zero. The files and the folder were released earlier, while there was still a context to
    // work through.
    kqFileContext::destroyInstance();
    EXPECT_EQ(kqFileContext::getInstanceIfCreated(), nullptr);
    EXPECT_EQ(kqFileContext::getClassMetaSafe()->getInstanceCount(false), 0);
    EXPECT_EQ(kqOsxStorageDevice::getClassMetaSafe()->getInstanceCount(false), 0);
    EXPECT_EQ(kqFileDescriptor::getClassMetaSafe()->getInstanceCount(false), 0);
    EXPECT_EQ(kqFileWorkItem::getClassMetaSafe()->getInstanceCount(false), 0);
}

// The first context stays current whatever happens to a later one. The second has no devices, and
// its release must clear neither the singleton pointer nor the first one's devices.
TEST_F(MetaContextTest, ASecondContextLeavesTheCurrentOneInPlace)
{
    kqFileContext* current = context();
    kqFileContext* second = kqFileContext::instantiateFromPool(nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(kqFileContext::getInstance(), current);
    EXPECT_EQ(second->getDeviceCount(), 0);
    second->release();
    EXPECT_EQ(kqFileContext::getInstance(), current);
    EXPECT_NE(current->findStorageDeviceByName("host:"), nullptr);
}

// Follows one device from activation to its last release and checks that its thread ends with it.
// The references have to be given up in order: the test's own, then those held through the
// descriptor, then the context's.
TEST_F(MetaContextTest, ReleasingTheLastReferenceOfADeviceStopsItsIoThread)
{
    kqStorageDevice* device = kqPhysicalStorageDevice::instantiateFromPool(nullptr);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->setup(appFolder().c_str(), "io:"), kSuccess);
    ASSERT_EQ(device->activate(), kSuccess);
    auto* platform = static_cast<kqOsxStorageDevice*>(device);
    ASSERT_NE(platform->_asyncThread, nullptr);
    EXPECT_TRUE(platform->_asyncThread->isActive());
    // With inline transfers on, a blocking read could be carried out on the calling thread.
    // Turning them off sends it through the device's thread, which the transfer count further down
    // relies on.
    platform->setInlineBlockingTransfers(false);
    ASSERT_EQ(context()->addStorageDevice(device), kSuccess);
    device->release(); // the context holds it

    // A read that goes through the I/O thread.
    writeWholeFile(appFolder() + "/io.bin", "abcdef");
    char bytes[8] = {};
    {
        // The inner scope matters: the item holders and the descriptor must let go before the
        // device is removed, or the context's reference would not be the last one.
        kqFileDescriptor* file = nullptr;
        ItemHolder open(context()->open("io:/io.bin", Item::kModeRead, file, true));
        ASSERT_EQ(open.status(), Item::kStatusComplete);
        ItemHolder read(context()->queueRead(bytes, 6, 0, file, true));
        EXPECT_EQ(read.status(), Item::kStatusComplete);
        ItemHolder close(context()->close(file, true));
        file->release();
    } // the items let the descriptor go, and it its device
    EXPECT_STREQ(bytes, "abcdef");
    // A lower bound, so the check does not depend on whether work other than the one read is
    // counted. It has to come before the removal, since the device is gone after that.
    EXPECT_GE(platform->getIoThreadTransferCount(), 1);

    // Taken as a starting figure because other devices of the context may run threads of their
    // own; only the difference of one belongs to this device.
    int threadsBefore = kqOsxThread::getClassMetaSafe()->getInstanceCount(false);
    // Destroys the device, so neither device nor platform may be used from here on. The thread
    // count is read straight afterwards with no wait, which means the thread must have ended by
    // the time this call returns.
    ASSERT_EQ(context()->removeStorageDevice(device), kSuccess); // the last reference
    EXPECT_EQ(kqOsxThread::getClassMetaSafe()->getInstanceCount(false), threadsBefore - 1);
}

// ---- no leaks ----

namespace
{
// One round of file work through a context made by its meta object, ended by its release.
void fileRound()
{
    // The caller has made sure that no context exists, so this call creates one. A failed ASSERT_
    // leaves only this function, and the macro requires it to return void.
    kqFileContext* context = kqFileContext::getInstance();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(kqGetOwningMemoryPool(context), kqGetMemoryPool(kqPoolId::kStatic));
    kqFile* out = kqFile::instantiateFromPool(nullptr);
    ASSERT_EQ(out->open("host:/leak/a.bin", kqFile::kModeWrite), kSuccess);
    EXPECT_EQ(out->write("0123456789", 10), 10);
    out->release();
    kqBufferedFile* in = kqBufferedFile::instantiateFromPool(nullptr);
    ASSERT_EQ(in->open("host:/leak/a.bin", kqFile::kModeRead), kSuccess);
    // Ten characters and one zero byte, which ends the string for the comparison.
    char text[11] = {};
    EXPECT_EQ(in->read(text, 10), 10);
    in->release();
    EXPECT_STREQ(text, "0123456789");
    // Static storage keeps the bytes valid for as long as the context may refer to them. The size
    // given is 6, which leaves out the terminator.
    static char bytes[] = "memory";
    EXPECT_EQ(context->addMemoryFile("ram:/m.txt", bytes, 6), kSuccess);
    kqFile memory;
    ASSERT_EQ(memory.open("ram:/w.txt", kqFile::kModeWrite), kSuccess);
    EXPECT_EQ(memory.write("abc", 3), 3);
    // This file lives on the stack and is destructed only when the function returns, after the
    // context has gone. It must therefore be closed by hand here, while its device still exists.
    EXPECT_EQ(memory.close(), kSuccess);
    kqFileContext::destroyInstance();
}
} // namespace

// Runs the same round twice and judges only the second. The first makes the registrations that
// last for the process, so that they are not mistaken for leaks when the second runs between a
// start and a shutdown of the memory context.
TEST(FilesCatalogueMemory, AMetaMadeContextLeavesNothingAllocated)
{
    // Clears away a context left by an earlier test, so that the first round creates its own and
    // finds the folders set below.
    kqFileContext::destroyInstance();
    std::string root = makeTempRoot();
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(mkdir((root + "/app").c_str(), 0777), 0);
    kqSetFileAppFolder((root + "/app").c_str());
    kqSetFileWriteFolder(nullptr);
    // Classes, enumerations and interned names registered once stay for the process.
    fileRound();

    // Capture spans startup, the round and shutdown, because it is the shutdown that is expected
    // to report blocks nobody freed.
    kqReportCapture::start();
    // Puts the parameters back to their defaults, so that values set by an earlier test do not
    // shape the pools made by this startup.
    kqGetMemoryParameters() = kqMemoryParameters();
    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
    fileRound();
    // The round has already destroyed its file context, so what is left in the pools at this point
    // counts as a leak.
    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;
    kqReportCapture::stop();
    // The check rests on the wording of the report: if the phrase "still allocated" changes there,
    // it must change here too, or the loop passes whatever was leaked.
    for (const std::string& text : kqReportCapture::texts())
        EXPECT_EQ(text.find("still allocated"), std::string::npos) << text;
    // Drops the setting before its folder is deleted, so later tests do not inherit a path that no
    // longer exists.
    kqSetFileAppFolder(nullptr);
    removeTree(root);
}
