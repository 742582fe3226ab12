#pragma once
// The engine's growable list: a count, a capacity and one element block. The untyped
// operations take the element size; kqTDataList<T> is the thin typed layer that passes
// sizeof(T) and constructs or destroys elements whose type needs it. Slots beyond the
// count of a list of reference elements are always null (zero bits).
//
// kqDataList and the element-typed lists are registered classes: made by their meta object
// they get no C++ constructor or destructor, and their fields (the element block a
// memory-reference field) do that work; made in C++ they keep working as plain members.
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/core/containers/kqContainerGrowth.h"
#include "engine/core/containers/kqFieldMemory.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{

class kqDataList : public kqObject
{
    KQ_DECLARE_CLASS(kqDataList, kqObject)
public:
    kqDataList() = default;
    ~kqDataList() override;

    // The untyped list holds bytes.
    virtual int32_t getElementSize() const { return 1; }
    // The class of the elements of an object list; null for plain lists.
    virtual kqMetaObject* getElementType() const { return nullptr; }

    // Exact capacity. Fails (nothing changed) when the block cannot be resized.
    kqResult setCapacity(int32_t capacity, int32_t elementSize);
    // Grows by the growth rule (never shrinks), then sets the count.
    kqResult setCount(int32_t count, int32_t elementSize);
    // Opens n uninitialised slots at index; null when the list cannot grow.
    void* insert(int32_t index, int32_t n, int32_t elementSize);
    void remove(int32_t index, int32_t n, int32_t elementSize);
    kqResult insertElements(int32_t index, int32_t n, const void* source, int32_t elementSize);
    kqResult appendElements(int32_t n, const void* source, int32_t elementSize);
    int32_t removeElement(int32_t index, int32_t elementSize);

    // Before writing: the block holds exactly the elements.
    void preWrite() override
    {
        if (_capacity > _count)
            setCapacity(_count, getElementSize());
    }
    // Zero-fills the slots beyond the count.
    void clean() override;

    int32_t getCount() const { return _count; }
    int32_t getCapacity() const { return _capacity; }
    void setAlignment(size_t alignment) { _data.setAlignment(alignment < 4 ? 4 : alignment); }
    size_t getAlignment() const { return _data.getAlignment(); }
    void* getData() const { return _data.get(); }

    int32_t _count = 0;
    int32_t _capacity = 0;
    kqTFieldMemory<uint8_t> _data;

protected:
    // Element kinds holding references: added capacity is zero-filled, cut-off slots dropped.
    virtual bool holdsReferences() const { return false; }
    virtual void dropSlots(int32_t first, int32_t last)
    {
        KQ_UNUSED(first);
        KQ_UNUSED(last);
    }
    kqResult reserveFor(int64_t needed, int32_t elementSize);
    uint8_t* at(int32_t index, int32_t elementSize) const
    {
        return _data.get() + size_t(index) * size_t(elementSize);
    }
    // A source run may be this list's own elements, whose block can move or shift under
    // it: the slot a source element stands in, or -1 when it lies outside the block.
    int32_t ownSlot(const void* p, int32_t elementSize) const
    {
        uintptr_t b = reinterpret_cast<uintptr_t>(_data.get());
        uintptr_t q = reinterpret_cast<uintptr_t>(p);
        if (!b || q < b || q >= b + size_t(_capacity) * size_t(elementSize))
            return -1;
        return int32_t((q - b) / size_t(elementSize));
    }
    // Whether the n elements from index all exist (a bad index or run changes nothing).
    bool holdsRun(int32_t index, int32_t n) const { return n >= 1 && index >= 0 && index <= _count - n; }
    // Where the element of slot q stands once n slots were opened at index.
    static int32_t slotAfterOpening(int32_t q, int32_t index, int32_t n) { return q < index ? q : q + n; }
};

template <class T>
inline constexpr bool kqIsPlainElement =
    std::is_trivially_default_constructible_v<T>&& std::is_trivially_destructible_v<T>;

template <class T> class kqTDataList : public kqDataList
{
public:
    kqTDataList() { _data.setAlignment(alignof(T) < 4 ? 4 : alignof(T)); }
    explicit kqTDataList(kqRawInit r) : kqDataList(r) {}
    ~kqTDataList() override { setCount(0); }

    int32_t getElementSize() const override { return int32_t(sizeof(T)); }
    T* data() const { return reinterpret_cast<T*>(_data.get()); }
    T& operator[](int32_t index) const { return data()[index]; }
    T* begin() const { return data(); }
    T* end() const { return data() + _count; }
    int32_t size() const { return _count; }

    // Inserts one copy at index (the growth rule when full); null when the list cannot grow.
    // The value may be one of the list's own elements: it is copied before the block moves.
    T* insertAt(int32_t index, const T& value)
    {
        T copy(value);
        T* slot = static_cast<T*>(kqDataList::insert(index, 1, int32_t(sizeof(T))));
        if (slot)
            new (static_cast<void*>(slot)) T(static_cast<T&&>(copy)); // the moved element owns the old bits
        return slot;
    }

    kqResult setCount(int32_t n)
    {
        if (n < 0)
            return kFailure;
        if (n > _capacity && kqDataList::setCount(n, int32_t(sizeof(T))) != kSuccess)
            return kFailure;
        int32_t old = _count;
        _count = n;
        if constexpr (!kqIsPlainElement<T>)
        {
            for (int32_t i = n; i < old; ++i)
                destroySlot(i);
            for (int32_t i = old; i < n; ++i)
                new (static_cast<void*>(data() + i)) T();
        }
        return kSuccess;
    }
    kqResult setCapacity(int32_t capacity) { return kqDataList::setCapacity(capacity, int32_t(sizeof(T))); }

    kqResult append(const T& value)
    {
        if (_count >= _capacity)
        {
            // The value may be one of the list's own elements, in the block about to go.
            T copy(value);
            if (reserveFor(int64_t(_count) + 1, int32_t(sizeof(T))) != kSuccess)
                return kFailure;
            new (static_cast<void*>(data() + _count)) T(static_cast<T&&>(copy));
        }
        else
            new (static_cast<void*>(data() + _count)) T(value);
        ++_count;
        return kSuccess;
    }

    // Inserts copies of n elements at index, in their order.
    kqResult insert(int32_t index, int32_t n, const T* source)
    {
        if (n < 1)
            return kSuccess;
        int32_t own = ownSlot(source, int32_t(sizeof(T)));
        T* run = static_cast<T*>(kqDataList::insert(index, n, int32_t(sizeof(T))));
        if (!run)
            return kFailure;
        for (int32_t i = 0; i < n; ++i)
        {
            const T& value = own < 0 ? source[i] : data()[slotAfterOpening(own + i, index, n)];
            new (static_cast<void*>(run + i)) T(value); // the moved element owns the old bits
        }
        return kSuccess;
    }

protected:
    bool holdsReferences() const override { return !kqIsPlainElement<T>; }
    void dropSlots(int32_t first, int32_t last) override
    {
        if constexpr (!kqIsPlainElement<T>)
            for (int32_t i = first; i < last; ++i)
                destroySlot(i);
    }
    void destroySlot(int32_t i)
    {
        data()[i].~T();
        memset(static_cast<void*>(data() + i), 0, sizeof(T));
    }
};

// An element-typed list: a registered class over kqTDataList<T> with kqDataList as its
// parent; its field callback gives the inherited "_data" its element kind.
#define KQ_DECLARE_DATA_LIST(X, T)                                                                           \
    class X : public kqTDataList<T>                                                                          \
    {                                                                                                        \
        KQ_DECLARE_CLASS_OVER(X, kqTDataList<T>, kqDataList)                                                 \
        X() = default;                                                                                       \
    };

KQ_DECLARE_DATA_LIST(kqBoolList, bool)
KQ_DECLARE_DATA_LIST(kqCharList, char)
KQ_DECLARE_DATA_LIST(kqIntList, int32_t)
KQ_DECLARE_DATA_LIST(kqUnsignedIntList, uint32_t)
KQ_DECLARE_DATA_LIST(kqLongList, int64_t)
KQ_DECLARE_DATA_LIST(kqUnsignedLongList, uint64_t)
KQ_DECLARE_DATA_LIST(kqShortList, int16_t)
KQ_DECLARE_DATA_LIST(kqUnsignedShortList, uint16_t)
KQ_DECLARE_DATA_LIST(kqUnsignedCharList, uint8_t)
KQ_DECLARE_DATA_LIST(kqFloatList, float)
KQ_DECLARE_DATA_LIST(kqDoubleList, double)
KQ_DECLARE_DATA_LIST(kqRawStringList, char*)
KQ_DECLARE_DATA_LIST(kqRawRefList, void*)
// Lists whose element block is 16-byte aligned (vector math over their elements).
class kqUnsignedCharAligned16List : public kqTDataList<uint8_t>
{
    KQ_DECLARE_CLASS_OVER(kqUnsignedCharAligned16List, kqTDataList<uint8_t>, kqDataList)
    kqUnsignedCharAligned16List() { _data.setAlignment(16); }
};
class kqFloatAligned16List : public kqTDataList<float>
{
    KQ_DECLARE_CLASS_OVER(kqFloatAligned16List, kqTDataList<float>, kqDataList)
    kqFloatAligned16List() { _data.setAlignment(16); }
};
// Memory references as elements; each owned block is freed with its slot.
class kqMemoryList : public kqTDataList<kqFieldMemory>
{
    KQ_DECLARE_CLASS_OVER(kqMemoryList, kqTDataList<kqFieldMemory>, kqDataList)
    kqMemoryList() = default;
    ~kqMemoryList() override { freeBlocks(); }
    void userRelease() override { freeBlocks(); }
    void freeBlocks()
    {
        for (int32_t i = 0; i < _count; ++i)
            data()[i].freeMemory();
    }
};
// Two-pointer records of the meta system's side tables (class and function, class and
// pool name, field and invariance function, field and pool name).
struct kqPointerPairRecord
{
    void* first;
    void* second;
};
KQ_DECLARE_DATA_LIST(kqMetaFunctionPairList, kqPointerPairRecord)
KQ_DECLARE_DATA_LIST(kqMetaObjectPoolNamePairList, kqPointerPairRecord)
KQ_DECLARE_DATA_LIST(kqInvFuncPairList, kqPointerPairRecord)
KQ_DECLARE_DATA_LIST(kqPoolNamePairList, kqPointerPairRecord)

} // namespace Vyx::Core
