#pragma once
// Keeping a list or vector ordered or free of duplicates. A new element goes in front of
// the elements equal to it, so among equals the most recent comes first.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

struct kqLess
{
    template <class T> bool operator()(const T& a, const T& b) const { return a < b; }
};

// Lower bound over [first, first + count).
template <class T, class V, class Compare>
int32_t kqLowerBound(const T* first, int32_t count, const V& value, Compare less)
{
    int32_t lo = 0;
    int32_t len = count;
    while (len > 0)
    {
        int32_t half = len / 2;
        if (less(first[lo + half], value))
        {
            lo += half + 1;
            len -= half + 1;
        }
        else
            len = half;
    }
    return lo;
}

// Containers give data(), size() and insertAt(index, value) (null when they cannot grow).
template <class Container, class T, class Compare = kqLess>
auto kqSortedInsert(Container& container, const T& value, Compare less = Compare())
    -> decltype(container.data())
{
    int32_t index = kqLowerBound(container.data(), container.size(), value, less);
    return container.insertAt(index, value);
}

template <class Container, class T, class Compare = kqLess>
auto kqSortedInsertUnique(Container& container, const T& value, Compare less = Compare())
    -> decltype(container.data())
{
    int32_t index = kqLowerBound(container.data(), container.size(), value, less);
    if (index < container.size() && !less(value, container.data()[index]))
        return container.data() + index;
    return container.insertAt(index, value);
}

template <class Container, class T>
auto kqAppendUnique(Container& container, const T& value) -> decltype(container.data())
{
    for (int32_t i = 0; i < container.size(); ++i)
        if (container.data()[i] == value)
            return container.data() + i;
    if (container.append(value) != kSuccess)
        return nullptr;
    return container.data() + container.size() - 1;
}

} // namespace Vyx::Core
