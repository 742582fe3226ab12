#pragma once
// Geometry made on the CPU frame by frame. kqProcGeometryBuilder::begin hands out a geometry
// attribute whose transient device vertex array is locked for writing, with a writer
// (kqProcGeometryHelper) set up on a cursor per vertex element; the caller writes vertices,
// strips and quads, end unlocks. The attributes come from two pools that swap at every frame
// advance, so one stays alive while the render thread may still draw it.
//
//   kqGeometryAttr* attr; kqProcGeometryHelper w;
//   if (builder->begin(64, &attr, &w) == kSuccess) {
//       w.selectWriteFunc();
//       w.addQuad(a0, a1, a2, a3); w.beginStrip(); w.addQuad(b0, b1, b2, b3);
//       builder->end(attr);
//       attr->_primitiveCount = kqGetPrimitiveCount(w._primNumVerts, 1, w._primitiveType);
//   }
//
// The writer never writes past its room (_maxVerts): every adding operation checks first.
#include <cstdint>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/math/linear/kqVector.h"

namespace Vyx::Core
{
// An emptied slot of the lock table holds a cleared lock (primitive type triangles).
template <> struct kqHashValue<Gfx::kqVertexLock>
{
    static void clear(Gfx::kqVertexLock& v) { v = Gfx::kqVertexLock(); }
};
} // namespace Vyx::Core

namespace Vyx::Sg
{

// The vertex components the writer knows; a format element's component is its usage plus
// its usage index (texture coordinate 1: usage 5, index 1).
enum ProcVertexComponentType : int32_t
{
    kPosition = 0,
    kNormal = 1,
    kTangent = 2,
    kBinormal = 3,
    kColor = 4,
    kTexCoord0 = 5,
    kTexCoord1 = 6,
    kMaxVertexComponents = 7,
};

// The writer's input vertex; the colour is one word already in the colour element's form.
struct kqProcVertex
{
    Math::kqVec3f _position;
    Math::kqVec4f _normal;
    Math::kqVec4f _tangent;
    Math::kqVec4f _binormal;
    uint32_t _color;
    Math::kqVec2f _texCoord0;
    Math::kqVec2f _texCoord1;
};
static_assert(sizeof(kqProcVertex) == 80, "the writer's vertex is 80 bytes");

struct kqProcGeometryHelper;
using kqProcWriteFunction = void (*)(kqProcGeometryHelper* helper, const kqProcVertex& v);

// Writes vertices, strips and quads through one cursor per element.
struct kqProcGeometryHelper
{
    int32_t _writePosition;
    int32_t _maxVerts;
    int32_t _primNumVerts; // stitch and skipped vertices included
    Math::kqVec3f _lastPosition;
    Gfx::kqVertexIterator _iterators[kMaxVertexComponents];
    int32_t _iteratorCount;
    int32_t _iteratorIndex[kMaxVertexComponents]; // -1: the format lacks the component
    uint32_t _componentFlags;
    Gfx::KQ_GFX_DRAW _primitiveType;
    void* _localBuffer;
    uint32_t _localBufferSize;
    void* _initialPosition;
    bool _isIndexed;
    bool _stitchNextVert;
    kqProcWriteFunction _writeFunc;

    // The cursors in component order (at most 7 are taken; a component whose bit is set but
    // whose cursor was not given is treated as absent).
    void setup(const Gfx::kqVertexIterator* iterators, int32_t count, uint32_t flags, int32_t maxVerts,
               Gfx::KQ_GFX_DRAW primitiveType, bool indexed);
    void setupPositionColorUv(const Gfx::kqVertexIterator& position, const Gfx::kqVertexIterator& color,
                              const Gfx::kqVertexIterator& uv, int32_t maxVerts, Gfx::KQ_GFX_DRAW primitiveType,
                              bool indexed);
    // The position-colour-uv writer for flags 49 with its three cursors given, else the
    // general one.
    void selectWriteFunc();
    bool hasRoom(int32_t n) const;
    Core::kqResult addVertex(const kqProcVertex& v);
    Core::kqResult addQuad(const kqProcVertex& q0, const kqProcVertex& q1, const kqProcVertex& q2,
                           const kqProcVertex& q3);
    Core::kqResult addQuad(const Math::kqVec3f positions[4], const Math::kqVec2f uvs[4], uint32_t color);
    // Strips only: repeats the last vertex and marks the next one to be repeated, joining the
    // next strip to this one by degenerate triangles.
    Core::kqResult beginStrip();
    Core::kqResult stitch(const Math::kqVec3f& position);
    void skipVertex();
    Core::kqResult addUnitQuad();

    static void writePositionColorUv(kqProcGeometryHelper* h, const kqProcVertex& v);
    static void writeVertex(kqProcGeometryHelper* h, const kqProcVertex& v);

private:
    void writeStitch(const Math::kqVec3f& position);
    void writeCorners(const kqProcVertex& q0, const kqProcVertex& q1, const kqProcVertex& q2, const kqProcVertex& q3);
    void stepAll();
};

// The field kind of one writer record, and _num of them.
class kqProcGeometryHelperMetaField : public Core::kqCompoundMetaField
{
    KQ_DECLARE_FIELD_KIND(kqProcGeometryHelperMetaField, Core::kqCompoundMetaField)
public:
    KQ_COMPOUND_KIND_OF(kqProcGeometryHelper)
};
KQ_DECLARE_COMPOUND_ARRAY_KIND(kqProcGeometryHelperArrayMetaField, kqProcGeometryHelperMetaField,
                               kqProcGeometryHelper)

// Open locks by geometry attribute.
KQ_DECLARE_HASH_TABLE(kqGeometryAttrVertexLockHashTable, Attrs::kqGeometryAttr*, Gfx::kqVertexLock)

class kqProcGeometryBuilder : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqProcGeometryBuilder, Core::kqObject)
public:
    static constexpr uint32_t kLockTableCapacity = 16;

    Gfx::kqVertexFormat* _vertexFormat;
    Attrs::kqGeometryAttrPool* _geometryAttrPool0;
    Attrs::kqGeometryAttrPool* _geometryAttrPool1;
    kqGeometryAttrVertexLockHashTable* _vertexLockTable;
    Gfx::KQ_GFX_DRAW _primitiveType;
    // The device the frame callback was entered with (not reflected).
    Gfx::kqBaseVisualContext* _callbackDevice;

    // Whether the writer can fill a format: a position (FLOAT3), normals, tangents and
    // binormals (FLOAT3 or FLOAT4), one 32-bit colour word, texture coordinates 0 and 1
    // (FLOAT2), each at most once and nothing else. Refusals are reported naming the element.
    static bool isWritableFormat(const Gfx::kqVertexFormat* format, const char* where);

    // A reference to the format is taken, the lock table gets its 16 slots when it has none
    // (locks still open are kept, for end to unlock); a format the writer cannot fill is
    // refused (kFailure, nothing changes).
    Core::kqResult setVertexFormat(Gfx::kqVertexFormat* format, Gfx::KQ_GFX_DRAW primitiveType);
    // Position, colour and texture coordinate 0 in the running platform's form.
    Core::kqResult setDefaultVertexFormat(Gfx::KQ_GFX_DRAW primitiveType);
    // An attribute of this frame's pool over a locked transient array of n vertices, and the
    // writer on it; kFailure without a writable format, a device, a positive count, an array
    // or a lock.
    Core::kqResult begin(int32_t vertexCount, Attrs::kqGeometryAttr** attr, kqProcGeometryHelper* helper);
    // Unlocks an attribute begin handed out; others are left alone.
    void end(Attrs::kqGeometryAttr* attr);
    // The frame callback: last frame's attributes are reset and the pools change places.
    static void swapPools(void* builder);

    void userInstantiate(bool fromFile) override;
    void userRelease() override;

private:
    // At begin: the format in the field (set, put there or read from a file) is checked and
    // the lock table given its slots, as the setter does.
    bool adoptFormat(const char* where);
};

} // namespace Vyx::Sg
