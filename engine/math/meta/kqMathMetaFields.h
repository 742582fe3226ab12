/*
 * Ties each Math value type to a reflected field kind by way of a compile-time layout. The layout
 * rows come first, the kind macros read them through kLayout, and the tables at the end let the
 * core pick a kind from a member's C++ type. Element kinds forward alignment, byte swapping and
 * text to kqMathFieldOps. Array kinds derive from their element kind and override size, swapping
 * and defaults for _num values, but inherit the text functions, which therefore handle one
 * element. A new value type needs a row or declaration in each of these groups and an
 * implementation in the matching source file.
 */
#pragma once
// The field kinds through which reflected classes hold Math values: one element kind per
// value type and an array kind of each (_num values). Text is the shortest form that reads
// back to the same bits; images are the raw components, swapped per component.
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/math/quaternion/kqQuaternion.h"

namespace Vyx::Math
{

// How a value type is laid out: components of one scalar width, read as reals or integers.
struct kqMathValueLayout
{
    // Counts the components of one value, such as 16 for a matrix. The length of an array is not
    // part of the layout: array kinds multiply by their own _num.
    int32_t count;      // components
    // A width of 1 turns byte swapping into a no-op, as for the uc vectors.
    int32_t width;      // bytes per component
    // toText compares this with exactly 1 when it picks the fixed null text, so another non-zero
    // value would not be treated the same way.
    int32_t isFloat;    // 1: reals, 0: integers
    // With 4, a zero matrix is written as "0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,0". The value also
    // decides the text of a null address: only layouts with 0 here can get the "0.0" form.
    int32_t rowLength;  // ", " after every rowLength components (matrices), 0: none
    // Independent of width: kqVec2d has 8-byte components but asks for 4. It applies only to
    // fields that have no alignment of their own yet.
    uint8_t alignment;  // the kind's natural alignment
};

// Shared behaviour of every Math kind, given its layout (kqMathMetaFields.cpp).
struct kqMathFieldOps
{
    // Returns the alignment stored in the field's properties, after filling it in from the layout
    // if it is still 0. The field is taken by non-const reference for that reason. An alignment
    // set earlier wins over the layout, so a class can ask for more than the natural 4 or 1.
    static uint32_t requiredAlignment(Core::kqMetaField& field, const kqMathValueLayout& layout);
    // values is a number of whole values, not of components or bytes. Element kinds pass count *
    // (_size / sizeof(V)), and array kinds pass count * _num, so swapping 2 fields of kqVec3f[3]
    // handles 6 values, or 18 floats. The swap is done in place and is its own inverse, so the
    // same call serves reading and writing.
    static void swapComponents(void* memory, uint32_t values, const kqMathValueLayout& layout);
    // Parses one value into address and returns the parser's result: above 0 for a complete value,
    // and 0 for text that breaks off early, such as "(1, 2" for a 3-vector. address must have room
    // for count * width bytes. Array kinds inherit the call unchanged, so they fill their first
    // element and leave the others as they were.
    static int32_t fromText(void* address, const char* text, const kqMathValueLayout& layout);
    // Writes one value as text. A null address is allowed and stands for zero: vectors of reals
    // give "0.0" per component, while integers and matrices are formatted from a zeroed block and
    // give plain "0". If formatting yields nothing, the result is an empty string reference. Array
    // kinds write their first element only.
    static Core::kqStringRef toText(const void* address, const kqMathValueLayout& layout);
};

// Declared but left without a body, so using a value type that has no KQ_MATH_LAYOUT row fails at
// compile time instead of running with a made-up layout.
template <class V> struct kqMathLayoutOf;

// A zero default needs no storage: the fields start zeroed. The kqVec3f fields count a
// vector within the tolerance of zero as zero, the kqVec4f fields only exact zeros.
template <class V> inline bool kqMathIsSkippedDefault(const V&) { return false; }
// setDefault asks this before storing a value, and skips the store only when the field has no
// default yet. If one is already there, a zero must still be written, or the earlier non-zero
// default would stay in force. The per-element setDefault of the array kinds does not ask, so a
// zero there does allocate storage.
template <> inline bool kqMathIsSkippedDefault(const kqVec3f& v)
{
    // The comparison is strict and each component is tested alone, so one component at or beyond
    // the tolerance is enough to store the whole vector. A NaN component fails its test and is
    // stored too.
    return std::fabs(v.x) < kqTolerancef && std::fabs(v.y) < kqTolerancef && std::fabs(v.z) < kqTolerancef;
}
// Also used by the aligned and unaligned kqVec4f kinds, which inherit setDefault. A small value
// such as 1e-9 is kept here, whereas the kqVec3f rule above works with a tolerance. Every other
// value type uses the general template, so its zero default is stored like any other value.
template <> inline bool kqMathIsSkippedDefault(const kqVec4f& v)
{
    // -0.0f compares equal to 0.0f, so it counts as zero, and the field then starts as plain zero.
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f;
}

// Each row specialises kqMathLayoutOf with a constant that the kinds bind to as kLayout, so all
// fields of one kind read the same layout object. The order is count, width, isFloat, rows, align:
// 16, 4, 1, 4, 4 for kqMatrix44f means 16 floats, written in groups of four and aligned to 4.
#define KQ_MATH_LAYOUT(V, count, width, isFloat, rows, align)                                               \
    template <> struct kqMathLayoutOf<V>                                                                     \
    {                                                                                                        \
        static constexpr kqMathValueLayout value{count, width, isFloat, rows, align};                        \
    };
// count * width has to equal sizeof(V), because getSize uses sizeof while swapping and text use
// the layout: 3 * 8 = 24 for kqVec3d. A value must also fit the 128-byte zero block in toText,
// which kqMatrix44d fills exactly. An array's size is sizeof(V) * _num cut to 16 bits, so it has
// to stay below 65536 bytes: 1023 values of kqMatrix44f give 65472, and one more would wrap to 0.
KQ_MATH_LAYOUT(kqVec2f, 2, 4, 1, 0, 4)
KQ_MATH_LAYOUT(kqVec2d, 2, 8, 1, 0, 4)
KQ_MATH_LAYOUT(kqVec2uc, 2, 1, 0, 0, 1)
KQ_MATH_LAYOUT(kqVec3f, 3, 4, 1, 0, 4)
KQ_MATH_LAYOUT(kqVec3d, 3, 8, 1, 0, 4)
KQ_MATH_LAYOUT(kqVec3uc, 3, 1, 0, 0, 1)
KQ_MATH_LAYOUT(kqVec4f, 4, 4, 1, 0, 4)
KQ_MATH_LAYOUT(kqVec4d, 4, 8, 1, 0, 4)
KQ_MATH_LAYOUT(kqVec4i, 4, 4, 0, 0, 4)
KQ_MATH_LAYOUT(kqVec4uc, 4, 1, 0, 0, 1)
KQ_MATH_LAYOUT(kqQuaternionf, 4, 4, 1, 0, 4)
KQ_MATH_LAYOUT(kqMatrix44f, 16, 4, 1, 4, 4)
KQ_MATH_LAYOUT(kqMatrix44d, 16, 8, 1, 4, 4)
#undef KQ_MATH_LAYOUT

// An element kind of value type V over Parent (kqMetaField, or another Math kind).
#define KQ_DECLARE_MATH_FIELD_KIND(K, V)                                                                     \
    class K : public ::Vyx::Core::kqMetaField                                                                \
    {                                                                                                        \
        KQ_DECLARE_FIELD_KIND(K, ::Vyx::Core::kqMetaField)                                                   \
    public:                                                                                                  \
        using Value = V;                                                                                     \
        static constexpr const kqMathValueLayout& kLayout = kqMathLayoutOf<V>::value;                        \
        uint32_t getSize() const override { return sizeof(V); }                                              \
        bool isPlainValue() const override { return true; }                                                  \
        uint32_t getRequiredAlignment() override { return kqMathFieldOps::requiredAlignment(*this, kLayout); } \
        void endianSwapMemory(void* memory, uint32_t count) override                                         \
        {                                                                                                    \
            kqMathFieldOps::swapComponents(memory, count * (_size / sizeof(V)), kLayout);                   \
        }                                                                                                    \
        int32_t fromText(void* address, const char* text, void*) override                                    \
        {                                                                                                    \
            return kqMathFieldOps::fromText(address, text, kLayout);                                         \
        }                                                                                                    \
        ::Vyx::Core::kqStringRef toText(const void* address, void*) override                                 \
        {                                                                                                    \
            return kqMathFieldOps::toText(address, kLayout);                                                 \
        }                                                                                                    \
        using ::Vyx::Core::kqMetaField::setDefault;                                                          \
        void setDefault(const V& value)                                                                      \
        {                                                                                                    \
            if (kqMathIsSkippedDefault(value) && !getDefault())                                              \
                return;                                                                                      \
            ::Vyx::Core::kqMetaField::setDefault(&value);                                                    \
        }                                                                                                    \
    };

// A kind that behaves exactly as its parent Math kind (the aligned and unaligned kqVec4f).
#define KQ_DECLARE_MATH_FIELD_KIND_OVER(K, Parent)                                                           \
    class K : public Parent                                                                                  \
    {                                                                                                        \
        KQ_DECLARE_FIELD_KIND(K, Parent)                                                                     \
    };

// The array kind of element kind E: _num values, its size kept in 16 bits.
#define KQ_DECLARE_MATH_ARRAY_KIND(A, E)                                                                     \
    class A : public E                                                                                       \
    {                                                                                                        \
        KQ_DECLARE_FIELD_KIND(A, E)                                                                          \
    public:                                                                                                  \
        int32_t _num;                                                                                        \
        void initKind() override                                                                             \
        {                                                                                                    \
            E::initKind();                                                                                   \
            _num = 1;                                                                                        \
        }                                                                                                    \
        uint32_t getSize() const override                                                                    \
        {                                                                                                    \
            return uint32_t(uint16_t(uint32_t(_num > 0 ? _num : 0) * sizeof(typename E::Value)));            \
        }                                                                                                    \
        uint32_t computeTypeSize() const override { return _num > 0 ? getSize() / uint32_t(_num) : 0; }      \
        void endianSwapMemory(void* memory, uint32_t count) override                                         \
        {                                                                                                    \
            kqMathFieldOps::swapComponents(memory, count * uint32_t(_num > 0 ? _num : 0), E::kLayout);       \
        }                                                                                                    \
        using E::setDefault;                                                                                 \
        void setDefault(int32_t index, const typename E::Value& value)                                       \
        {                                                                                                    \
            if (index < 0 || index >= _num || allocateDefault() != ::Vyx::Core::kSuccess)                    \
                return;                                                                                      \
            if (void* d = const_cast<void*>(getDefault()))                                                   \
                std::memcpy(static_cast<typename E::Value*>(d) + index, &value, sizeof(value));              \
        }                                                                                                    \
        void setDefaultAll(const typename E::Value& value)                                                   \
        {                                                                                                    \
            for (int32_t i = 0; i < _num; ++i)                                                               \
                setDefault(i, value);                                                                        \
        }                                                                                                    \
    };

KQ_DECLARE_MATH_FIELD_KIND(kqVec2fMetaField, kqVec2f)
KQ_DECLARE_MATH_FIELD_KIND(kqVec2dMetaField, kqVec2d)
KQ_DECLARE_MATH_FIELD_KIND(kqVec2ucMetaField, kqVec2uc)
KQ_DECLARE_MATH_FIELD_KIND(kqVec3fMetaField, kqVec3f)
KQ_DECLARE_MATH_FIELD_KIND(kqVec3dMetaField, kqVec3d)
KQ_DECLARE_MATH_FIELD_KIND(kqVec3ucMetaField, kqVec3uc)
KQ_DECLARE_MATH_FIELD_KIND(kqVec4fMetaField, kqVec4f)
KQ_DECLARE_MATH_FIELD_KIND_OVER(kqVec4fAlignedMetaField, kqVec4fMetaField)
KQ_DECLARE_MATH_FIELD_KIND_OVER(kqVec4fUnalignedMetaField, kqVec4fMetaField)
KQ_DECLARE_MATH_FIELD_KIND(kqVec4dMetaField, kqVec4d)
KQ_DECLARE_MATH_FIELD_KIND(kqVec4iMetaField, kqVec4i)
KQ_DECLARE_MATH_FIELD_KIND(kqVec4ucMetaField, kqVec4uc)
KQ_DECLARE_MATH_FIELD_KIND(kqQuaternionfMetaField, kqQuaternionf)
KQ_DECLARE_MATH_FIELD_KIND(kqMatrix44fMetaField, kqMatrix44f)
KQ_DECLARE_MATH_FIELD_KIND(kqMatrix44dMetaField, kqMatrix44d)

KQ_DECLARE_MATH_ARRAY_KIND(kqVec2fArrayMetaField, kqVec2fMetaField)
KQ_DECLARE_MATH_ARRAY_KIND(kqVec2dArrayMetaField, kqVec2dMetaField)
KQ_DECLARE_MATH_ARRAY_KIND(kqVec2ucArrayMetaField, kqVec2ucMetaField)
KQ_DECLARE_MATH_ARRAY_KIND(kqVec3fArrayMetaField, kqVec3fMetaField)
KQ_DECLARE_MATH_ARRAY_KIND(kqVec3dArrayMetaField, kqVec3dMetaField)
KQ_DECLARE_MATH_ARRAY_KIND(kqVec3ucArrayMetaField, kqVec3ucMetaField)
KQ_DECLARE_MATH_ARRAY_KIND(kqVec4fArrayMetaField, kqVec4fMetaField)
KQ_DECLARE_MATH_ARRAY_KIND(kqVec4fUnalignedArrayMetaField, kqVec4fUnalignedMetaField)
KQ_DECLARE_MATH_ARRAY_KIND(kqVec4dArrayMetaField, kqVec4dMetaField)
KQ_DECLARE_MATH_ARRAY_KIND(kqVec4iArrayMetaField, kqVec4iMetaField)
KQ_DECLARE_MATH_ARRAY_KIND(kqVec4ucArrayMetaField, kqVec4ucMetaField)
KQ_DECLARE_MATH_ARRAY_KIND(kqQuaternionfArrayMetaField, kqQuaternionfMetaField)
KQ_DECLARE_MATH_ARRAY_KIND(kqMatrix44fArrayMetaField, kqMatrix44fMetaField)
KQ_DECLARE_MATH_ARRAY_KIND(kqMatrix44dArrayMetaField, kqMatrix44dMetaField)

} // namespace Vyx::Math

// Members of Math types get their kinds from their C++ types.
namespace Vyx::Core
{
// Two lookups are keyed differently: the first goes from a value type to its element kind, the
// second from that element kind to its array kind. A member declared kqVec3f _points[3] thus goes
// from kqVec3f to kqVec3fMetaField and on to kqVec3fArrayMetaField. The specialisations sit in
// Vyx::Core because the templates belong to it, and they must be seen before the first use that
// would instantiate them.
#define KQ_MATH_KIND_OF(V, K, A)                                                                             \
    template <> struct kqFieldKindOf<::Vyx::Math::V>                                                         \
    {                                                                                                        \
        using type = ::Vyx::Math::K;                                                                         \
    };                                                                                                       \
    template <> struct kqArrayKindOf<::Vyx::Math::K>                                                         \
    {                                                                                                        \
        using type = ::Vyx::Math::A;                                                                         \
    };
// One row per value type: a second row for the same type would define the same specialisation
// twice. kqVec4f therefore leads to the plain kind, and the aligned and unaligned kinds are not
// reached from a member's type but have to be named. A type without a row has no Math kind for its
// members.
KQ_MATH_KIND_OF(kqVec2f, kqVec2fMetaField, kqVec2fArrayMetaField)
KQ_MATH_KIND_OF(kqVec2d, kqVec2dMetaField, kqVec2dArrayMetaField)
KQ_MATH_KIND_OF(kqVec2uc, kqVec2ucMetaField, kqVec2ucArrayMetaField)
KQ_MATH_KIND_OF(kqVec3f, kqVec3fMetaField, kqVec3fArrayMetaField)
KQ_MATH_KIND_OF(kqVec3d, kqVec3dMetaField, kqVec3dArrayMetaField)
KQ_MATH_KIND_OF(kqVec3uc, kqVec3ucMetaField, kqVec3ucArrayMetaField)
KQ_MATH_KIND_OF(kqVec4f, kqVec4fMetaField, kqVec4fArrayMetaField)
KQ_MATH_KIND_OF(kqVec4d, kqVec4dMetaField, kqVec4dArrayMetaField)
KQ_MATH_KIND_OF(kqVec4i, kqVec4iMetaField, kqVec4iArrayMetaField)
KQ_MATH_KIND_OF(kqVec4uc, kqVec4ucMetaField, kqVec4ucArrayMetaField)
KQ_MATH_KIND_OF(kqQuaternionf, kqQuaternionfMetaField, kqQuaternionfArrayMetaField)
KQ_MATH_KIND_OF(kqMatrix44f, kqMatrix44fMetaField, kqMatrix44fArrayMetaField)
KQ_MATH_KIND_OF(kqMatrix44d, kqMatrix44dMetaField, kqMatrix44dArrayMetaField)
#undef KQ_MATH_KIND_OF
} // namespace Vyx::Core
