#pragma once
// The shader attributes' reflected lists in the form the device's shader records take.
#include <memory>

#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/shaders/kqShaderPrograms.h"

namespace Vyx::Attrs
{

// Empty for a null list; null entries are skipped.
Gfx::Shaders::kqShaderStateList kqToStateList(const Gfx::kqGfxShaderConstantList* list);
Gfx::Shaders::kqShaderInputList kqToInputList(const Gfx::kqVertexDataList* list);
Gfx::Shaders::kqShaderDefineList kqToDefineList(const Gfx::kqGfxShaderDefineList* list);
// The buffer's platform, type and bytes; null (reported) when the device refuses them.
std::shared_ptr<Gfx::Shaders::kqShaderBuffer> kqToShaderBuffer(Gfx::kqShaderBuffer* buffer);

} // namespace Vyx::Attrs
