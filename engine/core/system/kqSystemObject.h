#pragma once
// Creation of the Core's service objects through the engine allocator until the object
// model creates them through their meta objects.
#include <new>
#include <utility>

#include "engine/core/memory/kqAllocation.h"

namespace Vyx::Core {

template <typename T, typename... Args> T* kqNewSystemObject(Args&&... args)
{
    void* block = kqDefaultAllocate(sizeof(T), alignof(T));
    return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

template <typename T> void kqDeleteSystemObject(T* object)
{
    if (!object)
        return;
    object->~T();
    kqFreeMemory(object);
}

} // namespace Vyx::Core
