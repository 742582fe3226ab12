/*
 * Loads the camera catalogue once and answers lookups in it, by key for the shots that cues name
 * and by role for the fixed moments of a song. The constructor sorts the file's objects into a
 * hash table of shots and one set of special cameras, filling in shared parameters on the way. The
 * lookups return null when the catalogue or the entry is absent. The pointers they return are
 * borrowed from the catalogue, so they must not be used after destroyInstance().
 */
#include "game/presentation/CameraManager.h"

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/data/ChartData.h"

namespace Vyx::Game {

namespace {
PoolGlobal<CameraManager> theManager;

Data::CameraDatum* elementOf(const Data::CameraDatumList* list, int32_t index)
{
    return list && index >= 0 && index < list->size() ? (*list)[index] : nullptr;
}
} // namespace

CameraManager* CameraManager::getInstance()
{
    return theManager.create(MemorySystem::getInstance().getPool(MP_PERMANENT));
}

void CameraManager::destroyInstance() { theManager.destroy(); }

CameraManager::CameraManager()
{
    _cameras = Data::CameraDatumHashTable::instantiateFromPool(nullptr);
    if (_cameras)
        _cameras->activate(kCapacity);
    // A data folder without camera shots has none (quietly): the views keep their poses.
    if (!FileSystem::getInstance().fileExists(kCatalogue))
        return;
    _directory = FileSystem::getInstance().loadFile(kCatalogue, MemorySystem::getInstance().getPool(MP_PERMANENT),
                                                     FileSystem::kPlain);
    // Set even if no directory came back, so that the destructor still pairs this loadFile() with
    // an unloadFile().
    _loaded = true;
    if (!_directory)
        return;
    // Found before the loop so that a shot stored ahead of the parameters in the file gets them
    // too.
    _defaultParameters = Data::findFirst<Data::CameraParameters>(_directory);
    for (int32_t i = 0; i < _directory->getObjectCount(); ++i)
    {
        Core::kqObject* object = _directory->getObject(i);
        if (!object)
            continue;
        if (object->isOfType(Data::CameraDatum::getClassMetaSafe()))
        {
            auto* datum = static_cast<Data::CameraDatum*>(object);
            if (!datum->_parameters && _defaultParameters)
            {
                datum->_parameters = _defaultParameters.get();
                // The shared object gains one reference for each shot that borrows it, besides the
                // one held by _defaultParameters: three shots without their own parameters add
                // three.
                datum->_parameters->addRef();
            }
            if (_cameras && datum->_key.c_str())
            {
                // Removing first makes the last of several shots with the same key win, whatever
                // insert() does with a key already present.
                _cameras->remove(datum->_key.c_str());
                _cameras->insert(datum->_key.c_str(), datum);
            }
        }
        else if (object->isOfType(Data::SpecialCameras::getClassMetaSafe()))
            _special = static_cast<Data::SpecialCameras*>(object);
    }
}

// References to objects from the file go first, then the table and the directory, and the file
// itself is unloaded last.
CameraManager::~CameraManager()
{
    _special = nullptr;
    _defaultParameters = nullptr;
    if (_cameras)
        _cameras->release();
    if (_directory)
        _directory->release();
    if (_loaded)
        FileSystem::getInstance().unloadFile(kCatalogue);
}

Data::CameraDatum* CameraManager::findCamera(const char* key) const
{
    if (!_cameras || !key)
        return nullptr;
    Core::kqTRef<Data::CameraDatum>* found = _cameras->find(key);
    return found ? found->get() : nullptr;
}

// Without a special-cameras object in the catalogue this and the getters below return null, which
// CameraController::setCamera() takes as "keep the present shot".
Data::CameraDatum* CameraManager::getDefaultCamera() const { return _special ? _special->_defaultCamera : nullptr; }
Data::CameraDatum* CameraManager::getIntroCamera() const { return _special ? _special->_introCamera : nullptr; }
Data::CameraDatum* CameraManager::getStarPowerIntroCamera() const
{
    return _special ? _special->_starPowerIntroCamera : nullptr;
}

Data::CameraDatum* CameraManager::getStarPowerSlideshowCamera(int32_t index) const
{
    return _special ? elementOf(_special->_starPowerSlideshowCamera, index) : nullptr;
}

Data::CameraDatum* CameraManager::getSongOverCamera() const
{
    if (!_special)
        return nullptr;
    const Data::CameraDatumList* list =
        gameServices().render->isProgrammablePipeline() ? _special->_songOverCamera : _special->_songOverCamera2G;
    // An empty list has to return here, since there is no valid index to draw below a size of 0.
    if (!list || list->size() == 0)
        return nullptr;
    return elementOf(list, gameRandom().nextBelow(list->size()));
}

} // namespace Vyx::Game
