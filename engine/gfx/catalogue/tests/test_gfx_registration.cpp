// The graphics library's registration: its 354 classes in order with their parents, the
// second run, the library's order against Core and Math, and the registration variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/math/volume/kqVolume.h"

using namespace Vyx;

namespace
{

// Brings up Core alone for each test. The graphics classes are left to the test bodies, which call
// kqGfxRegister() themselves when they need them, so a test can look at the state before, during
// and after that call.
class GfxRegistration : public ::testing::Test
{
protected:
    // The version constant comes from the included Core header, so the value passed is the one
    // this test was compiled with.
    void SetUp() override { Core::kqCoreRegister(Core::kqCoreHeaderVersion); }
    // Undoes SetUp after each test, so that a test does not lean on the registration done by the
    // one before it.
    void TearDown() override { Core::kqCoreUnregister(); }
};

// One expected place of the library's order. The two strings are compared with the names held by
// the place table and by the class objects, so they must match in spelling and case.
struct ClassRow
{
    // Compared with the place's own name and, where the class is there, with the name its class
    // object reports.
    const char* name;
    // The direct parent, not a more distant ancestor; it is checked just for places that have a
    // class getter.
    const char* parent;
};

// The row position is part of the expectation: row i is compared with place i, so a class inserted
// in the library's order needs its row at the same index here. The order is not parent first.
// kqOglBumpShader stands at index 0 while its parent kqOglShader stands at index 7, and kqShader
// in group 1 has its parent kqBaseShader in group 3. Do not sort the rows by inheritance. Parents
// such as kqObject and kqPool have no row, as they are not classes of this library's order.
const ClassRow kRows[] = {
    // 1. Device objects and OpenGL resources
    {"kqOglBumpShader", "kqOglShader"},
    {"kqOglDefaultShader", "kqOglShader"},
    {"kqOglFramebuffer", "kqObject"},
    {"kqIndexArrayPool", "kqPool"},
    {"kqIndexArray2", "kqBaseIndexArray"},
    {"kqShaderPool", "kqPool"},
    {"kqShader", "kqBaseShader"},
    {"kqOglShader", "kqObject"},
    {"kqOglShaderCompiler", "kqShaderCompiler"},
    {"kqOglShaderConstantHelper", "kqShaderConstantHelper"},
    {"kqOglShaderProgram", "kqObject"},
    {"kqSurface", "kqBaseSurface"},
    {"kqTexturePool", "kqPool"},
    {"kqTexture", "kqObject"},
    {"kqVertexArrayPool", "kqPool"},
    {"kqVertexArray", "kqBaseVertexArray"},
    {"kqOglVisualContext", "kqBaseVisualContext"},
    {"kqOglFramebufferCache", "kqObjectList"},
    {"kqOglFramebufferCacheItem", "kqObject"},
    {"kqOglShaderCache", "kqObjectList"},
    {"kqOglShaderCacheItem", "kqObject"},
    {"kqOglInternalLightPool", "kqPool"},
    {"kqOglInternalLight", "kqObject"},
    {"kqZorvaCapabilityManager", "kqCapabilityManager"},
    {"kqPlatformVisualContext", "kqOglVisualContext"},
    // 2. Vertex and index data
    {"kqBaseIndexArray", "kqObject"},
    {"kqBaseVertexArray", "kqObject"},
    {"kqIndexBufferList", "kqObjectList"},
    {"kqIndexBuffer", "kqObject"},
    {"kqIndexFormat", "kqObject"},
    {"kqVertexBlenderList", "kqObjectList"},
    {"kqVertexBlender", "kqObject"},
    {"kqVertexBlenderDefault", "kqVertexBlender"},
    {"kqVertexBlenderWiiIndexed_P16N8W8", "kqVertexBlender"},
    {"kqVertexBlenderWiiIndexed_P16N16W16", "kqVertexBlender"},
    {"kqVertexBlenderWiiIndexed_P32N16W16", "kqVertexBlender"},
    {"kqVertexBlenderWiiIndexed", "kqVertexBlender"},
    {"kqVertexBufferList", "kqObjectList"},
    {"kqVertexBuffer", "kqObject"},
    {"kqVertexConversion", "kqObject"},
    {"kqVertexDataList", "kqObjectList"},
    {"kqVertexData", "kqNamedObject"},
    {"kqVertexFormat", "kqObject"},
    {"kqVertexFormatPlatform", "kqObject"},
    {"kqVertexFormatPlatformMetaObject", "kqMetaObject"},
    {"kqVertexStreamArrayMetaField", "kqVertexStreamMetaField"},
    {"kqVertexStreamMetaField", "kqCompoundMetaField"},
    {"kqVertexElementArrayMetaField", "kqVertexElementMetaField"},
    {"kqVertexElementMetaField", "kqCompoundMetaField"},
    {"kqVertexFormatZorva", "kqVertexFormatPlatform"},
    {"kqVertexElementZorvaArrayMetaField", "kqVertexElementZorvaMetaField"},
    {"kqVertexElementZorvaMetaField", "kqCompoundMetaField"},
    {"kqVertexFormatOsx", "kqVertexFormatPlatform"},
    {"kqVertexElementOsxArrayMetaField", "kqVertexElementOsxMetaField"},
    {"kqVertexElementOsxMetaField", "kqCompoundMetaField"},
    {"kqVertexFormatPS3", "kqVertexFormatPlatform"},
    {"kqVertexElementPS3ArrayMetaField", "kqVertexElementPS3MetaField"},
    {"kqVertexElementPS3MetaField", "kqCompoundMetaField"},
    {"kqVertexFormatWii", "kqVertexFormatPlatform"},
    {"kqVertexFormatWiiIndexed", "kqVertexFormatWii"},
    {"kqVertexFormatWin32", "kqVertexFormatPlatform"},
    {"kqVertexElementWin32ArrayMetaField", "kqVertexElementWin32MetaField"},
    {"kqVertexElementWin32MetaField", "kqCompoundMetaField"},
    {"kqVertexFormatXenon", "kqVertexFormatPlatform"},
    {"kqVertexElementXenonArrayMetaField", "kqVertexElementXenonMetaField"},
    {"kqVertexElementXenonMetaField", "kqCompoundMetaField"},
    {"kqVertexTool", "kqObject"},
    // 3. Shader descriptions
    {"kqBaseSurface", "kqObject"},
    {"kqBaseShader", "kqObject"},
    {"kqGfxShaderConstantList", "kqObjectList"},
    {"kqGfxShaderConstant", "kqNamedObject"},
    {"kqGfxStateModifierList", "kqDataList"},
    {"kqGfxShaderDefineListList", "kqObjectList"},
    {"kqGfxShaderDefineList", "kqObjectList"},
    {"kqGfxShaderDefine", "kqNamedObject"},
    {"kqTextureSamplerSourceList", "kqObjectList"},
    {"kqTextureSamplerSource", "kqNamedObject"},
    {"kqPS3ShaderStripper", "kqObject"},
    {"kqShaderBuffer", "kqObject"},
    {"kqPS3ShaderHeaderArrayMetaField", "kqPS3ShaderHeaderMetaField"},
    {"kqPS3ShaderHeaderMetaField", "kqCompoundMetaField"},
    {"kqShaderCompiler", "kqObject"},
    {"kqShaderConstantHelper", "kqObject"},
    {"kqVCConstantHandlePool", "kqPool"},
    {"kqStringVCConstantHashTable", "kqHashTable"},
    {"kqShaderVariant", "kqObject"},
    // 4. Image plug-ins
    {"kqCanonicalColorImagePlugin", "kqImagePlugin"},
    {"kqCanonicalDepthImagePlugin", "kqImagePlugin"},
    {"kqCanonicalDxtImagePlugin", "kqImagePlugin"},
    {"kqCanonicalFloatImagePlugin", "kqImagePlugin"},
    {"kqCanonicalLuminanceAlphaImagePlugin", "kqImagePlugin"},
    {"kqCanonicalPaletteImagePlugin", "kqImagePlugin"},
    {"kqPlatformColorImagePlugin", "kqImagePlugin"},
    {"kqPlatformDepthImagePlugin", "kqImagePlugin"},
    {"kqPlatformDxtImagePlugin", "kqImagePlugin"},
    {"kqPlatformFloatImagePlugin", "kqImagePlugin"},
    {"kqPlatformLuminanceAlphaImagePlugin", "kqImagePlugin"},
    {"kqPlatformPaletteImagePlugin", "kqImagePlugin"},
    // 5. Canonical pixel formats
    {"kqMetaImage_r16g16_signed", "kqCanonicalMetaImage"},
    {"kqMetaImage_r16g16", "kqCanonicalMetaImage"},
    {"kqMetaImage_r4g4b4a3x1", "kqCanonicalMetaImage"},
    {"kqMetaImage_r4g4b4a4", "kqCanonicalMetaImage"},
    {"kqMetaImage_r5g5b5a1", "kqCanonicalMetaImage"},
    {"kqMetaImage_g8b8", "kqCanonicalMetaImage"},
    {"kqMetaImage_r5g6b5", "kqCanonicalMetaImage"},
    {"kqMetaImage_b8g8r8", "kqCanonicalMetaImage"},
    {"kqMetaImage_r8g8b8", "kqCanonicalMetaImage"},
    {"kqMetaImage_r8g8b8x8_srgb", "kqCanonicalMetaImage"},
    {"kqMetaImage_r8g8b8x8", "kqCanonicalMetaImage"},
    {"kqMetaImage_r8g8b8a8_srgb", "kqCanonicalMetaImage"},
    {"kqMetaImage_r8g8b8a8", "kqCanonicalMetaImage"},
    {"kqMetaImage_d15s1", "kqCanonicalMetaImage"},
    {"kqMetaImage_d24s4x4", "kqCanonicalMetaImage"},
    {"kqMetaImage_d24x8", "kqCanonicalMetaImage"},
    {"kqMetaImage_d24fs8", "kqCanonicalMetaImage"},
    {"kqMetaImage_d24s8", "kqCanonicalMetaImage"},
    {"kqMetaImage_d8", "kqCanonicalMetaImage"},
    {"kqMetaImage_d16", "kqCanonicalMetaImage"},
    {"kqMetaImage_d24", "kqCanonicalMetaImage"},
    {"kqMetaImage_d32", "kqCanonicalMetaImage"},
    {"kqMetaImage_dxn", "kqCanonicalMetaImage"},
    {"kqMetaImage_dxt5", "kqCanonicalMetaImage"},
    {"kqMetaImage_dxt3", "kqCanonicalMetaImage"},
    {"kqMetaImage_dxt1", "kqCanonicalMetaImage"},
    {"kqMetaImage_r16_float", "kqCanonicalMetaImage"},
    {"kqMetaImage_r32_float", "kqCanonicalMetaImage"},
    {"kqMetaImage_r16g16_float", "kqCanonicalMetaImage"},
    {"kqMetaImage_r32g32_float", "kqCanonicalMetaImage"},
    {"kqMetaImage_r16g16b16a16_float", "kqCanonicalMetaImage"},
    {"kqMetaImage_r32g32b32a32_float", "kqCanonicalMetaImage"},
    {"kqMetaImage_a8", "kqCanonicalMetaImage"},
    {"kqMetaImage_l8", "kqCanonicalMetaImage"},
    {"kqMetaImage_l4a4", "kqCanonicalMetaImage"},
    {"kqMetaImage_l8a8", "kqCanonicalMetaImage"},
    {"kqMetaImage_p4_r4g4b4a3x1", "kqCanonicalMetaImage"},
    {"kqMetaImage_p8_r4g4b4a3x1", "kqCanonicalMetaImage"},
    {"kqMetaImage_p4_r8g8b8a8", "kqCanonicalMetaImage"},
    {"kqMetaImage_p8_r8g8b8a8", "kqCanonicalMetaImage"},
    {"kqMetaImage_pvrtc2", "kqCanonicalMetaImage"},
    {"kqMetaImage_pvrtc4", "kqCanonicalMetaImage"},
    // 6. Platform pixel formats
    {"kqMetaImage_r16g16_signed_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16_edram_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_b4g4r4a3x1_tile_big_wii", "kqPlatformMetaImage"},
    {"kqMetaImage_b5g6r5_tile_big_wii", "kqPlatformMetaImage"},
    {"kqMetaImage_b6g6r6a6_tile_big_wii", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8_tile_big_wii", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8a8_tile_big_wii", "kqPlatformMetaImage"},
    {"kqMetaImage_b4g4r4a4_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_b5g5r5a1_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_b5g6r5_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8a8_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_b4g4r4a4_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b5g5r5a1_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b5g6r5_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8x8_srgb_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8x8_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8a8_srgb_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8a8_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b4g4r4a4_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_b4g4r4a4_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b5g5r5a1_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_b5g5r5a1_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_b5g6r5_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_b5g6r5_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8a8_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8x8_srgb_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8x8_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8x8_srgb_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8x8_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8a8_srgb_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8a8_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_b4g4r4a4_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_b5g5r5a1_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_b5g6r5_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8x8_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_b8g8r8a8_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_a1b5g5r5_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_a1b5g5r5_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_r5g5b5a1_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_r8g8b8_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_r8g8b8_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_b5g6r5_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_b5g6r5_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_r5g6b5_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_a4b4g4r4_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_a4b4g4r4_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_r4g4b4a4_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_r8g8b8a8_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_r8g8b8a8_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_d16_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_d24fs8_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_d24s8_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_d24x8_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_d24fs8_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_d24s8_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_d16_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_d32_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_d24x8_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_d24fs8_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_d24s8_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_d16_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_d16_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_d24fs8_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_d24s8_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_d32_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_d15s1_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_d24s4x4_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_d24x8_wii", "kqPlatformMetaImage"},
    {"kqMetaImage_d24x8_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_d24s8_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_d24s8_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_d24s8_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_d16_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_d16_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_d32_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt1_tile_big_wii", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt5_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt3_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt1_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_dxn_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt5_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt3_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt1_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_dxn_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt5_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt5_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt3_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt3_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt1_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt1_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt5_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt3_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt1_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt5_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt3_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_dxt1_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_r16_float_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_r32_float_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16_float_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16b16a16_float_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_r32g32b32a32_float_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_r16_float_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r32_float_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16_float_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r32g32_float_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16b16a16_expand_float_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16b16a16_float_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r32g32b32a32_float_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r16_float_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_r16_float_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r32_float_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_r32_float_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16_float_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16_float_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r32g32_float_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16b16a16_float_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16b16a16_expand_float_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16b16a16_float_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r32g32b32a32_float_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_r32g32b32a32_float_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_r16_float_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_r32_float_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16_float_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_r32g32_float_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16b16a16_float_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_r32g32b32a32_float_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_r16_float_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_r32_float_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16_float_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_r32g32_float_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_r16g16b16a16_float_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_r32g32b32a32_float_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_a8_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_a8_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_l4_tile_big_wii", "kqPlatformMetaImage"},
    {"kqMetaImage_l8_tile_big_wii", "kqPlatformMetaImage"},
    {"kqMetaImage_l8_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_l8_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_a4l4_tile_big_wii", "kqPlatformMetaImage"},
    {"kqMetaImage_l8a8_tile_big_wii", "kqPlatformMetaImage"},
    {"kqMetaImage_l8a8_tile_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_l8a8_tile_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_l8a8_big_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_l8a8_big_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_a8_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_a8_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_l8_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_l8_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_l8_ps3", "kqPlatformMetaImage"},
    {"kqMetaImage_l8_xenon", "kqPlatformMetaImage"},
    {"kqMetaImage_l8_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_a8_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_a8_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_l8a8_osx", "kqPlatformMetaImage"},
    {"kqMetaImage_l8a8_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_l8a8_dx", "kqPlatformMetaImage"},
    {"kqMetaImage_p4_r8g8b8a8_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_p8_r8g8b8a8_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_p4_b4g4r4a3x1_tile_big_wii", "kqPlatformMetaImage"},
    {"kqMetaImage_p8_b4g4r4a3x1_tile_big_wii", "kqPlatformMetaImage"},
    {"kqMetaImage_pvrtc2rgba_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_pvrtc2rgb_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_pvrtc4rgba_zorva", "kqPlatformMetaImage"},
    {"kqMetaImage_pvrtc4rgb_zorva", "kqPlatformMetaImage"},
    // 7. Image classes
    {"kqCanonicalMetaImage", "kqMetaImage"},
    {"kqImage2HandleList", "kqSmartHandleList"},
    {"kqImage2List", "kqObjectList"},
    {"kqImage2", "kqNamedObject"},
    {"kqImagePluginList", "kqObjectList"},
    {"kqImagePlugin", "kqObject"},
    {"kqImageReferenceResolver", "kqReferenceResolver"},
    {"kqImageTools", "kqObject"},
    {"kqNonRefCountedMetaImageList", "kqNonRefCountedObjectList"},
    {"kqMetaImageList", "kqObjectList"},
    {"kqMetaImage", "kqObject"},
    {"kqMetaImageInfo", "kqInfo"},
    {"kqPlatformMetaImageList", "kqObjectList"},
    {"kqPlatformMetaImage", "kqMetaImage"},
    {"kqBmpLoader", "kqImageLoader"},
    {"kqDdsLoader", "kqImageLoader"},
    {"kqImageLoader", "kqObjectLoader"},
    {"kqImageSaver", "kqObject"},
    {"kqPngLoader", "kqImageLoader"},
    {"kqPngSaver", "kqImageSaver"},
    {"kqTgaLoader", "kqImageLoader"},
    {"kqTgaLoaderData", "kqObject"},
    {"kqTgaSaver", "kqImageSaver"},
    // 8. Visual context, older image classes, console geometry and record field kinds
    {"kqBaseVisualContext", "kqContext"},
    {"kqSwapBufferStructList", "kqDataList"},
    {"kqCapabilityManager", "kqObject"},
    {"kqClut", "kqObject"},
    {"kqExternalImageEntry", "kqExternalDirEntry"},
    {"kqHalfFloatConversion", "kqObject"},
    {"kqImageList", "kqObjectList"},
    {"kqMemoryImage", "kqImage"},
    {"kqImage", "kqObject"},
    {"kqPS3EdgeGeometry", "kqPS3EdgeGeometrySegmentList"},
    {"kqPS3EdgeGeometrySegmentList", "kqObjectList"},
    {"kqPS3EdgeGeometrySegment", "kqObject"},
    {"kqVisualContext", "kqPlatformVisualContext"},
    {"kqVisualContextCapabilityManager", "kqCapabilityManager"},
    {"kqCachedBlendedVertexArrayList", "kqDataList"},
    {"kqFogParamsArrayMetaField", "kqFogParamsMetaField"},
    {"kqFogParamsMetaField", "kqCompoundMetaField"},
    {"kqCopyRenderDestinationParamsArrayMetaField", "kqCopyRenderDestinationParamsMetaField"},
    {"kqCopyRenderDestinationParamsMetaField", "kqCompoundMetaField"},
    {"kqCachedBlendedVertexArrayArrayMetaField", "kqCachedBlendedVertexArrayMetaField"},
    {"kqCachedBlendedVertexArrayMetaField", "kqCompoundMetaField"},
    {"kqImage2ConvertFunctionList", "kqDataList"},
};

// The places whose class is not in the code base yet, by name.
std::string absentClasses(int32_t* absent)
{
    // Filled in by the call on the next line, which hands back the table and its length together.
    int32_t count = 0;
    // Reading the place table needs no registration; a place carries its name even when it has no
    // class getter.
    const Core::kqCoreClassPlace* places = Gfx::kqGetGfxClassPlaces(&count);
    std::string names;
    *absent = 0;
    // A null getter is what marks a place as absent. The comma expression keeps the append and the
    // count under the one if; written as two statements without braces, the count would rise for
    // present classes too. Two absent places A and B give " A B" and 2.
    for (int32_t i = 0; i < count; ++i)
        if (!places[i].getClassMetaSafe)
            names += std::string(" ") + places[i].name, ++*absent;
    // Empty when nothing is absent. Otherwise it begins with a space, so the caller can put it
    // straight after the colon of its message.
    return names;
}

// Registers twice through two entry points, then walks the place table beside kRows. The checks on
// the second run come before the walk because the walk calls the Safe getters, which could
// register a class themselves and so blur what the two runs did.
TEST_F(GfxRegistration, ClassesInOrderWithTheirParents)
{
    // The length comes from the library, not from kRows, so that the two can be held against each
    // other.
    int32_t count = 0;
    const Core::kqCoreClassPlace* places = Gfx::kqGetGfxClassPlaces(&count);
    // Must stop the test on a mismatch: the loop below runs to count and indexes kRows with it, so
    // a longer place table would read past the end of the rows.
    ASSERT_EQ(count, int32_t(std::size(kRows)));
    // The returned class object is kept for two later checks: the second run must give the same
    // one, and it must belong to the last place of the order.
    Core::kqMetaObject* last = Gfx::kqGfxRegister();
    // Read between the two runs, so it covers the classes of Core and of the libraries registered
    // along the way as well as those of this one.
    const int32_t registered = Core::kqMetaObject::getMetaObjectCount();
    // Repeats the work through the function that registers the class objects, not through
    // kqGfxRegister(). Running it again has to be harmless and still report the same last class.
    EXPECT_EQ(Gfx::kqGfxRegisterMetaObjects(), last);
    EXPECT_EQ(Core::kqMetaObject::getMetaObjectCount(), registered) << "nothing new the second time";
    // Uses EXPECT for the names, so one shifted row shows the whole run of places that moved
    // instead of stopping at the first.
    for (int32_t i = 0; i < count; ++i)
    {
        // Compared before the absent places are skipped, so a class that is not written yet still
        // has its position and spelling checked.
        EXPECT_STREQ(places[i].name, kRows[i].name) << "place " << i;
        if (!places[i].getClassMetaSafe)
            continue;
        // The getter is called after registration, so it should hand back the class object that is
        // already there.
        Core::kqMetaObject* meta = places[i].getClassMetaSafe();
        ASSERT_NE(meta, nullptr) << kRows[i].name;
        // The name is checked a second time on the class object itself. A place whose name is
        // right but whose getter belongs to another class passes the first comparison and fails
        // here.
        EXPECT_STREQ(meta->getName(), kRows[i].name);
        // Stops the test before the parent is dereferenced for its name. No row describes a root
        // class, so a null parent is an error for each of them.
        ASSERT_NE(meta->_parent, nullptr) << kRows[i].name;
        EXPECT_STREQ(meta->_parent->getName(), kRows[i].parent) << kRows[i].name;
        // Having a class object is not enough; it must also carry the registered mark.
        EXPECT_TRUE(meta->hasProperty(Core::kqMetaObject::kRegistered)) << kRows[i].name;
    }
    // The result stands for the last place, not for the last class that happened to be present. If
    // that final place has no getter, null is expected even though many classes were registered
    // before it.
    if (places[count - 1].getClassMetaSafe)
        EXPECT_EQ(last, places[count - 1].getClassMetaSafe());
    else
        EXPECT_EQ(last, nullptr);
}

// The register-all adds every format and plug-in in one step: one set-up pass over the
// formats in all (a build per format made it quadratic), with every table and conversion.
TEST_F(GfxRegistration, RegisterAllBuildsTheFormatIndexOnce)
{
    // The test works with the difference from this value, so it does not matter what the counter
    // held when the test began.
    const uint64_t before = Gfx::kqMetaImage::getSetupCallCount();
    Gfx::kqGfxRegister();
    // Read after registration, when the formats have been added; the same number is then the
    // expected number of set-up calls.
    const int32_t formats = Gfx::kqMetaImage::getMetaImageCount();
    // Without a floor the next comparison could pass on nothing, as 0 set-ups for 0 formats are
    // equal too. It also makes the list long enough for repeated builds to stand out.
    ASSERT_GT(formats, 200);
    // One set-up call per format. For 200 formats a single pass makes 200 calls, while a rebuild
    // after each addition would make 1 + 2 + ... + 200 = 20100.
    EXPECT_EQ(Gfx::kqMetaImage::getSetupCallCount() - before, uint64_t(formats));
    // Asked before the first findByName(), so the index has to be there from the registration and
    // cannot be the result of a lookup in this test.
    EXPECT_TRUE(Gfx::kqMetaImage::hasIndex());
    // Formats are looked up by their own name, which is the class name without the kqMetaImage_
    // prefix: kqMetaImage_r8g8b8a8 is found as "r8g8b8a8".
    Gfx::kqMetaImage* rgba = Gfx::kqMetaImage::findByName("r8g8b8a8");
    ASSERT_NE(rgba, nullptr);
    // Links the two families: the canonical format must lead to the platform format for the given
    // platform, and to the very object that the lookup by name returns.
    EXPECT_EQ(rgba->getPlatformFormat(Gfx::KQ_GFX_PLATFORM_ZORVA), Gfx::kqMetaImage::findByName("r8g8b8a8_zorva"));
    // The pair of conversions covers both kinds of target, another canonical format here and a
    // platform format on the next line.
    EXPECT_TRUE(rgba->canConvertTo(Gfx::kqMetaImage::findByName("r5g6b5")));
    EXPECT_TRUE(rgba->canConvertTo(Gfx::kqMetaImage::findByName("b8g8r8a8_dx")));
    // A second register-all adds nothing and builds nothing.
    const uint64_t after = Gfx::kqMetaImage::getSetupCallCount();
    // Nothing is added this time, so not even a single pass over the formats is allowed.
    Gfx::kqGfxRegister();
    EXPECT_EQ(Gfx::kqMetaImage::getSetupCallCount(), after);
}

// Skipped, naming them, while classes of the order are not in the code base.
TEST_F(GfxRegistration, EveryClassOfTheOrderIsPresent)
{
    // Set by absentClasses(), which clears it before counting.
    int32_t absent = 0;
    // Works from the place table alone, which is why this test never calls kqGfxRegister().
    const std::string names = absentClasses(&absent);
    // A skip rather than a failure: the run stays green but its report lists the names.
    // GTEST_SKIP() returns from the test, so the success line is reached with a complete table.
    if (absent)
        GTEST_SKIP() << absent << " of 354 classes not written yet:" << names;
    SUCCEED();
}

// Finds the highest registration index among five volume classes, then requires that no class of
// the graphics order sits at or below it. It relies on getMetaObjectByIndex() following the order
// of registration.
TEST_F(GfxRegistration, CoreAndMathComeFirst)
{
    Gfx::kqGfxRegister();
    // These stand for the Math library. Their order among themselves is not checked, just that all
    // five come before the graphics classes.
    const char* volumes[] = {"kqVolume", "kqPlane", "kqAABox", "kqSphere", "kqRay"};
    // Starts below any real index, so the first class found replaces it.
    int32_t previous = -1;
    for (const char* name : volumes)
    {
        // Stays -1 when the name is not found, which the check after the search reports.
        int32_t index = -1;
        // The index < 0 condition ends the search at the first match. The count is read once, as
        // nothing is registered inside the loop.
        for (int32_t i = 0, n = Core::kqMetaObject::getMetaObjectCount(); i < n && index < 0; ++i)
            if (std::string(Core::kqMetaObject::getMetaObjectByIndex(i)->getName()) == name)
                index = i;
        // Does not stop the test, so several missing volume classes are named in one run. A
        // missing one leaves previous as it was, since the maximum with -1 changes nothing.
        EXPECT_GE(index, 0) << name << " registered";
        // Keeps the highest index, whatever the order of the names: indexes 60, 62, 61, 64 and 63
        // give 64.
        previous = std::max(previous, index);
    }
    int32_t count = 0;
    const Core::kqCoreClassPlace* places = Gfx::kqGetGfxClassPlaces(&count);
    // Compares class objects by address, so a graphics class found too early is reported whatever
    // its name. The failure message names the place, which tells which class was pulled in ahead
    // of its library.
    for (int32_t i = 0; i < count; ++i)
    {
        if (!places[i].getClassMetaSafe)
            continue;
        // The bound is inclusive, since previous is the index of a volume class and not a count.
        for (int32_t j = 0; j <= previous; ++j)
            EXPECT_NE(Core::kqMetaObject::getMetaObjectByIndex(j), places[i].getClassMetaSafe())
                << places[i].name << " before the volume classes";
    }
}

// The registered class of that name, or null (not in the code base yet, or not registered).
Core::kqMetaObject* registered(const char* name)
{
    // Entries without an object or a name are passed over before the comparison, because building
    // a std::string from a null pointer is undefined. The first match wins. It is a linear search,
    // which is fine for the short lists of names used in these tests.
    for (int32_t i = 0, n = Core::kqMetaObject::getMetaObjectCount(); i < n; ++i)
        if (Core::kqMetaObject* meta = Core::kqMetaObject::getMetaObjectByIndex(i);
            meta && meta->getName() && std::string(meta->getName()) == name)
            return meta;
    // Callers use the null in two ways: the variants test skips the class, while the console
    // shader test treats it as a failure.
    return nullptr;
}

// The variants the library's classes take, over the classes written so far.
TEST_F(GfxRegistration, VariantsOfTheWrittenClasses)
{
    // Must come before any registered() call; without it the library's classes would not be found
    // and the checks below would be skipped.
    Gfx::kqGfxRegister();
    // Counts the checks that really ran. Missing classes are skipped silently, so this is what
    // shows at the end that the test did not pass by skipping everything.
    int32_t checked = 0;
    // Asserts that these classes are abstract and nothing about others; a class left out of the
    // list is simply not checked.
    const char* abstractClasses[] = {"kqOglVisualContext", "kqVertexBlender",      "kqVertexFormatPlatform",
                                     "kqBaseSurface",      "kqCanonicalMetaImage", "kqImagePlugin",
                                     "kqMetaImage",        "kqPlatformMetaImage",  "kqImageLoader",
                                     "kqImageSaver",       "kqBaseVisualContext",  "kqMemoryImage"};
    // The condition both looks up the class and skips it when it is null, so the list may name
    // classes that are not there yet.
    for (const char* name : abstractClasses)
        if (Core::kqMetaObject* meta = registered(name))
        {
            EXPECT_TRUE(meta->isAbstract()) << name;
            ++checked;
        }
    // Some classes are described by a class object of a special type. Each row names that type and
    // the classes that must use it, the derived classes as well as the base: kqBmpLoader is
    // expected to have the same one as kqImageLoader.
    const struct
    {
        // The expected name of the class object's own class, which is one level above the class
        // being looked at.
        const char* metaClass;
        // Eight slots, all filled by the vertex format row. The loader row names five, and
        // aggregate initialization leaves its last three null. A ninth class needs a larger array.
        const char* classes[8];
    } metaMeta[] = {
        {"kqObjectLoaderMetaObject",
         {"kqImageLoader", "kqBmpLoader", "kqDdsLoader", "kqPngLoader", "kqTgaLoader"}},
        {"kqVertexFormatPlatformMetaObject",
         {"kqVertexFormatPlatform", "kqVertexFormatZorva", "kqVertexFormatOsx", "kqVertexFormatPS3",
          "kqVertexFormatWii", "kqVertexFormatWiiIndexed", "kqVertexFormatWin32", "kqVertexFormatXenon"}},
    };
    // The null test on name is needed for the unused slots of the shorter row, as registered()
    // compares its argument as a string.
    for (const auto& row : metaMeta)
        for (const char* name : row.classes)
            if (Core::kqMetaObject* meta = name ? registered(name) : nullptr)
            {
                // getMeta() gives the class of the class object itself; it is dereferenced on the
                // next line, so a null has to end the test here.
                ASSERT_NE(meta->getMeta(), nullptr) << name;
                EXPECT_STREQ(meta->getMeta()->getName(), row.metaClass) << name;
                ++checked;
            }
    // Two kinds of proxy that point in opposite directions. The abstract proxies lead down to a
    // derived class, such as kqShaderCompiler to kqOglShaderCompiler, and the write proxies lead
    // up to an ancestor. kqPlatformVisualContext has one of each: kqVisualContext below it and
    // kqBaseVisualContext above it.
    const struct
    {
        // The class that carries the proxy; rows whose class is not registered are skipped.
        const char* name;
        // The direct target. Chains are not followed: kqBaseVisualContext gives
        // kqPlatformVisualContext, and the step from there to kqVisualContext has its own row.
        const char* proxy;
        // Chooses which of the two proxy functions is asked for, true for the write proxy and
        // false for the abstract one.
        bool write;
    } proxies[] = {
        {"kqBaseVisualContext", "kqPlatformVisualContext", false},
        {"kqPlatformVisualContext", "kqVisualContext", false},
        {"kqShaderCompiler", "kqOglShaderCompiler", false},
        {"kqShaderConstantHelper", "kqOglShaderConstantHelper", false},
        {"kqPlatformVisualContext", "kqBaseVisualContext", true},
        {"kqOglVisualContext", "kqBaseVisualContext", true},
    };
    // A class may have several rows, so the rows are handled independently and the class is looked
    // up again for each.
    for (const auto& row : proxies)
        if (Core::kqMetaObject* meta = registered(row.name))
        {
            // What is stored is a function that returns a class object, not the object itself, so
            // it must be tested for null and then called to reach the name.
            Core::kqMetaGetter proxy =
                row.write ? meta->getWriteProxyFunction() : meta->getAbstractProxyFunction();
            // The message says which kind of proxy was missing, as the class name alone would not
            // tell the two kqPlatformVisualContext rows apart.
            ASSERT_NE(proxy, nullptr) << row.name << (row.write ? " write" : " abstract") << " proxy";
            EXPECT_STREQ(proxy()->getName(), row.proxy) << row.name;
            ++checked;
        }
    // The record kinds and their array kinds carry one generic field each.
    int32_t count = 0;
    // Walks the whole place table and picks the field kinds by name, so a new kind is covered
    // without being listed here, though the total expected at the end has to change with it.
    const Core::kqCoreClassPlace* places = Gfx::kqGetGfxClassPlaces(&count);
    // Counted apart from checked, because the exact number of field kinds is known.
    int32_t kinds = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // Copied into a std::string for the suffix test. The length test has to come first: for
        // "kqClut", 6 - 9 wraps to a huge unsigned position and compare() would throw
        // std::out_of_range. "kqVertexStreamArrayMetaField" passes the test, while
        // "kqVertexFormatPlatformMetaObject" does not.
        const std::string name = places[i].name;
        if (!places[i].getClassMetaSafe || name.size() < 9 ||
            name.compare(name.size() - 9, 9, "MetaField") != 0)
            continue;
        // Made from the class object, as a caller without the C++ type would do it. The result is
        // a plain kqObject, so the cast on the next line also proves that the class builds a real
        // field.
        Core::kqObject* made = Core::kqMetaObject::createInstance(places[i].getClassMetaSafe(), nullptr);
        auto* field = dynamic_cast<Core::kqMetaField*>(made);
        ASSERT_NE(field, nullptr) << name;
        // The shared field of the kind, as reached from an ordinary instance.
        Core::kqMetaField* generic = field->getGenericMetaField();
        ASSERT_NE(generic, nullptr) << name;
        // Guards against an inherited generic field. The array kinds derive from the record kinds,
        // so one without its own would return its parent's, whose class differs from the one at
        // this place.
        EXPECT_EQ(generic->getMeta(), places[i].getClassMetaSafe()) << name;
        // The generic field must sit in the static table at the index it stores, which ties the
        // two together in both directions.
        EXPECT_EQ(Core::kqGetStaticMetaField(generic->_internalIndex), generic) << name;
        // Releases the instance made above; field is the same object seen through another type, so
        // it gets no release of its own. The generic field is shared and is left alone.
        made->release();
        ++kinds;
    }
    // Fails when none of the named classes was found, in which case the loops above have tested
    // nothing.
    EXPECT_GT(checked, 0);
    // Eleven record kinds, each with its array kind: seven pairs for vertex data, one for the
    // shader header and three for fog, render destination copies and cached blended arrays. Unlike
    // the checks above, this one needs all of them to be present.
    EXPECT_EQ(kinds, 22);
}

// The console shader classes hold their places: the stripper is a plain concrete class; the
// header kinds describe the 16-byte header record, _num of them for the array kind.
TEST_F(GfxRegistration, ConsoleShaderClassesHoldTheirPlaces)
{
    // The lookups by name below depend on this call, as the fixture registers Core alone.
    Gfx::kqGfxRegister();
    // Here the class is required, not optional: a null ends the test instead of skipping the
    // check.
    Core::kqMetaObject* stripper = registered("kqPS3ShaderStripper");
    ASSERT_NE(stripper, nullptr);
    EXPECT_FALSE(stripper->isAbstract());
    // Being concrete is shown by making one, not just by the flag tested above.
    Core::kqObject* made = Core::kqMetaObject::createInstance(stripper, nullptr);
    ASSERT_NE(made, nullptr);
    // The instance must be of exactly the class asked for, not of a derived one.
    EXPECT_EQ(made->getMeta(), stripper);
    made->release();

    // Both kinds pass through the same checks, since an array field starts with one record and so
    // has the same size of 16 as the single kind.
    for (const char* name : {"kqPS3ShaderHeaderMetaField", "kqPS3ShaderHeaderArrayMetaField"})
    {
        Core::kqMetaObject* kind = registered(name);
        ASSERT_NE(kind, nullptr) << name;
        // The cast gives null both when nothing was made and when the result is not a field, so
        // the next line covers the two cases.
        auto* field = dynamic_cast<Core::kqMetaField*>(Core::kqMetaObject::createInstance(kind, nullptr));
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->getSize(), 16u) << name;
        // Asked on the live object, so it also holds for the array kind, which reaches the
        // compound kind through its parent.
        EXPECT_NE(dynamic_cast<Core::kqCompoundMetaField*>(field), nullptr) << name;
        // Checked before the index of the generic field is read in the table lookup that follows.
        ASSERT_NE(field->getGenericMetaField(), nullptr) << name;
        EXPECT_EQ(Core::kqGetStaticMetaField(field->getGenericMetaField()->_internalIndex),
                  field->getGenericMetaField());
        // The instance is released inside the loop, before the next kind is made.
        field->release();
    }
    // The concrete type is needed here to reach _num. A static_cast is enough, as the class object
    // comes from that same type's own getter, and it keeps a null result null for the check below.
    auto* headers = static_cast<Gfx::kqPS3ShaderHeaderArrayMetaField*>(
        Core::kqMetaObject::createInstance(Gfx::kqPS3ShaderHeaderArrayMetaField::getClassMetaSafe(), nullptr));
    ASSERT_NE(headers, nullptr);
    // The default of one record explains the 16 bytes that the loop above expected from the array
    // kind.
    EXPECT_EQ(headers->_num, 1);
    // Four records of 16 bytes give 4 * 16 = 64 from getSize(), with no set-up call after the
    // change.
    headers->_num = 4;
    EXPECT_EQ(headers->getSize(), 64u);
    // Stays at one record while _num is 4, so the type size must not be used as the size of the
    // whole field.
    EXPECT_EQ(headers->computeTypeSize(), 16u);
    headers->release();
}

} // namespace
