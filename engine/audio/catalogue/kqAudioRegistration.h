#pragma once
// The eager registration of the Audio library's classes and enumerations, in its fixed order.
#include "engine/core/catalogue/kqCoreEnums.h"
#include "engine/core/catalogue/kqCoreRegistration.h"

namespace Vyx::Audio
{

// Registers every Audio class not registered yet (kqWindow comes with the context); running
// it again registers nothing new. Classes register on first use; tools call it to list them.
void kqAudioRegisterMetaObjects();

// The library's class order; count in *count.
const Core::kqCoreClassPlace* kqGetAudioClassPlaces(int32_t* count);

// OpenState, CodecType, ModeFlags, DebugLevel, StreamBufferUnits, and the step making them
// (it answers StreamBufferUnits).
const Core::kqMetaEnumGetter* kqGetAudioEnumOrder(int32_t* count);
Core::kqMetaEnum* kqAudioRegisterEnums();

} // namespace Vyx::Audio
