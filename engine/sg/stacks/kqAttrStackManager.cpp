/*
 * Gives each concrete attribute class a run of unit handles and keeps the default attribute in
 * force for each unit. A newly registered class joins a shared list, and every live manager then
 * numbers that list afresh; setup does the same for one manager once its default and capability
 * managers are stored, as numbering does nothing without them. Within a frame, a builder's
 * attributes can replace single defaults until resetFrame puts the originals back. The class list,
 * the list of live managers and the light-state limit are shared by all managers.
 */
#include "engine/sg/stacks/kqAttrStackManager.h"

#include <atomic>
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqBitMask.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/sg/stacks/kqAttrStackAccess.h"

namespace Vyx::Sg
{

using Attrs::kqAttr;
using Core::kqMetaObject;

namespace
{

constexpr const char* kRegisterSignature = "void Vyx::Sg::kqAttrStackManager::registerAttributes(Vyx::Core::kqMetaObject "
                                           "**, Vyx::Core::kqMetaObject **)";
// Static handle ranges beyond this are refused as nonsense (the fixed handles end at 144).
constexpr int32_t kMaxStaticHandle = 4096;

// -1 means not read yet; the first getMaxLightStateCount after start or after forgetSettings fills
// it.
std::atomic<int32_t> gMaxLightStateCount{-1};
Core::kqMetaObjectList* gAttributeClasses = nullptr;
// Holds no references. Each manager takes itself out in userRelease, or the list would keep a
// pointer to a dead object.
kqNonRefCountedAttrStackManagerList* gLiveManagers = nullptr;
// A numbering that makes a class register (its probes' first use) must not run another over
// its half-written tables: the inner one is put off until the outer has finished.
thread_local int gNumberingDepth = 0;
thread_local bool gNumberAgain = false;

// Exactly n zeroed elements of T, 16-byte aligned; false when no block could be had.
template <class T> bool resizeZeroed(Core::kqMemoryRefValue& m, size_t n)
{
    // Old contents are overwritten, not released, so references held in the block must be dropped
    // first, as numberAttributes does with the original defaults.
    m.setAlignment(16);
    if (!Core::kqFieldMemoryResize(m, n * sizeof(T)))
        return false;
    // With n = 0 there may be no block, and that still counts as success.
    if (m._block)
        memset(m._block, 0, n * sizeof(T));
    return true;
}

bool isStackedClass(kqMetaObject* meta)
{
    // Null until the attribute base class is registered; up to then no class counts as stacked.
    kqMetaObject* attr = kqAttr::_classMeta.load();
    return meta && attr && meta->isOfType(attr) && !meta->isAbstract() && !meta->getAbstractProxyFunction();
}

void onMetaObjectRegistered(kqMetaObject* meta)
{
    if (!isStackedClass(meta))
        return;
    Core::kqMetaObjectList* list = kqAttrStackManager::getAttributeClassList();
    if (!list)
        return;
    // A class reported twice must stay in the list once, or it would be given two runs of units.
    for (kqMetaObject* m : *list)
        if (m == meta)
            return;
    list->append(meta);
    // One new class may shift the handles of others, so all managers are numbered again, not just
    // extended.
    kqAttrStackManager::registerAttributeClasses();
}

void onStackManagerRegistered()
{
    Core::kqAddMetaObjectRegisterCallback(&onMetaObjectRegistered);
}

} // namespace

// ---- settings and class list -------------------------------------------------------------

int32_t kqAttrStackManager::getMaxLightStateCount()
{
    int32_t cached = gMaxLightStateCount.load(std::memory_order_acquire);
    if (cached != -1)
        return cached;
    int value = kDefaultMaxLightStateCount;
    Core::kqRegistry* registry = Core::kqCoreGetRegistry();
    if (registry && registry->getIntByPath("Sg/@maxLightStateCount", value) == Core::kSuccess &&
        (value < 1 || value > kMaxLightStateCount))
    {
        Core::kqReportHandler::reportError("Sg/@maxLightStateCount: %d is outside 1 to %d; %d is used", value,
                                     kMaxLightStateCount, kDefaultMaxLightStateCount);
        // A value out of range gives the default, not the nearest limit: 0 does not become 1.
        value = kDefaultMaxLightStateCount;
    }
    if (!registry)
        value = kDefaultMaxLightStateCount;
    gMaxLightStateCount.store(value, std::memory_order_release);
    return value;
}

void kqAttrStackManager::forgetSettings()
{
    // Managers already instantiated keep the light-state table at the size they got in
    // userInstantiate.
    gMaxLightStateCount.store(-1);
}

Core::kqMetaObjectList* kqAttrStackManager::getAttributeClassList()
{
    // The class's registration installs the listener that fills the list and the shut-down
    // callback that lets it go with the Core.
    if (!kqAttrStackManager::getClassMetaSafe())
        return nullptr;
    if (!gAttributeClasses)
        gAttributeClasses = Core::kqMetaObjectList::instantiateFromPool(nullptr);
    // The caller borrows the list and must not release it.
    return gAttributeClasses;
}

void kqAttrStackManager::releaseClassList()
{
    if (gAttributeClasses)
        gAttributeClasses->release();
    // Cleared so that a later getAttributeClassList makes a new list instead of returning the
    // released one.
    gAttributeClasses = nullptr;
}

void kqAttrStackManager::registerAttributeClasses()
{
    // The list may grow (and move) while a manager numbers it: read it afresh for each.
    for (int32_t i = 0; gLiveManagers && gAttributeClasses && i < gLiveManagers->size(); ++i)
        (*gLiveManagers)[i]->registerAttributes(gAttributeClasses->data(),
                                                gAttributeClasses->data() + gAttributeClasses->size());
}

// ---- lifetime ----------------------------------------------------------------------------

void kqAttrStackManager::userInstantiate(bool fromFile)
{
    kqObject::userInstantiate(fromFile);
    if (!gLiveManagers)
        gLiveManagers = kqNonRefCountedAttrStackManagerList::instantiateFromPool(nullptr);
    // From here on, each class registration numbers this manager too; before setup that call
    // returns without effect.
    if (gLiveManagers)
        gLiveManagers->append(this);
    const int32_t n = getMaxLightStateCount();
    _lightAttrHandles._storage.setAlignment(16);
    // If the memory is refused, the count is not set and the table is not filled.
    if (Core::kqFieldMemoryResize(_lightAttrHandles._storage, size_t(n) * sizeof(int32_t)))
    {
        _lightAttrHandles._count = uint32_t(n);
        // -1 means unassigned. Zeroed memory would not do, as 0 could be taken for a real slot.
        for (int32_t i = 0; i < n; ++i)
            getLightStateTable()[i] = -1;
    }
    _lightAttrCount = 0;
    // Points into this very object, so it has to be set for each instance.
    _lightAttrCountPtr = &_lightAttrCount;
}

void kqAttrStackManager::userRelease()
{
    if (gLiveManagers)
    {
        for (int32_t i = 0; i < gLiveManagers->size(); ++i)
            if ((*gLiveManagers)[i] == this)
            {
                gLiveManagers->removeElement(i, int32_t(sizeof(void*)));
                break;
            }
        // The last manager takes the list with it; the next userInstantiate makes a new one.
        if (gLiveManagers->size() == 0)
        {
            gLiveManagers->release();
            gLiveManagers = nullptr;
        }
    }
    kqObject::userRelease();
}

void kqAttrStackManager::setup(Attrs::kqAttrDefaultManager* defaults, Gfx::kqCapabilityManager* capabilities)
{
    // The new reference is taken before the old one is dropped, so passing the manager already
    // held cannot destroy it. The capability manager is handled alike.
    if (defaults)
        defaults->addRef();
    if (_defaultManager)
        _defaultManager->release();
    _defaultManager = defaults;
    if (capabilities)
        capabilities->addRef();
    if (_capabilityManager)
        _capabilityManager->release();
    _capabilityManager = capabilities;
    // Has to follow both assignments, because numberAttributes returns at once while either
    // manager is null.
    if (Core::kqMetaObjectList* list = getAttributeClassList())
        registerAttributes(list->data(), list->data() + list->size());
}

// ---- numbering ---------------------------------------------------------------------------

int32_t kqAttrStackManager::getClassBase(int32_t classId) const
{
    // The unit count is what tells a class without units apart: its base entry is a zeroed 0,
    // which is also a valid handle.
    if (classId < 0 || classId >= getClassTableSize() || getClassUnitCount(classId) == 0)
        return -1;
    return getClassBaseTable()[classId];
}

void kqAttrStackManager::registerAttributes(kqMetaObject** first, kqMetaObject** last)
{
    if (gNumberingDepth > 0)
    {
        gNumberAgain = true;
        return;
    }
    ++gNumberingDepth;
    numberAttributes(first, last);
    --gNumberingDepth;
    if (gNumberAgain)
    {
        // Cleared before the repeat, since each registerAttributes call in it checks the flag
        // again and would otherwise repeat without end.
        gNumberAgain = false;
        // Repeats for all managers and not only this one, as the class list itself may have grown
        // in the meantime.
        registerAttributeClasses();
    }
}

void kqAttrStackManager::numberAttributes(kqMetaObject** first, kqMetaObject** last)
{
    // Returns before anything is touched, so an earlier numbering stays as it was.
    if (!_defaultManager || !_capabilityManager)
        return;
    ++_numbering; // builders made from the earlier tables are built again
    const int32_t n = first && last > first ? int32_t(last - first) : 0;
    const int32_t lightState = kqLightStateClassIndex();
    const int32_t light = kqLightClassIndex();

    // Let go of the earlier numbering: its defaults and the frame's overrides.
    if (kqAttr** original = getUnitDefaultsOriginal())
        for (int32_t u = 0; u < int32_t(_attrDefaultsOriginal._size / sizeof(void*)); ++u)
            if (original[u])
            {
                // Only the originals hold references. The table of defaults in force points to the
                // same objects or to overrides and is simply overwritten further down.
                original[u]->release();
                original[u] = nullptr;
            }
    // The list holds unit numbers of the old numbering; resetFrame would apply them to the new
    // one.
    if (_overriddenDefaults)
        _overriddenDefaults->setCount(0);

    // One bit for each static handle already claimed, used to report classes whose ranges overlap.
    Core::kqBitMask* mask = Core::kqBitMask::instantiateFromPool(nullptr);
    Core::kqTFieldMemory<int16_t> counts;
    // The extra element keeps the block from being empty when there are no classes.
    counts.allocateZeroed(size_t(n) * sizeof(int16_t) + sizeof(int16_t));
    Core::kqTFieldMemory<int32_t> bases;
    bases.allocateZeroed(size_t(n) * sizeof(int32_t) + sizeof(int32_t));
    int32_t highestStatic = 0, dynamicSum = 0, largestId = 0;

    // First pass: finds each class's unit count and static range. Dynamic classes can be placed
    // only after it, when the highest static handle is known.
    for (int32_t c = 0; c < n; ++c)
    {
        kqMetaObject* meta = first[c];
        // Stays -1 for a class without static handles, which tells the second pass to place it.
        bases.get()[c] = -1;
        if (!isStackedClass(meta) || meta->_id < 0)
            continue;
        // Made only to be asked about units and handles, and released at the end of the round.
        // Without one, the class gets a single dynamic unit, unless it is the light-state class.
        kqAttr* probe = kqMakeDefaultAttr(_defaultManager, meta, 0);
        if (meta->_id > largestId)
            largestId = meta->_id;
        int32_t m = 1;
        if (meta->_id == light)
            m = 1;
        else if (meta->_id == lightState && getMaxLightStateCount() >= 1)
            m = getMaxLightStateCount();
        else if (probe)
        {
            int32_t asked = probe->getUnitCount(_capabilityManager);
            // An answer of 0 or less still gives one unit.
            m = asked > 1 ? asked : 1;
        }
        int staticFirst = 0, staticEnd = 0;
        bool fixed = probe && probe->getStaticHandleParameters(&staticFirst, &staticEnd);
        // The range is half-open, so [10, 10) is empty and refused. A refused class is not lost;
        // it goes on as a dynamic one.
        if (fixed && (staticFirst < 0 || staticEnd <= staticFirst || staticEnd > kMaxStaticHandle))
        {
            Core::kqReportHandler::reportError("%s: static handles [%d, %d) of type %s are refused; its units are placed "
                                         "after the static ones",
                                         kRegisterSignature, staticFirst, staticEnd, meta->getName());
            fixed = false;
        }
        if (!fixed)
            dynamicSum += m;
        else
        {
            // Only reported: the class gets exactly its static range, even where it asked for
            // more.
            if (staticEnd - staticFirst < m)
                Core::kqReportHandler::reportError("%s: Runtime unit count of type %s is greater than static unit count!",
                                             kRegisterSignature, meta->getName());
            if (mask && mask->getBitCount() < unsigned(staticEnd))
                mask->setBitCount(unsigned(staticEnd));
            for (int32_t h = staticFirst; mask && h < staticEnd; ++h)
            {
                // A conflict does not stop the numbering. Both classes keep the shared handle, and
                // the one later in the list supplies its default.
                if (mask->testBit(unsigned(h)))
                    Core::kqReportHandler::reportError("%s: Attribute of type %s has conflicting static handles",
                                                 kRegisterSignature, meta->getName());
                mask->setBit(unsigned(h));
            }
            m = staticEnd - staticFirst;
            if (staticEnd > highestStatic)
                highestStatic = staticEnd;
            bases.get()[c] = staticFirst;
        }
        counts.get()[c] = int16_t(m > kMaxUnits ? kMaxUnits : m);
        if (probe)
            probe->release();
    }
    if (mask)
        mask->release();

    // With static ranges [0, 8) and [20, 24) and dynamic classes of 3 and 1 units, this is 24 + 4
    // = 28. The dynamic ones get 24 to 26 and 27, while 8 to 19 stay unused.
    int64_t total = int64_t(highestStatic) + dynamicSum;
    if (total > kMaxUnits)
    {
        Core::kqReportHandler::reportError("%s: %lld attribute stacks are more than %d; no stacks are numbered",
                                     kRegisterSignature, static_cast<long long>(total), kMaxUnits);
        // All or nothing: with 0 the second pass is skipped, the class table stays zeroed and
        // getClassBase answers -1 for each class.
        total = 0;
        n > 0 ? void(memset(counts.get(), 0, size_t(n) * sizeof(int16_t))) : void();
    }
    _numAttrStacks = int32_t(total);
    const size_t units = size_t(_numAttrStacks);
    const size_t classes = size_t(largestId) + 1;
    // The index table has two halves, both indexed by class id: bases first, then unit counts.
    // With a largest id of 40 there are 41 entries in each, so the count for id 5 is at 41 + 5 =
    // 46. Ids without a stacked class keep a count of 0.
    bool ok = resizeZeroed<int16_t>(_attrStackIndexTable, 2 * classes) &&
              resizeZeroed<kqAttr*>(_attrDefaults, units) && resizeZeroed<kqAttr*>(_attrDefaultsOriginal, units) &&
              resizeZeroed<void*>(_cachedRenderPackages, units) &&
              resizeZeroed<kqAttr*>(_lastIncrementalFlushedAttrs, units);
    if (!ok)
    {
        Core::kqReportHandler::reportError("%s: no memory for %zu attribute stacks", kRegisterSignature, units);
        // With no units, overrideDefault and resetFrame leave the default tables alone.
        _numAttrStacks = 0;
        counts.freeMemory();
        bases.freeMemory();
        return;
    }

    // Second pass: dynamic classes follow the highest static handle, in list order.
    int32_t next = highestStatic;
    for (int32_t c = 0; c < n && total > 0; ++c)
    {
        kqMetaObject* meta = first[c];
        // Skips what the first pass skipped; such a class has no count or base worth storing.
        if (!isStackedClass(meta) || meta->_id < 0)
            continue;
        const int32_t m = counts.get()[c];
        int32_t base = bases.get()[c];
        if (base < 0)
        {
            base = next;
            next += m;
        }
        getClassBaseTable()[meta->_id] = int16_t(base);
        getClassBaseTable()[classes + size_t(meta->_id)] = int16_t(m);
        for (int32_t i = 0; i < m; ++i)
        {
            // Each unit gets a default of its own, made for its index i within the class, not for
            // the global handle.
            kqAttr* d = kqMakeDefaultAttr(_defaultManager, meta, i);
            if (kqAttr* old = getUnitDefaultsOriginal()[base + i]) // a conflicting static handle
                old->release();
            getUnitDefaults()[base + i] = d;
            // Both tables point to the same object, but there is one reference and it belongs to
            // this one. Releasing through the other as well would drop it twice.
            getUnitDefaultsOriginal()[base + i] = d; // the creating reference
        }
    }
    counts.freeMemory();
    bases.freeMemory();
}

// ---- per frame ---------------------------------------------------------------------------

void kqAttrStackManager::resetFrame()
{
    // Slots and refusals alike go back to unassigned.
    int32_t* table = getLightStateTable();
    for (int32_t i = 0; table && i < getLightStateTableSize(); ++i)
        if (table[i] != -1)
            table[i] = -1;
    _lightAttrCount = 0;
    // Lets calculateOverrides run once more in the next frame.
    _overridesCalculated = false;
    if (_overriddenDefaults)
    {
        kqAttr** defaults = getUnitDefaults();
        kqAttr** original = getUnitDefaultsOriginal();
        // A unit overridden twice is listed twice; restoring it again from the original changes
        // nothing.
        for (int16_t u : *_overriddenDefaults)
            if (u >= 0 && u < _numAttrStacks)
                defaults[u] = original[u];
        _overriddenDefaults->setCount(0);
    }
}

void kqAttrStackManager::overrideDefault(kqAttr* attr, int32_t unit, kqRenderPackageBuilder* builder)
{
    if (unit < 0 || unit >= _numAttrStacks)
        return;
    kqAttr** defaults = getUnitDefaults();
    // Avoids listing a unit that does not change and telling the builder for nothing.
    if (defaults[unit] == attr)
        return;
    // Stored without a reference, so the attribute has to stay alive until resetFrame or another
    // override replaces it.
    defaults[unit] = attr;
    if (_overriddenDefaults)
        _overriddenDefaults->append(int16_t(unit));
    // Keeps the builder's base in step with the new default; a null builder is allowed and only
    // the table changes.
    if (builder)
        builder->setBaseAttribute(unit, attr);
}

void kqAttrStackManager::calculateOverrides(kqRenderPackageBuilder* builder)
{
    // The first builder passed in a frame decides; later calls do nothing until resetFrame.
    if (_overridesCalculated || !builder)
        return;
    _overridesCalculated = true;
    for (int32_t i = 0; i < builder->getChangedCount(); ++i)
    {
        // The builder must come from the current numbering, as u indexes the table of defaults
        // below before overrideDefault checks its range.
        int32_t u = builder->getChangeList()[i];
        kqAttr* x = builder->getAttrInForce(u);
        if (getUnitDefaults()[u] != x)
            overrideDefault(x, u, builder);
    }
}

// ---- registration ------------------------------------------------------------------------

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqAttrStackManager, &onStackManagerRegistered)
KQ_FIELDS(kqAttrStackManager)
{
    using namespace Core;
    KQ_FIELD(_registerClassDependency);
    KQ_FIELD(_numAttrStacks);
    KQ_FIELD(_attrStackIndexTable).elements<kqShortMetaField>().destruct(true).releaseOnCopy(true).releaseOnReset(true);
    // Not reference-counted, unlike the originals below, because these entries only borrow: from
    // the originals or from an overriding attribute.
    KQ_FIELD(_attrDefaults)
        .elements<kqObjectRefMetaField>()
        .destruct(true)
        .releaseOnCopy(true)
        .releaseOnReset(true)
        .refCounted(false);
    KQ_FIELD(_attrDefaultsOriginal).elements<kqObjectRefMetaField>().destruct(true).releaseOnCopy(true).releaseOnReset(true);
    KQ_FIELD(_overriddenDefaults).construct(true).reconstruct(true);
    KQ_FIELD(_cachedRenderPackages).elements<kqUnsignedIntMetaField>().destruct(true).releaseOnCopy(true).releaseOnReset(true);
    KQ_FIELD(_lastIncrementalFlushedAttrs)
        .elements<kqUnsignedIntMetaField>()
        .destruct(true)
        .releaseOnCopy(true)
        .releaseOnReset(true);
    KQ_FIELD(_capabilityManager);
    KQ_FIELD(_defaultManager);
    KQ_FIELD(_lightAttrHandles).elements<kqIntMetaField>();
    KQ_FIELD(_lightAttrCount);
    KQ_FIELD(_lightAttrCountPtr);
    KQ_FIELD(_overridesCalculated);
    kqCoreAddShutdownCallback(&kqAttrStackManager::releaseAttributeClassList);
}

KQ_OBJECT_LIST_ROWS(kqNonRefCountedAttrStackManagerList, kqAttrStackManager)

KQ_IMPLEMENT_CLASS(kqCachedAttrHandleList)
KQ_FIELDS(kqCachedAttrHandleList)
{
    // Describes the inherited block anew so that its elements are treated as structs; the list
    // below does the same for elements that are memory references themselves.
    r.inheritedAs<Core::kqMemoryRefMetaField>("_data").elements<Core::kqStructMetaField>();
}

KQ_IMPLEMENT_CLASS(kqMemoryRefList)
KQ_FIELDS(kqMemoryRefList)
{
    r.inheritedAs<Core::kqMemoryRefMetaField>("_data").elements<Core::kqMemoryRefMetaField>();
}

} // namespace Vyx::Sg
