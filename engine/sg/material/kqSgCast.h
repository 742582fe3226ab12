#pragma once
// The object as T when it is of T's class or a class below it, else null.
#include "engine/core/object/kqObject.h"

namespace Vyx::Sg
{

template <class T>
T* kqAs(Core::kqObject* object)
{
    return object && object->isOfType(T::getClassMetaSafe()) ? static_cast<T*>(object) : nullptr;
}

template <class T>
const T* kqAs(const Core::kqObject* object)
{
    return object && object->isOfType(T::getClassMetaSafe()) ? static_cast<const T*>(object) : nullptr;
}

} // namespace Vyx::Sg
