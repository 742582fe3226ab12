#pragma once
// Attribute stacks of the common traversal. kqAttrStackManager numbers the stacks ("units")
// of every attribute class and keeps each unit's default attribute; kqRenderPackageBuilder,
// one per traversal instance, keeps the stacks themselves in one block and writes the
// render packages that the sorter reads back.
#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/memory/kqChunkPools.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/sg/sorter/kqRenderPackage.h"

namespace Vyx::Attrs
{
class kqAttr;
class kqAttrDefaultManager;
class kqLightStateAttr;
} // namespace Vyx::Attrs

namespace Vyx::Gfx
{
class kqCapabilityManager;
}

namespace Vyx::Sg
{

class kqAttrStackManager;
class kqSorter;

// A stack node {next, attribute}; a unit record's first two words read as one.
struct kqStackNode
{
    kqStackNode* _next;
    Attrs::kqAttr* _attr;
};

// One unit: the base stack chains from _baseLink back to the record, the push (override)
// stack from _top down to the record. The attribute in force is _top's attribute.
struct kqUnitRecord
{
    kqStackNode* _baseLink;
    Attrs::kqAttr* _baseAttr;
    kqStackNode* _top;
    Attrs::kqAttr* _reference; // the attribute the unit has wherever a package does not name it
    int16_t _listed;           // 1 while not in the change list
    uint8_t _listable;
    uint8_t _spare;

    kqStackNode* asNode() { return reinterpret_cast<kqStackNode*>(this); }
    Attrs::kqAttr* inForce() const { return _top->_attr; }
};
static_assert(offsetof(kqUnitRecord, _baseLink) == offsetof(kqStackNode, _next));
static_assert(offsetof(kqUnitRecord, _baseAttr) == offsetof(kqStackNode, _attr));

// The builder record embedded in a traversal instance (zeroed = not initialised).
struct kqRenderPackageBuilder
{
    static constexpr int32_t kNodeCount = 128; // nodes carved out of the block
    static constexpr int32_t kStackWarnUnits = 1;
    static constexpr int32_t kMaxPackageDrawables = 64;

    uint8_t _initialised;
    uint8_t _outOfMemory;
    kqAttrStackManager* _manager;
    kqUnitRecord* _units;
    int32_t _unitCount;
    int16_t* _changeList;
    int32_t _changedCount;
    kqStackNode* _freeNodes;
    int32_t _reserved;
    int16_t* _classBase;
    Attrs::kqAttr** _unitDefaults;
    Core::kqStream* _outputAttrs;
    Core::kqStream* _outputRenderPackages;
    int32_t _lightTableSize;
    int32_t* _lightTable;
    int32_t* _lightCache;
    int32_t* _lightSlotCounter;
    void* _block;
    int32_t _blockSize;
    kqSorter* _lastSorter;
    int32_t _packageCount;
    Core::jqAtomicHeap* _heap;
    uint8_t _classEnabled[RENDER_TYPE_END];
    // This host's additions: further node blocks taken from the heap when the 128 nodes of
    // the block run out (chained through their first word), and the pushes refused since
    // the heap gave none (their pops are refused too, so the stacks stay balanced).
    void* _extraNodeBlocks;
    int32_t _droppedPushes;
    // The manager's numbering the tables above were copied from; once the manager numbers its
    // units again (a new visual context, a class registered late) the copies are stale and the
    // builder counts as uninitialised, so the next set-up builds it again.
    uint32_t _numbering;
    // Packages under one unchanged state. While merging is on, a package whose sorter, class
    // and key are those of the package just recorded, with no stack change since, adds its
    // drawables to that package (up to 64) rather than starting one of its own: the sorter
    // emits such a run as it would emit the separate packages, and the streams, the replay and
    // the buckets carry one record instead of many. _lastPackage is that record while it can
    // take more (its block ends at _lastBlockEnd, the attribute stream's write head).
    kqRenderPackage* _lastPackage;
    kqStatePair* _lastBlockEnd;
    int32_t _lastClass;
    uint8_t _stateChanged; // a push, pop or reference change since the last package
    uint8_t _merging;

    static size_t blockSizeFor(int32_t unitCount, int32_t lightTableSize);

    bool init(kqAttrStackManager* manager, Core::kqStream* outputAttrs, Core::kqStream* outputRenderPackages,
              Core::jqAtomicHeap* heap);
    void release();
    void resetLightStateCache();
    inline bool isInitialised() const;
    bool isOutOfMemory() const { return _outOfMemory != 0; }

    // The unit of an attribute (class base + its unit), or -1 when the attribute's class or
    // unit has no stack (reported once per class).
    int32_t unitOf(const Attrs::kqAttr* attr) const;
    // Stack operations; a unit outside 0.._unitCount-1 is skipped (false).
    bool pushOverrideAttr(Attrs::kqAttr* attr, int32_t unit);
    bool popOverrideAttr(int32_t unit);
    bool pushBaseAttr(Attrs::kqAttr* attr); // on unitOf(attr)
    bool popBaseAttr(Attrs::kqAttr* attr);
    // Base stack, unit given (the traversal's pushAttr and popAttr).
    bool pushAttr(Attrs::kqAttr* attr, int32_t unit)
    {
        if (!validUnit(unit))
            return false;
        // While pushes are refused the free list stays empty: their pops free nothing.
        kqStackNode* n = _freeNodes;
        if (!n)
        {
            if (!(n = takeNewNode()))
                return false;
        }
        kqStackNode* next = n->_next;
        kqUnitRecord& r = _units[unit];
        n->_next = r._baseLink;
        n->_attr = r._baseAttr;
        r._baseLink = n;
        r._baseAttr = attr;
        _freeNodes = next;
        listUnit(unit);
        return true;
    }
    bool popAttr(int32_t unit)
    {
        if (!validUnit(unit))
            return false;
        if (_droppedPushes)
        {
            --_droppedPushes;
            return false;
        }
        kqUnitRecord& r = _units[unit];
        kqStackNode* n = r._baseLink;
        if (n == r.asNode())
            return false; // nothing pushed
        kqStackNode* free = _freeNodes;
        r._baseLink = n->_next;
        r._baseAttr = n->_attr;
        n->_next = free;
        _freeNodes = n;
        listUnit(unit);
        return true;
    }
    // The base pushes of a whole attribute list (an attribute set) on the given units, and
    // their pops in reverse order; units outside the stacks are skipped both ways. Answers
    // how many were pushed (popped).
    int32_t pushAttrs(Attrs::kqAttr* const* attrs, const int32_t* units, int32_t count);
    int32_t popAttrs(const int32_t* units, int32_t count);
    void collapseChanged();
    void setBaseAttribute(int32_t unit, Attrs::kqAttr* attr);
    Attrs::kqAttr* getAttrInForce(int32_t unit) const { return _units[unit].inForce(); }
    Attrs::kqAttr* getReferenceAttr(int32_t unit) const { return _units[unit]._reference; }

    // The scan of the change list: writes the pairs of the units whose attribute in force
    // differs from their reference attribute at destination; answers the end of the pairs.
    kqStatePair* writeChangedPairs(kqStatePair* destination);
    // Records the drawables as packages of at most 64 (fewer when a chunk of the attribute
    // stream cannot hold more); false when a stream ran out of memory.
    bool addRenderPackage(Attrs::kqAttr* const* first, Attrs::kqAttr* const* end, int32_t packageClass,
                          uint32_t key, kqSorter* sorter)
    {
        if (_lastPackage && appendToLastPackage(first, end, packageClass, key, sorter))
            return true;
        return recordRenderPackage(first, end, packageClass, key, sorter);
    }
    // The unit of a light-state attribute's light (-1 without a light, or for a light the
    // table or the light-state units cannot hold: refused, reported once).
    int32_t getLightStateUnit(const Attrs::kqLightStateAttr* lightState);

    void setUnitListed(int32_t unit, int16_t listed)
    {
        _units[unit]._listed = listed;
        _stateChanged = 1;
    }
    // Merging of consecutive packages under one state (off after init); the common traversal
    // turns it on unless its sorter may stop emitting part-way (_lockOutputCount).
    void setPackageMerging(bool on)
    {
        _merging = on;
        _lastPackage = nullptr;
    }
    bool getPackageMerging() const { return _merging != 0; }
    void setFlag(int32_t packageClass, uint8_t value)
    {
        _classEnabled[packageClass] = value;
        _lastPackage = nullptr; // a class turned off takes no more drawables
    }
    bool getFlag(int32_t packageClass) const { return _classEnabled[packageClass] != 0; }
    int32_t getBlockSize() const { return _blockSize; }
    int32_t getChangedCount() const { return _changedCount; }
    const int16_t* getChangeList() const { return _changeList; }
    int32_t getPackageCount() const { return _packageCount; }

private:
    // The package just recorded takes these drawables when nothing could tell the two apart in
    // the display list: same sorter, class and key (equal keys stay adjacent through the stable
    // sort), no stack change since (the same pairs), and its block and record still at the
    // heads of their streams. An empty list always records a package of its own.
    bool appendToLastPackage(Attrs::kqAttr* const* first, Attrs::kqAttr* const* end, int32_t packageClass,
                             uint32_t key, kqSorter* sorter)
    {
        kqRenderPackage* last = _lastPackage;
        const Core::kqStream* a = _outputAttrs;
        const Core::kqStream* rp = _outputRenderPackages;
        const int64_t count = end - first;
        if (_stateChanged || count <= 0 || sorter != _lastSorter || packageClass != _lastClass ||
            key != last->_key || int64_t(last->_drawableCount) + count > kMaxPackageDrawables ||
            a->_writeHead != reinterpret_cast<uint8_t*>(_lastBlockEnd) || a->_outOfMemory ||
            reinterpret_cast<uint8_t*>(_lastBlockEnd + count) > a->_writeChunkEnd ||
            rp->_writeHead != reinterpret_cast<uint8_t*>(last + 1) || rp->_outOfMemory)
            return false;
        kqStatePair* d = _lastBlockEnd;
        for (int64_t i = 0; i < count; ++i)
            d[i]._attr = first[i];
        _lastBlockEnd = d + count;
        _outputAttrs->_writeHead = reinterpret_cast<uint8_t*>(_lastBlockEnd);
        last->_drawableCount = uint16_t(last->_drawableCount + count);
        return true;
    }
    bool recordRenderPackage(Attrs::kqAttr* const* first, Attrs::kqAttr* const* end, int32_t packageClass,
                             uint32_t key, kqSorter* sorter);
    void listUnit(int32_t unit)
    {
        kqUnitRecord& r = _units[unit];
        _stateChanged = 1;
        if (r._listed == 1)
        {
            _changeList[_changedCount++] = int16_t(unit);
            r._listed = 0;
        }
    }
    // A node when the free list is empty (or pushes are being refused): further nodes from the
    // heap, or null with the push counted as refused. The node stays at the head of the list.
    [[gnu::cold]] kqStackNode* takeNewNode();
    void giveNode(kqStackNode* node)
    {
        node->_next = _freeNodes;
        _freeNodes = node;
    }
    bool validUnit(int32_t unit) const { return uint32_t(unit) < uint32_t(_unitCount); }
};

class kqAttrStackManager : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqAttrStackManager, Core::kqObject)
public:
    static constexpr int32_t kDefaultMaxLightStateCount = 256;
    static constexpr int32_t kMaxLightStateCount = 65536;
    static constexpr int32_t kMaxUnits = 32767; // units are 16-bit
    static constexpr int32_t kLightRefused = -3; // light-state entry of a light no unit was left for

    void userInstantiate(bool fromFile) override;
    void userRelease() override;

    void setup(Attrs::kqAttrDefaultManager* defaults, Gfx::kqCapabilityManager* capabilities);
    // Numbers the units of the classes [first, last); nothing without both managers. A class
    // that registers while a numbering runs (a probe's first use of a class) numbers every
    // manager again once it has finished.
    void registerAttributes(Core::kqMetaObject** first, Core::kqMetaObject** last);
    // The global list of attribute classes (filled as attribute classes register).
    static Core::kqMetaObjectList* getAttributeClassList();
    static void releaseClassList();
    static void releaseAttributeClassList() { releaseClassList(); }
    // Every live manager numbers the whole class list again.
    static void registerAttributeClasses();

private:
    void numberAttributes(Core::kqMetaObject** first, Core::kqMetaObject** last);

public:

    void resetFrame();
    void overrideDefault(Attrs::kqAttr* attr, int32_t unit, kqRenderPackageBuilder* builder);
    void calculateOverrides(kqRenderPackageBuilder* builder);

    int32_t getNumAttrStacks() const { return _numAttrStacks; }
    // First unit of a class (by its _id), -1 when the class has none.
    int32_t getClassBase(int32_t classId) const;
    // Units of a class (by its _id), 0 when it has none.
    int32_t getClassUnitCount(int32_t classId) const
    {
        const int32_t n = getClassTableSize();
        if (uint32_t(classId) >= uint32_t(n) || !_attrStackIndexTable._block)
            return 0;
        return static_cast<const int16_t*>(_attrStackIndexTable._block)[n + classId];
    }
    // The base table holds the first unit of each class by _id, then (at table size + _id) the
    // class's unit count, so copies of the table carry both.
    int32_t getClassTableSize() const
    {
        return _attrStackIndexTable._block ? int32_t(_attrStackIndexTable._size / sizeof(int16_t) / 2) : 0;
    }
    int16_t* getClassBaseTable() const { return static_cast<int16_t*>(_attrStackIndexTable._block); }
    Attrs::kqAttr** getUnitDefaults() const { return static_cast<Attrs::kqAttr**>(_attrDefaults._block); }
    Attrs::kqAttr** getUnitDefaultsOriginal() const
    {
        return static_cast<Attrs::kqAttr**>(_attrDefaultsOriginal._block);
    }
    const kqRenderPackage** getPackageMarks() const
    {
        return static_cast<const kqRenderPackage**>(_cachedRenderPackages._block);
    }
    Attrs::kqAttr** getEmittedAttrs() const { return static_cast<Attrs::kqAttr**>(_lastIncrementalFlushedAttrs._block); }
    int32_t getLightStateTableSize() const { return int32_t(_lightAttrHandles._count); }
    int32_t* getLightStateTable() const { return static_cast<int32_t*>(_lightAttrHandles._storage._block); }
    // Reads Sg/@maxLightStateCount once per process (bad values refused, reported).
    static int32_t getMaxLightStateCount();
    // Forgets the setting read, so the next manager reads it again (a new configuration).
    static void forgetSettings();

    Attrs::kqAttr* _registerClassDependency;
    int32_t _numAttrStacks;
    Core::kqMemoryRefValue _attrStackIndexTable;
    Core::kqMemoryRefValue _attrDefaults;
    Core::kqMemoryRefValue _attrDefaultsOriginal;
    Core::kqShortList* _overriddenDefaults;
    Core::kqMemoryRefValue _cachedRenderPackages;
    Core::kqMemoryRefValue _lastIncrementalFlushedAttrs;
    Gfx::kqCapabilityManager* _capabilityManager;
    Attrs::kqAttrDefaultManager* _defaultManager;
    Core::kqVectorValue _lightAttrHandles;
    int32_t _lightAttrCount;
    int32_t* _lightAttrCountPtr;
    bool _overridesCalculated;
    // Bumped by every numbering of the units (not reflected): builders compare it with theirs.
    uint32_t _numbering = 0;
};

inline bool kqRenderPackageBuilder::isInitialised() const
{
    return _initialised != 0 && _manager && _manager->_numbering == _numbering;
}

// Live managers, held without references.
KQ_DECLARE_NON_REF_COUNTED_OBJECT_LIST(kqNonRefCountedAttrStackManagerList, kqAttrStackManager)

// Data lists of this library: 8-byte cached handle records and memory references.
struct kqCachedAttrHandle
{
    uint32_t _first;
    uint32_t _second;
};
class kqCachedAttrHandleList : public Core::kqTDataList<kqCachedAttrHandle>
{
    KQ_DECLARE_CLASS_OVER(kqCachedAttrHandleList, Core::kqTDataList<kqCachedAttrHandle>, Core::kqDataList)
    kqCachedAttrHandleList() = default;
};
class kqMemoryRefList : public Core::kqTDataList<Core::kqFieldMemory>
{
    KQ_DECLARE_CLASS_OVER(kqMemoryRefList, Core::kqTDataList<Core::kqFieldMemory>, Core::kqDataList)
    kqMemoryRefList() = default;
    ~kqMemoryRefList() override { freeBlocks(); }
    void userRelease() override { freeBlocks(); }
    void freeBlocks()
    {
        for (int32_t i = 0; i < _count; ++i)
            data()[i].freeMemory();
    }
};

} // namespace Vyx::Sg
