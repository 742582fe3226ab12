/*
 * Keeps the looks of one loaded slide-show data file in a table keyed by event key, and the looks
 * of the fixed moments in one separate object. A load drops the earlier file, reads the new
 * directory into the table, then has the render system reset and the slide show take the matching
 * materials. The getters read what the last load left and answer null or zero where something is
 * missing.
 */
#include "game/presentation/SlideShowManager.h"

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameAlloc.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/presentation/RenderSystem.h"
#include "game/presentation/SlideShow.h"

namespace Vyx::Game {

namespace {
PoolGlobal<SlideShowManager> theManager;
} // namespace

bool fitsSlidePathBuffer(const std::string& path, const char* what)
{
    // The one added is for the terminating zero: 127 characters pass, 128 are refused.
    if (path.size() + 1 <= SlideShowManager::kPathBuffer)
        return true;
    // A cut name would load another file.
    VQ_ERROR("SlideShow", "%s \"%.40s...\" is %zu characters, over the %zu its name buffer holds: nothing loaded",
             what, path.c_str(), path.size(), SlideShowManager::kPathBuffer - 1);
    return false;
}

SlideShowManager* SlideShowManager::getInstance()
{
    return theManager.create(MemorySystem::getInstance().getPool(MP_PERMANENT));
}

SlideShowManager* SlideShowManager::peekInstance() { return theManager.get(); }

void SlideShowManager::release() { theManager.destroy(); }

SlideShowManager::SlideShowManager()
{
    _looks = Data::SlideShowLookHashTable::instantiateFromPool(MemorySystem::getInstance().getPool(MP_PERMANENT));
    // Without a table the manager still works: look-ups answer null, the count is zero and only
    // the special looks are read.
    if (_looks)
        _looks->activate(kCapacity);
}

SlideShowManager::~SlideShowManager()
{
    // The references to the looks go first, then the directory and the file they were read from.
    _special = nullptr;
    if (_looks)
    {
        _looks->reset();
        _looks->release();
        _looks = nullptr;
    }
    unloadData();
}

std::string SlideShowManager::songDataName(const std::string& name, bool programmable)
{
    // For the name "abc" this gives Kqx/abc_SlideShowData3GS.kqx when programmable, else
    // Kqx/abc_SlideShowData.kqx.
    return "Kqx/" + name + "_SlideShowData" + (programmable ? "3GS.kqx" : ".kqx");
}

std::string SlideShowManager::songMaterialsName(const std::string& name, bool programmable)
{
    // The suffix has an underscore here, which the data name lacks: "abc" gives
    // Materials/slideshow_materials_abc_3GS.kqz.
    return "Materials/slideshow_materials_" + name + (programmable ? "_3GS.kqz" : ".kqz");
}

void SlideShowManager::loadFrontEndLooks() { load(kFrontEndData, kFrontEndMaterials); }

void SlideShowManager::loadSongLooks(const std::string& name)
{
    // Only the pipeline decides: a forced slide show on a programmable device reads "3GS".
    const bool programmable = gameServices().render->isProgrammablePipeline();
    load(songDataName(name, programmable), songMaterialsName(name, programmable));
}

// Releases the directory before unloading its file, and clears both members, so a call with
// nothing loaded does nothing.
void SlideShowManager::unloadData()
{
    if (_directory)
    {
        _directory->release();
        _directory = nullptr;
    }
    if (!_dataFile.empty())
        FileSystem::getInstance().unloadFile(_dataFile);
    _dataFile.clear();
}

void SlideShowManager::load(const std::string& path, const std::string& materials)
{
    unloadData();
    Core::kqObjectDirectory* directory = nullptr;
    // A data folder without the file has no looks (quietly): the live venue slide shows.
    if (fitsSlidePathBuffer(path, "slide-show data file") && FileSystem::getInstance().fileExists(path))
    {
        // Set before the load, so that the next unloadData unloads the file even when loadFile
        // answers no directory.
        _dataFile = path;
        directory = FileSystem::getInstance().loadFile(path, MemorySystem::getInstance().getPool(MP_PERMANENT),
                                                       FileSystem::kPlain);
    }
    // Runs with a null directory too: that empties the table, so the looks of the earlier file do
    // not answer for the new one.
    readLooks(directory);
    _directory = directory;
    // Without a render system only the looks change. The materials are asked for even when the
    // data file was missing or refused.
    if (GameRenderSystem* render = GameRenderSystem::current())
    {
        render->resetAfterLoad();
        if (SlideShow* slides = render->getSlideShow())
        {
            slides->resetSlideShowLook();
            slides->loadSlideMaterials(materials);
        }
    }
}

void SlideShowManager::readLooks(Core::kqObjectDirectory* directory)
{
    if (_looks)
        _looks->reset();
    _special = nullptr;
    if (!directory)
        return;
    // Objects of other types are passed over. If the file holds several special-looks objects, the
    // last one stays.
    for (int32_t i = 0; i < directory->getObjectCount(); ++i)
    {
        Core::kqObject* object = directory->getObject(i);
        if (!object)
            continue;
        if (object->isOfType(Data::SlideShowLook::getClassMetaSafe()))
        {
            auto* look = static_cast<Data::SlideShowLook*>(object);
            const char* key = look->_eventKey.c_str();
            if (_looks && key)
            {
                // A later look of the same key replaces the earlier.
                _looks->remove(key);
                _looks->insert(key, look);
            }
        }
        else if (object->isOfType(Data::SpecialSlideshowLooks::getClassMetaSafe()))
            _special = static_cast<Data::SpecialSlideshowLooks*>(object);
    }
}

Data::SlideShowLook* SlideShowManager::findLook(const char* name) const
{
    if (!_looks || !name)
        return nullptr;
    // The table answers a pointer to its stored reference, null for an unknown key, hence the two
    // steps to the look.
    Core::kqTRef<Data::SlideShowLook>* found = _looks->find(name);
    return found ? found->get() : nullptr;
}

// Counts distinct event keys, as a repeated key replaces its look; the special looks are not
// included.
int32_t SlideShowManager::getLookCount() const { return _looks ? int32_t(_looks->getCount()) : 0; }

int32_t SlideShowManager::getStarPowerSlideshowLookCount() const
{
    return _special && _special->_starPowerSlideshowLook ? _special->_starPowerSlideshowLook->size() : 0;
}

Data::SlideShowLook* SlideShowManager::getStarPowerSlideshowLook(int32_t index) const
{
    // The count is zero without special looks or list, so this test also keeps the line below from
    // following a null pointer.
    if (index < 0 || index >= getStarPowerSlideshowLookCount())
        return nullptr;
    return (*_special->_starPowerSlideshowLook)[index];
}

Data::SlideShowLook* SlideShowManager::getSongSuccessLook() const
{
    if (!_special)
        return nullptr;
    // Chosen at each call from the pipeline then in use, not when the file is loaded.
    return gameServices().render->isProgrammablePipeline() ? _special->_songSuccessLook : _special->_songSuccessLook2G;
}

} // namespace Vyx::Game
