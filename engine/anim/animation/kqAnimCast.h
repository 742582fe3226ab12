#pragma once
// Class tests for the per-frame paths: the registered meta object is read without the
// registration lock (a class not registered yet has no objects to test).
#include "engine/core/object/kqMetaObject.h"

namespace Vyx::Anim
{

template <class T> bool kqIsA(const Core::kqObject* o)
{
    if (!o)
        return false;
    const Core::kqMetaObject* meta = o->getMeta();
    const Core::kqMetaObject* base = T::getClassMetaBase();
    return meta && base && (meta == base || meta->isOfType(base));
}

template <class T> T* kqAsA(Core::kqObject* o) { return kqIsA<T>(o) ? static_cast<T*>(o) : nullptr; }

template <class T> bool kqIsExactly(const Core::kqObject* o)
{
    return o && T::getClassMetaBase() && o->getMeta() == T::getClassMetaBase();
}

} // namespace Vyx::Anim
