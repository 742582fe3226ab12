// Reading a binary object file: every count, size, index and position is checked against
// the file before use; a failed read releases what it made and leaves the directory as it was.
// This file reads the sections in order; the records, the class table, the checks, what
// the file names outside itself and what the directory is handed are read in the
// kqKQBRead*.cpp files and kqKQBBlindStore.cpp.
#include "engine/core/objectfiles/kqKQBReaderState.h"

namespace Vyx::Core
{

using namespace kqKQBRead;

namespace
{

// A file held in memory, as a source.
struct MemorySource : kqKQBSource
{
    const uint8_t* bytes;
    size_t count;
    size_t at = 0;
    MemorySource(const uint8_t* b, size_t n) : bytes(b), count(n) {}
    size_t read(void* into, size_t n) override
    {
        if (n > count - at)
            n = count - at;
        if (n)
            memcpy(into, bytes + at, n);
        at += n;
        return n;
    }
    uint64_t size() const override { return count; }
    bool readAt(uint64_t offset, void* into, size_t n) override
    {
        if (offset > count || n > count - offset)
            return false;
        memcpy(into, bytes + offset, n);
        return true;
    }
};

kqMemoryPool* poolNamed(const char* name)
{
    kqMemoryPool* pool = name && *name ? kqObjectPoolByName(name) : nullptr;
    const int core[] = {kqPoolId::kBootstrap, kqPoolId::kSystem, kqPoolId::kStatic,
                        kqPoolId::kMetaData,  kqPoolId::kString, kqPoolId::kTemporary};
    for (int id : core)
        if (pool && pool == kqObjectPoolById(id) && pool != kqObjectPoolById(kqPoolId::kDefault))
            pool = nullptr; // objects of a file never go to the Core's own pools
    return pool ? pool : kqObjectPoolById(kqPoolId::kDefault);
}

} // namespace

kqResult kqKQBReadBytes(const uint8_t* bytes, size_t size, const char* path, kqObjectDirectory* directory,
                        const kqKQBReadOptions& options, std::string& error)
{
    if (!directory || !bytes)
        return error = "nothing to read", kFailure;
    MemorySource source(bytes, size);
    return kqKQBReadStream(source, path, directory, options, error);
}

namespace
{
kqResult readStream(kqKQBSource& source, const char* path, kqObjectDirectory* directory,
                    const kqKQBReadOptions& options, std::string& error)
{
    // A file named again while it is read, also through a file of another format (a.kqb ->
    // b.kqx -> a.kqb): this read fails, and so does every read of the cycle around it.
    if (path && ReadingMark::markCycle(registryPathOf(path)))
        return error = "the file names itself through the files it depends on", kFailure;
    kqKQBReadScope reading(path);
    kqObjectDirectory::FileBeingRead named(path); // also when read by a binary directory itself
    ReadingMark mark(path);
    Reader r;
    r.options = &options;
    r.path = path ? path : "";
    r.filePath = path;
    auto failed = [&](const std::string& what)
    {
        error = r.error.empty() ? what : r.error;
        return kFailure;
    };
    if (!directory)
        return failed("nothing to read");
    uint64_t size = source.size();
    if (size < kqKQBFormat::kHeaderSize)
        return failed("shorter than the 48-byte header");
    if (size > 0x7fffffff)
        return failed("larger than 2 GiB");

    // The file the entries' slots are given: this read is its codec, and its chunk is the
    // one buffer every section is read through.
    kqSmartPointer<kqKQBFile> slots;
    if (!options.file)
    {
        kqMemoryPool* temporary = kqObjectPoolById(kqPoolId::kTemporary);
        slots.adopt(kqKQBFile::instantiateFromPool(temporary ? temporary : kqObjectPoolById(kqPoolId::kDefault)));
        if (!slots.get())
            return failed("no memory for the file's working state");
    }
    kqKQBFile* f = options.file ? options.file : slots.get();
    // The caller's file keeps none of the read's working state, and a failed read leaves
    // its string table empty (the directory it fills is left as it was too).
    struct Working
    {
        kqKQBFile* f;
        bool ok = false;
        ~Working()
        {
            f->releaseChunk();
            f->_entryCodec = nullptr;
            f->_source = nullptr;
            f->_sourceLeft = 0;
            f->_chunkStats = nullptr;
            f->_chunkFailed = false;
            f->_chunkError = nullptr;
            if (!ok && f->_stringTable)
                f->_stringTable->setCount(0);
        }
    } working{f};
    f->_entryCodec = &r;
    f->_fileMode = kqFile::kModeRead;
    f->_forceChunkSize = options.chunkSize;
    f->_source = &source;
    f->_sourceLeft = size;
    f->_chunkStats = options.stats;
    r.file = f;
    // n 32-bit words of the file, in this machine's order.
    auto words = [&](uint32_t* w, uint32_t n)
    {
        const uint8_t* p = f->chunkSection(4 * n) ? f->chunkTake(4 * n) : nullptr;
        for (uint32_t i = 0; p && i < n; ++i)
        {
            memcpy(&w[i], p + 4 * i, 4);
            if (r.swap)
                w[i] = __builtin_bswap32(w[i]);
        }
        return p != nullptr;
    };
    // A whole table of n bytes in the chunk (grown for it when larger), null when short.
    auto table = [&](uint32_t n) -> const uint8_t*
    {
        static const uint8_t none = 0;
        if (!f->chunkSection(n))
            return nullptr;
        return n ? f->chunkTake(n) : &none;
    };

    uint32_t h[12];
    const uint8_t* head = table(kqKQBFormat::kHeaderSize);
    bool other = false;
    if (!head || !kqKQBIsHeader(head, kqKQBFormat::kHeaderSize, &other))
        return failed("not a binary object file (no 0xFADA in header word 10)");
    r.swap = other;
    f->_endianSwap = other;
    for (uint32_t i = 0; i < 12; ++i)
    {
        memcpy(&h[i], head + 4 * i, 4);
        if (r.swap)
            h[i] = __builtin_bswap32(h[i]);
    }
    if (options.stats)
    {
        memcpy(options.stats->header, h, sizeof(h));
        options.stats->otherOrder = other;
    }
    uint32_t version = h[11] & 0xffff;
    if (version < 5 && (h[11] & kqKQBFormat::kFlagExternal))
        return failed("kqKQBFile::readFile(" + r.path +
                      ") - unable to read this oldversion of kqb file format with external references.Run kqbUpdate " +
                      r.path + " on this file (or re-export) to fix.");
    // Versions count from 1: a word of 0 is no version.
    if (version > kqKQBFormat::kVersion || version == 0)
        return failed("format version " + std::to_string(version) + " is not read (versions 1 to 10 are)");
    r.version = version;
    f->setStringRefCompatibilityMode(version < 8);
    bool hasInfo = h[11] & kqKQBFormat::kFlagInfo, hasExternal = h[11] & kqKQBFormat::kFlagExternal;
    bool shared = h[11] & kqKQBFormat::kFlagShared, hasPools = h[11] & kqKQBFormat::kFlagPools;
    bool hasDeps = h[11] & kqKQBFormat::kFlagDependencies, hasHandles = h[11] & kqKQBFormat::kFlagHandleNames;
    uint32_t entryBytes = h[0], entryCount = h[1], classBytes = h[2], classCount = h[3], objectBytes = h[4],
             objectCount = h[5], memoryBytes = h[6], memoryCount = h[7], kindBytes = h[8], kindCount = h[9];

    // String table (version 8 on; before, strings are in the records): each string copied
    // out of the chunk into the directory's string table.
    uint32_t st[2] = {8, 0};
    if (version >= 8 &&
        (!words(st, 2) || st[0] < 8 || st[0] - 8 > f->_sourceLeft || uint64_t(st[1]) * 4 > st[0] - 8))
        return failed("the string table does not fit the file");
    if (options.stats)
        options.stats->stringTableSize = st[0];
    {
        kqStringRefList* texts = f->_stringTable;
        // Emptied first: a null string (length 0) is not set, and must not keep the text a
        // read before this one left in the caller's file.
        if (!texts || texts->setCount(0) != kSuccess || texts->setCount(int32_t(st[1])) != kSuccess)
            return failed("no memory for the string table");
        if (!f->chunkSection(st[0] - 8))
            return failed("the string table does not fit the file");
        for (uint32_t i = 0; i < st[1]; ++i)
        {
            const uint8_t* lp = f->sectionLeft() >= 4 ? f->chunkTake(4) : nullptr;
            if (!lp)
                return failed("the string table's count does not fit its size");
            uint32_t length;
            memcpy(&length, lp, 4);
            if (r.swap)
                length = __builtin_bswap32(length);
            if (length)
            {
                const uint8_t* t = length <= f->sectionLeft() ? f->chunkTake(length) : nullptr;
                if (!t || t[length - 1] != 0)
                    return failed("string " + std::to_string(i) + " runs past the string table");
                (*texts)[int32_t(i)].set(reinterpret_cast<const char*>(t), nullptr);
            }
        }
        if (!r.skip(f->sectionLeft()))
            return failed("the string table does not fit the file");
        r.strings.reserve(st[1]);
        for (uint32_t i = 0; i < st[1]; ++i)
            r.strings.push_back((*texts)[int32_t(i)].c_str());
    }

    // Field kinds, in one read. Before version 3 they follow the memory section (only the
    // info-list place after them), and the class table needs them first: read from there.
    std::vector<uint8_t> lateKinds;
    uint32_t lateInfo = version < 3 && hasInfo ? 4 : 0;
    if (version < 3)
    {
        if (uint64_t(kindBytes) + lateInfo > f->_sourceLeft)
            return failed("the field-kind table does not fit the file");
        lateKinds.resize(kindBytes);
        if (kindBytes && !source.readAt(size - lateInfo - kindBytes, lateKinds.data(), kindBytes))
            return failed("the field-kind table cannot be read");
    }
    static const uint8_t noKinds = 0;
    const uint8_t* kindTable = version >= 3 ? table(kindBytes) : kindBytes ? lateKinds.data() : &noKinds;
    if (!kindTable || uint64_t(kindCount) * 12 > kindBytes)
        return failed("the field-kind table does not fit the file");
    {
        Cursor k{kindTable, kindBytes, 0, r.swap};
        size_t nameAt = size_t(kindCount) * 12;
        for (uint32_t i = 0; i < kindCount; ++i)
        {
            uint32_t length = 0, one = 0, zero = 0;
            k.u32(length), k.u32(one), k.u32(zero);
            const char* name = length && length <= kindBytes - nameAt ? textIn(kindTable + nameAt, length) : nullptr;
            if (!name)
                return failed("a field-kind name runs past its table");
            nameAt += length;
            r.kinds.push_back(kqFindGenericMetaField(name));
        }
    }
    // Versions 3 to 8: the alignment table, whose every alignment reads as 16.
    if (version >= 3 && version <= 8)
    {
        uint32_t a[3];
        if (!words(a, 3) || a[0] < 12 || !f->chunkSection(a[0] - 12) || !r.skip(a[0] - 12))
            return failed("the alignment table does not fit the file");
    }
    const uint8_t* classTable = table(classBytes);
    if (!classTable)
        return failed("the class table does not fit the file");
    if (!r.readClasses(classTable, classBytes, classCount))
        return failed("");

    std::string base = r.path.substr(0, r.path.find_last_of("/\\") == std::string::npos ? 0 : r.path.find_last_of("/\\"));
    ReadSections sections{words, table, failed};
    if (readExternalTable(hasExternal, r, path, base, mark, sections) != kSuccess)
        return kFailure;
    if (readDependencyTable(hasDeps, r, path, base, mark, sections) != kSuccess)
        return kFailure;
    if (hasHandles)
    {
        uint32_t x[3];
        const uint8_t* t = words(x, 3) && x[0] >= 12 ? table(x[0] - 12) : nullptr;
        uint32_t hnSize = x[0], hnCount = x[2];
        if (!t || uint64_t(hnCount) * 4 > hnSize - 12)
            return failed("the handle-name table does not fit the file");
        Cursor c{t, hnSize - 12, 0, r.swap};
        size_t nameAt = size_t(hnCount) * 4;
        for (uint32_t i = 0; i < hnCount; ++i)
        {
            uint32_t key = 0;
            c.u32(key);
            const char* name = textIn(t + nameAt, hnSize - 12 - nameAt);
            if (!name)
                return failed("the handle-name table's count does not fit its size");
            nameAt += strlen(name) + 1;
            r.hashNames.emplace(key, name);
        }
    }
    if (hasPools)
    {
        uint32_t x[2];
        const uint8_t* p = words(x, 2) && x[0] >= 8 ? table(x[0] - 8) : nullptr;
        uint32_t nameSize = x[0], poolCount = x[1];
        if (!p || poolCount > nameSize - 8)
            return failed("the memory-pool name table does not fit the file");
        size_t left = nameSize - 8;
        std::vector<uint32_t> handles(poolCount);
        for (uint32_t i = 0; i < poolCount; ++i)
        {
            const char* name = textIn(p, left);
            if (!name)
                return failed("the memory-pool name table's count does not fit its size");
            p += strlen(name) + 1, left -= strlen(name) + 1;
            r.pools.push_back(poolNamed(name));
            handles[i] = i;
        }
        if (version >= 10)
        {
            uint32_t handleSize;
            if (!words(&handleSize, 1) || handleSize != 4 + 4 * uint64_t(poolCount) ||
                (poolCount && !words(handles.data(), poolCount)))
                return failed("the memory-pool handle table does not match the name table");
        }
        for (uint32_t i = 0; i < poolCount; ++i)
            r.poolByHandle[handles[i]] = r.pools[i];
    }

    // Entry records, through the chunk, each whole in it when parsed.
    if (entryBytes > f->_sourceLeft)
        return failed("the entry section does not fit the file");
    if (uint64_t(entryCount) * 8 > entryBytes)
        return failed("the entry count does not fit the entry section");
    if (!f->chunkSection(entryBytes))
        return failed("the entry section does not fit the file");
    {
        kqMetaObject* entryBase = kqDirEntry::getClassMetaSafe();
        r.records.reserve(entryCount);
        for (uint32_t i = 0; i < entryCount; ++i)
        {
            uint32_t cls, recSize;
            const uint8_t* record = f->sectionLeft() >= 8 && f->chunkRecord()
                                        ? static_cast<const uint8_t*>(f->getObjectBufferPlace())
                                        : nullptr;
            Cursor e{record, record ? f->chunkAvailable() : 0, 0, r.swap};
            if (!record || !e.u32(cls) || !e.u32(recSize) || recSize < 8 || recSize > f->sectionLeft())
                return failed("entry record " + std::to_string(i) + " runs past the entry section");
            // Entries are the file's own bookkeeping: never read blind.
            kqMetaObject* meta = r.blind(int32_t(cls)) ? nullptr : r.getType(int32_t(cls));
            if (!meta || !meta->isOfType(entryBase) || meta->hasProperty(kqMetaObject::kAbstract))
                return failed("entry record " + std::to_string(i) + " is not of an entry class");
            // Entry records live for the read only, but a file may hold many: the Default pool.
            auto* entry = static_cast<kqDirEntry*>(kqMetaObject::createInstanceRaw(meta, kqObjectPoolById(kqPoolId::kDefault)));
            if (!entry)
                return failed("no memory for an entry");
            r.records.push_back(entry);
            if (!r.readRecord(entry, cls, record, recSize))
                return failed("");
            r.instantiate(entry);
            f->chunkTake(recSize);
        }
        if (f->sectionLeft() != 0)
            return failed("the entry section holds more than its records");
    }
    uint32_t positions = entryCount;
    if (shared)
    {
        uint32_t x[2];
        if (!words(x, 2) || x[0] != 8 + 2 * uint64_t(x[1]) || !f->chunkSection(2 * x[1]))
            return failed("the index table does not fit the file");
        positions = x[1];
        r.position.reserve(positions);
        for (uint32_t i = 0; i < positions; ++i)
        {
            const uint8_t* p = f->chunkTake(2);
            if (!p)
                return failed("the index table does not fit the file");
            uint16_t v;
            memcpy(&v, p, 2);
            if (r.swap)
                v = __builtin_bswap16(v);
            if (v == kqKQBFormat::kNotShared || v >= entryCount)
                return failed("index table position " + std::to_string(i) + " names no entry record");
            r.position.push_back(v);
        }
    }
    else
        for (uint32_t i = 0; i < positions; ++i)
            r.position.push_back(int32_t(i));
    // The info-list place: here from version 5, after the memory section before.
    uint32_t infoPlace = UINT32_MAX;
    bool infoAtEnd = hasInfo && version < 5;
    if (hasInfo && !infoAtEnd && (!words(&infoPlace, 1) || infoPlace >= positions))
        return failed("the info-list place names no entry");

    // Sections of objects and blocks: their extents are checked before any object is made.
    uint32_t kindsAtEnd = version < 3 ? kindBytes : 0;
    uint64_t rest = uint64_t(objectBytes) + memoryBytes + kindsAtEnd + (infoAtEnd ? 4 : 0);
    if (rest > f->_sourceLeft)
        return failed("the object or memory section does not fit the file");
    if (rest != f->_sourceLeft)
        return failed("the file holds bytes after its memory section");
    r.objects.assign(positions, nullptr);
    r.hasBlock.assign(positions, false);
    r.pending.assign(positions, {});
    r.blockAt.assign(positions, UINT32_MAX);
    r.objectBytes = objectBytes;
    r.memoryBytes = memoryBytes;
    // Blocks of strings in place (before version 8) are counted from their bytes before the
    // section is reached.
    r.memoryStart = size - memoryBytes - kindsAtEnd - (infoAtEnd ? 4 : 0);
    r.base = base;
    // Every entry through its slots: created (objects made; each block's place checked),
    // then resolved (what the entries name outside the file), then the objects' records
    // read in position order, then the memory section into the blocks the fields took.
    for (uint32_t p = 0; p < positions; ++p)
    {
        kqDirEntry* e = r.entryAt(int32_t(p));
        e->_index = int32_t(p);
        if (e->readCreate(f) != kSuccess)
            return failed("entry " + std::to_string(p) + " cannot be made");
        if (auto* me = dynamic_cast<kqMemoryDirEntry*>(e); me && r.placeBlock(me) != kSuccess)
            return failed("entry " + std::to_string(p) + " cannot be made");
    }
    if (r.objectsSeen != objectCount || r.blocksSeen != memoryCount || r.memoryAt != memoryBytes)
        return failed("the header's object or block counts do not match the entries");
    r.blocks.reserve(r.blocksSeen);
    for (uint32_t p = 0; p < positions; ++p)
    {
        kqDirEntry* e = r.entryAt(int32_t(p));
        e->_index = int32_t(p);
        if (e->readResolve(f) != kSuccess)
            return failed("entry " + std::to_string(p) + " cannot be resolved");
    }
    if (!f->chunkSection(objectBytes) || (objectBytes && !f->chunkRecord()))
        return r.chunkFailure("the object section cannot be read"), failed("");
    for (uint32_t p = 0; p < positions; ++p)
        if (auto* oe = dynamic_cast<kqObjectDirEntry*>(r.entryAt(int32_t(p))))
        {
            oe->_index = int32_t(p);
            if (oe->readContents(f) != kSuccess)
                return failed("object record " + std::to_string(p) + " cannot be read");
        }
    if (uint32_t(f->_bufferPlace) != objectBytes)
        return failed("the object section holds more than its records");
    if (f->readMemoryBlocks() != kSuccess)
        return failed("the memory section cannot be read");
    if (kindsAtEnd && (!f->chunkSection(kindsAtEnd) || !r.skip(kindsAtEnd)))
        return failed("the field-kind table does not fit the file");
    if (infoAtEnd && (!words(&infoPlace, 1) || infoPlace >= positions))
        return failed("the info-list place names no entry");
    // What the file put in typed lists is checked once their blocks are full (the
    // information list of older files holds the file's objects themselves).
    for (uint32_t p = 0; p < positions; ++p)
        if (kqObject* o = r.objects[p]; o && p != infoPlace && !r.external.count(o))
            r.dropMistypedItems(p, o);
    // The objects are made whole once their blocks hold what the file gave them.
    for (kqObject* o : r.toInstantiate)
        r.instantiate(o);
    r.toInstantiate.clear();
    f->releaseChunk();
    // Everything read: the directory takes the objects, names, blocks and dependencies.
    kqObject* infoList = infoPlace < positions ? r.objects[infoPlace] : nullptr;
    kqInfoList* infos = infoList && infoList->isOfType(kqInfoList::getClassMetaSafe()) ? static_cast<kqInfoList*>(infoList)
                                                                                    : nullptr;
    // The list's elements are whatever objects the file put there: seen as objects, not infos.
    kqObject* const* infoItems = infos ? static_cast<kqObject* const*>(infos->getData()) : nullptr;
    kqObject* first = infos && infos->_count > 0 && infoItems ? infoItems[0] : nullptr;
    auto* root = first && first->isOfType(kqObjectDirectoryKQBInfo::getClassMetaSafe())
                     ? static_cast<kqObjectDirectoryKQBInfo*>(first)
                     : nullptr;
    // A file may put any object in those fields: the objects are read from any list of
    // objects, the names only from a name list.
    kqObject* objectsHolder = root ? reinterpret_cast<kqObject*>(root->_objects) : nullptr;
    kqObject* namesHolder = root ? reinterpret_cast<kqObject*>(root->_names) : nullptr;
    auto* objects = objectsHolder && objectsHolder->isOfType(kqDataList::getClassMetaSafe())
                        ? static_cast<kqDataList*>(objectsHolder)
                        : nullptr;
    if (objects && (!objects->getElementType() || objects->getElementSize() != int32_t(sizeof(kqObject*))))
        objects = nullptr;
    if (objectsHolder && !objects)
        return failed("the root information object's objects are not a list of objects");
    if (namesHolder && namesHolder->getMeta() != kqNameList::getClassMetaSafe())
        return failed("the root information object's names are not a name list");
    if (objects)
    {
        kqObject* const* items = static_cast<kqObject* const*>(objects->getData());
        for (int32_t k = 0; items && k < objects->_count; ++k)
        {
            kqObject* o = items[k];
            if (!o)
                continue;
            if (root->_names && k < root->_names->_count && (*root->_names)[k]._hash != 0)
                directory->appendNamedObject(o, (*root->_names)[k]);
            else
                directory->appendObject(o, kAutoGenerateName);
        }
    }
    else if (infos && infoItems)
        for (int32_t k = 0; k < infos->_count; ++k)
            if (infoItems[k])
                directory->appendObject(infoItems[k], kAutoGenerateName);
    if (options.rootAllObjects)
        for (uint32_t p = 0; p < positions; ++p)
            if (kqObject* o = r.objects[p]; o && p != infoPlace && !r.external.count(o) &&
                                            directory->findObjectName(o)._hash == 0 &&
                                            !(root && o == root) && !(root && o == root->_objects) &&
                                            !(root && o == root->_names))
                directory->appendObject(o, kAutoGenerateName);
    // The root information object only carried the objects and names to the directory: it
    // lets go of them, so that an object of the file holding the information list (a file
    // may name any entry) makes no circle through the list of every object.
    if (root)
        root->reset();
    // The blind values take their blocks first: what no one holds goes to the directory.
    r.settleBlocks(directory);
    r.handOverBlindValues(directory);
    r.handOverHeldBlocks(directory);
    for (Block& b : r.blocks)
        if (!b.claimed && b.kind->isPlainValue())
        {
            kqMemoryRefValue m{};
            m._block = b.block;
            m._size = b.size;
            m._properties = kqObjectPoolIndex(b.pool);
            if (directory->appendMemory(m) == kSuccess)
                b.claimed = true;
        }
    // The loads this read made go to the directory, given back when it lets go of them.
    r.dependencies.handTo(directory);
    // The post-read pass: every object of the file finishes its read, from the last entry
    // to the first, as the text reader does (their own objects, not those of other files):
    // a node shared by two groups gets its parents in the same order from either format.
    for (uint32_t p = positions; p-- > 0;)
        if (kqObject* o = r.objects[p]; o && !r.external.count(o))
            o->finishRead();
    working.ok = true;
    return kSuccess;
}

} // namespace

kqResult kqKQBReadStream(kqKQBSource& source, const char* path, kqObjectDirectory* directory,
                         const kqKQBReadOptions& options, std::string& error)
{
    size_t before = directory && directory->_blindStore ? directory->_blindStore->sharedBlocks.size() : 0;
    kqResult result = readStream(source, path, directory, options, error);
    // What holds each holder of a shared block once the read is over: a holder held by more
    // when the directory goes may outlive it.
    if (result == kSuccess && directory->_blindStore)
        for (size_t i = before; i < directory->_blindStore->sharedBlocks.size(); ++i)
            for (kqKQBBlindStore::Holder& h : directory->_blindStore->sharedBlocks[i].holders)
                h.kept = h.object->getRefCount();
    return result;
}

kqResult kqKQBReadFile(const char* path, kqObjectDirectory* directory, const kqKQBReadOptions& options,
                       std::string& error)
{
    if (!path || !directory)
        return error = "no file name or directory", kFailure;
    kqFile file;
    if (file.open(path, kqFile::kModeRead) != kSuccess)
        return error = "cannot be opened", kFailure;
    int64_t size = file.getSize();
    // Sizes and positions in the file are 32-bit: a larger file is refused before it is read.
    if (size > 0x7fffffff)
        return file.close(), error = "larger than 2 GiB", kFailure;
    if (size < 0)
        return file.close(), error = "its size cannot be read", kFailure;
    kqKQBFileSource source(&file, uint64_t(size));
    kqResult result = kqKQBReadStream(source, path, directory, options, error);
    file.close();
    return result;
}

} // namespace Vyx::Core
