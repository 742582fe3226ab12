#pragma once
// The geometry attribute's device side over a small record (the scene graph's attribute takes
// it over): building its device arrays once, and locking its vertices through the array when
// it has one, else through its CPU buffer. The 2D fill writes through this lock.
#include "engine/gfx/device/draw/kqFill2D.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"

namespace Vyx::Gfx
{

struct kqGeometryAttrRecord : kqFillGeometryAttr
{
    kqVertexBuffer* _vertexBuffer = nullptr; // references held by the record's owner
    kqIndexBuffer* _indexBuffer = nullptr;
    kqVertexArray* _vertexArray = nullptr;
    kqIndexArray2* _indexArray = nullptr;
    kqVertexLock _lock;

    // Builds the arrays once; nothing without a device, a vertex buffer or vertices, when
    // arrays exist, or when an index is not below the vertex count (reported).
    void setup(kqBaseVisualContext* device);
    kqResult lockVertices(kqVertexLock& lock, int32_t lockingType);
    void unlockVertices(kqVertexLock& lock);

    bool lockVertices(void*& data, uint32_t& vertexCount) override;
    void unlockVertices() override;
};

} // namespace Vyx::Gfx
