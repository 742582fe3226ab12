#pragma once
// The graphics platforms the pixel formats are described for, and the one this engine runs
// on. Per-platform tables of the formats are indexed by these values.
#include <cstdint>

namespace Vyx::Gfx
{

enum KQ_GFX_PLATFORM : int32_t
{
    KQ_GFX_PLATFORM_DEFAULT = 0,
    KQ_GFX_PLATFORM_DX = 1,
    KQ_GFX_PLATFORM_WII = 2,
    KQ_GFX_PLATFORM_PS2_DEPRECATED = 3,
    KQ_GFX_PLATFORM_ZORVA = 4,
    KQ_GFX_PLATFORM_XENON = 5,
    KQ_GFX_PLATFORM_PS3 = 6,
    KQ_GFX_PLATFORM_OSX = 7,
    KQ_GFX_PLATFORM_MAX = 8
};

// Entries of a per-platform table.
inline constexpr int32_t kqGfxPlatformCount = 8;

// True for a value that indexes a per-platform table (0 to 7).
inline constexpr bool kqIsGfxPlatformIndex(int32_t platform)
{
    return platform >= 0 && platform < kqGfxPlatformCount;
}

// The platform the engine runs on: ZORVA.
KQ_GFX_PLATFORM kqGetGfxPlatform();

} // namespace Vyx::Gfx
