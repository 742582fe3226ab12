#pragma once
// The binary object file (.kqb): an object directory's objects, their memory blocks, the
// strings and a description of every class and field kind they use, in the writer's byte
// order. Classes are matched by name and fields by position, so a program whose classes
// gained fields still reads older files. See docs/formats/kqb.md.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"

namespace Vyx::Core
{

struct kqKQBFormat
{
    static constexpr uint32_t kMagic = 0xFADA;
    static constexpr uint32_t kVersion = 10;
    static constexpr uint32_t kHeaderSize = 48;
    static constexpr uint32_t kFlagInfo = 0x80000000u;
    static constexpr uint32_t kFlagExternal = 0x40000000u;
    static constexpr uint32_t kFlagShared = 0x20000000u;
    static constexpr uint32_t kFlagPools = 0x10000000u;
    static constexpr uint32_t kFlagDependencies = 0x08000000u;
    static constexpr uint32_t kFlagHandleNames = 0x04000000u;
    // An index-table value: the position's entry is not among the shared records.
    static constexpr uint16_t kNotShared = 0xFFFF;
};

struct kqKQBWriteOptions
{
    // Numbers big-endian (most significant byte first); else little-endian.
    bool bigEndian = false;
    // Alike entry records are written once and placed by the index table.
    bool shareEntries = true;
    // The memory-pool tables are written (flag bit 28).
    bool poolTables = true;
    // More distinct entry records than this are written unshared (the index table holds
    // 16-bit record numbers); lower only to test that path.
    uint32_t maxSharedRecords = 0xFFFF;
    // Set to the number of entry positions written (shared records counted per position).
    uint32_t* positionsWritten = nullptr;
    // The path the file is written as: a dependency in its folder is named relative to it,
    // as readers take dependency paths from the file's folder.
    const char* path = nullptr;
    // Resolvers of this file, asked before the global ones to name an object outside it.
    kqReferenceResolverSet* resolvers = nullptr;
    // Directories of the same set of files, listed in the file's external table: an object
    // one of them holds is written as an information object's key (an info entry) when an
    // information object of that directory names it, else as the position of its entry
    // there (an indexed entry).
    std::vector<kqDirectory*> externalDirectories;
    // Info and indexed entries the caller made (kqDirectory::addExternalIndexedEntry ...):
    // the object each refers to is written as that entry. Their directory indexes count in
    // externalDirectories.
    std::vector<kqDirEntry*> externalEntries;
};

// A class of a file that this program lacks, described for the objects read blind: its
// name, its parent (another such class, or the nearest class of this program) and the
// values it stores after its parent's.
struct kqKQBBlindClass
{
    struct Field
    {
        kqMetaField* kind; // a shared generic field
        uint32_t size;     // bytes of the value in records
    };
    std::string name;
    std::shared_ptr<const kqKQBBlindClass> parent; // null: the parent is `known`
    kqMetaObject* known = nullptr;                 // the nearest class of this program
    std::vector<Field> own;
    // Every field the chain adds to `known`, the outermost parent's first.
    void fields(std::vector<Field>& out) const
    {
        if (parent)
            parent->fields(out);
        out.insert(out.end(), own.begin(), own.end());
    }
};

// One object read blind: it is an instance of its class's nearest known ancestor and these
// are the values it stores beyond that ancestor, one per field of kqKQBBlindClass::fields,
// each kept so that writing the object again stores it unchanged: plain values in this
// machine's byte order, strings as text, object references as objects (one reference
// each), memory references and vectors as the blocks they name (read like a field's, owned
// by the store), handles as their name hashes with the names, raw addresses as the names of
// the entries they named, compounds as in-memory values of their kind.
struct kqKQBBlindObject
{
    struct Block
    {
        void* block = nullptr; // null: no block (or, with onlyPool, a reference naming a pool)
        uint32_t bytes = 0;
        int32_t alignment = 0;
        kqMetaField* kind = nullptr;
        kqMemoryPool* pool = nullptr;
        kqMemoryPool* onlyPool = nullptr;
        bool shared = false; // also named elsewhere: the store's shared list frees it
    };
    struct Value
    {
        std::vector<uint8_t> bytes;
        std::vector<std::string> texts;
        std::vector<bool> nulls;
        std::vector<kqObject*> objects;
        std::vector<Block> blocks; // memory references: one per element; a vector: one
        uint32_t count = 0;        // a vector's element count
        std::vector<uint8_t> memory; // compounds: the values in memory, element by element
    };
    std::shared_ptr<const kqKQBBlindClass> cls;
    std::vector<Value> values;
};

// A directory's objects read blind, each held once by the store.
struct kqKQBBlindStore
{
    std::unordered_map<kqObject*, kqKQBBlindObject> objects;
    // Blocks the read made for elements of other blocks (a memory reference held in a block
    // names no element kind): the kind and size their entries gave, so that writing them
    // again byte-reverses them as the file did and writes references as entries.
    struct BlockKind
    {
        kqMetaField* kind;
        uint32_t bytes;
    };
    std::unordered_map<const void*, BlockKind> blockKinds;
    // Blocks of references, strings or compounds that only elements of other blocks hold
    // (elements own nothing they were given): freed by kind with the directory.
    std::vector<kqKQBBlindObject::Block> heldBlocks;
    // A block of one memory entry that more than one reference names (fields, elements of
    // other blocks, blind values): one block for all of them, owned here. Each field holder
    // is kept (one reference) so that none lets go of the block's elements before the
    // directory; when the directory goes, a holder that may outlive it takes the block (the
    // first) or a copy of its own (the others), a holder that goes with it is emptied first.
    struct Holder
    {
        kqObject* object;
        size_t value;       // offset of its memory reference in the object
        size_t count;       // a vector: offset of its count; SIZE_MAX for a memory reference
        uint32_t kept = 0;  // references on it once read (the store's among them): more means
                            // someone else holds it
    };
    struct SharedBlock
    {
        kqKQBBlindObject::Block block;
        std::vector<Holder> holders;
        // Its elements that name other blocks of the file: offset of the element, block named.
        std::vector<std::pair<uint32_t, const void*>> names;
    };
    std::vector<SharedBlock> sharedBlocks;
    const kqKQBBlindObject* find(kqObject* object) const
    {
        auto it = objects.find(object);
        return it == objects.end() ? nullptr : &it->second;
    }
    ~kqKQBBlindStore();
};

// Where a read takes the file's bytes from, front to back (the reader never seeks).
class kqKQBSource
{
public:
    virtual ~kqKQBSource() = default;
    // Up to n bytes at the current place; fewer only at the end of the file or on an error.
    virtual size_t read(void* into, size_t n) = 0;
    // The file's size in bytes: sections that claim more than is left are refused unread.
    virtual uint64_t size() const = 0;
    // n bytes at offset (from where reading began) again, the current place unchanged;
    // false when this source cannot go back.
    virtual bool readAt(uint64_t, void*, size_t) { return false; }
};

// A file open for reading, from its current place.
class kqKQBFileSource : public kqKQBSource
{
public:
    kqKQBFileSource(kqFile* file, uint64_t size) : _file(file), _size(size), _start(file->tell()) {}
    size_t read(void* into, size_t n) override
    {
        size_t got = 0;
        while (got < n)
        {
            int64_t k = _file->read(static_cast<uint8_t*>(into) + got, int64_t(n - got));
            if (k <= 0)
                break;
            got += size_t(k);
        }
        _at += got;
        return got;
    }
    uint64_t size() const override { return _size; }
    bool readAt(uint64_t offset, void* into, size_t n) override
    {
        if (_start < 0 || offset + n > _size || _file->seek(_start + int64_t(offset), kqFile::kSeekSet) != kSuccess)
            return false;
        uint64_t at = _at;
        size_t got = read(into, n);
        _at = at;
        return _file->seek(_start + int64_t(_at), kqFile::kSeekSet) == kSuccess && got == n;
    }

private:
    kqFile* _file;
    uint64_t _size;
    int64_t _start;
    uint64_t _at = 0;
};

// What a read did with its chunk, for callers that watch its memory and reads.
struct kqKQBReadStats
{
    uint32_t chunkBytes = 0; // the largest chunk it held
    uint32_t reads = 0;      // reads from the source
    uint32_t header[12] = {};  // the header words as read (in this machine's order)
    uint32_t stringTableSize = 0;
    bool otherOrder = false;
};

class kqKQBFile;

struct kqKQBReadOptions
{
    // Bytes of the chunk sections are read through (-1: 1,048,576). A record, table or
    // element larger than the chunk grows it for that read.
    int32_t chunkSize = -1;
    kqKQBReadStats* stats = nullptr;
    // Objects of classes this program lacks are read as their nearest known ancestor
    // instead of failing the read.
    bool blindObjects = false;
    // At most this many unknown classes, with this many stored fields in all, per file.
    uint32_t maxBlindClasses = 256;
    uint32_t maxBlindFields = 4096;
    // Objects read go to this pool (null: the pool the file names, else Default).
    kqMemoryPool* pool = nullptr;
    // Every object read is also appended to the directory, not only the named ones.
    bool rootAllObjects = false;
    // Resolvers of this file, asked before the global ones for objects named outside it.
    kqReferenceResolverSet* resolvers = nullptr;
    // The binary file whose chunk, string table and slots the read works through (its
    // readFile passes itself); null: a working file of the read's own.
    kqKQBFile* file = nullptr;
};

// The whole file in memory; error names the first failure. Nothing of the directory changes.
kqResult kqKQBBuildFile(kqObjectDirectory* directory, const kqKQBWriteOptions& options,
                        std::vector<uint8_t>& bytes, std::string& error);
// Builds the file and writes it beside path first, renamed over path once it is whole.
kqResult kqKQBWriteFile(kqObjectDirectory* directory, const char* path, const kqKQBWriteOptions& options,
                        std::string& error);
// Reads a whole file held in memory into the directory. On failure everything made so far
// is released, the directory is left as it was and error names the problem.
kqResult kqKQBReadBytes(const uint8_t* bytes, size_t size, const char* path, kqObjectDirectory* directory,
                        const kqKQBReadOptions& options, std::string& error);
kqResult kqKQBReadFile(const char* path, kqObjectDirectory* directory, const kqKQBReadOptions& options,
                       std::string& error);
// The same from any source of the file's bytes, read front to back through the chunk.
kqResult kqKQBReadStream(kqKQBSource& source, const char* path, kqObjectDirectory* directory,
                         const kqKQBReadOptions& options, std::string& error);
// The binary files this thread is reading, innermost last: a file named again while it is
// read (by itself or through the files it names) is refused.
bool kqKQBIsBeingRead(const char* path);
// Files reading the files they name may nest this deep, no deeper (the call stack is finite).
constexpr size_t kKQBMaxNestedReads = 32;
size_t kqKQBNestedReads();
struct kqKQBReadScope
{
    explicit kqKQBReadScope(const char* path);
    ~kqKQBReadScope();
    kqKQBReadScope(const kqKQBReadScope&) = delete;
    kqKQBReadScope& operator=(const kqKQBReadScope&) = delete;
    bool _pushed;
};
// Byte-reverses a plain value kept for an object read blind, each element by its stored size.
void kqKQBSwapStoredValue(kqMetaField* kind, uint8_t* bytes, uint32_t size);
// "Core/@blindObjects" of the object files' configuration (false without one).
bool kqKQBBlindObjects();
// Whether a file may make objects of the class: the reader refuses the others (services,
// pools, queues, the lists of address pairs), so the writer refuses to write them.
bool kqKQBMayMakeClass(kqMetaObject* meta);
// True when the 48-byte header names the format (in this machine's byte order or the other).
bool kqKQBIsHeader(const void* bytes, size_t count, bool* otherOrder);

// The engine behind the entries' read and write slots while a binary file is read or
// written (kqKQBReadBytes, kqKQBBuildFile): each entry kind's slot calls it through the
// file it is given. The entry's _index is the position the slot works on.
class kqKQBEntryCodec
{
public:
    virtual ~kqKQBEntryCodec() = default;
    virtual kqResult createObject(kqObjectDirEntry*) { return kFailure; }
    virtual kqResult readObject(kqObjectDirEntry*) { return kFailure; }
    virtual kqResult locateBlock(kqMemoryDirEntry*) { return kFailure; }
    virtual kqResult resolveOutside(kqDirEntry*) { return kFailure; }
    virtual void recordClass(kqObjectDirEntry*) {}
    virtual kqResult countObject(kqObjectDirEntry*) { return kFailure; }
    virtual kqResult countBlock(kqMemoryDirEntry*) { return kFailure; }
    virtual kqResult writeObject(kqObjectDirEntry*) { return kFailure; }
    virtual kqResult writeBlock(kqMemoryDirEntry*) { return kFailure; }
    // Reading: the memory section, every entry's readData in position order.
    virtual kqResult readBlocks() { return kFailure; }
};

// A binary object file as a directory: readFile fills the directory (its object directory
// gets the objects, the entries name them), writeFile writes the directory's objects. The
// working fields mirror the file's sections. Reading goes through one chunk (_chunk, its
// capacity _chunkSize): a section is refilled into it as its records are taken, so a read
// holds no more of the file than the chunk, whatever the file's size.
class kqKQBFile : public kqDirectory
{
    KQ_DECLARE_CLASS(kqKQBFile, kqDirectory)
public:
    void userDeallocateFields() override;

    // Writing: the place in the object section. Reading: the current record in the chunk;
    // setting the place past a record makes the next one whole in the chunk.
    virtual void setObjectBufferPlace(void* place);
    virtual void* getObjectBufferPlace() const;
    // The number of entry positions written, 0 on failure (nothing left at path then).
    virtual int32_t writeFile(const char* path);
    // The number of entries read, -1 on failure (the directory then as it was).
    virtual int32_t readFile(const char* path);
    virtual kqResult readFilePostProcess();
    virtual kqResult readFilePostProcessAll();
    virtual kqResult writeFilePostProcess();
    // The memory section, block by block in position order, into the blocks the fields took.
    virtual kqResult readMemoryBlocks();
    virtual int32_t writeMemoryBlocks() { return 1; }

    const char* getLastError() const { return _error; }
    // "Core/@blindObjects" as read when the class registered.
    static bool blindObjects() { return _blindObjects; }

    int32_t _magicCookie;
    int32_t _magicVersion;
    kqFile* _file;
    kqFile::Mode _fileMode;
    int32_t _majorVersion;
    int32_t _minorVersion;
    bool _hasTemplates;
    int32_t _entryCount;
    int32_t _indexBufferSize;
    kqMemoryRefValue _indexBuffer;
    int32_t _stringBufferSize;
    kqMemoryRefValue _stringBuffer;
    int32_t _entryBufferSize;
    int32_t _metaObjectCount;
    int32_t _metaObjectBufferSize;
    int32_t _metaFieldCount;
    int32_t _metaFieldBufferSize;
    int32_t _objectCount;
    int32_t _objectBufferSize;
    int32_t _memoryRefCount;
    int32_t _memoryRefBufferSize;
    void* _userLoadFunction;
    int32_t _forceChunkSize;
    bool _endianSwap;
    kqMemoryRefValue _metaObjectBuffer;
    kqMemoryRefValue _dirBuf;
    kqMemoryRefValue _objBuf;
    kqMemoryRefValue _mfBuf;
    kqMetaFieldList* _metaFieldListInFile;
    kqMetaObjectList* _metaObjectListInFile;
    int32_t _autoOpened;
    kqMemoryRefValue _basePath;
    kqMetaField* imf;
    kqMetaField* smf;
    bool _hasInfo;
    bool _hasExternal;
    bool _hasDependencies;
    kqMemoryRefValue _dependencyBuffer;
    int32_t _dependencyBufferSize;
    bool _hasHandleNames;
    kqMemoryRefValue _handleNameBuffer;
    int32_t _handleNameBufferSize;
    bool _sharedEntries;
    int32_t _infoListPlace;
    kqMemoryRefValue _externalDirectoryBuffer;
    int32_t _externalDirectoryBufferSize;
    kqStringRef _previousResourceFilePath;
    kqMemoryRefValue _alignmentBuffer;
    int32_t _alignmentBufferSize;
    kqIntList* _alignmentListInFile;
    int32_t _alignmentCount;
    void* _objectBufferPlace;
    int32_t _memoryBufferPlace;
    int32_t _chunkSize;
    kqMemoryRefValue _chunk;
    int32_t _chunkPlace;
    int32_t _bufferPlace;
    int32_t _bufferSize;
    int32_t _memoryBytesCopied;
    int32_t _bytesRemainingInChunk;
    bool _hasCriticalFailure;
    bool _autoReadFilePostProcessState;
    bool _autoWriteFilePostProcessState;
    bool _readFilePostProcessedState;
    kqObjectList* _entryPool;
    bool _hasMemoryPoolNames;
    int32_t _memoryPoolNameBufferSize;
    kqMemoryRefValue _memoryPoolNameBuffer;
    int32_t _memoryPoolHandleBufferSize;
    kqMemoryRefValue _memoryPoolHandleBuffer;
    kqIntIntHashTable* _memoryPoolHandleMap;
    // The objects of the last read were finished by the read itself (not reflected): the
    // post-read pass must not finish them again.
    bool _entriesFinishedByRead = false;

    static void readSettings();

    // The chunk (reading). A section is begun with its size; taking bytes refills the chunk
    // from the source as needed, never past the section. Each fails (and sets
    // _chunkFailed) when the source ends early or memory runs out.
    bool chunkRoom(uint32_t n);
    bool chunkSection(uint32_t bytes);
    bool chunkEnsure(uint32_t n);
    const uint8_t* chunkTake(uint32_t n);
    // The next record of the section whole in the chunk (its size word peeked).
    bool chunkRecord();
    uint32_t chunkAvailable() const { return _chunkFill - uint32_t(_chunkPlace); }
    uint32_t sectionLeft() const { return uint32_t(_bufferSize) - uint32_t(_bufferPlace); }
    void releaseChunk();
    // Not fields: the source of a read, the chunk's filled bytes, and what went wrong.
    kqKQBSource* _source = nullptr;
    uint64_t _sourceLeft = 0;
    uint32_t _chunkFill = 0;
    bool _chunkFailed = false;
    const char* _chunkError = nullptr;
    kqKQBReadStats* _chunkStats = nullptr;

private:
    static bool _blindObjects;
    void fail(const char* path, const std::string& what);
    char _error[256]; // not a field: the last failure, for callers and tools

public:
    // Not a field: the codec the entries' slots call while it reads or writes this file.
    kqKQBEntryCodec* _entryCodec = nullptr;
};

class kqKQBObjectLoader : public kqObjectLoader
{
    KQ_DECLARE_CLASS(kqKQBObjectLoader, kqObjectLoader)
public:
    kqResult read(kqObjectDirectory* directory, const char* fileName, kqBlockingType blocking,
                  const kqObjectFileOptions* options) override;
    const char* getExtension() const override { return "kqb"; }
    const char* getFormatName() const override { return "Quorin Binary"; }
    bool testFileMemory(const void* bytes, uint32_t count) const override;
    uint32_t getTestFileMemorySize() const override { return 44; }
};

class kqKQBObjectSaver : public kqObjectSaver
{
    KQ_DECLARE_CLASS(kqKQBObjectSaver, kqObjectSaver)
public:
    // Written in this machine's byte order unless kqKQBObjectSaver::_bigEndian asks otherwise.
    kqResult write(kqObjectDirectory* directory, const char* fileName, int targetPlatform,
                   const kqObjectFileOptions* options) override;
    const char* getExtension() const override { return "kqb"; }
    const char* getFormatName() const override { return "Quorin Binary"; }

    // The byte order the saver writes (the tool's --big-endian).
    static bool _bigEndian;
};

} // namespace Vyx::Core
