#pragma once
// A view over a vector field whose elements are objects of class T, one reference each:
// reading in place, appending through the field (its growth rule and counting).
#include <cstring>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"

namespace Vyx::Core
{

template <class T> struct kqObjectVector
{
    kqObject* owner;
    kqVectorValue* value;
    const char* fieldName;

    int32_t count() const { return int32_t(value->_count); }
    T** begin() const { return static_cast<T**>(value->_storage._block); }
    T** end() const { return begin() + (begin() ? value->_count : 0); }
    T* operator[](int32_t i) const { return begin()[i]; }
    int32_t find(const T* object) const
    {
        for (int32_t i = 0; i < count(); ++i)
            if (begin()[i] == object)
                return i;
        return -1;
    }
    // Takes a reference on the object (the field counts its elements).
    kqResult append(T* object) const
    {
        auto* field = dynamic_cast<kqVectorMetaField*>(owner->getMeta()->getField(fieldName));
        return field ? field->append(owner, &object) : kFailure;
    }
    // Releases the element and moves the later ones down.
    void remove(int32_t i) const
    {
        if (i < 0 || i >= count())
            return;
        T* gone = begin()[i];
        memmove(begin() + i, begin() + i + 1, sizeof(T*) * size_t(count() - i - 1));
        begin()[--value->_count] = nullptr;
        kqReleaseObject(gone);
    }
    void clear() const
    {
        while (count() > 0)
            remove(count() - 1);
    }
};

} // namespace Vyx::Core
