/*
 * Keeps two attribute stacks per unit in one heap block and turns their state into render
 * packages: pairs and drawables go to the attribute stream, while sorter markers, class words and
 * records go to the package stream. Pushes and pops move nodes between a free list and the unit's
 * stacks and note the unit in a change list. Recording a package scans that list, writes a pair
 * where the attribute in force differs from the reference, and drops the other units from it. init
 * must succeed before the stacks are used. Light slots come from a table shared through the
 * manager, so that part works with atomics.
 */
#include <atomic>
#include <cstring>
#include <thread>

#include "engine/core/system/kqReportHandler.h"
#include "engine/sg/stacks/kqAttrStackAccess.h"
#include "engine/sg/stacks/kqAttrStackManager.h"

namespace Vyx::Sg
{

using Attrs::kqAttr;

namespace
{

// The mask works only when a is a power of two: alignUp(13, 8) is 20 & ~7 = 16, and an aligned n
// stays as it is.
inline size_t alignUp(size_t n, size_t a)
{
    return (n + a - 1) & ~(a - 1);
}
template <class T> inline T* alignPtr(uint8_t* p)
{
    return reinterpret_cast<T*>(alignUp(reinterpret_cast<uintptr_t>(p), alignof(T)));
}

// Bad units and lights are reported once per class (or once for lights) per process.
std::atomic<uint32_t> gUnitReported[64];
std::atomic<bool> gLightTableReported{false};
std::atomic<bool> gLightUnitsReported{false};
std::atomic<bool> gWidePackageReported{false};

// The bit set covers 64 * 32 = 2048 class ids, after which ids wrap: class 70 uses word 2, bit 6,
// and class 2118 shares that bit. fetch_or returns the earlier word, so of several threads hitting
// the same class at once, one finds the bit clear and reports.
void reportUnitOnce(int32_t classId, int32_t unit)
{
    uint32_t word = uint32_t(classId) / 32 % 64, bit = 1u << (uint32_t(classId) % 32);
    if (gUnitReported[word].fetch_or(bit) & bit)
        return;
    Core::kqReportHandler::reportError("attribute stacks: attribute of class %d names unit %d, which its class does not "
                                 "have; such attributes are skipped",
                                 classId, unit);
}

// The stream's write with its common case inline (room left in the current chunk, the stream
// not out of memory): a package costs three writes, and the call and the library copy of a
// few bytes were most of them.
template <class T> inline void writeValue(Core::kqStream* s, const T& value)
{
    uint8_t* at = s->_writeHead;
    if (at && !s->_outOfMemory && at + sizeof(T) <= s->_writeChunkEnd)
    {
        // memcpy puts no demand on the alignment of the write head, unlike the typed stores in
        // writeRecord.
        std::memcpy(at, &value, sizeof(T));
        s->_writeHead = at + sizeof(T);
        return;
    }
    s->write(&value, sizeof(T));
}

// A package record, stored field by field into the stream when it has room (built on the
// stack and copied, its narrow stores would stall the copy's wide load).
// Answers the record when it was stored in place (null when it went through the stream's
// general write).
kqRenderPackage* writeRecord(Core::kqStream* s, uint16_t pairs, uint16_t drawables, kqStatePair* block, uint32_t key)
{
    // The fields are stored through a typed pointer, so the head has to be aligned as well as have
    // room. Otherwise the record takes the general write, its address is not known here, and the
    // null answer keeps recordRenderPackage from merging into it.
    uint8_t* at = s->_writeHead;
    if (at && !s->_outOfMemory && at + sizeof(kqRenderPackage) <= s->_writeChunkEnd &&
        uintptr_t(at) % alignof(kqRenderPackage) == 0)
    {
        auto* r = reinterpret_cast<kqRenderPackage*>(at);
        std::memset(static_cast<void*>(r), 0, sizeof(kqRenderPackage));
        r->_statePairCount = pairs;
        r->_drawableCount = drawables;
        r->_block = block;
        r->_key = key;
        s->_writeHead = at + sizeof(kqRenderPackage);
        return r;
    }
    kqRenderPackage record{};
    record._statePairCount = pairs;
    record._drawableCount = drawables;
    record._block = block;
    record._key = key;
    writeValue(s, record);
    return nullptr;
}

// Pointer-sized words of the package stream; dropped once the stream is out of memory.
void writeWord(Core::kqStream* s, kqPackageWord word)
{
    writeValue(s, word);
}

inline Core::kqStream*& ownerOf(Core::kqStream* s)
{
    return s->_thisPtr;
}

} // namespace

// Must follow the same order and alignment as the carving in init: light cache, unit records,
// nodes, change list. With 64-bit pointers, 256 lights and 3 units give 1024 + 3 * 40 = 1144, plus
// 128 * 16 = 3192, plus 3 * 2 = 3198, rounded up to 3200. The change list has one slot per unit,
// which suffices because _listed keeps a listed unit from being added again.
size_t kqRenderPackageBuilder::blockSizeFor(int32_t unitCount, int32_t lightTableSize)
{
    size_t n = alignUp(size_t(lightTableSize) * sizeof(int32_t), alignof(kqUnitRecord));
    n += size_t(unitCount) * sizeof(kqUnitRecord);
    n = alignUp(n, alignof(kqStackNode)) + size_t(kNodeCount) * sizeof(kqStackNode);
    n += size_t(unitCount) * sizeof(int16_t);
    return alignUp(n, 16);
}

bool kqRenderPackageBuilder::init(kqAttrStackManager* manager, Core::kqStream* outputAttrs,
                                  Core::kqStream* outputRenderPackages, Core::jqAtomicHeap* heap)
{
    // release reads _heap, _block and the chain of extra blocks, so the builder has to be zeroed
    // or previously initialised memory when init is called. The memset after it also clears _heap,
    // which release keeps.
    release();
    memset(static_cast<void*>(this), 0, sizeof(*this));
    _classEnabled[0] = _classEnabled[1] = _classEnabled[2] = 1;
    _manager = manager;
    _outputAttrs = outputAttrs;
    _outputRenderPackages = outputRenderPackages;
    _heap = heap;
    if (manager)
    {
        // The tables are borrowed from the manager, not copied, and release does not free them.
        // Taking _numbering along with them lets isInitialised notice when the manager has
        // numbered its units again.
        _lightTableSize = manager->getLightStateTableSize();
        _lightTable = manager->getLightStateTable();
        _lightSlotCounter = manager->_lightAttrCountPtr;
        _unitCount = manager->getNumAttrStacks();
        _classBase = manager->getClassBaseTable();
        _unitDefaults = manager->getUnitDefaults();
        _numbering = manager->_numbering;
    }
    // A missing table forces its count to zero, so the loops below and the later range checks
    // never index a null pointer.
    if (!_lightTable)
        _lightTableSize = 0;
    if (!_unitDefaults)
        _unitCount = 0;
    // Packages need both streams: without them the builder stays uninitialised.
    if (!outputAttrs || !outputRenderPackages)
        return false;

    size_t size = blockSizeFor(_unitCount, _lightTableSize);
    // The size limit is there because _blockSize is 32-bit. The 16-byte alignment makes the
    // offsets computed by blockSizeFor agree with the aligned addresses below.
    _block = heap && size <= size_t(INT32_MAX) ? heap->Alloc(size, 16) : nullptr;
    if (!_block)
    {
        _outOfMemory = 1;
        return false;
    }
    _blockSize = int32_t(size);

    auto* p = static_cast<uint8_t*>(_block);
    _lightCache = reinterpret_cast<int32_t*>(p);
    // -1 means this builder has not looked the light up yet; getLightStateUnit then goes to the
    // shared table.
    for (int32_t i = 0; i < _lightTableSize; ++i)
        _lightCache[i] = -1;
    p = reinterpret_cast<uint8_t*>(alignPtr<kqUnitRecord>(p + size_t(_lightTableSize) * sizeof(int32_t)));
    _units = reinterpret_cast<kqUnitRecord*>(p);
    for (int32_t j = 0; j < _unitCount; ++j)
    {
        kqUnitRecord& r = _units[j];
        // A link to the record itself marks an empty stack, for both _baseLink and _top. With _top
        // on the record, the attribute in force is _baseAttr, so base pushes show through until an
        // override is pushed.
        r._baseLink = r.asNode();
        r._baseAttr = _unitDefaults[j];
        r._top = r.asNode();
        r._reference = _unitDefaults[j];
        r._listed = 1;
        r._listable = 1;
        r._spare = 0;
    }
    p = reinterpret_cast<uint8_t*>(alignPtr<kqStackNode>(p + size_t(_unitCount) * sizeof(kqUnitRecord)));
    auto* nodes = reinterpret_cast<kqStackNode*>(p);
    for (int32_t i = 0; i < kNodeCount; ++i)
    {
        nodes[i]._next = i + 1 < kNodeCount ? &nodes[i + 1] : nullptr;
        nodes[i]._attr = nullptr;
    }
    _freeNodes = nodes;
    _changeList = reinterpret_cast<int16_t*>(p + size_t(kNodeCount) * sizeof(kqStackNode));
    memset(_changeList, 0, size_t(_unitCount) * sizeof(int16_t));
    _initialised = 1;
    return true;
}

// Frees the node blocks and the main block, then returns to the zeroed state with the first three
// classes enabled. _heap survives, and a second call frees nothing because the pointers are null
// by then.
void kqRenderPackageBuilder::release()
{
    if (_heap)
    {
        for (void* b = _extraNodeBlocks; b;)
        {
            // The link to the next block lies in the block's own first word, so it has to be read
            // before the block is freed.
            void* next = *static_cast<void**>(b);
            _heap->Free(b);
            b = next;
        }
        if (_block)
            _heap->Free(_block);
    }
    Core::jqAtomicHeap* heap = _heap;
    memset(static_cast<void*>(this), 0, sizeof(*this));
    _heap = heap;
    _classEnabled[0] = _classEnabled[1] = _classEnabled[2] = 1;
}

// Run between two runs of an initialised builder. Cached slots are forgotten so lights are looked
// up in the shared table again, and clearing _lastSorter makes the next package write its sorter
// marker into the fresh stream.
void kqRenderPackageBuilder::resetLightStateCache()
{
    for (int32_t i = 0; i < _lightTableSize; ++i)
        _lightCache[i] = -1;
    _lastSorter = nullptr;
    _lastPackage = nullptr; // the streams are closed and reset before the next run
}

// The 128 nodes of the block serve the game's scenes; deeper or wider stacks take further
// blocks of nodes from the heap. Without one the run is out of memory, and the push and its
// pop are refused.
kqStackNode* kqRenderPackageBuilder::takeNewNode()
{
    // No block is taken while refused pushes are outstanding. Pops pay off _droppedPushes first,
    // so a push accepted in between would have its own pop counted as that of a refused one. This
    // relies on pushes and pops nesting.
    if (!_freeNodes && _heap && !_droppedPushes)
    {
        size_t size = _heap->getMinBlockSize();
        if (size < 2048)
            size = 2048;
        if (void* b = _heap->Alloc(size, 16))
        {
            *static_cast<void**>(b) = _extraNodeBlocks;
            _extraNodeBlocks = b;
            auto* nodes = static_cast<kqStackNode*>(b);
            // A 2048-byte block holds 128 nodes of 16 bytes with 64-bit pointers, of which 127
            // reach the free list.
            size_t count = size / sizeof(kqStackNode);
            for (size_t i = 1; i < count; ++i) // node 0 holds the chain of blocks
                giveNode(&nodes[i]);
        }
    }
    if (!_freeNodes || _droppedPushes)
    {
        _outOfMemory = 1;
        ++_droppedPushes;
        return nullptr;
    }
    // The node is still linked as the head of the free list; the caller unlinks it by moving
    // _freeNodes on to its _next.
    return _freeNodes;
}

// Turns a class-relative unit into an index into _units: with a class base of 12, unit 2 becomes
// 14. A class outside the manager's table has a unit count of 0, so the range check also rejects
// it before _classBase is indexed.
int32_t kqRenderPackageBuilder::unitOf(const kqAttr* attr) const
{
    if (!attr || !_manager)
        return -1;
    int32_t classId = kqAttrClassIndex(attr);
    int32_t unit = kqAttrUnit(attr);
    int32_t count = _manager->getClassUnitCount(classId);
    if (unit < 0 || unit >= count)
    {
        if (classId >= 0)
            reportUnitOnce(classId, unit);
        return -1;
    }
    return _classBase[classId] + unit;
}

bool kqRenderPackageBuilder::pushOverrideAttr(kqAttr* attr, int32_t unit)
{
    if (!validUnit(unit))
        return false;
    kqStackNode* n = _freeNodes ? _freeNodes : takeNewNode();
    if (!n)
        return false;
    _freeNodes = n->_next;
    kqUnitRecord& r = _units[unit];
    // An override node holds its own attribute and links down to the previous top, ending at the
    // record. Base nodes differ: they hold the values the record had before the push.
    n->_next = r._top;
    n->_attr = attr;
    r._top = n;
    listUnit(unit);
    return true;
}

bool kqRenderPackageBuilder::popOverrideAttr(int32_t unit)
{
    if (!validUnit(unit))
        return false;
    // Refused pushes are the latest ones, so their pops arrive first and must leave the stack
    // alone. The unit check comes before this because a push on an invalid unit was never counted.
    if (_droppedPushes)
    {
        --_droppedPushes;
        return false;
    }
    kqUnitRecord& r = _units[unit];
    if (r._top == r.asNode())
        return false; // nothing pushed
    kqStackNode* n = r._top;
    r._top = n->_next;
    giveNode(n);
    listUnit(unit);
    return true;
}

bool kqRenderPackageBuilder::pushBaseAttr(kqAttr* attr)
{
    // An attribute without a stack gives unit -1, which pushAttr refuses. popBaseAttr works out
    // the unit afresh, so the attribute must still name the same unit when it is popped.
    return pushAttr(attr, unitOf(attr));
}

bool kqRenderPackageBuilder::popBaseAttr(kqAttr* attr)
{
    return popAttr(unitOf(attr));
}

int32_t kqRenderPackageBuilder::pushAttrs(kqAttr* const* attrs, const int32_t* units, int32_t count)
{
    // The free list and the change list stay in locals over the run.
    kqStackNode* free = _freeNodes;
    int32_t changed = _changedCount;
    int32_t pushed = 0;
    const uint32_t unitCount = uint32_t(_unitCount);
    kqUnitRecord* records = _units;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t u = units[i];
        if (uint32_t(u) >= unitCount)
            continue;
        if (!free) // also while pushes are refused: their pops free nothing
        {
            // pushAttr works on the members, so the locals are written back before the call and
            // read again after it. Without this, nodes or change-list entries from this run would
            // be lost.
            _freeNodes = free, _changedCount = changed;
            pushed += pushAttr(attrs[i], u); // takes further nodes, or refuses
            free = _freeNodes, changed = _changedCount;
            continue;
        }
        kqStackNode* n = free;
        free = n->_next;
        kqUnitRecord& r = records[u];
        // The record's old link and attribute move into the node, and the record takes the new
        // attribute. From base D, pushing A then B leaves the record with B, the second node with
        // A and the first with D, linked back to the record.
        n->_next = r._baseLink;
        n->_attr = r._baseAttr;
        r._baseLink = n;
        r._baseAttr = attrs[i];
        if (r._listed == 1)
        {
            _changeList[changed++] = int16_t(u);
            r._listed = 0;
        }
        ++pushed;
    }
    _freeNodes = free;
    _changedCount = changed;
    if (pushed)
        _stateChanged = 1;
    return pushed;
}

int32_t kqRenderPackageBuilder::popAttrs(const int32_t* units, int32_t count)
{
    kqStackNode* free = _freeNodes;
    int32_t changed = _changedCount;
    int32_t popped = 0;
    int32_t dropped = _droppedPushes;
    const uint32_t unitCount = uint32_t(_unitCount);
    kqUnitRecord* records = _units;
    // Backwards, so a unit named twice is undone in the right order and refused pushes, which come
    // last in a run, are met first. If units 4, 7 and 9 were pushed and 9 was refused, the pop of
    // 9 lowers the dropped count, then 7 and 4 are popped and the answer is 2.
    for (int32_t i = count - 1; i >= 0; --i)
    {
        const int32_t u = units[i];
        if (uint32_t(u) >= unitCount)
            continue;
        if (dropped)
        {
            --dropped;
            continue;
        }
        kqUnitRecord& r = records[u];
        kqStackNode* n = r._baseLink;
        if (n == r.asNode())
            continue; // nothing pushed
        r._baseLink = n->_next;
        r._baseAttr = n->_attr;
        n->_next = free;
        free = n;
        if (r._listed == 1)
        {
            _changeList[changed++] = int16_t(u);
            r._listed = 0;
        }
        ++popped;
    }
    _droppedPushes = dropped;
    _freeNodes = free;
    _changedCount = changed;
    if (popped)
        _stateChanged = 1;
    return popped;
}

// Undoes one base push per changed unit. A unit whose base stack is empty (whatever its
// override stack holds) has no base push to undo and is skipped: its record is no node.
void kqRenderPackageBuilder::collapseChanged()
{
    // The units stay in the change list, and with _listed at 0 listUnit adds no second entry. One
    // that is back at its reference leaves the list at the next writeChangedPairs. A unit with two
    // base pushes keeps the lower one.
    for (int32_t i = _changedCount - 1; i >= 0; --i)
    {
        int32_t u = _changeList[i];
        kqUnitRecord& r = _units[u];
        kqStackNode* n = r._baseLink;
        if (n == r.asNode())
            continue;
        r._baseLink = n->_next;
        r._baseAttr = n->_attr;
        giveNode(n);
        listUnit(u);
    }
}

void kqRenderPackageBuilder::setBaseAttribute(int32_t unit, kqAttr* attr)
{
    if (!validUnit(unit))
        return;
    kqUnitRecord& r = _units[unit];
    r._reference = attr;
    _stateChanged = 1; // the pairs are taken against the reference
    // With no base push the loop does not run and the record itself takes the attribute. With
    // pushes A then B over D, the walk ends at the first node pushed, whose D is replaced, so the
    // new base appears once both are popped.
    kqStackNode* bottom = r.asNode();
    // The node whose link names the record holds the base attribute below every base push.
    for (kqStackNode* n = r._baseLink; n != r.asNode(); n = n->_next)
        bottom = n;
    bottom->_attr = attr;
}

// Compacts the change list in place while writing pairs; kept never passes i, so no unread entry
// is overwritten. For units 3, 5 and 8 with 5 back at its reference, it writes pairs for 3 and 8
// and leaves {3, 8}. Kept units are written again for the next package, so each package carries
// its full difference from the references. The destination needs room for _changedCount pairs.
kqStatePair* kqRenderPackageBuilder::writeChangedPairs(kqStatePair* d)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < _changedCount; ++i)
    {
        int32_t u = _changeList[i];
        kqUnitRecord& r = _units[u];
        kqAttr* x = r.inForce();
        if (x == r._reference)
        {
            // The unit leaves the list, so it is marked as listable again and the next push or pop
            // on it can add it back.
            r._listed = r._listable;
            continue;
        }
        _changeList[kept++] = int16_t(u);
        d->_attr = x;
        d->_unit = int16_t(u);
        ++d;
    }
    _changedCount = kept;
    return d;
}

bool kqRenderPackageBuilder::recordRenderPackage(kqAttr* const* first, kqAttr* const* end, int32_t packageClass,
                                                 uint32_t key, kqSorter* sorter)
{
    if (packageClass < 0 || packageClass >= RENDER_TYPE_END || !_initialised || !_outputAttrs ||
        !_outputRenderPackages)
        return false;
    // A disabled class counts as success: nothing is written, not even a sorter marker, and the
    // caller goes on.
    if (!_classEnabled[packageClass])
        return true;
    Core::kqStream* a = _outputAttrs;
    Core::kqStream* rp = _outputRenderPackages;
    const int64_t count = end > first ? int64_t(end - first) : 0;

    // Cleared before anything is written, so a package that fails or takes the slower path below
    // leaves no older record open for merging.
    _lastPackage = nullptr;

    // The marker and sorter are written only when the sorter changes; packages that follow belong
    // to the last sorter named in the stream.
    if (sorter != _lastSorter)
    {
        writeWord(rp, kSorterMarker);
        writeWord(rp, reinterpret_cast<kqPackageWord>(sorter));
        _lastSorter = sorter;
    }

    // The common case in one pass: up to 64 drawables, and room in the current chunk even if
    // every listed unit gives a pair, so the exact count below could choose nothing else.
    {
        constexpr int64_t kEntryBytes = int64_t(sizeof(kqStatePair));
        const int64_t chunkEntries = (int64_t(a->_chunkSize) - int64_t(Core::kqStream::kHeaderSize)) / kEntryBytes;
        uint8_t* at = a->_writeHead ? reinterpret_cast<uint8_t*>(alignUp(uintptr_t(a->_writeHead), alignof(kqStatePair)))
                                    : nullptr;
        // Two separate tests: a whole chunk could hold every listed unit plus 64 drawables, so no
        // split would be needed, and the current chunk has room for this package. With 10 listed
        // units and 20 drawables, a chunk must hold at least 74 entries and 30 must still be free
        // here.
        if (at && !a->_outOfMemory && count <= kMaxPackageDrawables && _changedCount + kMaxPackageDrawables <= chunkEntries &&
            at + kEntryBytes * (_changedCount + count) <= a->_writeChunkEnd)
        {
            auto* p = reinterpret_cast<kqStatePair*>(at);
            kqStatePair* d = writeChangedPairs(p);
            for (int64_t i = 0; i < count; ++i)
                d[i]._attr = first[i];
            // The head moves to the real end, so room reserved for units that gave no pair is not
            // used up.
            a->_writeHead = reinterpret_cast<uint8_t*>(d + count);
            writeWord(rp, kqPackageWord(packageClass));
            kqRenderPackage* record = writeRecord(rp, uint16_t(d - p), uint16_t(count), p, key);
            ++_packageCount;
            // The state counts as unchanged only from a package that can be merged into. An empty
            // package or one without a known record address leaves _lastPackage null, so the next
            // one is recorded on its own.
            if (_merging && record && count > 0)
            {
                _lastPackage = record;
                _lastBlockEnd = d + count;
                _lastClass = packageClass;
                _stateChanged = 0;
            }
            return !rp->_outOfMemory;
        }
    }

    // The pairs this package will carry: the change list less the units back at their
    // reference attribute.
    int32_t pairs = 0;
    for (int32_t i = 0; i < _changedCount; ++i)
    {
        const kqUnitRecord& r = _units[_changeList[i]];
        pairs += r.inForce() != r._reference;
    }
    constexpr size_t kEntry = sizeof(kqStatePair);
    const size_t chunkRoom = a->_chunkSize > int(Core::kqStream::kHeaderSize)
                                 ? (size_t(a->_chunkSize) - Core::kqStream::kHeaderSize) / kEntry
                                 : 0;
    int64_t n = end > first ? int64_t(end - first) : 0;
    // A package that cannot stand in one chunk is split by its drawables; its pairs cannot be.
    if (size_t(pairs) + (n > 0 ? 1 : 0) > chunkRoom)
    {
        // Said once, or a frame that comes out empty would leave no trace of why.
        if (!gWidePackageReported.exchange(true))
            Core::kqReportHandler::reportError("attribute stacks: a render package's %d state pairs need more than one "
                                         "chunk of the attribute stream (%d bytes); the run is out of memory",
                                         pairs, a->_chunkSize);
        // The stream named by _thisPtr is flagged too, so the failure shows on both objects.
        a->_outOfMemory = true;
        if (Core::kqStream* o = ownerOf(a))
            o->_outOfMemory = true;
        return false;
    }
    // With room for 100 entries and 50 pairs, 120 drawables become packages of 50, 50 and 20; with
    // 10 pairs the limit is 64, giving 64 and 56.
    const int64_t perPackage = int64_t(chunkRoom) - pairs < 64 ? int64_t(chunkRoom) - pairs : 64;
    // Tested at the end so that an empty drawable list still records one package with its pairs.
    do
    {
        int64_t m = n < perPackage ? n : perPackage;
        size_t need = kEntry * size_t(pairs + m);
        uint8_t* at = a->_writeHead ? reinterpret_cast<uint8_t*>(alignUp(uintptr_t(a->_writeHead), alignof(kqStatePair)))
                                    : nullptr;
        if (!at || at + need > a->_writeChunkEnd)
        {
            a->appendChunk();
            at = a->_writeHead ? reinterpret_cast<uint8_t*>(alignUp(uintptr_t(a->_writeHead), alignof(kqStatePair)))
                               : nullptr;
        }
        if (!at || a->_outOfMemory)
            return false;
        auto* p = reinterpret_cast<kqStatePair*>(at);
        // Every part of a split package repeats the same pairs, since the units that gave one
        // remain in the change list.
        kqStatePair* d = writeChangedPairs(p);
        for (int64_t i = 0; i < m; ++i)
            d[i]._attr = first[i];
        first += m;
        a->_writeHead = reinterpret_cast<uint8_t*>(d + m);

        writeWord(rp, kqPackageWord(packageClass));
        writeRecord(rp, uint16_t(d - p), uint16_t(m), p, key);
        ++_packageCount;
        n -= m;
    } while (n > 0);
    return !rp->_outOfMemory;
}

// Gives each light a slot among the light-state units on first use, shared by the builders on the
// same manager table. An entry is -1 when unclaimed, -2 while a thread is claiming it,
// kLightRefused when no unit was left, and otherwise the slot. With class base 20 and 8 units, the
// first light gets slot 0 and unit 20; the ninth draws slot 8, is refused and yields -1.
int32_t kqRenderPackageBuilder::getLightStateUnit(const Attrs::kqLightStateAttr* lightState)
{
    Attrs::kqLightAttr* light = lightState ? kqLightOfState(lightState) : nullptr;
    if (!light || !_manager)
        return -1;
    int32_t k = kqLightGlobalId(light);
    if (k < 0 || k >= _lightTableSize)
    {
        if (!gLightTableReported.exchange(true))
            Core::kqReportHandler::reportError("attribute stacks: light %d is past the %d light-state entries "
                                         "(Sg/@maxLightStateCount); it is refused",
                                         k, _lightTableSize);
        return -1;
    }
    const int32_t classId = kqLightStateClassIndex();
    const int32_t units = _manager->getClassUnitCount(classId);
    if (_lightCache[k] == -1)
    {
        std::atomic_ref<int32_t> entry(_lightTable[k]);
        int32_t expected = -1;
        int32_t slot;
        // One thread wins the exchange from -1 to -2 and draws the slot; the others find -2 or the
        // finished value in expected. Without this step two threads could draw two slots for one
        // light.
        if (entry.compare_exchange_strong(expected, -2))
        {
            slot = std::atomic_ref<int32_t>(*_lightSlotCounter).fetch_add(1);
            if (slot >= units)
                slot = kqAttrStackManager::kLightRefused;
            else
                kqSetDefaultLight(_unitDefaults[_classBase[classId] + slot], light);
            // Stored after the default attribute has received its light. The release store pairs
            // with the acquire load in the waiting loop, so a thread that reads the slot also sees
            // that light set.
            entry.store(slot, std::memory_order_release);
        }
        else
        {
            slot = expected;
            while (slot == -2)
            {
                std::this_thread::yield();
                slot = entry.load(std::memory_order_acquire);
            }
        }
        // Refusals are cached as well, so later lookups of this light skip the shared table until
        // resetLightStateCache.
        _lightCache[k] = slot;
    }
    int32_t slot = _lightCache[k];
    if (slot < 0 || slot >= units)
    {
        if (!gLightUnitsReported.exchange(true))
            Core::kqReportHandler::reportError("attribute stacks: more lights in one frame than the %d light-state units; "
                                         "the further ones are refused",
                                         units);
        return -1;
    }
    return _classBase[classId] + slot;
}

} // namespace Vyx::Sg
