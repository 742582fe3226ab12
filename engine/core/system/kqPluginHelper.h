#pragma once
// Plug-in repositories: folders named in the configuration ("Plugins/@<name>", then
// "Plugins/@<name>Final") that are searched for files with the plug-in extension. The
// search runs, but plug-ins go through the library loader, which loads no code here.
#include "engine/core/object/kqObject.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/system/kqLibrary.h"
#include "engine/core/text/kqRegistryList.h"

namespace Vyx::Core
{

class kqRegistry;

class kqPluginRepository : public kqObject
{
public:
    enum LOCATION_TYPE : int
    {
        ABSOLUTE_BASE = 0,
        QUORIN_BASE = 1,
        APPLICATION_BASE = 2,
    };

    kqStringRef _name; // the group it serves; from the named-object base once the object model lands
    kqStringRef _location;
    LOCATION_TYPE _locationType = ABSOLUTE_BASE;
};

// Non-owning view of repositories held by a helper.
using kqPluginRepositoryList = kqTInterimList<kqPluginRepository*>;

// Lists the file names (not paths) in a folder. Stands in for kqFolder::findFiles until the
// file layer lands; the default lists native folders and gives nothing for device paths.
using kqPluginFolderLister = void (*)(const char* folder, kqInterimStringList& files, void* context);

class kqPluginHelper : public kqObject
{
public:
    static constexpr const char* kDefaultRepositoryName = "Quorin";
    static constexpr const char* kDefaultLocation = ".";

    kqPluginHelper();
    ~kqPluginHelper() override;

    kqResult addRepositories(const char* name, const char* locations, kqPluginRepository::LOCATION_TYPE type);
    // "$(QuorinRoot)x" and "$(ApplicationRoot)x" are relative to those roots; anything else absolute.
    kqResult addRepositoriesFromText(const char* name, const char* locations);
    kqResult addRepositoriesFromRegistry(kqRegistry& registry, const char* name,
                                         const char* defaultLocations);
    kqResult addDefaultRepositories(kqRegistry& registry);
    void findRepositories(const char* name, kqPluginRepositoryList& found) const;
    void removeRepositories(const char* name);
    int getRepositoryCount() const { return _repositoryList.getCount(); }
    kqPluginRepository* getRepository(int index) const { return _repositoryList[index]; }

    // "app:/<location>", "quorin:/<location>" or the location itself.
    void getRepositoryFolder(const kqPluginRepository& repository, char* folder, size_t capacity) const;
    // Paths of the files with the plug-in extension in every repository of that name.
    void findPlugins(const char* name, kqInterimStringList& paths) const;
    // Without a loader there is nothing to load: kFailure. Libraries that load are registered
    // by the version rule and kept in the loaded list.
    kqResult loadPlugins(const char* name, kqLibraryList& loaded);
    kqResult loadPlugin(const char* name, const char* fileName);
    // False: plug-ins are listed, never run.
    bool loadsCode() const { return _libraryLoader && _libraryLoader->loadsCode(); }

    void setFolderLister(kqPluginFolderLister lister, void* context);
    const kqLibraryList& getLoadedPlugins() const { return _loadedPlugins; }

    kqStringRef _pluginExtension{".so"};
    kqTInterimList<kqPluginRepository*> _repositoryList;
    kqLibraryLoader* _libraryLoader = nullptr;
    kqLibraryList _loadedPlugins;

private:
    void takeLibrary(kqLibrary* library, kqLibraryList* loaded);

    kqPluginFolderLister _lister;
    void* _listerContext = nullptr;
};

} // namespace Vyx::Core
