// String kinds: one counted interned string per element; images hold positions in the
// file's string list, or strings stored in place with a checked length.
#include <cstring>
#include <typeinfo>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

namespace
{
// Number of elements from the field's byte size. A size smaller than one reference gives 0, and
// the loops below then do nothing.
uint32_t count(const kqMetaField* f)
{
    return f->_size / sizeof(kqStringRef);
}
} // namespace

void kqStringMetaField::initKind()
{
    kqRefMetaField::initKind();
    // deallocateField clears the strings only while this is set; otherwise each object would leave
    // its counts behind.
    _destruct = true;
    setBits(kShallowShift, 7, kCopyByValueShallow);
}

void kqStringMetaField::userReset(bool full)
{
    if (full)
        initKind();
}

// Sets the first element only; the array kind overrides this to set all of them.
void kqStringMetaField::setFieldValue(kqObject* object, const void* source)
{
    *ref(address(object)) = *static_cast<const kqStringRef*>(source);
}

void kqStringMetaField::resetByValue(kqObject* object)
{
    // The loop assigns and does not construct, so each element must already hold a valid or null
    // reference. A default must cover as many elements as the field has.
    auto* d = static_cast<const kqStringRef*>(getDefault());
    for (uint32_t i = 0; i < count(this); ++i)
        ref(address(object))[i] = d ? d[i] : kqStringRef();
}

void kqStringMetaField::deallocateField(kqObject* object)
{
    if (_destruct)
        for (uint32_t i = 0; i < count(this); ++i)
            ref(address(object))[i].clear();
}

// Only this kind itself answers: the array kind and others built on it differ.
uint8_t kqStringMetaField::getPlanShortcuts() const
{
    // typeid compares the exact dynamic type, where a dynamic_cast would let derived kinds
    // through. Returning 0 claims no shortcut.
    if (typeid(*this) != typeid(kqStringMetaField) || _size != sizeof(kqStringRef))
        return 0;
    // Without a default every reset stores the null string, and clearing one frees nothing.
    return uint8_t((getDefault() ? 0 : kCreatesZero) | kReleaseSkipsNull);
}

void kqStringMetaField::setDefault(const void* value)
{
    auto* text = static_cast<const kqStringRef*>(value);
    // A null default on a field that has none allocates nothing, so getPlanShortcuts can go on
    // reporting kCreatesZero. Over an existing default, null is stored as a value instead.
    if ((!text || text->isNull()) && !getDefault())
        return;
    // Read before allocateDefault, since afterwards fresh and older storage look alike. Fresh
    // storage needs a constructor first; older storage already holds a reference, which the
    // assignment lets go.
    bool had = getDefault() != nullptr;
    if (allocateDefault() != kSuccess)
        return;
    auto* d = static_cast<kqStringRef*>(const_cast<void*>(getDefault()));
    if (!had)
        ::new (d) kqStringRef();
    *d = text ? *text : kqStringRef();
}

void kqStringMetaField::setDefaultText(const char* text)
{
    kqStringRef s(text);
    setDefault(&s);
}

void kqStringMetaField::copyByValue(kqObject* dst, const kqObject* src)
{
    // Copied by assignment, so each string is counted for the new holder; a plain byte copy would
    // need retainCopiedValues afterwards.
    for (uint32_t i = 0; i < count(this); ++i)
        ref(address(dst))[i] = static_cast<const kqStringRef*>(address(src))[i];
}

void kqStringMetaField::retainCopiedValues(void* first, uint32_t count, kqMemoryPool*, Ownership)
{
    // A byte copy leaves two holders sharing one count. Raising it from 1 to 2 here lets each
    // holder clear its reference without ending the other's string.
    for (uint32_t i = 0; i < count; ++i)
    {
        // The extra reference belongs to the copied bytes; the scratch copy is never destroyed.
        alignas(kqStringRef) unsigned char extra[sizeof(kqStringRef)];
        ::new (extra) kqStringRef(ref(first)[i]);
    }
}

int32_t kqStringMetaField::collectReferences(const void* value, kqObjectWriterContext* writer)
{
    if (!writer)
        return -1;
    // Null elements add nothing to the list; writeRawFieldMem stores -1 for them without asking
    // the writer.
    for (uint32_t i = 0; i < count(this); ++i)
        if (const char* s = static_cast<const kqStringRef*>(value)[i].c_str())
            writer->insertString(s);
    return 0;
}

// Compares the first element only and puts null before any string: null against null gives 0, null
// against "a" gives -1, "a" against null gives 1. isAlikeExactly looks at every element.
int32_t kqStringMetaField::differs(const kqObject* a, const kqObject* b)
{
    const char* x = static_cast<const kqStringRef*>(address(a))->c_str();
    const char* y = static_cast<const kqStringRef*>(address(b))->c_str();
    if (!x || !y)
        return x == y ? 0 : (x ? 1 : -1);
    return strcmp(x, y);
}

bool kqStringMetaField::isAlikeExactly(const kqObject* a, const kqObject* b)
{
    for (uint32_t i = 0; i < count(this); ++i)
    {
        const char* x = static_cast<const kqStringRef*>(address(a))[i].c_str();
        const char* y = static_cast<const kqStringRef*>(address(b))[i].c_str();
        // Equal pointers settle the matter at once, two nulls included. After that a single null
        // means different, which keeps null away from strcmp.
        if (x != y && (!x || !y || strcmp(x, y) != 0))
            return false;
    }
    return true;
}

int32_t kqStringMetaField::writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext* writer,
                                            bool swap)
{
    for (uint32_t i = 0; i < count(this); ++i)
    {
        const char* s = static_cast<const kqStringRef*>(src)[i].c_str();
        // Each element takes one 4-byte word, whatever the size of a reference in memory: three
        // elements fill offsets 0, 4 and 8 and return 12. The -1 for null is read back as null.
        kqPutImageWord(out + 4 * i, (writer && s) ? writer->insertString(s) : -1, swap);
    }
    return int32_t(4 * count(this));
}

// Reads a length word and that many bytes, and returns the bytes used or -1. A length of 3
// followed by a, b and a zero byte uses 7; a length below 1 stores null and uses just the word.
int32_t kqStringMetaField::readInlineString(kqStringRef* dst, const uint8_t* in, size_t avail, bool swap)
{
    // Also keeps the subtraction avail - 4 further down from wrapping round.
    if (avail < 4)
        return -1;
    int32_t length = kqGetImageWord(in, swap);
    if (length < 1)
    {
        dst->clear();
        return 4;
    }
    // The length comes from the file: it must fit what remains.
    if (size_t(length) > avail - 4)
        return -1;
    const char* text = reinterpret_cast<const char*>(in + 4);
    // With a zero byte inside the stated length the text can be assigned straight from the input.
    // Without one the assignment would read on past the string, so the bytes go through a
    // temporary buffer with a terminator added.
    if (memchr(text, 0, size_t(length)))
        *dst = text;
    else
    {
        kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kTemporary);
        char* buffer = static_cast<char*>(kqObjectAllocate(pool, size_t(length) + 1, 0));
        if (!buffer)
            return -1;
        memcpy(buffer, text, size_t(length));
        *dst = buffer;
        kqObjectFree(pool, buffer, size_t(length) + 1);
    }
    return length + 4;
}

int32_t kqStringMetaField::readRawFieldMem(void* dst, const uint8_t* in, size_t avail,
                                           kqObjectReaderContext* reader, bool swap)
{
    size_t at = 0;
    for (uint32_t i = 0; i < count(this); ++i)
    {
        kqStringRef* s = ref(dst) + i;
        if (reader && reader->stringsStoredInPlace())
        {
            int32_t used = readInlineString(s, in + at, avail - at, swap);
            // The elements before this one keep their new values, so a failed read can leave the
            // field partly changed.
            if (used < 0)
                return -1;
            at += size_t(used);
            continue;
        }
        // at never passes avail, because each step uses no more than was left, so this subtraction
        // cannot wrap.
        if (avail - at < 4)
            return -1;
        int32_t index = kqGetImageWord(in + at, swap);
        at += 4;
        *s = reader && index >= 0 ? reader->getString(index) : nullptr;
    }
    return int32_t(at);
}

// The whole text becomes the string, with no quoting or trimming, and sets the first element only.
// The result is the number of characters used, 0 for a null argument.
int32_t kqStringMetaField::fromText(void* address, const char* text, void*)
{
    if (!address || !text)
        return 0;
    *ref(address) = text;
    return int32_t(strlen(text));
}

kqStringRef kqStringMetaField::toText(const void* address, void*)
{
    return address ? *static_cast<const kqStringRef*>(address) : kqStringRef();
}

kqStringRef kqStringMetaField::arrayToText(const void* first, uint32_t n, kqObjectWriterContext* writer,
                                           const char* prefix, int width)
{
    // Strings are listed by their position in the writer's string list.
    const void* none = nullptr;
    KQ_UNUSED(none);
    if (!prefix)
        prefix = "";
    if (width <= 0)
        width = int(strlen(prefix)) + 5;
    kqStringRef result;
    // The longest row needs 31 characters besides the padded prefix, so 48 leaves room. With no
    // prefix, width 5 and two elements this is (5 + 0 + 48) * 2 + 1 = 107 bytes.
    size_t capacity = (size_t(width) + strlen(prefix) + 48) * (n ? n : 1) + 1, at = 0;
    char* buffer = static_cast<char*>(kqObjectAllocate(kqObjectPoolById(kqPoolId::kTemporary), capacity, 0));
    if (!buffer)
        return result;
    for (uint32_t i = 0; i < n; ++i)
    {
        const char* s = static_cast<const kqStringRef*>(first)[i].c_str();
        int32_t position = writer && s ? writer->insertString(s) : -1;
        // Double braces open the first row and close the last when there are at least two.
        // Positions 4 and 7 give "{{ Reference[ 4 ] }" and "{ Reference[ 7 ] }}"; a null string or
        // no writer gives -1.
        at += size_t(snprintf(buffer + at, capacity - at, "%-*s%sReference[ %d ]%s", width, prefix,
                              (n >= 2 && i == 0) ? "{{ " : "{ ", position,
                              (n >= 2 && i + 1 == n) ? " }}\n" : " }\n"));
        // snprintf returns the length it wanted, which may exceed the room left; the clamp keeps
        // the next offset and the terminator inside the buffer.
        if (at >= capacity)
            at = capacity - 1;
    }
    // With n of 0 no row is written, and this alone makes the buffer a valid empty text.
    buffer[at] = 0;
    result = buffer;
    kqObjectFree(nullptr, buffer, capacity);
    return result;
}

void* kqStringMetaField::resolveIndex(int32_t index, kqObjectReaderContext* reader)
{
    // The const is cast away only to fit the void* result; arrayFromText below turns the pointer
    // back into const char*.
    return const_cast<char*>(reader->getString(index));
}

int32_t kqStringMetaField::arrayFromText(const char* text, void* first, uint32_t n,
                                         kqObjectReaderContext* reader)
{
    // The reference list gives positions; each becomes the reader's string. Every element
    // is read from where the one before it stopped (the list's opening "{{" skipped once).
    if (!text)
        return 0;
    const char* p = text;
    // For "{{ Reference[ 4 ] }" this leaves p on the second brace, so the first element starts
    // with a single brace like the others.
    if (n >= 2)
        if (const char* opener = strchr(p, '{'))
            p = opener + 1;
    for (uint32_t i = 0; i < n; ++i)
    {
        // Starts as null, so an element for which the base reader stores nothing becomes the null
        // string.
        void* position = nullptr;
        // The base reader fills a plain pointer and not the element itself, because only the
        // assignment below keeps the string counts right.
        p += kqRefMetaField::arrayFromText(p, &position, 1, reader);
        ref(first)[i] = static_cast<const char*>(position);
    }
    return int32_t(p - text);
}

void kqStringMetaField::dumpField(kqObject* object, int, const char* prefix)
{
    for (uint32_t i = 0; i < count(this); ++i)
    {
        const char* s = static_cast<const kqStringRef*>(address(object))[i].c_str();
        kqPrintf("%s%s = %s\n", prefix ? prefix : "", name(), s ? s : "");
    }
}

// ---- kqStringArrayMetaField ----------------------------------------------------------

void kqStringArrayMetaField::initKind()
{
    kqStringMetaField::initKind();
    // Comes after the base set-up, so an array field starts with one element until told otherwise.
    _num = 1;
}

uint32_t kqStringArrayMetaField::getSize() const
{
    // The product is formed in 64 bits and cut to its low 16. If a reference takes 8 bytes, 3
    // elements give 24, and 8191 is the largest count whose size, 65528, survives the cut. A
    // negative count gives 0.
    return uint32_t((uint64_t(_num > 0 ? _num : 0) * sizeof(kqStringRef)) & 0xffff);
}

void kqStringArrayMetaField::setFieldValue(kqObject* object, const void* source)
{
    // source must point at as many references as the field has elements, not at a single one.
    for (uint32_t i = 0; i < count(this); ++i)
        ref(address(object))[i] = static_cast<const kqStringRef*>(source)[i];
}

void kqStringArrayMetaField::resetByValue(kqObject* object)
{
    kqStringMetaField::resetByValue(object);
}
void kqStringArrayMetaField::deallocateField(kqObject* object)
{
    kqStringMetaField::deallocateField(object);
}
void kqStringArrayMetaField::copyByValue(kqObject* dst, const kqObject* src)
{
    kqStringMetaField::copyByValue(dst, src);
}
int32_t kqStringArrayMetaField::collectReferences(const void* value, kqObjectWriterContext* writer)
{
    return kqStringMetaField::collectReferences(value, writer);
}
bool kqStringArrayMetaField::isAlikeExactly(const kqObject* a, const kqObject* b)
{
    return kqStringMetaField::isAlikeExactly(a, b);
}

int32_t kqStringArrayMetaField::fromText(void* address, const char* text, void*)
{
    return arrayFromText(text, address, count(this), nullptr);
}

kqStringRef kqStringArrayMetaField::toText(const void* address, void*)
{
    return arrayToText(address, count(this), nullptr, nullptr, 0);
}

void kqStringArrayMetaField::setDefault(int32_t index, const char* text)
{
    if (index < 0 || index >= _num)
        return;
    bool had = getDefault() != nullptr;
    // Null text without a default changes nothing, so no storage is made for it.
    if (!had && !text)
        return;
    if (allocateDefault() != kSuccess)
        return;
    auto* d = static_cast<kqStringRef*>(const_cast<void*>(getDefault()));
    // Every element is constructed on first use, not just the one being set, because resetByValue
    // reads them all and the assignment below needs a valid reference to replace.
    if (!had)
        for (int32_t i = 0; i < _num; ++i)
            ::new (&d[i]) kqStringRef();
    d[index] = text;
}

KQ_IMPLEMENT_FIELD_KIND(kqStringMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqStringArrayMetaField)

} // namespace Vyx::Core
