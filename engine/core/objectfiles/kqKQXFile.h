#pragma once
// The XML object file (.kqx): reads a document into an object directory and writes a
// directory, with every object it reaches, its dependencies and its raw memory blocks,
// as a document. References are gathered while reading and resolved once the whole
// document is read, so they may point forward.
#include "engine/core/system/kqBinaryEncoder.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/objectfiles/kqKQXUnresolvedEntry.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/text/kqXmlDocument.h"

namespace Vyx::Core
{

class kqXmlMemoryOutput;

class kqKQXFile : public kqObject
{
    KQ_DECLARE_CLASS(kqKQXFile, kqObject)
public:
    // Largest part of a binary block: 1533 bytes, 2044 base64 characters.
    static constexpr uint32_t kPartBytes = 1533;
    static constexpr int kMaxReferenceText = 513;

    static bool _useLegacyLoadingMethod;

    void userRelease() override;
    void userDeallocateFields() override { userRelease(); }

    // 0 when the file was read and its root is kqx; failures are reported with the file name.
    kqResult read(const char* path, kqObjectDirectory* directory);
    // The same over text already in memory; path names it (and its folder and namespace).
    kqResult readText(const char* text, size_t length, const char* path, kqObjectDirectory* directory);
    // Builds the document and prints it to path; fails when the file cannot be written.
    kqResult write(const char* path, kqObjectDirectory* directory);
    // Builds the document and prints it into memory.
    kqResult writeText(const char* path, kqObjectDirectory* directory, kqXmlMemoryOutput& out);

    kqXmlDocument* getDocument() const { return _document; }
    // Objects read are made in the pool (null: the default pool); the file holds a reference.
    void setTargetMemoryPool(kqMemoryPool* pool);
    kqDirectoryVector dependencies() const
    {
        return {const_cast<kqKQXFile*>(this), const_cast<kqVectorValue*>(&_dependencies), "_dependencies"};
    }
    const char* getLastError() const { return _error; }
    // Whether a file may make an object of the class: a registered, concrete class whose
    // instances are whole objects and that is no engine service.
    static bool mayMakeClass(kqMetaObject* meta);

    kqMemoryPool* _targetMemoryPool;
    kqStringRef _fileName;
    kqStringRef _kqxName;
    kqXmlDocument* _document; // owned
    kqObjectList* _objectList;
    kqStringRefList* _nameList;
    kqObjectList* _ownedObjectList;
    kqStringIntHashTable* _nameIndexHash;
    kqKQXUnresolvedEntryList* _unresolvedReferences;
    kqKQXUnresolvedEntryList* _unresolvedBinaries;
    int32_t _binaryBlockIndex;
    kqMemoryList* _deferredBinaries; // blocks of the written objects, not owned
    kqTDataList<void*> _deferredBinaryHandles;
    bool _rootAllObjects;
    kqReferenceResolverSet* _referenceResolverSet;
    kqReferenceResolverSet* _globalReferenceResolverSet;
    kqReferenceResolverContext* _resolverContext;
    bool _ignoreUnknownTypes;
    kqVectorValue _dependencies; // of kqObjectDirectory
    bool _discardObjectNames;

private:
    friend struct kqKQXReader;
    friend struct kqKQXWriter;
    void prepare(const char* path, kqObjectDirectory* directory);
    void resetNameIndex(uint32_t capacity);
    bool lookupNameIndex(const char* name, int32_t& index) const;
    kqResult fail(const char* format, ...) KQ_PRINTF_FORMAT(2, 3);
    kqResult buildDocument(const char* path, kqObjectDirectory* directory);
    char _error[256];
};

class kqKQXObjectLoader : public kqObjectLoader
{
    KQ_DECLARE_CLASS(kqKQXObjectLoader, kqObjectLoader)
public:
    kqResult read(kqObjectDirectory* directory, const char* fileName, kqBlockingType blocking,
                  const kqObjectFileOptions* options) override;
    const char* getExtension() const override { return "kqx"; }
    const char* getFormatName() const override { return "Quorin XML"; }
    bool testFileMemory(const void* bytes, uint32_t count) const override;
    uint32_t getTestFileMemorySize() const override { return 4; }
};

class kqKQXObjectSaver : public kqObjectSaver
{
    KQ_DECLARE_CLASS(kqKQXObjectSaver, kqObjectSaver)
public:
    kqResult write(kqObjectDirectory* directory, const char* fileName, int targetPlatform,
                   const kqObjectFileOptions* options) override;
    const char* getExtension() const override { return "kqx"; }
    const char* getFormatName() const override { return "Quorin XML"; }
};

// A dependency path named inside a file, kept on the referring file's device: no "..", no
// absolute path or other device; a relative path is taken from basePath (the file's folder).
// False when the path leaves the device or does not fit.
bool kqDependencyPathWithin(const char* referringFile, const char* basePath, const char* path, char* out,
                            size_t capacity);
// The path a file written as written names its dependency by: relative when the dependency
// lies in the written file's folder (readers confine dependencies to it), else unchanged.
const char* kqDependencyPathRelativeTo(const char* dependency, const char* written);

// Calls visit with every object the object's written fields, list items and table items
// reach (nulls included), one level deep; the object files' one notion of "reached".
void kqForEachReachedObject(kqObject* object, void (*visit)(kqObject*, void*), void* user);

class kqRegistry;
// The configuration the object files read settings from ("Core/@blindDependencies");
// Core start-up sets it, null reads every setting as its default.
void kqSetObjectFileRegistry(kqRegistry* registry);
kqRegistry* kqGetObjectFileRegistry();

} // namespace Vyx::Core
