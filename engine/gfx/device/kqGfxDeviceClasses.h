#pragma once
// The render device and what it owns as reflected classes: the visual-context chain, the
// capability managers, shaders and shader constants, textures, surfaces, framebuffers,
// lights, caches and pools. Declarations with their fields; no graphics call is made here,
// the device that reads and writes these fields comes with the render device.
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/object/kqContext.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/core/system/kqTimer.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"

namespace Vyx::Gfx
{

class kqMetaImage;
class kqImage2;
class kqShaderBuffer;
class kqShaderConstantHelper;
class kqShaderVariant;
class kqOglShader;
class kqSurface;

// ---- shader constants ------------------------------------------------------------------

KQ_DECLARE_GFX_DATA_LIST(kqGfxStateModifierList, KQ_GFX_STATE_MODIFIER)

class kqGfxShaderConstant : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqGfxShaderConstant, Core::kqNamedObject)
public:
    uint32_t _baseRegister;
    kqStringRef _parameterName;
    uint32_t _elementSize;
    uint32_t _vectorWidth;
    uint32_t _elementIndex;
    uint32_t _elementCount;
    kqGfxStateModifierList* _modifiers;
    uint32_t _reserved;
    int32_t _stateFieldHandle;
    void* _cachedConstant;
    uint32_t _seqId;
    kqGfxShaderConstant* _next;
};
KQ_DECLARE_OBJECT_LIST(kqGfxShaderConstantList, kqGfxShaderConstant)

// A preprocessor define handed to a shader compiler; its name is the object's name.
class kqGfxShaderDefine : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqGfxShaderDefine, Core::kqNamedObject)
public:
    kqStringRef _value;
    bool _enabledState;
};
// The texture sampler a shader reads a unit from.
class kqTextureSamplerSource : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqTextureSamplerSource, Core::kqNamedObject)
public:
    uint32_t _textureUnit;
    uint32_t _samplerNumber;
    uint32_t _reserved;
};
KQ_DECLARE_OBJECT_LIST(kqGfxShaderDefineList, kqGfxShaderDefine)
KQ_DECLARE_OBJECT_LIST(kqGfxShaderDefineListList, kqGfxShaderDefineList)
KQ_DECLARE_OBJECT_LIST(kqTextureSamplerSourceList, kqTextureSamplerSource)

// One shader constant of the device: 32 bytes, its name in the third word; a new one is all
// zero but for its last word, 1.
struct kqVCConstant
{
    uint32_t _word0 = 0, _word1 = 0;
    kqStringRef _name; // released and cleared when the element is destroyed
    uint32_t _words[4] = {};
    uint32_t _last = 1;
};

// Constants handed out by index (32-byte elements on the 32-bit target; the pool's element
// operations build, destroy and rebuild them).
class kqVCConstantHandlePool : public Core::kqTPool<kqVCConstant>
{
    KQ_DECLARE_CLASS_OVER(kqVCConstantHandlePool, Core::kqTPool<kqVCConstant>, Core::kqPool)
    kqVCConstantHandlePool() = default;
};

// The constants by name (the helper's name-to-constant map).
KQ_DECLARE_HASH_TABLE(kqStringVCConstantHashTable, kqStringRef, kqVCConstant*)

class kqShaderConstantHelper : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqShaderConstantHelper, Core::kqObject)
public:
    kqStringVCConstantHashTable* _constantIndexMap;
    kqVCConstantHandlePool* _constantList;
    Core::kqIntPool* _intPool;
    Math::kqVec4fPool* _vecPool;
    Math::kqMatrix44fPool* _matPool;
    uint32_t _vertexSequenceId;
    uint32_t _pixelSequenceId;
    uint32_t _dirtySequenceId;
    void* _dirtyConstants;
    kqGfxShaderConstantList* _vertexShaderStateList;
    kqVertexDataList* _vertexShaderInputList;
    kqGfxShaderConstantList* _pixelShaderStateList;
};
class kqOglShaderConstantHelper : public kqShaderConstantHelper
{
    KQ_DECLARE_CLASS(kqOglShaderConstantHelper, kqShaderConstantHelper)
};

// ---- shaders ---------------------------------------------------------------------------

class kqShaderBuffer : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqShaderBuffer, Core::kqObject)
public:
    KQ_GFX_PLATFORM _platform;
    KQ_GFX_SHADER_TYPE _shaderType;
    kqMemoryRefValue _header;
    Core::kqMemoryHandle _shaderData;
    uint32_t _hash;
    int32_t _shaderHandle;
};

// The console shader stripper: described so that data holding it loads; nothing in this
// build fills or calls its two class-level function slots.
class kqPS3ShaderStripper : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqPS3ShaderStripper, Core::kqObject)
public:
    using Function = void (*)();
    static Function _stripFunc;
    static Function _sizeFunc;
    kqMemoryRefValue _strippedBinary; // characters
    void* _shaderBinary;
    size_t _strippedSize;
};

class kqBaseShader : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqBaseShader, Core::kqObject)
public:
    kqShaderBuffer* _buffer;
    KQ_GFX_SHADER_TYPE _type;
    kqGfxShaderConstantList* _stateList;
    kqVertexDataList* _inputList;
    bool _ownsBuffer;
};

class kqOglShader : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqOglShader, Core::kqObject)
public:
    bool _dirty;
};
class kqOglDefaultShader : public kqOglShader
{
    KQ_DECLARE_CLASS(kqOglDefaultShader, kqOglShader)
};
class kqOglBumpShader : public kqOglShader
{
    KQ_DECLARE_CLASS(kqOglBumpShader, kqOglShader)
};

class kqShader : public kqBaseShader
{
    KQ_DECLARE_CLASS(kqShader, kqBaseShader)
public:
    uint32_t _glShader;
    kqOglShader* _fixedFunctionShader;
};

class kqOglShaderProgram : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqOglShaderProgram, Core::kqObject)
public:
    uint32_t _glProgram;
    kqGfxShaderConstantList* _stateList;
    kqVertexDataList* _inputList;
};

class kqShaderCompiler : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqShaderCompiler, Core::kqObject)
};
class kqOglShaderCompiler : public kqShaderCompiler
{
    KQ_DECLARE_CLASS(kqOglShaderCompiler, kqShaderCompiler)
public:
    void* _binaryProgram;
    int32_t _binaryProgramSize;
};

class kqShaderVariant : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqShaderVariant, Core::kqObject)
public:
    Core::kqIntList* _shaderConstantIndices;
    Core::kqIntList* _elementIndices;
    Core::kqIntList* _shaderHandles;
};

class kqOglShaderCacheItem : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqOglShaderCacheItem, Core::kqObject)
public:
    int32_t _pixelShader;
    int32_t _vertexShader;
    kqOglShaderProgram* _shaderProgram;
    int32_t _lastUsed;
};

// Field-less pools and lists: their element class and sizes are set where the device makes them.
#define KQ_DECLARE_GFX_POOL(X)                                                                               \
    class X : public Core::kqPool                                                                            \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, Core::kqPool)                                                                    \
    };
#define KQ_DECLARE_GFX_PLAIN_LIST(X)                                                                         \
    class X : public Core::kqTObjectList<Core::kqObject>                                                     \
    {                                                                                                        \
        KQ_DECLARE_CLASS_OVER(X, Core::kqTObjectList<Core::kqObject>, Core::kqObjectList)                    \
        X() = default;                                                                                       \
    };
KQ_DECLARE_GFX_POOL(kqShaderPool)
KQ_DECLARE_GFX_POOL(kqTexturePool)
KQ_DECLARE_GFX_POOL(kqOglInternalLightPool)
KQ_DECLARE_GFX_PLAIN_LIST(kqOglShaderCache)
KQ_DECLARE_GFX_PLAIN_LIST(kqOglFramebufferCache)
#undef KQ_DECLARE_GFX_POOL
#undef KQ_DECLARE_GFX_PLAIN_LIST

// ---- textures, surfaces, framebuffers, lights ------------------------------------------

class kqTexture : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTexture, Core::kqObject)
public:
    kqMetaImage* _format;
    int32_t _width, _height, _levelCount, _imageCount;
    kqImage2* _image;
    bool _ownsImage;
    int32_t _size;
    uint32_t _glName; // 0x7FFFFFFF: no OpenGL texture object yet
    int32_t _glTextureTarget, _glTextureImage, _glTextureBinding;
    uint32_t _minFilter, _magFilter, _wrapU, _wrapV;
    KQ_GFX_TEXTURE_SOURCE _source;
};

class kqBaseSurface : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqBaseSurface, Core::kqObject)
public:
    kqMetaImage* _format;
    int32_t _width, _height;
    KQ_GFX_MULTISAMPLE_TYPE _msaaType;
    bool _isColorSurface;
    int32_t _level;
    int32_t _texHandle;
    kqStringRef _name;
};

class kqSurface : public kqBaseSurface
{
    KQ_DECLARE_CLASS(kqSurface, kqBaseSurface)
public:
    uint32_t _glFormat, _renderbuffer, _stencilRenderbuffer, _texturebuffer;
};

class kqOglFramebuffer : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqOglFramebuffer, Core::kqObject)
public:
    uint32_t _glFramebuffer;
};

class kqOglFramebufferCacheItem : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqOglFramebufferCacheItem, Core::kqObject)
public:
    kqSurface* _colorSurface;
    kqSurface* _depthSurface;
    kqOglFramebuffer* _framebuffer;
    int32_t _lastUsed;
};

class kqOglInternalLight : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqOglInternalLight, Core::kqObject)
public:
    KQ_GFX_LIGHT_TYPE _type;
    int32_t _glIndex;
    int32_t _enabled;
    Math::kqVec4f _diffuse, _ambient, _specular;
    Math::kqVec3f _direction, _position, _attenuation;
    float _cutoffAngle;
    float _falloffRate;
};

// ---- frame hand-off --------------------------------------------------------------------

struct kqSwapBufferStruct
{
    void (*_function)(void*);
    void* _data;
};
KQ_DECLARE_GFX_DATA_LIST(kqSwapBufferStructList, kqSwapBufferStruct)

// ---- capability managers ---------------------------------------------------------------

class kqVisualContext;

class kqCapabilityManager : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqCapabilityManager, Core::kqObject)
};
class kqVisualContextCapabilityManager : public kqCapabilityManager
{
    KQ_DECLARE_CLASS(kqVisualContextCapabilityManager, kqCapabilityManager)
public:
    kqVisualContext* _visualContext;
};
class kqZorvaCapabilityManager : public kqCapabilityManager
{
    KQ_DECLARE_CLASS(kqZorvaCapabilityManager, kqCapabilityManager)
};

// ---- the visual-context chain ----------------------------------------------------------

// The statistics handles, each with its statistics name.
#define KQ_GFX_DEVICE_STATISTICS(X)                                                                          \
    X(_frameRateStat, "FrameRate")                                                                           \
    X(_drawTimeStat, "Gfx/DrawTime")                                                                         \
    X(_frameTimeStat, "Gfx/FrameTime")                                                                       \
    X(_drawCallCountStat, "Gfx/DrawCallCount")                                                               \
    X(_vertexCountStat, "Gfx/VertexCount")                                                                   \
    X(_textureCountStat, "Gfx/TextureCount")                                                                 \
    X(_textureSizeStat, "Gfx/TextureSize")                                                                   \
    X(_primitiveCountStat, "Gfx/PrimitiveCount")                                                             \
    X(_vertexSizeStat, "Gfx/VertexSize")                                                                     \
    X(_indexSizeStat, "Gfx/IndexSize")                                                                       \
    X(_gpuTicksStat, "Gfx/GpuTicks")

// The force bits of _forceFlags, each with its bit (bit 0 belongs to none).
#define KQ_GFX_DEVICE_FORCE_BITS(X)                                                                          \
    X(_forceFog, 1) X(_forceTexture, 2) X(_forceLighting, 3) X(_forceBlending, 4) X(_forceDepthTest, 5)      \
    X(_forceVertexBlending, 6) X(_forceAlphaTest, 7) X(_forceClipping, 8) X(_forceCullface, 9)               \
    X(_forceMatrixOpt, 10) X(_forceStencil, 11) X(_forceTextureMatrix, 12)

// The render states that reach the shaders, each with its shader-constant name: the class
// declares _<stem>Name (one per class) and _<stem>Constant (the device's record) for each.
#define KQ_GFX_SHADER_CONSTANT_NAMES(X)                                                                      \
    X(alphaBlendingEnable, "kq_alphablending_enable")                                                        \
    X(alphaBlendingMode, "kq_alphablending_mode")                                                            \
    X(alphaBlendingEquation, "kq_alphablending_equation")                                                    \
    X(alphaTestEnable, "kq_alphatest_enable")                                                                \
    X(alphaTestFunction, "kq_alphatest_function")                                                            \
    X(alphaTestRefValue, "kq_alphatest_refvalue")                                                            \
    X(blendingEnable, "kq_blending_enable")                                                                  \
    X(blendingMode, "kq_blending_mode")                                                                      \
    X(blendingEquation, "kq_blending_equation")                                                              \
    X(blendingAlphaToCoverage, "kq_blending_alphatocoverage")                                                \
    X(blendVectors, "kq_matrix_blending")                                                                    \
    X(clearColor, "kq_clear_color")                                                                          \
    X(clearDepth, "kq_clear_depth")                                                                          \
    X(clearStencil, "kq_clear_stencil")                                                                      \
    X(colorMask, "kq_colormask_rgba")                                                                        \
    X(colorEnable, "kq_color_enabled")                                                                       \
    X(color, "kq_color_value")                                                                               \
    X(cullFaceEnable, "kq_cullface_enable")                                                                  \
    X(cullFaceMode, "kq_cullface_mode")                                                                      \
    X(depthOffsetOffset, "kq_depthoffset_offset")                                                            \
    X(depthOffsetSlope, "kq_depthoffset_slope")                                                              \
    X(depthTestEnable, "kq_depthtest_enable")                                                                \
    X(depthTestFunction, "kq_depthtest_function")                                                            \
    X(depthWriteEnable, "kq_depthwrite_enable")                                                              \
    X(ditherEnable, "kq_dither_enable")                                                                      \
    X(eyePoint, "kq_eyepoint")                                                                               \
    X(fogEnable, "kq_fog_enable")                                                                            \
    X(fogColor, "kq_fog_color")                                                                              \
    X(fogParams, "kq_fog_parameters")                                                                        \
    X(fogMode, "kq_fog_mode")                                                                                \
    X(lightingEnable, "kq_lighting_enabled")                                                                 \
    X(materialMode, "kq_materialmode_ades")                                                                  \
    X(materialAmbient, "kq_material_ambient")                                                                \
    X(materialDiffuse, "kq_material_diffuse")                                                                \
    X(materialSpecular, "kq_material_specular")                                                              \
    X(materialEmission, "kq_material_emission")                                                              \
    X(materialShininess, "kq_material_shininess")                                                            \
    X(materialSpecularState, "kq_material_specular_state")                                                   \
    X(matrixModelview, "kq_matrix_modelview")                                                                \
    X(matrixProjection, "kq_matrix_projection")                                                              \
    X(matrixModelviewProjection, "kq_matrix_mvp")                                                            \
    X(matrixModel, "kq_matrix_model")                                                                        \
    X(matrixModelInverseTranspose, "kq_matrix_modelIT")                                                      \
    X(matrixModelviewInverseTranspose, "kq_matrix_modelviewIT")                                              \
    X(multisampleState, "kq_multisample_state")                                                              \
    X(normalizeNormalsEnable, "kq_normalizenormals_enable")                                                  \
    X(renderMode, "kq_rendermode_value")                                                                     \
    X(sceneAmbient, "kq_lightmodel_sceneambient")                                                            \
    X(shadingMode, "kq_shadingmode_value")                                                                   \
    X(stencilEnable, "kq_stencil_enable")                                                                    \
    X(stencilFunction, "kq_stencil_function")                                                                \
    X(stencilRefValue, "kq_stencil_refvalue")                                                                \
    X(stencilOps, "kq_stencil_ops")                                                                          \
    X(stencilReadMask, "kq_stencil_readmask")                                                                \
    X(stencilWriteMask, "kq_stencil_writemask")                                                              \
    X(textureEnable, "kq_texture_enabled")                                                                   \
    X(textureDimensions, "kq_texture_dimensions")                                                            \
    X(textureWrapFilter, "kq_texture_wrapfilter")                                                            \
    X(textureFunction, "kq_texture_function")                                                                \
    X(textureFunctionAlpha, "kq_texture_function_alpha")                                                     \
    X(textureFunctionColor, "kq_texture_function_color")                                                     \
    X(textureMatrixEnable, "kq_texturematrix_enabled")                                                       \
    X(textureBorderColor, "kq_texture_bordercolor")                                                          \
    X(textureLodBias, "kq_texture_lodbias")                                                                  \
    X(textureMinLod, "kq_texture_minlod")                                                                    \
    X(textureMaxLod, "kq_texture_maxlod")                                                                    \
    X(textureAniso, "kq_texture_aniso")                                                                      \
    X(textureMatrix, "kq_matrix_texture")                                                                    \
    X(time, "kq_time_seconds")                                                                               \
    X(vertexBlendingEnable, "kq_vertexblending_enabled")                                                     \
    X(viewMatrix, "kq_matrix_view")                                                                          \
    X(inverseViewMatrix, "kq_matrix_view_inverse")                                                           \
    X(viewportClippingEnable, "kq_viewportclipping_enable")                                                  \
    X(hasVertexColor, "kq_hasVertexColor")

class kqBaseVisualContext : public Core::kqContext
{
    KQ_DECLARE_CLASS(kqBaseVisualContext, Core::kqContext)
public:
    Core::kqTimer* _timer;
    bool _showFrameRate;
    bool _commandLineFrameRate;
    int32_t _drawCallCount, _vertexCount, _textureCount, _textureSize, _vertexSize, _indexSize, _primitiveCount;
    float _drawStartTicks;
    int64_t _gpuTicks;
#define KQ_GFX_STAT_MEMBER(member, name) int32_t member;
    KQ_GFX_DEVICE_STATISTICS(KQ_GFX_STAT_MEMBER)
#undef KQ_GFX_STAT_MEMBER
    bool _contextOpen;
    KQ_GFX_SCISSOR_TYPE _scissorType;
    int32_t _scissorX, _scissorY, _scissorW, _scissorH;
    bool _softwareBlending;
    void* _blendMatrices;
    int32_t _blendMatricesCount;
    Core::kqVectorValue _blendVectors;
    uint64_t _blendMatricesTag;
    kqCachedBlendedVertexArrayList* _cachedBlendedVertexArrays;
    kqMemoryRefValue _inverseTranspose;
    uint32_t _inverseTransposeCount;
    bool _inverseTransposeState;
    int32_t _drawMemoryLabel, _drawMemoryLabel2;
    uint32_t _drawSequenceId;
    kqVertexArray* _vertexArray;
    kqVertexArrayPool* _vertexArrays;
    Core::kqSemaphore* _vertexArrayPoolLock;
    uint32_t _dynamicVertexBufferOffset;
    kqMemoryRefValue _dynamicVertexBuffer[3];
    Core::kqNonRefCountedObjectList* _dynamicVertexArrays[3];
    uint32_t _dynamicVRAMHighWater;
    bool _tripleBuffer;
    kqIndexArray2* _indexArray2;
    kqIndexArrayPool* _indexArrays;
    kqSwapBufferStructList* _swapCallbacks;
    int32_t _viewportX, _viewportY, _viewportWidth, _viewportHeight;
    float _viewportNear, _viewportFar;
    KQ_GFX_VERTEX_PIPELINE_MODE _vertexPipelineMode;
    KQ_GFX_PIXEL_PIPELINE_MODE _pixelPipelineMode;
    kqTexturePool* _textures;
    Math::kqMatrix44f _matrices[20];
    kqShaderPool* _shaders;
    int32_t _defaultVertexShaderHandle;
    kqGfxShaderConstantList* _defaultVertexShaderState;
    kqVertexDataList* _defaultVertexShaderInputList;
    int32_t _defaultPixelShaderHandle;
    kqGfxShaderConstantList* _defaultPixelShaderState;
    kqShaderConstantHelper* _shaderConstantHelper;
    kqShaderVariant* _vertexShaderVariant;
    kqShaderVariant* _pixelShaderVariant;
    kqShaderVariant* _vertexShaderVariantOverride;
    kqShaderVariant* _pixelShaderVariantOverride;
    Core::kqVectorValue _textureEnable, _textureDimensions, _textureWrapFilter, _textureFunction,
        _textureFunctionAlpha, _textureFunctionColor, _textureMatrixEnable, _textureBorderColor, _textureLodBias,
        _textureMinLod, _textureMaxLod, _textureAniso;
    uint32_t _forceFlags;
#define KQ_GFX_CONSTANT_MEMBERS(stem, name)                                                                  \
    static kqStringRef _##stem##Name;                                                                        \
    void* _##stem##Constant;
    KQ_GFX_SHADER_CONSTANT_NAMES(KQ_GFX_CONSTANT_MEMBERS)
#undef KQ_GFX_CONSTANT_MEMBERS
};

class kqOglVisualContext : public kqBaseVisualContext
{
    KQ_DECLARE_CLASS(kqOglVisualContext, kqBaseVisualContext)
public:
    uint32_t _deviceOwner;
    uint32_t _defaultColorRenderbuffer, _defaultDepthRenderbuffer;
    kqSurface* _currentColorSurface;
    kqSurface* _currentDepthSurface;
    kqOglFramebufferCache* _framebufferCache;
    int32_t _framebufferCacheTick, _framebufferCacheTickUsageSafe;
    kqSurface* _backBufferColorSurface;
    kqSurface* _backBufferDepthSurface;
    int32_t _maxTextureUnits;
    kqMemoryRefValue _currentTexture;
    kqMemoryRefValue _textureStageDirty;
    Core::kqVectorValue _textureBindStages;
    static kqStringRef _textureBindStagesName;
    void* _textureBindStagesConstant;
    bool _discardOriginalTextureImages;
    int32_t _maxLights;
    kqOglInternalLightPool* _lightPool;
    kqMemoryRefValue _currentLights;
    bool _blendMatricesDirty;
    int32_t _activeTexture;
    int32_t _matrixMode;
    Math::kqMatrix44f _vertexUnpackMatrices[20];
    Core::kqStringObjectHashTable* _fixedFunctionShaders;
    int32_t _currentPixelShaderHandle;
    int32_t _currentVertexShaderHandle;
    bool _pixelShaderIsDefault, _vertexShaderIsDefault;
    int32_t _defaultVertexShaderHandles[4];
    int32_t _defaultPixelShaderHandles[4];
    kqOglShaderCache* _shaderCache;
    int32_t _shaderCacheTick, _shaderCacheTickUsageSafe;
};

class kqPlatformVisualContext : public kqOglVisualContext
{
    KQ_DECLARE_CLASS(kqPlatformVisualContext, kqOglVisualContext)
public:
    void* _eaglLayer;
    void* _eaglContext;
    KQ_GLES_VERSION _glVersion;
    kqZorvaCapabilityManager* _capabilityManager;
    int32_t _maxBlendMatrices;
    int32_t _maxBlendIndices;
    bool _forceSoftwareBlending;
};

class kqVisualContext : public kqPlatformVisualContext
{
    KQ_DECLARE_CLASS(kqVisualContext, kqPlatformVisualContext)
};

} // namespace Vyx::Gfx
