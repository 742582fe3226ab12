/*
 * Supplies the concrete field descriptors that let generic code reset, copy, compare, print and
 * store a value without knowing its type. Scalars hand their text and image work to kqScalarOps,
 * while pointer-like kinds build on kqRefMetaField, which trades native pointers for indexes in
 * images. An array kind derives from its single-value kind, adds _num and reports the size of one
 * element through computeTypeSize, so inherited code can work out an element count from _size.
 * Memory references, vectors and compounds lean on further descriptors for their elements or
 * members. Bit fields, statics and properties claim no bytes of the object and leave several
 * passes empty. Handles and memory handles work through two service tables set from outside.
 */
#pragma once
// Every meta-field kind of the Core: scalars and their arrays, strings, enumerations, bit
// fields, function addresses, object and raw references, handles, memory references,
// memory handles, vectors, structures, compounds, names, statics and property fields.
// In memory pointer-bearing values are native width; their images keep the stored sizes
// (4-byte indexes), so files do not depend on the pointer width.
#include "engine/core/object/kqMetaField.h"

namespace Vyx::Core
{

// The enumeration is reached through a getter and not a direct pointer, so it is looked up when
// getMetaEnum() runs, and this header needs no more than the forward declaration.
class kqMetaEnum;
using kqMetaEnumGetter = kqMetaEnum* (*)();

// Pointer-sized integers are 8 bytes here and 4 bytes in images: writing a value that does
// not fit in 32 bits fails (reported), reading sign- or zero-extends.
enum class kqScalarId : int
{
    // The spelling matters: KQ_DECLARE_SCALAR_KIND forms kId as kqScalarId::N, so an enumerator
    // must match the first argument of its kind's declaration or the kind does not compile.
    Bool,
    Char,
    UnsignedChar,
    Short,
    UnsignedShort,
    Int,
    UnsignedInt,
    Long,
    UnsignedLong,
    // From here to PtrDiffType the memory width and the image width differ on a 64-bit build. An
    // image word of ffffffff reads back as -1 through IntPtr and as 4294967295 through SizeType,
    // while writing 5000000000 through either one fails because it needs more than 32 bits.
    IntPtr,
    UnsignedIntPtr,
    SizeType,
    PtrDiffType,
    Float,
    Double,
};

// Shared scalar behaviour, by kind id (kqScalarMetaFields.cpp).
struct kqScalarOps
{
    static kqStringRef toText(kqScalarId id, const void* value);
    static int32_t fromText(kqScalarId id, void* value, const char* text);
    // Bytes of one value in an image, whatever the array length; the kinds multiply it by their
    // element count. It is not interchangeable with sizeof: a pointer-sized integer is 8 bytes in
    // memory on a 64-bit build and 4 here.
    static uint32_t imageSize(kqScalarId id);
    static int32_t write(kqScalarId id, const void* value, uint8_t* out, bool swap);
    static int32_t read(kqScalarId id, void* value, const uint8_t* in, size_t avail, bool swap);
    static uint32_t width(kqScalarId id);
};

// Declares a scalar kind and its fixed-array kind together. The array inherits getImageSize(),
// which divides _size by sizeof(V): three IntPtr values on a 64-bit build have _size 24, so 24 / 8
// = 3 elements at 4 image bytes make 12. _size must therefore already cover the whole field. The
// using lines are needed because the typed setDefault overloads would otherwise hide the one
// taking an address; the array brings back just that base form, so the single-value setDefault(V)
// stays hidden there.
#define KQ_DECLARE_SCALAR_KIND(N, V)                                                                         \
    class kq##N##MetaField : public kqMetaField                                                              \
    {                                                                                                        \
        KQ_DECLARE_FIELD_KIND(kq##N##MetaField, kqMetaField)                                                 \
    public:                                                                                                  \
        using Value = V;                                                                                     \
        static constexpr kqScalarId kId = kqScalarId::N;                                                     \
        uint32_t getSize() const override { return sizeof(V); }                                              \
        bool isPlainValue() const override { return true; }                                                  \
        uint32_t getRequiredAlignment() override;                                                            \
        uint32_t getImageSize() override { return kqScalarOps::imageSize(kId) * (_size / sizeof(V)); }       \
        int32_t writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext*, bool swap) override; \
        int32_t readRawFieldMem(void* dst, const uint8_t* in, size_t avail, kqObjectReaderContext*,          \
                                bool swap) override;                                                         \
        void endianSwapMemory(void* memory, uint32_t count) override;                                        \
        int32_t fromText(void* address, const char* text, void* context) override;                           \
        kqStringRef toText(const void* address, void* context) override;                                     \
        using kqMetaField::setDefault;                                                                       \
        void setDefaultValue(V value);                                                                       \
        void setDefault(V value) { setDefaultValue(value); }                                                 \
    };                                                                                                       \
    class kq##N##ArrayMetaField : public kq##N##MetaField                                                    \
    {                                                                                                        \
        KQ_DECLARE_FIELD_KIND(kq##N##ArrayMetaField, kq##N##MetaField)                                       \
    public:                                                                                                  \
        int32_t _num;                                                                                        \
        void initKind() override;                                                                            \
        uint32_t getSize() const override;                                                                   \
        uint32_t computeTypeSize() const override { return sizeof(V); }                                      \
        int32_t fromText(void* address, const char* text, void* context) override;                           \
        kqStringRef toText(const void* address, void* context) override;                                     \
        using kqMetaField::setDefault;                                                                       \
        void setDefault(int32_t index, V value);                                                             \
        void setDefaultAll(V value);                                                                         \
    };

// V is given as a fixed-width type where it can be, so Long is 64 bits even on platforms whose own
// long is 32. A kind is identified by N and not by V: IntPtr and Long can be the same C++ type on
// a 64-bit build and still be separate classes with separate ids.
KQ_DECLARE_SCALAR_KIND(Bool, bool)
KQ_DECLARE_SCALAR_KIND(Char, int8_t)
KQ_DECLARE_SCALAR_KIND(UnsignedChar, uint8_t)
KQ_DECLARE_SCALAR_KIND(Short, int16_t)
KQ_DECLARE_SCALAR_KIND(UnsignedShort, uint16_t)
KQ_DECLARE_SCALAR_KIND(Int, int32_t)
KQ_DECLARE_SCALAR_KIND(UnsignedInt, uint32_t)
KQ_DECLARE_SCALAR_KIND(Long, int64_t)
KQ_DECLARE_SCALAR_KIND(UnsignedLong, uint64_t)
KQ_DECLARE_SCALAR_KIND(IntPtr, intptr_t)
KQ_DECLARE_SCALAR_KIND(UnsignedIntPtr, uintptr_t)
KQ_DECLARE_SCALAR_KIND(SizeType, size_t)
KQ_DECLARE_SCALAR_KIND(PtrDiffType, ptrdiff_t)
KQ_DECLARE_SCALAR_KIND(Float, float)
KQ_DECLARE_SCALAR_KIND(Double, double)

// A statistic handle held as an int; always defaults to 0 and shares the int's type index.
class kqStatHandleMetaField : public kqIntMetaField
{
    // Declared with KQ_DECLARE_CLASS, where the neighbouring kinds use KQ_DECLARE_FIELD_KIND. This
    // goes with borrowing the int's type index; size, image and text behaviour all come from
    // kqIntMetaField unchanged.
    KQ_DECLARE_CLASS(kqStatHandleMetaField, kqIntMetaField)
public:
    // The name is not kept; the default is always a stored 0.
    void setDefaultName(const char*)
    {
        // The base takes a default by address, so the 0 needs a variable of the field's own width.
        // The qualified call goes straight to the base operation, past any override in a derived
        // class.
        const int32_t zero = 0;
        kqMetaField::setDefault(&zero);
    }
};

// A function address read from the holder's table of virtual operations; the default is
// the byte offset into that table. Addresses are never taken from files or texts.
class kqVirtualCFuncMetaField : public kqMetaField
{
    // The value cannot be restored by copying default bytes, since the default is an offset and
    // the field holds an address. That is why resetting has its own implementation here: it needs
    // the holder object to find the table the offset applies to.
    KQ_DECLARE_FIELD_KIND(kqVirtualCFuncMetaField, kqMetaField)
public:
    uint32_t getSize() const override { return sizeof(void*); }
    uint32_t getRequiredAlignment() override;
    // Fixed at 4 bytes although the value in memory is a full pointer, so this must not be derived
    // from getSize().
    uint32_t getImageSize() override { return 4; }
    void resetByValue(kqObject* object) override;
    void resetByReference(kqObject* object) override { resetByValue(object); }
    int32_t writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext*, bool swap) override;
    int32_t readRawFieldMem(void* dst, const uint8_t* in, size_t avail, kqObjectReaderContext*,
                            bool swap) override;
    // The slot holds a native address and not bytes taken from a file, so reversing it in place
    // would only destroy it. Byte order matters just for the image, through the swap argument of
    // the raw methods.
    void endianSwapMemory(void*, uint32_t) override {}
    int32_t fromText(void* address, const char* text, void* context) override;
    kqStringRef toText(const void* address, void* context) override;
    using kqMetaField::setDefault;
    // Counts bytes, not table entries: with 8-byte pointers the entry at index 3 is given as 24.
    void setDefaultOffset(uint32_t vtableByteOffset);
};

// An enumeration held as a 32-bit integer. The integer is the value; the kqMetaEnum behind the
// getter adds the description of the enumeration and may be absent.
class kqEnumMetaField : public kqMetaField
{
    KQ_DECLARE_FIELD_KIND(kqEnumMetaField, kqMetaField)
public:
    kqMetaEnumGetter _getMetaEnumFunction;
    // Fixed at 4 to match the int32_t that setDefault reads. A C++ enumeration with another
    // underlying width does not fit this kind.
    uint32_t getSize() const override { return 4; }
    bool isPlainValue() const override { return true; }
    uint32_t getRequiredAlignment() override;
    int32_t fromText(void* address, const char* text, void* context) override;
    kqStringRef toText(const void* address, void* context) override;
    using kqMetaField::setDefault;
    // Not virtual: a caller holding a plain kqMetaField pointer, or passing a const void*, reaches
    // the base operation and skips the test below.
    void setDefault(const int32_t* value)
    {
        // A null value is ignored, and a 0 is stored only if a default is already present. On a
        // fresh field setDefault(0) leaves _default empty; after setDefault(5) it must go through,
        // because the stored block would otherwise keep the 5.
        if (value && (*value || _default._properties || _default._block))
            kqMetaField::setDefault(value);
    }
    // Null when no getter was set, so callers have to cope with a field that has no enumeration to
    // consult.
    kqMetaEnum* getMetaEnum() const { return _getMetaEnumFunction ? _getMetaEnumFunction() : nullptr; }
};

// Holds _num consecutive 4-byte values. getSize() covers all of them while computeTypeSize() stays
// at one element; code that walks elements needs the second.
class kqEnumArrayMetaField : public kqEnumMetaField
{
    KQ_DECLARE_FIELD_KIND(kqEnumArrayMetaField, kqEnumMetaField)
public:
    int32_t _num;
    void initKind() override;
    uint32_t getSize() const override;
    uint32_t computeTypeSize() const override { return 4; }
    int32_t fromText(void* address, const char* text, void* context) override;
    kqStringRef toText(const void* address, void* context) override;
    // Declaring this name without a using line hides both inherited setDefault forms for callers
    // that hold this type. The whole-value form remains reachable through a kqMetaField pointer.
    void setDefault(int32_t index, int32_t value);
};

// Bits [_shift, _shift + _bits) of a storage field, set and read through an assignment kind.
class kqBitFieldMetaField : public kqMetaField
{
    // Size, copy, comparison and record parts are empty because the bits lie inside the storage
    // word: they are copied, compared or written only where that word is. Reset is not empty, as a
    // default belongs to one range of bits and the word may hold several such ranges.
    KQ_DECLARE_FIELD_KIND(kqBitFieldMetaField, kqMetaField)
public:
    // With _shift 4 and _bits 3 the field covers bits 4 to 6, mask 0x70, and the value 5 sits in
    // the word as 0x50. The range has to fit within the storage word.
    uint32_t _shift;
    uint32_t _bits;
    kqMetaField* _storageMetaField;
    kqMetaField* _assignmentMetaField;

    uint32_t getSize() const override { return 0; }
    uint32_t getRequiredAlignment() override { return 0; }
    uint32_t getSerializedSize() override { return 0; }
    void resetByValue(kqObject* object) override;
    void resetByNoReset(kqObject*) override {}
    void resetByReference(kqObject* object) override { resetByValue(object); }
    void setDefault(const void* value) override;
    void copyByValue(kqObject*, const kqObject*) override {}
    // Answers true so that a comparison over all fields of an object is not decided here; a
    // difference in these bits shows up only when the storage word is compared.
    bool isAlikeExactly(const kqObject*, const kqObject*) override { return true; }
    int32_t writeField(kqObject*, uint8_t*, kqObjectWriterContext*, bool) override { return 0; }
    int32_t readField(kqObject*, const uint8_t*, size_t, kqObjectReaderContext*, bool) override { return 0; }
    void endianSwapMemory(void*, uint32_t) override {}
    int32_t fromText(void* address, const char* text, void* context) override;
    kqStringRef toText(const void* address, void* context) override;
    void dumpField(kqObject* object, int depth, const char* prefix) override;

    // Storage comes first in both directions, so the destination is the first argument here and
    // the second in extractValue. Both are const because they change the memory passed in and not
    // the descriptor.
    void insertValue(void* storage, const void* value) const;
    void extractValue(const void* storage, void* value) const;
    void setStorage(kqMetaField* storage, kqMetaField* assignment);
    void setDefaultInt(int32_t value);
    uint32_t storageWidth() const;
    uint32_t assignmentWidth() const;
};

// Base of the reference kinds: one native pointer in memory, a 4-byte index in images.
class kqRefMetaField : public kqMetaField
{
    KQ_DECLARE_FIELD_KIND(kqRefMetaField, kqMetaField)
public:
    // Four independent switches. isConstructed() reports _construct alone, while
    // kqObjectRefMetaField::counted() looks at _refCounted and _destruct together, so changing one
    // of them can affect more than the pass it is named after.
    bool _construct;
    bool _destruct;
    bool _reconstruct;
    bool _refCounted;

    uint32_t getSize() const override { return sizeof(void*); }
    // Taken from the pointer type and not from the alignment bits of the properties word, which
    // the base version reads.
    uint32_t getRequiredAlignment() override { return alignof(void*); }
    // Depends on _size covering the whole field. Three pointers on a 64-bit build give _size 24,
    // elementCount() 3 and an image of 12 bytes.
    uint32_t getImageSize() override { return 4 * elementCount(); }
    void constructField(kqObject* object) override;
    void destructField(kqObject* object) override;
    int32_t differs(const kqObject* object, const kqObject* other) override;
    // Works in positions from pointerIndex and not in addresses, so it needs the writer context to
    // look them up. The word for no pointer is -1, which is ffffffff in either byte order.
    int32_t writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext* writer,
                             bool swap) override;
    int32_t readRawFieldMem(void* dst, const uint8_t* in, size_t avail, kqObjectReaderContext* reader,
                            bool swap) override;
    // Memory holds native pointers, which have no stored byte order. The index words are swapped
    // on their way in and out of the image, as the raw methods' swap argument asks.
    void endianSwapMemory(void*, uint32_t) override {}
    // A lone pointer has no text here, and 0 characters are consumed. The array forms below take a
    // writer or reader context and can work with positions; kinds whose value does have a text,
    // such as strings and handles, override this pair.
    int32_t fromText(void*, const char*, void*) override { return 0; }
    kqStringRef toText(const void*, void*) override { return kqStringRef(); }
    kqStringRef arrayToText(const void* first, uint32_t count, kqObjectWriterContext* writer,
                            const char* prefix, int width) override;
    int32_t arrayFromText(const char* text, void* first, uint32_t count,
                          kqObjectReaderContext* reader) override;
    bool isConstructed() const override { return _construct; }
    // Empty hooks for kinds that need work when a reference is attached or detached. The methods
    // of the same name in kqStaticMetaField are a separate pair, since that class does not derive
    // from this one.
    virtual void bindReference() {}
    virtual void unbindReference() {}

    // Element count of the field (1, or _num for arrays).
    uint32_t elementCount() const
    {
        // An array kind must override computeTypeSize(), because the base version returns
        // getSize(), the size of the whole field. Four pointers give 32 / 8 = 4; without the
        // override it would be 32 / 32 = 1 and the other three would be ignored. A zero element
        // size yields a count of 0 instead of a division by zero.
        uint32_t one = computeTypeSize();
        return one ? _size / one : 0;
    }
    void reportNotInDirectory(const void* address, const void* pointer);
    // Where what the field creates lives: the pool its pool name names, else the owner's.
    kqMemoryPool* choosePool(kqObject* owner) const;
    // The pool the field's pool name names among the thread's pools; null without one.
    kqMemoryPool* namedPool() const;
    // The pool index recorded in a memory reference the field constructs for owner.
    uint32_t poolIndexFor(const kqObject* owner) const;
    // Position written for one pointer, -1 when none.
    int32_t pointerIndex(const void* address, const void* pointer, kqObjectWriterContext* writer);
    // What one read index gives; reference kinds bind their entries.
    virtual void* resolveIndex(int32_t index, kqObjectReaderContext* reader);
};

// A pointer to a reflected object, with optional reference counting. By-value, shallow and
// by-reference copies are separate operations here, unlike in the string and handle kinds where
// they collapse into one, so a change to one copy mode does not reach the others.
class kqObjectRefMetaField : public kqRefMetaField
{
    KQ_DECLARE_FIELD_KIND(kqObjectRefMetaField, kqRefMetaField)
public:
    kqMetaObject* _metaObject;

    void initKind() override;
    void setFieldValue(kqObject* object, const void* source) override;
    void resetByValue(kqObject* object) override;
    void resetByReference(kqObject* object) override;
    void allocateField(kqObject* object) override;
    void deallocateField(kqObject* object) override;
    void setDefault(const void* value) override;
    void copyByValue(kqObject* dst, const kqObject* src) override;
    void copyByReference(kqObject* dst, const kqObject* src) override;
    void copyByValueShallow(kqObject* dst, const kqObject* src) override;
    void copyByReset(kqObject* dst, const kqObject* src) override;
    void dumpField(kqObject* object, int depth, const char* prefix) override;
    void traverseField(kqObject* object, kqTraverseFunction visitor, void* user) override;
    int32_t collectReferences(const void* value, kqObjectWriterContext* writer) override;
    bool isAlikeExactly(const kqObject* a, const kqObject* b) override;
    bool isAlikeDeep(const kqObject* a, const kqObject* b) override;
    bool isAlikeShallow(const kqObject* a, const kqObject* b) override;
    void* resolveIndex(int32_t index, kqObjectReaderContext* reader) override;
    uint8_t getPlanShortcuts() const override;
    void retainCopiedValues(void* first, uint32_t count, kqMemoryPool* pool, Ownership how) override;

    // _destruct alone is enough for the reference to be treated as counted, so clearing
    // _refCounted on a field that has _destruct set does not turn counting off. Code that stores
    // or copies pointers should ask this and not test _refCounted itself.
    bool counted() const { return _refCounted || _destruct; }
    void store(kqObject* owner, kqObject** slot, kqObject* value);
    // Assigns through store(), which is given the owner, the slot and the new value together.
    // Writing the slot directly would leave out whatever reference handling store() does. With a
    // null object, slots() yields null and store() receives a null slot.
    void setReference(kqObject* object, kqObject* value) { store(object, slots(object), value); }
    // The address of the first pointer. Array kinds step on from it, and the caller keeps the
    // index below the element count, as nothing is checked here.
    kqObject** slots(kqObject* object) const { return static_cast<kqObject**>(address(object)); }
    void setMetaObject(std::atomic<kqMetaObject*>* slot);
    void copyElement(kqObject* owner, kqObject** d, kqObject* s, bool deep, bool sameClassOnly);
};

// The same reference rules over _num consecutive pointers. Reset, copy, comparison, traversal and
// allocation are overridden again because the single-value versions it inherits are written for
// one slot.
class kqObjectRefArrayMetaField : public kqObjectRefMetaField
{
    KQ_DECLARE_FIELD_KIND(kqObjectRefArrayMetaField, kqObjectRefMetaField)
public:
    int32_t _num;
    void initKind() override;
    uint32_t getSize() const override;
    uint32_t computeTypeSize() const override { return sizeof(void*); }
    void resetByValue(kqObject* object) override;
    void resetByReference(kqObject* object) override;
    void allocateField(kqObject* object) override;
    void deallocateField(kqObject* object) override;
    void copyByValue(kqObject* dst, const kqObject* src) override;
    void copyByReference(kqObject* dst, const kqObject* src) override;
    void copyByValueShallow(kqObject* dst, const kqObject* src) override;
    // Nothing is taken from src: the references in dst go back to the field's default. It calls
    // resetByValue directly, where the base class's copyByReset goes through resetField.
    void copyByReset(kqObject* dst, const kqObject* src) override { resetByValue(dst), (void)src; }
    void traverseField(kqObject* object, kqTraverseFunction visitor, void* user) override;
    int32_t collectReferences(const void* value, kqObjectWriterContext* writer) override;
    bool isAlikeExactly(const kqObject* a, const kqObject* b) override;
    bool isAlikeDeep(const kqObject* a, const kqObject* b) override;
    bool isAlikeShallow(const kqObject* a, const kqObject* b) override;
    void dumpField(kqObject* object, int depth, const char* prefix) override;
};

// A pointer to something other than a managed object. retainCopiedValues is not overridden, so
// copying the bytes takes no reference and makes no copy of the target: both holders then point at
// the same memory, and its lifetime has to be settled elsewhere.
class kqRawRefMetaField : public kqRefMetaField
{
    KQ_DECLARE_FIELD_KIND(kqRawRefMetaField, kqRefMetaField)
public:
    uint8_t getPlanShortcuts() const override;
    void dumpField(kqObject* object, int depth, const char* prefix) override;
    int32_t collectReferences(const void* value, kqObjectWriterContext* writer) override;
    void* resolveIndex(int32_t index, kqObjectReaderContext* reader) override;
};

// Only the sizes change. The inherited raw image methods and getImageSize() cover the whole array
// by way of elementCount(), so there is nothing to repeat per element here.
class kqRawRefArrayMetaField : public kqRawRefMetaField
{
    KQ_DECLARE_FIELD_KIND(kqRawRefArrayMetaField, kqRawRefMetaField)
public:
    int32_t _num;
    void initKind() override;
    uint32_t getSize() const override;
    uint32_t computeTypeSize() const override { return sizeof(void*); }
};

// Builds on the reference kind because a kqStringRef takes the place of one pointer: getSize() is
// inherited as sizeof(void*) and the image as 4 bytes per string. A kqStringRef of any other width
// would break both the size and the element count.
class kqStringMetaField : public kqRefMetaField
{
    KQ_DECLARE_FIELD_KIND(kqStringMetaField, kqRefMetaField)
public:
    void initKind() override;
    void userReset(bool full) override;
    void setFieldValue(kqObject* object, const void* source) override;
    void resetByValue(kqObject* object) override;
    void allocateField(kqObject*) override {}
    void deallocateField(kqObject* object) override;
    // The value is a kqStringRef.
    void setDefault(const void* value) override;
    // The virtual form expects the address of a kqStringRef, not the characters, hence the address
    // taken here. The cast names that overload explicitly.
    void setDefault(const kqStringRef& text) { setDefault(static_cast<const void*>(&text)); }
    // A char pointer selects this overload and is taken as text. The same pointer passed as const
    // void* would select the virtual form and have its characters read as if they were a
    // kqStringRef.
    void setDefault(const char* text) { setDefaultText(text); }
    void copyByValue(kqObject* dst, const kqObject* src) override;
    // By value, shallow and by reference are one operation for strings. Because both forwards go
    // through the virtual copyByValue, a derived kind that overrides it, as the array does,
    // changes all three at once.
    void copyByValueShallow(kqObject* dst, const kqObject* src) override { copyByValue(dst, src); }
    void copyByReference(kqObject* dst, const kqObject* src) override { copyByValue(dst, src); }
    int32_t collectReferences(const void* value, kqObjectWriterContext* writer) override;
    int32_t differs(const kqObject* object, const kqObject* other) override;
    bool isAlikeExactly(const kqObject* a, const kqObject* b) override;
    int32_t writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext* writer,
                             bool swap) override;
    int32_t readRawFieldMem(void* dst, const uint8_t* in, size_t avail, kqObjectReaderContext* reader,
                            bool swap) override;
    void endianSwapInObject(kqObject*) override {}
    int32_t fromText(void* address, const char* text, void* context) override;
    kqStringRef toText(const void* address, void* context) override;
    kqStringRef arrayToText(const void* first, uint32_t count, kqObjectWriterContext* writer,
                            const char* prefix, int width) override;
    int32_t arrayFromText(const char* text, void* first, uint32_t count,
                          kqObjectReaderContext* reader) override;
    void dumpField(kqObject* object, int depth, const char* prefix) override;
    void* resolveIndex(int32_t index, kqObjectReaderContext* reader) override;
    uint8_t getPlanShortcuts() const override;
    void retainCopiedValues(void* first, uint32_t count, kqMemoryPool* pool, Ownership how) override;
    // A 4-byte length and that many characters; -1 when the input is shorter.
    virtual int32_t readInlineString(kqStringRef* dst, const uint8_t* in, size_t avail, bool swap);

    void setDefaultText(const char* text);
    // Only a cast: the address must already hold a valid kqStringRef, since assigning through the
    // result treats the old bytes as one.
    static kqStringRef* ref(void* address) { return static_cast<kqStringRef*>(address); }
};

// Holds _num strings side by side. Reset, copy, release and comparison are overridden to cover all
// of them, while shallow and by-reference copies arrive here through the parent's forwards to
// copyByValue.
class kqStringArrayMetaField : public kqStringMetaField
{
    KQ_DECLARE_FIELD_KIND(kqStringArrayMetaField, kqStringMetaField)
public:
    int32_t _num;
    void initKind() override;
    uint32_t getSize() const override;
    uint32_t computeTypeSize() const override { return sizeof(kqStringRef); }
    void setFieldValue(kqObject* object, const void* source) override;
    void resetByValue(kqObject* object) override;
    void deallocateField(kqObject* object) override;
    void copyByValue(kqObject* dst, const kqObject* src) override;
    int32_t collectReferences(const void* value, kqObjectWriterContext* writer) override;
    bool isAlikeExactly(const kqObject* a, const kqObject* b) override;
    int32_t fromText(void* address, const char* text, void* context) override;
    kqStringRef toText(const void* address, void* context) override;
    using kqStringMetaField::setDefault;
    void setDefault(int32_t index, const char* text);
};

// Handles and memory handles are provided by the handle manager and the memory-handle
// context; these tables are how they plug in (absent: handle fields stay opaque and empty,
// memory-handle fields use the Core's own memory handles).
struct kqHandleServices
{
    // Handles are opaque to this code, so counting goes through these two entries. A handle
    // obtained from fromText or getHandle already carries one reference: storing it in a field
    // moves that reference, and calling addRef as well would leave one too many.
    void (*addRef)(void* handle);
    void (*release)(void* handle);
    // The two hashes can stand in for the texts: getHandle accepts null texts with them. Arguments
    // there run namespace first and name second, the reverse of the order in which the entries are
    // listed here.
    uint32_t (*nameHash)(void* handle);
    uint32_t (*namespaceHash)(void* handle);
    const char* (*nameText)(void* handle);
    const char* (*namespaceText)(void* handle);
    kqStringRef (*getText)(void* handle);
    // A handle with one reference for the text, consumed characters out; null on failure.
    void* (*fromText)(const char* text, int32_t* consumed);
    // The handle for a name (texts may be null when only the hash is known), one reference.
    void* (*getHandle)(uint32_t namespaceHash, const char* ns, uint32_t nameHash, const char* name);
};
void kqSetHandleServices(const kqHandleServices* services);
const kqHandleServices* kqGetHandleServices();

struct kqMemoryHandleServices
{
    // As with named handles, create returns a handle that already holds one reference, and a lock
    // is paired with an unlock. The block lent out by lock is described by the caller's
    // kqMemoryRefValue.
    void (*addRef)(void* handle);
    void (*release)(void* handle);
    bool (*ownsMemory)(void* handle);
    kqResult (*lock)(void* handle, kqMemoryRefValue* out);
    void (*unlock)(void* handle);
    // A new handle with one reference over a block (taken over; owned when own is set).
    void* (*create)(const kqMemoryRefValue& memory, bool own);
};
void kqSetMemoryHandleServices(const kqMemoryHandleServices* services);
const kqMemoryHandleServices* kqGetMemoryHandleServices();

// An opaque pointer counted by the handle services. Reset, by-reference reset and release all end
// in resetByValue, so the code that gives up a reference exists once and has to suit a field being
// emptied as well as one being reset.
class kqHandleMetaField : public kqRefMetaField
{
    KQ_DECLARE_FIELD_KIND(kqHandleMetaField, kqRefMetaField)
public:
    kqMetaObject* _metaObject;
    // Twice the reference kinds' 4 bytes per element: three handles on a 64-bit build have _size
    // 24, so 24 / 8 = 3 and the image takes 24 bytes. The raw read and write are overridden along
    // with it and must keep to the same size.
    uint32_t getImageSize() override { return 8 * elementCount(); }
    void resetByValue(kqObject* object) override;
    void resetByReference(kqObject* object) override { resetByValue(object); }
    void deallocateField(kqObject* object) override { resetByValue(object); }
    void copyByValue(kqObject* dst, const kqObject* src) override;
    void copyByReference(kqObject* dst, const kqObject* src) override { copyByValue(dst, src); }
    void copyByValueShallow(kqObject* dst, const kqObject* src) override { copyByValue(dst, src); }
    int32_t writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext* writer,
                             bool swap) override;
    int32_t readRawFieldMem(void* dst, const uint8_t* in, size_t avail, kqObjectReaderContext* reader,
                            bool swap) override;
    int32_t fromText(void* address, const char* text, void* context) override;
    kqStringRef toText(const void* address, void* context) override;
    void retainCopiedValues(void* first, uint32_t count, kqMemoryPool* pool, Ownership how) override;
    void setMetaObject(std::atomic<kqMetaObject*>* slot);
};

// computeTypeSize() returning one pointer is what lets the inherited image size, and whatever else
// asks elementCount(), see _num handles instead of one.
class kqHandleArrayMetaField : public kqHandleMetaField
{
    KQ_DECLARE_FIELD_KIND(kqHandleArrayMetaField, kqHandleMetaField)
public:
    int32_t _num;
    void initKind() override;
    uint32_t getSize() const override;
    uint32_t computeTypeSize() const override { return sizeof(void*); }
};

// A block of memory whose elements may own things themselves, so copying or releasing the field
// means handling the block and then its contents. _memType describes the elements; releaseElements
// and retainElements carry ownership for them, and must be kept in balance when bytes are moved
// between blocks.
class kqMemoryRefMetaField : public kqRefMetaField
{
    KQ_DECLARE_FIELD_KIND(kqMemoryRefMetaField, kqRefMetaField)
public:
    int32_t _memSize;
    kqMetaField* _memType;
    int32_t _memTypeAlignment;
    kqMetaField* _memTypeRef;
    bool _releaseOnCopy;
    bool _releaseOnReset;

    void initKind() override;
    void userReset(bool full) override;
    uint32_t getSize() const override { return sizeof(kqMemoryRefValue); }
    uint32_t getRequiredAlignment() override { return alignof(kqMemoryRefValue); }
    // The image holds one 4-byte word per reference, not the 16 bytes of the value: an array of
    // three has _size 48, so 48 / 16 = 3 and the image is 12 bytes. The contents of the block are
    // not part of this size.
    uint32_t getImageSize() override { return 4 * elementCount(); }
    void resetByValue(kqObject* object) override;
    void allocateField(kqObject* object) override;
    void deallocateField(kqObject* object) override;
    void constructField(kqObject* object) override;
    void destructField(kqObject* object) override;
    void setDefault(const void* value) override;
    void copyByValue(kqObject* dst, const kqObject* src) override;
    void copyByValueShallow(kqObject* dst, const kqObject* src) override;
    // Goes to the shallow copy, where the base class would forward to copyByValue. Copying by
    // reference therefore avoids the by-value path even for a field that never asks for a shallow
    // copy.
    void copyByReference(kqObject* dst, const kqObject* src) override { copyByValueShallow(dst, src); }
    void dumpField(kqObject* object, int depth, const char* prefix) override;
    void traverseField(kqObject* object, kqTraverseFunction visitor, void* user) override;
    int32_t collectReferences(const void* value, kqObjectWriterContext* writer) override;
    bool isAlikeExactly(const kqObject* a, const kqObject* b) override;
    bool isAlikeDeep(const kqObject* a, const kqObject* b) override;
    bool isAlikeShallow(const kqObject* a, const kqObject* b) override;
    int32_t writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext* writer,
                             bool swap) override;
    int32_t readRawFieldMem(void* dst, const uint8_t* in, size_t avail, kqObjectReaderContext* reader,
                            bool swap) override;
    void endianSwapMemory(void*, uint32_t) override {}
    void setParentMetaObject(kqMetaObject* meta) override;
    void retainCopiedValues(void* first, uint32_t count, kqMemoryPool* pool, Ownership how) override;

    kqMemoryRefValue* value(kqObject* object, uint32_t i = 0) const
    {
        // Steps in whole kqMemoryRefValue units: for a field at offset 40, i = 2 gives offset 72.
        // A null object makes address() return null and i is still added, so object must be valid
        // and i below elementCount().
        return static_cast<kqMemoryRefValue*>(address(object)) + i;
    }
    uint32_t elementSize() const;
    bool elementsAreObjects() const;
    bool elementsAreStrings() const;
    void releaseElements(kqMemoryRefValue* m, uint32_t first);
    // The usual form for a block whose element bytes were just copied: nested blocks are copied
    // into the pool the reference itself records, while counted objects stay shared and only gain
    // a reference. Call it once per copy, since a second call would take the references again.
    void retainElements(kqMemoryRefValue* m) { retainElements(m, m->pool(), Ownership::kShallow); }
    void retainElements(kqMemoryRefValue* m, kqMemoryPool* pool, Ownership how);
    void copyContents(kqMemoryRefValue* dst, const kqMemoryRefValue& src);
    void copyValues(kqObject* dst, const kqObject* src, bool deep);
    // These four report failure through kqResult, and the count is in elements, not bytes. The
    // resulting block size is the count times elementSize(), so the element description has to be
    // set before any of them is used.
    kqResult allocate(kqObject* object, uint32_t count, kqMemoryPool* pool);
    kqResult resize(kqObject* object, uint32_t count, kqMemoryPool* pool);
    kqResult fill(kqObject* object, const void* element, uint32_t count);
    kqResult fillWithDefault(kqObject* object, uint32_t count);
    // Clears _memSize so that the element kind is the only description of an element; a byte size
    // left from an earlier setup could otherwise contradict it.
    template <class K> void setElementKind() { _memType = K::getGenericMetaFieldSafe(), _memSize = 0; }
};

// The element size is the 16-byte reference, not the size of what a block contains. That second
// size is elementSize(), and mixing up the two would miscount either the references or the
// contents.
class kqMemoryRefArrayMetaField : public kqMemoryRefMetaField
{
    KQ_DECLARE_FIELD_KIND(kqMemoryRefArrayMetaField, kqMemoryRefMetaField)
public:
    int32_t _num;
    void initKind() override;
    uint32_t getSize() const override;
    uint32_t computeTypeSize() const override { return sizeof(kqMemoryRefValue); }
};

// The field holds a pointer to a counted handle, and the block is reached through the handle. Size
// and the 4-byte image come from kqRefMetaField; reset, by-reference reset and release share
// resetByValue.
class kqMemoryRefHandleMetaField : public kqRefMetaField
{
    KQ_DECLARE_FIELD_KIND(kqMemoryRefHandleMetaField, kqRefMetaField)
public:
    kqMetaField* _memType;
    void resetByValue(kqObject* object) override;
    void resetByReference(kqObject* object) override { resetByValue(object); }
    void deallocateField(kqObject* object) override { resetByValue(object); }
    void copyByValue(kqObject* dst, const kqObject* src) override;
    void copyByReference(kqObject* dst, const kqObject* src) override;
    // Shallow follows copyByValue here and by-reference has its own version, the opposite pairing
    // to kqMemoryRefMetaField, where by-reference follows the shallow copy.
    void copyByValueShallow(kqObject* dst, const kqObject* src) override { copyByValue(dst, src); }
    int32_t collectReferences(const void* value, kqObjectWriterContext* writer) override;
    bool isAlikeExactly(const kqObject* a, const kqObject* b) override;
    bool isAlikeDeep(const kqObject* a, const kqObject* b) override;
    // Shallow and deep comparison are the same for this kind; only the exact comparison is
    // separate.
    bool isAlikeShallow(const kqObject* a, const kqObject* b) override { return isAlikeDeep(a, b); }
    int32_t writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext* writer,
                             bool swap) override;
    int32_t readRawFieldMem(void* dst, const uint8_t* in, size_t avail, kqObjectReaderContext* reader,
                            bool swap) override;
    int32_t fromText(void*, const char*, void*) override { return 0; }
    kqStringRef toText(const void*, void*) override { return kqStringRef(); }
    void retainCopiedValues(void* first, uint32_t count, kqMemoryPool* pool, Ownership how) override;
};

class kqMemoryRefHandleArrayMetaField : public kqMemoryRefHandleMetaField
{
    KQ_DECLARE_FIELD_KIND(kqMemoryRefHandleArrayMetaField, kqMemoryRefHandleMetaField)
public:
    int32_t _num;
    void initKind() override;
    uint32_t getSize() const override;
    uint32_t computeTypeSize() const override { return sizeof(void*); }
};

// A count and a memory reference: the value of a vector field.
struct kqVectorValue
{
    // Elements in use, which is not the size of the block: _storage._size counts bytes and may
    // cover spare capacity beyond _count. Only the first _count elements are live, so retaining or
    // releasing has to stop there.
    uint32_t _count;
    // Fills the gap before _storage, which is 8-byte aligned because it holds a pointer, so the
    // layout has no hidden padding.
    uint32_t _reserved;
    kqMemoryRefValue _storage;
};
// 4 + 4 + 16 = 24, which holds only with 8-byte pointers. The check stops the build if the layout
// changes, before code that shares this layout could read the wrong bytes.
static_assert(sizeof(kqVectorValue) == 24);

// A growable sequence whose element bytes sit in one block. As with memory references, copying
// element bytes is only half of a copy: retainElements must follow so that the new vector holds
// its own references, and elements dropped from a vector have to give theirs up first.
class kqVectorMetaField : public kqRefMetaField
{
    KQ_DECLARE_FIELD_KIND(kqVectorMetaField, kqRefMetaField)
public:
    kqMetaField* _memType;
    kqMetaField* _memTypeRef;
    int32_t _memTypeAlignment;
    kqMetaObject* _elementType;
    int32_t _initialCapacity;

    void initKind() override;
    using kqObject::clean;
    using kqObject::preWrite;
    // Acts on the vector inside object and not on this descriptor. The using lines above keep
    // kqObject's own clean and preWrite visible, which these two declarations would otherwise
    // hide.
    void clean(kqObject* object) override;
    void preWrite(kqObject* object) override;
    uint32_t getSize() const override { return sizeof(kqVectorValue); }
    uint32_t getRequiredAlignment() override { return alignof(kqVectorValue); }
    // A flat 8 bytes, not multiplied by elementCount(), so it is right for a single vector. An
    // array kind derived from this one would have to override it.
    uint32_t getImageSize() override { return 8; }
    void resetByValue(kqObject* object) override;
    void resetByReference(kqObject* object) override { resetByValue(object); }
    void allocateField(kqObject* object) override;
    void deallocateField(kqObject* object) override;
    void constructField(kqObject* object) override;
    void destructField(kqObject* object) override;
    void copyByValue(kqObject* dst, const kqObject* src) override;
    void copyByValueShallow(kqObject* dst, const kqObject* src) override;
    void copyByReference(kqObject* dst, const kqObject* src) override { copyByValueShallow(dst, src); }
    void dumpField(kqObject* object, int depth, const char* prefix) override;
    void traverseField(kqObject* object, kqTraverseFunction visitor, void* user) override;
    int32_t collectReferences(const void* value, kqObjectWriterContext* writer) override;
    bool isAlikeExactly(const kqObject* a, const kqObject* b) override;
    bool isAlikeDeep(const kqObject* a, const kqObject* b) override;
    bool isAlikeShallow(const kqObject* a, const kqObject* b) override;
    int32_t writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext* writer,
                             bool swap) override;
    int32_t readRawFieldMem(void* dst, const uint8_t* in, size_t avail, kqObjectReaderContext* reader,
                            bool swap) override;
    void endianSwapMemory(void*, uint32_t) override {}
    void retainCopiedValues(void* first, uint32_t count, kqMemoryPool* pool, Ownership how) override;

    // Null for a null object, since address() returns null and nothing is added to it.
    kqVectorValue* value(kqObject* object) const { return static_cast<kqVectorValue*>(address(object)); }
    // Drops dst's elements and takes src's bytes; null when they are one vector or dst
    // cannot grow.
    kqVectorValue* copyElements(kqObject* dst, const kqObject* src);
    uint32_t elementSize() const;
    bool elementsAreObjects() const;
    void releaseObjects(kqVectorValue* v);
    void retainElements(kqVectorValue* v, kqMemoryPool* pool, Ownership how);
    // Capacity is in elements. It works on the value alone, with no owner object, and can fail
    // when the block cannot grow, so the result has to be tested before elements are written past
    // the old capacity.
    kqResult setCapacity(kqVectorValue* v, uint32_t capacity);
    kqResult append(kqObject* object, const void* element);
    // Sets just the kind, as this class has no separate byte size to clear, unlike the memory
    // reference.
    template <class K> void setElementKind() { _memType = K::getGenericMetaFieldSafe(); }
    void setElementType(std::atomic<kqMetaObject*>* slot);
};

using kqStructFunction = void (*)(void* field, kqObject* owner);

// A structure treated as a run of bytes, with optional functions to build it and tear it down. No
// members are described, so references inside it are invisible to collection, traversal and
// retainCopiedValues; a structure that needs those is better described as a compound.
class kqStructMetaField : public kqMetaField
{
    KQ_DECLARE_FIELD_KIND(kqStructMetaField, kqMetaField)
public:
    kqStructFunction _cppConstructor;
    kqStructFunction _cppDestructor;

    void initKind() override;
    // Returns the stored _size instead of computing one, so the size must be set through
    // setStructSize before anything relies on it. Being 16 bits wide, it tops out at 65535 bytes.
    uint32_t getSize() const override { return _size; }
    void resetByValue(kqObject* object) override;
    void resetByReference(kqObject* object) override { resetByValue(object); }
    void allocateField(kqObject* object) override;
    void deallocateField(kqObject* object) override;
    bool isConstructed() const override { return _cppConstructor != nullptr; }
    // Stricter than the negation of isConstructed(): a structure with only a destructor is not
    // constructed, yet it is not plain either, because its end still has to be seen to.
    bool isPlainValue() const override { return !_cppConstructor && !_cppDestructor; }
    void setStructSize(uint16_t size) { _size = size; }
};

class kqStructArrayMetaField : public kqStructMetaField
{
    KQ_DECLARE_FIELD_KIND(kqStructArrayMetaField, kqStructMetaField)
public:
    int32_t _num;
    // Size of one structure, kept apart because _size describes the whole field. The inherited
    // setStructSize changes _size alone and leaves this untouched, so arrays are set up with
    // setElement.
    uint16_t _baseSize;

    void initKind() override;
    uint32_t getSize() const override;
    uint32_t computeTypeSize() const override { return _baseSize; }
    void resetByValue(kqObject* object) override;
    void allocateField(kqObject* object) override;
    void deallocateField(kqObject* object) override;
    void endianSwapMemory(void* memory, uint32_t count) override;
    // Takes the size of one structure and the number of them: 12 and 4 describe four 12-byte
    // structures, 48 bytes in all, and computeTypeSize() then returns 12.
    void setElement(uint16_t baseSize, int32_t num);
};

// A value described member by member; members' offsets count from the object once the
// field is placed in a class (from 0 in the kind's generic instance).
class kqCompoundMetaField : public kqMetaField
{
    KQ_DECLARE_FIELD_KIND(kqCompoundMetaField, kqMetaField)
public:
    // The members are descriptors of their own, referred to by this list. A byte copy of the
    // compound would leave two descriptors with the same list, which is why copyFixup and
    // userRelease are both overridden here.
    kqMetaArray<kqMetaField> _fieldList;

    void userRelease() override;
    void copyFixup(const kqMetaField& source) override;
    // A placeholder, since the base compound has no value type; KQ_COMPOUND_KIND_OF replaces it
    // with sizeof(Value). For the same reason computeTypeSize() returns _size and does not fall
    // back on getSize(), which would make an element 1 byte long.
    uint32_t getSize() const override { return 1; }
    int32_t getKindConstant() const override { return 1; }
    uint32_t computeTypeSize() const override { return _size; }
    uint32_t getRequiredAlignment() override;
    uint32_t getImageSize() override;
    void resetByValue(kqObject* object) override;
    void resetByReference(kqObject* object) override;
    void allocateField(kqObject* object) override;
    void deallocateField(kqObject* object) override;
    void constructField(kqObject* object) override;
    void destructField(kqObject* object) override;
    void copyByValue(kqObject* dst, const kqObject* src) override;
    void copyByReference(kqObject* dst, const kqObject* src) override;
    void copyByReset(kqObject* dst, const kqObject* src) override;
    void dumpField(kqObject* object, int depth, const char* prefix) override;
    void traverseField(kqObject* object, kqTraverseFunction visitor, void* user) override;
    int32_t collectReferences(const void* value, kqObjectWriterContext* writer) override;
    int32_t differs(const kqObject* object, const kqObject* other) override;
    bool isAlikeExactly(const kqObject* a, const kqObject* b) override;
    bool isAlikeDeep(const kqObject* a, const kqObject* b) override;
    bool isAlikeShallow(const kqObject* a, const kqObject* b) override;
    // Belongs with readField and writeField: the size given here and the bytes those two report
    // must agree, or whatever follows this field in the record would be read from the wrong
    // position. A new member kind has to satisfy all three.
    uint32_t getSerializedSize() override;
    int32_t readField(kqObject* object, const uint8_t* in, size_t avail, kqObjectReaderContext* reader,
                      bool swap) override;
    int32_t writeField(kqObject* object, uint8_t* out, kqObjectWriterContext* writer, bool swap) override;
    int32_t writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext* writer,
                             bool swap) override;
    int32_t readRawFieldMem(void* dst, const uint8_t* in, size_t avail, kqObjectReaderContext* reader,
                            bool swap) override;
    void endianSwapMemory(void* memory, uint32_t count) override;
    void endianSwapInObject(kqObject* object) override;
    // Every element of the field (elementTotal()), element by element.
    int32_t fromText(void* address, const char* text, void* context) override;
    kqStringRef toText(const void* address, void* context) override;
    kqStringRef arrayToText(const void* first, uint32_t count, kqObjectWriterContext* writer,
                            const char* prefix, int width) override;
    int32_t arrayFromText(const char* text, void* first, uint32_t count,
                          kqObjectReaderContext* reader) override;
    void setParentMetaObject(kqMetaObject* meta) override;
    void retainCopiedValues(void* first, uint32_t count, kqMemoryPool* pool, Ownership how) override;

    // One element's braced member list.
    kqStringRef elementText(const void* value, void* context);
    // count elements (computeTypeSize() bytes apart) read in turn; all or nothing.
    int32_t readElements(void* values, uint32_t count, const char* text, void* context);
    // The offset follows the rule above: counted from 0 while the kind's generic instance is being
    // built, and from the object once the field is placed.
    void addMember(kqMetaField* member, const char* name, int32_t offset);
    // The objects the object-reference members of count values (computeTypeSize() bytes
    // apart) refer to: each cleaned and traversed.
    void traverseElements(void* values, uint32_t count, kqTraverseFunction visitor, void* user);
    // Every member of count values collects what it refers to.
    void collectElements(const void* values, uint32_t count, kqObjectWriterContext* writer);
    // The members' texts read into value as they come (fromText reads into a copy).
    int32_t readText(void* value, const char* text, void* context);
    // Shifts the members when the field itself moves. Placing the field at offset 40 turns member
    // offsets 0 and 8 into 40 and 48; _offset has to change by the same amount, or memberOffset()
    // goes wrong.
    void addToMemberOffsets(int32_t delta);
    kqMetaField* findMemberField(const char* name) const;
    // Position within one value, independent of where the field is placed: 48 - 40 = 8 in a class,
    // 8 - 0 = 8 in the generic instance. Use this with a bare value address and the member's own
    // _offset with an object. The index is not checked.
    int32_t memberOffset(int32_t i) const { return _fieldList[i]->_offset - _offset; }
    // Elements the field holds: 1, or _num for the array kinds.
    uint32_t elementTotal() const;
    bool isAlikeEvery(const kqObject* a, const kqObject* b, int type);
};

// A compound kind over a value structure: its initKind adds the members (when the list is
// still empty), and they are made when a field object of the kind is instantiated.
#define KQ_COMPOUND_KIND_OF(Value)                                                                           \
    void initKind() override;                                                                                \
    void userInstantiate(bool fromFile) override                                                             \
    {                                                                                                        \
        ::Vyx::Core::kqCompoundMetaField::userInstantiate(fromFile);                                         \
        initKind();                                                                                          \
    }                                                                                                        \
    uint32_t getSize() const override { return sizeof(Value); }

// A compound kind's fixed-array form: _num values (default 1). Their bytes, or 0 (the field is
// refused) for fewer than one value or more than the 65535 bytes a field's size holds.
uint32_t kqCompoundArraySize(int32_t num, uint32_t valueSize);
// For a 12-byte Value and _num 3, getSize() is 36 and computeTypeSize() stays 12. The largest _num
// that fits is 5461 (65532 bytes); 5462 would need 65544, so the size becomes 0. Kind::initKind()
// runs first and _num is then set to 1, so a new array field is valid before its count is given.
#define KQ_DECLARE_COMPOUND_ARRAY_KIND(Array, Kind, Value)                                                   \
    KQ_DECLARE_COMPOUND_ARRAY_KIND_SIZED(Array, Kind, Value, ::Vyx::Core::kqCompoundArraySize)
// The same with the library's own rule for _num values' size (sizeOf(num, sizeof(Value))).
#define KQ_DECLARE_COMPOUND_ARRAY_KIND_SIZED(Array, Kind, Value, sizeOf)                                     \
    class Array : public Kind                                                                                \
    {                                                                                                        \
        KQ_DECLARE_FIELD_KIND(Array, Kind)                                                                   \
    public:                                                                                                  \
        int32_t _num;                                                                                        \
        void initKind() override                                                                             \
        {                                                                                                    \
            Kind::initKind();                                                                                \
            _num = 1;                                                                                        \
        }                                                                                                    \
        uint32_t getSize() const override { return sizeOf(_num, uint32_t(sizeof(Value))); }                 \
        uint32_t computeTypeSize() const override { return sizeof(Value); }                                  \
    };
// Makes _num itself a reflected field of the array kind. Its default of 1 repeats the value set by
// the array's initKind, and the two should change together, or a reset descriptor would differ
// from a new one.
#define KQ_COMPOUND_ARRAY_KIND_ROWS(Array)                                                                   \
    KQ_FIELDS(Array)                                                                                         \
    {                                                                                                        \
        KQ_FIELD(_num).setDefault(1);                                                                        \
    }

// The members of a kqName: a string and its case-insensitive hash.
struct kqNameFieldValue
{
    // The hash belongs to this exact string and ignores case, so "Door" and "door" share one.
    // Changing the string without recomputing _hash would make lookups by hash miss the name.
    kqStringRef _string;
    uint32_t _hash;
};

// A compound with two fixed members, so copying, images and ownership come from
// kqCompoundMetaField. With 8-byte pointers its value takes 16 bytes: 8 for the string, 4 for the
// hash and 4 of padding.
class kqNameMetaField : public kqCompoundMetaField
{
    KQ_DECLARE_FIELD_KIND(kqNameMetaField, kqCompoundMetaField)
public:
    void userInstantiate(bool fromFile) override;
    void initKind() override;
    uint32_t getSize() const override { return sizeof(kqNameFieldValue); }
    int32_t getKindConstant() const override { return 8; }
};

// A class-wide value: takes no bytes in objects and never enters their images.
class kqStaticMetaField : public kqMetaField
{
    // Reset, copy and record size are empty so that work on one object cannot disturb a value
    // shared by the whole class. Because setDefault is empty too, a default given to this
    // descriptor is dropped.
    KQ_DECLARE_FIELD_KIND(kqStaticMetaField, kqMetaField)
public:
    // Describes the type of the value, while _staticPointer gives its place. It may be null, as
    // isConstructed() allows for, and this descriptor holds a reference on it.
    kqMetaField* _storageMetaField;
    void* _staticPointer;
    kqMetaObject* _owner;

    void initKind() override;
    uint32_t getSize() const override { return 0; }
    uint32_t getSerializedSize() override { return 0; }
    void resetByValue(kqObject*) override {}
    void resetByReference(kqObject*) override {}
    void setDefault(const void*) override {}
    void copyByValue(kqObject*, const kqObject*) override {}
    // Overridden because the base version calls resetField on the destination, which has no
    // meaning for a value that is not in the object.
    void copyByReset(kqObject*, const kqObject*) override {}
    bool isAlikeExactly(const kqObject*, const kqObject*) override { return true; }
    void dumpField(kqObject* object, int depth, const char* prefix) override;
    bool isConstructed() const override { return _storageMetaField && _storageMetaField->isConstructed(); }
    bool getStatic() const override { return true; }
    virtual void bindReference();
    virtual void unbindReference();
};

// A class-static field over storage of kind K: the static field holds K's only reference.
template <class K> struct kqTStaticMetaField
{
    // Returns the static field and not the K, so settings meant for the value's type have to be
    // made on _storageMetaField.
    static kqStaticMetaField* instantiateFromPool(kqMemoryPool* pool = nullptr)
    {
        kqStaticMetaField* field = kqStaticMetaField::instantiateFromPool(pool);
        K* storage = K::instantiateFromPool(pool);
        // Both creations are attempted before the test, so one may have succeeded when the other
        // failed. Releasing both covers either case and relies on kqReleaseObject accepting null.
        if (!field || !storage)
        {
            kqReleaseObject(field);
            kqReleaseObject(storage);
            return nullptr;
        }
        // Creation may already have put a storage field here; overwriting the pointer without this
        // release would leak it.
        kqReleaseObject(field->_storageMetaField);
        // The reference moves into the field with no extra one taken, so storage must not be
        // released separately after this point.
        field->_storageMetaField = storage; // its creation reference
        return field;
    }
};

using kqPropertyCallback = void (*)(kqObject* object, void* value);

// A value reached only through get and set callbacks.
class kqPropertyFieldMetaField : public kqMetaField
{
    // The object has no bytes for this field, so size and record are empty and a reset leaves the
    // property untouched. Raw-address operations have nothing to work on; copying and text go
    // through the whole object, which the callbacks need.
    KQ_DECLARE_FIELD_KIND(kqPropertyFieldMetaField, kqMetaField)
public:
    // Both callbacks have the same signature, so swapping them compiles without complaint. value
    // points at the caller's storage: the setter takes the value from it and the getter fills it
    // in.
    kqPropertyCallback _setCallbackFunction;
    kqPropertyCallback _getCallbackFunction;
    kqMetaField* _innerMetaField;

    uint32_t getSize() const override { return 0; }
    uint32_t getSerializedSize() override { return 0; }
    void resetByValue(kqObject*) override {}
    void copyByValue(kqObject* dst, const kqObject* src) override;
    // Copies the value even in reset mode. The base version would call resetField, but
    // resetByValue is empty for this kind, so the destination would simply keep its old value.
    void copyByReset(kqObject* dst, const kqObject* src) override { copyByValue(dst, src); }
    // Properties never count as a difference: two objects whose getters return different values
    // still compare alike as far as this field is concerned.
    bool isAlikeExactly(const kqObject*, const kqObject*) override { return true; }
    // The in-object forms are overridden, and not fromText and toText, because those receive only
    // a value address while the callbacks need the object that the property belongs to.
    int32_t fromTextInObject(kqObject* object, const char* text, void* context) override;
    kqStringRef toTextInObject(kqObject* object, void* context) override;
    void dumpField(kqObject* object, int depth, const char* prefix) override;
};

// Every kind of the catalogue registered in catalogue order (the type indexes).
void kqRegisterMetaFieldKinds();

} // namespace Vyx::Core
