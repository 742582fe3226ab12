// Memory-reference and vector kinds. Blocks read from a file are
// taken from the reader's directory only after their size is checked against the field.
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

namespace
{
// The element alignment a field asks for; -1 means its element kind's, worked out on each
// use: the field is shared by every instance, so first uses on two threads must not write it.
template <class F> uint32_t elementAlignment(const F& field)
{
    // Whatever the source, the result is at least 4. With -1, an element kind that requires 16
    // gives 16 and one that requires 1 gives 4; with no element kind, -1 also ends as 4.
    int32_t alignment = field._memTypeAlignment;
    if (alignment == -1 && field._memType)
        alignment = int32_t(field._memType->getRequiredAlignment());
    return alignment < 4 ? 4u : uint32_t(alignment);
}


bool isObjectKind(const kqMetaField* f)
{
    // The cast also accepts kinds derived from the reference kind, and gives false for null.
    return dynamic_cast<const kqObjectRefMetaField*>(f) != nullptr;
}
bool isStringKind(const kqMetaField* f)
{
    return dynamic_cast<const kqStringMetaField*>(f) != nullptr;
}
} // namespace

// ---- memory references ---------------------------------------------------------------

void kqMemoryRefMetaField::initKind()
{
    // The parent sets its defaults first; the values below replace them for this kind.
    kqRefMetaField::initKind();
    _refCounted = true;
    _releaseOnCopy = true;
    _releaseOnReset = true;
    _memTypeAlignment = -1;
    setBits(0, 3, kResetByNoReset);
    setBits(kShallowShift, 7, kCopyByValueShallow);
}

void kqMemoryRefMetaField::userReset(bool full)
{
    // A partial reset keeps the settings; only a full one puts the kind's defaults back.
    if (full)
        initKind();
}

uint32_t kqMemoryRefMetaField::elementSize() const
{
    // Without an element kind the block counts as bytes. The result is never 0, because it divides
    // block sizes throughout this kind.
    uint32_t s = _memType ? _memType->computeTypeSize() : 1;
    return s ? s : 1;
}

bool kqMemoryRefMetaField::elementsAreObjects() const
{
    return _memType && isObjectKind(_memType);
}
bool kqMemoryRefMetaField::elementsAreStrings() const
{
    return _memType && isStringKind(_memType);
}

// The release side of retainElements: what a copy of the elements took, each element
// gives back through its kind's own deallocation (compounds member by member), leaving
// the slot empty. Plain values own nothing.
void kqMemoryRefMetaField::releaseElements(kqMemoryRefValue* m, uint32_t first)
{
    if (!_refCounted || !m->_block || !_memType)
        return;
    // The count comes from the block size, so bytes left over after the last whole element are
    // ignored. Passing first above 0 releases only the tail, as resize does when it shrinks.
    uint32_t n = m->_size / elementSize();
    if (elementsAreObjects())
        for (uint32_t i = first; i < n; ++i)
        {
            auto** slot = static_cast<kqObject**>(m->_block) + i;
            kqReleaseObject(*slot);
            *slot = nullptr;
        }
    else if (elementsAreStrings())
        for (uint32_t i = first; i < n; ++i)
            static_cast<kqStringRef*>(m->_block)[i].clear();
    else if (!_memType->isPlainValue())
        for (uint32_t i = first; i < n; ++i)
        {
            // The kind finds its value at its offset in the object: the element is seen as
            // an object that far before it.
            uint8_t* element = static_cast<uint8_t*>(m->_block) + size_t(i) * elementSize();
            // Worked out on integers because the address lies outside the block. For an element at
            // 0x1000 and a field offset of 24 the holder is 0xfe8, and adding the offset leads
            // back to the element. Only this field of the holder may be touched.
            auto* holder = reinterpret_cast<kqObject*>(reinterpret_cast<uintptr_t>(element) -
                                                       uintptr_t(intptr_t(_memType->_offset)));
            _memType->deallocateField(holder);
        }
}

void kqMemoryRefMetaField::copyContents(kqMemoryRefValue* dst, const kqMemoryRefValue& src)
{
    // An empty source empties the destination without an allocation. The old block pointer is
    // overwritten here, not freed, so callers deal with it beforehand.
    if (!src._block || !src._size)
    {
        dst->_block = nullptr;
        dst->_size = 0;
        return;
    }
    // The alignment follows the source, while the pool is the one already recorded in dst. The
    // bytes are copied as they are, so pointers inside are not yet counted; retainElements has to
    // follow.
    if (dst->allocate(src._size, src.alignment()) != kSuccess)
        return;
    memcpy(dst->_block, src._block, src._size);
}

void kqMemoryRefMetaField::constructField(kqObject* object)
{
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        kqMemoryRefValue* m = value(object, i);
        *m = kqMemoryRefValue{};
        // Pool and alignment are recorded while the reference is still empty, so that later
        // allocations find them.
        m->setPoolIndex(poolIndexFor(object));
        m->setAlignment(elementAlignment(*this));
    }
}

void kqMemoryRefMetaField::destructField(kqObject* object)
{
    // Only blanks the references. Blocks are freed by deallocateField, which has to run first,
    // since the pointer is lost here.
    for (uint32_t i = 0; i < elementCount(); ++i)
        *value(object, i) = kqMemoryRefValue{};
}

void kqMemoryRefMetaField::allocateField(kqObject* object)
{
    if (!_construct || _memSize <= 0)
        return;
    // Rounds the byte size up to whole elements: 10 bytes of 4-byte elements make 3 elements, or
    // 12 bytes.
    uint32_t count = (uint32_t(_memSize) + elementSize() - 1) / elementSize();
    for (uint32_t i = 0; i < elementCount(); ++i)
        value(object, i)->allocate(count * elementSize(), elementAlignment(*this));
}

void kqMemoryRefMetaField::deallocateField(kqObject* object)
{
    // A field that neither destroys nor counts its contents leaves its blocks alone.
    if (!_destruct && !_refCounted)
        return;
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        kqMemoryRefValue* m = value(object, i);
        // The elements are reached through the block, so they must be released before it is freed.
        releaseElements(m, 0);
        m->freeBlock();
    }
}

void kqMemoryRefMetaField::setDefault(const void* v)
{
    // The default is a memory reference whose block is copied into the field on reset.
    if (!v)
        return;
    kqMetaField::setDefault(v);
}

void kqMemoryRefMetaField::resetByValue(kqObject* object)
{
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        kqMemoryRefValue* m = value(object, i);
        releaseElements(m, 0);
        if (_releaseOnReset)
            m->freeBlock();
        // The default is an array with one reference for each element of the field. Its contents
        // are copied, so the field never shares a block with the default.
        if (auto* d = static_cast<const kqMemoryRefValue*>(getDefault()))
            copyContents(m, d[i]);
        else
            m->_block = nullptr, m->_size = 0;
        // The copied bytes may hold object pointers that the default still owns; the field takes
        // its own hold on them here.
        retainElements(m);
    }
}

void kqMemoryRefMetaField::retainCopiedValues(void* first, uint32_t count, kqMemoryPool* pool, Ownership how)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        kqMemoryRefValue* m = static_cast<kqMemoryRefValue*>(first) + i;
        // Plain sharing leaves the copied pointer as it is, and an empty reference has nothing to
        // duplicate.
        if (how == Ownership::kShare || !m->_block)
            continue;
        // A block of its own, from the pool the copied reference records.
        kqMemoryRefValue source = *m;
        // At this point the block still belongs to the source. Clearing the pointer first means
        // the allocation cannot take it for this reference's own, while the pool stays recorded.
        m->_block = nullptr;
        m->_size = 0;
        copyContents(m, source);
        retainElements(m, pool, how);
    }
}

void kqMemoryRefMetaField::retainElements(kqMemoryRefValue* m, kqMemoryPool* pool, Ownership how)
{
    if (!_refCounted || !m->_block || !_memType)
        return;
    // The element kind decides what holding a copied value means, so nested references are
    // followed one level at a time through the same call.
    _memType->retainCopiedValues(m->_block, m->_size / elementSize(), pool, how);
}

void kqMemoryRefMetaField::copyByValueShallow(kqObject* dst, const kqObject* src)
{
    copyValues(dst, src, false);
}

void kqMemoryRefMetaField::copyByValue(kqObject* dst, const kqObject* src)
{
    copyValues(dst, src, true);
}

// Shallow copies share the elements (one more reference each); deep copies give object
// elements copies of their own in the destination's pool.
void kqMemoryRefMetaField::copyValues(kqObject* dst, const kqObject* src, bool deep)
{
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        kqMemoryRefValue* m = value(dst, i);
        const kqMemoryRefValue& s = *value(const_cast<kqObject*>(src), i);
        // Covers an object copied onto itself and two empty references. Without the test,
        // releasing the destination's elements would destroy the very data about to be copied.
        if (m->_block == s._block)
            continue;
        releaseElements(m, 0);
        if (_releaseOnCopy)
            m->freeBlock();
        // A deep copy with no pool recorded takes the destination object's pool; one already
        // recorded is kept.
        if (deep && !m->poolIndex())
            m->setPoolIndex(dst->getPoolIndex());
        copyContents(m, s);
        // Up to here the new block holds the source's pointers uncounted. This step either adds
        // references to them or replaces them with copies, depending on the mode.
        retainElements(m, m->pool(), deep ? Ownership::kDeep : Ownership::kShallow);
    }
}

void kqMemoryRefMetaField::dumpField(kqObject* object, int depth, const char* prefix)
{
    kqMemoryRefValue* m = value(object);
    // The number printed is the block size in bytes, in hexadecimal: three 4-byte elements show as
    // 0xc.
    kqPrintf("%s%s = 0x%x\n", prefix ? prefix : "", name(), unsigned(m->_size));
    if (depth != 0 && elementsAreObjects() && m->_block)
        for (uint32_t e = 0; e < m->_size / elementSize(); ++e)
            if (kqObject* o = static_cast<kqObject**>(m->_block)[e])
                o->dump(depth, prefix);
}

void kqMemoryRefMetaField::traverseField(kqObject* object, kqTraverseFunction visitor, void* user)
{
    // Null for element kinds that are not compounds. Compound elements are walked through their
    // own members, object elements directly, and other kinds hold nothing to visit.
    auto* compound = dynamic_cast<kqCompoundMetaField*>(_memType);
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        kqMemoryRefValue* m = value(object, i);
        if (compound && m->_block)
            compound->traverseElements(m->_block, m->_size / elementSize(), visitor, user);
        if (!elementsAreObjects() || !m->_block)
            continue;
        for (uint32_t e = 0; e < m->_size / elementSize(); ++e)
            if (kqObject* o = static_cast<kqObject**>(m->_block)[e])
            {
                o->clean();
                o->traverse(visitor, user);
            }
    }
}

int32_t kqMemoryRefMetaField::collectReferences(const void* v, kqObjectWriterContext* writer)
{
    if (!isPersistent() || !writer)
        return -1;
    int32_t last = -1;
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        // Here v points at the field's value itself, not at the object that holds it.
        const kqMemoryRefValue& m = static_cast<const kqMemoryRefValue*>(v)[i];
        if (!m._block)
            continue;
        // Strings and the contents of compounds live outside the block, so they are handed to the
        // writer in addition to the block's own bytes.
        if (elementsAreStrings())
            for (uint32_t e = 0; e < m._size / elementSize(); ++e)
                if (const char* s = static_cast<const kqStringRef*>(m._block)[e].c_str())
                    writer->insertString(s);
        if (auto* compound = dynamic_cast<kqCompoundMetaField*>(_memType))
            compound->collectElements(m._block, m._size / elementSize(), writer);
        // Alignments up to 4 are passed as -1; 16 is passed as 16.
        int32_t align = int32_t(m.alignment() <= 4 ? -1 : int32_t(m.alignment()));
        last = writer->addMemory(m._block, m._size, _memType, align, elementsAreObjects() && _refCounted);
    }
    // The index of the last block added, or -1 if each reference was empty.
    return last;
}

bool kqMemoryRefMetaField::isAlikeExactly(const kqObject* a, const kqObject* b)
{
    if (a == b)
        return true;
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        const kqMemoryRefValue& x = *value(const_cast<kqObject*>(a), i);
        const kqMemoryRefValue& y = *value(const_cast<kqObject*>(b), i);
        // Two references are exactly alike only if they point at the same block with the same
        // size; equal bytes in separate blocks do not count.
        if (x._block != y._block || x._size != y._size)
            return false;
    }
    return true;
}

bool kqMemoryRefMetaField::isAlikeShallow(const kqObject* a, const kqObject* b)
{
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        const kqMemoryRefValue& x = *value(const_cast<kqObject*>(a), i);
        const kqMemoryRefValue& y = *value(const_cast<kqObject*>(b), i);
        // An empty reference may have a null block, so memcmp runs only when there are bytes to
        // compare.
        if (x._size != y._size || (x._size && memcmp(x._block, y._block, x._size) != 0))
            return false;
    }
    return true;
}

bool kqMemoryRefMetaField::isAlikeDeep(const kqObject* a, const kqObject* b)
{
    // Only object elements can be followed further; for the others the byte comparison is the
    // answer.
    if (!elementsAreObjects())
        return isAlikeShallow(a, b);
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        const kqMemoryRefValue& x = *value(const_cast<kqObject*>(a), i);
        const kqMemoryRefValue& y = *value(const_cast<kqObject*>(b), i);
        if (x._size != y._size)
            return false;
        for (uint32_t e = 0; e < x._size / elementSize(); ++e)
        {
            kqObject* p = static_cast<kqObject**>(x._block)[e];
            kqObject* q = static_cast<kqObject**>(y._block)[e];
            // The same object, or null on both sides, passes at once. Null against an object fails
            // before the call that would need both.
            if (p != q && (!p || !q || !p->isAlikeDeep(q)))
                return false;
        }
    }
    return true;
}

int32_t kqMemoryRefMetaField::writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext* writer,
                                               bool swap)
{
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        const kqMemoryRefValue& m = static_cast<const kqMemoryRefValue*>(src)[i];
        int32_t index = -1;
        if (writer)
        {
            // One word carries three cases: 0 or more is a directory entry, -1 is nothing, and -2
            // or less names a pool.
            index = m._block ? writer->findEntry(m._block) : -1;
            if (index < 0)
            {
                if (m._block)
                    reportNotInDirectory(&m, m._block);
                int32_t pool = writer->getMemoryPoolIndex(m.pool());
                // Keeps the pool of an empty reference so that it can be restored: pool 0 is
                // written as -2, pool 3 as -5. Decoding -5 gives -2 - (-5) = 3.
                index = pool >= 0 ? -2 - pool : -1;
            }
        }
        kqPutImageWord(out + 4 * i, index, swap);
    }
    return int32_t(4 * elementCount());
}

int32_t kqMemoryRefMetaField::readRawFieldMem(void* dst, const uint8_t* in, size_t avail,
                                              kqObjectReaderContext* reader, bool swap)
{
    // All the words must be present before the first one is read.
    if (avail < 4 * size_t(elementCount()))
        return -1;
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        kqMemoryRefValue* m = static_cast<kqMemoryRefValue*>(dst) + i;
        // Each reference starts blank, so an index the directory does not know leaves it empty and
        // does not fail the read.
        int32_t index = kqGetImageWord(in + 4 * i, swap);
        *m = kqMemoryRefValue{};
        kqMemoryEntry entry{};
        if (reader && index < -1 && index > INT32_MIN + 2)
        {
            m->setPoolIndex(kqObjectPoolIndex(reader->getMemoryPool(-2 - index)));
        }
        else if (reader && index >= 0 && reader->getMemory(index, &entry))
        {
            // The count the block holds must be whole elements of the field's kind.
            uint32_t element = elementSize();
            // With 8-byte elements a block of 24 bytes holds three, while one of 20 bytes is
            // refused. References before this one have already been filled in when -1 is returned.
            if (entry.size % element != 0)
                return -1;
            m->_block = entry.block;
            m->_size = entry.size;
            // Marks the block as the directory's, so the field does not treat it as its own to
            // free. resize checks the same mark.
            m->_properties |= kqMemoryRefValue::kNotOwned;
            m->setAlignment(entry.alignment);
        }
    }
    return int32_t(4 * elementCount());
}

void kqMemoryRefMetaField::setParentMetaObject(kqMetaObject* meta)
{
    kqMetaField::setParentMetaObject(meta);
    // The generic field is left out because it is shared: giving it this class as parent would
    // affect its other users.
    if (_memType && _memType != getGenericMetaField())
        _memType->setParentMetaObject(meta);
}

kqResult kqMemoryRefMetaField::allocate(kqObject* object, uint32_t count, kqMemoryPool* pool)
{
    kqMemoryRefValue* m = value(object);
    if (pool)
        m->setPoolIndex(kqObjectPoolIndex(pool));
    // Formed in 64 bits so that a large count is seen and does not wrap: 0x10000000 elements of 16
    // bytes need 2^32 bytes and are refused.
    uint64_t bytes = uint64_t(count) * elementSize();
    if (bytes > UINT32_MAX)
        return kFailure;
    // The new block is taken first: a refused request leaves the field as it was. A block
    // the field owns (it frees it when it ends) goes back with its elements' references,
    // instead of being dropped on the floor.
    kqMemoryRefValue fresh = *m;
    // A null block counts as failure only when bytes were asked for, so a count of 0 passes.
    if (fresh.allocate(uint32_t(bytes), elementAlignment(*this)) != kSuccess || (!fresh._block && bytes))
        return kFailure;
    if (_destruct || _refCounted)
    {
        // The old block goes only after the new one is in hand, elements first.
        releaseElements(m, 0);
        m->freeBlock();
    }
    *m = fresh;
    return kSuccess;
}

kqResult kqMemoryRefMetaField::resize(kqObject* object, uint32_t count, kqMemoryPool* pool)
{
    kqMemoryRefValue* m = value(object);
    uint32_t old = m->_size / elementSize();
    // Counts are compared in whole elements, and an equal count returns without looking at the
    // pool argument.
    if (old == count)
        return kSuccess;
    uint64_t bytes = uint64_t(count) * elementSize();
    if (bytes > UINT32_MAX)
        return kFailure;
    // Going from 5 elements to 3 releases elements 3 and 4; the first three are carried over
    // below.
    if (count < old)
        releaseElements(m, count);
    kqMemoryRefValue grown = *m;
    if (pool)
        grown.setPoolIndex(kqObjectPoolIndex(pool));
    // Keeps the alignment the reference already has, where allocate works it out from the field
    // again.
    if (grown.allocate(uint32_t(bytes), m->alignment()) != kSuccess)
        return kFailure;
    // Copies the smaller of the two counts. For a block the field owns, the references move along
    // with the bytes, so nothing is counted again.
    if (m->_block)
        memcpy(grown._block, m->_block, (old < count ? old : count) * size_t(elementSize()));
    // A block it does not own keeps its elements' references: the new one takes its own.
    if (m->_block && (m->_properties & kqMemoryRefValue::kNotOwned) && _refCounted && _memType)
        _memType->retainCopiedValues(grown._block, old < count ? old : count, grown.pool(), Ownership::kShallow);
    m->freeBlock();
    *m = grown;
    return kSuccess;
}

kqResult kqMemoryRefMetaField::fill(kqObject* object, const void* element, uint32_t count)
{
    if (!_memType)
        return kFailure;
    kqMemoryRefValue* m = value(object);
    uint32_t n = m->_size / elementSize();
    // A count beyond the end of the block is cut to what fits, and the call still succeeds.
    // Filling 10 into a block of 4 writes 4.
    for (uint32_t i = 0; i < count && i < n; ++i)
    {
        uint8_t* at = static_cast<uint8_t*>(m->_block) + size_t(i) * elementSize();
        // The bytes go in as they are and no reference counts change. A null element means zeros.
        if (element)
            memcpy(at, element, elementSize());
        else
            memset(at, 0, elementSize());
    }
    return kSuccess;
}

kqResult kqMemoryRefMetaField::fillWithDefault(kqObject* object, uint32_t count)
{
    // An element kind without a default value fills with zeros, since fill receives null.
    return _memType ? fill(object, _memType->getDefault(), count) : kFailure;
}

void kqMemoryRefArrayMetaField::initKind()
{
    kqMemoryRefMetaField::initKind();
    // Set after the parent's defaults, so that a new array kind counts one reference.
    _num = 1;
}

uint32_t kqMemoryRefArrayMetaField::getSize() const
{
    // The 64-bit product cannot wrap before it is cut to 16 bits, and a negative count gives 0.
    return uint32_t((uint64_t(_num > 0 ? _num : 0) * sizeof(kqMemoryRefValue)) & 0xffff);
}

// ---- vectors -------------------------------------------------------------------------

void kqVectorMetaField::initKind()
{
    kqRefMetaField::initKind();
    _refCounted = true;
    _memTypeAlignment = -1;
}

void kqVectorMetaField::setElementType(std::atomic<kqMetaObject*>* slot)
{
    _elementType = kqMetaObject::ensureShell(slot);
    // A vector given only a class holds references to objects, so the generic object reference
    // becomes its element kind. A kind chosen earlier is kept.
    if (!_memType)
        _memType = kqObjectRefMetaField::getGenericMetaFieldSafe();
}

uint32_t kqVectorMetaField::elementSize() const
{
    uint32_t s = _memType ? _memType->computeTypeSize() : 1;
    // At least 1, because capacities are found by dividing by it.
    return s ? s : 1;
}

bool kqVectorMetaField::elementsAreObjects() const
{
    return _memType && isObjectKind(_memType);
}

void kqVectorMetaField::releaseObjects(kqVectorValue* v)
{
    if (!_refCounted || !elementsAreObjects() || !v->_storage._block)
        return;
    // Stops at _count: slots between the count and the capacity hold no references.
    for (uint32_t i = 0; i < v->_count; ++i)
    {
        auto** slot = static_cast<kqObject**>(v->_storage._block) + i;
        kqReleaseObject(*slot);
        *slot = nullptr;
    }
}

kqResult kqVectorMetaField::setCapacity(kqVectorValue* v, uint32_t capacity)
{
    // This call gives back no element references, so a caller that drops elements runs
    // releaseObjects first, as resetByValue does.
    uint64_t bytes = uint64_t(capacity) * elementSize();
    if (bytes > UINT32_MAX)
        return kFailure;
    // Starting from a copy of the old storage carries its pool over to the new block, and leaves
    // the old one intact until the copy below is done.
    kqMemoryRefValue grown = v->_storage;
    // The element size is at least 1, so this happens only for capacity 0. It empties the vector
    // altogether.
    if (bytes == 0)
    {
        v->_storage.freeBlock();
        v->_count = 0;
        return kSuccess;
    }
    if (grown.allocate(uint32_t(bytes), v->_storage.alignment()) != kSuccess)
        return kFailure;
    // Shrinking cuts the count with the capacity: 10 elements set to capacity 6 keep 6.
    uint32_t keep = v->_count < capacity ? v->_count : capacity;
    if (v->_storage._block)
        memcpy(grown._block, v->_storage._block, size_t(keep) * elementSize());
    // A block it does not own keeps its elements' references: the new one takes its own.
    if (v->_storage._block && (v->_storage._properties & kqMemoryRefValue::kNotOwned) && _refCounted &&
        elementsAreObjects() && keep)
        _memType->retainCopiedValues(grown._block, keep, grown.pool(), Ownership::kShallow);
    v->_storage.freeBlock();
    v->_storage = grown;
    v->_count = keep;
    return kSuccess;
}

kqResult kqVectorMetaField::append(kqObject* object, const void* element)
{
    kqVectorValue* v = value(object);
    // The capacity is not stored; it is the number of whole elements that fit in the block.
    uint32_t capacity = v->_storage._size / elementSize();
    if (v->_count == capacity)
    {
        // Grows from 0 to 4, then doubles up to 1024, and adds 1024 at a time after that: 512
        // becomes 1024, 1024 becomes 2048, 2048 becomes 3072. Doubling keeps small vectors from
        // copying often, and the fixed step limits the spare room in large ones.
        uint32_t next = capacity < 4 ? 4 : (capacity < 1024 ? capacity * 2 : capacity + 1024);
        if (setCapacity(v, next) != kSuccess)
            return kFailure;
    }
    uint8_t* at = static_cast<uint8_t*>(v->_storage._block) + size_t(v->_count) * elementSize();
    memcpy(at, element, elementSize());
    // The vector takes its own reference, so the caller keeps the one it had. Elements that are
    // not objects are copied as bytes only.
    if (elementsAreObjects() && _refCounted)
        kqAddRefObject(*reinterpret_cast<kqObject**>(at));
    ++v->_count;
    return kSuccess;
}

void kqVectorMetaField::constructField(kqObject* object)
{
    kqVectorValue* v = value(object);
    *v = kqVectorValue{};
    // Recorded before any block exists, because setCapacity takes both pool and alignment from the
    // storage.
    v->_storage.setPoolIndex(poolIndexFor(object));
    v->_storage.setAlignment(elementAlignment(*this));
}

// Drops the pointer and the count without freeing; deallocateField has to come before it.
void kqVectorMetaField::destructField(kqObject* object)
{
    *value(object) = kqVectorValue{};
}

void kqVectorMetaField::allocateField(kqObject* object)
{
    if (_initialCapacity > 0)
        setCapacity(value(object), uint32_t(_initialCapacity));
}

void kqVectorMetaField::resetByValue(kqObject* object)
{
    kqVectorValue* v = value(object);
    releaseObjects(v);
    // With the count at 0, setCapacity carries no old slots into the new block. Without an initial
    // capacity the storage is freed.
    v->_count = 0;
    setCapacity(v, _initialCapacity > 0 ? uint32_t(_initialCapacity) : 0);
}

void kqVectorMetaField::deallocateField(kqObject* object)
{
    kqVectorValue* v = value(object);
    // Runs while _count is still valid, since the count says which slots hold references.
    releaseObjects(v);
    v->_storage.freeBlock();
    v->_count = 0;
}

void kqVectorMetaField::clean(kqObject* object)
{
    kqVectorValue* v = value(object);
    if (v->_storage._block)
    {
        // Clears the spare room behind the last element so that no old bytes stay there. With 3
        // elements of 8 bytes in a 64-byte block, 24 are used and 40 are zeroed.
        size_t used = size_t(v->_count) * elementSize();
        if (used < v->_storage._size)
            memset(static_cast<uint8_t*>(v->_storage._block) + used, 0, v->_storage._size - used);
    }
}

void kqVectorMetaField::preWrite(kqObject* object)
{
    kqVectorValue* v = value(object);
    // Trims the storage to the used elements: 5 elements in room for 8 move to a block for 5. An
    // empty vector gives its block up.
    if (v->_storage._size != v->_count * elementSize())
        setCapacity(v, v->_count);
}

void kqVectorMetaField::retainCopiedValues(void* first, uint32_t count, kqMemoryPool* pool, Ownership how)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        kqVectorValue* v = static_cast<kqVectorValue*>(first) + i;
        if (how == Ownership::kShare || !v->_storage._block)
            continue;
        // The vector was copied bit for bit, so its block still belongs to the source. Pointer,
        // size and count are cleared on this side so that setCapacity neither copies from that
        // block nor frees it; source keeps them for the copy below.
        kqVectorValue source = *v;
        v->_storage._block = nullptr;
        v->_storage._size = 0;
        v->_count = 0;
        // A failed allocation leaves this vector empty and goes on with the next.
        if (setCapacity(v, source._count) != kSuccess)
            continue;
        if (source._count)
            memcpy(v->_storage._block, source._storage._block, size_t(source._count) * elementSize());
        v->_count = source._count;
        retainElements(v, pool, how);
    }
}

// A vector owns its object elements only (when counted).
void kqVectorMetaField::retainElements(kqVectorValue* v, kqMemoryPool* pool, Ownership how)
{
    if (_refCounted && elementsAreObjects() && v->_count)
        _memType->retainCopiedValues(v->_storage._block, v->_count, pool, how);
}

kqVectorValue* kqVectorMetaField::copyElements(kqObject* dst, const kqObject* src)
{
    kqVectorValue* d = value(dst);
    const kqVectorValue* s = value(const_cast<kqObject*>(src));
    // Null tells the caller that there is nothing to retain, both for a self-copy and for a failed
    // allocation.
    if (d == s)
        return nullptr;
    releaseObjects(d);
    d->_count = 0;
    // The destination is sized to the source's count, not its capacity, and keeps its own pool. On
    // return the object pointers are still uncounted, so each caller has to settle them.
    if (setCapacity(d, s->_count) != kSuccess)
        return nullptr;
    if (s->_count)
        memcpy(d->_storage._block, s->_storage._block, size_t(s->_count) * elementSize());
    d->_count = s->_count;
    return d;
}

void kqVectorMetaField::copyByValueShallow(kqObject* dst, const kqObject* src)
{
    // Each copied pointer now stands in two vectors, and this adds the second reference.
    if (kqVectorValue* d = copyElements(dst, src))
        retainElements(d, d->_storage.pool(), Ownership::kShallow);
}

// Object elements become deep copies made in each source element's own pool.
void kqVectorMetaField::copyByValue(kqObject* dst, const kqObject* src)
{
    kqVectorValue* d = copyElements(dst, src);
    if (!d)
        return;
    if (!elementsAreObjects())
        return;
    for (uint32_t i = 0; i < d->_count; ++i)
    {
        auto** slot = static_cast<kqObject**>(d->_storage._block) + i;
        // The slots still hold the source's own pointers here, so the clean runs on the source
        // objects. The copy then replaces the borrowed pointer, which therefore needs no release.
        if (*slot)
            (*slot)->clean();
        *slot = *slot ? (*slot)->createCopy(1) : nullptr;
    }
}

void kqVectorMetaField::dumpField(kqObject* object, int depth, const char* prefix)
{
    kqVectorValue* v = value(object);
    // Prints the number of elements, where the memory reference prints bytes.
    kqPrintf("%s%s = 0x%x\n", prefix ? prefix : "", name(), unsigned(v->_count));
    if (depth != 0 && elementsAreObjects())
        for (uint32_t i = 0; i < v->_count; ++i)
            if (kqObject* o = static_cast<kqObject**>(v->_storage._block)[i])
                o->dump(depth, prefix);
}

void kqVectorMetaField::traverseField(kqObject* object, kqTraverseFunction visitor, void* user)
{
    kqVectorValue* v = value(object);
    // Walks _count elements, not the capacity, so spare slots are not visited.
    if (auto* compound = dynamic_cast<kqCompoundMetaField*>(_memType); compound && v->_storage._block)
        compound->traverseElements(v->_storage._block, v->_count, visitor, user);
    if (!elementsAreObjects())
        return;
    for (uint32_t i = 0; i < v->_count; ++i)
        if (kqObject* o = static_cast<kqObject**>(v->_storage._block)[i])
        {
            o->clean();
            o->traverse(visitor, user);
        }
}

int32_t kqVectorMetaField::collectReferences(const void* val, kqObjectWriterContext* writer)
{
    if (!isPersistent() || !writer)
        return -1;
    auto* v = static_cast<const kqVectorValue*>(val);
    // An empty vector adds nothing to the directory, even if it has room reserved.
    if (!v->_count || !v->_storage._block)
        return -1;
    if (_memType && isStringKind(_memType))
        for (uint32_t i = 0; i < v->_count; ++i)
            if (const char* s = static_cast<const kqStringRef*>(v->_storage._block)[i].c_str())
                writer->insertString(s);
    if (auto* compound = dynamic_cast<kqCompoundMetaField*>(_memType))
        compound->collectElements(v->_storage._block, v->_count, writer);
    uint32_t align = v->_storage.alignment();
    // Takes the larger alignment: storage at 4 with the field asking for 16 gives 16. The
    // comparison is signed so that a field value of -1 loses; as an unsigned number it would win.
    if (_memTypeAlignment > int32_t(align))
        align = uint32_t(_memTypeAlignment);
    // Only the used bytes are handed over, so spare capacity does not reach the file.
    return writer->addMemory(v->_storage._block, v->_count * elementSize(), _memType, int32_t(align),
                             elementsAreObjects() && _refCounted);
}

bool kqVectorMetaField::isAlikeExactly(const kqObject* a, const kqObject* b)
{
    // No vector equals that of another object here, whatever it holds.
    return a == b;
}

bool kqVectorMetaField::isAlikeShallow(const kqObject* a, const kqObject* b)
{
    if (a == b)
        return true;
    const kqVectorValue* x = value(const_cast<kqObject*>(a));
    const kqVectorValue* y = value(const_cast<kqObject*>(b));
    // Capacities may differ between equal vectors. Two empty ones are alike without their blocks,
    // which may be null, being read.
    return x->_count == y->_count && (!x->_count || memcmp(x->_storage._block, y->_storage._block,
                                                           size_t(x->_count) * elementSize()) == 0);
}

bool kqVectorMetaField::isAlikeDeep(const kqObject* a, const kqObject* b)
{
    if (a == b)
        return true;
    const kqVectorValue* x = value(const_cast<kqObject*>(a));
    const kqVectorValue* y = value(const_cast<kqObject*>(b));
    // The loop below indexes both blocks with one count, so unequal lengths must be ruled out
    // first.
    if (x->_count != y->_count)
        return false;
    if (!elementsAreObjects())
        return isAlikeShallow(a, b);
    for (uint32_t i = 0; i < x->_count; ++i)
    {
        kqObject* p = static_cast<kqObject**>(x->_storage._block)[i];
        kqObject* q = static_cast<kqObject**>(y->_storage._block)[i];
        // Shared or doubly null slots pass without a deeper look; null against an object is a
        // difference.
        if (p != q && (!p || !q || !p->isAlikeDeep(q)))
            return false;
    }
    return true;
}

int32_t kqVectorMetaField::writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext* writer,
                                            bool swap)
{
    auto* v = static_cast<const kqVectorValue*>(src);
    int32_t index = -1;
    if (writer && v->_count && v->_storage._block)
    {
        // The lookup goes by block address, so the block must be the same one that
        // collectReferences added.
        index = writer->findEntry(v->_storage._block);
        if (index < 0)
            reportNotInDirectory(v, v->_storage._block);
    }
    kqPutImageWord(out, index, swap);
    // Two words make up the image: the directory index and the count. The count is written even
    // when the index is -1, but the reader uses it only with a block.
    kqPutImageWord(out + 4, int32_t(v->_count), swap);
    return 8;
}

int32_t kqVectorMetaField::readRawFieldMem(void* dst, const uint8_t* in, size_t avail,
                                           kqObjectReaderContext* reader, bool swap)
{
    if (avail < 8)
        return -1;
    auto* v = static_cast<kqVectorValue*>(dst);
    int32_t index = kqGetImageWord(in, swap);
    int32_t count = kqGetImageWord(in + 4, swap);
    kqMemoryEntry entry{};
    if (reader && index >= 0 && reader->getMemory(index, &entry))
    {
        // The field's element kind is the class's: a file never changes it (kinds are shared).
        // The stored count times the element size must fit the block.
        if (count < 0 || uint64_t(uint32_t(count)) * elementSize() > entry.size)
            return -1;
        v->_storage = kqMemoryRefValue{};
        v->_storage._block = entry.block;
        v->_storage._size = entry.size;
        // The block remains the directory's. When the vector later grows, setCapacity sees this
        // mark and takes references of its own for the elements it moves.
        v->_storage._properties |= kqMemoryRefValue::kNotOwned;
        v->_storage.setAlignment(entry.alignment);
        v->_count = uint32_t(count);
        return 8;
    }
    // Without a usable block the vector starts empty with its initial capacity. This path works on
    // the storage already in dst, pool and alignment included, so dst must hold a constructed
    // vector.
    v->_count = 0;
    setCapacity(v, _initialCapacity > 0 ? uint32_t(_initialCapacity) : 0);
    return 8;
}

KQ_IMPLEMENT_ABSTRACT_FIELD_KIND(kqRefMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqObjectRefMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqObjectRefArrayMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqRawRefMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqRawRefArrayMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqMemoryRefMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqMemoryRefArrayMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqVectorMetaField)

} // namespace Vyx::Core
