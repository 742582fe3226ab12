#pragma once
// The render device and what it owns as reflected classes: the visual-context chain, the
// capability managers, shaders and shader constants, textures, surfaces, framebuffers,
// lights, caches and pools. Declarations with their fields; no graphics call is made here,
// the device that reads and writes these fields comes with the render device.
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/object/kqContext.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/core/system/kqTimer.h"
#include "engine/gfx/device/constants/kqRenderStateEnums.h"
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
namespace Textures
{
class kqTextureDevice;
}
namespace Shaders
{
class kqShaderDevice;
}
struct kqVideoFormat;
struct kqCopyRenderDestinationParams;
struct kqSurfaceDescription;
class kqOglVisualContext;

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

// One shader constant of the device (a plain record of the helper's pool, addressed by its
// pool index). 32 bytes on the 32-bit target; pointers are native here.
struct kqVCConstant
{
    void* _value = nullptr;    // value storage; null until the first value
    uint32_t _type = 0;        // KQ_VC_TYPE_* code; 0 until the first value
    kqStringRef _name;         // released and cleared when the element is destroyed
    uint32_t _count = 0;       // bit 31: external storage; bits 0-30: element count
    kqGfxShaderConstant* _vertexBindings = nullptr; // bindings of state list 0
    kqGfxShaderConstant* _pixelBindings = nullptr;  // bindings of state list 1
    kqVCConstant* _nextChanged = nullptr;           // changed-list link; null when not on it
    uint32_t _sequenceId = 1;
    uint32_t _reported = 0; // refusals already reported for this constant (one report each)
};

// Constants handed out by index (the pool's element operations build, destroy and rebuild
// them; elements never move, so record pointers stay valid while the pool grows).
class kqVCConstantHandlePool : public Core::kqTPool<kqVCConstant>
{
    KQ_DECLARE_CLASS_OVER(kqVCConstantHandlePool, Core::kqTPool<kqVCConstant>, Core::kqPool)
    kqVCConstantHandlePool() = default;
};

// The constants by name (the helper's name-to-constant map).
KQ_DECLARE_HASH_TABLE(kqStringVCConstantHashTable, kqStringRef, kqVCConstant*)

class kqBaseVisualContext;

// The device's named shader constants: registration, set-on-change and the changed list that
// the delivery pass walks (engine/gfx/device/constants/kqShaderConstantHelper.h has the
// operations' contracts and the value templates).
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

    // Shader constants
    int32_t getConstantHandle(const kqStringRef& name);
    int32_t findConstantHandle(const kqStringRef& name) const;
    kqVCConstant* getConstant(int32_t handle) const;
    int32_t getHandle(const kqVCConstant* constant) const;
    template <class T> kqVCConstant* registerConstant(const kqStringRef& name, const T& value);
    template <class T> void setConstant(int32_t handle, const T& value);
    template <class T> bool setConstantValue(kqVCConstant* constant, const T& value);
    kqVCConstant* bindConstant(const kqStringRef& name, uint32_t type, void* storage, uint32_t count);
    void removeConstant(const kqStringRef& name);
    void removeConstant(int32_t handle);
    void removeConstant(kqVCConstant* constant);
    void markAllConstantsChanged();
    void markChanged(kqVCConstant* constant);
    static bool isChanged(const kqVCConstant* constant) { return constant->_nextChanged != nullptr; }
    void setVertexShaderStateList(kqGfxShaderConstantList* list);
    void setPixelShaderStateList(kqGfxShaderConstantList* list);
    virtual void initialize();
    virtual void clear();
    virtual void updateShaderConstants(kqBaseVisualContext* device);

    kqVCConstant* dirtyHead() const { return static_cast<kqVCConstant*>(_dirtyConstants); }
    void setBindingList(int index, kqGfxShaderConstantList* list);
};
class kqOglShaderConstantHelper : public kqShaderConstantHelper
{
    KQ_DECLARE_CLASS(kqOglShaderConstantHelper, kqShaderConstantHelper)
public:
    void updateShaderConstants(kqBaseVisualContext* device) override;
};

// ---- shaders ---------------------------------------------------------------------------

// A shader's data as files and attributes hold it (engine/gfx/device/shaders/kqReflectedShaders.h
// makes device shaders from it). Releasing it deletes the shader made from it when its device
// is current.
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

    // DX, ZORVA and OSX keep a copy of the data (a 4-byte-aligned block) and its hash; XENON
    // and PS3 keep platform and type only. Any other platform or type is refused with a
    // report, and what the buffer held stays.
    Core::kqResult setData(KQ_GFX_PLATFORM platform, KQ_GFX_SHADER_TYPE type, const void* data, uint32_t size);
    static bool acceptsPlatform(int32_t platform);
    // The size of the data kept, and its bytes copied out (false when out is too small).
    uint32_t getDataSize() const { return _shaderData.getSize(); }
    bool copyData(void* out, uint32_t size);
    void userInstantiate(bool fromFile) override;
    void userRelease() override;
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

// A fixed-function shader object (ES 1.1), the base of the game's own: registered on a device
// (kqRegisterFixedFunctionShader), its parameters bind by name to its reflected fields.
class kqVisualContext;
class kqOglShader : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqOglShader, Core::kqObject)
public:
    bool _dirty;

    // configure and apply do nothing here; isDirty answers _dirty.
    virtual void configure(kqVisualContext* device);
    virtual void apply(kqVisualContext* device);
    virtual bool isDirty(kqVisualContext* device);
};
class kqOglDefaultShader : public kqOglShader
{
    KQ_DECLARE_CLASS(kqOglDefaultShader, kqOglShader)
public:
    void apply(kqVisualContext* device) override;
};
class kqOglBumpShader : public kqOglShader
{
    KQ_DECLARE_CLASS(kqOglBumpShader, kqOglShader)
public:
    void apply(kqVisualContext* device) override;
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

// The compiler interface; this base compiles nothing (the device's compiler is
// kqOglShaderCompiler of engine/gfx/device/shaders/kqShaderPrograms.h).
class kqShaderCompiler : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqShaderCompiler, Core::kqObject)
public:
    // Source, entry point, profile, defines; failure here.
    virtual Core::kqResult compilePixelShader(const char* source, const char* entryPoint, const char* profile,
                                              kqGfxShaderDefineList* defines);
    virtual Core::kqResult compileVertexShader(const char* source, const char* entryPoint, const char* profile,
                                               kqGfxShaderDefineList* defines);
    virtual const void* getCompiledShaderData() { return nullptr; }
    virtual uint32_t getCompiledShaderSize() { return 0; }
    virtual void freeCompiledShader() {}
    void userRelease() override;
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

// Field-less lists.
#define KQ_DECLARE_GFX_PLAIN_LIST(X)                                                                         \
    class X : public Core::kqTObjectList<Core::kqObject>                                                     \
    {                                                                                                        \
        KQ_DECLARE_CLASS_OVER(X, Core::kqTObjectList<Core::kqObject>, Core::kqObjectList)                    \
        X() = default;                                                                                       \
    };
KQ_DECLARE_GFX_PLAIN_LIST(kqOglShaderCache)
KQ_DECLARE_GFX_PLAIN_LIST(kqOglFramebufferCache)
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

    // Surface operations
    // Stores the description; fails (nothing stored) when the format has no GL format.
    Core::kqResult configure(const kqSurfaceDescription& description);
    // A texture-backed surface: -1 stores nothing and fails.
    Core::kqResult setTexture(int32_t handle, int32_t level);
    // The renderbuffer or texture level behind the surface, made on first use.
    Core::kqResult createStorage(kqOglVisualContext* device);
    // Deletes the GL storage and drops the cache entries that use the surface.
    void releaseStorage();
    void userRelease() override;
    // The GL names are this context's storage: a copy makes its own, and a surface read from
    // a file names no GL object nor texture handle of this run (the fields keep their place).
    void userPrepareCopy(const Core::kqObject* source) override;
    void userShallowCopy(const Core::kqObject* source) override;
    void userDeepCopy(const Core::kqObject* source) override;
    void finishRead() override;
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

// The device's pools of shaders, textures and lights (kqGfxVertexClasses.h has the form).
KQ_DECLARE_GFX_OBJECT_POOL(kqShaderPool, kqShader)
KQ_DECLARE_GFX_OBJECT_POOL(kqTexturePool, kqTexture)
KQ_DECLARE_GFX_OBJECT_POOL(kqOglInternalLightPool, kqOglInternalLight)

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
public:
    // 1 for every capability.
    virtual int32_t getCapability(KQ_GFX_CAPABILITY capability);
};
class kqVisualContextCapabilityManager : public kqCapabilityManager
{
    KQ_DECLARE_CLASS(kqVisualContextCapabilityManager, kqCapabilityManager)
public:
    kqVisualContext* _visualContext;
    // The context's answer, 0 without one.
    int32_t getCapability(KQ_GFX_CAPABILITY capability) override;
};
class kqZorvaCapabilityManager : public kqCapabilityManager
{
    KQ_DECLARE_CLASS(kqZorvaCapabilityManager, kqCapabilityManager)
public:
    // The fixed table of this platform.
    int32_t getCapability(KQ_GFX_CAPABILITY capability) override;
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

    // Device: creation, settings, open, the context's holder, capabilities
    void userAllocateFields(bool fromFile) override;
    void userInstantiate(bool fromFile) override;
    void userRelease() override;
    virtual Core::kqResult open(const kqVideoFormat* format); // the base answers failure
    virtual int32_t getCapability(KQ_GFX_CAPABILITY capability); // the base answers 0
    virtual void setNativeWindowHandle(void* handle);
    virtual void* getNativeWindowHandle();
    virtual void setNativeDeviceHandle(void* handle);
    virtual void* getNativeDeviceHandle();
    // Makes the device's context current on the calling thread; refused with a report while
    // another thread holds it. releaseDevice lets go of it on the calling thread.
    virtual Core::kqResult acquireDevice();
    virtual Core::kqResult releaseDevice();
    virtual const char* getVendorString();
    virtual bool hasFixedFunctionSupport(); // true on ES 1.1
    virtual int32_t getMaxNumTextureStates(); // the base answers 0
    virtual int32_t reservedQuery() { return 0; }
    virtual void platformInstantiate() {}
    virtual void platformRelease() {}
    // The device userInstantiate stored (null when none).
    static kqBaseVisualContext* getCurrent();
    // Whether the device is instantiated and not yet released (the current one or not), so
    // what was entered on it can be taken off again.
    static bool isAlive(const kqBaseVisualContext* device);
    bool isOpen() const { return _contextOpen; }
    // True on the ES 2 path (any "OpenGL ES M.m" with M >= 2) of an open device.
    bool isGles2() { return _contextOpen && !hasFixedFunctionSupport(); }
    kqShaderConstantHelper* getShaderConstantHelper() const { return _shaderConstantHelper; }
    kqTexturePool* getTexturePool() const { return _textures; }
    kqShaderPool* getShaderPool() const { return _shaders; }
    kqVertexArrayPool* getVertexArrayPool() const { return _vertexArrays; }
    kqIndexArrayPool* getIndexArrayPool() const { return _indexArrays; }
    Core::kqSemaphore* getVertexArrayPoolLock() const { return _vertexArrayPoolLock; }
    const Math::kqMatrix44f& getMatrix(int32_t stack) const { return _matrices[stack < 0 || stack >= 20 ? 0 : stack]; }
    // The settings in force (after refusals): pool capacities and dynamic-buffer bytes.
    int32_t _settingVertexArrayPoolSize = 64;
    int32_t _settingIndexArrayPoolSize = 64;
    int32_t _settingDynamicVertexBufferSize = 65536;

    // Frames, surfaces and framebuffers
    virtual kqSurface* getBackBufferColorSurface();
    virtual kqSurface* getBackBufferDepthSurface();
    virtual kqSurface* getCurrentColorSurface(KQ_GFX_RENDER_TARGET_INDEX index);
    virtual kqSurface* getCurrentDepthSurface();
    virtual Core::kqResult setSurfaces(kqSurface* color, kqSurface* depth);
    virtual Core::kqResult setSurfaces(kqSurface** colors, int32_t count, kqSurface* depth);
    virtual Core::kqResult resizeBackBuffer(int32_t width, int32_t height);
    virtual bool copyRenderDestination(const kqCopyRenderDestinationParams& params);
    virtual bool beginScene();
    virtual void endScene();
    virtual void flushDraw();
    virtual void clearRenderDestination(uint32_t flags);
    virtual void setViewport(int32_t x, int32_t y, int32_t width, int32_t height, float nearZ, float farZ);
    void getViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height, float* nearZ, float* farZ) const;
    virtual void resetRenderState();
    virtual void setGammaCorrection(float) {}
    virtual float getGammaCorrection() { return 1.0f; }
    virtual void updateFrameRate(float frameTime);
    virtual void updateRenderingStats(float frameTime);
    virtual void outputText(int32_t, int32_t, const char*) {}
    virtual void activate() {}
    virtual void deactivate() {}
    virtual void setScissor(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual Core::kqResult createDefaultSurfaces(const kqVideoFormat* format, const char* colorName,
                                                 const char* depthName);
    // No current vertex or index array.
    virtual void resetVertexArray()
    {
        _vertexArray = nullptr;
        _indexArray2 = nullptr;
    }
    virtual void setPixelPipelineMode(KQ_GFX_PIXEL_PIPELINE_MODE mode) { _pixelPipelineMode = mode; }
    virtual void setVertexPipelineMode(KQ_GFX_VERTEX_PIPELINE_MODE mode) { _vertexPipelineMode = mode; }
    // Stores one matrix-stack entry; an entry outside the 20 is refused with a report.
    virtual void setMatrix(int32_t stack, const Math::kqMatrix44f& matrix);
    // The latest frame-rate and statistics texts (empty until the first 1.5 s passed).
    char _frameRateText[64] = {};
    char _renderingStatsText[64] = {};

    // Device vertex and index arrays (the geometry set-up makes the pools, the lists and the
    // dynamic buffers; userInstantiate calls it with the device's settings, userRelease the release)
    kqResult instantiateGeometry(uint32_t vertexArrayCount, uint32_t indexArrayCount, uint32_t dynamicBufferSize,
                                 bool tripleBuffer);
    void releaseGeometry();
    kqVertexArray* createVertexArray(uint32_t vertexCount, kqVertexFormat* format, KQ_GFX_DRAW primitive,
                                     uint32_t flags);
    kqVertexArray* createVertexArrayFromData(const uint32_t* counts, uint32_t runCount, kqVertexFormat* format,
                                             KQ_GFX_DRAW primitive, uint32_t flags);
    void deleteVertexArray(kqVertexArray* array);
    kqIndexArray2* createIndexArray(uint32_t indexCount, kqIndexFormat* format, KQ_GFX_DRAW primitive,
                                    kqVertexFormat* vertexFormat);
    kqIndexArray2* createIndexArrayFromData(const uint32_t* counts, uint32_t runCount, kqIndexFormat* format,
                                            KQ_GFX_DRAW primitive, kqVertexFormat* vertexFormat);
    void deleteIndexArray(kqIndexArray2* array);
    uint32_t getCacheFlushSequenceId() const;

    // Dynamic vertex buffers and deferred release
    void swapDynamicBuffers();
    void* allocateDynamicVertexSpace(uint32_t size, uint32_t alignment);
    uint32_t getDynamicVertexBufferSize() const;
    kqResult queueVertexArrayRelease(kqVertexArray* array, bool queue);
    kqSwapBufferStruct* addSwapCallback(void (*function)(void*), void* data);
    void removeSwapCallback(void (*function)(void*), void* data);
    void advanceDrawMemoryLabel();
    void synchroniseDrawMemoryLabel();

    // Software vertex blending and the blend palette
    static constexpr int32_t kMaxBlendMatrices = 256; // 768 palette vectors, three per matrix
    // Refuses (with a report, the palette unchanged) a negative count or more than 256 matrices.
    kqResult setBlendMatrices(int32_t count, const Math::kqMatrix44f* matrices);
    // The source's CPU-blended copy for the current palette (the frame's cache first), or null.
    kqVertexArray* getBlendedVertexArray(kqVertexArray* source, kqVertexArray* destination, bool stale);
    // A frame begins: the cache of blended arrays is emptied.
    void clearBlendedVertexArrayCache();
    const Math::kqMatrix44f* getNormalMatrices() const;

    // Draw path and skinning
    void setVertexArray(kqVertexArray* array);
    void setIndexArray(kqIndexArray2* array);
    // count primitives from offset (vertices or indices) of the current arrays; QUADS draws nothing.
    kqResult draw(KQ_GFX_DRAW primitive, int32_t count, int32_t offset);
    kqResult drawProgrammable(KQ_GFX_DRAW primitive, int32_t count, int32_t offset);
    kqResult drawFixedFunction(KQ_GFX_DRAW primitive, int32_t count, int32_t offset);

    // Shader constants and render states (engine/gfx/device/constants)
    void registerStandardConstants();
    void loadDefaultShaderConstants();
    void releaseShaderConstants();
    kqVCConstant* constantRecord(void* field) const { return static_cast<kqVCConstant*>(field); }
    kqFogParams getFogParams() const;
    KQ_GFX_MATERIAL_COMPONENT getColorMaterial() const;
    virtual void setAlphaTestState(bool on);
    virtual void setAlphaFunc(KQ_GFX_ALPHA_FUNCTION function);
    virtual void setAlphaRefValue(float value);
    virtual void setBlendingState(bool on);
    virtual void setBlendingMode(KQ_GFX_BLENDING_FUNCTION source, KQ_GFX_BLENDING_FUNCTION destination);
    virtual void setBlendingEquation(KQ_GFX_BLENDING_EQUATION equation);
    virtual void setAlphaBlendingState(bool on);
    virtual void setAlphaBlendingSourceDestination(KQ_GFX_BLENDING_FUNCTION source,
                                                   KQ_GFX_BLENDING_FUNCTION destination);
    virtual void setAlphaBlendingEquation(KQ_GFX_BLENDING_EQUATION equation);
    virtual void setAlphaToCoverageState(bool on);
    virtual void setCullFaceState(bool on);
    virtual void setCullFaceMode(KQ_GFX_CULL_FACE_MODE mode);
    virtual void setDepthTestState(bool on);
    virtual void setDepthTestFunction(KQ_GFX_DEPTH_TEST_FUNCTION function);
    virtual void setDepthWriteState(bool on);
    virtual void setDepthOffset(float slope, float offset);
    virtual void setStencilState(bool on);
    virtual void setStencilFunc(KQ_GFX_STENCIL_FUNCTION function);
    virtual void setStencilRefVal(uint32_t value);
    virtual void setStencilOps(KQ_GFX_STENCIL_OPERATION fail, KQ_GFX_STENCIL_OPERATION pass,
                               KQ_GFX_STENCIL_OPERATION depthFail);
    virtual void setStencilReadMask(uint32_t mask);
    virtual void setStencilWriteMask(uint32_t mask);
    virtual void setClearColor(const Math::kqVec4f& color);
    virtual void setClearDepth(float depth);
    virtual void setClearStencil(uint32_t value);
    virtual void setColorMask(bool r, bool g, bool b, bool a);
    virtual void setDitherState(bool on);
    virtual void setMultisampleState(bool on);
    virtual void setViewportClippingState(bool on);
    virtual void setRenderMode(KQ_GFX_RENDER_MODE mode);
    virtual void setFogState(bool on);
    virtual void setFogParams(const kqFogParams& params);
    virtual void setLightingState(bool on);
    virtual void setSceneAmbient(const Math::kqVec4f& color);
    virtual void setMaterial(const Math::kqVec4f& ambient, const Math::kqVec4f& diffuse,
                             const Math::kqVec4f& specular, const Math::kqVec4f& emission, float shininess);
    virtual void setMaterialSpecularState(bool on);
    virtual void setColorMaterial(KQ_GFX_MATERIAL_COMPONENT component);
    virtual void setNormalizeNormalsState(bool on);
    virtual void setShadingMode(KQ_GFX_SHADING_MODE mode);
    virtual void setColor(const Math::kqVec4f& color);
    virtual void setGlobalColorState(bool on);
    virtual void setHasVertexColor(bool on);
    virtual void setVertexBlendingState(bool on);
    virtual void setTextureStageState(int32_t stage, bool on);
    virtual void setTextureDimensions(float width, float height, int32_t stage);
    virtual void setTextureWrap(KQ_GFX_TEXTURE_WRAP s, KQ_GFX_TEXTURE_WRAP t, int32_t stage);
    // Textures here have two coordinates: the third wrap is not used.
    virtual void setTextureWrap3D(KQ_GFX_TEXTURE_WRAP s, KQ_GFX_TEXTURE_WRAP t, KQ_GFX_TEXTURE_WRAP r,
                                  int32_t stage)
    {
        KQ_UNUSED(r);
        setTextureWrap(s, t, stage);
    }
    // Stage combiner types and arguments have no counterpart on this platform.
    virtual void setTextureStageType(int32_t, int32_t) {}
    virtual void setTextureStageArgument(int32_t, int32_t, int32_t) {}
    virtual void setTextureFilter(KQ_GFX_TEXTURE_FILTER min, KQ_GFX_TEXTURE_FILTER mag, int32_t stage);
    virtual void setTextureBorderColor(const Math::kqVec4f& color, int32_t stage);
    virtual void setTextureMinLod(int32_t lod, int32_t stage);
    virtual void setTextureMaxLod(int32_t lod, int32_t stage);
    virtual void setTextureLodBias(float bias, int32_t stage);
    virtual void setTextureAniso(int32_t aniso, int32_t stage);
    virtual void setTextureStageFunction(int32_t stage, KQ_GFX_TEXTURE_FUNCTION function);
    virtual void setTextureStageFunction(int32_t stage, KQ_GFX_TEXTURE_FUNCTION_TYPE type,
                                         KQ_GFX_TEXTURE_FUNCTION function);
    virtual void setTextureMatrixState(int32_t stage, bool on);
    virtual int32_t createLight(KQ_GFX_LIGHT_TYPE type);
    virtual void deleteLight(int32_t light);
    virtual bool setLightState(int32_t light, bool on);
    virtual void setLightDiffuse(int32_t light, const Math::kqVec4f& color);
    virtual void setLightAmbient(int32_t light, const Math::kqVec4f& color);
    virtual void setLightSpecular(int32_t light, const Math::kqVec4f& color);
    virtual void setLightPosition(int32_t light, const Math::kqVec3f& position);
    virtual void setLightDirection(int32_t light, const Math::kqVec3f& direction);
    virtual void setLightCutoffAngle(int32_t light, float angle);
    virtual void setLightFalloffRate(int32_t light, float rate);
    virtual void setLightAttenuation(int32_t light, const Math::kqVec3f& attenuation);
    // The element of a per-stage vector, or null (reported) for a stage past its size.
    void* stageElement(Core::kqVectorValue& vector, int32_t stage, uint32_t elementBytes, const char* what);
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

    // Frames, surfaces and framebuffers (the OpenGL ES side)
    kqSurface* getBackBufferColorSurface() override;
    kqSurface* getBackBufferDepthSurface() override;
    kqSurface* getCurrentColorSurface(KQ_GFX_RENDER_TARGET_INDEX index) override;
    kqSurface* getCurrentDepthSurface() override;
    Core::kqResult setSurfaces(kqSurface* color, kqSurface* depth) override;
    using kqBaseVisualContext::setSurfaces;
    bool copyRenderDestination(const kqCopyRenderDestinationParams& params) override;
    bool beginScene() override;
    void endScene() override;
    void flushDraw() override;
    void clearRenderDestination(uint32_t flags) override;
    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height, float nearZ, float farZ) override;
    void resetRenderState() override;
    void setScissor(int32_t x, int32_t y, int32_t width, int32_t height) override;
    virtual void setScissorState(int32_t on);
    Core::kqResult createDefaultSurfaces(const kqVideoFormat* format, const char* colorName,
                                         const char* depthName) override;
    // The GL name bound for the back buffer: 0, or the platform's stand-in framebuffer.
    virtual uint32_t getDrawableFramebuffer() { return 0; }
    // Presents the drawable (the platform layer).
    virtual void presentDrawable() {}
    // Drops every cache entry that uses the surface (its GL framebuffer is deleted).
    void forgetSurface(kqSurface* surface);
    // The texture record of a handle, null when none (the texture side answers it).
    virtual kqTexture* getTextureRecord(int32_t handle);
    // The colour surface of a framebuffer cache entry with its GL name (tests, diagnostics).
    kqOglFramebufferCacheItem* getFramebufferCacheItem(int32_t index);
    Core::kqResult buildFramebuffer(kqOglFramebufferCacheItem* item);
    // The GL viewport of the last setViewport after its clamp.
    int32_t _glViewport[4] = {};
    // The texture and shader records and their GL calls, made at open
    // (engine/gfx/device/textures, engine/gfx/device/shaders).
    struct kqTextureSide* _textureSide = nullptr;
    Textures::kqTextureDevice* getTextureDevice() const;
    Shaders::kqShaderDevice* getShaderDevice() const;
    // The pipeline modes reach the shader records too.
    void setPixelPipelineMode(KQ_GFX_PIXEL_PIPELINE_MODE mode) override;
    void setVertexPipelineMode(KQ_GFX_VERTEX_PIPELINE_MODE mode) override;
    // The stage setters reach the texture records too, so the unit is rebound at the next draw.
    void setTextureStageState(int32_t stage, bool on) override;
    void setTextureWrap(KQ_GFX_TEXTURE_WRAP s, KQ_GFX_TEXTURE_WRAP t, int32_t stage) override;
    void setTextureFilter(KQ_GFX_TEXTURE_FILTER min, KQ_GFX_TEXTURE_FILTER mag, int32_t stage) override;

    // Shader constants and render states (engine/gfx/device/constants)
    virtual void uploadUniform(uint32_t glType, int32_t location, int32_t count, const void* data);
    void setActiveTextureUnit(int32_t stage);
    void setGlMatrixMode(uint32_t mode);
    void loadLightPosition(kqOglInternalLight& light);
    kqOglInternalLight* lightRecord(int32_t light) const;
    void setLightTableSize(int32_t count); // at open on ES 1.1: GL_MAX_LIGHTS entries, all free
    void setAlphaTestState(bool on) override;
    void setAlphaFunc(KQ_GFX_ALPHA_FUNCTION function) override;
    void setAlphaRefValue(float value) override;
    void setBlendingState(bool on) override;
    void setBlendingMode(KQ_GFX_BLENDING_FUNCTION source, KQ_GFX_BLENDING_FUNCTION destination) override;
    void setBlendingEquation(KQ_GFX_BLENDING_EQUATION equation) override;
    void setCullFaceState(bool on) override;
    void setCullFaceMode(KQ_GFX_CULL_FACE_MODE mode) override;
    void setDepthTestState(bool on) override;
    void setDepthTestFunction(KQ_GFX_DEPTH_TEST_FUNCTION function) override;
    void setDepthWriteState(bool on) override;
    void setDepthOffset(float slope, float offset) override;
    void setStencilState(bool on) override;
    void setStencilFunc(KQ_GFX_STENCIL_FUNCTION function) override;
    void setStencilRefVal(uint32_t value) override;
    void setStencilOps(KQ_GFX_STENCIL_OPERATION fail, KQ_GFX_STENCIL_OPERATION pass,
                       KQ_GFX_STENCIL_OPERATION depthFail) override;
    void setStencilReadMask(uint32_t mask) override;
    void setStencilWriteMask(uint32_t mask) override;
    void setClearColor(const Math::kqVec4f& color) override;
    void setClearDepth(float depth) override;
    void setClearStencil(uint32_t value) override;
    void setColorMask(bool r, bool g, bool b, bool a) override;
    void setDitherState(bool on) override;
    void setFogState(bool on) override;
    void setFogParams(const kqFogParams& params) override;
    void setLightingState(bool on) override;
    void setSceneAmbient(const Math::kqVec4f& color) override;
    void setMaterial(const Math::kqVec4f& ambient, const Math::kqVec4f& diffuse, const Math::kqVec4f& specular,
                     const Math::kqVec4f& emission, float shininess) override;
    void setMaterialSpecularState(bool on) override;
    void setColorMaterial(KQ_GFX_MATERIAL_COMPONENT component) override;
    void setNormalizeNormalsState(bool on) override;
    void setShadingMode(KQ_GFX_SHADING_MODE mode) override;
    void setColor(const Math::kqVec4f& color) override;
    void setTextureMatrixState(int32_t stage, bool on) override;
    void setMatrix(int32_t stack, const Math::kqMatrix44f& matrix) override;
    int32_t createLight(KQ_GFX_LIGHT_TYPE type) override;
    void deleteLight(int32_t light) override;
    bool setLightState(int32_t light, bool on) override;
    void setLightDiffuse(int32_t light, const Math::kqVec4f& color) override;
    void setLightAmbient(int32_t light, const Math::kqVec4f& color) override;
    void setLightSpecular(int32_t light, const Math::kqVec4f& color) override;
    void setLightPosition(int32_t light, const Math::kqVec3f& position) override;
    void setLightDirection(int32_t light, const Math::kqVec3f& direction) override;
    void setLightCutoffAngle(int32_t light, float angle) override;
    void setLightFalloffRate(int32_t light, float rate) override;
    void setLightAttenuation(int32_t light, const Math::kqVec3f& attenuation) override;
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

    // Device: the EGL context through vxg
    void userRelease() override;
    Core::kqResult open(const kqVideoFormat* format) override;
    int32_t getCapability(KQ_GFX_CAPABILITY capability) override;
    void setNativeWindowHandle(void* handle) override { _eaglLayer = handle; }
    void* getNativeWindowHandle() override { return _eaglLayer; }
    void setNativeDeviceHandle(void* handle) override { _eaglContext = handle; }
    void* getNativeDeviceHandle() override { return _eaglContext; }
    Core::kqResult acquireDevice() override;
    Core::kqResult releaseDevice() override;
    const char* getVendorString() override;
    bool hasFixedFunctionSupport() override { return _glVersion != KQ_GLES_VERSION(kqGlesVersion20); }
    int32_t getMaxNumTextureStates() override;
    uint32_t getDrawableFramebuffer() override;
    void presentDrawable() override;
    // True when the device made its context (and so destroys it).
    bool _ownsContext = false;
    int32_t _glMajorVersion = 0, _glMinorVersion = 0;
};

class kqVisualContext : public kqPlatformVisualContext
{
    KQ_DECLARE_CLASS(kqVisualContext, kqPlatformVisualContext)
};

} // namespace Vyx::Gfx
