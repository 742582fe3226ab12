#pragma once
// The attribute types an attribute set holds, as the scene graph names them.
#include "engine/core/containers/kqObjectList.h"
#include "engine/math/linear/kqMatrix44.h"

namespace Vyx::Sg
{
// Until the attribute library is in, any object list and object stand for them.
using kqAttr = Core::kqObject;
using kqAttrList = Core::kqObjectList;
} // namespace Vyx::Sg

namespace Vyx::Sg
{
// What the node classes ask of the attributes they hold.
void kqResetAttr(kqAttr* attr);
void kqTransformGeometryAttr(kqAttr* attr, const Math::kqMatrix44f& m);
// A geometry attribute's primitives; 1 for any other attribute.
int32_t kqGeometryAttrPrimitiveCount(const kqAttr* attr);
} // namespace Vyx::Sg
