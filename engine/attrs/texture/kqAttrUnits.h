#pragma once
// What the texture and shader attributes share: the unit a stored _unitID may name, and
// whether the calling thread holds a device (so that work done while reading a file reaches
// the device only from the thread that may use it).
#include <cstdint>

#include "engine/attrs/core/kqAttr.h"

namespace Vyx::Gfx
{
class kqBaseVisualContext;
class kqVisualContext;
} // namespace Vyx::Gfx

namespace Vyx::Attrs
{

// Texture units a stored unit may name: the 32 slots each per-unit texture class owns.
inline constexpr int32_t kqMaxTextureUnits = 32;

// The unit a file's _unitID gives _cachedUnitID: -1 (no unit stored) leaves it; any other
// value outside [0, count) is refused (the attribute's unit becomes invalid, one report per
// class) instead of wrapping in the 16-bit cache (65537 read as 1, 65535 as -1).
inline void kqTakeStoredUnit(kqAttr& attribute, int32_t unit, int32_t count)
{
    if (unit != -1)
        attribute.cacheUnitID(unit, count);
}

// True when unit is one the device's per-stage states can take (0 to 31).
inline bool kqIsTextureUnit(int32_t unit) { return unit >= 0 && unit < kqMaxTextureUnits; }

// The device the engine made, when the calling thread holds its context; null otherwise.
Gfx::kqVisualContext* kqDeviceHeldHere();
// True when the calling thread holds the device's context.
bool kqHoldsDevice(Gfx::kqBaseVisualContext* device);

} // namespace Vyx::Attrs
