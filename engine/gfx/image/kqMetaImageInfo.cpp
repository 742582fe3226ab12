/*
 * Keeps one process-wide list of pixel formats and answers lookups by name, position and platform
 * value. Class registration feeds it: a concrete format or plug-in class yields one instance,
 * which joins its list, and then the name table, the platform list and the conversions are built
 * again, or once when the outermost deferring scope closes. Lookups read the registry through an
 * atomic pointer and take no lock, so they depend on registration not running beside them.
 * Shutdown empties that pointer first, after which lookups return null or zero.
 */
#include "engine/gfx/image/kqMetaImageInfo.h"

#include <atomic>
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/image/kqImage2.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kqResult;
using Core::kSuccess;

namespace
{
// The registry; holds one reference.
std::atomic<kqMetaImageInfo*> gRegistry{nullptr};
// Open deferring steps, and whether one of them saw a format or plug-in added.
std::atomic<int32_t> gDeferDepth{0};
std::atomic<bool> gIndexStale{false};
// Grows by one for each non-null format on each build: three formats built twice give 6.
std::atomic<uint64_t> gSetupCalls{0};

// The end of a registration step that added a format or a plug-in.
void indexChanged()
{
    // Inside a deferring scope only the flag is set, so a step that adds a hundred classes pays
    // for one build instead of a hundred.
    if (gDeferDepth.load(std::memory_order_acquire) > 0)
        gIndexStale.store(true, std::memory_order_release);
    else
        kqMetaImage::rebuildIndex();
}

const char kNamespace[] = "metaimages";

Core::kqObjectHandleManager* handleManager()
{
    return Core::kqObjectHandleManager::getCurrent();
}

Core::kqHandleName handleNameOf(const kqMetaImage* format)
{
    return Core::kqHandleName(Core::kqName(kNamespace), Core::kqName(format->getName()));
}

// Compares the exact class, not the ancestry, so a format derived from another registered format
// still gets an instance of its own. A null list holds nothing.
template <class L, class T> bool holdsClass(const L* list, const Core::kqMetaObject* meta)
{
    for (int32_t i = 0; list && i < list->getCount(); ++i)
        if (list->data()[i] && static_cast<const T*>(list->data()[i])->getMeta() == meta)
            return true;
    return false;
}

void addShutdown()
{
    Core::kqCoreAddShutdownCallback(&kqMetaImage::destroyRegistry);
}
} // namespace

// ---- registration ---------------------------------------------------------------------

KQ_IMPLEMENT_ABSTRACT_CLASS(kqImagePlugin)
KQ_NO_FIELDS(kqImagePlugin)
KQ_OBJECT_LIST_ROWS(kqImagePluginList, kqImagePlugin)

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqMetaImageInfo, &kqMetaImage::createRegistry)
KQ_FIELDS(kqMetaImageInfo)
{
    KQ_OWNED(_metaImages);
    KQ_FIELD(_metaImagesTable);
    KQ_OWNED(_platformMetaImages);
    KQ_OWNED(_imagePlugins);
    addShutdown();
}

kqMetaImageInfo* kqMetaImageInfo::get()
{
    return gRegistry.load(std::memory_order_acquire);
}

void kqMetaImage::createRegistry()
{
    if (Core::kqObjectHandleManager* manager = handleManager())
        manager->addNamespace(Core::kqStringRef(kNamespace));
    kqMetaImageInfo* made = kqMetaImageInfo::instantiateFromPool(Core::kqObjectPoolById(Core::kqPoolId::kStatic));
    // The exchange makes a repeated call replace the registry and drop the single reference held
    // on the previous one.
    kqMetaImageInfo* old = gRegistry.exchange(made, std::memory_order_acq_rel);
    if (old)
        old->release();
    // Hooked up last, because onClassRegistered drops a class when it finds no registry in place.
    Core::kqAddMetaObjectRegisterCallback(&kqMetaImage::onClassRegistered);
}

void kqMetaImage::destroyRegistry()
{
    // Taking the pointer out with an exchange means a second call sees null and releases nothing
    // twice.
    kqMetaImageInfo* registry = gRegistry.exchange(nullptr, std::memory_order_acq_rel);
    Core::kqObjectHandleManager* manager = handleManager();
    if (registry)
    {
        // Names are unbound while the registry still holds the formats, since handleNameOf reads
        // the name from the format itself. The namespace goes only after its names.
        if (manager && registry->_metaImages)
            for (kqMetaImage* format : *registry->_metaImages)
                if (format && format->getName())
                    manager->unbindName(handleNameOf(format));
        registry->release();
    }
    if (manager)
        manager->removeNamespace(Core::kqStringRef(kNamespace));
}

namespace
{
// A registered class's one instance joins its list unless the list already holds one;
// `joined` runs before the list's reference is the only one left.
template <class List, class T, class Joined>
void enterInstance(List* list, Core::kqMetaObject* meta, Core::kqMemoryPool* pool, Joined joined)
{
    if (!list || holdsClass<List, T>(list, meta))
        return;
    auto* instance = static_cast<T*>(Core::kqMetaCreateInstance(meta, pool));
    if (!instance)
        return;
    list->append(instance);
    joined(instance);
    // Gives up the reference that came with creation, leaving the list as owner. The index step
    // follows, so the build already sees the new entry.
    instance->release();
    indexChanged();
}
} // namespace

void kqMetaImage::onClassRegistered(Core::kqMetaObject* meta)
{
    kqMetaImageInfo* registry = kqMetaImageInfo::get();
    // Abstract classes can't be instantiated, and without a registry there is no list to join.
    if (!registry || !meta || meta->isAbstract())
        return;
    Core::kqMemoryPool* pool = registry->getMemoryPool();
    if (meta->isOfType(kqMetaImage::getClassMetaBase()))
        enterInstance<kqMetaImageList, kqMetaImage>(registry->_metaImages, meta, pool, [](kqMetaImage* format) {
            if (Core::kqObjectHandleManager* manager = handleManager())
                manager->add(format, handleNameOf(format), false);
        });
    else if (kqImagePlugin::getClassMetaBase() && meta->isOfType(kqImagePlugin::getClassMetaBase()))
        enterInstance<kqImagePluginList, kqImagePlugin>(registry->_imagePlugins, meta, pool, [](kqImagePlugin*) {});
}

// ---- the index ------------------------------------------------------------------------

bool kqMetaImage::hasIndex()
{
    kqMetaImageInfo* registry = kqMetaImageInfo::get();
    return registry && registry->_metaImagesTable;
}

void kqMetaImage::rebuildIndex()
{
    kqMetaImageInfo* registry = kqMetaImageInfo::get();
    if (!registry)
        return;
    Core::kqStringIntHashTable* old = registry->_metaImagesTable;
    // buildIndex returns at once while a table is set, so the field has to be cleared first. If
    // the new table can't be made, the field stays null and findByName finds nothing until a later
    // build succeeds.
    registry->_metaImagesTable = nullptr;
    buildIndex();
    if (old)
        old->release();
}

uint64_t kqMetaImage::getSetupCallCount()
{
    return gSetupCalls.load(std::memory_order_acquire);
}

kqMetaImage::DeferIndexBuild::DeferIndexBuild()
{
    gDeferDepth.fetch_add(1, std::memory_order_acq_rel);
}

kqMetaImage::DeferIndexBuild::~DeferIndexBuild()
{
    // fetch_sub returns the depth before the decrement, so only the outermost scope sees 1. With
    // two nested scopes the inner one gets 2 and stops there, leaving the stale flag for the outer
    // one. The exchange clears the flag, so a scope that added nothing builds nothing.
    if (gDeferDepth.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
        gIndexStale.exchange(false, std::memory_order_acq_rel))
        rebuildIndex();
}

void kqMetaImage::buildIndex()
{
    kqMetaImageInfo* registry = kqMetaImageInfo::get();
    if (!registry || registry->_metaImagesTable || !registry->_metaImages)
        return;
    kqMetaImageList* formats = registry->_metaImages;
    auto* table = Core::kqStringIntHashTable::instantiateFromPool(registry->getMemoryPool());
    if (!table)
        return;
    // Twice the formats keeps probe runs short.
    const int32_t count = formats->getCount();
    // 100 formats ask for 200 slots; an empty list asks for 256, so the table is never activated
    // with zero.
    if (table->activate(count ? uint32_t(count) * 2 : 256u) != kSuccess)
    {
        table->release();
        return;
    }
    // This list is filled from scratch below; without the reset each rebuild would append the same
    // platform formats again.
    if (registry->_platformMetaImages)
        registry->_platformMetaImages->setCount(0);
    for (int32_t i = 0; i < count; ++i)
    {
        kqMetaImage* format = formats->data()[i];
        if (!format || !format->getName())
            continue;
        // The stored value is the position in _metaImages, which stays right because registration
        // only appends. A format without a name keeps its position but enters neither the table
        // nor the platform list.
        table->insert(Core::kqStringRef(format->getName()), i);
        // The cast relies on every non-canonical format being a kqPlatformMetaImage.
        if (!format->isCanonical() && registry->_platformMetaImages)
            registry->_platformMetaImages->append(static_cast<kqPlatformMetaImage*>(format));
    }
    // Published before the setup and plug-in passes, because registerConversionTable resolves its
    // rows through findByName, which reads this field.
    registry->_metaImagesTable = table;
    // Tables are filled here only; a later format wins an entry.
    for (int32_t i = 0; i < count; ++i)
        if (kqMetaImage* format = formats->data()[i])
        {
            gSetupCalls.fetch_add(1, std::memory_order_relaxed);
            format->setupMetaImage();
        }
    // Every plug-in runs on every build: pairs that exist stay, so a plug-in that came before
    // some of its formats gets their conversions on a later build.
    if (registry->_imagePlugins)
        for (int32_t i = 0; i < registry->_imagePlugins->getCount(); ++i)
            if (kqImagePlugin* plugin = registry->_imagePlugins->data()[i])
                plugin->registerConversions();
}

// ---- lookups --------------------------------------------------------------------------

kqMetaImage* kqMetaImage::findByName(const char* name)
{
    if (!name || !*name)
        return nullptr;
    kqMetaImageInfo* registry = kqMetaImageInfo::get();
    if (!registry)
        return nullptr;
    const Core::kqStringIntHashTable* table = registry->_metaImagesTable;
    if (!table)
        return nullptr;
    const uint32_t capacity = table->getCapacity();
    if (capacity == 0)
        return nullptr;
    // Probed by the text: no interning, so a lookup writes nothing.
    uint32_t slot = Core::kqHashString(name) % capacity;
    for (uint32_t probes = 0; probes < capacity; ++probes)
    {
        const char* key = table->keyAt(slot).c_str();
        // An empty slot ends the probe run, so the name is absent. That holds because keys are
        // never removed here: a rebuild fills a new table instead.
        if (!key)
            return nullptr;
        if (std::strcmp(key, name) == 0)
            return getMetaImage(table->valueAt(slot));
        // Linear probing with wrap-around: at capacity 8 a hash of 13 starts at slot 5 and goes on
        // to 6, 7, 0. The probe limit ends the search in a full table.
        if (++slot == capacity)
            slot = 0;
    }
    return nullptr;
}

kqMetaImageList* kqMetaImage::getMetaImageList()
{
    kqMetaImageInfo* registry = kqMetaImageInfo::get();
    return registry ? registry->_metaImages : nullptr;
}

int32_t kqMetaImage::getMetaImageCount()
{
    kqMetaImageList* list = getMetaImageList();
    return list ? list->getCount() : 0;
}

kqMetaImage* kqMetaImage::getMetaImage(int32_t index)
{
    kqMetaImageList* list = getMetaImageList();
    // Negative and too large positions give null, so callers may pass an index they haven't
    // checked.
    return list && index >= 0 && index < list->getCount() ? list->data()[index] : nullptr;
}

int32_t kqMetaImage::getPlatformMetaImageCount()
{
    kqMetaImageInfo* registry = kqMetaImageInfo::get();
    return registry && registry->_platformMetaImages ? registry->_platformMetaImages->getCount() : 0;
}

kqPlatformMetaImage* kqMetaImage::getPlatformMetaImage(int32_t position)
{
    kqMetaImageInfo* registry = kqMetaImageInfo::get();
    if (!registry || !registry->_platformMetaImages || position < 0 ||
        position >= registry->_platformMetaImages->getCount())
        return nullptr;
    return registry->_platformMetaImages->data()[position];
}

int32_t kqMetaImage::getPlatformEnumAt(int32_t position)
{
    kqPlatformMetaImage* format = getPlatformMetaImage(position);
    // Zero also stands for a bad position, so the result alone doesn't tell that from a stored
    // zero.
    return format ? format->_platformEnum : 0;
}

int32_t kqMetaImage::getSurfaceOrPlatformEnumAt(int32_t position)
{
    kqPlatformMetaImage* format = getPlatformMetaImage(position);
    if (!format)
        return 0;
    // A surface value of 0 counts as unset: surface 0 with platform 21 gives 21. findPlatform
    // applies the same fallback, so findBySurfaceEnum matches the values returned here.
    return format->_surfaceEnum ? format->_surfaceEnum : format->_platformEnum;
}

namespace
{
// First platform format matching; linear: -1 any, 0 tiled only, 1 linear only.
kqMetaImage* findPlatform(int32_t value, int linear, bool surface, int32_t* position)
{
    // Written before the search, so the caller reads -1 whenever null is returned.
    if (position)
        *position = -1;
    for (int32_t i = 0; i < kqMetaImage::getPlatformMetaImageCount(); ++i)
    {
        kqPlatformMetaImage* f = kqMetaImage::getPlatformMetaImage(i);
        if (!f)
            continue;
        int32_t v = surface ? (f->_surfaceEnum ? f->_surfaceEnum : f->_platformEnum) : f->_platformEnum;
        // Skips the wrong layout: with linear 1 a tiled format gives true == true and is passed
        // over, with linear 0 an untiled one gives false == false and is too. A linear of -1
        // leaves the layout out of the test.
        if (v != value || (linear >= 0 && f->_isTile == (linear == 1)))
            continue;
        if (position)
            *position = i;
        return f;
    }
    return nullptr;
}
} // namespace

kqMetaImage* kqMetaImage::findByPlatformEnum(int32_t value)
{
    return findPlatform(value, -1, false, nullptr);
}
kqMetaImage* kqMetaImage::findByPlatformEnum(int32_t value, bool linear)
{
    return findPlatform(value, linear ? 1 : 0, false, nullptr);
}
kqMetaImage* kqMetaImage::findByPlatformEnum(int32_t value, int32_t* position)
{
    return findPlatform(value, -1, false, position);
}
kqMetaImage* kqMetaImage::findByPlatformEnum(int32_t value, bool linear, int32_t* position)
{
    return findPlatform(value, linear ? 1 : 0, false, position);
}
kqMetaImage* kqMetaImage::findBySurfaceEnum(int32_t value)
{
    return findPlatform(value, -1, true, nullptr);
}

} // namespace Vyx::Gfx
