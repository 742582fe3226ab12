#pragma once
// The C++ types of the enumerations the device, vertex and index classes hold. Their names
// and values as the reflection system knows them are the registered enumerations (the
// kqGet...Enum getters of engine/gfx/catalogue/kqGfxEnums.h); only the values the classes'
// defaults name are spelled out here. KQ_GFX_PLATFORM is the image library's.
#include <cstdint>

namespace Vyx::Gfx
{

enum KQ_GFX_PLATFORM : int32_t;
enum KQ_VERTEX_COMPONENT_TYPE : int32_t;
enum KQ_GFX_STATE_MODIFIER : int32_t;
enum KQ_GFX_RENDER_TARGET_INDEX : int32_t;
enum KQ_GFX_FOG_MODE : int32_t;
enum KQ_GFX_SCISSOR_TYPE : int32_t;
enum KQ_GFX_VERTEX_PIPELINE_MODE : int32_t;
enum KQ_GFX_PIXEL_PIPELINE_MODE : int32_t;
enum KQ_GFX_SHADER_TYPE : int32_t;
enum KQ_GFX_TEXTURE_SOURCE : int32_t;
enum KQ_GFX_MULTISAMPLE_TYPE : int32_t;
enum KQ_GFX_LIGHT_TYPE : int32_t;
enum KQ_GFX_DRAW : int32_t;
enum KQ_GLES_VERSION : int32_t;

enum KQ_GFX_CAPABILITY : int32_t
{
    KQ_GFX_CAPABILITY_MAX_SIZE_X = 0,
    KQ_GFX_CAPABILITY_MAX_SIZE_Y = 1,
    KQ_GFX_CAPABILITY_MAX_COLOR_BITS = 2,
    KQ_GFX_CAPABILITY_MAX_ALPHA_BITS = 3,
    KQ_GFX_CAPABILITY_MAX_DEPTH_BITS = 4,
    KQ_GFX_CAPABILITY_MAX_STENCIL_BITS = 5,
    KQ_GFX_CAPABILITY_MAX_TEXTURE_SIZE = 6,
    KQ_GFX_CAPABILITY_MAX_TEXTURE_STAGES = 7,
    KQ_GFX_CAPABILITY_MAX_LIGHTS = 8,
    KQ_GFX_CAPABILITY_MAX_VERTEX_BLEND_MATRICES = 9,
    KQ_GFX_CAPABILITY_HARDWARE_VERTEX_SHADER_SUPPORT = 10,
    KQ_GFX_CAPABILITY_HARDWARE_PIXEL_SHADER_SUPPORT = 11,
    KQ_GFX_CAPABILITY_HARDWARE_S3TC_DXT1_SUPPORT = 12,
    KQ_GFX_CAPABILITY_HARDWARE_S3TC_DXT3_SUPPORT = 13,
    KQ_GFX_CAPABILITY_HARDWARE_S3TC_DXT5_SUPPORT = 14,
    KQ_GFX_CAPABILITY_HARDWARE_S3TC_DXN_SUPPORT = 15,
    KQ_GFX_CAPABILITY_CUBE_MAP_SUPPORT = 16,
    KQ_GFX_CAPABILITY_MAX_SIMULTANEOUS_RENDER_BUFFERS = 21,
    KQ_GFX_CAPABILITY_MAX_SAMPLERS = 22,
    KQ_GFX_CAPABILITY_COUNT = 23,
};

inline constexpr int32_t kqGlesVersion11 = 0; // KQ_GLES_VERSION_1_1
inline constexpr int32_t kqGlesVersion20 = 1; // KQ_GLES_VERSION_2_0

enum KQ_INDEX_TYPE : int32_t
{
    KQ_INDEX_TYPE_INT8 = 1,
    KQ_INDEX_TYPE_INT16 = 2,
    KQ_INDEX_TYPE_INT32 = 4,
};

// KQ_VERTEX_TYPE: the values the type table skips.
inline constexpr int32_t kqVertexTypeUnused = 44;
inline constexpr int32_t kqVertexTypeCount = 52; // KQ_VERTEX_TYPE_MAX

} // namespace Vyx::Gfx
