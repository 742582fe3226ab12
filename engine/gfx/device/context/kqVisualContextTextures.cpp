// The device's texture side: one table of GL object calls and the texture records, made when
// the device opens and ended with its context current.
#include <atomic>
#include <memory>

#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/context/kqVisualContextTextureSide.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Gfx
{

namespace
{
// Devices whose records are open: the draw's services stay installed while there is one.
std::atomic<int32_t> gDevicesWithRecords{0};
std::atomic<kqGlObjectCalls::GetProc> gProcLoader{nullptr};
} // namespace

void kqSetTextureSideProcLoader(kqGlObjectCalls::GetProc getProc)
{
    gProcLoader.store(getProc, std::memory_order_release);
}

Core::kqResult kqOpenTextureSide(kqOglVisualContext& device, bool es2, int32_t units)
{
    if (device._textureSide)
        return Core::kSuccess;
    auto side = std::make_unique<kqTextureSide>();
    kqGlObjectCalls::GetProc getProc = gProcLoader.load(std::memory_order_acquire);
    if (!side->gl.load(getProc ? getProc : &vxg::getProcAddress, es2))
    {
        Core::kqReportHandler::reportError("open: the GL texture entry points are incomplete");
        return Core::kFailure;
    }
    side->textureServices = std::make_unique<Shaders::kqDeviceTextureServices>(device);
    side->device = std::make_unique<Textures::kqTextureDevice>(side->gl, *side->textureServices, es2, 512, units,
                                                               device.getMaxNumTextureStates());
    // One active-unit cache for the records, the render states and the draw.
    side->device->shareActiveUnitCache(&device._activeTexture);
    side->shaderServices = std::make_unique<Shaders::kqDeviceShaderServices>(device, side->device.get());
    side->shaders = std::make_unique<Shaders::kqShaderDevice>(side->gl, *side->shaderServices, es2, 256);
    side->shaderServices->attach(side->shaders.get());
    Textures::kqTextureDevice* previous = Textures::kqTextureDevice::current();
    side->device->makeCurrent();
    device._textureSide = side.get();
    if (!side->shaders->initializeShaders())
    {
        // A side left set but not counted would make its close take another device's count
        // (the draw services removed while that device is open): the failed side goes now,
        // with the context still current.
        Core::kqReportHandler::reportError("open: the built-in shaders could not be made");
        side.reset();
        device._textureSide = nullptr;
        // The records of a device still open stay the ones texture deletions reach.
        if (previous)
            previous->makeCurrent();
        return Core::kFailure;
    }
    side.release();
    // The draw selects programs, uploads constants and binds textures through these records;
    // the services find each device's own, so one set serves every open device.
    ++gDevicesWithRecords;
    kqSetDrawServices(kqGetDeviceDrawServices());
    return Core::kSuccess;
}

void kqCloseTextureSide(kqOglVisualContext& device)
{
    if (device._textureSide && --gDevicesWithRecords == 0 && &kqGetDrawServices() == kqGetDeviceDrawServices())
        kqSetDrawServices(nullptr);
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

namespace
{
// The texture records' stage, null when the stage is past theirs (the base setter reported it).
Textures::kqTextureDevice* stageRecords(const kqOglVisualContext& device, int32_t stage)
{
    Textures::kqTextureDevice* textures = device.getTextureDevice();
    return textures && stage >= 0 && stage < textures->getMaxNumTextureStates() ? textures : nullptr;
}
} // namespace

void kqOglVisualContext::setTextureStageState(int32_t stage, bool on)
{
    kqBaseVisualContext::setTextureStageState(stage, on);
    if (Textures::kqTextureDevice* textures = stageRecords(*this, stage))
        textures->setTextureStageState(stage, on);
}

void kqOglVisualContext::setTextureWrap(KQ_GFX_TEXTURE_WRAP s, KQ_GFX_TEXTURE_WRAP t, int32_t stage)
{
    kqBaseVisualContext::setTextureWrap(s, t, stage);
    if (Textures::kqTextureDevice* textures = stageRecords(*this, stage))
        textures->setTextureWrap(int32_t(s), int32_t(t), stage);
}

void kqOglVisualContext::setTextureFilter(KQ_GFX_TEXTURE_FILTER min, KQ_GFX_TEXTURE_FILTER mag, int32_t stage)
{
    kqBaseVisualContext::setTextureFilter(min, mag, stage);
    if (Textures::kqTextureDevice* textures = stageRecords(*this, stage))
        textures->setTextureFilter(int32_t(min), int32_t(mag), stage);
}

kqTexture* kqOglVisualContext::getTextureRecord(int32_t handle)
{
    if (Textures::kqTextureDevice* textures = getTextureDevice())
        return textures->texture(handle);
    Textures::kqTextureDevice* current = Textures::kqTextureDevice::current();
    return current ? current->texture(handle) : nullptr;
}

} // namespace Vyx::Gfx
