#pragma once
// The registry of loaded object directories: each is kept under its name and under the
// full path of its file; a load of a known name or path shares the directory, and once a
// directory is complete its named objects get handles "directory.object".
#include "engine/core/object/kqSingleton.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"

namespace Vyx::Core
{

class kqObjectStreamManager : public kqSingleton
{
    KQ_DECLARE_CLASS(kqObjectStreamManager, kqSingleton)
public:
    static kqObjectStreamManager* getInstance();
    static kqObjectStreamManager* getInstanceIfCreated();
    void userInstantiate(bool fromFile) override;
    void userRelease() override;

    // One reference for the caller; null on failure.
    kqObjectDirectory* load(const char* path, const char* name, kqBlockingType blocking,
                            const kqObjectFileOptions* options, bool count, bool check);
    kqObjectDirectory* loadPath(const char* path, kqBlockingType blocking, const kqObjectFileOptions* options,
                                bool count);
    kqObjectDirectory* reload(const char* path, const char* name, kqBlockingType blocking,
                              const kqObjectFileOptions* options);
    kqObjectDirectory* reloadPath(const char* path, kqBlockingType blocking,
                                  const kqObjectFileOptions* options);
    void remove(kqObjectDirectory* directory);
    kqResult removeName(const char* name);
    kqResult removePath(const char* path);
    // One reference for the caller.
    kqObjectDirectory* findName(const char* name);
    kqObjectDirectory* findPath(const char* path);
    bool isLoaded(const char* path);
    void registerDirectory(const char* path, const char* name, kqObjectDirectory* directory);
    void updatePending();
    // Drops both keys of a directory that is being emptied (no handles left bound).
    void unregisterDirectory(kqObjectDirectory* directory);
    static kqName getNameFromPath(const char* path);
    static kqStringRef getRegistryPath(const char* path);

    virtual void bindDirectoryHandles(kqObjectDirectory* directory);
    virtual void unbindDirectoryHandles(kqObjectDirectory* directory);

    int32_t getDirectoryCount() const { return _directories ? _directories->getCount() : 0; }
    int32_t getPendingCount() const { return _pending ? _pending->_count : 0; }

    // Both tables point at their directories without holding them: a directory's own
    // references decide its life, and it leaves the tables as it is emptied.
    kqNameNonRefObjectHashTable* _directories;
    kqStringNonRefObjectHashTable* _directoryPaths;
    kqObjectDirectoryList* _pending;

private:
    kqObjectDirectory* byName(const kqName& name) const;
    kqObjectDirectory* byPath(const kqStringRef& path) const;
    // The tables get their slots with the manager, and again on use after a reset.
    bool activateTables();
    void enterKeys(const kqName& name, const kqStringRef& path, kqObjectDirectory* directory);
    void dropKeys(kqObjectDirectory* directory);
    void finishLoad(kqObjectDirectory* directory);
};

} // namespace Vyx::Core
