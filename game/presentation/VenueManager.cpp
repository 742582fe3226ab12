/*
 * Loads the venue catalogue once, when the manager is constructed, and answers questions about it
 * by index, name or object. Venues are held in a vector whose positions are the venue indices used
 * by the callers, and one defaults object supplies the names that are turned into default indices.
 * Without the catalogue file, or without defaults, the answers are null, -1 or the fixed fallback
 * indices.
 */
#include "game/presentation/VenueManager.h"

#include <cstring>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/MemorySystem.h"

namespace Vyx::Game {

namespace {
PoolGlobal<GameVenueManager> theManager;
} // namespace

GameVenueManager* GameVenueManager::getInstance()
{
    return theManager.create(MemorySystem::getInstance().getPool(MP_PERMANENT));
}

void GameVenueManager::destroyInstance() { theManager.destroy(); }

GameVenueManager::GameVenueManager()
{
    // A data folder without the catalogue has no venues: the modes have no stage (quietly).
    if (!FileSystem::getInstance().fileExists(kCatalogue))
        return;
    _directory = FileSystem::getInstance().loadFile(kCatalogue, MemorySystem::getInstance().getPool(MP_PERMANENT),
                                                     FileSystem::kPlain);
    _loaded = true; // what loadFile registered is unloaded even when it answered nothing
    if (!_directory)
        return;
    // Indices count venues, not objects: a file with a venue, the defaults and a second venue
    // gives the venues 0 and 1. If there are several defaults objects, the last one stays.
    for (int32_t i = 0; i < _directory->getObjectCount(); ++i)
    {
        Core::kqObject* object = _directory->getObject(i);
        if (!object)
            continue;
        if (object->isOfType(Data::Venue::getClassMetaSafe()))
            _venues.emplace_back(static_cast<Data::Venue*>(object));
        else if (object->isOfType(Data::VenueDefaults::getClassMetaSafe()))
            _defaults = static_cast<Data::VenueDefaults*>(object);
    }
}

GameVenueManager::~GameVenueManager()
{
    // The references to the objects are dropped before the directory is released and the file
    // unloaded.
    _venues.clear();
    _defaults = nullptr;
    if (_directory)
        _directory->release();
    if (_loaded)
        FileSystem::getInstance().unloadFile(kCatalogue);
}

Data::Venue* GameVenueManager::getVenue(int32_t index) const
{
    if (index < 0 || index >= getVenueCount())
    {
        // A missing catalogue is a normal state and stays quiet; with one loaded, a bad index is
        // reported.
        if (!_loaded)
            return nullptr; // no catalogue in the data
        VQ_ERROR("Venues", "no venue %d: the catalogue holds %d", int(index), int(getVenueCount()));
        return nullptr;
    }
    return _venues[size_t(index)].get();
}

int32_t GameVenueManager::getDefaultVenueIndex(bool mainMenu) const
{
    const int32_t fallback = mainMenu ? kMainMenuFallback : kGameplayFallback;
    if (!_defaults)
        return fallback;
    const char* name = mainMenu ? _defaults->_mainMenuDefault.c_str() : _defaults->_gameplayDefault.c_str();
    if (!name || !*name)
        return fallback;
    // A default that names no venue in the catalogue gives the fallback too, without a report.
    int32_t found = findVenue(name);
    return found == -1 ? fallback : found;
}

int32_t GameVenueManager::getFirstGameplayVenue() const
{
    // The stored number is passed on without a range check; getVenue makes that check when the
    // index is used.
    return _defaults ? _defaults->_firstGameplayVenue : kGameplayFallback;
}

const char* GameVenueManager::getDefaultCameraFilename() const
{
    return _defaults ? _defaults->_defaultCameraFilename.c_str() : nullptr;
}

int32_t GameVenueManager::indexOfVenue(const Core::kqObject* venue) const
{
    // Compares addresses, not names, so a copy of a venue is not found. A null venue ends the loop
    // before it starts.
    for (size_t i = 0; venue && i < _venues.size(); ++i)
        if (_venues[i].get() == venue)
            return int32_t(i);
    return -1;
}

int32_t GameVenueManager::findVenue(const std::string& name) const
{
    // An empty name matches nothing, not even a venue without a name, and venues with null name
    // text are passed over.
    for (size_t i = 0; !name.empty() && i < _venues.size(); ++i)
        if (const char* n = _venues[i]->_name.c_str(); n && name == n)
            return int32_t(i);
    return -1;
}

} // namespace Vyx::Game
