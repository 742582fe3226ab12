#pragma once
// The scene-graph library's enumerations, each behind its lazy getter (the function an enum
// field keeps); kqSgRegisterEnums creates every one still missing, in the library's order.
#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/object/kqMetaEnum.h"

namespace Vyx::Sg
{

Core::kqMetaEnum* kqGetDefaultTraverseChildTestStateEnum(); // DefaultTraverseChildTestState
Core::kqMetaEnum* kqGetTraversalReturnEnum();               // KQ_TRAVERSAL_RETURN
Core::kqMetaEnum* kqGetProcVertexComponentTypeEnum();       // ProcVertexComponentType
Core::kqMetaEnum* kqGetIsectTraversalModeEnum();            // ISECT_TRAVERSAL_MODE
Core::kqMetaEnum* kqGetCmdEnum();                           // CMD
Core::kqMetaEnum* kqGetInputCmdEnum();                      // InputCmd
Core::kqMetaEnum* kqGetRepeatModeEnum();                    // RepeatMode
Core::kqMetaEnum* kqGetTargetEnum();                        // TARGET
Core::kqMetaEnum* kqGetChannelEnum();                       // Channel
Core::kqMetaEnum* kqGetRenderTypeEnum();                    // RENDER_TYPE
Core::kqMetaEnum* kqGetTransparencyDrawModeEnum();          // TRANSPARENCY_DRAW_MODE
Core::kqMetaEnum* kqGetSorterModeEnum();                    // SORTER_MODE
Core::kqMetaEnum* kqGetModeEnum();                          // Mode
Core::kqMetaEnum* kqGetCameraProjectionTypeEnum();          // CameraProjectionType
Core::kqMetaEnum* kqGetCameraTypeEnum();                    // CameraType
Core::kqMetaEnum* kqGetNodeFlagsEnum();                     // NODE_FLAGS
Core::kqMetaEnum* kqGetVertexComponentTypeEnum();           // VERTEX_COMPONENT_TYPE
Core::kqMetaEnum* kqGetSamplerTypeEnum();                   // SAMPLER_TYPE
Core::kqMetaEnum* kqGetParameterTypeEnum();                 // PARAMETER_TYPE

// Creates the 19 enumerations still missing, in order; answers the last (PARAMETER_TYPE).
Core::kqMetaEnum* kqSgRegisterEnums();
// The getters in the library's order; count in *count.
const Core::kqMetaEnumGetter* kqGetSgEnumGetters(int32_t* count);

} // namespace Vyx::Sg
