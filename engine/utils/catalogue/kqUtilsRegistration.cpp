#include "engine/utils/catalogue/kqUtilsRegistration.h"

#include "engine/utils/binding/kqDataBinding.h"
#include "engine/utils/binding/kqDataTransform.h"
#include "engine/utils/binding/kqVariant.h"
#include "engine/utils/containers/kqStacks.h"
#include "engine/utils/factory/kqObjectFactory.h"
#include "engine/utils/network/kqHttpRequest.h"
#include "engine/utils/network/kqSocket.h"
#include "engine/utils/network/kqTransferProtocol.h"
#include "engine/utils/profile/kqProfileGuidedCodePositioning.h"
#include "engine/utils/pumps/kqDataPump.h"
#include "engine/utils/quantize/kqCompression.h"
#include "engine/utils/random/kqRandomMetaField.h"
#include "engine/utils/random/kqRandomNumber.h"
#include "engine/utils/stats/kqStatistics.h"
#include "engine/utils/time/kqFrameTime.h"
#include "engine/utils/values/kqMatrixStack.h"
#include "engine/utils/values/kqValueObjects.h"
#include "engine/utils/zip/kqZipFile.h"

namespace Vyx::Utils
{

using Core::kqCoreClassPlace;

// One line per place, as in the Core's driver: a class that joins the library turns its
// KQ_ABSENT line into KQ_PRESENT (KQ_PRESENT_AS for a nested class, under its name).
#define KQ_PRESENT(X) kqCoreClassPlace{#X, &X::getClassMetaSafe}
#define KQ_PRESENT_AS(name, X) kqCoreClassPlace{#name, &X::getClassMetaSafe}
#define KQ_ABSENT(name) kqCoreClassPlace{#name, nullptr}

namespace
{
const kqCoreClassPlace kPlaces[] = {
    KQ_PRESENT(kqOsxNetworkInit),
    KQ_PRESENT(kqZipFile),
    KQ_PRESENT(kqFrameTime),
    KQ_PRESENT(kqHttpRequest),
    KQ_PRESENT(kqSocket),
    KQ_PRESENT(kqTransferProtocol),
    KQ_PRESENT(kqFloatingPointRandomNumber),
    KQ_PRESENT(kqMersenneTwisterRandomNumber),
    KQ_PRESENT(kqRandomArrayMetaField),
    KQ_PRESENT(kqRandomMetaField),
    KQ_PRESENT(kqRandomNumber),
    KQ_PRESENT(kqIntCallGraphNodeHashTable),
    KQ_PRESENT(kqCallGraphNodeList),
    KQ_PRESENT(kqCallGraphNode),
    KQ_PRESENT(kqCallGraphEdgeList),
    KQ_PRESENT(kqCallGraphEdge),
    KQ_PRESENT(kqProfileGuidedCodePositioning),
    KQ_PRESENT(kqAdaptiveFloatHistogramBuilder),
    KQ_PRESENT(kqFloatHistogram),
    KQ_PRESENT(kqIntHistogram),
    KQ_PRESENT(kqNonUniformIntHistogram),
    KQ_PRESENT(kqDataPump),
    KQ_PRESENT(kqDataPumpBitMaskInterface),
    KQ_PRESENT(kqDataPumpBitMaskSource),
    KQ_PRESENT(kqDataPumpFloatLinearInterface),
    KQ_PRESENT(kqDataPumpFloatSource),
    KQ_PRESENT(kqDataPumpInfo),
    KQ_PRESENT(kqDataPumpInterface),
    KQ_PRESENT(kqDataPumpList),
    KQ_PRESENT(kqDataPumpManager),
    KQ_PRESENT(kqDataPumpSource),
    KQ_PRESENT(kqDataPumpVec3fLinearInterface),
    KQ_PRESENT(kqDataPumpVec3fSource),
    KQ_PRESENT(kqDataPumpVec4fBezierInterface),
    KQ_PRESENT(kqDataPumpVec4fLinearInterface),
    KQ_PRESENT(kqDataPumpVec4fSource),
    KQ_PRESENT(kqNonRefCountedDataBindingList),
    KQ_PRESENT(kqDataBindingList),
    KQ_PRESENT(kqDataBinding),
    KQ_PRESENT(kqDataBindingEntityListItem),
    KQ_PRESENT(kqDataBindingEntity),
    KQ_PRESENT(kqDataBindingManager),
    KQ_PRESENT(kqDataTransformStatic),
    KQ_PRESENT(kqDataTransformList),
    KQ_PRESENT(kqDataTransform),
    KQ_PRESENT(kqDataTransformIntBool),
    KQ_PRESENT(kqDataTransformIntFloat),
    KQ_PRESENT(kqDataTransformFloatBool),
    KQ_PRESENT(kqDataTransformFloatInt),
    KQ_PRESENT(kqDataTransformTypeConversion),
    KQ_PRESENT(kqDataTransformFloatListAccumulator),
    KQ_PRESENT(kqDataTransformObjectListIndexer),
    KQ_PRESENT(kqDataTransformFloatListIndexer),
    KQ_PRESENT(kqDataTransformDataListIndexer),
    KQ_PRESENT(kqDataTransformVec3fZSelector),
    KQ_PRESENT(kqDataTransformVec3fYSelector),
    KQ_PRESENT(kqDataTransformVec3fXSelector),
    KQ_PRESENT(kqDataTransformVec4fWSelector),
    KQ_PRESENT(kqDataTransformVec4fZSelector),
    KQ_PRESENT(kqDataTransformVec4fYSelector),
    KQ_PRESENT(kqDataTransformVec4fXSelector),
    KQ_PRESENT(kqDataTransformBoolNegator),
    KQ_PRESENT(kqVariantArrayMetaField),
    KQ_PRESENT(kqVariantMetaField),
    KQ_PRESENT(kqNonRefCountedMatrixObjectListStack),
    KQ_PRESENT(kqNonRefCountedMatrixObjectList),
    KQ_PRESENT(kqMatrixObjectList),
    KQ_PRESENT(kqMatrixObject),
    KQ_PRESENT(kqMatrixStack),
    KQ_PRESENT(kqNonRefCountedObjectStack),
    KQ_PRESENT(kqObjectFactory),
    KQ_PRESENT(kqObjectFactoryInfo),
    KQ_PRESENT(kqObjectFactoryParameterEnum),
    KQ_PRESENT(kqObjectFactoryParameterBool),
    KQ_PRESENT(kqObjectFactoryParameterFloatMinMax),
    KQ_PRESENT(kqObjectFactoryParameterFloat),
    KQ_PRESENT(kqObjectFactoryParameter),
    KQ_PRESENT(kqObjectStack),
    KQ_PRESENT(kqUnsignedIntPriorityQueue),
    KQ_PRESENT(kqIntPriorityQueue),
    KQ_PRESENT(kqObjectPriorityQueue),
    KQ_PRESENT(kqPriorityQueue),
    KQ_PRESENT(kqNonRefCountedVec3fObjectList),
    KQ_PRESENT(kqVec3fObjectList),
    KQ_PRESENT(kqVec3fObject),
    KQ_PRESENT(kqNonRefCountedVec4fObjectList),
    KQ_PRESENT(kqVec4fObjectList),
    KQ_PRESENT(kqVec4fObject),
    KQ_PRESENT(kqVolumeListStack),
    KQ_PRESENT(kqVolumeStack),
    KQ_PRESENT(kqCompression),
    KQ_PRESENT(kqMeanAndStandardDeviation),
    KQ_PRESENT(kqNetworkInit),
    KQ_PRESENT(kqFloatStack),
    KQ_PRESENT(kqIntStack),
    KQ_PRESENT_AS(headerArrayMetaField, kqHttpRequest::headerArrayMetaField),
    KQ_PRESENT_AS(headerMetaField, kqHttpRequest::headerMetaField),
};
} // namespace

#undef KQ_PRESENT
#undef KQ_PRESENT_AS
#undef KQ_ABSENT

const kqCoreClassPlace* kqGetUtilsClassPlaces(int32_t* count)
{
    return kqCatalogueRows(kPlaces, count);
}

namespace
{
// KQ_UTILS_PLAY_MODE, ZipCaseSensitivity, constants.
const Core::kqMetaEnumGetter kEnumOrder[] = {&kqGetUtilsPlayModeEnum, &kqGetZipCaseSensitivityEnum, &kqGetUtilsConstantsEnum};
} // namespace

const Core::kqMetaEnumGetter* kqGetUtilsEnumOrder(int32_t* count)
{
    return kqCatalogueRows(kEnumOrder, count);
}

Core::kqMetaEnum* kqUtilsRegisterEnums()
{
    return Core::kqRegisterEnumsInOrder(kEnumOrder);
}

void kqUtilsRegisterMetaObjects()
{
    kqRegisterPlaces(kPlaces);
}

} // namespace Vyx::Utils
