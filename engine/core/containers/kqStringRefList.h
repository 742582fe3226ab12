#pragma once
// A list of interned strings: every element holds one reference, slots beyond the count
// are null, and each assignment takes the new reference before dropping the old one.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Core
{

class kqStringRefList : public kqTDataList<kqStringRef>
{
    KQ_DECLARE_CLASS_OVER(kqStringRefList, kqTDataList<kqStringRef>, kqDataList)
    kqStringRefList() = default;

    kqResult insertString(int32_t index, const kqStringRef& ref)
    {
        return insertAt(index, ref) ? kSuccess : kFailure;
    }
    // The run opens at index and takes the array in its order; the array may be the list's
    // own elements.
    kqResult insert(int32_t index, int32_t n, const kqStringRef* refs)
    {
        return kqTDataList<kqStringRef>::insert(index, n, refs);
    }
    // The room is made first: an array of the list's own elements (appendList onto itself)
    // is read from the block the list now has.
    kqResult appendArray(int32_t n, const kqStringRef* refs)
    {
        if (n < 1)
            return kSuccess;
        int32_t own = ownSlot(refs, int32_t(sizeof(kqStringRef)));
        if (int64_t(_count) + n > _capacity &&
            reserveFor(int64_t(_count) + n, int32_t(sizeof(kqStringRef))) != kSuccess)
            return kFailure;
        const kqStringRef* from = own < 0 ? refs : data() + own;
        for (int32_t i = 0; i < n; ++i)
            new (static_cast<void*>(data() + _count + i)) kqStringRef(from[i]);
        _count += n;
        return kSuccess;
    }
    kqResult appendList(const kqStringRefList& other) { return appendArray(other._count, other.data()); }

    void remove(int32_t index)
    {
        if (!holdsRun(index, 1))
            return;
        data()[index].clear();
        kqDataList::remove(index, 1, int32_t(sizeof(kqStringRef)));
        new (static_cast<void*>(data() + _count)) kqStringRef(); // the moved bits belong to the slot below
    }
    void removeRange(int32_t index, int32_t n)
    {
        if (!holdsRun(index, n))
            return;
        for (int32_t i = index + n - 1; i >= index; --i)
            remove(i);
    }
    void removeUnordered(int32_t index)
    {
        if (!holdsRun(index, 1))
            return;
        int32_t last = _count - 1;
        if (index != last)
            swap(index, last);
        _count = last;
        data()[last].clear();
    }
    void swap(int32_t a, int32_t b)
    {
        if (!holdsRun(a, 1) || !holdsRun(b, 1))
            return;
        kqStringRef t = data()[a];
        if (a != b)
        {
            data()[a] = data()[b];
            data()[b] = t;
        }
    }
    void clear()
    {
        while (_count > 0)
        {
            --_count;
            data()[_count].clear();
        }
    }
    void setAll(const kqStringRef& ref)
    {
        for (int32_t i = 0; i < _count; ++i)
            if (data()[i] != ref)
                data()[i] = ref;
    }
    // The end of a reset drops every string, first to last; a loader's call keeps them.
    void userReset(bool full) override
    {
        if (!full)
            return;
        for (int32_t i = 0; i < _count; ++i)
            data()[i].clear();
        _count = 0;
    }
    int32_t find(const kqStringRef& ref) const
    {
        for (int32_t i = 0; i < _count; ++i)
            if (data()[i] == ref)
                return i;
        return -1;
    }
};

// Orders string lists by the identity of the interned entry, never by text.
struct kqStringRefAddressLess
{
    bool operator()(const kqStringRef& a, const kqStringRef& b) const
    {
        return reinterpret_cast<uintptr_t>(a.c_str()) < reinterpret_cast<uintptr_t>(b.c_str());
    }
};

} // namespace Vyx::Core
