/*
 * Builds shaders and programs for two kinds of device and picks what each draw uses. With _es2
 * set, shader text is compiled by GL, and prepareProgramDraw links the current vertex and pixel
 * pair into a cached program; otherwise the entry-point name in the text selects a registered
 * fixed-function object. Shaders live in a fixed pool whose index is the handle, with -1 for none.
 * Deletion has to clear cache items, defaults and the current selection before the record goes.
 * State lists connect constants to uniforms on one path and to object fields on the other.
 */
#include "engine/gfx/device/shaders/kqShaderPrograms.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/shaders/kqReflectedShaders.h"
#include "engine/gfx/image/kqGfxPlatform.h"

namespace Vyx::Gfx::Shaders
{

using Core::kqReportHandler;

// Kinds start at 1 because kqAttributeKindOf returns 0 for a name that matches no prefix. The
// built-in vertex shaders use names from this table.
const kqAttributeKind kqAttributeKinds[9] = {
    {1, "kq_vertex_position", false}, {2, "kq_vertex_color", true},  {3, "kq_vertex_normal", true},
    {4, "kq_vertex_texcoord", false}, {5, "kq_vertex_weight", true}, {6, "kq_vertex_index", false},
    {7, "kq_vertex_binormal", true},  {8, "kq_vertex_tangent", true}, {9, "kq_vertex_size", false},
};

// Matches prefixes without regard to case and reads one digit after the prefix as the usage index:
// "kq_vertex_texcoord1" gives kind 4 and index 1, and with no digit the index is 0. When 0 is
// returned, usageIndex has not been written.
int32_t kqAttributeKindOf(const char* name, int32_t* usageIndex)
{
    for (const kqAttributeKind& k : kqAttributeKinds)
    {
        size_t n = std::strlen(k.prefix);
        if (strncasecmp(name, k.prefix, n) != 0)
            continue;
        char next = name[n];
        *usageIndex = next >= '0' && next <= '9' ? next - '0' : 0;
        return k.kind;
    }
    return 0;
}

// This is the 32-bit FNV-1a hash, with the product wrapping at 32 bits. Empty data gives the
// starting value, not 0.
uint32_t kqShaderHash(const void* data, size_t size)
{
    uint32_t h = 2166136261u;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// ---- source preparation ------------------------------------------------------------------

namespace
{
// Puts a header in front of the source. Entry point "bump" gives "//EntryPoint bump" and "#define
// bump main", so GL sees a main function while findEntryPoint can still read the name. With an
// empty source and no defines that is 36 characters, and the stored size is 37 because it counts
// the closing zero.
bool prepare(kqOglShaderCompiler& c, const char* source, const char* entryPoint, const kqShaderDefineList* defines)
{
    std::string header;
    header.reserve(256);
    // "main" needs no define and is written as "default", the name under which
    // createBuiltInShaders registers its plain fixed-function object.
    if (entryPoint && *entryPoint && std::strcmp(entryPoint, "main") != 0)
    {
        header += "//EntryPoint ";
        header += entryPoint;
        header += "\n#define ";
        header += entryPoint;
        header += " main\n";
    }
    else
        header += "//EntryPoint default\n";
    if (defines)
        for (const kqShaderDefine& d : *defines)
            if (d._enabledState)
                header += "#define " + d._name + " " + d._value + "\n";
    // A null source counts as an empty one; the header alone then makes up the text.
    size_t sourceLength = source ? std::strlen(source) : 0;
    c.freeCompiledShader();
    c._binaryProgram.resize(header.size() + sourceLength + 1);
    std::memcpy(c._binaryProgram.data(), header.data(), header.size());
    if (sourceLength)
        std::memcpy(c._binaryProgram.data() + header.size(), source, sourceLength);
    c._binaryProgram.back() = 0;
    c._binaryProgramSize = int32_t(c._binaryProgram.size());
    return true;
}
} // namespace

bool kqOglShaderCompiler::compilePixelShader(const char* source, const char* entryPoint, const char* profile,
                                             const kqShaderDefineList* defines)
{
    (void)profile;
    return prepare(*this, source, entryPoint, defines);
}

bool kqOglShaderCompiler::compileVertexShader(const char* source, const char* entryPoint, const char* profile,
                                              const kqShaderDefineList* defines)
{
    (void)profile;
    return prepare(*this, source, entryPoint, defines);
}

void kqOglShaderCompiler::freeCompiledShader()
{
    _binaryProgram.clear();
    _binaryProgram.shrink_to_fit();
    _binaryProgramSize = 0;
}

// ---- shader buffers ----------------------------------------------------------------------

kqShaderBuffer::~kqShaderBuffer()
{
    // Deletes the shader made from this buffer. releaseRecord clears both fields when the shader
    // goes first, so the same handle is not deleted twice.
    if (_shaderHandle != -1 && _device)
        _device->deleteShader(_shaderHandle);
}

bool kqShaderBuffer::set(int32_t platform, int32_t shaderType, const void* data, size_t size)
{
    // The two console platforms succeed but keep no data, so a shader made from such a buffer
    // fails in compile. An unknown platform is reported and leaves the buffer unchanged.
    switch (platform)
    {
    case KQ_GFX_PLATFORM_DX:
    case KQ_GFX_PLATFORM_ZORVA:
    case KQ_GFX_PLATFORM_OSX:
        _shaderData.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (data ? size : 0));
        _hash = kqShaderHash(_shaderData.data(), _shaderData.size());
        break;
    case KQ_GFX_PLATFORM_XENON:
    case KQ_GFX_PLATFORM_PS3:
        _shaderData.clear();
        _hash = 0;
        break;
    default:
        kqReportHandler::reportError("shader buffer: platform %d has no shaders here", int(platform));
        return false;
    }
    _platform = platform;
    _shaderType = shaderType;
    return true;
}

// ---- fixed-function objects --------------------------------------------------------------

void kqOglDefaultShader::apply(kqShaderDevice& device)
{
    // Stage 0 multiplies the texture with the incoming colour.
    device.services().setTextureEnvInt(0, KQ_TEXTURE_ENV_MODE, KQ_MODULATE);
}

void kqOglBumpShader::apply(kqShaderDevice& device)
{
    // Stage 0 takes the dot product of its environment colour and its texture; stage 1 multiplies
    // its own texture onto that. The environment colour comes from a parameter named vector0, by
    // way of applyFixedFunctionConstant.
    kqShaderDeviceServices& s = device.services();
    s.setTextureEnvInt(0, KQ_TEXTURE_ENV_MODE, KQ_COMBINE);
    s.setTextureEnvInt(0, KQ_COMBINE_RGB, KQ_DOT3_RGB);
    s.setTextureEnvInt(0, KQ_SRC0_RGB, KQ_CONSTANT);
    s.setTextureEnvInt(0, KQ_OPERAND0_RGB, KQ_SRC_COLOR);
    s.setTextureEnvInt(0, KQ_SRC1_RGB, KQ_TEXTURE);
    s.setTextureEnvInt(0, KQ_OPERAND1_RGB, KQ_SRC_COLOR);
    s.setTextureEnvInt(1, KQ_TEXTURE_ENV_MODE, KQ_MODULATE);
}

// ---- the device's shaders ----------------------------------------------------------------

kqShaderDevice::kqShaderDevice(const kqGlObjectCalls& gl, kqShaderDeviceServices& services, bool es2,
                               int32_t poolCapacity)
    : _gl(gl), _services(services), _es2(es2)
{
    // The pool gets its size here, at least one record, and must not grow later: handles are
    // indexes into it, and compile and releaseRecord work out a record's handle from its address.
    _shaders.resize(size_t(poolCapacity > 0 ? poolCapacity : 1));
}

kqShaderDevice::~kqShaderDevice() { releaseAll(); }

bool kqShaderDevice::valid(int32_t handle) const
{
    // A handle is good only while its record is in use. Indexes are reused, so an old handle may
    // pass this test and name a newer shader.
    return handle >= 0 && size_t(handle) < _shaders.size() && _shaders[size_t(handle)]._used;
}

const kqShaderRecord* kqShaderDevice::record(int32_t handle) const
{
    return valid(handle) ? &_shaders[size_t(handle)] : nullptr;
}

int32_t kqShaderDevice::createPixelShaderFromSource(const char* source, const kqShaderStateList* states,
                                                    const char* entryPoint, const char* profile,
                                                    const kqShaderDefineList* defines)
{
    kqOglShaderCompiler compiler;
    if (!compiler.compilePixelShader(source, entryPoint, profile, defines))
        return -1;
    // The compiler and its text end with this function, which is fine because createFromData
    // copies the data into a buffer. The closing zero in the size does no harm, since textLength
    // stops at it.
    return createPixelShaderFromData(compiler.getCompiledShaderData(), size_t(compiler.getCompiledShaderSize()),
                                     states);
}

int32_t kqShaderDevice::createVertexShaderFromSource(const char* source, const kqShaderStateList* states,
                                                     const char* entryPoint, const char* profile,
                                                     const kqShaderDefineList* defines,
                                                     const kqShaderInputList* inputs)
{
    kqOglShaderCompiler compiler;
    if (!compiler.compileVertexShader(source, entryPoint, profile, defines))
        return -1;
    return createVertexShaderFromData(compiler.getCompiledShaderData(), size_t(compiler.getCompiledShaderSize()),
                                      states, inputs);
}

int32_t kqShaderDevice::createPixelShaderFromData(const void* data, size_t length, const kqShaderStateList* states)
{
    return createFromData(KQ_PIXEL_SHADER, data, length, states, nullptr);
}

int32_t kqShaderDevice::createVertexShaderFromData(const void* data, size_t length, const kqShaderStateList* states,
                                                   const kqShaderInputList* inputs)
{
    return createFromData(KQ_VERTEX_SHADER, data, length, states, inputs);
}

int32_t kqShaderDevice::createFromData(int32_t type, const void* data, size_t length, const kqShaderStateList* states,
                                       const kqShaderInputList* inputs)
{
    auto buffer = std::make_shared<kqShaderBuffer>();
    // The platform given here is one whose data set keeps; a platform without data would leave
    // nothing to compile.
    if (!buffer->set(KQ_GFX_PLATFORM_ZORVA, type, data, length))
        return -1;
    return createShader(std::move(buffer), states, inputs, true);
}

// Takes the lowest free record, fills it and compiles it; a failure puts the record back in the
// pool and gives -1. Without ownsBuffer the record has a bare pointer, so the caller must keep the
// buffer alive until the shader is deleted. The state and input lists are copied.
int32_t kqShaderDevice::createShader(std::shared_ptr<kqShaderBuffer> buffer, const kqShaderStateList* states,
                                     const kqShaderInputList* inputs, bool ownsBuffer)
{
    if (!buffer)
        return -1;
    size_t index = 0;
    while (index < _shaders.size() && _shaders[index]._used)
        ++index;
    if (index == _shaders.size())
    {
        kqReportHandler::reportError("shader: all %zu shader records are in use", _shaders.size());
        return -1;
    }
    kqShaderRecord& r = _shaders[index];
    r = kqShaderRecord{};
    r._used = true;
    // The raw pointer is taken before the move below empties the shared one.
    r._buffer = buffer.get();
    if (ownsBuffer)
        r._ownedBuffer = std::move(buffer);
    r._type = r._buffer->_shaderType;
    if (states)
        r._stateList = *states;
    if (inputs)
        r._inputList = *inputs;
    if (!compile(r))
    {
        releaseRecord(r);
        return -1;
    }
    return int32_t(index);
}

namespace
{
// The text of shader data: up to its first zero, never past its size.
size_t textLength(const std::vector<uint8_t>& data)
{
    if (data.empty())
        return 0;
    const void* zero = std::memchr(data.data(), 0, data.size());
    return zero ? size_t(static_cast<const uint8_t*>(zero) - data.data()) : data.size();
}

// The entry-point name of ES 1.1 shader data, found within the data only.
bool findEntryPoint(const std::vector<uint8_t>& data, std::string* name)
{
    // The trailing space is part of the key, so the name starts right after it. The first match
    // counts, and the name ends at a newline, at the end of the text or after 32 characters.
    static const char kKey[] = "EntryPoint ";
    const size_t keyLength = sizeof(kKey) - 1;
    const size_t size = textLength(data);
    const char* text = reinterpret_cast<const char*>(data.data());
    for (size_t i = 0; i + keyLength <= size; ++i)
    {
        if (std::memcmp(text + i, kKey, keyLength) != 0)
            continue;
        size_t start = i + keyLength, end = start;
        while (end < size && text[end] != '\n' && end - start < 32)
            ++end;
        name->assign(text + start, end - start);
        return true;
    }
    return false;
}
} // namespace

namespace
{
// The first lines of an info log GL wrote into `log` (of `size` bytes), joined for one report.
std::string logLines(char* log, size_t size, int32_t written)
{
    // The reported length is cut to size - 1 so that the closing zero fits in the log; a negative
    // length counts as none. Blank lines are left out of the text but count towards the four: "a",
    // blank, "b" gives "a / b".
    const size_t n = written > 0 ? std::min(size_t(written), size - 1) : 0;
    log[n] = 0;
    std::string text;
    const char* p = log;
    for (int line = 0; *p && line < 4; ++line)
    {
        const char* end = std::strchr(p, '\n');
        const size_t length = end ? size_t(end - p) : std::strlen(p);
        if (length)
            text += (text.empty() ? "" : " / ") + std::string(p, length);
        p += length + (end ? 1 : 0);
    }
    return text.empty() ? "(GL gave no log)" : text;
}
} // namespace

// Makes a record usable. The ES2 path hands the text to GL; the other compiles nothing and binds
// the record to the fixed-function object its entry point names, then resolves the state entries
// against that object.
bool kqShaderDevice::compile(kqShaderRecord& r)
{
    const std::vector<uint8_t>& data = r._buffer->_shaderData;
    const size_t length = textLength(data);
    if (length == 0)
    {
        kqReportHandler::reportError("shader: its data is empty; nothing to compile");
        return false;
    }
    if (_es2)
    {
        if (length > size_t(INT32_MAX))
        {
            kqReportHandler::reportError("shader: its text of %zu bytes is more than GL takes", length);
            return false;
        }
        r._glShader = _gl.createShader(r._type == KQ_VERTEX_SHADER ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        if (r._glShader == 0)
            return false;
        const char* text = reinterpret_cast<const char*>(data.data());
        // The length is passed along, so the data needs no closing zero. It must fit GL's signed
        // 32-bit size, which the check above makes sure of.
        const int32_t size = int32_t(length);
        _gl.shaderSource(r._glShader, 1, &text, &size);
        _gl.compileShader(r._glShader);
        int32_t status = 0;
        _gl.getShaderiv(r._glShader, GL_COMPILE_STATUS, &status);
        if (!status)
        {
            char log[256];
            int32_t logLength = 0;
            log[0] = 0;
            _gl.getShaderInfoLog(r._glShader, int32_t(sizeof log), &logLength, log);
            kqReportHandler::reportError(
                "shader: %s shader %d does not compile: %s", r._type == KQ_VERTEX_SHADER ? "vertex" : "pixel",
                int(&r - _shaders.data()), logLines(log, sizeof log, logLength).c_str());
            _gl.deleteShader(r._glShader);
            // Cleared after the deletion because createShader goes on to call releaseRecord, which
            // would otherwise delete the same GL name again.
            r._glShader = 0;
            return false;
        }
        return true;
    }
    std::string name;
    if (!findEntryPoint(data, &name))
    {
        kqReportHandler::reportError("shader: its data names no \"EntryPoint \"");
        return false;
    }
    auto found = _fixedFunctionShaders.find(name);
    // An unregistered name is not an error: the shader exists but has no object, so selecting it
    // hands over no state list. An object has to be registered before the shader that names it is
    // created.
    if (found == _fixedFunctionShaders.end())
        return true;
    r._fixedFunctionShader = found->second;
    static const struct
    {
        const char* name;
        uint32_t kind;
    } kFixed[] = {{"vector0", KQ_SHADERCONSTANT_VECTOR0},         {"vector1", KQ_SHADERCONSTANT_VECTOR1},
                  {"rgbscale0", KQ_SHADERCONSTANT_RGBSCALE0},     {"rgbscale1", KQ_SHADERCONSTANT_RGBSCALE1},
                  {"alphascale0", KQ_SHADERCONSTANT_ALPHASCALE0}, {"alphascale1", KQ_SHADERCONSTANT_ALPHASCALE1}};
    // Each parameter is either one of the fixed texture-environment names or a field of the
    // object; a fixed name wins, because no field is then looked up. The entry keeps the kind in
    // _baseRegister and the field index in _reserved, where applyFixedFunctionConstant reads them.
    // With no such field the kind stays general and the index is -1 stored as unsigned.
    for (kqShaderStateEntry& e : r._stateList)
    {
        uint32_t kind = KQ_SHADERCONSTANT_USER;
        int32_t field = -1;
        bool fixed = false;
        for (const auto& f : kFixed)
            if (e._parameterName == f.name)
                kind = f.kind, fixed = true;
        if (!fixed)
        {
            uint32_t fieldKind = KQ_SHADERCONSTANT_USER;
            field = r._fixedFunctionShader->findField(e._parameterName.c_str(), &fieldKind);
            if (field >= 0)
                kind = fieldKind;
        }
        e._baseRegister = kind;
        e._reserved = uint32_t(field);
    }
    return true;
}

void kqShaderDevice::releaseRecord(kqShaderRecord& r)
{
    // The buffer forgets the shader, so that its own release deletes nothing more.
    const int32_t handle = int32_t(&r - _shaders.data());
    // A buffer shared with another device may hold an equal handle that belongs there, so the
    // handle is cleared only if the device matches or the record owns the buffer.
    if (r._buffer && r._buffer->_shaderHandle == handle && (r._buffer->_device == this || r._ownedBuffer))
        r._buffer->_shaderHandle = -1, r._buffer->_device = nullptr;
    // A reflected buffer behind it may be released on another thread: looked at under the link's lock.
    if (r._buffer)
        kqUnlinkShaderBuffer(*r._buffer);
    if (r._glShader && _gl.deleteShader)
        _gl.deleteShader(r._glShader);
    // selectShader may have given the services a pointer to this list, so they are told before the
    // list is wiped.
    _services.releaseStateList(&r._stateList);
    // Drops the owned buffer as well. Its destructor finds the handle already cleared and does not
    // come back into deleteShader.
    r = kqShaderRecord{};
}

void kqShaderDevice::releaseProgram(kqOglShaderProgram& program)
{
    if (program._glProgram && _gl.deleteProgram)
        _gl.deleteProgram(program._glProgram);
    program._glProgram = 0;
    program._stateList.clear();
    program._inputList.clear();
}

namespace
{
kqShaderStateEntry entry(const char* name)
{
    // The same text serves as name and parameter name; link matches uniforms by the latter.
    kqShaderStateEntry e;
    e._name = name;
    e._parameterName = name;
    return e;
}
} // namespace

// Links one vertex and one pixel shader, then builds the attribute and uniform lists that later
// draws use. On failure why holds the reason, and _glProgram is 0, which prepareProgramDraw takes
// as a pair that cannot draw.
bool kqShaderDevice::link(kqOglShaderProgram& program, const kqShaderRecord& vertex,
                          const kqShaderRecord& pixel, std::string& why)
{
    releaseProgram(program);
    // The generation rises on each attempt, failed ones included, so lists read under an older
    // number can be told apart from the new ones.
    ++program._generation;
    uint32_t name = _gl.createProgram();
    if (name == 0)
    {
        why = "GL made no program";
        return false;
    }
    _gl.attachShader(name, vertex._glShader);
    _gl.attachShader(name, pixel._glShader);
    _gl.linkProgram(name);
    int32_t status = 0;
    _gl.getProgramiv(name, GL_LINK_STATUS, &status);
    if (!status)
    {
        char log[256];
        int32_t logLength = 0;
        log[0] = 0;
        _gl.getProgramInfoLog(name, int32_t(sizeof log), &logLength, log);
        why = logLines(log, sizeof log, logLength);
        _gl.deleteProgram(name);
        return false;
    }
    program._glProgram = name;

    char text[256];
    int32_t count = 0;
    _gl.getProgramiv(name, GL_ACTIVE_ATTRIBUTES, &count);
    program._inputList.resize(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t length = 0, size = 0;
        uint32_t type = 0;
        text[0] = 0;
        _gl.getActiveAttrib(name, uint32_t(i), int32_t(sizeof text), &length, &size, &type, text);
        text[sizeof text - 1] = 0;
        int32_t usage = 0;
        int32_t kind = kqAttributeKindOf(text, &usage);
        int32_t components = type == GL_FLOAT ? 1 : type == GL_FLOAT_VEC2 ? 2 : type == GL_FLOAT_VEC3 ? 3
                                                  : type == GL_FLOAT_VEC4 ? 4 : 0;
        // An attribute of unknown name or type leaves a default entry, so the list keeps one entry
        // per active attribute, in GL's order.
        if (kind == 0 || components == 0)
            continue;
        kqShaderInput& in = program._inputList[size_t(i)];
        in._name = text;
        in._componentType = kind;
        in._componentIndex = usage;
        in._componentSize = components;
        in._userID = _gl.getAttribLocation(name, text);
    }

    program._stateList.clear();
    // Pixel entries come before vertex entries. In this list _reserved means the GL type of the
    // matching uniform, with 0 for not found yet, so values copied from the shader records are
    // reset.
    program._stateList.reserve(pixel._stateList.size() + vertex._stateList.size());
    for (const kqShaderStateEntry& e : pixel._stateList)
        program._stateList.push_back(e), program._stateList.back()._reserved = 0;
    for (const kqShaderStateEntry& e : vertex._stateList)
        program._stateList.push_back(e), program._stateList.back()._reserved = 0;
    // Shaders that name no states of their own (a library's object files) take every active
    // uniform by its name: otherwise none is fed and the program draws with zero matrices.
    const bool named = pixel._stateList.empty() && vertex._stateList.empty();
    _gl.getProgramiv(name, GL_ACTIVE_UNIFORMS, &count);
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t length = 0, size = 0;
        uint32_t type = 0;
        text[0] = 0;
        _gl.getActiveUniform(name, uint32_t(i), int32_t(sizeof text), &length, &size, &type, text);
        text[sizeof text - 1] = 0;
        // GL's built-in uniforms are not fed from constants.
        if (std::strncmp(text, "gl_", 3) == 0)
            continue;
        // The location is asked for with the full name before the bracket is cut off. An array
        // reported as "bones[0]" with size 20 then matches a parameter called "bones" and gets 20
        // elements.
        int32_t location = _gl.getUniformLocation(name, text);
        if (char* bracket = std::strchr(text, '['))
            *bracket = 0;
        // Four is right for vec4 and also stands for types not listed. Samplers are recorded as
        // one integer, since their value is a texture unit number.
        uint32_t components = 4;
        switch (type)
        {
        case GL_FLOAT: case GL_INT: case GL_BOOL: components = 1; break;
        case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_BOOL_VEC2: components = 2; break;
        case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_BOOL_VEC3: components = 3; break;
        case GL_FLOAT_MAT3: components = 9; break;
        case GL_FLOAT_MAT4: components = 16; break;
        case GL_SAMPLER_2D: case GL_SAMPLER_CUBE: components = 1, type = GL_INT; break;
        default: break;
        }
        if (named && std::none_of(program._stateList.begin(), program._stateList.end(),
                                  [&](const kqShaderStateEntry& e) { return e._parameterName == text; }))
            program._stateList.push_back(entry(text));
        for (kqShaderStateEntry& e : program._stateList)
        {
            if (e._parameterName != text)
                continue;
            e._elementCount = uint32_t(size);
            e._baseRegister = uint32_t(location);
            e._elementSize = components;
            e._reserved = type;
            // Stops at the first match, so a uniform named by both shaders is kept once, in its
            // pixel entry; the vertex duplicate stays at 0 and is removed below.
            break;
        }
    }
    // Walks backwards so that an erase does not move entries still to be visited.
    for (size_t i = program._stateList.size(); i-- > 0;)
        if (program._stateList[i]._reserved == 0)
            program._stateList.erase(program._stateList.begin() + ptrdiff_t(i));
    return true;
}

// Removes a shader together with what refers to it. An unknown handle is ignored. Cached programs
// go first, then the default handles, then the current selection; the record itself is released
// last.
void kqShaderDevice::deleteShader(int32_t handle)
{
    if (!valid(handle))
        return;
    for (kqOglShaderCacheItem& item : _shaderCache)
    {
        if (item._pixelShader != handle && item._vertexShader != handle)
            continue;
        // The services may hold the lists of the program about to be released, so those are
        // cleared before releaseProgram empties them.
        _services.clearShaderLists();
        item._pixelShader = item._vertexShader = -1;
        // With both handles at -1 the item counts as free and is the first choice for the next new
        // pair.
        releaseProgram(item._shaderProgram);
    }
    // The defaults are cleared before the selection below falls back on them; otherwise it could
    // choose the shader being deleted.
    if (handle == _defaultPixelShaderHandle)
        _defaultPixelShaderHandle = -1;
    else if (handle == _defaultVertexShaderHandle)
        _defaultVertexShaderHandle = -1;
    for (int32_t& h : _defaultPixelShaderHandles)
        if (h == handle)
            h = -1;
    for (int32_t& h : _defaultVertexShaderHandles)
        if (h == handle)
            h = -1;
    if (handle == _currentPixelShaderHandle)
    {
        // Both values are reset by hand because selectShader returns early when the default is -1
        // too, and would then leave the old flag standing.
        _currentPixelShaderHandle = -1;
        _pixelShaderIsDefault = false;
        setPixelShader(_defaultPixelShaderHandle);
    }
    else if (handle == _currentVertexShaderHandle)
    {
        _currentVertexShaderHandle = -1;
        _vertexShaderIsDefault = false;
        setVertexShader(_defaultVertexShaderHandle);
    }
    releaseRecord(_shaders[size_t(handle)]);
}

// Both stages share this path. Handle -1 asks for the default, a handle without a shader is
// reported and treated the same way, and when no default exists either, the stage is left with
// none.
void kqShaderDevice::selectShader(int32_t handle, bool vertex)
{
    int32_t& current = vertex ? _currentVertexShaderHandle : _currentPixelShaderHandle;
    bool& isDefault = vertex ? _vertexShaderIsDefault : _pixelShaderIsDefault;
    // A request for -1 must not stop here even if the current handle is -1: a default may have
    // been set since.
    if (handle == current && handle != -1)
        return;
    if (handle != -1 && !valid(handle))
    {
        kqReportHandler::reportError("shader: handle %d has no shader; the default is used", int(handle));
        handle = -1;
    }
    if (handle == -1)
        handle = vertex ? _defaultVertexShaderHandle : _defaultPixelShaderHandle;
    if (handle == current)
        return;
    if (handle == -1)
    {
        current = -1;
        isDefault = false;
        return;
    }
    // The switch is complete before the list is handed over: its receiver reads the handles.
    current = handle;
    isDefault = false;
    // Set when the shader is one of the built-in ones. prepareProgramDraw then ignores the handle
    // itself and takes the built-in shader that fits the draw.
    for (int32_t h : vertex ? _defaultVertexShaderHandles : _defaultPixelShaderHandles)
        isDefault = isDefault || h == handle;
    kqShaderRecord& r = _shaders[size_t(handle)];
    if (r._fixedFunctionShader)
    {
        if (vertex)
            _services.setVertexStateList(&r._stateList);
        else
            _services.setPixelStateList(&r._stateList);
        // Another object may have changed the texture state in between, so a newly selected one is
        // applied on the next pass even if its own values did not change.
        r._fixedFunctionShader->_dirty = true;
    }
}

void kqShaderDevice::setVertexShader(int32_t handle) { selectShader(handle, true); }
void kqShaderDevice::setPixelShader(int32_t handle) { selectShader(handle, false); }

int32_t kqShaderDevice::getBuiltInPixelShader()
{
    // Bit 1 stands for texture and bit 0 for vertex colour: texture on without vertex colour gives
    // 2, the texture-only shader. The order must match kBuiltInVertex and kBuiltInPixel.
    int32_t i = 2 * (_services.textureStage0Enabled() ? 1 : 0) + (_services.hasVertexColor() ? 1 : 0);
    return _defaultPixelShaderHandles[i];
}

int32_t kqShaderDevice::getBuiltInVertexShader()
{
    int32_t i = 2 * (_services.textureStage0Enabled() ? 1 : 0) + (_services.hasVertexColor() ? 1 : 0);
    return _defaultVertexShaderHandles[i];
}

void kqShaderDevice::setPixelPipelineMode(int32_t mode)
{
    _pixelPipelineMode = mode;
    if (_es2 && mode != KQ_PIPELINE_MODE_SHADER)
    {
        // The variant has to go as well, since prepareProgramDraw would otherwise select its
        // shader again on the next draw. Without _es2 only the mode is stored.
        _pixelShaderVariant.reset();
        setPixelShader(_defaultPixelShaderHandle);
    }
}

void kqShaderDevice::setVertexPipelineMode(int32_t mode)
{
    _vertexPipelineMode = mode;
    if (_es2 && mode != KQ_PIPELINE_MODE_SHADER)
    {
        _vertexShaderVariant.reset();
        setVertexShader(_defaultVertexShaderHandle);
    }
}

// Builds a bit pattern from constant values and uses it as an index into the shader list. Three
// constants with elements 1, 0 and 5 set bits 0 and 2, which gives 5 and so the sixth handle.
// Covering all patterns of n constants takes 2 to the power n handles. A problem gives -1, which
// selects the default shader.
int32_t kqShaderDevice::resolveVariant(kqShaderVariant& v)
{
    const char* problem = nullptr;
    uint32_t pattern = 0;
    if (v._elementIndices.size() != v._shaderConstantIndices.size())
        problem = "its constant and element lists differ in length";
    for (size_t i = 0; !problem && i < v._shaderConstantIndices.size(); ++i)
    {
        int32_t value = 0;
        if (v._elementIndices[i] < 0 ||
            !_services.getConstantElement(v._shaderConstantIndices[i], uint32_t(v._elementIndices[i]), &value))
            problem = "an element index lies outside its constant";
        else if (i < 32 && value != 0)
            pattern |= 1u << i;
    }
    if (!problem && pattern >= v._shaderHandles.size())
        problem = "its pattern lies past its shader list";
    if (problem)
    {
        // Variants are resolved on every draw, so the report is made once per variant and not per
        // frame.
        if (!v._reported)
            kqReportHandler::reportError("shader variant: %s; the default shader is used", problem);
        v._reported = true;
        return -1;
    }
    return v._shaderHandles[pattern];
}

// Readies the program for one draw; false means that the draw must be skipped. It settles the two
// shaders, finds or links their program in the cache, binds it if needed, and then hands over its
// lists and the changed constants.
bool kqShaderDevice::prepareProgramDraw()
{
    if (kqShaderVariant* v = _vertexShaderVariantOverride ? _vertexShaderVariantOverride.get()
                                                           : _vertexShaderVariant.get())
        setVertexShader(resolveVariant(*v));
    if (kqShaderVariant* v = _pixelShaderVariantOverride ? _pixelShaderVariantOverride.get()
                                                          : _pixelShaderVariant.get())
        setPixelShader(resolveVariant(*v));
    // The built-in shader is chosen for this draw alone; the current handles do not change, so the
    // next draw chooses again from its own texture and colour state.
    int32_t vertex = _vertexShaderIsDefault ? getBuiltInVertexShader() : _currentVertexShaderHandle;
    int32_t pixel = _pixelShaderIsDefault ? getBuiltInPixelShader() : _currentPixelShaderHandle;
    if (!valid(vertex) || !valid(pixel))
        return false;

    kqOglShaderCacheItem* found = nullptr;
    kqOglShaderCacheItem* freeItem = nullptr;
    for (kqOglShaderCacheItem& item : _shaderCache)
    {
        if (item._pixelShader == pixel && item._vertexShader == vertex)
        {
            found = &item;
            break;
        }
        if (!freeItem && item._pixelShader == -1 && item._vertexShader == -1)
            freeItem = &item;
    }
    if (!found)
    {
        // A new pair takes a free item if there is one, otherwise the item used longest ago. link
        // releases the program that was there.
        found = freeItem;
        if (!found)
            for (kqOglShaderCacheItem& item : _shaderCache)
                if (!found || item._lastUsed < found->_lastUsed)
                    found = &item;
        if (!found)
            return false;
        found->_pixelShader = pixel;
        found->_vertexShader = vertex;
        // A reused item may carry the stamp of the previous draw; with the present tick the test
        // below cannot mistake its new program for the one already bound.
        found->_lastUsed = _shaderCacheTick;
        std::string why;
        // A pair that fails to link keeps its item with program 0. Later draws find it there and
        // are skipped without another link or report, until the item is reused or one of its
        // shaders is deleted.
        if (!link(found->_shaderProgram, _shaders[size_t(vertex)], _shaders[size_t(pixel)], why))
            kqReportHandler::reportError("shader program: vertex shader %d and pixel shader %d do not link; "
                                         "their draws are skipped: %s",
                                         int(vertex), int(pixel), why.c_str());
    }
    const bool linked = found->_shaderProgram._glProgram != 0;
    // The item used by the previous call has the stamp tick - 1, and its program is still bound. A
    // draw at tick 7 stamps 7 and moves the tick to 8; the same pair then sees 8 - 1 = 7 and skips
    // the bind. This holds as long as no other code binds a program in between.
    if (linked && found->_lastUsed != _shaderCacheTick - 1)
        _gl.useProgram(found->_shaderProgram._glProgram);
    found->_lastUsed = _shaderCacheTick++;
    if (!linked)
        return false;
    // The lists go first, so that the constants are uploaded for the program just bound and not
    // for the one before it.
    _services.setProgramLists(found->_shaderProgram);
    _services.uploadChangedConstants();
    return true;
}

void kqShaderDevice::applyFixedFunctionShaders()
{
    // The changed constants first: they fill the objects' fields and mark them dirty.
    _services.uploadChangedConstants();
    for (int32_t handle : {_currentVertexShaderHandle, _currentPixelShaderHandle})
    {
        if (!valid(handle))
            continue;
        kqOglShader* s = _shaders[size_t(handle)]._fixedFunctionShader.get();
        // The flag is cleared after apply, so an unchanged object costs nothing on the next pass.
        if (s && s->isDirty(*this))
        {
            s->apply(*this);
            s->_dirty = false;
        }
    }
}

// Writes one changed constant where its entry points: to the texture environment or to a field of
// the shader's object. A constant of the wrong type is ignored, and the entry keeps its old
// sequence number.
void kqShaderDevice::applyFixedFunctionConstant(int32_t shaderHandle, kqShaderStateEntry& entry, uint32_t type,
                                                const void* data, int32_t count, uint32_t sequenceId)
{
    // The bool, float and vector numbers equal those of KQ_CONSTANT_TYPE, which the value
    // attributes store in their records.
    enum : uint32_t
    {
        kBool = 257,
        kInt = 258,
        kFloat = 261,
        kVector = 3,
        kMatrix = 4,
    };
    if (!data || !valid(shaderHandle))
        return;
    kqOglShader* object = _shaders[size_t(shaderHandle)]._fixedFunctionShader.get();
    const uint32_t elementBytes = type == kMatrix ? 64 : type == kVector ? 16 : 4;
    // A negative count marks an array: the top bit is the mark and the other 31 bits are the
    // number of elements, so 0x80000003 means an array of 3.
    int32_t elements = count < 0 ? int32_t(uint32_t(count) & 0x7FFFFFFFu) : count;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A vector-array field takes the whole array (its object keeps what fits); every other
    // kind takes the entry's element of an array.
    if (count < 0 && entry._baseRegister != KQ_SHADERCONSTANT_USERVEC4F_ARRAY)
    {
        // An element past the end of the array is skipped. For a vector array of 3 and element
        // index 2, the data starts 32 bytes in.
        if (entry._elementIndex >= uint32_t(elements))
            return;
        bytes += size_t(entry._elementIndex) * elementBytes;
        elements = 1;
    }
    const uint32_t kind = entry._baseRegister;
    // The texture stage follows from the last digit of the parameter name: vector1, rgbscale1 and
    // alphascale1 go to stage 1, the others to stage 0.
    const int32_t stage = kind == KQ_SHADERCONSTANT_VECTOR1 || kind == KQ_SHADERCONSTANT_RGBSCALE1 ||
                                  kind == KQ_SHADERCONSTANT_ALPHASCALE1
                              ? 1
                              : 0;
    const float* f = reinterpret_cast<const float*>(bytes);
    switch (kind)
    {
    case KQ_SHADERCONSTANT_VECTOR0:
    case KQ_SHADERCONSTANT_VECTOR1:
        if (type != kVector)
            return;
        _services.setTextureEnvFloatVector(stage, KQ_TEXTURE_ENV_COLOR, f);
        break;
    case KQ_SHADERCONSTANT_RGBSCALE0:
    case KQ_SHADERCONSTANT_RGBSCALE1:
        if (type != kVector)
            return;
        _services.setTextureEnvFloat(stage, KQ_RGB_SCALE, f[0]);
        break;
    case KQ_SHADERCONSTANT_ALPHASCALE0:
    case KQ_SHADERCONSTANT_ALPHASCALE1:
        if (type != kVector)
            return;
        _services.setTextureEnvFloat(stage, KQ_ALPHA_SCALE, f[0]);
        break;
    default: {
        // Indexed by the distance from the general user kind, so the order of those kinds must
        // match this table. Vector and vector array both take vector constants.
        static const uint32_t kTypeOf[] = {0, kBool, kInt, kFloat, kVector, kVector, kMatrix};
        if (!object)
            return;
        if (kind >= KQ_SHADERCONSTANT_USERBOOL && kind <= KQ_SHADERCONSTANT_USERMATRIX)
        {
            if (type != kTypeOf[kind - KQ_SHADERCONSTANT_USER])
                return;
            object->setField(int32_t(entry._reserved), bytes, elements);
        }
        // The general kind writes no field but still marks the object, so a constant without a
        // matching field makes it apply again.
        object->_dirty = true;
        break;
    }
    }
    entry._seqId = sequenceId;
}

void kqShaderDevice::registerFixedFunctionShader(std::shared_ptr<kqOglShader> shader, const char* name)
{
    if (!shader || !name)
        return;
    // The object is configured before a shader can find it. Registering a name again replaces the
    // entry, while existing shader records keep the object they were compiled with.
    shader->configure(*this);
    _fixedFunctionShaders[name] = std::move(shader);
}

void kqShaderDevice::unregisterFixedFunctionShader(const char* name)
{
    if (name)
        _fixedFunctionShaders.erase(name);
}

bool kqShaderDevice::initializeShaders()
{
    // The cache must exist before the first draw: prepareProgramDraw finds or fills items but does
    // not add any.
    _shaderCache.assign(kCacheSize, kqOglShaderCacheItem{});
    return createBuiltInShaders();
}

namespace
{
// In GLSL ES a fragment shader has no default float precision, so one is stated; the guard hides
// the statement from desktop GLSL.
#define KQ_COMMON "#ifdef GL_ES\nprecision mediump float;\n#endif\n\n"
// Entry i pairs with entry i of kBuiltInPixel, and their varyings must agree in name and type. The
// order is plain, colour, texture, then texture with colour, as getBuiltInVertexShader computes
// it.
const char* const kBuiltInVertex[KQ_DEFAULT_SHADER_MAX] = {
    KQ_COMMON "uniform mat4 kq_matrix_mvp;\n\nattribute vec4 kq_vertex_position;\n\nvoid main()\n{\n\tgl_Position = "
              "kq_matrix_mvp * kq_vertex_position;\n}\n",
    KQ_COMMON "uniform mat4 kq_matrix_mvp;\n\nattribute vec4 kq_vertex_position;\nattribute vec4 "
              "kq_vertex_color;\n\nvarying vec4 v_color;\n\nvoid main()\n{\n\tgl_Position = kq_matrix_mvp * "
              "kq_vertex_position;\n\tv_color = kq_vertex_color;\n}\n",
    KQ_COMMON "uniform mat4 kq_matrix_mvp;\n\nattribute vec4 kq_vertex_position;\nattribute vec2 "
              "kq_vertex_texcoord;\n\nvarying vec2 v_texcoord;\n\nvoid main()\n{\n\tgl_Position = kq_matrix_mvp * "
              "kq_vertex_position;\n\tv_texcoord = kq_vertex_texcoord;\n}\n",
    KQ_COMMON "uniform mat4 kq_matrix_mvp;\n\nattribute vec4 kq_vertex_position;\nattribute vec2 "
              "kq_vertex_texcoord;\nattribute vec4 kq_vertex_color;\n\nvarying vec2 v_texcoord;\nvarying vec4 "
              "v_color;\n\nvoid main()\n{\n\tgl_Position = kq_matrix_mvp * kq_vertex_position;\n\tv_texcoord = "
              "kq_vertex_texcoord;\n\tv_color = kq_vertex_color;\n}\n",
};
// Where the vertices have no colour, entries 0 and 2 take it from kq_color_value; entries 1 and 3
// use the interpolated vertex colour.
const char* const kBuiltInPixel[KQ_DEFAULT_SHADER_MAX] = {
    KQ_COMMON "uniform vec4 kq_color_value;\n\nvoid main()\n{\n\tgl_FragColor = kq_color_value;\n}\n",
    KQ_COMMON "varying vec4 v_color;\n\nvoid main()\n{\n\tgl_FragColor = v_color;\n}\n",
    KQ_COMMON "varying vec2 v_texcoord;\n\nuniform sampler2D kq_texture_bind;\nuniform vec4 kq_color_value;\n\nvoid "
              "main()\n{\n\tgl_FragColor = texture2D(kq_texture_bind, v_texcoord) * kq_color_value;\n}\n",
    KQ_COMMON "varying vec2 v_texcoord;\nvarying vec4 v_color;\n\nuniform sampler2D kq_texture_bind;\n\nvoid "
              "main()\n{\n\tgl_FragColor = texture2D(kq_texture_bind, v_texcoord) * v_color;\n}\n",
};
#undef KQ_COMMON

} // namespace

const char* kqBuiltInShaderText(bool vertex, int32_t which);
const char* kqBuiltInShaderText(bool vertex, int32_t which)
{
    // An index outside the table gives null, so a caller can walk the table until it ends.
    if (which < 0 || which >= KQ_DEFAULT_SHADER_MAX)
        return nullptr;
    return vertex ? kBuiltInVertex[which] : kBuiltInPixel[which];
}

bool kqShaderDevice::createBuiltInShaders()
{
    if (!_es2)
    {
        registerFixedFunctionShader(std::make_shared<kqOglDefaultShader>(), "default");
        // The "default" object is registered first because compile looks it up by name. The empty
        // source is enough: prepare still writes the entry-point header, so the data is not empty.
        _defaultPixelShaderHandle = createPixelShaderFromSource("", &_defaultPixelShaderState, "default", "", nullptr);
        registerFixedFunctionShader(std::make_shared<kqOglBumpShader>(), "bump");
        setPixelShader(_defaultPixelShaderHandle);
        return _defaultPixelShaderHandle != -1;
    }
    const int32_t stages = _services.getMaxNumTextureStates();
    _textureBindStages.clear();
    // Gives each stage its own number, so 4 stages make the list 0, 1, 2, 3.
    for (int32_t i = 0; i < stages; ++i)
        _textureBindStages.push_back(i);
    _services.setTextureBindStages(_textureBindStages.data(), int32_t(_textureBindStages.size()));

    // Row i names the uniforms of built-in pixel shader i. The lists passed below are not empty,
    // so link does not add uniforms by itself: one missing here would not be fed.
    static const char* const kPixelUniforms[KQ_DEFAULT_SHADER_MAX][2] = {
        {"kq_color_value", nullptr}, {nullptr, nullptr}, {"kq_texture_bind", "kq_color_value"}, {"kq_texture_bind", nullptr}};
    bool ok = true;
    for (int32_t i = 0; i < KQ_DEFAULT_SHADER_MAX; ++i)
    {
        kqShaderStateList vertexStates{entry("kq_matrix_mvp")}, pixelStates;
        for (const char* u : kPixelUniforms[i])
            if (u)
                pixelStates.push_back(entry(u));
        kqShaderInputList inputs;
        _defaultVertexShaderHandles[i] =
            createVertexShaderFromData(kBuiltInVertex[i], std::strlen(kBuiltInVertex[i]), &vertexStates, &inputs);
        _defaultPixelShaderHandles[i] =
            createPixelShaderFromData(kBuiltInPixel[i], std::strlen(kBuiltInPixel[i]), &pixelStates);
        // A failure does not end the loop; the remaining shaders are still made, and the result
        // tells that one is missing.
        ok = ok && _defaultVertexShaderHandles[i] != -1 && _defaultPixelShaderHandles[i] != -1;
    }
    _defaultVertexShaderHandle = _defaultVertexShaderHandles[KQ_DEFAULT_SHADER_COLOR];
    _defaultPixelShaderHandle = _defaultPixelShaderHandles[KQ_DEFAULT_SHADER_COLOR];
    setVertexShader(_defaultVertexShaderHandle);
    setPixelShader(_defaultPixelShaderHandle);
    return ok;
}

// Releases programs, then shaders, then forgets the handles. It goes straight to releaseRecord,
// because deleteShader would select a default again for each current shader it removes. The
// destructor calls this, so the services and GL calls must still be usable then.
void kqShaderDevice::releaseAll()
{
    for (kqOglShaderCacheItem& item : _shaderCache)
    {
        item._pixelShader = item._vertexShader = -1;
        releaseProgram(item._shaderProgram);
    }
    for (kqShaderRecord& r : _shaders)
        if (r._used)
            releaseRecord(r);
    _currentPixelShaderHandle = _currentVertexShaderHandle = -1;
    _defaultPixelShaderHandle = _defaultVertexShaderHandle = -1;
    for (int32_t i = 0; i < KQ_DEFAULT_SHADER_MAX; ++i)
        _defaultPixelShaderHandles[i] = _defaultVertexShaderHandles[i] = -1;
}

} // namespace Vyx::Gfx::Shaders
