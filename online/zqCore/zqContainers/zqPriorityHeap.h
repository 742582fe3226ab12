/*
 * Keeps the smallest element, by the Less given, ready at index 0 of a growing array. enqueue
 * lifts a hole from the end towards the root and dequeue sinks one from the root; the element is
 * written once, when its place is found.
 */
#pragma once
// An array-backed heap with the smallest element at index 0. Element 0 has the single child
// 1; element i ≥ 1 has the children 2i and 2i + 1 (and the parent i / 2).
#include <cstdint>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqPlatform/zqPlatformLog.h"

template <typename T> struct zqLessThan
{
    bool operator()(const T& a, const T& b) const { return a < b; }
};

template <typename T, typename Less = zqLessThan<T>> class zqPriorityHeap
{
public:
    explicit zqPriorityHeap(uint32_t capacity = 128) : m_array(capacity + 1), m_capacity(capacity) {}

    uint32_t getCount() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    const T& top() const { return m_array[0]; }
    uint32_t getArrayCapacity() const { return m_array.getCapacity(); }

    // Adding 2 to [1, 3, 5] opens a hole at 3; its parent 3 moves down, the hole goes to 1, and 1
    // is not larger, so the array becomes [1, 2, 5, 3].
    bool enqueue(const T& x)
    {
        uint32_t a = m_count;
        while (a > 0 && m_less(x, m_array[parent(a)]))
        {
            const T moved = m_array[parent(a)]; // setGrow may move the array
            if (!m_array.setGrow(a, moved))
                return false;
            a = parent(a);
        }
        if (!m_array.setGrow(a, x))
            return false;
        ++m_count;
        return true;
    }

    void dequeue()
    {
        if (!ZQ_ASSERT_TEXT(m_count > 0, "m_count > 0",
                            "zqPriorityHeap::dequeue(), the heap is empty so dequeueing will cause a crash"))
            return;
        // Copied before popBack removes the last slot. For [1, 3, 5, 4], 4 is taken out, 3 rises
        // to the root and 4 lands at index 1: [3, 4, 5].
        const T moving = m_array[m_count - 1];
        --m_count;
        m_array.popBack();
        m_array.decreaseCapacity(0);
        if (m_count == 0)
            return;
        uint32_t a = 0;
        for (;;)
        {
            uint32_t candidate = a == 0 ? 1 : 2 * a;
            if (candidate >= m_count)
                break;
            // The smaller child must rise, or it would end up below its larger sibling. The root
            // has no second child to compare.
            if (a != 0 && candidate + 1 < m_count && m_less(m_array[candidate + 1], m_array[candidate]))
                ++candidate;
            if (!m_less(m_array[candidate], moving))
                break;
            m_array[a] = m_array[candidate];
            a = candidate;
        }
        m_array[a] = moving;
    }

    const T& at(uint32_t i) const { return m_array[i]; }

private:
    static uint32_t parent(uint32_t i) { return i / 2; }

    zqArray<T> m_array;
    uint32_t m_count = 0;
    uint32_t m_capacity;
    Less m_less;
};
