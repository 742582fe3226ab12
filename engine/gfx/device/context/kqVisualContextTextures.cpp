// The device's texture side: one table of GL object calls and the texture records, made when
// the device opens and ended with its context current.
#include <memory>

#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/context/kqVisualContextTextureSide.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Gfx
{

Core::kqResult kqOpenTextureSide(kqOglVisualContext& device, bool es2, int32_t units)
{
    if (device._textureSide)
        return Core::kSuccess;
    auto side = std::make_unique<kqTextureSide>();
    if (!side->gl.load(&vxg::getProcAddress, es2))
    {
        Core::kqReportHandler::reportError("open: the GL texture entry points are incomplete");
        return Core::kFailure;
    }
    side->textureServices = std::make_unique<Shaders::kqDeviceTextureServices>(device);
    side->device = std::make_unique<Textures::kqTextureDevice>(side->gl, *side->textureServices, es2, 512, units,
                                                               device.getMaxNumTextureStates());
    side->shaderServices = std::make_unique<Shaders::kqDeviceShaderServices>(device, side->device.get());
    side->shaders = std::make_unique<Shaders::kqShaderDevice>(side->gl, *side->shaderServices, es2, 256);
    side->shaderServices->attach(side->shaders.get());
    side->device->makeCurrent();
    device._textureSide = side.release();
    if (!device._textureSide->shaders->initializeShaders())
    {
        Core::kqReportHandler::reportError("open: the built-in shaders could not be made");
        return Core::kFailure;
    }
    return Core::kSuccess;
}

void kqCloseTextureSide(kqOglVisualContext& device)
{
    delete device._textureSide;
    device._textureSide = nullptr;
}

Shaders::kqShaderDevice* kqOglVisualContext::getShaderDevice() const
{
    return _textureSide ? _textureSide->shaders.get() : nullptr;
}

Textures::kqTextureDevice* kqOglVisualContext::getTextureDevice() const
{
    return _textureSide ? _textureSide->device.get() : nullptr;
}

kqTexture* kqOglVisualContext::getTextureRecord(int32_t handle)
{
    if (Textures::kqTextureDevice* textures = getTextureDevice())
        return textures->texture(handle);
    Textures::kqTextureDevice* current = Textures::kqTextureDevice::current();
    return current ? current->texture(handle) : nullptr;
}

} // namespace Vyx::Gfx
