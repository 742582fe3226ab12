#pragma once
// What the device holds of the texture records: their GL calls, services and the records.
#include <memory>

#include "engine/gfx/device/shaders/kqGlObjectCalls.h"
#include "engine/gfx/device/textures/kqTextures.h"

namespace Vyx::Gfx
{

class kqOglVisualContext;

struct kqTextureSide
{
    kqGlObjectCalls gl{};
    Textures::kqTextureDeviceServices services;
    std::unique_ptr<Textures::kqTextureDevice> device;
};

// Made at open with the context current (units: the GL texture units found there).
Core::kqResult kqOpenTextureSide(kqOglVisualContext& device, bool es2, int32_t units);
// Ends the records and their GL textures; the context must be current.
void kqCloseTextureSide(kqOglVisualContext& device);

} // namespace Vyx::Gfx
