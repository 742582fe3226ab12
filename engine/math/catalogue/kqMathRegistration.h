#pragma once
// The eager registration of the Math library's classes and its enumerations.
#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFieldKinds.h"

namespace Vyx::Math
{

// Registers every Math class that is not registered yet, with what each depends on;
// running it again registers nothing new. Nothing in the engine relies on it: classes
// register on first use, and tools call it to list the whole library.
void kqMathRegisterMetaObjects();

// The volume classes the graphics library needs first: kqVolume, kqPlane, kqAABox,
// kqSphere and kqRay, in this order.
void kqMathRegisterGfxDependencies();

// The library's class order, every place of it (absent classes included); count in *count.
const Core::kqCoreClassPlace* kqGetMathClassPlaces(int32_t* count);

// The eight enumerations, each made by its getter on first use.
Core::kqMetaEnum* kqMathGetInterpolationEnum();
Core::kqMetaEnum* kqMathGetTransformEnum();
Core::kqMetaEnum* kqMathGetMatrixDecompositionEnum();
Core::kqMetaEnum* kqMathGetColorspaceFormatEnum();
Core::kqMetaEnum* kqMathGetPlanarRegionEnum();
Core::kqMetaEnum* kqMathGetSpatialRegionEnum();
Core::kqMetaEnum* kqMathGetContainmentResultsEnum();
Core::kqMetaEnum* kqMathGetIntersectionSidesEnum();

// Creates every enumeration still missing, in the library's order; returns ISET_SIDES.
Core::kqMetaEnum* kqMathRegisterEnums();

// The enumeration getters in the library's order; count in *count.
const Core::kqMetaEnumGetter* kqGetMathEnumOrder(int32_t* count);

} // namespace Vyx::Math
