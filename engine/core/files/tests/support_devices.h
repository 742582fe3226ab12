#pragma once
// What the tests' own storage devices do with an item they carry out at once.
#include <gtest/gtest.h>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqFileTypes.h"
#include "engine/core/files/kqStorageDevice.h"

namespace Vyx::Core::Testing
{

// The device set up under name and added to the file context.
inline void addTestDevice(kqStorageDevice* device, const char* name)
{
    ASSERT_EQ(device->setup("", name), kSuccess);
    ASSERT_EQ(device->activate(), kSuccess);
    ASSERT_EQ(kqFileContext::getInstance()->addStorageDevice(device), kSuccess);
}

inline kqResult completeItem(kqFileWorkItem* item)
{
    item->setStatus(kqFileWorkItem::kStatusComplete);
    return kSuccess;
}

// An open of a file the device holds whole: its handle and size, and done.
inline kqResult openAtOnce(kqFileWorkItem* item, void* handle, uint64_t size)
{
    item->_file->_handle = handle;
    item->_file->_size = size;
    return completeItem(item);
}

inline kqResult closeAtOnce(kqFileWorkItem* item)
{
    item->_file->_handle = kInvalidFileHandle;
    return completeItem(item);
}

// A transfer of n bytes, done.
inline kqResult transferred(kqFileWorkItem* item, uint64_t n)
{
    item->_bytesProcessed = uint32_t(n);
    return completeItem(item);
}

} // namespace Vyx::Core::Testing
