#include "engine/anim/pools/kqAnimLibrary.h"

#include "engine/anim/ombrel/PgOmbrelMemory.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Anim
{

namespace
{
kqOmbrelContextPool* gContextPool = nullptr;
} // namespace

Core::kqResult kqAnimLibrary::createContextPool()
{
    if (gContextPool)
        return Core::kSuccess;
    installOmbrelMemoryManager();
    Core::kqMemoryContext* context = Core::kqMemoryContext::get();
    kqOmbrelContextPool* pool = kqOmbrelContextPool::instantiateFromPool(context ? context->getStaticPool() : nullptr);
    if (!pool)
    {
        Core::kqReportHandler::reportError("kqAnimLibrary: no memory for the Ombrel context pool");
        releaseOmbrelMemoryManager();
        return Core::kFailure;
    }
    if (Core::kqRegistry* registry = Core::kqCoreGetRegistry())
        pool->configure(*registry);
    gContextPool = pool;
    return Core::kSuccess;
}

void kqAnimLibrary::releaseContextPool()
{
    if (!gContextPool)
        return;
    kqOmbrelContextPool* pool = gContextPool;
    gContextPool = nullptr;
    pool->release();
    releaseOmbrelMemoryManager();
}

kqOmbrelContextPool* kqAnimLibrary::getContextPool() { return gContextPool; }

Core::kqResult kqAnimLibrary::createPools() { return kqAnimPools::createPools(); }

void kqAnimLibrary::releasePools() { kqAnimPools::releasePools(); }

} // namespace Vyx::Anim
