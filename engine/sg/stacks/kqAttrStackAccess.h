#pragma once
// What the attribute stacks read of the attribute classes, in one place.
#include "engine/attrs/core/kqAttr.h"
#include "engine/attrs/state/kqLightAttrs.h"

namespace Vyx::Sg
{

inline int32_t kqAttrClassIndex(const Attrs::kqAttr* a)
{
    return a->_cachedAttrIndex;
}
inline int32_t kqAttrUnit(const Attrs::kqAttr* a)
{
    return a->_cachedUnitID;
}
inline Attrs::kqLightAttr* kqLightOfState(const Attrs::kqLightStateAttr* s)
{
    return s->_light;
}
inline int32_t kqLightGlobalId(const Attrs::kqLightAttr* l)
{
    return l->_globalId;
}
inline int32_t kqLightStateClassIndex()
{
    return Attrs::kqLightStateAttr::getClassMetaSafe()->_id;
}
inline int32_t kqLightClassIndex()
{
    return Attrs::kqLightAttr::getClassMetaSafe()->_id;
}
void kqSetDefaultLight(Attrs::kqAttr* lightStateDefault, Attrs::kqLightAttr* light);

} // namespace Vyx::Sg
