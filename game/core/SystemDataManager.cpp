/*
 * Finds the first record of the wanted class in an object file and holds one counted reference to
 * it. Each change of record goes through keep(), which drops the previous one. A failed load()
 * leaves nothing held, and get() then builds a default instance on first use.
 */
#include "game/core/SystemDataManager.h"

#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/MemorySystem.h"

namespace Vyx::Game {

using namespace Vyx::Core;

namespace {

// Walks from the object's own class up through its parents, comparing names by value, so a
// subclass matches too. A null object gives false.
bool isOfClass(kqObject* object, const std::string& className)
{
    for (kqMetaObject* m = object ? object->getMeta() : nullptr; m; m = m->_parent)
        if (m->getName() && className == m->getName())
            return true;
    return false;
}

} // namespace

SystemDataManager& SystemDataManager::getInstance()
{
    static SystemDataManager manager;
    return manager;
}

// Takes over a reference the caller already holds and adds none itself. Null just empties the
// manager and clears the from-file flag.
void SystemDataManager::keep(kqObject* record, bool fromFile)
{
    if (_record)
        _record->release();
    _record = record;
    _fromFile = fromFile && record;
    if (!record)
        return;
    // The record may switch memory printing on.
    if (auto* field = dynamic_cast<kqBoolMetaField*>(record->getMeta()->getField("_enableMemoryPrinting")))
        if (*static_cast<const bool*>(field->address(record)))
            MemorySystem::getInstance().setMemoryPrinting(true);
}

bool SystemDataManager::load()
{
    unload();
    FileSystem& files = FileSystem::getInstance();
    _directory = files.fileExists(_fileName) ? files.loadFile(_fileName, MemorySystem::getInstance().getPool(MP_PERMANENT), FileSystem::kPlain) : nullptr;
    for (int32_t i = 0; _directory && i < _directory->getObjectCount(); ++i)
        if (kqObject* object = _directory->getObject(i); isOfClass(object, _className))
        {
            // The directory hands out its own object, so the manager takes a reference here for
            // keep() to release later.
            object->addRef();
            keep(object, true);
            return true;
        }
    VQ_ERROR("SystemDataManager", "no %s record in '%s': the defaults stand in", _className.c_str(), _fileName.c_str());
    return false;
}

void SystemDataManager::unload()
{
    // The record goes before the directory it may have come from.
    keep(nullptr, false);
    if (_directory)
    {
        _directory->release();
        FileSystem::getInstance().unloadFile(_fileName);
        _directory = nullptr;
    }
}

kqObject* SystemDataManager::get()
{
    if (!_record)
        if (kqMetaObject* meta = kqFindMetaObject(_className.c_str()))
            keep(kqMetaObject::createInstance(meta, nullptr), false);
    return _record;
}

} // namespace Vyx::Game
