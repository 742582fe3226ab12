/*
 * Registers the fields of the sound classes with the object system and builds a searchable set of
 * sounds from a loaded directory. SoundSet::take picks the objects out by type, Sound::prepare
 * gives each sound its name hash and definitions, and the set is then sorted by that hash for the
 * binary search in find. A sound's _sortHash must therefore not change while it sits in a set.
 * References are counted by hand: take adds one for each object it keeps, and clear gives it back.
 */
#include "game/data/SoundData.h"

#include <algorithm>
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectVector.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqName.h"
#include "game/core/GameLog.h"
#include "game/data/DataSupport.h"

namespace Vyx::Game::Data {

KQ_IMPLEMENT_CLASS(SoundDefinition)
KQ_FIELDS(SoundDefinition)
{
    // Points back at the sound that holds the definition. Counting it would close a cycle in which
    // neither object is ever freed.
    KQ_FIELD(_waveParams).refCounted(false);
    KQ_FIELD(_waveFileName);
    KQ_FIELD(_sound);
    KQ_FIELD(_pan);
}

KQ_IMPLEMENT_CLASS(Sound)
KQ_FIELDS(Sound)
{
    const int32_t fx = SC_Fx;
    KQ_FIELD(_filenames).elements<kqStringMetaField>();
    KQ_FIELD(_multiMode).enumType(&getMultiModeEnum);
    KQ_FIELD(_volume).setDefault(1.0f);
    KQ_FIELD(_speed).setDefault(16000.0f);
    KQ_FIELD(_pan);
    KQ_FIELD(_priority).setDefault(1);
    KQ_FIELD(_looping);
    KQ_FIELD(_category).enumType(&getSoundCategoryEnum).setDefault(&fx);
    KQ_FIELD(_allowSpeedModifier).setDefault(true);
    KQ_FIELD(_loadInGame);
    KQ_FIELD(_loadInMenus);
    KQ_FIELD(_loadInStore);
    KQ_FIELD(_loadInDuroRuredo);
    KQ_FIELD(_loadInPostGame);
    // Rebuilt from _filenames by prepare, so storing it would only duplicate the names.
    KQ_FIELD(_definitions).target<SoundDefinition>().elements<kqObjectRefMetaField>().persistent(false);
    KQ_FIELD(_sortHash).persistent(false);
}

namespace {
int32_t fileCount(const Sound* sound) { return int32_t(sound->_filenames._count); }
const kqStringRef* fileNames(const Sound* sound)
{
    // The block is untyped; the cast holds because _filenames is registered with string elements.
    return static_cast<const kqStringRef*>(sound->_filenames._storage._block);
}
} // namespace

SoundDefinition* Sound::getDefinition(int32_t index) const
{
    auto* self = const_cast<Sound*>(this);
    kqObjectVector<SoundDefinition> definitions{self, &self->_definitions, "_definitions"};
    // With two definitions, 0 and 1 are answered, while -1 and 2 give null.
    return index >= 0 && index < definitions.count() ? definitions[index] : nullptr;
}

bool Sound::prepare()
{
    _sortHash = kqNameHash(_name.c_str() ? _name.c_str() : "");
    kqObjectVector<SoundDefinition> definitions{this, &_definitions, "_definitions"};
    // Makes a second prepare replace the definitions. Without it a two-file sound would end up
    // with four and miss the stereo case below.
    definitions.clear();
    const kqStringRef* names = fileNames(this);
    for (int32_t i = 0; names && i < fileCount(this); ++i)
    {
        // A skipped name leaves no gap: if the second of three names is refused, definition 1
        // belongs to the third name.
        if (!safeDataName(names[i].c_str()))
        {
            VQ_ERROR("Sound", "sound '%s': file name '%s' is not a plain relative name and is skipped",
                     _name.c_str() ? _name.c_str() : "", names[i].c_str() ? names[i].c_str() : "");
            continue;
        }
        SoundDefinition* definition = SoundDefinition::instantiateFromPool(nullptr);
        if (!definition)
            return false;
        definition->_waveParams = this;
        definition->_waveFileName = names[i];
        definition->_pan = _pan;
        kqResult appended = definitions.append(definition);
        // The vector holds its own reference by now. Releasing before the result is tested also
        // frees the definition when the append failed.
        definition->release();
        if (appended != kSuccess)
            return false;
    }
    // Counts the definitions made, not the names given. A sound with a pan of its own, say 0.5,
    // keeps it on both files.
    if (_multiMode == MODE_PlayStereo && _pan == 0.0f && definitions.count() == 2)
    {
        definitions[0]->_pan = -1.0f;
        definitions[1]->_pan = 1.0f;
    }
    return true;
}

#define VQ_GLOBAL_SOUND_ROW(name) KQ_FIELD(name);
KQ_IMPLEMENT_CLASS(GlobalSounds)
KQ_FIELDS(GlobalSounds)
{
    // The same list declares the members in the class, so a name added there is also registered
    // here.
    VQ_GLOBAL_SOUNDS(VQ_GLOBAL_SOUND_ROW)
}
#undef VQ_GLOBAL_SOUND_ROW

void SoundSet::clear()
{
    for (Sound* sound : sounds)
        sound->release();
    sounds.clear();
    if (global)
        global->release();
    // Lets clear run twice, and take's search for a GlobalSounds runs only while this is null.
    global = nullptr;
}

void SoundSet::take(kqObjectDirectory* directory)
{
    // Comes before the null test, so taking a null directory empties the set.
    clear();
    if (!directory)
        return;
    kqMetaObject* globalClass = GlobalSounds::getClassMetaSafe();
    kqMetaObject* soundClass = Sound::getClassMetaSafe();
    for (int32_t i = 0; i < directory->getObjectCount() && !global; ++i)
        if (kqObject* object = directory->getObject(i); object && object->isOfType(globalClass))
        {
            object->addRef();
            global = static_cast<GlobalSounds*>(object);
        }
    std::vector<kqObjectDirectory*> sources;
    for (int32_t i = 0; i < directory->getDependencyCount(); ++i)
        if (kqObjectDirectory* d = directory->getDependency(i))
            sources.push_back(d);
    // Once there is a dependency, sounds in the directory itself are not looked at, though its
    // GlobalSounds is.
    if (sources.empty())
        sources.push_back(directory);
    for (kqObjectDirectory* source : sources)
        for (int32_t i = 0; i < source->getObjectCount(); ++i)
        {
            kqObject* object = source->getObject(i);
            if (!object || !object->isOfType(soundClass))
                continue;
            auto* sound = static_cast<Sound*>(object);
            // prepare is tested last, so a sound already kept from another source is not prepared
            // again.
            if (fileCount(sound) < 1 || std::find(sounds.begin(), sounds.end(), sound) != sounds.end() ||
                !sound->prepare())
                continue;
            sound->addRef();
            sounds.push_back(sound);
        }
    // Being stable, the sort keeps sounds of equal hash in the order found, so find answers the
    // earlier of two with the same name.
    std::stable_sort(sounds.begin(), sounds.end(), [](const Sound* a, const Sound* b) { return a->_sortHash < b->_sortHash; });
}

Sound* SoundSet::find(const char* name) const
{
    if (!name)
        return nullptr;
    uint32_t hash = kqNameHash(name);
    auto at = std::lower_bound(sounds.begin(), sounds.end(), hash,
                               [](const Sound* s, uint32_t h) { return s->_sortHash < h; });
    // Different names can share a hash: a search for "click" may meet "Click" first and has to
    // walk on through the run of equal hashes.
    for (; at != sounds.end() && (*at)->_sortHash == hash; ++at)
        if ((*at)->_name.c_str() && strcmp((*at)->_name.c_str(), name) == 0)
            return *at;
    return nullptr;
}

} // namespace Vyx::Game::Data
