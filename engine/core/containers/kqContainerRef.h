#pragma once
// How containers take and drop references on the objects they hold: objects are counted
// through kqObject's header; element types without addRef()/release() are plain pointers. kqTRef is the smallest holder of one reference, used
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

inline uint32_t kqObjectFlagBit(kqObjectFlag flag)
{
    return flag == kqObjectFlag::kHasHandle ? kqHeader::kHasHandle : kqHeader::kReadOnly;
}
inline void kqObjectSetFlag(kqObject* object, kqObjectFlag flag, bool on)
{
    if (!object)
        return;
    if (on)
        object->setHeaderFlags(kqObjectFlagBit(flag));
    else
        object->clearHeaderFlags(kqObjectFlagBit(flag));
}
inline bool kqObjectGetFlag(const kqObject* object, kqObjectFlag flag)
{
    return object && (object->getHeader() & kqObjectFlagBit(flag)) != 0;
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
}

template <class T> inline void kqContainerRelease(T* object)
{
    if (!object)
        return;
    if constexpr (kqCountedObject<T>)
        object->release();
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
