/*
 * Carries render state between attribute objects and the graphics device. In most classes apply
 * sends the fields through device setters and synchronizeDefault reads them back, usually from the
 * constants in which the device keeps its state; a few classes leave the device untouched.
 * Constant access goes through one reader and one writer that check for missing or undersized
 * storage, and the writer also puts a changed constant on the helper's list. A null context is
 * accepted throughout and leaves the attribute as it was. Attributes with fixed handles report
 * them as a range with an exclusive end, the others return false.
 */
#include "engine/attrs/state/kqStateAttrs.h"

#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"

namespace Vyx::Attrs
{

using Gfx::kqBaseVisualContext;
using Math::kqVec4f;
using Math::kqVec4i;

// ---- the device's state constants ------------------------------------------------------

bool kqReadDeviceConstant(const void* constantField, void* value, uint32_t bytes)
{
    // The pointer arrives untyped and the cast can't check it, so callers must pass a kqVCConstant
    // or null.
    auto* c = static_cast<const Gfx::kqVCConstant*>(constantField);
    // Zeroing comes before the checks, so the output is defined even when the read fails. The
    // small readers below rely on this and ignore the result.
    std::memset(value, 0, bytes);
    // There is no partial read: asking for 16 bytes from a constant with 4 bytes of storage gives
    // false and 16 zero bytes.
    if (!c || !c->_value || Gfx::kqVCStorageBytes(*c) < bytes)
        return false;
    std::memcpy(value, c->_value, bytes);
    return true;
}

// Returns true only when the stored bytes changed. False covers both a write that was impossible
// and a value that was already there, so it can't be taken as an error. The value must point to at
// least the given number of bytes.
bool kqWriteDeviceConstant(kqBaseVisualContext* device, void* constantField, const void* value, uint32_t bytes)
{
    auto* c = static_cast<Gfx::kqVCConstant*>(constantField);
    // The helper is checked before anything is copied, so the copy and its change mark happen
    // together or not at all. A value stored without the mark would be missing from the list of
    // changed constants.
    if (!device || !c || !c->_value || Gfx::kqVCStorageBytes(*c) < bytes || !device->_shaderConstantHelper)
        return false;
    // Equal bytes end the write here, which keeps repeated applies of the same state off the
    // changed list. The comparison is on bits and not on numbers: 0.0f and -0.0f are equal as
    // floats but count as a change.
    if (std::memcmp(c->_value, value, bytes) == 0)
        return false;
    std::memcpy(c->_value, value, bytes);
    device->_shaderConstantHelper->markChanged(c); // links and numbers it only when not on the list
    return true;
}

namespace
{
// Reads a 32-bit constant, giving 0 when it is missing or too small. Flags therefore read as off
// and enums as their value 0 in that case.
uint32_t word(const void* field)
{
    uint32_t w = 0;
    kqReadDeviceConstant(field, &w, 4);
    return w;
}
// Copies the raw bits of a float with no conversion. Reading the same constant through word would
// turn 0.5 into 1056964608, the integer value of its bit pattern.
float floatOf(const void* field)
{
    float f = 0.0f;
    kqReadDeviceConstant(field, &f, 4);
    return f;
}
// Needs 16 bytes of storage. A constant with less gives the zero vector, not its first components.
kqVec4f vec4f(const void* field)
{
    kqVec4f v{};
    kqReadDeviceConstant(field, &v, 16);
    return v;
}
// The integer counterpart, for constants that pack several enum values into one vector, such as
// the blending factors and the stencil operations.
kqVec4i vec4i(const void* field)
{
    kqVec4i v{};
    kqReadDeviceConstant(field, &v, 16);
    return v;
}
// The device call takes a flag's lowest bit: a stored byte other than 0 or 1 is not a bool.
bool bit(const bool& flag)
{
    // Copying the byte avoids loading a bool that holds something other than 0 or 1, which is
    // undefined in C++. A stored byte of 2 gives false and a byte of 3 gives true.
    uint8_t b;
    std::memcpy(&b, &flag, 1);
    return (b & 1) != 0;
}
// The first handle is inclusive and the end exclusive. Null pointers are skipped, so a caller can
// ask for one end alone.
bool handles(int32_t* first, int32_t* end, int32_t a, int32_t b)
{
    if (first)
        *first = a;
    if (end)
        *end = b;
    return true;
}
// Gives the shade model its default of 1. It is a named object because the defaults of enum fields
// are passed to setDefault by address.
const int32_t kTrue = 1;
} // namespace

// For attributes whose handles are fixed at compile time; b is one past the last handle.
#define KQ_ATTRS_HANDLES(X, a, b)                                                                            \
    bool X::getStaticHandleParameters(int32_t* first, int32_t* end) const { return handles(first, end, a, b); }
// For attributes without fixed handles. The outputs stay unwritten, so their contents mean nothing
// after a false result.
#define KQ_ATTRS_DYNAMIC(X)                                                                                  \
    bool X::getStaticHandleParameters(int32_t*, int32_t*) const { return false; }

// ---- switches ----------------------------------------------------------------------------

// One flag through one setter, read back from one constant.
#define KQ_ATTRS_SWITCH(X, Flag, setter, constant)                                                           \
    void X::apply(kqVisualContext* d)                                                                        \
    {                                                                                                        \
        if (d)                                                                                               \
            d->setter(bit(Flag));                                                                            \
    }                                                                                                        \
    void X::synchronizeDefault(kqVisualContext* d)                                                           \
    {                                                                                                        \
        if (d)                                                                                               \
            Flag = word(d->constant) != 0;                                                                   \
    }

KQ_IMPLEMENT_CLASS(kqAlphaStateAttr)
KQ_FIELDS(kqAlphaStateAttr) { KQ_FIELD(_enabled); }
// Reading back accepts any non-zero word as on, while apply looks at the lowest bit of the stored
// byte. The two agree after a read, because the comparison stores a proper true: a constant of 2
// becomes true and is applied as true.
KQ_ATTRS_SWITCH(kqAlphaStateAttr, _enabled, setAlphaTestState, _alphaTestEnableConstant)
KQ_ATTRS_HANDLES(kqAlphaStateAttr, kAlphaStateHandle, kAlphaStateHandle + 1)

KQ_IMPLEMENT_CLASS(kqBlendStateAttr)
KQ_FIELDS(kqBlendStateAttr)
{
    KQ_FIELD(_enabled);
    KQ_FIELD(_alphaToCoverageEnabled);
}
// This is the on/off switch for blending. The factors and the equation travel separately, through
// kqBlendFunctionAttr.
KQ_ATTRS_SWITCH(kqBlendStateAttr, _enabled, setBlendingState, _blendingEnableConstant)
KQ_ATTRS_HANDLES(kqBlendStateAttr, kBlendStateHandle, kBlendStateHandle + 1)

KQ_IMPLEMENT_CLASS(kqClippingStateAttr)
KQ_FIELDS(kqClippingStateAttr) { KQ_FIELD(_enabled).setDefault(true); }
// The registered default is on, but synchronizeDefault replaces it with what the device holds. If
// the constant can't be read the flag ends up false.
KQ_ATTRS_SWITCH(kqClippingStateAttr, _enabled, setViewportClippingState, _viewportClippingEnableConstant)
KQ_ATTRS_HANDLES(kqClippingStateAttr, kClippingStateHandle, kClippingStateHandle + 1)

KQ_IMPLEMENT_CLASS(kqDepthStateAttr)
KQ_FIELDS(kqDepthStateAttr) { KQ_FIELD(_enabled).setDefault(true); }
// Depth testing and depth writing are two attributes with a constant each, so geometry can be
// tested against the depth buffer without writing to it.
KQ_ATTRS_SWITCH(kqDepthStateAttr, _enabled, setDepthTestState, _depthTestEnableConstant)
KQ_ATTRS_HANDLES(kqDepthStateAttr, kDepthStateHandle, kDepthStateHandle + 1)

KQ_IMPLEMENT_CLASS(kqDepthWriteStateAttr)
KQ_FIELDS(kqDepthWriteStateAttr) { KQ_FIELD(_enabled).setDefault(true); }
KQ_ATTRS_SWITCH(kqDepthWriteStateAttr, _enabled, setDepthWriteState, _depthWriteEnableConstant)
KQ_ATTRS_HANDLES(kqDepthWriteStateAttr, kDepthWriteStateHandle, kDepthWriteStateHandle + 1)

KQ_IMPLEMENT_CLASS(kqFogStateAttr)
KQ_FIELDS(kqFogStateAttr) { KQ_FIELD(_enabled); }
// Fog is switched here, while its mode, range, density and colour are sent by kqFogAttr. To change
// both, both attributes must be applied.
KQ_ATTRS_SWITCH(kqFogStateAttr, _enabled, setFogState, _fogEnableConstant)
KQ_ATTRS_DYNAMIC(kqFogStateAttr)

KQ_IMPLEMENT_CLASS(kqLightingStateAttr)
KQ_FIELDS(kqLightingStateAttr) { KQ_FIELD(_enabled); }
KQ_ATTRS_SWITCH(kqLightingStateAttr, _enabled, setLightingState, _lightingEnableConstant)
KQ_ATTRS_HANDLES(kqLightingStateAttr, kLightingStateHandle, kLightingStateHandle + 1)

KQ_IMPLEMENT_CLASS(kqMaterialSpecularStateAttr)
KQ_FIELDS(kqMaterialSpecularStateAttr) { KQ_FIELD(_state); }
// The flag is called _state in this class, which is why the switch macro takes the field name as
// an argument.
KQ_ATTRS_SWITCH(kqMaterialSpecularStateAttr, _state, setMaterialSpecularState, _materialSpecularStateConstant)
KQ_ATTRS_DYNAMIC(kqMaterialSpecularStateAttr)

KQ_IMPLEMENT_CLASS(kqNormalizeNormalsStateAttr)
KQ_FIELDS(kqNormalizeNormalsStateAttr) { KQ_FIELD(_enabled); }
KQ_ATTRS_SWITCH(kqNormalizeNormalsStateAttr, _enabled, setNormalizeNormalsState, _normalizeNormalsEnableConstant)
KQ_ATTRS_DYNAMIC(kqNormalizeNormalsStateAttr)

KQ_IMPLEMENT_CLASS(kqStencilStateAttr)
KQ_FIELDS(kqStencilStateAttr) { KQ_FIELD(_enabled); }
// Switches the stencil test alone; the comparison, masks and operations belong to
// kqStencilFunctionAttr.
KQ_ATTRS_SWITCH(kqStencilStateAttr, _enabled, setStencilState, _stencilEnableConstant)
KQ_ATTRS_DYNAMIC(kqStencilStateAttr)

KQ_IMPLEMENT_CLASS(kqVertexBlendStateAttr)
KQ_FIELDS(kqVertexBlendStateAttr) { KQ_FIELD(_enabled); }
KQ_ATTRS_SWITCH(kqVertexBlendStateAttr, _enabled, setVertexBlendingState, _vertexBlendingEnableConstant)
KQ_ATTRS_DYNAMIC(kqVertexBlendStateAttr)

KQ_IMPLEMENT_CLASS(kqDitherStateAttr)
KQ_FIELDS(kqDitherStateAttr)
{
    KQ_FIELD(_enabled);
    KQ_FIELD(_matrix).setDefault(uint64_t(0x4071263571603524ull));
}
KQ_ATTRS_SWITCH(kqDitherStateAttr, _enabled, setDitherState, _ditherEnableConstant)
KQ_ATTRS_DYNAMIC(kqDitherStateAttr)

// Two states without a setter of their own: the direct write into their constant.
KQ_IMPLEMENT_CLASS(kqGlobalColorStateAttr)
KQ_FIELDS(kqGlobalColorStateAttr) { KQ_FIELD(_enabled); }
void kqGlobalColorStateAttr::apply(kqVisualContext* d)
{
    // The flag is widened to a 4-byte word because the writer compares and copies 4 bytes. Passing
    // the address of the one-byte bool would read past its end.
    const uint32_t v = bit(_enabled) ? 1u : 0u;
    // The result is ignored on purpose: false is also the normal answer when the constant already
    // holds this value.
    if (d)
        kqWriteDeviceConstant(d, d->_colorEnableConstant, &v, 4);
}
void kqGlobalColorStateAttr::synchronizeDefault(kqVisualContext* d)
{
    if (d)
        _enabled = word(d->_colorEnableConstant) != 0;
}
KQ_ATTRS_HANDLES(kqGlobalColorStateAttr, kGlobalColorStateHandle, kGlobalColorStateHandle + 1)

KQ_IMPLEMENT_CLASS(kqMultiSampleStateAttr)
KQ_FIELDS(kqMultiSampleStateAttr) { KQ_FIELD(_enabled).setDefault(true); }
void kqMultiSampleStateAttr::apply(kqVisualContext* d)
{
    // Follows the same path as the global colour switch: the constant receives exactly 0 or 1,
    // whatever byte the flag holds.
    const uint32_t v = bit(_enabled) ? 1u : 0u;
    if (d)
        kqWriteDeviceConstant(d, d->_multisampleStateConstant, &v, 4);
}
void kqMultiSampleStateAttr::synchronizeDefault(kqVisualContext* d)
{
    if (d)
        _enabled = word(d->_multisampleStateConstant) != 0;
}
KQ_ATTRS_DYNAMIC(kqMultiSampleStateAttr)

KQ_IMPLEMENT_CLASS(kqDestinationAlphaAttr)
KQ_FIELDS(kqDestinationAlphaAttr)
{
    KQ_FIELD(_enabled);
    KQ_FIELD(_alpha).setDefault(uint8_t(255));
}
void kqDestinationAlphaAttr::apply(kqVisualContext*) {}
void kqDestinationAlphaAttr::synchronizeDefault(kqVisualContext*) {}
KQ_ATTRS_DYNAMIC(kqDestinationAlphaAttr)

KQ_IMPLEMENT_CLASS(kqCullFaceAttr)
KQ_FIELDS(kqCullFaceAttr)
{
    KQ_FIELD(_enabled);
    KQ_FIELD(_mode).enumType(&Gfx::kqGetGfxCullFaceModeEnum);
}
void kqCullFaceAttr::apply(kqVisualContext* d)
{
    if (!d)
        return;
    // The mode is sent even when culling is off. The device then holds both values of this
    // attribute, and synchronizeDefault can read both back.
    d->setCullFaceState(bit(_enabled));
    d->setCullFaceMode(_mode);
}
void kqCullFaceAttr::synchronizeDefault(kqVisualContext* d)
{
    if (!d)
        return;
    _enabled = word(d->_cullFaceEnableConstant) != 0;
    // The stored word is cast without a range check, so _mode is only as valid as the constant. An
    // unreadable constant gives the enumerator with value 0.
    _mode = Gfx::KQ_GFX_CULL_FACE_MODE(word(d->_cullFaceModeConstant));
}
KQ_ATTRS_HANDLES(kqCullFaceAttr, kCullFaceHandle, kCullFaceHandle + 1)

KQ_IMPLEMENT_CLASS(kqColorMaskAttr)
KQ_FIELDS(kqColorMaskAttr)
{
    KQ_FIELD(_red).setDefault(true);
    KQ_FIELD(_green).setDefault(true);
    KQ_FIELD(_blue).setDefault(true);
    KQ_FIELD(_alpha).setDefault(true);
    KQ_FIELD(_unused);
}
void kqColorMaskAttr::apply(kqVisualContext* d)
{
    // The four channels go in one call, so a mask can't be half updated. The order is red, green,
    // blue, alpha, and a swapped pair of bools would still compile.
    if (d)
        d->setColorMask(bit(_red), bit(_green), bit(_blue), bit(_alpha));
}
void kqColorMaskAttr::synchronizeDefault(kqVisualContext* d)
{
    if (!d)
        return;
    // One byte a channel from the lowest: red, green, blue, alpha.
    const uint32_t mask = word(d->_colorMaskConstant);
    // A channel is on if any bit of its byte is set. A mask of 0x01000001 turns red and alpha on
    // and leaves green and blue off. A mask that can't be read is 0, which turns all four off
    // although their registered defaults are on.
    _red = (mask & 0xFFu) != 0, _green = (mask & 0xFF00u) != 0;
    _blue = (mask & 0xFF0000u) != 0, _alpha = (mask & 0xFF000000u) != 0;
}
KQ_ATTRS_DYNAMIC(kqColorMaskAttr)

// ---- functions and modes -----------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqAlphaFunctionAttr)
KQ_FIELDS(kqAlphaFunctionAttr)
{
    // The default is first put in an int32_t because it is handed over by address, and the field
    // registration works with the integer value of the enum.
    const int32_t gequal = Gfx::KQ_GFX_COMPARE_GEQUAL;
    KQ_FIELD(_func).enumType(&Gfx::kqGetGfxAlphaFunctionEnum).setDefault(&gequal);
    KQ_FIELD(_refValue);
}
void kqAlphaFunctionAttr::apply(kqVisualContext* d)
{
    if (!d)
        return;
    // The alpha test compares a fragment's alpha with the reference value, so the function and the
    // reference are kept and sent together. Turning the test on is left to kqAlphaStateAttr.
    d->setAlphaFunc(_func);
    d->setAlphaRefValue(_refValue);
}
void kqAlphaFunctionAttr::synchronizeDefault(kqVisualContext* d)
{
    if (!d)
        return;
    _func = Gfx::KQ_GFX_ALPHA_FUNCTION(word(d->_alphaTestFunctionConstant));
    // The reference is stored as a float, unlike the function above it, so it must be read with
    // floatOf and not with word.
    _refValue = floatOf(d->_alphaTestRefValueConstant);
}
KQ_ATTRS_HANDLES(kqAlphaFunctionAttr, kAlphaFunctionHandle, kAlphaFunctionHandle + 1)

KQ_IMPLEMENT_CLASS(kqDepthFunctionAttr)
KQ_FIELDS(kqDepthFunctionAttr)
{
    // With less-or-equal, a second pass over the same geometry at identical depth still passes the
    // test. A strict less would reject it.
    const int32_t lequal = Gfx::KQ_GFX_COMPARE_LEQUAL;
    KQ_FIELD(_func).enumType(&Gfx::kqGetGfxDepthTestFunctionEnum).setDefault(&lequal);
}
void kqDepthFunctionAttr::apply(kqVisualContext* d)
{
    if (d)
        d->setDepthTestFunction(_func);
}
void kqDepthFunctionAttr::synchronizeDefault(kqVisualContext* d)
{
    if (d)
        _func = Gfx::KQ_GFX_DEPTH_TEST_FUNCTION(word(d->_depthTestFunctionConstant));
}
KQ_ATTRS_HANDLES(kqDepthFunctionAttr, kDepthFunctionHandle, kDepthFunctionHandle + 1)

KQ_IMPLEMENT_CLASS(kqShadeModelAttr)
KQ_FIELDS(kqShadeModelAttr) { KQ_FIELD(_mode).enumType(&Gfx::kqGetGfxShadingModeEnum).setDefault(&kTrue); }
void kqShadeModelAttr::apply(kqVisualContext* d)
{
    if (d)
        d->setShadingMode(_mode);
}
void kqShadeModelAttr::synchronizeDefault(kqVisualContext* d)
{
    // An unreadable constant gives mode 0 here, which differs from the registered default of 1.
    if (d)
        _mode = Gfx::KQ_GFX_SHADING_MODE(word(d->_shadingModeConstant));
}
KQ_ATTRS_DYNAMIC(kqShadeModelAttr)

KQ_IMPLEMENT_CLASS(kqPolygonModeAttr)
KQ_FIELDS(kqPolygonModeAttr) { KQ_FIELD(_mode).enumType(&Gfx::kqGetGfxRenderModeEnum); }
void kqPolygonModeAttr::apply(kqVisualContext* d)
{
    if (d)
        d->setRenderMode(_mode);
}
void kqPolygonModeAttr::synchronizeDefault(kqVisualContext* d)
{
    // The mode is kept as an integer word and converted back to its enum, with no check that the
    // value is a known one.
    if (d)
        _mode = Gfx::KQ_GFX_RENDER_MODE(word(d->_renderModeConstant));
}
KQ_ATTRS_DYNAMIC(kqPolygonModeAttr)

KQ_IMPLEMENT_CLASS(kqMaterialModeAttr)
KQ_FIELDS(kqMaterialModeAttr) { KQ_FIELD(_mode).enumType(&Gfx::kqGetGfxMaterialComponentEnum); }
void kqMaterialModeAttr::apply(kqVisualContext* d)
{
    if (d)
        d->setColorMaterial(_mode);
}
void kqMaterialModeAttr::synchronizeDefault(kqVisualContext* d)
{
    // This mode comes from a getter on the device and not from a constant, so the zero fallback of
    // word plays no part here.
    if (d)
        _mode = d->getColorMaterial();
}
KQ_ATTRS_DYNAMIC(kqMaterialModeAttr)

KQ_IMPLEMENT_CLASS(kqDecalAttr)
KQ_FIELDS(kqDecalAttr)
{
    KQ_FIELD(_decalOffset);
    KQ_FIELD(_decalSlope);
}
void kqDecalAttr::apply(kqVisualContext* d)
{
    // The slope goes first and the offset second, the reverse of the order in which the fields are
    // registered. Both are plain numbers, so a swap would compile and only show in the rendered
    // depth.
    if (d)
        d->setDepthOffset(_decalSlope, _decalOffset);
}
void kqDecalAttr::synchronizeDefault(kqVisualContext* d)
{
    if (!d)
        return;
    _decalSlope = floatOf(d->_depthOffsetSlopeConstant);
    _decalOffset = floatOf(d->_depthOffsetOffsetConstant);
}
KQ_ATTRS_DYNAMIC(kqDecalAttr)

KQ_IMPLEMENT_CLASS(kqZScaleOffsetAttr)
KQ_FIELDS(kqZScaleOffsetAttr)
{
    KQ_FIELD(_scale).setDefault(1.0f);
    KQ_FIELD(_offset);
}
void kqZScaleOffsetAttr::apply(kqVisualContext*) {}
void kqZScaleOffsetAttr::synchronizeDefault(kqVisualContext*) {}
KQ_ATTRS_DYNAMIC(kqZScaleOffsetAttr)

KQ_IMPLEMENT_CLASS(kqBlendFunctionAttr)
KQ_FIELDS(kqBlendFunctionAttr)
{
    // These defaults give ordinary transparency when the equation adds the two terms. With a
    // source alpha of 0.25, a source of 0.8 over a destination of 0.4 gives 0.8 * 0.25 + 0.4 *
    // 0.75 = 0.5.
    const int32_t sourceAlpha = Gfx::KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA;
    const int32_t oneMinusSourceAlpha = Gfx::KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA;
    KQ_FIELD(_src).enumType(&Gfx::kqGetGfxBlendingFunctionEnum).setDefault(&sourceAlpha);
    KQ_FIELD(_dst).enumType(&Gfx::kqGetGfxBlendingFunctionEnum).setDefault(&oneMinusSourceAlpha);
    KQ_FIELD(_eq).enumType(&Gfx::kqGetGfxBlendingEquationEnum);
    KQ_FIELD(_unused);
    KQ_FIELD(_blendConstant);
    KQ_FIELD(_blendStage);
    KQ_FIELD(_blendA);
    KQ_FIELD(_blendB);
    KQ_FIELD(_blendC);
    KQ_FIELD(_blendD);
}
void kqBlendFunctionAttr::apply(kqVisualContext* d)
{
    if (!d)
        return;
    // Source and destination factors are set in one call because the device keeps them in one
    // constant; the equation has a constant of its own.
    d->setBlendingMode(_src, _dst);
    d->setBlendingEquation(_eq);
}
void kqBlendFunctionAttr::synchronizeDefault(kqVisualContext* d)
{
    if (!d)
        return;
    // x holds the source factor and y the destination factor; z and w are not used. If the
    // constant has less than 16 bytes of storage, both factors read as 0.
    const kqVec4i mode = vec4i(d->_blendingModeConstant);
    _src = Gfx::KQ_GFX_BLENDING_FUNCTION(mode.x);
    _dst = Gfx::KQ_GFX_BLENDING_FUNCTION(mode.y);
    _eq = Gfx::KQ_GFX_BLENDING_EQUATION(word(d->_blendingEquationConstant));
}
// The last handle is inclusive in its name's constant, so 1 is added to get the exclusive end that
// handles expects.
KQ_ATTRS_HANDLES(kqBlendFunctionAttr, kBlendFunctionHandle, kBlendFunctionHandleLast + 1)

KQ_IMPLEMENT_CLASS(kqStencilFunctionAttr)
KQ_FIELDS(kqStencilFunctionAttr)
{
    // With this comparison each fragment passes the stencil test, whatever the reference value and
    // the buffer hold.
    const int32_t always = Gfx::KQ_GFX_COMPARE_ALWAYS;
    KQ_FIELD(_refVal);
    KQ_FIELD(_func).enumType(&Gfx::kqGetGfxStencilFunctionEnum).setDefault(&always);
    // All bits set means the full stencil value takes part in writes and, through _readMask, in
    // comparisons. Clearing a bit takes that bit out.
    KQ_FIELD(_writeMask).setDefault(0xFFFFFFFFu);
    KQ_FIELD(_readMask).setDefault(0xFFFFFFFFu);
    KQ_FIELD(_stenFailOp).enumType(&Gfx::kqGetGfxStencilOperationEnum);
    KQ_FIELD(_stenPassZPassOp).enumType(&Gfx::kqGetGfxStencilOperationEnum);
    KQ_FIELD(_stenPassZFailOp).enumType(&Gfx::kqGetGfxStencilOperationEnum);
}
void kqStencilFunctionAttr::apply(kqVisualContext* d)
{
    if (!d)
        return;
    // The order is stencil fail, then both tests pass, then stencil pass with depth fail. The
    // three share one type, so the compiler can't catch a wrong order.
    d->setStencilOps(_stenFailOp, _stenPassZPassOp, _stenPassZFailOp);
    d->setStencilRefVal(_refVal);
    d->setStencilFunc(_func);
    d->setStencilReadMask(_readMask);
    d->setStencilWriteMask(_writeMask);
}
void kqStencilFunctionAttr::synchronizeDefault(kqVisualContext* d)
{
    if (!d)
        return;
    const kqVec4i ops = vec4i(d->_stencilOpsConstant);
    // x, y and z follow the argument order of setStencilOps in apply, and w is ignored. A change
    // to one side needs the same change on the other, or a read followed by an apply would
    // exchange the operations.
    _stenFailOp = Gfx::KQ_GFX_STENCIL_OPERATION(ops.x);
    _stenPassZPassOp = Gfx::KQ_GFX_STENCIL_OPERATION(ops.y);
    _stenPassZFailOp = Gfx::KQ_GFX_STENCIL_OPERATION(ops.z);
    _refVal = word(d->_stencilRefValueConstant);
    _func = Gfx::KQ_GFX_STENCIL_FUNCTION(word(d->_stencilFunctionConstant));
    // An unreadable mask becomes 0, which takes every bit out, the opposite of the all-ones
    // default.
    _readMask = word(d->_stencilReadMaskConstant);
    _writeMask = word(d->_stencilWriteMaskConstant);
}
KQ_ATTRS_DYNAMIC(kqStencilFunctionAttr)

// ---- colours, fog and material -----------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqColorAttr)
KQ_FIELDS(kqColorAttr) { KQ_FIELD(_color).setDefault(kqVec4f{1.0f, 1.0f, 1.0f, 1.0f}); }
void kqColorAttr::apply(kqVisualContext* d)
{
    if (d)
        d->setColor(_color);
}
void kqColorAttr::synchronizeDefault(kqVisualContext* d)
{
    // If the constant can't be read the colour becomes zero in all four components, alpha
    // included, and not the registered opaque white.
    if (d)
        _color = vec4f(d->_colorConstant);
}
KQ_ATTRS_HANDLES(kqColorAttr, kColorHandle, kColorHandle + 1)

KQ_IMPLEMENT_CLASS(kqSceneAmbientColorAttr)
KQ_FIELDS(kqSceneAmbientColorAttr) { KQ_FIELD(_color); }
void kqSceneAmbientColorAttr::apply(kqVisualContext* d)
{
    if (d)
        d->setSceneAmbient(_color);
}
void kqSceneAmbientColorAttr::synchronizeDefault(kqVisualContext* d)
{
    // All four components are read back, alpha too, so applying the attribute again passes the
    // same vector to the device.
    if (d)
        _color = vec4f(d->_sceneAmbientConstant);
}
KQ_ATTRS_DYNAMIC(kqSceneAmbientColorAttr)

KQ_IMPLEMENT_CLASS(kqFogAttr)
KQ_FIELDS(kqFogAttr)
{
    const int32_t exp2 = Gfx::KQ_GFX_FOG_MODE_EXP2;
    KQ_FIELD(_mode).enumType(&Gfx::kqGetGfxFogModeEnum).setDefault(&exp2);
    KQ_FIELD(_nearVal);
    KQ_FIELD(_farVal).setDefault(1000.0f);
    KQ_FIELD(_density);
    KQ_FIELD(_color).setDefault(kqVec4f{0.0f, 0.0f, 0.0f, 1.0f});
}
void kqFogAttr::apply(kqVisualContext* d)
{
    if (!d)
        return;
    // The braces zero the whole structure, so a member that isn't assigned below reaches the
    // device as zero and not as stack garbage.
    Gfx::kqFogParams p{};
    p._color = _color, p._mode = _mode, p._near = _nearVal, p._far = _farVal, p._density = _density;
    d->setFogParams(p);
}
void kqFogAttr::synchronizeDefault(kqVisualContext* d)
{
    if (!d)
        return;
    const Gfx::kqFogParams p = d->getFogParams();
    // Mirrors the assignments in apply, one for one. A new fog parameter has to be added in both
    // places, or it is lost when the state is read and applied again.
    _color = p._color, _mode = p._mode, _nearVal = p._near, _farVal = p._far, _density = p._density;
}
KQ_ATTRS_DYNAMIC(kqFogAttr)

KQ_IMPLEMENT_CLASS(kqMaterialAttr)
KQ_FIELDS(kqMaterialAttr)
{
    // Opaque black, shared by the four material colours, so a material that sets nothing adds no
    // colour but keeps an alpha of 1.
    const kqVec4f black{0.0f, 0.0f, 0.0f, 1.0f};
    KQ_FIELD(_shininess);
    KQ_FIELD(_diffuse).setDefault(black);
    KQ_FIELD(_ambient).setDefault(black);
    KQ_FIELD(_emission).setDefault(black);
    KQ_FIELD(_specular).setDefault(black);
    KQ_FIELD(_flags);
}
void kqMaterialAttr::apply(kqVisualContext* d)
{
    // The argument order is ambient, diffuse, specular, emission, which is not the order of
    // registration above. All four are vectors of the same type, so a mix-up would compile.
    if (d)
        d->setMaterial(_ambient, _diffuse, _specular, _emission, _shininess);
}
void kqMaterialAttr::synchronizeDefault(kqVisualContext* d)
{
    if (!d)
        return;
    _ambient = vec4f(d->_materialAmbientConstant);
    _diffuse = vec4f(d->_materialDiffuseConstant);
    _specular = vec4f(d->_materialSpecularConstant);
    _emission = vec4f(d->_materialEmissionConstant);
    // Shininess is a single number kept in the x component of a vector constant. The whole vector
    // is read and the rest dropped, so storage below 16 bytes gives a shininess of 0.
    _shininess = vec4f(d->_materialShininessConstant).x;
}
KQ_ATTRS_HANDLES(kqMaterialAttr, kMaterialHandle, kMaterialHandle + 1)

// ---- pipeline modes and the console's register split ------------------------------------

KQ_IMPLEMENT_CLASS(kqPixelPipelineModeAttr)
KQ_FIELDS(kqPixelPipelineModeAttr) { KQ_FIELD(_pipelineMode).enumType(&Gfx::kqGetGfxPixelPipelineModeEnum); }
void kqPixelPipelineModeAttr::apply(kqVisualContext* d)
{
    if (d)
        d->setPixelPipelineMode(_pipelineMode);
}
void kqPixelPipelineModeAttr::synchronizeDefault(kqVisualContext* d)
{
    // The mode is an ordinary member of the device that already has the enum type, so it needs
    // neither a constant read nor a cast.
    if (d)
        _pipelineMode = d->_pixelPipelineMode;
}
KQ_ATTRS_DYNAMIC(kqPixelPipelineModeAttr)

KQ_IMPLEMENT_CLASS(kqVertexPipelineModeAttr)
KQ_FIELDS(kqVertexPipelineModeAttr) { KQ_FIELD(_mode).enumType(&Gfx::kqGetGfxVertexPipelineModeEnum); }
void kqVertexPipelineModeAttr::apply(kqVisualContext* d)
{
    // The mode goes through the setter even though synchronizeDefault reads the device's member
    // directly, so that the device can act on the change.
    if (d)
        d->setVertexPipelineMode(_mode);
}
void kqVertexPipelineModeAttr::synchronizeDefault(kqVisualContext* d)
{
    if (d)
        _mode = d->_vertexPipelineMode;
}
KQ_ATTRS_DYNAMIC(kqVertexPipelineModeAttr)

KQ_IMPLEMENT_CLASS(kqXenonGprAttr)
KQ_FIELDS(kqXenonGprAttr)
{
    KQ_FIELD(_vertexShaderCount);
    KQ_FIELD(_pixelShaderCount);
}
void kqXenonGprAttr::apply(kqVisualContext*) {}
void kqXenonGprAttr::synchronizeDefault(kqVisualContext*) {}
KQ_ATTRS_DYNAMIC(kqXenonGprAttr)

} // namespace Vyx::Attrs
