// The typed containers of the device classes: lists of shader constants, defines and
// sampler sources, the state-modifier and swap-callback lists, the constant pool and the
// constants by name.
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/gfx/catalogue/device/kqGfxDeviceCatalogue.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"

namespace Vyx::Gfx
{

using namespace Core;

KQ_OBJECT_LIST_ROWS(kqGfxShaderConstantList, kqGfxShaderConstant)
KQ_OBJECT_LIST_ROWS(kqGfxShaderDefineList, kqGfxShaderDefine)
KQ_OBJECT_LIST_ROWS(kqGfxShaderDefineListList, kqGfxShaderDefineList)
KQ_OBJECT_LIST_ROWS(kqTextureSamplerSourceList, kqTextureSamplerSource)

// Its elements are KQ_GFX_STATE_MODIFIER values.
KQ_IMPLEMENT_CLASS(kqGfxStateModifierList)
KQ_FIELDS(kqGfxStateModifierList)
{
    auto data = r.inheritedAs<kqMemoryRefMetaField>("_data").memSize(0);
    if (kqMemoryRefMetaField* field = data.get())
    {
        auto* element = kqNewMetaField<kqEnumMetaField>(kqObjectPoolById(kqPoolId::kMetaData));
        if (element)
        {
            element->_getMetaEnumFunction = &kqGetGfxStateModifierEnum;
            element->updateTypeInfo();
            field->_memType = element;
            field->_memTypeRef = element; // the field keeps the element kind's reference
        }
    }
}

// Plain structures (a function and its argument), never followed.
KQ_IMPLEMENT_CLASS(kqSwapBufferStructList)
KQ_FIELDS(kqSwapBufferStructList)
{
    r.inheritedAs<kqMemoryRefMetaField>("_data").elements<kqStructMetaField>().memSize(0);
}

KQ_IMPLEMENT_CLASS(kqVCConstantHandlePool)
KQ_NO_FIELDS(kqVCConstantHandlePool)

// "_values" first, then "_keys".
KQ_IMPLEMENT_CLASS(kqStringVCConstantHashTable)
KQ_FIELDS(kqStringVCConstantHashTable)
{
    r.inheritedAs<kqMemoryRefMetaField>("_values").elements<kqRawRefMetaField>().memSize(0);
    r.inheritedAs<kqMemoryRefMetaField>("_keys").elements<kqStringMetaField>().memSize(0);
}

} // namespace Vyx::Gfx
