// The device's standard shader constants: registration with their defaults, the device
// storage some are bound to, the configured defaults, and the fog and colour-material forms.
#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"

namespace Vyx::Gfx
{

namespace
{
using Math::kqMatrix44f;
using Math::kqVec4f;
using Math::kqVec4i;

// Slots of the device's _matrices array: projection at 0, modelview at 1, texture matrices from 2
// on. With 16 of them, the textureMatrix record covers slots 2 to 17.
constexpr uint32_t kBlendVectorCount = 768;
constexpr uint32_t kMatrixModelview = 1, kMatrixProjection = 0, kMatrixTexture0 = 2, kTextureMatrices = 16;

// Grows a device vector to count elements (new ones zero); answers its storage or null.
void* growVector(kqBaseVisualContext& device, Core::kqVectorValue& vector, const char* fieldName, uint32_t count)
{
    // The element size is known only to the meta field, so the field is looked up by name and must
    // be a vector field. A null answer here or below makes KQ_BIND leave the record pointer null.
    auto* field = dynamic_cast<Core::kqVectorMetaField*>(device.getMeta()->getField(fieldName));
    if (!field)
        return nullptr;
    uint32_t elementBytes = field->elementSize();
    // _size counts bytes: 64 bytes of 16-byte elements are a capacity of 4. An element size of 0
    // gives capacity 0 and avoids the division.
    uint32_t capacity = elementBytes ? vector._storage._size / elementBytes : 0;
    if (vector._storage._block == nullptr || capacity < count)
    {
        if (field->setCapacity(&vector, count) != Core::kSuccess)
        {
            Core::kqReportHandler::reportError("Shader constants: the device's %s cannot hold %u elements.",
                                               fieldName, count);
            return nullptr;
        }
    }
    // Only the elements past the old count are cleared; earlier ones keep their values and the
    // vector never shrinks. Going from 2 to 8 elements of 16 bytes clears 96 bytes from offset 32.
    if (vector._count < count)
    {
        std::memset(static_cast<uint8_t*>(vector._storage._block) + size_t(vector._count) * elementBytes, 0,
                    size_t(count - vector._count) * elementBytes);
        vector._count = count;
    }
    // The record will point straight at this block, so the vector must not be reallocated while
    // the record is bound to it.
    return vector._storage._block;
}
// Exactly four numbers, apart by spaces or commas.
bool readFourNumbers(const char* text, kqVec4f& value)
{
    // The numbers are gathered here first, so value stays untouched when the text is refused.
    float v[4];
    const char* p = text;
    for (float& f : v)
    {
        // strtof skips blanks by itself but stops at a comma, hence this loop. A run of separators
        // counts as one.
        while (*p == ' ' || *p == ',' || *p == '\t')
            ++p;
        char* end = nullptr;
        f = std::strtof(p, &end);
        if (end == p)
            return false;
        p = end;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    // Only blanks and tabs may follow the fourth number: "1, 2, 3, 4 " is accepted, while a fifth
    // number or a trailing comma is refused.
    if (*p != 0)
        return false;
    value = kqVec4f{v[0], v[1], v[2], v[3]};
    return true;
}
} // namespace

// Fills the helper in three steps: initialize, one record per stem, then the configured values.
// KQ_OWN records keep their value in the helper's pools, KQ_BIND records use memory of the device.
void kqBaseVisualContext::registerStandardConstants()
{
    kqShaderConstantHelper* h = _shaderConstantHelper;
    if (!h)
    {
        Core::kqReportHandler::reportError("Shader constants: the device has no constant helper.");
        return;
    }
    h->initialize();
    const kqVec4f zero4f{0.0f, 0.0f, 0.0f, 0.0f};
    const kqVec4i zero4i{0, 0, 0, 0};
    const kqVec4i blendDefault{4, 5, 0, 0};
    const kqMatrix44f& identity = Math::kqMatrix44fIdentity;
    // A negative count must become 0 before the cast, since as unsigned it would ask for billions
    // of elements.
    uint32_t stages = uint32_t(getMaxNumTextureStates() > 0 ? getMaxNumTextureStates() : 0);

// The C++ type of the value fixes the record's type, and setConstantValue refuses other types
// later; hence the explicit int32_t(0) and 0.0f. Signed and unsigned integers share one type code.
// If the record already has a value of that type, registering again sets it back to the default.
#define KQ_OWN(stem, value) _##stem##Constant = h->registerConstant(_##stem##Name, value)
// The storage expression is evaluated twice, in the test and as the argument. For growVector the
// second call finds the vector large enough and answers the same block.
#define KQ_BIND(stem, type, storage, count)                                                                  \
    _##stem##Constant = (storage) ? h->bindConstant(_##stem##Name, type, storage, count) : nullptr
// #field turns the member's name into the text growVector looks up, so member and meta field
// cannot drift apart.
#define KQ_BIND_STAGES(stem, field, type)                                                                    \
    KQ_BIND(stem, type, growVector(*this, field, #field, stages), stages)

    KQ_OWN(alphaBlendingEnable, false);
    KQ_OWN(alphaBlendingMode, blendDefault);
    KQ_OWN(alphaBlendingEquation, int32_t(0));
    KQ_OWN(alphaTestEnable, false);
    KQ_OWN(alphaTestFunction, int32_t(6));
    KQ_OWN(alphaTestRefValue, 0.0f);
    KQ_OWN(blendingEnable, false);
    KQ_OWN(blendingMode, blendDefault);
    KQ_OWN(blendingEquation, int32_t(0));
    KQ_OWN(blendingAlphaToCoverage, false);
    KQ_BIND(blendVectors, KQ_VC_TYPE_VEC4F, growVector(*this, _blendVectors, "_blendVectors", kBlendVectorCount),
            kBlendVectorCount);
    KQ_OWN(clearColor, zero4f);
    KQ_OWN(clearDepth, 1.0f);
    KQ_OWN(clearStencil, uint32_t(0));
    KQ_OWN(color, zero4f);
    KQ_OWN(colorEnable, false);
    KQ_OWN(colorMask, 0xFFFFFFFFu);
    KQ_OWN(cullFaceEnable, false);
    KQ_OWN(cullFaceMode, int32_t(0));
    KQ_OWN(depthOffsetOffset, 0.0f);
    KQ_OWN(depthOffsetSlope, 0.0f);
    KQ_OWN(depthTestEnable, false);
    KQ_OWN(depthTestFunction, int32_t(3));
    KQ_OWN(depthWriteEnable, false);
    KQ_OWN(ditherEnable, false);
    KQ_OWN(fogEnable, false);
    KQ_OWN(fogColor, zero4f);
    KQ_OWN(fogParams, zero4f);
    KQ_OWN(fogMode, int32_t(0));
    KQ_OWN(lightingEnable, false);
    KQ_OWN(materialMode, zero4i);
    KQ_OWN(materialAmbient, zero4f);
    KQ_OWN(materialDiffuse, zero4f);
    KQ_OWN(materialSpecular, zero4f);
    KQ_OWN(materialEmission, zero4f);
    KQ_OWN(materialShininess, zero4f);
    KQ_OWN(materialSpecularState, true);
    // These records read the device's matrices in place. A write into _matrices changes the value
    // without passing setConstantValue, so the write alone does not put the record on the changed
    // list.
    KQ_BIND(matrixModelview, KQ_VC_TYPE_MATRIX, &_matrices[kMatrixModelview], 1);
    KQ_BIND(matrixProjection, KQ_VC_TYPE_MATRIX, &_matrices[kMatrixProjection], 1);
    KQ_OWN(matrixModelviewProjection, identity);
    KQ_OWN(matrixModel, identity);
    KQ_OWN(matrixModelInverseTranspose, identity);
    KQ_OWN(matrixModelviewInverseTranspose, identity);
    KQ_OWN(multisampleState, false);
    KQ_OWN(normalizeNormalsEnable, false);
    KQ_OWN(renderMode, int32_t(0));
    KQ_OWN(sceneAmbient, zero4f);
    KQ_OWN(shadingMode, int32_t(1));
    KQ_OWN(stencilEnable, false);
    KQ_OWN(stencilFunction, int32_t(7));
    KQ_OWN(stencilRefValue, uint32_t(0));
    KQ_OWN(stencilOps, zero4i);
    KQ_OWN(stencilReadMask, 0xFFFFFFFFu);
    KQ_OWN(stencilWriteMask, 0xFFFFFFFFu);
    // One element per texture stage. The type code must fit the vector's real element size,
    // because the record's byte size is computed from it: 8 stages of VEC4F count as 128 bytes, 8
    // of BOOL as 32.
    KQ_BIND_STAGES(textureEnable, _textureEnable, KQ_VC_TYPE_BOOL);
    KQ_BIND_STAGES(textureDimensions, _textureDimensions, KQ_VC_TYPE_VEC4F);
    KQ_BIND_STAGES(textureWrapFilter, _textureWrapFilter, KQ_VC_TYPE_VEC4I);
    KQ_BIND_STAGES(textureFunction, _textureFunction, KQ_VC_TYPE_INT);
    KQ_BIND_STAGES(textureFunctionAlpha, _textureFunctionAlpha, KQ_VC_TYPE_INT);
    KQ_BIND_STAGES(textureFunctionColor, _textureFunctionColor, KQ_VC_TYPE_INT);
    KQ_BIND_STAGES(textureMatrixEnable, _textureMatrixEnable, KQ_VC_TYPE_BOOL);
    KQ_BIND_STAGES(textureBorderColor, _textureBorderColor, KQ_VC_TYPE_VEC4F);
    KQ_BIND_STAGES(textureLodBias, _textureLodBias, KQ_VC_TYPE_FLOAT);
    KQ_BIND_STAGES(textureMinLod, _textureMinLod, KQ_VC_TYPE_INT);
    KQ_BIND_STAGES(textureMaxLod, _textureMaxLod, KQ_VC_TYPE_INT);
    KQ_BIND_STAGES(textureAniso, _textureAniso, KQ_VC_TYPE_INT);
    // The count is fixed at 16 here and does not follow the number of stages.
    KQ_BIND(textureMatrix, KQ_VC_TYPE_MATRIX, &_matrices[kMatrixTexture0], kTextureMatrices);
    KQ_OWN(time, zero4f);
    KQ_OWN(vertexBlendingEnable, false);
    KQ_OWN(viewportClippingEnable, false);
    KQ_OWN(viewMatrix, identity);
    KQ_OWN(inverseViewMatrix, identity);
    KQ_OWN(eyePoint, zero4f);
    KQ_OWN(hasVertexColor, false);
#undef KQ_OWN
#undef KQ_BIND
#undef KQ_BIND_STAGES
    // Runs last, so that configured values replace the defaults registered above and meet records
    // whose type is already set.
    loadDefaultShaderConstants();
}

void kqBaseVisualContext::loadDefaultShaderConstants()
{
    static const char kSection[] = "Gfx/DefaultShaderConstants";
    Core::kqRegistry* registry = Core::kqCoreGetRegistry();
    if (!registry || !_shaderConstantHelper || !registry->exists(kSection))
        return;
    Core::kqInterimStringList names;
    registry->getStringList(kSection, names);
    for (const kqStringRef& name : names)
    {
        char path[Core::kqRegistry::kPathCapacity];
        std::snprintf(path, sizeof path, "%s/@%s", kSection, name.c_str());
        kqVec4f value{0.0f, 0.0f, 0.0f, 0.0f};
        char text[256];
        // A bad entry costs only itself; the loop goes on with the next name.
        if (registry->getValueText(path, text, sizeof text) != Core::kSuccess || !readFourNumbers(text, value))
        {
            Core::kqReportHandler::reportWarning("%s: \"%s\" is not four numbers; skipped.", kSection, name.c_str());
            continue;
        }
        // getConstantHandle makes a record for an unknown name, so the section can also add
        // constants of its own, always as four floats. If the name belongs to a record of another
        // type, such as the float clearDepth, the value is refused and the default stays.
        _shaderConstantHelper->setConstant(_shaderConstantHelper->getConstantHandle(name), value);
    }
}

// The cached pointers lead to records of the helper, so they are dropped together with clearing
// it. A stem missing from the name list would keep its old pointer.
void kqBaseVisualContext::releaseShaderConstants()
{
    if (_shaderConstantHelper)
        _shaderConstantHelper->clear();
#define KQ_FORGET(stem, name) _##stem##Constant = nullptr;
    KQ_GFX_SHADER_CONSTANT_NAMES(KQ_FORGET)
#undef KQ_FORGET
}

kqFogParams kqBaseVisualContext::getFogParams() const
{
    kqFogParams params{};
    auto* parameters = constantRecord(_fogParamsConstant);
    auto* color = constantRecord(_fogColorConstant);
    auto* mode = constantRecord(_fogModeConstant);
    // _value is untyped, so each cast needs the type check before it. A record that is absent,
    // empty or of another type leaves its part of params as initialised.
    if (parameters && parameters->_value && parameters->_type == KQ_VC_TYPE_VEC4F)
    {
        const auto& p = *static_cast<const kqVec4f*>(parameters->_value);
        // Of a stored {0.5, 10, 100, 0}, density is 0.5, near 10 and far 100; w is not read.
        params._density = p.x, params._near = p.y, params._far = p.z;
    }
    if (color && color->_value && color->_type == KQ_VC_TYPE_VEC4F)
        params._color = *static_cast<const kqVec4f*>(color->_value);
    if (mode && mode->_value && mode->_type == KQ_VC_TYPE_INT)
        params._mode = KQ_GFX_FOG_MODE(*static_cast<const int32_t*>(mode->_value));
    return params;
}

KQ_GFX_MATERIAL_COMPONENT kqBaseVisualContext::getColorMaterial() const
{
    auto* c = constantRecord(_materialModeConstant);
    if (!c || !c->_value || c->_type != KQ_VC_TYPE_VEC4I)
        return KQ_GFX_MATERIAL_COMPONENT_NONE;
    const auto& f = *static_cast<const kqVec4i*>(c->_value);
    // x, y, z and w flag ambient, diffuse, emissive and specular. The pair is tested first, as x
    // alone would otherwise answer for it. The first match wins: {1,1,0,0} gives
    // AMBIENT_AND_DIFFUSE, {0,1,1,0} gives DIFFUSE and the emissive flag goes unseen.
    if (f.x && f.y)
        return KQ_GFX_MATERIAL_COMPONENT_AMBIENT_AND_DIFFUSE;
    if (f.x)
        return KQ_GFX_MATERIAL_COMPONENT_AMBIENT;
    if (f.y)
        return KQ_GFX_MATERIAL_COMPONENT_DIFFUSE;
    if (f.z)
        return KQ_GFX_MATERIAL_COMPONENT_EMISSIVE;
    if (f.w)
        return KQ_GFX_MATERIAL_COMPONENT_SPECULAR;
    return KQ_GFX_MATERIAL_COMPONENT_NONE;
}

} // namespace Vyx::Gfx
