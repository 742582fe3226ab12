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

int32_t kqAttrClassIndexByName(const char* className)
{
    kqMetaObject* meta = Core::kqFindMetaObject(className);
    return meta ? meta->_id : -1;
}

Attrs::kqLightAttr* kqLightOfState(const Attrs::kqLightStateAttr* lightState)
{
    auto* slot = static_cast<Attrs::kqLightAttr**>(
        fieldOf(reinterpret_cast<const Core::kqObject*>(lightState), "_light", sizeof(void*)));
    return slot ? *slot : nullptr;
}

int32_t kqLightGlobalId(const Attrs::kqLightAttr* light)
{
    auto* id = static_cast<int32_t*>(fieldOf(reinterpret_cast<const Core::kqObject*>(light), "_globalId", 4));
    return id ? *id : -1;
}

void kqSetDefaultLight(Attrs::kqAttr* lightStateDefault, Attrs::kqLightAttr* light)
{
    auto* slot = static_cast<Core::kqObject**>(fieldOf(lightStateDefault, "_light", sizeof(void*)));
    if (!slot || *slot == reinterpret_cast<Core::kqObject*>(light))
        return;
    kqMetaField* f = lightStateDefault->getMeta()->getField("_light");
    auto* l = reinterpret_cast<Core::kqObject*>(light);
    auto* ref = dynamic_cast<Core::kqRefMetaField*>(f);
    if (ref && ref->_refCounted)
    {
        if (l)
            l->addRef();
        if (*slot)
            (*slot)->release();
    }
    *slot = l;
}

uint32_t kqTextureSortId(const Attrs::kqAttr* textureBind)
{
    auto* id = static_cast<const uint32_t*>(fieldOf(textureBind, "_sortId", 4));
    return id ? *id : 0;
}

} // namespace Vyx::Sg
