// kqKQBFile: the binary object file as a directory (docs/formats/kqb.md).
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Core
{

namespace
{
// Paths of the binary files this thread is reading, outermost first. kqKQBReadScope pushes and
// pops them; external entries consult the stack to refuse cycles and deep nesting. Being
// thread-local it needs no lock, and a read on another thread does not count as nesting here.
thread_local std::vector<std::string> tReading;
}

// Looks through the whole stack, not just its top, so a file that names itself by way of another
// file is found too. Paths are compared character by character, so the caller must spell the path
// as the scope did. A null path is never being read.
bool kqKQBIsBeingRead(const char* path)
{
    if (!path)
        return false;
    for (const std::string& p : tReading)
        if (p == path)
            return true;
    return false;
}

size_t kqKQBNestedReads()
{
    return tReading.size();
}

// A null path pushes nothing, and _pushed remembers that so the destructor does not pop another
// scope's entry. Scopes must end in the reverse order of their creation, because the destructor
// removes whatever is last.
kqKQBReadScope::kqKQBReadScope(const char* path) : _pushed(path != nullptr)
{
    if (_pushed)
        tReading.emplace_back(path);
}

kqKQBReadScope::~kqKQBReadScope()
{
    if (_pushed)
        tReading.pop_back();
}

bool kqKQBFile::_blindObjects = false;

// Caches the registry's setting, and is passed to the class registration as its hook. readFile
// combines the cached value with a fresh lookup by "or": a setting turned on later still takes
// effect, while one turned off later does not undo a cached true.
void kqKQBFile::readSettings()
{
    _blindObjects = kqKQBBlindObjects();
}

// A working buffer of characters, owned by the file and let go with it.
#define KQ_CHAR_MEMORY(member)                                                                               \
    KQ_FIELD(member).elements<kqCharMetaField>().destruct(true).releaseOnCopy(true).releaseOnReset(true)

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqKQBFile, &kqKQBFile::readSettings)
KQ_FIELDS(kqKQBFile)
{
    r.ensure(&kqFile::getClassMetaSafe);
    r.ensure(&kqMetaFieldList::getClassMetaSafe);
    r.ensure(&kqMetaObjectList::getClassMetaSafe);
    r.ensure(&kqIntList::getClassMetaSafe);
    r.ensure(&kqObjectList::getClassMetaSafe);
    r.ensure(&kqIntIntHashTable::getClassMetaSafe);
    // The entries are the read's or the write's own: never stored with the directory.
    r.inherited("_data").persistent(false);
    r.inherited("_count").persistent(false);
    r.inherited("_capacity").persistent(false);
    const int32_t minusOne = -1;
    KQ_FIELD(_magicCookie).setDefault(int32_t(kqKQBFormat::kMagic));
    KQ_FIELD(_magicVersion).setDefault(int32_t(kqKQBFormat::kVersion));
    KQ_FIELD(_file).persistent(false);
    KQ_FIELD(_fileMode).enumType(&kqGetFileModeEnum);
    KQ_FIELD(_majorVersion);
    KQ_FIELD(_minorVersion);
    KQ_FIELD(_hasTemplates);
    KQ_FIELD(_entryCount);
    KQ_FIELD(_indexBufferSize);
    KQ_CHAR_MEMORY(_indexBuffer);
    KQ_FIELD(_stringBufferSize);
    KQ_CHAR_MEMORY(_stringBuffer);
    KQ_FIELD(_entryBufferSize);
    KQ_FIELD(_metaObjectCount);
    KQ_FIELD(_metaObjectBufferSize);
    KQ_FIELD(_metaFieldCount);
    KQ_FIELD(_metaFieldBufferSize);
    KQ_FIELD(_objectCount);
    KQ_FIELD(_objectBufferSize);
    KQ_FIELD(_memoryRefCount);
    KQ_FIELD(_memoryRefBufferSize);
    // A function address has no meaning in another run of the program, so it is not stored.
    KQ_FIELD(_userLoadFunction).persistent(false);
    // Any value of 0 or less leaves the choice to chunkRoom, which then starts from
    // kDefaultChunkSize.
    KQ_FIELD(_forceChunkSize).setDefault(minusOne);
    KQ_FIELD(_endianSwap);
    KQ_CHAR_MEMORY(_metaObjectBuffer);
    KQ_CHAR_MEMORY(_dirBuf);
    KQ_CHAR_MEMORY(_objBuf);
    KQ_CHAR_MEMORY(_mfBuf);
    KQ_FIELD(_metaFieldListInFile);
    KQ_FIELD(_metaObjectListInFile);
    KQ_FIELD(_autoOpened);
    KQ_CHAR_MEMORY(_basePath);
    KQ_FIELD(imf);
    KQ_FIELD(smf);
    KQ_FIELD(_hasInfo);
    KQ_FIELD(_hasExternal);
    KQ_FIELD(_hasDependencies);
    KQ_CHAR_MEMORY(_dependencyBuffer);
    KQ_FIELD(_dependencyBufferSize);
    KQ_FIELD(_hasHandleNames);
    KQ_CHAR_MEMORY(_handleNameBuffer);
    KQ_FIELD(_handleNameBufferSize);
    KQ_FIELD(_sharedEntries);
    KQ_FIELD(_infoListPlace).setDefault(minusOne);
    KQ_CHAR_MEMORY(_externalDirectoryBuffer);
    KQ_FIELD(_externalDirectoryBufferSize);
    KQ_FIELD(_previousResourceFilePath);
    KQ_CHAR_MEMORY(_alignmentBuffer);
    KQ_FIELD(_alignmentBufferSize);
    KQ_FIELD(_alignmentListInFile);
    KQ_FIELD(_alignmentCount);
    KQ_FIELD(_objectBufferPlace);
    KQ_FIELD(_memoryBufferPlace);
    // A negative size means there is no chunk: chunkRoom then allocates one, and releaseChunk puts
    // -1 back.
    KQ_FIELD(_chunkSize).setDefault(minusOne);
    KQ_CHAR_MEMORY(_chunk);
    KQ_FIELD(_chunkPlace);
    KQ_FIELD(_bufferPlace);
    KQ_FIELD(_bufferSize).setDefault(minusOne);
    KQ_FIELD(_memoryBytesCopied);
    KQ_FIELD(_bytesRemainingInChunk);
    KQ_FIELD(_hasCriticalFailure);
    KQ_FIELD(_autoReadFilePostProcessState).setDefault(true);
    KQ_FIELD(_autoWriteFilePostProcessState).setDefault(true);
    KQ_FIELD(_readFilePostProcessedState);
    KQ_FIELD(_entryPool);
    KQ_FIELD(_hasMemoryPoolNames);
    KQ_FIELD(_memoryPoolNameBufferSize);
    KQ_CHAR_MEMORY(_memoryPoolNameBuffer);
    KQ_FIELD(_memoryPoolHandleBufferSize);
    KQ_CHAR_MEMORY(_memoryPoolHandleBuffer);
    KQ_FIELD(_memoryPoolHandleMap);
}

#undef KQ_CHAR_MEMORY

namespace
{
// The part of a path after its last separator, as a pointer into the caller's text. A separator
// that ends the path does not count, so the result is empty only for an empty path: "a/b.kqb"
// gives "b.kqb" and "a/b/" gives "b/".
const char* afterSeparator(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if ((*p == '/' || *p == '\\') && p[1])
            name = p + 1;
    return name;
}

} // namespace

// Leaves the message in _error, cut to the buffer's size, as well as reporting it. It returns
// nothing: callers write "return fail(...), value" so that the comma operator supplies their own
// failure value.
void kqKQBFile::fail(const char* path, const std::string& what)
{
    snprintf(_error, sizeof(_error), "%s: %s", path && *path ? path : "(no name)", what.c_str());
    kqReportHandler::reportError("%s", _error);
}

// ---- the chunk sections are read through ------------------------------------------------

namespace
{
constexpr uint32_t kDefaultChunkSize = 1048576;

// Keeps the first reason, since later failures are usually consequences of it, and latches
// _chunkFailed so that chunkSection and chunkEnsure refuse further work. It returns false so that
// callers can return its result directly.
bool chunkFailure(kqKQBFile* file, const char* what)
{
    if (!file->_chunkFailed)
        file->_chunkError = what;
    file->_chunkFailed = true;
    return false;
}
} // namespace

// The chunk grows only when a section, record or element needs more than it holds; the
// bytes not yet taken move with it.
bool kqKQBFile::chunkRoom(uint32_t n)
{
    if (_chunk._block && _chunkSize >= 0 && uint32_t(_chunkSize) >= n)
        return true;
    // With a forced size of 1000 and n of 1501 the size becomes 1501, then 1504 after rounding up
    // to a multiple of 4. The sum is made in 64 bits so that a huge n cannot wrap to a small size
    // before the limit check; the limit itself comes from _chunkSize being a signed 32-bit value.
    uint64_t size = _forceChunkSize > 0 ? uint32_t(_forceChunkSize) : kDefaultChunkSize;
    if (size < n)
        size = n;
    size = (size + 3) & ~uint64_t(3);
    if (size > 0x7fffffff)
        return chunkFailure(this, "a section is too large to read");
    // The chunk lives as long as a read needs it, so the temporary pool is preferred and the
    // default pool serves when there is none.
    kqMemoryPool* temporary = kqObjectPoolById(kqPoolId::kTemporary);
    kqMemoryRefValue grown{};
    grown.setPoolIndex(kqObjectPoolIndex(temporary ? temporary : kqObjectPoolById(kqPoolId::kDefault)));
    if (grown.allocate(uint32_t(size), 4096) != kSuccess)
        return chunkFailure(this, "no memory for the chunk");
    // The unread bytes are copied before the old block is freed, and they land at offset 0, which
    // is why _chunkPlace is reset and _chunkFill becomes their count. A pointer into the old chunk
    // is dead after this.
    uint32_t kept = _chunk._block ? chunkAvailable() : 0;
    if (kept)
        memcpy(grown._block, static_cast<uint8_t*>(_chunk._block) + _chunkPlace, kept);
    _chunk.freeBlock();
    _chunk = grown;
    _chunkSize = int32_t(size);
    _chunkPlace = 0;
    _chunkFill = kept;
    if (_chunkStats && _chunkStats->chunkBytes < uint32_t(size))
        _chunkStats->chunkBytes = uint32_t(size);
    return true;
}

// Starts a section of the given length at the source's current position. Whatever is still in the
// chunk is dropped, so the section before must have been taken whole. Refills stop at a section's
// end, which leaves the source exactly at the start of the next one. The length is checked against
// the bytes left in the source before anything is allocated for it.
bool kqKQBFile::chunkSection(uint32_t bytes)
{
    if (_chunkFailed)
        return false;
    if (bytes > _sourceLeft)
        return chunkFailure(this, "a section runs past the end of the file");
    // Asking for 0 bytes accepts a chunk of any size and allocates one only when there is none.
    if (!chunkRoom(0))
        return false;
    _bufferSize = int32_t(bytes);
    _bufferPlace = 0;
    _chunkPlace = 0;
    _chunkFill = 0;
    return true;
}

// n bytes of the section whole in the chunk at _chunkPlace: the unread tail moves to the
// chunk's start and the rest of the chunk is filled, never past the section's end.
bool kqKQBFile::chunkEnsure(uint32_t n)
{
    if (_chunkFailed)
        return false;
    if (chunkAvailable() >= n)
        return true;
    // sectionLeft counts from the first byte not yet taken, so it includes the tail already in the
    // chunk. The test comes before chunkRoom, so that a corrupt length cannot cause a large
    // allocation.
    if (n > sectionLeft())
        return chunkFailure(this, "a record or value runs past its section");
    if (!chunkRoom(n))
        return false;
    uint8_t* base = static_cast<uint8_t*>(_chunk._block);
    uint32_t tail = chunkAvailable();
    // The two ranges may overlap, hence memmove. When chunkRoom has just grown the chunk, the tail
    // is already at the start and _chunkPlace is 0, so nothing moves.
    if (tail && _chunkPlace)
        memmove(base, base + _chunkPlace, tail);
    _chunkPlace = 0;
    _chunkFill = tail;
    // For example, a chunk of 4096 bytes with 96 unread has room for 4000; if 1000 bytes of the
    // section are left, the 96 are among them and 904 are read. Since n is at most both the
    // chunk's size and sectionLeft, a full read always satisfies the request.
    uint32_t want = uint32_t(_chunkSize) - tail;
    if (want > sectionLeft() - tail)
        want = sectionLeft() - tail;
    if (want > _sourceLeft || !_source)
        return chunkFailure(this, "the file ends inside a section");
    size_t got = _source->read(base + tail, want);
    if (_chunkStats)
        ++_chunkStats->reads;
    // The counters take what really arrived before a short read is turned into a failure, so they
    // stay true to the source's position.
    _sourceLeft -= got;
    _chunkFill += uint32_t(got);
    if (got != want)
        return chunkFailure(this, "the file ends inside a section");
    return true;
}

// Hands out n bytes in place, without copying, or null on failure. The pointer holds only until
// the next call that may refill, grow or release the chunk. _chunkPlace (position in the chunk)
// and _bufferPlace (position in the section) must always advance by the same amount.
const uint8_t* kqKQBFile::chunkTake(uint32_t n)
{
    if (!chunkEnsure(n))
        return nullptr;
    const uint8_t* at = static_cast<const uint8_t*>(_chunk._block) + _chunkPlace;
    _chunkPlace += int32_t(n);
    _bufferPlace += int32_t(n);
    return at;
}

// Makes the next record whole in the chunk without taking it. The 8-byte head is ensured first
// because the record's full length, head included, is stored in its second word, in the file's
// byte order. With _endianSwap set, a word read as 0x18000000 means 24 bytes.
bool kqKQBFile::chunkRecord()
{
    if (!chunkEnsure(8))
        return false;
    uint32_t size;
    memcpy(&size, static_cast<const uint8_t*>(_chunk._block) + _chunkPlace + 4, 4);
    if (_endianSwap)
        size = __builtin_bswap32(size);
    // A length below 8 could not cover the head, and a length of 0 would leave a reader stuck on
    // the same record.
    if (size < 8)
        return chunkFailure(this, "a record is shorter than its 8-byte head");
    return chunkEnsure(size);
}

void kqKQBFile::releaseChunk()
{
    _chunk.freeBlock();
    _chunkSize = -1;
    _chunkPlace = 0;
    _chunkFill = 0;
    _bufferPlace = 0;
    _bufferSize = -1;
}

// While writing, this merely stores the pointer. While reading, the place is turned into a
// distance from the current record, and both positions move by it. The chunk's bytes may then be
// shifted to fetch the next record, so callers must ask getObjectBufferPlace again instead of
// keeping their pointer.
void kqKQBFile::setObjectBufferPlace(void* place)
{
    if (_fileMode != kqFile::kModeRead)
    {
        _objectBufferPlace = place;
        return;
    }
    // Past the record just read: the next one is made whole in the chunk.
    const uint8_t* base = static_cast<const uint8_t*>(_chunk._block);
    const uint8_t* at = static_cast<const uint8_t*>(place);
    // Only places among the filled, unread bytes are accepted. That makes the distance below
    // non-negative: a read can move forward but not back.
    if (!base || at < base + _chunkPlace || at > base + _chunkFill)
    {
        chunkFailure(this, "a record's place is outside the chunk");
        return;
    }
    uint32_t moved = uint32_t(at - (base + _chunkPlace));
    _chunkPlace += int32_t(moved);
    _bufferPlace += int32_t(moved);
    // At the section's end there is no next record, and asking for one would report a failure for
    // a complete file.
    if (_bufferPlace < _bufferSize)
        chunkRecord();
}

void* kqKQBFile::getObjectBufferPlace() const
{
    if (_fileMode != kqFile::kModeRead)
        return _objectBufferPlace;
    return _chunk._block ? static_cast<uint8_t*>(_chunk._block) + _chunkPlace : nullptr;
}

// The counters restart before the codec reads the blocks. With no codec there is nothing to read
// and this succeeds, unlike the entry slots, which fail without one.
kqResult kqKQBFile::readMemoryBlocks()
{
    _memoryBufferPlace = 0;
    _memoryBytesCopied = 0;
    _bytesRemainingInChunk = 0;
    return _entryCodec ? _entryCodec->readBlocks() : kSuccess;
}

// The file's own holdings go before the base class runs, which must stay last. The released
// pointers are set to null so that nothing later in the teardown can release them again.
void kqKQBFile::userDeallocateFields()
{
    releaseChunk();
    // The entries hold their objects; the parallel lists go with them.
    clear();
    kqReleaseObject(_refList);
    _refList = nullptr;
    kqReleaseObject(_alignmentList);
    _alignmentList = nullptr;
    Super::userDeallocateFields();
}

// ---- entry slots the binary file uses -----------------------------------------------------

namespace
{
// The file's list of shared entries of the entry's class, made when missing.
kqObjectList* sharedEntriesOf(kqKQBFile* file, kqDirEntry* entry)
{
    // _entryPool is a list of lists, one for each entry class. A list's class is read from its
    // first element, so a new list is recognised only once its caller has appended an entry, as
    // sharedEntry does. Null means no sharing is possible.
    if (!file)
        return nullptr;
    if (!file->_entryPool)
        file->_entryPool = kqObjectList::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    kqObjectList* pools = file->_entryPool;
    if (!pools)
        return nullptr;
    for (int32_t i = 0; i < pools->_count; ++i)
        if (auto* list = static_cast<kqObjectList*>((*pools)[i]);
            list && list->_count > 0 && (*list)[0]->getMeta() == entry->getMeta())
            return list;
    kqObjectList* list = kqObjectList::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (!list)
        return nullptr;
    pools->append(list);
    // Gives up the reference from creation; the list now lives through the one held by the pool
    // list.
    list->release();
    return list;
}

// Returns an earlier entry that matches, or records this one as the candidate for later calls and
// returns it. Without a list the entry stands for itself, so sharing is lost but the result is
// usable. The cast to E relies on sharedEntriesOf grouping entries by their exact class.
template <class E, class Alike> kqDirEntry* sharedEntry(kqKQBFile* file, E* entry, Alike alike)
{
    kqObjectList* list = sharedEntriesOf(file, entry);
    if (!list)
        return entry;
    for (int32_t i = 0; i < list->_count; ++i)
        if (auto* other = static_cast<E*>((*list)[i]); other != entry && alike(*other))
            return other;
    list->append(entry);
    return entry;
}

// Compares the addresses of the texts, not their characters. Null and empty names count as the
// same name.
bool sameName(const kqStringRef& a, const kqStringRef& b)
{
    const char* x = a.c_str();
    const char* y = b.c_str();
    return x == y || ((!x || !*x) && (!y || !*y));
}
} // namespace

kqDirEntry* kqObjectDirEntry::findSharedEntry(kqKQBFile* file)
{
    _index = -1;
    return sharedEntry(file, this,
                       [&](const kqObjectDirEntry& o)
                       {
                           return o._typeMeta == _typeMeta && sameName(o._name, _name) &&
                                  o._memoryPoolHandle == _memoryPoolHandle;
                       });
}

kqDirEntry* kqMemoryDirEntry::findSharedEntry(kqKQBFile* file)
{
    return sharedEntry(file, this,
                       [&](const kqMemoryDirEntry& m)
                       {
                           return m._memTypeIndex == _memTypeIndex && m._memSize == _memSize &&
                                  m._refCounted == _refCounted && m._memoryPoolHandle == _memoryPoolHandle &&
                                  m._alignment == _alignment;
                       });
}

// The entry kinds' read and write slots: the codec that runs the file does the work.
namespace
{
kqKQBEntryCodec* codecOf(kqKQBFile* file)
{
    return file ? file->_entryCodec : nullptr;
}

// An entry slot is one step of the file's codec; without a codec (no read or write under way)
// the slot fails.
template <auto Step, class Entry> kqResult codecStep(kqKQBFile* file, Entry* entry)
{
    // Step is a pointer to a codec member fixed at compile time: readCreate of an object entry,
    // for instance, becomes codec->createObject(entry).
    kqKQBEntryCodec* codec = codecOf(file);
    return codec ? (codec->*Step)(entry) : kFailure;
}
} // namespace

kqResult kqObjectDirEntry::readCreate(kqKQBFile* file)
{
    return codecStep<&kqKQBEntryCodec::createObject>(file, this);
}

kqResult kqObjectDirEntry::readContents(kqKQBFile* file)
{
    return codecStep<&kqKQBEntryCodec::readObject>(file, this);
}

// This slot returns nothing, so without a codec it does nothing instead of failing.
void kqObjectDirEntry::prepareWriteEntry(kqKQBFile* file)
{
    if (kqKQBEntryCodec* codec = codecOf(file))
        codec->recordClass(this);
}

kqResult kqObjectDirEntry::countForWrite(kqKQBFile* file)
{
    return codecStep<&kqKQBEntryCodec::countObject>(file, this);
}

kqResult kqObjectDirEntry::writeContents(kqKQBFile* file)
{
    return codecStep<&kqKQBEntryCodec::writeObject>(file, this);
}

kqResult kqMemoryDirEntry::readData(kqKQBFile* file)
{
    return codecStep<&kqKQBEntryCodec::locateBlock>(file, this);
}

kqResult kqMemoryDirEntry::countForWrite(kqKQBFile* file)
{
    return codecStep<&kqKQBEntryCodec::countBlock>(file, this);
}

kqResult kqMemoryDirEntry::writeData(kqKQBFile* file)
{
    return codecStep<&kqKQBEntryCodec::writeBlock>(file, this);
}

kqResult kqExternalEntryBase::readResolve(kqKQBFile* file)
{
    return codecStep<&kqKQBEntryCodec::resolveOutside>(file, this);
}

void kqObjectDirEntry::instantiateRead()
{
    if (kqObject* o = getObject())
        o->instantiateAfterRead();
}

void kqObjectDirEntry::finishReadEntry()
{
    if (kqObject* o = getObject())
        o->finishRead();
}

// A running codec resolves the entry itself. Without one, the external file is looked for beside
// the directory's own file: "data/a/b.kqb" gives the folder "data/a", and a path without a
// separator gives an empty folder. Failure also marks the file with _hasCriticalFailure.
kqResult kqExternalDirEntry::readCreate(kqKQBFile* file)
{
    if (kqKQBEntryCodec* codec = codecOf(file))
        return codec->resolveOutside(this);
    if (file && file->_objectDirectory && file->_objectDirectory->_path.c_str())
    {
        std::string folder = file->_objectDirectory->_path.c_str();
        size_t cut = folder.find_last_of("/\\");
        _externalFilePath = cut == std::string::npos ? "" : folder.substr(0, cut).c_str();
    }
    if (load(file ? reinterpret_cast<LoadFunction>(file->_userLoadFunction) : nullptr))
        return kSuccess;
    kqReportHandler::reportWarning("kqKQBFile::readFile() - External Entry \"%s\" failed to load with base path (\"%s\")\n",
                                   _entryName.c_str() ? _entryName.c_str() : "",
                                   _externalFilePath.c_str() ? _externalFilePath.c_str() : "");
    if (file)
        file->_hasCriticalFailure = true;
    return kFailure;
}

// Tries the loaded directories, then the external file, then the caller's function, each only
// while _ref is still empty. The function's return value is not looked at: what counts is whether
// it filled _ref.
bool kqExternalDirEntry::load(LoadFunction userLoad)
{
    // Only directories already loaded are asked: a read never leaves a new one in the registry.
    if (!_ref)
        if (kqResource* global = kqResource::getGlobal())
            if (kqDirectory* d = global->findDirectory(_directoryName.c_str()))
                d->resolveExternalEntry(this);
    if (!_ref)
        loadFromFile();
    if (!_ref && userLoad)
        userLoad(this);
    return _ref != nullptr;
}

// Reads the named file into a temporary directory and takes one object from it. The path, the
// nesting depth and the chain of open reads are all checked before the file is created, because
// readFile may come back here for that file's own external entries.
bool kqExternalDirEntry::loadFromFile()
{
    const char* name = _directoryName.c_str();
    if (!name || !*name)
        return false;
    const char* base = _externalFilePath.c_str() ? _externalFilePath.c_str() : "";
    char path[kqResource::kJoinedPathCapacity];
    if (!kqDependencyPathWithin(base, base, name, path, sizeof(path)))
    {
        kqReportHandler::reportWarning("external file \"%s\" leaves the folder \"%s\"", name, base);
        return false;
    }
    if (kqKQBNestedReads() >= kKQBMaxNestedReads)
    {
        kqReportHandler::reportWarning("external file \"%s\" is named by files nested too deeply", path);
        return false;
    }
    if (kqKQBIsBeingRead(path))
    {
        kqReportHandler::reportWarning("external file \"%s\" is the file being read", path);
        return false;
    }
    kqKQBFile* file = kqKQBFile::instantiateFromPool(getMemoryPool());
    if (!file)
        return false;
    if (file->readFile(path) >= 0)
    {
        kqDirEntry* found = file->getEntryByName(_entryName.c_str());
        // An entry that is missing or holds no object falls back to the one named "root".
        if (!found || !found->_ref)
            found = file->getEntryByName("root");
        if (found && found->_ref && dynamic_cast<kqObjectDirEntry*>(found))
            setRef(found->_ref);
    }
    // Released only after setRef has taken the object, since the file lets go of its entries when
    // it is destroyed.
    file->release();
    return _ref != nullptr;
}

// Reads into the attached object directory, or into a new one that is attached once the read
// succeeds, then adds an entry for each object the read brought. Returns the entry count, or -1
// with the reason in _error. A null path is accepted only when _file is already set. _validState
// stays false until the objects and header fields are in place.
int32_t kqKQBFile::readFile(const char* path)
{
    _validState = false;
    _loadPendingState = true;
    _concreteState = false;
    _error[0] = 0;
    auto finish = [&](int32_t result)
    {
        // Closes only a file that this read opened itself; one supplied by the caller stays open.
        // Returns must go through here, or _loadPendingState would stay set.
        if (_autoOpened && _file)
        {
            _file->close();
            kqReleaseObject(_file);
            _file = nullptr;
            _autoOpened = 0;
        }
        _loadPendingState = false;
        return result;
    };
    if (!_file && !path)
        return fail(path, "no file to read"), finish(-1);
    if (!_file)
    {
        _file = kqFile::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
        if (!_file || _file->open(path, kqFile::kModeRead) != kSuccess)
        {
            kqReleaseObject(_file);
            _file = nullptr;
            // Not reported: a registry tries the name in several folders.
            snprintf(_error, sizeof(_error), "%s: cannot be opened", path);
            return finish(-1);
        }
        _autoOpened = 1;
    }
    const char* fileName = _file->getName() ? _file->getName() : path;
    if (!_name.c_str() || !*_name.c_str())
        _name = afterSeparator(fileName ? fileName : "");
    _fileMode = kqFile::kModeRead;

    int64_t size = _file->getSize();
    // Sizes and positions in the file are 32-bit: a larger file is refused before it is read.
    if (size > 0x7fffffff)
        return fail(fileName, "larger than 2 GiB"), finish(-1);
    // A file supplied by the caller may stand at any position, so reading starts with a seek to
    // its beginning.
    if (size < 0 || _file->seek(0, kqFile::kSeekSet) != kSuccess)
        return fail(fileName, "cannot be read"), finish(-1);

    // This function holds one reference of its own in both cases, from creation or from addRef, so
    // a single release on each way out balances it.
    kqObjectDirectory* objects = _objectDirectory;
    if (!objects)
    {
        objects = kqObjectDirectory::instantiateFromPool(getMemoryPool());
        if (!objects)
            return fail(fileName, "no memory for the object directory"), finish(-1);
        objects->setName(_name.c_str());
        objects->_path = fileName;
    }
    else
        objects->addRef();
    // An attached directory may already hold objects. With 3 before and 2 read, entries are added
    // for indices 3 and 4 only.
    int32_t before = objects->getObjectCount();
    kqKQBReadOptions options;
    options.blindObjects = _blindObjects || kqKQBBlindObjects();
    options.resolvers = _referenceResolverSet;
    options.chunkSize = _forceChunkSize;
    options.file = this;
    kqKQBReadStats stats;
    options.stats = &stats;
    std::string error;
    kqKQBFileSource source(_file, uint64_t(size));
    if (kqKQBReadStream(source, fileName, objects, options, error) != kSuccess)
    {
        objects->release();
        return fail(fileName, error), finish(-1);
    }
    if (!_objectDirectory)
        setObjectDirectory(objects);
    // The header as read (checked by the codec already).
    _endianSwap = stats.otherOrder;
    // The order follows header words 0 to 9, so the array must not be rearranged.
    int32_t* counts[10] = {&_entryBufferSize, &_entryCount,       &_metaObjectBufferSize, &_metaObjectCount,
                           &_objectBufferSize, &_objectCount,     &_memoryRefBufferSize,  &_memoryRefCount,
                           &_metaFieldBufferSize, &_metaFieldCount};
    for (int i = 0; i < 10; ++i)
        *counts[i] = int32_t(stats.header[i]);
    uint32_t flags = stats.header[11];
    // The flags word carries the version in its low 16 bits: 0x00010005 gives version 5.
    _magicVersion = int32_t(flags & 0xffff);
    _hasInfo = flags & kqKQBFormat::kFlagInfo;
    _hasExternal = flags & kqKQBFormat::kFlagExternal;
    _sharedEntries = flags & kqKQBFormat::kFlagShared;
    _hasMemoryPoolNames = flags & kqKQBFormat::kFlagPools;
    _hasDependencies = flags & kqKQBFormat::kFlagDependencies;
    _hasHandleNames = flags & kqKQBFormat::kFlagHandleNames;
    _stringBufferSize = int32_t(stats.stringTableSize);

    for (int32_t i = before; i < objects->getObjectCount(); ++i)
        addObjectEntry(objects->getObject(i), objects->getObjectName(i).getText());
    objects->release();
    // Must be set before the post-read pass, which would otherwise finish the objects a second
    // time.
    _entriesFinishedByRead = true;
    _concreteState = true;
    _validState = true;
    if (_autoReadFilePostProcessState && readFilePostProcess() != kSuccess)
    {
        _validState = false;
        return fail(fileName, "the post-read pass failed"), finish(-1);
    }
    return finish(getEntryCount());
}

kqResult kqKQBFile::readFilePostProcess()
{
    if (_readFilePostProcessedState)
        return kSuccess;
    // Set before the work, so that a call made from within the pass returns at once.
    _readFilePostProcessedState = true;
    // The objects of a read were finished by the read (from the last to the first).
    if (!_entriesFinishedByRead)
        for (int32_t i = 0; i < getEntryCount(); ++i)
            getEntry(i)->finishReadEntry();
    if (_managingResource)
        _managingResource->makeCompatible(this);
    return kSuccess;
}

// Runs the pass on external directories first and on this file last. One failure does not stop the
// others; it only turns the final result into a failure.
kqResult kqKQBFile::readFilePostProcessAll()
{
    kqResult result = kSuccess;
    for (int32_t i = 0; i < getExternalDirectoryCount(); ++i)
        if (auto* other = dynamic_cast<kqKQBFile*>(getExternalDirectory(i)); other && other != this)
            if (other->readFilePostProcessAll() != kSuccess)
                result = kFailure;
    if (readFilePostProcess() != kSuccess)
        result = kFailure;
    return result;
}

kqResult kqKQBFile::writeFilePostProcess()
{
    // readFile sets _concreteState, so a directory filled by a successful read has nothing
    // restored here.
    if (!_concreteState)
        restoreObjectsAfterWrite();
    return kSuccess;
}

// Returns the number of positions written, or 0 on failure, where readFile uses -1. When both are
// present, path wins over an open _file, which is then not written to.
int32_t kqKQBFile::writeFile(const char* path)
{
    _error[0] = 0;
    if (kqRegistry* registry = kqGetObjectFileRegistry())
        registry->getBool("Core/@forceWriteMemoryPoolInfoFromMetaState", _forceWriteMemoryPoolInfoFromMetaState);
    if (!_file && !path)
        return fail(path, "no file to write"), 0;
    const char* fileName = path ? path : _file->getName();
    if (!_name.c_str() || !*_name.c_str())
        _name = afterSeparator(fileName ? fileName : "");
    _fileMode = kqFile::kModeWrite;

    // The objects written: the object directory's, else every named object entry.
    kqObjectDirectory* objects = _objectDirectory;
    if (objects)
        objects->addRef();
    else
    {
        objects = kqObjectDirectory::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
        if (!objects)
            return fail(fileName, "no memory for the object directory"), 0;
        objects->setName(_name.c_str());
        for (int32_t i = 0; i < getEntryCount(); ++i)
            // Unnamed entries are the objects the named ones reach: written with them.
            if (auto* e = dynamic_cast<kqObjectDirEntry*>(getEntry(i));
                e && e->getObject() && e->_name.c_str() && *e->_name.c_str())
                objects->appendNamedObject(e->getObject(), kqName(e->_name.c_str()));
    }
    uint32_t positions = 0;
    kqKQBWriteOptions options;
    // _endianSwap means "the other order than this machine's". On a little-endian machine it asks
    // for a big-endian file; on a big-endian one it asks for little-endian, and leaving it unset
    // gives big-endian.
    options.bigEndian = _endianSwap != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
    options.shareEntries = _sharingState;
    options.poolTables = _useMemoryPoolAssignmentsState;
    options.positionsWritten = &positions;
    options.resolvers = _referenceResolverSet;
    for (int32_t i = 0; i < getExternalDirectoryCount(); ++i)
        options.externalDirectories.push_back(getExternalDirectory(i));
    // External entries are not objects of the directory, so the writer would not meet them there
    // and gets them in a list of their own.
    for (int32_t i = 0; i < getEntryCount(); ++i)
        if (kqDirEntry* e = getEntry(i); dynamic_cast<kqExternalInfoEntry*>(e) || dynamic_cast<kqExternalIndexedEntry*>(e))
            options.externalEntries.push_back(e);
    std::string error;
    kqResult result;
    if (path)
        result = kqKQBWriteFile(objects, path, options, error);
    else
    {
        // A file the caller opened: the whole file is built first, then written at once.
        std::vector<uint8_t> bytes;
        result = kqKQBBuildFile(objects, options, bytes, error);
        kqIgnoreFileSizeSignal();
        // A write that stores fewer bytes than were built counts as a failure.
        if (result == kSuccess && _file->write(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
            error = "cannot be written whole", result = kFailure;
    }
    objects->release();
    // The objects go back to their normal form also when the write failed.
    if (_autoWriteFilePostProcessState)
        writeFilePostProcess();
    if (result != kSuccess)
        return fail(fileName, error), 0;
    return int32_t(positions);
}

} // namespace Vyx::Core
