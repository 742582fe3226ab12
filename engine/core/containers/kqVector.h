#pragma once
// The plain growable array that is not an object: a count and one memory reference. The
// capacity is the block size over the element size. Elements beyond the count of a type
// that needs construction hold zero bits: growing zero-fills, shrinking destroys.
#include <new>
#include <type_traits>

#include "engine/core/containers/kqContainerGrowth.h"
#include "engine/core/containers/kqDataList.h"
#include "engine/core/memory/kqTMemory.h"

namespace Vyx::Core
{

class kqVectorBase
{
public:
    int32_t count = 0;
    kqMemory storage;

    int32_t capacity(size_t elementSize) const { return int32_t(storage.getSize() / elementSize); }
    kqResult growCapacity(int64_t needed, size_t elementSize);
    kqResult resizeStorage(int32_t capacity, size_t elementSize);
    // Opens n slots at index (the count is the caller's to raise); null when it cannot grow.
    void* insertUninitialized(int32_t index, int32_t n, size_t elementSize);

protected:
    kqResult reallocateTo(size_t bytes);
};

template <class T> class kqVector : public kqVectorBase
{
public:
    kqVector() { storage.setAlignment(alignof(T)); }
    ~kqVector()
    {
        if (storage.hasMemory())
        {
            setCount(0);
            resizeStorage(0, sizeof(T));
        }
    }
    kqVector(const kqVector&) = delete;
    kqVector& operator=(const kqVector&) = delete;

    T* data() const { return static_cast<T*>(storage.get()); }
    T* begin() const { return data(); }
    T* end() const { return data() + count; }
    T& operator[](int32_t i) const { return data()[i]; }
    int32_t size() const { return count; }
    int32_t getCapacity() const { return capacity(sizeof(T)); }

    kqResult setCount(int32_t n)
    {
        if (n < 0)
            return kFailure;
        if (n > getCapacity() && growCapacity(n, sizeof(T)) != kSuccess)
            return kFailure;
        if constexpr (!kqIsPlainElement<T>)
        {
            for (int32_t i = n; i < count; ++i)
                destroy(i);
            for (int32_t i = count; i < n; ++i)
                new (static_cast<void*>(data() + i)) T();
        }
        count = n;
        return kSuccess;
    }

    kqResult setCapacity(int32_t c)
    {
        if (size_t(c) * sizeof(T) == storage.getSize())
            return kSuccess;
        if (c < count)
        {
            if constexpr (!kqIsPlainElement<T>)
                for (int32_t i = c; i < count; ++i)
                    destroy(i);
            count = c;
        }
        return resizeStorage(c, sizeof(T));
    }

    kqResult append(const T& value)
    {
        if (count >= getCapacity())
        {
            // The value may be one of the vector's own elements, in the block about to go.
            T copy(value);
            if (growCapacity(int64_t(count) + 1, sizeof(T)) != kSuccess)
                return kFailure;
            new (static_cast<void*>(data() + count)) T(static_cast<T&&>(copy));
        }
        else
            new (static_cast<void*>(data() + count)) T(value);
        ++count;
        return kSuccess;
    }

    kqResult append(const T* first, const T* last)
    {
        int32_t n = int32_t(last - first);
        if (n < 1)
            return kSuccess;
        // The range may be the vector's own elements, in the block that growth gives back.
        uintptr_t b = reinterpret_cast<uintptr_t>(data());
        uintptr_t f = reinterpret_cast<uintptr_t>(first);
        bool own = b && f >= b && f < b + storage.getSize();
        size_t offset = own ? size_t(first - data()) : 0;
        if (int64_t(count) + n > getCapacity() && growCapacity(int64_t(count) + n, sizeof(T)) != kSuccess)
            return kFailure;
        const T* from = own ? data() + offset : first;
        for (int32_t i = 0; i < n; ++i)
            new (static_cast<void*>(data() + count + i)) T(from[i]);
        count += n;
        return kSuccess;
    }

    // Inserts one copy at index; the slot's old bits were moved up, so it is built fresh.
    T* insertAt(int32_t index, const T& value)
    {
        T copy(value); // it may be one of the elements about to move
        T* slot = static_cast<T*>(insertUninitialized(index, 1, sizeof(T)));
        if (!slot)
            return nullptr;
        new (static_cast<void*>(slot)) T(static_cast<T&&>(copy));
        ++count;
        return slot;
    }

private:
    void destroy(int32_t i)
    {
        data()[i].~T();
        memset(static_cast<void*>(data() + i), 0, sizeof(T));
    }
};

template <class A, class B> struct kqPair
{
    A first;
    B second;
    bool operator<(const kqPair& o) const
    {
        return first < o.first || (first == o.first && second < o.second);
    }
    bool operator==(const kqPair& o) const { return first == o.first && second == o.second; }
};

} // namespace Vyx::Core
