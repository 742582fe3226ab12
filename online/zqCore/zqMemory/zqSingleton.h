#pragma once
// SDK singletons: created on first use in SDK memory, each registering its destroy
// function with the registry, which zqCore::quit runs from the last registered to the
// first (the registry's own entry is first, so it goes last). Created on the game thread.
#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqMemory/zqMemory.h"

using zqDestroyFunction = void (*)();

class zqSingletonRegistryImpl
{
public:
    ZQ_MEMORY_OPERATORS
    virtual ~zqSingletonRegistryImpl() = default;
    // False while the registry is being destroyed.
    bool add(zqDestroyFunction destroy);
    // Runs every destroy function, last registered first.
    void destroyAll();
    bool isDestroying() const { return m_destroying; }
    uint32_t getCount() const { return m_functions.getSize(); }

private:
    zqArray<zqDestroyFunction> m_functions;
    bool m_destroying = false;
};

template <typename T> class zqSingleton
{
public:
    static T* getInstance()
    {
        if (s_instance)
            return s_instance;
        T* created = zqMemory::create<T>();
        if (!created)
            zqMemory::stop("singleton without memory");
        if (!registerDestroy(&destroyInstance))
        {
            zqMemory::destroy(created);
            zqMemory::stop("singleton registered while the SDK quits");
        }
        s_instance = created;
        return s_instance;
    }
    static bool exists() { return s_instance != nullptr; }
    static void destroyInstance()
    {
        T* instance = s_instance;
        s_instance = nullptr;
        zqMemory::destroy(instance);
    }

private:
    static bool registerDestroy(zqDestroyFunction destroy);
    static inline T* s_instance = nullptr;
};

template <> class zqSingleton<zqSingletonRegistryImpl>
{
public:
    static zqSingletonRegistryImpl* getInstance();
    static bool exists();
    static void destroyInstance();
};

template <typename T> bool zqSingleton<T>::registerDestroy(zqDestroyFunction destroy)
{
    return zqSingleton<zqSingletonRegistryImpl>::getInstance()->add(destroy);
}
