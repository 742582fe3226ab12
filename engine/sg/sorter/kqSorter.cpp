/*
 * Gathers render packages in three buckets and turns them into one display list: opaque first,
 * then alpha-tested, then transparent. Packages arrive through addPackage or a stream; sort orders
 * each flagged bucket and hands it to emitPackages, which writes a package's state attributes only
 * where they differ from those last emitted, then its drawables. _prevList carries the last
 * package's state pairs from one emitPackages call to the next, so that buckets join up. Records
 * are copied but their attribute blocks are not, so the blocks must stay valid until sort returns.
 * resetFrame empties the list for the next frame.
 */
#include "engine/sg/sorter/kqSorter.h"

#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/sg/catalogue/kqSgEnums.h"
#include "engine/sg/stacks/kqAttrStackAccess.h"
#include "engine/sg/stacks/kqAttrStackManager.h"

namespace Vyx::Sg
{

using Attrs::kqAttr;

namespace
{

// One bucket each call.
void constructBucket(void* address, Core::kqObject*)
{
    ::new (address) kqPackageBucket();
}
void destructBucket(void* address, Core::kqObject*)
{
    static_cast<kqPackageBucket*>(address)->~kqPackageBucket();
    memset(address, 0, sizeof(kqPackageBucket));
}

// The display list's contents, an attribute list without references.
inline kqOutputList& outputOf(Attrs::kqDisplayListAttr* list)
{
    return *list->_contents;
}

// Appends one attribute, growing the list by its rule.
inline void appendOne(kqOutputList& out, kqAttr* a)
{
    out.append(a);
}

// Shared by all sorters, so each kind of failure is reported once per process, not once per sorter
// or frame.
std::atomic<bool> gScratchReported{false};
std::atomic<bool> gBucketReported{false};

// The stream's read with its common case inline (the value lies in the current chunk): the
// replay reads two values a package, and the call and the library copy were most of it.
template <class T> inline bool readValue(Core::kqStream* s, T& value)
{
    const uint8_t* at = s->_readHead;
    // A null read head or a value that does not fit in the rest of the chunk goes to the stream's
    // own read.
    if (at && at + sizeof(T) <= s->_readChunkEnd)
    {
        std::memcpy(&value, at, sizeof(T));
        s->_readHead = s->_readHead + sizeof(T);
        return true;
    }
    return s->read(&value, sizeof(T));
}

} // namespace

// ---- lifetime ----------------------------------------------------------------------------

void kqSorter::userInstantiate(bool fromFile)
{
    kqNamedObject::userInstantiate(fromFile);
    _outOfMemory = false;
    // The buckets allocate from the pool the sorter itself lives in.
    const int32_t pool = int32_t(Core::kqObjectPoolIndex(getMemoryPool()));
    for (kqPackageBucket& b : _packageBuckets)
    {
        b._sort = 0;
        b._noDepthWrite = 0;
        b._third = 1;
        b._packages.setCount(0);
        b._packages.storage.setMemoryPool(pool);
    }
    if (_depthWriteDisable)
        _depthWriteDisable->_enabled = false;
    bool print = false;
    if (Core::kqRegistry* registry = Core::kqCoreGetRegistry())
        registry->getBool("Sg/@printOutputState", print);
    _printOutputState = print;
}

void kqSorter::userDeallocateFields()
{
    // The bucket storage is given back before the base class takes down the fields that hold it.
    for (kqPackageBucket& b : _packageBuckets)
    {
        b._packages.setCount(0);
        b._packages.resizeStorage(0, sizeof(kqRenderPackage));
    }
    kqNamedObject::userDeallocateFields();
}

// ---- settings ----------------------------------------------------------------------------

void kqSorter::applyMode()
{
    // A bucket sorts if either of its two sort bits is set; the PACKAGE bits play no part. Mode 98
    // (64 + 32 + 2) gives 98 & 96 = 96, so opaque sorts, while 98 & 768 and 98 & 24 are 0. A
    // change of _mode reaches the buckets only when this runs.
    _packageBuckets[RENDER_TYPE_OPAQUE]._sort = (_mode & SORT_OPAQUE) != 0;
    _packageBuckets[RENDER_TYPE_ALPHATEST]._sort = (_mode & SORT_ALPHATEST) != 0;
    _packageBuckets[RENDER_TYPE_TRANSPARENT]._sort = (_mode & SORT_TRANSPARENT) != 0;
}

void kqSorter::setTransparencyDrawMode(TRANSPARENCY_DRAW_MODE mode)
{
    _transparencyDrawMode = mode;
    _packageBuckets[RENDER_TYPE_TRANSPARENT]._noDepthWrite = mode == TRANSPARENCY_DRAW_NO_DEPTH_WRITE;
}

void kqSorter::beginCompoundPackage(RENDER_TYPE type)
{
    // Only the outermost begin sets the type; nested ones just raise the count. sort and
    // resetFrame put the count back to 0.
    if (_compoundPackageNestCount++ == 0)
    {
        _compoundPackageType = type;
        _compoundPackageHasSortId = true;
    }
}

void kqSorter::beginCompoundPackage(RENDER_TYPE type, uint32_t sortId)
{
    if (_compoundPackageNestCount++ == 0)
    {
        _compoundPackageType = type;
        _compoundPackageSortId = sortId;
        _compoundPackageHasSortId = true;
    }
}

// ---- output ------------------------------------------------------------------------------

void kqSorter::reserveOutput(int32_t count)
{
    // A count below the present one is ignored, so entries already in the list are not cut off.
    if (_dlist && count >= outputOf(_dlist).getCount())
        outputOf(_dlist).setCapacity(count);
}

int32_t kqSorter::getOutputCapacity() const
{
    return _dlist ? outputOf(_dlist).getCapacity() : 0;
}

void kqSorter::appendOutput(kqAttr* const* first, kqAttr* const* end)
{
    if (!_dlist)
        return;
    for (; first < end; ++first)
        appendOne(outputOf(_dlist), *first);
}

// ---- packages in -------------------------------------------------------------------------

bool kqSorter::addPackage(int32_t type, const kqRenderPackage& package)
{
    if (type < 0 || type >= RENDER_TYPE_END)
        return false;
    Core::kqVector<kqRenderPackage>& v = _packageBuckets[type]._packages;
    const int32_t n = v.size();
    // The bucket grows before the record is written, so a refusal leaves the earlier packages as
    // they were.
    if (v.setCount(n + 1) != Core::kSuccess)
        return false;
    v[n] = package;
    return true;
}

bool kqSorter::addPackagesFromStream(Core::kqStream* packages)
{
    if (!packages)
        return true;
    // For the words 0, package, marker, B, 2, package, the first package goes to this sorter's
    // opaque bucket and the second to B's transparent one.
    packages->rewind();
    kqSorter* target = this;
    bool whole = true;
    kqPackageWord word;
    while (readValue(packages, word))
    {
        if (word == kSorterMarker)
        {
            kqPackageWord s;
            if (!readValue(packages, s))
                return false;
            // A null sorter is accepted: its packages are still read, to keep the stream in step,
            // but go nowhere and do not count as lost.
            target = reinterpret_cast<kqSorter*>(s);
            continue;
        }
        // A class word without its package ends the read with false; packages handed out before
        // that stay in their buckets.
        kqRenderPackage p;
        if (word < 0 || word >= RENDER_TYPE_END || !readValue(packages, p))
            return false;
        // A bucket that cannot grow loses the package: flagged on the sorter that lost it and
        // said once, never dropped without a word.
        if (target && !target->addPackage(int32_t(word), p))
        {
            target->_outOfMemory = true;
            whole = false;
            if (!gBucketReported.exchange(true))
                Core::kqReportHandler::reportError("sorter: bucket %d cannot grow past %d render packages; the "
                                             "package is dropped and the sorter is out of memory",
                                             int32_t(word), target->getPackageCount(int32_t(word)));
        }
    }
    return whole;
}

// ---- the sort ----------------------------------------------------------------------------

void kqSorter::emitPackages(const kqRenderPackage* first, const kqRenderPackage* end, Attrs::kqDisplayListAttr* list,
                            kqAttrStackManager* manager)
{
    if (!list)
        return;
    kqOutputList& out = outputOf(list);
    const int32_t units = manager ? manager->getNumAttrStacks() : 0;
    const kqRenderPackage** marks = manager ? manager->getPackageMarks() : nullptr;
    kqAttr** emitted = manager ? manager->getEmittedAttrs() : nullptr;
    kqAttr** defaults = manager ? manager->getUnitDefaults() : nullptr;
    // Unless all three tables are there, state pairs are skipped and only the drawables are
    // written.
    const bool tables = units > 0 && marks && emitted && defaults;

    int32_t count = out.getCount();
    const kqStatePair* prev = _prevList;
    const kqStatePair* prevEnd = _prevListEnd;
    for (const kqRenderPackage* p = first; p < end; ++p)
    {
        // Room for everything this package can append, plus the growth step.
        const int64_t need = int64_t(p->_statePairCount) + (prevEnd - prev) + p->_drawableCount;
        const int64_t free = int64_t(out.getCapacity()) - count;
        // With capacity 1000 and 744 entries, 256 are free, so the list grows even for a package
        // needing 10, to 744 + 10 + 256 = 1010. With 743 entries it would not.
        if (free <= kOutputGrowth || free < need)
        {
            // A locked list is never grown here: this package and the rest of the run are left
            // out, as they are when growing fails.
            if (_lockOutputCount)
                break;
            // Entries were written through the raw pointer, so the list must learn its true count
            // before it is resized.
            out._count = count;
            int64_t capacity = int64_t(count) + need + kOutputGrowth;
            if (capacity > INT32_MAX || out.setCapacity(int32_t(capacity)) != Core::kSuccess)
                break;
        }
        // Fetched anew for each package, because growing may have moved the storage.
        kqAttr** o = out.data();
        if (tables)
        {
            for (const kqStatePair* s = p->pairsBegin(); s < p->pairsEnd(); ++s)
            {
                const int32_t u = s->_unit;
                if (u < 0 || u >= units)
                    continue;
                // The mark says that this package sets the unit, even when the attribute is
                // already in force and nothing is written.
                marks[u] = p;
                if (emitted[u] != s->_attr)
                {
                    emitted[u] = s->_attr;
                    o[count++] = s->_attr;
                }
            }
            // Units the previous package set and this one does not mention go back to their
            // defaults. If A sets unit 3 to X and B has no pair for unit 3, defaults[3] is written
            // before B's drawables; if B also sets X, nothing is. Looking one package back is
            // enough, since each package has already put back what its predecessor left.
            for (const kqStatePair* s = prev; s < prevEnd; ++s)
            {
                const int32_t u = s->_unit;
                if (u < 0 || u >= units)
                    continue;
                if (marks[u] != p && emitted[u] != defaults[u])
                {
                    emitted[u] = defaults[u];
                    o[count++] = defaults[u];
                }
            }
        }
        for (const kqStatePair* d = p->drawablesBegin(); d < p->drawablesEnd(); ++d)
            o[count++] = d->_attr;
        prev = p->pairsBegin();
        prevEnd = p->pairsEnd();
    }
    out._count = count;
    // Kept for the next call, whose first package must undo what this run's last one set.
    _prevList = prev;
    _prevListEnd = prevEnd;
}

void kqSorter::sort(kqAttrStackManager* manager)
{
    if (!_dlist)
        return;
    kqOutputList& out = outputOf(_dlist);
    const int32_t units = manager ? manager->getNumAttrStacks() : 0;
    kqAttr** defaults = manager ? manager->getUnitDefaults() : nullptr;
    kqAttr** original = manager ? manager->getUnitDefaultsOriginal() : nullptr;
    kqAttr** emitted = manager ? manager->getEmittedAttrs() : nullptr;
    const bool tables = units > 0 && defaults && original && emitted;

    // Marks are compared by record address, and bucket storage is reused between frames, so an old
    // mark could pass for one of this frame's packages.
    if (tables && manager->getPackageMarks())
        memset(static_cast<void*>(manager->getPackageMarks()), 0, size_t(units) * sizeof(void*));
    Core::kqShortList* overridden = manager ? manager->_overriddenDefaults : nullptr;
    // Overridden defaults are written ahead of all packages and noted as emitted, so a package
    // asking for the same attribute does not write it again.
    if (tables && overridden)
        for (int16_t u : *overridden)
            if (u >= 0 && u < units)
            {
                emitted[u] = defaults[u];
                appendOne(out, defaults[u]);
            }

    const int32_t depthBase =
        manager ? manager->getClassBase(Attrs::kqDepthWriteStateAttr::getClassMetaSafe()->_id) : -1;
    for (kqPackageBucket& b : _packageBuckets)
    {
        if (b._packages.size() == 0)
            continue;
        // A failed sort does not stop the bucket: it is emitted in the order of addition. The
        // report flag is touched only after a failure.
        if (b._sort && !kqSortRenderPackages(b._packages.begin(), b._packages.end()) &&
            !gScratchReported.exchange(true))
            Core::kqReportHandler::reportError("sorter: no scratch room to sort %d render packages; they keep the order "
                                         "they were added in",
                                         b._packages.size());
        if (b._noDepthWrite && _depthWriteDisable)
            appendOne(out, _depthWriteDisable);
        emitPackages(b._packages.begin(), b._packages.end(), _dlist, manager);
        // Ends the depth write override with the unit's default, so that it does not reach past
        // this bucket.
        if (b._noDepthWrite && tables && depthBase >= 0)
            appendOne(out, defaults[depthBase]);
    }
    // An empty package has no pairs or drawables, so emitting it only puts back to default the
    // units the last real package set.
    const kqRenderPackage closing{};
    emitPackages(&closing, &closing + 1, _dlist, manager);

    const int32_t clearBase = manager ? manager->getClassBase(Attrs::kqClearAttr::getClassMetaSafe()->_id) : -1;
    if (_addClearAttr && tables && clearBase >= 0)
        appendOne(out, defaults[clearBase]);
    // The original defaults go in last, after the closing package, which still works with the
    // overriding ones.
    if (tables && overridden)
        for (int16_t u : *overridden)
            if (u >= 0 && u < units)
            {
                emitted[u] = original[u];
                appendOne(out, original[u]);
            }

    _compoundPackageNestCount = 0;
    // These point into package blocks, which need not outlive this call.
    _prevList = _prevListEnd = nullptr;
    for (kqPackageBucket& b : _packageBuckets)
        b._packages.setCount(0);
    if (out.getCount() > _peakOutputCount)
        _peakOutputCount = out.getCount();
}

// The texture binding's creation id: stable from run to run, unlike its address.
uint32_t kqSorter::textureKey(const kqAttr* textureBind)
{
    return kqTextureSortId(textureBind);
}

Attrs::kqDisplayListAttr* kqSorter::sortAndGetDisplayList(kqAttrStackManager* manager)
{
    // The list stays the sorter's own and is null when it has none; resetFrame empties this same
    // object, so it must be used before then.
    sort(manager);
    return _dlist;
}

void kqSorter::resetFrame()
{
    // sort leaves this flag alone, so it can still be asked for after the list is built.
    _outOfMemory = false;
    if (_dlist)
        _dlist->reset();
    _compoundPackageNestCount = 0;
    _prevList = _prevListEnd = nullptr;
    for (kqPackageBucket& b : _packageBuckets)
        b._packages.setCount(0);
}

// ---- registration ------------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqSorter)
KQ_FIELDS(kqSorter)
{
    using namespace Core;
    // The buckets hold one frame's packages, so they are neither copied nor persistent.
    KQ_FIELD(_packageBuckets).alignment(alignof(kqPackageBucket)).structFunctions(&constructBucket, &destructBucket)
        .copy(Core::kCopyByNoCopy)
        .persistent(false);
    KQ_FIELD(_mode);
    KQ_FIELD(_useZSort);
    // A TRANSPARENCY_DRAW_MODE value, registered as a plain int: no typed field uses that enumeration.
    KQ_FIELD_AS(_transparencyDrawMode, Core::kqIntMetaField);
    KQ_FIELD(_depthWriteDisable).construct(true).reconstruct(true);
    KQ_FIELD(_compoundPackageType).enumType(&kqGetRenderTypeEnum);
    KQ_FIELD(_compoundPackageSortId);
    KQ_FIELD(_compoundPackageHasSortId);
    KQ_FIELD(_compoundPackageStart);
    KQ_FIELD(_compoundPackageNestCount);
    KQ_FIELD(_dlist).construct(true).reconstruct(true);
    KQ_FIELD(_prevList);
    KQ_FIELD(_prevListEnd);
    KQ_FIELD(_addClearAttr).setDefault(true);
    KQ_FIELD(_analyzeAttrs);
    // Read from the registry at every instantiation, so there is no need to keep it.
    KQ_FIELD(_printOutputState).persistent(false);
    KQ_FIELD(_peakOutputCount).persistent(false);
    KQ_FIELD(_rps).elements<kqStructMetaField>();
    KQ_FIELD(_lockOutputCount);
    KQ_FIELD(_warnOnResize);
}

} // namespace Vyx::Sg
