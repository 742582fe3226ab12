/*
 * Walks a scene graph and tests its nodes against a probe made of a volume and rays, calling a hit
 * function for what it meets. The functions registered for groups, geometry and transforms put the
 * node on the path and call testNode; groups and transforms then go on to their children unless
 * the test stops them. Matrix stack, path, scratch volumes and scratch ray belong to the traversal
 * object, so it can serve one walk at a time. Pushes and pops have to pair up, and endFrame()
 * brings both stacks back to their starting state.
 */
#include "engine/sg/intersect/kqIntersectTraversal.h"

#include <cmath>
#include <vector>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/sg/bounds/kqBoundsTraversals.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformFunctions.h"
#include "engine/utils/values/kqMatrixStack.h"

namespace Vyx::Sg
{

using Core::kqMetaObject;
using Math::kqMatrix44f;
using Math::kqRay;
using Math::kqVec3f;
using Math::kqVolume;

namespace
{

kqIntersectTraversal* intersectOf(kqTraversalInstance* instance)
{
    return static_cast<kqIntersectTraversal*>(instance->_traversal);
}

// Row-vector product with the translation in m[12] to m[14]. There is no division by w, so m has
// to be affine. A pure translation by (5, 0, 0) takes (1, 2, 3) to (6, 2, 3).
kqVec3f point(const kqMatrix44f& m, const kqVec3f& p)
{
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

void pushNode(kqIntersectTraversal* t, kqNode* node)
{
    if (t->_nodeStack)
        t->_nodeStack->append(node);
}

void popNode(kqIntersectTraversal* t)
{
    if (t->_nodeStack && t->_nodeStack->getCount() > 0)
        t->_nodeStack->remove(t->_nodeStack->getCount() - 1);
}

// The runs of a lock (one run of total without a count array).
std::vector<uint32_t> runsOf(const uint32_t* counts, uint32_t count, uint32_t total)
{
    if (!counts || count == 0)
        return {total};
    // A copy, because the runs are still used after the lock that owns the counts is given back.
    return std::vector<uint32_t>(counts, counts + count);
}

// ---- registration ------------------------------------------------------------------------

void registerOne(kqMetaObject* meta, kqMetaObject* traversal, kqMetaObject* node, kqTraversalNodeFunction f)
{
    // Binds when either side of the pair is the class just announced. A node class registered
    // before the traversal is bound when the traversal arrives, a later one on its own arrival, so
    // the order of registration does not matter.
    if (node && node->_id >= 0 && (meta == node || meta == traversal))
        kqTraversal::registerNodeFunction(node, f, traversal);
}

void intersectListener(kqMetaObject* meta)
{
    kqMetaObject* traversal = kqIntersectTraversal::getClassMetaBase();
    if (!meta || !traversal || traversal->_id < 0)
        return;
    registerOne(meta, traversal, kqNode::getClassMetaBase(), &kqTraversal::continueNode);
    registerOne(meta, traversal, kqGroup::getClassMetaBase(), &IntersectFunctions::group);
    registerOne(meta, traversal, kqGeometry::getClassMetaBase(), &IntersectFunctions::geometry);
    registerOne(meta, traversal, kqTransform::getClassMetaBase(), &IntersectFunctions::transform);
}

void intersectRegistered()
{
    Core::kqAddMetaObjectRegisterCallback(&intersectListener);
}

// Only the registered functions and their inheritance: no built-in ones.
void offerNothing(kqTraversalInstance*) {}

} // namespace

// ---- kqProbe ------------------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqProbe)
KQ_FIELDS(kqProbe)
{
    r.ensure(&kqVolume::getClassMetaSafe);
    r.ensure(&Math::kqRayList::getClassMetaSafe);
    r.ensure(&Core::kqIntList::getClassMetaSafe);
    KQ_FIELD(_volume);
    KQ_FIELD(_rays).construct(true).reconstruct(true);
    KQ_FIELD(_intersectFaceType).construct(true).reconstruct(true);
}

int32_t kqProbe::getRayCount() const
{
    return _rays ? _rays->getCount() : 0;
}

// Makes both lists long enough for index, then fills in that one entry. Index 2 on an empty probe
// appends three rays and three face types of 0 and sets the third. If an append fails the result
// is false, and what was appended before stays.
bool kqProbe::setRay(int32_t index, const kqVec3f& position, const kqVec3f& direction, float length, int32_t faceType)
{
    if (index < 0 || !_rays || !_intersectFaceType)
        return false;
    while (_rays->getCount() <= index)
    {
        kqRay* ray = kqRay::instantiateFromPool(getMemoryPool());
        const bool kept = ray && _rays->append(ray) == Core::kSuccess;
        // The list keeps its own reference, so the one from the pool is given back whether or not
        // the append worked.
        if (ray)
            ray->release();
        if (!kept)
            return false;
    }
    while (_intersectFaceType->getCount() <= index)
        if (_intersectFaceType->append(0) != Core::kSuccess)
            return false;
    kqRay* ray = (*_rays)[index];
    ray->_pos = position;
    ray->_dir = direction;
    ray->_len = length;
    (*_intersectFaceType)[index] = faceType;
    return true;
}

bool kqProbe::addRay(const kqVec3f& position, const kqVec3f& direction, float length, int32_t faceType)
{
    return setRay(getRayCount(), position, direction, length, faceType);
}

// ---- kqIntersectTraversal -----------------------------------------------------------------

KQ_IMPLEMENT_CLASS_FULL(kqIntersectTraversal, "kqIntersectTraversal", &Core::kqRawConstruct<kqIntersectTraversal>,
                        &intersectRegistered, &kqTraversalMetaObject::getClassMetaSafe, (void)0)
KQ_FIELDS(kqIntersectTraversal)
{
    r.ensure(&Utils::kqMatrixStack::getClassMetaSafe);
    r.ensure(&kqNodeList::getClassMetaSafe);
    r.ensure(&kqProbe::getClassMetaSafe);
    r.ensure(&Math::kqVolumeList::getClassMetaSafe);
    r.ensure(&kqRay::getClassMetaSafe);
    KQ_FIELD(_matStack).construct(true).reconstruct(true);
    KQ_FIELD(_nodeStack).construct(true).reconstruct(true);
    KQ_FIELD(_probe).construct(true).reconstruct(true);
    // RAYS_VOLUME is off by default, so rays go to the triangles without first being tried on the
    // geometry's bound.
    KQ_FIELD(_mode).setDefault(int32_t(VOLUME_VOLUME | RAYS_POLYGON));
    KQ_FIELD(_hitProc).persistent(false);
    KQ_FIELD(_volumes).persistent(false);
    KQ_FIELD(_ray).construct(true).reconstruct(true).persistent(false);
}

void kqIntersectTraversal::userInstantiate(bool fromFile)
{
    kqTraversal::userInstantiate(fromFile);
    if (!_volumes)
        kqVolume::createOneOfEach(getMemoryPool(), _volumes);
    // The bottom entry is an identity that stays through the walk; testNode takes a count above 1
    // to mean that a transform lies above the node.
    if (_matStack && _matStack->getCount() == 0)
        _matStack->push(Math::kqMatrix44fIdentity);
}

void kqIntersectTraversal::userReset(bool deep)
{
    Core::kqObject::userReset(deep);
    if (_volumes)
        _volumes->release();
    _volumes = nullptr;
    kqVolume::createOneOfEach(getMemoryPool(), _volumes);
    endFrame();
}

void kqIntersectTraversal::apply(kqNode* root)
{
    if (!_registrationFunction)
        _registrationFunction = &offerNothing;
    // Walks on the calling thread: the hit function runs with the graph's owner.
    void* const jobModule = _jobModule;
    _jobModule = nullptr;
    kqTraversal::apply(root);
    _jobModule = jobModule;
}

void kqIntersectTraversal::endFrame()
{
    kqTraversal::endFrame();
    if (_matStack)
    {
        _matStack->setCount(0);
        _matStack->push(Math::kqMatrix44fIdentity);
    }
    if (_nodeStack)
        _nodeStack->clear();
}

// Tests one node in up to three steps, each switched by a bit of _mode: probe volume against
// bound, rays against bound, rays against triangles. The caller must have put the node on the
// path, and the matrix stack must hold the transforms above the node but not its own. A non-zero
// answer from the hit function is returned at once and leaves the rest untested.
KQ_TRAVERSAL_RETURN kqIntersectTraversal::testNode(kqIntersectTraversal* t, kqTraversalInstance* instance, kqNode* node)
{
    const kqVolume* bound = node ? node->_bound : nullptr;
    if (!bound || !t->_probe)
        return KQ_TRAVERSAL_CONTINUE;
    const bool nested = t->_matStack && t->_matStack->getCount() > 1;
    const kqMatrix44f& top = t->_matStack && t->_matStack->getCount() > 0 ? t->_matStack->top()
                                                                         : Math::kqMatrix44fIdentity;
    const kqVolume* tested = bound;
    // The bound is in the space of the node's parent, the probe in that of the root. The bound is
    // copied into a scratch volume of its own class and transformed there, so the node's own bound
    // is not changed.
    if (nested && t->_volumes)
    {
        for (int32_t i = 0; i < t->_volumes->getCount(); ++i)
        {
            kqVolume* scratch = (*t->_volumes)[i];
            if (scratch && scratch->getMeta() == bound->getMeta())
            {
                Core::kqObject::copyFields(scratch, bound);
                scratch->transform(top);
                tested = scratch;
                break;
            }
        }
    }
    // The hit points at the live path and the current matrix, so a hit function has to copy what
    // it wants to keep.
    kqIntersectHit hit{};
    hit._probe = t->_probe;
    hit._path = t->_nodeStack;
    hit._matrix = &top;
    if ((t->_mode & VOLUME_VOLUME) && t->_probe->_volume)
    {
        // A miss also drops what is beneath the node, so a parent's bound has to enclose its
        // children.
        if (!t->_probe->_volume->intersects(*tested))
            return KQ_TRAVERSAL_PRUNE;
        hit._kind = 1;
        if (t->_hitProc)
            if (const KQ_TRAVERSAL_RETURN r = t->_hitProc(instance, node, &hit))
                return r;
    }
    const bool isGeometry = node->getMeta()->isOfType(kqGeometry::getClassMetaSafe());
    const Math::kqRayList* rays = t->_probe->_rays;
    const int32_t rayCount = rays ? rays->getCount() : 0;
    if ((t->_mode & RAYS_VOLUME) && isGeometry)
    {
        // One ray through the bound is enough to go on. With none, or with no rays at all, the
        // geometry is pruned and the triangle step is not reached.
        bool any = false;
        for (int32_t i = 0; i < rayCount; ++i)
        {
            const kqRay* ray = (*rays)[i];
            if (!ray || !tested->intersectsRay(*ray))
                continue;
            any = true;
            hit._kind = 2;
            hit._ray = ray;
            if (t->_hitProc)
                if (const KQ_TRAVERSAL_RETURN r = t->_hitProc(instance, node, &hit))
                    return r;
        }
        if (!any)
            return KQ_TRAVERSAL_PRUNE;
    }
    if ((t->_mode & RAYS_POLYGON) && isGeometry && t->_ray)
    {
        kqMatrix44f inverse = Math::kqMatrix44fIdentity;
        if (nested && inverse.invert(top) != Core::kSuccess)
            return KQ_TRAVERSAL_CONTINUE; // a singular placement: no space to bring the rays into
        const Attrs::kqAttrList* attrs = static_cast<kqGeometry*>(node)->_attributes;
        const Core::kqIntList* faces = t->_probe->_intersectFaceType;
        for (int32_t i = 0; i < rayCount; ++i)
        {
            const kqRay* ray = (*rays)[i];
            if (!ray)
                continue;
            const int32_t faceType = faces && i < faces->getCount() ? (*faces)[i] : 0;
            for (int32_t a = 0; attrs && a < attrs->getCount(); ++a)
            {
                Attrs::kqAttr* attr = (*attrs)[a];
                if (!attr || !attr->getMeta()->isOfType(Attrs::kqGeometryAttr::getClassMetaSafe()))
                    continue;
                const kqRay* local = ray;
                // The ray is brought into the node's space instead of moving each triangle out of
                // it. _ray is scratch, overwritten for the next attribute, and the probe's own ray
                // is left alone.
                if (nested)
                {
                    t->_ray->_pos = ray->_pos;
                    t->_ray->_dir = ray->_dir;
                    t->_ray->_len = ray->_len;
                    t->_ray->transform(inverse);
                    local = t->_ray;
                }
                // The visitor is a plain function pointer, so its state goes through context. Hits
                // are gathered first and reported after the search, which lets a non-zero answer
                // return straight out of testNode.
                struct Search
                {
                    const kqRay* local;
                    int32_t faceType;
                    std::vector<kqIntersectHit> hits;
                } search{local, faceType, {}};
                forEachTriangle(
                    static_cast<Attrs::kqGeometryAttr*>(attr), faceType,
                    [](void* context, const kqVec3f& p0, const kqVec3f& p1, const kqVec3f& p2) {
                        auto* s = static_cast<Search*>(context);
                        kqVec3f at, normal;
                        if (s->local->intersectTriangle(p0, p1, p2, at, normal, s->faceType) >= 0.0f)
                        {
                            kqIntersectHit h{};
                            h._nodePoint = at;
                            h._normal = normal;
                            s->hits.push_back(h);
                        }
                    },
                    &search);
                // Hits are reported by ray, then attribute, then triangle order, not by distance;
                // a hit function that wants the nearest has to compare _distance.
                for (kqIntersectHit& h : search.hits)
                {
                    h._kind = 4;
                    h._probe = t->_probe;
                    h._path = t->_nodeStack;
                    h._matrix = &top;
                    h._ray = ray;
                    h._probePoint = nested ? point(top, h._nodePoint) : h._nodePoint;
                    const float dx = h._probePoint.x - ray->_pos.x, dy = h._probePoint.y - ray->_pos.y,
                                dz = h._probePoint.z - ray->_pos.z;
                    // Measured in the probe's space, since a scale in the matrix changes lengths.
                    // Under a scale of 2, with the ray starting at the origin, the node point (0,
                    // 0, 3) becomes (0, 0, 6) and the distance is 6. _nodePoint and _normal stay
                    // in the node's space.
                    h._distance = std::sqrt(dx * dx + dy * dy + dz * dz);
                    h._attrIndex = a;
                    if (t->_hitProc)
                        if (const KQ_TRAVERSAL_RETURN r = t->_hitProc(instance, node, &h))
                            return r;
                }
            }
        }
    }
    return KQ_TRAVERSAL_CONTINUE;
}

// Copies out the positions and then the element order, each under its own lock, and calls visit
// after the locks are given back. Primitives other than triangle lists and strips give no
// triangles, and neither does a lock that fails.
void kqIntersectTraversal::forEachTriangle(Attrs::kqGeometryAttr* attr, int32_t faceType,
                                           void (*visit)(void*, const kqVec3f&, const kqVec3f&, const kqVec3f&),
                                           void* context)
{
    if (!attr || !visit)
        return;
    const Gfx::KQ_GFX_DRAW primitive = attr->getPrimitiveType();
    const bool list = primitive == Gfx::kqDrawTriangles, strip = primitive == Gfx::kqDrawTriangleStrip;
    if (!list && !strip)
        return;
    // The positions, bounded by the lock's count.
    std::vector<kqVec3f> positions;
    std::vector<uint32_t> vertexRuns;
    {
        Gfx::kqVertexLock lock;
        if ((!attr->_vertexArray && !attr->_vertexBuffer) ||
            attr->lockVertices(lock, Gfx::kqVertexLock::kRead) != Core::kSuccess || !lock._data)
            return;
        Gfx::kqVertexIterator it = lock.begin(Gfx::KQ_VERTEX_USAGE_POSITION, 0);
        const Gfx::kqVertexIterator stop = lock.end(Gfx::KQ_VERTEX_USAGE_POSITION, 0);
        for (uint32_t n = 0; it != stop && n < lock._vertexCount; it.next(), ++n)
        {
            Math::kqVec4f p;
            it.read(p);
            positions.push_back({p.x, p.y, p.z});
        }
        vertexRuns = runsOf(lock._runCounts, lock._runCount, uint32_t(positions.size()));
        attr->unlockVertices(lock);
    }
    // The element order: the indices when there are any, else the vertices themselves.
    std::vector<uint32_t> elements;
    std::vector<uint32_t> runs;
    if (attr->_indexBuffer || attr->_indexArray)
    {
        Gfx::kqIndexLock lock;
        if (attr->lockIndices(lock, Gfx::kqIndexLock::kRead) != Core::kSuccess || !lock._base)
            return;
        runs = runsOf(lock._runCounts, lock._runCount, attr->getIndexCount());
        uint8_t* at = lock._base;
        for (size_t r = 0; r < runs.size() && at; ++r)
        {
            // Each run is a header, its vertices and, between runs, a restart entry if the lock
            // has one. A vertex takes _slotsPerVertex entries of _width bytes, of which the first
            // is read: with 3 slots of 2 bytes, at moves 6 bytes a vertex.
            at += lock._headerSize;
            uint32_t taken = 0;
            for (; taken < runs[r]; ++taken, at += uint64_t(lock._slotsPerVertex) * lock._width)
            {
                if (lock._end && at + lock._width > lock._end)
                    break; // a count past the data: the rest of the run is not there
                elements.push_back(lock.read(at));
            }
            // The run is cut to what was read so that the runs still add up to the size of
            // elements, which the strip loop counts on.
            runs[r] = taken;
            if (lock._restart && r + 1 < runs.size())
                at += lock._width;
        }
        attr->unlockIndices(lock);
    }
    else
    {
        runs = vertexRuns;
        for (uint32_t i = 0; i < uint32_t(positions.size()); ++i)
            elements.push_back(i);
    }
    const size_t vertexCount = positions.size();
    auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
        // An index past the vertices names no point: no triangle.
        if (a < vertexCount && b < vertexCount && c < vertexCount)
            visit(context, positions[a], positions[b], positions[c]);
    };
    if (list)
    {
        // A list ignores the runs. Adding to i rather than subtracting from the size keeps an
        // empty list from wrapping below zero. 7 elements give 2 triangles and the last element is
        // dropped.
        for (size_t i = 0; i + 2 < elements.size(); i += 3)
            triangle(elements[i], elements[i + 1], elements[i + 2]);
        return;
    }
    size_t start = 0;
    for (size_t r = 0; r < runs.size(); ++r)
    {
        const size_t length = runs[r];
        // Without indices the runs come straight from the vertex lock and may ask for more than
        // the positions read; such a run and those after it are left out.
        if (start + length > elements.size())
            break;
        // A strip of fewer than three elements holds no triangle.
        for (size_t k = 0; k + 2 < length; ++k)
        {
            const uint32_t* e = &elements[start + k];
            // Every second triangle of a strip turns the other way, so two corners are swapped:
            // elements 0 1 2 3 give (0, 1, 2) and then (1, 3, 2). k starts anew in each run, so a
            // run begins unswapped. With face type 2 the strip's order is kept.
            if ((k & 1) && faceType != 2)
                triangle(e[0], e[2], e[1]);
            else
                triangle(e[0], e[1], e[2]);
        }
        start += length;
    }
}

namespace IntersectFunctions
{

// A group without children is passed over before the test, so it gives no hit. After the push
// there is one way out, so the path entry comes off whether the children were visited or the test
// stopped.
KQ_TRAVERSAL_RETURN group(kqTraversalInstance* instance, kqNode*& node)
{
    auto* g = static_cast<kqGroup*>(node);
    if (!g->_childList || g->getChildCount() == 0)
        return KQ_TRAVERSAL_CONTINUE;
    kqIntersectTraversal* t = intersectOf(instance);
    pushNode(t, node);
    KQ_TRAVERSAL_RETURN result = kqIntersectTraversal::testNode(t, instance, node);
    if (result == KQ_TRAVERSAL_CONTINUE)
        result = instance->traverseChildren(g->_childList);
    popNode(t);
    return result;
}

// A geometry without a bound gets a box built from its contents, and the node keeps it, so the
// walk changes the graph and later walks use that box as it stands. If the box comes out empty the
// node stays without a bound, is not tested, and the next walk tries again.
KQ_TRAVERSAL_RETURN geometry(kqTraversalInstance* instance, kqNode*& node)
{
    if (!node->_bound)
    {
        Math::kqAABox* box = Math::kqAABox::instantiateFromPool(node->getMemoryPool());
        if (!box)
            return KQ_TRAVERSAL_CONTINUE;
        box->empty();
        kqExtendVolumeByNodeGeometry(box, node, {1, 1, 1});
        if (box->isEmpty())
        {
            box->release();
            return KQ_TRAVERSAL_CONTINUE;
        }
        node->_bound = box; // the node's reference
    }
    kqIntersectTraversal* t = intersectOf(instance);
    pushNode(t, node);
    const KQ_TRAVERSAL_RETURN result = kqIntersectTraversal::testNode(t, instance, node);
    popNode(t);
    return result;
}

KQ_TRAVERSAL_RETURN transform(kqTraversalInstance* instance, kqNode*& node)
{
    auto* tr = static_cast<kqTransform*>(node);
    const int64_t ns = kqSourceTime(instance->_time);
    // _transformInput3 wins when both inputs are set. It takes seconds as a float and the other
    // takes whole nanoseconds: 1500000000 becomes 1.5. With neither, _m keeps its value.
    if (tr->_transformInput3)
        tr->_transformInput3->getMatrix(tr->_m, float(ns) / 1e9f);
    else if (tr->_transformInput)
        tr->_transformInput->getMatrix(tr->_m, ns);
    kqIntersectTraversal* t = intersectOf(instance);
    pushNode(t, node);
    // The test comes before the push because this node's bound is in its parent's space, outside
    // _m.
    KQ_TRAVERSAL_RETURN result = kqIntersectTraversal::testNode(t, instance, node);
    if (result == KQ_TRAVERSAL_CONTINUE && t->_matStack)
    {
        t->_matStack->pushPreMultiply(tr->_m);
        result = instance->traverseChildren(tr->_childList);
        // Undone before the next sibling is reached, which must not see this matrix.
        t->_matStack->pop();
    }
    popNode(t);
    return result;
}

} // namespace IntersectFunctions

} // namespace Vyx::Sg
