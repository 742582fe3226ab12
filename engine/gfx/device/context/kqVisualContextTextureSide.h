#pragma once
// What the device holds of the texture and shader records: their GL calls, their services
// over the device, and the records themselves.
#include <memory>

#include "engine/gfx/device/shaders/kqDeviceShaderServices.h"
#include "engine/gfx/device/shaders/kqGlObjectCalls.h"
#include "engine/gfx/device/shaders/kqShaderPrograms.h"
#include "engine/gfx/device/textures/kqTextures.h"

namespace Vyx::Gfx
{

class kqOglVisualContext;

struct kqTextureSide
{
    kqGlObjectCalls gl{};
    std::unique_ptr<Shaders::kqDeviceTextureServices> textureServices;
    std::unique_ptr<Textures::kqTextureDevice> device;
    std::unique_ptr<Shaders::kqDeviceShaderServices> shaderServices;
    std::unique_ptr<Shaders::kqShaderDevice> shaders;
    ~kqTextureSide()
    {
        // The shaders use the texture records and both use the services: end them in turn.
        shaders.reset();
        shaderServices.reset();
        device.reset();
        textureServices.reset();
    }
};

// Made at open with the context current (units: the GL texture units found there); the
// built-in shaders are made too. Failure when an entry point or a built-in is missing.
Core::kqResult kqOpenTextureSide(kqOglVisualContext& device, bool es2, int32_t units);
// Ends the records and their GL objects; the context must be current.
void kqCloseTextureSide(kqOglVisualContext& device);
// Installs the lookup the texture side resolves its GL calls through (tests); null goes back
// to the platform's.
void kqSetTextureSideProcLoader(kqGlObjectCalls::GetProc getProc);

} // namespace Vyx::Gfx
