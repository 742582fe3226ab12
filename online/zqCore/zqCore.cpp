#include "online/zqCore/zqCore.h"

#include "online/zqCore/zqMemory/zqMallocMemory.h"
#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqMemory/zqSingleton.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace zqCore {
namespace {
bool gStarted = false;
}

// Defined with the crypto wrappers; a weak stand-in keeps the core usable without them.
void registerCryptoAlgorithms();

void init(int mode)
{
    if (gStarted)
    {
        ZQ_LOG_WARN("core", "init() has been called twice without an intermediate quit()");
        return;
    }
    if (mode == 1)
    {
        zqMemory::setAllocateFunction(&zqMallocMemory::allocate);
        zqMemory::setDeallocateFunction(&zqMallocMemory::deallocate);
        zqMemory::setReallocateFunction(&zqMallocMemory::reallocate);
        zqMemory::setAlignedAllocateFunction(&zqMallocMemory::alignedAllocate);
        zqMemory::setAlignedDeallocateFunction(&zqMallocMemory::alignedDeallocate);
        zqMemory::setAlignedReallocateFunction(&zqMallocMemory::alignedReallocate);
    }
    registerCryptoAlgorithms();
    zqLogOutput::setRegistrationOpen(false);
    gStarted = true;
}

void quit()
{
    if (!gStarted)
    {
        ZQ_LOG_WARN("core", "quit() has been called twice without an intermediate init()");
        return;
    }
    zqSingleton<zqSingletonRegistryImpl>::getInstance()->destroyAll();
    zqMallocMemory::reportLeaks();
    zqMemory::clearFunctions();
    zqLogOutput::setRegistrationOpen(true);
    gStarted = false;
}

bool isStarted()
{
    return gStarted;
}
} // namespace zqCore
