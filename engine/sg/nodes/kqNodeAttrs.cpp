#include "engine/sg/nodes/kqNodeAttrs.h"

namespace Vyx::Sg
{

void kqResetAttr(kqAttr*) {}

void kqTransformGeometryAttr(kqAttr*, const Math::kqMatrix44f&) {}

int32_t kqGeometryAttrPrimitiveCount(const kqAttr* attr)
{
    return attr ? 1 : 0;
}

} // namespace Vyx::Sg
