// The element operations of the device's object pools: elements are objects of the class to
// instantiate, made in place through its meta object, with its alignment and rounded size.
#include <atomic>

#include "engine/core/strings/kqHandle.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"

namespace Vyx::Gfx
{

namespace
{

// One flag serves every instantiation of elementClassOf, because it lives outside the template.
// exchange returns the earlier value, so across all the pools and threads only the first bad
// override is reported. getElementClass runs again for every element constructed, so a report on
// each call would flood the log.
std::atomic<bool> gReportedOverride{false};

// Picks the class to instantiate: the override when it is T or derives from T, otherwise T's own
// class. takeLayout and constructElement both come through here, so the size reserved for an
// element and the object built in it belong to the same class.
template <class T> Core::kqMetaObject* elementClassOf(Core::kqMetaObject* override)
{
    Core::kqMetaObject* own = T::getClassMetaSafe();
    Core::kqMetaObject* meta = own;
    if (override)
    {
        // The pool hands its elements out as T* by a plain static_cast, so an unrelated class must
        // not get through. An override is also turned down when T itself has no meta object, since
        // there is nothing to check it against.
        if (own && override->isOfType(own))
            meta = override;
        else if (!gReportedOverride.exchange(true))
            Core::kqReportHandler::reportError("device pool: the element class %s is not a %s; %s is made instead",
                                               override->getName(), own ? own->getName() : "registered class",
                                               own ? own->getName() : "nothing");
    }
    // Resolved last, so an accepted override and T's own class are treated alike.
    return Core::kqMetaObject::resolveAbstractProxy(meta);
}

// The class's alignment (at least the element type's own: its members are native) and its
// size rounded up to it; false when the class has no size or the size does not fit a pool.
template <class T> bool layoutOf(Core::kqMetaObject* meta, uint16_t& alignment, uint16_t& size)
{
    // A null class and one without a positive size both stop here, before the signed size is
    // converted to unsigned below.
    if (!meta || meta->_sizeofSize <= 0)
        return false;
    // The class may ask for less than the compiler assumes for T, or for nothing. With 0
    // registered and alignof(T) 8, the result is 8; with 16 registered, it stays 16.
    uint32_t a = meta->_requiredAlignment;
    if (a < alignof(T))
        a = alignof(T);
    if (a < 4)
        a = 4;
    // A size of 52 with alignment 16 gives (52 + 15) / 16 * 16 = 64, so the element after it is
    // aligned too. The sum is done in 64 bits so that a size near the 32-bit limit cannot wrap to
    // a small one.
    const uint64_t rounded = (uint64_t(uint32_t(meta->_sizeofSize)) + a - 1) / a * a;
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 12 & 11 is 8 and is
    // refused. The size is stored in 16 bits, so 65535 is the upper bound. As the rounded size is
    // at least one whole alignment, this bound also covers the alignment.
    if ((a & (a - 1)) != 0 || rounded > 0xFFFFu)
        return false;
    // The outputs are written only on success; a caller keeps its own values when false is
    // returned.
    alignment = uint16_t(a);
    size = uint16_t(rounded);
    return true;
}

// True when element is the start of an element of the pool that is in use: anything else (an
// address inside an element, one already returned) would free or reset the wrong memory.
bool holdsInUse(const Core::kqPool& pool, const void* element)
{
    auto* address = static_cast<const uint8_t*>(element);
    // A size of zero, as before any layout has been taken, ends the loop at once and avoids the
    // division by zero below.
    const uint32_t size = pool._elementSize;
    // The number of elements in the buckets already walked. _indices numbers elements through the
    // whole chain, not per bucket, so this is the base for the current bucket's numbers.
    uint32_t passed = 0;
    for (Core::kqPoolBucket* b = pool._bucket; b && size; b = b->_next)
    {
        const uint8_t* start = b->_data.get();
        // The range is half open: the address just past the last element does not belong to this
        // bucket. An empty bucket is passed over.
        if (b->_count && start <= address && address < start + size_t(b->_count) * size)
        {
            // With 64-byte elements and 16 elements in earlier buckets, an address 128 bytes into
            // this bucket is element 16 + 2 = 18, and isAllocated decides. An address 130 bytes in
            // leaves a remainder of 2, so it points inside an element and is refused.
            const size_t offset = size_t(address - start);
            return offset % size == 0 && pool._indices && pool._indices->isAllocated(passed + uint32_t(offset / size));
        }
        passed += b->_count;
    }
    return false;
}

} // namespace

// allocate takes the layout only while there is no bucket, since existing elements fix the stride.
// release ignores null and addresses outside the pool, reports one that is not in use, and resets
// before freeing when _resetMode is set. destructElement and resetElement treat an element whose
// first pointer is null as holding no object. The reset also unbinds the handle, so an old name
// cannot lead to a reused element.
#define KQ_GFX_OBJECT_POOL_OPERATIONS(X, T)                                                                  \
    Core::kqMetaObject* X::getElementClass() const { return elementClassOf<T>(_typeOverride); }              \
    bool X::takeLayout()                                                                                     \
    {                                                                                                        \
        uint16_t alignment = 0, size = 0;                                                                    \
        if (!layoutOf<T>(getElementClass(), alignment, size))                                                \
        {                                                                                                    \
            Core::kqReportHandler::reportError(#X ": the element class %s has no layout a pool can hold",    \
                                               #T);                                                          \
            return false;                                                                                    \
        }                                                                                                    \
        _elementAlignment = alignment, _elementSize = size, _objectSize = size;                              \
        return true;                                                                                         \
    }                                                                                                        \
    void X::userInstantiate(bool raw)                                                                        \
    {                                                                                                        \
        Core::kqObject::userInstantiate(raw);                                                                \
        takeLayout();                                                                                        \
    }                                                                                                        \
    kqResult X::setInitialCapacity(uint32_t count, int32_t memoryPool)                                       \
    {                                                                                                        \
        if (!takeLayout())                                                                                   \
            return Core::kFailure;                                                                           \
        return Core::kqPool::setInitialCapacity(_elementSize, _elementAlignment, count, memoryPool);         \
    }                                                                                                        \
    T* X::allocate()                                                                                         \
    {                                                                                                        \
        if (!_bucket && !takeLayout())                                                                       \
            return nullptr;                                                                                  \
        if (!holdsObjects())                                                                                 \
            return nullptr;                                                                                  \
        return static_cast<T*>(allocateElement(_elementSize, _elementAlignment));                            \
    }                                                                                                        \
    void X::release(T* element)                                                                              \
    {                                                                                                        \
        if (!element || !contains(element))                                                                  \
            return;                                                                                          \
        if (!holdsInUse(*this, element))                                                                     \
        {                                                                                                    \
            Core::kqReportHandler::reportError(#X ": %p is no element in use; nothing is returned", element); \
            return;                                                                                          \
        }                                                                                                    \
        if (_resetMode)                                                                                      \
            resetElement(element);                                                                           \
        free(element, _elementSize);                                                                         \
    }                                                                                                        \
    void X::constructElement(void* element, int32_t memoryPool)                                              \
    {                                                                                                        \
        if (!holdsObjects())                                                                                 \
            return;                                                                                          \
        KQ_UNUSED(memoryPool); /* the pool's own data pool */                                                \
        Core::kqMetaObject::constructInPlace(getElementClass(), element, _dataPool);                         \
    }                                                                                                        \
    void X::destructElement(void* element)                                                                   \
    {                                                                                                        \
        if (holdsObjects() && *static_cast<void**>(element))                                                 \
            Core::kqReleaseObjectNonNull(static_cast<Core::kqObject*>(element));                             \
    }                                                                                                        \
    void X::resetElement(void* element)                                                                      \
    {                                                                                                        \
        if (!holdsObjects() || !*static_cast<void**>(element))                                               \
            return;                                                                                          \
        auto* object = static_cast<Core::kqObject*>(element);                                                \
        object->reset();                                                                                     \
        if (object->getHeader() & Core::kqHeader::kHasHandle)                                                \
            Core::kqUnbindObjectHandle(object);                                                              \
    }

// The second argument is the least class a pool makes: it sets the pointer type handed out and the
// lowest alignment. A _typeOverride naming a larger subclass enlarges every element of that pool,
// not just some of them.
KQ_GFX_OBJECT_POOL_OPERATIONS(kqVertexArrayPool, kqVertexArray)
KQ_GFX_OBJECT_POOL_OPERATIONS(kqIndexArrayPool, kqIndexArray2)
KQ_GFX_OBJECT_POOL_OPERATIONS(kqShaderPool, kqShader)
KQ_GFX_OBJECT_POOL_OPERATIONS(kqTexturePool, kqTexture)
KQ_GFX_OBJECT_POOL_OPERATIONS(kqOglInternalLightPool, kqOglInternalLight)
#undef KQ_GFX_OBJECT_POOL_OPERATIONS

} // namespace Vyx::Gfx
