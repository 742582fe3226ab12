/*
 * Makes and releases the descriptors and work items of the file layer and keeps their numbers
 * under a cap. Each create takes a place in a live counter before it allocates, and userRelease
 * gives it back for objects marked _counted. Descriptors and items have separate counters but
 * share one limit, read from the Core parameters at each create. An item holds a reference to its
 * descriptor, and a descriptor to its device.
 */
#include "engine/core/files/kqFileTypes.h"

#include <cstring>

#include "engine/core/files/kqStorageDevice.h"
#include "engine/core/system/kqCore.h"

namespace Vyx::Core
{

namespace
{
std::atomic<int> gLiveItems{0};
std::atomic<int> gLiveDescriptors{0};

// Takes one place of the cap; false when it is used up.
bool takePlace(std::atomic<int>& live)
{
    // Adding first and testing the old value keeps two threads from both taking the last place.
    // With a cap of 1024, old value 1023 succeeds and 1024 is undone.
    int now = live.fetch_add(1, std::memory_order_relaxed);
    if (now >= kqGetFileObjectCount())
    {
        live.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    return true;
}
} // namespace

void kqSetFileObjectCount(int count)
{
    kqGetCoreParameters().fileItemPoolCount = count > 0 ? count : 1;
}

int kqGetFileObjectCount()
{
    int count = kqGetCoreParameters().fileItemPoolCount;
    // A parameter of zero or less still allows one object.
    return count > 0 ? count : 1;
}

KQ_IMPLEMENT_CLASS(kqFileDescriptor)
KQ_FIELDS(kqFileDescriptor)
{
    r.ensure(&kqStorageDevice::getClassMetaSafe);
    KQ_FIELD(_path);
    KQ_FIELD(_id).setDefault(0xFFFFFFFFu);
    KQ_FIELD(_position);
    KQ_FIELD(_size);
    KQ_FIELD(_handle).setDefault(&kInvalidFileHandle); // all ones: not open
    // The counted reference lives in _heldDevice, so the field counts nothing, and a copy starts
    // without a device it holds no reference to.
    KQ_FIELD(_device).refCounted(false).copy(kCopyByReset);
}

KQ_IMPLEMENT_CLASS(kqFileWorkItem)
KQ_FIELDS(kqFileWorkItem)
{
    r.ensure(&kqFileDescriptor::getClassMetaSafe);
    KQ_FIELD(_file);
    KQ_FIELD(_buffer);
    KQ_FIELD(_offset);
    KQ_FIELD(_size);
    KQ_FIELD(_bytesProcessed);
    KQ_FIELD(_type).setDefault(uint8_t(0));
    KQ_FIELD(_priority).setDefault(uint8_t(0));
    KQ_FIELD(_flags).setDefault(uint8_t(0));
    // The member is atomic, so its field type is named here as a plain unsigned char.
    KQ_FIELD_AS(_status, kqUnsignedCharMetaField).setDefault(uint8_t(kStatusInactive));
    KQ_FIELD(_path);
    KQ_FIELD(_id);
}

KQ_OBJECT_LIST_ROWS(kqFileDescriptorList, kqFileDescriptor)
KQ_OBJECT_LIST_ROWS(kqFileWorkItemList, kqFileWorkItem)

kqFileDescriptor* kqFileDescriptor::create(kqMemoryPool* pool)
{
    if (!takePlace(gLiveDescriptors))
        return nullptr;
    kqFileDescriptor* file = instantiateFromPool(pool);
    // The place was taken before the allocation, so a failed one must return it.
    if (!file)
        gLiveDescriptors.fetch_sub(1, std::memory_order_relaxed);
    else
        file->_counted = true;
    return file;
}

void kqFileDescriptor::setDevice(kqStorageDevice* device)
{
    // The new reference is taken before the old one is dropped, so setting the same device again
    // cannot release it in between.
    if (device)
        device->addReference();
    if (_heldDevice)
        _heldDevice->release();
    _device = _heldDevice = device;
}

void kqFileDescriptor::userRelease()
{
    setDevice(nullptr);
    if (_counted)
        gLiveDescriptors.fetch_sub(1, std::memory_order_relaxed);
    // Cleared so that a repeated call cannot give the place back twice.
    _counted = false;
}

kqFileWorkItem* kqFileWorkItem::create(kqMemoryPool* pool)
{
    if (!takePlace(gLiveItems))
        return nullptr;
    kqFileWorkItem* item = instantiateFromPool(pool);
    if (!item)
        gLiveItems.fetch_sub(1, std::memory_order_relaxed);
    else
        item->_counted = true;
    return item;
}

void kqFileWorkItem::userRelease()
{
    // A listing's item owns its name list.
    if (_type == kTypeFileList && _buffer)
        static_cast<kqStringRefList*>(_buffer)->release();
    _buffer = nullptr;
    setFile(nullptr);
    if (_counted)
        gLiveItems.fetch_sub(1, std::memory_order_relaxed);
    _counted = false;
}

void kqFileWorkItem::setFile(kqFileDescriptor* file)
{
    // Same order as in setDevice, for the same reason.
    if (file)
        file->addReference();
    if (_file)
        _file->release();
    _file = file;
}

bool kqStringListContains(const kqStringRefList* list, const char* text)
{
    if (!list || !text)
        return false;
    // Exact, case-sensitive comparison; null entries are skipped.
    for (const kqStringRef& name : *list)
        if (!name.isNull() && std::strcmp(name.c_str(), text) == 0)
            return true;
    return false;
}

} // namespace Vyx::Core
