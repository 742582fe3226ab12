#pragma once
// The OpenGL ES entry points that make and fill shader, program and texture objects, as one
// table filled through a proc-address function: the platform layer's on a device, a
// recording one in tests. Entries a path lacks (the texture environment on ES 2) stay null
// and are not called there. (The render-state and uniform calls have their own table.)
#include <cstdint>

namespace Vyx::Gfx
{

struct kqGlObjectCalls
{
    using GetProc = void* (*)(const char* name);

    // Shaders and programs (ES 2).
    uint32_t (*createShader)(uint32_t type) = nullptr;
    void (*shaderSource)(uint32_t shader, int32_t count, const char* const* strings, const int32_t* lengths) = nullptr;
    void (*compileShader)(uint32_t shader) = nullptr;
    void (*getShaderiv)(uint32_t shader, uint32_t name, int32_t* value) = nullptr;
    void (*getShaderInfoLog)(uint32_t shader, int32_t size, int32_t* length, char* log) = nullptr;
    void (*deleteShader)(uint32_t shader) = nullptr;
    uint32_t (*createProgram)() = nullptr;
    void (*attachShader)(uint32_t program, uint32_t shader) = nullptr;
    void (*linkProgram)(uint32_t program) = nullptr;
    void (*getProgramiv)(uint32_t program, uint32_t name, int32_t* value) = nullptr;
    void (*getProgramInfoLog)(uint32_t program, int32_t size, int32_t* length, char* log) = nullptr;
    void (*deleteProgram)(uint32_t program) = nullptr;
    void (*useProgram)(uint32_t program) = nullptr;
    void (*getActiveAttrib)(uint32_t program, uint32_t index, int32_t size, int32_t* length, int32_t* count,
                            uint32_t* type, char* name) = nullptr;
    void (*getActiveUniform)(uint32_t program, uint32_t index, int32_t size, int32_t* length, int32_t* count,
                             uint32_t* type, char* name) = nullptr;
    int32_t (*getAttribLocation)(uint32_t program, const char* name) = nullptr;
    int32_t (*getUniformLocation)(uint32_t program, const char* name) = nullptr;

    // Both paths.
    uint32_t (*getError)() = nullptr;
    void (*getIntegerv)(uint32_t name, int32_t* value) = nullptr;
    void (*genTextures)(int32_t count, uint32_t* names) = nullptr;
    void (*deleteTextures)(int32_t count, const uint32_t* names) = nullptr;
    void (*bindTexture)(uint32_t target, uint32_t name) = nullptr;
    void (*texParameteri)(uint32_t target, uint32_t name, int32_t value) = nullptr;
    void (*texImage2D)(uint32_t target, int32_t level, int32_t internalFormat, int32_t width, int32_t height,
                       int32_t border, uint32_t format, uint32_t type, const void* data) = nullptr;
    void (*compressedTexImage2D)(uint32_t target, int32_t level, uint32_t internalFormat, int32_t width,
                                 int32_t height, int32_t border, int32_t size, const void* data) = nullptr;
    void (*activeTexture)(uint32_t unit) = nullptr;
    void (*pixelStorei)(uint32_t name, int32_t value) = nullptr;
    void (*enable)(uint32_t cap) = nullptr;
    void (*disable)(uint32_t cap) = nullptr;

    // ES 1.1 only.
    void (*clientActiveTexture)(uint32_t unit) = nullptr;
    void (*texEnvi)(uint32_t target, uint32_t name, int32_t value) = nullptr;
    void (*texEnvf)(uint32_t target, uint32_t name, float value) = nullptr;
    void (*texEnvfv)(uint32_t target, uint32_t name, const float* value) = nullptr;

    // Fills the table for one path; false (the missing entry reported by name) when an
    // entry that path calls is not found.
    bool load(GetProc getProc, bool es2);

    // Takes every pending error, so that the next check sees only what its own call raised.
    void drainErrors() const;
};

} // namespace Vyx::Gfx
