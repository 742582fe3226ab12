#pragma once
// Writing the platform object file (.kqz): every object reachable from a directory's
// object list and every block they hold is laid out once in the section of its pool, each
// pointer slot replaced by an encoded pointer or an index and its location listed. See
// docs/formats/kqz.md.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"

namespace Vyx::Core
{

class kqReferenceResolverSet;

struct kqKQZSaveOptions
{
    // A pool's section is closed and a new one of the same name started before it grows
    // past this size (at most 0xFFFFFF: encoded pointers reach 16 MB).
    uint32_t maxAllocation = 0xFFFFFF;
    // With "Core/@saveKqzMeta" also true, a "MetaData" section describes the classes.
    bool saveMeta = true;
    // Texts of string fields stored inside the sections (listed under code 14) instead of
    // the "strings" chunk.
    bool staticStrings = false;
    // Resolvers asked before the global ones to name objects of other files (not held).
    kqReferenceResolverSet* referenceResolverSet = nullptr;
    // Images with every field moved to its adjusted offset (kqKQZAdjustedOffsets). Such a
    // file does not load in place here; kqKQZSaver clears its request at every write, so
    // only a caller that asks for it here gets one.
    bool objectAlignmentAdjust = false;
    int32_t objectAlignmentLimit = 0;
    // The path the file is written as: a dependency in its folder is named relative to it,
    // as the loader takes dependency paths from the file's folder (null: named as registered).
    const char* path = nullptr;
};

// A field with its index in its class, sorted in the order the layout adjustment places
// fields: fields with storage before static and property fields, then by offset, equal
// offsets by the smaller size first.
struct kqMetaMapper
{
    kqMetaField* _field;
    int32_t _index;
    struct Sorter
    {
        bool operator()(const kqMetaMapper& a, const kqMetaMapper& b) const;
    };
    static bool hasStorage(const kqMetaField* field);
};

// Where a class's image starts its fields: behind the 8-byte table slot and the header word.
inline constexpr int32_t kKQZImageHeaderEnd = int32_t(sizeof(void*) + sizeof(uint32_t));

// The image offsets of every field of the class (by field index, inherited ones first) laid
// out again for an alignment limit (0 or less: none; above 65536: 65536); static and
// property fields get 0. Returns the end of the last field with storage.
int32_t kqKQZAdjustedOffsets(kqMetaObject* meta, int32_t limit, std::vector<int32_t>& offsets);

// What one section of a written file holds.
struct kqKQZSectionStat
{
    std::string poolName;
    uint32_t size;
};

// The whole file in memory; error names the first failure.
kqResult kqKQZBuildFile(kqObjectDirectory* directory, int targetPlatform, const kqKQZSaveOptions& options,
                        std::vector<uint8_t>& bytes, std::string& error,
                        std::vector<kqKQZSectionStat>* stats = nullptr);
// Builds the file and writes it beside path under a fresh name first, renamed over path only once it is
// whole; on a device without native paths the file is written once it is whole in memory.
kqResult kqKQZWriteFile(kqObjectDirectory* directory, const char* path, int targetPlatform,
                        const kqKQZSaveOptions& options, std::string& error);
// The bytes of a whole file written to path the same way.
kqResult kqKQZWriteBytes(const char* path, const std::vector<uint8_t>& bytes, std::string& error);

class kqMemoryPool;
class kqReferenceResolverSet;
class kqReferenceResolverContext;

// Bytes written for one memory pool.
class kqKQZSaverStat : public kqObject
{
    KQ_DECLARE_CLASS(kqKQZSaverStat, kqObject)
public:
    kqMemoryPool* _pool; // not counted
    uint32_t _size;
};

KQ_DECLARE_OBJECT_LIST(kqKQZSaverStatList, kqKQZSaverStat)

// One output buffer of the writer, as the catalogue describes it.
class kqKQZSaverFile : public kqObject
{
    KQ_DECLARE_CLASS(kqKQZSaverFile, kqObject)
public:
    kqMemoryRefValue _buffer;
    uint32_t _capacity;
    uint32_t _size;
    uint32_t _maxAlignment;
    int32_t _index;
    kqMemoryPool* _filePool; // not counted
    kqStringRef _filePoolName;
};

// The platform-format writer: its settings and, after a write, the bytes of each pool.
// The layout itself runs in kqKQZBuildFile; the working tables are kept as the catalogue
// names them for tools that look at a saver.
class kqKQZSaver : public kqObject
{
    KQ_DECLARE_CLASS(kqKQZSaver, kqObject)
public:
    // Writes the directory for the target; _stats holds the sections' pools and sizes after.
    kqResult write(const char* fileName, kqObjectDirectory* directory, int targetPlatform);
    // What one object takes, per section, laid out without a file (a new list, one reference
    // for the caller); empty when the resolvers or a listed handle name the object, null
    // when it cannot be laid out.
    kqKQZSaverStatList* measure(kqObject* object, kqObjectDirectory* directory, int targetPlatform);
    const char* getLastError() const { return _lastError; }
    // The image offset of each field of the class: its own, or with _objectAlignmentAdjust
    // the adjusted layout for _objectAlignmentLimit.
    void computeFieldOffsets(kqMetaObject* meta, std::vector<int32_t>& offsets) const;

    bool _endianSwap;
    int32_t _vtableOffset;
    int32_t _refCountOffset;
    bool _saveMeta;
    kqStringRef _baseFileName;
    kqStringRefList* _typeNames;
    kqStringRefList* _xrefTypeNames;
    kqUnsignedIntList* _metaSizes;
    kqStringRefList* _strings;
    kqStringRefList* _internalStrings;
    kqUnsignedIntList* _stringOffsets;
    kqIntUnsignedIntHashTable* _pointerTable;
    kqNonRefCountedObjectList* _nonPersistentTempObjects;
    kqUnsignedIntList* _memoryBlocks;
    kqIntIntHashTable* _poolTable;
    kqObjectList* _files;
    kqUnsignedIntList* _typeOffsets;
    kqUnsignedIntList* _stringFieldOffsets;
    kqUnsignedIntList* _pointerFieldOffsets;
    kqUnsignedIntList* _externalFieldOffsets;
    kqUnsignedIntList* _handleFieldOffsets;
    kqUnsignedIntList* _namedExternalFieldOffsets;
    kqUnsignedIntList* _memoryHandleFieldOffsets;
    kqUnsignedIntList* _memPoolIndexOffsets;
    kqUnsignedIntList* _rawRefOffsets;
    kqVectorValue _externals; // of handles
    kqUnsignedLongList* _namedExternals;
    kqMemoryList* _memoryHandlePointers;
    bool _respectPersistentFlag;
    bool _objectAlignmentAdjust;
    int32_t _objectAlignmentLimit;
    uint32_t _maxAllocation;
    kqKQZSaverStatList* _stats;
    kqNameList* _nameList;
    kqObjectListList* _sharedObjects;
    bool _staticStrings;
    kqReferenceResolverSet* _referenceResolverSet;
    kqReferenceResolverSet* _globalReferenceResolverSet;
    kqReferenceResolverContext* _resolverContext;
    kqVectorValue _dependencies; // of kqObjectDirectory
    kqObjectDirectory* _objectDirectory;
    void* _dumpCallback;
    void* _dumpCallbackContext;
    int32_t _dumpIndent;

private:
    bool startWrite();
    void appendStats(kqKQZSaverStatList* list, const std::vector<kqKQZSectionStat>& stats);
    char _lastError[256];
};

class kqKQZObjectSaver : public kqObjectSaver
{
    KQ_DECLARE_CLASS(kqKQZObjectSaver, kqObjectSaver)
public:
    kqResult write(kqObjectDirectory* directory, const char* fileName, int targetPlatform,
                   const kqObjectFileOptions* options) override;
    const char* getExtension() const override { return "kqz"; }
    const char* getFormatName() const override { return "Quorin Platform"; }
};

} // namespace Vyx::Core
