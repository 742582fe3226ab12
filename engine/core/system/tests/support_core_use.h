#pragma once
// The engine's core registered for as long as a test's stage lives (registrations nest), for
// stages whose parts allocate from the core's pools (pictures read by the PNG reader, objects).
#include "engine/core/system/kqCore.h"

namespace Vyx::Core::Test {

struct CoreUse
{
    CoreUse() { kqCoreRegister(kqCoreHeaderVersion); }
    ~CoreUse() { kqCoreUnregister(); }
    CoreUse(const CoreUse&) = delete;
    CoreUse& operator=(const CoreUse&) = delete;
};

} // namespace Vyx::Core::Test
