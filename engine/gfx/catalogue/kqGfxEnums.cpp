/*
 * Describes the graphics library's enumerations to the engine's meta system as tables of names
 * paired with int32_t values. Two macros turn each table into a getter that builds its enumeration
 * through a cache on first request: one takes an explicit value table, the other reuses the shared
 * kPositions table, so a name's value is its index. kOrder then lists all the getters in one fixed
 * sequence, which kqGetGfxEnumOrder exposes and kqGfxRegisterEnums runs through. Names and values
 * are tied together only by position, so a table edit must keep both sides aligned; inserting a
 * name into a counted table renumbers every name after it.
 */
#include "engine/gfx/catalogue/kqGfxEnums.h"

#include "engine/core/catalogue/kqCoreRegistration.h"

namespace Vyx::Gfx
{

namespace
{
// Value names in creation order; an enumeration without a value table counts 0, 1, 2, ...
const char* const kIndexTypeNames[] = {"KQ_INDEX_TYPE_INT8", "KQ_INDEX_TYPE_INT16", "KQ_INDEX_TYPE_INT32"};
// The value is the width of one index in bytes, so an index buffer's size is count times value:
// 300 indices of KQ_INDEX_TYPE_INT16 take 300 * 2 = 600 bytes. Counting by position would give 0,
// 1, 2 and lose that, hence the explicit table.
const int32_t kIndexTypeValues[] = {1, 2, 4};
// Counted table: the deprecated name in the middle keeps position 1 occupied, so
// KQ_VERTEX_PACKTYPE_FIXEDPOINT stays 2. Removing the name would shift it to 1.
const char* const kVertexPacktypeNames[] = {"KQ_VERTEX_PACKTYPE_DEFAULT",
                                            "KQ_VERTEX_PACKTYPE_SCALEOFFSET_DEPRECATED",
                                            "KQ_VERTEX_PACKTYPE_FIXEDPOINT"};
// KQ_VERTEX_USAGE_UNUSED_0 is a placeholder at position 7; it keeps BLENDINDICES at 8, FOGCOORD at
// 9 and PSIZE at 10. These are the platform-neutral numbers, and the PS3, Win32 and Xenon usage
// tables number the same ideas differently: TANGENT is 2 here, 14 on PS3 and 6 on Win32 and Xenon.
const char* const kVertexUsageNames[] = {
    "KQ_VERTEX_USAGE_POSITION",     "KQ_VERTEX_USAGE_NORMAL",   "KQ_VERTEX_USAGE_TANGENT",
    "KQ_VERTEX_USAGE_BINORMAL",     "KQ_VERTEX_USAGE_COLOR",    "KQ_VERTEX_USAGE_TEXCOORD",
    "KQ_VERTEX_USAGE_BLENDWEIGHTS", "KQ_VERTEX_USAGE_UNUSED_0", "KQ_VERTEX_USAGE_BLENDINDICES",
    "KQ_VERTEX_USAGE_FOGCOORD",     "KQ_VERTEX_USAGE_PSIZE"};
// The longest counted table: 53 names, from FLOAT1 at 0 to MAX at 52, which uses up kPositions
// exactly. One more name fails the size check in KQ_GFX_COUNTED_ENUM until kPositions grows too.
// MAX must stay last, since its position is what makes it equal to the number of names before it;
// a new type therefore goes just ahead of it, which leaves the earlier numbers alone.
const char* const kVertexTypeNames[] = {"KQ_VERTEX_TYPE_FLOAT1",
                                        "KQ_VERTEX_TYPE_FLOAT2",
                                        "KQ_VERTEX_TYPE_FLOAT3",
                                        "KQ_VERTEX_TYPE_FLOAT4",
                                        "KQ_VERTEX_TYPE_UBYTE4N_COLOR",
                                        "KQ_VERTEX_TYPE_UBYTE4N_COLOR_ARGB",
                                        "KQ_VERTEX_TYPE_UBYTE4N_COLOR_RGBA",
                                        "KQ_VERTEX_TYPE_UBYTE4N_COLOR_PS2",
                                        "KQ_VERTEX_TYPE_UBYTE2N_COLOR_5650",
                                        "KQ_VERTEX_TYPE_UBYTE2N_COLOR_5551",
                                        "KQ_VERTEX_TYPE_UBYTE2N_COLOR_4444",
                                        "KQ_VERTEX_TYPE_INT1",
                                        "KQ_VERTEX_TYPE_INT2",
                                        "KQ_VERTEX_TYPE_INT4",
                                        "KQ_VERTEX_TYPE_UINT1",
                                        "KQ_VERTEX_TYPE_UINT2",
                                        "KQ_VERTEX_TYPE_UINT4",
                                        "KQ_VERTEX_TYPE_INT1N",
                                        "KQ_VERTEX_TYPE_INT2N",
                                        "KQ_VERTEX_TYPE_INT4N",
                                        "KQ_VERTEX_TYPE_UINT1N",
                                        "KQ_VERTEX_TYPE_UINT2N",
                                        "KQ_VERTEX_TYPE_UINT4N",
                                        "KQ_VERTEX_TYPE_UBYTE4",
                                        "KQ_VERTEX_TYPE_UBYTE4_X4",
                                        "KQ_VERTEX_TYPE_BYTE4",
                                        "KQ_VERTEX_TYPE_UBYTE4N",
                                        "KQ_VERTEX_TYPE_UBYTE8N",
                                        "KQ_VERTEX_TYPE_BYTE4N",
                                        "KQ_VERTEX_TYPE_SHORT2",
                                        "KQ_VERTEX_TYPE_SHORT4",
                                        "KQ_VERTEX_TYPE_USHORT2",
                                        "KQ_VERTEX_TYPE_USHORT4",
                                        "KQ_VERTEX_TYPE_SHORT2N",
                                        "KQ_VERTEX_TYPE_SHORT3N",
                                        "KQ_VERTEX_TYPE_SHORT4N",
                                        "KQ_VERTEX_TYPE_USHORT2N",
                                        "KQ_VERTEX_TYPE_USHORT3N",
                                        "KQ_VERTEX_TYPE_USHORT4N",
                                        "KQ_VERTEX_TYPE_UDEC3",
                                        "KQ_VERTEX_TYPE_DEC3N",
                                        "KQ_VERTEX_TYPE_DEC3N_S11_11_10",
                                        "KQ_VERTEX_TYPE_HALF2",
                                        "KQ_VERTEX_TYPE_HALF4",
                                        "KQ_VERTEX_TYPE_UNUSED",
                                        "KQ_VERTEX_TYPE_BYTE3N",
                                        "KQ_VERTEX_TYPE_SHORT3",
                                        "KQ_VERTEX_TYPE_USHORT3",
                                        "KQ_VERTEX_TYPE_UBYTE4_ENDIAN",
                                        "KQ_VERTEX_TYPE_UBYTE4_COLOR",
                                        "KQ_VERTEX_TYPE_BYTE3",
                                        "KQ_VERTEX_TYPE_UBYTE2N_COLOR_5650_RGB",
                                        "KQ_VERTEX_TYPE_MAX"};
// Listed as float, short, byte, unsigned byte, which isn't numeric order, so the value table below
// has to follow this same order.
const char* const kDataTypeZorvaNames[] = {"KQ_DATA_TYPE_FLOAT_ZORVA", "KQ_DATA_TYPE_SHORT_ZORVA",
                                           "KQ_DATA_TYPE_BYTE_ZORVA", "KQ_DATA_TYPE_UBYTE_ZORVA"};
// The numbers are OpenGL's own component type tokens, for example GL_FLOAT is 0x1406 = 5126 and
// GL_UNSIGNED_BYTE is 0x1401 = 5121. They are fixed by that API and can't be renumbered to suit
// the engine.
const int32_t kDataTypeZorvaValues[] = {5126, 5122, 5120, 5121};
const char* const kDataTypeOsxNames[] = {"KQ_DATA_TYPE_FLOAT_OSX", "KQ_DATA_TYPE_SHORT_OSX",
                                         "KQ_DATA_TYPE_BYTE_OSX", "KQ_DATA_TYPE_UBYTE_OSX"};
// Same four numbers in the same order as the Zorva table. The tables stay separate because each
// one feeds an enumeration with its own type name and its own value names.
const int32_t kDataTypeOsxValues[] = {5126, 5122, 5120, 5121};
// Fifteen names matched by index with the fifteen values below. The check in KQ_GFX_ENUM catches a
// difference in length but not two entries that have changed places.
const char* const kVertexTypePs3Names[] = {
    "KQ_VERTEX_TYPE_FLOAT1_PS3",        "KQ_VERTEX_TYPE_FLOAT2_PS3",          "KQ_VERTEX_TYPE_FLOAT3_PS3",
    "KQ_VERTEX_TYPE_FLOAT4_PS3",        "KQ_VERTEX_TYPE_UBYTE4_PS3",          "KQ_VERTEX_TYPE_UBYTE4N_PS3",
    "KQ_VERTEX_TYPE_UBYTE4N_COLOR_PS3", "KQ_VERTEX_TYPE_SHORT2_PS3",          "KQ_VERTEX_TYPE_SHORT4_PS3",
    "KQ_VERTEX_TYPE_SHORT2N_PS3",       "KQ_VERTEX_TYPE_SHORT4N_PS3",         "KQ_VERTEX_TYPE_HALF2_PS3",
    "KQ_VERTEX_TYPE_HALF4_PS3",         "KQ_VERTEX_TYPE_DEC3N_S11_11_10_PS3", "KQ_VERTEX_TYPE_UNUSED_PS3"};
// Values aren't unique: UBYTE4N_PS3 and UBYTE4N_COLOR_PS3 are both 263172, so the number alone
// can't tell which of the two was meant. UNUSED_PS3 is 0 here, while the unused entry is 44 in the
// neutral table, 17 on Win32 and 16777215 on Xenon, so a test for "unused" has to use its own
// platform's value.
const int32_t kVertexTypePs3Values[] = {262402, 524802, 787202, 1049602, 263175, 263172, 263172, 262661,
                                        525317, 262657, 525313, 262659,  525315, 262406, 0};
// Two sets of seven names for the same seven numbers. The second set, from S16_NR on, repeats the
// first in order, so entry i and entry i + 7 are synonyms: F at index 1 and F32 at index 8 both
// have the value 2.
const char* const kCellGcmVertexTypeNames[] = {
    "KQ_CELL_GCM_VERTEX_S1",           "KQ_CELL_GCM_VERTEX_F",      "KQ_CELL_GCM_VERTEX_SF",
    "KQ_CELL_GCM_VERTEX_UB",           "KQ_CELL_GCM_VERTEX_S32K",   "KQ_CELL_GCM_VERTEX_CMP",
    "KQ_CELL_GCM_VERTEX_UB256",        "KQ_CELL_GCM_VERTEX_S16_NR", "KQ_CELL_GCM_VERTEX_F32",
    "KQ_CELL_GCM_VERTEX_F16",          "KQ_CELL_GCM_VERTEX_U8_NR",  "KQ_CELL_GCM_VERTEX_S16_UN",
    "KQ_CELL_GCM_VERTEX_S11_11_10_NR", "KQ_CELL_GCM_VERTEX_U8_UN"};
// The run 1 to 7 appears twice on purpose, once for each set of names. A new format needs its
// value under both spellings, or the i and i + 7 pairing no longer holds. Zero isn't used by any
// name.
const int32_t kCellGcmVertexTypeValues[] = {1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7};
const char* const kVertexUsagePs3Names[] = {
    "KQ_VERTEX_USAGE_POSITION_PS3",     "KQ_VERTEX_USAGE_BLENDWEIGHTS_PS3", "KQ_VERTEX_USAGE_NORMAL_PS3",
    "KQ_VERTEX_USAGE_COLOR_PS3",        "KQ_VERTEX_USAGE_FOGCOORD_PS3",     "KQ_VERTEX_USAGE_PSIZE_PS3",
    "KQ_VERTEX_USAGE_BLENDINDICES_PS3", "KQ_VERTEX_USAGE_TEXCOORD_PS3",     "KQ_VERTEX_USAGE_TANGENT_PS3",
    "KQ_VERTEX_USAGE_BINORMAL_PS3"};
// The values skip 4 and 9 to 13, so they can't come from position: FOGCOORD sits at index 4 but is
// 5, and TANGENT sits at index 8 but is 14. Code that loops over the numbers from 0 to 15 meets
// values with no name.
const int32_t kVertexUsagePs3Values[] = {0, 1, 2, 3, 5, 6, 7, 8, 14, 15};
// Counted, with NONE at 0, so a zeroed field reads as an absent attribute. The two indexed forms
// follow DIRECT, which makes "value of at least 2" the same as "indexed".
const char* const kGfxGxAttrtypeNames[] = {"KQ_GFX_GX_NONE", "KQ_GFX_GX_DIRECT", "KQ_GFX_GX_INDEX8",
                                           "KQ_GFX_GX_INDEX16"};
const char* const kGfxGxCompcntNames[] = {"KQ_GFX_GX_POS_XY",   "KQ_GFX_GX_POS_XYZ",  "KQ_GFX_GX_NRM_XYZ",
                                          "KQ_GFX_GX_NRM_NBT",  "KQ_GFX_GX_NRM_NBT3", "KQ_GFX_GX_CLR_RGB",
                                          "KQ_GFX_GX_CLR_RGBA", "KQ_GFX_GX_TEX_S",    "KQ_GFX_GX_TEX_ST"};
// Numbering restarts for each attribute family: position 0 and 1, normal 0 to 2, colour 0 and 1,
// texture coordinate 0 and 1. A value has meaning only together with its attribute; 1 is POS_XYZ,
// NRM_NBT, CLR_RGBA or TEX_ST.
const int32_t kGfxGxCompcntValues[] = {0, 1, 0, 1, 2, 0, 1, 0, 1};
// The order groups per-vertex matrix indices first (0 to 8), then position, normal and colours (9
// to 12), then texture coordinates (13 to 20), then the arrays. Within a group the number can be
// computed: texture coordinate n is 13 + n, so TEX3 is 16.
const char* const kGfxGxVaNames[] = {
    "KQ_GFX_GX_VA_PNMTXIDX",   "KQ_GFX_GX_VA_TEX0MTXIDX", "KQ_GFX_GX_VA_TEX1MTXIDX",
    "KQ_GFX_GX_VA_TEX2MTXIDX", "KQ_GFX_GX_VA_TEX3MTXIDX", "KQ_GFX_GX_VA_TEX4MTXIDX",
    "KQ_GFX_GX_VA_TEX5MTXIDX", "KQ_GFX_GX_VA_TEX6MTXIDX", "KQ_GFX_GX_VA_TEX7MTXIDX",
    "KQ_GFX_GX_VA_POS",        "KQ_GFX_GX_VA_NRM",        "KQ_GFX_GX_VA_CLR0",
    "KQ_GFX_GX_VA_CLR1",       "KQ_GFX_GX_VA_TEX0",       "KQ_GFX_GX_VA_TEX1",
    "KQ_GFX_GX_VA_TEX2",       "KQ_GFX_GX_VA_TEX3",       "KQ_GFX_GX_VA_TEX4",
    "KQ_GFX_GX_VA_TEX5",       "KQ_GFX_GX_VA_TEX6",       "KQ_GFX_GX_VA_TEX7",
    "KQ_GFX_GX_POS_MTX_ARRAY", "KQ_GFX_GX_NRM_MTX_ARRAY", "KQ_GFX_GX_TEX_MTX_ARRAY",
    "KQ_GFX_GX_LIGHT_ARRAY",   "KQ_GFX_GX_VA_NBT",        "KQ_GFX_GX_VA_MAX_ATTR",
    "KQ_GFX_GX_VA_NULL"};
// All but the last value equal their index; KQ_GFX_GX_VA_NULL at index 27 is 255, and that one
// jump is why this enumeration can't be a counted one. VA_MAX_ATTR is 26, one past VA_NBT, so a
// loop bounded by it doesn't reach the null marker.
const int32_t kGfxGxVaValues[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                  14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 255};
const char* const kGfxGxComptypeNames[] = {"KQ_GFX_GX_U8",    "KQ_GFX_GX_S8",    "KQ_GFX_GX_U16",
                                           "KQ_GFX_GX_S16",   "KQ_GFX_GX_F32",   "KQ_GFX_GX_RGB565",
                                           "KQ_GFX_GX_RGB8",  "KQ_GFX_GX_RGBX8", "KQ_GFX_GX_RGBA4",
                                           "KQ_GFX_GX_RGBA6", "KQ_GFX_GX_RGBA8"};
// Two families share the small numbers: the numeric component types take 0 to 4 and the colour
// formats start again at 0. The value 3 is S16 for a coordinate but RGBA4 for a colour, so the
// attribute has to be known before the value can be read.
const int32_t kGfxGxComptypeValues[] = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 5};
const char* const kGfxGxCmdNames[] = {"KQ_GFX_GX_NOP",
                                      "KQ_GFX_GX_DRAW_QUADS",
                                      "KQ_GFX_GX_DRAW_TRIANGLES",
                                      "KQ_GFX_GX_DRAW_TRIANGLE_STRIP",
                                      "KQ_GFX_GX_DRAW_TRIANGLE_FAN",
                                      "KQ_GFX_GX_DRAW_LINES",
                                      "KQ_GFX_GX_DRAW_LINE_STRIP",
                                      "KQ_GFX_GX_DRAW_POINTS"};
// Draw commands rise by 8 from 144 on, with a wider step of 16 between QUADS at 128 and TRIANGLES
// at 144. Every value is a multiple of 8, which leaves the low three bits clear. The order also
// differs from KQ_GFX_DRAW, where QUADS comes last, so going from one to the other needs a mapping
// rather than arithmetic.
const int32_t kGfxGxCmdValues[] = {0, 128, 144, 152, 160, 168, 176, 184};
// The positions 0 to 17 coincide with Direct3D 9's D3DDECLTYPE, for example D3DCOLOR is 4 and
// UNUSED is 17. Adding or moving a name anywhere but the end would break that match.
const char* const kVertexTypeWin32Names[] = {
    "KQ_VERTEX_TYPE_FLOAT1_WIN32",    "KQ_VERTEX_TYPE_FLOAT2_WIN32",    "KQ_VERTEX_TYPE_FLOAT3_WIN32",
    "KQ_VERTEX_TYPE_FLOAT4_WIN32",    "KQ_VERTEX_TYPE_D3DCOLOR_WIN32",  "KQ_VERTEX_TYPE_UBYTE4_WIN32",
    "KQ_VERTEX_TYPE_SHORT2_WIN32",    "KQ_VERTEX_TYPE_SHORT4_WIN32",    "KQ_VERTEX_TYPE_UBYTE4N_WIN32",
    "KQ_VERTEX_TYPE_SHORT2N_WIN32",   "KQ_VERTEX_TYPE_SHORT4N_WIN32",   "KQ_VERTEX_TYPE_USHORT2N_WIN32",
    "KQ_VERTEX_TYPE_USHORT4N_WIN32",  "KQ_VERTEX_TYPE_UDEC3_WIN32",     "KQ_VERTEX_TYPE_DEC3N_WIN32",
    "KQ_VERTEX_TYPE_FLOAT16_2_WIN32", "KQ_VERTEX_TYPE_FLOAT16_4_WIN32", "KQ_VERTEX_TYPE_UNUSED_WIN32"};
// In step with Direct3D 9's D3DDECLUSAGE: POSITION is 0, TEXCOORD is 5 and SAMPLE is 13. Note that
// NORMAL is 3 here but 1 in KQ_VERTEX_USAGE, so neutral and platform usages can't be cast into
// each other.
const char* const kVertexUsageWin32Names[] = {
    "KQ_VERTEX_USAGE_POSITION_WIN32",     "KQ_VERTEX_USAGE_BLENDWEIGHT_WIN32",
    "KQ_VERTEX_USAGE_BLENDINDICES_WIN32", "KQ_VERTEX_USAGE_NORMAL_WIN32",
    "KQ_VERTEX_USAGE_PSIZE_WIN32",        "KQ_VERTEX_USAGE_TEXCOORD_WIN32",
    "KQ_VERTEX_USAGE_TANGENT_WIN32",      "KQ_VERTEX_USAGE_BINORMAL_WIN32",
    "KQ_VERTEX_USAGE_TESSFACTOR_WIN32",   "KQ_VERTEX_USAGE_POSITIONT_WIN32",
    "KQ_VERTEX_USAGE_COLOR_WIN32",        "KQ_VERTEX_USAGE_FOG_WIN32",
    "KQ_VERTEX_USAGE_DEPTH_WIN32",        "KQ_VERTEX_USAGE_SAMPLE_WIN32"};
// Forty-eight names whose values follow no run, so a reordering here must be repeated in the value
// table by hand. A slip that keeps both lengths equal still compiles and gives wrong formats.
const char* const kVertexTypeXenonNames[] = {
    "KQ_VERTEX_TYPE_FLOAT1_XENON",    "KQ_VERTEX_TYPE_FLOAT2_XENON",    "KQ_VERTEX_TYPE_FLOAT3_XENON",
    "KQ_VERTEX_TYPE_FLOAT4_XENON",    "KQ_VERTEX_TYPE_INT1_XENON",      "KQ_VERTEX_TYPE_INT2_XENON",
    "KQ_VERTEX_TYPE_INT4_XENON",      "KQ_VERTEX_TYPE_UINT1_XENON",     "KQ_VERTEX_TYPE_UINT2_XENON",
    "KQ_VERTEX_TYPE_UINT4_XENON",     "KQ_VERTEX_TYPE_INT1N_XENON",     "KQ_VERTEX_TYPE_INT2N_XENON",
    "KQ_VERTEX_TYPE_INT4N_XENON",     "KQ_VERTEX_TYPE_UINT1N_XENON",    "KQ_VERTEX_TYPE_UINT2N_XENON",
    "KQ_VERTEX_TYPE_UINT4N_XENON",    "KQ_VERTEX_TYPE_D3DCOLOR_XENON",  "KQ_VERTEX_TYPE_UBYTE4_XENON",
    "KQ_VERTEX_TYPE_BYTE4_XENON",     "KQ_VERTEX_TYPE_UBYTE4N_XENON",   "KQ_VERTEX_TYPE_BYTE4N_XENON",
    "KQ_VERTEX_TYPE_SHORT2_XENON",    "KQ_VERTEX_TYPE_SHORT4_XENON",    "KQ_VERTEX_TYPE_USHORT2_XENON",
    "KQ_VERTEX_TYPE_USHORT4_XENON",   "KQ_VERTEX_TYPE_SHORT2N_XENON",   "KQ_VERTEX_TYPE_SHORT4N_XENON",
    "KQ_VERTEX_TYPE_USHORT2N_XENON",  "KQ_VERTEX_TYPE_USHORT4N_XENON",  "KQ_VERTEX_TYPE_UDEC3_XENON",
    "KQ_VERTEX_TYPE_DEC3_XENON",      "KQ_VERTEX_TYPE_UDEC3N_XENON",    "KQ_VERTEX_TYPE_DEC3N_XENON",
    "KQ_VERTEX_TYPE_UDEC4_XENON",     "KQ_VERTEX_TYPE_DEC4_XENON",      "KQ_VERTEX_TYPE_UDEC4N_XENON",
    "KQ_VERTEX_TYPE_DEC4N_XENON",     "KQ_VERTEX_TYPE_UHEND3_XENON",    "KQ_VERTEX_TYPE_HEND3_XENON",
    "KQ_VERTEX_TYPE_UHEND3N_XENON",   "KQ_VERTEX_TYPE_HEND3N_XENON",    "KQ_VERTEX_TYPE_UDHEN3_XENON",
    "KQ_VERTEX_TYPE_DHEN3_XENON",     "KQ_VERTEX_TYPE_UDHEN3N_XENON",   "KQ_VERTEX_TYPE_DHEN3N_XENON",
    "KQ_VERTEX_TYPE_FLOAT16_2_XENON", "KQ_VERTEX_TYPE_FLOAT16_4_XENON", "KQ_VERTEX_TYPE_UNUSED_XENON"};
// Laid out ten to a row, which makes an entry easy to find: index 16, D3DCOLOR_XENON, is the
// seventh number of the second row, 1583238. The last value, 16777215, belongs to UNUSED_XENON and
// is 2^24 - 1, so zero must not be taken as the unused marker on this platform.
const int32_t kVertexTypeXenonValues[] = {
    2917284, 2892709, 2761657, 1713062, 2917281, 2892706, 1713059, 2917025, 2892450, 1712803,
    2916769, 2892194, 1712547, 2916513, 2891938, 1712291, 1583238, 1712774, 1713030, 1712262,
    1712518, 2892633, 1712986, 2892377, 1712730, 2892121, 1712474, 2891865, 1712218, 2761351,
    2761607, 2760839, 2761095, 1712775, 1713031, 1712263, 1712519, 2761360, 2761616, 2760848,
    2761104, 2761361, 2761617, 2760849, 2761105, 2892639, 1712992, 16777215};
// Sorted by value rather than by component count, which is why the three-component float stands
// after the four-component one.
const char* const kGpuVertexTypeNames[] = {"KQ_GPU_VERTEX_TYPE_8_8_8_8",
                                           "KQ_GPU_VERTEX_TYPE_2_10_10_10",
                                           "KQ_GPU_VERTEX_TYPE_10_11_11",
                                           "KQ_GPU_VERTEX_TYPE_11_11_10",
                                           "KQ_GPU_VERTEX_TYPE_16_16",
                                           "KQ_GPU_VERTEX_TYPE_16_16_16_16",
                                           "KQ_GPU_VERTEX_TYPE_16_16_FLOAT",
                                           "KQ_GPU_VERTEX_TYPE_16_16_16_16_FLOAT",
                                           "KQ_GPU_VERTEX_TYPE_32",
                                           "KQ_GPU_VERTEX_TYPE_32_32",
                                           "KQ_GPU_VERTEX_TYPE_32_32_32_32",
                                           "KQ_GPU_VERTEX_TYPE_32_FLOAT",
                                           "KQ_GPU_VERTEX_TYPE_32_32_FLOAT",
                                           "KQ_GPU_VERTEX_TYPE_32_32_32_32_FLOAT",
                                           "KQ_GPU_VERTEX_TYPE_32_32_32_FLOAT"};
// Sparse numbers: 8 to 15, 18 to 24, 27 to 30 and 39 to 56 have no name. 32_32_32_32_FLOAT is 38
// and 32_32_32_FLOAT is 57, so neither the size nor the component count can be worked out from how
// two values compare.
const int32_t kGpuVertexTypeValues[] = {6, 7, 16, 17, 25, 26, 31, 32, 33, 34, 35, 36, 37, 38, 57};
const char* const kGpuSwizzleNames[] = {"KQ_GPU_SWIZZLE_X",   "KQ_GPU_SWIZZLE_Y", "KQ_GPU_SWIZZLE_Z",
                                        "KQ_GPU_SWIZZLE_W",   "KQ_GPU_SWIZZLE_0", "KQ_GPU_SWIZZLE_1",
                                        "KQ_GPU_SWIZZLE_KEEP"};
// X, Y, Z and W are 0 to 3, the constants zero and one are 4 and 5, and KEEP is 7, with 6 skipped.
// The largest value still fits in three bits. KQ_GPU_SWIZZLE_0 has the value 4, not 0; a value of
// 0 selects X.
const int32_t kGpuSwizzleValues[] = {0, 1, 2, 3, 4, 5, 7};
// Counted: FRACTION is 0 and INTEGER is 1, so zero stands for the fractional form.
const char* const kGpuNumformatNames[] = {"KQ_GPU_NUMFORMAT_FRACTION", "KQ_GPU_NUMFORMAT_INTEGER"};
// UNSIGNED must stay first: the value then works as a plain "is signed" bit.
const char* const kGpuVertexsignNames[] = {"KQ_GPU_VERTEXSIGN_UNSIGNED", "KQ_GPU_VERTEXSIGN_SIGNED"};
// Four names on positions 0 to 3, so a value fits in two bits. NONE is 0, which makes an unset
// field mean no swap.
const char* const kGpuEndianNames[] = {"KQ_GPU_ENDIAN_NONE", "KQ_GPU_ENDIAN_8IN16", "KQ_GPU_ENDIAN_8IN32",
                                       "KQ_GPU_ENDIAN_16IN32"};
// Same order as the Win32 usage table, so the numbers agree name by name: TEXCOORD is 5 and COLOR
// is 10 in both. That agreement rests only on the two lists being kept in the same order; no check
// compares them.
const char* const kVertexUsageXenonNames[] = {
    "KQ_VERTEX_USAGE_POSITION_XENON",     "KQ_VERTEX_USAGE_BLENDWEIGHT_XENON",
    "KQ_VERTEX_USAGE_BLENDINDICES_XENON", "KQ_VERTEX_USAGE_NORMAL_XENON",
    "KQ_VERTEX_USAGE_PSIZE_XENON",        "KQ_VERTEX_USAGE_TEXCOORD_XENON",
    "KQ_VERTEX_USAGE_TANGENT_XENON",      "KQ_VERTEX_USAGE_BINORMAL_XENON",
    "KQ_VERTEX_USAGE_TESSFACTOR_XENON",   "KQ_VERTEX_USAGE_POSITIONT_XENON",
    "KQ_VERTEX_USAGE_COLOR_XENON",        "KQ_VERTEX_USAGE_FOG_XENON",
    "KQ_VERTEX_USAGE_DEPTH_XENON",        "KQ_VERTEX_USAGE_SAMPLE_XENON"};
const char* const kGfxIndexarrayFlagsNames[] = {"KQ_GFX_INDEXARRAY_DYNAMIC", "KQ_GFX_INDEXARRAY_CACHED"};
// One bit per name, so the two can be combined: DYNAMIC | CACHED is 3, a value with no name of its
// own. The enumeration is nevertheless registered with the flags argument false.
const int32_t kGfxIndexarrayFlagsValues[] = {1, 2};
const char* const kGfxVertexarrayFlagsNames[] = {"KQ_GFX_VERTEXARRAY_DYNAMIC", "KQ_GFX_VERTEXARRAY_CACHED"};
// Matches the index array flags bit for bit. A third flag would take 4, not 3, as 3 already means
// both bits together.
const int32_t kGfxVertexarrayFlagsValues[] = {1, 2};
// PIXEL comes before VERTEX, so 0 is the pixel shader; a zeroed field therefore reads as a pixel
// shader, not as "none".
const char* const kGfxShaderTypeNames[] = {"KQ_GFX_PIXEL_SHADER", "KQ_GFX_VERTEX_SHADER"};
// The value is a position, not a sample count: 2X is 1, 4X is 2 and 4X_ROTATED is 3. Code that
// needs the number of samples has to map it.
const char* const kGfxMultisampleTypeNames[] = {"KQ_GFX_MULTISAMPLE_NONE", "KQ_GFX_MULTISAMPLE_2X",
                                                "KQ_GFX_MULTISAMPLE_4X", "KQ_GFX_MULTISAMPLE_4X_ROTATED"};
// PS2_DEPRECATED holds position 3 so that ZORVA stays 4, XENON 5, PS3 6 and OSX 7. MAX comes out
// as 8, the number of names ahead of it, and only while it stays last.
const char* const kGfxPlatformNames[] = {"KQ_GFX_PLATFORM_DEFAULT", "KQ_GFX_PLATFORM_DX",
                                         "KQ_GFX_PLATFORM_WII",     "KQ_GFX_PLATFORM_PS2_DEPRECATED",
                                         "KQ_GFX_PLATFORM_ZORVA",   "KQ_GFX_PLATFORM_XENON",
                                         "KQ_GFX_PLATFORM_PS3",     "KQ_GFX_PLATFORM_OSX",
                                         "KQ_GFX_PLATFORM_MAX"};
// Colour targets 0 to 3 have their own index as value, so the number can index an array of colour
// buffers. The depth-stencil target is 4 and must be tested for before such use; a fifth colour
// target placed in sequence would move it.
const char* const kGfxRenderTargetIndexNames[] = {"KQ_GFX_RENDER_TARGET_0", "KQ_GFX_RENDER_TARGET_1",
                                                  "KQ_GFX_RENDER_TARGET_2", "KQ_GFX_RENDER_TARGET_3",
                                                  "KQ_GFX_RENDER_TARGET_DEPTH_STENCIL"};
// EQUALS_VIEWPORT is 0, so a zeroed state has the scissor follow the viewport.
const char* const kGfxScissorTypeNames[] = {"KQ_GFX_SCISSOR_TYPE_EQUALS_VIEWPORT",
                                            "KQ_GFX_SCISSOR_TYPE_INDEPENDENT"};
// These are exclusive choices numbered 0 to 8, not bits, even though PROGRESSIVE and WIDESCREEN
// sound like modifiers. The combination of EUR60 (5) and PROGRESSIVE (6) has its own entry, 7;
// OR-ing 5 and 6 happens to give 7 as well, but NTSC | PROGRESSIVE gives 6 and so loses the NTSC
// part.
const char* const kGfxVideoFormatNames[] = {
    "KQ_GFX_VIDEO_FORMAT_NTSC",        "KQ_GFX_VIDEO_FORMAT_PAL",
    "KQ_GFX_VIDEO_FORMAT_HD",          "KQ_GFX_VIDEO_FORMAT_VESA",
    "KQ_GFX_VIDEO_FORMAT_MPAL",        "KQ_GFX_VIDEO_FORMAT_EUR60",
    "KQ_GFX_VIDEO_FORMAT_PROGRESSIVE", "KQ_GFX_VIDEO_FORMAT_EUR60_PROGRESSIVE",
    "KQ_GFX_VIDEO_FORMAT_WIDESCREEN"};
// Each wrapping operation stands right after its plain form: INCR is 3 and INCR_WRAP 4, DECR is 5
// and DECR_WRAP 6. KEEP is 0, so a zeroed state leaves the stencil buffer unchanged.
const char* const kGfxStencilOperationNames[] = {
    "KQ_GFX_STENCIL_OPERATION_KEEP",      "KQ_GFX_STENCIL_OPERATION_ZERO",
    "KQ_GFX_STENCIL_OPERATION_REPLACE",   "KQ_GFX_STENCIL_OPERATION_INCR",
    "KQ_GFX_STENCIL_OPERATION_INCR_WRAP", "KQ_GFX_STENCIL_OPERATION_DECR",
    "KQ_GFX_STENCIL_OPERATION_DECR_WRAP", "KQ_GFX_STENCIL_OPERATION_INVERT"};
// The order makes the value a set of three bits: 1 for less, 2 for equal, 4 for greater. LEQUAL is
// 1 | 2 = 3, NOTEQUAL is 1 | 4 = 5, GEQUAL is 4 | 2 = 6, NEVER has no bit and ALWAYS is 7. Moving
// a name would destroy this pattern. The depth test and alpha tables below use the same order.
const char* const kGfxStencilFunctionNames[] = {
    "KQ_GFX_STENCIL_FUNCTION_NEVER",  "KQ_GFX_STENCIL_FUNCTION_LESS",    "KQ_GFX_STENCIL_FUNCTION_EQUAL",
    "KQ_GFX_STENCIL_FUNCTION_LEQUAL", "KQ_GFX_STENCIL_FUNCTION_GREATER", "KQ_GFX_STENCIL_FUNCTION_NOTEQUAL",
    "KQ_GFX_STENCIL_FUNCTION_GEQUAL", "KQ_GFX_STENCIL_FUNCTION_ALWAYS"};
// LINEAR is 0, so this enumeration has no "fog off" value; whether fog applies has to be held
// elsewhere.
const char* const kGfxFogModeNames[] = {"KQ_GFX_FOG_MODE_LINEAR", "KQ_GFX_FOG_MODE_EXP",
                                        "KQ_GFX_FOG_MODE_EXP2"};
// FILL is the zero value, followed by LINES at 1 and POINTS at 2.
const char* const kGfxRenderModeNames[] = {"KQ_GFX_RENDER_MODE_FILL", "KQ_GFX_RENDER_MODE_LINES",
                                           "KQ_GFX_RENDER_MODE_POINTS"};
// Same order, and so the same numbers, as the stencil functions, but the sixth name is spelled
// NOT_EQUAL where the stencil and alpha tables have NOTEQUAL. A lookup by name has to use this
// spelling.
const char* const kGfxDepthTestFunctionNames[] = {
    "KQ_GFX_DEPTH_TEST_FUNCTION_NEVER",   "KQ_GFX_DEPTH_TEST_FUNCTION_LESS",
    "KQ_GFX_DEPTH_TEST_FUNCTION_EQUAL",   "KQ_GFX_DEPTH_TEST_FUNCTION_LEQUAL",
    "KQ_GFX_DEPTH_TEST_FUNCTION_GREATER", "KQ_GFX_DEPTH_TEST_FUNCTION_NOT_EQUAL",
    "KQ_GFX_DEPTH_TEST_FUNCTION_GEQUAL",  "KQ_GFX_DEPTH_TEST_FUNCTION_ALWAYS"};
// Names the face to cull, with BACK as 0. There is no value for culling neither face, so zero must
// not be read as "culling disabled".
const char* const kGfxCullFaceModeNames[] = {"KQ_GFX_CULL_FACE_MODE_BACK", "KQ_GFX_CULL_FACE_MODE_FRONT"};
// FACET is 0 and SMOOTH is 1; a zeroed state therefore gives faceted shading.
const char* const kGfxShadingModeNames[] = {"KQ_GFX_SHADING_MODE_FACET", "KQ_GFX_SHADING_MODE_SMOOTH"};
// Third table in the less, equal, greater bit order: 4 is GREATER here just as in the stencil and
// depth tables.
const char* const kGfxAlphaFunctionNames[] = {
    "KQ_GFX_ALPHA_FUNCTION_NEVER",  "KQ_GFX_ALPHA_FUNCTION_LESS",    "KQ_GFX_ALPHA_FUNCTION_EQUAL",
    "KQ_GFX_ALPHA_FUNCTION_LEQUAL", "KQ_GFX_ALPHA_FUNCTION_GREATER", "KQ_GFX_ALPHA_FUNCTION_NOTEQUAL",
    "KQ_GFX_ALPHA_FUNCTION_GEQUAL", "KQ_GFX_ALPHA_FUNCTION_ALWAYS"};
// TEXTURE_LAST is a second name for the last texture stack, not a stack of its own. If a
// TEXTURE_16 were added, TEXTURE_LAST would have to take its value and TEXGEN, VIEW and MAX would
// each move up by one.
const char* const kGfxMatrixStackNames[] = {
    "KQ_GFX_MATRIX_STACK_PROJECTION",   "KQ_GFX_MATRIX_STACK_MODELVIEW",  "KQ_GFX_MATRIX_STACK_TEXTURE_0",
    "KQ_GFX_MATRIX_STACK_TEXTURE_1",    "KQ_GFX_MATRIX_STACK_TEXTURE_2",  "KQ_GFX_MATRIX_STACK_TEXTURE_3",
    "KQ_GFX_MATRIX_STACK_TEXTURE_4",    "KQ_GFX_MATRIX_STACK_TEXTURE_5",  "KQ_GFX_MATRIX_STACK_TEXTURE_6",
    "KQ_GFX_MATRIX_STACK_TEXTURE_7",    "KQ_GFX_MATRIX_STACK_TEXTURE_8",  "KQ_GFX_MATRIX_STACK_TEXTURE_9",
    "KQ_GFX_MATRIX_STACK_TEXTURE_10",   "KQ_GFX_MATRIX_STACK_TEXTURE_11", "KQ_GFX_MATRIX_STACK_TEXTURE_12",
    "KQ_GFX_MATRIX_STACK_TEXTURE_13",   "KQ_GFX_MATRIX_STACK_TEXTURE_14", "KQ_GFX_MATRIX_STACK_TEXTURE_15",
    "KQ_GFX_MATRIX_STACK_TEXTURE_LAST", "KQ_GFX_MATRIX_STACK_TEXGEN",     "KQ_GFX_MATRIX_STACK_VIEW",
    "KQ_GFX_MATRIX_STACK_MAX"};
// The repeated 17 is TEXTURE_15 and its synonym TEXTURE_LAST; without it the table would be plain
// positions. Texture stack n is 2 + n, so stage 5 is 7. MAX is 20, the number of distinct stacks
// (0 to 19), although the table holds 22 names.
const int32_t kGfxMatrixStackValues[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                         11, 12, 13, 14, 15, 16, 17, 17, 18, 19, 20};
const char* const kGfxRenderBufferBitsNames[] = {
    "KQ_GFX_RENDER_BUFFER_BITS_INVALID", "KQ_GFX_RENDER_BUFFER_BITS_COLOR", "KQ_GFX_RENDER_BUFFER_BITS_DEPTH",
    "KQ_GFX_RENDER_BUFFER_BITS_STENCIL"};
// Bits, not positions: COLOR | DEPTH | STENCIL is 1 + 2 + 4 = 7. INVALID is 0, the empty set, so
// it can't be tested with a bitwise AND; compare with zero instead.
const int32_t kGfxRenderBufferBitsValues[] = {0, 1, 2, 4};
// ADD is 0, the usual blend, so a zeroed state adds source and destination. ABS comes last at 5.
const char* const kGfxBlendingEquationNames[] = {"KQ_GFX_BLENDING_EQUATION_ADD",
                                                 "KQ_GFX_BLENDING_EQUATION_SUBTRACT",
                                                 "KQ_GFX_BLENDING_EQUATION_REVERSE_SUBTRACT",
                                                 "KQ_GFX_BLENDING_EQUATION_MIN",
                                                 "KQ_GFX_BLENDING_EQUATION_MAX",
                                                 "KQ_GFX_BLENDING_EQUATION_ABS"};
// From 2 to 9 the factors come in pairs, with the inverse one above its plain form: SOURCE_ALPHA
// is 4 and ONE_MINUS_SOURCE_ALPHA is 5. In that range, flipping the lowest bit gives the
// complement. ZERO and ONE at 0 and 1 fit the same rule; SOURCE_ALPHA_SATURATE at 10 has no
// partner.
const char* const kGfxBlendingFunctionNames[] = {"KQ_GFX_BLENDING_FUNCTION_ZERO",
                                                 "KQ_GFX_BLENDING_FUNCTION_ONE",
                                                 "KQ_GFX_BLENDING_FUNCTION_SOURCE_COLOR",
                                                 "KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_COLOR",
                                                 "KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA",
                                                 "KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA",
                                                 "KQ_GFX_BLENDING_FUNCTION_DESTINATION_COLOR",
                                                 "KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_DESTINATION_COLOR",
                                                 "KQ_GFX_BLENDING_FUNCTION_DESTINATION_ALPHA",
                                                 "KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_DESTINATION_ALPHA",
                                                 "KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA_SATURATE"};
// VERTEX at 0 takes the coordinates from the mesh; the other four sources are generated. "Nonzero"
// therefore means generated coordinates, as long as VERTEX stays first.
const char* const kGfxTextureCoordSourceNames[] = {
    "KQ_GFX_TEXTURE_COORD_SOURCE_VERTEX", "KQ_GFX_TEXTURE_COORD_SOURCE_CAMERA_SPACE_POSITION",
    "KQ_GFX_TEXTURE_COORD_SOURCE_SPHERE_MAP", "KQ_GFX_TEXTURE_COORD_SOURCE_CAMERA_SPACE_NORMAL",
    "KQ_GFX_TEXTURE_COORD_SOURCE_CAMERA_SPACE_REFLECTION_VEC"};
// DISABLE is 0, and the other two have the digit in their name as value: COMBINE1 is 1 and
// COMBINE2 is 2.
const char* const kGfxTextureStageTypeNames[] = {"KQ_GFX_TEXTURE_STAGE_TYPE_DISABLE",
                                                 "KQ_GFX_TEXTURE_STAGE_TYPE_COMBINE1",
                                                 "KQ_GFX_TEXTURE_STAGE_TYPE_COMBINE2"};
// PREV_STAGE_OUTPUT is 0, so an unset argument refers to the result of the stage before.
const char* const kGfxTextureArgumentNames[] = {
    "KQ_GFX_TEXTURE_ARGUMENT_PREV_STAGE_OUTPUT", "KQ_GFX_TEXTURE_ARGUMENT_DIFFUSE",
    "KQ_GFX_TEXTURE_ARGUMENT_SPECULAR", "KQ_GFX_TEXTURE_ARGUMENT_TEXTURE",
    "KQ_GFX_TEXTURE_ARGUMENT_CONSTANT_COLOR"};
// REPLACE is 0, MODULATE 1 and ADD 2. These aren't the numbers of KQ_TEXTURE_ENV_PARAM, where
// MODULATE is 8448, so a mapping is needed between the two.
const char* const kGfxTextureFunctionNames[] = {
    "KQ_GFX_TEXTURE_FUNCTION_REPLACE", "KQ_GFX_TEXTURE_FUNCTION_MODULATE", "KQ_GFX_TEXTURE_FUNCTION_ADD"};
// Not a bit set: COLOR is 0, ALPHA is 1 and COLOR_AND_ALPHA is 2. OR-ing the first two gives 1,
// which is ALPHA alone, so the combined case must be asked for by name.
const char* const kGfxTextureFunctionTypeNames[] = {"KQ_GFX_TEXTURE_FUNCTION_TYPE_COLOR",
                                                    "KQ_GFX_TEXTURE_FUNCTION_TYPE_ALPHA",
                                                    "KQ_GFX_TEXTURE_FUNCTION_TYPE_COLOR_AND_ALPHA"};
// Holds a single name, with the value 0; it goes through the same counted path as the longer
// tables, with a count of 1.
const char* const kGfxStateModifierNames[] = {"KQ_GFX_STATE_MODIFIER_NONE"};
const char* const kGfxPixelPipelineModeNames[] = {
    "KQ_GFX_PIXEL_PIPELINE_MODE_DEFAULT", "KQ_GFX_PIXEL_PIPELINE_MODE_DX_FIXED_FUNCTION",
    "KQ_GFX_PIXEL_PIPELINE_MODE_DX_PIXEL_SHADER", "KQ_GFX_PIXEL_PIPELINE_MODE_SHADER"};
// DX_PIXEL_SHADER and SHADER are two names for 2, so code that switches on the number treats them
// as one mode, and a switch with a case for both won't compile.
const int32_t kGfxPixelPipelineModeValues[] = {0, 1, 2, 2};
// SHADER is 1 here but 2 in the pixel pipeline enumeration; the two modes must not be compared or
// copied as numbers.
const char* const kGfxVertexPipelineModeNames[] = {"KQ_GFX_VERTEX_PIPELINE_MODE_DEFAULT",
                                                   "KQ_GFX_VERTEX_PIPELINE_MODE_SHADER"};
const char* const kGfxTextureModeNames[] = {"KQ_GFX_TEXTURE_MODE_NONE"};
const char* const kGfxTextureSourceNames[] = {"KQ_GFX_TEXTURE_SOURCE_IMAGE", "KQ_GFX_TEXTURE_SOURCE_BUFFER"};
// IMAGE is 0 and BUFFER is 3; 1 and 2 have no name. The gap rules out a counted table, which would
// make BUFFER 1.
const int32_t kGfxTextureSourceValues[] = {0, 3};
// CLAMP and REPEAT are 0 and 1, and their region forms follow in the same order at 2 and 3, so a
// region mode is its plain mode plus 2. BORDER at 4 stands outside that pairing.
const char* const kGfxTextureWrapNames[] = {
    "KQ_GFX_TEXTURE_WRAP_CLAMP", "KQ_GFX_TEXTURE_WRAP_REPEAT", "KQ_GFX_TEXTURE_WRAP_REGION_CLAMP",
    "KQ_GFX_TEXTURE_WRAP_REGION_REPEAT", "KQ_GFX_TEXTURE_WRAP_BORDER"};
// In the mipmapped names the first word is the filter inside a level and the last word the one
// between levels. Values 2 to 5 are thus 2 + 2 * (linear inside) + (linear between):
// LINEAR_MIPMAP_NEAREST is 2 + 2 + 0 = 4. OpenGL puts its LINEAR_MIPMAP_NEAREST before
// NEAREST_MIPMAP_LINEAR, so the numbers can't be turned into its tokens by adding an offset.
const char* const kGfxTextureFilterNames[] = {"KQ_GFX_TEXTURE_FILTER_NEAREST",
                                              "KQ_GFX_TEXTURE_FILTER_LINEAR",
                                              "KQ_GFX_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST",
                                              "KQ_GFX_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR",
                                              "KQ_GFX_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST",
                                              "KQ_GFX_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR",
                                              "KQ_GFX_TEXTURE_FILTER_ANISOTROPIC"};
// Three groups in one table: the main formats up to XA_88_16, then HAS_CLUT_MASK, then a second
// spelling of some of them, from INTENSITY_8 on. The later names introduce no new values; for
// example R5G6B5_16 repeats RGB_565_16 at 10 and CLUT_INDEX8 repeats X_8 at 65536.
const char* const kGfxTextureFormatNames[] = {"KQ_GFX_TEXTURE_FORMAT_INVALID",
                                              "KQ_GFX_TEXTURE_FORMAT_L_8",
                                              "KQ_GFX_TEXTURE_FORMAT_A_8",
                                              "KQ_GFX_TEXTURE_FORMAT_LA_44_8",
                                              "KQ_GFX_TEXTURE_FORMAT_LA_88_16",
                                              "KQ_GFX_TEXTURE_FORMAT_RGB_332_8",
                                              "KQ_GFX_TEXTURE_FORMAT_RGB_888_24",
                                              "KQ_GFX_TEXTURE_FORMAT_RGBA_2222_8",
                                              "KQ_GFX_TEXTURE_FORMAT_RGBA_8888_32",
                                              "KQ_GFX_TEXTURE_FORMAT_RGBA_5551_16",
                                              "KQ_GFX_TEXTURE_FORMAT_RGBA_4444_16",
                                              "KQ_GFX_TEXTURE_FORMAT_RGB_565_16",
                                              "KQ_GFX_TEXTURE_FORMAT_RGBA_3328_16",
                                              "KQ_GFX_TEXTURE_FORMAT_RGBA_5553_16",
                                              "KQ_GFX_TEXTURE_FORMAT_RGB_DXT1",
                                              "KQ_GFX_TEXTURE_FORMAT_RGBA_DXT1",
                                              "KQ_GFX_TEXTURE_FORMAT_RGBA_DXT3",
                                              "KQ_GFX_TEXTURE_FORMAT_RGBA_DXT5",
                                              "KQ_GFX_TEXTURE_FORMAT_Z_8",
                                              "KQ_GFX_TEXTURE_FORMAT_Z_16",
                                              "KQ_GFX_TEXTURE_FORMAT_Z_24",
                                              "KQ_GFX_TEXTURE_FORMAT_Z_32",
                                              "KQ_GFX_TEXTURE_FORMAT_TILED_RGBA_5553_16_WII",
                                              "KQ_GFX_TEXTURE_FORMAT_TILED_RGB_565_16_WII",
                                              "KQ_GFX_TEXTURE_FORMAT_TILED_L_8_WII",
                                              "KQ_GFX_TEXTURE_FORMAT_TILED_LA_88_16_WII",
                                              "KQ_GFX_TEXTURE_FORMAT_TILED_LA_44_8_WII",
                                              "KQ_GFX_TEXTURE_FORMAT_TILED_Z_8_WII",
                                              "KQ_GFX_TEXTURE_FORMAT_TILED_Z_16_WII",
                                              "KQ_GFX_TEXTURE_FORMAT_TILED_Z_32_WII",
                                              "KQ_GFX_TEXTURE_FORMAT_V8U8_DX",
                                              "KQ_GFX_TEXTURE_FORMAT_V16U16_DX",
                                              "KQ_GFX_TEXTURE_FORMAT_L6V5U5_DX",
                                              "KQ_GFX_TEXTURE_FORMAT_Q8W8V8U8_DX",
                                              "KQ_GFX_TEXTURE_FORMAT_X8L8V8U8_DX",
                                              "KQ_GFX_TEXTURE_FORMAT_TILED_DXT1_WII",
                                              "KQ_GFX_TEXTURE_FORMAT_TILED_RGBA_8888_32_WII",
                                              "KQ_GFX_TEXTURE_FORMAT_R16F",
                                              "KQ_GFX_TEXTURE_FORMAT_G16R16F",
                                              "KQ_GFX_TEXTURE_FORMAT_R32F",
                                              "KQ_GFX_TEXTURE_FORMAT_G32R32F",
                                              "KQ_GFX_TEXTURE_FORMAT_RGBA_64F",
                                              "KQ_GFX_TEXTURE_FORMAT_RGBA_128F",
                                              "KQ_GFX_TEXTURE_FORMAT_DXN",
                                              "KQ_GFX_TEXTURE_FORMAT_R8G8B8X8_32_DX",
                                              "KQ_GFX_TEXTURE_FORMAT_X8R8G8B8_32_XENON",
                                              "KQ_GFX_TEXTURE_FORMAT_UNINTERPRETED",
                                              "KQ_GFX_TEXTURE_FORMAT_DDS",
                                              "KQ_GFX_TEXTURE_FORMAT_X_8",
                                              "KQ_GFX_TEXTURE_FORMAT_X_4",
                                              "KQ_GFX_TEXTURE_FORMAT_XA_88_16",
                                              "KQ_GFX_TEXTURE_FORMAT_HAS_CLUT_MASK",
                                              "KQ_GFX_TEXTURE_FORMAT_INTENSITY_8",
                                              "KQ_GFX_TEXTURE_FORMAT_ALPHA_8",
                                              "KQ_GFX_TEXTURE_FORMAT_INTENSITY_ALPHA_8",
                                              "KQ_GFX_TEXTURE_FORMAT_INTENSITY_ALPHA_16",
                                              "KQ_GFX_TEXTURE_FORMAT_RGB_8",
                                              "KQ_GFX_TEXTURE_FORMAT_RGB_24",
                                              "KQ_GFX_TEXTURE_FORMAT_RGBA_8",
                                              "KQ_GFX_TEXTURE_FORMAT_RGBA_32",
                                              "KQ_GFX_TEXTURE_FORMAT_R5G5B5A1_16",
                                              "KQ_GFX_TEXTURE_FORMAT_R4G4B4A4_16",
                                              "KQ_GFX_TEXTURE_FORMAT_R5G6B5_16",
                                              "KQ_GFX_TEXTURE_FORMAT_R3G3B2A8_16",
                                              "KQ_GFX_TEXTURE_FORMAT_R5G5B5A3_16",
                                              "KQ_GFX_TEXTURE_FORMAT_CLUT_INDEX8",
                                              "KQ_GFX_TEXTURE_FORMAT_CLUT_INDEX4",
                                              "KQ_GFX_TEXTURE_FORMAT_CLUT_INDEX_ALPHA_16"};
// Values run from -1 to 41, then skip to 44, 47 and 48. The palette formats start at 65536, which
// HAS_CLUT_MASK (-65536, or 0xFFFF0000) picks out: 65537 & mask is 65536, nonzero, while DDS at
// 32769 gives 0. INVALID is -1 with all bits set, so it passes the mask test too and has to be
// ruled out first. The last sixteen numbers repeat 0 to 12 and the three palette values for the
// second set of names.
const int32_t kGfxTextureFormatValues[] = {
    -1,     0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,    12,    13,    14,    15,
    16,     17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,    29,    30,    31,    32,
    33,     34, 35, 36, 37, 38, 39, 40, 41, 44, 47, 48, 32768, 32769, 65536, 65537, 65538,
    -65536, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,    12,    65536, 65537, 65538};
// The names come in two ranges: whole layouts per platform from 100 up, and plain channel orders
// from RGBA at 0 to BGRA at 3. The numbered INVALID entries stand among the platform layouts and
// aren't equal to the real INVALID.
const char* const kGfxImageOrderNames[] = {
    "KQ_GFX_IMAGE_ORDER_INVALID",   "KQ_GFX_IMAGE_ORDER_DEFAULT",   "KQ_GFX_IMAGE_ORDER_INVALID_0",
    "KQ_GFX_IMAGE_ORDER_DX",        "KQ_GFX_IMAGE_ORDER_INVALID_2", "KQ_GFX_IMAGE_ORDER_WII",
    "KQ_GFX_IMAGE_ORDER_INVALID_1", "KQ_GFX_IMAGE_ORDER_XENON",     "KQ_GFX_IMAGE_ORDER_PS3",
    "KQ_GFX_IMAGE_ORDER_RGBA",      "KQ_GFX_IMAGE_ORDER_ABGR",      "KQ_GFX_IMAGE_ORDER_ARGB",
    "KQ_GFX_IMAGE_ORDER_BGRA"};
// DEFAULT and INVALID_0 share 100, so a check that rejects INVALID_0 by number rejects DEFAULT as
// well. Only the first entry is -1; INVALID_2 is 102 and INVALID_1 is 104, so "less than zero"
// doesn't catch them. Zero is a real order, RGBA.
const int32_t kGfxImageOrderValues[] = {-1, 100, 100, 101, 102, 103, 104, 105, 106, 0, 1, 2, 3};
// AMBIENT is 1, DIFFUSE 2 and AMBIENT_AND_DIFFUSE 3, which looks like a bit set, but EMISSIVE is 5
// and doesn't mean AMBIENT | SPECULAR (1 | 4). Treat the values as exclusive choices.
const char* const kGfxMaterialComponentNames[] = {
    "KQ_GFX_MATERIAL_COMPONENT_NONE",     "KQ_GFX_MATERIAL_COMPONENT_AMBIENT",
    "KQ_GFX_MATERIAL_COMPONENT_DIFFUSE",  "KQ_GFX_MATERIAL_COMPONENT_AMBIENT_AND_DIFFUSE",
    "KQ_GFX_MATERIAL_COMPONENT_SPECULAR", "KQ_GFX_MATERIAL_COMPONENT_EMISSIVE"};
// The position equals the power of the distance that the factor goes with: constant 0, linear 1,
// quadratic 2. The order should be kept for that reason.
const char* const kGfxLightAttenuationNames[] = {"KQ_GFX_LIGHT_ATTENUATION_CONSTANT",
                                                 "KQ_GFX_LIGHT_ATTENUATION_LINEAR",
                                                 "KQ_GFX_LIGHT_ATTENUATION_QUADRATIC"};
// DIRECTIONAL is 0, so a zeroed light type means directional rather than "no light".
const char* const kGfxLightTypeNames[] = {"KQ_GFX_LIGHT_TYPE_DIRECTIONAL", "KQ_GFX_LIGHT_TYPE_POINT",
                                          "KQ_GFX_LIGHT_TYPE_SPOT"};
// Close to OpenGL's primitive numbers but not equal: OpenGL has a line loop at 2, so its line
// strip is 3 and its triangles 4, where this table gives 2 and 3. Only POINTS and LINES agree, so
// a cast to the API's enum would draw the wrong primitive.
const char* const kGfxDrawNames[] = {"KQ_GFX_DRAW_POINTS",         "KQ_GFX_DRAW_LINES",
                                     "KQ_GFX_DRAW_LINE_STRIP",     "KQ_GFX_DRAW_TRIANGLES",
                                     "KQ_GFX_DRAW_TRIANGLE_STRIP", "KQ_GFX_DRAW_TRIANGLE_FAN",
                                     "KQ_GFX_DRAW_QUADS"};
// NONE is 0, so an error value can be tested as a plain condition.
const char* const kGfxContextErrorNames[] = {"KQ_GFX_CONTEXT_ERROR_NONE",
                                             "KQ_GFX_CONTEXT_ERROR_INVALID_DEVICE_STATE"};
// The first 23 names are capabilities at 0 to 22, and COUNT, being last, equals their number, 23.
// That makes it usable as an array size. A new capability goes before COUNT; putting it in the
// middle of the list changes the number of each capability behind it.
const char* const kGfxCapabilityNames[] = {
    "KQ_GFX_CAPABILITY_MAX_SIZE_X",
    "KQ_GFX_CAPABILITY_MAX_SIZE_Y",
    "KQ_GFX_CAPABILITY_MAX_COLOR_BITS",
    "KQ_GFX_CAPABILITY_MAX_ALPHA_BITS",
    "KQ_GFX_CAPABILITY_MAX_DEPTH_BITS",
    "KQ_GFX_CAPABILITY_MAX_STENCIL_BITS",
    "KQ_GFX_CAPABILITY_MAX_TEXTURE_SIZE",
    "KQ_GFX_CAPABILITY_MAX_TEXTURE_STAGES",
    "KQ_GFX_CAPABILITY_MAX_LIGHTS",
    "KQ_GFX_CAPABILITY_MAX_VERTEX_BLEND_MATRICES",
    "KQ_GFX_CAPABILITY_HARDWARE_VERTEX_SHADER_SUPPORT",
    "KQ_GFX_CAPABILITY_HARDWARE_PIXEL_SHADER_SUPPORT",
    "KQ_GFX_CAPABILITY_HARDWARE_S3TC_DXT1_SUPPORT",
    "KQ_GFX_CAPABILITY_HARDWARE_S3TC_DXT3_SUPPORT",
    "KQ_GFX_CAPABILITY_HARDWARE_S3TC_DXT5_SUPPORT",
    "KQ_GFX_CAPABILITY_HARDWARE_S3TC_DXN_SUPPORT",
    "KQ_GFX_CAPABILITY_CUBE_MAP_SUPPORT",
    "KQ_GFX_CAPABILITY_HARDWARE_VERTEX_SHADER_SUPPORT_MAX_MAJOR_VERSION",
    "KQ_GFX_CAPABILITY_HARDWARE_VERTEX_SHADER_SUPPORT_MAX_MINOR_VERSION",
    "KQ_GFX_CAPABILITY_HARDWARE_PIXEL_SHADER_SUPPORT_MAX_MAJOR_VERSION",
    "KQ_GFX_CAPABILITY_HARDWARE_PIXEL_SHADER_SUPPORT_MAX_MINOR_VERSION",
    "KQ_GFX_CAPABILITY_MAX_SIMULTANEOUS_RENDER_BUFFERS",
    "KQ_GFX_CAPABILITY_MAX_SAMPLERS",
    "KQ_GFX_CAPABILITY_COUNT"};
const char* const kOglTextureConstantsNames[] = {"INVALID_GL_NAME"};
// The largest int32_t, 2^31 - 1, marks an invalid name. Zero isn't this marker, so a zeroed
// variable won't compare equal to INVALID_GL_NAME.
const int32_t kOglTextureConstantsValues[] = {2147483647};
// COLORTEXTURE at 3 is COLOR (1) plus TEXTURE (2), and WHITE at 0 has neither, so the four values
// can be read as two bits. MAX is 4, the number of shaders before it.
const char* const kDefaultShaderNames[] = {"KQ_DEFAULT_SHADER_WHITE", "KQ_DEFAULT_SHADER_COLOR",
                                           "KQ_DEFAULT_SHADER_TEXTURE", "KQ_DEFAULT_SHADER_COLORTEXTURE",
                                           "KQ_DEFAULT_SHADER_MAX"};
// The first six names are three pairs, so the slot number can be added to the base: ALPHASCALE0 is
// 4 and ALPHASCALE1 is 5. The user kinds begin with USER at 6 and run to USERMATRIX at 12, so "6
// or more" covers them all.
const char* const kShaderconstantNames[] = {
    "KQ_SHADERCONSTANT_VECTOR0",   "KQ_SHADERCONSTANT_VECTOR1",     "KQ_SHADERCONSTANT_RGBSCALE0",
    "KQ_SHADERCONSTANT_RGBSCALE1", "KQ_SHADERCONSTANT_ALPHASCALE0", "KQ_SHADERCONSTANT_ALPHASCALE1",
    "KQ_SHADERCONSTANT_USER",      "KQ_SHADERCONSTANT_USERBOOL",    "KQ_SHADERCONSTANT_USERINT",
    "KQ_SHADERCONSTANT_USERFLOAT", "KQ_SHADERCONSTANT_USERVEC4F",   "KQ_SHADERCONSTANT_USERVEC4F_ARRAY",
    "KQ_SHADERCONSTANT_USERMATRIX"};
// Parameter names, combine operations, sources and operands share this one list, so being in the
// enumeration doesn't mean that a value fits a given argument.
const char* const kTextureEnvParamNames[] = {"KQ_TEXTURE_ENV_MODE",
                                             "KQ_TEXTURE_ENV_COLOR",
                                             "KQ_COMBINE_RGB",
                                             "KQ_COMBINE_ALPHA",
                                             "KQ_RGB_SCALE",
                                             "KQ_ALPHA_SCALE",
                                             "KQ_SRC0_RGB",
                                             "KQ_SRC1_RGB",
                                             "KQ_SRC2_RGB",
                                             "KQ_SRC0_ALPHA",
                                             "KQ_SRC1_ALPHA",
                                             "KQ_SRC2_ALPHA",
                                             "KQ_OPERAND0_RGB",
                                             "KQ_OPERAND1_RGB",
                                             "KQ_OPERAND2_RGB",
                                             "KQ_OPERAND0_ALPHA",
                                             "KQ_OPERAND1_ALPHA",
                                             "KQ_OPERAND2_ALPHA",
                                             "KQ_ADD",
                                             "KQ_MODULATE",
                                             "KQ_DECAL",
                                             "KQ_BLEND",
                                             "KQ_REPLACE",
                                             "KQ_COMBINE",
                                             "KQ_INTERPOLATE",
                                             "KQ_SUBTRACT",
                                             "KQ_DOT3_RGB",
                                             "KQ_TEXTURE",
                                             "KQ_CONSTANT",
                                             "KQ_PRIMARY_COLOR",
                                             "KQ_PREVIOUS",
                                             "KQ_SRC_COLOR",
                                             "KQ_ONE_MINUS_SRC_COLOR",
                                             "KQ_SRC_ALPHA",
                                             "KQ_ONE_MINUS_SRC_ALPHA"};
// These are OpenGL's tokens of the same names: GL_MODULATE is 0x2100 = 8448 and GL_SRC_ALPHA is
// 0x302 = 770. The order follows the names, not the numbers; ALPHA_SCALE at 3356 sits between
// 34163 and 34176. The numbered groups are consecutive, so SRC1_RGB is SRC0_RGB + 1 = 34177.
const int32_t kTextureEnvParamValues[] = {8704,  8705,  34161, 34162, 34163, 3356,  34176, 34177, 34178,
                                          34184, 34185, 34186, 34192, 34193, 34194, 34200, 34201, 34202,
                                          260,   8448,  8449,  3042,  7681,  34160, 34165, 34023, 34478,
                                          5890,  34166, 34167, 34168, 768,   769,   770,   771};
// The value is a position and not a number to parse: 1_1 is 0 and 2_0 is 1.
const char* const kGlesVersionNames[] = {"KQ_GLES_VERSION_1_1", "KQ_GLES_VERSION_2_0"};
// After kNotSupported at 0 come four groups of four: kStandard from 1, kUserStandard from 5,
// kOptimal from 9 and kUserOptimal from 13. A user entry is its built-in counterpart plus 4:
// kOptimal2 is 10 and kUserOptimal2 is 14. Within a group the higher suffix has the larger number.
const char* const kBlenderPriorityNames[] = {
    "kNotSupported",  "kStandard",      "kStandard2",     "kStandard3",    "kStandard4",   "kUserStandard",
    "kUserStandard2", "kUserStandard3", "kUserStandard4", "kOptimal",      "kOptimal2",    "kOptimal3",
    "kOptimal4",      "kUserOptimal",   "kUserOptimal2",  "kUserOptimal3", "kUserOptimal4"};
// Masks and shifts alternate, and the fields are listed as attribute, type, index, although by
// shift the index lies between the other two.
const char* const kPs3ConstantsNames[] = {
    "VERTEX_ELEMENT_HASH_ATTR_MASK",  "VERTEX_ELEMENT_HASH_ATTR_SHIFT", "VERTEX_ELEMENT_HASH_TYPE_MASK",
    "VERTEX_ELEMENT_HASH_TYPE_SHIFT", "VERTEX_ELEMENT_HASH_INDEX_MASK", "VERTEX_ELEMENT_HASH_INDEX_SHIFT"};
// The three masks are all 255 and not moved into place, so a field is read by shifting first:
// (hash >> 16) & 255 for the type. With attribute 3, index 1 and type 2 the three shifts give 3 +
// (1 << 8) + (2 << 16) = 131331. Each field is limited to 0 to 255, or it spills into the next
// one.
const int32_t kPs3ConstantsValues[] = {255, 0, 255, 16, 255, 8};
// NONE is 0 and POSITION starts the real components at 1. The deprecated PS2 stream keeps position
// 11, so the streams after it and RADIAN at 13 keep their numbers. MAX is 17, one past the last
// component; it counts NONE too.
const char* const kVertexComponentTypeNames[] = {
    "KQ_VERTEX_COMPONENT_NONE",         "KQ_VERTEX_COMPONENT_POSITION",
    "KQ_VERTEX_COMPONENT_COLOR",        "KQ_VERTEX_COMPONENT_NORMAL",
    "KQ_VERTEX_COMPONENT_TEXCOORD",     "KQ_VERTEX_COMPONENT_WEIGHT",
    "KQ_VERTEX_COMPONENT_INDEX",        "KQ_VERTEX_COMPONENT_BINORMAL",
    "KQ_VERTEX_COMPONENT_TANGENT",      "KQ_VERTEX_COMPONENT_SIZE",
    "KQ_VERTEX_COMPONENT_CUSTOM",       "KQ_VERTEX_COMPONENT_STREAM_PS2_DEPRECATED",
    "KQ_VERTEX_COMPONENT_STREAM_GC",    "KQ_VERTEX_COMPONENT_RADIAN",
    "KQ_VERTEX_COMPONENT_STREAM_ZORVA", "KQ_VERTEX_COMPONENT_STREAM_XENON",
    "KQ_VERTEX_COMPONENT_STREAM_PS3",   "KQ_VERTEX_COMPONENT_MAX"};
const char* const kVcConstantsNames[] = {"MAX_NUM_SHADER_CONSTANTS"};
// 65535 is the largest value of an unsigned 16-bit number.
const int32_t kVcConstantsValues[] = {65535};
const char* const kCompareChannelsNames[] = {"kChannel1", "kChannel2", "kChannel3"};
// One bit per channel, so channels combine: kChannel1 | kChannel3 is 1 + 4 = 5. A fourth channel
// would be 8.
const int32_t kCompareChannelsValues[] = {1, 2, 4};
// kLittle is 0 and kBig is 1, so a zeroed field reads as little-endian.
const char* const kEndianFormatNames[] = {"kLittle", "kBig"};
const char* const kDdsFlagsNames[] = {"DDSD_CAPS",       "DDSD_HEIGHT",      "DDSD_WIDTH",
                                      "DDSD_PITCH",      "DDSD_PIXELFORMAT", "DDSD_MIPMAPCOUNT",
                                      "DDSD_LINEARSIZE", "DDSD_DEPTH"};
// Each value is a single bit, with gaps that position can't express: 4096 is 1 << 12, 131072 is 1
// << 17, 524288 is 1 << 19 and 8388608 is 1 << 23. A header with caps, height, width and pixel
// format set has 1 + 2 + 4 + 4096 = 4103.
const int32_t kDdsFlagsValues[] = {1, 2, 4, 8, 4096, 131072, 524288, 8388608};
// kImageOrderPreserved is 0 and kImageOrderDefault is 1, so the zero value here is "preserved",
// not "default".
const char* const kImageOrderPreservationNames[] = {"kImageOrderPreserved", "kImageOrderDefault"};

// The values of the counted enumerations: a name's position.
constexpr int32_t kPositions[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                  18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,
                                  36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52};
} // namespace

// Each getter publishes its enumeration once, however many threads ask first (the cache
// registers under the registration lock and checks again there).
#define KQ_GFX_ENUM(Name, NAME, flags)                                                                       \
    static_assert(KQ_ARRAY_COUNT(k##Name##Names) == KQ_ARRAY_COUNT(k##Name##Values), NAME);                  \
    KQ_META_ENUM_GETTER(kqGet##Name##Enum, NAME, k##Name##Names, k##Name##Values, flags)
// For tables without values of their own. The check is <=, not ==, because kPositions is shared
// and longer than most tables; the explicit count tells the cache how many names and positions to
// use, and a table longer than kPositions would run past its end. The function-local static gives
// each getter its own cache. The last argument, false, is fixed, so an enumeration that needs it
// true must use KQ_GFX_ENUM with a value table.
#define KQ_GFX_COUNTED_ENUM(Name, NAME)                                                                      \
    static_assert(KQ_ARRAY_COUNT(k##Name##Names) <= KQ_ARRAY_COUNT(kPositions), NAME);                       \
    Core::kqMetaEnum* kqGet##Name##Enum()                                                                    \
    {                                                                                                        \
        static Core::kqMetaEnumCache cache;                                                                  \
        return cache.get(NAME, k##Name##Names, kPositions, int32_t(KQ_ARRAY_COUNT(k##Name##Names)), false);  \
    }

// The first macro argument has to match the table names, as it is pasted into kIndexTypeNames,
// kIndexTypeValues and kqGetIndexTypeEnum; the string is the name handed on for registration and
// also the message if the size check fails. In the whole list only CompareChannels passes true for
// flags. The sequence of these lines doesn't set the registration order; kOrder does.
KQ_GFX_ENUM(IndexType, "KQ_INDEX_TYPE", false)
KQ_GFX_COUNTED_ENUM(VertexPacktype, "KQ_VERTEX_PACKTYPE")
KQ_GFX_COUNTED_ENUM(VertexUsage, "KQ_VERTEX_USAGE")
KQ_GFX_COUNTED_ENUM(VertexType, "KQ_VERTEX_TYPE")
KQ_GFX_ENUM(DataTypeZorva, "KQ_DATA_TYPE_ZORVA", false)
KQ_GFX_ENUM(DataTypeOsx, "KQ_DATA_TYPE_OSX", false)
KQ_GFX_ENUM(VertexTypePs3, "KQ_VERTEX_TYPE_PS3", false)
KQ_GFX_ENUM(CellGcmVertexType, "KQ_CELL_GCM_VERTEX_TYPE", false)
KQ_GFX_ENUM(VertexUsagePs3, "KQ_VERTEX_USAGE_PS3", false)
KQ_GFX_COUNTED_ENUM(GfxGxAttrtype, "KQ_GFX_GX_ATTRTYPE")
KQ_GFX_ENUM(GfxGxCompcnt, "KQ_GFX_GX_COMPCNT", false)
KQ_GFX_ENUM(GfxGxVa, "KQ_GFX_GX_VA", false)
KQ_GFX_ENUM(GfxGxComptype, "KQ_GFX_GX_COMPTYPE", false)
KQ_GFX_ENUM(GfxGxCmd, "KQ_GFX_GX_CMD", false)
KQ_GFX_COUNTED_ENUM(VertexTypeWin32, "KQ_VERTEX_TYPE_WIN32")
KQ_GFX_COUNTED_ENUM(VertexUsageWin32, "KQ_VERTEX_USAGE_WIN32")
KQ_GFX_ENUM(VertexTypeXenon, "KQ_VERTEX_TYPE_XENON", false)
KQ_GFX_ENUM(GpuVertexType, "KQ_GPU_VERTEX_TYPE", false)
KQ_GFX_ENUM(GpuSwizzle, "KQ_GPU_SWIZZLE", false)
KQ_GFX_COUNTED_ENUM(GpuNumformat, "KQ_GPU_NUMFORMAT")
KQ_GFX_COUNTED_ENUM(GpuVertexsign, "KQ_GPU_VERTEXSIGN")
KQ_GFX_COUNTED_ENUM(GpuEndian, "KQ_GPU_ENDIAN")
KQ_GFX_COUNTED_ENUM(VertexUsageXenon, "KQ_VERTEX_USAGE_XENON")
KQ_GFX_ENUM(GfxIndexarrayFlags, "KQ_GFX_INDEXARRAY_FLAGS", false)
KQ_GFX_ENUM(GfxVertexarrayFlags, "KQ_GFX_VERTEXARRAY_FLAGS", false)
KQ_GFX_COUNTED_ENUM(GfxShaderType, "KQ_GFX_SHADER_TYPE")
KQ_GFX_COUNTED_ENUM(GfxMultisampleType, "KQ_GFX_MULTISAMPLE_TYPE")
KQ_GFX_COUNTED_ENUM(GfxPlatform, "KQ_GFX_PLATFORM")
KQ_GFX_COUNTED_ENUM(GfxRenderTargetIndex, "KQ_GFX_RENDER_TARGET_INDEX")
KQ_GFX_COUNTED_ENUM(GfxScissorType, "KQ_GFX_SCISSOR_TYPE")
KQ_GFX_COUNTED_ENUM(GfxVideoFormat, "KQ_GFX_VIDEO_FORMAT")
KQ_GFX_COUNTED_ENUM(GfxStencilOperation, "KQ_GFX_STENCIL_OPERATION")
KQ_GFX_COUNTED_ENUM(GfxStencilFunction, "KQ_GFX_STENCIL_FUNCTION")
KQ_GFX_COUNTED_ENUM(GfxFogMode, "KQ_GFX_FOG_MODE")
KQ_GFX_COUNTED_ENUM(GfxRenderMode, "KQ_GFX_RENDER_MODE")
KQ_GFX_COUNTED_ENUM(GfxDepthTestFunction, "KQ_GFX_DEPTH_TEST_FUNCTION")
KQ_GFX_COUNTED_ENUM(GfxCullFaceMode, "KQ_GFX_CULL_FACE_MODE")
KQ_GFX_COUNTED_ENUM(GfxShadingMode, "KQ_GFX_SHADING_MODE")
KQ_GFX_COUNTED_ENUM(GfxAlphaFunction, "KQ_GFX_ALPHA_FUNCTION")
KQ_GFX_ENUM(GfxMatrixStack, "KQ_GFX_MATRIX_STACK", false)
KQ_GFX_ENUM(GfxRenderBufferBits, "KQ_GFX_RENDER_BUFFER_BITS", false)
KQ_GFX_COUNTED_ENUM(GfxBlendingEquation, "KQ_GFX_BLENDING_EQUATION")
KQ_GFX_COUNTED_ENUM(GfxBlendingFunction, "KQ_GFX_BLENDING_FUNCTION")
KQ_GFX_COUNTED_ENUM(GfxTextureCoordSource, "KQ_GFX_TEXTURE_COORD_SOURCE")
KQ_GFX_COUNTED_ENUM(GfxTextureStageType, "KQ_GFX_TEXTURE_STAGE_TYPE")
KQ_GFX_COUNTED_ENUM(GfxTextureArgument, "KQ_GFX_TEXTURE_ARGUMENT")
KQ_GFX_COUNTED_ENUM(GfxTextureFunction, "KQ_GFX_TEXTURE_FUNCTION")
KQ_GFX_COUNTED_ENUM(GfxTextureFunctionType, "KQ_GFX_TEXTURE_FUNCTION_TYPE")
KQ_GFX_COUNTED_ENUM(GfxStateModifier, "KQ_GFX_STATE_MODIFIER")
KQ_GFX_ENUM(GfxPixelPipelineMode, "KQ_GFX_PIXEL_PIPELINE_MODE", false)
KQ_GFX_COUNTED_ENUM(GfxVertexPipelineMode, "KQ_GFX_VERTEX_PIPELINE_MODE")
KQ_GFX_COUNTED_ENUM(GfxTextureMode, "KQ_GFX_TEXTURE_MODE")
KQ_GFX_ENUM(GfxTextureSource, "KQ_GFX_TEXTURE_SOURCE", false)
KQ_GFX_COUNTED_ENUM(GfxTextureWrap, "KQ_GFX_TEXTURE_WRAP")
KQ_GFX_COUNTED_ENUM(GfxTextureFilter, "KQ_GFX_TEXTURE_FILTER")
KQ_GFX_ENUM(GfxTextureFormat, "KQ_GFX_TEXTURE_FORMAT", false)
KQ_GFX_ENUM(GfxImageOrder, "KQ_GFX_IMAGE_ORDER", false)
KQ_GFX_COUNTED_ENUM(GfxMaterialComponent, "KQ_GFX_MATERIAL_COMPONENT")
KQ_GFX_COUNTED_ENUM(GfxLightAttenuation, "KQ_GFX_LIGHT_ATTENUATION")
KQ_GFX_COUNTED_ENUM(GfxLightType, "KQ_GFX_LIGHT_TYPE")
KQ_GFX_COUNTED_ENUM(GfxDraw, "KQ_GFX_DRAW")
KQ_GFX_COUNTED_ENUM(GfxContextError, "KQ_GFX_CONTEXT_ERROR")
KQ_GFX_COUNTED_ENUM(GfxCapability, "KQ_GFX_CAPABILITY")
KQ_GFX_ENUM(OglTextureConstants, "KQ_OGL_TEXTURE_CONSTANTS", false)
KQ_GFX_COUNTED_ENUM(DefaultShader, "KQ_DEFAULT_SHADER")
KQ_GFX_COUNTED_ENUM(Shaderconstant, "KQ_SHADERCONSTANT")
KQ_GFX_ENUM(TextureEnvParam, "KQ_TEXTURE_ENV_PARAM", false)
KQ_GFX_COUNTED_ENUM(GlesVersion, "KQ_GLES_VERSION")
KQ_GFX_COUNTED_ENUM(BlenderPriority, "BlenderPriority")
KQ_GFX_ENUM(Ps3Constants, "PS3_CONSTANTS", false)
KQ_GFX_COUNTED_ENUM(VertexComponentType, "KQ_VERTEX_COMPONENT_TYPE")
KQ_GFX_ENUM(VcConstants, "VC_CONSTANTS", false)
KQ_GFX_ENUM(CompareChannels, "CompareChannels", true)
KQ_GFX_COUNTED_ENUM(EndianFormat, "EndianFormat")
KQ_GFX_ENUM(DdsFlags, "ddsFlags", false)
KQ_GFX_COUNTED_ENUM(ImageOrderPreservation, "kqImageOrderPreservation")

#undef KQ_GFX_ENUM
#undef KQ_GFX_COUNTED_ENUM

namespace
{
// Holds the getters' addresses and calls none of them, so nothing is registered merely by loading
// the library. A new enumeration needs three edits: its tables, its macro line and a row here;
// with the row left out, its getter still works but registration in order passes it by.
const Core::kqMetaEnumGetter kOrder[] = {
    &kqGetIndexTypeEnum,
    &kqGetVertexPacktypeEnum,
    &kqGetVertexUsageEnum,
    &kqGetVertexTypeEnum,
    &kqGetDataTypeZorvaEnum,
    &kqGetDataTypeOsxEnum,
    &kqGetVertexTypePs3Enum,
    &kqGetCellGcmVertexTypeEnum,
    &kqGetVertexUsagePs3Enum,
    &kqGetGfxGxAttrtypeEnum,
    &kqGetGfxGxCompcntEnum,
    &kqGetGfxGxVaEnum,
    &kqGetGfxGxComptypeEnum,
    &kqGetGfxGxCmdEnum,
    &kqGetVertexTypeWin32Enum,
    &kqGetVertexUsageWin32Enum,
    &kqGetVertexTypeXenonEnum,
    &kqGetGpuVertexTypeEnum,
    &kqGetGpuSwizzleEnum,
    &kqGetGpuNumformatEnum,
    &kqGetGpuVertexsignEnum,
    &kqGetGpuEndianEnum,
    &kqGetVertexUsageXenonEnum,
    &kqGetGfxIndexarrayFlagsEnum,
    &kqGetGfxVertexarrayFlagsEnum,
    &kqGetGfxShaderTypeEnum,
    &kqGetGfxMultisampleTypeEnum,
    &kqGetGfxPlatformEnum,
    &kqGetGfxRenderTargetIndexEnum,
    &kqGetGfxScissorTypeEnum,
    &kqGetGfxVideoFormatEnum,
    &kqGetGfxStencilOperationEnum,
    &kqGetGfxStencilFunctionEnum,
    &kqGetGfxFogModeEnum,
    &kqGetGfxRenderModeEnum,
    &kqGetGfxDepthTestFunctionEnum,
    &kqGetGfxCullFaceModeEnum,
    &kqGetGfxShadingModeEnum,
    &kqGetGfxAlphaFunctionEnum,
    &kqGetGfxMatrixStackEnum,
    &kqGetGfxRenderBufferBitsEnum,
    &kqGetGfxBlendingEquationEnum,
    &kqGetGfxBlendingFunctionEnum,
    &kqGetGfxTextureCoordSourceEnum,
    &kqGetGfxTextureStageTypeEnum,
    &kqGetGfxTextureArgumentEnum,
    &kqGetGfxTextureFunctionEnum,
    &kqGetGfxTextureFunctionTypeEnum,
    &kqGetGfxStateModifierEnum,
    &kqGetGfxPixelPipelineModeEnum,
    &kqGetGfxVertexPipelineModeEnum,
    &kqGetGfxTextureModeEnum,
    &kqGetGfxTextureSourceEnum,
    &kqGetGfxTextureWrapEnum,
    &kqGetGfxTextureFilterEnum,
    &kqGetGfxTextureFormatEnum,
    &kqGetGfxImageOrderEnum,
    &kqGetGfxMaterialComponentEnum,
    &kqGetGfxLightAttenuationEnum,
    &kqGetGfxLightTypeEnum,
    &kqGetGfxDrawEnum,
    &kqGetGfxContextErrorEnum,
    &kqGetGfxCapabilityEnum,
    &kqGetOglTextureConstantsEnum,
    &kqGetDefaultShaderEnum,
    &kqGetShaderconstantEnum,
    &kqGetTextureEnvParamEnum,
    &kqGetGlesVersionEnum,
    &kqGetBlenderPriorityEnum,
    &kqGetPs3ConstantsEnum,
    &kqGetVertexComponentTypeEnum,
    &kqGetVcConstantsEnum,
    &kqGetCompareChannelsEnum,
    &kqGetEndianFormatEnum,
    &kqGetDdsFlagsEnum,
    &kqGetImageOrderPreservationEnum,
};
// Guards against a row being added or lost without notice. It checks only the count: a row listed
// twice in place of another, or two rows swapped, still gives 76. Change the number together with
// the table.
static_assert(KQ_ARRAY_COUNT(kOrder) == 76, "the graphics library describes 76 enumerations");
} // namespace

// Gives callers the same sequence that kqGfxRegisterEnums uses, so both work from one table and
// can't drift apart. No getter is called here. kOrder has static storage, so its rows exist for
// the whole run and the caller has nothing to free.
const Core::kqMetaEnumGetter* kqGetGfxEnumOrder(int32_t* count)
{
    // kOrder goes in as the array itself, and the caller's count pointer is passed on unchanged.
    return Core::kqCatalogueRows(kOrder, count);
}

// Entry point for registering the whole set in kOrder's sequence rather than in the order in which
// other code happens to ask for single enumerations. The getters cache their result, so one that
// was already requested earlier can be met again here.
Core::kqMetaEnum* kqGfxRegisterEnums()
{
    // No count is passed, only the array, so a row added to kOrder needs no change on this line.
    // The result goes back to the caller as it is, without a check here.
    return Core::kqRegisterEnumsInOrder(kOrder);
}

} // namespace Vyx::Gfx
