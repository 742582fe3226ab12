#pragma once
// Objects made in an engine pool, or on the general heap when the pool is null. What a pool
// made goes back to that pool: destructor first, then the memory.
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/memory/kqMemoryPool.h"

namespace Vyx::Game {

using GamePool = Core::kqMemoryPool;

template <class T, class... Args>
T* gameCreate(GamePool* pool, Args&&... args)
{
    if (!pool)
        return new (std::nothrow) T(std::forward<Args>(args)...);
    void* memory = Core::kqMemoryPool::allocateAligned(pool, sizeof(T), alignof(T));
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void gameDestroy(T* object, GamePool* pool)
{
    if (!object)
        return;
    if (!pool)
    {
        delete object;
        return;
    }
    void* start = object;
    if constexpr (std::is_polymorphic_v<T>)
        start = dynamic_cast<void*>(object); // the allocation starts at the most derived object
    object->~T();
    Core::kqMemoryPool::free(pool, start);
}

// A global object made once in a pool (null: the heap) and returned to that pool.
template <class T>
class PoolGlobal
{
public:
    T* get() const { return _object; }
    T* create(GamePool* pool)
    {
        if (!_object)
        {
            _object = gameCreate<T>(pool);
            _pool = _object ? pool : nullptr;
        }
        return _object;
    }
    void destroy()
    {
        gameDestroy(_object, _pool);
        _object = nullptr;
        _pool = nullptr;
    }

private:
    T* _object = nullptr;
    GamePool* _pool = nullptr;
};

} // namespace Vyx::Game
