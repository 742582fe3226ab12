#pragma once
// The drawable attributes: a vertex buffer and an optional index buffer in memory, the
// device arrays made from them and the range to draw. Applying one on the render thread
// issues one draw call.
//
// Buffers are converted to the running platform's layout when they are attached or read
// (the game or loading thread), never by setup on the render thread: another geometry may
// share the buffer and be read by game code while the render thread draws.
#include "engine/attrs/core/kqAttr.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/math/linear/kqMatrix44.h"

namespace Vyx::Attrs
{

using Gfx::kqIndexArray2;
using Gfx::kqIndexBuffer;
using Gfx::kqIndexLock;
using Gfx::kqVertexArray;
using Gfx::kqVertexBuffer;
using Gfx::kqVertexFormat;
using Gfx::kqVertexLock;

// Primitives of n elements in runs of the given lengths (the runs may be absent: one run of
// n). Strips and fans count per run, so a run too short for one primitive adds none instead
// of wrapping the sum: triangle strips and fans max(count - 2, 0), line strips max(count - 1, 0).
uint32_t kqCountPrimitives(Gfx::KQ_GFX_DRAW primitive, uint32_t n, const uint32_t* runs, uint32_t runCount);
// Elements the draw of primitives primitives from the start of those runs takes (the
// device's rule: strips and fans take two more per run begun, line strips one more); the
// 64-bit sum so that a huge count cannot wrap into a small one.
uint64_t kqElementsForPrimitives(Gfx::KQ_GFX_DRAW primitive, uint32_t primitives, const uint32_t* runs,
                                 uint32_t runCount);

class kqGeometryAttr : public kqDrawableAttr
{
    KQ_DECLARE_CLASS(kqGeometryAttr, kqDrawableAttr)
public:
    kqVertexBuffer* _vertexBuffer;
    kqIndexBuffer* _indexBuffer;
    uint32_t _offset;
    uint32_t _primitiveCount; // 0: all
    kqVertexArray* _vertexArray; // made by setup; not counted
    kqIndexArray2* _indexArray;  // made by setup; not counted
    bool _isDynamic;             // the vertex array belongs to someone else
    static bool _preloadGeometry;

    // Drawable data: the index buffer first, then the vertex buffer, then the device array.
    kqVertexFormat* getVertexFormat() const;
    Gfx::kqIndexFormat* getIndexFormat() const;
    Gfx::KQ_GFX_DRAW getPrimitiveType() const;
    const uint32_t* getStripCounts() const;
    uint32_t getStripCount() const;
    uint32_t getStripLength(uint32_t strip) const; // 0 past the last strip
    uint32_t getElementCount() const;
    uint32_t getIndexCount() const;
    uint32_t getIndexStripCount() const;
    // The primitives a draw issues: _primitiveCount, or all of the data when it is 0.
    uint32_t getPrimitiveCount() const;
    // The primitives of the whole data.
    uint32_t countAllPrimitives() const;
    // Whether count primitives from _offset stay inside the data (apply refuses the rest).
    bool drawFits(uint32_t count) const;

    // Attach buffers (references taken), converted to the running platform's layout here,
    // then the index buffer relinked to the vertex format.
    void setBuffers(kqVertexBuffer* vertexBuffer, kqIndexBuffer* indexBuffer);
    void setVertexBuffer(kqVertexBuffer* vertexBuffer);
    void setIndexBuffer(kqIndexBuffer* indexBuffer);
    // A device vertex array handed in; dynamic 1 marks it as someone else's.
    void setVertexArray(kqVertexArray* array, int32_t dynamic);

    kqResult lockIndices(kqIndexLock& lock, int32_t mode);
    void unlockIndices(kqIndexLock& lock);
    kqResult lockVertices(kqVertexLock& lock, int32_t mode);
    void unlockVertices(kqVertexLock& lock);

    kqResult convertToPlatform(int32_t platform);
    kqResult convertToFormat(kqVertexFormat* format);
    // Positions as points, normals, binormals and tangents by the inverse transpose; skinned
    // geometry (blend indices) is left as it is.
    void transform(const Math::kqMatrix44f& matrix);
    // One vertex per index; an index past the vertices refuses the whole rebuild (reported)
    // and keeps the buffers.
    kqResult deindex();
    void relinkIndexBuffer();

    void apply(Gfx::kqVisualContext* context) override;
    void synchronizeDefault(Gfx::kqVisualContext*) override {}
    void reset() override;
    void setup(Gfx::kqVisualContext* context) override;
    int32_t getUnitCount(Gfx::kqCapabilityManager*) override { return 1; }
    void userRelease() override;
    void finishRead() override;

    // True when the calling thread holds the device's context (the only thread that may
    // create device objects outside the render thread).
    static bool callingThreadHoldsDevice(Gfx::kqBaseVisualContext* device);

private:
    void setupOn(Gfx::kqBaseVisualContext* context);
};

// Platform edge geometry: nothing on this platform.
class kqEdgeGeometryAttr : public kqDrawableAttr
{
    KQ_DECLARE_CLASS(kqEdgeGeometryAttr, kqDrawableAttr)
public:
    Gfx::kqPS3EdgeGeometry* _geometry;

    void apply(Gfx::kqVisualContext*) override {}
    void synchronizeDefault(Gfx::kqVisualContext*) override {}
    void reset() override {}
    void setup(Gfx::kqVisualContext*) override {}
    int32_t getUnitCount(Gfx::kqCapabilityManager*) override { return 1; }
};

KQ_DECLARE_OBJECT_LIST(kqGeometryAttrList, kqGeometryAttr)
KQ_DECLARE_OBJECT_LIST(kqEdgeGeometryAttrList, kqEdgeGeometryAttr)

} // namespace Vyx::Attrs
