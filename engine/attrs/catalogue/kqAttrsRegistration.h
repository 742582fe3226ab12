#pragma once
// The eager registration of the attribute library's classes, in the library's fixed order.
#include <cstdint>

#include "engine/core/catalogue/kqCoreRegistration.h"

namespace Vyx::Attrs
{

// Registers every Attrs class of the library's order that is not registered yet; running it
// again registers nothing new. Creates no enumeration (kqAttrsRegisterEnums does). Answers
// the last class's meta object (kqVisualContextAttrDefaultManager).
Core::kqMetaObject* kqAttrsRegisterMetaObjects();

// The library's registration: the Gfx library's (with Core and the Math classes it needs),
// then kqAttrsRegisterMetaObjects.
Core::kqMetaObject* kqAttrsRegister();

// The library's class order, every place of it (absent classes included); count in *count.
const Core::kqCoreClassPlace* kqGetAttrsClassPlaces(int32_t* count);

// The library's two enumerations in order (VertexArrayType, StaticHandles), and their creation
// in that order; answers the last one made.
const Core::kqMetaEnumGetter* kqGetAttrsEnumOrder(int32_t* count);
Core::kqMetaEnum* kqAttrsRegisterEnumsInOrder();

} // namespace Vyx::Attrs
