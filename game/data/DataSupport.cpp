/*
 * Helpers shared by the data classes: a check for names used in paths, an element type for list
 * fields, and handle binding for the objects of a loaded directory.
 */
#include "game/data/DataSupport.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "game/core/FileSystem.h"

namespace Vyx::Game::Data {

const char* safeDataName(const char* name)
{
    return name && *name && FileSystem::isSafePath(name) ? name : nullptr;
}

void giveEnumElements(Core::kqMemoryRefMetaField* data, Core::kqMetaEnum* (*getEnum)())
{
    using namespace Vyx::Core;
    if (!data)
        return;
    if (auto* element = kqNewMetaField<kqEnumMetaField>(kqObjectPoolById(kqPoolId::kMetaData)))
    {
        // The getter is set before updateTypeInfo, and the element is attached to the field only
        // after both; if no element could be created, the field keeps its old type.
        element->_getMetaEnumFunction = getEnum;
        element->updateTypeInfo();
        data->_memType = element;
        data->_memSize = 0;
    }
}

void bindUnderBaseName(Core::kqObjectDirectory* directory, const char* path)
{
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    if (!handles || !directory || !path)
        return;
    Core::kqName ns(FileSystem::baseName(path).c_str());
    for (int32_t i = 0; i < directory->getObjectCount(); ++i)
    {
        Core::kqObject* object = directory->getObject(i);
        const Core::kqName& name = directory->getObjectName(i);
        // Empty slots and objects without a name hash are skipped.
        if (object && name._hash != 0)
            handles->add(object, Core::kqHandleName(ns, name), false);
    }
}

} // namespace Vyx::Game::Data
