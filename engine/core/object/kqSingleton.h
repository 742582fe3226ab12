#pragma once
// Engine singletons: ordinary objects made through their meta object, listed in creation
// order in the singleton list (which holds no references: the creation reference keeps
// each alive) until the Core releases them last to first at shut-down.
//
// Start-up singletons are named by a chain of static entries: when Core start-up registers
// kqSingleton, its hook makes one instance of each, the Core's own entries first, then the
// host program's (KQ_STARTUP_SINGLETON), each chain from its head (entries pushed later are
// made first).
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
    static kqObject* getSingleton(int32_t index);
    // Releases every listed singleton, last to first, then lets the list itself go.
    static void releaseAll();
    // Creation of any singleton runs under this lock, so two threads never make two.
    static std::recursive_mutex& creationLock();
    // The registration hook: while a Core starts, adds its shut-down step and makes the
    // start-up singletons (once per Core).
    static void createStartupSingletons();
};

// One entry of a start-up chain: a registered class (made through its meta object in the
// Static pool), or a service its own code makes and ends (create / destroy).
struct kqStartupSingletonEntry
{
    kqMetaGetter getClassMeta;
    kqObject* (*create)();
    void (*destroy)(kqObject* instance);
    kqStartupSingletonEntry* next;
    kqObject* instance; // what create gave this Core
};

// Push at static initialisation; the value only lets a static hold the call.
int kqPushStartupSingleton(kqStartupSingletonEntry* entry);     // the host program's chain
int kqPushCoreStartupSingleton(kqStartupSingletonEntry* entry); // the Core's own chain

// T derives from kqSingleton and calls attach(this) from userInstantiate and detach(this)
// from userRelease; a released instance clears the pointer, so the next getInstance makes a
// fresh one (also after the Core was shut down and started again).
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
    static T* getInstanceIfCreated() { return sInstance.load(std::memory_order_acquire); }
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

#define KQ_STARTUP_CONCAT_(a, b) a##b
#define KQ_STARTUP_CONCAT(a, b) KQ_STARTUP_CONCAT_(a, b)
// A registered kqSingleton class of the host program that Core start-up makes (GameTime).
#define KQ_STARTUP_SINGLETON(X)                                                                              \
    namespace                                                                                                \
    {                                                                                                        \
    ::Vyx::Core::kqStartupSingletonEntry KQ_STARTUP_CONCAT(kqStartupEntry, __LINE__){                        \
        &X::getClassMetaSafe, nullptr, nullptr, nullptr, nullptr};                                           \
    [[maybe_unused]] const int KQ_STARTUP_CONCAT(kqStartupPushed, __LINE__) =                                \
        ::Vyx::Core::kqPushStartupSingleton(&KQ_STARTUP_CONCAT(kqStartupEntry, __LINE__));                   \
    }
