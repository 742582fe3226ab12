#pragma once
// The shader and texture records' services over the render device: constants through the
// device's kqShaderConstantHelper (a linked program's uniforms become one binding list of
// the helper), the texture stages from the device's per-stage constants, and the texture
// environment through the device's texture records.
#include <cstdint>
#include <map>

#include "engine/gfx/device/shaders/kqShaderPrograms.h"
#include "engine/gfx/device/textures/kqTextures.h"

namespace Vyx::Gfx
{
class kqOglVisualContext;
class kqGfxShaderConstantList;
} // namespace Vyx::Gfx

namespace Vyx::Gfx::Shaders
{

class kqDeviceShaderServices : public kqShaderDeviceServices
{
public:
    kqDeviceShaderServices(kqOglVisualContext& device, Textures::kqTextureDevice* textures);
    ~kqDeviceShaderServices() override;
    kqDeviceShaderServices(const kqDeviceShaderServices&) = delete;
    kqDeviceShaderServices& operator=(const kqDeviceShaderServices&) = delete;

    // The shader records whose current handles the helper's delivery reads from the device.
    void attach(kqShaderDevice* shaders) { _shaders = shaders; }

    int32_t getConstantHandle(const char* name) override;
    bool getConstantElement(int32_t handle, uint32_t element, int32_t* value) override;
    void setVertexStateList(const kqShaderStateList* list) override;
    void setPixelStateList(const kqShaderStateList* list) override;
    void releaseStateList(const kqShaderStateList* list) override;
    void setProgramLists(const kqOglShaderProgram& program) override;
    void clearShaderLists() override;
    void uploadChangedConstants() override;
    bool textureStage0Enabled() override;
    bool hasVertexColor() override;
    void setTextureBindStages(const int32_t* units, int32_t count) override;
    int32_t getMaxNumTextureStates() override;
    void setTextureEnvInt(int32_t stage, int32_t parameter, int32_t value) override;
    void setTextureEnvFloat(int32_t stage, int32_t parameter, float value) override;
    void setTextureEnvFloatVector(int32_t stage, int32_t parameter, const float* value) override;

private:
    kqGfxShaderConstantList* bindings(const kqShaderStateList& list);
    kqGfxShaderConstantList* recordBindings(const kqShaderStateList* list);
    void mirrorHandles();

    kqOglVisualContext& _device;
    Textures::kqTextureDevice* _textures;
    kqShaderDevice* _shaders = nullptr;
    struct Cached
    {
        kqGfxShaderConstantList* list = nullptr;
        uint32_t generation = 0;
    };
    std::map<const void*, Cached> _programBindings; // by program, rebuilt when it relinks
    // By shader record's state list, kept until the record is released: its bindings keep
    // the sequence numbers they last delivered, so a switch back sends only what changed.
    std::map<const kqShaderStateList*, kqGfxShaderConstantList*> _recordBindings;
};

// The per-stage states as the device's render-state setters keep them.
class kqDeviceTextureServices : public Textures::kqTextureDeviceServices
{
public:
    explicit kqDeviceTextureServices(kqOglVisualContext& device) : _device(device) {}
    bool readStage(int32_t stage, Textures::kqTextureStage* out) override;
    bool holdsContext() override;

private:
    kqOglVisualContext& _device;
};

} // namespace Vyx::Gfx::Shaders
