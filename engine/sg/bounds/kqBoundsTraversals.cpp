/*
 * Keeps the bounding volumes of scene graph nodes through four traversals whose work is done by
 * free node functions, entered in tables and registered as the classes become known. An apply goes
 * through walkOnce, and the traversal then dispatches the node functions over the subtree. The
 * create functions pass results upward through each node's _bound, so children must be visited
 * before their group reads them. The calculate functions leave the nodes untouched and pass
 * results through _boundList, used as a stack whose last entry belongs to the node being visited.
 * Blend and bone palettes travel on the traversal instance and are swapped for the length of a
 * subtree. A stored bound ends a calculation's descent at that node, so the bounds that create,
 * remove and optimize leave behind decide how far a later calculation walks.
 */
#include "engine/sg/bounds/kqBoundsTraversals.h"

#include <cstring>
#include <vector>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/transform/kqBoneSelect.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformSource2.h"

namespace Vyx::Sg
{

using Core::kqMetaObject;
using Core::kqReportHandler;
using Math::kqVolume;

namespace
{

// The cast is unchecked: call it only where the instance belongs to a kqTraversalCreateBounds, as
// in the functions of kCreateEntries.
kqTraversalCreateBounds* createOf(kqTraversalInstance* instance)
{
    return static_cast<kqTraversalCreateBounds*>(instance->_traversal);
}

// Unchecked like createOf, for instances of a kqTraversalCalculateBounds.
kqTraversalCalculateBounds* calcOf(kqTraversalInstance* instance)
{
    return static_cast<kqTraversalCalculateBounds*>(instance->_traversal);
}

// A new empty volume of the class, or null (reported).
kqVolume* newVolume(kqMetaObject* type, Core::kqMemoryPool* pool)
{
    // The null test must come first, since the other two conditions dereference type. An abstract
    // class cannot be instantiated, so it is refused here together with classes that are no
    // volumes.
    if (!type || !type->isOfType(kqVolume::getClassMetaSafe()) || type->isAbstract())
    {
        kqReportHandler::reportError("bounds: %s is no volume class; no bound is made", type ? type->getName() : "null");
        return nullptr;
    }
    auto* v = static_cast<kqVolume*>(kqMetaObject::createInstance(type, pool));
    if (!v)
    {
        kqReportHandler::reportError("bounds: no memory for a %s", type->getName());
        return nullptr;
    }
    // Emptied explicitly so that the first extension alone decides the extent, whatever state a
    // new instance starts in. The caller receives the volume with one reference and has to release
    // it.
    v->empty();
    return v;
}

// dst takes src's value: a field copy within one class, else dst emptied and grown by src.
void assign(kqVolume* dst, const kqVolume* src)
{
    if (!dst || !src || dst == src)
        return;
    // Copying fields is only valid between identical classes. A box taking a sphere's value goes
    // the other way: it is emptied and then grown around the sphere, so it encloses the source
    // without having to equal it.
    if (dst->getMeta() == src->getMeta())
        Core::kqObject::copyFields(dst, src);
    else
    {
        dst->empty();
        dst->extendByVolume(*src);
    }
}

// Replaces the node's reference to its bound; null drops it. The node takes a reference of its
// own, so a caller holding one still has to release it afterwards.
void setBound(kqNode* node, kqVolume* bound)
{
    if (node->_bound == bound)
        return;
    // Referenced before the old bound is released, so the release cannot destroy the new volume
    // even if the old one held the last reference to it.
    if (bound)
        bound->addRef();
    if (node->_bound)
        node->_bound->release();
    node->_bound = bound;
}

// Whether the node's class or one of its parents has that name (the classes of other
// libraries are told apart without their headers).
bool isOfClassNamed(const kqNode* node, const char* name)
{
    // Climbs from the node's own class through _parent to the root class; a null node starts with
    // a null class and so gives false.
    for (const kqMetaObject* m = node ? node->getMeta() : nullptr; m; m = m->_parent)
        if (std::strcmp(m->getName(), name) == 0)
            return true;
    return false;
}

// Palette handling shared by the create and calculate instances, which have the same palette
// members but no common base declaring them; hence the template over the instance class.
template <class Instance> struct Palettes
{
    // The selected blend matrices of a kqBlendMatrixSelect as the palette for its subtree,
    // or false (reported) when an index lies outside the enclosing palette.
    static bool select(Instance* instance, const kqBlendMatrixSelect* node, std::vector<Math::kqMatrix44f>& out)
    {
        // Entry i of the result is a copy of the enclosing palette's matrix number indices[i].
        // With an enclosing palette of 4 and indices {3, 1}, the subtree sees a palette of 2,
        // where 0 means the old 3 and 1 the old 1. A nested select is checked against that length
        // of 2, so its index 2 is refused. Without an index list the result is empty.
        const Core::kqIntList* indices = node->_blendMatrixIndices;
        const int32_t n = indices ? indices->getCount() : 0;
        out.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i)
        {
            const int32_t index = (*indices)[i];
            if (index < 0 || index >= instance->_blendMatrixPaletteLength)
            {
                kqReportHandler::reportError("bounds: blend index %d (entry %d) is outside the palette of %d "
                                             "matrices; the node is skipped",
                                             index, i, instance->_blendMatrixPaletteLength);
                return false;
            }
            out[size_t(i)] = instance->_blendMatrixPalette[index];
        }
        return true;
    }
    // Runs group with the selected palette in place of the enclosing one, then restores the
    // enclosing one. Without a palette there is nothing to select from and the node acts as a
    // plain group.
    template <class F> static KQ_TRAVERSAL_RETURN blendSelect(Instance* instance, kqNode*& node, F group)
    {
        if (!instance->_blendMatrixPalette)
            return group(instance, node);
        // Owns the matrices the instance points at during group, so the saved palette has to be
        // put back before this function returns; otherwise the instance would keep a pointer into
        // freed memory.
        std::vector<Math::kqMatrix44f> selected;
        if (!select(instance, static_cast<const kqBlendMatrixSelect*>(node), selected))
            return KQ_TRAVERSAL_CONTINUE;
        Math::kqMatrix44f* const savedPalette = instance->_blendMatrixPalette;
        const int32_t savedLength = instance->_blendMatrixPaletteLength;
        // An empty selection becomes a null palette, so selects further down take the plain group
        // path instead of failing an index check against length 0.
        instance->_blendMatrixPalette = selected.empty() ? nullptr : selected.data();
        instance->_blendMatrixPaletteLength = int32_t(selected.size());
        const KQ_TRAVERSAL_RETURN result = group(instance, node);
        instance->_blendMatrixPalette = savedPalette;
        instance->_blendMatrixPaletteLength = savedLength;
        return result;
    }
    // The bone matrix a kqModelViewMatrixBoneSelect names, or null (reported) outside an
    // actor or past its palette.
    static const Math::kqMatrix44f* bone(Instance* instance, const kqNode* node)
    {
        // The result points into the instance's palette and is not a copy, so it is usable only as
        // long as that palette stays alive.
        const int32_t index = static_cast<const kqModelViewMatrixBoneSelect*>(node)->_matrixIndex;
        if (!instance->_boneMatrixPalette)
        {
            kqReportHandler::reportError("bounds: a bone select outside an actor has no bone palette");
            return nullptr;
        }
        if (index < 0 || index >= instance->_boneMatrixPaletteLength)
        {
            kqReportHandler::reportError("bounds: bone index %d is outside the palette of %d matrices", index,
                                         instance->_boneMatrixPaletteLength);
            return nullptr;
        }
        return &instance->_boneMatrixPalette[index];
    }
};

// The functions below are registered for kqGroup and its subclasses only.
kqGroup* asGroup(kqNode* node)
{
    return static_cast<kqGroup*>(node);
}

// Every child dispatched in order (no child test); a prune or stop ends the loop.
template <class Each> KQ_TRAVERSAL_RETURN eachChild(kqTraversalInstance* instance, kqNode* node, Each each)
{
    // The unchecked cast in asGroup holds because the callers are functions for groups. A missing
    // list counts as no children.
    const auto* list = static_cast<const kqNodeList*>(asGroup(node)->_childList);
    // Stays CONTINUE when there is no child to visit; otherwise the caller gets the last visited
    // child's result, including the PRUNE or STOP that ended the loop.
    KQ_TRAVERSAL_RETURN result = KQ_TRAVERSAL_CONTINUE;
    for (int32_t i = 0; list && i < list->getCount(); ++i)
    {
        kqNode* child = (*list)[i];
        if (!child)
            continue;
        result = each(child);
        if (result == KQ_TRAVERSAL_PRUNE || result == KQ_TRAVERSAL_STOP)
            break;
    }
    (void)instance;
    return result;
}

// ---- registration of the node functions --------------------------------------------------

struct Entry
{
    // A function instead of a stored class pointer, so the class is looked up each time
    // registerEntries runs and not when the table is initialized, when it may not be known yet.
    kqMetaObject* (*nodeClass)();
    kqTraversalNodeFunction function;
};

template <class T> kqMetaObject* base()
{
    return T::getClassMetaBase();
}

// Registers the entries whose node class and traversal class are both known; run for every
// class that registers, so the order of registration does not matter.
void registerEntries(kqMetaObject* meta, kqMetaObject* traversal, const Entry* entries, size_t count)
{
    // A negative _id marks a class that is not registered yet. If a node class arrives before the
    // traversal, this returns and the entry is picked up later, when the traversal itself arrives.
    if (!meta || !traversal || traversal->_id < 0)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        // An entry is registered when the later of its two classes arrives. If kqGroup comes first
        // and the traversal second, the call with meta == traversal registers it; in the reverse
        // order, the call with meta == node does. Unrelated classes match neither test and change
        // nothing.
        kqMetaObject* node = entries[i].nodeClass();
        if (node && node->_id >= 0 && (meta == node || meta == traversal))
            kqTraversal::registerNodeFunction(node, entries[i].function, traversal);
    }
}

// The two select classes have entries of their own because their subtree needs a palette change or
// an extra matrix around the plain group work.
const Entry kCreateEntries[] = {
    {&base<kqGroup>, &BoundsFunctions::createGroup},
    {&base<kqGeometry>, &BoundsFunctions::createGeometry},
    {&base<kqTransform>, &BoundsFunctions::createTransform},
    {&base<kqBlendMatrixSelect>, &BoundsFunctions::createBlendSelect},
    {&base<kqModelViewMatrixBoneSelect>, &BoundsFunctions::createBoneSelect},
};
const Entry kCalcEntries[] = {
    {&base<kqGroup>, &BoundsFunctions::calcGroup},
    {&base<kqGeometry>, &BoundsFunctions::calcGeometry},
    {&base<kqTransform>, &BoundsFunctions::calcTransform},
    {&base<kqBlendMatrixSelect>, &BoundsFunctions::calcBlendSelect},
    {&base<kqModelViewMatrixBoneSelect>, &BoundsFunctions::calcBoneSelect},
};
// Two entries suffice: a group has to pass the visit on to its children, while other nodes only
// drop their own bound.
const Entry kRemoveEntries[] = {
    {&base<kqNode>, &BoundsFunctions::removeNode},
    {&base<kqGroup>, &BoundsFunctions::removeGroup},
};
// A transform gets the plain child walk in place of optimizeGroup, so its own visit leaves its
// bound alone. That bound may be moved by the node's matrix and then differs from the child's, so
// it is not redundant the way a plain single-child group's is.
const Entry kOptimizeEntries[] = {
    {&base<kqNode>, &kqTraversal::continueNode},
    {&base<kqGroup>, &BoundsFunctions::optimizeGroup},
    {&base<kqGeometry>, &kqTraversal::continueNode},
    {&base<kqTransform>, &kqTraversal::traverseGroupChildren},
};

// Called with a class that registers, which may be a node class, the traversal or something
// unrelated; registerEntries sorts that out. The three listeners after it differ only in traversal
// and table.
void createListener(kqMetaObject* meta)
{
    registerEntries(meta, kqTraversalCreateBounds::getClassMetaBase(), kCreateEntries, KQ_ARRAY_COUNT(kCreateEntries));
}
void calcListener(kqMetaObject* meta)
{
    registerEntries(meta, kqTraversalCalculateBounds::getClassMetaBase(), kCalcEntries, KQ_ARRAY_COUNT(kCalcEntries));
}
void removeListener(kqMetaObject* meta)
{
    registerEntries(meta, kqTraversalRemoveBounds::getClassMetaBase(), kRemoveEntries, KQ_ARRAY_COUNT(kRemoveEntries));
}
void optimizeListener(kqMetaObject* meta)
{
    registerEntries(meta, kqTraversalOptimizeBounds::getClassMetaBase(), kOptimizeEntries,
                    KQ_ARRAY_COUNT(kOptimizeEntries));
}

// Handed to the class macro of kqTraversalCreateBounds below; it adds the listener that fills in
// the create functions. The other three traversals do the same with theirs.
void createRegistered()
{
    Core::kqAddMetaObjectRegisterCallback(&createListener);
}
void calcRegistered()
{
    Core::kqAddMetaObjectRegisterCallback(&calcListener);
}
void removeRegistered()
{
    Core::kqAddMetaObjectRegisterCallback(&removeListener);
}
void optimizeRegistered()
{
    Core::kqAddMetaObjectRegisterCallback(&optimizeListener);
}

// One walk on the calling thread; its instance goes back to the pool at once, so walks
// applied again and again do not pile instances up.
void walkOnce(kqTraversal* traversal, kqNode* root)
{
    // Without a job module the walk stays on this thread and is complete when apply returns, which
    // the endFrame calls below and the callers' cleanup depend on. The module is put back
    // afterwards.
    void* const jobModule = traversal->_jobModule;
    traversal->_jobModule = nullptr;
    // The qualified name calls the base version directly. A virtual call would reach the override
    // that called walkOnce and recurse without end.
    traversal->kqTraversal::apply(root);
    traversal->_jobModule = jobModule;
    // A double-buffered traversal keeps a frame's instances one frame longer: two ends.
    traversal->endFrame();
    if (traversal->_doubleBuffered)
        traversal->endFrame();
}

} // namespace

// ---- classes ----------------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqTraversalCreateBoundsInstance)
KQ_FIELDS(kqTraversalCreateBoundsInstance)
{
    // The palettes are borrowed from whoever set them for a subtree, so the pointers mean nothing
    // beyond the walk and are marked as not persistent.
    KQ_FIELD(_boneMatrixPalette).persistent(false);
    KQ_FIELD(_blendMatrixPalette).persistent(false);
    KQ_FIELD(_blendMatrixPaletteLength);
}

void kqTraversalCreateBoundsInstance::reset()
{
    // Pointers and lengths are cleared together, so a reused instance starts as if outside any
    // actor. Nothing is freed, because the instance does not own the matrices.
    kqTraversalInstance::reset();
    _boneMatrixPalette = _blendMatrixPalette = nullptr;
    _blendMatrixPaletteLength = _boneMatrixPaletteLength = 0;
}

KQ_IMPLEMENT_CLASS(kqTraversalCalculateBoundsInstance)
KQ_FIELDS(kqTraversalCalculateBoundsInstance)
{
    KQ_FIELD(_boneMatrixPalette).persistent(false);
    KQ_FIELD(_blendMatrixPalette).persistent(false);
    KQ_FIELD(_blendMatrixPaletteLength);
}

void kqTraversalCalculateBoundsInstance::reset()
{
    kqTraversalInstance::reset();
    _boneMatrixPalette = _blendMatrixPalette = nullptr;
    _blendMatrixPaletteLength = _boneMatrixPaletteLength = 0;
}

KQ_IMPLEMENT_CLASS_FULL(kqTraversalCreateBounds, "kqTraversalCreateBounds",
                        &Core::kqRawConstruct<kqTraversalCreateBounds>, &createRegistered,
                        &kqTraversalMetaObject::getClassMetaSafe, (void)0)
KQ_FIELDS(kqTraversalCreateBounds)
{
    r.ensure(&kqMetaObject::getClassMetaSafe);
    r.ensure(&kqTraversalCreateBoundsInstance::getClassMetaSafe);
    KQ_FIELD(_boundingVolumeScale).setDefault(Math::kqVec3f{1, 1, 1});
    KQ_FIELD(_boundingVolumeType);
    KQ_FIELD(_transformBounds).setDefault(true);
}

void kqTraversalCreateBounds::userInstantiate(bool fromFile)
{
    kqTraversal::userInstantiate(fromFile);
    // Sets the box class as the default here, as the field declaration gives none. Another
    // concrete kqVolume class may be set before apply.
    _boundingVolumeType = Math::kqAABox::getClassMetaSafe();
}

kqMetaObject* kqTraversalCreateBounds::getInstanceMeta()
{
    return kqTraversalCreateBoundsInstance::getClassMetaSafe();
}

void kqTraversalCreateBounds::apply(kqNode* root)
{
    walkOnce(this, root);
}

KQ_IMPLEMENT_CLASS_FULL(kqTraversalCalculateBounds, "kqTraversalCalculateBounds",
                        &Core::kqRawConstruct<kqTraversalCalculateBounds>, &calcRegistered,
                        &kqTraversalMetaObject::getClassMetaSafe, (void)0)
KQ_FIELDS(kqTraversalCalculateBounds)
{
    r.ensure(&kqMetaObject::getClassMetaSafe);
    r.ensure(&kqVolume::getClassMetaSafe);
    r.ensure(&Math::kqVolumeList::getClassMetaSafe);
    r.ensure(&kqTraversalCalculateBoundsInstance::getClassMetaSafe);
    KQ_FIELD(_boundingVolumeScale).setDefault(Math::kqVec3f{1, 1, 1});
    KQ_FIELD(_boundingVolumeType);
    KQ_FIELD(_resultBound);
    KQ_FIELD(_boundList).construct(true).reconstruct(true);
}

void kqTraversalCalculateBounds::userInstantiate(bool fromFile)
{
    kqTraversal::userInstantiate(fromFile);
    // Only a starting value: apply replaces it with the class of _resultBound.
    _boundingVolumeType = Math::kqAABox::getClassMetaSafe();
}

void kqTraversalCalculateBounds::userRelease()
{
    // Drops the list's references to volumes before the base class releases the traversal.
    if (_boundList)
        _boundList->clear();
    kqTraversal::userRelease();
}

kqMetaObject* kqTraversalCalculateBounds::getInstanceMeta()
{
    return kqTraversalCalculateBoundsInstance::getClassMetaSafe();
}

void kqTraversalCalculateBounds::apply(kqNode* root)
{
    if (!_resultBound || !_boundList)
    {
        kqReportHandler::reportError("bounds: a calculation without a result volume walks nothing");
        return;
    }
    // Scratch volumes get the result's class, so assign between stack entries is an exact field
    // copy and no conversion loosens the bound on the way up.
    _boundingVolumeType = _resultBound->getMeta();
    _resultBound->empty();
    // The stack has to start with the result volume alone: entry 0 is the root's accumulator, and
    // popVolume relies on it being there.
    _boundList->clear();
    if (_boundList->append(_resultBound) != Core::kSuccess)
    {
        kqReportHandler::reportError("bounds: no memory for the calculation's volume list");
        return;
    }
    walkOnce(this, root);
    // Lets go of the list's reference to the caller's volume, and makes accumulator() return null
    // again outside a walk.
    _boundList->clear();
}

kqVolume* kqTraversalCalculateBounds::accumulator() const
{
    const int32_t n = _boundList ? _boundList->getCount() : 0;
    return n > 0 ? (*_boundList)[n - 1] : nullptr;
}

kqVolume* kqTraversalCalculateBounds::pushVolume()
{
    // The volume starts with one reference and the list adds a second; the release below leaves
    // the list as sole owner. If the append failed, that same release destroys the volume, so it
    // must not be touched afterwards.
    kqVolume* v = newVolume(_boundingVolumeType, nullptr);
    if (!v)
        return nullptr;
    const bool kept = _boundList && _boundList->append(v) == Core::kSuccess;
    v->release(); // the list's reference keeps it
    if (!kept)
    {
        kqReportHandler::reportError("bounds: no memory for the calculation's volume list");
        return nullptr;
    }
    return v;
}

void kqTraversalCalculateBounds::popVolume()
{
    const int32_t n = _boundList ? _boundList->getCount() : 0;
    // Entry 0, the caller's result, is never popped. Each successful pushVolume needs one
    // popVolume, also when the walk stops, or the parent would go on working into its child's
    // scratch volume.
    if (n > 1)
        _boundList->remove(n - 1);
}

KQ_IMPLEMENT_CLASS_FULL(kqTraversalRemoveBounds, "kqTraversalRemoveBounds",
                        &Core::kqRawConstruct<kqTraversalRemoveBounds>, &removeRegistered,
                        &kqTraversalMetaObject::getClassMetaSafe, (void)0)
KQ_NO_FIELDS(kqTraversalRemoveBounds)

void kqTraversalRemoveBounds::apply(kqNode* root)
{
    walkOnce(this, root);
}

KQ_IMPLEMENT_CLASS_FULL(kqTraversalOptimizeBounds, "kqTraversalOptimizeBounds",
                        &Core::kqRawConstruct<kqTraversalOptimizeBounds>, &optimizeRegistered,
                        &kqTraversalMetaObject::getClassMetaSafe, (void)0)
KQ_NO_FIELDS(kqTraversalOptimizeBounds)

void kqTraversalOptimizeBounds::apply(kqNode* root)
{
    walkOnce(this, root);
}

// ---- volume helpers ---------------------------------------------------------------------

void kqExtendVolumeByGeometryAttr(kqVolume* volume, Attrs::kqGeometryAttr* attr, const Math::kqVec3f& scale)
{
    // An attribute with neither a vertex array nor a vertex buffer has nothing to lock and leaves
    // the volume as it is.
    if (!volume || !attr || (!attr->_vertexArray && !attr->_vertexBuffer))
        return;
    Gfx::kqVertexLock lock;
    if (attr->lockVertices(lock, Gfx::kqVertexLock::kRead) != Core::kSuccess || !lock._data)
        return;
    // The lock's count bounds the walk whatever the layout's iterators say.
    kqExtendVolumeByIterator(volume, lock.begin(Gfx::KQ_VERTEX_USAGE_POSITION, 0),
                             lock.end(Gfx::KQ_VERTEX_USAGE_POSITION, 0), lock._vertexCount, scale);
    attr->unlockVertices(lock);
}

void kqExtendVolumeByIterator(kqVolume* volume, Gfx::kqVertexIterator it, const Gfx::kqVertexIterator& end,
                              uint32_t maxCount, const Math::kqVec3f& scale)
{
    // The iterator is taken by value, so the caller's copy does not advance. One without an unpack
    // function cannot deliver positions and adds no points.
    if (!volume || !it._unpack)
        return;
    // Both limits are needed: end stops the walk normally, and maxCount stops it if the iterator
    // never compares equal to end.
    for (uint32_t n = 0; it != end && n < maxCount; it.next(), ++n)
    {
        Math::kqVec4f p;
        it.read(p);
        // A position (1, 2, 3) with scale (2, 1, 1) is added as (2, 2, 3); the fourth component
        // read is ignored.
        volume->extendByVec({p.x * scale.x, p.y * scale.y, p.z * scale.z});
    }
}

void kqExtendVolumeByEdgeGeometryAttr(kqVolume*, Attrs::kqEdgeGeometryAttr*, const Math::kqVec3f&)
{
    // Edge geometry holds no data on this platform (its attribute draws nothing): no points.
}

void kqExtendVolumeByNodeGeometry(kqVolume* volume, kqNode* node, const Math::kqVec3f& scale)
{
    // The type test has to precede the cast, since _attributes is read through kqAttrSet.
    if (!volume || !node || !node->getMeta()->isOfType(kqAttrSet::getClassMetaSafe()))
        return;
    const Attrs::kqAttrList* list = static_cast<kqAttrSet*>(node)->_attributes;
    kqMetaObject* geometry = Attrs::kqGeometryAttr::getClassMetaSafe();
    kqMetaObject* edge = Attrs::kqEdgeGeometryAttr::getClassMetaSafe();
    for (int32_t i = 0; list && i < list->getCount(); ++i)
    {
        Attrs::kqAttr* a = (*list)[i];
        if (!a)
            continue;
        if (a->getMeta()->isOfType(geometry))
            kqExtendVolumeByGeometryAttr(volume, static_cast<Attrs::kqGeometryAttr*>(a), scale);
        else if (a->getMeta() == edge)
            kqExtendVolumeByEdgeGeometryAttr(volume, static_cast<Attrs::kqEdgeGeometryAttr*>(a), scale);
    }
}

kqVolume* kqGetOrCreateBound(kqTraversal* traversal, kqNode* node)
{
    // Stays null for a traversal of neither class; newVolume then reports it and the caller gets
    // null.
    kqMetaObject* type = nullptr;
    if (traversal && traversal->getMeta()->isOfType(kqTraversalCreateBounds::getClassMetaSafe()))
        type = static_cast<kqTraversalCreateBounds*>(traversal)->_boundingVolumeType;
    else if (traversal && traversal->getMeta()->isOfType(kqTraversalCalculateBounds::getClassMetaSafe()))
        type = static_cast<kqTraversalCalculateBounds*>(traversal)->_boundingVolumeType;
    if (!node)
        return nullptr;
    // A reused bound comes back with its contents, while a new one is empty. Callers tell the two
    // apart by comparing the result with node->_bound, because only a new volume carries a
    // reference they must release. A stored bound of another class is left in place until the
    // caller stores the replacement.
    if (node->_bound && node->_bound->getMeta() == type)
        return node->_bound;
    return newVolume(type, node->getMemoryPool());
}

bool kqTransformBound(kqVolume* volume, kqTransform* node)
{
    // True also means there was nothing to do; false can only come from the transform input's
    // sequence.
    if (!volume || !node || node->_target != MODEL_VIEW_MATRIX)
        return true;
    if (node->_transformInput)
        return kqExtendVolumeBySequence(volume, node->_transformInput);
    volume->transform(node->_m);
    return true;
}

// ---- node functions ---------------------------------------------------------------------

namespace BoundsFunctions
{

// Children go first so their bounds are up to date when they are united here. After a STOP the
// group's bound is left untouched, as the children may be only partly done.
KQ_TRAVERSAL_RETURN createGroup(kqTraversalInstance* instance, kqNode*& node)
{
    const KQ_TRAVERSAL_RETURN result = instance->traverseChildren(asGroup(node)->_childList);
    if (result == KQ_TRAVERSAL_STOP)
        return result;
    kqVolume* b = kqGetOrCreateBound(instance->_traversal, node);
    if (!b)
        return result;
    // Has to be determined before setBound, after which b and node->_bound can be the same pointer
    // for a new volume too.
    const bool fresh = b != node->_bound; // a new volume: its first reference is ours
    bool any = false;
    const auto* list = static_cast<const kqNodeList*>(asGroup(node)->_childList);
    for (int32_t i = 0; list && i < list->getCount(); ++i)
    {
        const kqNode* child = (*list)[i];
        if (child && child->_bound)
        {
            b->extendByVolume(*child->_bound);
            any = true;
        }
    }
    // A group whose children have no bound stores null instead of an empty volume, so a parent
    // simply skips it. For a new volume the counts run 1, then 2 once stored, then 1 after the
    // release; if it was not stored, the release destroys it.
    setBound(node, any && !b->isEmpty() ? b : nullptr);
    if (fresh)
        b->release();
    return result;
}

// Grows the bound by the node's scaled vertices. Geometry that yields no points ends with a null
// bound, which createGroup passes over.
KQ_TRAVERSAL_RETURN createGeometry(kqTraversalInstance* instance, kqNode*& node)
{
    kqVolume* b = kqGetOrCreateBound(instance->_traversal, node);
    if (!b)
        return KQ_TRAVERSAL_CONTINUE;
    const bool fresh = b != node->_bound;
    kqExtendVolumeByNodeGeometry(b, node, createOf(instance)->_boundingVolumeScale);
    setBound(node, b->isEmpty() ? nullptr : b);
    if (fresh)
        b->release();
    return KQ_TRAVERSAL_CONTINUE;
}

// createGroup first gives the bound in the children's space; the matrix then moves it in place
// into the space of the parent, which unites it as it is. A child box with x from 0 to 1 under a
// translation by 5 is stored as 5 to 6. With _transformBounds off, the bound stays in the
// children's space.
KQ_TRAVERSAL_RETURN createTransform(kqTraversalInstance* instance, kqNode*& node)
{
    const KQ_TRAVERSAL_RETURN result = createGroup(instance, node);
    if (result == KQ_TRAVERSAL_STOP || !createOf(instance)->_transformBounds || !node->_bound)
        return result;
    auto* t = static_cast<kqTransform*>(node);
    if (t->_target != MODEL_VIEW_MATRIX)
        return result;
    kqVolume* b = node->_bound;
    const bool ok = kqTransformBound(b, t);
    // A sequence that gives no bound, or an empty outcome, removes the stored volume, so no
    // half-moved bound stays on the node.
    if (!ok || b->isEmpty())
        setBound(node, nullptr);
    return result;
}

KQ_TRAVERSAL_RETURN createBlendSelect(kqTraversalInstance* instance, kqNode*& node)
{
    return Palettes<kqTraversalCreateBoundsInstance>::blendSelect(
        static_cast<kqTraversalCreateBoundsInstance*>(instance), node,
        [](kqTraversalCreateBoundsInstance* i, kqNode*& n) { return createGroup(i, n); });
}

KQ_TRAVERSAL_RETURN createBoneSelect(kqTraversalInstance* base, kqNode*& node)
{
    auto* instance = static_cast<kqTraversalCreateBoundsInstance*>(base);
    // The matrix is looked up before the children are visited, so a bad index leaves the whole
    // subtree unvisited.
    const Math::kqMatrix44f* bone = Palettes<kqTraversalCreateBoundsInstance>::bone(instance, node);
    if (!bone)
        return KQ_TRAVERSAL_CONTINUE; // skipped: its bound stays as it was
    const KQ_TRAVERSAL_RETURN result = createGroup(instance, node);
    if (result != KQ_TRAVERSAL_STOP && node->_bound)
        node->_bound->transform(*bone);
    return result;
}

// The start of a calculation's node: without an accumulator the calculation stops, and a node
// with a bound of its own answers with it. Null when the node is done (result says how), else
// the accumulator to work into.
kqVolume* startCalc(kqTraversalInstance* instance, kqNode* node, KQ_TRAVERSAL_RETURN& result)
{
    // Because a stored bound answers for the whole subtree, a change below it shows in a
    // calculation only after that bound has been removed or renewed.
    kqVolume* a = calcOf(instance)->accumulator();
    result = a ? KQ_TRAVERSAL_CONTINUE : KQ_TRAVERSAL_STOP;
    if (a && node->_bound)
    {
        assign(a, node->_bound);
        return nullptr;
    }
    return a;
}

// Gives every child the same scratch volume c on top of the stack and adds it to a after the
// visit. For a group holding one geometry, the stack is [a, c] while the geometry writes into c;
// then a grows by c and c is popped. The pointer a stays usable because the list still holds its
// volume.
KQ_TRAVERSAL_RETURN calcGroup(kqTraversalInstance* instance, kqNode*& node)
{
    KQ_TRAVERSAL_RETURN early;
    kqVolume* a = startCalc(instance, node, early);
    if (!a)
        return early;
    kqTraversalCalculateBounds* t = calcOf(instance);
    kqVolume* c = t->pushVolume();
    if (!c)
        return KQ_TRAVERSAL_STOP;
    const KQ_TRAVERSAL_RETURN result = eachChild(instance, node, [&](kqNode* child) {
        // Emptied before each child, since a child works into whatever c holds and the previous
        // sibling's extent must not leak into a matrix applied further down.
        c->empty();
        const KQ_TRAVERSAL_RETURN r = instance->dispatch(child);
        // A child that prunes or stops contributes nothing, and eachChild then ends the loop.
        if (r != KQ_TRAVERSAL_PRUNE && r != KQ_TRAVERSAL_STOP)
            a->extendByVolume(*c);
        return r;
    });
    t->popVolume();
    return result;
}

KQ_TRAVERSAL_RETURN calcGeometry(kqTraversalInstance* instance, kqNode*& node)
{
    kqTraversalCalculateBounds* t = calcOf(instance);
    kqVolume* a = t->accumulator();
    if (!a)
        return KQ_TRAVERSAL_STOP;
    // A stored bound is taken as it stands, without the scale; only vertices read here are
    // multiplied by _boundingVolumeScale.
    if (node->_bound)
        assign(a, node->_bound);
    else
        kqExtendVolumeByNodeGeometry(a, node, t->_boundingVolumeScale);
    return KQ_TRAVERSAL_CONTINUE;
}

KQ_TRAVERSAL_RETURN calcTransform(kqTraversalInstance* instance, kqNode*& node)
{
    KQ_TRAVERSAL_RETURN early;
    kqVolume* a = startCalc(instance, node, early);
    if (!a)
        return early;
    kqTraversalCalculateBounds* t = calcOf(instance);
    // With b on top of the stack, the calcGroup call below finds it as its accumulator and gathers
    // the children there, in their own space. Only the moved result reaches a. The bound check
    // inside calcGroup cannot trigger, since startCalc has already handled a node with a bound.
    kqVolume* b = t->pushVolume();
    if (!b)
        return KQ_TRAVERSAL_STOP;
    const KQ_TRAVERSAL_RETURN result = calcGroup(instance, node);
    if (result != KQ_TRAVERSAL_STOP)
    {
        auto* tr = static_cast<kqTransform*>(node);
        // Targets other than the model view matrix do not move geometry, so the children's bound
        // passes through unchanged.
        if (tr->_target != MODEL_VIEW_MATRIX)
            a->extendByVolume(*b);
        else if (tr->_transformInput)
        {
            if (kqExtendVolumeBySequence(b, tr->_transformInput))
                assign(a, b);
            else
                a->empty();
        }
        else
        {
            b->transform(tr->_m);
            assign(a, b);
        }
    }
    // Reached after a STOP as well, so the stack is balanced for the caller.
    t->popVolume();
    return result;
}

KQ_TRAVERSAL_RETURN calcBlendSelect(kqTraversalInstance* instance, kqNode*& node)
{
    return Palettes<kqTraversalCalculateBoundsInstance>::blendSelect(
        static_cast<kqTraversalCalculateBoundsInstance*>(instance), node,
        [](kqTraversalCalculateBoundsInstance* i, kqNode*& n) { return calcGroup(i, n); });
}

KQ_TRAVERSAL_RETURN calcBoneSelect(kqTraversalInstance* base, kqNode*& node)
{
    auto* instance = static_cast<kqTraversalCalculateBoundsInstance*>(base);
    KQ_TRAVERSAL_RETURN early;
    // The stored bound is tried before the bone lookup, so a node that has one needs no bone
    // palette here.
    kqVolume* a = startCalc(instance, node, early);
    if (!a)
        return early;
    const Math::kqMatrix44f* bone = Palettes<kqTraversalCalculateBoundsInstance>::bone(instance, node);
    if (!bone)
        return KQ_TRAVERSAL_STOP; // no palette entry to move the bound by: the calculation ends
    const KQ_TRAVERSAL_RETURN result = calcGroup(instance, node);
    // Moving a in place works because a holds only this node's extent: the parent group emptied it
    // before the visit, or apply did for the root.
    if (result != KQ_TRAVERSAL_STOP)
        a->transform(*bone);
    return result;
}

KQ_TRAVERSAL_RETURN removeNode(kqTraversalInstance*, kqNode*& node)
{
    setBound(node, nullptr);
    return KQ_TRAVERSAL_CONTINUE;
}

// Clears the children first and the group last; after a STOP the group keeps its bound.
KQ_TRAVERSAL_RETURN removeGroup(kqTraversalInstance* instance, kqNode*& node)
{
    const KQ_TRAVERSAL_RETURN result = instance->traverseChildren(asGroup(node)->_childList);
    if (result != KQ_TRAVERSAL_STOP)
        setBound(node, nullptr);
    return result;
}

// Thins out bounds that repeat each other, working bottom-up so the children are settled first.
// Only groups with exactly one parent and at most one child are touched: with several children the
// group's bound unites them and adds information.
KQ_TRAVERSAL_RETURN optimizeGroup(kqTraversalInstance* instance, kqNode*& node)
{
    const KQ_TRAVERSAL_RETURN result = instance->traverseChildren(asGroup(node)->_childList);
    const int32_t children = asGroup(node)->getChildCount();
    if (node->getParentCount() != 1 || children > 1)
        return result;
    const bool material = isOfClassNamed(node, "kqFxMaterialNode") || isOfClassNamed(node, "kqTechniqueInstance");
    if (!material)
    {
        // A plain group with one child has the same extent as that child, so its own bound is
        // dropped.
        setBound(node, nullptr);
        return result;
    }
    if (children != 1)
        return result;
    kqNode* child = asGroup(node)->getChild(0);
    if (!child)
        return result;
    // For a material node it is the pair that shares one volume: the node takes the geometry's
    // bound, or hands its own down when the geometry has none. Both then reference the same
    // object, so growing or transforming it in place through one node changes it for the other.
    if (child->getMeta()->isOfType(kqGeometry::getClassMetaSafe()))
    {
        if (child->_bound)
            setBound(node, child->_bound);
        else
            setBound(child, node->_bound);
    }
    else
        setBound(child, nullptr);
    return result;
}

} // namespace BoundsFunctions

} // namespace Vyx::Sg
