/*
 * Holds the one registry behind a file-local pointer and runs the collected destroy functions
 * backwards. The first getInstance call adds the registry's own destroyInstance before a caller
 * can add another, so it sits in slot 0. destroyAll therefore frees the registry after the other
 * singletons.
 */
#include "online/zqCore/zqMemory/zqSingleton.h"

namespace {
zqSingletonRegistryImpl* gRegistry = nullptr;
}

bool zqSingletonRegistryImpl::add(zqDestroyFunction destroy)
{
    if (m_destroying || !destroy)
        return false;
    const uint32_t before = m_functions.getSize();
    return m_functions.pushBack(destroy) == before + 1;
}

void zqSingletonRegistryImpl::destroyAll()
{
    // Set before the loop, so a destroy function that creates a singleton has its registration
    // refused, which stops the program.
    m_destroying = true;
    // The registry's own destroy function is the first entry: it frees this object, so the
    // loop stops touching members once it has run.
    for (uint32_t i = m_functions.getSize(); i-- > 0;)
    {
        zqDestroyFunction f = m_functions[i];
        if (i == 0)
        {
            f();
            return;
        }
        f();
    }
}

zqSingletonRegistryImpl* zqSingleton<zqSingletonRegistryImpl>::getInstance()
{
    if (gRegistry)
        return gRegistry;
    zqSingletonRegistryImpl* created = zqMemory::create<zqSingletonRegistryImpl>();
    if (!created)
        zqMemory::stop("singleton registry without memory");
    gRegistry = created;
    created->add(&zqSingleton<zqSingletonRegistryImpl>::destroyInstance);
    return gRegistry;
}

bool zqSingleton<zqSingletonRegistryImpl>::exists()
{
    return gRegistry != nullptr;
}

void zqSingleton<zqSingletonRegistryImpl>::destroyInstance()
{
    zqSingletonRegistryImpl* registry = gRegistry;
    // Cleared first, so exists() is already false while the destructor runs.
    gRegistry = nullptr;
    zqMemory::destroy(registry);
}
