/*
 * Hands out one shared kqObjectHooks instance, built on first use.
 */
#include "engine/core/containers/kqContainerRef.h"

namespace Vyx::Core
{

kqObjectHooks& kqGetObjectHooks()
{
    static kqObjectHooks hooks;
    return hooks;
}

} // namespace Vyx::Core
