// The registration rows of the render device and what it owns: the visual-context chain,
// capability managers, shaders, shader constants, framebuffers, lights, caches and pools.
#include "engine/gfx/catalogue/device/kqGfxDeviceCatalogue.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx
{

using namespace Core;
using Math::kqVec4fMetaField;
using Math::kqVec4iMetaField;

// Registers an enum member together with the getter for its enum's meta object. Defaults on these
// rows are passed by address, which is why the field functions below first declare small named
// constants.
#define KQ_ENUM(member, getter) KQ_FIELD(member).enumType(&getter)
// The tail of a row's call chain, written after a dot. It marks a raw memory block as belonging to
// the object: destroyed with it, and released when the object is copied over or reset.
#define KQ_OWNED_BLOCK destruct(true).releaseOnCopy(true).releaseOnReset(true)
// For classes that register no fields of their own but still need a meta object. This macro and
// the two above are undefined again at the end of the file.
#define KQ_GFX_EMPTY_ROWS(X)                                                                                 \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_NO_FIELDS(X)

// ---- the visual-context chain ----------------------------------------------------------

#define KQ_GFX_CONSTANT_STORAGE(stem, name) kqStringRef kqBaseVisualContext::_##stem##Name;
// Defines the out-of-class storage for one static name string per entry of the list. The same list
// is expanded again in the field rows below, so a name added to it gets its storage, its static
// row and its constant row together; the class must declare the matching members.
KQ_GFX_SHADER_CONSTANT_NAMES(KQ_GFX_CONSTANT_STORAGE)
#undef KQ_GFX_CONSTANT_STORAGE
kqStringRef kqOglVisualContext::_textureBindStagesName;

// This class is abstract, so its last row names kqPlatformVisualContext as the class to make in
// its place. That class names kqVisualContext in turn.
KQ_IMPLEMENT_ABSTRACT_CLASS(kqBaseVisualContext)
KQ_FIELDS(kqBaseVisualContext)
{
    const int32_t zero = 0;
    // A reset of the context leaves the timer as it is.
    KQ_FIELD(_timer).reset(kResetByNoReset);
    KQ_FIELD(_showFrameRate);
    KQ_FIELD(_commandLineFrameRate);
    KQ_FIELD(_drawCallCount);
    KQ_FIELD(_vertexCount);
    KQ_FIELD(_textureCount);
    KQ_FIELD(_textureSize);
    KQ_FIELD(_vertexSize);
    KQ_FIELD(_indexSize);
    KQ_FIELD(_primitiveCount);
    KQ_FIELD(_drawStartTicks).setDefault(0.0f);
    // The AS form states the meta field kind outright instead of leaving it to the member's
    // declared type.
    KQ_FIELD_AS(_gpuTicks, kqLongMetaField);
// Each statistic in the list gets a handle row with its own default name. The call to get() steps
// from the row builder to the meta field itself, because the default name is set there.
#define KQ_GFX_STAT_ROW(member, name) KQ_FIELD_AS(member, kqStatHandleMetaField).get()->setDefaultName(name);
    KQ_GFX_DEVICE_STATISTICS(KQ_GFX_STAT_ROW)
#undef KQ_GFX_STAT_ROW
    KQ_FIELD(_contextOpen);
    KQ_ENUM(_scissorType, kqGetGfxScissorTypeEnum).setDefault(&zero);
    KQ_FIELD(_scissorX);
    KQ_FIELD(_scissorY);
    KQ_FIELD(_scissorW);
    KQ_FIELD(_scissorH);
    KQ_FIELD(_softwareBlending).setDefault(true);
    KQ_FIELD(_blendMatrices);
    KQ_FIELD(_blendMatricesCount);
    // Carries an element kind and an alignment but no ownership flags, unlike _inverseTranspose
    // below, whose block is marked as belonging to the context.
    KQ_FIELD(_blendVectors).elements<kqVec4fMetaField>().memTypeAlignment(4);
    KQ_FIELD_AS(_blendMatricesTag, kqUnsignedLongMetaField);
    KQ_OWNED(_cachedBlendedVertexArrays);
    KQ_FIELD(_inverseTranspose).elements<Math::kqMatrix44fMetaField>().memTypeAlignment(4).KQ_OWNED_BLOCK;
    KQ_FIELD(_inverseTransposeCount);
    KQ_FIELD(_inverseTransposeState).setDefault(true);
    KQ_FIELD(_drawMemoryLabel);
    KQ_FIELD(_drawMemoryLabel2);
    KQ_FIELD(_drawSequenceId);
    // An uncounted pointer: this row does not keep the array alive, so something else has to hold
    // it for as long as it is set here. The same goes for _indexArray2 below.
    KQ_FIELD(_vertexArray).refCounted(false);
    KQ_OWNED(_vertexArrays);
    KQ_OWNED(_vertexArrayPoolLock);
    KQ_FIELD(_dynamicVertexBufferOffset);
    KQ_FIELD(_dynamicVertexBuffer);
    KQ_OWNED(_dynamicVertexArrays);
    KQ_FIELD(_dynamicVRAMHighWater);
    KQ_FIELD(_tripleBuffer);
    KQ_FIELD(_indexArray2).refCounted(false);
    KQ_OWNED(_indexArrays);
    KQ_OWNED(_swapCallbacks);
    KQ_FIELD(_viewportX);
    KQ_FIELD(_viewportY);
    KQ_FIELD(_viewportWidth).setDefault(640);
    KQ_FIELD(_viewportHeight).setDefault(480);
    // The default depth range runs from 0 to 1, the full range of OpenGL's depth buffer.
    KQ_FIELD(_viewportNear).setDefault(0.0f);
    KQ_FIELD(_viewportFar).setDefault(1.0f);
    KQ_ENUM(_vertexPipelineMode, kqGetGfxVertexPipelineModeEnum).setDefault(&zero);
    KQ_ENUM(_pixelPipelineMode, kqGetGfxPixelPipelineModeEnum).setDefault(&zero);
    KQ_OWNED(_textures);
    KQ_FIELD(_matrices);
    KQ_OWNED(_shaders);
    // Starts at -1 so that an unset handle can be told from handle 0. The pixel shader's default
    // handle follows the same rule.
    KQ_FIELD(_defaultVertexShaderHandle).setDefault(-1);
    KQ_OWNED(_defaultVertexShaderState);
    KQ_OWNED(_defaultVertexShaderInputList);
    KQ_FIELD(_defaultPixelShaderHandle).setDefault(-1);
    KQ_OWNED(_defaultPixelShaderState);
    KQ_OWNED(_shaderConstantHelper);
    KQ_FIELD(_vertexShaderVariant);
    KQ_FIELD(_pixelShaderVariant);
    KQ_FIELD(_vertexShaderVariantOverride);
    KQ_FIELD(_pixelShaderVariantOverride);
    // The rows from here to _textureAniso describe blocks by the kind of their elements. None
    // carries the ownership flags, so registration does not mark these blocks for release with the
    // context.
    KQ_FIELD(_textureEnable).elements<kqIntMetaField>();
    KQ_FIELD(_textureDimensions).elements<kqVec4fMetaField>().memTypeAlignment(4);
    KQ_FIELD(_textureWrapFilter).elements<kqVec4iMetaField>();
    KQ_FIELD(_textureFunction).elements<kqIntMetaField>();
    KQ_FIELD(_textureFunctionAlpha).elements<kqIntMetaField>();
    KQ_FIELD(_textureFunctionColor).elements<kqIntMetaField>();
    KQ_FIELD(_textureMatrixEnable).elements<kqIntMetaField>();
    KQ_FIELD(_textureBorderColor).elements<kqVec4fMetaField>().memTypeAlignment(4);
    KQ_FIELD(_textureLodBias).elements<kqFloatMetaField>();
    KQ_FIELD(_textureMinLod).elements<kqIntMetaField>();
    KQ_FIELD(_textureMaxLod).elements<kqIntMetaField>();
    KQ_FIELD(_textureAniso).elements<kqIntMetaField>();
    // The whole word defaults to zero, which clears every switch that the bit rows below lay over
    // it.
    KQ_FIELD(_forceFlags).setDefault(0u);
// Each entry becomes a boolean row one bit wide inside _forceFlags, with no storage of its own. An
// entry with bit 3, for example, covers the single bit at position 3. Two entries must not share a
// position, or setting one would change the other.
#define KQ_GFX_FORCE_ROW(member, bit) r.bitField<kqBoolMetaField>(#member, &Self::_forceFlags, bit, 1);
    KQ_GFX_DEVICE_FORCE_BITS(KQ_GFX_FORCE_ROW)
#undef KQ_GFX_FORCE_ROW
#define KQ_GFX_CONSTANT_ROWS(stem, name)                                                                     \
    KQ_STATIC_FIELD("_" #stem "Name", kqStringMetaField, &kqBaseVisualContext::_##stem##Name).setDefault(name); \
    KQ_FIELD(_##stem##Constant);
    KQ_GFX_SHADER_CONSTANT_NAMES(KQ_GFX_CONSTANT_ROWS)
#undef KQ_GFX_CONSTANT_ROWS
    r.abstractProxy(&kqPlatformVisualContext::getClassMetaSafe);
}

namespace
{
// Runs as the context's registration hook. The results are dropped: the calls are made for their
// effect, so that both shader classes have their meta objects once the context is registered,
// though no row of the context names them.
void oglVisualContextRegistered()
{
    kqOglBumpShader::getClassMetaSafe();
    kqOglDefaultShader::getClassMetaSafe();
}
} // namespace

KQ_IMPLEMENT_ABSTRACT_CLASS_WITH_HOOK(kqOglVisualContext, &oglVisualContextRegistered)
KQ_FIELDS(kqOglVisualContext)
{
    KQ_FIELD(_deviceOwner);
    KQ_FIELD(_defaultColorRenderbuffer);
    KQ_FIELD(_defaultDepthRenderbuffer);
    KQ_FIELD(_currentColorSurface);
    KQ_FIELD(_currentDepthSurface);
    KQ_OWNED(_framebufferCache);
    KQ_FIELD(_framebufferCacheTick);
    KQ_FIELD(_framebufferCacheTickUsageSafe);
    KQ_FIELD(_backBufferColorSurface);
    KQ_FIELD(_backBufferDepthSurface);
    KQ_FIELD(_maxTextureUnits);
    // A raw block of integers, not a list object, so it needs the ownership flags spelled out.
    // _textureStageDirty and _currentLights are treated the same way, while _textureBindStages has
    // no such flags.
    KQ_FIELD(_currentTexture).elements<kqIntMetaField>().KQ_OWNED_BLOCK;
    KQ_FIELD(_textureStageDirty).elements<kqBoolMetaField>().KQ_OWNED_BLOCK;
    KQ_FIELD(_textureBindStages).elements<kqIntMetaField>();
    // The name is shared by the whole class, so the row takes the address of the static string.
    // The constant in the next row belongs to each context.
    KQ_STATIC_FIELD("_textureBindStagesName", kqStringMetaField, &kqOglVisualContext::_textureBindStagesName)
        .setDefault("kq_texture_bind");
    KQ_FIELD(_textureBindStagesConstant);
    KQ_FIELD(_discardOriginalTextureImages);
    KQ_FIELD(_maxLights);
    KQ_OWNED(_lightPool);
    KQ_FIELD(_currentLights).elements<kqIntMetaField>().KQ_OWNED_BLOCK;
    KQ_FIELD(_blendMatricesDirty);
    // Zero would be a usable texture unit, so the start value is -1, which cannot be mistaken for
    // one. _matrixMode and the current shader handles below also start there.
    KQ_FIELD(_activeTexture).setDefault(-1);
    KQ_FIELD(_matrixMode).setDefault(-1);
    KQ_FIELD(_vertexUnpackMatrices);
    KQ_OWNED(_fixedFunctionShaders);
    KQ_FIELD(_currentPixelShaderHandle).setDefault(-1);
    KQ_FIELD(_currentVertexShaderHandle).setDefault(-1);
    KQ_FIELD(_pixelShaderIsDefault);
    KQ_FIELD(_vertexShaderIsDefault);
    KQ_FIELD(_defaultVertexShaderHandles);
    KQ_FIELD(_defaultPixelShaderHandles);
    KQ_OWNED(_shaderCache);
    KQ_FIELD(_shaderCacheTick);
    KQ_FIELD(_shaderCacheTickUsageSafe);
    // The write proxy points back up to the base class, the opposite direction to the abstract
    // proxies, which point down to the class to make.
    r.writeProxy(&kqBaseVisualContext::getClassMetaSafe);
}

KQ_IMPLEMENT_CLASS(kqPlatformVisualContext)
KQ_FIELDS(kqPlatformVisualContext)
{
    const int32_t gles11 = 0;
    KQ_FIELD(_eaglLayer);
    KQ_FIELD(_eaglContext);
    KQ_ENUM(_glVersion, kqGetGlesVersionEnum).setDefault(&gles11);
    KQ_OWNED(_capabilityManager);
    KQ_FIELD(_maxBlendMatrices);
    KQ_FIELD(_maxBlendIndices);
    // On from the start, like _softwareBlending in the base rows, so both blending switches agree
    // on a new context.
    KQ_FIELD(_forceSoftwareBlending).setDefault(true);
    r.abstractProxy(&kqVisualContext::getClassMetaSafe);
    r.writeProxy(&kqBaseVisualContext::getClassMetaSafe);
}

// The end of the proxy chain that starts at kqBaseVisualContext; it adds no rows of its own.
KQ_GFX_EMPTY_ROWS(kqVisualContext)

// ---- capability managers ---------------------------------------------------------------

KQ_GFX_EMPTY_ROWS(kqCapabilityManager)
KQ_GFX_EMPTY_ROWS(kqZorvaCapabilityManager)
KQ_IMPLEMENT_CLASS(kqVisualContextCapabilityManager)
KQ_FIELDS(kqVisualContextCapabilityManager)
{
    // Points to a live context, which would mean nothing in saved data, so it is left out of it.
    KQ_FIELD(_visualContext).persistent(false);
}

// ---- shaders ---------------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqBaseShader)
KQ_FIELDS(kqBaseShader)
{
    const int32_t pixelShader = 0;
    // The pointer is uncounted, so holding it does not keep the buffer alive. Ownership is
    // recorded apart from it, in _ownsBuffer.
    KQ_FIELD(_buffer).refCounted(false);
    KQ_ENUM(_type, kqGetGfxShaderTypeEnum).setDefault(&pixelShader);
    KQ_FIELD(_stateList);
    KQ_FIELD(_inputList);
    KQ_FIELD(_ownsBuffer);
}

KQ_IMPLEMENT_CLASS(kqShader)
KQ_FIELDS(kqShader)
{
    KQ_FIELD(_glShader);
    KQ_FIELD(_fixedFunctionShader);
}

KQ_IMPLEMENT_CLASS(kqOglShader)
KQ_FIELDS(kqOglShader)
{
    // A new shader starts out dirty, so it counts as changed before anything has been set on it.
    KQ_FIELD(_dirty).setDefault(true);
}
KQ_GFX_EMPTY_ROWS(kqOglDefaultShader)
KQ_GFX_EMPTY_ROWS(kqOglBumpShader)

KQ_IMPLEMENT_CLASS(kqOglShaderProgram)
KQ_FIELDS(kqOglShaderProgram)
{
    KQ_FIELD(_glProgram);
    // The program owns its two lists, whereas the rows of the same names in kqBaseShader are plain
    // fields without the ownership form.
    KQ_OWNED(_stateList);
    KQ_OWNED(_inputList);
}

KQ_IMPLEMENT_CLASS(kqShaderCompiler)
KQ_FIELDS(kqShaderCompiler)
{
    r.abstractProxy(&kqOglShaderCompiler::getClassMetaSafe);
}
KQ_IMPLEMENT_CLASS(kqOglShaderCompiler)
KQ_FIELDS(kqOglShaderCompiler)
{
    KQ_FIELD(_binaryProgram);
    KQ_FIELD(_binaryProgramSize);
}

KQ_IMPLEMENT_CLASS(kqShaderVariant)
KQ_FIELDS(kqShaderVariant)
{
    // None of the three tables is saved, so a variant that has been loaded must have them filled
    // again before they are used.
    KQ_OWNED(_shaderConstantIndices).persistent(false);
    KQ_OWNED(_elementIndices).persistent(false);
    KQ_OWNED(_shaderHandles).persistent(false);
}

KQ_IMPLEMENT_CLASS(kqGfxShaderDefine)
KQ_FIELDS(kqGfxShaderDefine)
{
    KQ_FIELD(_value);
    KQ_FIELD(_enabledState).setDefault(true);
}

KQ_IMPLEMENT_CLASS(kqTextureSamplerSource)
KQ_FIELDS(kqTextureSamplerSource)
{
    KQ_FIELD(_textureUnit);
    KQ_FIELD(_samplerNumber);
    KQ_FIELD(_reserved);
}

namespace
{
// The stripper's hook and shut-down step keep their places; nothing in this build needs them
// to do anything.
void ps3ShaderStripperRegistered() {}
void ps3ShaderStripperShutdown() {}
} // namespace

// Both pointers are null until something assigns them, so a caller has to test them before a call.
// Being static, they are shared by every stripper.
kqPS3ShaderStripper::Function kqPS3ShaderStripper::_stripFunc = nullptr;
kqPS3ShaderStripper::Function kqPS3ShaderStripper::_sizeFunc = nullptr;

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqPS3ShaderStripper, &ps3ShaderStripperRegistered)
KQ_FIELDS(kqPS3ShaderStripper)
{
    KQ_STATIC_FIELD("_stripFunc", kqStructMetaField, &kqPS3ShaderStripper::_stripFunc);
    KQ_STATIC_FIELD("_sizeFunc", kqStructMetaField, &kqPS3ShaderStripper::_sizeFunc);
    KQ_FIELD(_strippedBinary).elements<kqCharMetaField>();
    KQ_FIELD(_shaderBinary);
    KQ_FIELD_AS(_strippedSize, kqSizeTypeMetaField);
    // Added while the fields are being registered, so the shut-down step exists only once this
    // class has been set up.
    kqCoreAddShutdownCallback(&ps3ShaderStripperShutdown);
}

KQ_IMPLEMENT_CLASS(kqShaderBuffer)
KQ_FIELDS(kqShaderBuffer)
{
    const int32_t zero = 0;
    KQ_ENUM(_platform, kqGetGfxPlatformEnum).setDefault(&zero);
    KQ_ENUM(_shaderType, kqGetGfxShaderTypeEnum);
    // The header and the data below are left out of deep comparison, so two buffers can compare
    // alike without their contents being examined. _hash keeps the ordinary comparison.
    KQ_FIELD(_header).destruct(true).alikeDeep(kIsAlikeCompareNoCompare);
    KQ_FIELD_AS(_shaderData, kqMemoryRefHandleMetaField).alikeDeep(kIsAlikeCompareNoCompare);
    KQ_FIELD(_hash);
    // The handle belongs to this one buffer at run time. It is not saved, not copied and not
    // counted in a shallow comparison, so a copy does not lay claim to the source's handle and two
    // buffers do not differ merely because one has a handle.
    KQ_FIELD(_shaderHandle)
        .setDefault(-1)
        .persistent(false)
        .copy(kCopyByNoCopy)
        .alikeShallow(kIsAlikeCompareNoCompare);
}

KQ_IMPLEMENT_CLASS(kqOglShaderCacheItem)
KQ_FIELDS(kqOglShaderCacheItem)
{
    // An entry ties a pair of shader handles to the program it owns. The handles are plain numbers
    // and keep no shader alive. They and _lastUsed start at -1, which marks an entry not yet
    // filled or used.
    KQ_FIELD(_pixelShader).setDefault(-1);
    KQ_FIELD(_vertexShader).setDefault(-1);
    KQ_OWNED(_shaderProgram);
    KQ_FIELD(_lastUsed).setDefault(-1);
}

// ---- shader constants ------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqShaderConstantHelper)
KQ_FIELDS(kqShaderConstantHelper)
{
    KQ_OWNED(_constantIndexMap);
    KQ_OWNED(_constantList);
    KQ_OWNED(_intPool);
    KQ_OWNED(_vecPool);
    KQ_OWNED(_matPool);
    // The three sequence ids start at 1, so an id still at 0 differs from all of them.
    KQ_FIELD(_vertexSequenceId).setDefault(1u);
    KQ_FIELD(_pixelSequenceId).setDefault(1u);
    KQ_FIELD(_dirtySequenceId).setDefault(1u);
    KQ_FIELD(_dirtyConstants);
    KQ_FIELD(_vertexShaderStateList);
    KQ_FIELD(_vertexShaderInputList);
    KQ_FIELD(_pixelShaderStateList);
    r.abstractProxy(&kqOglShaderConstantHelper::getClassMetaSafe);
}
KQ_GFX_EMPTY_ROWS(kqOglShaderConstantHelper)

KQ_IMPLEMENT_CLASS(kqGfxShaderConstant)
KQ_FIELDS(kqGfxShaderConstant)
{
    KQ_FIELD(_baseRegister);
    KQ_FIELD(_parameterName).setDefault("");
    // Together with the width and count below, the defaults describe one element, one unit in size
    // and four components wide: 1 x 4 x 1 = 4 values.
    KQ_FIELD(_elementSize).setDefault(1u);
    KQ_FIELD(_vectorWidth).setDefault(4u);
    KQ_FIELD(_elementIndex);
    KQ_FIELD(_elementCount).setDefault(1u);
    KQ_FIELD(_modifiers);
    KQ_FIELD(_reserved);
    KQ_FIELD(_stateFieldHandle).setDefault(-1);
    // The cached constant and its sequence id are run-time state and are not saved with the
    // description.
    KQ_FIELD(_cachedConstant).persistent(false);
    KQ_FIELD(_seqId).persistent(false);
    // A list link that holds no reference and is not saved. Copying resets it instead of
    // duplicating it, so a copied constant does not point into the list of its source.
    KQ_FIELD(_next).refCounted(false).persistent(false).reset(kResetByReference).copy(kCopyByReset);
}

// ---- textures and surfaces ------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqTexture)
KQ_FIELDS(kqTexture)
{
    const int32_t imageSource = 0;
    // The format is neither counted nor saved, and so is _image below. The fields that describe
    // the image, _ownsImage, _size and _source, are kept out of saved data with it.
    KQ_FIELD(_format).refCounted(false).persistent(false);
    KQ_FIELD(_width);
    KQ_FIELD(_height);
    KQ_FIELD(_levelCount);
    KQ_FIELD(_imageCount);
    KQ_FIELD(_image).refCounted(false).persistent(false);
    KQ_FIELD(_ownsImage).persistent(false);
    KQ_FIELD(_size).persistent(false);
    KQ_FIELD(_glName).setDefault(0x7FFFFFFFu);
    KQ_FIELD(_glTextureTarget);
    KQ_FIELD(_glTextureImage);
    KQ_FIELD(_glTextureBinding);
    KQ_FIELD(_minFilter);
    KQ_FIELD(_magFilter);
    KQ_FIELD(_wrapU);
    KQ_FIELD(_wrapV);
    KQ_ENUM(_source, kqGetGfxTextureSourceEnum).setDefault(&imageSource).persistent(false);
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqBaseSurface)
KQ_FIELDS(kqBaseSurface)
{
    const int32_t noMultisample = 0;
    // A deep copy of a surface shares the format object instead of cloning it.
    KQ_FIELD(_format).deepCopy(kCopyByReference);
    KQ_FIELD(_width);
    KQ_FIELD(_height);
    KQ_ENUM(_msaaType, kqGetGfxMultisampleTypeEnum).setDefault(&noMultisample);
    KQ_FIELD(_isColorSurface).setDefault(true);
    KQ_FIELD(_level);
    KQ_FIELD(_texHandle).setDefault(-1);
    KQ_FIELD(_name);
}

KQ_IMPLEMENT_CLASS(kqSurface)
KQ_FIELDS(kqSurface)
{
    KQ_FIELD(_glFormat);
    KQ_FIELD(_renderbuffer);
    KQ_FIELD(_stencilRenderbuffer);
    KQ_FIELD(_texturebuffer);
}

// ---- framebuffers and lights -----------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqOglFramebuffer)
KQ_FIELDS(kqOglFramebuffer)
{
    KQ_FIELD(_glFramebuffer);
}

KQ_IMPLEMENT_CLASS(kqOglFramebufferCacheItem)
KQ_FIELDS(kqOglFramebufferCacheItem)
{
    // Neither surface is counted, so a cached entry does not keep one alive, and the pointers are
    // good only while the surfaces exist. The framebuffer below is owned by the entry.
    KQ_FIELD(_colorSurface).refCounted(false);
    KQ_FIELD(_depthSurface).refCounted(false);
    KQ_OWNED(_framebuffer);
    KQ_FIELD(_lastUsed).setDefault(-1);
}

KQ_IMPLEMENT_CLASS(kqOglInternalLight)
KQ_FIELDS(kqOglInternalLight)
{
    const int32_t directional = 0;
    const Math::kqVec4f white{1.0f, 1.0f, 1.0f, 1.0f};
    KQ_ENUM(_type, kqGetGfxLightTypeEnum).setDefault(&directional);
    // Starts at -1, since OpenGL numbers its lights from 0 and a zero would name the first one.
    KQ_FIELD(_glIndex).setDefault(-1);
    KQ_FIELD(_enabled);
    KQ_FIELD(_diffuse).setDefault(&white);
    KQ_FIELD(_ambient).setDefault(&white);
    KQ_FIELD(_specular).setDefault(&white);
    // By default the light points down the negative z axis from the origin. Read as OpenGL's
    // constant, linear and quadratic factors, the attenuation leaves the light undimmed at any
    // distance: at 10 units it is 1 / (1 + 0 x 10 + 0 x 100) = 1.
    const Math::kqVec3f direction{0.0f, 0.0f, -1.0f}, position{0.0f, 0.0f, 0.0f}, attenuation{1.0f, 0.0f, 0.0f};
    KQ_FIELD(_direction).setDefault(&direction);
    KQ_FIELD(_position).setDefault(&position);
    KQ_FIELD(_attenuation).setDefault(&attenuation);
    KQ_FIELD(_cutoffAngle).setDefault(45.0f);
    KQ_FIELD(_falloffRate).setDefault(0.0f);
}

// ---- field-less pools and lists --------------------------------------------------------

KQ_GFX_EMPTY_ROWS(kqShaderPool)
KQ_GFX_EMPTY_ROWS(kqTexturePool)
KQ_GFX_EMPTY_ROWS(kqOglInternalLightPool)
KQ_GFX_EMPTY_ROWS(kqOglShaderCache)
KQ_GFX_EMPTY_ROWS(kqOglFramebufferCache)

#undef KQ_GFX_EMPTY_ROWS
#undef KQ_OWNED_BLOCK
#undef KQ_ENUM

} // namespace Vyx::Gfx
