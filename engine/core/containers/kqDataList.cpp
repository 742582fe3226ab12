/*
 * Manages the untyped storage behind a list: one block of equal slots whose byte size the callers
 * pass in. Inserts and count changes go through reserveFor, which applies the growth rule, and
 * setCapacity does the resizing. In lists that hold references, slots are dropped before they are
 * cut off or overwritten, and nothing here takes a reference for elements copied in.
 */
#include "engine/core/containers/kqDataList.h"

#include <cstring>

namespace Vyx::Core
{

kqDataList::~kqDataList()
{
    _data.freeMemory();
}

kqResult kqDataList::setCapacity(int32_t capacity, int32_t elementSize)
{
    if (capacity < 0 || elementSize <= 0)
        return kFailure;
    // A matching capacity without a block falls through, so that the memory is still allocated.
    if (capacity == _capacity && (capacity == 0 || _data.hasMemory()))
        return kSuccess;
    if (capacity == 0)
    {
        if (holdsReferences())
            dropSlots(0, _capacity);
        _data.freeMemory();
        _capacity = 0;
        _count = 0;
        return kSuccess;
    }
    // Multiplied as size_t, since the product can exceed a signed 32-bit value.
    size_t bytes = size_t(capacity) * size_t(elementSize);
    if (bytes > _data.kMaxSize)
        return kFailure;
    int32_t old = _capacity;
    // Slots cut off drop their references before the block shrinks under them.
    if (holdsReferences() && capacity < old)
        dropSlots(capacity, old);
    if (!_data.reallocate(bytes))
        return kFailure;
    // New slots are zeroed because dropSlots may later run over the whole capacity, not just the
    // count, and must not find stray bits there.
    if (holdsReferences() && capacity > old)
        memset(at(old, elementSize), 0, size_t(capacity - old) * size_t(elementSize));
    _capacity = capacity;
    // Elements cut off are gone: the count never runs past the block.
    if (_count > _capacity)
        _count = _capacity;
    return kSuccess;
}

kqResult kqDataList::reserveFor(int64_t needed, int32_t elementSize)
{
    // From capacity 4, a need of 5 gives 8; from 1024, a need of 1025 gives 2048. An empty list
    // gets 4 slots even for a need of 0.
    int64_t grown = kqGrowCapacity(_capacity, needed);
    if (grown < 0)
        return kFailure;
    return setCapacity(int32_t(grown), elementSize);
}

kqResult kqDataList::setCount(int32_t count, int32_t elementSize)
{
    if (count < 0 || reserveFor(count, elementSize) != kSuccess)
        return kFailure;
    _count = count;
    return kSuccess;
}

// Opens a gap of n slots and returns the first. With 5 elements, insert(1, 2) moves elements 1 to
// 4 to slots 3 to 6. The gap is not cleared and may still hold the bits of moved elements, so the
// caller has to fill it.
void* kqDataList::insert(int32_t index, int32_t n, int32_t elementSize)
{
    // An index outside the list or a negative run is refused, never written through.
    if (n < 0 || index < 0 || index > _count)
        return nullptr;
    // Summed in 64 bits, so a huge n cannot wrap round and pass as fitting.
    if (int64_t(_count) + n > _capacity && reserveFor(int64_t(_count) + n, elementSize) != kSuccess)
        return nullptr;
    int32_t old = _count;
    _count += n;
    if (index < old)
        memmove(at(index + n, elementSize), at(index, elementSize),
                size_t(old - index) * size_t(elementSize));
    return at(index, elementSize);
}

void kqDataList::remove(int32_t index, int32_t n, int32_t elementSize)
{
    if (!holdsRun(index, n))
        return;
    // Removed elements drop what they hold; the slots left behind the count are emptied,
    // so their moved bits are never released a second time.
    if (holdsReferences())
        dropSlots(index, index + n);
    // Removing 2 at index 1 from 6 elements leaves a tail of 3, which moves from slots 3 to 5 down
    // to 1 to 3; slots 4 and 5 are then behind the count.
    int32_t tail = _count - index - n;
    if (tail > 0)
        memmove(at(index, elementSize), at(index + n, elementSize), size_t(tail) * size_t(elementSize));
    _count -= n;
    if (holdsReferences())
        memset(at(_count, elementSize), 0, size_t(n) * size_t(elementSize));
}

kqResult kqDataList::insertElements(int32_t index, int32_t n, const void* source, int32_t elementSize)
{
    // Must be found before insert, which may move the block and leave source pointing at the old
    // one.
    int32_t own = ownSlot(source, elementSize);
    void* run = insert(index, n, elementSize);
    if (!run)
        return kFailure;
    // When the source lies in this list, opening the gap may have shifted it. With index 1 and n
    // 2, the element from slot 0 stays, but the one from slot 1 is now in slot 3, so each is
    // looked up separately.
    if (own < 0)
        memcpy(run, source, size_t(n) * size_t(elementSize));
    else
        for (int32_t i = 0; i < n; ++i)
            memcpy(at(index + i, elementSize), at(slotAfterOpening(own + i, index, n), elementSize),
                   size_t(elementSize));
    return kSuccess;
}

kqResult kqDataList::appendElements(int32_t n, const void* source, int32_t elementSize)
{
    return insertElements(_count, n, source, elementSize);
}

// Returns the count after the removal, which is unchanged if the index was refused.
int32_t kqDataList::removeElement(int32_t index, int32_t elementSize)
{
    remove(index, 1, elementSize);
    return _count;
}

void kqDataList::clean()
{
    if (_data.hasMemory() && _count < _capacity)
    {
        int32_t size = getElementSize();
        memset(at(_count, size), 0, size_t(_capacity - _count) * size_t(size));
    }
}

} // namespace Vyx::Core
