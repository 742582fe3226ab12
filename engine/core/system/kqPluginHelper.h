#pragma once
// Plug-in repositories: folders named in the configuration ("Plugins/@<name>", then
// "Plugins/@<name>Final") that are searched, through the file devices, for files with the
// plug-in extension. The search runs, but plug-ins go through the library loader, which
// loads no code here.
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/system/kqLibrary.h"
#include "engine/core/system/kqNamedObject.h"

namespace Vyx::Core
{

class kqFolder;
class kqRegistry;

// One folder to search; its name is the repository group (the library name it serves).
class kqPluginRepository : public kqNamedObject
{
    KQ_DECLARE_CLASS(kqPluginRepository, kqNamedObject)
public:
    enum LOCATION_TYPE : int32_t
    {
        ABSOLUTE_BASE = 0,
        QUORIN_BASE = 1,
        APPLICATION_BASE = 2,
    };

    kqPluginRepository() : _locationType(ABSOLUTE_BASE) {}

    kqStringRef _location; // the folder text, without its macro
    LOCATION_TYPE _locationType;
};

KQ_DECLARE_OBJECT_LIST(kqPluginRepositoryList, kqPluginRepository)

class kqPluginHelper : public kqObject
{
    KQ_DECLARE_CLASS(kqPluginHelper, kqObject)
public:
    static constexpr const char* kDefaultRepositoryName = "Quorin";
    static constexpr const char* kDefaultLocation = ".";

    // Releasing the helper unloads, through its loader, every library it loaded.
    void userRelease() override;

    kqResult addRepositories(const char* name, const char* locations, kqPluginRepository::LOCATION_TYPE type);
    // "$(QuorinRoot)x" and "$(ApplicationRoot)x" are relative to those roots; anything else absolute.
    kqResult addRepositoriesFromText(const char* name, const char* locations);
    kqResult addRepositoriesFromRegistry(kqRegistry& registry, const char* name,
                                         const char* defaultLocations);
    kqResult addDefaultRepositories(kqRegistry& registry);
    // New lists and folders carry a reference for the caller (release them); null when
    // they cannot be made.
    kqPluginRepositoryList* findRepositories(const char* name) const;
    void removeRepositories(const char* name);
    int getRepositoryCount() const { return _repositoryList ? _repositoryList->getCount() : 0; }
    kqPluginRepository* getRepository(int index) const { return (*_repositoryList)[index]; }

    // "app:/" or "quorin:/" entered into the location, or the location itself.
    kqFolder* getRepositoryFolder(const kqPluginRepository& repository) const;
    // Native paths of the files with the plug-in extension in every repository of that name.
    kqStringRefList* findPlugins(const char* name) const;
    // Null without a loader. Libraries that load are registered by the version rule and kept
    // in the loaded list.
    kqLibraryList* loadPlugins(const char* name);
    kqResult loadPlugin(const char* name, const char* fileName);
    // False: plug-ins are listed, never run.
    bool loadsCode() const { return _libraryLoader && _libraryLoader->loadsCode(); }

    kqStringRef _pluginExtension;            // ".so"
    kqPluginRepositoryList* _repositoryList; // made with the helper; in the order added
    kqLibraryLoader* _libraryLoader;         // none: nothing is loaded
    kqLibraryList* _loadedPlugins;           // made with the helper

private:
    void takeLibrary(kqLibrary* library, kqLibraryList* loaded);
};

} // namespace Vyx::Core
