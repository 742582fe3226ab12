#include "engine/core/object/kqSingleton.h"

#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Core
{

namespace
{
struct SingletonList
{
    std::mutex lock;
    kqObject** items = nullptr;
    int32_t count = 0, capacity = 0;
};
SingletonList& singletons()
{
    static SingletonList* list = new SingletonList;
    return *list;
}
} // namespace

std::recursive_mutex& kqSingleton::creationLock()
{
    return kqMetaSystem::registrationLock();
}

void kqSingleton::registerSingleton(kqObject* instance)
{
    SingletonList& s = singletons();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.count == s.capacity)
    {
        int32_t next = s.capacity ? s.capacity * 2 : 16;
        auto** grown = static_cast<kqObject**>(
            kqObjectAllocate(kqObjectPoolById(kqPoolId::kStatic), sizeof(kqObject*) * size_t(next), 0));
        if (!grown)
            return;
        if (s.items)
            memcpy(grown, s.items, sizeof(kqObject*) * size_t(s.count));
        kqObjectFree(nullptr, s.items, 0);
        s.items = grown;
        s.capacity = next;
    }
    s.items[s.count++] = instance; // the list takes no reference
}

void kqSingleton::unregisterSingleton(kqObject* instance)
{
    SingletonList& s = singletons();
    std::lock_guard<std::mutex> guard(s.lock);
    for (int32_t i = 0; i < s.count; ++i)
        if (s.items[i] == instance)
        {
            memmove(&s.items[i], &s.items[i + 1], sizeof(kqObject*) * size_t(s.count - i - 1));
            --s.count;
            return;
        }
}

int32_t kqSingleton::getSingletonCount()
{
    std::lock_guard<std::mutex> guard(singletons().lock);
    return singletons().count;
}

void kqSingleton::releaseAll()
{
    for (;;)
    {
        kqObject* last = nullptr;
        {
            std::lock_guard<std::mutex> guard(singletons().lock);
            if (singletons().count == 0)
                return;
            last = singletons().items[singletons().count - 1];
        }
        int32_t before = getSingletonCount();
        last->release();
        if (getSingletonCount() == before)
            unregisterSingleton(last); // a singleton that did not detach itself
    }
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqSingleton)
KQ_NO_FIELDS(kqSingleton)

} // namespace Vyx::Core
