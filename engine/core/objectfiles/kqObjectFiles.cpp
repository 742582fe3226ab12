// Start-up and shut-down of the object-file services.
#include "engine/core/objectfiles/kqObjectFiles.h"

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"

namespace Vyx::Core
{

void kqObjectFilesStartUp(kqRegistry* registry)
{
    kqSetObjectFileRegistry(registry);
    kqObjectLoader::ensureLoaders();
    kqObjectSaver::ensureSavers();
    kqExternalReferenceSystem::getInstance();
}

void kqObjectFilesShutDown()
{
    if (kqObjectStreamManager* manager = kqObjectStreamManager::getInstanceIfCreated())
        manager->release();
    if (kqExternalReferenceSystem* system = kqExternalReferenceSystem::getInstanceIfCreated())
        system->release();
    kqObjectLoader::releaseLoaders();
    kqObjectSaver::releaseSavers();
    kqSetObjectFileRegistry(nullptr);
}

} // namespace Vyx::Core
