// The archive reader on arbitrary bytes: mounted from a memory file, every file it lists
// is read whole and in two parts. A refused archive, or a read that ends with an error,
// is fine; a crash, a hang or memory outside the buffers is not.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqFileContext.h"

using namespace Vyx::Core;
using Item = kqFileWorkItem;

namespace
{
void readAll(kqFileContext* context, kqArchive* archive)
{
    const kqArchiveIndex& index = archive->index();
    for (uint32_t i = 0; i < index.count && i < 64; ++i)
    {
        kqFileDescriptor* file = kqFileDescriptor::create();
        if (!file)
            return;
        file->setDevice(archive);
        file->_id = index.ids[i];
        file->_size = index.infos[i].size;
        file->_handle = archive->_fileDescriptor->_handle;
        uint32_t size = index.infos[i].size < (1u << 20) ? index.infos[i].size : (1u << 20);
        std::vector<uint8_t> out(size + 1);
        for (uint64_t offset : {uint64_t(0), uint64_t(size / 2)})
        {
            Item* item = context->queueRead(out.data(), uint32_t(size - offset), offset, file, true);
            if (item && item->getStatus() < Item::kStatusComplete)
                std::abort(); // a blocking read always ends
            if (item && item->getStatus() == Item::kStatusComplete && item->_bytesProcessed > size - offset)
                std::abort();
            if (item)
                item->release();
        }
        file->release();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kqFileContext* context = kqFileContext::getInstance();
    if (!context)
        return 0;
    if (!kqArchive::isInitialized())
        kqArchive::initialize();
    std::vector<uint8_t> bytes(data, data + size);
    if (context->addMemoryFile("ram:/fuzz.kqa", bytes.data(), bytes.size()) != kSuccess)
        return 0;
    kqArchive* archive = kqArchive::instantiateFromPool(nullptr);
    archive->_loadNameTable = size % 2 == 0;
    if (archive->mount("ram:/fuzz.kqa", "fuzz") == kSuccess)
    {
        readAll(context, archive);
        archive->unmount();
    }
    archive->release();
    context->removeMemoryFile("ram:/fuzz.kqa");
    return 0;
}
