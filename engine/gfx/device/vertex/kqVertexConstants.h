/*
 * Names the numbers stored in vertex elements and passed between formats and their platform parts:
 * usages, pack types, element types, primitives and platforms. An element's type is also an index
 * into the type table, and one type value closes an element table, so these numbers are part of
 * stored data and must keep their meaning. The format code compares element fields directly with
 * them, and matches the platform numbers against a part's getPlatform. The last constants choose
 * memory pools and cap the size of a data block.
 */
#pragma once
// The values of the vertex enumerations that the geometry code names (the registered
// enumerations, kqGfxEnums.h, carry their names for files and tools).
#include <cstdint>

#include "engine/gfx/device/kqGfxDeviceEnums.h"

namespace Vyx::Gfx
{

enum : uint8_t
{
    KQ_VERTEX_USAGE_POSITION = 0,
    KQ_VERTEX_USAGE_NORMAL = 1,
    KQ_VERTEX_USAGE_TANGENT = 2,
    KQ_VERTEX_USAGE_BINORMAL = 3,
    KQ_VERTEX_USAGE_COLOR = 4,
    KQ_VERTEX_USAGE_TEXCOORD = 5,
    KQ_VERTEX_USAGE_BLENDWEIGHTS = 6,
    KQ_VERTEX_USAGE_UNUSED_0 = 7,
    KQ_VERTEX_USAGE_BLENDINDICES = 8,
    KQ_VERTEX_USAGE_FOGCOORD = 9,
    KQ_VERTEX_USAGE_PSIZE = 10,
};

// Only FIXEDPOINT gives an element a 4-byte pack word behind the vertex data; with the other two
// values the element's scale is taken as 1.
enum : uint8_t
{
    KQ_VERTEX_PACKTYPE_DEFAULT = 0,
    KQ_VERTEX_PACKTYPE_SCALEOFFSET_DEPRECATED = 1,
    KQ_VERTEX_PACKTYPE_FIXEDPOINT = 2,
};

// KQ_VERTEX_TYPE values.
enum : uint8_t
{
    KQ_VERTEX_TYPE_FLOAT1 = 0,
    KQ_VERTEX_TYPE_FLOAT2 = 1,
    KQ_VERTEX_TYPE_FLOAT3 = 2,
    KQ_VERTEX_TYPE_FLOAT4 = 3,
    KQ_VERTEX_TYPE_UBYTE4N_COLOR = 4,
    KQ_VERTEX_TYPE_UBYTE4N_COLOR_ARGB = 5,
    KQ_VERTEX_TYPE_UBYTE4N_COLOR_RGBA = 6,
    KQ_VERTEX_TYPE_UBYTE4N_COLOR_PS2 = 7,
    KQ_VERTEX_TYPE_UBYTE2N_COLOR_5650 = 8,
    KQ_VERTEX_TYPE_UBYTE2N_COLOR_5551 = 9,
    KQ_VERTEX_TYPE_UBYTE2N_COLOR_4444 = 10,
    KQ_VERTEX_TYPE_INT1 = 11,
    KQ_VERTEX_TYPE_INT2 = 12,
    KQ_VERTEX_TYPE_INT4 = 13,
    KQ_VERTEX_TYPE_UINT1 = 14,
    KQ_VERTEX_TYPE_UINT2 = 15,
    KQ_VERTEX_TYPE_UINT4 = 16,
    KQ_VERTEX_TYPE_INT1N = 17,
    KQ_VERTEX_TYPE_INT2N = 18,
    KQ_VERTEX_TYPE_INT4N = 19,
    KQ_VERTEX_TYPE_UINT1N = 20,
    KQ_VERTEX_TYPE_UINT2N = 21,
    KQ_VERTEX_TYPE_UINT4N = 22,
    KQ_VERTEX_TYPE_UBYTE4 = 23,
    KQ_VERTEX_TYPE_UBYTE4_X4 = 24,
    KQ_VERTEX_TYPE_BYTE4 = 25,
    KQ_VERTEX_TYPE_UBYTE4N = 26,
    KQ_VERTEX_TYPE_UBYTE8N = 27,
    KQ_VERTEX_TYPE_BYTE4N = 28,
    KQ_VERTEX_TYPE_SHORT2 = 29,
    KQ_VERTEX_TYPE_SHORT4 = 30,
    KQ_VERTEX_TYPE_USHORT2 = 31,
    KQ_VERTEX_TYPE_USHORT4 = 32,
    KQ_VERTEX_TYPE_SHORT2N = 33,
    KQ_VERTEX_TYPE_SHORT3N = 34,
    KQ_VERTEX_TYPE_SHORT4N = 35,
    KQ_VERTEX_TYPE_USHORT2N = 36,
    KQ_VERTEX_TYPE_USHORT3N = 37,
    KQ_VERTEX_TYPE_USHORT4N = 38,
    KQ_VERTEX_TYPE_UDEC3 = 39,
    KQ_VERTEX_TYPE_DEC3N = 40,
    KQ_VERTEX_TYPE_DEC3N_S11_11_10 = 41,
    KQ_VERTEX_TYPE_HALF2 = 42,
    KQ_VERTEX_TYPE_HALF4 = 43,
    // Closes an element table and is no encoding. It sits inside the numeric range, so a loop over
    // the types must skip it, as kqGetVertexTypeInfo does by answering null.
    KQ_VERTEX_TYPE_UNUSED = 44,
    KQ_VERTEX_TYPE_BYTE3N = 45,
    KQ_VERTEX_TYPE_SHORT3 = 46,
    KQ_VERTEX_TYPE_USHORT3 = 47,
    KQ_VERTEX_TYPE_UBYTE4_ENDIAN = 48,
    KQ_VERTEX_TYPE_UBYTE4_COLOR = 49,
    KQ_VERTEX_TYPE_BYTE3 = 50,
    KQ_VERTEX_TYPE_UBYTE2N_COLOR_5650_RGB = 51,
    // One past the last type: the bound of the type table, and also what findVertexType returns
    // when nothing matches.
    KQ_VERTEX_TYPE_MAX = 52,
};

// KQ_GFX_DRAW values.
inline constexpr KQ_GFX_DRAW kqDrawPoints = KQ_GFX_DRAW(0);
// kqVertexFormat::getVertexCountForPrimitives switches on these numbers as plain literals, so a
// change here has to be repeated there.
inline constexpr KQ_GFX_DRAW kqDrawLines = KQ_GFX_DRAW(1);
inline constexpr KQ_GFX_DRAW kqDrawLineStrip = KQ_GFX_DRAW(2);
inline constexpr KQ_GFX_DRAW kqDrawTriangles = KQ_GFX_DRAW(3);
inline constexpr KQ_GFX_DRAW kqDrawTriangleStrip = KQ_GFX_DRAW(4);
inline constexpr KQ_GFX_DRAW kqDrawTriangleFan = KQ_GFX_DRAW(5);
inline constexpr KQ_GFX_DRAW kqDrawQuads = KQ_GFX_DRAW(6);

// KQ_GFX_PLATFORM values.
inline constexpr int32_t kqPlatformDefault = 0;
inline constexpr int32_t kqPlatformDX = 1;
inline constexpr int32_t kqPlatformWii = 2;
inline constexpr int32_t kqPlatformPS2 = 3;
// This platform and kqPlatformOsx are the two whose format data is read as GL element records.
inline constexpr int32_t kqPlatformZorva = 4;
inline constexpr int32_t kqPlatformXenon = 5;
inline constexpr int32_t kqPlatformPS3 = 6;
inline constexpr int32_t kqPlatformOsx = 7;
inline constexpr int32_t kqPlatformMax = 8;

// Memory pools of geometry: the objects (formats, buffers) and their data blocks.
inline constexpr int kqGeometryObjectPoolId = 17; // "VertexObject"
inline constexpr int kqGeometryDataPoolId = 16;   // "Vertex"

// The largest data block a buffer may have (what a memory reference's size word holds).
inline constexpr uint64_t kqGeometryMaxBlockSize = (uint64_t(1) << 27) - 1;

} // namespace Vyx::Gfx
