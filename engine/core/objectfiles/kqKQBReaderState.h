#pragma once
// The working state of one binary object file read, shared by the reader's files: the
// file's classes and blocks as read, and the reader the entries' slots call.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/objectfiles/kqKQBFieldSizes.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQBInfo.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Core::kqKQBRead
{

// Blocks read from a file and the values objects read blind keep (kqKQBBlindStore.cpp).
void releaseReadElements(void* block, uint32_t first, uint32_t n, kqMetaField* kind);
void freeReadBlock(void* block, uint32_t size, kqMetaField* kind, kqMemoryPool* pool);
void destructKeptCompounds(kqKQBBlindObject& kept);

// The files this thread is reading, outermost first: a dependency naming one of them would
// read it again inside its own read. Every read from the one named to the innermost is
// marked, so each of them fails, not only the one that noticed.
struct ReadingFile
{
    std::string path;
    bool cycle = false;
};
inline thread_local std::vector<ReadingFile> tReading;

inline std::string registryPathOf(const char* path)
{
    kqStringRef full = kqObjectStreamManager::getRegistryPath(path);
    return full.isNull() ? std::string(path) : std::string(full.c_str());
}

struct ReadingMark
{
    size_t at;
    explicit ReadingMark(const char* path)
        : at(tReading.size())
    {
        tReading.push_back({path ? registryPathOf(path) : std::string()});
    }
    ~ReadingMark() { tReading.resize(at); }
    bool inCycle() const { return tReading[at].cycle; }
    // True when the path is being read on this thread (those reads are marked).
    static bool markCycle(const std::string& path)
    {
        for (size_t i = 0; i < tReading.size(); ++i)
            if (!tReading[i].path.empty() && tReading[i].path == path)
            {
                for (size_t j = i; j < tReading.size(); ++j)
                    tReading[j].cycle = true;
                return true;
            }
        return false;
    }
};

struct Cursor
{
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    bool swap = false;
    bool has(size_t k) const { return k <= n - at; }
    bool u32(uint32_t& v)
    {
        if (!has(4))
            return false;
        memcpy(&v, p + at, 4);
        at += 4;
        if (swap)
            v = __builtin_bswap32(v);
        return true;
    }
    bool u16(uint16_t& v)
    {
        if (!has(2))
            return false;
        memcpy(&v, p + at, 2);
        at += 2;
        if (swap)
            v = __builtin_bswap16(v);
        return true;
    }
    const uint8_t* take(size_t k)
    {
        if (!has(k))
            return nullptr;
        const uint8_t* r = p + at;
        at += k;
        return r;
    }
};

// A zero-terminated text inside [p, p + n); null when it runs past.
inline const char* textIn(const uint8_t* p, size_t n)
{
    return p && memchr(p, 0, n) ? reinterpret_cast<const char*>(p) : nullptr;
}

inline bool storedField(kqMetaField* f)
{
    return !f->getStatic() && f->isPersistent();
}

// The shared generic field of the field's own kind (its class), null when it has none.
inline kqMetaField* kindOf(kqMetaField* field)
{
    return field ? field->getGenericMetaField() : nullptr;
}

// Kinds whose values are addresses of the running program: never taken from a file (as in
// .kqx files), so a file never points a field at memory of its choosing.
inline bool unsafeKind(kqMetaField* f)
{
    return dynamic_cast<kqRawRefMetaField*>(f) || dynamic_cast<kqVirtualCFuncMetaField*>(f);
}

bool uncheckedContainer(kqMetaObject* meta);
bool containerFits(kqObject* object);

struct FileClass
{
    kqMetaObject* meta = nullptr; // null: not in this program (blind)
    // What records of the class are read as: the class, or for a blind one its nearest
    // known ancestor (an object's class comes from its virtual table, so an object of a
    // class made up here would be released as that ancestor).
    kqMetaObject* readAs = nullptr;
    int32_t ancestor = -1;           // blind: the file's record of that ancestor
    std::vector<int32_t> targetOf;   // running persistent number of each stored value, or -1
    int32_t parent = -1;
    uint32_t stored = 0;                // F
    std::vector<uint16_t> ordinals;     // running persistent numbers of the values kept
    std::vector<uint32_t> partBytes;    // each stored value's bytes in a record
    std::vector<bool> inlineText;       // files before version 8: value k's strings are in place
    std::vector<bool> keep;             // whether value k is read into the running field
    uint32_t recordBytes = 8;
    bool variable = false; // a value's size is in each record (strings in place)
    // Memory and vector fields of the running class, with the element kind each takes.
    struct BlockField
    {
        kqMetaField* field;
        bool vector;
        kqMetaField* expected;
    };
    std::vector<BlockField> blockFields;
    bool mayMake = false;
    // Each stored value's kind as the file gives it, and its bytes in records.
    std::vector<kqMetaField*> storedKind;
    std::vector<uint32_t> storedSize;
    // Blind: the class's description, and the first value beyond its known ancestor's.
    std::shared_ptr<kqKQBBlindClass> blind;
    uint32_t blindFrom = 0;
};

// The one block of a memory entry, and what names it.
struct Block
{
    void* block;
    uint32_t size;
    kqMetaField* kind;
    kqMemoryPool* pool;
    bool claimed;
    uint32_t alignment = 16;
    // Object fields naming it: the first kept in place (most blocks have one), the others after.
    kqKQBBlindStore::Holder first{};
    uint32_t holderCount = 0;
    std::vector<kqKQBBlindStore::Holder> more;
    uint32_t elementRefs = 0;                     // elements of blocks naming it
    uint32_t blindRefs = 0;                       // blind values naming it
    // Its elements naming other blocks (offset of the element, block named): its holders are
    // the directory's to know, so that a block kept beyond the directory names none it freed.
    std::vector<std::pair<uint32_t, const void*>> names;
    // Named by a single field and nothing else: that field owns it, as any block it made.
    bool ownedByItsField() const { return holderCount == 1 && !elementRefs && !blindRefs && names.empty(); }
    void addHolder(const kqKQBBlindStore::Holder& h)
    {
        if (holderCount++ == 0)
            first = h;
        else
            more.push_back(h);
    }
    // Named by fields or blind values more than once, or by them and by elements: the
    // directory's shared blocks own it.
    bool shared() const
    {
        return !ownedByItsField() && (holderCount || blindRefs) && !(!holderCount && blindRefs == 1 && !elementRefs);
    }
    bool sharedOut = false; // handed to the directory's shared blocks
    static Block of(void* block, uint32_t size, kqMetaField* kind, kqMemoryPool* pool, bool claimed, uint32_t alignment)
    {
        Block b{block, size, kind, pool, claimed, alignment, {}, 0, {}, 0, 0, {}, false};
        return b;
    }
};

struct Reader : kqObjectReaderContext, kqKQBEntryCodec
{
    std::string error;
    std::string path;
    bool swap = false;
    uint32_t version = kqKQBFormat::kVersion;
    // The class table gives the 32-bit writer's field sizes (else the records' value sizes,
    // as this program wrote them before).
    bool tableSizes = true;
    const kqKQBReadOptions* options = nullptr;
    std::vector<const char*> strings;
    std::vector<kqMetaField*> kinds;
    std::vector<FileClass> classes;
    std::unordered_map<uint32_t, std::string> hashNames;
    std::vector<kqMemoryPool*> pools;
    std::unordered_map<uint32_t, kqMemoryPool*> poolByHandle;
    std::vector<kqDirEntry*> records;  // entry records, one reference each
    std::vector<int32_t> position;     // record of each entry position
    std::vector<kqObject*> objects;    // object of each position (one reference each), or null
    std::vector<bool> hasBlock;                 // the position's block is in the memory section
    std::vector<std::vector<size_t>> pending;   // the block of each position, filled in order
    std::vector<uint32_t> blockAt;              // the one block made for each position (or none)
    bool memoryStage = false;                   // the memory section is being read
    uint32_t memoryPosition = 0;                // the position whose block it is at
    uint32_t filling = UINT32_MAX;              // the position whose elements are being read
    uint32_t fillingAt = 0;                     // offset of the element being read in it
    std::unordered_map<uint32_t, uint32_t> blockOffset; // each position's block in the section
    uint64_t memoryStart = 0;                   // where the memory section starts in the source
    std::vector<uint32_t> toReread;             // earlier blocks first named by a later one
    std::vector<std::pair<uint32_t, uint32_t>> namings; // block -> block its element names
    uint32_t remade = 0;                        // blocks read again, and their bytes
    uint64_t rereadBytes = 0;
    uint64_t given = 0;                         // blocks given out to the values being read
    std::vector<kqObject*> toInstantiate;       // objects read, made whole once their blocks are
    std::vector<Block> blocks;
    std::unordered_map<const void*, size_t> blockIndex;
    kqReadDependencies dependencies;
    std::vector<uint8_t> compact;

    std::unordered_set<kqObject*> instantiated;
    // Unknown classes the file asked to read blind, and their stored fields in all.
    uint32_t blindClasses = 0;
    uint64_t blindFields = 0;
    std::unordered_set<kqObject*> external; // objects of other files the entries name
    // The file's external directories (null: did not load) and the loads to undo.
    std::vector<kqDirectory*> externals;
    std::vector<std::string> externalLoads;
    // What the objects read blind keep; held (and handed to the directory) once all is read.
    std::unique_ptr<kqKQBBlindStore> blindStore;

    // A raw object that never finished reading is counted as an instance once, so its
    // release leaves its class's count as it was.
    void release(kqObject* o);
    // A vector releases the references up to its count only: those a file put in the slots
    // past it are dropped here, or nothing would ever release them.
    void dropReferencesPastCount(kqObject* o);

    // A block more values than one name: its elements are the directory's to let go of.
    bool sharedBlock(const void* block) const
    {
        auto found = blockIndex.find(block);
        return found != blockIndex.end() && !blocks[found->second].ownedByItsField();
    }

    void instantiate(kqObject* o);

    ~Reader() override;

    bool fail(const std::string& what)
    {
        if (error.empty())
            error = what;
        return false;
    }

    // A block no field took: its elements let go of what they hold, then it is freed.
    static void dropBlock(Block& b);

    kqDirEntry* entryAt(int32_t p) const
    {
        return p >= 0 && size_t(p) < position.size() ? records[size_t(position[size_t(p)])] : nullptr;
    }

    kqObject* getObject(int32_t p) override
    {
        return p >= 0 && size_t(p) < objects.size() ? objects[size_t(p)] : nullptr;
    }
    bool getMemory(int32_t p, kqMemoryEntry* out) override;
    // The element being read names block p.
    void named(uint32_t p, const void* block);
    // A block whose place in the memory section had been passed: its stored bytes again.
    bool fillAgain(uint32_t p);
    bool storedBytes(uint32_t p, std::vector<uint8_t>& out);
    bool fillInPlace(const std::vector<uint8_t>& stored, kqMetaField* k, const std::vector<void*>& into,
                     uint32_t count);
    // Earlier blocks named while the last block was read, each after the one naming it.
    bool rereadNamed();
    // Blocks whose elements name each other in a circle (or a block itself) are refused.
    bool noCircles();
    // Items of a typed object list (the object at position p) not of its element class.
    void dropMistypedItems(uint32_t p, kqObject* object);
    const char* getString(int32_t p) override
    {
        return p >= 0 && size_t(p) < strings.size() ? strings[size_t(p)] : nullptr;
    }
    // Files before version 8 have no string table: their strings are in the records.
    bool stringsStoredInPlace() override { return version < 8; }
    kqMemoryPool* getMemoryPool(int32_t p) override
    {
        return p >= 0 && size_t(p) < pools.size() ? pools[size_t(p)] : nullptr;
    }
    const char* getNameForHash(uint32_t hash) override
    {
        auto it = hashNames.find(hash);
        return it == hashNames.end() ? nullptr : it->second.c_str();
    }
    kqMetaObject* getType(int32_t i) override
    {
        return i >= 0 && size_t(i) < classes.size() ? classes[size_t(i)].readAs : nullptr;
    }
    bool blind(int32_t i) const { return i >= 0 && size_t(i) < classes.size() && !classes[size_t(i)].meta; }
    const uint16_t* getFieldOrdinals(int32_t i, uint32_t* count) override;

    // The blocks the object's memory and vector fields name: each field is one of its block's
    // holders (who owns it is settled once everything is read). A block whose element kind
    // is not the field's is taken back (the field left empty): its bytes are made for the
    // kind its entry gives, one block for every value naming it.
    bool claimBlocks(kqObject* object, const FileClass& c);

    // One record of the class (already checked to lie in the section) into the object.
    bool readRecord(kqObject* object, uint32_t classIndex, const uint8_t* record, uint32_t size);

    // The slots' file, the sections they read and their cursors.
    kqKQBFile* file = nullptr;
    const char* filePath = nullptr;
    std::string base; // the file's folder
    uint32_t objectBytes = 0, memoryBytes = 0, memoryAt = 0;
    uint32_t objectsSeen = 0, blocksSeen = 0;

    kqResult failure(const std::string& what)
    {
        fail(what);
        return kFailure;
    }

    // readCreate of an object entry: the object, made raw in its pool.
    kqResult createObject(kqObjectDirEntry* oe) override;

    // Where each position's block lies in the memory section, checked before any is read.
    kqResult placeBlock(kqMemoryDirEntry* me);

    kqResult chunkFailure(const std::string& where)
    {
        return failure(where + (file->_chunkError ? std::string(": ") + file->_chunkError : std::string()));
    }

    // n bytes of the section passed over, a chunk at a time.
    bool skip(uint32_t n);

    // readData of a memory entry: its block's bytes, from the chunk into every block the
    // fields took for this position (converted element by element unless plain).
    kqResult locateBlock(kqMemoryDirEntry* me) override;

    // The memory section, after the objects: each position's block in position order.
    kqResult readBlocks() override;

    // readContents of an object entry: the next record of the object section, whole in
    // the chunk at the file's object-buffer place.
    kqResult readObject(kqObjectDirEntry* oe) override;

    // readResolve of the external entry kinds: the object each names outside the file.
    kqResult resolveOutside(kqDirEntry* e) override;

    // An object named outside the file (namespace, name), with one reference: a dependency
    // of that name, the file's resolvers, the global ones, then the handle manager.
    kqObject* resolveOutside(const char* ns, const char* name);

    // The object an info or indexed entry names in an external directory, with one
    // reference; null with the problem otherwise.
    kqObject* resolveInExternal(kqDirEntry* e, std::string& problem);

    // The values of a blind object beyond its known ancestor's, for the writer to give back.
    // Objects are not held yet: the store takes its references once the read has succeeded.
    void keepBlindValues(kqObject* object, const FileClass& c, const uint8_t* record);

    // A block a blind value names, taken as a field of its kind would take it (filled by the
    // memory section); the store owns it only once the read has succeeded.
    kqKQBBlindObject::Block keepBlock(int32_t p);

    // Once everything is read, who owns each block: a block one field alone names is that
    // field's (as a block it made); one that several values name goes to the directory's
    // shared blocks, each field holder kept until the directory goes.
    void settleBlocks(kqObjectDirectory* directory);
    void dropUncountedReferences(const Block& b, const kqMemoryRefValue* v, kqObjectDirectory* directory,
                                 std::unordered_set<kqObject*>& held);

    // Once everything is read: the store holds its objects and goes to the directory.
    void handOverBlindValues(kqObjectDirectory* directory);

    // After the blind values: what no field took and the directory's memory list cannot free
    // by kind (references, strings, compounds) is held by elements of other blocks, which
    // own nothing they were given; the directory frees it by kind.
    void handOverHeldBlocks(kqObjectDirectory* directory);

    // Which size the table gives its fields: the kinds whose two sizes differ tell (a memory
    // reference 8 or 4, a vector 12 or 8, a handle 4 or 8); a table telling both is refused.
    // A table none of whose fields tells reads alike either way. What does not fit the
    // table is left to readClasses to refuse.
    bool chooseSizes(const uint8_t* table, uint32_t size, uint32_t count);

    bool readClasses(const uint8_t* table, uint32_t size, uint32_t count);
};

// The section readers of one read (kqKQBReader.cpp), for the tables read elsewhere.
struct ReadSections
{
    std::function<bool(uint32_t*, uint32_t)> words;
    std::function<const uint8_t*(uint32_t)> table;
    std::function<kqResult(const std::string&)> failed;
};
// The external directory and dependency tables (kqKQBReadDependencies.cpp): each fails
// through sections.failed.
kqResult readExternalTable(bool hasExternal, Reader& r, const char* path, const std::string& base, ReadingMark& mark,
                           const ReadSections& sections);
kqResult readDependencyTable(bool hasDeps, Reader& r, const char* path, const std::string& base, ReadingMark& mark,
                             const ReadSections& sections);
bool blindDependencies();

} // namespace Vyx::Core::kqKQBRead
