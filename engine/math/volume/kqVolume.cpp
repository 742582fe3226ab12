// The volume function tables. Readers take no lock: the tables are an immutable snapshot
// published through one atomic pointer, whose entries are atomic too (a setter may store
// while another thread dispatches). Growth builds a new snapshot under the writers' lock;
// superseded snapshots stay alive until the Core shuts down, since a reader may still hold
// one.
#include "engine/math/volume/kqVolume.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Math
{

using Core::kqMetaObject;

namespace
{
using AnyFunction = void (*)();
// Function pointers of different signatures share one table element type. The cast round trip is
// defined by the language, but a pointer must go back to its exact original type through restore
// before it is called.
template <class F> AnyFunction erase(F f) { return reinterpret_cast<AnyFunction>(f); }
template <class F> F restore(AnyFunction f) { return reinterpret_cast<F>(f); }

// The enumerators index kPerTypeDefaults and Snapshot::perType, so their order must match the
// initialiser below; kPerTypeCount stays last because it sizes both arrays.
enum PerType { kRayIntersection, kExtendByRay, kContainsRay, kExtendByVec, kContainsVec, kPerTypeCount };
enum Pair { kIntersection, kExtendBy, kContains, kPairCount };

// These entries fill new table places and also answer lookups that find no snapshot or no index,
// so a dispatch through the getters needs no null check.
const AnyFunction kPerTypeDefaults[kPerTypeCount] = {
    erase(&kqVolume::kqVolumeIntersectRay), erase(&kqVolume::kqVolumeExtendByRay),
    erase(&kqVolume::kqVolumeContainsRay),  erase(&kqVolume::kqVolumeExtendByVec),
    erase(&kqVolume::kqVolumeContainsVec)};
const AnyFunction kPairDefaults[kPairCount] = {erase(&kqVolume::kqVolumeIntersectVolume),
                                               erase(&kqVolume::kqVolumeExtendByVolume),
                                               erase(&kqVolume::kqVolumeContainsVolume)};

// Owns its arrays: each perType array holds `types` entries, each pair array types * types entries
// laid out by kqVolume::pairIndex. The sizes are fixed for the snapshot's life; the entries may
// still be overwritten.
struct Snapshot
{
    int32_t types = 0;
    std::atomic<AnyFunction>* perType[kPerTypeCount] = {};
    std::atomic<AnyFunction>* pair[kPairCount] = {};

    ~Snapshot()
    {
        for (auto* p : perType)
            delete[] p;
        for (auto* p : pair)
            delete[] p;
    }
};

// Null before set-up and after release; readers then fall back to the defaults.
std::atomic<Snapshot*> gTables{nullptr};
// Held by setters and by growth alike. Without it, a setter could store into a snapshot that had
// just been copied, and the new snapshot would lose that entry.
std::mutex gWriters;
std::vector<Snapshot*> gRetired;
// Read and written under gWriters.
bool gListening = false;

// A copy of `from` with room for `types` classes, the new places holding the defaults.
Snapshot* grown(const Snapshot* from, int32_t types)
{
    auto* s = new Snapshot;
    s->types = types;
    const int32_t old = from ? from->types : 0;
    for (int t = 0; t < kPerTypeCount; ++t)
    {
        s->perType[t] = new std::atomic<AnyFunction>[size_t(types)];
        // Relaxed order is enough here: the new snapshot is still private to this thread, and the
        // exchange in publish makes its contents visible to readers.
        for (int32_t i = 0; i < types; ++i)
            s->perType[t][i].store(i < old ? from->perType[t][i].load(std::memory_order_relaxed) : kPerTypeDefaults[t],
                                   std::memory_order_relaxed);
    }
    for (int p = 0; p < kPairCount; ++p)
    {
        // Going from 3 classes to 4, entries 0 to 8 are copied and 9 to 15 get the default. A
        // row-by-row layout (i * types + j) would need each entry moved to a new index instead.
        const int32_t n = types * types, oldN = old * old;
        s->pair[p] = new std::atomic<AnyFunction>[size_t(n)];
        // Rows never move: the pairs of the classes known before keep their indexes.
        for (int32_t i = 0; i < n; ++i)
            s->pair[p][i].store(i < oldN ? from->pair[p][i].load(std::memory_order_relaxed) : kPairDefaults[p],
                                std::memory_order_relaxed);
    }
    return s;
}

// The caller holds gWriters, which also protects gRetired. The old snapshot is parked, not
// deleted, because a reader may have loaded its pointer just before the exchange.
void publish(Snapshot* s)
{
    Snapshot* old = gTables.exchange(s, std::memory_order_acq_rel);
    if (old)
        gRetired.push_back(old);
}

// Deletes the live snapshot as well as the retired ones, so no thread may still be dispatching
// when this runs. Lookups made afterwards see null and return the defaults.
void releaseTables()
{
    std::lock_guard<std::mutex> guard(gWriters);
    delete gTables.exchange(nullptr, std::memory_order_acq_rel);
    for (Snapshot* s : gRetired)
        delete s;
    gRetired.clear();
    gListening = false;
}

bool isVolumeClass(const kqMetaObject* meta)
{
    // Null until kqVolume itself has registered, in which case no class counts as a volume class.
    // kqVolume is excluded too, so it gets no index and setters refuse it.
    const kqMetaObject* base = kqVolume::_classMeta.load(std::memory_order_acquire);
    return meta && base && meta != base && meta->isOfType(base);
}

void listener(kqMetaObject* meta)
{
    if (isVolumeClass(meta))
        kqVolume::announceClass(meta);
}

// The index is checked against the snapshot passed in, not the newest one. A class announced after
// that snapshot was built has an _id at or beyond its `types`, gives -1, and so gets defaults
// instead of a read past the array.
int32_t indexOf(const Snapshot* s, const kqMetaObject* meta)
{
    if (!s || !meta)
        return -1;
    const int32_t i = meta->_id;
    return i >= 0 && i < s->types ? i : -1;
}

template <class F> F perTypeEntry(PerType t, const kqMetaObject* meta)
{
    // Load the pointer once and use it for both the bound check and the read; a second load could
    // return a different snapshot.
    const Snapshot* s = gTables.load(std::memory_order_acquire);
    const int32_t i = indexOf(s, meta);
    return restore<F>(i < 0 ? kPerTypeDefaults[t] : s->perType[t][i].load(std::memory_order_relaxed));
}

template <class F> F pairEntry(Pair p, const kqMetaObject* a, const kqMetaObject* b)
{
    const Snapshot* s = gTables.load(std::memory_order_acquire);
    const int32_t i = indexOf(s, a), j = indexOf(s, b);
    if (i < 0 || j < 0)
        return restore<F>(kPairDefaults[p]);
    // Operand order matters: for types 1 and 2, (1, 2) reads entry 2 * 4 - 1 = 7, while (2, 1)
    // reads entry 1 + 4 = 5.
    return restore<F>(s->pair[p][kqVolume::pairIndex(i, j)].load(std::memory_order_relaxed));
}

kqResult setPerType(PerType t, const kqMetaObject* meta, AnyFunction fn)
{
    std::lock_guard<std::mutex> guard(gWriters);
    const Snapshot* s = gTables.load(std::memory_order_acquire);
    const int32_t i = indexOf(s, meta);
    // A null function is refused, since dispatch calls the entry unchecked.
    if (i < 0 || !fn)
    {
        Core::kqReportHandler::reportError("kqVolume: no function table entry for class %s",
                                           meta && meta->_name.c_str() ? meta->_name.c_str() : "(none)");
        return Core::kFailure;
    }
    // The store is atomic, so a concurrent reader gets either the old routine or the new one,
    // never a mix.
    s->perType[t][i].store(fn, std::memory_order_relaxed);
    return Core::kSuccess;
}

kqResult setPair(Pair p, const kqMetaObject* a, const kqMetaObject* b, AnyFunction fn)
{
    std::lock_guard<std::mutex> guard(gWriters);
    const Snapshot* s = gTables.load(std::memory_order_acquire);
    const int32_t i = indexOf(s, a), j = indexOf(s, b);
    if (i < 0 || j < 0 || !fn)
    {
        Core::kqReportHandler::reportError("kqVolume: no function table entry for the pair %s, %s",
                                           a && a->_name.c_str() ? a->_name.c_str() : "(none)",
                                           b && b->_name.c_str() ? b->_name.c_str() : "(none)");
        return Core::kFailure;
    }
    s->pair[p][kqVolume::pairIndex(i, j)].store(fn, std::memory_order_relaxed);
    return Core::kSuccess;
}
} // namespace

// Runs when kqVolume has registered: empty tables, then every volume class announced,
// past and future; the tables go with the Core.
void kqVolumeSetUpTables()
{
    {
        // This scope ends before the callback is registered: registration announces the existing
        // classes through listener, and announceClass takes the same non-recursive mutex.
        std::lock_guard<std::mutex> guard(gWriters);
        if (gListening)
            return;
        gListening = true;
        // announceClass does nothing without a snapshot, so an empty one must be in place first.
        if (!gTables.load(std::memory_order_acquire))
            publish(grown(nullptr, 0));
    }
    Core::kqAddMetaObjectRegisterCallback(&listener);
}

void kqVolumeReleaseTables() { releaseTables(); }

void kqVolume::announceClass(kqMetaObject* meta)
{
    if (!isVolumeClass(meta))
        return;
    std::lock_guard<std::mutex> guard(gWriters);
    const Snapshot* s = gTables.load(std::memory_order_acquire);
    // Announcing a class that already has an index changes nothing, so its stored routines survive
    // a repeated call.
    if (!s || indexOf(s, meta) >= 0)
        return;
    // The new class starts with the defaults even when its parent class has routines; nothing is
    // inherited, so its own entries must be set after this.
    Snapshot* next = grown(s, s->types + 1);
    // Set before publishing: the new index equals the old `types`, so readers of the old snapshot
    // reject it, and readers of the new one find its row filled.
    meta->_id = s->types;
    publish(next);
}

int32_t kqVolume::getTypeCount()
{
    const Snapshot* s = gTables.load(std::memory_order_acquire);
    return s ? s->types : 0;
}

kqIntersectionFunction kqVolume::getIntersectionFunction(const kqMetaObject* a, const kqMetaObject* b)
{
    // The template argument must be the type that the matching setter erased; the enumerator and
    // the type have to change together.
    return pairEntry<kqIntersectionFunction>(kIntersection, a, b);
}
kqExtendByFunction kqVolume::getExtendByFunction(const kqMetaObject* a, const kqMetaObject* b)
{
    return pairEntry<kqExtendByFunction>(kExtendBy, a, b);
}
kqContainsFunction kqVolume::getContainsFunction(const kqMetaObject* a, const kqMetaObject* b)
{
    return pairEntry<kqContainsFunction>(kContains, a, b);
}
kqRayIntersectionFunction kqVolume::getRayIntersectionFunction(const kqMetaObject* m)
{
    return perTypeEntry<kqRayIntersectionFunction>(kRayIntersection, m);
}
kqContainsRayFunction kqVolume::getContainsRayFunction(const kqMetaObject* m)
{
    return perTypeEntry<kqContainsRayFunction>(kContainsRay, m);
}
kqExtendByRayFunction kqVolume::getExtendByRayFunction(const kqMetaObject* m)
{
    return perTypeEntry<kqExtendByRayFunction>(kExtendByRay, m);
}
kqContainsVecFunction kqVolume::getContainsVecFunction(const kqMetaObject* m)
{
    return perTypeEntry<kqContainsVecFunction>(kContainsVec, m);
}
kqExtendByVecFunction kqVolume::getExtendByVecFunction(const kqMetaObject* m)
{
    return perTypeEntry<kqExtendByVecFunction>(kExtendByVec, m);
}

kqResult kqVolume::setRayIntersectionFunction(const kqMetaObject* m, kqRayIntersectionFunction fn)
{
    return setPerType(kRayIntersection, m, erase(fn));
}
kqResult kqVolume::setContainsRayFunction(const kqMetaObject* m, kqContainsRayFunction fn)
{
    return setPerType(kContainsRay, m, erase(fn));
}
kqResult kqVolume::setExtendByRayFunction(const kqMetaObject* m, kqExtendByRayFunction fn)
{
    return setPerType(kExtendByRay, m, erase(fn));
}
kqResult kqVolume::setContainsVecFunction(const kqMetaObject* m, kqContainsVecFunction fn)
{
    return setPerType(kContainsVec, m, erase(fn));
}
kqResult kqVolume::setExtendByVecFunction(const kqMetaObject* m, kqExtendByVecFunction fn)
{
    return setPerType(kExtendByVec, m, erase(fn));
}
// Stores one direction only. With types 0 and 1, (0, 1) is entry 3 and (1, 0) is entry 1, so a
// symmetric test needs both pairs set.
kqResult kqVolume::setIntersectionFunction(const kqMetaObject* a, const kqMetaObject* b, kqIntersectionFunction fn)
{
    return setPair(kIntersection, a, b, erase(fn));
}
kqResult kqVolume::setExtendByFunction(const kqMetaObject* a, const kqMetaObject* b, kqExtendByFunction fn)
{
    return setPair(kExtendBy, a, b, erase(fn));
}
kqResult kqVolume::setContainsFunction(const kqMetaObject* a, const kqMetaObject* b, kqContainsFunction fn)
{
    return setPair(kContains, a, b, erase(fn));
}

// The receiver is the first operand and the argument the second, the order in which the setters
// take their classes.
bool kqVolume::intersects(const kqVolume& o) const { return getIntersectionFunction(getMeta(), o.getMeta())(this, &o); }
KQ_MATH_CONTAINMENT_RESULTS kqVolume::contains(const kqVolume& o) const
{
    return getContainsFunction(getMeta(), o.getMeta())(this, &o);
}
void kqVolume::extendByVolume(const kqVolume& o) { getExtendByFunction(getMeta(), o.getMeta())(this, &o); }
bool kqVolume::intersectsRay(const kqRay& r) const { return getRayIntersectionFunction(getMeta())(this, &r); }
KQ_MATH_CONTAINMENT_RESULTS kqVolume::containsRay(const kqRay& r) const { return getContainsRayFunction(getMeta())(this, &r); }
void kqVolume::extendByRay(const kqRay& r) { getExtendByRayFunction(getMeta())(this, &r); }
KQ_MATH_CONTAINMENT_RESULTS kqVolume::containsVec(const kqVec3f& p) const { return getContainsVecFunction(getMeta())(this, p); }
void kqVolume::extendByVec(const kqVec3f& p) { getExtendByVecFunction(getMeta())(this, p); }
void kqVolume::extendByVecs(const kqVec3f* points, int count)
{
    if (!points || count < 1)
        return;
    // Looked up once for the whole batch, so a setter running meanwhile does not change the
    // routine partway through the points.
    const kqExtendByVecFunction f = getExtendByVecFunction(getMeta());
    for (int i = 0; i < count; ++i)
        f(this, points[i]);
}

} // namespace Vyx::Math
