#pragma once
// The eager registration of the graphics library's classes, in the library's fixed order.
#include <cstdint>

#include "engine/core/catalogue/kqCoreRegistration.h"

namespace Vyx::Gfx
{

// Registers every Gfx class of the library's order that is not registered yet (every
// platform's classes on every platform); running it again registers nothing new. Answers
// the last class's meta object (kqImage2ConvertFunctionList), null while it is absent.
Core::kqMetaObject* kqGfxRegisterMetaObjects();

// The library's registration: the Core's register-all, the volume classes the Gfx classes
// use (Math), then kqGfxRegisterMetaObjects. The enumerations stay with their getters.
Core::kqMetaObject* kqGfxRegister();

// The library's class order, every place of it (absent classes included); count in *count.
const Core::kqCoreClassPlace* kqGetGfxClassPlaces(int32_t* count);

} // namespace Vyx::Gfx
