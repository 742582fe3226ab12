// Structures, compounds and names, statics, properties, bit fields, enumerations and
// virtual-function addresses.
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

// Counted in 64 bits and refused (0) past the 16 bits of a field's size: cut to 16 bits,
// 2049 records of 32 bytes described one record.
uint32_t kqCompoundArraySize(int32_t num, uint32_t valueSize)
{
    if (num < 1)
        return 0;
    uint64_t bytes = uint64_t(uint32_t(num)) * valueSize;
    return bytes <= 0xffff ? uint32_t(bytes) : 0;
}

// ---- structures ----------------------------------------------------------------------

void kqStructMetaField::initKind()
{
    kqMetaField::initKind();
    if (_size == 0)
        _size = 1;
}

void kqStructMetaField::resetByValue(kqObject* object)
{
    if (_cppConstructor)
    {
        if (_cppDestructor)
            _cppDestructor(address(object), object);
        _cppConstructor(address(object), object);
    }
    else
        kqMetaField::resetByValue(object);
}

void kqStructMetaField::allocateField(kqObject* object)
{
    if (_cppConstructor)
        _cppConstructor(address(object), object);
}

void kqStructMetaField::deallocateField(kqObject* object)
{
    if (_cppDestructor)
        _cppDestructor(address(object), object);
}

void kqStructArrayMetaField::initKind()
{
    kqStructMetaField::initKind();
    _num = 1;
}

void kqStructArrayMetaField::setElement(uint16_t baseSize, int32_t num)
{
    _baseSize = baseSize;
    _num = num;
    _size = uint16_t(getSize());
}

uint32_t kqStructArrayMetaField::getSize() const
{
    if (_baseSize == 0)
        return _size;
    return uint32_t((uint64_t(_num > 0 ? _num : 0) * _baseSize) & 0xffff);
}

void kqStructArrayMetaField::resetByValue(kqObject* object)
{
    if (!_cppConstructor)
    {
        kqMetaField::resetByValue(object);
        return;
    }
    for (int32_t i = 0; i < _num; ++i)
    {
        void* e = static_cast<uint8_t*>(address(object)) + size_t(i) * _baseSize;
        if (_cppDestructor)
            _cppDestructor(e, object);
        _cppConstructor(e, object);
    }
}

void kqStructArrayMetaField::allocateField(kqObject* object)
{
    if (_cppConstructor)
        for (int32_t i = 0; i < _num; ++i)
            _cppConstructor(static_cast<uint8_t*>(address(object)) + size_t(i) * _baseSize, object);
}

void kqStructArrayMetaField::deallocateField(kqObject* object)
{
    if (_cppDestructor)
        for (int32_t i = 0; i < _num; ++i)
            _cppDestructor(static_cast<uint8_t*>(address(object)) + size_t(i) * _baseSize, object);
}

void kqStructArrayMetaField::endianSwapMemory(void*, uint32_t)
{
    // A plain structure's members are unknown: its bytes are carried as they are.
}

// ---- compounds -----------------------------------------------------------------------

void kqCompoundMetaField::userRelease()
{
    _fieldList.clear();
    kqMetaField::userRelease();
}

// A copy owns copies of the members (a shared list would be released twice).
void kqCompoundMetaField::copyFixup(const kqMetaField& source)
{
    kqMetaField::copyFixup(source);
    const kqMetaArray<kqMetaField>& from = static_cast<const kqCompoundMetaField&>(source)._fieldList;
    _fieldList = kqMetaArray<kqMetaField>{};
    if (_fieldList.reserve(from.count) != kSuccess)
        return;
    for (int32_t i = 0; i < from.count; ++i)
        if (auto* member = static_cast<kqMetaField*>(from[i]->createCopy(0)))
        {
            _fieldList.append(member);
            member->release();
        }
}

void kqCompoundMetaField::addMember(kqMetaField* member, const char* memberName, int32_t offset)
{
    if (!member)
        return;
    member->setFieldName(memberName);
    member->_offset = int16_t(_offset + offset);
    member->updateTypeInfo();
    _fieldList.append(member);
    member->release();
    _size = uint16_t(getSize());
}

void kqCompoundMetaField::addToMemberOffsets(int32_t delta)
{
    for (int32_t i = 0; i < _fieldList.count; ++i)
    {
        kqMetaField* m = _fieldList[i];
        if (auto* nested = dynamic_cast<kqCompoundMetaField*>(m))
            nested->addToMemberOffsets(delta);
        m->_offset = int16_t(m->_offset + delta);
    }
}

kqMetaField* kqCompoundMetaField::findMemberField(const char* memberName) const
{
    for (int32_t i = 0; i < _fieldList.count; ++i)
        if (_fieldList[i]->name() && memberName && strcmp(_fieldList[i]->name(), memberName) == 0)
            return _fieldList[i];
    return nullptr;
}

uint32_t kqCompoundMetaField::getRequiredAlignment()
{
    uint32_t a = 1;
    for (int32_t i = 0; i < _fieldList.count; ++i)
        if (uint32_t m = _fieldList[i]->getRequiredAlignment(); m > a)
            a = m;
    return a;
}

uint32_t kqCompoundMetaField::getImageSize()
{
    uint32_t n = 0;
    for (int32_t i = 0; i < _fieldList.count; ++i)
        n += _fieldList[i]->getImageSize();
    return n * elementTotal();
}

// Every element of the field (one, or _num for array kinds): the members carry element
// 0's offsets, so element e is reached through the owner seen e strides further on.
uint32_t kqCompoundMetaField::elementTotal() const
{
    uint32_t stride = computeTypeSize();
    return stride ? _size / stride : 0;
}

namespace
{
template <class O> O* elementView(O* object, size_t delta)
{
    using Byte = std::conditional_t<std::is_const_v<O>, const uint8_t, uint8_t>;
    return object && delta ? reinterpret_cast<O*>(reinterpret_cast<Byte*>(object) + delta) : object;
}
} // namespace

#define KQ_EACH_ELEMENT_MEMBER                                                                               \
    for (uint32_t e = 0, n = elementTotal(); e < n; ++e)                                                     \
        for (int32_t i = 0; i < _fieldList.count; ++i)                                                       \
            if (kqMetaField* m = _fieldList[i])
#define KQ_EACH_MEMBER(call) KQ_EACH_ELEMENT_MEMBER m->call;
#define KQ_AT(object) elementView(object, size_t(e) * computeTypeSize())

void kqCompoundMetaField::resetByValue(kqObject* object)
{
    KQ_EACH_MEMBER(resetField(KQ_AT(object)))
}
void kqCompoundMetaField::resetByReference(kqObject* object)
{
    KQ_EACH_MEMBER(resetByReference(KQ_AT(object)))
}
void kqCompoundMetaField::allocateField(kqObject* object)
{
    KQ_EACH_MEMBER(allocateField(KQ_AT(object)))
}
void kqCompoundMetaField::deallocateField(kqObject* object)
{
    KQ_EACH_MEMBER(deallocateField(KQ_AT(object)))
}
void kqCompoundMetaField::constructField(kqObject* object)
{
    KQ_EACH_MEMBER(constructField(KQ_AT(object)))
}
void kqCompoundMetaField::destructField(kqObject* object)
{
    KQ_EACH_MEMBER(destructField(KQ_AT(object)))
}
void kqCompoundMetaField::copyByValue(kqObject* d, const kqObject* s)
{
    KQ_EACH_MEMBER(copyByValue(KQ_AT(d), KQ_AT(s)))
}
void kqCompoundMetaField::copyByReference(kqObject* d, const kqObject* s)
{
    KQ_EACH_MEMBER(copyByReference(KQ_AT(d), KQ_AT(s)))
}
void kqCompoundMetaField::copyByReset(kqObject* d, const kqObject* s)
{
    KQ_EACH_MEMBER(copyByReset(KQ_AT(d), KQ_AT(s)))
}

void kqCompoundMetaField::retainCopiedValues(void* first, uint32_t count, kqMemoryPool* pool, Ownership how)
{
    for (uint32_t e = 0; e < count; ++e)
    {
        uint8_t* value = static_cast<uint8_t*>(first) + size_t(e) * computeTypeSize();
        for (int32_t i = 0; i < _fieldList.count; ++i)
        {
            kqMetaField* m = _fieldList[i];
            uint32_t stride = m->computeTypeSize();
            m->retainCopiedValues(value + memberOffset(i), stride ? m->_size / stride : 0, pool, how);
        }
    }
}

void kqCompoundMetaField::dumpField(kqObject* object, int depth, const char* prefix)
{
    KQ_EACH_MEMBER(dumpField(KQ_AT(object), depth, prefix))
}
void kqCompoundMetaField::traverseField(kqObject* object, kqTraverseFunction visitor, void* user)
{
    KQ_EACH_MEMBER(traverseField(KQ_AT(object), visitor, user))
}
void kqCompoundMetaField::endianSwapInObject(kqObject* object)
{
    KQ_EACH_MEMBER(endianSwapInObject(KQ_AT(object)))
}

int32_t kqCompoundMetaField::collectReferences(const void* value, kqObjectWriterContext* writer)
{
    int32_t sum = 0;
    for (uint32_t e = 0, n = elementTotal(); e < n; ++e)
        for (int32_t i = 0; i < _fieldList.count; ++i)
            sum += _fieldList[i]->collectReferences(
                static_cast<const uint8_t*>(value) + size_t(e) * computeTypeSize() + memberOffset(i), writer);
    return sum;
}

void kqCompoundMetaField::traverseElements(void* values, uint32_t count, kqTraverseFunction visitor, void* user)
{
    for (int32_t i = 0; i < _fieldList.count; ++i)
    {
        kqMetaField* m = _fieldList[i];
        if (!dynamic_cast<kqObjectRefMetaField*>(m))
            continue;
        uint32_t stride = m->computeTypeSize();
        uint32_t perValue = stride ? m->_size / stride : 0;
        for (uint32_t e = 0; e < count; ++e)
        {
            auto** slots = reinterpret_cast<kqObject**>(static_cast<uint8_t*>(values) +
                                                         size_t(e) * computeTypeSize() + memberOffset(i));
            for (uint32_t k = 0; k < perValue; ++k)
                if (kqObject* o = slots[k])
                {
                    o->clean();
                    o->traverse(visitor, user);
                }
        }
    }
}

void kqCompoundMetaField::collectElements(const void* values, uint32_t count, kqObjectWriterContext* writer)
{
    for (uint32_t e = 0; e < count; ++e)
        collectReferences(static_cast<const uint8_t*>(values) + size_t(e) * computeTypeSize(), writer);
}

int32_t kqCompoundMetaField::differs(const kqObject* a, const kqObject* b)
{
    KQ_EACH_ELEMENT_MEMBER
    {
        if (m->differs(KQ_AT(a), KQ_AT(b)) != 0)
            return -1;
    }
    return 0;
}

bool kqCompoundMetaField::isAlikeEvery(const kqObject* a, const kqObject* b, int type)
{
    KQ_EACH_ELEMENT_MEMBER
    {
        if (!m->isAlikeByType(KQ_AT(a), KQ_AT(b), type))
            return false;
    }
    return true;
}

bool kqCompoundMetaField::isAlikeExactly(const kqObject* a, const kqObject* b)
{
    return isAlikeEvery(a, b, kIsAlikeCompareExactly);
}

bool kqCompoundMetaField::isAlikeDeep(const kqObject* a, const kqObject* b)
{
    return isAlikeEvery(a, b, kIsAlikeCompareDeep);
}

bool kqCompoundMetaField::isAlikeShallow(const kqObject* a, const kqObject* b)
{
    return isAlikeEvery(a, b, kIsAlikeCompareShallow);
}

uint32_t kqCompoundMetaField::getSerializedSize()
{
    if (!isPersistent())
        return 0;
    uint32_t n = 0;
    for (int32_t i = 0; i < _fieldList.count; ++i)
        if (_fieldList[i]->isPersistent())
            n += _fieldList[i]->getImageSize();
    return (n * elementTotal() + 3) & ~3u;
}

int32_t kqCompoundMetaField::writeField(kqObject* object, uint8_t* out, kqObjectWriterContext* writer,
                                        bool swap)
{
    if (!isPersistent())
        return 0;
    uint32_t at = 0;
    KQ_EACH_ELEMENT_MEMBER
    {
        if (!m->isPersistent())
            continue;
        int32_t w = m->writeRawFieldMem(m->address(KQ_AT(object)), out + at, writer, swap);
        if (w < 0)
            return -1;
        at += uint32_t(w);
    }
    return int32_t((at + 3) & ~3u);
}

int32_t kqCompoundMetaField::readField(kqObject* object, const uint8_t* in, size_t avail,
                                       kqObjectReaderContext* reader, bool swap)
{
    size_t at = 0;
    KQ_EACH_ELEMENT_MEMBER
    {
        if (!m->isPersistent())
            continue;
        int32_t r = m->readRawFieldMem(m->address(KQ_AT(object)), in + at, avail - at, reader, swap);
        if (r < 0)
            return -1;
        at += size_t(r);
    }
    at = (at + 3) & ~size_t(3);
    return at <= avail ? int32_t(at) : -1;
}

int32_t kqCompoundMetaField::writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext* writer,
                                              bool swap)
{
    uint32_t at = 0;
    for (uint32_t e = 0, n = computeTypeSize() ? _size / computeTypeSize() : 0; e < n; ++e)
        for (int32_t i = 0; i < _fieldList.count; ++i)
        {
            const uint8_t* value =
                static_cast<const uint8_t*>(src) + size_t(e) * computeTypeSize() + memberOffset(i);
            int32_t w = _fieldList[i]->writeRawFieldMem(value, out + at, writer, swap);
            if (w < 0)
                return -1;
            at += uint32_t(w);
        }
    return int32_t(at);
}

int32_t kqCompoundMetaField::readRawFieldMem(void* dst, const uint8_t* in, size_t avail,
                                             kqObjectReaderContext* reader, bool swap)
{
    size_t at = 0;
    for (uint32_t e = 0, n = computeTypeSize() ? _size / computeTypeSize() : 0; e < n; ++e)
        for (int32_t i = 0; i < _fieldList.count; ++i)
        {
            uint8_t* value = static_cast<uint8_t*>(dst) + size_t(e) * computeTypeSize() + memberOffset(i);
            int32_t r = _fieldList[i]->readRawFieldMem(value, in + at, avail - at, reader, swap);
            if (r < 0)
                return -1;
            at += size_t(r);
        }
    return int32_t(at);
}

void kqCompoundMetaField::endianSwapMemory(void* memory, uint32_t count)
{
    for (uint32_t e = 0, n = count * elementTotal(); e < n; ++e)
        for (int32_t i = 0; i < _fieldList.count; ++i)
            _fieldList[i]->endianSwapMemory(
                static_cast<uint8_t*>(memory) + size_t(e) * computeTypeSize() + memberOffset(i), 1);
}

// Element-wise text: each element's braced member list, joined by single blanks.
kqStringRef kqCompoundMetaField::toText(const void* value, void* context)
{
    uint32_t n = elementTotal();
    return n == 1 ? elementText(value, context) : arrayToText(value, n, nullptr, nullptr, 0);
}

kqStringRef kqCompoundMetaField::arrayToText(const void* first, uint32_t count, kqObjectWriterContext*,
                                             const char*, int)
{
    auto one = [](const void* value, void* field)
    { return static_cast<kqCompoundMetaField*>(field)->elementText(value, nullptr); };
    return kqJoinElementTexts(first, count, computeTypeSize(), one, this);
}

kqStringRef kqCompoundMetaField::elementText(const void* value, void* context)
{
    if (!value)
        return kqStringRef();
    size_t capacity = 256, length = 0;
    kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kString);
    char* buffer = static_cast<char*>(kqObjectAllocate(pool, capacity, 0));
    if (!buffer)
        return kqStringRef();
    auto append = [&](const char* text, size_t n)
    {
        if (length + n + 1 > capacity)
        {
            size_t next = (length + n + 1 + 255) / 256 * 256;
            char* grown = static_cast<char*>(kqObjectAllocate(pool, next, 0));
            if (!grown)
                return;
            memcpy(grown, buffer, length);
            kqObjectFree(pool, buffer, capacity);
            buffer = grown;
            capacity = next;
        }
        memcpy(buffer + length, text, n);
        length += n;
    };
    append("{ ", 2);
    for (int32_t i = 0; i < _fieldList.count; ++i)
    {
        kqMetaField* m = _fieldList[i];
        kqStringRef text = m->toText(static_cast<const uint8_t*>(value) + memberOffset(i), context);
        const char* t = text.c_str() ? text.c_str() : "";
        if (dynamic_cast<kqStringMetaField*>(m))
        {
            char prefix[16];
            int n = snprintf(prefix, sizeof(prefix), "%u:", unsigned(strlen(t)));
            append(prefix, size_t(n));
        }
        append(t, strlen(t));
        append(" ", 1);
    }
    append("}", 1);
    buffer[length] = 0;
    kqStringRef result(buffer);
    kqObjectFree(pool, buffer, capacity);
    return result;
}

namespace
{
// A scratch copy of a value for a text read: its strings (in nested compounds too) hold
// references of their own; the rest are plain bytes (text reads set no references).
enum class Scratch
{
    kShare,
    kCommit,
    kDrop,
};
void settleScratch(kqCompoundMetaField* c, uint8_t* scratch, uint8_t* value, Scratch step)
{
    for (int32_t i = 0; i < c->_fieldList.count; ++i)
    {
        kqMetaField* m = c->_fieldList[i];
        uint8_t* from = scratch + c->memberOffset(i);
        uint8_t* to = value + c->memberOffset(i);
        if (auto* nested = dynamic_cast<kqCompoundMetaField*>(m))
            settleScratch(nested, from, to, step);
        else if (dynamic_cast<kqStringMetaField*>(m))
        {
            if (step == Scratch::kShare)
                m->retainCopiedValues(from, m->_size / sizeof(kqStringRef), nullptr,
                                      kqMetaField::Ownership::kShare);
            else
                for (uint32_t k = 0, n = m->_size / sizeof(kqStringRef); k < n; ++k)
                {
                    auto* s = kqStringMetaField::ref(from) + k;
                    if (step == Scratch::kCommit)
                        kqStringMetaField::ref(to)[k] = static_cast<kqStringRef&&>(*s);
                    s->clear();
                }
        }
        else if (step == Scratch::kCommit)
            memcpy(to, from, m->_size);
    }
}
} // namespace

int32_t kqCompoundMetaField::fromText(void* value, const char* text, void* context)
{
    return readElements(value, elementTotal(), text, context);
}

int32_t kqCompoundMetaField::arrayFromText(const char* text, void* first, uint32_t count, kqObjectReaderContext*)
{
    return readElements(first, count, text, nullptr);
}

// Read into a copy of the values first: a text that fails (any element) changes nothing.
int32_t kqCompoundMetaField::readElements(void* values, uint32_t count, const char* text, void* context)
{
    if (!values || !text || !count)
        return 0;
    uint32_t stride = computeTypeSize();
    size_t size = size_t(stride) * count;
    kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kTemporary);
    auto* scratch = static_cast<uint8_t*>(kqObjectAllocate(pool, size ? size : 1, 16));
    if (!scratch)
        return 0;
    memcpy(scratch, values, size);
    auto* target = static_cast<uint8_t*>(values);
    for (uint32_t e = 0; e < count; ++e)
        settleScratch(this, scratch + size_t(e) * stride, target + size_t(e) * stride, Scratch::kShare);
    int32_t used = 0;
    for (uint32_t e = 0; e < count; ++e)
    {
        int32_t one = readText(scratch + size_t(e) * stride, text + used, context);
        if (one <= 0)
        {
            used = 0;
            break;
        }
        used += one;
    }
    for (uint32_t e = 0; e < count; ++e)
        settleScratch(this, scratch + size_t(e) * stride, target + size_t(e) * stride,
                      used > 0 ? Scratch::kCommit : Scratch::kDrop);
    kqObjectFree(pool, scratch, size ? size : 1);
    return used;
}

int32_t kqCompoundMetaField::readText(void* value, const char* text, void* context)
{
    const char* p = kqSkipTextBlanks(text);
    if (*p != '{')
        return 0;
    ++p;
    for (int32_t i = 0; i < _fieldList.count; ++i)
    {
        kqMetaField* m = _fieldList[i];
        uint8_t* at = static_cast<uint8_t*>(value) + memberOffset(i);
        if (dynamic_cast<kqStringMetaField*>(m))
        {
            while (*p == ' ')
                ++p;
            char* end = nullptr;
            unsigned long length = strtoul(p, &end, 10);
            if (end == p || *end != ':')
                continue;
            p = end + 1;
            // The length comes from the text: bound it by what remains.
            size_t remaining = strlen(p);
            if (length > remaining)
                return 0;
            if (length == 0)
            {
                // A null string is written with length 0: it reads back null.
                kqStringMetaField::ref(at)->clear();
                continue;
            }
            kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kString);
            size_t size = length + 1 < 256 ? 256 : length + 1;
            char* buffer = static_cast<char*>(kqObjectAllocate(pool, size, 0));
            if (!buffer)
                return 0;
            memcpy(buffer, p, length);
            buffer[length] = 0;
            *kqStringMetaField::ref(at) = buffer;
            kqObjectFree(pool, buffer, size);
            p += length;
            continue;
        }
        p += m->fromText(at, p, context);
    }
    const char* close = p;
    while (*close == ' ')
        ++close;
    if (*close == '}')
        p = close + 1;
    return int32_t(p - text);
}

void kqCompoundMetaField::setParentMetaObject(kqMetaObject* meta)
{
    kqMetaField::setParentMetaObject(meta);
    for (int32_t i = 0; i < _fieldList.count; ++i)
        _fieldList[i]->setParentMetaObject(meta);
}

void kqNameMetaField::initKind()
{
    kqCompoundMetaField::initKind();
    if (_fieldList.count == 0)
    {
        addMember(kqNewMetaField<kqStringMetaField>(getMemoryPool()), "_string",
                  int32_t(offsetof(kqNameFieldValue, _string)));
        addMember(kqNewMetaField<kqUnsignedIntMetaField>(getMemoryPool()), "_hash",
                  int32_t(offsetof(kqNameFieldValue, _hash)));
    }
}

void kqNameMetaField::userInstantiate(bool fromFile)
{
    kqCompoundMetaField::userInstantiate(fromFile);
    initKind();
}

// ---- statics -------------------------------------------------------------------------

void kqStaticMetaField::initKind()
{
    kqMetaField::initKind();
    _properties &= ~kPersistent;
}

void kqStaticMetaField::bindReference()
{
    kqMetaField* s = _storageMetaField;
    if (!s || !_staticPointer)
        return;
    s->setMemoryPoolName("MetaData");
    s->_offset = 0;
    auto* holder = reinterpret_cast<kqObject*>(_staticPointer);
    s->constructField(holder);
    s->allocateField(holder);
    if (!s->isConstructed())
        s->resetField(holder);
}

void kqStaticMetaField::unbindReference()
{
    kqMetaField* s = _storageMetaField;
    if (!s || !_staticPointer)
        return;
    s->_offset = 0;
    auto* holder = reinterpret_cast<kqObject*>(_staticPointer);
    s->deallocateField(holder);
    s->destructField(holder);
}

void kqStaticMetaField::dumpField(kqObject*, int, const char* prefix)
{
    kqStringRef text = _storageMetaField ? _storageMetaField->toText(_staticPointer, nullptr) : kqStringRef();
    kqPrintf("%s%s = %s\n", prefix ? prefix : "", name(), text.c_str() ? text.c_str() : "");
}

// ---- properties ----------------------------------------------------------------------

namespace
{
bool innerIsObject(kqMetaField* f)
{
    return dynamic_cast<kqObjectRefMetaField*>(f) != nullptr;
}
bool innerIsString(kqMetaField* f)
{
    return dynamic_cast<kqStringMetaField*>(f) != nullptr;
}
} // namespace

int32_t kqPropertyFieldMetaField::fromTextInObject(kqObject* object, const char* text, void* context)
{
    if (!_innerMetaField || !_setCallbackFunction || !text || innerIsObject(_innerMetaField))
        return 0;
    if (innerIsString(_innerMetaField))
    {
        kqStringRef s(text);
        _setCallbackFunction(object, &s);
        return int32_t(strlen(text));
    }
    alignas(16) uint8_t value[64] = {};
    if (_innerMetaField->_size > sizeof(value))
        return 0;
    int32_t used = _innerMetaField->fromText(value, text, context);
    if (used)
        _setCallbackFunction(object, value);
    return used;
}

kqStringRef kqPropertyFieldMetaField::toTextInObject(kqObject* object, void* context)
{
    if (!_innerMetaField || !_getCallbackFunction)
        return kqStringRef();
    if (innerIsObject(_innerMetaField))
        return kqStringRef("(null)");
    if (innerIsString(_innerMetaField))
    {
        kqStringRef s;
        _getCallbackFunction(object, &s);
        return s;
    }
    alignas(16) uint8_t value[64] = {};
    if (_innerMetaField->_size > sizeof(value))
        return kqStringRef();
    _getCallbackFunction(object, value);
    return _innerMetaField->toText(value, context);
}

void kqPropertyFieldMetaField::copyByValue(kqObject* dst, const kqObject* src)
{
    if (!_innerMetaField || !_getCallbackFunction || !_setCallbackFunction)
        return;
    if (innerIsString(_innerMetaField))
    {
        kqStringRef s;
        _getCallbackFunction(const_cast<kqObject*>(src), &s);
        _setCallbackFunction(dst, &s);
        return;
    }
    alignas(16) uint8_t value[64] = {};
    if (_innerMetaField->_size > sizeof(value))
        return;
    _getCallbackFunction(const_cast<kqObject*>(src), value);
    _setCallbackFunction(dst, value);
    if (innerIsObject(_innerMetaField))
    {
        kqObject* o;
        memcpy(&o, value, sizeof(o));
        kqReleaseObject(o);
    }
}

void kqPropertyFieldMetaField::dumpField(kqObject* object, int, const char* prefix)
{
    kqStringRef text = toTextInObject(object, nullptr);
    kqPrintf("%s%s = %s\n", prefix ? prefix : "", name(), text.c_str() ? text.c_str() : "");
}

// ---- bit fields ----------------------------------------------------------------------

void kqBitFieldMetaField::setStorage(kqMetaField* storage, kqMetaField* assignment)
{
    _storageMetaField = storage;
    _assignmentMetaField = assignment;
    if (assignment)
        assignment->updateTypeInfo();
    if (storage)
        _offset = storage->_offset;
}

uint32_t kqBitFieldMetaField::storageWidth() const
{
    return _storageMetaField ? _storageMetaField->computeTypeSize() : 0;
}
uint32_t kqBitFieldMetaField::assignmentWidth() const
{
    return _assignmentMetaField ? _assignmentMetaField->getSize() : 0;
}

namespace
{
uint64_t loadWidth(const void* p, uint32_t w)
{
    uint8_t v8;
    uint16_t v16;
    uint32_t v32;
    uint64_t v64 = 0;
    switch (w)
    {
    case 1:
        memcpy(&v8, p, 1);
        return v8;
    case 2:
        memcpy(&v16, p, 2);
        return v16;
    case 4:
        memcpy(&v32, p, 4);
        return v32;
    case 8:
        memcpy(&v64, p, 8);
        return v64;
    default:
        return 0;
    }
}
void storeWidth(void* p, uint32_t w, uint64_t v)
{
    uint8_t v8 = uint8_t(v);
    uint16_t v16 = uint16_t(v);
    uint32_t v32 = uint32_t(v);
    switch (w)
    {
    case 1:
        memcpy(p, &v8, 1);
        break;
    case 2:
        memcpy(p, &v16, 2);
        break;
    case 4:
        memcpy(p, &v32, 4);
        break;
    case 8:
        memcpy(p, &v, 8);
        break;
    default:
        break;
    }
}
bool validWidth(uint32_t w)
{
    return w == 1 || w == 2 || w == 4 || w == 8;
}
} // namespace

void kqBitFieldMetaField::extractValue(const void* storage, void* value) const
{
    uint32_t sw = storageWidth(), aw = assignmentWidth();
    if (!validWidth(sw) || !validWidth(aw))
        return;
    uint64_t bits = loadWidth(storage, sw);
    // Shifts of the storage width or more give 0 instead of undefined behaviour.
    uint64_t v = _shift >= 64 || _shift >= sw * 8 ? 0 : bits >> _shift;
    uint64_t mask =
        _bits >= 64 ? ~uint64_t(0) : (_bits >= 32 && sw <= 4 ? 0xffffffffull : ((uint64_t(1) << _bits) - 1));
    storeWidth(value, aw, v & mask);
}

void kqBitFieldMetaField::insertValue(void* storage, const void* value) const
{
    uint32_t sw = storageWidth(), aw = assignmentWidth();
    if (!validWidth(sw) || !validWidth(aw) || _shift >= sw * 8)
        return;
    uint64_t mask = _bits >= 64 ? ~uint64_t(0) : ((uint64_t(1) << _bits) - 1);
    uint64_t v = loadWidth(value, aw) & mask;
    uint64_t bits = loadWidth(storage, sw);
    bits = (bits & ~(mask << _shift)) | (v << _shift);
    storeWidth(storage, sw, bits);
}

void kqBitFieldMetaField::setDefault(const void* value)
{
    uint32_t aw = assignmentWidth();
    if (!validWidth(aw))
        return;
    if (aw <= 4)
    {
        _default._properties = kqMemoryRefValue::kInPlace;
        if (value)
            memcpy(&_default._block, value, aw);
        return;
    }
    if (!_default._block)
    {
        _default._block = kqObjectAllocate(getMemoryPool(), 8, 0);
        _default._size = 8;
    }
    if (_default._block && value)
        memcpy(_default._block, value, 8);
}

void kqBitFieldMetaField::setDefaultInt(int32_t value)
{
    if (value == 0 && !getDefault())
        return;
    uint64_t wide = uint64_t(int64_t(value));
    if (dynamic_cast<kqUnsignedIntMetaField*>(_assignmentMetaField) ||
        dynamic_cast<kqBoolMetaField*>(_assignmentMetaField))
        wide = uint32_t(value);
    uint8_t bytes[8];
    storeWidth(bytes, assignmentWidth(), wide);
    setDefault(bytes);
}

void kqBitFieldMetaField::resetByValue(kqObject* object)
{
    uint8_t zero[8] = {};
    const void* d = getDefault();
    insertValue(address(object), d ? d : zero);
}

int32_t kqBitFieldMetaField::fromText(void* storage, const char* text, void* context)
{
    if (!_assignmentMetaField || !storage)
        return 0;
    alignas(8) uint8_t value[8] = {};
    int32_t used = _assignmentMetaField->fromText(value, text, context);
    if (used)
        insertValue(storage, value);
    return used;
}

kqStringRef kqBitFieldMetaField::toText(const void* storage, void* context)
{
    if (!_assignmentMetaField)
        return kqStringRef();
    alignas(8) uint8_t value[8] = {};
    if (storage)
        extractValue(storage, value);
    return _assignmentMetaField->toText(value, context);
}

void kqBitFieldMetaField::dumpField(kqObject* object, int, const char* prefix)
{
    kqStringRef text = toText(address(object), nullptr);
    kqPrintf("%s%s = %s\n", prefix ? prefix : "", name(), text.c_str() ? text.c_str() : "");
}

// ---- enumerations --------------------------------------------------------------------

uint32_t kqEnumMetaField::getRequiredAlignment()
{
    if (!((_properties >> kAlignShift) & 0xff))
        setRequiredAlignment(4);
    return 4;
}

namespace
{
kqStringRef enumText(kqMetaEnum* e, const void* value)
{
    int32_t v = 0;
    if (value)
        memcpy(&v, value, 4);
    if (e)
        return e->getValueString(v);
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "%d", v);
    return kqStringRef(buffer);
}

int32_t enumFromText(kqMetaEnum* e, void* value, const char* text)
{
    if (!value || !text)
        return 0;
    // A number first, then the whole text as a name, then its first word.
    char* end = nullptr;
    const char* p = kqSkipTextBlanks(text);
    if ((*p >= '0' && *p <= '9') || ((*p == '-' || *p == '+') && p[1] >= '0' && p[1] <= '9'))
    {
        long long n = strtoll(p, &end, 10);
        int32_t v = int32_t(uint32_t(uint64_t(n)));
        memcpy(value, &v, 4);
        return int32_t(end - text);
    }
    if (!e)
        return 0;
    char buffer[256];
    size_t length = strlen(text);
    if (length > 255)
        length = 255;
    memcpy(buffer, text, length);
    buffer[length] = 0;
    int32_t v;
    if (e->getValueFromText(buffer, &v) == kSuccess)
    {
        memcpy(value, &v, 4);
        return int32_t(length);
    }
    size_t word = kqTextWordLength(p, 255);
    memcpy(buffer, p, word);
    buffer[word] = 0;
    if (word && e->getValueFromText(buffer, &v) == kSuccess)
    {
        memcpy(value, &v, 4);
        return int32_t(size_t(p - text) + word);
    }
    return 0;
}
} // namespace

int32_t kqEnumMetaField::fromText(void* address, const char* text, void*)
{
    return enumFromText(getMetaEnum(), address, text);
}
kqStringRef kqEnumMetaField::toText(const void* address, void*)
{
    return enumText(getMetaEnum(), address);
}

void kqEnumArrayMetaField::initKind()
{
    kqEnumMetaField::initKind();
    _num = 1;
}

uint32_t kqEnumArrayMetaField::getSize() const
{
    return uint32_t((uint64_t(_num > 0 ? _num : 0) * 4) & 0xffff);
}

int32_t kqEnumArrayMetaField::fromText(void* address, const char* text, void*)
{
    if (!address || !text)
        return 0;
    int32_t at = 0;
    kqMetaEnum* e = getMetaEnum();
    for (uint32_t i = 0, n = _size / 4; i < n; ++i)
    {
        // Each element is one word; the flags of one element are joined by '|'.
        const char* p = kqSkipTextBlanks(text + at);
        size_t word = kqTextWordLength(p, 255);
        char buffer[256];
        memcpy(buffer, p, word);
        buffer[word] = 0;
        for (char* c = buffer; *c; ++c)
            if (*c == '|')
                *c = ' ';
        int32_t used = enumFromText(e, static_cast<int32_t*>(address) + i, buffer);
        if (used <= 0)
            return 0;
        at = int32_t(p - text) + int32_t(word);
    }
    return at;
}

kqStringRef kqEnumArrayMetaField::toText(const void* address, void*)
{
    return kqJoinElementTexts(
        address, _size / 4, 4,
        [](const void* e, void* f)
        {
            // One word per element: several flags are joined by '|'.
            kqStringRef text = enumText(static_cast<kqEnumArrayMetaField*>(f)->getMetaEnum(), e);
            if (!text.c_str() || !strchr(text.c_str(), ' '))
                return text;
            char buffer[1024];
            snprintf(buffer, sizeof(buffer), "%s", text.c_str());
            for (char* c = buffer; *c; ++c)
                if (*c == ' ')
                    *c = '|';
            return kqStringRef(buffer);
        },
        this);
}

void kqEnumArrayMetaField::setDefault(int32_t index, int32_t value)
{
    if (index < 0 || index >= _num || allocateDefault() != kSuccess)
        return;
    if (void* d = const_cast<void*>(getDefault()))
        memcpy(static_cast<int32_t*>(d) + index, &value, 4);
}

// ---- virtual-function addresses ------------------------------------------------------

uint32_t kqVirtualCFuncMetaField::getRequiredAlignment()
{
    if (!((_properties >> kAlignShift) & 0xff))
        setRequiredAlignment(uint8_t(alignof(void*)));
    return (_properties >> kAlignShift) & 0xff;
}

void kqVirtualCFuncMetaField::setDefaultOffset(uint32_t offset)
{
    allocateDefault();
    if (void* d = const_cast<void*>(getDefault()))
        memcpy(d, &offset, 4);
}

void kqVirtualCFuncMetaField::resetByValue(kqObject* object)
{
    if (!object)
        return;
    uint32_t offset = 0;
    if (const void* d = getDefault())
        memcpy(&offset, d, 4);
    void* const* table = *reinterpret_cast<void* const* const*>(object);
    void* fn = table[offset / sizeof(void*)];
    memcpy(address(object), &fn, sizeof(fn));
}

int32_t kqVirtualCFuncMetaField::writeRawFieldMem(const void*, uint8_t* out, kqObjectWriterContext*, bool)
{
    // Addresses mean nothing in a file: 0 is stored, the address is found again on reset.
    memset(out, 0, 4);
    return 4;
}

int32_t kqVirtualCFuncMetaField::readRawFieldMem(void* dst, const uint8_t*, size_t avail,
                                                 kqObjectReaderContext*, bool)
{
    if (avail < 4)
        return -1;
    // The address is found again from the holder's own table.
    resetByValue(reinterpret_cast<kqObject*>(static_cast<uint8_t*>(dst) - _offset));
    return 4;
}

int32_t kqVirtualCFuncMetaField::fromText(void*, const char* text, void*)
{
    // The text is consumed but never becomes an address.
    if (!text || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return 0;
    int32_t n = 2;
    while ((text[n] >= '0' && text[n] <= '9') || (text[n] >= 'a' && text[n] <= 'f') ||
           (text[n] >= 'A' && text[n] <= 'F'))
        ++n;
    return n > 2 ? n : 0;
}

kqStringRef kqVirtualCFuncMetaField::toText(const void* address, void*)
{
    uintptr_t v = 0;
    if (address)
        memcpy(&v, address, sizeof(v));
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "0x%08llx", static_cast<unsigned long long>(v));
    return kqStringRef(buffer);
}

KQ_IMPLEMENT_FIELD_KIND(kqStructMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqStructArrayMetaField)
KQ_IMPLEMENT_ABSTRACT_FIELD_KIND(kqCompoundMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqNameMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqStaticMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqPropertyFieldMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqBitFieldMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqEnumMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqEnumArrayMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqVirtualCFuncMetaField)

} // namespace Vyx::Core
