/*
 * Loads the animation catalogue once and answers lookups in it: by name through a hash table, by
 * entry through fixed arrays, or at random from lists. The constructor sorts the directory's
 * objects into the table and three sets, which the getters read; a missing set or entry gives
 * null, or 0.5 for a fret position. After loading, two things change: the star-power set picked by
 * pickStarPowerIntro and read by the slide lookup, and the datum makeEventDatum fills. The preload
 * methods pass animation files to an AnimatedModel, and bindTimedEvents lets the timed-event
 * player reach makeEventDatum.
 */
#include "game/presentation/AnimationLibrary.h"

#include <string>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/play/SongSections.h"
#include "game/presentation/AnimatedModel.h"

namespace Vyx::Game {

namespace {
PoolGlobal<AnimationLibrary> theLibrary;

Data::AnimationDatum* elementOf(const Data::AnimationDatumList* list, int32_t index)
{
    return list && index >= 0 && index < list->size() ? (*list)[index] : nullptr;
}

// A random element; null for a missing or empty list (never a modulo of 0).
Data::AnimationDatum* randomOf(const Data::AnimationDatumList* list)
{
    if (!list || list->size() <= 0)
        return nullptr;
    return elementOf(list, gameRandom().nextBelow(list->size()));
}

// N comes from the array itself, so the bound follows a change of its size. The -1 that tempoEntry
// and resultEntry give for bad input ends here as null.
template <size_t N> Data::AnimationDatum* entryOf(Data::AnimationDatum* const (&array)[N], int32_t entry)
{
    return entry >= 0 && entry < int32_t(N) ? array[entry] : nullptr;
}

// The context must be the library that bindTimedEvents passed along with this function: the cast
// checks nothing.
void* eventDatumFor(const char* name, uint32_t scaledDuration, void* context)
{
    return static_cast<AnimationLibrary*>(context)->makeEventDatum(name, scaledDuration);
}
} // namespace

AnimationLibrary* AnimationLibrary::getInstance()
{
    return theLibrary.create(MemorySystem::getInstance().getPool(MP_PERMANENT));
}

AnimationLibrary* AnimationLibrary::peekInstance() { return theLibrary.get(); }

void AnimationLibrary::destroyInstance() { theLibrary.destroy(); }

AnimationLibrary::AnimationLibrary()
{
    _animations.adopt(Data::AnimationDatumHashTable::instantiateFromPool(nullptr));
    if (_animations)
        _animations->activate(kCapacity);
    // Without the catalogue every lookup answers null (quietly: loose data folders have none).
    if (!FileSystem::getInstance().fileExists(kCatalogue))
        return;
    _directory = FileSystem::getInstance().loadFile(kCatalogue, MemorySystem::getInstance().getPool(MP_PERMANENT),
                                                     FileSystem::kPlain);
    // Set once the load has been tried, so the destructor calls unloadFile even when loadFile gave
    // no directory.
    _loaded = true;
    for (int32_t i = 0; _directory && i < _directory->getObjectCount(); ++i)
    {
        Core::kqObject* object = _directory->getObject(i);
        if (!object)
            continue;
        // A datum without a key stays out of the table, and when the directory holds several sets
        // of one type the last one is kept.
        if (object->isOfType(Data::AnimationDatum::getClassMetaSafe()))
        {
            auto* datum = static_cast<Data::AnimationDatum*>(object);
            // A later datum of the same key replaces the earlier.
            if (_animations && !datum->_key.isNull())
            {
                _animations->remove(datum->_key);
                _animations->insert(datum->_key, datum);
            }
        }
        else if (object->isOfType(Data::SpecialAnimations::getClassMetaSafe()))
            _special = static_cast<Data::SpecialAnimations*>(object);
        else if (object->isOfType(Data::FingerAnimations::getClassMetaSafe()))
            _fingers = static_cast<Data::FingerAnimations*>(object);
        else if (object->isOfType(Data::FacialAnimations::getClassMetaSafe()))
            _faces = static_cast<Data::FacialAnimations*>(object);
    }
}

AnimationLibrary::~AnimationLibrary()
{
    // The references go before the directory and the file: the objects they hold came from that
    // file, so unloading comes last.
    _special = nullptr;
    _animations = nullptr;
    _fingers = nullptr;
    _faces = nullptr;
    _eventDatum = nullptr;
    if (_directory)
        _directory->release();
    if (_loaded)
        FileSystem::getInstance().unloadFile(kCatalogue);
}

int32_t AnimationLibrary::tempoEntry(int32_t instrument, int32_t tempo)
{
    // Each part on its own: instrument 0 with tempo 3 would name bass's fast entry.
    if (instrument < 0 || instrument > 1 || tempo < 0 || tempo > 1)
        return -1;
    // Guitar takes entries 0 and 1, bass 2 and 3: instrument 1 with tempo 0 gives 2.
    return instrument * 2 + tempo;
}

int32_t AnimationLibrary::resultEntry(int32_t instrument, int32_t result)
{
    if (instrument < 0 || instrument > 1)
        return -1;
    // The result is clamped while the instrument is refused, so an odd result still finds an
    // animation of the right instrument: instrument 1 with result 9 gives 1 x 6 + 5 = 11.
    const int32_t r = result < 0 ? 0 : result > 5 ? 5 : result;
    return instrument * Data::SpecialAnimations::kResultsPerInstrument + r;
}

Data::AnimationDatum* AnimationLibrary::findAnimation(const char* name) const
{
    if (!_animations || !name)
        return nullptr;
    Core::kqTRef<Data::AnimationDatum>* found = _animations->find(Core::kqStringRef(name));
    return found ? found->get() : nullptr;
}

// The instrument must match exactly. A datum marked -1, which preloadAnimations accepts for any
// instrument, is not found here for 0 or 1.
Data::AnimationDatum* AnimationLibrary::findAnimationForInstrument(const char* name, int32_t instrument) const
{
    Data::AnimationDatum* datum = findAnimation(name);
    return datum && int32_t(datum->_instrument) == instrument ? datum : nullptr;
}

void AnimationLibrary::preloadDatum(AnimatedModel* model, const Data::AnimationDatum* datum, bool male) const
{
    if (!model || !datum)
        return;
    // A name already loaded is not loaded twice (the model's own rule); the model's own pool.
    if (const char* file = datum->fileFor(male))
        model->loadAnimation(file, nullptr);
}

void AnimationLibrary::preloadAnimations(AnimatedModel* model, int32_t instrument, bool male, int32_t tempo) const
{
    if (!model || !_animations)
        return;
    // Walks the table's slots, not its entries, so the bound is the capacity and empty slots have
    // to be skipped with isValid.
    for (uint32_t i = 0; i < _animations->getCapacity(); ++i)
    {
        if (!_animations->isValid(i))
            continue;
        const Data::AnimationDatum* d = _animations->valueAt(i).get();
        if (!d)
            continue;
        const int32_t di = int32_t(d->_instrument), dt = int32_t(d->_tempo);
        // -1 is a wildcard on the datum's side only. A datum with instrument -1 and tempo 1 loads
        // for instrument 0 at tempo 1 but not at tempo 0; asking for tempo -1 finds just the data
        // marked -1.
        if ((di == instrument || di == -1) && (dt == -1 || dt == tempo))
            preloadDatum(model, d, male);
    }
}

void AnimationLibrary::preloadSongOverAnimations(AnimatedModel* model, int32_t row, bool male) const
{
    if (!model || !_special || row < 0 || row > 1)
        return;
    for (int32_t i = 0; i < Data::SpecialAnimations::kResultsPerInstrument; ++i)
    {
        const Data::AnimationDatum* d = getSongOverAnimation(row * Data::SpecialAnimations::kResultsPerInstrument + i);
        if (!d)
            continue;
        preloadDatum(model, d, male);
        // Links are followed one level deep: the links of a linked datum are not loaded.
        for (int32_t k = 0; d->_linkedAnimations && k < d->_linkedAnimations->size(); ++k)
            preloadDatum(model, (*d->_linkedAnimations)[k], male);
    }
    preloadDatum(model, getDefaultAnimation(row * 2 + 1), male);
}

Data::AnimationDatum* AnimationLibrary::getDefaultAnimation(int32_t entry) const
{
    return _special ? entryOf(_special->_defaultAnim, entry) : nullptr;
}

Data::AnimationDatum* AnimationLibrary::getIntroAnimation(int32_t entry) const
{
    return _special ? entryOf(_special->_introAnim, entry) : nullptr;
}

Data::AnimationDatum* AnimationLibrary::getSongOverAnimation(int32_t entry) const
{
    return _special ? entryOf(_special->_songOverAnim, entry) : nullptr;
}

Data::AnimationDatum* AnimationLibrary::pickStarPowerIntro(int32_t instrument, int32_t tempo)
{
    const Data::StarPowerAnimationsSet* sets = _special ? _special->_starPowerAnims : nullptr;
    if (!sets || sets->size() <= 0)
        return nullptr;
    // Remembered before the set or its entry is looked at, so the slide animations follow this
    // pick even when the intro comes back null.
    _starPowerSet = gameRandom().nextBelow(sets->size());
    const Data::StarPowerAnimations* set = (*sets)[_starPowerSet];
    return set ? entryOf(set->_introAnim, tempoEntry(instrument, tempo)) : nullptr;
}

Data::AnimationDatum* AnimationLibrary::getStarPowerSlideAnimation(int32_t instrument, int32_t n, int32_t tempo) const
{
    const Data::StarPowerAnimationsSet* sets = _special ? _special->_starPowerAnims : nullptr;
    // The remembered set is set 0 before any pick: an empty list has none.
    if (!sets || _starPowerSet < 0 || _starPowerSet >= sets->size())
        return nullptr;
    const Data::StarPowerAnimations* set = (*sets)[_starPowerSet];
    // Tested here because the slideshow array is indexed directly below, without entryOf's bounds
    // check.
    const int32_t entry = tempoEntry(instrument, tempo);
    if (!set || entry < 0)
        return nullptr;
    // An n below 0 or past the end of the list gives null.
    return elementOf(set->_slideshowAnim[entry], n);
}

Data::AnimationDatum* AnimationLibrary::getNeckArmAnimation() const
{
    return _fingers ? _fingers->_neckArmAnim : nullptr;
}

Data::AnimationDatum* AnimationLibrary::getRandomStrumAnimation(int32_t instrument) const
{
    if (!_fingers || instrument < 0 || instrument > 1)
        return nullptr;
    // Either list may be missing or empty; randomOf then answers null.
    return randomOf(instrument == 0 ? _fingers->_guitarStrumAnims : _fingers->_bassStrumAnims);
}

Data::AnimationDatum* AnimationLibrary::getRandomFacialAnimation(int32_t level) const
{
    return _faces ? randomOf(_faces->forLevel(level)) : nullptr;
}

float AnimationLibrary::getFretPosition(uint8_t fretKey) const
{
    Data::FretPositionsHashTable* table = _fingers ? _fingers->_fretPositions : nullptr;
    // Key 0 is never looked up: it counts as no fret and gets the same 0.5 as a key without
    // positions.
    Core::kqTRef<Core::kqFloatList>* found = table && fretKey != 0 ? table->find(fretKey) : nullptr;
    const Core::kqFloatList* positions = found ? found->get() : nullptr;
    if (!positions || positions->size() <= 0)
        return kNoFretPosition;
    // The draw is made anew on each call, so the same key can give different positions; a caller
    // that needs a steady one must keep it.
    return (*positions)[gameRandom().nextBelow(positions->size())];
}

Data::AnimationDatum* AnimationLibrary::getRandomFingerAnimation(uint8_t fretKey) const
{
    Data::FingerAnimationHashTable* table = _fingers ? _fingers->_neckFingerAnims : nullptr;
    Core::kqTRef<Data::AnimationDatumList>* found = table && fretKey != 0 ? table->find(fretKey) : nullptr;
    // A key without a list reaches randomOf as null, which it answers with null.
    return randomOf(found ? found->get() : nullptr);
}

Data::AnimationDatum* AnimationLibrary::makeEventDatum(const char* name, uint32_t scaledDuration)
{
    const Data::AnimationDatum* named = findAnimation(name);
    if (!named)
        return nullptr;
    // Works on a copy so that the event's duration does not overwrite the one in the catalogue's
    // datum, which other lookups share. An unknown name returns above and leaves the last event
    // datum as it was.
    Core::kqObject::createCopyInto(_eventDatum, const_cast<Data::AnimationDatum*>(named), 0);
    if (_eventDatum)
        _eventDatum->_scaledDuration = int32_t(scaledDuration);
    return _eventDatum.get();
}

void AnimationLibrary::bindTimedEvents(AnimationLibrary* library)
{
    // The player is given the library as a bare pointer, so call this with null, or with another
    // library, before the library is destroyed.
    TimedEventPlayer::setAnimationLookup(library ? &eventDatumFor : nullptr, library);
}

} // namespace Vyx::Game
