#pragma once
// A drawing aid: code that wants to see lines, rays, boxes, tubes or spheres calls the shape
// operations during a frame; each reserves vertices in one growing vertex buffer and writes
// them through vertex iterators. finish wraps what was written in a geometry node under the
// buffer's root set and hands the root back; the next batch starts on a fresh root carrying
// the same render attributes.
//
//   buffer->setDefaultVertexFormat(Gfx::kqDrawLines);
//   buffer->addAABox(*box, Math::kqMatrix44fIdentity, &red);
//   kqSmartPointer<kqAttrSet> root = buffer->finish(); // attach to a layer
#include <cstdint>

#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/math/catalogue/kqMathContainers.h"
#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/nodes/kqNode.h"

namespace Vyx::Sg
{

// Primitives of n vertices in s strips: points n, lines n / 2, line strips n - s, triangles
// n / 3, triangle strips and fans n - 2s; 0 for no vertices, any other type, and strips too
// short for one primitive.
uint32_t kqGetPrimitiveCount(uint32_t n, uint32_t s, Gfx::KQ_GFX_DRAW type);

class kqGeometryBuffer : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqGeometryBuffer, Core::kqObject)
public:
    // The largest band count of a sphere and segment count of a tube: their vertex counts
    // (12 n^2, 6 s) stay within an int. More adds nothing.
    static constexpr int32_t kMaxSphereBands = 13377;
    static constexpr int32_t kMaxCylinderSegments = 357913941;

    Gfx::kqVertexFormat* _vertexFormat;
    Gfx::KQ_GFX_DRAW _primitiveType;
    kqAttrSet* _rootNode;
    Gfx::kqVertexBuffer* _vertexBuffer;
    int32_t _vertexCapacity;
    int32_t _vertexCount; // demanded in the batch, refused reservations included
    Gfx::kqVertexLock _vertexLock;
    Gfx::kqVertexIterator _positionIterator, _colorIterator, _uvIterator, _normalIterator;
    Gfx::kqVertexIterator _positionIteratorBegin, _colorIteratorBegin, _uvIteratorBegin, _normalIteratorBegin;
    bool _lastBeginResult;
    // Vertices granted in the batch (what was written): what finish draws. Not reflected.
    int32_t _vertexGranted;

    // Position, normal and colour (FLOAT3, FLOAT3, UBYTE4N_COLOR) in the running platform's form.
    void setDefaultVertexFormat(Gfx::KQ_GFX_DRAW primitiveType);
    // A reference to format is taken; a null format is refused (nothing changes).
    void setVertexFormat(Gfx::kqVertexFormat* format, Gfx::KQ_GFX_DRAW primitiveType);
    // kSuccess when n more vertices fit the open batch (one is opened when none is); the
    // demand grows by n either way. n <= 0 is refused and changes nothing.
    Core::kqResult reserve(int32_t n);

    // Colours are in the vertex layer's canonical form (four floats, red to alpha); matrices
    // apply to the points before they are written (row vectors).
    void addLines(const Math::kqVec3f* points, int32_t count, const Math::kqVec4f* color);
    void addLines(const Math::kqVec3fList* points, const Math::kqVec4f* color);
    void addRays(const Math::kqRayList* rays, const Math::kqVec4f* color);
    void addTransformedLines(const Math::kqVec3f* points, int32_t count, const Math::kqMatrix44f& m,
                             const Math::kqVec4f* color);
    void addTransformedTriangles(const Math::kqVec3f* points, int32_t count, const Math::kqMatrix44f& m,
                                 const Math::kqVec4f* color);
    // Corner k takes the maximum x when bit 2 is set, y bit 1, z bit 0; transformed in place.
    void addBoxCorners(Math::kqVec3f corners[8], const Math::kqMatrix44f& m, const Math::kqVec4f* color);
    void addCube(const Math::kqVec3f& center, float halfSize, const Math::kqMatrix44f& m, const Math::kqVec4f* color);
    void addMinMaxBox(const Math::kqVec3f& minimum, const Math::kqVec3f& maximum, const Math::kqMatrix44f& m,
                      const Math::kqVec4f* color);
    void addAABox(const Math::kqAABox& box, const Math::kqMatrix44f& m, const Math::kqVec4f* color);
    void addBox(const Math::kqBox& box, const Math::kqMatrix44f& m, const Math::kqVec4f* color);
    // Spheres as cubes, boxes and axis-aligned boxes; other volumes add nothing.
    void addVolume(const Math::kqVolume* volume, const Math::kqMatrix44f& m, const Math::kqVec4f* color);
    // Triangles only: s segments from p0 (radius r0) to p1 (radius r1).
    void addCylinder(const Math::kqVec3f& p0, const Math::kqVec3f& p1, float r0, float r1, int32_t segments,
                     const Math::kqMatrix44f& m, const Math::kqVec4f* color);
    // n bands from the +z pole, 2n segments round; lines draw each quad's top and left edges.
    void addSphere(const Math::kqVec3f& center, float radius, int32_t bands, const Math::kqMatrix44f& m,
                   const Math::kqVec4f* color);

    // Closes the batch: a geometry node drawing what was written joins the root, which is
    // returned (also when no batch was open).
    kqSmartPointer<kqAttrSet> finish();

    void userRelease() override;

private:
    void writeVertex(const Math::kqVec3f& p, const Math::kqVec3f& n, const Math::kqVec4f* color);
    void writeLines(const Math::kqVec3f* points, int32_t count, const Math::kqVec4f* color);
    void writeTriangles(const Math::kqVec3f* points, int32_t count, const Math::kqVec4f* color);
    void addCorners(Math::kqVec3f corners[8], const Math::kqMatrix44f& m, const Math::kqVec4f* color);
    Core::kqResult openBatch(int32_t n);
};

// The same buffer under the name debug drawing code uses.
class kqDebugGeometryBuffer : public kqGeometryBuffer
{
    KQ_DECLARE_CLASS(kqDebugGeometryBuffer, kqGeometryBuffer)
};

} // namespace Vyx::Sg
