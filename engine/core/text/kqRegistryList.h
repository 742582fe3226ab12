#pragma once
// A small growable array over the engine allocation functions, used by the registry,
// the XML helpers and the plug-in registry until the engine's own list classes are
// available. Elements are moved on growth; the list owns them.
#include <new>
#include <utility>

#include "engine/core/base/kqBase.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Core
{

template <class T> class kqTInterimList
{
public:
    kqTInterimList() = default;
    ~kqTInterimList()
    {
        clear();
        kqFreeMemory(_items);
    }
    kqTInterimList(const kqTInterimList&) = delete;
    kqTInterimList& operator=(const kqTInterimList&) = delete;

    int getCount() const { return _count; }
    bool isEmpty() const { return _count == 0; }
    T& operator[](int i) { return _items[i]; }
    const T& operator[](int i) const { return _items[i]; }
    T* begin() { return _items; }
    T* end() { return _items + _count; }
    const T* begin() const { return _items; }
    const T* end() const { return _items + _count; }

    // False when memory runs out; the list is then unchanged.
    bool append(T value)
    {
        if (_count == _capacity && !grow())
            return false;
        new (&_items[_count]) T(std::move(value));
        ++_count;
        return true;
    }

    void removeAt(int index)
    {
        for (int i = index; i + 1 < _count; ++i)
            _items[i] = std::move(_items[i + 1]);
        --_count;
        _items[_count].~T();
    }

    void clear()
    {
        for (int i = 0; i < _count; ++i)
            _items[i].~T();
        _count = 0;
    }

private:
    bool grow()
    {
        int capacity = _capacity ? _capacity * 2 : 8;
        T* items = static_cast<T*>(kqDefaultAllocate(sizeof(T) * size_t(capacity), alignof(T)));
        if (!items)
            return false;
        for (int i = 0; i < _count; ++i)
        {
            new (&items[i]) T(std::move(_items[i]));
            _items[i].~T();
        }
        kqFreeMemory(_items);
        _items = items;
        _capacity = capacity;
        return true;
    }

    T* _items = nullptr;
    int _count = 0;
    int _capacity = 0;
};

// Stands in for the engine's interned-string list (kqStringRefList) until it lands.
using kqInterimStringList = kqTInterimList<kqStringRef>;

} // namespace Vyx::Core
