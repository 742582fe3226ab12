#pragma once
// Class tests for the per-frame paths: the registered meta object is read without the
// registration lock (a class not registered yet has no objects to test).
#include <typeinfo>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqBitMask.h"

namespace Vyx::Anim
{

template <class T> bool kqIsA(const Core::kqObject* o)
{
    if (!o)
        return false;
    const Core::kqMetaObject* base = T::getClassMetaBase();
    // A registered class's parents never change: walked without the registry's lock.
    for (const Core::kqMetaObject* meta = o->getMeta(); meta && base; meta = meta->_parent)
        if (meta == base)
            return true;
    return false;
}

template <class T> T* kqAsA(Core::kqObject* o) { return kqIsA<T>(o) ? static_cast<T*>(o) : nullptr; }

template <class T> bool kqIsExactly(const Core::kqObject* o)
{
    return o && T::getClassMetaBase() && o->getMeta() == T::getClassMetaBase();
}

// True only for an object of exactly the C++ class T once T is registered, where kqIsA<T> and
// kqIsExactly<T> are true too; tested without a call (a false answer means nothing: test
// again with those). The per-element paths take it first, since getMeta is a virtual call.
// The type records are compared by address: a copy of T's record elsewhere only answers false.
template <class T> bool kqIsExactlyFast(const Core::kqObject* o)
{
    return o && &typeid(*o) == &typeid(T) && T::getClassMetaBase();
}

// The bits a mask from a file really holds: its bit count is not trusted past its words.
inline unsigned kqHeldBits(const Core::kqBitMask* m)
{
    if (!m || m->getWordCount() <= 0 || !m->getWords())
        return 0;
    const uint64_t words = uint64_t(unsigned(m->getWordCount())) * 32u;
    return m->getBitCount() < words ? m->getBitCount() : unsigned(words);
}

} // namespace Vyx::Anim
