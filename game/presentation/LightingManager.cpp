/*
 * Loads a venue's lighting file, indexes its light sets by event key and pushes one set at a time
 * into the bound LightingTarget. loadLighting() clears the previous venue, fills the table and
 * applies the default set; later changes arrive as messages through receive() or as direct calls
 * to applyLighting(). The manager and target pointers are globals that own nothing, and without a
 * target the loading and naming still work. The name of the applied set is a separate copy, so it
 * can be asked for after the file is gone.
 */
#include "game/presentation/LightingManager.h"

#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"

namespace Vyx::Game {

namespace {
LightingManager* theCurrent = nullptr;
LightingTarget* theTarget = nullptr;

GamePool* gameplayPool() { return MemorySystem::getInstance().getPool(MP_GAMEPLAY); }

// Names from venue data load only as plain relative names (decision 468).
bool isUsableName(const char* file, const char* what)
{
    // A missing name is normal and passes without a report; only a name that is present but
    // unusable is logged.
    if (!file || !*file)
        return false;
    if (FileSystem::isSafePath(file))
        return true;
    VQ_ERROR("Lighting", "%s '%s' refused: not a plain relative name", what, file);
    return false;
}
} // namespace

void setLightingTarget(LightingTarget* target) { theTarget = target; }
LightingTarget* getLightingTarget() { return theTarget; }

LightingManager::LightingManager()
{
    _datums = Data::LightDatumHashTable::instantiateFromPool(nullptr);
    // The newest manager takes over as the current one, even while an older one is still alive.
    theCurrent = this;
    ObjectMessenger::getInstance().subscribe(this, kMessageType);
}

LightingManager::~LightingManager()
{
    // Unsubscribed first, so no message can apply a set while the rest is being taken down.
    ObjectMessenger::getInstance().unsubscribe(this, kMessageType);
    unloadLighting();
    if (_datums)
        _datums->release();
    // An older manager destroyed after a newer one was made must leave the newer one's entry
    // alone.
    if (theCurrent == this)
        theCurrent = nullptr;
}

LightingManager* LightingManager::getInstance() { return theCurrent; }

void LightingManager::loadLighting(const Data::Venue* venue)
{
    if (!venue)
        return;
    // Handed on even when empty or refused: an empty name unloads the previous venue's lightmap.
    const char* lightmap = venue->_lightmapFilename.c_str();
    // A refused name is turned into the empty one, so the target drops the old lightmap and does
    // not keep it for the new venue.
    if (theTarget)
        theTarget->loadAvatarLightmap(isUsableName(lightmap, "avatar lightmap") ? lightmap : "");
    // Empties the table and lets go of the old file before _lightingFile is overwritten, as that
    // name is needed to unload it.
    unloadLighting();
    if (_datums)
        _datums->activate(kCapacity);
    const char* file = venue->_lightFilename.c_str();
    // Stops with nothing loaded: the table is active but empty, and the name of the last applied
    // set stays.
    if (!isUsableName(file, "lighting file"))
        return;
    _lightingFile = file;
    _directory = FileSystem::getInstance().loadFile(_lightingFile, gameplayPool(), FileSystem::kPlain);
    _loaded = true; // a file that did not load is still unloaded at the end
    for (int32_t i = 0; _directory && i < _directory->getObjectCount(); ++i)
    {
        Core::kqObject* object = _directory->getObject(i);
        if (!object)
            continue;
        // The file's objects come in no assumed order: light sets go into the table, and if
        // several special sets occur the last one is kept.
        if (object->isOfType(Data::LightDatum::getClassMetaSafe()))
        {
            auto* datum = static_cast<Data::LightDatum*>(object);
            if (_datums && datum->_eventKey.c_str())
            {
                // Removing first makes the later of two sets with the same key win: with A and
                // then B under one key, find() answers B.
                _datums->remove(datum->_eventKey);
                _datums->insert(datum->_eventKey, datum);
            }
        }
        else if (object->isOfType(Data::SpecialLighting::getClassMetaSafe()))
            _special = static_cast<Data::SpecialLighting*>(object);
    }
    // Applied after the whole file is read. Without a special set nothing is applied, and the
    // target keeps its earlier light values.
    if (_special)
        applyLighting(_special->_defaultLighting);
}

void LightingManager::unloadLighting()
{
    // Makes repeated calls harmless, such as the first loadLighting() or the destructor after an
    // unload.
    if (!_loaded)
        return;
    // The users of the file's objects let go first: the target's texture, the special set and the
    // table, then the directory and the file itself. _applied and _currentName are left alone on
    // purpose of getCurrentLightingName().
    if (theTarget)
        theTarget->setVenueLightmap(nullptr);
    _special = nullptr;
    if (_datums)
        _datums->reset();
    if (_directory)
        _directory->release();
    _directory = nullptr;
    FileSystem::getInstance().unloadFile(_lightingFile);
    _lightingFile.clear();
    _loaded = false;
}

void LightingManager::applyLighting(const Data::LightDatum* d)
{
    if (!d)
        return;
    // Recorded before the target is looked at, so the name is right even when there is nowhere to
    // send the values.
    _applied = true;
    _currentName = d->_eventKey.c_str() ? d->_eventKey.c_str() : "";
    LightingTarget* t = theTarget;
    if (!t)
        return;
    t->setAvatarNewspaperEnabled(d->_avatarNewspaperState);
    t->setVenueNewspaperEnabled(d->_venueNewspaperState);
    t->setAvatarSilhouetteEnabled(d->_avatarSilhouetteState);
    t->setAvatarSilhouetteColor(d->_avatarSilhouetteColor);
    t->setVenueSilhouetteEnabled(d->_venueSilhouetteState);
    t->setVenueSilhouetteColor(d->_venueSilhouetteColor);
    t->setVenueLightmap(d->_venueLightmap);
    // A set carries two versions of the ambient, rim and key values. The pipeline picks one
    // version for all four, so they are not mixed; fills and irradiance have a single version and
    // are sent either way.
    const bool programmable = gameServices().render->isProgrammablePipeline();
    const Math::kqVec3f& key = programmable ? d->_avatarKeyDirectionProg : d->_avatarKeyDirectionFixed;
    t->setAmbientLightColor(programmable ? d->_avatarAmbientColorProg : d->_avatarAmbientColorFixed);
    t->setRimLightColor(programmable ? d->_avatarRimColorProg : d->_avatarRimColorFixed);
    t->setKeyLightColor(programmable ? d->_avatarKeyColorProg : d->_avatarKeyColorFixed);
    // The set stores three components; the fourth is 0 for a direction.
    t->setKeyLightDirection({key.x, key.y, key.z, 0.0f});
    for (int32_t i = 0; i < Data::LightDatum::kLightCount; ++i)
    {
        t->setFillLightDirection(i, d->_avatarFillDirection[i]);
        t->setFillLightColor(i, d->_avatarFillColor[i]);
    }
    for (int32_t i = 0; i < Data::LightDatum::kLightCount; ++i)
    {
        t->setIrradianceCoefficient(i, d->_avatarIrradianceCoeff[i]);
        t->setIrradianceColor(i, d->_avatarIrradianceColor[i]);
    }
}

Data::LightDatum* LightingManager::findLighting(const char* name) const
{
    // A table that was not yet activated has capacity 0 and is not searched. The set returned
    // belongs to the loaded file, so it should not be kept past unloadLighting().
    if (!_datums || !name || _datums->getCapacity() == 0)
        return nullptr;
    Core::kqTRef<Data::LightDatum>* found = _datums->find(Core::kqStringRef(name));
    return found ? found->get() : nullptr;
}

Data::LightDatum* LightingManager::getStarPowerActiveLighting(int32_t index) const
{
    const Data::LightDatumList* list = _special ? _special->_starPowerActiveLighting : nullptr;
    // A missing special set, a missing list and an index out of range all answer null, which
    // applyLighting() accepts and ignores.
    return list && index >= 0 && index < list->size() ? (*list)[index] : nullptr;
}

const char* LightingManager::getCurrentLightingName() const
{
    // "None" is answered only until the first set is applied; unloading does not bring it back.
    return _applied ? _currentName.c_str() : kNoLighting;
}

void LightingManager::receive(const ObjectMessage& message)
{
    // Only value 0 of this message type carries a set to apply. An empty payload ends in
    // applyLighting()'s null test.
    if (message.mType == kMessageType && message.mValue == 0)
        applyLighting(message.data<const Data::LightDatum>());
}

} // namespace Vyx::Game
