/*
 * Turns paired tables of names and values into the scene-graph library's enumerations. A macro
 * makes one getter from each pair, and a single ordered list of these getters feeds both the
 * registration and the function that hands the list out. Name and value belong together by
 * position alone, so an edit to one table needs the same edit in its partner. A new enumeration
 * needs its two tables, a macro line, a row in the list, a declaration in the header and a raised
 * count in the assertion.
 */
#include "engine/sg/catalogue/kqSgEnums.h"

#include "engine/core/base/kqBase.h"
#include "engine/core/catalogue/kqCoreRegistration.h"

namespace Vyx::Sg
{

namespace
{
// Names in stored order; names of one value are both kept. None is a bit-flag enumeration.
const char* const kDefaultTraverseChildTestStateNames[] = {"kFrustumCullTest", "kOcclusionCullTest",
                                                           "kDefaultTraverseChildTestCount"};
// The last entry is a count, not a test: its value 2 is the number of tests before it and has to
// grow with them.
const int32_t kDefaultTraverseChildTestStateValues[] = {0, 1, 2};
const char* const kTraversalReturnNames[] = {"KQ_TRAVERSAL_CONTINUE", "KQ_TRAVERSAL_PRUNE",
                                             "KQ_TRAVERSAL_STOP"};
const int32_t kTraversalReturnValues[] = {0, 1, 2};
const char* const kProcVertexComponentTypeNames[] = {
    "kPosition", "kNormal",    "kTangent",   "kBinormal",
    "kColor",    "kTexCoord0", "kTexCoord1", "kMaxVertexComponents"};
// Here too the last value is the number of real components, 0 to 6.
const int32_t kProcVertexComponentTypeValues[] = {0, 1, 2, 3, 4, 5, 6, 7};
const char* const kIsectTraversalModeNames[] = {"START_BIT",    "VOLUME_VOLUME", "RAYS_VOLUME",
                                                "RAYS_POLYGON", "HIT_NORMAL",    "END_BIT"};
// HIT_NORMAL and END_BIT share 16, so a lookup by value cannot tell them apart. The step from 4 to
// 16 leaves 8 without a name; values must not be renumbered to close it.
const int32_t kIsectTraversalModeValues[] = {0, 1, 2, 4, 16, 16};
const char* const kCmdNames[] = {"CMD_LIGHTSET",      "CMD_BLENDMATRIXSELECT", "CMD_ACTORUPDATE",
                                 "CMD_TRAVERSEONCPU", "CMD_PARTGEO",           "CMD_USERSTART"};
// CMD_USERSTART takes the value right after the last named command, so a new command placed before
// it would shift it.
const int32_t kCmdValues[] = {0, 1, 2, 3, 4, 5};
const char* const kInputCmdNames[] = {"kSetStateCmd", "kApplyNodeCmd"};
const int32_t kInputCmdValues[] = {0, 1};
const char* const kRepeatModeNames[] = {"kRepeatNone", "kRepeatClamp", "kRepeatLoop"};
const int32_t kRepeatModeValues[] = {0, 1, 2};
const char* const kTargetNames[] = {"MODEL_VIEW_MATRIX",
                                    "DEPRECATED_VERTEX_BLEND_MATRIX_0",
                                    "DEPRECATED_VERTEX_BLEND_MATRIX_1",
                                    "DEPRECATED_VERTEX_BLEND_MATRIX_2",
                                    "DEPRECATED_VERTEX_BLEND_MATRIX_3",
                                    "DEPRECATED_VERTEX_BLEND_MATRIX_4",
                                    "DEPRECATED_VERTEX_BLEND_MATRIX_5",
                                    "DEPRECATED_VERTEX_BLEND_MATRIX_6",
                                    "DEPRECATED_VERTEX_BLEND_MATRIX_7",
                                    "TEXTURE_MATRIX_0",
                                    "TEXTURE_MATRIX",
                                    "TEXTURE_MATRIX_1",
                                    "TEXTURE_MATRIX_2",
                                    "TEXTURE_MATRIX_3",
                                    "TEXTURE_MATRIX_4",
                                    "TEXTURE_MATRIX_5",
                                    "TEXTURE_MATRIX_6",
                                    "TEXTURE_MATRIX_7",
                                    "TEXTURE_MATRIX_8",
                                    "TEXTURE_MATRIX_9",
                                    "TEXTURE_MATRIX_10",
                                    "TEXTURE_MATRIX_11",
                                    "TEXTURE_MATRIX_12",
                                    "TEXTURE_MATRIX_13",
                                    "TEXTURE_MATRIX_14",
                                    "TEXTURE_MATRIX_15"};
// TEXTURE_MATRIX_0 and TEXTURE_MATRIX both have the value 9, so from there on the position runs
// one ahead of the value. TEXTURE_MATRIX_1 is at position 11 with the value 10, and
// TEXTURE_MATRIX_15 is at position 25 with 24. The value of a numbered texture matrix is 9 plus
// its number, and a value must not be used as an index into the names.
const int32_t kTargetValues[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                                 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
const char* const kChannelNames[] = {"kChannelTranslation", "kChannelRotation", "kChannelScale",
                                     "kChannelMax"};
// kChannelMax is the number of channels, usable as an array size but not as a channel.
const int32_t kChannelValues[] = {0, 1, 2, 3};
const char* const kRenderTypeNames[] = {"RENDER_TYPE_OPAQUE", "RENDER_TYPE_ALPHATEST",
                                        "RENDER_TYPE_TRANSPARENT", "RENDER_TYPE_END"};
const int32_t kRenderTypeValues[] = {0, 1, 2, 3};
const char* const kTransparencyDrawModeNames[] = {"TRANSPARENCY_DRAW_DEFAULT",
                                                  "TRANSPARENCY_DRAW_NO_DEPTH_WRITE"};
const int32_t kTransparencyDrawModeValues[] = {0, 1};
const char* const kSorterModeNames[] = {"START_BIT",
                                        "PACKAGE_TRANSPARENT",
                                        "PACKAGE_OPAQUE",
                                        "PACKAGE_ALPHATEST",
                                        "SORT_TRANSPARENT_DISTANCE",
                                        "SORT_TRANSPARENT_TEXTURE",
                                        "SORT_OPAQUE_DISTANCE_FTB",
                                        "SORT_OPAQUE_TEXTURE",
                                        "SORT_ALPHATEST_DISTANCE_FTB",
                                        "SORT_ALPHATEST_TEXTURE",
                                        "SORT_OPAQUE",
                                        "SORT_TRANSPARENT",
                                        "SORT_ALPHATEST",
                                        "REQUIRE_OPAQUE_RENDER_PACKAGE",
                                        "REQUIRE_ALPHATEST_RENDER_PACKAGE",
                                        "REQUIRE_TRANSPARENT_RENDER_PACKAGE",
                                        "REQUIRE_OPAQUE_DISTANCE",
                                        "REQUIRE_ALPHATEST_DISTANCE",
                                        "REQUIRE_TRANSPARENT_DISTANCE",
                                        "REQUIRE_DISTANCE",
                                        "END_BIT"};
// Several later entries are sums of earlier ones: SORT_OPAQUE is 32 + 64 = 96, SORT_ALPHATEST is
// 256 + 512 = 768, and REQUIRE_OPAQUE_RENDER_PACKAGE adds PACKAGE_OPAQUE to SORT_OPAQUE, 2 + 96 =
// 98. REQUIRE_DISTANCE joins the three distance values, 32 + 256 + 8 = 296. Changing a single bit
// therefore means changing the sums that hold it. Some values occur twice, such as 512 for
// SORT_ALPHATEST_TEXTURE and END_BIT, so a value does not always lead back to one name.
const int32_t kSorterModeValues[] = {0,  1,   2,  4,   8,  16, 32,  64, 256, 512, 96,
                                     24, 768, 98, 772, 24, 32, 256, 8,  296, 512};
const char* const kModeNames[] = {"ABOUT_UP", "ABOUT_AXIS", "ABOUT_POINT_WORLD_UP", "ABOUT_POINT_EYE_UP"};
const int32_t kModeValues[] = {0, 1, 2, 3};
const char* const kCameraProjectionTypeNames[] = {"CameraPerspective", "CameraOrthographic"};
const int32_t kCameraProjectionTypeValues[] = {0, 1};
const char* const kCameraTypeNames[] = {"CameraPoint", "CameraTarget"};
const int32_t kCameraTypeValues[] = {0, 1};
const char* const kNodeFlagsNames[] = {"HAS_LIGHT",   "IS_INVISIBLE", "IS_PROTECTED",
                                       "IS_DRAWABLE", "IS_ANIMATED",  "USER_FLAGS_START"};
// The values are single bits with gaps: 2, 4, 8 and 16 have no name here. USER_FLAGS_START is bit
// 16, which leaves the bits between 256 and it unnamed as well.
const int32_t kNodeFlagsValues[] = {1, 32, 64, 128, 256, 65536};
const char* const kVertexComponentTypeNames[] = {"VERTEX_COMPONENT_POSITION", "VERTEX_COMPONENT_COLOR",
                                                 "VERTEX_COMPONENT_NORMAL",   "VERTEX_COMPONENT_TEXCOORD",
                                                 "VERTEX_COMPONENT_BINORMAL", "VERTEX_COMPONENT_TANGENT"};
// The order differs from ProcVertexComponentType above: colour is 1 and normal is 2 here, while
// normal is 1 and colour is 4 there. A number from one enumeration must not be passed as the
// other.
const int32_t kVertexComponentTypeValues[] = {0, 1, 2, 3, 4, 5};
const char* const kSamplerTypeNames[] = {"SAMPLER_TYPE_1D", "SAMPLER_TYPE_2D", "SAMPLER_TYPE_3D",
                                         "SAMPLER_TYPE_CUBE"};
const int32_t kSamplerTypeValues[] = {0, 1, 2, 3};
const char* const kParameterTypeNames[] = {
    "PARAMETER_TYPE_MATRIX",        "PARAMETER_TYPE_VECTOR",       "PARAMETER_TYPE_INTEGER",
    "PARAMETER_TYPE_BOOL",          "PARAMETER_TYPE_BOOL_ARRAY",   "PARAMETER_TYPE_VECTORI",
    "PARAMETER_TYPE_MATRIX_ARRAY",  "PARAMETER_TYPE_VECTOR_ARRAY", "PARAMETER_TYPE_INTEGER_ARRAY",
    "PARAMETER_TYPE_VECTORI_ARRAY", "PARAMETER_TYPE_FLOAT",        "PARAMETER_TYPE_FLOAT_ARRAY",
    "PARAMETER_TYPE_UNKNOWN"};
// The unknown type is 65536, not the 12 that would come next, so these values cannot index a
// 13-entry table without a check.
const int32_t kParameterTypeValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 65536};
} // namespace

// Name is pasted into the table and getter names, while NAME is the text the enumeration is
// registered under; the two may differ, as with TraversalReturn and KQ_TRAVERSAL_RETURN. The
// assertion stops the build when a name or a value is left out, but it cannot see two entries that
// are swapped.
#define KQ_SG_ENUM(Name, NAME)                                                                               \
    static_assert(KQ_ARRAY_COUNT(k##Name##Names) == KQ_ARRAY_COUNT(k##Name##Values), NAME);                  \
    KQ_META_ENUM_GETTER(kqGet##Name##Enum, NAME, k##Name##Names, k##Name##Values, false)

// These lines stand outside the unnamed namespace because the getters are declared in the header
// and called from elsewhere. Their order has no effect on registration; the list below decides
// that.
KQ_SG_ENUM(DefaultTraverseChildTestState, "DefaultTraverseChildTestState")
KQ_SG_ENUM(TraversalReturn, "KQ_TRAVERSAL_RETURN")
KQ_SG_ENUM(ProcVertexComponentType, "ProcVertexComponentType")
KQ_SG_ENUM(IsectTraversalMode, "ISECT_TRAVERSAL_MODE")
KQ_SG_ENUM(Cmd, "CMD")
KQ_SG_ENUM(InputCmd, "InputCmd")
KQ_SG_ENUM(RepeatMode, "RepeatMode")
KQ_SG_ENUM(Target, "TARGET")
KQ_SG_ENUM(Channel, "Channel")
KQ_SG_ENUM(RenderType, "RENDER_TYPE")
KQ_SG_ENUM(TransparencyDrawMode, "TRANSPARENCY_DRAW_MODE")
KQ_SG_ENUM(SorterMode, "SORTER_MODE")
KQ_SG_ENUM(Mode, "Mode")
KQ_SG_ENUM(CameraProjectionType, "CameraProjectionType")
KQ_SG_ENUM(CameraType, "CameraType")
KQ_SG_ENUM(NodeFlags, "NODE_FLAGS")
KQ_SG_ENUM(VertexComponentType, "VERTEX_COMPONENT_TYPE")
KQ_SG_ENUM(SamplerType, "SAMPLER_TYPE")
KQ_SG_ENUM(ParameterType, "PARAMETER_TYPE")
#undef KQ_SG_ENUM

namespace
{
// The order of the rows is the order of creation, and the last row is the enumeration that
// registration answers. Building the list only takes addresses, so nothing is created until a
// getter is called.
const Core::kqMetaEnumGetter kGetters[] = {
    &kqGetDefaultTraverseChildTestStateEnum,
    &kqGetTraversalReturnEnum,
    &kqGetProcVertexComponentTypeEnum,
    &kqGetIsectTraversalModeEnum,
    &kqGetCmdEnum,
    &kqGetInputCmdEnum,
    &kqGetRepeatModeEnum,
    &kqGetTargetEnum,
    &kqGetChannelEnum,
    &kqGetRenderTypeEnum,
    &kqGetTransparencyDrawModeEnum,
    &kqGetSorterModeEnum,
    &kqGetModeEnum,
    &kqGetCameraProjectionTypeEnum,
    &kqGetCameraTypeEnum,
    &kqGetNodeFlagsEnum,
    &kqGetVertexComponentTypeEnum,
    &kqGetSamplerTypeEnum,
    &kqGetParameterTypeEnum,
};
// A getter that is defined but left out of the list would still compile; the fixed number makes a
// change in length show up at build time.
static_assert(KQ_ARRAY_COUNT(kGetters) == 19, "the scene-graph library has 19 enumerations");
} // namespace

Core::kqMetaEnum* kqSgRegisterEnums()
{
    // The array is passed whole, without a length, so a new row is picked up here with no further
    // edit.
    return Core::kqRegisterEnumsInOrder(kGetters);
}

const Core::kqMetaEnumGetter* kqGetSgEnumGetters(int32_t* count)
{
    // The caller receives the static list itself, the same rows in the same order as registration
    // uses, and has nothing to free.
    return Core::kqCatalogueRows(kGetters, count);
}

} // namespace Vyx::Sg
