#pragma once
// What the attribute stacks and the sorter read of the attribute classes, in one place.
// The light and texture-binding classes are reached by class and field name, so the stacks
// need none of their headers.
#include "engine/attrs/core/kqAttr.h"
#include "engine/attrs/core/kqAttrDefaultManager.h"
#include "engine/attrs/core/kqAttrLists.h"

namespace Vyx::Attrs
{
class kqLightAttr;
class kqLightStateAttr;
} // namespace Vyx::Attrs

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

// Attribute index of a registered class by name; -1 when it is not registered.
int32_t kqAttrClassIndexByName(const char* className);
inline int32_t kqLightStateClassIndex()
{
    return kqAttrClassIndexByName("kqLightStateAttr");
}
inline int32_t kqLightClassIndex()
{
    return kqAttrClassIndexByName("kqLightAttr");
}

// The light of a light-state attribute (null without one) and a light's global id.
Attrs::kqLightAttr* kqLightOfState(const Attrs::kqLightStateAttr* lightState);
int32_t kqLightGlobalId(const Attrs::kqLightAttr* light);
// Makes a light-state default refer to a light.
void kqSetDefaultLight(Attrs::kqAttr* lightStateDefault, Attrs::kqLightAttr* light);

// The stable creation id of a texture binding (its "_sortId"), 0 without one.
uint32_t kqTextureSortId(const Attrs::kqAttr* textureBind);

using kqOutputList = Attrs::kqNonRefCountedAttrList;

} // namespace Vyx::Sg
