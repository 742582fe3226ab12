#pragma once
// Shader records, their compilation, the program cache and the built-in programs of the
// render device, over small records of their own (the device's reflected shader classes
// take them over when the device joins them). A handle is a record's index, -1 for none.
//
// What the records need of the rest of the device (shader constants, texture stages) comes
// through kqShaderDeviceServices, so that the constant helper and the device plug in
// without these records knowing their classes.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/device/constants/kqRenderStateEnums.h"
#include "engine/gfx/device/shaders/kqGlObjectCalls.h"

namespace Vyx::Core
{
class kqObject;
}

namespace Vyx::Gfx::Shaders
{

enum KQ_SHADER_KIND : int32_t
{
    KQ_PIXEL_SHADER = 0,
    KQ_VERTEX_SHADER = 1,
};

enum KQ_DEFAULT_SHADER : int32_t
{
    KQ_DEFAULT_SHADER_WHITE = 0,
    KQ_DEFAULT_SHADER_COLOR = 1,
    KQ_DEFAULT_SHADER_TEXTURE = 2,
    KQ_DEFAULT_SHADER_COLORTEXTURE = 3,
    KQ_DEFAULT_SHADER_MAX = 4,
};

// Kinds of fixed-function parameters (the _baseRegister of an ES 1.1 state entry); one definition,
// shared with the render states.
using enum Vyx::Gfx::KQ_SHADERCONSTANT;
using Vyx::Gfx::KQ_SHADERCONSTANT;

// Texture-environment parameters and values (their ES 1.1 numbers).
enum KQ_TEXTURE_ENV_PARAM : int32_t
{
    KQ_TEXTURE_ENV_MODE = 8704,
    KQ_TEXTURE_ENV_COLOR = 8705,
    KQ_COMBINE_RGB = 34161,
    KQ_COMBINE_ALPHA = 34162,
    KQ_RGB_SCALE = 34163,
    KQ_ALPHA_SCALE = 3356,
    KQ_SRC0_RGB = 34176,
    KQ_SRC1_RGB = 34177,
    KQ_SRC2_RGB = 34178,
    KQ_SRC0_ALPHA = 34184,
    KQ_SRC1_ALPHA = 34185,
    KQ_SRC2_ALPHA = 34186,
    KQ_OPERAND0_RGB = 34192,
    KQ_OPERAND1_RGB = 34193,
    KQ_OPERAND2_RGB = 34194,
    KQ_OPERAND0_ALPHA = 34200,
    KQ_OPERAND1_ALPHA = 34201,
    KQ_OPERAND2_ALPHA = 34202,
    KQ_ADD = 260,
    KQ_MODULATE = 8448,
    KQ_DECAL = 8449,
    KQ_BLEND = 3042,
    KQ_REPLACE = 7681,
    KQ_COMBINE = 34160,
    KQ_INTERPOLATE = 34165,
    KQ_SUBTRACT = 34023,
    KQ_DOT3_RGB = 34478,
    KQ_TEXTURE = 5890,
    KQ_CONSTANT = 34166,
    KQ_PRIMARY_COLOR = 34167,
    KQ_PREVIOUS = 34168,
    KQ_SRC_COLOR = 768,
    KQ_ONE_MINUS_SRC_COLOR = 769,
    KQ_SRC_ALPHA = 770,
    KQ_ONE_MINUS_SRC_ALPHA = 771,
};

// One entry of a state list: a uniform (ES 2) or a fixed-function parameter (ES 1.1).
struct kqShaderStateEntry
{
    std::string _name;          // the shader constant it carries
    std::string _parameterName; // the uniform or parameter name
    uint32_t _baseRegister = 0; // uniform location (ES 2); parameter kind (ES 1.1)
    uint32_t _elementSize = 0;  // components per element
    uint32_t _elementIndex = 0;
    uint32_t _elementCount = 0; // GL array size
    uint32_t _reserved = 0;     // GL uniform type (ES 2); field index (ES 1.1)
    uint32_t _seqId = 0;
};
using kqShaderStateList = std::vector<kqShaderStateEntry>;

// One entry of an input list: an attribute of a linked program. Kind 0 is an empty slot.
struct kqShaderInput
{
    std::string _name;
    int32_t _componentType = 0;  // attribute kind 1 to 9
    int32_t _componentIndex = 0; // usage index
    int32_t _componentSize = 0;  // components
    int32_t _userID = -1;        // GL attribute location
};
using kqShaderInputList = std::vector<kqShaderInput>;

// Attribute kinds, by name prefix; the vertex usage of each and whether it binds normalized.
struct kqAttributeKind
{
    int32_t kind;
    const char* prefix;
    bool normalized;
};
extern const kqAttributeKind kqAttributeKinds[9];
// The kind of an attribute name (0: none) and its usage index.
int32_t kqAttributeKindOf(const char* name, int32_t* usageIndex);

struct kqShaderDefine
{
    std::string _name, _value;
    bool _enabledState = true;
};
using kqShaderDefineList = std::vector<kqShaderDefine>;

// 32-bit FNV-1a with the standard offset basis.
uint32_t kqShaderHash(const void* data, size_t size);

// Source preparation: the entry point and the defines become a header before the source.
class kqOglShaderCompiler
{
public:
    bool compilePixelShader(const char* source, const char* entryPoint, const char* profile,
                            const kqShaderDefineList* defines);
    bool compileVertexShader(const char* source, const char* entryPoint, const char* profile,
                             const kqShaderDefineList* defines);
    const char* getCompiledShaderData() const { return _binaryProgram.empty() ? nullptr : _binaryProgram.data(); }
    int32_t getCompiledShaderSize() const { return _binaryProgramSize; }
    void freeCompiledShader();

    std::vector<char> _binaryProgram; // the prepared text and its terminating zero
    int32_t _binaryProgramSize = 0;
};

class kqShaderDevice;

// A shader's data as it reaches the device; shared by the attributes that use it. Releasing
// it deletes the shader made from it through the device that made it.
class kqShaderBuffer
{
public:
    kqShaderBuffer() = default;
    ~kqShaderBuffer();
    kqShaderBuffer(const kqShaderBuffer&) = delete;
    kqShaderBuffer& operator=(const kqShaderBuffer&) = delete;

    // Accepts DX, ZORVA, XENON, PS3 and OSX; XENON and PS3 keep no data and no hash.
    bool set(int32_t platform, int32_t shaderType, const void* data, size_t size);

    int32_t _platform = 0;
    int32_t _shaderType = KQ_PIXEL_SHADER;
    std::vector<uint8_t> _shaderData;
    uint32_t _hash = 0;
    int32_t _shaderHandle = -1;
    kqShaderDevice* _device = nullptr; // the device that made _shaderHandle
    Core::kqObject* _source = nullptr; // the reflected kqShaderBuffer it was filled from, while linked
};

// A fixed-function shader object (ES 1.1): sets up the texture environment when applied.
// Its parameters are bound by name to its fields, which a derived class lists.
class kqOglShader
{
public:
    virtual ~kqOglShader() = default;
    virtual void configure(kqShaderDevice& device) { (void)device; }
    virtual void apply(kqShaderDevice& device) { (void)device; }
    virtual bool isDirty(kqShaderDevice& device) const
    {
        (void)device;
        return _dirty;
    }
    // A field of the object by name: its index (-1 none) and its kind (USERBOOL ... USER).
    virtual int32_t findField(const char* name, uint32_t* kind) const
    {
        (void)name;
        (void)kind;
        return -1;
    }
    // Writes a field (index from findField) from count values of its kind; an array field
    // keeps as many as it holds.
    virtual void setField(int32_t index, const void* values, int32_t count)
    {
        (void)index;
        (void)values;
        (void)count;
    }

    bool _dirty = false;
};
class kqOglDefaultShader : public kqOglShader
{
public:
    void apply(kqShaderDevice& device) override;
};
class kqOglBumpShader : public kqOglShader
{
public:
    void apply(kqShaderDevice& device) override;
};

// Which shader a combination of constant values selects.
struct kqShaderVariant
{
    std::vector<int32_t> _shaderConstantIndices; // constant handles
    std::vector<int32_t> _elementIndices;        // which element of each constant
    std::vector<int32_t> _shaderHandles;         // by bit pattern
    bool _reported = false;                      // a bad pattern or index was reported
};

struct kqOglShaderProgram;

// What the shader records ask of the rest of the device.
class kqShaderDeviceServices
{
public:
    virtual ~kqShaderDeviceServices() = default;
    // The constant handle of a name, -1 when none.
    virtual int32_t getConstantHandle(const char* name) = 0;
    // Element `element` of the constant as an integer; false when the handle or element is
    // outside the constant.
    virtual bool getConstantElement(int32_t handle, uint32_t element, int32_t* value) = 0;
    // The lists the next delivery reads: the vertex or pixel state list, or a program's
    // lists (then both state lists are the program's), and upload of the changed constants.
    virtual void setVertexStateList(const kqShaderStateList* list) = 0;
    virtual void setPixelStateList(const kqShaderStateList* list) = 0;
    // A shader record's state list is released (its record deleted, soon perhaps reused):
    // whatever was kept for it is dropped.
    virtual void releaseStateList(const kqShaderStateList* list) { (void)list; }
    virtual void setProgramLists(const kqOglShaderProgram& program) = 0;
    virtual void clearShaderLists() = 0;
    virtual void uploadChangedConstants() = 0;
    // kq_texture_enabled[0] and kq_hasVertexColor.
    virtual bool textureStage0Enabled() = 0;
    virtual bool hasVertexColor() = 0;
    // kq_texture_bind = the list of units, an array, marked changed.
    virtual void setTextureBindStages(const int32_t* units, int32_t count) = 0;
    virtual int32_t getMaxNumTextureStates() { return 2; }
    // ES 1.1 texture environment of a stage.
    virtual void setTextureEnvInt(int32_t stage, int32_t parameter, int32_t value) = 0;
    virtual void setTextureEnvFloat(int32_t stage, int32_t parameter, float value) = 0;
    virtual void setTextureEnvFloatVector(int32_t stage, int32_t parameter, const float* value) = 0;
};

struct kqShaderRecord
{
    bool _used = false;
    std::shared_ptr<kqShaderBuffer> _ownedBuffer; // set when the record owns its buffer
    kqShaderBuffer* _buffer = nullptr;
    int32_t _type = KQ_PIXEL_SHADER;
    kqShaderStateList _stateList;
    kqShaderInputList _inputList;
    uint32_t _glShader = 0;
    std::shared_ptr<kqOglShader> _fixedFunctionShader;
};

struct kqOglShaderProgram
{
    uint32_t _glProgram = 0;
    // Raised at every link (the lists below were rebuilt) from one count of the process, so a
    // program made where a freed one was never repeats that one's generation.
    struct Generation
    {
        uint32_t value;
        Generation(uint32_t v = 0) : value(v) {}
        Generation& operator++()
        {
            static uint32_t links = 0;
            while ((value = __atomic_add_fetch(&links, 1u, __ATOMIC_RELAXED)) == 0)
            {
            }
            return *this;
        }
        operator uint32_t() const { return value; }
    } _generation;
    kqShaderStateList _stateList;
    kqShaderInputList _inputList;
};

struct kqOglShaderCacheItem
{
    int32_t _pixelShader = -1, _vertexShader = -1; // -1, -1: a free entry
    kqOglShaderProgram _shaderProgram;
    int32_t _lastUsed = 0;
};

enum KQ_PIPELINE_MODE : int32_t
{
    KQ_PIPELINE_MODE_FIXED = 0,
    KQ_PIPELINE_MODE_SHADER = 1,
};

class kqShaderDevice
{
public:
    static constexpr int32_t kCacheSize = 32;

    kqShaderDevice(const kqGlObjectCalls& gl, kqShaderDeviceServices& services, bool es2, int32_t poolCapacity = 256);
    ~kqShaderDevice();
    kqShaderDevice(const kqShaderDevice&) = delete;
    kqShaderDevice& operator=(const kqShaderDevice&) = delete;

    // Shader programs
    int32_t createPixelShaderFromSource(const char* source, const kqShaderStateList* states, const char* entryPoint,
                                        const char* profile, const kqShaderDefineList* defines);
    int32_t createPixelShaderFromData(const void* data, size_t length, const kqShaderStateList* states);
    int32_t createVertexShaderFromSource(const char* source, const kqShaderStateList* states, const char* entryPoint,
                                         const char* profile, const kqShaderDefineList* defines,
                                         const kqShaderInputList* inputs);
    int32_t createVertexShaderFromData(const void* data, size_t length, const kqShaderStateList* states,
                                       const kqShaderInputList* inputs);
    // Owning: the record keeps the buffer alive; else the caller keeps it for the shader's life.
    int32_t createShader(std::shared_ptr<kqShaderBuffer> buffer, const kqShaderStateList* states,
                         const kqShaderInputList* inputs, bool ownsBuffer);
    void deleteShader(int32_t handle);
    void setVertexShader(int32_t handle);
    void setPixelShader(int32_t handle);
    int32_t getBuiltInPixelShader();
    int32_t getBuiltInVertexShader();
    void setPixelPipelineMode(int32_t mode);
    void setVertexPipelineMode(int32_t mode);
    void setVertexShaderVariant(std::shared_ptr<kqShaderVariant> variant) { _vertexShaderVariant = std::move(variant); }
    void setPixelShaderVariant(std::shared_ptr<kqShaderVariant> variant) { _pixelShaderVariant = std::move(variant); }
    void setVertexShaderVariantOverride(std::shared_ptr<kqShaderVariant> v) { _vertexShaderVariantOverride = std::move(v); }
    void setPixelShaderVariantOverride(std::shared_ptr<kqShaderVariant> v) { _pixelShaderVariantOverride = std::move(v); }
    bool initializeShaders();
    void registerFixedFunctionShader(std::shared_ptr<kqOglShader> shader, const char* name);
    void unregisterFixedFunctionShader(const char* name);
    // The handle a variant selects now: -1 (the default shader) for a pattern or element
    // outside the variant's lists, reported once per variant.
    int32_t resolveVariant(kqShaderVariant& variant);
    // Before each ES 2 draw: variants, built-in choice, program selection and constant
    // upload. False when the draw must be skipped (its program failed to link).
    bool prepareProgramDraw();
    // Before each ES 1.1 draw: delivers the changed constants, then applies the dirty
    // fixed-function objects.
    void applyFixedFunctionShaders();
    // A changed constant reaching a fixed-function entry (ES 1.1). type: 257 bool, 258 int,
    // 261 float, 3 vector, 4 matrix; count < 0: an array, the entry's element is used (a
    // vector-array field takes the whole array).
    void applyFixedFunctionConstant(int32_t shaderHandle, kqShaderStateEntry& entry, uint32_t type,
                                    const void* data, int32_t count, uint32_t sequenceId);
    void endScene() { ++_shaderCacheTick, _shaderCacheTickUsageSafe = _shaderCacheTick; }
    void releaseAll();

    const kqShaderRecord* record(int32_t handle) const;
    kqShaderDeviceServices& services() { return _services; }
    const kqGlObjectCalls& gl() const { return _gl; }
    bool isES2() const { return _es2; }

    std::vector<kqShaderRecord> _shaders;
    std::map<std::string, std::shared_ptr<kqOglShader>> _fixedFunctionShaders;
    std::vector<kqOglShaderCacheItem> _shaderCache;
    std::vector<int32_t> _textureBindStages;
    int32_t _currentPixelShaderHandle = -1, _currentVertexShaderHandle = -1;
    bool _pixelShaderIsDefault = false, _vertexShaderIsDefault = false;
    int32_t _defaultVertexShaderHandles[KQ_DEFAULT_SHADER_MAX] = {-1, -1, -1, -1};
    int32_t _defaultPixelShaderHandles[KQ_DEFAULT_SHADER_MAX] = {-1, -1, -1, -1};
    int32_t _defaultVertexShaderHandle = -1, _defaultPixelShaderHandle = -1;
    kqShaderStateList _defaultPixelShaderState;
    int32_t _shaderCacheTick = 0, _shaderCacheTickUsageSafe = 0;
    int32_t _vertexPipelineMode = KQ_PIPELINE_MODE_SHADER, _pixelPipelineMode = KQ_PIPELINE_MODE_SHADER;
    std::shared_ptr<kqShaderVariant> _vertexShaderVariant, _pixelShaderVariant;
    std::shared_ptr<kqShaderVariant> _vertexShaderVariantOverride, _pixelShaderVariantOverride;

private:
    int32_t createFromData(int32_t type, const void* data, size_t length, const kqShaderStateList* states,
                           const kqShaderInputList* inputs);
    bool compile(kqShaderRecord& record);
    // On failure `why` holds the first lines of GL's link log.
    bool link(kqOglShaderProgram& program, const kqShaderRecord& vertex, const kqShaderRecord& pixel,
              std::string& why);
    void releaseProgram(kqOglShaderProgram& program);
    void releaseRecord(kqShaderRecord& record);
    void selectShader(int32_t handle, bool vertex);
    bool createBuiltInShaders();
    bool valid(int32_t handle) const;

    const kqGlObjectCalls& _gl;
    kqShaderDeviceServices& _services;
    bool _es2;
};

} // namespace Vyx::Gfx::Shaders
