#pragma once
// The eager registration of the Display library's classes, in the library's fixed order.
#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/catalogue/kqCoreEnums.h"

namespace Vyx::Display
{

// Registers every Display class not registered yet; running it again registers nothing new.
// Classes register on first use; tools call it to list the whole library.
void kqDisplayRegisterMetaObjects();
// The library's registration entry: its classes, then its enumerations.
void kqDisplayRegister();

// The library's class order; count in *count.
const Core::kqCoreClassPlace* kqGetDisplayClassPlaces(int32_t* count);

// The library's enumerations in creation order, and the step that creates them (it answers
// the last one, the mouse signals).
const Core::kqMetaEnumGetter* kqGetDisplayEnumOrder(int32_t* count);
Core::kqMetaEnum* kqDisplayRegisterEnums();

} // namespace Vyx::Display
