// The delivery pass of the OpenGL ES helper: changed constants go to the uniforms of the
// current program (uploadUniform) or, on ES 1.1, into the fixed-function state objects.
// An upload never reads past the constant's storage: the count GL is given is clamped to the
// whole elements the storage holds past the binding's offset, and a value narrower than one
// element of its uniform is sent zero-padded (each reported once per constant).
#include <atomic>
#include <cstring>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/constants/kqGlCalls.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/shaders/kqShaderPrograms.h"

namespace Vyx::Gfx
{

namespace
{
kqStateObjectLookup gLookup = nullptr;
std::atomic<uint32_t> gRepackReported{0};

// Source bytes GL reads per element for a uniform type (0: not a type uploads handle).
uint32_t sourceBytes(uint32_t glType)
{
    switch (glType)
    {
    case GL_INT:
    case GL_BOOL:
    case GL_FLOAT:
        return 4;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
        return 8;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
        return 12;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
        return 16;
    case GL_FLOAT_MAT2:
    case GL_FLOAT_MAT3:
    case GL_FLOAT_MAT4:
        return 64; // repacked from (or read as) whole 4x4 source matrices
    default:
        return 0;
    }
}

// The element a binding reads: word offset _elementSize x _elementIndex into external storage.
bool bindingData(kqVCConstant& c, const kqGfxShaderConstant& b, const uint8_t*& data, uint64_t& available)
{
    uint64_t storage = kqVCStorageBytes(c);
    uint64_t offset = (c._count & kqVCExternal) ? uint64_t(b._elementSize) * b._elementIndex * 4 : 0;
    if (offset >= storage)
    {
        Constants::reportOnce(c, Constants::kReportedOffset,
                              "Shader constant \"%s\": a binding reads element %u of size %u past its %llu bytes.",
                              c._name.c_str() ? c._name.c_str() : "", b._elementIndex, b._elementSize,
                              static_cast<unsigned long long>(storage));
        return false;
    }
    data = static_cast<const uint8_t*>(c._value) + offset;
    available = storage - offset;
    return true;
}

void upload(kqOglVisualContext* device, kqVCConstant& c, kqGfxShaderConstant& b)
{
    uint32_t per = sourceBytes(b._reserved);
    const uint8_t* data = nullptr;
    uint64_t available = 0;
    if (per == 0 || !bindingData(c, b, data, available))
        return;
    uint64_t count = b._elementCount;
    uint64_t fits = available / per;
    alignas(16) uint8_t padded[64] = {};
    if (count > fits)
    {
        Constants::reportOnce(c, Constants::kReportedStorage,
                              "Shader constant \"%s\" holds %llu bytes; its uniform reads %llu: clamped.",
                              c._name.c_str() ? c._name.c_str() : "", static_cast<unsigned long long>(available),
                              static_cast<unsigned long long>(count * per));
        if (fits == 0)
        {
            std::memcpy(padded, data, size_t(available));
            data = padded;
            count = 1;
        }
        else
            count = fits;
    }
    if (device)
        device->uploadUniform(b._reserved, int32_t(b._baseRegister), int32_t(count), data);
    else
        kqUploadUniform(b._reserved, int32_t(b._baseRegister), int32_t(count), data);
}

// The state object's field number `index` as (address, size), or null.
void* stateField(kqOglShader* state, uint32_t index, uint32_t& size)
{
    Core::kqMetaObject* meta = state->getMeta();
    if (!meta || index >= uint32_t(meta->getMetaFieldCount()))
        return nullptr;
    Core::kqMetaField* field = meta->getIndexedMetaField(int32_t(index));
    size = field ? field->getSize() : 0;
    return field ? field->address(state) : nullptr;
}

void deliverState(kqOglVisualContext* device, kqOglShader* state, kqVCConstant& c, const kqGfxShaderConstant& b)
{
    uint32_t kind = b._baseRegister;
    if (kind > KQ_SHADERCONSTANT_USERMATRIX)
        return;
    uint32_t bytes = kqVCElementBytes(c._type);
    uint32_t elements = c._count & kqVCCountMask;
    uint32_t element = (c._count & kqVCExternal) ? b._elementIndex : 0;
    if (bytes == 0 || element >= elements)
        return;
    const uint8_t* value = static_cast<const uint8_t*>(c._value) + size_t(element) * bytes;
    auto accepts = [&](uint32_t type) { return c._type == type; };
    const kqGlCalls& gl = kqGl();
    if (kind <= KQ_SHADERCONSTANT_ALPHASCALE1)
    {
        if (!accepts(KQ_VC_TYPE_VEC4F) || !device)
            return;
        int32_t stage = int32_t(kind & 1u);
        device->setActiveTextureUnit(stage);
        const float* v = reinterpret_cast<const float*>(value);
        if (kind <= KQ_SHADERCONSTANT_VECTOR1)
            gl.texEnvfv(GlFixed::TEXTURE_ENV, GlFixed::TEXTURE_ENV_COLOR, v);
        else
            gl.texEnvf(GlFixed::TEXTURE_ENV, kind <= KQ_SHADERCONSTANT_RGBSCALE1 ? GlFixed::RGB_SCALE : GlFixed::ALPHA_SCALE,
                       v[0]);
        return;
    }
    if (kind == KQ_SHADERCONSTANT_USER)
    {
        state->_dirty = true;
        return;
    }
    static const uint32_t kAccepted[] = {KQ_VC_TYPE_BOOL, KQ_VC_TYPE_INT, KQ_VC_TYPE_FLOAT, KQ_VC_TYPE_VEC4F,
                                         KQ_VC_TYPE_VEC4F, KQ_VC_TYPE_MATRIX};
    if (!accepts(kAccepted[kind - KQ_SHADERCONSTANT_USERBOOL]))
        return;
    uint32_t size = 0;
    void* field = stateField(state, b._reserved, size);
    if (!field)
        return;
    // A field too small for the value is left alone (and the object unchanged).
    bool written = true;
    switch (kind)
    {
    case KQ_SHADERCONSTANT_USERBOOL:
        if ((written = size == sizeof(bool)))
            *static_cast<bool*>(field) = *reinterpret_cast<const uint32_t*>(value) != 0;
        break;
    case KQ_SHADERCONSTANT_USERINT:
    case KQ_SHADERCONSTANT_USERFLOAT:
        if ((written = size == 4))
            std::memcpy(field, value, 4);
        break;
    case KQ_SHADERCONSTANT_USERVEC4F:
        if ((written = size >= 16))
            std::memcpy(field, value, 16);
        break;
    case KQ_SHADERCONSTANT_USERVEC4F_ARRAY:
    {
        uint32_t n = elements - element;
        if (n > size / 16)
            n = size / 16;
        std::memcpy(field, value, size_t(n) * 16);
        break;
    }
    case KQ_SHADERCONSTANT_USERMATRIX:
        if ((written = size >= 64))
            std::memcpy(field, value, 64);
        break;
    default:
        break;
    }
    if (written)
        state->_dirty = true;
}

// Where one side's bindings go: a state object found by the installed lookup, the
// fixed-function object of the shader records' current shader (ES 1.1), or uniforms.
struct Target
{
    kqOglShader* state = nullptr;
    Shaders::kqShaderDevice* records = nullptr;
    int32_t handle = -1;
};

Target targetOf(kqOglVisualContext* device, int32_t handle)
{
    Target t;
    t.handle = handle;
    t.state = gLookup ? gLookup(device, handle) : nullptr;
    if (!t.state)
    {
        Shaders::kqShaderDevice* shaders = device->getShaderDevice();
        const Shaders::kqShaderRecord* r = shaders ? shaders->record(handle) : nullptr;
        if (r && r->_fixedFunctionShader)
            t.records = shaders;
    }
    return t;
}

// A value into the fixed-function object of a shader record; the records take int as 258.
void deliverRecord(const Target& t, kqVCConstant& c, const kqGfxShaderConstant& b)
{
    Shaders::kqShaderStateEntry entry;
    entry._baseRegister = b._baseRegister;
    entry._elementIndex = b._elementIndex;
    entry._reserved = b._reserved;
    const uint32_t type = c._type == KQ_VC_TYPE_INT ? 258u : c._type;
    // Bit 31 set (an array of external storage) reads as a negative count: the binding's
    // element is taken.
    t.records->applyFixedFunctionConstant(t.handle, entry, type, c._value, int32_t(c._count), c._sequenceId);
}

void deliverList(kqOglVisualContext* device, kqVCConstant& c, kqGfxShaderConstant* b, const Target& t)
{
    for (; b; b = b->_next)
    {
        if (t.state)
            deliverState(device, t.state, c, *b);
        else if (t.records)
            deliverRecord(t, c, *b);
        else
            upload(device, c, *b);
        b->_seqId = c._sequenceId;
    }
}
} // namespace

void kqSetStateObjectLookup(kqStateObjectLookup lookup) { gLookup = lookup; }

void kqUploadUniform(uint32_t glType, int32_t location, int32_t count, const void* data)
{
    const kqGlCalls& gl = kqGl();
    auto* i = static_cast<const GLint*>(data);
    auto* f = static_cast<const GLfloat*>(data);
    if (count <= 0 || !data)
        return;
    switch (glType)
    {
    case GL_INT:
    case GL_BOOL:
        gl.uniform1iv(location, count, i);
        break;
    case GL_FLOAT:
        gl.uniform1fv(location, count, f);
        break;
    case GL_FLOAT_VEC2:
        gl.uniform2fv(location, count, f);
        break;
    case GL_FLOAT_VEC3:
        gl.uniform3fv(location, count, f);
        break;
    case GL_FLOAT_VEC4:
        gl.uniform4fv(location, count, f);
        break;
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
        gl.uniform2iv(location, count, i);
        break;
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
        gl.uniform3iv(location, count, i);
        break;
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
        gl.uniform4iv(location, count, i);
        break;
    case GL_FLOAT_MAT2:
    case GL_FLOAT_MAT3:
    {
        // Repacked on the stack: the count is bounded by the blocks it holds.
        bool two = glType == GL_FLOAT_MAT2;
        uint32_t width = two ? 4 : 9;
        GLfloat blocks[kqMaxRepackedMatrices * 9];
        if (uint32_t(count) > kqMaxRepackedMatrices)
        {
            if (!(gRepackReported.fetch_or(1) & 1))
                Core::kqReportHandler::reportError("uploadUniform: %d matrices past the %u a repack holds; clamped.",
                                                   count, kqMaxRepackedMatrices);
            count = int32_t(kqMaxRepackedMatrices);
        }
        static const uint8_t kMat2[] = {0, 1, 4, 5};
        static const uint8_t kMat3[] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
        const uint8_t* pick = two ? kMat2 : kMat3;
        for (int32_t n = 0; n < count; ++n)
            for (uint32_t k = 0; k < width; ++k)
                blocks[size_t(n) * width + k] = f[size_t(n) * 16 + pick[k]];
        two ? gl.uniformMatrix2fv(location, count, GL_FALSE, blocks)
            : gl.uniformMatrix3fv(location, count, GL_FALSE, blocks);
        break;
    }
    case GL_FLOAT_MAT4:
        gl.uniformMatrix4fv(location, count, GL_FALSE, f);
        break;
    default:
        break;
    }
}

void kqOglVisualContext::uploadUniform(uint32_t glType, int32_t location, int32_t count, const void* data)
{
    kqUploadUniform(glType, location, count, data);
}

void kqOglShaderConstantHelper::updateShaderConstants(kqBaseVisualContext* device)
{
    auto* ogl = dynamic_cast<kqOglVisualContext*>(device);
    if (!ogl)
        return;
    // The shader records' current shaders when they have one (the device's copies are taken
    // before a switch completes), else the device's.
    const Shaders::kqShaderDevice* shaders = ogl->getShaderDevice();
    auto current = [](int32_t records, int32_t own) { return records != -1 ? records : own; };
    const int32_t vertex = current(shaders ? shaders->_currentVertexShaderHandle : -1, ogl->_currentVertexShaderHandle);
    const int32_t pixel = current(shaders ? shaders->_currentPixelShaderHandle : -1, ogl->_currentPixelShaderHandle);
    if (vertex == -1 && pixel == -1)
        return;
    const Target vertexState = targetOf(ogl, vertex);
    const Target pixelState = targetOf(ogl, pixel);
    kqVCConstant* c = dirtyHead();
    _dirtyConstants = nullptr;
    while (c && c != kqVCChangedEnd())
    {
        kqVCConstant* next = c->_nextChanged;
        c->_nextChanged = nullptr;
        if (c->_value)
        {
            deliverList(ogl, *c, c->_vertexBindings, vertexState);
            deliverList(ogl, *c, c->_pixelBindings, pixelState);
        }
        c = next;
    }
}

} // namespace Vyx::Gfx
