/*
 * Gives tests two registered classes whose new objects start with known values, so that creating,
 * copying or storing them can be checked field by field. Each includer sees the declarations,
 * while the enum table, the accessors and the registrations are compiled only under
 * KQ_TEST_CLASSES_IMPLEMENT, since a second copy would define the same symbols twice. The
 * KQ_FIELDS bodies tie each member to a field kind and its default. Most fields read a member
 * directly, but the bit field shares another field's storage, the static field has one value for
 * the whole program, and the property goes through a pair of functions.
 */
#pragma once
// Test classes: a small child class and one class holding a field of every kind, each with
// a non-zero default. Define KQ_TEST_CLASSES_IMPLEMENT in exactly one file per program.
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"

namespace Vyx::Core::Test
{

// The values are not consecutive, so an index cannot pass for a value: Blue is the third entry but
// has the value 4.
enum class kqTestColour : int32_t
{
    Red = 1,
    Green = 2,
    Blue = 4,
};

// Four bytes and twice two make 8 with no padding between the members.
struct kqTestStruct
{
    int32_t a;
    int16_t b;
    int16_t c;
};

class kqTestChild : public kqObject
{
    KQ_DECLARE_CLASS(kqTestChild, kqObject)
public:
    int32_t _value;
    kqStringRef _label;
};

class kqAllKinds : public kqObject
{
    KQ_DECLARE_CLASS(kqAllKinds, kqObject)
public:
    bool _bool;
    int8_t _char;
    uint8_t _uchar;
    int16_t _short;
    uint16_t _ushort;
    int32_t _int;
    uint32_t _uint;
    int64_t _long;
    uint64_t _ulong;
    intptr_t _intPtr;
    uintptr_t _uintPtr;
    size_t _sizeType;
    ptrdiff_t _ptrDiff;
    float _float;
    double _double;
    int32_t _stat;
    void* _vfunc;
    kqTestColour _colour;
    uint32_t _bitsStorage;
    kqStringRef _string;
    void* _raw;
    kqTestChild* _child;
    kqTestChild* _owned;
    void* _handle;
    kqMemoryRefValue _memory;
    void* _memHandle;
    kqVectorValue _vector;
    kqTestStruct _struct;
    kqNameFieldValue _name;
    bool _bools[3];
    int8_t _chars[2];
    uint8_t _uchars[4];
    int16_t _shorts[2];
    uint16_t _ushorts[2];
    int32_t _ints[3];
    uint32_t _uints[2];
    int64_t _longs[2];
    uint64_t _ulongs[2];
    intptr_t _intPtrs[2];
    uintptr_t _uintPtrs[2];
    size_t _sizeTypes[2];
    ptrdiff_t _ptrDiffs[2];
    float _floats[2];
    double _doubles[2];
    kqTestColour _colours[2];
    kqStringRef _strings[2];
    void* _raws[2];
    kqTestChild* _children[2];
    void* _handles[2];
    kqMemoryRefValue _memories[2];
    void* _memHandles[2];
    kqTestStruct _structs[2];

    // One value for the whole program, not part of any object; it is registered by its address.
    static int32_t sSharedCount;
};

kqMetaEnum* kqGetTestColourEnum();

#ifdef KQ_TEST_CLASSES_IMPLEMENT
namespace
{
// Runs parallel to kColourValues: name i belongs to value i, and both must follow kqTestColour
// when it changes.
const char* const kColourNames[] = {"Red", "Green", "Blue"};
const int32_t kColourValues[] = {1, 2, 4};
// Getter of the property "twice", which has no storage of its own. The value travels through an
// untyped pointer, so it is copied as 4 bytes instead of being read through a cast. The default
// _int of 42 reads as 84, and _int must stay within half the int32_t range for the doubling to
// fit.
void getTwice(kqObject* object, void* value)
{
    int32_t v = static_cast<kqAllKinds*>(object)->_int * 2;
    memcpy(value, &v, 4);
}
// Setter matching getTwice: writing 84 stores 42. The division drops the remainder, so writing 7
// stores 3 and reads back as 6.
void setHalf(kqObject* object, void* value)
{
    int32_t v;
    memcpy(&v, value, 4);
    static_cast<kqAllKinds*>(object)->_int = v / 2;
}
} // namespace
KQ_META_ENUM_GETTER(kqGetTestColourEnum, "kqTestColour", kColourNames, kColourValues, true)

int32_t kqAllKinds::sSharedCount = 0;

KQ_IMPLEMENT_CLASS(kqTestChild)
KQ_FIELDS(kqTestChild)
{
    KQ_FIELD(_value).setDefault(7);
    KQ_FIELD(_label).setDefault(kqStringRef("child"));
}

KQ_IMPLEMENT_CLASS(kqAllKinds)
KQ_FIELDS(kqAllKinds)
{
    const kqTestStruct structDefault{11, 12, 13};
    const kqTestColour colour = kqTestColour::Green;
    KQ_FIELD(_bool).setDefault(true);
    KQ_FIELD(_char).setDefault(int8_t(-3));
    KQ_FIELD(_uchar).setDefault(uint8_t(200));
    KQ_FIELD(_short).setDefault(int16_t(-300));
    KQ_FIELD(_ushort).setDefault(uint16_t(65535));
    KQ_FIELD(_int).setDefault(42);
    // Too large for int32_t, so handling the field as signed would show; the default of _ulong is
    // likewise beyond int64_t, and the -300 of _short does not fit in 8 bits.
    KQ_FIELD(_uint).setDefault(4000000000u);
    KQ_FIELD(_long).setDefault(int64_t(-5000000000));
    KQ_FIELD(_ulong).setDefault(uint64_t(10000000000000000000ull));
    // intptr_t and its like are only other names for plain integer types, so the member's type
    // cannot select these kinds and they are named outright. The void* members with special kinds
    // need the same.
    KQ_FIELD_AS(_intPtr, kqIntPtrMetaField).setDefault(intptr_t(-7));
    KQ_FIELD_AS(_uintPtr, kqUnsignedIntPtrMetaField).setDefault(uintptr_t(70000));
    KQ_FIELD_AS(_sizeType, kqSizeTypeMetaField).setDefault(size_t(123456));
    KQ_FIELD_AS(_ptrDiff, kqPtrDiffTypeMetaField).setDefault(ptrdiff_t(-99));
    KQ_FIELD(_float).setDefault(2.5f);
    KQ_FIELD(_double).setDefault(0.125);
    KQ_FIELD_AS(_stat, kqStatHandleMetaField).get()->setDefaultName("frames");
    // Three pointer sizes, which is 24 where a pointer has 8 bytes.
    KQ_FIELD_AS(_vfunc, kqVirtualCFuncMetaField).get()->setDefaultOffset(uint32_t(sizeof(void*) * 3));
    // The enum is declared over int32_t, so the address of a colour can be passed as that of an
    // int32_t.
    KQ_FIELD(_colour).enumType(&kqGetTestColourEnum).setDefault(reinterpret_cast<const int32_t*>(&colour));
    KQ_FIELD(_bitsStorage).setDefault(0xf0u);
    // A second field over the word that _bitsStorage already describes: both defaults act on the
    // same uint32_t, and a write to one can change what the other reads.
    r.bitField("_bits", &kqAllKinds::_bitsStorage, 4, 3).get()->setDefaultInt(5);
    KQ_FIELD(_string).setDefault(kqStringRef("hello world"));
    KQ_FIELD(_raw).persistent(false);
    KQ_FIELD(_child);
    KQ_FIELD(_owned).construct(true).destruct(true);
    KQ_FIELD_AS(_handle, kqHandleMetaField);
    KQ_FIELD(_memory).elements<kqIntMetaField>().construct(true).destruct(true).memSize(16);
    KQ_FIELD_AS(_memHandle, kqMemoryRefHandleMetaField);
    KQ_FIELD(_vector).elements<kqFloatMetaField>().initialCapacity(2);
    KQ_FIELD(_struct).setDefault(&structDefault);
    KQ_FIELD(_name);
    KQ_FIELD(_bools).get()->setDefaultAll(true);
    // The array setters take an index and a value, so this names element 1 alone; setDefaultAll
    // covers the whole array.
    KQ_FIELD(_chars).get()->setDefault(1, int8_t(-1));
    KQ_FIELD(_uchars).get()->setDefaultAll(uint8_t(9));
    KQ_FIELD(_shorts).get()->setDefault(0, int16_t(-2));
    KQ_FIELD(_ushorts).get()->setDefault(1, uint16_t(60000));
    KQ_FIELD(_ints).get()->setDefaultAll(3);
    KQ_FIELD(_uints).get()->setDefault(1, 77u);
    KQ_FIELD(_longs).get()->setDefault(0, int64_t(-1));
    // This is 1099511627776, which is lost if the value passes through 32 bits.
    KQ_FIELD(_ulongs).get()->setDefault(1, uint64_t(1) << 40);
    KQ_FIELD_AS(_intPtrs, kqIntPtrArrayMetaField).get()->setDefault(0, intptr_t(-1));
    KQ_FIELD_AS(_uintPtrs, kqUnsignedIntPtrArrayMetaField).get()->setDefault(1, uintptr_t(5));
    KQ_FIELD_AS(_sizeTypes, kqSizeTypeArrayMetaField).get()->setDefaultAll(size_t(8));
    KQ_FIELD_AS(_ptrDiffs, kqPtrDiffTypeArrayMetaField).get()->setDefault(1, ptrdiff_t(-8));
    KQ_FIELD(_floats).get()->setDefaultAll(0.5f);
    KQ_FIELD(_doubles).get()->setDefault(1, 1e10);
    // The 4 is the value of Blue, not an index into the names.
    KQ_FIELD(_colours).enumType(&kqGetTestColourEnum).get()->setDefault(1, 4);
    KQ_FIELD(_strings).get()->setDefault(0, "first");
    KQ_FIELD(_raws).persistent(false);
    KQ_FIELD(_children);
    KQ_FIELD_AS(_handles, kqHandleArrayMetaField);
    KQ_FIELD(_memories).elements<kqUnsignedCharMetaField>();
    KQ_FIELD_AS(_memHandles, kqMemoryRefHandleArrayMetaField);
    KQ_FIELD(_structs).setDefault(nullptr);
    // The variable itself starts at 0, so the field's default of 5 can be told apart from the
    // untouched value.
    KQ_STATIC_FIELD("sSharedCount", kqIntMetaField, &kqAllKinds::sSharedCount).setDefault(5);
    KQ_PROPERTY("twice", kqIntMetaField, &getTwice, &setHalf);
}
#endif

} // namespace Vyx::Core::Test
