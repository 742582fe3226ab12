// Loading the platform object file: a state machine over the file context's work items
// that reads the sections straight into their blocks, then one check of the whole file, then
// the patches (kqKQZLoaderValidation.cpp, kqKQZLoaderDependencies.cpp,
// kqKQZLoaderPatching.cpp). Nothing is patched before every check has passed, so a refused
// file leaves no trace but the blocks it read into.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/object/kqObjectEnds.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/objectfiles/kqKQZLoader.h"
#include "engine/core/objectfiles/kqKQZLoaderShared.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

using State = kqKQZLoaderState;

namespace kqKQZLoading
{
std::atomic<bool> gFailAfterFixUps{false};
std::atomic<uint32_t> gPieceSize{0};
std::atomic<bool> gCheckLate{false};
} // namespace kqKQZLoading

namespace
{
// Largest header block read: far above what any directory's chunks take.
constexpr uint32_t kMaxHeaderBlock = 64u << 20;

bool failedItem(kqFileWorkItem* item)
{
    return !item || item->getStatus() > kqFileWorkItem::kStatusComplete;
}

// Pools a file may not name: the Core's own.
bool isCorePool(kqMemoryPool* pool)
{
    const int ids[] = {kqPoolId::kBootstrap, kqPoolId::kSystem, kqPoolId::kStatic,
                       kqPoolId::kMetaData,  kqPoolId::kString, kqPoolId::kTemporary};
    // A context may serve several of these from its Default pool: that one is content.
    if (pool && pool == kqObjectPoolById(kqPoolId::kDefault))
        return false;
    for (int id : ids)
        if (pool && kqObjectPoolById(id) == pool)
            return true;
    return false;
}
} // namespace

void kqKQZLoader::Work::takeSections()
{
    const uint8_t* fixed = loader._fixedHeader.bytes;
    for (uint32_t i = 0; i < kMaxSections; ++i)
    {
        const uint8_t* e = fixed + kSectionTableOffset + 16 * i;
        if (!load32(e + 8))
            break;
        const char* name = nameAt(fixed, load32(e));
        metaDataSection = metaDataSection || (name && strcmp(name, kMetaDataName) == 0);
    }
    for (int32_t i = 0; i < loader._loadedData->getCount(); ++i)
    {
        kqFieldMemory& m = (*loader._loadedData)[i];
        const char* name = nameAt(fixed, load32(fixed + kSectionTableOffset + 16 * i));
        auto* pool = static_cast<kqMemoryPool*>((*loader._loadedPools)[i]);
        // A large section lies inside its block, at the place its reads went to.
        auto* base = static_cast<uint8_t*>((*loader._loadedPointers)[i]);
        const uint32_t size = load32(fixed + kSectionTableOffset + 16 * i + 8);
        sections.push_back({base, m._block ? size : 0, pool, name && strcmp(name, kStringSectionName) == 0,
                            kqObjectPoolIndex(pool)});
    }
}

void kqKQZLoader::Work::setPieces(kqFileWorkItemList* items)
{
    pieces.assign(sections.size(), {});
    landed.assign(sections.size(), 0);
    nextPiece.assign(sections.size(), 0);
    size_t s = 0;
    for (int32_t i = 0; items && i < items->getCount(); ++i)
    {
        kqFileWorkItem* item = (*items)[i];
        if (!item)
            continue;
        auto* p = static_cast<uint8_t*>(item->_buffer);
        while (s < sections.size() && !(sections[s].base && p >= sections[s].base && p < sections[s].base + sections[s].size))
            ++s;
        if (s == sections.size())
            break;
        pieces[s].push_back({item, uint32_t(p + item->_size - sections[s].base)});
    }
}

bool kqKQZLoader::Work::ensureAll()
{
    for (uint32_t s = 0; s < sections.size(); ++s)
        if (!ensure(s, sections[s].size))
            return false;
    return true;
}

kqResult kqKQZLoader::fail(const char* format, ...)
{
    if (!_error[0])
    {
        va_list args;
        va_start(args, format);
        vsnprintf(_error, sizeof(_error), format, args);
        va_end(args);
    }
    return kFailure;
}

kqResult kqKQZLoader::read(const char* fileName, kqObjectDirectory* directory, bool blocking,
                           kqMemoryPool* loadingPool)
{
    _fileName = fileName;
    _state = State::kStateIdle;
    _loadingPool = loadingPool;
    _error[0] = 0;
    kqAddRefObject(directory);
    kqReleaseObject(_output);
    _output = directory;
    kqAddRefObject(directory);
    kqReleaseObject(_objectDirectory);
    _objectDirectory = directory;
    if (!fileName || !directory)
        return fail("nothing to read"), _state = State::kStateFailed, kFailure;
    return updateRead(blocking);
}

namespace
{
// Sections are read in pieces of about this size, in order: the checks of a blocking load
// follow the pieces that have landed while the later ones are read.
constexpr uint32_t kPieceSize = 1u << 20;

// The item is queued without blocking; a blocking load hands it to the file context's
// service thread and waits for each piece only when it needs its bytes.
bool queuePiece(kqFileDescriptor* file, kqFileWorkItemList* items, uint8_t* buffer, uint32_t bytes, uint32_t offset,
                bool background)
{
    kqFileContext* files = kqFileContext::getInstance();
    kqFileWorkItem* item = files->queueRead(buffer, bytes, offset, file, false);
    bool failed = failedItem(item);
    if (!failed && background)
        failed = files->serviceInBackground(item) != kSuccess;
    items->append(item);
    kqReleaseObject(item);
    return !failed;
}

// The pieces of one load hold work items until it ends, and the file context has few of
// them (the game's 64 serve every file): a load takes at most an eighth of them for its
// pieces, which grow with the file to stay within that.
uint32_t pieceSizeFor(uint64_t fileSize)
{
    if (uint32_t forTest = gPieceSize.load(std::memory_order_relaxed))
        return forTest;
    uint64_t pieces = std::max(1, kqGetFileObjectCount() / 8);
    return uint32_t(std::clamp<uint64_t>((fileSize + pieces - 1) / pieces, kPieceSize, kMaxSectionSize));
}

bool queueSectionRead(kqFileDescriptor* file, kqFileWorkItemList* items, uint8_t* block, uint32_t bytes, uint32_t offset,
                      uint32_t piece, bool background)
{
    // Sections lie back to back, so they rarely start on the device's media alignment: a
    // device then reads the whole piece through its own buffer and copies it over. The
    // head up to the next aligned offset goes that way; the rest lands in the block directly.
    kqStorageDevice* device = file ? file->_device : nullptr;
    uint32_t media = device ? device->getReadMediaAlignment() : 1;
    uint32_t memory = device ? device->getMemoryAlignment() : 1;
    uint32_t head = media > 1 ? (media - offset % media) % media : 0;
    if (!(head && uint64_t(head) + 2u * media <= bytes && (memory <= 1 || head % memory == 0)))
        head = 0;
    if (head && !queuePiece(file, items, block, head, offset, background))
        return false;
    // Whole pieces; a short remainder joins the last one, so that no piece is small enough
    // to go through the device's buffer.
    for (uint32_t at = head; at < bytes;)
    {
        uint32_t n = std::min(piece, bytes - at);
        if (bytes - at - n < piece / 4)
            n = bytes - at;
        if (!queuePiece(file, items, block + at, n, offset + at, background))
            return false;
        at += n;
    }
    return true;
}

// The kernel copies the page cache's 4 KiB pages fastest to a destination in step with them:
// on this host a copy whose destination lies a few bytes to a few hundred ahead of its
// source within a page runs at a fraction of the speed (the loads alias the stores just
// made). A large section's block therefore has a page more than it needs, and the section
// starts where it keeps its file offset's place in a page, to its alignment.
constexpr uint32_t kPageSize = 4096, kLeadFrom = 64u << 10;
// The bytes before the section in its block.
uint32_t sectionLead(const void* block, uint32_t offset, uint32_t alignment)
{
    return uint32_t((offset - reinterpret_cast<uintptr_t>(block)) % kPageSize) & ~(alignment - 1);
}
} // namespace

kqResult kqKQZLoader::startSectionReads(bool blocking)
{
    const uint8_t* fixed = _fixedHeader.bytes;
    uint64_t fileSize = _file ? _file->_size : 0;
    uint32_t headerOffset = load32(fixed + 16), headerSize = load32(fixed + 20);
    if (headerOffset != kFixedHeaderSize || headerSize < kBlockHeaderSize || headerSize > kMaxHeaderBlock ||
        uint64_t(headerOffset) + headerSize > fileSize)
        return fail("the header block lies outside the file");
    // The read fills the whole block: no zeroing first.
    _header = kqGetObjectMemoryHooks().allocate(getMemoryPool(), headerSize, 16);
    if (!_header)
        return fail("no memory for the header block");
    _headerSize = headerSize;
    kqFileContext* files = kqFileContext::getInstance();
    kqReleaseObject(_fileWorkItem);
    // A blocking load has every read serviced behind its back, the header block first.
    _fileWorkItem = files->queueRead(_header, headerSize, headerOffset, _file, false);
    if (failedItem(_fileWorkItem) || (blocking && files->serviceInBackground(_fileWorkItem) != kSuccess))
        return fail("the header block cannot be read");
    // Sections follow each other in table order: no two read the same bytes.
    uint64_t firstFree = uint64_t(kFixedHeaderSize) + headerSize;
    const uint32_t piece = pieceSizeFor(fileSize);
    for (uint32_t i = 0; i < kMaxSections; ++i)
    {
        const uint8_t* e = fixed + kSectionTableOffset + 16 * i;
        uint32_t nameOffset = load32(e), offset = load32(e + 4), size = load32(e + 8), alignment = load32(e + 12);
        if (size == 0)
            break;
        const char* name = nameAt(fixed, nameOffset);
        if (!name)
            return fail("a section name lies outside the names");
        if (strcmp(name, kMetaDataName) == 0)
        {
            // Never loaded, and always the last section.
            const uint8_t* next = e + 16;
            if (i + 1 < kMaxSections && load32(next + 8) != 0)
                return fail("the metadata section is not the last");
            break;
        }
        uint32_t bytes = size == kEmptySection ? 0 : size;
        uint32_t stored = size == kEmptySection ? 4 : size;
        if (bytes >= kMaxSectionSize || (bytes && bytes < 5) || !isPowerOfTwo(alignment) || alignment > 128 ||
            uint64_t(offset) + stored > fileSize || offset < firstFree)
            return fail("a section's size, alignment or place is damaged");
        firstFree = uint64_t(offset) + stored;
        // A suffix picks a pool of its own for the section when there is one.
        kqMemoryPool* pool = nullptr;
        if (_memPoolSuffix.c_str() && _memPoolSuffix.c_str()[0])
        {
            std::string suffixed = std::string(name) + _memPoolSuffix.c_str();
            pool = kqObjectPoolByName(suffixed.c_str());
        }
        if (!pool)
            pool = kqObjectPoolByName(name);
        // The string pool takes the characters of static strings, and nothing else.
        if (isCorePool(pool) && strcmp(name, kStringSectionName) != 0)
            return fail("a section names one of the Core's own pools");
        if (_loadingPool && (!pool || pool == kqObjectPoolById(kqPoolId::kDefault)))
            pool = _loadingPool;
        if (!pool)
            pool = kqObjectPoolById(kqPoolId::kDefault);
        kqFieldMemory record;
        uint8_t* base = nullptr;
        if (bytes)
        {
            // At least the host's widest alignment: offsets checked against a class's
            // alignment are then aligned in memory too.
            alignment = std::max<uint32_t>(alignment, 16);
            // The page more only when the pool has room to spare (a heap rounds large
            // requests up by as much as a sixteenth): a refused allocation is reported, and the
            // load would then go on with the exact size.
            uint32_t extra =
                bytes >= kLeadFrom && pool && pool->getFreeSize() >= size_t(bytes) + bytes / 16 + 4 * kPageSize
                    ? kPageSize
                    : 0;
            record._block = kqGetObjectMemoryHooks().allocate(pool, size_t(bytes) + extra, alignment);
            if (!record._block && extra)
            {
                extra = 0;
                record._block = kqGetObjectMemoryHooks().allocate(pool, bytes, alignment);
            }
            if (!record._block)
                return fail("no memory for a section");
            const uint32_t lead = extra ? sectionLead(record._block, offset, alignment) : 0;
            base = static_cast<uint8_t*>(record._block) + lead;
            // The read fills the section: only the bytes around it are zeroed.
            memset(record._block, 0, lead);
            memset(base + bytes, 0, extra - lead);
            record._size = bytes + extra;
            record._properties = kqObjectPoolIndex(pool);
            record.setAlignment(alignment);
        }
        _loadedData->append(record);
        _loadedPointers->append(base);
        _loadedPools->append(pool);
        if (!bytes)
            _workItemSections->append(nullptr);
        else if (!queueSectionRead(_file, _workItemSections, base, bytes, offset,
                                   piece, blocking))
            return fail("a section cannot be read");
    }
    return kSuccess;
}

void kqKQZLoader::cleanUp()
{
    kqFileContext* files = kqFileContext::getInstanceIfCreated();
    // No block goes while a read may still land in it.
    if (files)
    {
        // The close below needs one of the context's items too: those the service thread
        // still holds become free once it lets them go.
        auto settle = [files](kqFileWorkItem* item) {
            if (item && !item->isFinished())
                files->waitForBackgroundItem(item);
            files->waitForBackgroundRelease(item);
        };
        settle(_fileWorkItem);
        for (int32_t i = 0; _workItemSections && i < _workItemSections->getCount(); ++i)
            settle((*_workItemSections)[i]);
    }
    // The reads' items go first: a load refused for want of items must still get one to
    // close its file with.
    kqReleaseObject(_fileWorkItem);
    _fileWorkItem = nullptr;
    if (_workItemSections)
        _workItemSections->clear();
    if (_file && files)
        kqReleaseObject(files->close(_file, true));
    kqReleaseObject(_file);
    _file = nullptr;
    if (_header)
        kqObjectFree(getMemoryPool(), _header, _headerSize);
    _header = nullptr;
    // The objects placed in the loaded blocks end before the blocks go.
    const size_t waiting = kqWaitingEndsMark();
    kqReleaseObject(_root);
    _root = nullptr;
    kqReleaseObject(_names);
    _names = nullptr;
    kqFinishEndsAbove(waiting);
    if (_loadedData)
    {
        for (int32_t i = 0; i < _loadedData->getCount(); ++i)
            (*_loadedData)[i].freeBlock();
        _loadedData->setCount(0);
    }
    if (_loadedPointers)
        _loadedPointers->setCount(0);
    if (_loadedPools)
        _loadedPools->setCount(0);
    kqReleaseObject(_output);
    _output = nullptr;
    kqReleaseObject(_objectDirectory);
    _objectDirectory = nullptr;
}

void kqKQZLoader::userRelease()
{
    cleanUp();
}

kqResult kqKQZLoader::updateRead(bool blocking)
{
    kqResult result = kSuccess;
    kqFileContext* files = kqFileContext::getInstance();
    for (;;)
    {
        if (result != kSuccess || _state == State::kStateFailed)
        {
            _state = State::kStateFailed;
            cleanUp();
            return kFailure;
        }
        if (_state == State::kStateFinished)
        {
            cleanUp();
            return kSuccess;
        }
        if (_state == State::kStateOpening || _state == State::kStateReadingFixedHeader ||
            _state == State::kStateReadingSections)
        {
            bool pending = false;
            auto test = [&](kqFileWorkItem* item) {
                if (!item)
                    return true;
                uint8_t status = item->getStatus();
                if (status > kqFileWorkItem::kStatusComplete ||
                    (status == kqFileWorkItem::kStatusComplete && item->_type == kqFileWorkItem::kTypeRead &&
                     item->_bytesProcessed != item->_size))
                {
                    result = fail("the file could not be read whole");
                    return false;
                }
                pending = status != kqFileWorkItem::kStatusComplete;
                return !pending;
            };
            // A blocking load waits for the header block only: the check-and-patch step waits
            // for each piece of the sections when it needs its bytes.
            bool sectionsLater = blocking && _state == State::kStateReadingSections;
            if (sectionsLater && _fileWorkItem)
                files->waitForBackgroundItem(_fileWorkItem);
            bool all = test(_fileWorkItem);
            for (int32_t i = 0; all && !sectionsLater && _workItemSections && i < _workItemSections->getCount(); ++i)
                all = test((*_workItemSections)[i]);
            if (result != kSuccess)
                continue;
            if (pending)
                return kSuccess;
            _state = State(int32_t(_state) + 1);
        }
        switch (_state)
        {
        case State::kStateIdle:
            // The reads after the fixed header go to the service thread: it wakes meanwhile.
            if (blocking)
                files->expectBackgroundWork();
            _fileWorkItem = files->open(_fileName.c_str(), kqFileWorkItem::kModeRead, _file, blocking);
            if (failedItem(_fileWorkItem))
                result = fail("the file cannot be opened");
            _state = State::kStateOpening;
            break;
        case State::kStateOpened:
            kqReleaseObject(_fileWorkItem);
            _fileWorkItem = files->queueRead(_fixedHeader.bytes, kFixedHeaderSize, 0, _file, blocking);
            if (failedItem(_fileWorkItem))
                result = fail("the fixed header cannot be read");
            _state = State::kStateReadingFixedHeader;
            break;
        case State::kStateReadFixedHeader:
        {
            const uint8_t* fixed = _fixedHeader.bytes;
            if (load32(fixed) != kMagic)
                result = fail("the file is no platform object file of this byte order");
            // A later version may lay its chunks and images out otherwise: only this one is read.
            else if (load32(fixed + 4) != kVersion)
                result = fail("the file has format version %u; this loader reads version %u", load32(fixed + 4),
                              kVersion);
            else if (load32(fixed + 8) != kqObjectDirectory::_kqzVersion)
                result = fail("the file has another content version");
            else
                result = startSectionReads(blocking);
            _state = State::kStateReadingSections;
            break;
        }
        case State::kStateReadSections:
            result = fixUp();
            _state = State::kStateFinished;
            break;
        case State::kStateFinished:
            break;
        default:
            result = kFailure;
            break;
        }
    }
}

void kqKQZFailAfterFixUpsForTest(bool fail)
{
    gFailAfterFixUps = fail;
}

void kqKQZPiecesForTest(uint32_t pieceSize, bool checkLate)
{
    gPieceSize = pieceSize;
    gCheckLate = checkLate;
}

// ---- the file-type handler ----------------------------------------------------------------

KQ_IMPLEMENT_LOADER_CLASS(kqKQZObjectLoader)
KQ_NO_FIELDS(kqKQZObjectLoader)

bool kqKQZObjectLoader::testFileMemory(const void* bytes, uint32_t count) const
{
    return bytes && count >= 4 && load32(bytes) == kMagic;
}

kqResult kqKQZObjectLoader::read(kqObjectDirectory* directory, const char* fileName, kqBlockingType blocking,
                                 const kqObjectFileOptions* options)
{
    kqKQZLoader* loader = kqKQZLoader::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (!loader)
        return kFailure;
    kqMemoryPool* pool = nullptr;
    if (options)
    {
        loader->_rootAllObjects = options->rootAllObjects;
        loader->_discardObjectNames = options->discardObjectNames;
        loader->_debugObjects = options->debugObjects;
        kqAddRefObject(options->referenceResolverSet);
        kqReleaseObject(loader->_referenceResolverSet);
        loader->_referenceResolverSet = options->referenceResolverSet;
        pool = options->pool;
    }
    kqResult result = loader->read(fileName, directory, blocking == kBlocking, pool);
    if (result == kSuccess && !loader->isDone())
    {
        kqAddRefObject(loader);
        kqReleaseObject(directory->_loaderData);
        directory->_loaderData = loader;
        kqAddRefObject(this);
        kqReleaseObject(directory->_loader);
        directory->_loader = this;
    }
    else if (result != kSuccess)
        kqReportHandler::reportError("kqz: %s: %s", fileName ? fileName : "(null)", loader->getLastError());
    loader->release();
    return result;
}

kqResult kqKQZObjectLoader::updateRead(kqObjectDirectory* directory, kqBlockingType blocking)
{
    auto* loader = directory ? dynamic_cast<kqKQZLoader*>(directory->_loaderData) : nullptr;
    if (!loader)
        return kFailure;
    kqResult result = loader->updateRead(blocking == kBlocking);
    if (result != kSuccess || loader->isDone())
    {
        if (result != kSuccess)
            kqReportHandler::reportError("kqz: %s: %s", loader->_fileName.c_str(), loader->getLastError());
        directory->_loaderData = nullptr;
        kqObjectLoader* self = directory->_loader;
        directory->_loader = nullptr;
        loader->release();
        kqReleaseObject(self);
    }
    return result;
}

} // namespace Vyx::Core
