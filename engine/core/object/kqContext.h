#pragma once
// The base of the engine's contexts (memory, files, rendering): a registered class without
// fields of its own; each context adds its activate and deactivate operations.
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{

class kqContext : public kqObject
{
    KQ_DECLARE_CLASS(kqContext, kqObject)
public:
    kqContext() = default;
};

} // namespace Vyx::Core
