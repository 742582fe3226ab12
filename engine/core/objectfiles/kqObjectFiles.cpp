// Start-up and shut-down of the object-file services.
#include "engine/core/objectfiles/kqObjectFiles.h"

#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQBInfo.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqKQZLoader.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Core
{

namespace
{
// A reference system the Core made at start-up is the Core's to release; one made here is ours.
bool gMadeReferenceSystem = false;
} // namespace

// The order of the steps matters. The registry is set and the classes are registered first, the
// global resource comes next, then the loader and saver tables, and last the external reference
// system.
void kqObjectFilesStartUp(kqRegistry* registry)
{
    kqSetObjectFileRegistry(registry);
    // Files name these classes by name: they are registered before any file is read.
    const kqMetaGetter classes[] = {
        &kqObjectDirectory::getClassMetaSafe,
        &kqObjectLoader::getClassMetaSafe,
        &kqObjectSaver::getClassMetaSafe,
        &kqKQBObjectLoader::getClassMetaSafe,
        &kqKQBObjectSaver::getClassMetaSafe,
        &kqObjectDirectoryKQBInfo::getClassMetaSafe,
        &kqKQXFile::getClassMetaSafe,
        &kqKQXObjectLoader::getClassMetaSafe,
        &kqKQXObjectSaver::getClassMetaSafe,
        &kqKQZObjectLoader::getClassMetaSafe,
        &kqKQZObjectSaver::getClassMetaSafe,
        &kqReferenceResolver::getClassMetaSafe,
        &kqReferenceResolverSet::getClassMetaSafe,
        &kqReferenceResolverContext::getClassMetaSafe,
        &kqExternalReferenceSystem::getClassMetaSafe,
        &kqMetaObjectReferenceResolver::getClassMetaSafe,
        &kqMetaFieldReferenceResolver::getClassMetaSafe,
        &kqObjectStreamManager::getClassMetaSafe,
        &kqDirEntry::getClassMetaSafe,
        &kqObjectDirEntry::getClassMetaSafe,
        &kqMemoryDirEntry::getClassMetaSafe,
        &kqExternalDirEntry::getClassMetaSafe,
        &kqExternalObjectEntry::getClassMetaSafe,
        &kqExternalInfoEntry::getClassMetaSafe,
        &kqExternalIndexedEntry::getClassMetaSafe,
        &kqInfo::getClassMetaSafe,
        &kqDirectory::getClassMetaSafe,
        &kqResource::getClassMetaSafe,
        &kqKQXUnresolvedEntryList::getClassMetaSafe,
        &kqKQXUnresolvedEntryArrayMetaField::getClassMetaSafe,
    };
    // Only the call counts here: each getter is run for its effect and the meta object it returns
    // is dropped.
    for (kqMetaGetter get : classes)
        get();
    // The name table follows the configuration (the engine's own document turns it off).
    if (registry)
        registry->getBool("Core/@useNameObjectHashTable", kqObjectDirectory::_useNameObjectHashTable, true);
    // An existing global resource is kept, so a second start-up without a shut-down between does
    // not replace it.
    if (!kqResource::getGlobal())
        kqResource::createGlobal();
    kqObjectLoader::ensureLoaders();
    kqObjectSaver::ensureSavers();
    // This has to be asked before getInstance() below, which creates the system. Asked afterwards,
    // the answer would be false every time and shut-down would leave our own system alive.
    gMadeReferenceSystem = kqExternalReferenceSystem::getInstanceIfCreated() == nullptr;
    kqExternalReferenceSystem::getInstance();
}

void kqObjectFilesShutDown()
{
    kqResource::destroyGlobal();
    // Asking with getInstanceIfCreated() keeps shut-down from making a manager only to release it.
    // The global resource has gone by now, so the manager gives back just the loads that are still
    // counted.
    if (kqObjectStreamManager* manager = kqObjectStreamManager::getInstanceIfCreated())
        manager->release();
    if (kqExternalReferenceSystem* system = kqExternalReferenceSystem::getInstanceIfCreated())
        if (gMadeReferenceSystem)
            system->release();
    // Cleared so that another shut-down without a start-up does not release a system that someone
    // else has made since.
    gMadeReferenceSystem = false;
    kqObjectLoader::releaseLoaders();
    kqObjectSaver::releaseSavers();
    kqSetObjectFileRegistry(nullptr);
    // This comes last because the releases above can end the very objects that kept blocks are
    // waiting for.
    kqObjectDirectory::freeEndedKeptBlocks();
}

} // namespace Vyx::Core
