#pragma once
// Plain-element access to a vector field's value (count, then a pool memory block) for the
// traversal's own vectors: elements are copied bytes; object elements are counted by the
// caller (append takes no reference, the field's release lets the references go).
#include <cstring>

#include "engine/core/object/kqMetaFieldKinds.h"

namespace Vyx::Sg
{

template <class T> struct kqPlainVector
{
    Core::kqVectorValue& v;

    T* data() const { return static_cast<T*>(v._storage._block); }
    int32_t count() const { return int32_t(v._count); }
    int32_t capacity() const { return int32_t(v._storage._size / sizeof(T)); }
    T& operator[](int32_t i) const { return data()[i]; }

    bool reserve(int32_t n)
    {
        if (n <= capacity())
            return true;
        uint64_t bytes = uint64_t(n) * sizeof(T);
        if (bytes > 0x7fffffffu)
            return false;
        Core::kqMemoryRefValue grown = v._storage;
        uint32_t alignment = v._storage.alignment();
        if (alignment < alignof(T))
            alignment = alignof(T);
        if (grown.allocate(uint32_t(bytes), alignment) != Core::kSuccess)
            return false;
        std::memset(grown._block, 0, size_t(bytes));
        if (v._storage._block && v._count)
            std::memcpy(grown._block, v._storage._block, size_t(v._count) * sizeof(T));
        v._storage.freeBlock();
        v._storage = grown;
        return true;
    }
    bool grow(int32_t needed)
    {
        if (needed <= capacity())
            return true;
        int32_t c = capacity();
        int32_t next = c < 4 ? 4 : (c < 1024 ? c * 2 : c + 1024);
        return reserve(next < needed ? needed : next);
    }
    bool append(const T& value)
    {
        T copy = value;
        if (!grow(count() + 1))
            return false;
        data()[v._count++] = copy;
        return true;
    }
    bool insertAt(int32_t index, const T& value)
    {
        T copy = value;
        if (index < 0 || index > count() || !grow(count() + 1))
            return false;
        std::memmove(static_cast<void*>(data() + index + 1), data() + index, sizeof(T) * size_t(count() - index));
        data()[index] = copy;
        ++v._count;
        return true;
    }
    // Grows or cuts to n; new elements are zero.
    bool setCount(int32_t n)
    {
        if (n < 0 || !reserve(n))
            return false;
        if (n > count())
            std::memset(static_cast<void*>(data() + count()), 0, sizeof(T) * size_t(n - count()));
        v._count = uint32_t(n);
        return true;
    }
    void clear() { v._count = 0; }
};

} // namespace Vyx::Sg
