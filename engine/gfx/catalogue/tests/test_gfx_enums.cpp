// The graphics library's 76 enumerations: order, counts and the values that break a run.
#include <gtest/gtest.h>

#include <iterator>

#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{

// The counts checked below hold only if no graphics enumeration exists when a test begins, so each
// test registers the Core and unregisters it again.
class GfxEnums : public ::testing::Test
{
protected:
    void SetUp() override { Core::kqCoreRegister(Core::kqCoreHeaderVersion); }
    void TearDown() override { Core::kqCoreUnregister(); }
};

TEST_F(GfxEnums, EveryEnumerationInOrder)
{
    // Each row gives the name, the number of entries and the value of the final entry. That value
    // is not always the largest or count - 1: KQ_VERTEX_TYPE_PS3 has 15 entries and ends on 0, and
    // KQ_GFX_TEXTURE_SOURCE has 2 and ends on 3.
    const struct
    {
        const char* name;
        int32_t count;
        int32_t lastValue;
    } rows[] = {
        {"KQ_INDEX_TYPE", 3, 4},
        {"KQ_VERTEX_PACKTYPE", 3, 2},
        {"KQ_VERTEX_USAGE", 11, 10},
        {"KQ_VERTEX_TYPE", 53, 52},
        {"KQ_DATA_TYPE_ZORVA", 4, 5121},
        {"KQ_DATA_TYPE_OSX", 4, 5121},
        {"KQ_VERTEX_TYPE_PS3", 15, 0},
        {"KQ_CELL_GCM_VERTEX_TYPE", 14, 7},
        {"KQ_VERTEX_USAGE_PS3", 10, 15},
        {"KQ_GFX_GX_ATTRTYPE", 4, 3},
        {"KQ_GFX_GX_COMPCNT", 9, 1},
        {"KQ_GFX_GX_VA", 28, 255},
        {"KQ_GFX_GX_COMPTYPE", 11, 5},
        {"KQ_GFX_GX_CMD", 8, 184},
        {"KQ_VERTEX_TYPE_WIN32", 18, 17},
        {"KQ_VERTEX_USAGE_WIN32", 14, 13},
        {"KQ_VERTEX_TYPE_XENON", 48, 16777215},
        {"KQ_GPU_VERTEX_TYPE", 15, 57},
        {"KQ_GPU_SWIZZLE", 7, 7},
        {"KQ_GPU_NUMFORMAT", 2, 1},
        {"KQ_GPU_VERTEXSIGN", 2, 1},
        {"KQ_GPU_ENDIAN", 4, 3},
        {"KQ_VERTEX_USAGE_XENON", 14, 13},
        {"KQ_GFX_INDEXARRAY_FLAGS", 2, 2},
        {"KQ_GFX_VERTEXARRAY_FLAGS", 2, 2},
        {"KQ_GFX_SHADER_TYPE", 2, 1},
        {"KQ_GFX_MULTISAMPLE_TYPE", 4, 3},
        {"KQ_GFX_PLATFORM", 9, 8},
        {"KQ_GFX_RENDER_TARGET_INDEX", 5, 4},
        {"KQ_GFX_SCISSOR_TYPE", 2, 1},
        {"KQ_GFX_VIDEO_FORMAT", 9, 8},
        {"KQ_GFX_STENCIL_OPERATION", 8, 7},
        {"KQ_GFX_STENCIL_FUNCTION", 8, 7},
        {"KQ_GFX_FOG_MODE", 3, 2},
        {"KQ_GFX_RENDER_MODE", 3, 2},
        {"KQ_GFX_DEPTH_TEST_FUNCTION", 8, 7},
        {"KQ_GFX_CULL_FACE_MODE", 2, 1},
        {"KQ_GFX_SHADING_MODE", 2, 1},
        {"KQ_GFX_ALPHA_FUNCTION", 8, 7},
        {"KQ_GFX_MATRIX_STACK", 22, 20},
        {"KQ_GFX_RENDER_BUFFER_BITS", 4, 4},
        {"KQ_GFX_BLENDING_EQUATION", 6, 5},
        {"KQ_GFX_BLENDING_FUNCTION", 11, 10},
        {"KQ_GFX_TEXTURE_COORD_SOURCE", 5, 4},
        {"KQ_GFX_TEXTURE_STAGE_TYPE", 3, 2},
        {"KQ_GFX_TEXTURE_ARGUMENT", 5, 4},
        {"KQ_GFX_TEXTURE_FUNCTION", 3, 2},
        {"KQ_GFX_TEXTURE_FUNCTION_TYPE", 3, 2},
        {"KQ_GFX_STATE_MODIFIER", 1, 0},
        {"KQ_GFX_PIXEL_PIPELINE_MODE", 4, 2},
        {"KQ_GFX_VERTEX_PIPELINE_MODE", 2, 1},
        {"KQ_GFX_TEXTURE_MODE", 1, 0},
        {"KQ_GFX_TEXTURE_SOURCE", 2, 3},
        {"KQ_GFX_TEXTURE_WRAP", 5, 4},
        {"KQ_GFX_TEXTURE_FILTER", 7, 6},
        {"KQ_GFX_TEXTURE_FORMAT", 68, 65538},
        {"KQ_GFX_IMAGE_ORDER", 13, 3},
        {"KQ_GFX_MATERIAL_COMPONENT", 6, 5},
        {"KQ_GFX_LIGHT_ATTENUATION", 3, 2},
        {"KQ_GFX_LIGHT_TYPE", 3, 2},
        {"KQ_GFX_DRAW", 7, 6},
        {"KQ_GFX_CONTEXT_ERROR", 2, 1},
        {"KQ_GFX_CAPABILITY", 24, 23},
        {"KQ_OGL_TEXTURE_CONSTANTS", 1, 2147483647},
        {"KQ_DEFAULT_SHADER", 5, 4},
        {"KQ_SHADERCONSTANT", 13, 12},
        {"KQ_TEXTURE_ENV_PARAM", 35, 771},
        {"KQ_GLES_VERSION", 2, 1},
        {"BlenderPriority", 17, 16},
        {"PS3_CONSTANTS", 6, 8},
        {"KQ_VERTEX_COMPONENT_TYPE", 18, 17},
        {"VC_CONSTANTS", 1, 65535},
        {"CompareChannels", 3, 4},
        {"EndianFormat", 2, 1},
        {"ddsFlags", 8, 8388608},
        {"kqImageOrderPreservation", 2, 1},
    };
    int32_t count = 0;
    const Core::kqMetaEnumGetter* order = kqGetGfxEnumOrder(&count);
    // This has to stop the test on a mismatch, because the loop below uses the same index for
    // order and rows.
    ASSERT_EQ(count, int32_t(std::size(rows)));
    // Taken before registration and before any getter is called, so it is also the index the first
    // graphics enumeration will receive.
    const int32_t before = Core::kqGetMetaEnumCount();
    Core::kqMetaEnum* last = kqGfxRegisterEnums();
    EXPECT_EQ(Core::kqGetMetaEnumCount(), before + count);
    EXPECT_EQ(last, order[count - 1]());
    for (int32_t i = 0; i < count; ++i)
    {
        Core::kqMetaEnum* e = order[i]();
        ASSERT_NE(e, nullptr) << rows[i].name;
        // The getters create on demand, so calling order[i] alone would not prove the order.
        // Comparing with the global list at before + i does, since kqGfxRegisterEnums has already
        // made them all.
        EXPECT_EQ(e, Core::kqGetMetaEnum(before + i)) << "created in list order: " << rows[i].name;
        EXPECT_STREQ(e->_name.c_str(), rows[i].name);
        // Stops on a wrong count, since the next check reads the entry at count - 1.
        ASSERT_EQ(e->getCount(), rows[i].count) << rows[i].name;
        EXPECT_EQ(e->getValue(rows[i].count - 1), rows[i].lastValue) << rows[i].name;
        // The comparison gives 1 for CompareChannels and 0 for every other enumeration, so _flags
        // must hold exactly those numbers.
        EXPECT_EQ(e->_flags, e == kqGetCompareChannelsEnum()) << "only CompareChannels is a flag set";
    }
    // With nothing left to create, the call must still answer the last enumeration, not null.
    EXPECT_EQ(kqGfxRegisterEnums(), last);
    EXPECT_EQ(Core::kqGetMetaEnumCount(), before + count) << "a second run creates nothing";
}

// Covers values that counting up from 0 would not give: negative ones, gaps and large constants.
// KQ_VERTEX_TYPE_FLOAT3_PS3 is written as its parts, 786432 + 768 + 2 = 787202, and -65536 is the
// 32-bit pattern 0xFFFF0000, so values have to be kept signed.
TEST_F(GfxEnums, ValuesOutsideTheRuns)
{
    const struct
    {
        Core::kqMetaEnumGetter getter;
        const char* name;
        int32_t value;
    } rows[] = {
        {&kqGetGfxTextureFormatEnum, "KQ_GFX_TEXTURE_FORMAT_INVALID", -1},
        {&kqGetGfxTextureFormatEnum, "KQ_GFX_TEXTURE_FORMAT_HAS_CLUT_MASK", -65536},
        {&kqGetGfxTextureFormatEnum, "KQ_GFX_TEXTURE_FORMAT_DXN", 44},
        {&kqGetGfxTextureFormatEnum, "KQ_GFX_TEXTURE_FORMAT_CLUT_INDEX_ALPHA_16", 65538},
        {&kqGetGfxTextureSourceEnum, "KQ_GFX_TEXTURE_SOURCE_BUFFER", 3},
        {&kqGetGfxGxVaEnum, "KQ_GFX_GX_VA_NULL", 255},
        {&kqGetVertexTypePs3Enum, "KQ_VERTEX_TYPE_FLOAT3_PS3", 12 * 65536 + 3 * 256 + 2},
        {&kqGetVertexTypeXenonEnum, "KQ_VERTEX_TYPE_UNUSED_XENON", 0xFFFFFF},
        {&kqGetOglTextureConstantsEnum, "INVALID_GL_NAME", 0x7FFFFFFF},
        {&kqGetTextureEnvParamEnum, "KQ_ALPHA_SCALE", 0x0D1C},
        {&kqGetTextureEnvParamEnum, "KQ_ADD", 0x0104},
        {&kqGetDataTypeZorvaEnum, "KQ_DATA_TYPE_FLOAT_ZORVA", 0x1406},
        {&kqGetGfxImageOrderEnum, "KQ_GFX_IMAGE_ORDER_PS3", 106},
        {&kqGetGfxImageOrderEnum, "KQ_GFX_IMAGE_ORDER_RGBA", 0},
        {&kqGetDdsFlagsEnum, "DDSD_DEPTH", 8388608},
        {&kqGetGfxPlatformEnum, "KQ_GFX_PLATFORM_ZORVA", 4},
    };
    for (const auto& row : rows)
    {
        Core::kqMetaEnum* e = row.getter();
        const int32_t index = e->getIndexOfName(row.name);
        // A negative index is taken as a name that was not found, and the test stops before using
        // it to read a value.
        ASSERT_GE(index, 0) << row.name;
        EXPECT_EQ(e->getValue(index), row.value) << row.name;
    }
}

// Two names may share one value, and each must keep its own entry. The second has to follow the
// first directly, so dropping it as a duplicate or sorting it elsewhere fails the test.
TEST_F(GfxEnums, SharedValuesKeepBothNames)
{
    const struct
    {
        Core::kqMetaEnumGetter getter;
        const char* first;
        const char* second;
    } rows[] = {
        {&kqGetGfxPixelPipelineModeEnum, "KQ_GFX_PIXEL_PIPELINE_MODE_DX_PIXEL_SHADER",
         "KQ_GFX_PIXEL_PIPELINE_MODE_SHADER"},
        {&kqGetGfxMatrixStackEnum, "KQ_GFX_MATRIX_STACK_TEXTURE_15", "KQ_GFX_MATRIX_STACK_TEXTURE_LAST"},
        {&kqGetVertexTypePs3Enum, "KQ_VERTEX_TYPE_UBYTE4N_PS3", "KQ_VERTEX_TYPE_UBYTE4N_COLOR_PS3"},
    };
    for (const auto& row : rows)
    {
        Core::kqMetaEnum* e = row.getter();
        const int32_t a = e->getIndexOfName(row.first), b = e->getIndexOfName(row.second);
        ASSERT_GE(a, 0) << row.first;
        EXPECT_EQ(b, a + 1) << row.second;
        EXPECT_EQ(e->getValue(a), e->getValue(b));
    }
    // Index 21 is the 22nd entry. It would hold 21 if each name had a value of its own; one shared
    // value brings it down to 20.
    EXPECT_EQ(kqGetGfxMatrixStackEnum()->getValue(21), 20) << "22 names for the values 0 to 20";
}

// Mixes the two ways of creating: one getter is asked first, then kqGfxRegisterEnums makes the
// rest. KQ_GFX_PLATFORM is 28th in the library's order but takes index before here, because it was
// asked for first.
TEST_F(GfxEnums, GettersCreateOnceAndTheRestFillsIn)
{
    const int32_t before = Core::kqGetMetaEnumCount();
    Core::kqMetaEnum* platform = kqGetGfxPlatformEnum();
    EXPECT_EQ(Core::kqGetMetaEnumCount(), before + 1);
    EXPECT_EQ(platform->getCount(), 9);
    EXPECT_STREQ(platform->getValueName(8).c_str(), "KQ_GFX_PLATFORM_MAX");
    // Asking again must give the same object and leave the count alone.
    EXPECT_EQ(kqGetGfxPlatformEnum(), platform);
    EXPECT_EQ(Core::kqGetMetaEnumCount(), before + 1);
    kqGfxRegisterEnums();
    // The platform enumeration counts as one of the 76, so this run adds 75.
    EXPECT_EQ(Core::kqGetMetaEnumCount(), before + 76) << "only the missing ones are created";
    // KQ_INDEX_TYPE heads the library's order, yet lands one place later than in a full
    // registration because the platform enumeration already holds index before.
    EXPECT_EQ(Core::kqGetMetaEnum(before + 1), kqGetIndexTypeEnum()) << "then in list order";
}

} // namespace
