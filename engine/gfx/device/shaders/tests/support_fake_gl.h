/*
 * Stands in for the GL entry points with lambdas that all read and write one shared State. A test
 * takes the table from calls(), sets the failure switches, log text or pending errors in state(),
 * runs the code under test and then looks at what was recorded. Shader texts are stored by
 * shaderSource, tied to a program by attachShader and scanned by linkProgram, so attribute and
 * uniform queries have answers only after a link. Because the state outlives a test, reset() is
 * needed to start from a clean one.
 */
#pragma once
// A recording OpenGL ES for the shader and texture tests: it keeps what each call was given
// (source texts by the length passed, texture uploads, parameters) and answers the program
// queries from the "attribute"/"uniform" lines of the attached sources.
#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gfx/device/shaders/kqGlObjectCalls.h"

namespace Vyx::Gfx::FakeGl
{

// Describes one active variable as GL reports it: an array's name ends in "[0]" and size is its
// element count, 1 for anything that is not an array. The type is 0 when typeOf does not know the
// word.
struct Variable
{
    std::string name;
    uint32_t type;
    int32_t size;
};

// One texture upload of either kind. A plain upload leaves bytes at 0; a compressed one leaves
// type at 0 and first empty.
struct Upload
{
    uint32_t target;
    int32_t level, width, height;
    uint32_t format, type;
    int32_t bytes; // compressed uploads
    std::vector<uint8_t> first; // the first bytes GL was given
};

struct State
{
    // Starts at 1 because 0 means "no object" in GL. Shaders, programs and textures share the
    // counter, so no two of them get the same name between resets.
    uint32_t nextName = 1;
    std::map<uint32_t, std::string> sources; // shader name -> the text GL was given
    std::map<uint32_t, std::vector<uint32_t>> attached;
    // One entry for each string passed, -1 where the caller gave no length array.
    std::vector<int32_t> sourceLengths;
    int compiles = 0, links = 0, uses = 0;
    // These change only the answers to the status queries; compiles and links are still counted.
    bool failCompile = false, failLink = false;
    std::string infoLog; // what the compile and link logs answer
    uint32_t current = 0;
    std::vector<uint32_t> deletedPrograms, deletedShaders;
    // Keyed by program. A variable's place in its list serves as its query index and is the base
    // of its location.
    std::map<uint32_t, std::vector<Variable>> attributes, uniforms;
    // Textures.
    std::vector<uint32_t> errors; // pending glGetError answers, oldest first
    std::vector<Upload> uploads;
    std::vector<std::pair<uint32_t, int32_t>> parameters; // name, value
    std::vector<uint32_t> binds;
    std::vector<std::pair<uint32_t, int32_t>> pixelStores;
    int32_t boundTexture = 0;
    int genCount = 0;
    bool failGen = false;
    std::vector<uint32_t> deletedTextures;
    std::vector<uint32_t> activeUnits;
};

// The lambdas in calls() capture nothing, so what they record has to live here. As a static inside
// an inline function it is one object for the whole test program.
inline State& state()
{
    static State s;
    return s;
}

// Exact match on the type word; an unknown one gives 0.
inline uint32_t typeOf(const std::string& t)
{
    static const std::map<std::string, uint32_t> types = {
        {"float", GL_FLOAT},          {"vec2", GL_FLOAT_VEC2},        {"vec3", GL_FLOAT_VEC3},
        {"vec4", GL_FLOAT_VEC4},      {"mat3", GL_FLOAT_MAT3},        {"mat4", GL_FLOAT_MAT4},
        {"int", GL_INT},              {"bool", GL_BOOL},              {"sampler2D", GL_SAMPLER_2D},
        {"samplerCube", GL_SAMPLER_CUBE}, {"ivec4", GL_INT_VEC4}};
    auto f = types.find(t);
    return f == types.end() ? 0 : f->second;
}

// "attribute vec4 name;" and "uniform mat4 name[3];" lines of a text.
inline void scan(const std::string& text, std::vector<Variable>& attrs, std::vector<Variable>& unis)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        // Expects one declaration on a line, as kind, type and name separated by white space.
        // Lines of other kinds, such as varying or precision, are passed over.
        std::string kind, type, name;
        words >> kind >> type >> name;
        if (name.empty() || (kind != "attribute" && kind != "uniform"))
            continue;
        name = name.substr(0, name.find(';'));
        int32_t size = 1;
        auto bracket = name.find('[');
        // "tex[2];" has become "tex[2]" by now and ends as size 2 with the name "tex[0]", the form
        // GL uses for active arrays.
        if (bracket != std::string::npos)
            size = std::atoi(name.c_str() + bracket + 1), name = name.substr(0, bracket) + "[0]";
        auto& list = kind == "attribute" ? attrs : unis;
        // A uniform declared in both shaders is one variable of the program, so only the first
        // declaration is kept.
        for (const Variable& v : list)
            if (v.name == name)
                goto next;
        list.push_back({name, typeOf(type), size});
    next:;
    }
}

inline void answer(uint32_t program, uint32_t index, int32_t size, int32_t* length, int32_t* count, uint32_t* type,
                   char* name, const std::vector<Variable>& list)
{
    // at() throws for an index beyond the list, so a wrong query fails loudly.
    const Variable& v = list.at(index);
    std::strncpy(name, v.name.c_str(), size_t(size));
    // strncpy writes no zero when the name fills the buffer. With size 4, "abcdef" becomes "abc"
    // and the length is 3. The size must be at least 1.
    name[size - 1] = 0;
    *length = int32_t(std::strlen(name));
    *count = v.size;
    *type = v.type;
    (void)program;
}

inline int32_t locationOf(const std::vector<Variable>& list, const char* name)
{
    // An array is found by its base name as well as by its "[0]" form, as in GL.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name || list[i].name == std::string(name) + "[0]")
            return int32_t(i);
    return -1;
}

// As GL does: at most size - 1 characters and a zero; the length excludes the zero.
inline void copyLog(int32_t size, int32_t* length, char* log)
{
    const std::string& text = state().infoLog;
    // A size of 0 or less gives n = 0 and nothing is written to the log; testing it first keeps
    // size - 1 from wrapping to a huge size_t.
    const size_t n = std::min(text.size(), size_t(size > 0 ? size - 1 : 0));
    if (size > 0)
        std::memcpy(log, text.data(), n), log[n] = 0;
    *length = int32_t(n);
}

inline kqGlObjectCalls calls()
{
    kqGlObjectCalls gl;
    gl.createShader = [](uint32_t) { return state().nextName++; };
    gl.shaderSource = [](uint32_t shader, int32_t count, const char* const* strings, const int32_t* lengths) {
        std::string text;
        for (int32_t i = 0; i < count; ++i)
        {
            state().sourceLengths.push_back(lengths ? lengths[i] : -1);
            // GL reads a negative length as "up to the terminating zero".
            text += lengths && lengths[i] >= 0 ? std::string(strings[i], size_t(lengths[i])) : std::string(strings[i]);
        }
        // Replaces any earlier text of the shader, as glShaderSource does.
        state().sources[shader] = text;
    };
    gl.compileShader = [](uint32_t) { ++state().compiles; };
    // The queried name is ignored; the answer is the compile status.
    gl.getShaderiv = [](uint32_t, uint32_t, int32_t* v) { *v = state().failCompile ? 0 : 1; };
    gl.getShaderInfoLog = [](uint32_t, int32_t size, int32_t* l, char* log) { copyLog(size, l, log); };
    gl.deleteShader = [](uint32_t s) { state().deletedShaders.push_back(s); };
    gl.createProgram = [] { return state().nextName++; };
    gl.attachShader = [](uint32_t p, uint32_t s) { state().attached[p].push_back(s); };
    gl.linkProgram = [](uint32_t p) {
        ++state().links;
        auto& a = state().attributes[p];
        auto& u = state().uniforms[p];
        // Cleared first, so a second link rebuilds the lists instead of adding to them. The
        // shaders are scanned in the order they were attached, which decides the indices.
        a.clear(), u.clear();
        for (uint32_t s : state().attached[p])
            scan(state().sources[s], a, u);
    };
    // A name other than these three leaves *v as it was.
    gl.getProgramiv = [](uint32_t p, uint32_t name, int32_t* v) {
        if (name == GL_LINK_STATUS)
            *v = state().failLink ? 0 : 1;
        else if (name == GL_ACTIVE_ATTRIBUTES)
            *v = int32_t(state().attributes[p].size());
        else if (name == GL_ACTIVE_UNIFORMS)
            *v = int32_t(state().uniforms[p].size());
    };
    gl.getProgramInfoLog = [](uint32_t, int32_t size, int32_t* l, char* log) { copyLog(size, l, log); };
    gl.deleteProgram = [](uint32_t p) { state().deletedPrograms.push_back(p); };
    gl.useProgram = [](uint32_t p) { ++state().uses, state().current = p; };
    gl.getActiveAttrib = [](uint32_t p, uint32_t i, int32_t size, int32_t* l, int32_t* c, uint32_t* t, char* n) {
        answer(p, i, size, l, c, t, n, state().attributes[p]);
    };
    gl.getActiveUniform = [](uint32_t p, uint32_t i, int32_t size, int32_t* l, int32_t* c, uint32_t* t, char* n) {
        answer(p, i, size, l, c, t, n, state().uniforms[p]);
    };
    gl.getAttribLocation = [](uint32_t p, const char* n) { return locationOf(state().attributes[p], n); };
    // Offset by 100, so the first uniform is at 100 and cannot be mistaken for an attribute
    // location or a query index.
    gl.getUniformLocation = [](uint32_t p, const char* n) { return 100 + locationOf(state().uniforms[p], n); };
    // Hands out one pending error per call, then 0, so a loop that drains errors comes to an end.
    gl.getError = [] {
        auto& e = state().errors;
        if (e.empty())
            return uint32_t(0);
        uint32_t first = e.front();
        e.erase(e.begin());
        return first;
    };
    // Whatever is asked, the answer is the last bound texture, which lets code that saves and
    // restores the binding be followed.
    gl.getIntegerv = [](uint32_t, int32_t* v) { *v = state().boundTexture; };
    gl.genTextures = [](int32_t n, uint32_t* names) {
        ++state().genCount;
        // genCount counts calls, not names. With failGen set each name is 0 and the counter stays
        // put.
        for (int32_t i = 0; i < n; ++i)
            names[i] = state().failGen ? 0 : state().nextName++;
    };
    gl.deleteTextures = [](int32_t n, const uint32_t* names) {
        for (int32_t i = 0; i < n; ++i)
            state().deletedTextures.push_back(names[i]);
    };
    gl.bindTexture = [](uint32_t, uint32_t name) { state().binds.push_back(name), state().boundTexture = int32_t(name); };
    gl.texParameteri = [](uint32_t, uint32_t name, int32_t value) {
        // A value of -1 queues GL_INVALID_ENUM, yet the call is still recorded below.
        if (uint32_t(value) == 0xFFFFFFFFu)
            state().errors.push_back(GL_INVALID_ENUM);
        state().parameters.emplace_back(name, value);
    };
    gl.texImage2D = [](uint32_t target, int32_t level, int32_t, int32_t w, int32_t h, int32_t, uint32_t format,
                       uint32_t type, const void* data) {
        Upload u{target, level, w, h, format, type, 0, {}};
        // Copies four bytes, so data that is not null must hold at least that many. A null
        // pointer, which only reserves storage in GL, leaves first empty.
        if (data)
            u.first.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + 4);
        state().uploads.push_back(u);
    };
    gl.compressedTexImage2D = [](uint32_t target, int32_t level, uint32_t format, int32_t w, int32_t h, int32_t,
                                 int32_t size, const void*) {
        state().uploads.push_back({target, level, w, h, format, 0, size, {}});
    };
    gl.activeTexture = [](uint32_t unit) { state().activeUnits.push_back(unit); };
    gl.pixelStorei = [](uint32_t name, int32_t value) { state().pixelStores.emplace_back(name, value); };
    // From here on nothing is recorded; the entries are filled so that code calling them has
    // something to call.
    gl.enable = [](uint32_t) {};
    gl.disable = [](uint32_t) {};
    gl.clientActiveTexture = [](uint32_t) {};
    gl.texEnvi = [](uint32_t, uint32_t, int32_t) {};
    gl.texEnvf = [](uint32_t, uint32_t, float) {};
    gl.texEnvfv = [](uint32_t, uint32_t, const float*) {};
    return gl;
}

// Assigns into the same object, so tables already taken from calls() go on working and see the
// fresh state.
inline void reset() { state() = State{}; }

} // namespace Vyx::Gfx::FakeGl
