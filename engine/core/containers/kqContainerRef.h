#pragma once
// How containers take and drop references on the objects they hold. An element class that
// has addRef()/release() is counted through them; one without them (today's seed object
// base) is held as a plain pointer. kqTRef is the smallest holder of one reference, used
// where a container stores a counted pointer as a key or value.
#include <type_traits>

#include "engine/core/base/kqBase.h"
#include "engine/core/object/kqObject.h"

namespace Vyx::Core
{

// Header flags a container or the handle manager sets on objects it holds.
enum class kqObjectFlag
{
    kHasHandle,
    kReadOnly,
};

// Until the object base counts its own references and carries these flags, the host sets
// these hooks once at start-up (tests install their own); unset hooks do nothing.
struct kqObjectHooks
{
    void (*addRef)(kqObject*) = nullptr;
    void (*release)(kqObject*) = nullptr;
    void (*setFlag)(kqObject*, kqObjectFlag, bool) = nullptr;
    bool (*getFlag)(const kqObject*, kqObjectFlag) = nullptr;
};
kqObjectHooks& kqGetObjectHooks();

inline void kqObjectSetFlag(kqObject* object, kqObjectFlag flag, bool on)
{
    if (object && kqGetObjectHooks().setFlag)
        kqGetObjectHooks().setFlag(object, flag, on);
}
inline bool kqObjectGetFlag(const kqObject* object, kqObjectFlag flag)
{
    return object && kqGetObjectHooks().getFlag && kqGetObjectHooks().getFlag(object, flag);
}

template <class T>
concept kqCountedObject = requires(T* p)
{
    p->addRef();
    p->release();
};

template <class T> inline void kqContainerAddRef(T* object)
{
    if (!object)
        return;
    if constexpr (kqCountedObject<T>)
        object->addRef();
    else if constexpr (std::is_base_of_v<kqObject, T>)
    {
        if (kqGetObjectHooks().addRef)
            kqGetObjectHooks().addRef(const_cast<kqObject*>(static_cast<const kqObject*>(object)));
    }
}

template <class T> inline void kqContainerRelease(T* object)
{
    if (!object)
        return;
    if constexpr (kqCountedObject<T>)
        object->release();
    else if constexpr (std::is_base_of_v<kqObject, T>)
    {
        if (kqGetObjectHooks().release)
            kqGetObjectHooks().release(const_cast<kqObject*>(static_cast<const kqObject*>(object)));
    }
}

// One counted reference; takes the new reference before dropping the old one.
template <class T> class kqTRef
{
public:
    kqTRef() = default;
    kqTRef(T* object) : _object(object) { kqContainerAddRef(_object); }
    kqTRef(const kqTRef& other) : _object(other._object) { kqContainerAddRef(_object); }
    kqTRef(kqTRef&& other) noexcept : _object(other._object) { other._object = nullptr; }
    ~kqTRef() { reset(); }
    kqTRef& operator=(const kqTRef& other) { return assign(other._object); }
    kqTRef& operator=(kqTRef&& other) noexcept
    {
        if (this != &other)
        {
            T* old = _object;
            _object = other._object;
            other._object = nullptr;
            kqContainerRelease(old);
        }
        return *this;
    }
    kqTRef& operator=(T* object) { return assign(object); }
    void reset() { assign(nullptr); }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }
    bool operator==(const kqTRef& other) const { return _object == other._object; }

private:
    kqTRef& assign(T* object)
    {
        kqContainerAddRef(object);
        T* old = _object;
        _object = object;
        kqContainerRelease(old);
        return *this;
    }
    T* _object = nullptr;
};

} // namespace Vyx::Core
