#pragma once
// Engine singletons: ordinary objects made through their meta object on first use and
// listed (creation order) until the Core releases them last to first.
#include <mutex>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{

class kqSingleton : public kqObject
{
    KQ_DECLARE_CLASS(kqSingleton, kqObject)
public:
    static void registerSingleton(kqObject* instance);
    static void unregisterSingleton(kqObject* instance);
    static int32_t getSingletonCount();
    // Releases the creation reference of every listed singleton, last to first.
    static void releaseAll();
    // Creation of any singleton runs under this lock, so two threads never make two.
    static std::recursive_mutex& creationLock();
};

// T derives from kqSingleton and calls attach(this) from userInstantiate and detach(this)
// from userRelease.
template <class T> class kqTSingleton
{
public:
    static T* getInstance()
    {
        if (T* t = sInstance.load(std::memory_order_acquire))
            return t;
        std::lock_guard<std::recursive_mutex> guard(kqSingleton::creationLock());
        if (T* t = sInstance.load(std::memory_order_acquire))
            return t;
        kqMetaObject* meta = T::getClassMetaSafe();
        if (meta && meta->_instanceCount.load() == 0)
            kqMetaObject::createInstance(meta, kqObjectPoolById(kqPoolId::kStatic));
        return sInstance.load(std::memory_order_acquire);
    }
    static void attach(T* instance)
    {
        sInstance.store(instance, std::memory_order_release);
        kqSingleton::registerSingleton(instance);
    }
    static void detach(T* instance)
    {
        kqSingleton::unregisterSingleton(instance);
        T* expected = instance;
        sInstance.compare_exchange_strong(expected, nullptr);
    }

private:
    static inline std::atomic<T*> sInstance{nullptr};
};

} // namespace Vyx::Core
