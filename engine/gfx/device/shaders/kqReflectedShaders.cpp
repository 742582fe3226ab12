/*
 * Joins the engine's reflected shader objects to the device's shader records. A reflected buffer
 * holds its own copy of its data; kqCreateShader copies that into a records buffer, has the device
 * compile it, and links the two so that a second request on the same device gets the same handle.
 * The links sit in one map under gLinkLock and can be ended from either side, by the reflected
 * buffer's release or by the shader's deletion. For fixed-function objects a wrapper passes the
 * device's calls on to the reflected object and writes constants into its meta fields.
 */
#include "engine/gfx/device/shaders/kqReflectedShaders.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/image/kqGfxPlatform.h"
#include "engine/math/meta/kqMathMetaFields.h"

namespace Vyx::Gfx
{

using Core::kqReportHandler;

// ---- the reflected shader buffer -------------------------------------------------------

bool kqShaderBuffer::acceptsPlatform(int32_t platform)
{
    switch (platform)
    {
    case KQ_GFX_PLATFORM_DX:
    case KQ_GFX_PLATFORM_ZORVA:
    case KQ_GFX_PLATFORM_XENON:
    case KQ_GFX_PLATFORM_PS3:
    case KQ_GFX_PLATFORM_OSX:
        return true;
    default:
        return false;
    }
}

namespace
{
bool acceptsType(int32_t type)
{
    return type == 0 || type == 1;
}
// False for platforms whose buffers are accepted but stay empty: setData succeeds for them with no
// block and hash 0.
bool keepsData(int32_t platform)
{
    return platform != KQ_GFX_PLATFORM_XENON && platform != KQ_GFX_PLATFORM_PS3;
}
} // namespace

// The new block and hash are made in locals, and the members change only after the last step that
// can fail, so a failed call leaves the former data, platform and type in place. Null data or size
// 0 succeeds and leaves the buffer empty.
Core::kqResult kqShaderBuffer::setData(KQ_GFX_PLATFORM platform, KQ_GFX_SHADER_TYPE type, const void* data,
                                       uint32_t size)
{
    if (!acceptsPlatform(platform) || !acceptsType(type))
    {
        kqReportHandler::reportError("shader buffer: platform %d, shader type %d is not one a device takes",
                                     int(platform), int(type));
        return Core::kFailure;
    }
    Core::kqMemoryHandle block;
    uint32_t hash = 0;
    if (keepsData(platform) && data && size > 0)
    {
        // A size equal to kSizeMask passes; one byte more is refused before anything is allocated.
        if (size > Core::kqMemoryBlockRef::kSizeMask)
        {
            kqReportHandler::reportError("shader buffer: %u bytes of data are more than a block holds", size);
            return Core::kFailure;
        }
        void* copy =
            Core::kqMemoryPool::allocateAligned(Core::kqGetMemoryPool(Core::kqDefaultPoolId), size, 4);
        if (!copy)
        {
            kqReportHandler::reportError("shader buffer: no memory for %u bytes of data", size);
            return Core::kFailure;
        }
        std::memcpy(copy, data, size);
        block = Core::kqMemoryHandle(Core::kqMemoryBlockRef::make(copy, size, 4), true);
        hash = Shaders::kqShaderHash(data, size);
    }
    _shaderData = block;
    _hash = hash;
    _platform = platform;
    _shaderType = type;
    return Core::kSuccess;
}

// Copies the whole data or nothing: a destination that is too small is refused, not filled in
// part. With 12 bytes held, size 8 gives false and size 16 copies 12.
bool kqShaderBuffer::copyData(void* out, uint32_t size)
{
    const uint32_t have = _shaderData.getSize();
    // An empty buffer succeeds before out is looked at. kqFillShaderBuffer needs this, since
    // data() of its empty vector may be null.
    if (have == 0)
        return true;
    if (!out || size < have)
        return false;
    Core::kqMemoryBlockRef block;
    // A failed lock returns here, without an unlock; past this point both outcomes reach the
    // unlock below.
    if (_shaderData.lock(&block, true) != Core::kSuccess)
        return false;
    const bool ok = block.pointer && block.size() >= have;
    if (ok)
        std::memcpy(out, block.pointer, have);
    _shaderData.unlock();
    return ok;
}

void kqShaderBuffer::userInstantiate(bool fromFile)
{
    Core::kqObject::userInstantiate(fromFile);
    // A handle has meaning only in a running device, so one that came with the object must not
    // make the buffer look as if it had a shader.
    _shaderHandle = -1;
    if (!fromFile)
        return;
    // A buffer from a file that names no platform or type a device takes keeps no data, so
    // that no shader is ever made from it.
    if (!acceptsPlatform(_platform) || !acceptsType(_shaderType))
    {
        kqReportHandler::reportError(
            "shader buffer read from a file: platform %d, shader type %d is not one a "
            "device takes; its data is dropped",
            int(_platform), int(_shaderType));
        _shaderData = Core::kqMemoryHandle();
    }
}

void kqShaderBuffer::userRelease()
{
    // The link ends before the base release: the map is keyed by this object's address, and an
    // entry left behind would outlive the object.
    if (_shaderHandle != -1)
        Shaders::kqReleaseShaderOf(*this);
    _shaderHandle = -1;
    Core::kqObject::userRelease();
}

// ---- the reflected fixed-function objects ----------------------------------------------

void kqOglShader::configure(kqVisualContext*) {}
void kqOglShader::apply(kqVisualContext*) {}
bool kqOglShader::isDirty(kqVisualContext*)
{
    return _dirty;
}

// ---- the compiler interface ------------------------------------------------------------

Core::kqResult kqShaderCompiler::compilePixelShader(const char*, const char*, const char*, kqGfxShaderDefineList*)
{
    return Core::kFailure;
}

Core::kqResult kqShaderCompiler::compileVertexShader(const char*, const char*, const char*, kqGfxShaderDefineList*)
{
    return Core::kFailure;
}

void kqShaderCompiler::userRelease()
{
    freeCompiledShader();
    Core::kqObject::userRelease();
}

namespace
{
Textures::kqTextureDevice* texturesOf(kqVisualContext* device)
{
    return device ? device->getTextureDevice() : nullptr;
}
} // namespace

void kqOglDefaultShader::apply(kqVisualContext* device)
{
    if (Textures::kqTextureDevice* t = texturesOf(device))
        t->setTextureEnvInt(0, Shaders::KQ_TEXTURE_ENV_MODE, Shaders::KQ_MODULATE);
}

void kqOglBumpShader::apply(kqVisualContext* device)
{
    using namespace Shaders;
    Textures::kqTextureDevice* t = texturesOf(device);
    if (!t)
        return;
    // Stage 0 takes the dot product of a constant colour and the texture, and stage 1 multiplies
    // its texture onto the result. The constant is the stage's environment colour, the value that
    // a parameter named vector0 sets in kqShaderDevice::applyFixedFunctionConstant.
    t->setTextureEnvInt(0, KQ_TEXTURE_ENV_MODE, KQ_COMBINE);
    t->setTextureEnvInt(0, KQ_COMBINE_RGB, KQ_DOT3_RGB);
    t->setTextureEnvInt(0, KQ_SRC0_RGB, KQ_CONSTANT);
    t->setTextureEnvInt(0, KQ_OPERAND0_RGB, KQ_SRC_COLOR);
    t->setTextureEnvInt(0, KQ_SRC1_RGB, KQ_TEXTURE);
    t->setTextureEnvInt(0, KQ_OPERAND1_RGB, KQ_SRC_COLOR);
    t->setTextureEnvInt(1, KQ_TEXTURE_ENV_MODE, KQ_MODULATE);
}

} // namespace Vyx::Gfx

namespace Vyx::Gfx::Shaders
{

using Core::kqReportHandler;

namespace
{
// Reflected buffers and the records buffers made from them. A buffer may be released on
// another thread than the device's: the link is ended under this lock by whichever side
// goes first, so neither writes into the other after it is gone.
std::mutex gLinkLock;
// Neither pointer in an entry is owned, so an entry must go before either buffer does. The map is
// made on first use and is touched only with gLinkLock held.
std::unordered_map<const Gfx::kqShaderBuffer*, kqShaderBuffer*>& links()
{
    static std::unordered_map<const Gfx::kqShaderBuffer*, kqShaderBuffer*> map;
    return map;
}
} // namespace

bool kqFillShaderBuffer(kqShaderBuffer& records, Gfx::kqShaderBuffer& reflected)
{
    std::vector<uint8_t> data(reflected.getDataSize());
    if (!reflected.copyData(data.data(), uint32_t(data.size())))
    {
        kqReportHandler::reportError("shader buffer: its data could not be read");
        return false;
    }
    if (int32_t(reflected._shaderType) != KQ_PIXEL_SHADER &&
        int32_t(reflected._shaderType) != KQ_VERTEX_SHADER)
    {
        kqReportHandler::reportError("shader buffer: shader type %d is neither pixel nor vertex",
                                     int(reflected._shaderType));
        return false;
    }
    // The platform is checked in set, which reports one it does not know and leaves records as it
    // was.
    return records.set(reflected._platform, reflected._shaderType, data.data(), data.size());
}

int32_t kqCreateShader(kqOglVisualContext& device, Gfx::kqShaderBuffer* buffer,
                       const kqShaderStateList* states, const kqShaderInputList* inputs)
{
    kqShaderDevice* shaders = device.getShaderDevice();
    if (!buffer || !shaders)
    {
        kqReportHandler::reportError("shader: %s", buffer ? "the device is not open" : "no shader buffer");
        return -1;
    }
    {
        // A buffer whose link belongs to another device does not match here and goes on to get a
        // shader of its own on this one.
        std::lock_guard<std::mutex> hold(gLinkLock);
        auto found = links().find(buffer);
        if (found != links().end() && found->second->_device == shaders)
            return found->second->_shaderHandle;
    }
    auto records = std::make_shared<kqShaderBuffer>();
    if (!kqFillShaderBuffer(*records, *buffer))
        return -1;
    kqShaderBuffer* held = records.get();
    // The lock is not held across this call: a failed compile releases its record, which calls
    // kqUnlinkShaderBuffer, and that takes the same non-recursive mutex. The shader record now
    // owns the records buffer, so held stays good for as long as the shader lives.
    const int32_t handle = shaders->createShader(std::move(records), states, inputs, true);
    if (handle < 0)
        return -1;
    std::lock_guard<std::mutex> hold(gLinkLock);
    // A buffer linked to another device's shader keeps that link; this one is not linked.
    if (links().count(buffer))
        return handle;
    // Handle and device on the records side let releaseRecord recognise the buffer as its own and
    // clear it; _source and the map entry let either side find the other.
    held->_shaderHandle = handle;
    held->_device = shaders;
    held->_source = buffer;
    links()[buffer] = held;
    buffer->_shaderHandle = handle;
    return handle;
}

void kqReleaseShaderOf(Gfx::kqShaderBuffer& reflected)
{
    kqShaderDevice* maker = nullptr;
    int32_t handle = -1;
    {
        // The link is cut and its values copied out under the lock, which is then dropped because
        // deleteShader takes it again on its way through releaseRecord. With _source null, that
        // later unlink returns early and does not write into the buffer being released.
        std::lock_guard<std::mutex> hold(gLinkLock);
        auto found = links().find(&reflected);
        if (found == links().end())
            return;
        kqShaderBuffer* records = found->second;
        links().erase(found);
        records->_source = nullptr;
        maker = records->_device;
        handle = records->_shaderHandle;
    }
    auto* current = dynamic_cast<kqOglVisualContext*>(kqBaseVisualContext::getCurrent());
    // The maker is compared by address and used only when it is the open current device's.
    // Otherwise the shader stays until its device deletes it.
    if (current && current->isOpen() && current->getShaderDevice() == maker && maker)
        maker->deleteShader(handle);
}

void kqUnlinkShaderBuffer(kqShaderBuffer& records)
{
    std::lock_guard<std::mutex> hold(gLinkLock);
    // releaseRecord calls this for any record with a buffer; one not made from a reflected buffer
    // has no source and is left alone.
    if (!records._source)
        return;
    auto* source = static_cast<Gfx::kqShaderBuffer*>(records._source);
    links().erase(source);
    source->_shaderHandle = -1;
    records._source = nullptr;
}

uint32_t kqFixedFunctionKindOfField(const Core::kqMetaField& field)
{
    // Arrays derive from their element's kind: they are tested first.
    if (field.isOfType(Math::kqVec4fArrayMetaField::getClassMetaSafe()))
        return KQ_SHADERCONSTANT_USERVEC4F_ARRAY;
    // These arrays get the general kind, for which setField writes nothing; a constant bound to
    // one merely marks the object dirty.
    if (field.isOfType(Math::kqMatrix44fArrayMetaField::getClassMetaSafe()) ||
        field.isOfType(Core::kqBoolArrayMetaField::getClassMetaSafe()) ||
        field.isOfType(Core::kqIntArrayMetaField::getClassMetaSafe()) ||
        field.isOfType(Core::kqFloatArrayMetaField::getClassMetaSafe()))
        return KQ_SHADERCONSTANT_USER;
    if (field.isOfType(Math::kqVec4fMetaField::getClassMetaSafe()))
        return KQ_SHADERCONSTANT_USERVEC4F;
    if (field.isOfType(Math::kqMatrix44fMetaField::getClassMetaSafe()))
        return KQ_SHADERCONSTANT_USERMATRIX;
    if (field.isOfType(Core::kqBoolMetaField::getClassMetaSafe()))
        return KQ_SHADERCONSTANT_USERBOOL;
    if (field.isOfType(Core::kqIntMetaField::getClassMetaSafe()))
        return KQ_SHADERCONSTANT_USERINT;
    if (field.isOfType(Core::kqFloatMetaField::getClassMetaSafe()))
        return KQ_SHADERCONSTANT_USERFLOAT;
    return KQ_SHADERCONSTANT_USER;
}

// Holds a reference on the reflected object until the destructor gives it back. The device is not
// owned and must outlive the calls made through this wrapper.
kqReflectedOglShader::kqReflectedOglShader(Gfx::kqOglShader* shader, kqOglVisualContext* device)
    : _shader(shader), _device(dynamic_cast<kqVisualContext*>(device))
{
    if (_shader)
        _shader->addRef();
}

kqReflectedOglShader::~kqReflectedOglShader()
{
    Core::kqReleaseObject(_shader);
}

void kqReflectedOglShader::configure(kqShaderDevice&)
{
    if (_shader)
        _shader->configure(_device);
}

void kqReflectedOglShader::apply(kqShaderDevice&)
{
    if (!_shader)
        return;
    _shader->apply(_device);
    // The reflected object's flag is cleared here; the wrapper's own _dirty is cleared by
    // kqShaderDevice::applyFixedFunctionShaders after this returns.
    _shader->_dirty = false;
}

bool kqReflectedOglShader::isDirty(kqShaderDevice&) const
{
    // Either flag is enough: the device sets the wrapper's on selection and on new constants,
    // while the reflected object answers for its own changes.
    return _dirty || (_shader && _shader->isDirty(_device));
}

// The index returned is the one setField takes back. When no field is found, kind is left
// unwritten and the caller's preset value stands.
int32_t kqReflectedOglShader::findField(const char* name, uint32_t* kind) const
{
    Core::kqMetaObject* meta = _shader && name ? _shader->getMeta() : nullptr;
    Core::kqMetaField* field = meta ? meta->getField(name) : nullptr;
    if (!field)
        return -1;
    *kind = kqFixedFunctionKindOfField(*field);
    return meta->getMetaFieldIndex(field);
}

void kqReflectedOglShader::setField(int32_t index, const void* values, int32_t count)
{
    Core::kqMetaObject* meta = _shader ? _shader->getMeta() : nullptr;
    if (!meta || !values || index < 0 || index >= meta->getMetaFieldCount())
        return;
    Core::kqMetaField* field = meta->getIndexedMetaField(index);
    void* at = field ? field->address(_shader) : nullptr;
    if (!at)
        return;
    const uint32_t size = field->getSize();
    // Each kind writes what its field holds and never past it.
    switch (kqFixedFunctionKindOfField(*field))
    {
    // A bool constant arrives as a 4-byte word, while the field is a C++ bool: the word is reduced
    // to zero or not zero, so a word of 256 still gives true.
    case KQ_SHADERCONSTANT_USERBOOL:
    {
        uint32_t word = 0;
        std::memcpy(&word, values, 4);
        if (size == sizeof(bool))
            *static_cast<bool*>(at) = word != 0;
        break;
    }
    case KQ_SHADERCONSTANT_USERINT:
    case KQ_SHADERCONSTANT_USERFLOAT:
        if (size == 4)
            std::memcpy(at, values, 4);
        break;
    case KQ_SHADERCONSTANT_USERVEC4F:
        if (size >= 16)
            std::memcpy(at, values, 16);
        break;
    case KQ_SHADERCONSTANT_USERVEC4F_ARRAY:
    {
        // The count is cut to what the field holds: a 64-byte field given 6 vectors takes 4, and a
        // negative count takes none.
        uint32_t n = count > 0 ? uint32_t(count) : 0;
        if (n > size / 16)
            n = size / 16;
        std::memcpy(at, values, size_t(n) * 16);
        break;
    }
    case KQ_SHADERCONSTANT_USERMATRIX:
        if (size >= 64)
            std::memcpy(at, values, 64);
        break;
    default:
        break;
    }
}

bool kqRegisterFixedFunctionShader(kqOglVisualContext& device, Gfx::kqOglShader* shader, const char* name)
{
    kqShaderDevice* shaders = device.getShaderDevice();
    if (!shaders || !shader || !name)
    {
        kqReportHandler::reportError("fixed-function shader \"%s\": %s", name ? name : "",
                                     !shaders ? "the device is not open" : "no object or name");
        return false;
    }
    // The device shares ownership of the wrapper, and through it keeps the reflected object alive
    // while the name is registered or a shader record still uses it.
    shaders->registerFixedFunctionShader(std::make_shared<kqReflectedOglShader>(shader, &device), name);
    return true;
}

} // namespace Vyx::Gfx::Shaders
