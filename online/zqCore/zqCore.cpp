/*
 * Brings up the memory hooks, the crypto algorithms and libcurl in that order, and takes the
 * singletons, libcurl and the hooks down again. The order matters because libcurl allocates and
 * frees through the hooks. Two plain flags hold the state without a lock, so init and quit must
 * not run at the same time.
 */
#include "online/zqCore/zqCore.h"

#include <curl/curl.h>

#include "online/zqCore/zqMemory/zqMallocMemory.h"
#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqMemory/zqSingleton.h"
#include "online/zqCore/zqUtilities/zqEncoding.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace zqCore {
namespace {
bool gStarted = false;
bool gCurlStarted = false;

// The HTTP library allocates through the SDK's hooks.
void* curlAllocate(size_t size)
{
    return zqMemory::allocate(size);
}
void curlFree(void* p)
{
    zqMemory::deallocate(p);
}
void* curlReallocate(void* p, size_t size)
{
    return zqMemory::reallocate(p, size);
}
// libcurl releases this copy with curlFree, so it has to come from the same allocator.
char* curlStrdup(const char* text)
{
    return zqStrdup(text);
}
void* curlCallocate(size_t count, size_t size)
{
    return zqCallocate(count, size);
}
} // namespace

// Defined with the crypto wrappers; a weak stand-in keeps the core usable without them.
void registerCryptoAlgorithms();

void init(int mode)
{
    if (gStarted)
    {
        ZQ_LOG_WARN("core", "init() has been called twice without an intermediate quit()");
        return;
    }
    // The six hooks are replaced as a set, so a block is released by the back end that allocated
    // it.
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
    gCurlStarted = curl_global_init_mem(CURL_GLOBAL_DEFAULT, &curlAllocate, &curlFree, &curlReallocate,
                                        &curlStrdup, &curlCallocate) == CURLE_OK;
    // Not fatal: the core still counts as started, and quit skips the libcurl cleanup.
    if (!gCurlStarted)
        ZQ_LOG_ERR("core", "The HTTP library did not start");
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
    // Runs first, while libcurl and the memory hooks still work for the destructors.
    zqSingleton<zqSingletonRegistryImpl>::getInstance()->destroyAll();
    if (gCurlStarted)
        curl_global_cleanup();
    gCurlStarted = false;
    // After libcurl's cleanup, so that the memory it frees there is not reported as leaked.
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
