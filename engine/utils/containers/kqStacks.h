#pragma once
// Typed stacks (the last element is the top) and typed priority queues (a binary heap whose
// first element is the one no other compares before) over the Core's data lists.
#include "engine/core/containers/kqDataList.h"

namespace Vyx::Utils
{

template <class T> class kqTDataStack : public Core::kqTDataList<T>
{
public:
    kqTDataStack() = default;
    explicit kqTDataStack(Core::kqRawInit r) : Core::kqTDataList<T>(r) {}

    // The index of the new top, or -1 when the stack cannot grow.
    int32_t push(const T& value) { return this->append(value) == Core::kSuccess ? this->_count - 1 : -1; }
    // Drops the top (nothing on an empty stack).
    void pop()
    {
        if (this->_count > 0)
            this->setCount(this->_count - 1);
    }
    // The top; only on a stack that is not empty.
    T& top() const { return (*this)[this->_count - 1]; }
    bool isEmpty() const { return this->_count == 0; }
    // Storage cut to the elements.
    void clean() override
    {
        if (this->_count < this->_capacity)
            Core::kqDataList::setCapacity(this->_count, int32_t(sizeof(T)));
    }
};

#define KQ_DECLARE_UTILS_STACK(X, T)                                                                         \
    class X : public kqTDataStack<T>                                                                         \
    {                                                                                                        \
        KQ_DECLARE_CLASS_OVER(X, kqTDataStack<T>, Core::kqDataList)                                          \
        X() = default;                                                                                       \
    };

KQ_DECLARE_UTILS_STACK(kqIntStack, int32_t)
KQ_DECLARE_UTILS_STACK(kqFloatStack, float)
KQ_DECLARE_UTILS_STACK(kqNonRefCountedObjectStack, Core::kqObject*)

// Holds one reference per element (its storage field does not count them).
class kqObjectStack : public kqTDataStack<Core::kqObject*>
{
    KQ_DECLARE_CLASS_OVER(kqObjectStack, kqTDataStack<Core::kqObject*>, Core::kqDataList)
    kqObjectStack() = default;
    // Takes a reference on the object.
    int32_t pushObject(Core::kqObject* object);
    // Releases the top's reference.
    void popObject();
    void userRelease() override;
    // A copy shares the elements, so it takes a reference on each as pushes would; the
    // elements it held before are let go first.
    void userPrepareCopy(const Core::kqObject* source) override;
    void userShallowCopy(const Core::kqObject* source) override;
    void userDeepCopy(const Core::kqObject* source) override;

private:
    void holdElements();
};

// Compares the elements at two addresses: true when the first comes first.
using kqPriorityCompare = bool (*)(const void* a, const void* b);

class kqPriorityQueue : public Core::kqDataList
{
    KQ_DECLARE_CLASS(kqPriorityQueue, Core::kqDataList)
public:
    kqPriorityQueue() = default;
    virtual int32_t getCount() const { return _count; }
    virtual void removeAll() {}
    // Elements i and j (indices below the count, unchecked).
    virtual bool comparePriority(int32_t i, int32_t j) const
    {
        (void)i, (void)j;
        return false;
    }

    // Bound in code, never taken from a file (set anew after every creation and read).
    kqPriorityCompare _comparisonFunc;
};

class kqObjectPriorityQueue : public kqPriorityQueue
{
    KQ_DECLARE_CLASS(kqObjectPriorityQueue, kqPriorityQueue)
};

template <class T> class kqTDataPriorityQueue : public kqPriorityQueue
{
public:
    kqTDataPriorityQueue() = default;
    explicit kqTDataPriorityQueue(Core::kqRawInit r) : kqPriorityQueue(r) {}

    static bool defaultCompare(const void* a, const void* b)
    {
        return *static_cast<const T*>(a) < *static_cast<const T*>(b);
    }
    int32_t getElementSize() const override { return int32_t(sizeof(T)); }
    void userInstantiate(bool fromFile) override
    {
        kqPriorityQueue::userInstantiate(fromFile);
        _comparisonFunc = &defaultCompare;
    }
    void userRelease() override { removeAll(); }
    void removeAll() override
    {
        if (getCount() >= 1)
            remove(0, getCount(), int32_t(sizeof(T)));
    }
    bool comparePriority(int32_t i, int32_t j) const override { return _comparisonFunc(at(i), at(j)); }

    T* elements() const { return reinterpret_cast<T*>(_data.get()); }
    // The element that comes first; only on a queue that is not empty.
    const T& top() const { return elements()[0]; }
    Core::kqResult push(const T& value)
    {
        if (!_comparisonFunc || appendElements(1, &value, int32_t(sizeof(T))) != Core::kSuccess)
            return Core::kFailure;
        for (int32_t i = _count - 1; i > 0 && comparePriority(i, (i - 1) / 2); i = (i - 1) / 2)
            swap(i, (i - 1) / 2);
        return Core::kSuccess;
    }
    // Removes the first element; false on an empty queue.
    bool pop(T* out = nullptr)
    {
        if (_count == 0 || !_comparisonFunc)
            return false;
        if (out)
            *out = elements()[0];
        swap(0, _count - 1);
        remove(_count - 1, 1, int32_t(sizeof(T)));
        for (int32_t i = 0;;)
        {
            int32_t first = i, left = 2 * i + 1, right = left + 1;
            if (left < _count && comparePriority(left, first))
                first = left;
            if (right < _count && comparePriority(right, first))
                first = right;
            if (first == i)
                break;
            swap(i, first);
            i = first;
        }
        return true;
    }

private:
    const void* at(int32_t i) const { return elements() + i; }
    void swap(int32_t i, int32_t j)
    {
        T t = elements()[i];
        elements()[i] = elements()[j];
        elements()[j] = t;
    }
};

class kqIntPriorityQueue : public kqTDataPriorityQueue<int32_t>
{
    KQ_DECLARE_CLASS_OVER(kqIntPriorityQueue, kqTDataPriorityQueue<int32_t>, kqPriorityQueue)
    kqIntPriorityQueue() = default;
};

class kqUnsignedIntPriorityQueue : public kqTDataPriorityQueue<uint32_t>
{
    KQ_DECLARE_CLASS_OVER(kqUnsignedIntPriorityQueue, kqTDataPriorityQueue<uint32_t>, kqPriorityQueue)
    kqUnsignedIntPriorityQueue() = default;
};

} // namespace Vyx::Utils
