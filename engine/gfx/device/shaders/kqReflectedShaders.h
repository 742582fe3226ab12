#pragma once
// The reflected shader classes on the device's shader records: a reflected kqShaderBuffer
// (from an object file or a shader attribute) gives a records buffer of its platform, type
// and data, and a reflected kqOglShader (the game's fixed-function shaders) stands behind a
// records object whose parameters reach its reflected fields by name.
#include <cstdint>

#include "engine/gfx/device/shaders/kqShaderPrograms.h"

namespace Vyx::Core
{
class kqMetaField;
}
namespace Vyx::Gfx
{
class kqOglVisualContext;
class kqVisualContext;
class kqShaderBuffer;
class kqOglShader;
} // namespace Vyx::Gfx

namespace Vyx::Gfx::Shaders
{

// A records buffer of the reflected buffer's platform, type and data; false (reported) when
// its platform or type is not one a device takes.
bool kqFillShaderBuffer(kqShaderBuffer& records, Gfx::kqShaderBuffer& reflected);

// The device's shader made from a reflected buffer, which it does not own: the buffer keeps
// the handle in _shaderHandle, its release deletes the shader (while the device is current),
// and the shader's deletion sets it back to -1. A buffer that already has a live shader on
// this device answers that one. -1 (reported) on failure.
int32_t kqCreateShader(kqOglVisualContext& device, Gfx::kqShaderBuffer* buffer,
                       const kqShaderStateList* states, const kqShaderInputList* inputs);

// Registers a reflected fixed-function object on the device under name (configured first).
bool kqRegisterFixedFunctionShader(kqOglVisualContext& device, Gfx::kqOglShader* shader, const char* name);

// The release of a reflected buffer: deletes its shader through the current device when that
// is the device that made it, and ends the link either way.
void kqReleaseShaderOf(Gfx::kqShaderBuffer& reflected);
// The deletion of a records buffer's shader: its reflected buffer forgets the handle.
void kqUnlinkShaderBuffer(kqShaderBuffer& records);

// The kind a reflected field gives a parameter: USERBOOL, USERINT, USERFLOAT, USERVEC4F,
// USERVEC4F_ARRAY, USERMATRIX, or USER for any other type.
uint32_t kqFixedFunctionKindOfField(const Core::kqMetaField& field);

// A records fixed-function object over a reflected one: configure, apply and isDirty go to
// the reflected object with the device; fields are its meta fields, found by name.
class kqReflectedOglShader : public kqOglShader
{
public:
    kqReflectedOglShader(Gfx::kqOglShader* shader, kqOglVisualContext* device);
    ~kqReflectedOglShader() override;
    kqReflectedOglShader(const kqReflectedOglShader&) = delete;
    kqReflectedOglShader& operator=(const kqReflectedOglShader&) = delete;

    void configure(kqShaderDevice& device) override;
    void apply(kqShaderDevice& device) override;
    bool isDirty(kqShaderDevice& device) const override;
    int32_t findField(const char* name, uint32_t* kind) const override;
    void setField(int32_t index, const void* values, int32_t count) override;

    Gfx::kqOglShader* reflected() const { return _shader; }

private:
    Gfx::kqOglShader* _shader;
    kqVisualContext* _device; // what the reflected object's operations are given
};

} // namespace Vyx::Gfx::Shaders
