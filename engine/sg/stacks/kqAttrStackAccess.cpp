#include "engine/sg/stacks/kqAttrStackAccess.h"

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"

namespace Vyx::Sg
{

using Core::kqMetaField;
using Core::kqMetaObject;

namespace
{
// A field of the object's class by name, when it has the given size.
void* fieldOf(const Core::kqObject* object, const char* name, size_t size)
{
    if (!object)
        return nullptr;
    kqMetaField* f = object->getMeta() ? object->getMeta()->getField(name) : nullptr;
    if (!f || f->getSize() != size)
        return nullptr;
    return const_cast<void*>(f->address(object));
}
} // namespace

void kqSetDefaultLight(Attrs::kqAttr* lightStateDefault, Attrs::kqLightAttr* light)
{
    if (!lightStateDefault || !lightStateDefault->getMeta()->isOfType(Attrs::kqLightStateAttr::getClassMetaSafe()))
        return;
    auto* state = static_cast<Attrs::kqLightStateAttr*>(lightStateDefault);
    if (state->_light == light)
        return;
    if (light)
        light->addRef();
    if (state->_light)
        state->_light->release();
    state->_light = light;
}

uint32_t kqTextureSortId(const Attrs::kqAttr* textureBind)
{
    auto* id = static_cast<const uint32_t*>(fieldOf(textureBind, "_sortId", 4));
    return id ? *id : 0;
}

} // namespace Vyx::Sg
