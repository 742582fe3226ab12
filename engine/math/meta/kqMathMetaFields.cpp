/*
 * Implements the text, byte order and alignment behaviour that the Math field kinds share, and
 * registers those kinds with the reflection core. The kinds hold no conversion code of their own:
 * they pass their kqMathValueLayout to kqMathFieldOps, which works from component count and width
 * alone. Registering the quaternion kind also runs a hook that copies a registry setting into the
 * static slerp threshold, so that setting takes effect only once the kind is registered.
 */
#include "engine/math/meta/kqMathMetaFields.h"

#include <cstring>

#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/math/text/kqVectorText.h"

namespace Vyx::Math
{

using Core::kqMetaField;
using Core::kqStringRef;

// The alignment lives in one byte of _properties, where 0 means not chosen yet. The first call on
// such a field writes the layout's value there, so asking for the alignment can change the field,
// and later calls return the stored byte.
uint32_t kqMathFieldOps::requiredAlignment(kqMetaField& field, const kqMathValueLayout& layout)
{
    // A class that chose an alignment for the field keeps it.
    if (!((field._properties >> kqMetaField::kAlignShift) & 0xff))
        field.setRequiredAlignment(layout.alignment);
    return (field._properties >> kqMetaField::kAlignShift) & 0xff;
}

void kqMathFieldOps::swapComponents(void* memory, uint32_t values, const kqMathValueLayout& layout)
{
    // Single-byte components have no byte order, so they are left alone, as is a null pointer.
    if (!memory || layout.width <= 1)
        return;
    auto* p = static_cast<uint8_t*>(memory);
    // values counts whole vectors or matrices: 2 values of kqVec3d give 2 * 3 = 6 components of 8
    // bytes. Each is reversed on its own, which keeps x, y, z in order, and a second pass restores
    // the original bytes.
    const uint32_t components = values * uint32_t(layout.count);
    for (uint32_t i = 0; i < components; ++i, p += layout.width)
        for (int32_t a = 0, b = layout.width - 1; a < b; ++a, --b)
        {
            const uint8_t t = p[a];
            p[a] = p[b];
            p[b] = t;
        }
}

int32_t kqMathFieldOps::fromText(void* address, const char* text, const kqMathValueLayout& layout)
{
    // The layout describes one value, so an array kind that comes through here reads its first
    // element only.
    return parseVectorText(text, address, layout.count, layout.width, layout.isFloat);
}

kqStringRef kqMathFieldOps::toText(const void* address, const kqMathValueLayout& layout)
{
    // 16 doubles take at most 16 x 24 characters and 15 separators: the buffer always fits.
    char buffer[1024];
    // Matrices have a rowLength and integers have isFloat 0, so both skip this branch and are
    // formatted from zeros below.
    if (!address && layout.isFloat == 1 && layout.rowLength == 0 && layout.count >= 1 && layout.count <= 4)
    {
        // A null vector of reals has its fixed text: "0.0" per component.
        static const char kNullReals[] = "0.0,0.0,0.0,0.0";
        // Four characters per component less the last comma: 3 components give 3 * 4 - 1 = 11, the
        // length of "0.0,0.0,0.0".
        const size_t n = size_t(layout.count) * 4 - 1;
        std::memcpy(buffer, kNullReals, n);
        buffer[n] = 0;
        return kqStringRef(buffer);
    }
    // 128 bytes cover the largest layout, 16 doubles. A larger value type would need a larger
    // block here.
    static const uint8_t zeros[128] = {};
    const void* value = address ? address : zeros; // the others write the zero value
    if (formatVectorText(buffer, sizeof(buffer), value, layout.count, layout.width, layout.isFloat,
                         layout.rowLength) == 0)
        return kqStringRef();
    return kqStringRef(buffer);
}

template <> void kqQuaternion<float>::readSlerpThreshold()
{
    // Without a registry, or when the lookup does not succeed, the current threshold stays in
    // force.
    Core::kqRegistry* registry = Core::kqCoreGetRegistry();
    if (!registry)
        return;
    float value = kqQuaternionf::getSlerpThreshold();
    if (registry->getField("Math/@quaternionSlerpThreshold", Core::kqFloatMetaField::getGenericMetaFieldSafe(),
                           &value, false) == Core::kSuccess)
        kqQuaternionf::setSlerpThreshold(value);
}

KQ_IMPLEMENT_FIELD_KIND(kqVec2fMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqVec2dMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqVec2ucMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqVec3fMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqVec3dMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqVec3ucMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqVec4fMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqVec4fAlignedMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqVec4fUnalignedMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqVec4dMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqVec4iMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqVec4ucMetaField)
// The one kind with a hook: the slerp setting is read when the quaternion kind registers.
Core::kqMetaField* kqQuaternionfMetaField::_genericMetaField = nullptr;
// This kind passes its construct function, hook and generic field creation explicitly, which is
// why _genericMetaField is defined by hand just above. The last argument fills that pointer from
// the class meta.
KQ_IMPLEMENT_CLASS_FULL(kqQuaternionfMetaField, "kqQuaternionfMetaField", &::Vyx::Core::kqRawConstruct<kqQuaternionfMetaField>,
                        &kqQuaternionf::readSlerpThreshold, nullptr,
                        ::Vyx::Core::kqCreateGenericMetaField(_classMeta.load(), &_genericMetaField))
KQ_IMPLEMENT_FIELD_KIND(kqMatrix44fMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqMatrix44dMetaField)

KQ_NO_FIELDS(kqVec2fMetaField)
KQ_NO_FIELDS(kqVec2dMetaField)
KQ_NO_FIELDS(kqVec2ucMetaField)
KQ_NO_FIELDS(kqVec3fMetaField)
KQ_NO_FIELDS(kqVec3dMetaField)
KQ_NO_FIELDS(kqVec3ucMetaField)
KQ_NO_FIELDS(kqVec4fMetaField)
KQ_NO_FIELDS(kqVec4fAlignedMetaField)
KQ_NO_FIELDS(kqVec4fUnalignedMetaField)
KQ_NO_FIELDS(kqVec4dMetaField)
KQ_NO_FIELDS(kqVec4iMetaField)
KQ_NO_FIELDS(kqVec4ucMetaField)
KQ_NO_FIELDS(kqQuaternionfMetaField)
KQ_NO_FIELDS(kqMatrix44fMetaField)
KQ_NO_FIELDS(kqMatrix44dMetaField)

#define KQ_MATH_ARRAY_ROWS(A)                                                                                \
    KQ_IMPLEMENT_FIELD_KIND(A)                                                                               \
    KQ_FIELDS(A)                                                                                             \
    {                                                                                                        \
        KQ_FIELD(_num).setDefault(1);                                                                        \
    }
KQ_MATH_ARRAY_ROWS(kqVec2fArrayMetaField)
KQ_MATH_ARRAY_ROWS(kqVec2dArrayMetaField)
KQ_MATH_ARRAY_ROWS(kqVec2ucArrayMetaField)
KQ_MATH_ARRAY_ROWS(kqVec3fArrayMetaField)
KQ_MATH_ARRAY_ROWS(kqVec3dArrayMetaField)
KQ_MATH_ARRAY_ROWS(kqVec3ucArrayMetaField)
KQ_MATH_ARRAY_ROWS(kqVec4fArrayMetaField)
KQ_MATH_ARRAY_ROWS(kqVec4fUnalignedArrayMetaField)
KQ_MATH_ARRAY_ROWS(kqVec4dArrayMetaField)
KQ_MATH_ARRAY_ROWS(kqVec4iArrayMetaField)
KQ_MATH_ARRAY_ROWS(kqVec4ucArrayMetaField)
KQ_MATH_ARRAY_ROWS(kqQuaternionfArrayMetaField)
KQ_MATH_ARRAY_ROWS(kqMatrix44fArrayMetaField)
KQ_MATH_ARRAY_ROWS(kqMatrix44dArrayMetaField)
#undef KQ_MATH_ARRAY_ROWS

} // namespace Vyx::Math
