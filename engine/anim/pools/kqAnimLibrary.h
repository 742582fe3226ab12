#pragma once
// Start-up and shutdown of the animation library's process-wide pools.
#include "engine/anim/pools/kqOmbrelContextPool.h"

namespace Vyx::Anim
{

struct kqAnimLibrary
{
    // The eight object pools (kqAnimPools::createPools from the engine configuration).
    static Core::kqResult createPools();
    // Releases them; the combiner's registration enters this as a shutdown function.
    static void releasePools();

    // Installs the decoder library's memory manager, then makes the context pool in the
    // Static memory pool and configures it from the engine configuration. A second call
    // keeps the pool there is.
    static Core::kqResult createContextPool();
    // Releases the context pool (its contexts with it), then the decoder's memory manager.
    static void releaseContextPool();
    // Null before createContextPool and after releaseContextPool.
    static kqOmbrelContextPool* getContextPool();
};

} // namespace Vyx::Anim
