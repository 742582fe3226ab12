#include "engine/core/system/kqPluginHelper.h"

#include <cstdio>
#include <cstring>

#include "engine/core/catalogue/kqCoreEnums.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFilePath.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/platform/kqOsxFilePath.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_CLASS(kqPluginRepository)
KQ_FIELDS(kqPluginRepository)
{
    KQ_FIELD(_location);
    KQ_FIELD_AS(_locationType, kqEnumMetaField).enumType(&kqGetLocationTypeEnum);
}

KQ_OBJECT_LIST_ROWS(kqPluginRepositoryList, kqPluginRepository)

KQ_IMPLEMENT_CLASS(kqPluginHelper)
KQ_FIELDS(kqPluginHelper)
{
    KQ_FIELD(_pluginExtension).setDefault(".so");
    KQ_FIELD(_repositoryList).construct(true).reconstruct(true);
    KQ_FIELD(_libraryLoader);
    KQ_FIELD(_loadedPlugins).construct(true).reconstruct(true);
}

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

// The file in the folder, parsed; false when the joined path would not fit (a cut path
// names another file) or does not parse.
bool parseInFolder(const kqFolder& folder, const char* file, kqFilePath& path)
{
    kqStackStringBuf<kqFolder::kPathCapacity> joined;
    folder.getPathOf(file, joined);
    const char* name = joined.c_str();
    size_t length = strlen(name);
    size_t wanted = strlen(folder._folderName.c_str()) + strlen(file);
    if (length < wanted || length >= size_t(kqFolder::kPathCapacity) - 1)
        return false;
    return path.setPath(name) == kSuccess && path.isValid();
}

} // namespace

void kqPluginHelper::userRelease()
{
    if (_libraryLoader && _loadedPlugins)
        for (kqLibrary* library : *_loadedPlugins)
            _libraryLoader->unloadLibrary(library);
    kqObject::userRelease();
}

kqResult kqPluginHelper::addRepositories(const char* name, const char* locations,
                                         kqPluginRepository::LOCATION_TYPE type)
{
    if (!_repositoryList)
        return kFailure;
    kqResult result = kSuccess;
    forEachPart(locations,
                [&](const char* part)
                {
                    kqPluginRepository* repository = kqPluginRepository::instantiateFromPool(nullptr);
                    if (!repository)
                    {
                        result = kFailure;
                        return;
                    }
                    repository->_name = name ? name : "";
                    repository->_location = part;
                    repository->_locationType = type;
                    if (_repositoryList->append(repository) != kSuccess)
                        result = kFailure;
                    repository->release(); // the list holds it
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

kqPluginRepositoryList* kqPluginHelper::findRepositories(const char* name) const
{
    kqPluginRepositoryList* found = kqPluginRepositoryList::instantiateFromPool(nullptr);
    if (found && _repositoryList && name)
        for (kqPluginRepository* repository : *_repositoryList)
            if (repository->_name == name)
                found->append(repository);
    return found;
}

void kqPluginHelper::removeRepositories(const char* name)
{
    if (!_repositoryList || !name)
        return;
    for (int i = _repositoryList->getCount() - 1; i >= 0; --i)
        if ((*_repositoryList)[i]->_name == name)
            _repositoryList->remove(i);
}

kqFolder* kqPluginHelper::getRepositoryFolder(const kqPluginRepository& repository) const
{
    kqFolder* folder = kqFolder::instantiateFromPool(nullptr);
    if (!folder)
        return nullptr;
    const char* location = repository._location.isNull() ? "" : repository._location.c_str();
    switch (repository._locationType)
    {
    case kqPluginRepository::APPLICATION_BASE:
        folder->_folderName.set("app:/");
        folder->enterFolder(location);
        break;
    case kqPluginRepository::QUORIN_BASE:
        folder->_folderName.set("quorin:/");
        folder->enterFolder(location);
        break;
    default:
        folder->_folderName.set(location);
        break;
    }
    return folder;
}

kqStringRefList* kqPluginHelper::findPlugins(const char* name) const
{
    kqStringRefList* paths = kqStringRefList::instantiateFromPool(nullptr);
    kqPluginRepositoryList* repositories = findRepositories(name);
    if (paths && repositories)
        for (kqPluginRepository* repository : *repositories)
        {
            kqFolder* folder = getRepositoryFolder(*repository);
            kqStringRefList* files = folder ? folder->findFiles(false, "*") : nullptr;
            for (int i = 0; files && i < files->getCount(); ++i)
            {
                kqOsxFilePath path;
                if (parseInFolder(*folder, (*files)[i].c_str(), path) &&
                    path.hasExtension(_pluginExtension.c_str()))
                    paths->append(kqStringRef(path.getNativePath()));
            }
            if (files)
                files->release();
            if (folder)
                folder->release();
        }
    if (repositories)
        repositories->release();
    return paths;
}

void kqPluginHelper::takeLibrary(kqLibrary* library, kqLibraryList* loaded)
{
    if (!library)
        return;
    library->registerLibrary();
    if (_loadedPlugins)
        _loadedPlugins->append(library);
    if (loaded)
        loaded->append(library);
}

kqLibraryList* kqPluginHelper::loadPlugins(const char* name)
{
    if (!_libraryLoader)
        return nullptr;
    kqLibraryList* loaded = kqLibraryList::instantiateFromPool(nullptr);
    kqStringRefList* paths = findPlugins(name);
    for (int i = 0; paths && i < paths->getCount(); ++i)
        takeLibrary(_libraryLoader->loadLibrary((*paths)[i].c_str(), 0), loaded);
    if (paths)
        paths->release();
    return loaded;
}

kqResult kqPluginHelper::loadPlugin(const char* name, const char* fileName)
{
    if (!_libraryLoader || !fileName)
        return kFailure;
    kqPluginRepositoryList* repositories = findRepositories(name);
    for (int r = 0; repositories && r < repositories->getCount(); ++r)
    {
        kqFolder* folder = getRepositoryFolder(*(*repositories)[r]);
        kqOsxFilePath path;
        if (folder && parseInFolder(*folder, fileName, path))
            takeLibrary(_libraryLoader->loadLibrary(path.getNativePath(), 0), nullptr);
        if (folder)
            folder->release();
    }
    if (repositories)
        repositories->release();
    return kSuccess;
}

} // namespace Vyx::Core
