#include "engine/utils/catalogue/kqUtilsRegistration.h"

#include "engine/utils/containers/kqStacks.h"
#include "engine/utils/factory/kqObjectFactory.h"
#include "engine/utils/network/kqHttpRequest.h"
#include "engine/utils/network/kqSocket.h"
#include "engine/utils/network/kqTransferProtocol.h"
#include "engine/utils/profile/kqProfileGuidedCodePositioning.h"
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
    KQ_ABSENT(kqDataPump),
    KQ_ABSENT(kqDataPumpBitMaskInterface),
    KQ_ABSENT(kqDataPumpBitMaskSource),
    KQ_ABSENT(kqDataPumpFloatLinearInterface),
    KQ_ABSENT(kqDataPumpFloatSource),
    KQ_ABSENT(kqDataPumpInfo),
    KQ_ABSENT(kqDataPumpInterface),
    KQ_ABSENT(kqDataPumpList),
    KQ_ABSENT(kqDataPumpManager),
    KQ_ABSENT(kqDataPumpSource),
    KQ_ABSENT(kqDataPumpVec3fLinearInterface),
    KQ_ABSENT(kqDataPumpVec3fSource),
    KQ_ABSENT(kqDataPumpVec4fBezierInterface),
    KQ_ABSENT(kqDataPumpVec4fLinearInterface),
    KQ_ABSENT(kqDataPumpVec4fSource),
    KQ_ABSENT(kqNonRefCountedDataBindingList),
    KQ_ABSENT(kqDataBindingList),
    KQ_ABSENT(kqDataBinding),
    KQ_ABSENT(kqDataBindingEntityListItem),
    KQ_ABSENT(kqDataBindingEntity),
    KQ_ABSENT(kqDataBindingManager),
    KQ_ABSENT(kqDataTransformStatic),
    KQ_ABSENT(kqDataTransformList),
    KQ_ABSENT(kqDataTransform),
    KQ_ABSENT(kqDataTransformIntBool),
    KQ_ABSENT(kqDataTransformIntFloat),
    KQ_ABSENT(kqDataTransformFloatBool),
    KQ_ABSENT(kqDataTransformFloatInt),
    KQ_ABSENT(kqDataTransformTypeConversion),
    KQ_ABSENT(kqDataTransformFloatListAccumulator),
    KQ_ABSENT(kqDataTransformObjectListIndexer),
    KQ_ABSENT(kqDataTransformFloatListIndexer),
    KQ_ABSENT(kqDataTransformDataListIndexer),
    KQ_ABSENT(kqDataTransformVec3fZSelector),
    KQ_ABSENT(kqDataTransformVec3fYSelector),
    KQ_ABSENT(kqDataTransformVec3fXSelector),
    KQ_ABSENT(kqDataTransformVec4fWSelector),
    KQ_ABSENT(kqDataTransformVec4fZSelector),
    KQ_ABSENT(kqDataTransformVec4fYSelector),
    KQ_ABSENT(kqDataTransformVec4fXSelector),
    KQ_ABSENT(kqDataTransformBoolNegator),
    KQ_ABSENT(kqVariantArrayMetaField),
    KQ_ABSENT(kqVariantMetaField),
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
const Core::kqMetaEnumGetter kEnumOrder[] = {nullptr, &kqGetZipCaseSensitivityEnum, &kqGetUtilsConstantsEnum};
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
