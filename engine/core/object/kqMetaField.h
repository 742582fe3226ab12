#pragma once
// The description of one field of a reflected class: name, offset, size, default and the
// properties word whose bits choose how the field is reset, copied, compared and stored.
// One subclass per field kind overrides what its value needs; the generic object passes
// and the object-file code call fields only through these operations.
#include <cstring>

#include "engine/core/object/kqFieldIO.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{

enum ResetType : int
{
    kResetByValue = 0,
    kResetByValueShallow = 1,
    kResetByReference = 2,
    kResetByNoReset = 3,
    kResetTypeMax = 4,
};

enum CopyType : int
{
    kCopyByValue = 0,
    kCopyByReference = 1,
    kCopyByValueShallow = 2,
    kCopyByReset = 3,
    kCopyByNoCopy = 4,
    kCopyTypeMax = 5,
};

enum IsAlikeCompareType : int
{
    kIsAlikeCompareExactly = 0,
    kIsAlikeCompareDeep = 1,
    kIsAlikeCompareShallow = 2,
    kIsAlikeCompareNoCompare = 3,
    kIsAlikeCompareTypeMax = 4,
};

// A memory reference as fields hold it: a properties word (in-place, not-owned, alignment,
// pool index), the block size and the block. The containers' kqTMemory shares this layout.
struct kqMemoryRefValue
{
    static constexpr uint32_t kInPlace = 1u << 31;
    static constexpr uint32_t kNotOwned = 1u << 30;
    static constexpr uint32_t kAlignShift = 16;
    static constexpr uint32_t kAlignMask = 0xffu;
    static constexpr uint32_t kPoolMask = 0x3ffu;

    uint32_t _properties;
    uint32_t _size;
    void* _block;

    uint32_t alignment() const { return (_properties >> kAlignShift) & kAlignMask; }
    void setAlignment(uint32_t a)
    {
        _properties = (_properties & ~(kAlignMask << kAlignShift)) | ((a & kAlignMask) << kAlignShift);
    }
    uint32_t poolIndex() const { return _properties & kPoolMask; }
    void setPoolIndex(uint32_t i) { _properties = (_properties & ~kPoolMask) | (i & kPoolMask); }
    kqMemoryPool* pool() const;
    kqResult allocate(uint32_t size, uint32_t alignment);
    void freeBlock();
};
static_assert(sizeof(kqMemoryRefValue) == 16);

using kqInvarianceFunction = void (*)(kqObject* object, kqMetaField* field);

class kqMetaField : public kqObject
{
    KQ_DECLARE_CLASS(kqMetaField, kqObject)
public:
    // Properties word.
    static constexpr uint32_t kResetMask = 0x3;
    static constexpr uint32_t kPersistent = 1u << 2;
    static constexpr uint32_t kShallowShift = 3;
    static constexpr uint32_t kDeepShift = 6;
    static constexpr uint32_t kExactShift = 9;
    static constexpr uint32_t kAlikeDeepShift = 11;
    static constexpr uint32_t kAlikeShallowShift = 13;
    static constexpr uint32_t kHasInvariance = 1u << 15;
    static constexpr uint32_t kAlignShift = 16;
    static constexpr uint32_t kHasPoolName = 1u << 24;
    static constexpr uint32_t kMutable = 1u << 25;
    static constexpr uint32_t kBaseDefaults = 0x480c;
    static constexpr uint32_t kBaseMask = 0x3ffffff;

    // Constructor values of the kind (the properties word and the kind's own fields).
    virtual void initKind();
    // Size of the kind's instances, and the fix-up a byte copy of one needs (references).
    virtual size_t instanceSize() const { return sizeof(kqMetaField); }
    virtual void copyFixup(const kqMetaField& source);
    void retainKindReferences();
    // A descriptor made outside the meta object's creation counts as a live instance of its
    // kind, as destroy gives one back (decision 761).
    void countLiveInstance();
    kqObject* createCopy(int mode) override;
    // Frees the default and drops the field's side entries (invariance, pool name).
    void userRelease() override;
    void userReset(bool full) override
    {
        if (full)
            initKind();
    }

    // Virtual operations after kqObject's, in the engine's order.
    using kqObject::clean;
    using kqObject::preWrite;
    virtual void clean(kqObject*) {}
    virtual void preWrite(kqObject*) {}
    virtual kqMetaField* getGenericMetaField() const { return nullptr; }
    virtual void setFieldValue(kqObject* object, const void* source);
    virtual uint32_t getSize() const { return 0; }
    virtual uint32_t computeTypeSize() const { return getSize(); }
    virtual uint32_t getRequiredAlignment() { return (_properties >> kAlignShift) & 0xff; }
    virtual void resetByValue(kqObject* object);
    virtual void resetByNoReset(kqObject*) {}
    virtual void resetByReference(kqObject* object) { resetByValue(object); }
    virtual void allocateField(kqObject*) {}
    virtual void deallocateField(kqObject*) {}
    virtual void constructField(kqObject*) {}
    virtual void destructField(kqObject*) {}
    virtual void setDefault(const void* value);
    virtual void copyByValue(kqObject* dst, const kqObject* src);
    virtual void copyByReference(kqObject* dst, const kqObject* src) { copyByValue(dst, src); }
    virtual void copyByValueShallow(kqObject* dst, const kqObject* src) { copyByValue(dst, src); }
    virtual void copyByReset(kqObject* dst, const kqObject*) { resetField(dst); }
    virtual void copyByNoCopy(kqObject*, const kqObject*) {}
    virtual void dumpField(kqObject* object, int depth, const char* prefix);
    virtual void traverseField(kqObject*, kqTraverseFunction, void*) {}
    virtual int32_t collectReferences(const void* value, kqObjectWriterContext* writer);
    virtual int32_t differs(const kqObject* object, const kqObject* other);
    virtual bool isAlikeExactly(const kqObject* object, const kqObject* other);
    virtual bool isAlikeDeep(const kqObject* a, const kqObject* b) { return isAlikeExactly(a, b); }
    virtual bool isAlikeShallow(const kqObject* a, const kqObject* b) { return isAlikeExactly(a, b); }
    virtual bool isAlikeNoCompare(const kqObject*, const kqObject*) { return true; }
    // Bytes the field adds to the serialized record (a multiple of 4).
    virtual uint32_t getSerializedSize();
    // Serialized record parts: bytes consumed or written, -1 on failure.
    virtual int32_t readField(kqObject* object, const uint8_t* in, size_t avail,
                              kqObjectReaderContext* reader, bool swap);
    virtual int32_t writeField(kqObject* object, uint8_t* out, kqObjectWriterContext* writer, bool swap);
    // Image of one field value (all its elements): bytes written or consumed, -1 on failure.
    virtual int32_t writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext* writer, bool swap);
    virtual int32_t readRawFieldMem(void* dst, const uint8_t* in, size_t avail, kqObjectReaderContext* reader,
                                    bool swap);
    // Size of the image writeRawFieldMem produces for the whole field.
    virtual uint32_t getImageSize() { return _size; }
    virtual void endianSwapMemory(void* memory, uint32_t count);
    virtual void endianSwapInObject(kqObject* object) { endianSwapMemory(address(object), 1); }
    virtual int32_t fromTextInObject(kqObject* object, const char* text, void* context);
    virtual kqStringRef toTextInObject(kqObject* object, void* context);
    virtual int32_t fromText(void* address, const char* text, void* context);
    virtual kqStringRef toText(const void* address, void* context);
    virtual kqStringRef arrayToText(const void* first, uint32_t count, kqObjectWriterContext* writer,
                                    const char* prefix, int width);
    virtual int32_t arrayFromText(const char* text, void* first, uint32_t count,
                                  kqObjectReaderContext* reader);
    virtual void setParentMetaObject(kqMetaObject* meta);
    virtual bool isConstructed() const { return false; }
    virtual bool getStatic() const { return false; }
    // A value that construction only fills with its default bytes and that owns nothing.
    virtual bool isPlainValue() const { return false; }
    // What a class's creation plan may leave out for this field. kCreatesZero: its
    // construct, allocate and reset passes over zeroed memory leave it zero and do nothing
    // else. kReleaseSkipsNull: it is one pointer and its release passes do nothing on null.
    static constexpr uint8_t kCreatesZero = 1;
    static constexpr uint8_t kReleaseSkipsNull = 2;
    virtual uint8_t getPlanShortcuts() const { return 0; }
    // A per-kind constant: 0 here, 1 for compounds, 8 for names; kept for the kinds' callers.
    virtual int32_t getKindConstant() const { return 0; }
    // What a value owns, the one rule for every copy of element bytes: `count` elements
    // (computeTypeSize() bytes apart) whose bytes were just copied from others take what
    // those owned. kShare takes one more reference on each string, handle
    // and counted object and leaves blocks shared; kShallow also gives each owned memory
    // block a copy of its own; kDeep moreover replaces counted objects by deep copies made
    // in `pool`. Plain values own nothing.
    enum class Ownership
    {
        kShare,
        kShallow,
        kDeep,
    };
    virtual void retainCopiedValues(void*, uint32_t, kqMemoryPool*, Ownership) {}

    // Non-virtual helpers.
    void setFieldName(const char* name);
    void setRequiredAlignment(uint8_t alignment);
    const void* getDefault() const;
    kqResult allocateDefault();
    void updateTypeInfo();
    int16_t getTypeIndex();
    kqMetaObject* getParentMetaObject() const;
    void resetField(kqObject* object);
    void copyField(kqObject* dst, const kqObject* src, int copyType);
    void shallowCopyField(kqObject* dst, const kqObject* src)
    {
        copyField(dst, src, (_properties >> kShallowShift) & 7);
    }
    void deepCopyField(kqObject* dst, const kqObject* src)
    {
        copyField(dst, src, (_properties >> kDeepShift) & 7);
    }
    bool isAlikeByType(const kqObject* a, const kqObject* b, int type);
    bool isAlikeForExact(const kqObject* a, const kqObject* b)
    {
        return isAlikeByType(a, b, (_properties >> kExactShift) & 3);
    }
    bool isAlikeForDeep(const kqObject* a, const kqObject* b)
    {
        return isAlikeByType(a, b, (_properties >> kAlikeDeepShift) & 3);
    }
    bool isAlikeForShallow(const kqObject* a, const kqObject* b)
    {
        return isAlikeByType(a, b, (_properties >> kAlikeShallowShift) & 3);
    }
    void setInvarianceFunction(kqInvarianceFunction fn);
    kqInvarianceFunction getInvarianceFunction() const;
    void setMemoryPoolName(const char* name);
    const char* getMemoryPoolName() const;
    void freeDefault();

    bool isPersistent() const { return (_properties & kPersistent) != 0; }
    int resetType() const { return _properties & kResetMask; }
    void setBits(uint32_t shift, uint32_t mask, uint32_t value)
    {
        _properties = (_properties & ~(mask << shift)) | ((value & mask) << shift);
    }
    void* address(kqObject* object) const
    {
        return object ? reinterpret_cast<char*>(object) + _offset : nullptr;
    }
    const void* address(const kqObject* object) const
    {
        return object ? reinterpret_cast<const char*>(object) + _offset : nullptr;
    }
    const char* name() const { return _fieldName.c_str(); }

    uint32_t _properties;
    kqStringRef _fieldName;
    int16_t _offset;
    int16_t _parentMetaObjectIndex;
    int16_t _typeIndex;
    int16_t _internalIndex;
    uint16_t _size;
    kqMemoryRefValue _default;
};

// A field descriptor made directly (the bootstrap path): virtual table, header, kind values.
template <class K> K* kqNewMetaField(kqMemoryPool* pool = nullptr)
{
    void* memory = kqObjectAllocate(pool, sizeof(K), alignof(K));
    if (!memory)
        return nullptr;
    K* field = ::new (memory) K(kqRawInit{});
    field->initHeader(kqHeader::make(kqObjectPoolIndex(pool)));
    field->initKind();
    field->countLiveInstance();
    return field;
}

// The shared generic instance of every field kind, by type index.
int32_t kqGetStaticMetaFieldCount();
kqMetaField* kqGetStaticMetaField(int32_t index);
// Creates the kind's generic field (once) and appends it to the list.
kqMetaField* kqCreateGenericMetaField(kqMetaObject* kindMeta, kqMetaField** slot);
// Unregistration: releases the generic fields of that kind from index `from` on (their
// entries stay as holes until the list is cut), and cuts the list to `count` entries. Each
// released field's kind slot (_genericMetaField) is cleared.
void kqReleaseGenericMetaFieldsOfKind(kqMetaObject* kindMeta, int32_t from);
void kqTruncateGenericMetaFields(int32_t count);

// Text helpers shared by the kinds.
kqStringRef kqInternText(const char* text);
// White space as the C conversions skip it ("%d", "%s"): blank, tab, the line breaks.
inline bool kqIsTextBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
inline const char* kqSkipTextBlanks(const char* p)
{
    while (kqIsTextBlank(*p))
        ++p;
    return p;
}
// Length of the word at p (at most limit characters), ended by white space or the end.
inline size_t kqTextWordLength(const char* p, size_t limit)
{
    size_t n = 0;
    while (p[n] && !kqIsTextBlank(p[n]) && n < limit)
        ++n;
    return n;
}
// The texts of count elements joined by single blanks; elements without text left out.
kqStringRef kqJoinElementTexts(const void* first, uint32_t count, uint32_t stride,
                               kqStringRef (*text)(const void* element, void* context),
                               void* context = nullptr);
void kqSwapBytes(void* memory, uint32_t size);
uint32_t kqSwap32(uint32_t v);

// A 32-bit word of a binary image, in the image's byte order.
inline void kqPutImageWord(uint8_t* out, int32_t v, bool swap)
{
    uint32_t w = uint32_t(v);
    if (swap)
        w = kqSwap32(w);
    memcpy(out, &w, 4);
}
inline int32_t kqGetImageWord(const uint8_t* in, bool swap)
{
    uint32_t w;
    memcpy(&w, in, 4);
    return int32_t(swap ? kqSwap32(w) : w);
}

} // namespace Vyx::Core
