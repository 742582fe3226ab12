#pragma once

// Lists of object references: every non-null element carries one reference taken by the
// list, and every slot beyond the count is null. Releases run after the list has let go of
// the element, so an element whose destruction re-enters the list sees it consistent.
#include <algorithm>

#include "engine/core/containers/kqContainerRef.h"
#include "engine/core/containers/kqDataList.h"

namespace Vyx::Core
{

template <class T> class kqTObjectList : public kqDataList
{
public:
    static constexpr int32_t kElementSize = int32_t(sizeof(T*));

    kqTObjectList() { _data.setAlignment(alignof(T*)); }
    explicit kqTObjectList(kqRawInit r) : kqDataList(r) {}
    ~kqTObjectList() override { setCount(0); }
    int32_t getElementSize() const override { return kElementSize; }
    kqResult setCapacity(int32_t capacity) { return kqDataList::setCapacity(capacity, kElementSize); }

    T** data() const { return reinterpret_cast<T**>(_data.get()); }
    T* operator[](int32_t index) const { return data()[index]; }
    T** begin() const { return data(); }
    T** end() const { return data() + _count; }
    int32_t size() const { return _count; }

    kqResult append(T* object)
    {
        kqContainerAddRef(object);
        if (_count == _capacity && reserveFor(int64_t(_count) + 1, kElementSize) != kSuccess)
        {
            kqContainerRelease(object);
            return kFailure;
        }
        data()[_count++] = object;
        return kSuccess;
    }

    // The slot of the inserted object (one reference taken), or null when the list cannot grow.
    T** insertAt(int32_t index, T* object)
    {
        T** slot = static_cast<T**>(kqDataList::insert(index, 1, kElementSize));
        if (slot)
        {
            kqContainerAddRef(object);
            *slot = object;
        }
        return slot;
    }
    kqResult insertObject(int32_t index, T* object) { return insertAt(index, object) ? kSuccess : kFailure; }

    // The array keeps its order: the run opens at index and takes the array from its last
    // element to its first. The array may be the list's own elements.
    kqResult insert(int32_t index, int32_t n, T* const* objects)
    {
        if (n < 1)
            return kSuccess;
        int32_t own = ownSlot(objects, kElementSize);
        T** run = static_cast<T**>(kqDataList::insert(index, n, kElementSize));
        if (!run)
            return kFailure;
        for (int32_t i = n - 1; i >= 0; --i)
        {
            T* object = own < 0 ? objects[i] : data()[slotAfterOpening(own + i, index, n)];
            kqContainerAddRef(object);
            run[i] = object;
        }
        return kSuccess;
    }

    void remove(int32_t index)
    {
        if (!holdsRun(index, 1))
            return;
        // Taken out of its slot first: the object is released once the list is whole.
        T* object = data()[index];
        data()[index] = nullptr;
        kqDataList::remove(index, 1, kElementSize);
        kqContainerRelease(object);
    }

    void removeRange(int32_t index, int32_t n)
    {
        if (!holdsRun(index, n))
            return;
        for (int32_t i = index + n - 1; i >= index; --i)
            remove(i);
    }

    // The room is made first, so an array of the list's own elements (appendList onto
    // itself) is read from the block the list now has, and appends the elements it had.
    // Taken: the caller hands over one reference of each element instead (nothing is
    // counted again; on failure the caller keeps them).
    kqResult appendArray(int32_t n, T* const* objects, bool taken = false)
    {
        if (n < 1)
            return kSuccess;
        int32_t own = ownSlot(objects, kElementSize);
        if (int64_t(_count) + n > _capacity && reserveFor(int64_t(_count) + n, kElementSize) != kSuccess)
            return kFailure;
        T* const* from = own < 0 ? objects : data() + own;
        if (!taken)
            for (int32_t i = 0; i < n; ++i)
                kqContainerAddRef(from[i]);
        std::copy_n(from, n, data() + _count);
        _count += n;
        return kSuccess;
    }
    // Empties the list without releasing its elements: their references went elsewhere.
    void forgetAll()
    {
        for (int32_t i = 0; i < _count; ++i)
            data()[i] = nullptr;
        _count = 0;
    }
    kqResult appendList(const kqTObjectList& other) { return appendArray(other._count, other.data()); }

    void releaseAll()
    {
        for (int32_t i = 0; i < _count; ++i)
        {
            T* object = data()[i];
            data()[i] = nullptr;
            kqContainerRelease(object);
        }
        _count = 0;
    }

    void removeUnordered(int32_t index)
    {
        if (!holdsRun(index, 1))
            return;
        int32_t last = _count - 1;
        if (index != last)
        {
            T* t = data()[index];
            data()[index] = data()[last];
            data()[last] = t;
        }
        _count = last;
        T* object = data()[last];
        data()[last] = nullptr;
        kqContainerRelease(object);
    }

    // Last to first; the count is lowered before each element is released.
    void clear()
    {
        while (_count > 0)
        {
            --_count;
            T* object = data()[_count];
            data()[_count] = nullptr;
            kqContainerRelease(object);
        }
    }

    kqResult setCount(int32_t count)
    {
        if (count < 0)
            return kFailure;
        if (count == _count)
            return kSuccess;
        if (count < _count)
        {
            int32_t old = _count;
            for (int32_t i = count; i < old; ++i)
            {
                T* object = data()[i];
                data()[i] = nullptr;
                kqContainerRelease(object);
            }
            _count = count;
            return kSuccess;
        }
        return kqDataList::setCount(count, kElementSize);
    }

    void setAll(T* object)
    {
        for (int32_t i = 0; i < _count; ++i)
        {
            kqContainerAddRef(object);
            T* old = data()[i];
            data()[i] = object;
            kqContainerRelease(old);
        }
    }

    int32_t find(const T* object) const
    {
        for (int32_t i = 0; i < _count; ++i)
            if (data()[i] == object)
                return i;
        return -1;
    }

    // The end of a reset drops every element; a loader's call (false) keeps what it read.
    void userReset(bool full) override
    {
        if (full)
            releaseAll();
    }

protected:
    bool holdsReferences() const override { return true; }
    void dropSlots(int32_t first, int32_t last) override
    {
        for (int32_t i = first; i < last; ++i)
        {
            T* object = data()[i];
            data()[i] = nullptr;
            kqContainerRelease(object);
        }
    }
};

// The list of objects of any class.
class kqObjectList : public kqTObjectList<kqObject>
{
    KQ_DECLARE_CLASS_OVER(kqObjectList, kqTObjectList<kqObject>, kqDataList)
    kqObjectList() = default;
    kqMetaObject* getElementType() const override { return kqObject::_classMeta.load(); }
};

// The same layout without references: the list never adds or releases any.
class kqNonRefCountedObjectList : public kqTDataList<kqObject*>
{
    KQ_DECLARE_CLASS_OVER(kqNonRefCountedObjectList, kqTDataList<kqObject*>, kqDataList)
    kqNonRefCountedObjectList() = default;
    kqMetaObject* getElementType() const override { return kqObject::_classMeta.load(); }
};

// A list of objects of one class: registered with kqObjectList as its parent, its element
// class registered first; getElementType answers the element class's meta slot as it is.
#define KQ_DECLARE_OBJECT_LIST(X, T)                                                                         \
    class X : public ::Vyx::Core::kqTObjectList<T>                                                           \
    {                                                                                                        \
        KQ_DECLARE_CLASS_OVER(X, ::Vyx::Core::kqTObjectList<T>, ::Vyx::Core::kqObjectList)                   \
        X() = default;                                                                                       \
        ::Vyx::Core::kqMetaObject* getElementType() const override { return T::_classMeta.load(); }          \
    };
// The same over kqNonRefCountedObjectList: elements of one class, no references held.
#define KQ_DECLARE_NON_REF_COUNTED_OBJECT_LIST(X, T)                                                         \
    class X : public ::Vyx::Core::kqTDataList<T*>                                                            \
    {                                                                                                        \
        KQ_DECLARE_CLASS_OVER(X, ::Vyx::Core::kqTDataList<T*>, ::Vyx::Core::kqNonRefCountedObjectList)       \
        X() = default;                                                                                       \
        ::Vyx::Core::kqMetaObject* getElementType() const override { return T::_classMeta.load(); }          \
    };
// The matching rows of either: KQ_OBJECT_LIST_ROWS(X, T) in the class's .cpp.
#define KQ_OBJECT_LIST_ROWS(X, T)                                                                            \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        r.ensure(&T::getClassMetaSafe);                                                                      \
    }

} // namespace Vyx::Core
