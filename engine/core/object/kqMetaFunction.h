#pragma once
// A named, callable entry of a class that tools and subsystems look up by name. The
// 16-byte record is the registering subsystem's; it is stored and returned unchanged.
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{

struct kqMetaFunctionRecord
{
    uint8_t bytes[16];
};

class kqMetaFunction : public kqObject
{
    KQ_DECLARE_CLASS(kqMetaFunction, kqObject)
public:
    kqStringRef _functionName;
    kqMetaFunctionRecord _functionPointer;
};

} // namespace Vyx::Core
