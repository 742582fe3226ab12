#pragma once
// The eager registration of the animation library's classes and enumerations, in the
// library's fixed order.
#include <cstdint>

#include "engine/core/catalogue/kqCoreRegistration.h"

namespace Vyx::Anim
{

// Registers every animation class of the library's order that is not registered yet;
// running it again registers nothing new. Answers the last class's meta object
// (kqOmbrelContextPool).
Core::kqMetaObject* kqAnimRegisterMetaObjects();
// The four enumerations (Status, TransitionMode, CombineMode, ReflectionType); answers the last.
Core::kqMetaEnum* kqAnimRegisterEnums();

// Every place of the class order (absent classes included); count in *count.
const Core::kqCoreClassPlace* kqGetAnimClassPlaces(int32_t* count);
const Core::kqMetaEnumGetter* kqGetAnimEnumGetters(int32_t* count);

} // namespace Vyx::Anim
