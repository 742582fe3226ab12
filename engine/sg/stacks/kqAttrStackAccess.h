#pragma once
// What the attribute stacks and the sorter read of the attribute classes, in one place.
#include "engine/attrs/core/kqAttr.h"
#include "engine/attrs/core/kqAttrDefaultManager.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/matrix/kqLightAttrs.h"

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
inline Attrs::kqAttr* kqMakeDefaultAttr(Attrs::kqAttrDefaultManager* m, Core::kqMetaObject* meta, int32_t unit)
{
    return m ? m->createDefaultAttr(meta, unit) : nullptr;
}

inline int32_t kqLightStateClassIndex()
{
    return Attrs::kqLightStateAttr::getClassMetaSafe()->_id;
}
inline int32_t kqLightClassIndex()
{
    return Attrs::kqLightAttr::getClassMetaSafe()->_id;
}

inline Attrs::kqLightAttr* kqLightOfState(const Attrs::kqLightStateAttr* lightState)
{
    return lightState->_light;
}
// A light's global id; -1 for one without a number (or one no table could hold).
inline int32_t kqLightGlobalId(const Attrs::kqLightAttr* light)
{
    return light->_globalId > uint32_t(INT32_MAX) ? -1 : int32_t(light->_globalId);
}
// Makes a light-state default refer to a light.
void kqSetDefaultLight(Attrs::kqAttr* lightStateDefault, Attrs::kqLightAttr* light);

// The stable creation id of a texture binding (its "_sortId"), 0 without one.
uint32_t kqTextureSortId(const Attrs::kqAttr* textureBind);

using kqOutputList = Attrs::kqNonRefCountedAttrList;

} // namespace Vyx::Sg
