/*
 * Sets the light of a light-state default and reads a texture binding's sort id, checking the
 * class before each downcast, so null or another kind of attribute changes nothing or gives 0.
 */
#include "engine/sg/stacks/kqAttrStackAccess.h"

#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"

namespace Vyx::Sg
{

void kqSetDefaultLight(Attrs::kqAttr* lightStateDefault, Attrs::kqLightAttr* light)
{
    if (!lightStateDefault || !lightStateDefault->getMeta()->isOfType(Attrs::kqLightStateAttr::getClassMetaSafe()))
        return;
    auto* state = static_cast<Attrs::kqLightStateAttr*>(lightStateDefault);
    if (state->_light == light)
        return;
    // Taken before the old light is released, which could otherwise end the new one.
    if (light)
        light->addRef();
    if (state->_light)
        state->_light->release();
    state->_light = light;
}

uint32_t kqTextureSortId(const Attrs::kqAttr* textureBind)
{
    if (!textureBind || !textureBind->getMeta()->isOfType(Attrs::kqTextureBindAttr2::getClassMetaSafe()))
        return 0;
    return static_cast<const Attrs::kqTextureBindAttr2*>(textureBind)->getSortId();
}

} // namespace Vyx::Sg
