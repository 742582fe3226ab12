#pragma once
// The eager registration of the scene-graph library's classes, in the library's fixed order.
#include <cstdint>

#include "engine/core/catalogue/kqCoreRegistration.h"

namespace Vyx::Sg
{

// Registers every scene-graph class of the library's order that is not registered yet;
// running it again registers nothing new. Answers the last class's meta object
// (kqTransformSource2List), null while it is absent.
Core::kqMetaObject* kqSgRegisterMetaObjects();

// The library's class order, every place of it (absent classes included); count in *count.
const Core::kqCoreClassPlace* kqGetSgClassPlaces(int32_t* count);

} // namespace Vyx::Sg
