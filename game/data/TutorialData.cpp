/*
 * Fills the tutorial and credit lists from their files and hands out the one instance of each,
 * created on first request in the localisation pool. getInstance does not load anything: the
 * caller runs load, reads records by index, then runs unload, which the list's destructor also
 * calls.
 */
#include "game/data/TutorialData.h"

#include <algorithm>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"

namespace Vyx::Game::Data {

KQ_IMPLEMENT_CLASS(TutorialDefinition)
KQ_FIELDS(TutorialDefinition)
{
    KQ_FIELD(_name).setDefault("");
    KQ_FIELD(_description).setDefault("");
    KQ_FIELD(_filename).setDefault("");
    KQ_FIELD(_titles).elements<kqStringMetaField>();
    KQ_FIELD(_headers).elements<kqStringMetaField>();
    KQ_FIELD(_footers).elements<kqStringMetaField>();
}

KQ_IMPLEMENT_CLASS(CreditDefinition)
KQ_FIELDS(CreditDefinition)
{
    KQ_FIELD(_type).setDefault(-1);
    KQ_FIELD(_category);
    KQ_FIELD(_firstName);
    KQ_FIELD(_lastName);
    KQ_FIELD(_text);
}

// With the stem "intro", page 2 gives "intro2.png" and page 0 gives an empty string.
std::string TutorialDefinition::getPagePath(int32_t page) const
{
    const char* stem = safeDataName(_filename.c_str());
    return stem && page >= 1 ? std::string(stem) + std::to_string(page) + ".png" : std::string();
}

int32_t TutorialDefinition::getCaptionedPageCount() const
{
    // Three headers and five footers make 5 pages; with neither, the result is 1. Titles do not
    // count. The 1u matches the unsigned counts, since std::max needs one type for the whole list.
    return int32_t(std::max({1u, _headers._count, _footers._count}));
}

const char* stringAt(const kqVectorValue& strings, int32_t i)
{
    // The block is untyped, so this cast holds only for vectors registered with string elements.
    const auto* items = static_cast<const kqStringRef*>(strings._storage._block);
    return items && i >= 0 && uint32_t(i) < strings._count ? items[i].c_str() : nullptr;
}

template <class Record> void RecordList<Record>::load()
{
    kqObjectDirectory* directory = FileSystem::getInstance().loadFile(
        _fileName, MemorySystem::getInstance().getPool(MP_LOCALIZATION), FileSystem::kPlain);
    if (!directory)
        return;
    // Counted only after a successful load, so unload never gives back a file that was not
    // obtained.
    ++_loads;
    kqMetaObject* meta = Record::getClassMetaSafe();
    for (int32_t i = 0; i < directory->getObjectCount(); ++i)
        if (kqObject* object = directory->getObject(i); object && object->isOfType(meta))
        {
            // The list's own reference, taken before the directory is released below, keeps the
            // record alive afterwards.
            object->addRef();
            _records.push_back(static_cast<Record*>(object));
        }
    directory->release();
}

template <class Record> bool RecordList<Record>::unload()
{
    for (Record* record : _records)
        record->release();
    _records.clear();
    // One unload per load: each load counted the file once. No fade-in follows it.
    RenderSystem& render = *gameServices().render;
    render.setLoadFadeEnabled(false);
    // Ends at zero, so a repeated unload gives back no file twice. It still uses the render
    // service, which must therefore exist when a list is destroyed.
    for (; _loads > 0; --_loads)
        FileSystem::getInstance().unloadFile(_fileName, FileSystem::kPlain);
    render.setLoadFadeEnabled(true);
    return true;
}

// The template bodies are in this source file, so each record class needs an instantiation here to
// link elsewhere.
template class RecordList<TutorialDefinition>;
template class RecordList<CreditDefinition>;

namespace {
template <class L> PoolGlobal<L>& global()
{
    static PoolGlobal<L> list;
    return list;
}
} // namespace

TutorialList* TutorialList::getInstance()
{
    return global<TutorialList>().get() ? global<TutorialList>().get()
                                        : global<TutorialList>().create(MemorySystem::getInstance().getPool(MP_LOCALIZATION));
}
void TutorialList::destroyInstance() { global<TutorialList>().destroy(); }

CreditList* CreditList::getInstance()
{
    return global<CreditList>().get() ? global<CreditList>().get()
                                      : global<CreditList>().create(MemorySystem::getInstance().getPool(MP_LOCALIZATION));
}
void CreditList::destroyInstance() { global<CreditList>().destroy(); }

AvatarShot& copyPhotoSetting(AvatarShot& destination, const AvatarShot& source)
{
    if (&destination != &source)
        destination = source;
    return destination;
}

} // namespace Vyx::Game::Data
