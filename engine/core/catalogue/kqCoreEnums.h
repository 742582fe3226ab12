#pragma once
// The Core's enumerations, each with its lazy getter; kqCoreRegisterEnums creates them all.
// "Mode" and "State" name three enumerations each, told apart by their getters.
#include "engine/core/object/kqMetaEnum.h"

namespace Vyx::Core
{

kqMetaEnum* kqGetCorePlatformEnum();
kqMetaEnum* kqGetKQXLimitsEnum();
kqMetaEnum* kqGetCoreLanguageEnum();
kqMetaEnum* kqGetCoreMediaEnum();
kqMetaEnum* kqGetBlockingTypeEnum();
kqMetaEnum* kqGetCallInterceptModeEnum();
kqMetaEnum* kqGetReportModeEnum();
kqMetaEnum* kqGetLocationTypeEnum();
kqMetaEnum* kqGetFormatFlagsEnum();
kqMetaEnum* kqGetPriorityEnum();
kqMetaEnum* kqGetKQZLoaderStateEnum();
kqMetaEnum* kqGetNameTypeEnum();
kqMetaEnum* kqGetLoadStateEnum();
kqMetaEnum* kqGetFileTypeEnum();
kqMetaEnum* kqGetReportTypeEnum();
kqMetaEnum* kqGetDirectionEnum();
kqMetaEnum* kqGetPoolOptionFlagsEnum();
kqMetaEnum* kqGetPoolOptionsEnum();
kqMetaEnum* kqGetArchiveBlockStateEnum();
kqMetaEnum* kqGetArchiveBlockTaskStateEnum();
kqMetaEnum* kqGetSeekEnum();
kqMetaEnum* kqGetFileModeEnum();
kqMetaEnum* kqGetArchiveSearchPolicyEnum();
kqMetaEnum* kqGetFolderFilterEnum();
kqMetaEnum* kqGetFolderModeEnum();
kqMetaEnum* kqGetFileStatusEnum();
kqMetaEnum* kqGetFileWorkTypeEnum();
kqMetaEnum* kqGetFieldTraverseReturnValueEnum();
kqMetaEnum* kqGetFieldFlagsEnum();

using kqMetaEnumGetter = kqMetaEnum* (*)();

// The Core's enumeration getters in its order; count in *count.
const kqMetaEnumGetter* kqGetCoreEnumOrder(int32_t* count);

// Creates every Core enumeration not created yet, in the Core's order; returns the last ("Flags").
kqMetaEnum* kqCoreRegisterEnums();

} // namespace Vyx::Core
