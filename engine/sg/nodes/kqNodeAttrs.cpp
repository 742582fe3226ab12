#include "engine/sg/nodes/kqNodeAttrs.h"

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"

namespace Vyx::Sg
{

namespace
{
constexpr int32_t kDrawTriangles = 3;
constexpr int32_t kDrawTriangleStrip = 4;

const Attrs::kqGeometryAttr* asGeometryAttr(const kqAttr* attr)
{
    Core::kqMetaObject* geometry = Attrs::kqGeometryAttr::getClassMetaBase();
    return attr && geometry && attr->getMeta()->isOfType(geometry)
               ? static_cast<const Attrs::kqGeometryAttr*>(attr)
               : nullptr;
}
} // namespace

void kqResetAttr(kqAttr* attr)
{
    if (attr)
        attr->reset();
}

void kqTransformGeometryAttr(kqAttr* attr, const Math::kqMatrix44f& m)
{
    if (const Attrs::kqGeometryAttr* g = asGeometryAttr(attr))
        const_cast<Attrs::kqGeometryAttr*>(g)->transform(m);
}

int64_t kqGeometryAttrPrimitiveCount(const kqAttr* attr)
{
    if (!attr)
        return 0;
    const Attrs::kqGeometryAttr* g = asGeometryAttr(attr);
    if (!g)
        return 1;
    switch (int32_t(g->getPrimitiveType()))
    {
    // Per strip, never below zero: "vertices - 2 x strips" wrapped for strips under three
    // vertices and for empty ones.
    case kDrawTriangleStrip:
        return g->countAllPrimitives();
    case kDrawTriangles:
        return g->getPrimitiveCount();
    default:
        return 0;
    }
}

bool kqGeometryAttrHasBlendIndices(const kqAttr* attr)
{
    // Exactly the geometry class: subclasses draw their own way.
    if (!attr || attr->getMeta() != Attrs::kqGeometryAttr::getClassMetaBase())
        return false;
    const auto* g = static_cast<const Attrs::kqGeometryAttr*>(attr);
    const Gfx::kqVertexFormat* format = g->_vertexBuffer ? g->_vertexBuffer->_format : nullptr;
    if (!format)
        return false;
    // The elements before the end marker, bounded by the format's block.
    const Gfx::kqVertexElement* e = format->getElements();
    for (uint32_t i = 0, n = e ? format->getElementCount() : 0; i < n; ++i)
        if (e[i]._usage == Gfx::KQ_VERTEX_USAGE_BLENDINDICES)
            return true;
    return false;
}

} // namespace Vyx::Sg
