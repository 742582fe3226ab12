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
