#pragma once
// Bounding volumes and rays. Everything that involves a second object dispatches through
// process-wide function tables indexed by each volume class's type index (its meta
// object's _id), so each pair of classes has its own routine and classes registered later
// answer with safe defaults (false, NONE, nothing).
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/math/catalogue/kqMathContainers.h"
#include "engine/math/linear/kqMatrix44.h"

namespace Vyx::Math
{

enum KQ_MATH_CONTAINMENT_RESULTS : int32_t
{
    KQ_MATH_CONTAINMENT_RESULTS_NONE = 0,
    KQ_MATH_CONTAINMENT_RESULTS_PARTIAL = 1,
    KQ_MATH_CONTAINMENT_RESULTS_ALL = 2,
};

inline constexpr float kqFloatMax = 3.4028235e38f;

class kqVolume;
class kqVolumeList;

// A segment from _pos along the unit _dir for _len (a negative _len: unbounded for planes).
class kqRay : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqRay, kqObject)
public:
    kqVec3f _pos;
    kqVec3f _dir;
    float _len;

    void setFromPoints(const kqVec3f& from, const kqVec3f& to);
    void transform(const kqMatrix44f& m);
    kqVec3f endPoint() const { return {_pos.x + _len * _dir.x, _pos.y + _len * _dir.y, _pos.z + _len * _dir.z}; }
    // Distance along _dir to the hit, or -1 degenerate, -2 parallel or culled, -3 out of
    // range, -4 outside the triangle (hitPoint then written).
    float intersectTriangle(const kqVec3f& p0, const kqVec3f& p1, const kqVec3f& p2, kqVec3f& hitPoint,
                            kqVec3f& normalOut, int cullMode) const;
};

// The intersection traversal's marker class: no fields, no operations of its own.
class kqIntersect : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqIntersect, kqObject)
};

// The function tables' entry types.
using kqRayIntersectionFunction = bool (*)(const kqVolume*, const kqRay*);
using kqExtendByRayFunction = void (*)(kqVolume*, const kqRay*);
using kqContainsRayFunction = KQ_MATH_CONTAINMENT_RESULTS (*)(const kqVolume*, const kqRay*);
using kqExtendByVecFunction = void (*)(kqVolume*, const kqVec3f&);
using kqContainsVecFunction = KQ_MATH_CONTAINMENT_RESULTS (*)(const kqVolume*, const kqVec3f&);
using kqIntersectionFunction = bool (*)(const kqVolume*, const kqVolume*);
using kqExtendByFunction = void (*)(kqVolume*, const kqVolume*);
using kqContainsFunction = KQ_MATH_CONTAINMENT_RESULTS (*)(const kqVolume*, const kqVolume*);

class kqVolume : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqVolume, kqObject)
public:
    virtual void transform(const kqMatrix44f& m) = 0;
    virtual void empty() = 0;
    virtual bool isEmpty() const = 0;
    virtual bool hasNonzeroVolume() const = 0;
    virtual void getCenter(kqVec3f& out) const = 0;

    bool intersects(const kqVolume& other) const;
    KQ_MATH_CONTAINMENT_RESULTS contains(const kqVolume& other) const;
    void extendByVolume(const kqVolume& other);
    bool intersectsRay(const kqRay& ray) const;
    KQ_MATH_CONTAINMENT_RESULTS containsRay(const kqRay& ray) const;
    void extendByRay(const kqRay& ray);
    KQ_MATH_CONTAINMENT_RESULTS containsVec(const kqVec3f& p) const;
    void extendByVec(const kqVec3f& p);
    void extendByVecs(const kqVec3f* points, int count);

    // The entry of the pair (first operand type i, second j): j (j + 2) - i when i < j,
    // else j + i i; the pairs whose larger index is k fill k^2 to (k + 1)^2 - 1.
    static constexpr int32_t pairIndex(int32_t i, int32_t j) { return i < j ? j * (j + 2) - i : j + i * i; }

    static kqIntersectionFunction getIntersectionFunction(const Core::kqMetaObject* a, const Core::kqMetaObject* b);
    static kqExtendByFunction getExtendByFunction(const Core::kqMetaObject* a, const Core::kqMetaObject* b);
    static kqContainsFunction getContainsFunction(const Core::kqMetaObject* a, const Core::kqMetaObject* b);
    static kqRayIntersectionFunction getRayIntersectionFunction(const Core::kqMetaObject* meta);
    static kqContainsRayFunction getContainsRayFunction(const Core::kqMetaObject* meta);
    static kqExtendByRayFunction getExtendByRayFunction(const Core::kqMetaObject* meta);
    static kqContainsVecFunction getContainsVecFunction(const Core::kqMetaObject* meta);
    static kqExtendByVecFunction getExtendByVecFunction(const Core::kqMetaObject* meta);
    // Each stores the class's own per-type entry; a class without a type index (not a
    // volume class, or its tables not set up) is refused with a report and kFailure.
    static kqResult setRayIntersectionFunction(const Core::kqMetaObject* meta, kqRayIntersectionFunction fn);
    static kqResult setContainsRayFunction(const Core::kqMetaObject* meta, kqContainsRayFunction fn);
    static kqResult setExtendByRayFunction(const Core::kqMetaObject* meta, kqExtendByRayFunction fn);
    static kqResult setContainsVecFunction(const Core::kqMetaObject* meta, kqContainsVecFunction fn);
    static kqResult setExtendByVecFunction(const Core::kqMetaObject* meta, kqExtendByVecFunction fn);
    // Pair entries, used by the volume classes' registration hooks (same refusal).
    static kqResult setIntersectionFunction(const Core::kqMetaObject* a, const Core::kqMetaObject* b,
                                            kqIntersectionFunction fn);
    static kqResult setExtendByFunction(const Core::kqMetaObject* a, const Core::kqMetaObject* b, kqExtendByFunction fn);
    static kqResult setContainsFunction(const Core::kqMetaObject* a, const Core::kqMetaObject* b, kqContainsFunction fn);

    // A list holding one new object of each direct subclass of kqVolume, in the order of
    // the meta object's children, all in the given pool (out is null when the list cannot
    // be made).
    static void createOneOfEach(Core::kqMemoryPool* pool, kqVolumeList*& out);

    // How many volume classes have a type index in the current tables.
    static int32_t getTypeCount();
    // Gives a volume class its type index and its row of defaults when it has none.
    static void announceClass(Core::kqMetaObject* meta);

    // The defaults.
    static bool kqVolumeIntersectRay(const kqVolume*, const kqRay*) { return false; }
    static void kqVolumeExtendByRay(kqVolume*, const kqRay*) {}
    static KQ_MATH_CONTAINMENT_RESULTS kqVolumeContainsRay(const kqVolume*, const kqRay*) { return KQ_MATH_CONTAINMENT_RESULTS_NONE; }
    static void kqVolumeExtendByVec(kqVolume*, const kqVec3f&) {}
    static KQ_MATH_CONTAINMENT_RESULTS kqVolumeContainsVec(const kqVolume*, const kqVec3f&) { return KQ_MATH_CONTAINMENT_RESULTS_NONE; }
    static bool kqVolumeIntersectVolume(const kqVolume*, const kqVolume*) { return false; }
    static void kqVolumeExtendByVolume(kqVolume*, const kqVolume*) {}
    static KQ_MATH_CONTAINMENT_RESULTS kqVolumeContainsVolume(const kqVolume*, const kqVolume*) { return KQ_MATH_CONTAINMENT_RESULTS_NONE; }
};

// The closed box _min <= p <= _max; the defaults are the empty box.
class kqAABox : public kqVolume
{
    KQ_DECLARE_CLASS(kqAABox, kqVolume)
public:
    kqVec3f _min;
    kqVec3f _max;

    void transform(const kqMatrix44f& m) override;
    void empty() override;
    bool isEmpty() const override;
    bool hasNonzeroVolume() const override;
    void getCenter(kqVec3f& out) const override;
    void getCorners(kqVec3f out[8]) const;
    void getCorner(int32_t region, kqVec3f& out) const;
};

// The closed half-space behind the plane: _norm . p - _offset <= 0.
class kqPlane : public kqVolume
{
    KQ_DECLARE_CLASS(kqPlane, kqVolume)
public:
    kqVec3f _norm;
    float _offset;
    KQ_MATH_SPATIAL_REGION _octant;

    void transform(const kqMatrix44f& m) override;
    void empty() override {}
    bool isEmpty() const override { return false; }
    bool hasNonzeroVolume() const override { return false; }
    void getCenter(kqVec3f& out) const override;
    // The cached octant is derived data: recomputed whenever a plane is read.
    void userInstantiate(bool fromFile) override;

    void setNormal(float x, float y, float z);
    void setNormal(const kqVec3f& n) { setNormal(n.x, n.y, n.z); }
    void setNormalOffset(const kqVec3f& n, float offset);
    void setPointNormal(const kqVec3f& point, const kqVec3f& n);
    void setFromPoints(const kqVec3f& p0, const kqVec3f& p1, const kqVec3f& p2);
    void projectPoint(const kqVec3f& p, kqVec3f& out) const;
    bool intersectRay(const kqRay& ray, kqVec3f& out) const;
    bool isBehind(const kqVec3f& p) const { return _norm.dot(p) - _offset <= 0.0f; }
    static bool intersectThreePlanes(const kqPlane& a, const kqPlane& b, const kqPlane& c, kqVec3f& out);
};

// A centre and a radius; a negative radius is the empty sphere.
class kqSphere : public kqVolume
{
    KQ_DECLARE_CLASS(kqSphere, kqVolume)
public:
    kqVec3f _center;
    float _radius;

    void transform(const kqMatrix44f& m) override;
    void empty() override { _radius = -1.0f; }
    bool isEmpty() const override { return _radius < 0.0f; }
    bool hasNonzeroVolume() const override { return _radius > 0.0f; }
    void getCenter(kqVec3f& out) const override { out = _center; }
};

// Six planes (+x, -x, +y, -y, +z, -z faces); the box is the intersection of their half-
// spaces. A box whose planes are missing (a file that holds none) is the empty box.
class kqBox : public kqVolume
{
    KQ_DECLARE_CLASS(kqBox, kqVolume)
public:
    kqPlane* _planes[6];

    void transform(const kqMatrix44f& m) override;
    void empty() override;
    bool isEmpty() const override;
    bool hasNonzeroVolume() const override;
    void getCenter(kqVec3f& out) const override { out = {0, 0, 0}; }
    bool hasPlanes() const;
    void getCorners(kqVec3f out[8]) const;
    void getCorner(int k, kqVec3f& out) const;
};

// A convex hull: every element (a, b, c, d) keeps a x + b y + c z + d >= 0 (the opposite
// sign to kqPlane); no elements is the empty hull.
class kqHull : public kqVolume
{
    KQ_DECLARE_CLASS(kqHull, kqVolume)
public:
    Core::kqVectorValue _planes;

    void transform(const kqMatrix44f& m) override;
    void empty() override;
    bool isEmpty() const override { return _planes._count == 0; }
    bool hasNonzeroVolume() const override { return _planes._count != 0; }
    void getCenter(kqVec3f& out) const override { out = {0, 0, 0}; }

    int32_t getPlaneCount() const { return int32_t(_planes._count); }
    const kqVec4f* getPlanes() const { return static_cast<const kqVec4f*>(_planes._storage._block); }
    // Appends (n', -(n' . point)), n' = n normalised when long enough; the new count, or -1
    // when the element cannot be stored.
    int32_t addPlane(const kqVec3f& n, const kqVec3f& point);
    bool containsPoint(const kqVec3f& p) const;
    bool intersectsSegment(const kqVec3f seg[2]) const;
    bool intersectsTriangle(const kqVec3f tri[3]) const;
};

using Core::kqMetaObject;
using Core::kqObjectList;
using Core::kqTObjectList;

KQ_DECLARE_OBJECT_LIST(kqRayList, kqRay)
KQ_DECLARE_OBJECT_LIST(kqVolumeList, kqVolume)
KQ_DECLARE_OBJECT_LIST(kqSphereList, kqSphere)
KQ_DECLARE_OBJECT_LIST(kqBoxList, kqBox)
KQ_DECLARE_OBJECT_LIST(kqAABoxList, kqAABox)

// The same lists holding plain pointers (no reference added or released).
#define KQ_DECLARE_MATH_NON_REF_LIST(X, T)                                                                   \
    class X : public Core::kqNonRefCountedObjectList                                                         \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, kqNonRefCountedObjectList)                                                       \
        X() = default;                                                                                       \
        kqMetaObject* getElementType() const override { return T::_classMeta.load(); }                       \
    };
KQ_DECLARE_MATH_NON_REF_LIST(kqNonRefCountedSphereList, kqSphere)
KQ_DECLARE_MATH_NON_REF_LIST(kqNonRefCountedBoxList, kqBox)
KQ_DECLARE_MATH_NON_REF_LIST(kqNonRefCountedAABoxList, kqAABox)
#undef KQ_DECLARE_MATH_NON_REF_LIST

// The eight function-table list classes of the catalogue: lists of 8-byte function
// addresses, never written to files and empty when read from one. The live tables are
// kqVolume's own (kqVolume.cpp).
using Core::kqDataList;
using Core::kqTDataList;
KQ_DECLARE_MATH_ADDRESS_LIST(kqRayIntersectionFunctionList, kqRayIntersectionFunction)
KQ_DECLARE_MATH_ADDRESS_LIST(kqExtendByRayFunctionList, kqExtendByRayFunction)
KQ_DECLARE_MATH_ADDRESS_LIST(kqContainsRayFunctionList, kqContainsRayFunction)
KQ_DECLARE_MATH_ADDRESS_LIST(kqExtendByVecFunctionList, kqExtendByVecFunction)
KQ_DECLARE_MATH_ADDRESS_LIST(kqContainsVecFunctionList, kqContainsVecFunction)
KQ_DECLARE_MATH_ADDRESS_LIST(kqIntersectionFunctionList, kqIntersectionFunction)
KQ_DECLARE_MATH_ADDRESS_LIST(kqExtendByFunctionList, kqExtendByFunction)
KQ_DECLARE_MATH_ADDRESS_LIST(kqContainsFunctionList, kqContainsFunction)

} // namespace Vyx::Math
