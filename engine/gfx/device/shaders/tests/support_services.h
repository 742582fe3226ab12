/*
 * Stands in for the services a shader device calls, so a test can see what the device hands over
 * without a renderer. A test adds named constants and sets the two draw flags; the device then
 * looks names up, reads elements by handle and calls the setters, whose arguments stay here for
 * later checks. State and input lists are kept as bare pointers, so they may be read only while
 * the record or program that owns them lives.
 */
#pragma once
// Device services for the shader records' tests: named constants of integer elements, the
// lists handed over, and the texture-environment calls made.
#include <map>
#include <string>
#include <vector>

#include "engine/gfx/device/shaders/kqShaderPrograms.h"

namespace Vyx::Gfx::Shaders::Testing
{

struct Services : kqShaderDeviceServices
{
    std::vector<std::string> names;
    std::vector<std::vector<int32_t>> values;
    bool texturing = false, vertexColor = false;
    const kqShaderStateList* vertexStates = nullptr;
    const kqShaderStateList* pixelStates = nullptr;
    const kqShaderInputList* inputs = nullptr;
    int uploads = 0;
    std::vector<int32_t> bindStages;
    std::vector<std::vector<float>> env; // stage, parameter, value...

    int32_t add(const std::string& name, std::vector<int32_t> v)
    {
        names.push_back(name), values.push_back(std::move(v));
        // The handle is the position in both vectors, so they must grow together. A repeated name
        // gets a new handle, but lookup still answers the first one.
        return int32_t(names.size() - 1);
    }
    int32_t getConstantHandle(const char* name) override
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return int32_t(i);
        return -1;
    }
    bool getConstantElement(int32_t handle, uint32_t element, int32_t* value) override
    {
        // A handle of -1 from a failed lookup fails here, as does an element equal to the list's
        // length: {0, 1} has elements 0 and 1 only. On failure *value keeps what it held.
        if (handle < 0 || size_t(handle) >= values.size() || element >= values[size_t(handle)].size())
            return false;
        *value = values[size_t(handle)][element];
        return true;
    }
    void setVertexStateList(const kqShaderStateList* l) override { vertexStates = l; }
    void setPixelStateList(const kqShaderStateList* l) override { pixelStates = l; }
    void setProgramLists(const kqOglShaderProgram& p) override
    {
        // A linked program has one merged list for both stages, so both pointers get the same
        // address.
        vertexStates = pixelStates = &p._stateList, inputs = &p._inputList;
    }
    void clearShaderLists() override { vertexStates = pixelStates = nullptr, inputs = nullptr; }
    void uploadChangedConstants() override { ++uploads; }
    bool textureStage0Enabled() override { return texturing; }
    bool hasVertexColor() override { return vertexColor; }
    void setTextureBindStages(const int32_t* u, int32_t n) override { bindStages.assign(u, u + n); }
    void setTextureEnvInt(int32_t s, int32_t p, int32_t v) override { env.push_back({float(s), float(p), float(v)}); }
    void setTextureEnvFloat(int32_t s, int32_t p, float v) override { env.push_back({float(s), float(p), v}); }
    void setTextureEnvFloatVector(int32_t s, int32_t p, const float* v) override
    {
        env.push_back({float(s), float(p), v[0], v[1], v[2], v[3]});
    }
};

} // namespace Vyx::Gfx::Shaders::Testing
