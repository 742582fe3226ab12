#pragma once
// The attribute types an attribute set holds, as the scene graph names them, and what the
// node classes ask of them.
#include "engine/attrs/core/kqAttr.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/math/linear/kqMatrix44.h"

namespace Vyx::Sg
{
using Attrs::kqAttr;
using Attrs::kqAttrList;

// The attribute's own reset.
void kqResetAttr(kqAttr* attr);
// Transforms a geometry attribute's vertices; other attributes are left alone.
void kqTransformGeometryAttr(kqAttr* attr, const Math::kqMatrix44f& m);
// A geometry attribute's primitives; 1 for any other attribute.
int64_t kqGeometryAttrPrimitiveCount(const kqAttr* attr);
// True for an attribute of exactly the geometry class whose vertex buffer's format has a
// blend-index element.
bool kqGeometryAttrHasBlendIndices(const kqAttr* attr);
} // namespace Vyx::Sg
