// Loading the platform object file, the dependencies: each directory the file names is
// loaded (or stood in for), and the file's named references are looked up in every directory
// reachable through them, then through the reference resolvers.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqKQZLoaderShared.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Core
{

// Called by fixUp between checkAll and acquire: a false return here comes before any slot is
// patched, so fixUp has nothing to unpatch. It leaves the directories in dependencies, which fixUp
// later hands to the output, and one result per named record in namedObjects for patchAll.
bool kqKQZLoader::Work::loadDependencies()
{
    const char* file = loader._fileName.c_str();
    std::string folder = file;
    size_t slash = folder.find_last_of("/\\");
    // Without a slash the device prefix is kept: "dev:b.kqz" gives "dev:". With neither slash nor
    // colon, npos + 1 wraps to 0 and the folder is empty.
    folder = slash != std::string::npos ? folder.substr(0, slash) : folder.substr(0, folder.find(':') + 1);
    for (auto& [name, path] : dependencyNames)
    {
        char resolved[1024];
        if (!kqDependencyPathWithin(file, folder.c_str(), path, resolved, sizeof(resolved)))
            return fail("a dependency names a path outside the file's device");
        kqObjectFileOptions options;
        options.pool = loader._loadingPool;
        options.rootAllObjects = loader._rootAllObjects;
        std::string refusal;
        kqObjectDirectory* dependency =
            kqObjectDirectory::loadDependency(resolved, name, kBlocking, &options, &refusal);
        if (!refusal.empty())
            return fail(("dependency '" + std::string(name) + "' (" + path + "): " + refusal).c_str());
        bool loaded = dependency != nullptr;
        if (!dependency)
        {
            bool blind = false;
            if (kqRegistry* registry = kqGetObjectFileRegistry())
                registry->getBool("Core/@blindDependencies", blind, false);
            if (!blind)
                return fail("a dependency cannot be loaded");
            dependency = kqObjectDirectory::instantiateFromPool(loader.getMemoryPool());
            if (!dependency)
                return fail("no memory for a dependency");
            dependency->setName(name);
            dependency->setPathString(resolved);
        }
        dependencies.add(dependency, loaded);
    }
    // Named references are found in every directory reachable through the dependencies.
    struct List : std::vector<kqObjectDirectory*>
    {
        int32_t find(kqObjectDirectory* d) const
        {
            auto at = std::find(begin(), end(), d);
            return at == end() ? -1 : int32_t(at - begin());
        }
        void append(kqObjectDirectory* d) { push_back(d); }
    } reachable;
    for (kqObjectDirectory* d : dependencies)
        if (reachable.find(d) < 0)
        {
            // Added before its own dependencies are collected, so a directory precedes those first
            // reached through it.
            reachable.append(d);
            d->collectDependencies(nullptr, reachable);
        }
    kqReferenceResolverSet* global = kqExternalReferenceSystem::getInstance()->getGlobalSet();
    kqReferenceResolverContext* context = loader._resolverContext;
    if (context)
    {
        // This load's objects join the directory only after patching, so the resolvers do not find
        // them in this list yet.
        context->setRootObjects(loader._output->_objectList);
        context->setBasePath(loader._fileName.c_str());
    }
    for (auto& record : namedRecords)
    {
        kqName space(strings[record.second]), name(strings[record.first]);
        kqObject* found = nullptr;
        // The search does not stop at a hit: if two reachable directories share the name and both
        // hold the object, the later one wins.
        for (kqObjectDirectory* d : reachable)
            if (d->_name.getHash() == space.getHash())
                if (kqObject* o = d->getObjectByName(name))
                    found = o;
        // Else the load's own reference resolvers, then the global ones.
        if (!found && loader._referenceResolverSet && context)
            found = loader._referenceResolverSet->resolveReference(kqHandleName(space, name), context);
        if (!found && global && context)
            found = global->resolveReference(kqHandleName(space, name), context);
        // Nulls are stored too, because patchAll indexes this list by record number; an unresolved
        // reference becomes a null slot, not a failed load.
        namedObjects.push_back(found);
    }
    return true;
}

} // namespace Vyx::Core
