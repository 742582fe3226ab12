#pragma once
// The eager registration of the Utils library's classes, in the library's fixed order.
#include "engine/core/catalogue/kqCoreEnums.h"
#include "engine/core/catalogue/kqCoreRegistration.h"

namespace Vyx::Utils
{

// Registers every Utils class that is not registered yet, with what each depends on;
// running it again registers nothing new. Nothing in the engine calls it: classes
// register on first use, and tools call it to list the whole library.
void kqUtilsRegisterMetaObjects();

// The library's class order, every place of it (absent classes included); count in *count.
const Core::kqCoreClassPlace* kqGetUtilsClassPlaces(int32_t* count);

// The library's enumerations in their creation order (a null getter: not built yet), and the
// step that creates them; it answers the last one ("constants") when it exists.
const Core::kqMetaEnumGetter* kqGetUtilsEnumOrder(int32_t* count);
Core::kqMetaEnum* kqUtilsRegisterEnums();

} // namespace Vyx::Utils
