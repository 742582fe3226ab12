#pragma once
// The graphics library's enumerations, each behind its lazy getter (the function an enum
// field keeps); kqGfxRegisterEnums creates every one still missing, in the library's order.
#include <cstdint>

#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/object/kqMetaEnum.h"

namespace Vyx::Gfx
{

Core::kqMetaEnum* kqGetIndexTypeEnum();              // KQ_INDEX_TYPE
Core::kqMetaEnum* kqGetVertexPacktypeEnum();         // KQ_VERTEX_PACKTYPE
Core::kqMetaEnum* kqGetVertexUsageEnum();            // KQ_VERTEX_USAGE
Core::kqMetaEnum* kqGetVertexTypeEnum();             // KQ_VERTEX_TYPE
Core::kqMetaEnum* kqGetDataTypeZorvaEnum();          // KQ_DATA_TYPE_ZORVA
Core::kqMetaEnum* kqGetDataTypeOsxEnum();            // KQ_DATA_TYPE_OSX
Core::kqMetaEnum* kqGetVertexTypePs3Enum();          // KQ_VERTEX_TYPE_PS3
Core::kqMetaEnum* kqGetCellGcmVertexTypeEnum();      // KQ_CELL_GCM_VERTEX_TYPE
Core::kqMetaEnum* kqGetVertexUsagePs3Enum();         // KQ_VERTEX_USAGE_PS3
Core::kqMetaEnum* kqGetGfxGxAttrtypeEnum();          // KQ_GFX_GX_ATTRTYPE
Core::kqMetaEnum* kqGetGfxGxCompcntEnum();           // KQ_GFX_GX_COMPCNT
Core::kqMetaEnum* kqGetGfxGxVaEnum();                // KQ_GFX_GX_VA
Core::kqMetaEnum* kqGetGfxGxComptypeEnum();          // KQ_GFX_GX_COMPTYPE
Core::kqMetaEnum* kqGetGfxGxCmdEnum();               // KQ_GFX_GX_CMD
Core::kqMetaEnum* kqGetVertexTypeWin32Enum();        // KQ_VERTEX_TYPE_WIN32
Core::kqMetaEnum* kqGetVertexUsageWin32Enum();       // KQ_VERTEX_USAGE_WIN32
Core::kqMetaEnum* kqGetVertexTypeXenonEnum();        // KQ_VERTEX_TYPE_XENON
Core::kqMetaEnum* kqGetGpuVertexTypeEnum();          // KQ_GPU_VERTEX_TYPE
Core::kqMetaEnum* kqGetGpuSwizzleEnum();             // KQ_GPU_SWIZZLE
Core::kqMetaEnum* kqGetGpuNumformatEnum();           // KQ_GPU_NUMFORMAT
Core::kqMetaEnum* kqGetGpuVertexsignEnum();          // KQ_GPU_VERTEXSIGN
Core::kqMetaEnum* kqGetGpuEndianEnum();              // KQ_GPU_ENDIAN
Core::kqMetaEnum* kqGetVertexUsageXenonEnum();       // KQ_VERTEX_USAGE_XENON
Core::kqMetaEnum* kqGetGfxIndexarrayFlagsEnum();     // KQ_GFX_INDEXARRAY_FLAGS
Core::kqMetaEnum* kqGetGfxVertexarrayFlagsEnum();    // KQ_GFX_VERTEXARRAY_FLAGS
Core::kqMetaEnum* kqGetGfxShaderTypeEnum();          // KQ_GFX_SHADER_TYPE
Core::kqMetaEnum* kqGetGfxMultisampleTypeEnum();     // KQ_GFX_MULTISAMPLE_TYPE
Core::kqMetaEnum* kqGetGfxPlatformEnum();            // KQ_GFX_PLATFORM
Core::kqMetaEnum* kqGetGfxRenderTargetIndexEnum();   // KQ_GFX_RENDER_TARGET_INDEX
Core::kqMetaEnum* kqGetGfxScissorTypeEnum();         // KQ_GFX_SCISSOR_TYPE
Core::kqMetaEnum* kqGetGfxVideoFormatEnum();         // KQ_GFX_VIDEO_FORMAT
Core::kqMetaEnum* kqGetGfxStencilOperationEnum();    // KQ_GFX_STENCIL_OPERATION
Core::kqMetaEnum* kqGetGfxStencilFunctionEnum();     // KQ_GFX_STENCIL_FUNCTION
Core::kqMetaEnum* kqGetGfxFogModeEnum();             // KQ_GFX_FOG_MODE
Core::kqMetaEnum* kqGetGfxRenderModeEnum();          // KQ_GFX_RENDER_MODE
Core::kqMetaEnum* kqGetGfxDepthTestFunctionEnum();   // KQ_GFX_DEPTH_TEST_FUNCTION
Core::kqMetaEnum* kqGetGfxCullFaceModeEnum();        // KQ_GFX_CULL_FACE_MODE
Core::kqMetaEnum* kqGetGfxShadingModeEnum();         // KQ_GFX_SHADING_MODE
Core::kqMetaEnum* kqGetGfxAlphaFunctionEnum();       // KQ_GFX_ALPHA_FUNCTION
Core::kqMetaEnum* kqGetGfxMatrixStackEnum();         // KQ_GFX_MATRIX_STACK
Core::kqMetaEnum* kqGetGfxRenderBufferBitsEnum();    // KQ_GFX_RENDER_BUFFER_BITS
Core::kqMetaEnum* kqGetGfxBlendingEquationEnum();    // KQ_GFX_BLENDING_EQUATION
Core::kqMetaEnum* kqGetGfxBlendingFunctionEnum();    // KQ_GFX_BLENDING_FUNCTION
Core::kqMetaEnum* kqGetGfxTextureCoordSourceEnum();  // KQ_GFX_TEXTURE_COORD_SOURCE
Core::kqMetaEnum* kqGetGfxTextureStageTypeEnum();    // KQ_GFX_TEXTURE_STAGE_TYPE
Core::kqMetaEnum* kqGetGfxTextureArgumentEnum();     // KQ_GFX_TEXTURE_ARGUMENT
Core::kqMetaEnum* kqGetGfxTextureFunctionEnum();     // KQ_GFX_TEXTURE_FUNCTION
Core::kqMetaEnum* kqGetGfxTextureFunctionTypeEnum(); // KQ_GFX_TEXTURE_FUNCTION_TYPE
Core::kqMetaEnum* kqGetGfxStateModifierEnum();       // KQ_GFX_STATE_MODIFIER
Core::kqMetaEnum* kqGetGfxPixelPipelineModeEnum();   // KQ_GFX_PIXEL_PIPELINE_MODE
Core::kqMetaEnum* kqGetGfxVertexPipelineModeEnum();  // KQ_GFX_VERTEX_PIPELINE_MODE
Core::kqMetaEnum* kqGetGfxTextureModeEnum();         // KQ_GFX_TEXTURE_MODE
Core::kqMetaEnum* kqGetGfxTextureSourceEnum();       // KQ_GFX_TEXTURE_SOURCE
Core::kqMetaEnum* kqGetGfxTextureWrapEnum();         // KQ_GFX_TEXTURE_WRAP
Core::kqMetaEnum* kqGetGfxTextureFilterEnum();       // KQ_GFX_TEXTURE_FILTER
Core::kqMetaEnum* kqGetGfxTextureFormatEnum();       // KQ_GFX_TEXTURE_FORMAT
Core::kqMetaEnum* kqGetGfxImageOrderEnum();          // KQ_GFX_IMAGE_ORDER
Core::kqMetaEnum* kqGetGfxMaterialComponentEnum();   // KQ_GFX_MATERIAL_COMPONENT
Core::kqMetaEnum* kqGetGfxLightAttenuationEnum();    // KQ_GFX_LIGHT_ATTENUATION
Core::kqMetaEnum* kqGetGfxLightTypeEnum();           // KQ_GFX_LIGHT_TYPE
Core::kqMetaEnum* kqGetGfxDrawEnum();                // KQ_GFX_DRAW
Core::kqMetaEnum* kqGetGfxContextErrorEnum();        // KQ_GFX_CONTEXT_ERROR
Core::kqMetaEnum* kqGetGfxCapabilityEnum();          // KQ_GFX_CAPABILITY
Core::kqMetaEnum* kqGetOglTextureConstantsEnum();    // KQ_OGL_TEXTURE_CONSTANTS
Core::kqMetaEnum* kqGetDefaultShaderEnum();          // KQ_DEFAULT_SHADER
Core::kqMetaEnum* kqGetShaderconstantEnum();         // KQ_SHADERCONSTANT
Core::kqMetaEnum* kqGetTextureEnvParamEnum();        // KQ_TEXTURE_ENV_PARAM
Core::kqMetaEnum* kqGetGlesVersionEnum();            // KQ_GLES_VERSION
Core::kqMetaEnum* kqGetBlenderPriorityEnum();        // BlenderPriority
Core::kqMetaEnum* kqGetPs3ConstantsEnum();           // PS3_CONSTANTS
Core::kqMetaEnum* kqGetVertexComponentTypeEnum();    // KQ_VERTEX_COMPONENT_TYPE
Core::kqMetaEnum* kqGetVcConstantsEnum();            // VC_CONSTANTS
Core::kqMetaEnum* kqGetCompareChannelsEnum();        // CompareChannels
Core::kqMetaEnum* kqGetEndianFormatEnum();           // EndianFormat
Core::kqMetaEnum* kqGetDdsFlagsEnum();               // ddsFlags
Core::kqMetaEnum* kqGetImageOrderPreservationEnum(); // kqImageOrderPreservation

// The getters in the library's order; count in *count.
const Core::kqMetaEnumGetter* kqGetGfxEnumOrder(int32_t* count);

// Creates every Gfx enumeration not created yet, in order; answers the last
// (kqImageOrderPreservation). Classes do not need it: their enum fields ask the getters.
Core::kqMetaEnum* kqGfxRegisterEnums();

} // namespace Vyx::Gfx
