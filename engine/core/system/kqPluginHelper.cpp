#include "engine/core/system/kqPluginHelper.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <new>
#include <strings.h>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Core
{

namespace
{

constexpr size_t kTextCapacity = 1024;
constexpr char kQuorinRootMacro[] = "$(QuorinRoot)";
constexpr char kApplicationRootMacro[] = "$(ApplicationRoot)";

// Calls back with each non-empty part of the text between ';' separators.
template <class Function> void forEachPart(const char* text, Function function)
{
    while (text && *text)
    {
        const char* end = strchr(text, ';');
        size_t length = end ? size_t(end - text) : strlen(text);
        if (length)
        {
            char part[kTextCapacity];
            snprintf(part, sizeof(part), "%.*s", int(length), text);
            function(part);
        }
        text = end ? end + 1 : nullptr;
    }
}

bool startsWith(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

void listNativeFolder(const char* folder, kqInterimStringList& files, void*)
{
    if (strchr(folder, ':'))
        return; // device paths wait for the file layer
    DIR* dir = opendir(folder);
    if (!dir)
        return;
    while (dirent* entry = readdir(dir))
        if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN)
            files.append(kqStringRef(entry->d_name));
    closedir(dir);
}

// Case-insensitive; a leading '.' of the wanted extension is ignored.
bool hasExtension(const char* fileName, const char* extension)
{
    const char* leaf = strrchr(fileName, '/');
    leaf = leaf ? leaf + 1 : fileName;
    const char* dot = strrchr(leaf, '.');
    if (!dot || !extension)
        return false;
    if (*extension == '.')
        ++extension;
    return strcasecmp(dot + 1, extension) == 0;
}

// False when the joined path would not fit; a cut path names another file.
bool joinPath(char* path, size_t capacity, const char* folder, const char* file)
{
    size_t n = strlen(folder);
    bool slash = n && folder[n - 1] == '/';
    int written = snprintf(path, capacity, "%s%s%s", folder, slash ? "" : "/", file);
    return written >= 0 && size_t(written) < capacity;
}

} // namespace

kqPluginHelper::kqPluginHelper() : _lister(&listNativeFolder) {}

kqPluginHelper::~kqPluginHelper()
{
    // Releasing the helper unloads what it loaded.
    if (_libraryLoader)
        for (kqLibrary* library : _loadedPlugins)
            _libraryLoader->unloadLibrary(library);
    for (kqPluginRepository* repository : _repositoryList)
    {
        repository->~kqPluginRepository();
        kqFreeMemory(repository);
    }
}

void kqPluginHelper::setFolderLister(kqPluginFolderLister lister, void* context)
{
    _lister = lister ? lister : &listNativeFolder;
    _listerContext = context;
}

kqResult kqPluginHelper::addRepositories(const char* name, const char* locations,
                                         kqPluginRepository::LOCATION_TYPE type)
{
    kqResult result = kSuccess;
    forEachPart(locations,
                [&](const char* part)
                {
                    void* block = kqDefaultAllocate(sizeof(kqPluginRepository), alignof(kqPluginRepository));
                    if (!block)
                    {
                        result = kFailure;
                        return;
                    }
                    auto* repository = new (block) kqPluginRepository();
                    repository->_name = name ? name : "";
                    repository->_location = part;
                    repository->_locationType = type;
                    if (!_repositoryList.append(repository))
                    {
                        repository->~kqPluginRepository();
                        kqFreeMemory(block);
                        result = kFailure;
                    }
                });
    return result;
}

kqResult kqPluginHelper::addRepositoriesFromText(const char* name, const char* locations)
{
    kqResult result = kSuccess;
    forEachPart(locations,
                [&](const char* part)
                {
                    kqResult added;
                    if (startsWith(part, kQuorinRootMacro))
                        added = addRepositories(name, part + strlen(kQuorinRootMacro),
                                                kqPluginRepository::QUORIN_BASE);
                    else if (startsWith(part, kApplicationRootMacro))
                        added = addRepositories(name, part + strlen(kApplicationRootMacro),
                                                kqPluginRepository::APPLICATION_BASE);
                    else
                        added = addRepositories(name, part, kqPluginRepository::ABSOLUTE_BASE);
                    if (added != kSuccess)
                        result = kFailure;
                });
    return result;
}

kqResult kqPluginHelper::addRepositoriesFromRegistry(kqRegistry& registry, const char* name,
                                                     const char* defaultLocations)
{
    char value[kTextCapacity];
    kqResult result = registry.getValueText("Plugins", name, value, sizeof(value)) == kSuccess
                          ? addRepositoriesFromText(name, value)
                          : addRepositories(name, defaultLocations, kqPluginRepository::APPLICATION_BASE);
    char finalName[kTextCapacity];
    snprintf(finalName, sizeof(finalName), "%s%s", name ? name : "", "Final");
    if (registry.getValueText("Plugins", finalName, value, sizeof(value)) == kSuccess &&
        addRepositoriesFromText(name, value) != kSuccess)
        result = kFailure;
    return result;
}

kqResult kqPluginHelper::addDefaultRepositories(kqRegistry& registry)
{
    return addRepositoriesFromRegistry(registry, kDefaultRepositoryName, kDefaultLocation);
}

void kqPluginHelper::findRepositories(const char* name, kqPluginRepositoryList& found) const
{
    for (kqPluginRepository* repository : _repositoryList)
        if (name && repository->_name == name)
            found.append(repository);
}

void kqPluginHelper::removeRepositories(const char* name)
{
    for (int i = _repositoryList.getCount() - 1; i >= 0; --i)
        if (name && _repositoryList[i]->_name == name)
        {
            kqPluginRepository* repository = _repositoryList[i];
            _repositoryList.removeAt(i);
            repository->~kqPluginRepository();
            kqFreeMemory(repository);
        }
}

void kqPluginHelper::getRepositoryFolder(const kqPluginRepository& repository, char* folder,
                                         size_t capacity) const
{
    const char* location = repository._location.isNull() ? "" : repository._location.c_str();
    switch (repository._locationType)
    {
    case kqPluginRepository::APPLICATION_BASE:
        snprintf(folder, capacity, "app:/%s", location);
        break;
    case kqPluginRepository::QUORIN_BASE:
        snprintf(folder, capacity, "quorin:/%s", location);
        break;
    default:
        snprintf(folder, capacity, "%s", location);
        break;
    }
}

void kqPluginHelper::findPlugins(const char* name, kqInterimStringList& paths) const
{
    kqPluginRepositoryList repositories;
    findRepositories(name, repositories);
    for (kqPluginRepository* repository : repositories)
    {
        char folder[kTextCapacity];
        getRepositoryFolder(*repository, folder, sizeof(folder));
        kqInterimStringList files;
        _lister(folder, files, _listerContext);
        for (const kqStringRef& file : files)
        {
            if (!hasExtension(file.c_str(), _pluginExtension.c_str()))
                continue;
            char path[kTextCapacity];
            if (joinPath(path, sizeof(path), folder, file.c_str()))
                paths.append(kqStringRef(path));
        }
    }
}

void kqPluginHelper::takeLibrary(kqLibrary* library, kqLibraryList* loaded)
{
    if (!library)
        return;
    library->registerLibrary();
    _loadedPlugins.append(library);
    if (loaded)
        loaded->append(library);
}

kqResult kqPluginHelper::loadPlugins(const char* name, kqLibraryList& loaded)
{
    if (!_libraryLoader)
        return kFailure;
    kqInterimStringList paths;
    findPlugins(name, paths);
    for (const kqStringRef& path : paths)
        takeLibrary(_libraryLoader->loadLibrary(path.c_str(), 0), &loaded);
    return kSuccess;
}

kqResult kqPluginHelper::loadPlugin(const char* name, const char* fileName)
{
    if (!_libraryLoader || !fileName)
        return kFailure;
    kqPluginRepositoryList repositories;
    findRepositories(name, repositories);
    for (kqPluginRepository* repository : repositories)
    {
        char folder[kTextCapacity];
        getRepositoryFolder(*repository, folder, sizeof(folder));
        char path[kTextCapacity];
        if (joinPath(path, sizeof(path), folder, fileName))
            takeLibrary(_libraryLoader->loadLibrary(path, 0), nullptr);
    }
    return kSuccess;
}

} // namespace Vyx::Core
