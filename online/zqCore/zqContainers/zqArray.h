#pragma once
// The SDK's growable array over SDK memory. Capacities and counts are 32-bit; byte sizes
// are computed in 64 bits and a size that does not fit is refused, never wrapped.
#include <cstdint>
#include <new>

#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqPlatform/zqPlatformLog.h"

template <typename T> class zqArray
{
public:
    ZQ_MEMORY_OPERATORS
    zqArray() = default;
    explicit zqArray(uint32_t capacity) { increaseCapacity(capacity); }
    zqArray(const zqArray& other)
    {
        if (other.m_size && increaseCapacity(other.m_size))
            for (uint32_t i = 0; i < other.m_size; ++i)
                ::new (&m_data[i]) T(other.m_data[i]);
        m_size = m_data ? other.m_size : 0;
    }
    zqArray& operator=(const zqArray& other)
    {
        if (this != &other)
        {
            clear();
            if (other.m_size > m_capacity && !increaseCapacity(other.m_size - m_capacity))
                return *this;
            for (uint32_t i = 0; i < other.m_size; ++i)
                ::new (&m_data[i]) T(other.m_data[i]);
            m_size = other.m_size;
        }
        return *this;
    }
    ~zqArray()
    {
        clear();
        zqMemory::deallocate(m_data);
    }

    uint32_t getSize() const { return m_size; }
    uint32_t getCapacity() const { return m_capacity; }
    T* getData() { return m_data; }
    const T* getData() const { return m_data; }

    T& operator[](uint32_t i)
    {
        if (!ZQ_ASSERT_TEXT(i < m_size, "i < m_size", "zqArray<T>::operator[], rangecheck failed"))
            return outOfRange();
        return m_data[i];
    }
    const T& operator[](uint32_t i) const { return const_cast<zqArray*>(this)->operator[](i); }

    // Appends; returns the new count (the old one when no room could be had).
    uint32_t pushBack(const T& element)
    {
        if (m_size == m_capacity && !increaseCapacity(1))
            return m_size;
        ::new (&m_data[m_size]) T(element);
        return ++m_size;
    }
    void popBack()
    {
        if (m_size)
            m_data[--m_size].~T();
    }
    void clear()
    {
        while (m_size)
            m_data[--m_size].~T();
    }
    // Removes element i, moving the later ones down.
    void removeAt(uint32_t i)
    {
        if (i >= m_size)
            return;
        for (uint32_t j = i; j + 1 < m_size; ++j)
            m_data[j] = m_data[j + 1];
        m_data[--m_size].~T();
    }

    // Grows by max(capacity, n): doubling whenever n is not above the capacity.
    bool increaseCapacity(uint32_t n)
    {
        const uint64_t grown = uint64_t(m_capacity) + (m_capacity > n ? m_capacity : n);
        return setCapacity(grown);
    }
    // Shrinks only when the array is less than a quarter full.
    bool decreaseCapacity(uint32_t n)
    {
        if (uint64_t(m_size) * 4 >= m_capacity)
            return false;
        const uint32_t room = m_capacity - m_size;
        uint32_t by = room < n ? room : n;
        if (by < m_capacity / 2)
            by = m_capacity / 2;
        return setCapacity(uint64_t(m_capacity) - by);
    }
    // Assigns element index, growing and default-filling up to it when it lies past the end.
    bool setGrow(uint32_t index, const T& value)
    {
        if (index < m_size)
        {
            m_data[index] = value;
            return true;
        }
        if (index >= m_capacity)
        {
            const uint64_t need = uint64_t(index) + 1 - m_capacity;
            if (need > UINT32_MAX || !increaseCapacity(uint32_t(need)))
                return false;
        }
        for (uint32_t i = m_size; i < index; ++i)
            ::new (&m_data[i]) T();
        ::new (&m_data[index]) T(value);
        m_size = index + 1;
        return true;
    }

private:
    static T& outOfRange()
    {
        static thread_local T dummy;
        dummy = T();
        return dummy;
    }
    bool setCapacity(uint64_t capacity)
    {
        if (capacity < m_size)
            capacity = m_size;
        if (capacity > UINT32_MAX || capacity * sizeof(T) > SIZE_MAX / 2)
        {
            ZQ_LOG_ERR("zqCore/zqContainers/array", "Capacity %llu does not fit.", (unsigned long long)capacity);
            return false;
        }
        if (capacity == m_capacity)
            return true;
        T* fresh = nullptr;
        if (capacity)
        {
            fresh = static_cast<T*>(zqMemory::allocate(size_t(capacity) * sizeof(T)));
            if (!fresh)
                return false;
            for (uint32_t i = 0; i < m_size; ++i)
            {
                ::new (&fresh[i]) T(m_data[i]);
                m_data[i].~T();
            }
        }
        zqMemory::deallocate(m_data);
        m_data = fresh;
        m_capacity = uint32_t(capacity);
        return true;
    }

    T* m_data = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
};
